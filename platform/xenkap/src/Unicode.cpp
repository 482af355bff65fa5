// Case mapping and character classes over the C library's tables in a fixed locale.
#include "xk/unicode.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace xk::unicode
{
    namespace
    {
        // The static is initialised on first use, under the language's own thread guard. A failed
        // newlocale is kept as well, as a zero handle, so it is not tried again.
        locale_t Locale()
        {
            // Made once and kept: the tables are read-only, so every thread may use them.
            static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
            return locale;
        }
        // Surrogate halves are refused although they lie below 0x10FFFF; the mappings hand them
        // back unchanged.
        bool Valid(uint32_t c)
        {
            return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        }
        bool AsciiUpper(uint32_t c)
        {
            return c >= 'A' && c <= 'Z';
        }
        bool AsciiLower(uint32_t c)
        {
            return c >= 'a' && c <= 'z';
        }
    } // namespace

    // False means that case mapping and the letter and digit tests know ASCII alone.
    bool HasLocale()
    {
        return Locale() != locale_t(0);
    }

    uint32_t ToUpper(uint32_t c)
    {
        // ASCII is answered first, without touching the locale. The same branch is the fallback
        // for invalid values and a missing locale: 'a' (97) becomes 'A' (65), while 0xE9 comes
        // back as it went in.
        if (c < 0x80 || !Valid(c) || !Locale())
            return AsciiLower(c) ? c - 32 : c;
        return uint32_t(towupper_l(wint_t(c), Locale()));
    }

    uint32_t ToLower(uint32_t c)
    {
        if (c < 0x80 || !Valid(c) || !Locale())
            return AsciiUpper(c) ? c + 32 : c;
        return uint32_t(towlower_l(wint_t(c), Locale()));
    }

    bool IsUpper(uint32_t c)
    {
        if (c < 0x80 || !Valid(c) || !Locale())
            return AsciiUpper(c);
        return iswupper_l(wint_t(c), Locale()) != 0;
    }

    bool IsLower(uint32_t c)
    {
        if (c < 0x80 || !Valid(c) || !Locale())
            return AsciiLower(c);
        return iswlower_l(wint_t(c), Locale()) != 0;
    }

    bool IsLetter(uint32_t c)
    {
        if (c < 0x80 || !Valid(c) || !Locale())
            return AsciiUpper(c) || AsciiLower(c);
        return iswalpha_l(wint_t(c), Locale()) != 0;
    }

    bool IsDigit(uint32_t c)
    {
        if (c < 0x80 || !Valid(c) || !Locale())
            return c >= '0' && c <= '9';
        return iswdigit_l(wint_t(c), Locale()) != 0;
    }

    bool IsLetterOrDigit(uint32_t c)
    {
        return IsLetter(c) || IsDigit(c);
    }

    // Needs no locale, so its answers stay the same when HasLocale is false. The range ends at
    // 0x200A, which leaves the zero-width space 0x200B out.
    bool IsWhiteSpace(uint32_t c)
    {
        // The class library's set: the C tables leave out no-break spaces.
        return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }
} // namespace xk::unicode
