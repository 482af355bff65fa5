#pragma once
// The program entry of the shell: one-time shell set-up, the engine runtime, then the
// application loop with a KolviAppController as its delegate. Returns the exit code of
// the loop: 1 after a start-up failure (iphone::StartupFailure() says which), once the
// application's end sequence has shut down what had started.
//
// `setup` runs after the controller exists and before the loop starts (the host adds
// its hooks there). Main thread.

#include <cstdarg>
#include <functional>

namespace hk
{
    class Application;
    struct ApplicationConfig;
} // namespace hk
class KolviAppController;

int KolviMain(int argc, char** argv, const hk::ApplicationConfig& config,
              const std::function<void(KolviAppController&, hk::Application&)>& setup);

// Remembers and replaces the uncaught-exception handler, sets the version flags, and
// routes the engine's console lines to the system log too unless a debugger is attached.
void KolviInitTrampoline();
// The engine's console hook: the line goes to the system log; the result 1 tells the
// console printer to print it to standard output as well.
int KolviLogToSystemLog(int level, const char* format, va_list args);
void KolviInitFeatureFlags();
// Version flags of the running system ("9.1", "10.0", "10.2", "11.0", "11.1").
int KolviIOSVersionFlag();
int KolviIOS100OrNewer();
int KolviIOS102OrNewer();
int KolviIOS110OrNewer();
int KolviIOS111OrNewer();
[[noreturn]] void KolviForceCrash();
