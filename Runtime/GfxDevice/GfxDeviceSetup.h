#pragma once
// Creating the process's one graphics device: the threading mode from the boot options,
// the renderer from the rendering API the shell chose, the real back end (OpenGL ES or
// Metal) and, in the client modes, the GfxDeviceClient in front of it; and the
// frame synchronisation point at which pending geometry jobs and end-of-frame work run.
//
// Back ends install their services at start-up (GfxDeviceBackEnds.h); a renderer
// without an installed back end, and the null renderer 4, create nothing, and the
// start-up ends without a device.
//
// The engine's graphics start-up around it (boot options, player loop, screen, plug-ins,
// settings) is above the device, in Runtime/Player/GfxDeviceStartup.h.
//
// Threading: everything here runs on the main thread during graphics start-up and
// shutdown; OnFrameSyncPoint on the main thread every frame.

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/GfxDevice/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The process-wide threading mode (set before the factory runs).
GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(GfxThreadingMode mode);

// The mode a renderer supports (legacy-jobs and native-jobs fallbacks; renderers outside
// the known set run direct). Mode 3 on renderer 22 prints the two legacy-jobs lines.
GfxThreadingMode AdjustGfxThreadingMode(GfxThreadingMode mode, GfxDeviceRenderer renderer);

// The shell's rendering API (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal) as a renderer; any
// other value gives the null renderer 4.
GfxDeviceRenderer RendererFromRenderingAPI(int api);

// Creates the real back end for the renderer (recording the calling thread as its
// owner): 8, 11 and 17 the OpenGL ES device, 16 the Metal device; null for any other
// renderer (4, the null renderer, included) or when the back end cannot be made.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, const GfxDeviceOptions& options = GfxDeviceOptions());
// The factory for the current threading mode: the real device in modes 0 and 5, a
// client in front of it in modes 1 to 4 (printing "GfxDevice: creating device client;
// threaded=%i"), with the render thread "KolviGfxDeviceWorker" in modes 2 to 4. Null when
// the real device cannot be made.
GfxDevice* CreateGfxDeviceForMode(GfxDeviceRenderer renderer, uint32_t clientFlags,
                                  const GfxDeviceOptions& options = GfxDeviceOptions());
// Adjusts the mode for the renderer and runs the factory; restores the previous mode
// when that returns null.
GfxDevice* CreateGfxDeviceWithMode(GfxDeviceRenderer renderer, uint32_t clientFlags,
                                   const GfxDeviceOptions& options = GfxDeviceOptions());

// Runs the pending geometry jobs and the end-of-frame work when `point` is the
// configured point or kGfxSyncForce (4); otherwise nothing.
void OnFrameSyncPoint(int point);
// The end-of-frame work: the geometry buffers released during the frame go back, the frame's
// geometry-job numbers end, the device's end-of-frame tasks run and the frame fence is set.
void RunEndOfFrameProcessing(GfxDevice& device);
// FinishPendingGeometryJobs on the current device.
void FinishGeometryJobsOnGfxDevice();

// ReloadGfxResources flag bits (after a lost OpenGL ES context: 7).
enum GfxReloadFlags : uint32_t
{
    kGfxReloadRenderTextures = 1,
    kGfxReloadShaders = 2,
    kGfxReloadTextures = 4,
};
void ReloadGfxResources(uint32_t flags);

// The device's own callback lists (128 entries each), which it runs itself:
// `texturesReloaded` after ReloadGfxResources reloaded the textures (textures a subsystem
// fills at run time, such as font atlases, are made again there), `beforeDeviceDestroyed`
// while buffers made on the device can still be deleted.
struct GfxDeviceCallbacks
{
    CallbackArray texturesReloaded;
    CallbackArray beforeDeviceDestroyed;
};
GfxDeviceCallbacks& GetGfxDeviceCallbacks();

// Whether a device of this renderer type presents right after drawing a frame (the player
// then presents in the frame's own present step rather than before the next update): true
// for the Metal and OpenGL devices and the null device, which have no deferred present.
bool PresentsAfterDrawing(int renderer);

// Registers the device layer's start-up and shutdown steps (built-in parameter names,
// the instanced-rendering pools, the texture-ID map and geometry-job table clean-up).
void RegisterGfxDeviceModule();
