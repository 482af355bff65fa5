#pragma once
// Services through which a scene load reaches subsystems that live outside the loader (or do
// not exist in every player). Each is called at its fixed place in the load sequence; the
// null implementations do nothing (no realtime GI: its entries are not reached).
//
// Threads: the realtime-GI entries run on "Loading.PreloadManager" while the persistent
// manager's loading lock is held for the second and third; every other entry runs on the
// main thread during the scene's integration (the on-screen keyboard's part is the
// shell's OnScreenKeyboardService). Install on the main thread while no load is in flight
// (start-up, tests).

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class Object;

// Realtime GI's part of a load, installed by its runtime when it starts.
class RealtimeGISceneLoadService
{
  public:
    KOLVI_SERVICE_ACCESS(RealtimeGISceneLoadService)
    virtual ~RealtimeGISceneLoadService() = default;
    // Before anything of the scene is read.
    virtual void PrepareSceneLoad(int32_t sceneHandle) = 0;
    // The scene's LightmapSettings (found among the scene objects to wake) for the runtime
    // to take its lighting data from.
    virtual void SetSceneLighting(int32_t sceneHandle, Object* lightmapSettings) = 0;
    // When realtime GI is enabled, its two update calls run in this order.
    virtual bool IsEnabled() = 0;
    virtual void Update() = 0;
    virtual void UpdateSystems() = 0;
};

class NullRealtimeGISceneLoadService : public RealtimeGISceneLoadService
{
  public:
    void PrepareSceneLoad(int32_t) override {}
    void SetSceneLighting(int32_t, Object*) override {}
    bool IsEnabled() override { return false; }
    void Update() override {}
    void UpdateSystems() override {}
};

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
