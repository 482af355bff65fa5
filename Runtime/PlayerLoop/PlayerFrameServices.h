#pragma once
// Frame-level player services: the player's pause and focus states, the frame
// flags, the low-memory notice, and the routines that render, present and
// complete a frame.
//
// Pause states: 0 running, 1 paused for the VR device (when not running in the
// background), 2 paused by the application (the shell's pause, and shutdown).
//
// Frame flags: render-this-frame (set by the shell before each loop pass),
// frame-rendered-not-presented (set after rendering, cleared after presenting),
// present-requested (cleared by the present step). Playing-this-frame is the
// object model's playing flag captured at the start of each loop pass.
//
// The graphics device, the time and screen managers, cameras, render targets and
// managed code are called directly; audio, the splash screen, the canvases and the
// immediate-mode GUI through their services (Runtime/Core/Services/IAudio.h and
// GraphicsServices.h, Runtime/PlayerLoop/PlayerLoopCallbacks.h).
//
// Thread safety: main thread only.

#include <cstdint>

class GfxDevice;

enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPausedForVR = 1,
    kPlayerPaused = 2,
};

int GetPlayerPause();
// Writes the state without any of SetPlayerPause's work (shutdown uses it).
void SetPlayerPauseState(int state);
// The shell's pause entry: see the .cpp for the order of the steps. Ignored when
// the VR device refuses, the state does not change, 1 is asked while paused with
// 2, or no BuildSettings exists yet.
void SetPlayerPause(int state, bool invokeCallbacks = true);

// Updates the cursor-lock blocker, then (once BuildSettings exists) remembers the
// value and tells managed code and every active game object ("OnApplicationFocus").
// A repeated value is ignored unless forced.
void SetApplicationFocus(bool focused, bool force = false);
bool GetApplicationFocus();

// GlobalCallbacks::lowMemory, then the managed Application.CallLowMemory when the
// managed runtime is up.
void PlayerLowMemory();

// Frame flags.
bool GetRenderThisFrame();
void SetRenderThisFrame(bool render);
bool GetFrameRenderedNotPresented();
void SetFrameRenderedNotPresented(bool value);
bool GetPresentRequested();
void SetPresentRequested(bool value);
bool IsPlayingThisFrame();
// Captures IsPlaying() for this loop pass (the player loop calls it first).
void CapturePlayingThisFrame();

// Renders every camera of the primary display on the current graphics device and, with
// `present`, presents. Without a device nothing happens.
// With the device in an invalid state it cannot leave, logs "Skipped rendering
// frame because GfxDevice is in invalid state (device lost)" and does nothing else.
void PlayerRenderFrame(bool present);
// Makes a display the device's rendering target: the screen manager prepares it and its
// display viewport becomes the device's (the whole back buffer while there is no screen
// size).
void SetDisplayTarget(GfxDevice& device, int displayIndex);

// Presents unless the VR device presented the frame itself; clears
// frame-rendered-not-presented.
void PlayerPresentFrame();
// Within the "PlayerEndOfFrame" marker (also a profile event of the device): end-of-frame
// delayed calls, then (when asked and installed) the frame-complete hook.
void PlayerSendFrameComplete(bool invokeHook);

// Batch-delete command buffer size by physical memory: 256 KB below 2048 MB, else 1 MB.
int GetBatchDeleteCommandBufferSize(uint64_t physicalMemoryMB);
