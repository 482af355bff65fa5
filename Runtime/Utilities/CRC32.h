#pragma once
// CRC32: the standard reflected CRC-32 (polynomial 0x04C11DB7, the CRC of zip and
// PNG). Update continues a running value; callers start with 0xFFFFFFFF and
// complement the result, or use Compute. Pure functions, any thread.

#include <cstddef>
#include <cstdint>

class CRC32
{
  public:
    static constexpr uint32_t kInitial = 0xFFFFFFFFu;

    static uint32_t Update(uint32_t running, const void* data, size_t length);
    static uint32_t Update(uint32_t running, const void* first, const void* end)
    {
        return Update(
            running, first,
            static_cast<size_t>(static_cast<const unsigned char*>(end) - static_cast<const unsigned char*>(first)));
    }
    // Over a NUL-terminated string, terminator excluded.
    static uint32_t Update(uint32_t running, const char* text);
    // ~Update(0xFFFFFFFF, data, length).
    static uint32_t Compute(const void* data, size_t length) { return ~Update(kInitial, data, length); }
};
