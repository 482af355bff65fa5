#pragma once
// FourCC: the 32-bit code naming an event type, a state format or a device command. The
// first character of its text sits in bits 24-31; in memory (event headers, state blocks,
// commands) it is the little-endian integer, so "STAT" reads as the bytes 54 41 54 53.
// Code 0 means no format. A plain 4-byte value, compared as one integer.

#include <cstdint>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem::Utilities
{
    struct FourCC
    {
        int32_t m_Code = 0;

        constexpr FourCC() = default;
        constexpr FourCC(int32_t code) : m_Code(code) {}
        // Characters above 255 overlap the neighbouring byte; callers pass 8-bit characters.
        constexpr FourCC(char16_t c1, char16_t c2 = u' ', char16_t c3 = u' ', char16_t c4 = u' ')
            : m_Code(int32_t((uint32_t(c1) << 24) | (uint32_t(c2) << 16) | (uint32_t(c3) << 8) | uint32_t(c4)))
        {
        }
        // One to four characters of a UTF-8 text (16-bit characters, so a letter past U+FFFF
        // counts two); missing ones are spaces. ArgumentException otherwise.
        static FourCC FromText(std::string_view text);

        static constexpr FourCC FromInt32(int32_t code) { return FourCC(code); }
        constexpr int32_t ToInt32() const { return m_Code; }
        constexpr operator int32_t() const { return m_Code; }

        // Four characters from the top byte down, spaces included, each byte the character of
        // that code (0-255) in UTF-8.
        std::string ToString() const;

        friend constexpr bool operator==(FourCC a, FourCC b) { return a.m_Code == b.m_Code; }
        friend constexpr bool operator!=(FourCC a, FourCC b) { return a.m_Code != b.m_Code; }
        size_t Hash() const { return size_t(uint32_t(m_Code)); }
    };
    static_assert(sizeof(FourCC) == 4, "a FourCC crosses to the native side as 4 bytes");
} // namespace KolviEngine::InputSystem::Utilities
