#include "Runtime/Player/GfxDeviceStartup.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Threads/Thread.h"

#include <strings.h>
#include <thread>

namespace
{
    struct GfxSyncPointName
    {
        const char* name;
        GfxFrameSyncPoint point;
    };
    const GfxSyncPointName kGfxSyncPointNames[] = {{"end-of-frame", kGfxSyncEndOfFrame},
                                                   {"after-script-update", kGfxSyncAfterScriptUpdate},
                                                   {"after-script-late-update", kGfxSyncAfterScriptLateUpdate},
                                                   {"wait-for-present", kGfxSyncWaitForPresent}};

    bool GfxBootOption(const char* key)
    {
        return GetBootConfigBool(GetBootConfig(), key, false);
    }

    int GfxProcessorCount()
    {
        // The device's logical processors as the shell knows them; without a shell the host's.
        const int shell = ShellServices::Get().ProcessorCount();
        return shell > 0 ? shell : static_cast<int>(std::thread::hardware_concurrency());
    }

    void SyncAfterScriptUpdate()
    {
        OnFrameSyncPoint(kGfxSyncAfterScriptUpdate);
    }

    void SyncAfterScriptLateUpdate()
    {
        OnFrameSyncPoint(kGfxSyncAfterScriptLateUpdate);
    }
} // namespace

GfxThreadingMode GetGfxThreadingModeFromOptions()
{
    if (GfxBootOption("force-gfx-direct"))
        return kGfxThreadingModeDirectDevice;
    if (GfxBootOption("force-gfx-st"))
        return kGfxThreadingModeUnthreadedClient;
    if (GfxBootOption("force-gfx-mt"))
        return kGfxThreadingModeThreadedClient;
    if (!IsInteractiveSession())
        return kGfxThreadingModeUnthreadedClient;
    if (GfxBootOption("gfx-disable-mt-rendering"))
        return kGfxThreadingModeDirectDevice;
    // Two processors are enough: there the threaded client's frames take as long as the direct
    // device's and cost the main thread less than two thirds of its time.
    return GfxProcessorCount() < kGfxThreadedClientMinimumProcessors ? kGfxThreadingModeDirectDevice
                                                                     : kGfxThreadingModeThreadedClient;
}

GfxDevice* InitializeGfxDevice(int renderingAPI, const GfxDeviceOptions& options)
{
    SetGfxThreadingMode(GetGfxThreadingModeFromOptions());
    GlobalCallbacks::Get().beforeGraphicsDeviceCreation.Invoke();
    // A renderer whose back end cannot be made ends the start-up here: the shell says so and
    // quits, where a Null device standing in would run a player that shows nothing.
    const GfxDeviceRenderer renderer = RendererFromRenderingAPI(renderingAPI);
    GfxDevice* device = CreateGfxDeviceWithMode(renderer, 0, options);
    if (device == nullptr)
        return nullptr;
    InitFrameSyncPoint(*device);
    SetGfxDevice(device);
    if (GetGfxThreadingMode() == kGfxThreadingModeDirectDevice)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    }
    // The engine's shared vertex formats hand out declarations of the device: they resolve
    // once it exists and are emptied before it goes.
    ResolveStaticVertexFormats();
    CallbackArray& beforeDestroyed = GetGfxDeviceCallbacks().beforeDeviceDestroyed;
    if (!beforeDestroyed.IsRegistered(&ClearStaticVertexFormats))
        beforeDestroyed.Register(&ClearStaticVertexFormats);
    // Its last step (the deferred flags) raises graphicsCapsInitialized for the listeners.
    DeviceShadersService::Get().FinishGraphicsCaps();
    RenderTargetsService::Get().AfterDeviceCreated(*device);
    PlayerLoop::SetStepFunction("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", &SyncAfterScriptUpdate);
    PlayerLoop::SetStepFunction("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate", &SyncAfterScriptLateUpdate);
    LogPrintf("GfxDevice: renderer %s (%d), threading mode %d\n", GetGfxDeviceTypeName(device->GetRenderer()),
              static_cast<int>(device->GetRenderer()), static_cast<int>(GetGfxThreadingMode()));
    ShellServices::Get().GraphicsInitialized();
    return device;
}

void InitFrameSyncPoint(GfxDevice& device)
{
    int point = device.GetDefaultFrameSyncPoint();
    if (const char* value = GetBootConfig().GetValue("gfx-jobs-sync"))
        for (const GfxSyncPointName& entry : kGfxSyncPointNames)
            if (strcasecmp(value, entry.name) == 0)
                point = entry.point;
    device.SetFrameSyncPoint(point);
}

bool InitializeEngineGraphics()
{
    if (!HasGfxDevice())
    {
        LogPrintf("InitializeEngineGraphics: no graphics device\n");
        return false;
    }
    GetBuiltinResourceManager().InitializeResources();
    return true;
}

const char* CheckGraphicsCapabilities()
{
    static core::string s_Error;
    const GfxDevice* real = GetRealGfxDeviceAlt();
    const int renderer = real != nullptr ? int(real->GetRenderer()) : int(kGfxRendererNull);
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    const bool linear = settings != nullptr && settings->GetActiveColorSpace() == 1;
    s_Error = GetGraphicsRequirementsError(GetGraphicsCaps(), renderer, linear);
    return s_Error.c_str();
}

namespace
{
    // Plug-in events queued for the render thread run in the device's command order: a
    // client records them for its worker, a direct device runs them at once. Without a
    // device there is no render thread to run them on.
    class DevicePluginMarkers : public PluginRenderThreadService
    {
      public:
        void InsertCustomMarker(KolviRenderingEvent callback, int32_t eventId, void* data) override
        {
            if (HasGfxDevice())
                GetGfxDevice().IssuePluginEventAndData(callback, eventId, data);
        }
    };
    DevicePluginMarkers s_DevicePluginMarkers;

    class LoadedPluginExtensions : public PluginExtensionService
    {
      public:
        bool AnyPluginAnswers(int queryId) override { return PluginInterface::QueryExtensions(queryId, 1); }
    };
    LoadedPluginExtensions s_LoadedPluginExtensions;

    class QualityFrameTiming : public FrameTimingSettingsService
    {
      public:
        int VSyncCount() override { return GetActiveQualityVSyncCount(); }
    };
    QualityFrameTiming s_QualityFrameTiming;

    class QualityAsyncUploads : public AsyncUploadSettingsService
    {
      public:
        bool CurrentSettings(AsyncUploadSettings& settings, int& timeSliceMs) override
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            if (quality == nullptr)
                return false;
            const QualitySetting& current = quality->GetCurrent();
            settings.bufferSizeMB = current.asyncUploadBufferSize;
            settings.persistentBuffer = current.asyncUploadPersistentBuffer;
            timeSliceMs = current.asyncUploadTimeSlice;
            return true;
        }
    };
    QualityAsyncUploads s_QualityAsyncUploads;
} // namespace

void InstallGfxDeviceServiceHooks()
{
    PluginRenderThreadService::Set(&s_DevicePluginMarkers);
    PluginExtensionService::Set(&s_LoadedPluginExtensions);
    FrameTimingSettingsService::Set(&s_QualityFrameTiming);
    AsyncUploadSettingsService::Set(&s_QualityAsyncUploads);
}
