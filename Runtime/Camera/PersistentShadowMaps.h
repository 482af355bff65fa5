#pragma once
// PersistentShadowMaps: a camera's cache of the shadow maps it rendered this frame, keyed by
// the light's instance ID, so that later passes of the same camera (the second eye of a
// stereo render, another render loop of the same frame) reuse a light's finished map and
// its matrices instead of rendering it again.
//
// Storage: an ordered map (ascending signed light IDs) under the Shadow label. An entry owns
// its shadow map, a temporary texture of the render-texture pool, until the map is cleared.
// Ownership: the camera creates the cache in its constructor, clears it after every render
// that is not stereo (the stereo render once both eyes are done) and destroys it with itself.
// Threading: main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

// A light's finished shadow map and the shader values derived from it.
struct PersistentShadowMapEntry
{
    // Instance ID of the shadow map's temporary render texture (0 none).
    int32_t shadowMap = 0;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    // Centre xyz, radius squared in w.
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 1;
    // The texture is a directional light's screen-space mask collected from the map (the
    // deferred paths keep that for the forward objects drawn after them), not the map.
    bool screenSpaceMask = false;
};

class PersistentShadowMaps
{
  public:
    static PersistentShadowMaps* Create();
    // Frees the map; textures still held are not released (the camera clears first).
    static void Destroy(PersistentShadowMaps* maps);

    // Gives every entry's texture back to the pool (once) and empties the map.
    void Clear();
    // The entry of a light, or null.
    const PersistentShadowMapEntry* Find(int32_t lightInstanceID) const;
    // Stores a copy when the light has no entry yet; an existing entry stays and the new one
    // is dropped (its texture is not released here). Returns whether it was stored.
    bool Insert(int32_t lightInstanceID, const PersistentShadowMapEntry& entry);
    size_t GetCount() const;

    // Through Create and Destroy only.
    PersistentShadowMaps();
    ~PersistentShadowMaps();

  private:
    struct Impl;
    Impl* m_Impl;
};
