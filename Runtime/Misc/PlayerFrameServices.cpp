/*
 * Holds the player's pause, focus and frame flags in file-level variables and runs the rendering,
 * presenting and frame-complete steps. Subsystems are reached through one shared table of function
 * pointers, each tested for null before its call. PlayerRenderFrame draws and raises the
 * rendered-but-not-presented flag; PlayerPresentFrame lowers it, called either from there or by a
 * later caller when rendering was asked not to present. Pause and focus changes reach the
 * subsystems first, callbacks and game objects last.
 */
#include "Runtime/Misc/PlayerFrameServices.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace
{
    // Pause and focus each pass their own value, with no bit in common, so unpausing while
    // unfocused withdraws only the pause reason.
    const uint32_t kCursorLockBlockerPaused = 1;
    const uint32_t kCursorLockBlockerUnfocused = 4;

    int g_PlayerPause = kPlayerRunning;
    bool g_ApplicationFocus = true;
    bool g_RenderThisFrame = true;
    bool g_FrameRenderedNotPresented = false;
    bool g_PresentRequested = false;
    // Snapshot of IsPlaying(), true until the first CapturePlayingThisFrame. Readers see one
    // answer between captures even if play state changes midway.
    bool g_PlayingThisFrame = true;

    PlayerServiceSeams g_PlayerServiceSeams;

    const ProfilerMarker& PlayerEndOfFrameMarker()
    {
        static ProfilerMarker marker(kProfilerCategoryPlayerLoop, "PlayerEndOfFrame");
        return marker;
    }

    bool GfxPresentsAfterDrawing()
    {
        const PlayerGfxSeams& gfx = g_PlayerServiceSeams.gfx;
        return gfx.presentsAfterDrawing == nullptr || gfx.presentsAfterDrawing();
    }
} // namespace

PlayerServiceSeams& GetPlayerServiceSeams()
{
    return g_PlayerServiceSeams;
}

int GetPlayerPause()
{
    return g_PlayerPause;
}

// Raw write: no subsystem is told and no callback runs. A later SetPlayerPause with the same state
// then returns early as unchanged.
void SetPlayerPauseState(int state)
{
    g_PlayerPause = state;
}

void SetPlayerPause(int state, bool invokeCallbacks)
{
    PlayerServiceSeams& seams = g_PlayerServiceSeams;
    // The VR veto comes before the unchanged test, so it is asked even when the requested state is
    // already current.
    if (seams.vrAllowPauseChange != nullptr && !seams.vrAllowPauseChange(g_PlayerPause, state))
        return;
    if (state == g_PlayerPause)
        return;
    // An ordinary pause outranks a VR pause and is not downgraded to it. The opposite step, VR
    // pause to ordinary pause, goes through.
    if (state == kPlayerPausedForVR && g_PlayerPause == kPlayerPaused)
        return;
    if (GetBuildSettingsOrNull() == nullptr)
        return;

    // Both paused states count as pausing here, so a VR pause also stops audio and the director,
    // although it invokes no callbacks below.
    const bool pausing = state != kPlayerRunning;
    if (seams.audioSetPaused != nullptr)
        seams.audioSetPaused(pausing);
    if (seams.directorSetPaused != nullptr)
        seams.directorSetPaused(pausing);
    if (seams.timeRestartFrameTiming != nullptr)
        seams.timeRestartFrameTiming();
    if (state == kPlayerPaused && seams.screenResetCursor != nullptr)
        seams.screenResetCursor();
    if (seams.screenSetCursorLockBlocker != nullptr)
        seams.screenSetCursorLockBlocker(kCursorLockBlockerPaused, pausing);

    // Stored before the callbacks so that a handler calling GetPlayerPause reads the new state;
    // the seams above still ran under the old one.
    g_PlayerPause = state;

    if ((state == kPlayerRunning || state == kPlayerPaused) && invokeCallbacks)
    {
        const bool paused = state == kPlayerPaused;
        GlobalCallbacks::Get().playerPauseChanged.Invoke(paused);
        if (seams.vrPauseChanged != nullptr)
            seams.vrPauseChanged(paused);
    }
}

void SetApplicationFocus(bool focused, bool force)
{
    PlayerServiceSeams& seams = g_PlayerServiceSeams;
    // Done ahead of the early returns, so the cursor blocker follows the reported focus even
    // without build settings or when the focus is unchanged.
    if (seams.screenSetCursorLockBlocker != nullptr)
        seams.screenSetCursorLockBlocker(kCursorLockBlockerUnfocused, !focused);
    if (GetBuildSettingsOrNull() == nullptr)
        return;
    // With force set, an unchanged focus is announced again to the managed side and to the active
    // objects.
    if (focused == g_ApplicationFocus && !force)
        return;

    g_ApplicationFocus = focused;
    if (!focused && seams.gameControllersRefresh != nullptr)
        seams.gameControllersRefresh();
    if (seams.managedInvokeFocusChanged != nullptr)
        seams.managedInvokeFocusChanged(focused);
    GameObjectUtility::SendMessageToAllActive(kApplicationFocus, focused);
}

bool GetApplicationFocus()
{
    return g_ApplicationFocus;
}

// Native listeners run before the managed handler.
void PlayerLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    if (g_PlayerServiceSeams.managedCallLowMemory != nullptr)
        g_PlayerServiceSeams.managedCallLowMemory();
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
    g_PlayingThisFrame = IsPlaying();
}

void PlayerRenderFrame(bool present)
{
    PlayerServiceSeams& seams = g_PlayerServiceSeams;
    const PlayerGfxSeams& gfx = seams.gfx;
    if (gfx.hasDevice == nullptr || !gfx.hasDevice())
        return;

    // A lost device may come back; when it does not, this frame is skipped and the next one tries again.
    if (gfx.isValidState != nullptr && !gfx.isValidState())
    {
        // The handler's own success is not enough: the device is asked again, and a missing
        // handler counts as not recovered.
        const bool recovered = gfx.handleInvalidState != nullptr && gfx.handleInvalidState() && gfx.isValidState();
        if (!recovered)
        {
            ErrorString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }

    // Only linear (1) turns sRGB writes on. Gamma (0) and missing player settings (-1) both leave
    // them off.
    if (gfx.setSRGBWrite != nullptr)
        gfx.setSRGBWrite(GetActiveColorSpace() == 1);
    if (seams.renderOffscreenCameras != nullptr)
        seams.renderOffscreenCameras();
    if (seams.setBackBufferActive != nullptr)
        seams.setBackBufferActive();
    // A frame may still be open from an earlier call that did not present, so a new one begins
    // only when the device reports that none is open.
    if (gfx.isInsideFrame != nullptr && !gfx.isInsideFrame() && gfx.beginFrame != nullptr)
        gfx.beginFrame();

    // Only the primary display is rendered.
    const int displayIndex = 0;
    if (gfx.setDisplayTarget != nullptr)
        gfx.setDisplayTarget(displayIndex);
    if (seams.renderCameras != nullptr)
        seams.renderCameras(displayIndex);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (hooks.perDisplay != nullptr)
        hooks.perDisplay(displayIndex);
    {
        // GUI and splash screen are drawn with sRGB writes off, then the value read here is put
        // back for what follows.
        const bool previousSRGB = gfx.getSRGBWrite != nullptr && gfx.getSRGBWrite();
        if (gfx.setSRGBWrite != nullptr)
            gfx.setSRGBWrite(false);
        if (hooks.displayGUI != nullptr)
            hooks.displayGUI(displayIndex);
        if (seams.splashScreenIsShowing != nullptr && seams.splashScreenIsShowing() &&
            seams.splashScreenDraw != nullptr)
            seams.splashScreenDraw();
        if (gfx.setSRGBWrite != nullptr)
            gfx.setSRGBWrite(previousSRGB);
    }

    if (gfx.endOfFrameSync != nullptr)
        gfx.endOfFrameSync();
    if (seams.setBackBufferActive != nullptr)
        seams.setBackBufferActive();
    if (seams.endScriptableRenderPipelineFrame != nullptr)
        seams.endScriptableRenderPipelineFrame();
    // Raised before presenting because PlayerPresentFrame clears it. With present false it stays
    // true, telling the caller that a finished image is still waiting.
    g_FrameRenderedNotPresented = true;

    if (present)
    {
        // PlayerPresentFrame does not end the device frame itself, so it is ended here first.
        if (gfx.endFrame != nullptr)
            gfx.endFrame();
        PlayerPresentFrame();
    }
    if (seams.screenFinishFrame != nullptr)
        seams.screenFinishFrame();
}

void PlayerPresentFrame()
{
    PlayerServiceSeams& seams = g_PlayerServiceSeams;
    // A true answer from the VR seam ends the call, so the device's own present is not issued as
    // well.
    if (seams.vrPresentFrame != nullptr && seams.vrPresentFrame())
        return;
    const PlayerGfxSeams& gfx = seams.gfx;
    if (gfx.setInvertProjectionMatrix != nullptr)
        gfx.setInvertProjectionMatrix(false);
    if (gfx.presentFrame != nullptr)
        gfx.presentFrame();
    g_FrameRenderedNotPresented = false;
}

void PlayerSendFrameComplete(bool invokeHook)
{
    const PlayerGfxSeams& gfx = g_PlayerServiceSeams.gfx;
    ProfilerMarkerScope scope(PlayerEndOfFrameMarker());
    if (gfx.beginProfileEvent != nullptr)
        gfx.beginProfileEvent("PlayerEndOfFrame");
    // End-of-frame delayed calls run whether or not the hook is wanted, and before it, so the hook
    // sees their effects. The profiler scope covers both.
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (invokeHook && hooks.frameComplete != nullptr)
        hooks.frameComplete();
    if (gfx.endProfileEvent != nullptr)
        gfx.endProfileEvent();
}

// The limit itself takes the larger size: 2047 MB gives 0x40000 (262144), 2048 MB gives 0x100000
// (1048576), four times as much.
int GetBatchDeleteCommandBufferSize(uint64_t physicalMemoryMB)
{
    return physicalMemoryMB < 2048 ? 0x40000 : 0x100000;
}
