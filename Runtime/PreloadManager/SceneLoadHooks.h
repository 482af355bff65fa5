#pragma once
// Services through which a scene load reaches subsystems that live outside the loader (or do
// not exist in every player). Each is called at its fixed place in the load sequence; the
// null implementations do nothing. Realtime GI's part of a load is in its IEnlighten
// (Runtime/Core/Services/IEnlighten.h), the on-screen keyboard's in the shell's
// OnScreenKeyboardService.
//
// Threads: the main thread during the scene's integration. Install on the main thread while
// no load is in flight (start-up, tests).

#include "Runtime/Core/Services/Service.h"

// The object model's housekeeping after a level was loaded (after the awakening), and,
// for the first scene only after it is activated, the managed methods marked to run after
// the first scene has loaded.
class SceneLoadHousekeepingService
{
  public:
    KOLVI_SERVICE_ACCESS(SceneLoadHousekeepingService)
    virtual ~SceneLoadHousekeepingService() = default;
    virtual void AfterLevelLoad() = 0;
};

class NullSceneLoadHousekeepingService : public SceneLoadHousekeepingService
{
  public:
    void AfterLevelLoad() override {}
};
