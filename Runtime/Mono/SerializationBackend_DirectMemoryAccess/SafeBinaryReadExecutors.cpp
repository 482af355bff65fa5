// Executors of the type-tree-checked reader (traits key 5). Each field is looked up by name
// in the stored tree (then by its former names), read with the current layout when stored
// so, converted through the reader's registered conversions when stored with another
// type, and left unchanged when absent. Values are read straight into the field.
//
// A stored array whose count the reader refuses (negative, or more elements than the
// object's data can hold) marks the data damaged; the field then keeps its value.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeCodecs.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace ManagedSafeReadBackend
{
    using namespace ManagedTransfer;

    // The cast relies on the traits of this file being run with a SafeBinaryRead, as
    // TransferManagedFields and ReadReferencedObject do.
    SafeBinaryRead& ReaderOf(const CommandExecutionContext& context)
    {
        return context.Transfer<SafeBinaryRead>();
    }

    // Begins the field under its name, then under each of its former names.
    int BeginField(SafeBinaryRead& reader, const SerializationCommand& command, const char* typeName,
                   ConversionFunction* converter, bool acceptAnyType)
    {
        // Former names lie one after another, each ended by a zero, with an empty string closing
        // the list. For "hp\0health\0\0" the pointer moves on by 3, then by 7, and stops at the
        // empty name. The first name found wins. Any result but kNotFound leaves a node open,
        // which the caller must close with EndTransfer.
        int result = reader.BeginTransfer(command.field.name, typeName, converter, acceptAnyType);
        for (const char* former = command.field.formerNames;
             result == SafeBinaryRead::kNotFound && former && *former != '\0'; former += std::strlen(former) + 1)
            result = reader.BeginTransfer(former, typeName, converter, acceptAnyType);
        return result;
    }

    // True when the reader did not find the data damaged while `read` ran.
    template <class F> bool ReadIntact(SafeBinaryRead& reader, F read)
    {
        // Damage found by an earlier read does not count against this one. If the flag was already
        // set, the result is true; if it goes from clear to set during `read`, the result is
        // false.
        const bool damagedBefore = reader.GetCachedReader().IsOutOfBounds();
        read();
        return damagedBefore || !reader.GetCachedReader().IsOutOfBounds();
    }

    // An element of a stored array of wrapper values.
    template <class Codec> struct WrapperElement
    {
        typename Codec::Native value;
        // The vector reader needs a type name and a Transfer method from its element type. Both
        // are passed on to the codec, so codec natives need neither themselves.
        static const char* GetTypeString() { return Codec::TypeName(); }
        template <class T> void Transfer(T& transfer) { Codec::Transfer(value, transfer); }
    };

    // Reads the stored "vector" named after the field into `values`; false when absent or
    // damaged.
    template <class Vector>
    bool ReadStoredVector(SafeBinaryRead& reader, const SerializationCommand& command, Vector& values)
    {
        ConversionFunction converter = nullptr;
        // Any stored type is accepted for the node itself, and the conversion of single elements
        // is left to the vector's own transfer. The converter is not called here.
        const int result = BeginField(reader, command, "vector", &converter, true);
        if (result == SafeBinaryRead::kNotFound)
            return false;
        const bool intact = ReadIntact(reader, [&] { SerializeTraits<Vector>::Transfer(values, reader); });
        // The node is closed for damaged data too, so that the lookup of the next field starts
        // from the right parent.
        reader.EndTransfer();
        return intact;
    }

    // Storages without a specialization get an empty row.
    template <BuiltinManagedType T, BuiltinStorage S = BuiltinCodec<T>::kStorage> struct SafeReadExecutors
    {
        static BuiltinTypeExecutors Make() { return {}; }
    };

    // Primitives and inline values share one body because both lie directly in the field's bytes.
    // They differ in the lookup: a primitive needs its exact type or a converter, while an inline
    // value accepts any stored type and lets its own transfer match the members by name.
    template <BuiltinManagedType T, BuiltinStorage S>
    requires(S == BuiltinStorage::kPrimitive || S == BuiltinStorage::kInline) struct SafeReadExecutors<T, S>
    {
        using Codec = BuiltinCodec<T>;
        using Value = typename Codec::Value;
        static constexpr bool kInline = S == BuiltinStorage::kInline;

        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            SafeBinaryRead& reader = ReaderOf(context);
            ConversionFunction converter = nullptr;
            const int result = BeginField(reader, command, Codec::TypeName(), &converter, kInline);
            if (result == SafeBinaryRead::kNotFound)
                return;
            // When the context gives no address, the value is read into `scratch` and dropped, so
            // the node is opened and closed as usual and nothing is written through a null
            // pointer.
            Value scratch{};
            uint8_t* address = context.FieldAddress(command.field.offset);
            Value& value = address ? *reinterpret_cast<Value*>(address) : scratch;
            // A positive result means the stored type fits. Otherwise a registered converter
            // writes the value, as for a float field that was stored as an int. With no converter
            // the field keeps its value.
            if (result > 0)
            {
                if constexpr (kInline)
                    SerializeTraits<Value>::Transfer(value, reader);
                else
                    reader.ReadValue(&value, sizeof(Value));
            }
            else if (converter != nullptr)
                converter(&value, reader);
            reader.EndTransfer();
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            // Reading goes to a separate vector first, so an absent or damaged array leaves
            // `elements` untouched. The bytes are then copied as they are, which needs a Value
            // that can be copied bytewise and is not bool, since std::vector<bool> has no data().
            std::vector<Value> values;
            if (!ReadStoredVector(ReaderOf(context), command, values))
                return;
            ResizeManagedArray(elements, command.valueClass, int32_t(values.size()));
            // An empty array has no element 0 whose address could be taken.
            if (!values.empty())
                std::memcpy(ScriptingArrayElementPtr(elements.array, 0, sizeof(Value)), values.data(),
                            values.size() * sizeof(Value));
        }

        // min(stored, capacity) elements land in the buffer; the rest keeps its bytes.
        static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
        {
            std::vector<Value> values;
            if (!ReadStoredVector(ReaderOf(context), command, values))
                return;
            uint8_t* buffer = context.FieldAddress(command.field.offset);
            // The size of the buffer's class gives the capacity. A 16-byte buffer of 4-byte values
            // holds 4: with 6 stored values the first 4 are copied, and with 2 stored values the
            // last 8 bytes stay as they were.
            const size_t capacity = size_t(ScriptingClassArrayElementSize(command.field.fieldClass)) / sizeof(Value);
            const size_t count = values.size() < capacity ? values.size() : capacity;
            if (buffer != nullptr && count > 0)
                std::memcpy(buffer, values.data(), count * sizeof(Value));
        }

        static BuiltinTypeExecutors Make()
        {
            CommandExecutor fixedBuffer = nullptr;
            // Inline types leave the fixed-buffer slot null; they have no executor for it.
            if constexpr (S == BuiltinStorage::kPrimitive)
                fixedBuffer = &FixedBuffer;
            return {&Field, &Elements, fixedBuffer};
        }
    };

    template <BuiltinManagedType T> struct SafeReadExecutors<T, BuiltinStorage::kString>
    {
        // A missing field keeps its string; a present one always gets a new string.
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            SafeBinaryRead& reader = ReaderOf(context);
            ConversionFunction converter = nullptr;
            // Other stored types are not accepted as they stand: they need a converter, which must
            // write a core::string. Without one, `text` stays empty and the field receives an
            // empty string.
            const int result = BeginField(reader, command, "string", &converter, false);
            if (result == SafeBinaryRead::kNotFound)
                return;
            core::string text;
            bool intact = true;
            if (result > 0)
                intact = ReadIntact(reader, [&] { SerializeTraits<core::string>::Transfer(text, reader); });
            else if (converter != nullptr)
                converter(&text, reader);
            reader.EndTransfer();
            // The length is passed along with the characters, so it need not be found by searching
            // for a zero. Damaged text is dropped, and the field keeps its string.
            if (intact)
                StoreObjectInField(context, command.field.offset, ScriptingStringNewLength(text.c_str(), text.size()));
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            std::vector<core::string> texts;
            // The array is built only after all strings have been read, so a failed read leaves
            // the old one in `elements`.
            if (ReadStoredVector(ReaderOf(context), command, texts))
                CreateManagedStringArray(texts, elements, command.valueClass);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    template <BuiltinManagedType T> struct SafeReadExecutors<T, BuiltinStorage::kWrapper>
    {
        using Codec = BuiltinCodec<T>;
        using Native = typename Codec::Native;

        // Read into a default value; only a present field reaches the wrapper.
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            SafeBinaryRead& reader = ReaderOf(context);
            const int result = BeginField(reader, command, Codec::TypeName(), nullptr, true);
            if (result == SafeBinaryRead::kNotFound)
                return;
            // The value starts from the defaults of Native and not from the wrapper's content, so
            // a member that the stored data lacks ends up with its default.
            Native value;
            Codec::Transfer(value, reader);
            reader.EndTransfer();
            ScriptingObjectPtr wrapper = LoadObjectFromField(context, command.field.offset);
            CopyToManagedWrapper(command.valueClass, value, wrapper);
            StoreObjectInField(context, command.field.offset, wrapper);
            // The style's callback runs last, when the wrapper has its new values and is already
            // in the field.
            if constexpr (T == kBuiltinGUIStyle)
                InvokeInternalOnAfterDeserialize(wrapper);
        }

        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            std::vector<WrapperElement<Codec>> stored;
            if (!ReadStoredVector(ReaderOf(context), command, stored))
                return;
            // CopyToManagedWrapperArray takes bare natives, so the values are taken out of the
            // adapters that were needed for reading.
            std::vector<Native> values;
            values.reserve(stored.size());
            for (WrapperElement<Codec>& element : stored)
                values.push_back(element.value);
            CopyToManagedWrapperArray(values, elements, command.valueClass);
            if constexpr (T == kBuiltinGUIStyle)
                InvokeInternalOnAfterDeserialize(elements);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };

    // This backend only reads, so callbacks meant for writing are passed over, and the flag holds
    // back the remaining ones.
    void SafeReadCallback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        if (command.runWhenWriting || (ReaderOf(context).GetFlags() & kDontRunSerializationCallbacks))
            return;
        InvokeSerializationCallback(command, context);
    }

    // The element executor does the lookup and changes `elements` when it finds data. A null array
    // whose field is absent keeps the count of -1, so nothing is stored and the field stays null.
    // A stored array of 0 elements gives a count of 0 and is stored as an empty array.
    void SafeReadArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        ManagedArrayRef elements = accessor.Read(true);
        command.elementExecutor(command, context, elements);
        if (elements.count != -1)
            accessor.Store(elements);
    }

    void SafeReadNestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        CommandExecutionContext holder = GetNestedHolder(command, context);
        // The skip has to come before the lookup. If the field is absent, the early return must
        // still leave the cursor behind the nested commands, or they would run against the outer
        // object.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        if (BeginField(reader, command, command.field.typeName, nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        // The nested commands run while the node is open, so their names are looked up among its
        // children. EndTransfer must therefore wait until the run is over.
        CommandRange range{first, context.range->cursor};
        RunSerializationCommands(range, holder);
        reader.EndTransfer();
    }

    // Runs `perElement(index)` inside each stored "data" element of type `elementType`.
    template <class Prepare, class PerElement>
    bool ReadStoredElements(SafeBinaryRead& reader, const char* elementType, Prepare prepare, PerElement perElement)
    {
        int32_t count = 0;
        const bool damagedBefore = reader.GetCachedReader().IsOutOfBounds();
        if (reader.BeginArrayTransfer("Array", "Array", count) == SafeBinaryRead::kNotFound)
            return false;
        // The reader reports a refused count by marking the data damaged. The test comes before
        // `prepare` so that no memory is sized from such a count, and the array is closed before
        // leaving.
        if (!damagedBefore && reader.GetCachedReader().IsOutOfBounds())
        {
            reader.EndArrayTransfer();
            return false;
        }
        prepare(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // An element that is not found is skipped without shifting the others: index i still
            // belongs to stored position i, and its slot keeps what `prepare` put there.
            if (reader.BeginTransfer("data", elementType, nullptr, true) == SafeBinaryRead::kNotFound)
                continue;
            perElement(i);
            reader.EndTransfer();
        }
        reader.EndArrayTransfer();
        return true;
    }

    void SafeReadNestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                                ManagedArrayRef& elements)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        // As with a single nested field, the cursor must be past the nested commands before any
        // early return.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        const char* elementType = command.elementClassName ? command.elementClassName : "Generic Mono";
        if (BeginField(reader, command, elementType, nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        // `elements` is captured by reference, so the per-element step sees the array as resized
        // by the first lambda. The result can be ignored because a refused count has left
        // `elements` alone.
        ReadStoredElements(
            reader, elementType, [&](int32_t count) { ResizeManagedArray(elements, command.valueClass, count); },
            [&](int32_t i)
            {
                CommandExecutionContext holder = GetNestedElementHolder(elements, command.valueClass, i, context);
                CommandRange range{first, context.range->cursor};
                RunSerializationCommands(range, holder);
            });
        reader.EndTransfer();
    }

    // "managedReference" { "id" }; false when absent.
    bool ReadReferenceID(SafeBinaryRead& reader, const char* name, int32_t& id)
    {
        // Two nodes are opened, the reference and the "id" inside it, and they are closed in
        // reverse order. An "id" of another type without a converter counts as not found and
        // leaves `id` unchanged.
        int result = reader.BeginTransfer(name, "managedReference", nullptr, true);
        if (result == SafeBinaryRead::kNotFound)
            return false;
        bool found = false;
        ConversionFunction converter = nullptr;
        result = reader.BeginTransfer("id", "int", &converter, false);
        if (result != SafeBinaryRead::kNotFound)
        {
            if (result > 0)
                reader.ReadValue(&id, sizeof(id));
            else if (converter != nullptr)
                converter(&id, reader);
            found = result > 0 || converter != nullptr;
            reader.EndTransfer();
        }
        reader.EndTransfer();
        return found;
    }

    void SafeReadManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        int32_t id = 0;
        // BeginField is not enough here: a name counts as found only if an ID could be read under
        // it. A node without a readable ID therefore lets the search go on to the former names.
        bool found = ReadReferenceID(reader, command.field.name, id);
        for (const char* former = command.field.formerNames; !found && former && *former != '\0';
             former += std::strlen(former) + 1)
            found = ReadReferenceID(reader, former, id);
        if (!found)
            return;
        // The object behind the ID has not been read yet, so the registry notes which field waits
        // for which ID. ReadReferencedObjects fills the fields in at the end.
        if (ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry())
            registry->AddFieldFixup(id, context, command.field.offset);
    }

    void SafeReadManagedReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                          ManagedArrayRef& elements)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        const char* elementType = command.elementClassName ? command.elementClassName : "Generic Mono";
        if (BeginField(reader, command, elementType, nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        ManagedReferencesRegistry* registry = reader.GetManagedReferencesRegistry();
        ReadStoredElements(
            reader, "ManagedRefArrayItem",
            [&](int32_t count) { ResizeManagedArray(elements, command.valueClass, count); },
            [&](int32_t i)
            {
                int32_t id = 0;
                // The fixup names the array itself, so it has to be added after the resize, which
                // happens in the lambda above. SafeReadArrayField then stores this same array in
                // the field.
                if (ReadReferenceID(reader, "reference", id) && registry != nullptr)
                    registry->AddElementFixup(id, elements.array, i);
            });
        reader.EndTransfer();
    }

    void SafeReadObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        if (BeginField(reader, command, "PPtr<$>", nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        int32_t instanceID = 0;
        reader.TransferPPtr(instanceID);
        // The node is closed before the wrapper is looked up and stored, as that step no longer
        // needs the reader's position.
        reader.EndTransfer();
        StoreReadReferenceInField(context, command.field.offset, instanceID, command.valueClass, reader.GetFlags());
    }

    void SafeReadObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                         ManagedArrayRef& elements)
    {
        SafeBinaryRead& reader = ReaderOf(context);
        if (BeginField(reader, command, "vector", nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        std::vector<int32_t> ids;
        // The IDs start as 0, so a missing element keeps 0: with three stored and the second not
        // found, the list is {a, 0, b}. The managed array is changed once, after all IDs are in,
        // and not at all when the count was refused.
        const bool read = ReadStoredElements(
            reader, "PPtr<$>", [&](int32_t count) { ids.assign(size_t(count), 0); },
            [&](int32_t i) { reader.TransferPPtr(ids[size_t(i)]); });
        reader.EndTransfer();
        if (read)
            StoreReadReferencesInArray(ids, elements, command.valueClass, reader.GetFlags());
    }

    // Null stands for a missing type entry and also for a triple from which no class could be
    // found; the caller treats both alike.
    ScriptingClassPtr ReadTypeTriple(SafeBinaryRead& reader)
    {
        if (reader.BeginTransfer("type", "ReferencedManagedType", nullptr, true) == SafeBinaryRead::kNotFound)
            return nullptr;
        ManagedTypeTriple triple;
        reader.Transfer(triple.className, "class");
        reader.Transfer(triple.nameSpace, "ns");
        reader.Transfer(triple.assembly, "asm");
        reader.EndTransfer();
        return FindClassFromManagedTypeTriple(triple);
    }

    // The slot keeps its content unless the entry names a class and holds its data.
    ScriptingObjectPtr ReadReferencedObject(SafeBinaryRead& reader, const char* name, ScriptingObjectPtr current)
    {
        if (reader.BeginTransfer(name, "ReferencedObject", nullptr, true) == SafeBinaryRead::kNotFound)
            return current;
        ScriptingObjectPtr result = current;
        ScriptingClassPtr klass = ReadTypeTriple(reader);
        // An entry without a usable class, or with the terminus class, is not an object, so the
        // slot's current content is returned.
        if (klass != nullptr && klass != GetTerminusClass())
        {
            // From here on the old content is given up: an entry that names a class but has no
            // "data" node gives null.
            result = nullptr;
            if (reader.BeginTransfer("data", "ReferencedObjectData", nullptr, true) != SafeBinaryRead::kNotFound)
            {
                result = ScriptingObjectNew(klass);
                SerializationCommandList temporary;
                const SerializationCommandList& list =
                    GetCommandList(klass, nullptr, {kTransferBackendSafeBinaryRead, kTransferAllFields}, temporary);
                // If no object could be created, the commands are left out, but the "data" node is
                // still closed below.
                if (result != nullptr)
                    RunCommandsOnObject(list, &reader, result, klass);
                reader.EndTransfer();
            }
        }
        reader.EndTransfer();
        return result;
    }

    // This runs after the root's fields, whose reads have collected the fixups. It fills the
    // registry's slots from the stored entries first and connects the waiting fields and elements
    // afterwards.
    void ReadReferencedObjects(SafeBinaryRead& reader, ManagedReferencesRegistry& registry)
    {
        ConversionFunction converter = nullptr;
        const int found = reader.BeginTransfer("references", "ManagedReferencesRegistry", &converter, false);
        if (found == SafeBinaryRead::kNotFound)
            return;
        // Any stored type is taken for the registry: the type tree names every entry, so
        // a node that is not one is read as absent. A converter registered for the stored
        // type reads it instead.
        if (found == SafeBinaryRead::kNeedConversion && converter != nullptr)
            converter(&registry, reader);
        else if (registry.HasFixups())
        {
            // The count is read again on each round, because the fields of an object read here can
            // refer to IDs not seen before.
            for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
            {
                char name[16];
                // Entries are named by their ID in eight hexadecimal digits, so id 26 is looked up
                // as "0000001A". With the closing zero that takes 9 of the 16 bytes.
                std::snprintf(name, sizeof(name), "%08X", uint32_t(id));
                registry.SetObject(id, ReadReferencedObject(reader, name, registry.GetObject(id)));
            }
            ReadReferencedObject(reader, "EndOfObjectListMarker", nullptr);
            // Fixups wait until the slots are filled, since objects may refer to later ones or to
            // each other. If object 0 refers to id 3, slot 3 is still unread when that fixup is
            // added.
            registry.ApplyFixups();
        }
        reader.EndTransfer();
    }
    // One template parameter, as the row maker expects.
    template <BuiltinManagedType T> using SafeReadExecutorsRow = SafeReadExecutors<T>;
} // namespace ManagedSafeReadBackend

TransferFunctionScriptingTraits* BuildSafeBinaryReadTraits()
{
    using namespace ManagedSafeReadBackend;
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    MakeBuiltinExecutorRows<SafeReadExecutorsRow>(rows);
    TransferTraitsSpecialExecutors special;
    special.callback = &SafeReadCallback;
    special.array = &SafeReadArrayField;
    special.nestedObjectField = &SafeReadNestedField;
    special.nestedObjectElements = &SafeReadNestedElements;
    special.managedReferenceField = &SafeReadManagedReferenceField;
    special.managedReferenceElements = &SafeReadManagedReferenceElements;
    special.objectReferenceField = &SafeReadObjectReferenceField;
    special.objectReferenceElements = &SafeReadObjectReferenceElements;
    // As with the other builder, the caller receives the allocation and nothing here holds on to
    // it.
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

void TransferManagedFields(SafeBinaryRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record)
{
    using namespace ManagedSafeReadBackend;
    if (object == nullptr || klass == nullptr)
        return;
    SerializationCommandList temporary;
    // The list covers all fields, with the same key that ReadReferencedObject uses. It may live in
    // `temporary`, which therefore has to outlast the run.
    const SerializationCommandList& list =
        GetCommandList(klass, record, {kTransferBackendSafeBinaryRead, kTransferAllFields}, temporary);
    // The scope has to be open before the fields are read, or their references would find no
    // registry to take the fixups, and it must last until ReadReferencedObjects has applied them.
    RegistryScope registry(transfer);
    RunCommandsOnObject(list, &transfer, object, klass);
    ReadReferencedObjects(transfer, registry.Get());
}
