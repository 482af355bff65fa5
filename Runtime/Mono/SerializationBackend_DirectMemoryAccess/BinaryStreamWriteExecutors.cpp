// Executors of the plain binary writer (traits key 3): every value goes out as its bytes in
// memory order through the writer's CachedWriter, with padding to 4 after one- and
// two-byte values, strings and arrays. The bytes are what the binary reader reads back.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeCodecs.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"

#include <vector>

namespace ManagedBinaryWriteBackend
{
    using namespace ManagedTransfer;

    // Executors receive only the context, so each one gets its writer here. The type must match
    // the writer whose address is passed to RunCommandsOnObject.
    BinaryStreamWrite& WriterOf(const CommandExecutionContext& context)
    {
        return context.Transfer<BinaryStreamWrite>();
    }

    // The length is a byte count and no terminator follows the bytes. From an aligned position
    // "abc" takes 8 bytes: 4 for the length, 3 for the text and 1 of padding. Empty text is just
    // the length 0.
    void WriteText(BinaryStreamWrite& writer, const core::string& text)
    {
        int32_t length = int32_t(text.size());
        writer.GetCachedWriter().Write(length);
        if (length > 0)
            writer.GetCachedWriter().Write(text.data(), size_t(length));
        writer.Align();
    }

    // Plain codecs copy raw bytes. The others go through the layout's Transfer, which is needed
    // when the stream order differs from memory order: Matrix4x4 is stored by column, so its
    // second streamed value is m[4], not m[1].
    template <class Codec> void WriteValue(const void* address, BinaryStreamWrite& writer)
    {
        using Value = typename Codec::Value;
        if constexpr (Codec::kPlainBytes)
            writer.GetCachedWriter().Write(address, sizeof(Value));
        else
        {
            // Transfer takes its value by non-const reference and the field memory is const here,
            // so it runs on a local copy.
            Value copy;
            std::memcpy(&copy, address, sizeof(Value));
            SerializeTraits<Value>::Transfer(copy, writer);
        }
        // A lone boolean at an aligned position therefore takes 4 bytes, one of value and three of
        // padding. Array elements of plain codecs avoid this function so that they stay packed.
        if constexpr (Codec::kAlign)
            writer.Align();
    }

    // The second parameter defaults to the codec's storage kind, so naming a type alone selects
    // the right specialization. Types without a codec land here and get an empty row.
    template <BuiltinManagedType T, BuiltinStorage S = BuiltinCodec<T>::kStorage> struct WriteExecutors
    {
        static BuiltinTypeExecutors Make() { return {}; }
    };

    // Both kinds keep the value itself in the field, so one set of executors can work on its
    // address.
    template <BuiltinManagedType T, BuiltinStorage S>
    requires(S == BuiltinStorage::kPrimitive || S == BuiltinStorage::kInline) struct WriteExecutors<T, S>
    {
        using Codec = BuiltinCodec<T>;
        using Value = typename Codec::Value;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            // When the context gives no address, a zeroed value is written instead. Leaving the
            // bytes out would shift everything a reader expects after this field.
            const Value scratch{};
            const uint8_t* address = context.FieldAddress(command.field.offset);
            WriteValue<Codec>(address ? address : reinterpret_cast<const uint8_t*>(&scratch), WriterOf(context));
        }

        // Shared by arrays and fixed buffers, so both have the same form: count, packed elements,
        // then one alignment.
        static void WriteElements(BinaryStreamWrite& writer, const uint8_t* data, int32_t count)
        {
            writer.GetCachedWriter().Write(count);
            // Elements with no alignment of their own go out as one block. Three Vector3 values,
            // for example, are a count followed by a single 36-byte write.
            if constexpr (Codec::kPlainBytes && !Codec::kAlign)
            {
                if (count > 0)
                    writer.GetCachedWriter().Write(data, size_t(count) * sizeof(Value));
            }
            else
            {
                // Aligned plain types skip the per-value padding of WriteValue. Three 16-bit
                // values take 4 + 6 + 2 = 12 bytes, with the padding coming once from the Align
                // after the loop.
                for (int32_t i = 0; i < count; ++i)
                {
                    if constexpr (Codec::kPlainBytes)
                        writer.GetCachedWriter().Write(data + size_t(i) * sizeof(Value), sizeof(Value));
                    else
                        WriteValue<Codec>(data + size_t(i) * sizeof(Value), writer);
                }
            }
            writer.Align();
        }

        static void Elements(const SerializationCommand&, CommandExecutionContext& context, ManagedArrayRef& elements)
        {
            // A negative count is written as 0, and the address of element 0 is requested only
            // when there is such an element.
            const int32_t count = elements.count > 0 ? elements.count : 0;
            const uint8_t* data =
                count ? static_cast<const uint8_t*>(ScriptingArrayElementPtr(elements.array, 0, sizeof(Value)))
                      : nullptr;
            WriteElements(WriterOf(context), data, count);
        }

        static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
        {
            // The capacity comes from the size of the buffer's struct, not from a stored length: a
            // 32-byte buffer of int32 values gives 32 / 4 = 8. It is then written as the count, as
            // for an array.
            const int32_t capacity = ScriptingClassArrayElementSize(command.field.fieldClass) / int32_t(sizeof(Value));
            const uint8_t* buffer = context.FieldAddress(command.field.offset);
            // Declared outside the branch because buffer may point into it until WriteElements
            // returns.
            std::vector<Value> zeros;
            if (buffer == nullptr)
            {
                zeros.resize(size_t(capacity));
                buffer = reinterpret_cast<const uint8_t*>(zeros.data());
            }
            WriteElements(WriterOf(context), buffer, capacity);
        }

        // Only this storage kind supplies a fixed buffer executor; strings and wrappers leave that
        // slot null.
        static BuiltinTypeExecutors Make() { return {&Field, &Elements, &FixedBuffer}; }
    };

    template <BuiltinManagedType T> struct WriteExecutors<T, BuiltinStorage::kString>
    {
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            WriteText(WriterOf(context),
                      ScriptingStringToCoreString(LoadObjectFromField(context, command.field.offset)));
        }

        static void Elements(const SerializationCommand&, CommandExecutionContext& context, ManagedArrayRef& elements)
        {
            BinaryStreamWrite& writer = WriterOf(context);
            // All strings are converted before anything is written, so the count comes from the
            // same list that the loop walks.
            std::vector<core::string> texts;
            ConvertManagedStringArray(texts, elements);
            int32_t count = int32_t(texts.size());
            writer.GetCachedWriter().Write(count);
            for (const core::string& text : texts)
                WriteText(writer, text);
            // After one or more strings this adds nothing, since WriteText has already aligned the
            // stream.
            writer.Align();
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    // Used for curves, gradients, rect offsets and GUI styles. The native value is brought into a
    // local and the codec's Transfer, the same template a reader instantiates, describes it to the
    // writer.
    template <BuiltinManagedType T> struct WriteExecutors<T, BuiltinStorage::kWrapper>
    {
        using Codec = BuiltinCodec<T>;
        using Native = typename Codec::Native;

        // A null field writes the values of a new wrapper; the field stays null.
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            Native value;
            CopyFromManagedWrapper(command.valueClass, LoadObjectFromField(context, command.field.offset), value);
            Codec::Transfer(value, WriterOf(context));
        }

        static void Elements(const SerializationCommand&, CommandExecutionContext& context, ManagedArrayRef& elements)
        {
            BinaryStreamWrite& writer = WriterOf(context);
            std::vector<Native> values;
            CopyFromManagedWrapperArray(values, elements);
            // The count is taken from the converted values, so it matches the number of records
            // that follow. Each record has whatever alignment its own Transfer asks for.
            int32_t count = int32_t(values.size());
            writer.GetCachedWriter().Write(count);
            for (Native& value : values)
                Codec::Transfer(value, writer);
            writer.Align();
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    // Runs only callbacks meant for writing, and none if the writer's flags turn callbacks off. It
    // puts no bytes in the stream itself.
    void WriteCallback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        if (command.runWhenReading || (WriterOf(context).GetFlags() & kDontRunSerializationCallbacks))
            return;
        InvokeSerializationCallback(command, context);
    }

    // Handles the container only. The element executor chosen for the command writes the count and
    // the elements, so nothing may be written here ahead of it.
    void WriteArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        // A count below zero is turned into an array of length 0 before the executor runs, so such
        // a field is written as an empty array.
        ManagedArrayRef elements = accessor.Read(false);
        if (elements.count < 0)
            ResizeManagedArray(elements, command.valueClass, 0);
        command.elementExecutor(command, context, elements);
    }

    // No count or marker is added, so the nested object's fields follow directly in the stream.
    void WriteNestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        RunNestedSerializationCommands(command, context, GetNestedHolder(command, context));
    }

    void WriteNestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
    {
        // This must run even for an empty array: it moves the shared cursor past the nested
        // commands, which the outer run would otherwise apply to the outer object. With commands
        // array, B, C, D, where B and C are nested, first is B and the cursor ends at D.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        const int32_t count = elements.count > 0 ? elements.count : 0;
        WriterOf(context).GetCachedWriter().Write(count);
        for (int32_t i = 0; i < count; ++i)
        {
            CommandExecutionContext holder = GetNestedElementHolder(elements, command.valueClass, i, context);
            // Each element gets a fresh range from the first nested command to the cursor, so two
            // elements run B, C, B, C.
            CommandRange range{first, context.range->cursor};
            RunSerializationCommands(range, holder);
        }
    }

    // Returns the id that stands for the object in the stream. Without a registry on the writer
    // the id is 0 and the object is not recorded.
    int32_t RegisterReference(BinaryStreamWrite& writer, ScriptingObjectPtr object)
    {
        ManagedReferencesRegistry* registry = writer.GetManagedReferencesRegistry();
        return registry ? registry->Register(object) : 0;
    }

    // Only the id is stored in the field's place. The object's own fields follow after the main
    // object, in WriteReferencedObjects.
    void WriteManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        BinaryStreamWrite& writer = WriterOf(context);
        int32_t id = RegisterReference(writer, LoadObjectFromField(context, command.field.offset));
        writer.GetCachedWriter().Write(id);
    }

    void WriteManagedReferenceElements(const SerializationCommand&, CommandExecutionContext& context,
                                       ManagedArrayRef& elements)
    {
        BinaryStreamWrite& writer = WriterOf(context);
        // The count and the ids are all four bytes wide, so the array needs no padding at its end.
        const int32_t count = elements.count > 0 ? elements.count : 0;
        writer.GetCachedWriter().Write(count);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = RegisterReference(writer, GetArrayReference(elements.array, i));
            writer.GetCachedWriter().Write(id);
        }
    }

    // The wrapper is reduced to an instance ID, and TransferPPtr rather than a raw write decides
    // how the reference looks in the stream.
    void WriteObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        int32_t instanceID =
            Scripting::GetInstanceIDFromManagedWrapper(LoadObjectFromField(context, command.field.offset));
        WriterOf(context).TransferPPtr(instanceID);
    }

    void WriteObjectReferenceElements(const SerializationCommand&, CommandExecutionContext& context,
                                      ManagedArrayRef& elements)
    {
        BinaryStreamWrite& writer = WriterOf(context);
        std::vector<int32_t> ids;
        // IDs are gathered first, so the count written below is the number of references that
        // follow it.
        CollectInstanceIDsFromManagedArray(ids, elements);
        int32_t count = int32_t(ids.size());
        writer.GetCachedWriter().Write(count);
        for (int32_t& id : ids)
            writer.TransferPPtr(id);
        writer.Align();
    }

    // The order is class, namespace, assembly, each as an aligned string. Every referenced object
    // record and the closing record start with this triple.
    void WriteTypeTriple(BinaryStreamWrite& writer, const ManagedTypeTriple& triple)
    {
        WriteText(writer, triple.className);
        WriteText(writer, triple.nameSpace);
        WriteText(writer, triple.assembly);
    }

    // Objects registered while a referenced object is written are written too.
    void WriteReferencedObjects(BinaryStreamWrite& writer, ManagedReferencesRegistry& registry)
    {
        // With no registered objects not even the closing triple is written, so the data ends with
        // the main object's fields.
        if (registry.IsEmpty())
            return;
        // The count is read again on each pass because writing an object can register more. If
        // object 0 refers to a new object, the count grows from 1 to 2 and the loop goes on to id
        // 1.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            ScriptingObjectPtr object = registry.GetObject(id);
            // Records carry no id, only their position. A null object still needs its default
            // triple, or all later records would move down by one id.
            if (object == nullptr)
            {
                WriteTypeTriple(writer, ManagedTypeTriple());
                continue;
            }
            ScriptingClassPtr klass = ScriptingObjectGetClass(object);
            WriteTypeTriple(writer, GetManagedTypeTriple(klass));
            // Must outlive list, which may refer to it.
            SerializationCommandList temporary;
            const SerializationCommandList& list =
                GetCommandList(klass, nullptr, {kTransferBackendBinaryWrite, kTransferAllFields}, temporary);
            RunCommandsOnObject(list, &writer, object, klass);
        }
        // No count is written ahead of the records, as it is not known until the loop ends. The
        // terminus type marks the end instead.
        WriteTypeTriple(writer, GetManagedTypeTriple(GetTerminusClass()));
    }
    // One template parameter, as the row maker expects.
    template <BuiltinManagedType T> using WriteExecutorsRow = WriteExecutors<T>;
} // namespace ManagedBinaryWriteBackend

// Combines the per-type rows with the executors for callbacks, arrays, nested objects and
// references. The table is newly allocated and nothing here frees it.
TransferFunctionScriptingTraits* BuildBinaryStreamWriteTraits()
{
    using namespace ManagedBinaryWriteBackend;
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    // Rows are indexed by the BuiltinManagedType value; the style row is left empty when the style
    // codec is null.
    MakeBuiltinExecutorRows<WriteExecutorsRow>(rows);
    TransferTraitsSpecialExecutors special;
    special.callback = &WriteCallback;
    special.array = &WriteArrayField;
    special.nestedObjectField = &WriteNestedField;
    special.nestedObjectElements = &WriteNestedElements;
    special.managedReferenceField = &WriteManagedReferenceField;
    special.managedReferenceElements = &WriteManagedReferenceElements;
    special.objectReferenceField = &WriteObjectReferenceField;
    special.objectReferenceElements = &WriteObjectReferenceElements;
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

void TransferManagedFields(BinaryStreamWrite& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record)
{
    using namespace ManagedBinaryWriteBackend;
    // Nothing is written for a null object or class, not even a marker.
    if (object == nullptr || klass == nullptr)
        return;
    SerializationCommandList temporary;
    const SerializationCommandList& list =
        GetCommandList(klass, record, {kTransferBackendBinaryWrite, kTransferAllFields}, temporary);
    // The scope must be open before the commands run, because managed reference fields look for
    // the registry on the writer. It stays open until the referenced objects are written.
    RegistryScope registry(transfer);
    RunCommandsOnObject(list, &transfer, object, klass);
    // Must come after the main object, whose fields register the first references.
    WriteReferencedObjects(transfer, registry.Get());
}
