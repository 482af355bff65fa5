#pragma once
// Scene culling: every renderer source of a culling pass (the renderer scene's node
// lists and the intermediate renderers) into a list of visible node indices per source.
// Each source is cut into ranges (at least 256 nodes per job, at most 16 jobs); every
// range is filtered by layer mask, level of detail and shadows-only mode, then by the
// culling planes, then by the per-layer cull distances, then by the parameters' culling
// callback when there is one; a completion step packs the survivors of all ranges into
// one ascending list per source.
//
// Ownership: SceneCullingOutput owns its index arrays (temporary job memory) and frees
// them when destroyed or reset, and holds one reference on the pass's batch renderer group
// culling block (released after its owners' jobs completed). Threading: scheduled on the main thread; ranges run on
// job workers, each writing only its own window of its source's list; the sources and
// parameters must not change until the fence completes.

#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BatchRendererGroupCulling;
struct CullingParameters;
struct RendererCullingSource;

// One list per renderer source: the six fixed sources, then one per registered batch
// renderer group in registry order.
struct SceneCullingOutput
{
    SceneCullingOutput() = default;
    ~SceneCullingOutput() { Release(); }
    SceneCullingOutput(const SceneCullingOutput&) = delete;
    SceneCullingOutput& operator=(const SceneCullingOutput&) = delete;

    // Sizes list k for the count of source k (its capacity never grows afterwards); the
    // lists held before are freed, the group culling block is kept.
    void Allocate(const RendererCullingSource* sources, int count);
    // Frees every list's indices and empties the array of lists, which keeps its storage.
    void FreeLists();
    // Frees the lists and releases the group culling block (after its jobs).
    void Release();

    dynamic_array<IndexList> lists{kMemTempJobAlloc};
    int listCount = 0;
    // No scene-culling extension is ever installed: list 0 is always the scene's.
    bool usesExtension = false;
    // The pass's batch renderer group culling (one reference), null without groups.
    BatchRendererGroupCulling* groupCulling = nullptr;
};

namespace SceneCulling
{
    // Schedules the culling of every non-empty source after `dependency`; `outFence`
    // completes when every list is final. The output must have been allocated for the sources.
    void CullScene(JobFence& outFence, const JobFence& dependency, const CullingParameters& parameters,
                   const RendererCullingSource* sources, int sourceCount, SceneCullingOutput& output);
    int CountNonEmptySources(const RendererCullingSource* sources, int count);
} // namespace SceneCulling
