#pragma once
// The lights that light the realtime GI systems, as GI light records: SceneLights listens to
// the light manager, watches its lights' transforms through a transform-change system of its
// own, and has changed lights converted by the managed Lightmapping.RequestLights (scripts
// may replace that conversion). The runtime asks for the sorted, de-duplicated record list
// with one 128-bit hash of it, so that it notices a changed set with one comparison.
//
// The runtime owns the one instance ("EnlightenRuntime", realtime lights only).
// Threading: main thread only.

#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A light as the GI kit's inputs describe it, laid out as the managed conversion writes it
// (88 bytes, read from memory): the instance ID, then the light's data.
struct GILightRecord
{
    int32_t instanceID = 0;
    float color[4] = {};         // linear, largest channel 1; intensity last
    float indirectColor[4] = {}; // the bounce colour, likewise
    float orientation[4] = {};   // quaternion x, y, z, w
    float position[3] = {};
    float range = 0.0f;
    float coneAngle = 0.0f;      // radians
    float innerConeAngle = 0.0f; // radians
    float shape0 = 0.0f;         // the kit's extra word
    float shape1 = 0.0f;
    int8_t type = 0;  // 0 directional, 1 point, 2 spot, 3 rectangle, 4 disc
    uint8_t mode = 0; // 0 realtime; 1, 2 and 3 the baked modes
    uint8_t shadow = 0;
    uint8_t falloff = 0;
};
static_assert(sizeof(GILightRecord) == 88, "the managed conversion writes 88-byte records");

// The record's hash: its data without the instance ID (SpookyHash of bytes 4 to 87).
Hash128 GILightRecordHash(const GILightRecord& record);

class Light;

class SceneLights : public LightManager::LightListener
{
  public:
    // Fills one record per light (null entries may occur); false when the conversion raised.
    using Conversion = std::function<bool(const std::vector<Light*>& lights, GILightRecord* records)>;

    // Registers the transform-change system "<name>.m_TCSHandle".
    SceneLights(const char* name, bool realtimeOnly);
    ~SceneLights();
    SceneLights(const SceneLights&) = delete;
    SceneLights& operator=(const SceneLights&) = delete;

    void OnLightAdded(Light& light) override;
    void OnLightRemoved(Light& light) override;
    void OnLightChanged(Light& light) override;

    // Converts the lights whose transforms changed (or were flagged) since the last update.
    void Update();
    // The records and their hash; with wantLights off, no records and a zero hash. The hash
    // of no records is all ones, never zero.
    const std::vector<GILightRecord>& GetLights(bool wantLights, Hash128& hash);
    // Whether the light manager listed the light to this set (converted or not).
    bool IsTracked(int32_t instanceID) const { return m_Tracked.count(instanceID) != 0; }

    // Replaces the managed conversion (tests); null puts it back.
    void SetConversion(Conversion conversion);
    // Lightmapping.RequestLights through the managed runtime.
    static bool RequestLightsFromScripts(const std::vector<Light*>& lights, GILightRecord* records);

  private:
    void WatchTransform(Light& light, bool watch);
    bool Keeps(const GILightRecord& record) const;

    int32_t m_TCSHandle = -1;
    std::unordered_map<int32_t, GILightRecord> m_Lights;
    std::unordered_set<int32_t> m_Tracked;
    std::vector<GILightRecord> m_List;
    Hash128 m_CachedHash;
    bool m_Dirty = true;
    bool m_RealtimeOnly = false;
    std::vector<GILightRecord> m_Empty;
    Conversion m_Conversion;
};
