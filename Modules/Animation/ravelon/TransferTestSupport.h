#pragma once
// Test helpers: one record through the plain writer and readers, the type-tree reader and
// the type-tree builder, with a blob allocator installed in each transfer.

#include "Modules/Animation/ravelon/BlobTransfer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTree.h"

#include <vector>

namespace ravelon_test
{
    template <class T>
    std::vector<uint8_t> WriteStream(T& value, RuntimeBaseAllocator* allocator = nullptr, uint32_t flags = 0)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(flags).InitWrite(sink);
        ravelon::SetTransferAllocator(writer, allocator);
        value.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    struct ReadResult
    {
        size_t consumed = 0;
        bool corrupted = false;
    };

    template <class T>
    ReadResult ReadStream(T& value, const std::vector<uint8_t>& bytes, RuntimeBaseAllocator& allocator,
                          uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(flags).InitRead(source, 0, bytes.size());
        ravelon::SetTransferAllocator(reader, &allocator);
        value.Transfer(reader);
        ReadResult result;
        result.corrupted = reader.GetCachedReader().IsOutOfBounds();
        result.consumed = reader.GetCachedReader().End();
        return result;
    }

    template <class T> void BuildTypeTree(T& value, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, kNoTransferFlags);
        value.Transfer(builder);
        builder.EndTransfer();
    }

    template <class T>
    ReadResult SafeReadStream(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes,
                              RuntimeBaseAllocator& allocator, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(stored.Root(), 0, bytes.size(), flags).InitRead(source, 0, bytes.size());
        ravelon::SetTransferAllocator(reader, &allocator);
        reader.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, false);
        value.Transfer(reader);
        reader.EndTransfer();
        ReadResult result;
        result.corrupted = reader.GetCachedReader().IsOutOfBounds();
        result.consumed = reader.GetCachedReader().End();
        return result;
    }
} // namespace ravelon_test
