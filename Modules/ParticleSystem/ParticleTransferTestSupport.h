#pragma once
// Round trips of particle values through the stream writer and the two readers.
// Test-only header.

#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <vector>

template <class T> std::vector<uint8_t> WriteParticleValue(T& value)
{
    return StoredBytesOf(value);
}

// Returns the bytes the reader consumed.
template <class T> size_t ReadParticleValue(T& value, const std::vector<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    BinaryStreamRead reader;
    reader.Init(0).InitRead(source, 0, bytes.size());
    value.Transfer(reader);
    return reader.GetCachedReader().End();
}

// Writes `stored` with its own type tree and reads it into `value` through the checked
// reader.
template <class Stored, class T> void ReadParticleValueChecked(Stored& stored, T& value)
{
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", Stored::GetTypeString(), nullptr, kNoTransferFlags);
        stored.Transfer(builder);
        builder.EndTransfer();
    }
    std::vector<uint8_t> bytes = WriteParticleValue(stored);
    MemoryCacheReader source(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
    reader.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, false);
    value.Transfer(reader);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}
