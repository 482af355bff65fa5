/*
 * Collects facts about the system, application build, hardware and graphics device and writes them
 * as two JSON events. The PlatformInfo functions each query an engine or shell service and fall
 * back to an empty string, zero or a fixed text when it has no answer. DeviceInfoEvent gathers in
 * two stages: its default constructor takes the identity fields and hashes them, and Fill adds the
 * rest. XRDeviceInfoEvent gathers everything in its constructor. In both, WriteFields runs last,
 * puts the base event's fields first and leaves out certain values that are still neutral.
 */
#include "Modules/KolviAnalytics/CoreStats/DeviceInfoEvent.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineVersion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfoPlatform.h"

#include <algorithm>
#include <cstdio>
#include <sys/utsname.h>

namespace KolviEngine::Analytics
{
    // The texts are the values reported as app_install_mode, so changing one changes the event's
    // data. A kind without a case gives an empty string, never null.
    const char* InstallModeText(InstallerKind kind)
    {
        switch (kind)
        {
        case InstallerKind::kStore:
            return "store";
        case InstallerKind::kDevelopmentRelease:
            return "dev_release";
        case InstallerKind::kAdhoc:
            return "adhoc";
        case InstallerKind::kEnterprise:
            return "enterprise";
        case InstallerKind::kEditor:
            return "editor";
        default:
            return "";
        }
    }

    namespace PlatformInfo
    {
        std::string OperatingSystem()
        {
            return std::string(SystemInfo::GetOperatingSystem().c_str());
        }

        std::string ApplicationVersion()
        {
            std::string version;
            // The player settings are consulted only when the shell reports failure; if they are
            // missing as well, the version is empty.
            if (ShellServices::Get().ApplicationVersion(version))
                return version;
            PlayerSettings* settings = GetPlayerSettingsOrNull();
            return settings ? std::string(settings->GetBundleVersion().c_str()) : std::string();
        }

        std::string ApplicationIdentifier()
        {
            // An empty identifier is asked for once more.
            ShellServices& shell = ShellServices::Get();
            std::string first = shell.ApplicationIdentifier();
            return first.empty() ? shell.ApplicationIdentifier() : first;
        }

        std::string InstallMode()
        {
            // The shell's number is cast without a range check; one that matches no case ends in
            // the default branch of InstallModeText and becomes "".
            return InstallModeText(InstallerKind(ShellServices::Get().InstallMode()));
        }

        std::string InstallStore()
        {
            return ShellServices::Get().InstallerName();
        }

        std::string Language()
        {
            return LanguageCode(ShellServices::Get().SystemLanguage());
        }

        bool ArPluginLoaded()
        {
            // The match is case-sensitive and may sit anywhere in the name, so "UnityARKit" counts
            // and "arkit" does not.
            for (const std::string& name : ShellServices::Get().PluginNames())
                if (name.find("ARKit") != std::string::npos)
                    return true;
            return false;
        }
        std::string EngineVersion()
        {
            return GetEngineVersion();
        }

        bool DebugBuild()
        {
            BuildSettings* settings = GetBuildSettingsOrNull();
            return settings != nullptr && settings->isDebugBuild;
        }

        std::string DeviceModel()
        {
            const char* model = SystemInfo::GetDeviceModel();
            // Building a std::string from a null pointer is undefined, so null has to become ""
            // here; DeviceName does the same.
            return model ? model : "";
        }

        std::string DeviceName()
        {
            const char* name = SystemInfo::GetDeviceName();
            return name ? name : "";
        }

        std::string Cpu()
        {
            struct utsname u;
            // Both a failed call and an empty machine field give "UNKNOWN", so the event's cpu
            // text is never empty. On success the field is copied into the returned string before
            // u goes out of scope.
            if (uname(&u) != 0 || u.machine[0] == '\0')
                return "UNKNOWN";
            return u.machine;
        }

        uint32_t CpuCount()
        {
            // Clamping comes before the cast: -1 would otherwise turn into 4294967295. RamMB
            // follows the same pattern.
            return uint32_t(std::max(0, SystemInfo::GetProcessorCount()));
        }

        uint32_t RamMB()
        {
            return uint32_t(std::max(0, SystemInfo::GetPhysicalMemoryMB()));
        }

        std::string ScreenText()
        {
            ScreenManager* screen = GetScreenManagerPtr();
            if (screen == nullptr)
                return "0 x 0";
            const Resolution r = screen->GetCurrentResolution();
            // Two 32-bit numbers need at most 10 digits each; with " x " and the terminator that
            // is 24 bytes, so 48 leaves room.
            char text[48];
            std::snprintf(text, sizeof(text), "%u x %u", unsigned(r.width), unsigned(r.height));
            return text;
        }

        // Reports the screen manager's width and height, whereas ScreenText reports its current
        // resolution, so the two texts can differ. Without a manager both give "0 x 0".
        std::string AppResolutionText()
        {
            ScreenManager* screen = GetScreenManagerPtr();
            char text[48];
            std::snprintf(text, sizeof(text), "%u x %u", screen ? unsigned(screen->GetWidth()) : 0u,
                          screen ? unsigned(screen->GetHeight()) : 0u);
            return text;
        }

        uint32_t Dpi()
        {
            ScreenManager* screen = GetScreenManagerPtr();
            // A negative float converted to an unsigned type is undefined, hence the clamp first.
            // The fraction is cut off: 326.7 becomes 326.
            return screen ? uint32_t(std::max(0.0f, screen->GetDPI())) : 0u;
        }

        // Cuts the first occurrence of the driver text together with the one character before it.
        // For version "4.1 ABC" and driver "ABC", at is 4 and erase(3, 4) leaves "4.1". Text after
        // the driver part would stay.
        std::string GetGfxVersion(const std::string& version, const std::string& driver)
        {
            if (driver.empty())
                return version;
            const size_t at = version.find(driver);
            // The driver text must leave at least one character of version besides the separator.
            // At position 0 there is no separator to remove, and at 1 nothing would remain in
            // front, so the version is returned whole.
            if (at == std::string::npos || at < 2)
                return version;
            std::string out = version;
            out.erase(at - 1, driver.size() + 1);
            return out;
        }

        const char* LanguageCode(int32_t language)
        {
            // The position is the language number: 0 is "af", 10 is "en", 41 is "zh-hant".
            // Inserting or reordering entries would shift the codes of all later languages. The
            // pointers returned refer to string literals and stay valid for the whole run.
            static const char* const kCodes[] = {
                "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo",      "fi",
                "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no",      "pl",
                "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant"};
            if (language < 0 || language >= int32_t(sizeof(kCodes) / sizeof(kCodes[0])))
                return "";
            return kCodes[language];
        }

        uint32_t GetSensorFlags(const std::string& deviceModel)
        {
            ShellServices& shell = ShellServices::Get();
            // Bits 1, 2 and 7 are set on every device, giving 134 as the lowest result. An iPhone
            // with a gyroscope and multiple touch but no force touch adds 1, 16 and 32, which
            // makes 183.
            uint32_t flags = (1u << 1) | (1u << 2) | (1u << 7);
            if (shell.GyroscopeAvailable())
                flags |= 1u << 0;
            if (shell.MultipleTouchEnabled())
                flags |= 1u << 4;
            // Only the prefix is compared, so "iPhone14,2" matches. A model shorter than six
            // characters, or an empty one, simply compares unequal.
            if (deviceModel.compare(0, 6, "iPhone") == 0)
                flags |= 1u << 5;
            if (shell.ForceTouchAvailable())
                flags |= 1u << 6;
            return flags;
        }

        uint32_t GetPlatformFlags(const GraphicsCaps& caps)
        {
            // The fixed part is 0xC0000840; with both capability bits the result is 0xC3000840.
            // The constants must be unsigned because bit 31 does not fit a signed int.
            uint32_t flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
            if (caps.isTileBased)
                flags |= 1u << 24;
            if (caps.hasHiddenSurfaceRemoval)
                flags |= 1u << 25;
            return flags;
        }

        namespace
        {
            // Turns a table into a bit set, where the index in the table is the bit number. A
            // negative entry sets its bit unconditionally, 0 leaves it clear, and a positive one
            // is a format number put to the capabilities for the given usage. The array reference
            // makes the compiler reject a table of any size other than ten.
            uint32_t FormatBits(const GraphicsCaps& caps, int usage, const int32_t (&formats)[10])
            {
                uint32_t flags = 0;
                for (int bit = 0; bit < 10; ++bit)
                    if (formats[bit] < 0 ||
                        (formats[bit] > 0 && caps.IsFormatSupported(GraphicsFormat(formats[bit]), usage)))
                        flags |= 1u << bit;
                return flags;
            }
        } // namespace

        uint32_t GetTextureFormatFlags(const GraphicsCaps& caps)
        {
            // By bit: the format asked for sampling; -1 always set.
            static const int32_t kFormats[10] = {-1, 101, 113, 118, -1, 124, 136, 52, 48, 49};
            // Bits 0 and 4 are there whatever the device supports, so the result is at least 17.
            // If only formats 101 (bit 1) and 52 (bit 7) are supported, it is 17 + 2 + 128 = 147.
            return FormatBits(caps, kUsageSample, kFormats);
        }

        uint32_t GetRenderTextureFormatFlags(const GraphicsCaps& caps)
        {
            // By bit: the format asked for rendering; -1 always set, 0 not a format bit.
            static const int32_t kFormats[10] = {-1, 142, 143, 48, 52, 75, 49, 46, 0, 0};
            uint32_t flags = FormatBits(caps, kUsageRender, kFormats);
            // Bit 8 has a 0 in the table because it depends on this separate capability and not on
            // a format query. Bit 9 has a 0 too and is set nowhere, so it stays clear.
            if (caps.renderFormat29Allowed)
                flags |= 1u << 8;
            return flags;
        }

        uint32_t GetGfxFlags(const GraphicsCaps& caps, bool instancing, int32_t singlePassStereo)
        {
            // The unconditional bits 0, 4, 11, 14 and 18 make 0x44811, and the calls below only
            // add to it.
            uint32_t flags = (1u << 0) | (1u << 4) | (1u << 11) | (1u << 14) | (1u << 18);
            // Takes the bit number first and the condition second. The order of the calls is free,
            // but the numbers are the meaning of the reported value and must not be renumbered.
            // Bit 1 needs npotSupport to be exactly 2, bit 21 is inverted (set when reverse Z is
            // not used), and bit 22 needs both the capability and a stereo mode other than 0.
            auto set = [&flags](int bit, bool on)
            {
                if (on)
                    flags |= 1u << bit;
            };
            set(1, caps.npotSupport == 2);
            set(2, (caps.shaderCaps & (1u << 14)) != 0);
            set(3, instancing);
            set(5, caps.supports3DTextures);
            set(6, caps.hasRenderTo3DTextures);
            set(7, caps.hasNativeShadowMaps);
            set(8, caps.hasDepthTextures);
            set(9, caps.maxRandomWriteTargets != 0);
            set(10, caps.hasSRGBTextures);
            set(12, caps.hasMSAA);
            set(13, caps.hasGPUFences);
            set(15, caps.activeTier == 2);
            set(16, (caps.shaderCaps & (1u << 10)) != 0);
            set(17, (caps.shaderCaps & (1u << 13)) != 0);
            set(19, caps.supportsAsyncGPUReadback);
            set(20, caps.supportsLinearRendering);
            set(21, !caps.usesReverseZ);
            set(22, caps.supportsInstancedStereo && singlePassStereo != 0);
            return flags;
        }

        // An inactive device is treated like a missing one, so callers need a single null check.
        // The null test has to precede GetActive.
        IVRDevice* ActiveVRDevice()
        {
            IVRDevice* device = XRService::Get().Device();
            return device != nullptr && device->GetActive() ? device : nullptr;
        }

        std::string VrDeviceName()
        {
            IVRDevice* device = ActiveVRDevice();
            return device != nullptr ? device->GetDeviceName() : std::string();
        }

        std::string VrDeviceModel()
        {
            IVRDevice* device = ActiveVRDevice();
            return device != nullptr ? device->GetDeviceModel() : std::string();
        }

        uint32_t GfxApi()
        {
            // The device is fetched only after HasGfxDevice confirms there is one; Fill guards its
            // stereo query in the same way.
            return HasGfxDevice() ? uint32_t(GetGfxDevice().GetRenderer()) : 0u;
        }
    } // namespace PlatformInfo

    // Collects only what the hash needs, plus the AR plug-in flag, so the hash can be read before
    // the longer work in Fill.
    DeviceInfoEvent::DeviceInfoEvent() : BaseAnalyticsEvent("deviceInfo", kEventFlagSaveContainer)
    {
        osVersion = PlatformInfo::OperatingSystem();
        appVersion = PlatformInfo::ApplicationVersion();
        engineVersion = PlatformInfo::EngineVersion();
        debugBuild = PlatformInfo::DebugBuild();
        vrDeviceName = PlatformInfo::VrDeviceName();
        vrDeviceModel = PlatformInfo::VrDeviceModel();
        arPluginLoaded = PlatformInfo::ArPluginLoaded();
        // Must come after the identity assignments above, since Identity reads the members;
        // hashing earlier would cover empty values. arPluginLoaded is not part of the identity, so
        // a change in it alone leaves the hash as it was.
        deviceInfoHash = DeviceInfoHash(Identity());
    }

    // Collects nothing, so the remaining members, the hash included, keep their defaults.
    // WriteFields recognises this form by a non-empty adsId, so an empty id would produce the long
    // form instead.
    DeviceInfoEvent::DeviceInfoEvent(const std::string& id, bool tracking)
        : BaseAnalyticsEvent("deviceInfo", kEventFlagSaveContainer), adsId(id), adsTracking(tracking)
    {
    }

    // Copies the six members as they are now. deviceInfoHash is computed once in the default
    // constructor and does not follow later changes to them. Adding a member here changes what the
    // hash covers.
    DeviceIdentity DeviceInfoEvent::Identity() const
    {
        DeviceIdentity identity;
        identity.osVersion = osVersion;
        identity.appVersion = appVersion;
        identity.engineVersion = engineVersion;
        identity.debugBuild = debugBuild;
        identity.vrDeviceName = vrDeviceName;
        identity.vrDeviceModel = vrDeviceModel;
        return identity;
    }

    // Does not touch the identity fields or the hash, so it can follow the default constructor
    // without making the hash stale. It replaces values instead of appending to them, so a second
    // call refreshes the fields.
    void DeviceInfoEvent::Fill()
    {
        // Without build settings the two lists and the build version keep their earlier contents,
        // which are empty on a new event. WriteFields then omits the lists but still writes
        // app_build_ver as an empty text.
        if (BuildSettings* build = GetBuildSettingsOrNull())
        {
            vrDevices = build->enabledVRDevices;
            buildTags = build->m_BuildTags;
            appBuildVersion = build->m_Version.c_str();
        }
        model = PlatformInfo::DeviceModel();
        deviceName = PlatformInfo::DeviceName();
        cpu = PlatformInfo::Cpu();
        cpuCount = PlatformInfo::CpuCount();
        ram = PlatformInfo::RamMB();
        screen = PlatformInfo::ScreenText();
        appResolution = PlatformInfo::AppResolutionText();
        dpi = PlatformInfo::Dpi();
        lang = PlatformInfo::Language();
        // Needs model from above: with an empty model the iPhone bit would be missing.
        sensors = PlatformInfo::GetSensorFlags(model);
        const GraphicsCaps& caps = GetGraphicsCaps();
        flags = PlatformInfo::GetPlatformFlags(caps);
        appName = PlatformInfo::ApplicationIdentifier();
        appInstallMode = PlatformInfo::InstallMode();
        appInstallStore = PlatformInfo::InstallStore();
        gfxDeviceId = caps.deviceID;
        gfxDeviceVendorId = caps.vendorID;
        gfxName = caps.rendererString.c_str();
        gfxVendor = caps.vendorString.c_str();
        gfxDriver = caps.driverVersionString.c_str();
        // Relies on gfxDriver having been assigned on the line before; an empty driver would leave
        // the version text uncut.
        gfxVersion = PlatformInfo::GetGfxVersion(caps.fixedVersionString.c_str(), gfxDriver);
        vram = uint32_t(std::max(0.0f, caps.videoMemoryMB));
        gfxShader = uint32_t(GetGraphicsShaderLevel(caps.shaderCaps));
        gfxApi = PlatformInfo::GfxApi();
        gfxTex = PlatformInfo::GetTextureFormatFlags(caps);
        gfxRt = PlatformInfo::GetRenderTextureFormatFlags(caps);
        // Without a graphics device the stereo mode is passed as 0, which keeps bit 22 clear. The
        // other bits still come from the capabilities and the instancing query.
        gfxFlags = PlatformInfo::GetGfxFlags(caps, SupportsInstancing(),
                                             HasGfxDevice() ? GetGfxDevice().GetSinglePassStereo() : 0);
        maxTextureSize = caps.maxTextureSize;
        copyTextureSupport = caps.copyTextureSupport;
        maxCubemapSize = caps.maxCubemapSize;
        renderTargetCount = caps.maxRenderTargets;
    }

    void DeviceInfoEvent::WriteFields(JSONWrite& writer)
    {
        BaseAnalyticsEvent::WriteFields(writer);
        // Copies the value into a local core::string for Transfer, with the length given
        // explicitly instead of found by a terminator. The strings held by the event are not
        // altered by writing.
        auto text = [&writer](const std::string& value, const char* key)
        {
            core::string v(value.c_str(), value.size());
            writer.Transfer(v, key);
        };
        // The advertising form ends here with the base fields and two keys, so no device data goes
        // out along with the identifier.
        if (!adsId.empty())
        {
            text(adsId, "adsid");
            writer.Transfer(adsTracking, "ads_tracking");
            return;
        }
        text(osVersion, "os_ver");
        text(appVersion, "app_ver");
        writer.Transfer(debugBuild, "debug_build");
        // For the optional keys, absence stands for the neutral value: an empty name or list, or
        // false for ar_plugin_loaded. Keys without a condition are written even when empty or 0,
        // so a reader must tell a missing key from an empty one.
        if (!vrDeviceName.empty())
            text(vrDeviceName, "vr_device_name");
        if (!vrDeviceModel.empty())
            text(vrDeviceModel, "vr_device_model");
        if (!vrDevices.empty())
            writer.Transfer(vrDevices, "vr_devices");
        if (!buildTags.empty())
            writer.Transfer(buildTags, "build_tags");
        if (arPluginLoaded)
            writer.Transfer(arPluginLoaded, "ar_plugin_loaded");
        writer.Transfer(deviceInfoHash, "device_info_hash");
        text(model, "model");
        text(deviceName, "device_name");
        text(cpu, "cpu");
        writer.Transfer(cpuCount, "cpu_count");
        writer.Transfer(cpuFreq, "cpu_freq");
        writer.Transfer(ram, "ram");
        writer.Transfer(vram, "vram");
        text(screen, "screen");
        text(appResolution, "app_resolution");
        writer.Transfer(dpi, "dpi");
        text(lang, "lang");
        writer.Transfer(sensors, "sensors");
        writer.Transfer(flags, "flags");
        text(appName, "app_name");
        text(appInstallMode, "app_install_mode");
        text(appInstallStore, "app_install_store");
        text(appBuildVersion, "app_build_ver");
        // 0 means that no scale is known, so the key is left out; false does the same for the next
        // key.
        if (uiScale != 0)
            writer.Transfer(uiScale, "ui_scale");
        if (win8UiScaling)
            writer.Transfer(win8UiScaling, "win8_ui_scaling");
        writer.Transfer(gfxDeviceId, "gfx_device_id");
        writer.Transfer(gfxDeviceVendorId, "gfx_device_vendor_id");
        text(gfxName, "gfx_name");
        text(gfxVendor, "gfx_vendor");
        text(gfxVersion, "gfx_ver");
        text(gfxDriver, "gfx_driver");
        writer.Transfer(gfxShader, "gfx_shader");
        writer.Transfer(gfxApi, "gfx_api");
        writer.Transfer(gfxTex, "gfx_tex");
        writer.Transfer(gfxRt, "gfx_rt");
        writer.Transfer(gfxFlags, "gfx_flags");
        writer.Transfer(maxTextureSize, "max_texture_size");
        writer.Transfer(copyTextureSupport, "copy_texture_support");
        writer.Transfer(maxCubemapSize, "max_cubemap_size");
        writer.Transfer(renderTargetCount, "render_target_count");
    }

    XRDeviceInfoEvent::XRDeviceInfoEvent() : BaseAnalyticsEvent("xrDeviceInfo", kEventFlagSaveContainer)
    {
        // Name, model, refresh rate, eye distance and stereo mode only from an active device;
        // the rest from any device there is.
        if (IVRDevice* active = PlatformInfo::ActiveVRDevice())
        {
            xrDeviceName = active->GetDeviceName();
            xrDeviceModel = active->GetDeviceModel();
            refreshRate = active->GetRefreshRate();
            userDeviceIpd = active->GetUserDeviceIPD();
            stereoRenderingMode = active->GetStereoRenderingMode();
        }
        // Asks for the device again without the active condition. An inactive device therefore
        // reports its field of view and areas, while name, model and refresh rate stay neutral.
        IVRDevice* device = XRService::Get().Device();
        // Leaving early keeps the member defaults, which are exactly the values WriteFields skips,
        // so the event then carries only the base fields.
        if (device == nullptr)
            return;
        auto point = [](const Vector3f& v) { return Point{v.x, v.y, v.z}; };
        fieldOfView = device->GetFieldOfView();
        aspectRatio = device->GetAspectRatio();
        mirrorMode = device->GetMirrorMode();
        renderScale = device->GetRenderScale();
        playAreaDimension = point(device->GetPlayAreaDimensions());
        trackedAreaDimension = point(device->GetTrackedAreaDimensions());
        std::vector<Vector3f> outline;
        // The outline is used only when the call reports success; otherwise the geometry stays
        // empty and its key is not written.
        if (device->GetPlayAreaGeometry(outline))
            for (const Vector3f& v : outline)
                playAreaGeometry.push_back(point(v));
        // The vector is reused, so it is emptied first to keep play-area points out of the
        // tracked-area query.
        outline.clear();
        if (device->GetTrackedAreaGeometry(outline))
            for (const Vector3f& v : outline)
                trackedAreaGeometry.push_back(point(v));
    }

    // Each optional key is compared with the neutral value of its own member, and these differ: 0
    // for most numbers, -1 for the aspect ratio and the two modes. Changing a default in the class
    // means changing the matching condition here.
    void XRDeviceInfoEvent::WriteFields(JSONWrite& writer)
    {
        BaseAnalyticsEvent::WriteFields(writer);
        auto text = [&writer](const std::string& value, const char* key)
        {
            core::string v(value.c_str(), value.size());
            writer.Transfer(v, key);
        };
        // Takes the point by value, so Transfer works on a copy. Every BeginObject needs its
        // EndObject, or later keys would end up inside the nested object.
        auto point = [&writer](Point p, const char* key)
        {
            writer.BeginObject(key);
            writer.Transfer(p.x, "x");
            writer.Transfer(p.y, "y");
            writer.Transfer(p.z, "z");
            writer.EndObject();
        };
        // A point is left out only when all three parts are 0; an area of (0, 0, 2.5) is written.
        auto isZero = [](const Point& p) { return p.x == 0 && p.y == 0 && p.z == 0; };
        auto points = [&writer](std::vector<Point>& list, const char* key)
        {
            // The points are turned back into Vector3f so that the whole list goes out in one
            // Transfer under a single key, in its original order.
            std::vector<Vector3f> values;
            for (const Point& p : list)
                values.push_back(Vector3f(p.x, p.y, p.z));
            writer.Transfer(values, key);
        };
        if (!xrDeviceName.empty())
            text(xrDeviceName, "xr_device_name");
        if (!xrDeviceModel.empty())
            text(xrDeviceModel, "xr_device_model");
        if (refreshRate != 0)
            writer.Transfer(refreshRate, "vr_refresh_rate");
        if (!isZero(playAreaDimension))
            point(playAreaDimension, "vr_play_area_dimension");
        if (!isZero(trackedAreaDimension))
            point(trackedAreaDimension, "vr_tracked_area_dimension");
        if (!playAreaGeometry.empty())
            points(playAreaGeometry, "vr_play_area_geometry");
        if (!trackedAreaGeometry.empty())
            points(trackedAreaGeometry, "vr_tracked_area_geometry");
        if (renderScale != 0)
            writer.Transfer(renderScale, "vr_render_scale");
        // The default is -1, so a ratio of 0 reported by a device is still written, unlike a
        // render scale or field of view of 0.
        if (aspectRatio >= 0)
            writer.Transfer(aspectRatio, "vr_aspectratio");
        if (fieldOfView != 0)
            writer.Transfer(fieldOfView, "vr_field_of_view");
        if (userDeviceIpd != 0)
            writer.Transfer(userDeviceIpd, "vr_user_device_ipd");
        // Mode 0 is a real value and gets written; only -1 stands for no mode. The same holds for
        // the stereo rendering mode.
        if (mirrorMode != -1)
            writer.Transfer(mirrorMode, "vr_device_mirror_mode");
        if (stereoRenderingMode != -1)
            writer.Transfer(stereoRenderingMode, "stereo_rendering_mode");
    }
} // namespace KolviEngine::Analytics
