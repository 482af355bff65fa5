#pragma once
// The bytes a stored form writes through the plain binary writer, as a serialized file holds
// them: tests and fuzz harnesses build old, damaged or hostile layouts from small structs with
// a Transfer of their own, then read them back through the engine's readers.

#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"

#include <cstdint>
#include <vector>

template <class Write> std::vector<uint8_t> BytesWrittenBy(Write write, uint32_t flags)
{
    std::vector<uint8_t> bytes;
    MemoryCacheWriter sink(bytes);
    BinaryStreamWrite writer;
    writer.Init(flags).InitWrite(sink);
    write(writer);
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

template <class Stored> std::vector<uint8_t> StoredBytesOf(Stored& stored, uint32_t flags = 0)
{
    return BytesWrittenBy([&](BinaryStreamWrite& writer) { stored.Transfer(writer); }, flags);
}

// The same for an engine object, through its class's own transfer.
template <class Stored> std::vector<uint8_t> ObjectBytesOf(Stored& object, uint32_t flags = 0)
{
    return BytesWrittenBy([&](BinaryStreamWrite& writer) { object.VirtualRedirectTransfer(writer); }, flags);
}
