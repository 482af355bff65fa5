#pragma once
// The XR layer's fixed points of every frame. Subsystems and the VR device register on the
// lists (typically in Start, off again in Stop); the engine runs each list at its point: the
// two early-update lists in "Initialization/XREarlyUpdate" (every beforeEarlyUpdate entry
// before any earlyUpdate one), `update` in "EarlyUpdate/XRUpdate", `fixedUpdate` in
// "FixedUpdate/XRFixedUpdate", `frameStarted`, `frameComplete` and `framePostPresent` where
// the player sends them (the last two only on frames that are not paused), `pauseChanged`
// with the player's pause. `afterGpuFence` runs at frame start, after the main thread has
// waited for the render thread to pass a fence: the one InsertGpuFence set earlier in the
// frame, or one set then.
//
// Threading: main thread only; WaitForGpuFence blocks it until the render thread has passed
// the fence.

#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <cstdint>

class XREngineCallbacks
{
  public:
    // Made on first use; installs the player-loop steps and the pause hook then.
    static XREngineCallbacks& Get();
    // The object when one exists, else null (never makes one).
    static XREngineCallbacks* Existing();
    // Takes the steps and the pause hook out again and releases the lists (at shutdown and
    // in tests); the next Get makes a fresh object.
    static void Destroy();

    CallbackArray beforeEarlyUpdate;
    CallbackArray earlyUpdate;
    CallbackArray update;
    CallbackArray fixedUpdate;
    CallbackArray frameStarted;
    CallbackArray frameComplete;
    CallbackArray framePostPresent;
    CallbackArrayWithArg<bool> pauseChanged;
    CallbackArrayWithArg<bool> displayFocusChanged;
    CallbackArray afterGpuFence;

    // Keeps the device's new CPU fence as the pending one.
    void InsertGpuFence();
    // Waits for the pending fence (one inserted now when none is), then runs afterGpuFence.
    void WaitForGpuFence();

    // What the engine's frame points call.
    void OnFrameStarted();
    void OnFrameComplete();
    void OnPostPresent();

  private:
    XREngineCallbacks();
    ~XREngineCallbacks();
    uint32_t m_PendingFence = 0;
};
