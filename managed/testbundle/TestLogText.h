#pragma once
// Log lines of the test behaviours: one line per event, fixed field order,
// numbers formatted without the process locale (so a run under any locale
// prints the same text).

#include "xk/string.h"

namespace TestBundle
{
    // Appends to a bounded line; text past the capacity is dropped.
    class LogLine
    {
      public:
        explicit LogLine(const char* prefix);
        LogLine& Text(const char* text);
        LogLine& Int(int64_t value);
        // Fixed-point with `decimals` digits (0..6), rounded half away from zero.
        LogLine& Fixed(double value, int decimals);
        LogLine& Bool(bool value);
        // The string's text, at most its first `maxChars` characters; "null" for a null string.
        LogLine& Str(xk::Ref<System::String> value, int32_t maxChars = 64);
        // Debug.Log of the line.
        void Post();

      private:
        char m_Text[256];
        int m_Length = 0;
    };

    const char* TouchPhaseName(int32_t phase);
} // namespace TestBundle
