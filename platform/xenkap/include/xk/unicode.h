#pragma once
// System.Char's Unicode tests and case mapping. Answers come from the C library's wide
// character tables in one "C.UTF-8" locale object made on first use, never from the process
// locale, so they are the same whatever locale the host runs under. Each code point maps to
// one code point (no multi-character expansions); code points the tables do not know map to
// themselves. Without the locale object the answers fall back to ASCII. Any thread.

#include <cstdint>

namespace xk::unicode
{
    uint32_t ToUpper(uint32_t c);
    uint32_t ToLower(uint32_t c);
    bool IsUpper(uint32_t c);
    bool IsLower(uint32_t c);
    bool IsLetter(uint32_t c);
    bool IsDigit(uint32_t c);
    bool IsLetterOrDigit(uint32_t c);
    bool IsWhiteSpace(uint32_t c);
    // Whether the locale object exists (tests of the fallback use this).
    bool HasLocale();
} // namespace xk::unicode
