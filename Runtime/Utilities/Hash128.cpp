/*
 * Hashes bytes into a two-word value with SpookyHash and converts that value to and from hex text.
 * Both conversions go through the 16 bytes in memory order, so parsing undoes printing.
 */
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/SpookyV2.h"

#include <cstring>

void Hash128::Append(const void* data, size_t length)
{
    // The two words go in as seeds and come back as the result, so the value depends on how the
    // input is split into calls.
    SpookyHash::Hash128(data, length, &u64[0], &u64[1]);
}

Hash128 ComputeHash128(const void* data, size_t length)
{
    Hash128 h;
    SpookyHash::Hash128(data, length, &h.u64[0], &h.u64[1]);
    return h;
}

core::string Hash128ToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    unsigned char bytes[16];
    std::memcpy(bytes, hash.u64, 16);
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    return core::string(text, 32);
}

static int HashHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StringToHash128(const char* text, size_t length, Hash128& out)
{
    // Cleared before the checks, so a failed parse leaves zero even if out held a value.
    out.Reset();
    if (text == nullptr || length != 32)
        return false;
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        int hi = HashHexDigit(text[i * 2]);
        int lo = HashHexDigit(text[i * 2 + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The digits '1' and 'f' give 1 << 4 | 15 = 0x1f.
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    std::memcpy(out.u64, bytes, 16);
    return true;
}
