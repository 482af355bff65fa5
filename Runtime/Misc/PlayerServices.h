#pragma once
// The service through which the frame-level player services reach the splash screen. Audio,
// texture streaming and custom render textures, XR and game controllers have theirs in
// Runtime/Core/Services.
//
// Each owning subsystem installs its implementation at its start-up (and puts the null one
// back at shutdown). The null implementations answer as a player without that subsystem:
// no splash screen showing, nothing drawn.
//
// Thread safety: installed and called on the main thread.

#include "Runtime/Core/Services/Service.h"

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
