// Executors of the JSON writer (back end 8): each adds its field to the writer's current
// value as one member named after the field. Null values never fail: a null array is
// written as [], a null wrapper or nested object as the value of a fresh instance made by
// its parameterless constructor (which is not stored into the field).

#include "Modules/JSONSerialize/JSONBuiltinTypes.h"
#include "Modules/JSONSerialize/ManagedJSONTransfer.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdio>
#include <vector>

namespace JSONWriteExecutors
{
    using namespace ManagedTransfer;

    // The context hands back its transfer as the type named here, so these executors may run only
    // in a command run started with a JSONWrite, as the calls of RunJSONCommandsOnObject below do
    // with &writer.
    JSONWrite& WriterOf(const CommandExecutionContext& context)
    {
        return context.Transfer<JSONWrite>();
    }

    // A non-owning view of `count` elements (nothing for a null array).
    template <class Native> void ViewElements(dynamic_array<Native>& view, ScriptingArrayPtr array, int32_t count)
    {
        // An untouched view is empty, which the writer gets as an array of no elements. The test
        // also keeps the address of element 0 from being taken where there is no such element.
        if (array == nullptr || count <= 0)
            return;
        Native* first = static_cast<Native*>(ScriptingArrayElementPtr(array, 0, sizeof(Native)));
        // The view borrows the managed array's own storage and copies nothing, so it must not
        // outlive the executor call that made it.
        view.assign_external(first, first + count);
    }

    // A storage kind without a specialization below gets a table with no executors.
    template <BuiltinManagedType T, JSONStorage S> struct Executors
    {
        static BuiltinTypeExecutors Make() { return {}; }
    };

    // The managed bytes are read directly as Native, so the two layouts must match bit for bit; no
    // conversion happens between them.
    template <BuiltinManagedType T> struct Executors<T, JSONStorage::kPlain>
    {
        using Native = typename JSONBuiltin<T>::Native;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            Native scratch{};
            uint8_t* address = context.FieldAddress(command.field.offset);
            WriterOf(context).Transfer(address ? *reinterpret_cast<Native*>(address) : scratch, command.field.name,
                                       command.field.metaFlags);
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            dynamic_array<Native> view(kMemTempAlloc);
            ViewElements(view, elements.array, elements.count);
            WriterOf(context).Transfer(view, command.field.name, command.field.metaFlags);
        }

        // Every element of the buffer, whatever it holds.
        static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
        {
            dynamic_array<Native> view(kMemTempAlloc);
            if (uint8_t* buffer = context.FieldAddress(command.field.offset))
            {
                Native* first = reinterpret_cast<Native*>(buffer);
                // A fixed buffer carries no length of its own, so the element count comes from the
                // field's class and the element size. Without an address the view stays empty and
                // the member is still written.
                view.assign_external(first, first + JSONFixedBufferCapacity(command.field.fieldClass, sizeof(Native)));
            }
            WriterOf(context).Transfer(view, command.field.name, command.field.metaFlags);
        }

        // The order is positional: single field, array elements, fixed buffer.
        static BuiltinTypeExecutors Make() { return {&Field, &Elements, &FixedBuffer}; }
    };

    // Strings are separate managed objects, so both executors write converted native copies
    // instead of a view of managed memory. There is no fixed-buffer executor because C# allows
    // only primitive element types in such buffers.
    template <BuiltinManagedType T> struct Executors<T, JSONStorage::kString>
    {
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            core::string text = ScriptingStringToCoreString(LoadObjectFromField(context, command.field.offset));
            WriterOf(context).Transfer(text, command.field.name, command.field.metaFlags);
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            std::vector<core::string> texts;
            ConvertManagedStringArray(texts, elements);
            WriterOf(context).Transfer(texts, command.field.name, command.field.metaFlags);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    // The managed array holds references to wrappers, not the values themselves, so the values are
    // first copied into native ones and the writer sees only those copies.
    template <BuiltinManagedType T> struct Executors<T, JSONStorage::kWrapper>
    {
        using Native = typename JSONBuiltin<T>::Native;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            Native value;
            // The class goes along with the object because a null field has no object to take it
            // from.
            CopyFromManagedWrapper(command.valueClass, LoadObjectFromField(context, command.field.offset), value);
            WriterOf(context).Transfer(value, command.field.name, command.field.metaFlags);
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            std::vector<Native> values;
            CopyFromManagedWrapperArray(values, elements);
            WriterOf(context).Transfer(values, command.field.name, command.field.metaFlags);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    void Callback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // The option silences every callback of this writer, while a command without
        // runWhenWriting is passed over whatever the options are. The fields around it are written
        // either way.
        if (!command.runWhenWriting || (WriterOf(context).GetOptions() & kJSONOptionNoSerializationCallbacks))
            return;
        InvokeSerializationCallback(command, context);
    }

    // The writer never stores the array back; a missing array is written as [].
    void ArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        ManagedArrayRef elements = accessor.Read(false);
        // A negative count marks a missing array. It becomes a null array of 0 elements here, so
        // the element executors that hand the array straight to a converter never get a count such
        // as -1.
        if (elements.count < 0)
            elements = ManagedArrayRef{nullptr, 0};
        // The element executor opens the member itself, under the field's name, so nothing may be
        // begun on the writer before this call.
        command.elementExecutor(command, context, elements);
    }

    // The holder of a nested value: a struct in place; a class field's object, or a fresh
    // instance when it holds null (not stored: writing does not change the object).
    CommandExecutionContext WritingHolder(const SerializationCommand& command, const CommandExecutionContext& context)
    {
        // A null parent holder has no field to load an object from, so it takes the same way as a
        // struct.
        if (command.field.isValueType || context.holder == nullptr)
            return GetNestedHolder(command, context);
        // The copy keeps the transfer but still describes the parent, so all four holder members
        // are replaced together; one left over would make field offsets count from the wrong
        // place.
        CommandExecutionContext holder = context;
        holder.holderIsObject = true;
        holder.holder = LoadObjectFromField(context, command.field.offset);
        if (holder.holder == nullptr)
            holder.holder = CreateObjectWithDefaultConstructor(command.valueClass);
        holder.holderClass = command.valueClass;
        holder.valueBaseAdjustment = -1;
        return holder;
    }

    void NestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // This must come before the early return. It moves the caller's cursor past the nested
        // commands; otherwise a declined member would leave them to run against the parent object.
        // With nested commands at positions 5, 6 and 7, first is 5 and the cursor ends at 8.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        JSONWrite& writer = WriterOf(context);
        if (!writer.BeginField(command.field.name, command.field.metaFlags))
            return;
        CommandExecutionContext holder = WritingHolder(command, context);
        // Without a holder the member stays open but gets no content, and EndField below still
        // closes it.
        if (holder.holder != nullptr)
        {
            CommandRange range{first, context.range->cursor};
            RunSerializationCommands(range, holder);
        }
        writer.EndField();
    }

    // An element of a nested array: a struct in place; a class element's object, or a fresh
    // instance for a null element (not stored into the array: writing changes nothing).
    CommandExecutionContext WritingElementHolder(const ManagedArrayRef& elements, ScriptingClassPtr elementClass,
                                                 int32_t index, const CommandExecutionContext& context)
    {
        // The value-type test must come first: a struct element's slot holds the struct's bytes,
        // which must not be read as an object reference.
        if (ScriptingClassIsValueType(elementClass) || GetArrayReference(elements.array, index) != nullptr)
            return GetNestedElementHolder(elements, elementClass, index, context);
        CommandExecutionContext holder = context;
        holder.holderIsObject = true;
        holder.holder = CreateObjectWithDefaultConstructor(elementClass);
        holder.holderClass = elementClass;
        holder.valueBaseAdjustment = -1;
        return holder;
    }

    void NestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                        ManagedArrayRef& elements)
    {
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        // The end is kept because the same commands run again for each element.
        const SerializationCommand* end = context.range->cursor;
        JSONWrite& writer = WriterOf(context);
        if (!writer.BeginField(command.field.name, command.field.metaFlags))
            return;
        // This is called for 0 elements too, which is what makes an empty array come out as [].
        // The clamp keeps a negative count from turning into a huge size_t.
        writer.BeginArrayValue(size_t(elements.count > 0 ? elements.count : 0));
        for (int32_t i = 0; i < elements.count; ++i)
        {
            writer.BeginField("data", 0);
            CommandExecutionContext holder = WritingElementHolder(elements, command.valueClass, i, context);
            // A run uses up its range, so each element starts from a new one: with commands 5 to 7
            // and three elements, the run begins at 5 three times.
            CommandRange range{first, end};
            RunSerializationCommands(range, holder);
            writer.EndField();
        }
        writer.EndField();
    }

    int32_t RegisterReference(JSONWrite& writer, ScriptingObjectPtr object)
    {
        // The registry is there while WriteManagedObjectToJSON holds its scope. An object met
        // again gets the id it already has; a writer without a registry gives 0 for every object.
        ManagedReferencesRegistry* registry = writer.GetManagedReferencesRegistry();
        return registry != nullptr ? registry->Register(object) : 0;
    }

    // The member's value holds a single "id", so a field whose object has id 2 is written as
    // {"id": 2}. The object's own fields follow later, under "references".
    void WriteReferenceID(JSONWrite& writer, const char* name, uint32_t metaFlags, int32_t id)
    {
        if (!writer.BeginField(name, metaFlags))
            return;
        writer.Transfer(id, "id");
        writer.EndField();
    }

    void ManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        JSONWrite& writer = WriterOf(context);
        // Registering comes before the member is opened, so ids follow the order of the commands,
        // and the object is listed even if the writer declines the member.
        const int32_t id = RegisterReference(writer, LoadObjectFromField(context, command.field.offset));
        WriteReferenceID(writer, command.field.name, command.field.metaFlags, id);
    }

    void ManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                  ManagedArrayRef& elements)
    {
        JSONWrite& writer = WriterOf(context);
        if (!writer.BeginField(command.field.name, command.field.metaFlags))
            return;
        writer.BeginArrayValue(size_t(elements.count > 0 ? elements.count : 0));
        for (int32_t i = 0; i < elements.count; ++i)
        {
            writer.BeginField("data", 0);
            // Each element wraps its id once more: an element whose object has id 3 holds a member
            // "reference" whose "id" is 3.
            WriteReferenceID(writer, "reference", 0, RegisterReference(writer, GetArrayReference(elements.array, i)));
            writer.EndField();
        }
        writer.EndField();
    }

    void ObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // Only the instance ID goes to the writer; the fields of the referenced object are not
        // followed from here.
        int32_t instanceID =
            Scripting::GetInstanceIDFromManagedWrapper(LoadObjectFromField(context, command.field.offset));
        WriterOf(context).TransferPPtrField(instanceID, command.field.name, command.field.metaFlags);
    }

    void ObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                 ManagedArrayRef& elements)
    {
        JSONWrite& writer = WriterOf(context);
        std::vector<int32_t> ids;
        CollectInstanceIDsFromManagedArray(ids, elements);
        if (!writer.BeginField(command.field.name, command.field.metaFlags))
            return;
        // The length is that of the collected ids, the list the loop walks, so the announced size
        // and the entries agree.
        writer.BeginArrayValue(ids.size());
        for (int32_t& id : ids)
            writer.TransferPPtrField(id, "data");
        writer.EndField();
    }

    // An entry has two parts: "type" with the class, namespace and assembly names, and "data" with
    // the object's fields.
    void WriteReferencedObject(JSONWrite& writer, const char* entryName, ScriptingObjectPtr object,
                               ScriptingClassPtr klass)
    {
        if (!writer.BeginField(entryName, 0))
            return;
        ManagedTypeTriple triple = GetManagedTypeTriple(klass);
        if (writer.BeginField("type", kJSONVectorLikeValue))
        {
            writer.Transfer(triple.className, "class");
            writer.Transfer(triple.nameSpace, "ns");
            writer.Transfer(triple.assembly, "asm");
            writer.EndField();
        }
        if (writer.BeginField("data", 0))
        {
            // A null object leaves "data" empty, as in the closing marker. For a real object the
            // commands run on the same writer, so references inside it reach the same registry.
            if (object != nullptr)
                RunJSONCommandsOnObject(&writer, kTransferBackendJSONWrite, object, klass);
            writer.EndField();
        }
        writer.EndField();
    }

    void WriteReferencedObjects(JSONWrite& writer, ManagedReferencesRegistry& registry)
    {
        // The registry is tested first, so an object without such references gets no "references"
        // member at all.
        if (registry.IsEmpty() || !writer.BeginField("references", kHideInEditorMask))
            return;
        // Writing an entry registers the references found inside its object: the count is
        // read again every turn.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            char name[16];
            // Id 26 becomes "0000001A". A 32-bit value never needs more than 8 digits, so with the
            // terminator 9 of the 16 characters are used.
            std::snprintf(name, sizeof(name), "%08X", uint32_t(id));
            ScriptingObjectPtr object = registry.GetObject(id);
            WriteReferencedObject(writer, name, object, object != nullptr ? ScriptingObjectGetClass(object) : nullptr);
        }
        // The marker must come after the loop, when no further entry can be added; having no
        // object, it registers nothing itself.
        WriteReferencedObject(writer, "EndOfObjectListMarker", nullptr, GetTerminusClass());
        writer.EndField();
    }
} // namespace JSONWriteExecutors

TransferFunctionScriptingTraits* BuildJSONWriteTraits()
{
    using namespace JSONWriteExecutors;
    // The executors are matched by position, so their order here must follow that of the parameter
    // of MakeJSONTraits.
    return MakeJSONTraits<Executors>({&Callback, &ArrayField, &NestedField, &NestedElements, &ManagedReferenceField,
                                      &ManagedReferenceElements, &ObjectReferenceField, &ObjectReferenceElements});
}

void WriteManagedObjectToJSON(JSONWrite& writer, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    // A missing object or class adds nothing to the writer's current value.
    if (object == nullptr || klass == nullptr)
        return;
    // The scope must open before the fields are written, since they take their ids from its
    // registry, and must last until the referenced objects are written from that same registry.
    ManagedTransfer::RegistryScope registry(writer);
    RunJSONCommandsOnObject(&writer, kTransferBackendJSONWrite, object, klass);
    JSONWriteExecutors::WriteReferencedObjects(writer, registry.Get());
}
