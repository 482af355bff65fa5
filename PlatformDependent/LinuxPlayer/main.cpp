// kolvi-player: until the shell and the engine start-up exist, it runs a short
// demonstration of the core runtime and prints what it did.
#include "Runtime/Logging/LogAssert.h"

int main(int argc, char** argv)
{
    LogPrintf("kolvi-player: core runtime demo\n");
    DebugStringToFile("core runtime started", "PlatformDependent/LinuxPlayer/main", __LINE__, kLogMessageFlagLog);
    return 0;
}
