#pragma once
// The animation binding of UI::RectTransform: the float properties that animation can
// drive ("m_LocalPosition.z", the x and y of "m_AnchoredPosition", "m_AnchorMin",
// "m_AnchorMax", "m_SizeDelta" and "m_Pivot"), each with its getter and setter. Setters
// go through the rect transform's setters, so an unchanged value does nothing and a
// changed one re-applies the driven properties once.
//
// The binding is built by the RectTransform type's registration only when the animation
// module has installed its registry (SetAnimationBindingRegistry, before engine classes
// are registered); the type's cleanup unregisters and destroys it. The operations follow
// the animation binding interface's order: get float, set float, set and get object
// reference (unused), binding generation by property name and its companion look-up, two
// string conversions (empty).
//
// Threading: main thread only (it calls rect-transform setters).

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
namespace Kolvi
{
    class Type;
}

namespace UI
{
    class RectTransform;

    class RectTransformPropertyBinding
    {
      public:
        // Binding kind of RectTransform in the animation module's registry.
        static constexpr int kBindingKind = 28;
        static constexpr int kMaxProperties = 16;

        typedef float (*Getter)(RectTransform& target);
        typedef void (*Setter)(RectTransform& target, float value);

        RectTransformPropertyBinding();

        // --- Animation binding interface ---
        // The bound property's value; 0 for an index without property or a target that is
        // not a rect transform.
        float GetFloatValue(Object& target, int propertyIndex) const;
        void SetFloatValue(Object& target, int propertyIndex, float value) const;
        void SetPPtrValue(Object&, int, int32_t) const {}
        int32_t GetPPtrValue(Object&, int) const { return 0; }
        // Property index of an attribute name (looked up by its CRC32), -1 when unknown.
        int GenerateBinding(const char* attribute) const;
        // The attribute name of a property index (null when none).
        const char* BindingToAttributeName(int propertyIndex) const;
        core::string SerializedPropertyPathToCurveAttribute(const char*) const { return core::string(); }
        core::string CurveAttributeToSerializedPath(const char*) const { return core::string(); }

        int GetPropertyCount() const { return m_Count; }

      private:
        struct Property
        {
            uint32_t nameCRC;
            const char* name;
            Getter get;
            Setter set;
        };
        void Register(const char* name, Getter get, Setter set);

        Property m_Properties[kMaxProperties];
        int m_Count = 0;
    };

    // What the animation module provides to register bindings by class. Both null until it
    // installs them; then the RectTransform registration builds its binding.
    struct AnimationBindingRegistry
    {
        void (*registerBinding)(const Kolvi::Type* type, int bindingKind,
                                RectTransformPropertyBinding* binding) = nullptr;
        void (*unregisterBinding)(const Kolvi::Type* type, int bindingKind) = nullptr;
    };
    void SetAnimationBindingRegistry(const AnimationBindingRegistry& registry);
    const AnimationBindingRegistry& GetAnimationBindingRegistry();

    // Called by the RectTransform type's registration and cleanup.
    void CreateRectTransformAnimationBinding();
    void DestroyRectTransformAnimationBinding();
    // The live binding, null when none was built.
    RectTransformPropertyBinding* GetRectTransformAnimationBinding();
} // namespace UI
