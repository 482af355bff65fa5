#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include <cstdlib>
#include <strings.h>
#include <thread>

namespace
{
    GfxThreadingMode s_ThreadingMode = kGfxThreadingModeDirectDevice;
    GfxDeviceBackEnds s_BackEnds;
    GfxDeviceStartupHooks s_StartupHooks;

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

    bool IsGfxClientMode(GfxThreadingMode mode)
    {
        return mode >= kGfxThreadingModeUnthreadedClient && mode <= kGfxThreadingModeThreadedNativeJobs;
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

GfxThreadingMode GetGfxThreadingMode()
{
    return s_ThreadingMode;
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_ThreadingMode = mode;
}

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
    return GfxProcessorCount() < 2 ? kGfxThreadingModeDirectDevice : kGfxThreadingModeThreadedClient;
}

GfxThreadingMode AdjustGfxThreadingMode(GfxThreadingMode mode, GfxDeviceRenderer renderer)
{
    if (mode == kGfxThreadingModeThreadedLegacyJobs && renderer == kGfxRendererSwitch)
    {
        LogPrintf("Your project uses PlayerSettings.graphicsJobMode=GraphicsJobsMode.Legacy(1).\n");
        LogPrintf("Legacy Graphics Jobs are not supported on %s. Reverting to Native Graphics Jobs instead.\n",
                  GetGfxDeviceTypeName(renderer));
        mode = kGfxThreadingModeThreadedNativeJobs;
    }
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x) &&
        mode >= kGfxThreadingModeThreadedLegacyJobs && mode <= kGfxThreadingModeDirectWithNativeJobs)
        mode = kGfxThreadingModeThreadedClient;
    if (mode == kGfxThreadingModeThreadedNativeJobs)
    {
        switch (renderer)
        {
        case kGfxRendererPS4:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch:
        case kGfxRendererXboxOneD3D12:
            mode = kGfxThreadingModeThreadedNativeJobs;
            break;
        default:
            mode = kGfxThreadingModeThreadedLegacyJobs;
            break;
        }
    }
    switch (renderer)
    {
    case kGfxRendererD3D11:
    case kGfxRendererNull:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererMetal:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    case kGfxRendererSwitch:
    case kGfxRendererXboxOneD3D12:
        return mode;
    default:
        return kGfxThreadingModeDirectDevice;
    }
}

GfxDeviceRenderer RendererFromRenderingAPI(int api)
{
    switch (api)
    {
    case 2:
        return kGfxRendererOpenGLES20;
    case 3:
        return kGfxRendererOpenGLES3x;
    case 4:
        return kGfxRendererMetal;
    default:
        return kGfxRendererNull;
    }
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, const GfxDeviceOptions& options)
{
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        return s_BackEnds.createGLES != nullptr ? s_BackEnds.createGLES(renderer, options) : nullptr;
    case kGfxRendererMetal:
        return s_BackEnds.createMetal != nullptr ? s_BackEnds.createMetal(options) : nullptr;
    case kGfxRendererNull:
        return KOLVI_NEW(GfxDeviceNull, kMemGfxDevice)(kMemGfxDevice);
    default:
        return nullptr;
    }
}

GfxDevice* CreateGfxDeviceForMode(GfxDeviceRenderer renderer, uint32_t clientFlags, const GfxDeviceOptions& options)
{
    GfxThreadingMode mode = GetGfxThreadingMode();
    if (!IsGfxClientMode(mode))
    {
        GfxDevice* real = CreateRealGfxDevice(renderer, options);
        SetRealGfxDevice(real);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        return real;
    }
    const bool threaded = mode != kGfxThreadingModeUnthreadedClient;
    LogPrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, clientFlags);
    GfxDevice* real = CreateRealGfxDevice(renderer, options);
    if (real == nullptr)
    {
        KOLVI_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->AdoptRealDevice(real);
    SetRealGfxDevice(real);
    if (threaded)
        client->GetWorker()->StartThread();
    client->AcquireThreadOwnership();
    if (real->IsThreadable())
        static_cast<GfxThreadableDevice*>(real)->FinishThreadedInitialization(false);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* CreateGfxDeviceWithMode(GfxDeviceRenderer renderer, uint32_t clientFlags, const GfxDeviceOptions& options)
{
    const GfxThreadingMode previous = GetGfxThreadingMode();
    SetGfxThreadingMode(AdjustGfxThreadingMode(previous, renderer));
    GfxDevice* device = CreateGfxDeviceForMode(renderer, clientFlags, options);
    if (device == nullptr)
        SetGfxThreadingMode(previous);
    return device;
}

GfxDevice* InitializeGfxDevice(int renderingAPI, const GfxDeviceOptions& options)
{
    SetGfxThreadingMode(GetGfxThreadingModeFromOptions());
    GlobalCallbacks::Get().beforeGraphicsDeviceCreation.Invoke();
    GfxDeviceRenderer renderer = RendererFromRenderingAPI(renderingAPI);
    GfxDevice* device = CreateGfxDeviceWithMode(renderer, 0, options);
    if (device == nullptr && renderer != kGfxRendererNull)
    {
        LogPrintf("GfxDevice: the %s device could not be created; using the Null device\n",
                  GetGfxDeviceTypeName(renderer));
        renderer = kGfxRendererNull;
        device = CreateGfxDeviceWithMode(renderer, 0, options);
    }
    if (device == nullptr)
        return nullptr;
    InitFrameSyncPoint(*device);
    SetGfxDevice(device);
    if (GetGfxThreadingMode() == kGfxThreadingModeDirectDevice)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    }
    if (s_StartupHooks.finishGraphicsCaps != nullptr)
        s_StartupHooks.finishGraphicsCaps();
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
    if (s_StartupHooks.afterDeviceCreated != nullptr)
        s_StartupHooks.afterDeviceCreated(*device);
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

void OnFrameSyncPoint(int point)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    if (point != kGfxSyncForce && point != device->GetFrameSyncPoint())
        return;
    device->FinishPendingGeometryJobs();
    RunEndOfFrameProcessing(*device);
}

void RunEndOfFrameProcessing(GfxDevice& device)
{
    if (s_StartupHooks.releasePendingGeometryBuffers != nullptr)
        s_StartupHooks.releasePendingGeometryBuffers();
    GeometryJobTable::EndFrame(device);
    device.ProcessEndOfFrameTasks();
    GeometryJobTable::SetFrameFence(device);
    if (s_StartupHooks.updateGpuFences != nullptr)
        s_StartupHooks.updateGpuFences(device);
}

void FinishGeometryJobsOnGfxDevice()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->FinishPendingGeometryJobs();
}

GfxDeviceCallbacks& GetGfxDeviceCallbacks()
{
    static GfxDeviceCallbacks s_Callbacks;
    return s_Callbacks;
}

void ReloadGfxResources(uint32_t flags)
{
    if ((flags & kGfxReloadTextures) && s_StartupHooks.reloadTextures != nullptr)
        s_StartupHooks.reloadTextures();
    if (flags & kGfxReloadTextures)
        GetGfxDeviceCallbacks().texturesReloaded.Invoke();
    if (flags & kGfxReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & kGfxReloadRenderTextures) && s_StartupHooks.reloadRenderTextures != nullptr)
        s_StartupHooks.reloadRenderTextures();
}

void SetGfxDeviceBackEnds(const GfxDeviceBackEnds& backEnds)
{
    s_BackEnds = backEnds;
}

const GfxDeviceBackEnds& GetGfxDeviceBackEnds()
{
    return s_BackEnds;
}

GfxDeviceStartupHooks& GetGfxDeviceStartupHooks()
{
    return s_StartupHooks;
}

// ---------------------------------------------------------------------------------------
// The player's view of the device

bool PresentsAfterDrawing(int renderer)
{
    switch (renderer)
    {
    case kGfxRendererNull:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererMetal:
    case kGfxRendererOpenGLCore:
        return true;
    default:
        return false;
    }
}

void SetDisplayTarget(GfxDevice& device, int displayIndex)
{
    device.SetRenderingDisplay(displayIndex);
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
    {
        screen->PrepareDisplay(displayIndex);
        const RectInt viewport = screen->GetDisplayViewport(displayIndex);
        if (viewport.width > 0 && viewport.height > 0)
        {
            device.SetViewport(viewport);
            return;
        }
    }
    // No screen size yet: the back buffer's.
    const RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    if (color.IsValid() && color.object->width > 0 && color.object->height > 0)
        device.SetViewport(RectInt(0, 0, color.object->width, color.object->height));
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

// ---------------------------------------------------------------------------------------
// Start-up and shutdown steps of the device layer

namespace
{
    RuntimeInitializeAndCleanupNode s_NamesNode;
    RuntimeInitializeAndCleanupNode s_InstancedPoolNode;
    RuntimeInitializeAndCleanupNode s_IndirectPoolNode;
    RuntimeInitializeAndCleanupNode s_DeviceStateNode;

    void CreateNames(void*)
    {
        BuiltinParamNameRegistry::Create();
    }
    void DestroyNames(void*)
    {
        BuiltinParamNameRegistry::Destroy();
    }
    void CreateInstancedPool(void*)
    {
        CreateInstancedMeshIntermediateRendererPool();
    }
    void DestroyInstancedPool(void*)
    {
        DestroyInstancedMeshIntermediateRendererPool();
    }
    void CreateIndirectPool(void*)
    {
        CreateIndirectMeshIntermediateRendererPool();
    }
    void DestroyIndirectPool(void*)
    {
        DestroyIndirectMeshIntermediateRendererPool();
    }
    // The static maps and tables outlive a device; their storage goes at shutdown.
    void CleanupDeviceState(void*)
    {
        GetTextureIdMap().FreeBlocks();
        GeometryJobTable::Cleanup();
    }
} // namespace

namespace
{
    // Plug-in events queued for the render thread run in the device's command order: a
    // client records them for its worker, a direct device runs them at once. Without a
    // device there is no render thread to run them on.
    void InsertPluginMarker(KolviRenderingEvent callback, int32_t eventId, void* data)
    {
        if (HasGfxDevice())
            GetGfxDevice().IssuePluginEventAndData(callback, eventId, data);
    }

    class LoadedPluginExtensions : public PluginExtensionService
    {
      public:
        bool AnyPluginAnswers(int queryId) override { return PluginInterface::QueryExtensions(queryId, 1); }
    };
    LoadedPluginExtensions s_LoadedPluginExtensions;

    int ActiveQualityVSyncCount()
    {
        return GetActiveQualityVSyncCount();
    }
} // namespace

void InstallGfxDeviceServiceHooks()
{
    SetInsertCustomMarkerCallbackFunction(&InsertPluginMarker);
    PluginExtensionService::Set(&s_LoadedPluginExtensions);
    DynamicResolutionScaler::s_VSyncCountProvider = &ActiveQualityVSyncCount;
}

void RegisterGfxDeviceModule()
{
    InstallGfxDeviceServiceHooks();
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRuntimeInitializeAndCleanup(s_NamesNode, &CreateNames, &DestroyNames, -1000);
    RegisterRuntimeInitializeAndCleanup(s_InstancedPoolNode, &CreateInstancedPool, &DestroyInstancedPool, -1);
    RegisterRuntimeInitializeAndCleanup(s_IndirectPoolNode, &CreateIndirectPool, &DestroyIndirectPool, -1);
    RegisterRuntimeInitializeAndCleanup(s_DeviceStateNode, nullptr, &CleanupDeviceState, -1000);
}

KOLVI_SEAMS(GfxDeviceBackEnds, "GfxDeviceBackEnds", &s_BackEnds,
            KOLVI_SEAM(GfxDeviceBackEnds, createGLES, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceBackEnds, createMetal, Subsystem::kGraphicsDevice))

KOLVI_SEAMS(GfxDeviceStartupHooks, "GfxDeviceStartupHooks", &s_StartupHooks,
            KOLVI_SEAM(GfxDeviceStartupHooks, finishGraphicsCaps, Subsystem::kShadersAndMaterials),
            KOLVI_SEAM(GfxDeviceStartupHooks, afterDeviceCreated, Subsystem::kTexturesAndRenderers),
            KOLVI_SEAM(GfxDeviceStartupHooks, beforeDeviceDestroyed, Subsystem::kTexturesAndRenderers),
            KOLVI_SEAM(GfxDeviceStartupHooks, afterDeviceDestroyed, Subsystem::kTexturesAndRenderers),
            KOLVI_SEAM(GfxDeviceStartupHooks, reloadTextures, Subsystem::kTexturesAndRenderers),
            KOLVI_SEAM(GfxDeviceStartupHooks, reloadRenderTextures, Subsystem::kTexturesAndRenderers),
            KOLVI_SEAM(GfxDeviceStartupHooks, releasePendingGeometryBuffers, Subsystem::kMeshes),
            KOLVI_SEAM(GfxDeviceStartupHooks, updateGpuFences, Subsystem::kTexturesAndRenderers))
