#include "Modules/Animation/AnimationFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer only is quiet: the harness is shared with the corpus test of the unit tests.
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    AnimationFuzz::ReadAvatar(data, size);
    return 0;
}
