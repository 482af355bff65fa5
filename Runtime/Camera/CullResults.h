#pragma once
// CullResults: what one culling pass of one camera produces and the render loop reads:
// the culling parameters it ran with, the renderer sources and the visible lists per
// source, the renderers found for per-camera callbacks, the visible lights and probes, the
// replacement shader of the pass and the rendering path fixed at cull time, and the
// snapshot the render loops draw from (render nodes, light copy, per-node light lists).
// The record owns its lists and its reference on the snapshot and waits for every job
// that still writes into it before it goes.
//
// Threading: created, read and destroyed on the main thread; culling jobs write the
// visible lists between the start of the pass and the fences it completes.

#include "Runtime/Graphics/SortingGroupManager.h"
#include "Runtime/Graphics/CullingCallbackCameraInfo.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightmapSharedData.h"
#include "Runtime/Lighting/PerObjectCulling.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class Camera;
class Shader;

// Runs on the survivors of each range of scene culling after the distance filter: keeps a
// prefix of `indices` (it may reorder) and returns its length, at most `count`. Job workers.
typedef int (*SceneCullingCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int count,
                                    void* userData);

// The frustum and masks a pass culls with.
struct CullingParameters
{
    static const int kMaxPlanes = 12;
    enum LayerCull
    {
        kLayerCullNone = 0,
        kLayerCullPlanar = 1,
        kLayerCullSpherical = 2,
    };

    // The most planes SetCullingPlanes stores.
    static const int kMaxStoredPlanes = 10;

    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToCamera;
    Plane cullingPlanes[kMaxPlanes];
    int cullingPlaneCount = 0;
    // The planes shadow-caster culling adds to a light's pass (none for a camera's).
    int shadowCasterPlaneCount = 0;
    // The camera description the pass culls for (null: none given).
    const LightCullingCameraData* cameraData = nullptr;
    Vector3f position{0, 0, 0};
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = 0x8000000000000000ull;
    // The level-of-detail selection of the camera (SceneNode.h); none while no LOD group
    // exists. The arrays belong to whoever selected the levels and outlive the pass.
    const SceneMaskArray* sceneMasks = nullptr;
    int sceneMaskArrayCount = 0;
    SceneCullingCallback cullingCallback = nullptr;
    void* cullingCallbackUserData = nullptr;
    // Per layer: mode 2 distances, or mode 1 the far plane moved to each layer's distance.
    float layerCullDistances[32] = {};
    Plane layerFarCullPlanes[32];
    int layerCull = kLayerCullNone;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // LOD parameters.
    bool orthographic = false;
    float orthographicSize = 0.0f;
    float fieldOfView = 0.0f;
    float pixelRectHeight = 0.0f;

    bool cullLights = false;
    bool cullReflectionProbes = false;
    bool stereo = false;
    bool buildShadowRecords = true;
    int renderingPath = 1;
    int maximumLightIndices = 256;
};

// Stores a pass's camera description, its planes (normal xyz, distance; at most
// kMaxStoredPlanes, the rest dropped), the layer mask and the scene mask, and clears the
// shadow-caster plane count.
void SetCullingPlanes(CullingParameters& parameters, const LightCullingCameraData* cameraDescription,
                      uint32_t layerCullValue, uint64_t sceneMask, const Plane* planes, int planeCount);

// The description of a camera's pass.
CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(Camera& camera, const Matrix4x4f& cullingMatrix);
// The description of a pass from the culling camera data it culled with.
CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(const LightCullingCameraData& cameraData,
                                                        const Matrix4x4f& cullingMatrix);

// For each renderer type with will-render callbacks, calls them once with the type's
// renderers among the listed indices (in list order) and cameraInfo. Main thread.
void InvokeRendererCullingCallbacks(const IndexList* lists, const RendererCullingSource* sources, int listCount,
                                    const CullingCallbackCameraInfo& cameraInfo);

// Copies the light set (entries, counts and flags); every copied entry takes a reference on
// its light data. `to` is cleared first.
void CopyVisibleLightSet(const VisibleLightSet& from, VisibleLightSet& to);

// Something that adds render nodes of its own to a pass, after the renderers' nodes (its
// upper bound of nodes is counted before the queue is sized), and is released once when the
// cull results go.
struct CullResultsExtension
{
    RenderNodeExtraProvider nodes;
    // Null: nothing to release.
    void (*release)(void* userData) = nullptr;
};

// The reflection-probe manager's probes as a pass saw them: the culling boxes and records,
// the sampling records the per-object probe keys index, and what renderers without a probe
// get. Render work that outlives the pass samples these, not the manager's arrays, which the
// next update rebuilds. Readers on other threads hold `mutex`.
struct SnapshotProbeData
{
    explicit SnapshotProbeData(MemLabelId label) : boxes(label), records(label), sampling(label) {}
    dynamic_array<AABB> boxes;
    dynamic_array<ReflectionProbeCullingRecord> records;
    dynamic_array<ReflectionProbeRecord> sampling;
    ReflectionProbeSamples defaults{};
    // False while no reflection-probe manager exists (nothing was copied).
    bool fromManager = false;
    mutable Mutex mutex;
};

// The scene's lighting as a pass saw it: a reference on the lightmap settings' shared block
// (copy on write: later changes make a new block and leave this one alone), the lightmaps'
// decode values, the render settings' ambient probe, colours and mode, and whether realtime
// GI was on (realtime lightmaps enabled and supported by the render pipeline).
struct SnapshotLightingData
{
    LightmapSettingsSharedDataRef lightmaps;
    Vector4f lightmapDecode{1, 1, 0, 0};
    Vector4f realtimeLightmapDecode{1, 1, 0, 0};
    SphericalHarmonicsL2 ambientProbe;
    ColorRGBAf ambientSkyColor{0, 0, 0, 0};
    ColorRGBAf indirectSpecularColor{0, 0, 0, 0};
    int32_t ambientMode = 0;
    // False without render settings (the values above are the defaults).
    bool fromRenderSettings = false;
};

// What the render loops need of one culling pass, copied so that render work may outlive
// the cull results: the render nodes of the visible renderers, a copy of the visible lights
// (each entry holding its own reference), the per-node light lists and reflection probes
// worked out on those copies, the visible reflection probes, the pass's light-probe proxy
// volumes, the probe manager's probes, the scene's lighting, the realtime-GI flag and the
// sorting groups' records.
//
// Storage: one block under the label of the cull results that made it (the temporary job
// allocator unless they are kept from frame to frame), reference counted (atomic); the cull
// results hold one reference from GetOrCreateSnapshot until they go. The last Release waits
// for the per-node jobs, clears the nodes (releasing their references) and frees the block.
// Cull results kept from frame to frame clear a snapshot nobody else holds in place instead
// (ClearForReuse) and fill it again for their next pass.
// Threading: built and released on the main thread; the per-node jobs write the light lists
// until their fence completes.
class CameraRenderSnapshot
{
  public:
    explicit CameraRenderSnapshot(MemLabelId label = kMemTempJobAlloc);
    ~CameraRenderSnapshot();
    CameraRenderSnapshot(const CameraRenderSnapshot&) = delete;
    CameraRenderSnapshot& operator=(const CameraRenderSnapshot&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // What the last Release does short of freeing the block: waits for the per-node jobs,
    // clears the nodes (releasing their references) and the light copy, and empties the
    // lists, which keep their storage under the snapshot's label (the per-node light and
    // probe lists, made under the temporary job allocator, are freed). Only while the caller
    // holds the one reference.
    void ClearForReuse();

    // The ranked lights of node i (after the per-node fence); none without lists.
    const LightScore* GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const;
    bool HasPerObjectLights() const { return !perObjectLights.lightOffsets.empty(); }
    // The reflection probes of node i, as indices into activeProbes (after
    // perObjectProbes.fence); none without a selection.
    const int32_t* GetNodeReflectionProbes(uint32_t nodeIndex, size_t& count) const;

    RenderNodeQueue renderNodes;
    // A second queue of the same kind, for render work that prepares nodes of its own
    // against this pass (cleared with the first).
    RenderNodeQueue secondaryRenderNodes;
    VisibleLightSet lights;
    // Light lists and probe selection each have their own fence.
    PerObjectCullingOutput perObjectLights;
    PerObjectCullingOutput perObjectProbes;
    dynamic_array<PerObjectRenderer> perObjectRenderers{kMemTempJobAlloc};
    dynamic_array<VisibleReflectionProbe> reflectionProbes{kMemTempJobAlloc};
    // The visible ones among reflectionProbes, in their order, keyed by probe index.
    dynamic_array<ActiveReflectionProbe> activeProbes{kMemTempJobAlloc};
    ProxyVolumeTable proxyVolumes;
    SnapshotProbeData probeData;
    SnapshotLightingData lighting;
    bool realtimeGI = false;
    // The sorting groups' sort data of the pass, one entry per group.
    dynamic_array<SortingGroupData> sortingGroups;

  private:
    std::atomic<int> m_RefCount{1};
    MemLabelId m_Label;
};

class CullResults
{
  public:
    // `label` holds the record's own lists and its snapshot: the temporary job allocator for
    // the record of one pass; a lasting label for a record kept from frame to frame and made
    // fresh with Reset after each pass (blocks of the temporary job allocator must go within a
    // few frames).
    explicit CullResults(MemLabelId label = kMemTempJobAlloc);
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Does what destruction does (waits for every job, drops the snapshot, releases the
    // extensions) and gives every member the value of a new record's. Under a lasting label
    // the lists keep their storage and a snapshot nobody else holds is kept, cleared, for the
    // next pass.
    void Reset();

    // Waits for every job still referenced by the record.
    void CompleteAllJobs();
    // Before a pass: the visible light counts start at 0; no scene-culling extension
    // provides list 0.
    void PrepareSceneCullingOutput();
    // Sizes the first `listCount` visible lists from the pass's sources (list k: the count of
    // source k).
    void AllocateSourceListsFromParameters(int listCount);
    // The snapshot of the pass, built on the first request: the renderer types' will-render
    // callbacks run, the render nodes are prepared (the extensions' nodes after the
    // renderers'), the visible lights are copied once light culling is done and, with lights
    // culled, the per-node light lists are scheduled on the copy; the reflection probes are
    // copied once probe culling is done and the per-node probe selection is scheduled on the
    // visible ones. Later requests return the same snapshot.
    CameraRenderSnapshot& GetOrCreateSnapshot();
    // Drops the record's reference on the snapshot (it is built again when asked for).
    void ReleaseSnapshot();
    bool HasSnapshot() const { return m_Snapshot != nullptr; }
    // The snapshot's render nodes.
    RenderNodeQueue& GetRenderNodeQueue() { return GetOrCreateSnapshot().renderNodes; }
    // For each renderer type with will-render callbacks, calls them once with the type's
    // visible renderers (in list order) and cameraInfo. Main thread.
    void InvokeRendererCullingCallbacks();
    // The ranked lights of node i of the snapshot (after the per-object fence); none before
    // the snapshot exists or without lists.
    const LightScore* GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const;
    bool HasPerObjectLights() const { return m_Snapshot != nullptr && m_Snapshot->HasPerObjectLights(); }
    // Waits for the light culling and the per-node light lists.
    void CompleteLightCulling();
    bool HasRenderNodeQueue() const { return m_Snapshot != nullptr; }
    // Schedules the will-render gathering of the visible lists after `dependency` (the scene
    // culling); its fence is willRenderFence. Main thread.
    void ScheduleWillRenderGathering(const JobFence& dependency);

    // Renderers the pass found for per-camera callbacks, as (culling list << 32 | node index):
    // filled by the will-render gathering jobs, read after willRenderFence. Nodes are
    // resolved when used, so renderers destroyed meanwhile (removal pending) are skipped.
    static uint64_t PackVisibleNode(int list, int32_t index)
    {
        return (uint64_t(uint32_t(list)) << 32) | uint32_t(index);
    }
    dynamic_array<uint64_t> willRenderNodes{kMemTempJobAlloc};
    dynamic_array<uint64_t> rendererTypeNodes[kRendererTypeCount];

    CullingParameters parameters;
    // The camera's level-of-detail selection (the LOD manager keeps the arrays) and the
    // scene masks culling reads from it; empty without a selection.
    LODSelection lodSelection;
    SceneMaskArray lodMasks;
    // The sorting groups' sort data as the frame's update left it, one entry per group.
    dynamic_array<SortingGroupData> sortingGroups{kMemTempJobAlloc};
    // The camera light culling and shadows read (filled by the camera's cull).
    LightCullingCameraData cullingCameraData;
    // The pass as the will-render callbacks see it (filled by the camera's cull).
    CullingCallbackCameraInfo cameraInfo;
    bool isCulled = false;
    int renderingPath = 1;
    // Instance ID of the replacement shader (0 none) and the id of its tag.
    int32_t replacementShader = 0;
    int replacementTagID = 0;
    JobFence sceneCullingFence;
    JobFence willRenderFence;
    // The six fixed sources, then one per registered batch renderer group (its batches'
    // nodes and bounds) in registry order.
    dynamic_array<RendererCullingSource> sources{kMemTempJobAlloc};
    int sourceCount = 0;
    SceneCullingOutput sceneCullingOutput;
    // The lights of the pass (entry 0 is the main directional light when hasMainLight),
    // final after lightCullingFence.
    VisibleLightSet visibleLights;
    // Per gathered local light, in gathering order: 1 when it casts shadows at full strength.
    dynamic_array<uint8_t> fullStrengthShadowFlags{kMemTempJobAlloc};
    JobFence lightCullingFence;
    // Every candidate reflection probe of the pass with its visibility (none while no
    // reflection-probe manager publishes its probes), final after reflectionProbeCullingFence.
    dynamic_array<VisibleReflectionProbe> visibleReflectionProbes{kMemTempJobAlloc};
    JobFence reflectionProbeCullingFence;
    // What the probe culling jobs read and write until that fence: the published probe data,
    // the candidates (indices into it) and the culling output.
    ReflectionProbeCullingData reflectionProbeData;
    dynamic_array<int64_t> reflectionProbeCandidates{kMemTempJobAlloc};
    ReflectionProbeCullingOutput reflectionProbeCulling;
    // This pass's own copy of the light-probe proxy volumes' render records (the manager
    // rebuilds its table every frame); node preparation looks renderers' volumes up in it.
    ProxyVolumeTable proxyVolumes;
    // With lights culled, the snapshot works out per-node light lists; with probes, per-node
    // probe selections.
    bool needsPerObjectLights = true;
    // Released (each once) after every job completed and the record's snapshot reference
    // went.
    dynamic_array<CullResultsExtension> extensions{kMemTempJobAlloc};

  private:
    // The destructor's part of Reset.
    void ReleasePass();
    // The snapshot's render nodes from the visible lists (the extensions' nodes after the
    // renderers').
    void PrepareSnapshotNodes(CameraRenderSnapshot& snapshot);

    CameraRenderSnapshot* m_Snapshot = nullptr;
    // A cleared snapshot kept for the next pass (a record under a lasting label only).
    CameraRenderSnapshot* m_SpareSnapshot = nullptr;
    bool m_WillRenderGathered = false;
    MemLabelId m_Label;
};
