/*
 * Computes the checksum a byte at a time from a 256-entry table built at compile time; the text
 * overload measures its string and uses the same loop.
 */
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
    struct Table
    {
        uint32_t v[256];
        constexpr Table() : v()
        {
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t c = i;
                // Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1; // 0xEDB88320 is 0x04C11DB7 reflected
                v[i] = c;
            }
        }
    };
    constexpr Table kTable;
} // namespace

uint32_t CRC32::Update(uint32_t running, const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        running = kTable.v[(running ^ p[i]) & 0xFF] ^ (running >> 8);
    return running;
}

uint32_t CRC32::Update(uint32_t running, const char* text)
{
    return Update(running, text, std::strlen(text));
}
