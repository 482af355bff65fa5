#pragma once
// Seams through which the frame-level player services and the native player-loop
// steps reach subsystems that are not built yet (VR, audio, playable graphs, game
// controllers, the splash screen, texture streaming and custom render textures).
// Subsystems that exist are called directly.
//
// Every entry is a plain function pointer, null until the owning subsystem installs
// it at its start-up (and clears it at shutdown). A null entry means "that service
// does not exist": the caller skips the call, and a null query answers the value
// given beside it.
//
// Thread safety: installed and read on the main thread.

struct PlayerServiceSeams
{
    // --- VR device (all null: no VR device loaded) ---
    // Asked first by SetPlayerPause; false refuses the change. Non-null means a device is loaded.
    bool (*vrAllowPauseChange)(int currentState, int newState) = nullptr;
    void (*vrPauseChanged)(bool paused) = nullptr;
    // True when the VR device presented the frame itself.
    bool (*vrPresentFrame)() = nullptr;

    // --- Audio, game controllers ---
    void (*audioSetPaused)(bool paused) = nullptr;
    void (*gameControllersRefresh)() = nullptr;

    // --- Rendering ---
    bool (*splashScreenIsShowing)() = nullptr;
    void (*splashScreenDraw)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*textureStreamingUpdate)() = nullptr;
};

PlayerServiceSeams& GetPlayerServiceSeams();
