/*
 * Drives the shader variant collection harness with each input; console logging is turned off
 * once, before the first read.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderVariantCollectionFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    ShaderVariantCollectionFuzz::ReadCollectionInput(data, size);
    return 0;
}
