/*
 * Answers the engine's ShellServices calls by handing each one to the matching platform function,
 * converting strings and integers where the two sides use different types. The adapter has no data
 * members, so one static object serves every caller. InstallShellServices gives the engine that
 * object's address, and GetPlayerShellServices returns the same object.
 */
#include "PlatformDependent/iPhonePlayer/PlayerShellServices.h"

#include "PlatformDependent/iPhonePlayer/AVCaptureAuthorization.h"
#include "PlatformDependent/iPhonePlayer/ApplicationIdentity.h"
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "platform/eagl/Context.h"

#include <cstring>

namespace
{
    // Where a method shares its name with a global function it calls, the leading :: is required:
    // without it the name finds the method itself and the call recurses without end.
    class PlayerShellServices final : public ShellServices
    {
      public:
        // The folder is wrapped in a core::string, so the caller gets a string object of its own.
        core::string DocumentsFolder() override { return core::string(KolviDocumentsDir()); }
        core::string CachesFolder() override { return core::string(KolviCachesDir()); }
        int32_t InternetReachability() override { return iphone::GetInternetReachability(); }
        void OpenURL(const core::string& url) override { iphone::OpenURL(url); }
        AsyncOperation* RequestUserAuthorization(int32_t mode) override
        {
            return iphone::RequestUserAuthorization(mode);
        }
        int32_t UserAuthorizationState(int32_t mode) override { return iphone::GetUserAuthorizationStatus(mode); }

        core::string OperatingSystem() override { return iphone::GetOperatingSystemString(); }
        int32_t ProcessorCount() override { return int32_t(iphone::GetProcessorCount()); }
        int32_t PhysicalMemoryMB() override { return int32_t(iphone::GetPhysicalMemoryMB()); }
        // The pointer is passed on uncopied, here and for the model and the font list, so it lives
        // only as long as the platform side keeps it.
        const char* DeviceName() override { return iphone::GetDeviceName(); }
        const char* DeviceModel() override { return iphone::GetDeviceModel(); }

        const char** PlatformFontFallbackList() override { return iphone::GetFontFallbackList(); }

        int32_t SystemLanguage() override { return int32_t(iphone::GetSystemLanguageValue()); }
        int32_t InstallMode() override { return int32_t(GetInstallMode()); }
        std::string InstallerName() override { return GetInstallerName(); }
        std::string ApplicationIdentifier() override
        {
            // Building a std::string from a null pointer is undefined, so a missing identifier
            // becomes an empty string.
            const char* identifier = GetApplicationIdentifier();
            return std::string(identifier != nullptr ? identifier : "");
        }
        bool ApplicationVersion(std::string& version) override
        {
            // Success is reported whatever the version holds, so a caller that cares about an
            // empty string has to test for it.
            version = GetApplicationVersion();
            return true;
        }
        bool GyroscopeAvailable() override { return iphone::IsGyroscopeAvailable(); }
        bool MultipleTouchEnabled() override { return iphone::IsMultipleTouchEnabled(); }
        bool ForceTouchAvailable() override { return iphone::IsForceTouchAvailable(); }
        std::vector<std::string> PluginNames() override
        {
            std::vector<std::string> names;
            for (const core::string& path : iphone::ListLoadedImages())
            {
                // Keeps what follows the last slash: "/App.app/Frameworks/Foo" gives "Foo". A path
                // without a slash is kept whole. Order and duplicates stay as listed.
                const char* slash = std::strrchr(path.c_str(), '/');
                names.emplace_back(slash != nullptr ? slash + 1 : path.c_str());
            }
            return names;
        }
        bool AdvertisingInfo(std::string& identifier, bool& trackingEnabled) override
        {
            iphone::AdvertisingInfo info;
            // On failure both outputs keep the values the caller passed in, so they must not be
            // read as an answer.
            if (!iphone::GetAdvertisingInfo(info))
                return false;
            // Copied through a C string because the engine side wants a std::string; the copy
            // outlives the local info.
            identifier = info.identifier.c_str();
            trackingEnabled = info.trackingEnabled;
            return true;
        }

        void PlayFullScreenMovie(const core::string& path, const uint8_t color[4], int controlMode,
                                 int scalingMode) override
        {
            // As a parameter, color is a plain pointer, so the caller must supply all four bytes;
            // its length is not checked here.
            iphone::PlayFullScreenMovieFromEngine(path, color, controlMode, scalingMode);
        }
        void RecordExceptionAndCrash(const char* typeName, const char* message, const char* stackTrace) override
        {
            iphone::HandleNativeUnhandledException(typeName, message, stackTrace);
        }

        void TargetFrameRateChanged(int32_t framesPerSecond) override
        {
            // Only a running display link is retimed; a new one takes the rate when made.
            if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->hasDisplayLink())
                KolviAppControllerInstance->callbackFramerateChange(framesPerSecond);
        }
        void GraphicsInitialized() override { KolviGfxInitedCallback(); }

        bool IsColorGamutSupported(int gamut) override { return ::IsColorGamutSupported(gamut); }
        int ActiveColorGamut() override { return GetActiveColorGamut(); }
        int EstimateGraphicsMemoryMB() override { return iphone::EstimateGraphicsMemoryMB(); }
        // A fixed answer, with no platform query behind it.
        int DeviceGeneration() override { return 0; }

        int SelectedRenderingAPI() override { return KolviSelectedRenderingAPI(); }
        void InitializeMasterContextGLES() override { CreateMasterContextGLES(); }
        // Making the master context current and acquiring thread ownership are the same operation
        // here: both end in the global AcquireThreadOwnershipGLES.
        void MakeMasterContextCurrentGLES() override { ::AcquireThreadOwnershipGLES(); }
        void ShutdownMasterContextGLES() override { DestroyPresentBlitterGLES(); }
        void AcquireThreadOwnershipGLES() override { ::AcquireThreadOwnershipGLES(); }
        void ReleaseThreadOwnershipGLES() override { ::ReleaseThreadOwnershipGLES(); }
        // The frame statistics are ignored; the hook takes no arguments.
        void PresentFrameGLES(const FrameStatsGLES&) override { PresentFrameHookGLES(); }
        bool QueryContextLostGLES() override
        {
            // Starts as false, so a loss is reported only when the handler sets the flag.
            bool reset = false;
            HandleInvalidStateGLES(&reset);
            return reset;
        }
        uint64_t CurrentContextGLES() override
        {
            // The context's address serves as an opaque number that can be compared but is not
            // meant to be dereferenced. Going through uintptr_t keeps the conversion valid for any
            // pointer size, and no current context normally gives 0.
            return uint64_t(reinterpret_cast<uintptr_t>(eagl::Context::Current()));
        }
    };

    // Static storage keeps the address valid after installation without any heap ownership; nobody
    // may delete it.
    PlayerShellServices s_PlayerShellServices;
} // namespace

namespace iphone
{
    ShellServices& GetPlayerShellServices()
    {
        return s_PlayerShellServices;
    }

    void InstallShellServices()
    {
        // Passes the address of the static object, so calling this again installs the same
        // pointer.
        ShellServices::Set(&s_PlayerShellServices);
    }
} // namespace iphone
