#pragma once
// Unaligned little-endian loads for the byte-oriented hash functions, whose
// published results are defined over little-endian words on every host.

#include <cstdint>
#include <cstring>

inline uint64_t LoadLittleEndian64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint32_t LoadLittleEndian32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}
