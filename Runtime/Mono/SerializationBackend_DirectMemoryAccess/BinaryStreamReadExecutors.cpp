// Executors of the plain binary reader (traits key 1): every value is read as its bytes in
// memory order through the reader's CachedReader, exactly as the binary writer wrote it.
//
// Stored counts and string lengths are signed 32-bit: a negative one, or one whose bytes
// cannot fit in what is left of the object's data, is refused before anything is
// allocated; the data is marked damaged and the field keeps its value.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeCodecs.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"

#include <algorithm>
#include <vector>

namespace ManagedBinaryReadBackend
{
    using namespace ManagedTransfer;

    // Executors see an untyped context; naming the reader type here holds because they are
    // installed in the traits built below, and the lists run with them are requested for
    // kTransferBackendBinaryRead.
    BinaryStreamRead& ReaderOf(const CommandExecutionContext& context)
    {
        return context.Transfer<BinaryStreamRead>();
    }

    // A stored count of elements of at least `minimumBytes` bytes each.
    bool ReadCount(BinaryStreamRead& reader, size_t minimumBytes, int32_t& count)
    {
        // The remaining bytes are taken after the count itself was read. The product is formed in
        // 64 bits so that a huge count can't wrap to a small size: with 16 bytes left, 4 elements
        // of 4 bytes pass and 5 are refused. A minimum of 0 counts as 1, so the count stays
        // bounded.
        CachedReader& cache = reader.GetCachedReader();
        cache.Read(count);
        if (count < 0 || uint64_t(count) * std::max<size_t>(minimumBytes, 1) > cache.GetRemainingBytes())
        {
            cache.MarkCorrupted();
            return false;
        }
        return true;
    }

    bool ReadText(BinaryStreamRead& reader, core::string& text)
    {
        // Only a full read ends in Align; after a refused length `text` keeps what it held and no
        // characters are read.
        int32_t length = 0;
        if (!ReadCount(reader, 1, length))
            return false;
        text.resize_uninitialized(size_t(length));
        if (length > 0)
            reader.GetCachedReader().ReadDirect(text.data(), size_t(length));
        reader.Align();
        return true;
    }

    // Plain values are copied byte for byte, others go through their own SerializeTraits transfer.
    // The padding is a property of the codec, so a type with kAlign aligns after every value read
    // through here.
    template <class Codec> void ReadValue(void* address, BinaryStreamRead& reader)
    {
        using Value = typename Codec::Value;
        if constexpr (Codec::kPlainBytes)
            reader.GetCachedReader().Read(address, sizeof(Value));
        else
            SerializeTraits<Value>::Transfer(*static_cast<Value*>(address), reader);
        if constexpr (Codec::kAlign)
            reader.Align();
    }

    template <BuiltinManagedType T, BuiltinStorage S = BuiltinCodec<T>::kStorage> struct ReadExecutors
    {
        // Storage kinds without a specialization below get an empty row.
        static BuiltinTypeExecutors Make() { return {}; }
    };

    // Primitives and inline structs.
    template <BuiltinManagedType T, BuiltinStorage S>
    requires(S == BuiltinStorage::kPrimitive || S == BuiltinStorage::kInline) struct ReadExecutors<T, S>
    {
        using Codec = BuiltinCodec<T>;
        using Value = typename Codec::Value;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            // A field without an address still has its bytes in the data. They are read into the
            // scratch value so that the next command starts at the right place.
            Value scratch{};
            uint8_t* address = context.FieldAddress(command.field.offset);
            ReadValue<Codec>(address ? address : reinterpret_cast<uint8_t*>(&scratch), ReaderOf(context));
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            BinaryStreamRead& reader = ReaderOf(context);
            int32_t count = 0;
            if (!ReadCount(reader, sizeof(Value), count))
                return;
            // The pointer below is taken only after the resize, which may put another array into
            // `elements`. A refused count has returned before this, so the old array is untouched.
            ResizeManagedArray(elements, command.valueClass, count);
            uint8_t* data = static_cast<uint8_t*>(ScriptingArrayElementPtr(elements.array, 0, sizeof(Value)));
            if constexpr (Codec::kPlainBytes && !Codec::kAlign)
            {
                if (count > 0)
                    reader.GetCachedReader().ReadDirect(data, size_t(count) * sizeof(Value));
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    // A plain type that aligns as a single field is packed here: the raw Read
                    // leaves out the Align of ReadValue, and the one after the loop pads the whole
                    // run. Three one-byte values take three bytes, then the padding once.
                    if constexpr (Codec::kPlainBytes)
                        reader.GetCachedReader().Read(data + size_t(i) * sizeof(Value), sizeof(Value));
                    else
                        ReadValue<Codec>(data + size_t(i) * sizeof(Value), reader);
                }
            }
            reader.Align();
        }

        // min(stored, capacity) elements land in the buffer; the rest of it keeps its bytes.
        static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
        {
            BinaryStreamRead& reader = ReaderOf(context);
            int32_t count = 0;
            if (!ReadCount(reader, sizeof(Value), count))
                return;
            // The field's class spans the whole buffer, so its size divided by the element size is
            // the capacity: 32 bytes of 4-byte values hold 8. The loop still runs to the stored
            // count, because surplus values must be consumed: with 10 stored, the last 2 are read
            // and dropped.
            const int32_t capacity = ScriptingClassArrayElementSize(command.field.fieldClass) / int32_t(sizeof(Value));
            uint8_t* buffer = context.FieldAddress(command.field.offset);
            for (int32_t i = 0; i < count; ++i)
            {
                Value value{};
                reader.GetCachedReader().Read(&value, sizeof(Value));
                if (buffer != nullptr && i < capacity)
                    std::memcpy(buffer + size_t(i) * sizeof(Value), &value, sizeof(Value));
            }
            reader.Align();
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, &FixedBuffer}; }
    };

    template <BuiltinManagedType T> struct ReadExecutors<T, BuiltinStorage::kString>
    {
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            core::string text;
            if (!ReadText(ReaderOf(context), text))
                return;
            StoreObjectInField(context, command.field.offset, ScriptingStringNewLength(text.c_str(), text.size()));
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            BinaryStreamRead& reader = ReaderOf(context);
            int32_t count = 0;
            // Each string stores at least its 4-byte length, which bounds the count before the
            // vector is allocated.
            if (!ReadCount(reader, 4, count))
                return;
            std::vector<core::string> texts(static_cast<size_t>(count));
            // All texts are read before the managed array is created, so damage in a later string
            // leaves the elements as they were instead of half replaced.
            for (core::string& text : texts)
                if (!ReadText(reader, text))
                    return;
            reader.Align();
            CreateManagedStringArray(texts, elements, command.valueClass);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    template <BuiltinManagedType T> struct ReadExecutors<T, BuiltinStorage::kWrapper>
    {
        using Codec = BuiltinCodec<T>;
        using Native = typename Codec::Native;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            // The native value is read before the managed side is touched. The wrapper already in
            // the field is handed to the copy and stored back; the GUIStyle callback comes last,
            // when the data is in place.
            Native value;
            Codec::Transfer(value, ReaderOf(context));
            ScriptingObjectPtr wrapper = LoadObjectFromField(context, command.field.offset);
            CopyToManagedWrapper(command.valueClass, value, wrapper);
            StoreObjectInField(context, command.field.offset, wrapper);
            if constexpr (T == kBuiltinGUIStyle)
                InvokeInternalOnAfterDeserialize(wrapper);
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            BinaryStreamRead& reader = ReaderOf(context);
            int32_t count = 0;
            if (!ReadCount(reader, 4, count))
                return;
            std::vector<Native> values(static_cast<size_t>(count));
            for (Native& value : values)
                Codec::Transfer(value, reader);
            reader.Align();
            CopyToManagedWrapperArray(values, elements, command.valueClass);
            if constexpr (T == kBuiltinGUIStyle)
                InvokeInternalOnAfterDeserialize(elements);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    void ReadCallback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // Callbacks marked for writing don't belong to this direction; the reader's flag switches
        // off the remaining ones.
        if (command.runWhenWriting || (ReaderOf(context).GetFlags() & kDontRunSerializationCallbacks))
            return;
        InvokeSerializationCallback(command, context);
    }

    void ReadArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        // The element executor may replace the array in `elements`, so the accessor writes it back
        // into the field afterwards. With a count of -1 nothing is stored and the field stays as
        // it is.
        ManagedArrayAccessor accessor(command, context);
        ManagedArrayRef elements = accessor.Read(true);
        command.elementExecutor(command, context, elements);
        if (elements.count != -1)
            accessor.Store(elements);
    }

    void ReadNestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        RunNestedSerializationCommands(command, context, GetNestedHolder(command, context));
    }

    void ReadNestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                            ManagedArrayRef& elements)
    {
        // Skipping comes first so that the outer cursor passes the element's commands even when
        // the count is refused or zero. `first` and the moved cursor then enclose the commands of
        // one element.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        int32_t count = 0;
        if (!ReadCount(ReaderOf(context), 1, count))
            return;
        ResizeManagedArray(elements, command.valueClass, count);
        for (int32_t i = 0; i < count; ++i)
        {
            CommandExecutionContext holder = GetNestedElementHolder(elements, command.valueClass, i, context);
            // Each element gets a fresh range over the same commands: with 3 commands and 2
            // elements, 6 runs happen while the outer cursor moved past them once.
            CommandRange range{first, context.range->cursor};
            RunSerializationCommands(range, holder);
        }
    }

    void ReadManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        BinaryStreamRead& reader = ReaderOf(context);
        int32_t id = 0;
        // The id is read even without a registry, to keep the reader in step. The referenced
        // objects are read after the fields, so the field is only noted as a fixup and filled by
        // ApplyFixups.
        reader.GetCachedReader().Read(id);
        if (ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry())
            registry->AddFieldFixup(id, context, command.field.offset);
    }

    void ReadManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                      ManagedArrayRef& elements)
    {
        BinaryStreamRead& reader = ReaderOf(context);
        int32_t count = 0;
        if (!ReadCount(reader, 4, count))
            return;
        // The fixups name this array and an index, so it must have its final size before the first
        // one is added.
        ResizeManagedArray(elements, command.valueClass, count);
        ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry();
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = 0;
            reader.GetCachedReader().Read(id);
            if (registry != nullptr)
                registry->AddElementFixup(id, elements.array, i);
        }
    }

    void ReadObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        BinaryStreamRead& reader = ReaderOf(context);
        int32_t instanceID = 0;
        reader.TransferPPtr(instanceID);
        StoreReadReferenceInField(context, command.field.offset, instanceID, command.valueClass, reader.GetFlags());
    }

    void ReadObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                     ManagedArrayRef& elements)
    {
        BinaryStreamRead& reader = ReaderOf(context);
        int32_t count = 0;
        if (!ReadCount(reader, 12, count))
            return;
        // All ids are read and the reader aligned before any reference is stored in the array. The
        // 12 bytes per reference bound the vector: 10 references need at least 120 bytes left.
        std::vector<int32_t> ids(static_cast<size_t>(count));
        for (int32_t& id : ids)
            reader.TransferPPtr(id);
        reader.Align();
        StoreReadReferencesInArray(ids, elements, command.valueClass, reader.GetFlags());
    }

    ManagedTypeTriple ReadTypeTriple(BinaryStreamRead& reader)
    {
        ManagedTypeTriple triple;
        // The && stops at the first damaged text; the names after it then stay empty.
        if (ReadText(reader, triple.className) && ReadText(reader, triple.nameSpace))
            ReadText(reader, triple.assembly);
        return triple;
    }

    // One referenced object: its class, then its fields (when the class exists); null for
    // the terminus, a missing class or damaged data.
    ScriptingObjectPtr ReadReferencedObject(BinaryStreamRead& reader)
    {
        ScriptingClassPtr klass = FindClassFromManagedTypeTriple(ReadTypeTriple(reader));
        if (klass == nullptr || klass == GetTerminusClass() || reader.GetCachedReader().IsOutOfBounds())
            return nullptr;
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        if (object == nullptr)
            return nullptr;
        // No record is passed here, so a local list is offered; the returned reference may point
        // into it, so it must live until the commands have run.
        SerializationCommandList temporary;
        const SerializationCommandList& list =
            GetCommandList(klass, nullptr, {kTransferBackendBinaryRead, kTransferAllFields}, temporary);
        RunCommandsOnObject(list, &reader, object, klass);
        return object;
    }

    void ReadReferencedObjects(BinaryStreamRead& reader, ManagedReferencesRegistry& registry)
    {
        // Without a registered id there is nothing to fill, so the object section is not read.
        if (!registry.HasFixups())
            return;
        // Objects carry no id of their own; their position is the id. The count is asked anew on
        // each pass because the fields of an object just read can register further ids: if object
        // 0 refers to id 1, the loop goes on to read that one too.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
            if (ScriptingObjectPtr object = ReadReferencedObject(reader))
                registry.SetObject(id, object);
        // One more entry, the terminus, closes the list; it is read only to move past it, and its
        // result is dropped.
        ReadReferencedObject(reader);
        // Fixups wait until the objects have been read, so that an object can refer to a later one
        // or two can refer to each other.
        registry.ApplyFixups();
    }
    // One template parameter, as the row maker expects.
    template <BuiltinManagedType T> using ReadExecutorsRow = ReadExecutors<T>;
} // namespace ManagedBinaryReadBackend

TransferFunctionScriptingTraits* BuildBinaryStreamReadTraits()
{
    using namespace ManagedBinaryReadBackend;
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    MakeBuiltinExecutorRows<ReadExecutorsRow>(rows);
    TransferTraitsSpecialExecutors special;
    special.callback = &ReadCallback;
    special.array = &ReadArrayField;
    special.nestedObjectField = &ReadNestedField;
    special.nestedObjectElements = &ReadNestedElements;
    special.managedReferenceField = &ReadManagedReferenceField;
    special.managedReferenceElements = &ReadManagedReferenceElements;
    special.objectReferenceField = &ReadObjectReferenceField;
    special.objectReferenceElements = &ReadObjectReferenceElements;
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

void TransferManagedFields(BinaryStreamRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record)
{
    using namespace ManagedBinaryReadBackend;
    if (object == nullptr || klass == nullptr)
        return;
    SerializationCommandList temporary;
    const SerializationCommandList& list =
        GetCommandList(klass, record, {kTransferBackendBinaryRead, kTransferAllFields}, temporary);
    // Opened before the commands run, because the executors fetch the registry from the reader to
    // add their fixups, and kept open until ReadReferencedObjects has applied them.
    RegistryScope registry(transfer);
    RunCommandsOnObject(list, &transfer, object, klass);
    ReadReferencedObjects(transfer, registry.Get());
}
