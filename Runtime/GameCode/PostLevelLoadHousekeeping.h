#pragma once
// The object model's housekeeping after a level's objects were loaded and woken (the
// scene-load sequence calls it through SceneLoadHooks::afterLevelLoadHousekeeping):
// rendering and the particle module refresh, the physics manager wakes, the delayed
// calls waiting for loading to complete run, and the quality level is applied again.
//
// Main thread.

// Subsystems that are built later join in through these seams (null: not there).
struct LevelLoadedSeams
{
    // Null is the normal setting: cameras, lights and renderers join their managers as they
    // wake, and no occlusion data exists whose static layout a new level would change, so
    // rendering has nothing to redo after a load.
    void (*refreshRendering)() = nullptr;
    void (*refreshParticles)() = nullptr;
    // The physics manager's AwakeFromLoad.
    void (*awakePhysicsManager)() = nullptr;
};
LevelLoadedSeams& GetLevelLoadedSeams();

void PostLevelLoadHousekeeping();

// Puts PostLevelLoadHousekeeping into the scene-load sequence (engine start-up).
void InstallPostLevelLoadHousekeeping();
