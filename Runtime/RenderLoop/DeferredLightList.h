#pragma once
// The lights the deferred paths draw, each with where its shadow comes from: the map the
// camera's shadow-map cache holds from an earlier render, or a shadow-map job started now
// so that it runs while the geometry buffer is drawn.
//
// Storage: the entry array comes from the temporary heap and every started job holds one
// reference; ReleaseDeferredLightList gives both back.
// Threading: main thread.

#include "Runtime/Math/AABB.h"

#include <cstddef>

class Camera;
class CullResults;
class PersistentShadowMaps;
class ShadowMapJobHeader;
struct PersistentShadowMapEntry;
struct VisibleLight;

struct DeferredLightEntry
{
    const VisibleLight* light = nullptr;
    ShadowMapJobHeader* job = nullptr;
    const PersistentShadowMapEntry* cached = nullptr;
};

struct DeferredLightList
{
    int count = 0;
    DeferredLightEntry* entries = nullptr;
    bool hasMain = false;
    DeferredLightEntry main;
};

// Starts the shadow-map job of a light for the given receivers (null when none starts).
typedef ShadowMapJobHeader* (*DeferredShadowJobStarter)(const VisibleLight& light, CullResults& cullResults,
                                                        Camera& camera, const MinMaxAABB& receivers);

struct DeferredLightSources
{
    const VisibleLight* lights = nullptr;
    size_t count = 0;
    // The first light is the main light.
    bool hasMainLight = false;
    // The camera's cache (null: nothing is cached).
    const PersistentShadowMaps* cache = nullptr;
    // The quality level's shadows setting; 0 starts no job.
    int qualityShadows = 0;
    DeferredShadowJobStarter startJob = nullptr;
    CullResults* cullResults = nullptr;
    Camera* camera = nullptr;
};

// Numbers the lights whose shadows this render draws (a shadow type, a shadow candidate of
// the culling, not an area light) 0, 1, ... in order; every other light gets -1. Returns the
// count. Only lights with an index get a shadow-map job.
int AssignShadowedLightIndices(VisibleLight* lights, size_t count);

// The visible lights other than the main one, in order, then the main light apart.
void BuildDeferredLightList(DeferredLightList& list, const DeferredLightSources& sources,
                            const MinMaxAABB& receiverBounds);
void SetupDeferredLightEntry(DeferredLightEntry& entry, const VisibleLight& light, const DeferredLightSources& sources,
                             const MinMaxAABB& receiverBounds);
// Finishes and drops every started job and frees the entries; the list is empty after.
void ReleaseDeferredLightList(DeferredLightList& list);
