#include "Runtime/Player/PostLevelLoadHousekeeping.h"

#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

void PostLevelLoadHousekeeping()
{
    ParticlesService::Get().RefreshAfterLevelLoad();
    PhysicsService::Get().AwakePhysicsManager();
    Physics2DService::Get().AwakePhysicsManager();
    GetDelayedCallManager().Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

namespace
{
    class ObjectModelHousekeeping : public SceneLoadHousekeepingService
    {
      public:
        void AfterLevelLoad() override { PostLevelLoadHousekeeping(); }
    };
    ObjectModelHousekeeping s_ObjectModelHousekeeping;
} // namespace

void InstallPostLevelLoadHousekeeping()
{
    SceneLoadHousekeepingService::Set(&s_ObjectModelHousekeeping);
}
