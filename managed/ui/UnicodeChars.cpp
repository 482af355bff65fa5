/*
 * Answers letter and case questions for single UTF-16 units through the C library's wide-character
 * functions, passing one cached locale explicitly so that the process's own locale setting does
 * not affect the result.
 */
#include "ui/UnicodeChars.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace KolviEngine::UI::Unicode
{
    namespace
    {
        locale_t Utf8()
        {
            // Initialised once, even when several threads arrive together, and kept for the life
            // of the process.
            static const locale_t s_Locale = []
            {
                locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
                return l != locale_t(0) ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
            }();
            return s_Locale;
        }
        // A lone surrogate half is no letter of any case.
        bool Surrogate(char16_t c)
        {
            return c >= 0xD800 && c <= 0xDFFF;
        }
    } // namespace

    bool IsLetter(char16_t c)
    {
        return !Surrogate(c) && iswalpha_l(wint_t(c), Utf8()) != 0;
    }
    bool IsUpper(char16_t c)
    {
        return !Surrogate(c) && iswupper_l(wint_t(c), Utf8()) != 0;
    }
    bool IsLower(char16_t c)
    {
        return !Surrogate(c) && iswlower_l(wint_t(c), Utf8()) != 0;
    }
    bool IsLetterOrDigit(char16_t c)
    {
        return (c >= u'0' && c <= u'9') || IsLetter(c);
    }
    char16_t ToUpper(char16_t c)
    {
        if (Surrogate(c))
            return c;
        const wint_t u = towupper_l(wint_t(c), Utf8());
        // A mapping above 0xFFFF does not fit one char16_t and would be cut to a different
        // character, so the input is returned unchanged.
        return u <= 0xFFFF ? char16_t(u) : c;
    }
    char16_t ToLower(char16_t c)
    {
        if (Surrogate(c))
            return c;
        const wint_t l = towlower_l(wint_t(c), Utf8());
        return l <= 0xFFFF ? char16_t(l) : c;
    }
} // namespace KolviEngine::UI::Unicode
