/*
 * Keeps the pause, focus and frame flags in file-level variables and does the work tied to
 * changing them. A frame goes through PlayerRenderFrame, which draws the offscreen cameras, then
 * display 0, and raises the not-presented flag; PlayerPresentFrame lowers it after the device's
 * present. A caller can have both done in one call or present later on its own.
 * PlayerSendFrameComplete stands apart and runs the end-of-frame delayed calls.
 */
#include "Runtime/PlayerLoop/PlayerFrameServices.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTargetServices.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
    int g_PlayerPause = kPlayerRunning;
    // Starts as focused, so a first unforced SetApplicationFocus(true) tells managed code nothing.
    bool g_ApplicationFocus = true;
    bool g_RenderThisFrame = true;
    bool g_FrameRenderedNotPresented = false;
    bool g_PresentRequested = false;
    bool g_PlayingThisFrame = true;

    const ProfilerMarker& PlayerEndOfFrameMarker()
    {
        static ProfilerMarker marker(kProfilerCategoryPlayerLoop, "PlayerEndOfFrame");
        return marker;
    }

} // namespace

KOLVI_SERVICE(SplashScreenService, NullSplashScreenService, Subsystem::kSplashScreen)

int GetPlayerPause()
{
    return g_PlayerPause;
}

void SetPlayerPauseState(int state)
{
    g_PlayerPause = state;
}

void SetPlayerPause(int state, bool invokeCallbacks)
{
    // The VR device is asked before the other checks, so it also hears of requests that are then
    // ignored.
    XRService& xr = XRService::Get();
    if (!xr.AllowPauseChange(g_PlayerPause, state))
        return;
    if (state == g_PlayerPause)
        return;
    // The application's pause outranks the VR pause: 2 to 1 is dropped, while 1 to 2 goes through.
    if (state == kPlayerPausedForVR && g_PlayerPause == kPlayerPaused)
        return;
    if (GetBuildSettingsOrNull() == nullptr)
        return;

    // Both pause states count as paused for audio, the director and the cursor lock; only state 2
    // also resets the cursor.
    const bool pausing = state != kPlayerRunning;
    IAudio::Get().SetPlayerPause(pausing);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->SetPlayerPaused(pausing);
    TimeManagerPauseChanged();
    if (state == kPlayerPaused)
        ScreenManagerResetCursorForPause();
    ScreenManagerSetCursorLockBlocker(ScreenManager::kCursorLockSuppressedPaused, pausing);

    // Stored after the subsystems were told and before the callbacks run: a callback that reads
    // GetPlayerPause gets the new state, while the steps above still see the old one.
    g_PlayerPause = state;

    // Entering the VR pause sends no notice, but leaving it for running (1 to 0) sends false.
    if ((state == kPlayerRunning || state == kPlayerPaused) && invokeCallbacks)
    {
        const bool paused = state == kPlayerPaused;
        GlobalCallbacks::Get().playerPauseChanged.Invoke(paused);
        xr.PauseChanged(paused);
    }
}

void SetApplicationFocus(bool focused, bool force)
{
    // Stands before both early returns, so the lock is updated on each call, even a repeated one
    // or one made before the build settings exist.
    ScreenManagerSetCursorLockBlocker(ScreenManager::kCursorLockSuppressedUnfocused, !focused);
    if (GetBuildSettingsOrNull() == nullptr)
        return;
    if (focused == g_ApplicationFocus && !force)
        return;

    g_ApplicationFocus = focused;
    if (!focused)
    {
        // Controllers and input are reset before managed code hears of the loss, so a focus
        // handler already finds the input cleared.
        GameControllersService::Get().Refresh();
        // Touches held when the focus went never end: they are dropped with the queued samples.
        LegacyInputService::Get().Reset();
    }
    ManagedApplicationFocusChanged(focused);
    GameObjectUtility::SendMessageToAllActive(kApplicationFocus, focused);
}

bool GetApplicationFocus()
{
    return g_ApplicationFocus;
}

void PlayerLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    ManagedApplicationLowMemory();
}

bool GetRenderThisFrame()
{
    return g_RenderThisFrame;
}
void SetRenderThisFrame(bool render)
{
    g_RenderThisFrame = render;
}
bool GetFrameRenderedNotPresented()
{
    return g_FrameRenderedNotPresented;
}
void SetFrameRenderedNotPresented(bool value)
{
    g_FrameRenderedNotPresented = value;
}
bool GetPresentRequested()
{
    return g_PresentRequested;
}
void SetPresentRequested(bool value)
{
    g_PresentRequested = value;
}
bool IsPlayingThisFrame()
{
    return g_PlayingThisFrame;
}
void CapturePlayingThisFrame()
{
    // Steps that ask IsPlayingThisFrame get one answer for the whole pass, even if a script
    // changes the live flag halfway through.
    g_PlayingThisFrame = IsPlaying();
}

void SetDisplayTarget(GfxDevice& device, int displayIndex)
{
    device.SetRenderingDisplay(displayIndex);
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
    {
        screen->PrepareDisplay(displayIndex);
        const RectInt viewport = screen->GetDisplayViewport(displayIndex);
        // A viewport of zero width or height falls through to the back buffer's size. If that is
        // not known either, the device keeps its old size and viewport and only the display index
        // has changed.
        if (viewport.width > 0 && viewport.height > 0)
        {
            device.SetBackBufferSize(viewport.width, viewport.height);
            device.SetViewport(viewport);
            return;
        }
    }
    // No screen size yet: the back buffer's.
    const RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    if (color.IsValid() && color.object->width > 0 && color.object->height > 0)
    {
        device.SetBackBufferSize(color.object->width, color.object->height);
        device.SetViewport(RectInt(0, 0, color.object->width, color.object->height));
    }
}

void PlayerRenderFrame(bool present)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;

    // A lost device may come back; when it does not, this frame is skipped and the next one tries again.
    if (!device->IsValidState())
    {
        // HandleInvalidState returning true is not enough: the device must also report a valid
        // state afterwards.
        const bool recovered = device->HandleInvalidState() && device->IsValidState();
        if (!recovered)
        {
            ErrorString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }

    device->SetSRGBWrite(GetActiveColorSpace() == 1);
    RenderOffscreenCameras();
    SetBackBufferActive();
    // A frame left open by an earlier call with `present` false is continued, because this
    // function ends the frame only when it presents.
    if (!device->IsInsideFrame())
        device->BeginFrame();

    // Only the primary display is rendered.
    const int displayIndex = 0;
    SetDisplayTarget(*device, displayIndex);
    RenderCamerasOfDisplay(displayIndex);
    CanvasLoopService::Get().RenderOverlays(displayIndex);
    {
        // The GUI and the splash screen are drawn with sRGB writes off whatever the colour space;
        // the earlier setting is put back afterwards.
        const bool previousSRGB = device->GetSRGBWrite();
        device->SetSRGBWrite(false);
        ImmediateGUIDisplayService::Get().DisplayGUI(displayIndex);
        // Drawn after the GUI, so the splash screen lies on top of it.
        if (SplashScreenService::Get().IsShowing())
            SplashScreenService::Get().Draw();
        device->SetSRGBWrite(previousSRGB);
    }

    OnFrameSyncPoint(kGfxSyncEndOfFrame);
    SetBackBufferActive();
    // The cameras' one-frame renderers live until the frame is rendered: kept longer, each
    // frame's copy would draw again over the last (a translucent one piling up to opaque).
    ClearAllIntermediateRenderers();
    // Raised before the present, which clears it. With `present` false it stays up and tells a
    // later step that a frame is waiting.
    g_FrameRenderedNotPresented = true;

    if (present)
    {
        device->EndFrame();
        PlayerPresentFrame();
    }
    ScreenManagerFinishFrame();
}

void PlayerPresentFrame()
{
    // A VR device that presents the frame itself takes the present over.
    if (XRService::Get().PresentFrame())
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        device->SetInvertProjectionMatrix(false);
        device->PresentFrame();
    }
    g_FrameRenderedNotPresented = false;
}

void PlayerSendFrameComplete(bool invokeHook)
{
    ProfilerMarkerScope scope(PlayerEndOfFrameMarker());
    // Without a device only the profile event is left out; the delayed calls and the hook still
    // run.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->BeginProfileEvent(&PlayerEndOfFrameMarker());
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    if (invokeHook)
        XRService::Get().FrameComplete();
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->EndProfileEvent();
}

int GetBatchDeleteCommandBufferSize(uint64_t physicalMemoryMB)
{
    // The bound itself gets the larger size: 2047 gives 0x40000, 2048 gives 0x100000.
    return physicalMemoryMB < 2048 ? 0x40000 : 0x100000;
}
