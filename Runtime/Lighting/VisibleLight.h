#pragma once
// VisibleLight: one light that survived a camera's light culling, as the render loops, the
// per-object light lists and the light shader setup read it (the frame's active-light
// record), and VisibleLightSet, the ordered array of them with its group counts.
//
// Storage: each entry holds one reference on its SharedLightData, taken when the entry is
// made and dropped by VisibleLightSet::Clear (or its destructor).
// Threading: filled by the light-culling completion; read after its fence.

#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct VisibleLight
{
    SharedLightData* light = nullptr;
    LightBakingOutput bakingOutput;
    int32_t shadowIndex = -1;
    bool shadowCandidate = false;
    bool onScreen = false;
    int32_t bakeType = 0;
    uint32_t cullingMask = 0;
    bool intersectsNear = false;
    bool intersectsFar = false;
    Vector3f boundsCentre;
    Vector3f boundsExtents;
    Rectf screenRects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)};
    bool stereo = false;
    bool hasCookie = false;
    LightCookieInfo cookieData;
    int32_t renderMode = kLightRenderModeAuto;
    int32_t type = kLightPoint;
    Vector4f sphere;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    int32_t offScreen = 0;
    float fade = 1.0f;
    // Render loops may leave a light out of a pass that filters lights.
    bool excludeFromPass = false;
};

class VisibleLightSet
{
  public:
    explicit VisibleLightSet(MemLabelId label = kMemTempJobAlloc) : lights(label) {}
    VisibleLightSet(const VisibleLightSet&) = delete;
    VisibleLightSet& operator=(const VisibleLightSet&) = delete;
    ~VisibleLightSet() { Clear(); }

    // Drops every entry's reference and resets the counts.
    void Clear();
    // Appends an entry that takes a reference on `data`.
    VisibleLight& Add(SharedLightData& data);

    size_t GetLocalCount() const
    {
        return size_t(visibleSpotCount + visiblePointCount + visibleAreaCount + offScreenSpotCount +
                      offScreenPointCount + offScreenAreaCount);
    }

    dynamic_array<VisibleLight> lights;
    bool hasMainLight = false;
    int64_t directionalCount = 0;
    int64_t visibleSpotCount = 0;
    int64_t visiblePointCount = 0;
    int64_t visibleAreaCount = 0;
    int64_t offScreenSpotCount = 0;
    int64_t offScreenPointCount = 0;
    int64_t offScreenAreaCount = 0;
    bool directionalShadows = false;
    bool directionalMixedMode2 = false;
    bool localMixedMode2 = false;
};
