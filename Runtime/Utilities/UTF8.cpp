/*
 * Converts between UTF-8 and UTF-16 one code point at a time, appending to the caller's string.
 * Each direction decodes a code point, puts U+FFFD in place of a malformed one, and then encodes
 * the result. The overloads that return a string wrap the appending ones.
 */
#include "Runtime/Utilities/UTF8.h"

namespace
{
    const uint32_t kReplacement = 0xFFFD;

    // Expects a valid code point and does not check it; the caller has already replaced unpaired
    // surrogates, and a combined pair cannot exceed 0x10FFFF.
    void AppendUTF8(core::string& out, uint32_t cp)
    {
        char bytes[4];
        size_t n;
        if (cp < 0x80)
        {
            bytes[0] = (char)cp;
            n = 1;
        }
        else if (cp < 0x800)
        {
            bytes[0] = (char)(0xC0 | (cp >> 6));
            bytes[1] = (char)(0x80 | (cp & 0x3F));
            n = 2;
        }
        else if (cp < 0x10000)
        {
            bytes[0] = (char)(0xE0 | (cp >> 12));
            bytes[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (cp & 0x3F));
            n = 3;
        }
        else
        {
            bytes[0] = (char)(0xF0 | (cp >> 18));
            bytes[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = (char)(0x80 | (cp & 0x3F));
            n = 4;
        }
        out.append(bytes, n);
    }

    // Decodes one code point at text[i], advancing i past what it consumed.
    uint32_t DecodeUTF8(const unsigned char* text, size_t length, size_t& i)
    {
        // The lead byte is consumed even when it proves invalid, so every call advances and the
        // caller's loop ends.
        const unsigned char lead = text[i++];
        if (lead < 0x80)
            return lead;
        int extra;
        uint32_t cp;
        uint32_t minimum;
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = lead & 0x1F;
            // The smallest value that needs this many bytes; anything lower is an overlong form.
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        else
            return kReplacement;
        for (int k = 0; k < extra; ++k)
        {
            if (i >= length || (text[i] & 0xC0) != 0x80)
                return kReplacement; // the offending byte starts the next sequence
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (text[i++] & 0x3F);
        }
        // C0 AF decodes to 0x2F, below its minimum of 0x80, and ED A0 80 decodes to the surrogate
        // 0xD800; both are replaced.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return kReplacement;
        return cp;
    }
} // namespace

void ConvertUTF16ToUTF8(const char16_t* text, size_t count, core::string& out)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra increment of i skips the low half just used.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else
                unit = kReplacement;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            unit = kReplacement;
        AppendUTF8(out, unit);
    }
}

core::string ConvertUTF16ToUTF8(const char16_t* text, size_t count)
{
    core::string out;
    ConvertUTF16ToUTF8(text, count, out);
    return out;
}

void ConvertUTF8ToUTF16(const char* text, size_t length, core::u16string& out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length)
    {
        const uint32_t cp = DecodeUTF8(bytes, length, i);
        if (cp >= 0x10000)
        {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
            // lower ten bits DE00.
            out += (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
            out += (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            out += (char16_t)cp;
    }
}

core::u16string ConvertUTF8ToUTF16(const char* text, size_t length)
{
    core::u16string out;
    ConvertUTF8ToUTF16(text, length, out);
    return out;
}
