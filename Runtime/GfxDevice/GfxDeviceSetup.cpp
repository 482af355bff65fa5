/*
 * Creates the process's graphics device and runs its per-frame and shutdown steps.
 * CreateGfxDeviceWithMode fits the threading mode to the renderer, then CreateGfxDeviceForMode
 * makes the back end and, in client modes, puts a GfxDeviceClient in front of it. The mode is a
 * process-wide variable, so it must be set before the factory reads it. The factory records the
 * real device, but making the returned device current is left to the caller. Each frame,
 * OnFrameSyncPoint finishes geometry jobs and then runs the end-of-frame work.
 * RegisterGfxDeviceModule hooks in the start-up and clean-up callbacks.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include <cstdlib>

namespace
{
    // Plain variable without a lock, so reads and writes belong on the main thread during start-up
    // and shutdown.
    GfxThreadingMode s_ThreadingMode = kGfxThreadingModeDirectDevice;

    bool IsGfxClientMode(GfxThreadingMode mode)
    {
        // A range test that relies on the enum order: modes 1 to 4 are the client modes, while 0
        // and 5 fall outside and run direct.
        return mode >= kGfxThreadingModeUnthreadedClient && mode <= kGfxThreadingModeThreadedNativeJobs;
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

GfxThreadingMode AdjustGfxThreadingMode(GfxThreadingMode mode, GfxDeviceRenderer renderer)
{
    // This must precede the native-jobs check below: legacy mode 3 on this renderer becomes 4
    // here, and the switch then keeps it at 4.
    if (mode == kGfxThreadingModeThreadedLegacyJobs && renderer == kGfxRendererSwitch)
    {
        LogPrintf("Your project uses PlayerSettings.graphicsJobMode=GraphicsJobsMode.Legacy(1).\n");
        LogPrintf("Legacy Graphics Jobs are not supported on %s. Reverting to Native Graphics Jobs instead.\n",
                  GetGfxDeviceTypeName(renderer));
        mode = kGfxThreadingModeThreadedNativeJobs;
    }
    // These renderers take no graphics jobs, so modes 3, 4 and 5 become 2. Even the direct mode 5
    // ends up with a threaded client.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x) &&
        mode >= kGfxThreadingModeThreadedLegacyJobs && mode <= kGfxThreadingModeDirectWithNativeJobs)
        mode = kGfxThreadingModeThreadedClient;
    // Native jobs stay for the listed renderers; others drop to legacy jobs, so Metal with mode 4
    // gets 3.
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
    // The last word goes to the known-renderer list: a value outside it, such as 12, gives the
    // direct mode whatever the steps above chose.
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
    // Recorded before the back end is made, so device code that checks its owning thread during
    // construction already sees the caller.
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        return GLESBackEndService::Get().CreateDevice(renderer, options);
    case kGfxRendererMetal:
        return MetalBackEndService::Get().CreateDevice(options);
    default:
        // The Null renderer (no rendering API chosen) has no back end either: the start-up
        // then ends, rather than running a player that shows nothing.
        return nullptr;
    }
}

GfxDevice* CreateGfxDeviceForMode(GfxDeviceRenderer renderer, uint32_t clientFlags, const GfxDeviceOptions& options)
{
    GfxThreadingMode mode = GetGfxThreadingMode();
    if (!IsGfxClientMode(mode))
    {
        GfxDevice* real = CreateRealGfxDevice(renderer, options);
        // Stored even when null, so after a failed direct creation the process has no real device
        // on record.
        SetRealGfxDevice(real);
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        return real;
    }
    const bool threaded = mode != kGfxThreadingModeUnthreadedClient;
    LogPrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // The client is made before the back end, so the failure path below has to delete it again.
    GfxDeviceClient* client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, clientFlags);
    GfxDevice* real = CreateRealGfxDevice(renderer, options);
    if (real == nullptr)
    {
        KOLVI_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    // The client needs its real device, and the process-wide pointer needs setting, before the
    // render thread starts.
    client->AdoptRealDevice(real);
    SetRealGfxDevice(real);
    if (threaded)
        client->GetWorker()->StartThread();
    // The remaining initialisation runs on this thread, so the client takes ownership from the
    // render thread for the call and gives it back afterwards.
    client->AcquireThreadOwnership();
    if (real->IsThreadable())
        static_cast<GfxThreadableDevice*>(real)->FinishThreadedInitialization(false);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* CreateGfxDeviceWithMode(GfxDeviceRenderer renderer, uint32_t clientFlags, const GfxDeviceOptions& options)
{
    // Kept so that a failed attempt leaves no trace: on Metal, mode 4 is adjusted to 3, and a null
    // device puts 4 back for a later try.
    const GfxThreadingMode previous = GetGfxThreadingMode();
    SetGfxThreadingMode(AdjustGfxThreadingMode(previous, renderer));
    GfxDevice* device = CreateGfxDeviceForMode(renderer, clientFlags, options);
    if (device == nullptr)
        SetGfxThreadingMode(previous);
    return device;
}

void OnFrameSyncPoint(int point)
{
    // The unchecked getter allows for a missing device, which makes this call harmless before
    // start-up and after shutdown.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    if (point != kGfxSyncForce && point != device->GetFrameSyncPoint())
        return;
    // Geometry jobs must finish first, because the end-of-frame work releases the buffers they may
    // still be writing.
    device->FinishPendingGeometryJobs();
    RunEndOfFrameProcessing(*device);
}

void RunEndOfFrameProcessing(GfxDevice& device)
{
    // The order matters: the frame's geometry jobs are closed before the device's own tasks run,
    // and the fence is set after those tasks so that it covers them.
    DynamicGeometryService::Get().ReleasePendingGeometryBuffers();
    GeometryJobTable::EndFrame(device);
    device.ProcessEndOfFrameTasks();
    GeometryJobTable::SetFrameFence(device);
    RenderTargetsService::Get().UpdateGpuFences(device);
}

void FinishGeometryJobsOnGfxDevice()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->FinishPendingGeometryJobs();
}

GfxDeviceCallbacks& GetGfxDeviceCallbacks()
{
    // Built on the first call, so code that registers during static initialisation finds the lists
    // ready.
    static GfxDeviceCallbacks s_Callbacks;
    return s_Callbacks;
}

void ReloadGfxResources(uint32_t flags)
{
    // The flags are tested one by one, so 7 runs the three branches in this order. Listeners are
    // told after the textures are back, since they refill their own.
    if (flags & kGfxReloadTextures)
    {
        TextureReloadService::Get().ReloadTextures();
        GetGfxDeviceCallbacks().texturesReloaded.Invoke();
    }
    // Logs an error and carries on, so the render-texture flag is still honoured in the same call.
    if (flags & kGfxReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if (flags & kGfxReloadRenderTextures)
        RenderTargetsService::Get().ReloadRenderTextures();
}

KOLVI_SERVICE(GLESBackEndService, NullGLESBackEndService, Subsystem::kGraphicsDevice)
KOLVI_SERVICE(MetalBackEndService, NullMetalBackEndService, Subsystem::kGraphicsDevice)

// ---------------------------------------------------------------------------------------
// The player's view of the device

bool PresentsAfterDrawing(int renderer)
{
    // Takes a plain int, so values outside the enum, such as -1, are accepted and give false.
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

// ---------------------------------------------------------------------------------------
// Start-up and shutdown steps of the device layer

namespace
{
    // The nodes are handed to the registry by reference, so they have static storage rather than
    // living inside the registering function.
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

void RegisterGfxDeviceModule()
{
    // A second call returns at once, which keeps the same four nodes from being registered twice.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRuntimeInitializeAndCleanup(s_NamesNode, &CreateNames, &DestroyNames, -1000);
    RegisterRuntimeInitializeAndCleanup(s_InstancedPoolNode, &CreateInstancedPool, &DestroyInstancedPool, -1);
    RegisterRuntimeInitializeAndCleanup(s_IndirectPoolNode, &CreateIndirectPool, &DestroyIndirectPool, -1);
    // No start-up callback: the maps and tables fill during use and need work at clean-up alone.
    RegisterRuntimeInitializeAndCleanup(s_DeviceStateNode, nullptr, &CleanupDeviceState, -1000);
}
