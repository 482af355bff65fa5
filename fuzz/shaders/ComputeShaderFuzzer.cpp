/*
 * Gives each input to the compute shader harness; a static initializer mutes console logging on
 * the first call.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShaderFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    ComputeShaderFuzz::ReadComputeShaderInput(data, size);
    return 0;
}
