/*
 * Gives block sources a copy that needs nothing but the lock interface, and gives sources and
 * sinks without contiguous memory an accessor that logs and returns null.
 */
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

void CacheReaderBase::DirectRead(void* dst, size_t position, size_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t cacheSize = size_t(GetCacheSize());
    size_t first = position / cacheSize;
    // With 256-byte blocks, 10 bytes at position 250 span blocks 0 to 1: 6 bytes from offset 250,
    // then 4 from offset 0. Size 0 has returned already, since the subtraction would wrap at
    // position 0.
    size_t last = (position + size - 1) / cacheSize;
    size_t offset = position % cacheSize;
    for (size_t block = first; block <= last && size > 0; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        LockCacheBlock(int(block), &start, &end);
        size_t available = start && size_t(end - start) > offset ? size_t(end - start) - offset : 0;
        size_t count = std::min(size, available);
        if (count > 0)
            memcpy(out, start + offset, count);
        UnlockCacheBlock(int(block));
        // A missing or short block ends the copy with the rest zeroed, so dst is completely
        // written.
        if (count == 0)
        {
            memset(out, 0, size);
            return;
        }
        out += count;
        size -= count;
        offset = 0;
    }
}

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
