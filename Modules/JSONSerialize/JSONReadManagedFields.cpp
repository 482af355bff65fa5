// Executors of the JSON reader (back end 9): each finds its field's member in the
// reader's current node and stores what it read into the managed object. A member that
// is missing changes nothing: no array is replaced, no wrapper or nested object is
// created, no reference is registered.

#include "Modules/JSONSerialize/JSONBuiltinTypes.h"
#include "Modules/JSONSerialize/ManagedJSONTransfer.h"
#include "Modules/JSONSerialize/ManagedReadExecutors.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdio>
#include <cstring>
#include <vector>

int32_t JSONFixedBufferCapacity(ScriptingClassPtr bufferClass, size_t elementSize)
{
    const int32_t bytes = bufferClass != nullptr ? ScriptingClassArrayElementSize(bufferClass) : 0;
    return bytes > 0 ? int32_t(size_t(bytes) / elementSize) : 0;
}

namespace ManagedReadExecutors
{
    void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style)
    {
        if (style == nullptr)
            return;
        ScriptingMethodPtr method =
            ScriptingClassFindMethodInHierarchy(ScriptingObjectGetClass(style), "InternalOnAfterDeserialize", 0);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.object = style;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void ArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        ManagedArrayRef elements = accessor.Read(true);
        command.elementExecutor(command, context, elements);
        if (elements.count != -1)
            accessor.Store(elements);
    }
} // namespace ManagedReadExecutors

namespace JSONReadExecutors
{
    using ManagedReadExecutors::ArrayField;

    using namespace ManagedTransfer;

    JSONRead& ReaderOf(const CommandExecutionContext& context)
    {
        return context.Transfer<JSONRead>();
    }

    const char* NestedTypeName(const SerializationCommand& command)
    {
        const char* name = command.valueClass != nullptr ? ScriptingClassGetName(command.valueClass) : nullptr;
        return name != nullptr ? name : "Generic Mono";
    }

    struct JSONReadPolicy
    {
        using Reader = JSONRead;
        static JSONRead& Of(const CommandExecutionContext& context) { return ReaderOf(context); }
        template <class V> static void Read(JSONRead& reader, V& value, const SerializationCommand& command)
        {
            reader.Transfer(value, command.field.name, command.field.metaFlags);
        }
    };

    template <BuiltinManagedType T, JSONStorage S> using Executors = ManagedReadBuiltins<JSONReadPolicy, T, S>;

    void Callback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        if (!command.runWhenReading || (ReaderOf(context).GetOptions() & kJSONOptionNoSerializationCallbacks))
            return;
        InvokeSerializationCallback(command, context);
    }

    // The nested object is created (a class field holding null) only when its member is
    // there; its commands follow this one and are skipped otherwise.
    void NestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        JSONRead& reader = ReaderOf(context);
        if (!reader.BeginField(command.field.name, NestedTypeName(command), command.field.metaFlags, false))
            return;
        CommandExecutionContext holder = GetNestedHolder(command, context);
        if (holder.holder != nullptr)
        {
            CommandRange range{first, context.range->cursor};
            RunSerializationCommands(range, holder);
        }
        reader.EndField();
    }

    // With an unchanged length the element objects are reused, so members missing from an
    // element keep their values.
    void NestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                        ManagedArrayRef& elements)
    {
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        const SerializationCommand* end = context.range->cursor;
        JSONRead& reader = ReaderOf(context);
        int count = 0;
        if (!reader.BeginField(command.field.name, "Array", command.field.metaFlags, false))
            return;
        count = reader.ReadArrayCount();
        if (count != -2)
        {
            ResizeManagedArray(elements, command.valueClass, count < 0 ? 0 : count);
            const char* elementTypeName = NestedTypeName(command);
            for (int i = 0; i < count; ++i)
            {
                reader.EnterElement(i, elementTypeName);
                CommandExecutionContext holder = GetNestedElementHolder(elements, command.valueClass, i, context);
                CommandRange range{first, end};
                RunSerializationCommands(range, holder);
                reader.LeaveElement();
            }
        }
        reader.EndField();
    }

    // A "managedReference" object: {"id"}.
    bool ReadReferenceID(JSONRead& reader, const char* name, uint32_t metaFlags, int32_t& id)
    {
        if (!reader.BeginField(name, "managedReference", metaFlags, false))
            return false;
        reader.Transfer(id, "id");
        reader.EndField();
        return true;
    }

    void ManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        JSONRead& reader = ReaderOf(context);
        int32_t id = 0;
        if (!ReadReferenceID(reader, command.field.name, command.field.metaFlags, id))
            return;
        if (ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry())
            registry->AddFieldFixup(id, context, command.field.offset);
    }

    void ManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                  ManagedArrayRef& elements)
    {
        JSONRead& reader = ReaderOf(context);
        if (!reader.BeginField(command.field.name, "Array", command.field.metaFlags, false))
            return;
        const int count = reader.ReadArrayCount();
        if (count != -2)
        {
            ResizeManagedArray(elements, command.valueClass, count < 0 ? 0 : count);
            ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry();
            for (int i = 0; i < count; ++i)
            {
                reader.EnterElement(i, "ManagedRefArrayItem");
                int32_t id = 0;
                if (ReadReferenceID(reader, "reference", 0, id) && registry != nullptr)
                    registry->AddElementFixup(id, elements.array, i);
                reader.LeaveElement();
            }
        }
        reader.EndField();
    }

    void ObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        JSONRead& reader = ReaderOf(context);
        int32_t instanceID = 0;
        reader.TransferPPtrField(instanceID, command.field.name, command.field.metaFlags);
        if (reader.DidReadLastProperty())
            StoreObjectInField(context, command.field.offset,
                               GetWrapperOfClass(instanceID, command.valueClass, reader.GetOptions()));
    }

    void ObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                 ManagedArrayRef& elements)
    {
        JSONRead& reader = ReaderOf(context);
        int count = 0;
        if (!reader.BeginArrayField(command.field.name, command.field.metaFlags, false, count))
            return;
        std::vector<int32_t> ids(size_t(count > 0 ? count : 0), 0);
        for (int i = 0; i < count; ++i)
        {
            reader.EnterElement(i, "PPtr<$>");
            reader.TransferPPtr(ids[size_t(i)]);
            reader.LeaveElement();
        }
        reader.EndArrayField();
        ManagedArrayFromInstanceIDs(ids, elements, command.valueClass, reader.GetOptions());
    }

    // The referenced objects, once every field of the top-level object was read.
    ScriptingObjectPtr ReadReferencedObject(JSONRead& reader, const char* entryName)
    {
        if (!reader.BeginField(entryName, "ReferencedObject", 0, false))
            return nullptr;
        ManagedTypeTriple triple;
        if (reader.BeginField("type", "ReferencedManagedType", kJSONVectorLikeValue, false))
        {
            reader.Transfer(triple.className, "class");
            reader.Transfer(triple.nameSpace, "ns");
            reader.Transfer(triple.assembly, "asm");
            reader.EndField();
        }
        ScriptingObjectPtr object = nullptr;
        ScriptingClassPtr klass = FindClassFromManagedTypeTriple(triple);
        if (klass != nullptr && klass != GetTerminusClass())
        {
            object = ScriptingObjectNew(klass);
            if (object != nullptr && reader.BeginField("data", "ReferencedObjectData", 0, false))
            {
                RunJSONCommandsOnObject(&reader, kTransferBackendJSONRead, object, klass);
                reader.EndField();
            }
        }
        reader.EndField();
        return object;
    }

    void ReadReferencedObjects(JSONRead& reader, ManagedReferencesRegistry& registry)
    {
        if (!registry.HasFixups())
            return;
        if (!reader.BeginField("references", "ManagedReferencesRegistry", 0, false))
            return;
        // Reading an entry can add slots: the count is read again every turn.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "%08X", uint32_t(id));
            if (ScriptingObjectPtr object = ReadReferencedObject(reader, name))
                registry.SetObject(id, object);
        }
        ReadReferencedObject(reader, "EndOfObjectListMarker");
        reader.EndField();
        registry.ApplyFixups();
    }
} // namespace JSONReadExecutors

TransferFunctionScriptingTraits* BuildJSONReadTraits()
{
    using namespace JSONReadExecutors;
    return MakeJSONTraits<Executors>({&Callback, &ArrayField, &NestedField, &NestedElements, &ManagedReferenceField,
                                      &ManagedReferenceElements, &ObjectReferenceField, &ObjectReferenceElements});
}

void ReadManagedObjectFromJSON(JSONRead& reader, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    if (object == nullptr || klass == nullptr)
        return;
    ManagedTransfer::RegistryScope registry(reader);
    RunJSONCommandsOnObject(&reader, kTransferBackendJSONRead, object, klass);
    JSONReadExecutors::ReadReferencedObjects(reader, registry.Get());
}
