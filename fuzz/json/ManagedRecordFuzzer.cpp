/*
 * Runs each input through the managed JSON harness's record reader, muting console logging before
 * the one-time harness start.
 */
#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (SetLogConsoleOutputEnabled(false), JSONManagedHarness::Start(), true);
    (void)started;
    JSONManagedHarness::ReadRecords(data, size);
    return 0;
}
