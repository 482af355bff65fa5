/*
 * Runs the engine work due after a level load through an installed service object, and reapplies
 * the quality settings through a scene-loaded callback once the start-up scene is in.
 */
#include "Runtime/Player/PostLevelLoadHousekeeping.h"

#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

void PostLevelLoadHousekeeping()
{
    ParticlesService::Get().RefreshAfterLevelLoad();
    PhysicsService::Get().AwakePhysicsManager();
    Physics2DService::Get().AwakePhysicsManager();
    // Comes last, so calls released at this stage run after the particle and physics refreshes
    // above.
    GetDelayedCallManager().Update(DelayedCallManager::kAfterLoadingCompleted);
}

void ApplyQualityAfterStartupScene(int32_t, const void*, int32_t loadMode)
{
    // The level was applied when the settings woke; the start-up scene's objects take it once
    // more. Later loads leave it: nothing changes the level at run time.
    if (loadMode != int32_t(RuntimeSceneManager::kLoadFirstScene))
        return;
    // With no settings object the reapply is skipped.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

namespace
{
    class ObjectModelHousekeeping : public SceneLoadHousekeepingService
    {
      public:
        void AfterLevelLoad() override { PostLevelLoadHousekeeping(); }
    };
    // Static storage, because the service is handed this object's address rather than a copy.
    ObjectModelHousekeeping s_ObjectModelHousekeeping;
} // namespace

void InstallPostLevelLoadHousekeeping()
{
    SceneLoadHousekeepingService::Set(&s_ObjectModelHousekeeping);
    // Unregistering first keeps a repeated install from leaving the callback registered twice.
    GlobalCallbacks::Get().sceneLoaded.Unregister(&ApplyQualityAfterStartupScene);
    GlobalCallbacks::Get().sceneLoaded.Register(&ApplyQualityAfterStartupScene);
}
