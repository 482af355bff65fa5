#include "Runtime/PreloadManager/SceneLoadHooks.h"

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
