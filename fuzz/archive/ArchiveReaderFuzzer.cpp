/*
 * Turns console logging off on the first input, then gives each input to the archive harness.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetLogConsoleOutputEnabled(false), true);
    (void)quiet;
    ArchiveFuzz::ReadArchive(data, size);
    return 0;
}
