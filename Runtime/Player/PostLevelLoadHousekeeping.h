#pragma once
// The object model's housekeeping after a level's objects were loaded and woken (the
// scene-load sequence calls it through SceneLoadHousekeepingService):
// particles refresh, the physics manager wakes, the delayed calls waiting for loading to
// complete run, and the quality level is applied again. Rendering has nothing to redo:
// cameras, lights and renderers join their managers as they wake, and no occlusion data
// exists whose static layout a new level would change.
//
// Main thread.

void PostLevelLoadHousekeeping();

// Puts PostLevelLoadHousekeeping into the scene-load sequence (engine start-up).
void InstallPostLevelLoadHousekeeping();
