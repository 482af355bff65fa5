/*
 * Runs the steps due after a level load in a fixed order, calling optional subsystems through
 * function pointers that may be null. Installing it hooks the sequence into scene loading.
 */
#include "Runtime/GameCode/PostLevelLoadHousekeeping.h"

#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/PreloadManager/SceneLoadHooks.h"

namespace
{
    LevelLoadedSeams g_LevelLoadedSeams;
} // namespace

LevelLoadedSeams& GetLevelLoadedSeams()
{
    return g_LevelLoadedSeams;
}

// refreshRendering is marked as not a seam because null is its normal value, while the other two
// are tied to a subsystem.
KOLVI_SEAMS(LevelLoadedSeams, "LevelLoadedSeams", &g_LevelLoadedSeams,
            KOLVI_NOT_A_SEAM(LevelLoadedSeams, refreshRendering),
            KOLVI_SEAM(LevelLoadedSeams, refreshParticles, Subsystem::kParticles),
            KOLVI_SEAM(LevelLoadedSeams, awakePhysicsManager, Subsystem::kPhysics))

void PostLevelLoadHousekeeping()
{
    const LevelLoadedSeams& seams = g_LevelLoadedSeams;
    if (seams.refreshRendering != nullptr)
        seams.refreshRendering();
    if (seams.refreshParticles != nullptr)
        seams.refreshParticles();
    if (seams.awakePhysicsManager != nullptr)
        seams.awakePhysicsManager();
    GetDelayedCallManager().Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

void InstallPostLevelLoadHousekeeping()
{
    // Reads the current hooks, changes one and writes them back, so hooks set by others survive.
    SceneLoadHooks hooks = GetSceneLoadHooks();
    hooks.afterLevelLoadHousekeeping = &PostLevelLoadHousekeeping;
    SetSceneLoadHooks(hooks);
}
