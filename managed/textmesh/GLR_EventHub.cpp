/*
 * Implements the text package's small stateless helpers: name hashes and hex parsing, colour
 * products and tints, tolerant vector comparison, and conversion of character arrays to strings.
 * Each function works on its arguments alone, and the string and array readers treat null as
 * empty.
 */
#include "GLR_EventHub.h"

#include "TextMeshUtilities.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Zavazozizu
{
    namespace GLR_HitTests
    {
        char16_t FastUpper(char16_t c)
        {
            return TextMeshUtilities::FastUpper(c);
        }

        char16_t FastLower(char16_t c)
        {
            return TextMeshUtilities::FastLower(c);
        }

        int32_t NameHash(Ref<System::String> text)
        {
            return TextMeshUtilities::GetSimpleHashCode(text);
        }

        int32_t NameHashLowercase(Ref<System::String> text)
        {
            // Starts at 5381 and for each character multiplies by 33 and then xors the lowered
            // unit. For a single lowered unit of 97 this gives 5381 x 33 = 177573, xor 97 =
            // 177604. The arithmetic is unsigned so that long texts wrap instead of overflowing a
            // signed integer. Null and empty text both give 5381.
            uint32_t h = 5381;
            for (int32_t i = 0; text.raw() && i < text->get_Length(); ++i)
                h = (h * 33u) ^ uint32_t(FastLower(text->get_Chars(i)));
            return int32_t(h);
        }

        int32_t HexDigit(char16_t c)
        {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            return 15;
        }

        int32_t HexStringValue(Ref<System::String> text)
        {
            int32_t value = 0;
            const int32_t length = text.raw() ? text->get_Length() : 0;
            // The leftmost digit weighs most: "1F" gives 1 x 2^4 + 15 x 2^0 = 31. Powers of two
            // are exact in a float, so the cast loses nothing. A character that is no hex digit
            // counts as 15 at its place and does not stop the loop.
            for (int32_t i = 0; i < length; ++i)
                value += HexDigit(text->get_Chars(i)) * int32_t(std::pow(2.0f, float(4 * (length - 1 - i))));
            return value;
        }
    } // namespace GLR_HitTests

    namespace GLR_Extensions
    {
        namespace
        {
            uint8_t Product(uint8_t a, uint8_t b)
            {
                // 128 with 128 gives about 64.25 and so 64, while 255 leaves 255 at 255.
                return uint8_t(float(a) / 255.0f * (float(b) / 255.0f) * 255.0f);
            }
        } // namespace

        bool SameColor32(Color32 a, Color32 b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        bool SameColor32Rgb(Color32 a, Color32 b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b;
        }

        bool SameColor(Color a, Color b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        bool SameColorRgb(Color a, Color b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b;
        }

        Color32 MultiplyColor32(Color32 a, Color32 b)
        {
            return Color32(Product(a.r, b.r), Product(a.g, b.g), Product(a.b, b.b), Product(a.a, b.a));
        }

        Color32 TintColor32(Color32 a, Color32 b)
        {
            return MultiplyColor32(a, b);
        }

        Color32 TintColor32ByFactor(Color32 c, float factor)
        {
            // The clamp comes before the cast because converting a float outside 0..255 to a byte
            // is undefined. A channel of 200 with factor 2 reaches 400 and ends at 255. Alpha is
            // scaled like the colours.
            auto tint = [&](uint8_t v)
            { return uint8_t(std::min(std::max(float(v) / 255.0f * factor * 255.0f, 0.0f), 255.0f)); };
            return Color32(tint(c.r), tint(c.g), tint(c.b), tint(c.a));
        }

        bool SameVector3(KolviEngine::Vector3 a, KolviEngine::Vector3 b, int32_t accuracy)
        {
            // This compares grid cells, not distance. With accuracy 100, 1.234 and 1.239 both
            // become 123 and match, while 1.239 and 1.241 become 123 and 124 and differ.
            // Truncation goes towards zero, so -0.004 matches 0.004.
            auto same = [&](float x, float y) { return int32_t(x * float(accuracy)) == int32_t(y * float(accuracy)); };
            return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
        }

        bool SameQuaternion(KolviEngine::Quaternion a, KolviEngine::Quaternion b, int32_t accuracy)
        {
            auto same = [&](float x, float y) { return int32_t(x * float(accuracy)) == int32_t(y * float(accuracy)); };
            return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && same(a.w, b.w);
        }

        Ref<System::String> CharsToString(Ref<xk::Array<char16_t>> chars)
        {
            std::u16string text;
            for (int32_t i = 0; chars.raw() && i < chars->get_Length() && (*chars)[i] != 0; ++i)
                text.push_back((*chars)[i]);
            return xk::NewString(text.data(), int32_t(text.size()));
        }

        Ref<System::String> CodesToString(Ref<xk::Array<int32_t>> codes)
        {
            return CodesToString(codes, 0, codes.raw() ? codes->get_Length() : 0);
        }

        Ref<System::String> CodesToString(Ref<xk::Array<int32_t>> codes, int32_t start, int32_t length)
        {
            std::u16string text;
            const int32_t size = codes.raw() ? codes->get_Length() : 0;
            // The sum is taken in 64 bits so that a large length cannot overflow before it is cut
            // to the array's size. A negative start does not move the end: start -2 with length 5
            // reads elements 0 to 2. Zero codes are kept, unlike in CharsToString.
            const int32_t end = int32_t(std::min<int64_t>(int64_t(start) + length, size));
            for (int32_t i = std::max(start, 0); i < end; ++i)
                text.push_back(char16_t((*codes)[i]));
            return xk::NewString(text.data(), int32_t(text.size()));
        }
    } // namespace GLR_Extensions
} // namespace Zavazozizu
