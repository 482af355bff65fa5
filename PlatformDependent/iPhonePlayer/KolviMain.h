#pragma once
// The program entry of the shell: one-time shell set-up, the engine runtime, then the
// application loop with a KolviAppController as its delegate. Returns the exit code of
// the loop; start-up failures end the process with exit(1) before it returns.
//
// `setup` runs after the controller exists and before the loop starts (the host adds
// its hooks there). Main thread.

#include <functional>

namespace hk
{
    class Application;
    struct ApplicationConfig;
} // namespace hk
class KolviAppController;

int KolviMain(int argc, char** argv, const hk::ApplicationConfig& config,
              const std::function<void(KolviAppController&, hk::Application&)>& setup);

void KolviInitTrampoline();
void KolviInitFeatureFlags();
// Version flags of the running system ("9.1", "10.0", "10.2", "11.0", "11.1").
int KolviIOSVersionFlag();
int KolviIOS100OrNewer();
int KolviIOS102OrNewer();
int KolviIOS110OrNewer();
int KolviIOS111OrNewer();
[[noreturn]] void KolviForceCrash();
