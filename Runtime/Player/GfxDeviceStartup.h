#pragma once
// The engine's graphics start-up around the device (GfxDeviceSetup.h): it reads the boot
// options, hooks the device's sync points into the player loop, aims the device at the
// screen, names the built-in resources, checks the player settings' requirements and
// connects the native plug-ins. It sits above the device, which knows none of these.
//
// Threading: main thread, during graphics start-up.

#include "Runtime/GfxDevice/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The fewest processors an interactive run's default puts the threaded device client on.
constexpr int kGfxThreadedClientMinimumProcessors = 2;

// From the boot options: "force-gfx-direct" 0, "force-gfx-st" 1, "force-gfx-mt" 2; a
// non-interactive run 1; "gfx-disable-mt-rendering" 0; fewer than
// kGfxThreadedClientMinimumProcessors processors 0; else 2.
GfxThreadingMode GetGfxThreadingModeFromOptions();

// Graphics start-up: the threading mode, the before-device callbacks, the device for the
// shell's API with the options the player's start-up built (the null device, with a log
// line, when that API's back end cannot be made), the frame synchronisation point, the
// current and real device, the static vertex formats (emptied again before the device is
// destroyed), the capability and render-texture start-up and the player-loop sync
// callbacks. Logs the renderer it chose. Null only when not even the null device could be
// made.
GfxDevice* InitializeGfxDevice(int renderingAPI, const GfxDeviceOptions& options);

// The configured sync point: the device's default, or "gfx-jobs-sync" by name
// ("end-of-frame", "after-script-update", "after-script-late-update",
// "wait-for-present", compared ignoring ASCII case).
void InitFrameSyncPoint(GfxDevice& device);

// The graphics-side initialisation of the engine once a device exists: the built-in
// resources are named (their objects load on first use). The graphics settings and the
// shaders finish on afterEngineGraphicsInitialized, once the managers' assets they refer
// to are loaded. False without a graphics device.
bool InitializeEngineGraphics();

// Why the current device cannot run this player ("" when it can): the requirements of
// GetGraphicsRequirementsError for the real device's renderer and the player settings'
// colour space. The text stays valid until the next call (main thread).
const char* CheckGraphicsCapabilities();

// The hooks through which other layers reach the device and the device reaches them:
// the render-thread plug-in markers (the current device's IssuePluginEventAndData), the
// plug-in extension query (true when any loaded plug-in answers true), the dynamic
// resolution scaler's vertical sync count and the asynchronous uploads' settings (the active
// quality level's).
void InstallGfxDeviceServiceHooks();
