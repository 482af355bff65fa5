#pragma once
// What the device-information event asks of the application shell that sits above the
// analytics library (ShellServices): the system language, how the application was
// installed, its identity, the gyroscope, touch and plug-in answers. Without a shell: no
// language (""), an unknown install mode and installer (""), the player settings' version,
// no gyroscope, no multiple touch, no force touch, no plug-ins and no advertising identifier.
// Thread: main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    enum class InstallerKind : int32_t
    {
        kUnknown = 0,
        kStore = 1,
        kDevelopmentRelease = 2,
        kAdhoc = 3,
        kEnterprise = 4,
        kEditor = 5,
    };

    // "store", "dev_release", "adhoc", "enterprise", "editor"; "" for anything else.
    const char* InstallModeText(InstallerKind kind);
} // namespace KolviEngine::Analytics
