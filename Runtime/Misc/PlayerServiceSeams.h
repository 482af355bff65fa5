#pragma once
// Seams through which the frame-level player services and the native player-loop
// steps reach audio, the splash screen, texture streaming and custom render textures.
// XR and game controllers are services (Runtime/Core/Services).
//
// Every entry is a plain function pointer, null until the owning subsystem installs
// it at its start-up (and clears it at shutdown). A null entry means "that service
// does not exist": the caller skips the call, and a null query answers the value
// given beside it.
//
// Thread safety: installed and read on the main thread.

struct PlayerServiceSeams
{
    // --- Audio ---
    void (*audioSetPaused)(bool paused) = nullptr;

    // --- Rendering ---
    bool (*splashScreenIsShowing)() = nullptr;
    void (*splashScreenDraw)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*textureStreamingUpdate)() = nullptr;
};

PlayerServiceSeams& GetPlayerServiceSeams();
