#pragma once
// Seams through which a scene load reaches subsystems that live outside the loader (or do
// not exist in every player). Each is called at its fixed place in the load sequence; a null
// entry is skipped.
//
// Threads: the realtime-GI entries marked "loading thread" run on "Loading.PreloadManager"
// while the persistent manager's loading lock is held for the second and third; every other
// entry runs on the main thread during the scene's integration.
// Set the hooks on the main thread while no load is in flight (start-up, tests).

#include <cstdint>

class Object;

struct SceneLoadHooks
{
    // Realtime GI. The interface counts as registered when prepareRealtimeGISceneLoad is set.
    // Loading thread, before anything of the scene is read.
    void (*prepareRealtimeGISceneLoad)(int32_t sceneHandle) = nullptr;
    // Loading thread: the scene's LightmapSettings (found among the scene objects to wake)
    // for the interface to take its lighting data from.
    void (*setRealtimeGISceneLighting)(int32_t sceneHandle, Object* lightmapSettings) = nullptr;
    // Loading thread: when realtime GI is enabled, its two update calls run in this order.
    bool (*isRealtimeGIEnabled)() = nullptr;
    void (*updateRealtimeGI)() = nullptr;
    void (*updateRealtimeGISystems)() = nullptr;

    // Single and first-scene loads, in their order of the sequence.
    void (*hideOnScreenKeyboard)() = nullptr;
    // The object model's housekeeping after a level was loaded (after the awakening).
    void (*afterLevelLoadHousekeeping)() = nullptr;
    // First scene only, after the scene is activated: the managed methods marked to run
    // after the first scene has loaded.
    void (*runAfterSceneLoadInitializeMethods)() = nullptr;
};

// The hooks in use (all null until set).
const SceneLoadHooks& GetSceneLoadHooks();
void SetSceneLoadHooks(const SceneLoadHooks& hooks);
