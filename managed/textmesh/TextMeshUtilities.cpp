/*
 * Null-tolerant string hashing over the constant-expression helpers of the header, plus the
 * character classes for line breaking; it keeps no state.
 */
#include "TextMeshUtilities.h"

namespace Zavazozizu::TextMeshUtilities
{
    int32_t GetSimpleHashCode(xk::Ref<System::String> text)
    {
        // Null and empty text both hash to 0, so a hash of 0 cannot tell them apart. "ab" gives
        // (97 x 33) XOR 98 = 3299.
        if (!text.raw())
            return 0;
        return HashUnits(text->data(), text->get_Length());
    }

    int32_t HashString(xk::Ref<System::String> text)
    {
        return GetSimpleHashCode(text);
    }

    int32_t HashStringIgnoreCase(xk::Ref<System::String> text)
    {
        if (!text.raw())
            return 0;
        return HashUnitsIgnoreCase(text->data(), text->get_Length());
    }

    bool IsSeparator(uint32_t c)
    {
        // Space, line and paragraph separators.
        return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000;
    }

    bool IsWhiteSpace(uint32_t c)
    {
        if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0)
            return true;
        // Below 0x100 the test above is complete, so only higher codes need the separator ranges.
        return c > 0xFF && IsSeparator(c);
    }

    // Nothing above 0xFFFF matches, so surrogate pairs combined into one code give false.
    bool IsCjk(uint32_t c)
    {
        return (c > 0x1100 && c < 0x11FF) || (c > 0x2E80 && c < 0x9FFF) || (c > 0xA960 && c < 0xA97F) ||
               (c > 0xAC00 && c < 0xD7FF) || (c > 0xF900 && c < 0xFAFF) || (c > 0xFE30 && c < 0xFE4F) ||
               (c > 0xFF00 && c < 0xFFEF);
    }
} // namespace Zavazozizu::TextMeshUtilities
