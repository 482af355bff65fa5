#pragma once
// Seams through which the frame-level player services and the native player-loop
// steps reach subsystems that are built elsewhere (cameras and renderers, screen,
// time and input managers, audio, playable graphs, VR, the managed runtime,
// preloading, streaming).
//
// Every entry is a plain function pointer, null until the owning subsystem installs
// it at its start-up (and clears it at shutdown). A null entry means "that service
// does not exist": the caller skips the call, and a null query answers the value
// given beside it. Tests install their own functions and restore the previous
// structure afterwards (a copy of the struct is a full snapshot).
//
// Thread safety: installed and read on the main thread.

#include <cstdint>

struct PlayerServiceSeams
{
    // --- VR device (all null: no VR device loaded) ---
    // Asked first by SetPlayerPause; false refuses the change. Non-null means a device is loaded.
    bool (*vrAllowPauseChange)(int currentState, int newState) = nullptr;
    void (*vrPauseChanged)(bool paused) = nullptr;
    // True when the VR device presented the frame itself.
    bool (*vrPresentFrame)() = nullptr;

    // --- Audio, playable graphs, time, game controllers ---
    void (*audioSetPaused)(bool paused) = nullptr;
    void (*directorSetPaused)(bool paused) = nullptr;
    void (*timeRestartFrameTiming)() = nullptr;
    void (*timeUpdate)() = nullptr;
    // FixedUpdate loop condition; null: no fixed step is ever due.
    bool (*timeFixedStepDue)() = nullptr;
    void (*gameControllersRefresh)() = nullptr;

    // --- Screen manager (null entries: no screen manager) ---
    void (*screenResetCursor)() = nullptr;
    // Sets or clears a cursor-lock blocker bit (1 paused, 4 unfocused).
    void (*screenSetCursorLockBlocker)(uint32_t bit, bool set) = nullptr;
    void (*screenFinishFrame)() = nullptr;
    void (*screenUpdatePointerInWindow)() = nullptr;
    void (*screenApplyPendingResolution)() = nullptr;

    // --- Managed runtime (null: the managed runtime is not up) ---
    void (*managedInvokeFocusChanged)(bool focused) = nullptr;
    void (*managedCallLowMemory)() = nullptr;
    void (*managedInvokeOnBeforeRender)() = nullptr;
    void (*managedExecuteTasks)() = nullptr;
    // SendMouseEvents.DoSendMouseEvents(1), installed by the legacy-input module.
    void (*managedSendMouseEvents)(int argument) = nullptr;

    // --- Cameras, renderers, render targets ---
    // Per-frame camera work of "Initialization/PlayerUpdateTime": when a camera asks for
    // motion vectors, bump the rendering frame counter and copy previous matrices.
    void (*camerasUpdatePreviousMatrices)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)(int displayIndex) = nullptr;
    // Makes the back buffer the active render target.
    void (*setBackBufferActive)() = nullptr;
    // Ends the scriptable render pipeline's frame when one is active.
    void (*endScriptableRenderPipelineFrame)() = nullptr;
    bool (*splashScreenIsShowing)() = nullptr;
    void (*splashScreenDraw)() = nullptr;
    void (*rendererNotifyInvisible)() = nullptr;
    void (*clearImmediateRenderers)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    // Batch mode: drops every camera's intermediate renderers.
    void (*clearIntermediateRenderers)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*releaseTemporaryRenderBuffers)(int unusedFrames) = nullptr;
    void (*asyncUploadTimeSlicedUpdate)() = nullptr;
    void (*textureStreamingUpdate)() = nullptr;
    void (*shaderHandleErrors)() = nullptr;

    // --- Loading ---
    void (*updatePreloading)() = nullptr;

    // --- Input ---
    void (*inputNewFrame)() = nullptr;
    void (*inputEndFrame)() = nullptr;
    void (*inputResetAxes)() = nullptr;
    // The input manager's text-field input flag; null: false.
    bool (*inputTextFieldInput)() = nullptr;
    void (*inputEventQueueClear)() = nullptr;
    void (*deliverIosPlatformEvents)() = nullptr;
};

PlayerServiceSeams& GetPlayerServiceSeams();
