#pragma once
// Services through which the frame-level player services, the native player-loop steps,
// the quit and the scene loader reach audio and the splash screen. Texture streaming and
// custom render textures are with the graphics area's other small services, XR and game
// controllers services of their own (Runtime/Core/Services).
//
// Each owning subsystem installs its implementation at its start-up (and puts the null one
// back at shutdown). The null implementations answer as a player without that subsystem:
// nothing paused, stopped or drawn, no splash screen showing, nothing updated.
//
// Thread safety: installed and called on the main thread.

#include "Runtime/Core/Services/Service.h"

// The audio module's part in the player's pause, quit and single scene loads.
class PlayerAudioService
{
  public:
    KOLVI_SERVICE_ACCESS(PlayerAudioService)
    virtual ~PlayerAudioService() = default;
    virtual void SetPaused(bool paused) = 0;
    // The player's quit: every source stops and the output is completed.
    virtual void Stop() = 0;
    // A single load is about to replace the scenes (after the kept objects are marked).
    virtual void LevelWillChange() = 0;
};

class NullPlayerAudioService : public PlayerAudioService
{
  public:
    void SetPaused(bool) override {}
    void Stop() override {}
    void LevelWillChange() override {}
};

// The engine splash screen, drawn over the frame while it shows.
class SplashScreenService
{
  public:
    KOLVI_SERVICE_ACCESS(SplashScreenService)
    virtual ~SplashScreenService() = default;
    virtual bool IsShowing() = 0;
    virtual void Draw() = 0;
};

class NullSplashScreenService : public SplashScreenService
{
  public:
    bool IsShowing() override { return false; }
    void Draw() override {}
};
