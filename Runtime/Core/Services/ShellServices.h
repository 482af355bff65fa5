#pragma once
// What the engine asks of the application shell it runs in: the application's folders,
// network and URLs, the user's capture authorisation, the device, the platform's font
// fallbacks, what analytics reports of the installation, full-screen movies and the crash
// report of an unhandled managed exception, the display's colour gamuts and the OpenGL ES
// master context. The shell installs its implementation once at
// start (PlatformDependent/iPhonePlayer/PlayerShellServices.h); the null implementation
// answers as a player without a shell (tests): no folders, nothing reachable, nothing
// known of the device, nothing played or reported, sRGB alone, OpenGL ES 3 on the calling
// thread's current context. Main thread; the OpenGL ES entries on the device's thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"

#include <cstdint>
#include <string>
#include <vector>

class AsyncOperation;
struct FrameStatsGLES;

class ShellServices
{
  public:
    KOLVI_SERVICE_ACCESS(ShellServices)
    virtual ~ShellServices() = default;

    // --- The application ---
    // The platform's documents and caches folders (empty: none).
    virtual core::string DocumentsFolder() = 0;
    virtual core::string CachesFolder() = 0;
    // 0 not reachable, 1 carrier data network, 2 local network.
    virtual int32_t InternetReachability() = 0;
    // Hands the UTF-8 URL to the system.
    virtual void OpenURL(const core::string& url) = 0;
    // Mode bits 1 camera, 2 microphone. Request: null while an earlier request is pending
    // (after logging "A RequestUserAuthorization is already pending."), an operation that
    // is done at once when the state is decided, else a pending one; the caller owns one
    // reference. State: 0 undecided, 1 granted, 2 refused.
    virtual AsyncOperation* RequestUserAuthorization(int32_t mode) = 0;
    virtual int32_t UserAuthorizationState(int32_t mode) = 0;

    // --- The device ---
    // "<system name> <system version>".
    virtual core::string OperatingSystem() = 0;
    virtual int32_t ProcessorCount() = 0;
    virtual int32_t PhysicalMemoryMB() = 0;
    // Null when the device does not say.
    virtual const char* DeviceName() = 0;
    virtual const char* DeviceModel() = 0;

    // --- Fonts ---
    // Family names dynamic fonts try after their own, a list ended by a null entry; null
    // when the platform has none.
    virtual const char** PlatformFontFallbackList() = 0;

    // --- What analytics reports ---
    // The system language number, 0..41 in the order of the language codes; any other
    // number has no code (-1: unknown).
    virtual int32_t SystemLanguage() = 0;
    // The analytics installer kind (0 unknown).
    virtual int32_t InstallMode() = 0;
    virtual std::string InstallerName() = 0;
    // The bundle identifier; the bundle version (false: the shell does not know it).
    virtual std::string ApplicationIdentifier() = 0;
    virtual bool ApplicationVersion(std::string& version) = 0;
    virtual bool GyroscopeAvailable() = 0;
    // Whether the main view accepts multiple touches.
    virtual bool MultipleTouchEnabled() = 0;
    // Whether the screen measures the force of touches.
    virtual bool ForceTouchAvailable() = 0;
    // The application's plug-in names.
    virtual std::vector<std::string> PluginNames() = 0;
    // The advertising identifier and whether tracking is allowed; false when the device
    // has no advertising framework.
    virtual bool AdvertisingInfo(std::string& identifier, bool& trackingEnabled) = 0;

    // --- Movies and crashes ---
    // Starts the movie (or does nothing, for an empty path or while one is showing). The
    // colour is 8-bit RGBA; the modes are the managed control and scaling enumerations'.
    virtual void PlayFullScreenMovie(const core::string& path, const uint8_t color[4], int controlMode,
                                     int scalingMode) = 0;
    // Keeps the type name, message and stack text of an unhandled managed exception for the
    // platform's crash report and ends the process.
    virtual void RecordExceptionAndCrash(const char* typeName, const char* message, const char* stackTrace) = 0;

    // --- The frame ---
    // Scripts set a target frame rate (-1: none): the shell retimes its display link.
    virtual void TargetFrameRateChanged(int32_t framesPerSecond) = 0;
    // The graphics device is up.
    virtual void GraphicsInitialized() = 0;

    // --- The display ---
    // Whether the display shows colour gamut `gamut`; the gamut in use (0 sRGB).
    virtual bool IsColorGamutSupported(int gamut) = 0;
    virtual int ActiveColorGamut() = 0;
    virtual int EstimateGraphicsMemoryMB() = 0;
    // The device's GPU generation (0: unknown).
    virtual int DeviceGeneration() = 0;

    // --- The OpenGL ES master context ---
    // KolviSelectedRenderingAPI: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
    virtual int SelectedRenderingAPI() = 0;
    // Takes the master context, asks the main screen for its surfaces, makes the context
    // current (without a shell the calling thread's current context is used as it is).
    virtual void InitializeMasterContextGLES() = 0;
    virtual void MakeMasterContextCurrentGLES() = 0;
    virtual void ShutdownMasterContextGLES() = 0;
    virtual void AcquireThreadOwnershipGLES() = 0;
    virtual void ReleaseThreadOwnershipGLES() = 0;
    // Presents every display with the frame statistics.
    virtual void PresentFrameGLES(const FrameStatsGLES& stats) = 0;
    // True when the GL context was lost and recreated.
    virtual bool QueryContextLostGLES() = 0;
    // The native context the platform reports as current (0: none).
    virtual uint64_t CurrentContextGLES() = 0;
};

// The on-screen keyboard of the shell, installed by the keyboard when it registers; the
// null implementation has no keyboard to show or hide. Main thread.
class OnScreenKeyboardService
{
  public:
    KOLVI_SERVICE_ACCESS(OnScreenKeyboardService)
    virtual ~OnScreenKeyboardService() = default;
    // Carries out a show request raised during a platform callback (the shell's frame).
    virtual void ShowRequested() = 0;
    // Single and first-scene loads and full-screen movies put the keyboard away.
    virtual void Hide() = 0;
};

class NullOnScreenKeyboardService : public OnScreenKeyboardService
{
  public:
    void ShowRequested() override {}
    void Hide() override {}
};

// The legacy input back end's touches and acceleration events. Main thread.
class LegacyInputService
{
  public:
    KOLVI_SERVICE_ACCESS(LegacyInputService)
    virtual ~LegacyInputService() = default;
    // Drops every touch and queued acceleration event and restarts the input frame count:
    // the application lost its focus, or a scene load completes.
    virtual void Reset() = 0;
};

class NullLegacyInputService : public LegacyInputService
{
  public:
    void Reset() override {}
};

// The answers without a shell; tests derive from it to answer what they check.
class NullShellServices : public ShellServices
{
  public:
    core::string DocumentsFolder() override { return core::string(); }
    core::string CachesFolder() override { return core::string(); }
    int32_t InternetReachability() override { return 0; }
    void OpenURL(const core::string&) override {}
    AsyncOperation* RequestUserAuthorization(int32_t) override { return nullptr; }
    int32_t UserAuthorizationState(int32_t) override { return 0; }
    core::string OperatingSystem() override { return core::string(); }
    int32_t ProcessorCount() override { return 0; }
    int32_t PhysicalMemoryMB() override { return 0; }
    const char* DeviceName() override { return nullptr; }
    const char* DeviceModel() override { return nullptr; }
    const char** PlatformFontFallbackList() override { return nullptr; }
    int32_t SystemLanguage() override { return -1; }
    int32_t InstallMode() override { return 0; }
    std::string InstallerName() override { return std::string(); }
    std::string ApplicationIdentifier() override { return std::string(); }
    bool ApplicationVersion(std::string&) override { return false; }
    bool GyroscopeAvailable() override { return false; }
    bool MultipleTouchEnabled() override { return false; }
    bool ForceTouchAvailable() override { return false; }
    std::vector<std::string> PluginNames() override { return {}; }
    bool AdvertisingInfo(std::string&, bool&) override { return false; }
    void PlayFullScreenMovie(const core::string&, const uint8_t[4], int, int) override {}
    void RecordExceptionAndCrash(const char*, const char*, const char*) override {}
    void TargetFrameRateChanged(int32_t) override {}
    void GraphicsInitialized() override {}
    bool IsColorGamutSupported(int) override { return false; }
    int ActiveColorGamut() override { return 0; }
    int EstimateGraphicsMemoryMB() override { return 0; }
    int DeviceGeneration() override { return 0; }
    int SelectedRenderingAPI() override { return 3; }
    void InitializeMasterContextGLES() override {}
    void MakeMasterContextCurrentGLES() override {}
    void ShutdownMasterContextGLES() override {}
    void AcquireThreadOwnershipGLES() override {}
    void ReleaseThreadOwnershipGLES() override {}
    void PresentFrameGLES(const FrameStatsGLES&) override {}
    bool QueryContextLostGLES() override { return false; }
    uint64_t CurrentContextGLES() override { return 0; }
};
