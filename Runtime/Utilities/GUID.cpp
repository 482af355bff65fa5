#include "Runtime/Utilities/GUID.h"

#include "Runtime/Utilities/SeedBytes.h"

#include <cstring>

GUID GenerateGUID()
{
    uint8_t bytes[16];
    // The seed source reads the system's random device and falls back to a hash
    // of time and process values, so this never fails.
    static const char kSalt[] = "GUID";
    FillSeedBytes(bytes, kSalt, sizeof(kSalt) - 1);
    bytes[6] = (uint8_t)((bytes[6] & 0x0F) | 0x40);
    bytes[8] = (uint8_t)((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    if (!guid.IsValid())
        guid.data[0] = 1;
    return guid;
}

void GUIDToString(const GUID& guid, char out[32])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int digit = 0; digit < 8; ++digit)
        {
            out[word * 8 + digit] = kDigits[value & 15];
            value >>= 4;
        }
    }
}

core::string GUIDToString(const GUID& guid)
{
    char text[32];
    GUIDToString(guid, text);
    return core::string(text, sizeof(text));
}
