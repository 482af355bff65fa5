#pragma once
// GUID: a 128-bit identifier stored as four 32-bit words (16 bytes in memory
// order). The zero value means "none". Plain value type, any thread.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    constexpr GUID() = default;
    constexpr GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const GUID& o) const { return !(*this == o); }
    bool operator<(const GUID& o) const
    {
        for (int i = 0; i < 4; ++i)
        {
            if (data[i] != o.data[i])
                return data[i] < o.data[i];
        }
        return false;
    }
};

// A new random GUID (random bytes from the system, UUID version 4 layout).
GUID GenerateGUID();

// 32 lower-case hex digits: each word from its lowest four bits to its highest,
// so every byte in memory order gives its low digit, then its high digit.
core::string GUIDToString(const GUID& guid);
// Writes the same 32 digits (no terminator).
void GUIDToString(const GUID& guid, char out[32]);
