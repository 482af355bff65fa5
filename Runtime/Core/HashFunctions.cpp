/*
 * Hashes byte ranges with xxHash through its library and with FNV-1a in plain loops, keeping no
 * state between calls.
 */
#include "Runtime/Core/HashFunctions.h"

#include <xxhash.h>

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed)
{
    return XXH32(data, length, seed);
}

uint64_t ComputeXXHash64(const void* data, size_t length, uint64_t seed)
{
    return XXH64(data, length, seed);
}

uint32_t ComputeFNV1aHash(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

uint32_t ComputeFNV1aHash(const char* text)
{
    uint32_t h = 2166136261u;
    // Bytes are read as unsigned, since a negative char would be sign-extended before the XOR and
    // change the hash.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}
