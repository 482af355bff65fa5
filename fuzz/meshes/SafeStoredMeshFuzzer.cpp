/*
 * Hands each input to the stored-mesh harness; console logging is switched off once, on the first
 * call.
 */
#include "Runtime/Graphics/Mesh/MeshFuzzHarness.h"
#include "Runtime/Logging/LogAssert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    MeshFuzz::SafeReadStoredMesh(data, size);
    return 0;
}
