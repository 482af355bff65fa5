/*
 * Connects the player's loop, pause event and frame points to the lists XR code registers on. One
 * lazily built object holds the lists; its constructor hooks plain functions into three loop steps
 * and the pause callback, and each of those looks the object up through Get when it runs. Frame
 * start may also block on a GPU fence before its own list runs. Destroy undoes the hooks, then
 * frees the object.
 */
#include "Modules/XR/XREngineCallbacks.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    XREngineCallbacks* g_XREngineCallbacks = nullptr;

    void StepXREarlyUpdate()
    {
        XREngineCallbacks& callbacks = XREngineCallbacks::Get();
        callbacks.beforeEarlyUpdate.Invoke();
        callbacks.earlyUpdate.Invoke();
    }
    void StepXRUpdate()
    {
        XREngineCallbacks::Get().update.Invoke();
    }
    void StepXRFixedUpdate()
    {
        XREngineCallbacks::Get().fixedUpdate.Invoke();
    }
    void PlayerPauseChanged(bool paused)
    {
        XREngineCallbacks::Get().pauseChanged.Invoke(paused);
    }

    constexpr const char* kEarlyUpdateStep = "Initialization/XREarlyUpdate";
    constexpr const char* kUpdateStep = "EarlyUpdate/XRUpdate";
    constexpr const char* kFixedUpdateStep = "FixedUpdate/XRFixedUpdate";

    // A step that has since been given another function keeps it; a negative index means no step
    // has that name.
    void ClearStepIfOurs(const char* name, PlayerLoopStepFunction ours)
    {
        const int index = PlayerLoop::FindStep(name);
        if (index >= 0 && PlayerLoop::GetStepFunction(index) == ours)
            PlayerLoop::SetStepFunction(index, nullptr);
    }
} // namespace

XREngineCallbacks& XREngineCallbacks::Get()
{
    if (g_XREngineCallbacks == nullptr)
        g_XREngineCallbacks = KOLVI_NEW(XREngineCallbacks, kMemVR)();
    return *g_XREngineCallbacks;
}

XREngineCallbacks* XREngineCallbacks::Existing()
{
    return g_XREngineCallbacks;
}

void XREngineCallbacks::Destroy()
{
    if (g_XREngineCallbacks == nullptr)
        return;
    // The destructor is private, so the release is spelled out here rather than left to
    // the label's delete helper.
    g_XREngineCallbacks->~XREngineCallbacks();
    MemFree(g_XREngineCallbacks, kMemVR);
    // Cleared last, so a Get made while the destructor runs finds this object instead of building
    // a second.
    g_XREngineCallbacks = nullptr;
}

XREngineCallbacks::XREngineCallbacks()
{
    // g_XREngineCallbacks is still null here, so nothing in the constructor may run these
    // functions: their Get would start a second object.
    PlayerLoop::SetStepFunction(kEarlyUpdateStep, &StepXREarlyUpdate);
    PlayerLoop::SetStepFunction(kUpdateStep, &StepXRUpdate);
    PlayerLoop::SetStepFunction(kFixedUpdateStep, &StepXRFixedUpdate);
    GlobalCallbacks::Get().playerPauseChanged.Register(&PlayerPauseChanged);
}

XREngineCallbacks::~XREngineCallbacks()
{
    ClearStepIfOurs(kEarlyUpdateStep, &StepXREarlyUpdate);
    ClearStepIfOurs(kUpdateStep, &StepXRUpdate);
    ClearStepIfOurs(kFixedUpdateStep, &StepXRFixedUpdate);
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&PlayerPauseChanged);
}

void XREngineCallbacks::InsertGpuFence()
{
    // 0 stands for no pending fence; a second call before the wait replaces the first fence.
    m_PendingFence = HasGfxDevice() ? GetGfxDevice().InsertCPUFence() : 0;
}

void XREngineCallbacks::WaitForGpuFence()
{
    OnFrameSyncPoint(kGfxSyncWaitForPresent);
    if (m_PendingFence == 0)
        InsertGpuFence();
    if (HasGfxDevice())
        GetGfxDevice().WaitOnCPUFence(m_PendingFence);
    // Reset before the list runs, so a fence inserted by an entry stays pending for the next wait.
    m_PendingFence = 0;
    afterGpuFence.Invoke();
}

void XREngineCallbacks::OnFrameStarted()
{
    // With no entries the main thread is not blocked here, and a fence already inserted stays
    // pending.
    if (afterGpuFence.GetCount() > 0)
        WaitForGpuFence();
    frameStarted.Invoke();
}

// The player still runs frames while paused (a full-screen movie plays over it); those are
// not the XR layer's frames to complete or present.
void XREngineCallbacks::OnFrameComplete()
{
    if (GetPlayerPause() != kPlayerPaused)
        frameComplete.Invoke();
}

void XREngineCallbacks::OnPostPresent()
{
    if (GetPlayerPause() != kPlayerPaused)
        framePostPresent.Invoke();
}
