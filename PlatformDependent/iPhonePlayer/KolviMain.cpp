/*
 * Starts the program and keeps the process-wide state set up on the way: the version flags, the
 * remembered exception handler and the console hook. KolviMain runs the trampoline first, then the
 * engine runtime, the feature flags and finally the application loop. The version queries only
 * read flags the trampoline has filled, so they return 0 until it has run.
 */
#include "PlatformDependent/iPhonePlayer/KolviMain.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "Runtime/Logging/LogAssert.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Log.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace
{
    // Ascending, and parallel to s_VersionFlags. The query functions below use fixed indices, so
    // inserting or reordering a name means changing those indices too.
    const char* const kVersionNames[12] = {"8.1",  "8.2",  "8.3",  "9.0",  "9.1",  "10.0",
                                           "10.1", "10.2", "10.3", "11.0", "11.1", "11.2"};
    unsigned char s_VersionFlags[12] = {};
    hk::UncaughtExceptionHandler s_PreviousHandler = nullptr;
    const int s_RegisteredModules[4] = {};

    // Numeric comparison of dotted versions: "10.2" > "9.1".
    int CompareVersions(const std::string& a, const std::string& b)
    {
        // Compares one dotted part at a time. A missing part counts as 0, so "9" equals "9.0" and
        // "11.0.3" is newer than "11.0".
        size_t i = 0, j = 0;
        while (i < a.size() || j < b.size())
        {
            long x = 0, y = 0;
            while (i < a.size() && a[i] != '.')
                x = x * 10 + (a[i] >= '0' && a[i] <= '9' ? a[i] - '0' : 0), ++i;
            while (j < b.size() && b[j] != '.')
                y = y * 10 + (b[j] >= '0' && b[j] <= '9' ? b[j] - '0' : 0), ++j;
            if (x != y)
                return x < y ? -1 : 1;
            ++i, ++j;
        }
        return 0;
    }

    void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void SystemLog(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        hk::SystemLogV(format, args);
        va_end(args);
    }

    void KolviUncaughtExceptionHandler(const char* name, const char* reason, const char* callStack)
    {
        // Logged before the earlier handler runs, as that one may not return. Null texts are
        // replaced only for the log; the earlier handler receives the original pointers.
        SystemLog("Uncaught exception: %s: %s\n%s", name != nullptr ? name : "", reason != nullptr ? reason : "",
                  callStack != nullptr ? callStack : "");
        if (s_PreviousHandler != nullptr)
            s_PreviousHandler(name, reason, callStack);
    }
} // namespace

void KolviInitTrampoline()
{
    s_PreviousHandler = hk::GetUncaughtExceptionHandler();
    hk::SetUncaughtExceptionHandler(&KolviUncaughtExceptionHandler);
    const std::string& version = hk::Device::Current().systemVersion();
    // Each flag means "this version or newer": on 10.2.1 the flags for 8.1 to 10.2 become 1 and
    // those from 10.3 on stay 0.
    for (int i = 0; i < 12; ++i)
        s_VersionFlags[i] = CompareVersions(version, kVersionNames[i]) >= 0 ? 1 : 0;
    // Under a debugger the console already shows standard output.
    if (!hk::IsDebuggerAttached())
        SetConsoleLogHook(&KolviLogToSystemLog);
}

int KolviLogToSystemLog(int, const char* format, va_list args)
{
    hk::SystemLogV(format, args);
    return 1;
}

void KolviInitFeatureFlags()
{
    KolviSetGyroUpdatesEnabled(false);
    iphone::SetStylusTouchDataEnabled(false);
}

int KolviIOSVersionFlag()
{
    return s_VersionFlags[4];
}
int KolviIOS100OrNewer()
{
    return s_VersionFlags[5];
}
int KolviIOS102OrNewer()
{
    return s_VersionFlags[7];
}
int KolviIOS110OrNewer()
{
    return s_VersionFlags[9];
}
int KolviIOS111OrNewer()
{
    return s_VersionFlags[10];
}

void KolviForceCrash()
{
    // Stops the process on the spot, with no unwinding and no exit handlers.
    __builtin_trap();
}

int KolviMain(int argc, char** argv, const hk::ApplicationConfig& config,
              const std::function<void(KolviAppController&, hk::Application&)>& setup)
{
    // First, so that console lines and uncaught exceptions from the runtime's start already reach
    // the system log.
    KolviInitTrampoline();
    iphone::InitializeRuntime(argc, argv);
    SystemLog("-> registered mono modules %p\n", static_cast<const void*>(s_RegisteredModules));
    KolviInitFeatureFlags();
    // Writing to a connection the other side has closed then fails with EPIPE instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
    // Declared before the application that points to it, and so destroyed after it.
    KolviAppController controller;
    hk::Application app(config, &controller);
    if (setup)
        setup(controller, app);
    return app.run();
}
