/*
 * Converts between the text form of a GUID and its binary value. Parse rejects null and leaves the
 * rest to TryParse, which has Digits turn the text into 16 bytes in reading order and then packs
 * them into the fields. ToString unpacks the fields in the same order, so parsing its output gives
 * back an equal value.
 */
#include "xk/corlib.h"
#include "xk/exception.h"
#include "xk/string.h"

#include <cstring>

namespace System
{
    namespace
    {
        int HexValue(char16_t c)
        {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            return -1;
        }

        bool IsBlank(char16_t c)
        {
            return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
        }

        // The 32 digits of a text in one of the four forms, or false.
        bool Digits(const char16_t* text, int32_t length, uint8_t (&out)[16])
        {
            int32_t begin = 0, end = length;
            while (begin < end && IsBlank(text[begin]))
                ++begin;
            while (end > begin && IsBlank(text[end - 1]))
                --end;
            const char16_t* t = text + begin;
            int32_t n = end - begin;
            // A length of 38 counts as wrapped only when the brackets match, so "{...)" keeps n at
            // 38 and fails the length test below. The wrapped 36 characters must then contain
            // hyphens.
            if (n == 38 && ((t[0] == u'{' && t[37] == u'}') || (t[0] == u'(' && t[37] == u')')))
            {
                ++t;
                n = 36;
            }
            const bool hyphens = n == 36;
            if (!hyphens && n != 32)
                return false;
            int32_t digit = 0;
            for (int32_t i = 0; i < n; ++i)
            {
                if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23))
                {
                    if (t[i] != u'-')
                        return false;
                    continue;
                }
                const int v = HexValue(t[i]);
                if (v < 0)
                    return false;
                // The high digit assigns and the low digit ORs, so out needs no clearing
                // beforehand: "a7" stores 0xa0, then 0xa7.
                if (digit % 2 == 0)
                    out[digit / 2] = uint8_t(v << 4);
                else
                    out[digit / 2] |= uint8_t(v);
                ++digit;
            }
            return digit == 32;
        }
    } // namespace

    bool Guid::TryParse(Ref<String> input, Guid& result)
    {
        // Cleared first, so the caller sees a zero Guid whenever this returns false.
        result = Guid();
        uint8_t b[16];
        if (!input || !Digits(input->data(), input->get_Length(), b))
            return false;
        // The first text byte is the most significant: "00112233" gives 0x00112233 on any host.
        // The casts keep a byte of 0x80 or more from being shifted into the sign bit of int.
        result._a = int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
        result._b = int16_t((b[4] << 8) | b[5]);
        result._c = int16_t((b[6] << 8) | b[7]);
        std::memcpy(&result._d, b + 8, 8);
        return true;
    }

    Guid Guid::Parse(Ref<String> input)
    {
        if (!input)
            xk::ThrowArgumentNull("input");
        Guid result;
        if (!TryParse(input, result))
            xk::Throw(xk::New<FormatException>(xk::NewStringUtf8(
                "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).")));
        return result;
    }

    Ref<String> Guid::ToString()
    {
        static const char kHex[] = "0123456789abcdef";
        uint8_t b[16];
        const uint32_t a = uint32_t(_a);
        b[0] = uint8_t(a >> 24);
        b[1] = uint8_t(a >> 16);
        b[2] = uint8_t(a >> 8);
        b[3] = uint8_t(a);
        b[4] = uint8_t(uint16_t(_b) >> 8);
        b[5] = uint8_t(_b);
        b[6] = uint8_t(uint16_t(_c) >> 8);
        b[7] = uint8_t(_c);
        std::memcpy(b + 8, &_d, 8);
        // 32 digits, 4 hyphens and the terminator.
        char text[37];
        int32_t at = 0;
        for (int i = 0; i < 16; ++i)
        {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text[at++] = '-';
            text[at++] = kHex[b[i] >> 4];
            text[at++] = kHex[b[i] & 15];
        }
        text[at] = '\0';
        return xk::NewStringUtf8(text);
    }

    bool Guid::operator==(const Guid& other) const
    {
        // Compares the raw bytes of the whole object, so any field or padding added to Guid would
        // take part in equality.
        return std::memcmp(this, &other, sizeof(Guid)) == 0;
    }
} // namespace System
