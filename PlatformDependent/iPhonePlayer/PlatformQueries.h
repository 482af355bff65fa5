#pragma once
// The engine's small platform answers that are not tied to a screen or a rendering
// surface (system, processor, memory, language, reachability, loaded images, plug-in
// paths), the idle timer and backup-exclusion actions, and the native side of two
// managed calls (unhandled managed exceptions, full-screen movies).
// Answers that cannot change while the process runs are computed once and kept.
// Thread: main thread (HandleNativeUnhandledException may be called from any thread).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"

#include <cstdint>
#include <vector>

// The full-screen movie player, installed by the movie player when it starts; the null one
// never plays. The keyboard it hides first is OnScreenKeyboardService.
class FullScreenMovieService
{
  public:
    KOLVI_SERVICE_ACCESS(FullScreenMovieService)
    virtual ~FullScreenMovieService() = default;
    virtual bool IsPlaying() = 0;
    virtual void Play(const char* path, const float color[4], int controlMode, int scalingMode) = 0;
};

class NullFullScreenMovieService : public FullScreenMovieService
{
  public:
    bool IsPlaying() override { return false; }
    void Play(const char*, const float[4], int, int) override {}
};

namespace iphone
{
    // The rendering API chosen at launch (KolviSelectedRenderingAPI); two entries, one
    // for the OpenGL ES device's creation and one for the device factory.
    int GetSelectedRenderingAPI();
    int GetSelectedRenderingAPIForFactory();
    bool IsGyroscopeAvailable();
    // Writes 0 to both and returns display index 0.
    int GetRelativeMousePosition(int* x, int* y);
    int PlatformFlagTrue();
    // "<system name> <system version>".
    core::string GetOperatingSystemString();
    // Version "a.b.c" as a * 10000 + b * 100 + c (missing parts 0); kept once non-zero.
    int GetOperatingSystemVersionNumber();
    int ParseOperatingSystemVersionNumber(const char* version);
    const char* GetProcessorArchitectureName();
    // Physical memory rounded up to a power of two, divided by 4.
    int EstimateGraphicsMemoryMB();
    int EstimateGraphicsMemoryMBFor(int physicalMemoryMB);
    bool IsARKitLoaded();
    // The engine's system-language value (42: none), kept after the first call.
    int GetSystemLanguageValue();
    int SystemLanguageValueFor(const char* languageCode);
    bool IsIPhone();
    // 0 not reachable, 1 through the carrier network, 2 through a local network.
    int GetInternetReachability();
    int InternetReachabilityFromFlags(bool haveFlags, uint32_t flags);

    struct AdvertisingInfo
    {
        core::string identifier; // empty when there is none
        bool trackingEnabled = false;
    };
    bool GetAdvertisingInfo(AdvertisingInfo& out);
    // The Info entry "UILaunchStoryboardName" (a kept copy), or null.
    const char* GetLaunchStoryboardName();
    const char** GetFontFallbackList();
    // "<application>/Frameworks/<name>.bundle" when that exists, else `name`.
    core::string GetPluginBundlePath(const char* name);
    core::string GetExecutablePath();
    // File names of all loaded images except the executable, in load order.
    std::vector<core::string> ListLoadedImages();

    void SetIdleTimerEnabled(bool enabled);
    bool IsIdleTimerEnabled();
    // The file system's backup-exclusion rule after a file-flag change (mask and flags:
    // bit 1 and bit 8 both mean "exclude from backup"). True on success or when the
    // change does not concern the attribute.
    bool ApplyBackupExclusionFlags(const char* path, uint32_t mask, uint32_t flags);

    // Managed UnhandledExceptionHandler's native side: on the main thread keeps copies of
    // the texts for the crash report and ends the process (KolviForceCrash); elsewhere
    // does nothing.
    void HandleNativeUnhandledException(const char* a, const char* b, const char* c);

    // Starts the movie unless the path is empty or a movie is already playing; always
    // returns true.
    bool PlayFullScreenMovieFromEngine(const core::string& path, const uint8_t color[4], int controlMode,
                                       int scalingMode);
} // namespace iphone
