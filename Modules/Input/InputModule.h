#pragma once
// The input module: the native back end of the input package (InputSystem.h) at its three
// player-loop points ("FixedUpdate/NewInputFixedUpdate", "PreUpdate/NewInputUpdate" and the
// before-render update of "PostLateUpdate/PlayerSendFrameStarted"), its internal calls of
// KolviEngineInternal.Input.NativeInputSystem, and the time-reset callback that keeps the
// back end's offset to the engine's real time since start-up.
//
// Main thread. Initialize and Cleanup are idempotent.

class InputSystemManagedSide;

namespace InputModule
{
    void Register();
    void Initialize();
    void Cleanup();

    // The side that the update calls: by default the managed NativeInputSystem class
    // (ManagedInputSystemSide.h); tests put their own; null means no update runs.
    void SetManagedSide(InputSystemManagedSide* managedSide);
} // namespace InputModule
