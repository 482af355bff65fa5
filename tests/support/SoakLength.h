#pragma once
// Tests only: the length of a soak test (hundreds of kills at random moments, long runs of
// the same step). The sanitizer stages set KOLVI_SHORT_SOAKS=1: there each pass costs several
// times as much, and the plain stage has run the whole length already, twice. The short form
// a test gives must still cross every boundary one pass of it crosses.
// Header-only and free of engine code: engine, platform and app tests all use it.

#include <cstdlib>

namespace testsupport
{
    inline bool ShortSoaks()
    {
        const char* value = std::getenv("KOLVI_SHORT_SOAKS");
        return value != nullptr && value[0] == '1';
    }

    // `whole` in the plain stage, `shortForm` under the sanitizer stage's KOLVI_SHORT_SOAKS.
    inline int SoakLength(int whole, int shortForm)
    {
        return ShortSoaks() ? shortForm : whole;
    }
} // namespace testsupport
