#pragma once
// What the device-information event asks of the application shell that sits above the
// analytics library: the system language, how the application was installed, its identity,
// the gyroscope, touch and plug-in answers. The shell fills the entries at start-up; an
// entry left null answers as a build without a shell: no language (""), an unknown install
// mode and installer (""), the player settings' version, no gyroscope, no multiple touch,
// no force touch, no plug-ins and no advertising identifier.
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

    struct AnalyticsPlatformSeams
    {
        // The system language number, 0..41 in the order of the language codes; any other
        // number has no code.
        int32_t (*systemLanguage)() = nullptr;
        InstallerKind (*installMode)() = nullptr;
        std::string (*installerName)() = nullptr;
        // The bundle identifier and version.
        std::string (*applicationIdentifier)() = nullptr;
        std::string (*applicationVersion)() = nullptr;
        bool (*gyroscopeAvailable)() = nullptr;
        // Whether the main view accepts multiple touches.
        bool (*multipleTouchEnabled)() = nullptr;
        // Whether the screen measures the force of touches (a device capability the shell keeps).
        bool (*forceTouchAvailable)() = nullptr;
        // The application's plug-in names.
        std::vector<std::string> (*pluginNames)() = nullptr;
        // The advertising identifier and whether tracking is allowed; false when the device
        // has no advertising framework.
        bool (*advertisingInfo)(std::string& identifier, bool& trackingEnabled) = nullptr;
    };

    AnalyticsPlatformSeams& GetAnalyticsPlatformSeams();

    // "store", "dev_release", "adhoc", "enterprise", "editor"; "" for anything else.
    const char* InstallModeText(InstallerKind kind);
} // namespace KolviEngine::Analytics
