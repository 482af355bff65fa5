#include "Runtime/PreloadManager/SceneLoadHooks.h"

#include "Runtime/Core/Seams/Seams.h"

namespace
{
    SceneLoadHooks s_Hooks;
} // namespace

const SceneLoadHooks& GetSceneLoadHooks()
{
    return s_Hooks;
}

void SetSceneLoadHooks(const SceneLoadHooks& hooks)
{
    s_Hooks = hooks;
}

KOLVI_SEAMS(SceneLoadHooks, "SceneLoadHooks", &s_Hooks,
            KOLVI_SEAM(SceneLoadHooks, prepareRealtimeGISceneLoad, Subsystem::kRealtimeGI),
            KOLVI_SEAM(SceneLoadHooks, setRealtimeGISceneLighting, Subsystem::kRealtimeGI),
            KOLVI_SEAM(SceneLoadHooks, isRealtimeGIEnabled, Subsystem::kRealtimeGI),
            KOLVI_SEAM(SceneLoadHooks, updateRealtimeGI, Subsystem::kRealtimeGI),
            KOLVI_SEAM(SceneLoadHooks, updateRealtimeGISystems, Subsystem::kRealtimeGI),
            KOLVI_SEAM(SceneLoadHooks, hideOnScreenKeyboard, Subsystem::kOnScreenKeyboard),
            KOLVI_SEAM(SceneLoadHooks, afterLevelLoadHousekeeping, Subsystem::kObjectModel),
            KOLVI_SEAM(SceneLoadHooks, runAfterSceneLoadInitializeMethods, Subsystem::kManagedEngineApi))
