#pragma once
// LightmapSettingsManager keeps one list of lightmaps and one realtime-GI mapping for all open
// scenes: an additive load appends the loaded scene's lightmaps and mapping to the active
// settings and moves the loaded renderers' indices past what was there; an unload cuts the
// scene's slices out and moves every remaining renderer down; a change of the active scene
// hands the merged state to the new scene's settings. It works only through three engine
// callbacks (scene objects awakened, scene unloaded, active scene changed).
// Threading: main thread, inside scene loading and unloading.

#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include <cstdint>
#include <vector>

class LightmapSettings;
class Object;
class Renderer;

namespace LightmapSettingsManager
{
    void Initialize();
    void Cleanup();

    // Load modes as the scene loader numbers them: 0 single, 1 additive, 2 first scene.
    void OnSceneLoaded(int32_t sceneHandle, const std::vector<Object*>& loadedObjects, int32_t loadMode);
    void OnSceneUnloaded(int32_t sceneHandle);
    void OnActiveSceneChanged(int32_t oldScene, int32_t newScene);
} // namespace LightmapSettingsManager

// Static indices >= the static threshold and dynamic ones >= the dynamic threshold (both
// below 0xFFFE) move by their deltas, truncated to 16 bits.
void ShiftRendererLightmapIndices(const std::vector<Renderer*>& renderers, const LightmapIndexShift& staticShift,
                                  const LightmapIndexShift& dynamicShift);
