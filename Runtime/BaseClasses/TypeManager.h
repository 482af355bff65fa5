#pragma once
// The type registry: one `Kolvi::Type` record per registered engine class.
//
// Registered classes are numbered contiguously and depth first (children of a
// type ordered by name), so "B is A or derives from A" is the range test
//     (B.runtimeTypeIndex - A.runtimeTypeIndex) < A.descendantCount   (unsigned)
// A record that was never registered keeps the index kUndefinedRuntimeTypeIndex
// and a descendant count of 0: nothing derives from it, and it derives from
// nothing.
//
// Registering a class after others were numbered renumbers the registry; the
// registry then rewrites the runtime type index stored in every live object's
// flags word and calls the renumber callbacks (game objects refresh their
// component lists). Registration is expected on the main thread while no other
// thread reads type indices (start-up, or a test's set-up).
//
// Thread safety: look-ups (FindTypeBy*, IsDerivedFrom) are lock free once the
// registry is numbered; registration and GetOrCreateUnregisteredType take the
// registry lock.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

// Mode passed to a factory and to Object's constructor.
enum ObjectCreationMode : int32_t
{
    // Made from code on the main thread.
    kCreateObjectDefault = 0,
    // Made on a loading thread: the object is not yet registered anywhere.
    kCreateObjectFromNonMainThread = 1,
    // Main-thread creation that must not touch scripting or managers yet.
    kCreateObjectDefaultNoLock = 2,
};

// A factory allocates the object under `label` and constructs it. Null for
// abstract classes.
typedef Object* (*ObjectFactoryFunction)(MemLabelId label, ObjectCreationMode mode);
// Class callbacks: initialisation and post-initialisation run once when the
// registry initialises its classes (InitializeAllTypes), clean-up at shutdown.
typedef void (*TypeCallbackFunction)();

// Attribute kinds of a type record.
enum TypeAttributeKind : int32_t
{
    // value points to a FormerPersistentTypeIDs record.
    kTypeAttributeFormerPersistentTypeIDList = 1,
    // value is one former persistent type ID.
    kTypeAttributeFormerPersistentTypeID = 2,
    // value 1: the class holds a managed script reference (MonoBehaviour-like).
    kTypeAttributeManagedReferenceHolder = 3,
};

struct FormerPersistentTypeIDs
{
    int32_t count;
    const int32_t* ids;
};

struct TypeAttribute
{
    TypeAttributeKind kind;
    intptr_t value;
};

inline constexpr uint32_t kUndefinedRuntimeTypeIndex = 0x80000000u;
inline constexpr int32_t kUndefinedPersistentTypeID = -1;
// Runtime type indices live in 11 bits of the object flags word; the top
// value marks objects of unregistered classes.
inline constexpr uint32_t kMaxRuntimeTypeCount = 2047;

// Persistent type IDs of the object model's own classes.
enum : int32_t
{
    kPersistentTypeID_Object = 0,
    kPersistentTypeID_GameObject = 1,
    kPersistentTypeID_Component = 2,
    kPersistentTypeID_LevelGameManager = 3,
    kPersistentTypeID_Transform = 4,
    kPersistentTypeID_TimeManager = 5,
    kPersistentTypeID_GlobalGameManager = 6,
    kPersistentTypeID_Behaviour = 8,
    kPersistentTypeID_GameManager = 9,
    kPersistentTypeID_QualitySettings = 47,
    kPersistentTypeID_TagManager = 78,
    kPersistentTypeID_MonoBehaviour = 114,
    kPersistentTypeID_MonoScript = 115,
    kPersistentTypeID_BuildSettings = 141,
    kPersistentTypeID_PlayerSettings = 129,
    kPersistentTypeID_NamedObject = 130,
    kPersistentTypeID_RectTransform = 224,
    kPersistentTypeID_RuntimeInitializeOnLoadManager = 300,
    // Pseudo types standing for plain values (bindings, property tables).
    kPersistentTypeID_Int = 100000,
    kPersistentTypeID_Bool = 100001,
    kPersistentTypeID_Float = 100002,
};

namespace Kolvi
{
    class Type
    {
      public:
        const Type* GetBaseClass() const { return m_Base; }
        const char* GetName() const { return m_Name; }
        const char* GetNamespace() const { return m_Namespace; }
        const char* GetModule() const { return m_Module; }
        // "Namespace.Name" or "Name"; stable storage owned by the registry.
        const char* GetFullName() const;
        int32_t GetPersistentTypeID() const { return m_PersistentTypeID; }
        uint32_t GetRuntimeTypeIndex() const { return m_RuntimeTypeIndex; }
        uint32_t GetDescendantCount() const { return m_DescendantCount; }
        uint32_t GetSize() const { return m_Size; }
        bool IsAbstract() const { return m_IsAbstract; }
        bool IsRegistered() const { return m_RuntimeTypeIndex != kUndefinedRuntimeTypeIndex; }
        ObjectFactoryFunction GetFactory() const { return m_Factory; }
        const TypeAttribute* GetAttributes() const { return m_Attributes; }
        int32_t GetAttributeCount() const { return m_AttributeCount; }
        // Value of the first attribute of that kind, 0 when absent.
        intptr_t FindAttribute(TypeAttributeKind kind) const;
        bool IsManagedReferenceHolder() const { return FindAttribute(kTypeAttributeManagedReferenceHolder) != 0; }

        bool IsDerivedFrom(const Type* base) const
        {
            return base != nullptr && (m_RuntimeTypeIndex - base->m_RuntimeTypeIndex) < base->m_DescendantCount;
        }
        template <class T> bool IsDerivedFrom() const;

        // "PPtr<Name>": the type name of a reference to this class in type trees.
        const char* GetPPtrTypeName() const;

        // Look-ups; null when no registered class matches.
        static const Type* FindTypeByName(const char* name, bool caseSensitive = true);
        static const Type* FindTypeByPersistentTypeID(int32_t id);
        static const Type* FindTypeByRuntimeTypeIndex(uint32_t index);
        static uint32_t GetTypeCount();
        // Appends `base` and every registered type derived from it, in runtime
        // type index order; onlyNonAbstract drops abstract classes.
        static void FindAllDerivedTypes(const Type* base, std::vector<const Type*>& out, bool onlyNonAbstract);

        // Fields: written by RegisterObjectType, numbered by the registry.
        const Type* m_Base = nullptr;
        ObjectFactoryFunction m_Factory = nullptr;
        const char* m_Name = "";
        const char* m_Namespace = "";
        const char* m_Module = "undefined";
        int32_t m_PersistentTypeID = kUndefinedPersistentTypeID;
        uint32_t m_Size = 0;
        uint32_t m_RuntimeTypeIndex = kUndefinedRuntimeTypeIndex;
        uint32_t m_DescendantCount = 0;
        bool m_IsAbstract = false;
        bool m_IsStripped = false;
        const TypeAttribute* m_Attributes = nullptr;
        int32_t m_AttributeCount = 0;
        TypeCallbackFunction m_InitCallback = nullptr;
        TypeCallbackFunction m_PostInitCallback = nullptr;
        TypeCallbackFunction m_CleanupCallback = nullptr;
        mutable const char* m_PPtrTypeName = nullptr;
        mutable const char* m_FullName = nullptr;
    };
} // namespace Kolvi

// What a class hands to RegisterObjectType. `type` is the class's static record
// (it must outlive the registry); the other fields are copied into it.
struct TypeRegistrationDesc
{
    Kolvi::Type* type = nullptr;
    const Kolvi::Type* base = nullptr;
    ObjectFactoryFunction factory = nullptr;
    const char* className = "";
    const char* classNamespace = "";
    const char* module = "undefined";
    int32_t persistentTypeID = kUndefinedPersistentTypeID;
    uint32_t size = 0;
    bool isAbstract = false;
    const TypeAttribute* attributes = nullptr;
    int32_t attributeCount = 0;
    TypeCallbackFunction initCallback = nullptr;
    TypeCallbackFunction postInitCallback = nullptr;
    TypeCallbackFunction cleanupCallback = nullptr;
};

// Registers a class. Registering the same record again does nothing. The base
// must be registered first (null only for Object). A second class with the
// persistent type ID or the name of a registered one is refused with an error.
// Returns false when refused.
bool RegisterObjectType(const TypeRegistrationDesc& desc);

// Registers a non-object type (the pseudo value types "int", "bool", "float").
void RegisterNonObjectType(Kolvi::Type* type, int32_t persistentTypeID, const char* name);

// The placeholder record named "[UNREGISTERED]" for a persistent ID that no
// class registered (never for -1, which gives null); made once per ID and kept.
const Kolvi::Type* GetOrCreateUnregisteredType(int32_t persistentTypeID);

// The safe binary reader's converters of a stored persistent type ID ("SInt16", "UInt16",
// "int", "unsigned int") into a type-record pointer ("Type*"): -1 in the stored width is no
// type, an ID no class registered gets the placeholder above. Registered beside the reader's
// default converters (SafeBinaryRead::RegisterDefaultConverters), which know no types.
void RegisterTypePointerConverters();

// Convenience wrappers of the Kolvi::Type statics.
inline const Kolvi::Type* FindTypeByName(const char* name, bool caseSensitive = true)
{
    return Kolvi::Type::FindTypeByName(name, caseSensitive);
}
inline const Kolvi::Type* FindTypeByPersistentTypeID(int32_t id)
{
    return Kolvi::Type::FindTypeByPersistentTypeID(id);
}
inline void FindAllDerivedTypes(const Kolvi::Type* base, std::vector<const Kolvi::Type*>& out, bool onlyNonAbstract)
{
    Kolvi::Type::FindAllDerivedTypes(base, out, onlyNonAbstract);
}

class TypeManager
{
  public:
    // Runs every registered class's init callback in persistent-ID order, then
    // every post-init callback. Classes registered later get theirs when the
    // next InitializeAllTypes runs. Idempotent per class.
    static void InitializeAllTypes();
    // Runs the clean-up callbacks of initialised classes in reverse order.
    static void CleanupAllTypes();

    // Called after the registry renumbered its classes (live objects' flags are
    // already rewritten). Used by owners of cached runtime type indices.
    typedef void (*RenumberCallback)();
    static void RegisterRenumberCallback(RenumberCallback callback);

    // The bit set of script-backed classes (derived from the class with
    // persistent ID 114), one bit per runtime type index.
    static bool IsScriptBackedRuntimeTypeIndex(uint32_t runtimeTypeIndex);
};

// The class's static record (registered or not). Classes declare
// `static const Kolvi::Type* GetTypeStatic()` through ObjectDefines.h.
template <class T> inline const Kolvi::Type* TypeOf()
{
    return T::GetTypeStatic();
}

template <class T> inline bool Kolvi::Type::IsDerivedFrom() const
{
    return IsDerivedFrom(TypeOf<T>());
}
