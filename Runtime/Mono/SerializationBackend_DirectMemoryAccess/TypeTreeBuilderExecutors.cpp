// Executors of the type-tree generator (traits key 6): each command declares the nodes of
// its field in the persisted form of BuiltinManagedTypeLayouts.h. Field values are not
// read (nested class fields that are null get new instances, as the writer does); no
// serialization callback runs.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeCodecs.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"

#include <cstdio>
#include <string>

namespace ManagedTypeTreeBackend
{
    using namespace ManagedTransfer;

    // Separate bits, since SetCurrentTypeFlags ORs them into whatever the node already has.
    enum : uint8_t
    {
        kManagedReferenceTypeFlag = 2,
        kReferencedObjectTypeFlag = 4,
        kManagedReferenceArrayTypeFlag = 8,
    };

    TypeTreeBuilder& BuilderOf(const CommandExecutionContext& context)
    {
        // The context does not check the type. It holds because the commands of this back end are
        // run with a TypeTreeBuilder as their transfer.
        return context.Transfer<TypeTreeBuilder>();
    }

    TransferMetaFlags Flags(uint32_t flags)
    {
        return TransferMetaFlags(flags);
    }

    void SetCurrentTypeFlags(TypeTreeBuilder& builder, int node, uint8_t flags)
    {
        // Works on the node at the given index, which need not be the newest one, and keeps the
        // bits that are already set.
        builder.GetTree().GetData().nodes[size_t(node)].m_TypeFlags |= flags;
    }
    // Index of the node added last. It names the node just opened only until a child is declared:
    // if BeginTransfer adds the tenth node this gives 9, and after one child it gives 10.
    int CurrentNode(TypeTreeBuilder& builder)
    {
        return int(builder.GetTree().NodeCount()) - 1;
    }

    // One value of a builtin type as a node (its children from the layout).
    template <BuiltinManagedType T> struct ValueNode
    {
        using Codec = BuiltinCodec<T>;

        // Runs the type's own transfer code on a scratch value, so the child nodes come from the
        // same layout the data uses. The address is only passed to BeginTransfer; the value behind
        // it is not read.
        static void Declare(TypeTreeBuilder& builder, const char* name, const void* address, uint32_t flags)
        {
            if constexpr (Codec::kStorage == BuiltinStorage::kPrimitive || Codec::kStorage == BuiltinStorage::kInline)
            {
                typename Codec::Value scratch{};
                // Primitive and inline types add the node flags of their codec to those of the
                // field; strings and wrappers pass the field's flags alone.
                builder.BeginTransfer(name, Codec::TypeName(), address, Flags(flags | Codec::kNodeFlags));
                SerializeTraits<typename Codec::Value>::Transfer(scratch, builder);
                builder.EndTransfer();
            }
            else if constexpr (Codec::kStorage == BuiltinStorage::kString)
            {
                core::string scratch;
                builder.BeginTransfer(name, Codec::TypeName(), address, Flags(flags));
                SerializeTraits<core::string>::Transfer(scratch, builder);
                builder.EndTransfer();
            }
            else if constexpr (Codec::kStorage == BuiltinStorage::kWrapper)
            {
                typename Codec::Native scratch;
                builder.BeginTransfer(name, Codec::TypeName(), address, Flags(flags));
                Codec::Transfer(scratch, builder);
                builder.EndTransfer();
            }
        }
        // One- and two-byte values are followed by padding.
        static constexpr bool kSmall = []
        {
            // Only primitives can count as small: a bool or a char does, a four-byte int does not,
            // and an inline struct never does, whatever its size.
            if constexpr (Codec::kStorage == BuiltinStorage::kPrimitive)
                return sizeof(typename Codec::Value) <= 2;
            else
                return false;
        }();
    };

    // "vector" { "Array" { "size", "data" } } with the array aligned, and the vector too for
    // one- and two-byte elements.
    template <class DeclareElement>
    void DeclareVector(TypeTreeBuilder& builder, const char* name, const void* address, uint32_t flags, bool small,
                       DeclareElement declareElement)
    {
        builder.BeginTransfer(name, "vector", address, Flags(flags));
        // The length is a dummy. The tree describes the shape of one element, which is the same
        // for an array of 0 or 500.
        int32_t size = 0;
        builder.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        declareElement();
        builder.EndArrayTransfer();
        // Each Align follows directly on the End call of the node it is meant for: this one
        // belongs to the array, the one after EndTransfer to the vector. Moving either would mark
        // another node and the tree would no longer match the padding in the data.
        builder.Align();
        builder.EndTransfer();
        if (small)
            builder.Align();
    }

    template <BuiltinManagedType T, BuiltinStorage S = BuiltinCodec<T>::kStorage> struct TreeExecutors
    {
        // Chosen for a type whose codec has no storage. The row is all null, and for the style
        // type the null field executor makes FillTransferFunctionScriptingTraits omit the entry.
        static BuiltinTypeExecutors Make() { return {}; }
    };

    template <BuiltinManagedType T, BuiltinStorage S>
    requires(S != BuiltinStorage::kNone) struct TreeExecutors<T, S>
    {
        using Node = ValueNode<T>;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            TypeTreeBuilder& builder = BuilderOf(context);
            // The field's meta flags go on the value's own node, and padding for small values is
            // declared after that node is closed.
            Node::Declare(builder, command.field.name, context.FieldAddress(command.field.offset),
                          command.field.metaFlags);
            if (Node::kSmall)
                builder.Align();
        }

        static void DeclareArray(const SerializationCommand& command, CommandExecutionContext& context)
        {
            // Also serves as the fixed-buffer executor, so a fixed buffer and an array of the same
            // primitive get the same nodes. The field's flags go on the vector; the "data" element
            // has neither flags nor an address.
            TypeTreeBuilder& builder = BuilderOf(context);
            DeclareVector(builder, command.field.name, context.FieldAddress(command.field.offset),
                          command.field.metaFlags, Node::kSmall, [&] { Node::Declare(builder, "data", nullptr, 0); });
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context, ManagedArrayRef&)
        {
            DeclareArray(command, context);
        }

        static BuiltinTypeExecutors Make()
        {
            // Stays null for strings, wrappers and inline structs.
            CommandExecutor fixedBuffer = nullptr;
            if constexpr (S == BuiltinStorage::kPrimitive)
                fixedBuffer = &DeclareArray;
            return {&Field, &Elements, fixedBuffer};
        }
    };

    // An empty function and not a null pointer, so a callback command in the list can be run like
    // the others.
    void TreeCallback(const SerializationCommand&, CommandExecutionContext&) {}

    void TreeArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        // Of the element executors here only TreeManagedReferenceElements looks at these elements;
        // the others declare one element from the command alone.
        ManagedArrayRef elements = accessor.Read(false);
        command.elementExecutor(command, context, elements);
    }

    void TreeNestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        TypeTreeBuilder& builder = BuilderOf(context);
        // The nested commands run against this holder and not against the outer object, since
        // their offsets belong to the nested class. They run between Begin and End so that their
        // nodes become children of this field.
        CommandExecutionContext holder = GetNestedHolder(command, context);
        builder.BeginTransfer(command.field.name, command.field.typeName, context.FieldAddress(command.field.offset),
                              Flags(command.field.metaFlags));
        RunNestedSerializationCommands(command, context, holder);
        builder.EndTransfer();
    }

    // The element's fields are declared once, without an element object.
    void TreeNestedElements(const SerializationCommand& command, CommandExecutionContext& context, ManagedArrayRef&)
    {
        TypeTreeBuilder& builder = BuilderOf(context);
        const char* elementName = command.elementClassName ? command.elementClassName : "Generic Mono";
        // The outer node bears the element's class name and not "vector". A field items of class
        // Item becomes items: Item { Array { size, data: Item { ... } } }.
        builder.BeginTransfer(command.field.name, elementName, context.FieldAddress(command.field.offset),
                              Flags(command.field.metaFlags));
        int32_t size = 0;
        builder.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        builder.BeginTransfer("data", elementName, nullptr, kNoTransferFlags);
        // Works on a copy, so the caller's context keeps its own holder. The null holder reaches
        // the executors of the element's fields, which is why TreeManagedReferenceField tests for
        // it before it loads anything.
        CommandExecutionContext holder = context;
        holder.holder = nullptr;
        holder.holderIsObject = true;
        holder.holderClass = command.valueClass;
        holder.valueBaseAdjustment = -1;
        RunNestedSerializationCommands(command, context, holder);
        builder.EndTransfer();
        builder.EndArrayTransfer();
        builder.EndTransfer();
    }

    void DeclareReferenceID(TypeTreeBuilder& builder, const char* name, const void* address)
    {
        builder.BeginTransfer(name, "managedReference", address, kNoTransferFlags);
        // Must come before the id is transferred: after that the newest node is "id", and the flag
        // would land there.
        SetCurrentTypeFlags(builder, CurrentNode(builder), kManagedReferenceTypeFlag);
        int32_t id = 0;
        builder.Transfer(id, "id");
        builder.EndTransfer();
    }

    void TreeManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // The object is registered before the node is declared. With no registry on the builder
        // the field still gets its ID node, and nothing is collected for the "references" section.
        TypeTreeBuilder& builder = BuilderOf(context);
        // Without a holder the field holds null: registered all the same, so the object
        // declares its "references" after its fields exactly as its data stores them.
        if (ManagedReferencesRegistry* registry = builder.GetManagedReferencesRegistry())
            registry->Register(context.holder != nullptr ? LoadObjectFromField(context, command.field.offset)
                                                         : nullptr);
        DeclareReferenceID(builder, command.field.name, context.FieldAddress(command.field.offset));
    }

    // The elements are registered as the binary writer registers them (in order), so the
    // referenced objects the tree describes are exactly those the written data holds.
    void TreeManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                      ManagedArrayRef& elements)
    {
        TypeTreeBuilder& builder = BuilderOf(context);
        if (ManagedReferencesRegistry* registry = builder.GetManagedReferencesRegistry())
        {
            // Every element is registered although only one is declared: an array of three gives
            // three Register calls and a single "data" node.
            for (int32_t i = 0; i < elements.count; ++i)
                registry->Register(GetArrayReference(elements.array, i));
            // An empty or missing array still declares the registry (null takes ID 0).
            if (registry->IsEmpty())
                registry->Register(nullptr);
        }
        builder.BeginTransfer(command.field.name, command.elementClassName ? command.elementClassName : "Generic Mono",
                              context.FieldAddress(command.field.offset), Flags(command.field.metaFlags));
        // Kept now because the nodes declared below move CurrentNode on. An index also stays valid
        // when the node list grows, which a pointer into it might not.
        const int fieldNode = CurrentNode(builder);
        int32_t size = 0;
        builder.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        // Each item wraps its reference in a node of its own, giving data { reference { id } }
        // where a single field has the ID node directly.
        builder.BeginTransfer("data", "ManagedRefArrayItem", nullptr, kNoTransferFlags);
        DeclareReferenceID(builder, "reference", nullptr);
        builder.EndTransfer();
        builder.EndArrayTransfer();
        builder.EndTransfer();
        SetCurrentTypeFlags(builder, fieldNode, kManagedReferenceArrayTypeFlag);
    }

    std::string PPtrTypeName(const SerializationCommand& command)
    {
        // A value class named Texture gives "PPtr<$Texture>"; with no class the result is
        // "PPtr<$>".
        return std::string("PPtr<$") + (command.valueClass ? ScriptingClassGetName(command.valueClass) : "") + ">";
    }

    void DeclarePPtr(TypeTreeBuilder& builder, const char* name, const char* typeName, const void* address,
                     uint32_t flags)
    {
        builder.BeginTransfer(name, typeName, address, Flags(flags));
        // A placeholder: TransferPPtr is called for the nodes it declares, and the object the
        // field refers to is not looked up.
        int32_t instanceID = 0;
        builder.TransferPPtr(instanceID);
        builder.EndTransfer();
    }

    void TreeObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        DeclarePPtr(BuilderOf(context), command.field.name, PPtrTypeName(command).c_str(),
                    context.FieldAddress(command.field.offset), command.field.metaFlags);
    }

    void TreeObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                     ManagedArrayRef&)
    {
        TypeTreeBuilder& builder = BuilderOf(context);
        // Kept in a local because the lambda below uses its characters while DeclareVector runs.
        const std::string typeName = PPtrTypeName(command);
        DeclareVector(builder, command.field.name, context.FieldAddress(command.field.offset), command.field.metaFlags,
                      false, [&] { DeclarePPtr(builder, "data", typeName.c_str(), nullptr, 0); });
    }

    void DeclareTypeTriple(TypeTreeBuilder& builder)
    {
        builder.BeginTransfer("type", "ReferencedManagedType", nullptr, kTransferUsingFlowMappingStyle);
        // One empty string serves for the three names, as only the nodes matter. Object entries
        // and the end marker both use this function, so their type nodes cannot drift apart.
        core::string text;
        builder.Transfer(text, "class");
        builder.Transfer(text, "ns");
        builder.Transfer(text, "asm");
        builder.EndTransfer();
    }

    // A referenced class's own description, under a "Base" root of its name, goes to the
    // per-class type-tree cache the first time an object of it is described. References it
    // holds are declared by their IDs only: the objects belong to the registry being
    // described.
    void CacheReferencedClassTree(ScriptingClassPtr klass, ScriptingObjectPtr object,
                                  const SerializationCommandList& list, uint32_t flags)
    {
        // The flags are part of the key, so one class described under two sets of flags gets two
        // entries.
        const uint64_t key = TypeTreeCache::ScriptKey(TypeTreeCache::FlagsHash(flags), TypeTreeCache::ClassHash(klass));
        // State 0 means that the class already has its tree under these flags, and nothing is
        // built again.
        if (TypeTreeCache::Find(key).state == 0)
            return;
        TypeTree tree(kMemTypeTree, true);
        // A separate tree and builder, so that these nodes do not end up in the tree being
        // described by the caller.
        TypeTreeBuilder classBuilder(tree, flags);
        classBuilder.BeginTransfer(CommonString(Base), ScriptingClassGetName(klass), nullptr, kNoTransferFlags);
        RunCommandsOnObject(list, &classBuilder, object, klass);
        classBuilder.EndTransfer();
        // Done only after the root is closed, so the cache receives a complete description.
        TypeTreeCache::Insert(key, flags, tree.GetSharedData());
    }

    // Mirrors the binary form of the registry: per object its type triple and its fields,
    // then the end marker. Objects registered while one is described are described too.
    void DeclareReferencedObjects(TypeTreeBuilder& builder, ManagedReferencesRegistry& registry)
    {
        builder.BeginTransfer("references", "ManagedReferencesRegistry", nullptr, kHideInEditorMask);
        // The count must be read anew on each pass. If describing ID 0 registers one more object,
        // the count goes from 1 to 2 and the loop continues with ID 1.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            char name[16];
            // Eight upper-case hex digits, so ID 26 becomes "0000001A"; with the terminator that
            // takes 9 of the 16 bytes.
            std::snprintf(name, sizeof(name), "%08X", uint32_t(id));
            builder.BeginTransfer(name, "ReferencedObject", nullptr, kNoTransferFlags);
            SetCurrentTypeFlags(builder, CurrentNode(builder), kReferencedObjectTypeFlag);
            DeclareTypeTriple(builder);
            // A null object, such as the one registered for an empty array, gets its type triple
            // but no "data" node.
            if (ScriptingObjectPtr object = registry.GetObject(id))
            {
                ScriptingClassPtr klass = ScriptingObjectGetClass(object);
                builder.BeginTransfer("data", "ReferencedObjectData", nullptr, kNoTransferFlags);
                // Declared beside the list because the returned reference may point into it; it
                // has to live as long as the list is used.
                SerializationCommandList temporary;
                const SerializationCommandList& list =
                    GetCommandList(klass, nullptr, {kTransferBackendTypeTreeBuilder, kTransferAllFields}, temporary);
                RunCommandsOnObject(list, &builder, object, klass);
                builder.EndTransfer();
                // Comes after "data" is closed and reuses the same command list, this time for a
                // tree that holds the class alone.
                CacheReferencedClassTree(klass, object, list, builder.GetFlags());
            }
            builder.EndTransfer();
        }
        // Has the shape and flag of an object entry but no "data", and must stay last, after the
        // loop has seen the final count.
        builder.BeginTransfer("EndOfObjectListMarker", "ReferencedObject", nullptr, kNoTransferFlags);
        SetCurrentTypeFlags(builder, CurrentNode(builder), kReferencedObjectTypeFlag);
        DeclareTypeTriple(builder);
        builder.EndTransfer();
        builder.EndTransfer();
    }
    // One template parameter, as the row maker expects.
    template <BuiltinManagedType T> using TreeExecutorsRow = TreeExecutors<T>;
} // namespace ManagedTypeTreeBackend

TransferFunctionScriptingTraits* BuildTypeTreeBuilderTraits()
{
    using namespace ManagedTypeTreeBackend;
    // Rows start with null executors and are filled from the codec of each builtin type.
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    MakeBuiltinExecutorRows<TreeExecutorsRow>(rows);
    TransferTraitsSpecialExecutors special;
    special.callback = &TreeCallback;
    special.array = &TreeArrayField;
    special.nestedObjectField = &TreeNestedField;
    special.nestedObjectElements = &TreeNestedElements;
    special.managedReferenceField = &TreeManagedReferenceField;
    special.managedReferenceElements = &TreeManagedReferenceElements;
    special.objectReferenceField = &TreeObjectReferenceField;
    special.objectReferenceElements = &TreeObjectReferenceElements;
    // The caller owns the result. TransferFunctionScriptingTraitsCache frees it with KOLVI_DELETE
    // under the same memory label, so the label must not change on one side only.
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

void TransferManagedFields(TypeTreeBuilder& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record)
{
    using namespace ManagedTypeTreeBackend;
    // Without a class there are no commands, so the tree is left as it was.
    if (klass == nullptr)
        return;
    SerializationCommandList temporary;
    const SerializationCommandList& list =
        GetCommandList(klass, record, {kTransferBackendTypeTreeBuilder, kTransferAllFields}, temporary);
    // Field offsets are recorded relative to the script instance.
    if (object != nullptr)
        transfer.SetSecondaryRange(object, size_t(ScriptingClassGetInstanceSize(klass)));
    // Has to exist before the commands run, because the managed-reference executors fetch the
    // registry from the builder. It lives to the end of the function and so covers the description
    // of the referenced objects too.
    RegistryScope registry(transfer);
    RunCommandsOnObject(list, &transfer, object, klass);
    // Checked after the fields, when registration by them is complete. An object without
    // managed-reference fields gets no "references" node; one whose only such field is null does,
    // since null is registered as well.
    if (!registry.Get().IsEmpty())
        DeclareReferencedObjects(transfer, registry.Get());
}
