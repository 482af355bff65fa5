// System.Text.StringBuilder.
#include "xk/text.h"

#include "xk/exception.h"
#include "xk/register.h"

#include <cstring>

namespace System::Text
{
    void StringBuilder::ctor()
    {
        ctor(16);
    }

    // A capacity of zero is accepted and replaced by 16. The text lives in one flat array, of
    // which the first m_ChunkLength units are valid; units beyond that are leftovers and must not
    // be read.
    void StringBuilder::ctor(int32_t capacity)
    {
        if (capacity < 0)
            xk::ThrowArgumentOutOfRange("capacity");
        m_ChunkChars = xk::Array<char16_t>::New(capacity > 0 ? capacity : 16);
        m_ChunkLength = 0;
    }

    // Null is treated like an empty string. The array is sized for the whole text up front, so the
    // append that follows does not have to reallocate.
    void StringBuilder::ctor(Ref<String> value)
    {
        const int32_t n = value.raw() ? value->get_Length() : 0;
        ctor(n > 16 ? n : 16);
        if (n > 0)
            AppendUnits(value->data(), n);
    }

    // Replaces the array when it is too short, so a data pointer taken before this call must be
    // fetched again afterwards. The length does not change.
    void StringBuilder::EnsureCapacity(int32_t needed)
    {
        if (needed < 0)
            xk::ThrowArgumentOutOfRange("capacity");
        const int32_t capacity = get_Capacity();
        if (needed <= capacity)
            return;
        // Doubles, but takes the request if that is larger: from 16, a need of 17 gives 32 and a
        // need of 100 gives 100. The 64-bit type keeps the doubling from overflowing.
        int64_t grown = capacity > 0 ? int64_t(capacity) * 2 : 16;
        if (grown < needed)
            grown = needed;
        // When doubling would pass the limit, only the exact amount needed is requested.
        if (grown > 0x7FFFFFC7)
            grown = needed;
        Ref<xk::Array<char16_t>> chars = xk::Array<char16_t>::New(int32_t(grown));
        if (m_ChunkLength > 0)
            std::memcpy(chars->data(), m_ChunkChars->data(), size_t(m_ChunkLength) * sizeof(char16_t));
        m_ChunkChars = chars;
    }

    // Shared path of the Append overloads and the string constructor. Zero or negative counts do
    // nothing.
    void StringBuilder::AppendUnits(const char16_t* units, int32_t count)
    {
        if (count <= 0)
            return;
        // Compares against the remaining room, because m_ChunkLength + count could overflow before
        // it was tested. It must precede the addition below.
        if (count > 0x7FFFFFC7 - m_ChunkLength)
            xk::ThrowArgumentOutOfRange("requiredLength");
        EnsureCapacity(m_ChunkLength + count);
        std::memmove(m_ChunkChars->data() + m_ChunkLength, units, size_t(count) * sizeof(char16_t));
        m_ChunkLength += count;
    }

    void StringBuilder::set_Length(int32_t value)
    {
        if (value < 0)
            xk::ThrowArgumentOutOfRange("value");
        EnsureCapacity(value);
        // Shrinking and Clear leave old units in the array, so growth has to zero them. "abc" set
        // to length 1 and then 3 reads as 'a' followed by two zero units.
        if (value > m_ChunkLength)
            std::memset(m_ChunkChars->data() + m_ChunkLength, 0, size_t(value - m_ChunkLength) * sizeof(char16_t));
        m_ChunkLength = value;
    }

    char16_t StringBuilder::get_Chars(int32_t index)
    {
        // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails like an index
        // that is too large. The bound is the text length, not the capacity.
        if (uint32_t(index) >= uint32_t(m_ChunkLength))
            xk::ThrowIndexOutOfRange();
        return m_ChunkChars->at_unchecked(index);
    }

    void StringBuilder::set_Chars(int32_t index, char16_t value)
    {
        if (uint32_t(index) >= uint32_t(m_ChunkLength))
            xk::ThrowArgumentOutOfRange("index");
        m_ChunkChars->at_unchecked(index) = value;
    }

    Ref<StringBuilder> StringBuilder::Append(Ref<String> value)
    {
        if (value.raw())
            AppendUnits(value->data(), value->get_Length());
        return Ref<StringBuilder>(this);
    }

    Ref<StringBuilder> StringBuilder::Append(char16_t value)
    {
        AppendUnits(&value, 1);
        return Ref<StringBuilder>(this);
    }

    Ref<StringBuilder> StringBuilder::Append(Ref<xk::Array<char16_t>> value, int32_t startIndex, int32_t charCount)
    {
        if (startIndex < 0)
            xk::ThrowArgumentOutOfRange("startIndex");
        if (charCount < 0)
            xk::ThrowArgumentOutOfRange("charCount");
        if (!value.raw())
        {
            // A null array is accepted only for an empty range at index 0; other ranges report the
            // null.
            if (startIndex == 0 && charCount == 0)
                return Ref<StringBuilder>(this);
            xk::ThrowArgumentNull("value");
        }
        // Also catches a start beyond the end: start 7 in an array of 5 leaves -2, which a count
        // of 0 already exceeds.
        if (charCount > value->get_Length() - startIndex)
            xk::ThrowArgumentOutOfRange("charCount");
        AppendUnits(value->data() + startIndex, charCount);
        return Ref<StringBuilder>(this);
    }

    Ref<StringBuilder> StringBuilder::Append(int32_t value)
    {
        // Room for the longest result, "-2147483648", which takes 11 units.
        char16_t digits[12];
        int32_t n = 0;
        // Negating as unsigned gives the right magnitude even for -2147483648, whose positive
        // value does not fit in int32_t.
        uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        // Digits come out lowest first, and the loop runs at least once so that 0 yields "0". For
        // -42 the buffer holds '2', '4', '-' and the swap below turns it into "-42".
        do
        {
            digits[n++] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (value < 0)
            digits[n++] = u'-';
        for (int32_t a = 0, b = n - 1; a < b; ++a, --b)
            std::swap(digits[a], digits[b]);
        AppendUnits(digits, n);
        return Ref<StringBuilder>(this);
    }

    // An index equal to the length appends. Null or empty text changes nothing, though the index
    // is still checked first.
    Ref<StringBuilder> StringBuilder::Insert(int32_t index, Ref<String> value)
    {
        if (index < 0 || index > m_ChunkLength)
            xk::ThrowArgumentOutOfRange("index");
        const int32_t n = value.raw() ? value->get_Length() : 0;
        if (n == 0)
            return Ref<StringBuilder>(this);
        if (n > 0x7FFFFFC7 - m_ChunkLength)
            xk::ThrowArgumentOutOfRange("requiredLength");
        EnsureCapacity(m_ChunkLength + n);
        // Taken after EnsureCapacity, which may have swapped the array.
        char16_t* chars = m_ChunkChars->data();
        // Opens the gap from the right with memmove, since source and target can overlap.
        // Inserting "XY" at 1 in "abcd" moves "bcd" to index 3, giving "aXYbcd".
        std::memmove(chars + index + n, chars + index, size_t(m_ChunkLength - index) * sizeof(char16_t));
        std::memcpy(chars + index, value->data(), size_t(n) * sizeof(char16_t));
        m_ChunkLength += n;
        return Ref<StringBuilder>(this);
    }

    Ref<StringBuilder> StringBuilder::Remove(int32_t startIndex, int32_t length)
    {
        if (length < 0)
            xk::ThrowArgumentOutOfRange("length");
        // Both limits in one test without an overflowing sum; a length greater than the text makes
        // the right side negative, so start 0 is rejected too.
        if (startIndex < 0 || startIndex > m_ChunkLength - length)
            xk::ThrowArgumentOutOfRange("startIndex");
        char16_t* chars = m_ChunkChars->data();
        // Slides the tail down over the removed part. Removing 2 at index 1 from "abcdef" moves
        // "def" to index 1 and leaves "adef".
        std::memmove(chars + startIndex, chars + startIndex + length,
                     size_t(m_ChunkLength - startIndex - length) * sizeof(char16_t));
        m_ChunkLength -= length;
        return Ref<StringBuilder>(this);
    }

    // Keeps the array, so the builder can be refilled without allocating.
    Ref<StringBuilder> StringBuilder::Clear()
    {
        m_ChunkLength = 0;
        return Ref<StringBuilder>(this);
    }

    Ref<String> StringBuilder::ToString()
    {
        return xk::NewString(data(), m_ChunkLength);
    }

    Ref<String> StringBuilder::ToString(int32_t startIndex, int32_t length)
    {
        // A start equal to the length passes, and then only length 0 is accepted below.
        if (startIndex < 0 || startIndex > m_ChunkLength)
            xk::ThrowArgumentOutOfRange("startIndex");
        if (length < 0 || length > m_ChunkLength - startIndex)
            xk::ThrowArgumentOutOfRange("length");
        return xk::NewString(data() + startIndex, length);
    }
} // namespace System::Text

// clang-format off
XK_BEGIN_CLASS(System::Text::StringBuilder, "mscorlib.dll", "System.Text", "StringBuilder", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(m_ChunkChars, xk::FA_Assembly)
    XK_FIELD(m_ChunkLength, xk::FA_Assembly)
    XK_CTOR()
    XK_CTOR_SIG(void(int32_t))
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_METHOD(get_Length, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Length, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Capacity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Chars, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_Chars, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Append, Ref<System::Text::StringBuilder>(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(Append, Ref<System::Text::StringBuilder>(char16_t), xk::MA_Public)
    XK_METHOD_SIG(Append, Ref<System::Text::StringBuilder>(int32_t), xk::MA_Public)
    XK_METHOD(Insert, xk::MA_Public)
    XK_METHOD(Remove, xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
    XK_METHOD_SIG(ToString, Ref<System::String>(), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on
