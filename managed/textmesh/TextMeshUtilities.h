#pragma once
// The text package's string helpers: the package's string hash (h = (h x 33) XOR unit over
// the text, wrapping 32-bit, from 0), the markup tag-name hash (h = h x 7 + c) as a
// constant expression for the tag table, ASCII-only upper and lower casing (16 and 32-bit),
// the UTF-16 surrogate ranges, and the character classes the layout breaks lines by. Any
// thread.

#include "xk/string.h"

#include <cstdint>

namespace Zavazozizu::TextMeshUtilities
{
    int32_t GetSimpleHashCode(xk::Ref<System::String> text);
    constexpr int32_t HashUnits(const char16_t* s, int32_t length)
    {
        uint32_t h = 0;
        for (int32_t i = 0; i < length; ++i)
            h = (h * 33u) ^ uint32_t(s[i]);
        return int32_t(h);
    }
    constexpr int32_t ValueHash(const char* s)
    {
        uint32_t h = 0;
        for (; *s; ++s)
            h = (h * 33u) ^ uint32_t(uint8_t(*s));
        return int32_t(h);
    }
    constexpr int32_t TagHash(const char* s)
    {
        uint32_t h = 0;
        for (; *s; ++s)
            h = h * 7u + uint32_t(uint8_t(*s));
        return int32_t(h);
    }
    // The casing of the package's look-ups: a fixed table over the ASCII range, so that a name
    // hashes the same whatever the reader's locale. Codes past the table, in either width, pass
    // unchanged.
    inline constexpr int32_t kAsciiCaseTableLength = 128;
    constexpr char16_t ToUpperAscii(char16_t c)
    {
        return c < kAsciiCaseTableLength && c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    constexpr char32_t ToUpperAscii(char32_t c)
    {
        return c < char32_t(kAsciiCaseTableLength) && c >= U'a' && c <= U'z' ? char32_t(c - 32) : c;
    }
    constexpr char16_t ToLowerAscii(char16_t c)
    {
        return c < kAsciiCaseTableLength && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    constexpr char32_t ToLowerAscii(char32_t c)
    {
        return c < char32_t(kAsciiCaseTableLength) && c >= U'A' && c <= U'Z' ? char32_t(c + 32) : c;
    }
    constexpr bool IsHighSurrogate(uint32_t c)
    {
        return c >= 0xD800 && c <= 0xDBFF;
    }
    constexpr bool IsLowSurrogate(uint32_t c)
    {
        return c >= 0xDC00 && c <= 0xDFFF;
    }
    // The names of sprites, styles and markup values hash with this (the same as
    // GetSimpleHashCode); the ignoring-case form uppercases each unit first.
    int32_t HashString(xk::Ref<System::String> text);
    int32_t HashStringIgnoreCase(xk::Ref<System::String> text);
    constexpr int32_t HashUnitsIgnoreCase(const char16_t* s, int32_t length)
    {
        uint32_t h = 0;
        for (int32_t i = 0; i < length; ++i)
            h = (h * 33u) ^ uint32_t(ToUpperAscii(s[i]));
        return int32_t(h);
    }
    constexpr char16_t FastUpper(char16_t c)
    {
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    constexpr char16_t FastLower(char16_t c)
    {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    bool IsWhiteSpace(uint32_t c);
    bool IsSeparator(uint32_t c);
    bool IsCjk(uint32_t c);
} // namespace Zavazozizu::TextMeshUtilities
