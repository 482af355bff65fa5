#pragma once
// The built-in field executors of the text readers that fill managed objects: the JSON reader
// (back end 9) and the configuration-tree reader (back end 13). Each finds its field's member
// in the reader's current value and stores what it read into the managed object; a missing
// member changes nothing (no array is replaced, no wrapper is made).
//
// A reader policy names the reader and reads one member into a native value:
//   struct Policy
//   {
//       using Reader = ...; // with DidReadLastProperty()
//       static Reader& Of(const CommandExecutionContext& context);
//       template <class V> static void Read(Reader& reader, V& value, const SerializationCommand& command);
//   };
// A back end's executor template for MakeJSONTraits is then
//   template <BuiltinManagedType T, JSONStorage S> using Executors = ManagedReadBuiltins<Policy, T, S>;
#include "Modules/JSONSerialize/JSONBuiltinTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/Scripting.h"

#include <cstring>
#include <vector>

namespace ManagedReadExecutors
{
    // A style's managed object rebuilds what it derives from its record once it was read; an
    // exception is logged by the invocation and the read goes on.
    void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style);

    // The array of an array or list field, read through the element executor and stored back
    // when the reader made or resized it.
    void ArrayField(const SerializationCommand& command, CommandExecutionContext& context);
} // namespace ManagedReadExecutors

template <class Policy, BuiltinManagedType T, JSONStorage S> struct ManagedReadBuiltins
{
    static BuiltinTypeExecutors Make() { return {}; }
};

template <class Policy, BuiltinManagedType T> struct ManagedReadBuiltins<Policy, T, JSONStorage::kPlain>
{
    using Native = typename JSONBuiltin<T>::Native;

    static void Field(const SerializationCommand& command, CommandExecutionContext& context)
    {
        if (uint8_t* address = context.FieldAddress(command.field.offset))
            Policy::Read(Policy::Of(context), *reinterpret_cast<Native*>(address), command);
    }

    // The elements come from the text alone; a member of another kind leaves an empty array.
    static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                         ManagedArrayRef& elements)
    {
        auto& reader = Policy::Of(context);
        dynamic_array<Native> values(kMemTempAlloc);
        Policy::Read(reader, values, command);
        if (!reader.DidReadLastProperty())
            return;
        ManagedTransfer::ResizeManagedArray(elements, command.valueClass, int32_t(values.size()));
        if (!values.empty())
            std::memcpy(ScriptingArrayElementPtr(elements.array, 0, sizeof(Native)), values.data(),
                        values.size() * sizeof(Native));
    }

    // The first min(count, capacity) elements land in the buffer; the rest keeps its bytes.
    static void FixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
    {
        auto& reader = Policy::Of(context);
        dynamic_array<Native> values(kMemTempAlloc);
        Policy::Read(reader, values, command);
        uint8_t* buffer = context.FieldAddress(command.field.offset);
        if (!reader.DidReadLastProperty() || buffer == nullptr)
            return;
        const size_t capacity = size_t(JSONFixedBufferCapacity(command.field.fieldClass, sizeof(Native)));
        const size_t count = values.size() < capacity ? values.size() : capacity;
        if (count > 0)
            std::memcpy(buffer, values.data(), count * sizeof(Native));
    }

    static BuiltinTypeExecutors Make() { return {&Field, &Elements, &FixedBuffer}; }
};

template <class Policy, BuiltinManagedType T> struct ManagedReadBuiltins<Policy, T, JSONStorage::kString>
{
    // A null member reads as an empty string, not a null reference.
    static void Field(const SerializationCommand& command, CommandExecutionContext& context)
    {
        auto& reader = Policy::Of(context);
        core::string text;
        Policy::Read(reader, text, command);
        if (reader.DidReadLastProperty())
            ManagedTransfer::StoreObjectInField(context, command.field.offset,
                                                ScriptingStringNewLength(text.c_str(), text.size()));
    }

    static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                         ManagedArrayRef& elements)
    {
        auto& reader = Policy::Of(context);
        std::vector<core::string> texts;
        Policy::Read(reader, texts, command);
        if (reader.DidReadLastProperty())
            ManagedTransfer::CreateManagedStringArray(texts, elements, command.valueClass);
    }

    static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
};

// Curves, gradients, rectangle offsets and styles: a found member replaces the wrapper's value
// with one read from a fresh value's defaults up, not from the field's previous one.
template <class Policy, BuiltinManagedType T> struct ManagedReadBuiltins<Policy, T, JSONStorage::kWrapper>
{
    using Native = typename JSONBuiltin<T>::Native;

    static void Field(const SerializationCommand& command, CommandExecutionContext& context)
    {
        auto& reader = Policy::Of(context);
        Native value;
        Policy::Read(reader, value, command);
        if (!reader.DidReadLastProperty())
            return;
        ScriptingObjectPtr wrapper = ManagedTransfer::LoadObjectFromField(context, command.field.offset);
        ManagedTransfer::CopyToManagedWrapper(command.valueClass, value, wrapper);
        ManagedTransfer::StoreObjectInField(context, command.field.offset, wrapper);
        if constexpr (T == kBuiltinGUIStyle)
            ManagedReadExecutors::InvokeInternalOnAfterDeserialize(wrapper);
    }

    static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                         ManagedArrayRef& elements)
    {
        auto& reader = Policy::Of(context);
        std::vector<Native> values;
        Policy::Read(reader, values, command);
        if (!reader.DidReadLastProperty())
            return;
        ManagedTransfer::CopyToManagedWrapperArray(values, elements, command.valueClass);
        // Styles hear of the read once every element is filled.
        if constexpr (T == kBuiltinGUIStyle)
            for (int32_t i = 0; i < elements.count; ++i)
                ManagedReadExecutors::InvokeInternalOnAfterDeserialize(
                    ManagedTransfer::GetArrayReference(elements.array, i));
    }

    static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
};
