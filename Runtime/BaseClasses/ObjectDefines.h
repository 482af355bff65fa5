#pragma once
// Macros that declare an engine class and its transfer.
//
// In the header, inside the class:
//     DECLARE_OBJECT_CLASS(GameObject, Object)     // Super, ThisType, type record
//     DECLARE_OBJECT_SERIALIZE()                   // Transfer template + 5 redirects
//
// In the .cpp (after including the transfer back ends, see below):
//     IMPLEMENT_REGISTER_CLASS(GameObject, "GameObject", 1)   // or _ABSTRACT / _WITH_CALLBACKS
//     IMPLEMENT_OBJECT_SERIALIZE(GameObject)
//
// IMPLEMENT_REGISTER_CLASS defines the class's static type record and a
// `void RegisterClass_<Class>()` function; registration is explicit (the area's
// registration function calls it), never a static initialiser.
//
// Transfer: DECLARE_OBJECT_SERIALIZE / IMPLEMENT_OBJECT_SERIALIZE come from the
// serialization code (TransferForward.h, SerializeTransfer.h). `Transfer`
// visits first `Super::Transfer(transfer)`, then the class's own fields.
// The type-tree and checked-read callers wrap the object in the "Base" node
// themselves, with the registered class name as its type
// (`Class::GetTypeString()`).

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

#define DECLARE_OBJECT_CLASS(ClassName, BaseName)                                                                      \
  public:                                                                                                              \
    typedef BaseName Super;                                                                                            \
    typedef ClassName ThisType;                                                                                        \
    static const Kolvi::Type* GetTypeStatic();                                                                         \
    static const char* GetClassStringStatic()                                                                          \
    {                                                                                                                  \
        return GetTypeStatic()->GetName();                                                                             \
    }                                                                                                                  \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return GetTypeStatic()->GetName();                                                                             \
    }                                                                                                                  \
    static bool MightContainPPtr()                                                                                     \
    {                                                                                                                  \
        return true;                                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
  protected:                                                                                                           \
    const Kolvi::Type* GetTypeVirtualInternal() const override                                                         \
    {                                                                                                                  \
        return GetTypeStatic();                                                                                        \
    }                                                                                                                  \
                                                                                                                       \
  public:

// Factory that allocates under the given label (8-aligned at least) and constructs.
#define KOLVI_OBJECT_FACTORY_NAME(ClassName) ClassName##_ProduceFactory

#define IMPLEMENT_REGISTER_CLASS_FULL(ClassName, NameString, Namespace, Module, PersistentID, Factory, Init, PostInit, \
                                      Cleanup, Attributes, AttributeCount)                                             \
    static Kolvi::Type g_TypeRecord_##ClassName;                                                                       \
    const Kolvi::Type* ClassName::GetTypeStatic()                                                                      \
    {                                                                                                                  \
        return &g_TypeRecord_##ClassName;                                                                              \
    }                                                                                                                  \
    void RegisterClass_##ClassName()                                                                                   \
    {                                                                                                                  \
        TypeRegistrationDesc desc;                                                                                     \
        desc.type = &g_TypeRecord_##ClassName;                                                                         \
        desc.base = TypeOf<ClassName::Super>();                                                                        \
        desc.factory = Factory;                                                                                        \
        desc.className = NameString;                                                                                   \
        desc.classNamespace = Namespace;                                                                               \
        desc.module = Module;                                                                                          \
        desc.persistentTypeID = PersistentID;                                                                          \
        desc.size = sizeof(ClassName);                                                                                 \
        desc.isAbstract = (Factory) == nullptr;                                                                        \
        desc.attributes = Attributes;                                                                                  \
        desc.attributeCount = AttributeCount;                                                                          \
        desc.initCallback = Init;                                                                                      \
        desc.postInitCallback = PostInit;                                                                              \
        desc.cleanupCallback = Cleanup;                                                                                \
        RegisterObjectType(desc);                                                                                      \
    }

#define DEFINE_OBJECT_FACTORY(ClassName)                                                                               \
    static Object* KOLVI_OBJECT_FACTORY_NAME(ClassName)(MemLabelId label, ObjectCreationMode mode)                     \
    {                                                                                                                  \
        return KOLVI_NEW(ClassName, label)(label, mode);                                                               \
    }

// Concrete class in module "Core".
#define IMPLEMENT_REGISTER_CLASS(ClassName, NameString, PersistentID)                                                  \
    DEFINE_OBJECT_FACTORY(ClassName)                                                                                   \
    IMPLEMENT_REGISTER_CLASS_FULL(ClassName, NameString, "", "Core", PersistentID,                                     \
                                  KOLVI_OBJECT_FACTORY_NAME(ClassName), nullptr, nullptr, nullptr, nullptr, 0)

#define IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ClassName, NameString, Module, PersistentID, Init, PostInit, Cleanup)  \
    DEFINE_OBJECT_FACTORY(ClassName)                                                                                   \
    IMPLEMENT_REGISTER_CLASS_FULL(ClassName, NameString, "", Module, PersistentID,                                     \
                                  KOLVI_OBJECT_FACTORY_NAME(ClassName), Init, PostInit, Cleanup, nullptr, 0)

// Abstract class: no factory.
#define IMPLEMENT_REGISTER_CLASS_ABSTRACT(ClassName, NameString, PersistentID)                                         \
    IMPLEMENT_REGISTER_CLASS_FULL(ClassName, NameString, "", "Core", PersistentID, nullptr, nullptr, nullptr, nullptr, \
                                  nullptr, 0)

#define DECLARE_REGISTER_CLASS(ClassName) void RegisterClass_##ClassName();
