#pragma once
// The kit's view of one light of the realtime GI, and the conversions into it: from a GI light
// record (the scene lights' managed conversion) and from a light culling found visible. The
// runtime keys each kit light (a record by its record hash, a visible light by its light hash
// and bake words) and sends the kit only the keys that came and went.
// Threading: any thread (pure functions).

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class SharedLightData;
struct GILightRecord;

// The light types of SharedLightData: 0 spot, 1 directional, 2 point, 3 and 4 area.
struct GIKitLight
{
    int32_t type = 1;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float colour[4] = {0, 0, 0, 0}; // linear, times intensity and the indirect multiplier
    float range = 0.0f;
    float spotAngle = 0.0f;      // full cone, radians (spot lights)
    float innerSpotAngle = 0.0f; // radians (spot lights)
    int32_t extra = 0;
    int32_t falloffModel = 3; // 0 windowed inverse square, 1 inverse square, 2 linear, 3 and 4 attenuation
};

// False for a record of intensity 0 or of a type byte outside 0 to 3.
bool KitLightFromRecord(const GILightRecord& record, GIKitLight& out);
// A light culling reported: its bounce colour, falloff model 3, no extra word.
GIKitLight KitLightFromVisibleLight(const SharedLightData& light, bool linearIntensity);
// The light hash with the light's effective bake type and mixed-lighting mode.
Hash128 VisibleLightKey(const SharedLightData& light, bool realtimeAreaLights);
