/*
 * Converts colours between the sRGB curve and linear light, and parses HTML colour text into
 * bytes. The ColorRGBAf overloads run the scalar curve on red, green and blue. The parser sends
 * text starting with '#' through the hex digit decoder and other text through the name table, and
 * writes a parsed colour only after the whole text has been accepted.
 */
#include "Runtime/Math/Color.h"

#include <cstring>

float GammaToLinearSpace(float v)
{
    // Negative values also take this straight segment, so pow is not given a negative base, which
    // would yield NaN.
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    // Exactly 1 is returned as is, so full white cannot drift through rounding in pow.
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

float LinearToGammaSpace(float v)
{
    // The threshold is about 0.04045 / 12.92, the forward curve's break, so both directions change
    // segment at the same point.
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 1.0f / 2.2f);
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

ColorRGBAf LinearToGammaSpace(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

namespace
{
    struct NamedHtmlColor
    {
        const char* name;
        uint8_t r, g, b, a;
    };

    const NamedHtmlColor kNamedHtmlColors[] = {
        {"red", 255, 0, 0, 255},       {"cyan", 0, 255, 255, 255},        {"blue", 0, 0, 255, 255},
        {"darkblue", 0, 0, 160, 255},  {"lightblue", 173, 216, 230, 255}, {"purple", 128, 0, 128, 255},
        {"yellow", 255, 255, 0, 255},  {"lime", 0, 255, 0, 255},          {"fuchsia", 255, 0, 255, 255},
        {"white", 255, 255, 255, 255}, {"silver", 192, 192, 192, 255},    {"grey", 128, 128, 128, 255},
        {"black", 0, 0, 0, 255},       {"orange", 255, 165, 0, 255},      {"brown", 165, 42, 42, 255},
        {"maroon", 128, 0, 0, 255},    {"green", 0, 128, 0, 255},         {"olive", 128, 128, 0, 255},
        {"navy", 0, 0, 128, 255},      {"teal", 0, 128, 128, 255},        {"aqua", 0, 255, 255, 255},
        {"magenta", 255, 0, 255, 255}, {"transparent", 0, 0, 0, 0},
    };

    int HtmlHexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Lowers ASCII letters on both sides and walks the strings in step. If one ends first, its 0
    // differs from the other's character, so neither is read past its end.
    bool HtmlColorNameEquals(const char* a, const char* b)
    {
        for (;; ++a, ++b)
        {
            char ca = *a, cb = *b;
            if (ca >= 'A' && ca <= 'Z')
                ca = (char)(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z')
                cb = (char)(cb - 'A' + 'a');
            if (ca != cb)
                return false;
            if (ca == 0)
                return true;
        }
    }
} // namespace

bool TryParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;

    if (text[0] != '#')
    {
        for (const NamedHtmlColor& c : kNamedHtmlColors)
            if (HtmlColorNameEquals(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, c.a);
                return true;
            }
        return false;
    }

    // The longest accepted form is '#' and eight digits, 9 characters, so counting can stop at 10.
    // This bound also keeps digits[8] from overflowing.
    size_t length = strnlen(text, 10);
    if (length > 9)
        return false;
    int digits[8];
    // text[0] is '#', so length is at least 1 and the subtraction cannot wrap.
    size_t count = length - 1;
    for (size_t i = 0; i < count; ++i)
    {
        digits[i] = HtmlHexDigit(text[i + 1]);
        if (digits[i] < 0)
            return false;
    }

    // Alpha stays 255 when the text has only three or six digits.
    uint8_t channels[4] = {255, 255, 255, 255};
    if (count == 3 || count == 4)
    {
        // Multiplying by 17 doubles the digit: 'A' is 10 and gives 170, the same as "AA".
        for (size_t i = 0; i < count; ++i)
            channels[i] = (uint8_t)(digits[i] * 17);
    }
    else if (count == 6 || count == 8)
    {
        for (size_t i = 0; i < count / 2; ++i)
            channels[i] = (uint8_t)(digits[2 * i] * 16 + digits[2 * i + 1]);
    }
    else
    {
        return false;
    }
    out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}
