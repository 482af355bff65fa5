/*
 * Sends each input through the shader asset harness, after muting console logging once per
 * process.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    ShaderFuzz::ReadShaderInput(data, size);
    return 0;
}
