#pragma once
// Hash128: a 128-bit hash value, two 64-bit words (16 bytes in memory order).
// The zero value means "none". Ordering compares the first word, then the second
// (unsigned). Plain value type, any thread.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

struct Hash128
{
    uint64_t u64[2] = {0, 0};

    constexpr Hash128() = default;
    constexpr Hash128(uint64_t a, uint64_t b) : u64{a, b} {}

    bool IsValid() const { return (u64[0] | u64[1]) != 0; }
    void Reset()
    {
        u64[0] = 0;
        u64[1] = 0;
    }

    // Feeds more bytes into the hash (SpookyHash V2 seeded with the current value).
    void Append(const void* data, size_t length);
    template <class T> void AppendValue(const T& value) { Append(&value, sizeof(value)); }

    bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const { return u64[0] != o.u64[0] ? u64[0] < o.u64[0] : u64[1] < o.u64[1]; }
};

// SpookyHash V2 128-bit of the bytes with both seeds 0.
Hash128 ComputeHash128(const void* data, size_t length);
// The 16 bytes as 32 lower-case hexadecimal digits in memory order.
core::string Hash128ToString(const Hash128& hash);
// Parses 32 hexadecimal digits (either case); false (and a zero hash) on anything else.
bool StringToHash128(const char* text, size_t length, Hash128& out);
