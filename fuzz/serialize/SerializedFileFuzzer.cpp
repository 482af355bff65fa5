/*
 * Passes each input to the serialized-file harness, with console logging muted once per process.
 */
#include "Runtime/Serialize/Tests/SerializeFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    SerializeFuzz::ReadSerializedFile(data, size);
    return 0;
}
