#pragma once
// Turns a curve's textual target (transform path, component class or script, attribute)
// into a compact GenericBinding when a clip is built, and binds a GenericBinding against a
// concrete transform: it finds the component and the field and returns a BoundCurve through
// which values are read and written every frame (a switch on the kind and one memory
// access). It also keeps the custom bindings (IAnimationBinding) other modules register,
// numbered 21 to 40.
//
// Field tables: one per native class and per script class, built on first bind from the
// class's type tree (field byte offsets; attribute hash = CRC-32 of the dotted field path)
// and searched by binary search. Script tables are dropped when managed class layouts may
// have changed (the engine's clear-managed-class-caches callbacks).
//
// One cache per process (Get; null before start-up and after cleanup). Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

class Object;
class Transform;
namespace Kolvi
{
    class Type;
}

// The built-in Animator binding kind (root motion and muscles) of GenericBinding::customType.
inline constexpr uint8_t kAnimatorBuiltinBinding = 8;

class GenericAnimationBindingCache
{
  public:
    static GenericAnimationBindingCache* Get();
    // Creates and destroys the process-wide cache (the animation module's start and stop).
    static void Create();
    static void Destroy();

    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();
    GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
    GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

    // A float or object-reference curve's binding; the caller clears `binding` first.
    void CreateGenericBinding(const core::string& path, const Kolvi::Type* type, int32_t scriptInstanceID,
                              const core::string& attribute, bool isPPtrCurve, GenericBinding& binding) const;
    // kind 1 position, 2 rotation, 3 scale, 4 Euler rotation.
    static void CreateTransformBinding(const core::string& path, int32_t kind, GenericBinding& binding);
    static bool IsMuscleBinding(const GenericBinding& binding);
    static bool IsTransformBinding(const GenericBinding& binding);

    // Stores the binding in slot `number`. A number outside 0-40 is refused with an error and
    // the table is not touched; false then.
    bool RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int32_t number) const;

    // The value type of the bound property, or null when nothing is bound (bound.targetType
    // is then 0). The transform is the one found for binding.path.
    const Kolvi::Type* BindFloatCurve(const GenericBinding& binding, Transform& target, BoundCurve& bound);
    const Kolvi::Type* BindPPtrCurve(const GenericBinding& binding, Transform& target, BoundCurve& bound);

    static float GetFloatValue(const BoundCurve& bound);
    // Whether the stored value changed (custom kinds and the active state report no change).
    static bool SetFloatValue(const BoundCurve& bound, float value);
    static int32_t GetPPtrValue(const BoundCurve& bound);
    static bool SetPPtrValue(const BoundCurve& bound, int32_t instanceID);
    // The object's AwakeFromLoad after animation wrote into it.
    static void AwakeFromLoadAfterAnimation(Object& object);

    // Drops every script table (they are rebuilt on next use).
    void ClearScriptTables();

    // A field of a class table.
    struct PropertyEntry
    {
        uint32_t hash;
        int32_t offset;
        int32_t kind;
        const Kolvi::Type* objectType;
    };
    struct ClassPropertyTable
    {
        ScriptingClassPtr scriptClass;
        const Kolvi::Type* type;
        uint32_t count;
        PropertyEntry* entries;
    };
    // The table of the object's class (built from `object` on first use; null for none).
    const ClassPropertyTable* GetNativeTable(Object& object);

  private:
    struct Registration
    {
        const Kolvi::Type* type;
        int32_t number;
    };

    const Kolvi::Type* CustomBind(const GenericBinding& binding, Transform& target, BoundCurve& bound) const;
    const Kolvi::Type* ScriptBind(const GenericBinding& binding, Transform& target, BoundCurve& bound, bool pptr);
    static ClassPropertyTable* BuildTable(Object& object, ScriptingObjectPtr instance, ScriptingClassPtr klass);
    static const Kolvi::Type* Lookup(const ClassPropertyTable& table, const GenericBinding& binding, void* base,
                                     Object* targetObject, BoundCurve& bound);

    std::vector<Registration> m_Registrations;
    IAnimationBinding* m_CustomBindings[kCustomBindingSlots] = {};
    std::vector<ClassPropertyTable*> m_NativeTables;
    std::vector<ClassPropertyTable*> m_ScriptTables;
    uint32_t m_ActiveHash;
};
