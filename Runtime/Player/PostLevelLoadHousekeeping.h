#pragma once
// The object model's housekeeping after a level's objects were loaded and woken (the
// scene-load sequence calls it through SceneLoadHousekeepingService):
// particles refresh, the physics manager wakes and the delayed calls waiting for loading to
// complete run. Rendering has nothing to redo:
// cameras, lights and renderers join their managers as they wake, and no occlusion data
// exists whose static layout a new level would change.
//
// Main thread.

#include <cstdint>

void PostLevelLoadHousekeeping();

// Applies the active quality level again when a scene load of mode `loadMode` completes and
// it is the start-up scene's (the scene manager's scene-loaded callback).
void ApplyQualityAfterStartupScene(int32_t sceneHandle, const void* unused, int32_t loadMode);

// Puts PostLevelLoadHousekeeping and ApplyQualityAfterStartupScene into the scene-load
// sequence (engine start-up).
void InstallPostLevelLoadHousekeeping();
