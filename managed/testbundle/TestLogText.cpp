/*
 * Builds a log line in a fixed buffer and posts it to the engine log. The appending methods turn
 * their value into characters and pass them to Text, which alone enforces the capacity and keeps
 * the terminating zero. They return the line itself, so calls chain up to Post.
 */
#include "TestLogText.h"

#include "KolviEngine/Debug.h"

#include <cmath>
#include <cstring>

namespace TestBundle
{
    LogLine::LogLine(const char* prefix)
    {
        m_Text[0] = '\0';
        Text(prefix);
    }

    LogLine& LogLine::Text(const char* text)
    {
        // One of the 256 bytes is kept for the terminator, so 255 are stored at most.
        const int capacity = int(sizeof(m_Text)) - 1;
        while (*text != '\0' && m_Length < capacity)
            m_Text[m_Length++] = *text++;
        m_Text[m_Length] = '\0';
        return *this;
    }

    LogLine& LogLine::Int(int64_t value)
    {
        char digits[24];
        int n = 0;
        // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude does
        // not fit the signed type.
        uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        do
        {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        char text[26];
        int length = 0;
        if (value < 0)
            text[length++] = '-';
        while (n > 0)
            text[length++] = digits[--n];
        text[length] = '\0';
        return Text(text);
    }

    LogLine& LogLine::Fixed(double value, int decimals)
    {
        if (decimals < 0)
            decimals = 0;
        if (decimals > 6)
            decimals = 6;
        // Below 1e12 and with at most six decimals, the scaled value stays within 1e18 and fits
        // int64_t.
        if (!std::isfinite(value) || std::fabs(value) >= 1e12)
            return Text(std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity"));
        int64_t scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        const int64_t scaled = int64_t(std::llround(value * double(scale)));
        // The sign is taken after rounding, so -0.04 with one decimal prints 0.0, not -0.0.
        const bool negative = scaled < 0;
        const int64_t magnitude = negative ? -scaled : scaled;
        if (negative)
            Text("-");
        Int(magnitude / scale);
        if (decimals == 0)
            return *this;
        char fraction[8];
        int64_t rest = magnitude % scale;
        // Filling from the right keeps leading zeros: 3.05 with two decimals scales to 305,
        // leaving a rest of 5 that becomes 05.
        for (int i = decimals - 1; i >= 0; --i)
        {
            fraction[i] = char('0' + rest % 10);
            rest /= 10;
        }
        fraction[decimals] = '\0';
        return Text(".").Text(fraction);
    }

    LogLine& LogLine::Bool(bool value)
    {
        return Text(value ? "True" : "False");
    }

    LogLine& LogLine::Str(xk::Ref<System::String> value, int32_t maxChars)
    {
        if (value.raw() == nullptr)
            return Text("null");
        // The line holds less than 256 bytes: more characters than that never show.
        const int32_t limit = maxChars < int32_t(sizeof(m_Text)) ? maxChars : int32_t(sizeof(m_Text));
        const int32_t length = value->get_Length() < limit ? value->get_Length() : limit;
        // The extra byte holds the terminator written after the conversion.
        char utf8[3 * sizeof(m_Text) + 1]; // three bytes at most per UTF-16 unit
        const size_t bytes = xk::Utf16ToUtf8(value->data(), length, utf8);
        utf8[bytes] = '\0';
        return Text(utf8);
    }

    void LogLine::Post()
    {
        KolviEngine::Debug::Log(xk::NewStringUtf8(m_Text, size_t(m_Length)));
    }

    const char* TouchPhaseName(int32_t phase)
    {
        static const char* const kNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        return phase >= 0 && phase < 5 ? kNames[phase] : "Unknown";
    }
} // namespace TestBundle
