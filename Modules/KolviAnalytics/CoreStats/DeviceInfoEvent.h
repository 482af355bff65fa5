#pragma once
// The device-information event ("deviceInfo"): the system, the application build, the
// hardware and the graphics device, sent when they changed since the stored hash; its
// advertising-identifier form carries only the identifier. The values come from the
// platform sources below, each asking one engine service (neutral answers without one).
// Thread: main thread (the engine services it reads are main-thread ones).
#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/CoreStats/DeviceInfoState.h"
#include "Modules/KolviAnalytics/CoreStats/PlatformSources.h"

#include <cstdint>
#include <string>
#include <vector>

struct GraphicsCaps;
class IVRDevice;

namespace KolviEngine::Analytics
{
    namespace PlatformInfo
    {
        std::string OperatingSystem();
        // The shell's version, else the player settings' bundle version.
        std::string ApplicationVersion();
        // The bundle identifier, asked again when the first answer is empty.
        std::string ApplicationIdentifier();
        std::string InstallMode();
        std::string InstallStore();
        // The system language's code ("" without one).
        std::string Language();
        // One of the plug-in names contains "ARKit".
        bool ArPluginLoaded();
        std::string EngineVersion();
        bool DebugBuild();
        std::string DeviceModel();
        std::string DeviceName();
        // The local processor architecture ("UNKNOWN" when the system does not say).
        std::string Cpu();
        uint32_t CpuCount();
        uint32_t RamMB();
        std::string ScreenText();
        std::string AppResolutionText();
        uint32_t Dpi();
        // The version text without the driver text that follows it after a space.
        std::string GetGfxVersion(const std::string& version, const std::string& driver);
        // By language number 0..41; empty for any other.
        const char* LanguageCode(int32_t language);

        // Bit sets of the device: sensors (gyroscope, touch, model), the platform and the
        // graphics capabilities (sampling and rendering formats, features).
        uint32_t GetSensorFlags(const std::string& deviceModel);
        uint32_t GetPlatformFlags(const GraphicsCaps& caps);
        uint32_t GetTextureFormatFlags(const GraphicsCaps& caps);
        uint32_t GetRenderTextureFormatFlags(const GraphicsCaps& caps);
        // `instancing`: GPU instancing is supported; `singlePassStereo`: the current
        // device's single-pass stereo mode (0 without a device).
        uint32_t GetGfxFlags(const GraphicsCaps& caps, bool instancing, int32_t singlePassStereo);
        // The VR device's name and model while it is active, else "".
        std::string VrDeviceName();
        std::string VrDeviceModel();
        // The current device's renderer number, 0 without a device.
        uint32_t GfxApi();
        // The process's VR device when it is active, else null.
        IVRDevice* ActiveVRDevice();
    } // namespace PlatformInfo

    class DeviceInfoEvent : public BaseAnalyticsEvent
    {
      public:
        // Fills the identity fields and the hash.
        DeviceInfoEvent();
        // The advertising-identifier form.
        DeviceInfoEvent(const std::string& adsId, bool tracking);

        // The remaining fields.
        void Fill();
        DeviceIdentity Identity() const;
        void WriteFields(JSONWrite& writer) override;

        std::string osVersion, appVersion, engineVersion;
        bool debugBuild = false;
        uint32_t deviceInfoHash = 0;
        std::string vrDeviceName, vrDeviceModel;
        std::vector<core::string> vrDevices, buildTags;
        std::string model, deviceName, cpu;
        uint32_t cpuCount = 0, cpuFreq = 0, ram = 0, vram = 0;
        std::string screen, appResolution;
        uint32_t dpi = 0;
        std::string lang;
        uint32_t sensors = 0, flags = 0;
        std::string appName, appInstallMode, appInstallStore, appBuildVersion;
        bool arPluginLoaded = false;
        float uiScale = 0;
        bool win8UiScaling = false;
        int32_t gfxDeviceId = 0, gfxDeviceVendorId = 0;
        std::string gfxName, gfxVendor, gfxVersion, gfxDriver;
        uint32_t gfxShader = 0, gfxApi = 0, gfxTex = 0, gfxRt = 0, gfxFlags = 0;
        int32_t maxTextureSize = 0;
        uint32_t copyTextureSupport = 0;
        int32_t maxCubemapSize = 0, renderTargetCount = 0;
        std::string adsId;
        bool adsTracking = false;
    };

    // The XR device-information event ("xrDeviceInfo"), sent when the build lists VR devices.
    // The values come from the process's VR device (some only while it is active); without one
    // (this platform builds no VR back end) every value is neutral and only what differs from
    // neutral is written.
    class XRDeviceInfoEvent : public BaseAnalyticsEvent
    {
      public:
        struct Point
        {
            float x = 0, y = 0, z = 0;
        };

        XRDeviceInfoEvent();
        void WriteFields(JSONWrite& writer) override;

        std::string xrDeviceName, xrDeviceModel;
        float refreshRate = 0;
        float fieldOfView = 0;
        Point playAreaDimension, trackedAreaDimension;
        std::vector<Point> playAreaGeometry, trackedAreaGeometry;
        float renderScale = 0;
        float aspectRatio = -1;
        float userDeviceIpd = 0;
        int32_t mirrorMode = -1;
        int32_t stereoRenderingMode = -1;
    };
} // namespace KolviEngine::Analytics
