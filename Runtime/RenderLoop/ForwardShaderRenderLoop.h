#pragma once
// The forward render loop: draws one list of RenderObjectData (the opaque list, the
// transparent list, or what a deferred path leaves over) with the forward-lighting
// passes of the objects' shaders. For each object it picks the sub-shader and the
// usable passes, builds the object's forward light list (its light block) from the
// cull results' per-object lights, gathers the shadow receivers of shadow-casting
// lights, sorts the pass entries, and draws them in render jobs through a BatchRenderer,
// re-applying draw state only when the material, shader, pass, state word or light
// block change.
//
// Storage: a ForwardShaderRenderLoop lives for one call (kMemTempJobAlloc, reference
// counted); its render job scratches hold references on the render-loop context.
// Threading: prepared on the main thread; render jobs run through the device's
// asynchronous execution and read the loop without writing it.

#include "Runtime/Lighting/LightmapSharedData.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BuiltinShaderParamValues;
class Camera;
class CameraRenderSnapshot;
class CullResults;
struct RenderNode;
class PersistentShadowMaps;
class RenderTexture;
class ShadowMapJobHeader;
class ShaderPass;
struct PersistentShadowMapEntry;
struct ShaderPassContext;
class SharedMaterialData;
struct ForwardLightList;
struct VisibleLight;

// Bits of a pass entry's flag word.
enum ForwardPassEntryFlags : uint32_t
{
    kForwardEntryPassIndexMask = 0xFFu,
    kForwardEntryPassTypeShift = 8,
    kForwardEntryPassTypeMask = 0xFFu << kForwardEntryPassTypeShift,
    kForwardEntryFirstPass = 1u << 24,
    kForwardEntryMultiPass = 1u << 25,
    kForwardEntryGrabPass = 1u << 26,
};

struct ForwardPassEntry
{
    ShaderPass* pass;
    uint32_t objectIndex;
    uint32_t flags;

    int GetPassIndex() const { return int(flags & kForwardEntryPassIndexMask); }
    int GetPassType() const { return int((flags & kForwardEntryPassTypeMask) >> kForwardEntryPassTypeShift); }
};

// Collects a directional light's shadow map into a camera-sized screen-space mask (from the
// camera's depth texture) and sets SHADOWS_SCREEN; outside stereo the map goes back to the
// pool. Null when the mask cannot be made (no screen-space shadow shader: logged once).
RenderTexture* BuildScreenSpaceShadowTexture(Camera* camera, RenderTexture* shadowMap, const VisibleLight& light,
                                             ShaderPassContext& passContext);
// Whether the screen-space shadow pass takes its variant that inverts the projection in the
// pixel shader: for a perspective projection the camera computes from its own settings
// (projection matrix mode 1) only.
bool ScreenSpaceShadowsForceInverseProjection(int projectionMatrixMode, const Matrix4x4f& projection);
// Whether the screen-space mask filters a light's shadow softly: a soft light, a quality level
// with a shadow distance and soft shadows, on a device that filters soft shadows and does not
// turn them off.
bool ScreenSpaceShadowsSoft(int shadowType, float shadowDistance, int qualityShadows, bool deviceHasSoftShadows,
                            bool deviceDisablesSoftShadows);

// The shadow fade values (centre and type) of the camera's shadow volume, which every
// opaque forward pass sets for the receivers drawn after it.
void SetForwardShadowFadeValues(Camera& camera);

// The lights that shine shadows on this render's receivers, with their receivers' bounds,
// and where each light's shadow comes from: the camera's cache or a shadow-map job.
struct ForwardShadowRecord
{
    const VisibleLight* light = nullptr;
    // The texture the receivers sample: the map itself, or the screen-space mask collected
    // from it (a temporary texture; 0 none).
    int32_t shadowTexture = 0;
    // The screen-space mask when one was collected (0 none).
    int32_t collectedTexture = 0;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    const PersistentShadowMapEntry* cachedMap = nullptr;
    ShadowMapJobHeader* job = nullptr;
    bool releaseCollectedTexture = false;
};

// The two reflection probes an object samples and the blend between them; by default none
// (the black cube, unbounded boxes).
struct ForwardReflection
{
    ForwardReflection();
    ReflectionProbeSamples samples;
    bool operator==(const ForwardReflection& o) const;
};

// Fills a fresh record with what node `nodeIndex` of a pass samples: the probes per-object
// culling chose for it in the snapshot (after its probe fence), blended, else the defaults
// (the scene's default reflection); from the snapshot's copy of the probes when it took one,
// else from the manager. Left as it is without a manager or for a node that uses no probes.
void SampleNodeReflection(ForwardReflection& reflection, const CameraRenderSnapshot* snapshot, const RenderNode& node,
                          uint32_t nodeIndex);
// kolvi_SpecCube0 and kolvi_SpecCube1 with their decode values, boxes and probe positions for
// the draws that follow (no texture: the black cube).
void BindNodeReflection(const ForwardReflection& reflection, BuiltinShaderParamValues& builtins);

// What the loop needs of the settings; filled from the quality, build and graphics
// settings by the entry, overridable by tests.
struct ForwardLoopSettings
{
    int pixelLightCount = 4;
    bool softVegetation = false;
    bool shadows = false;
    bool additionalLightShadows = false;
    float shadowDistance = 0.0f;
    bool dynamicBatching = true;
    // Front-to-back opaque ordering.
    bool frontToBack = true;
    bool vertexLit = false;
    // Baked shadow masks beyond the realtime shadows only (the quality level's distance
    // shadowmask mode with the scene's shadow masks in use): objects fade from realtime
    // shadows near the camera to their baked occlusion at the shadow distance.
    bool distanceShadowmask = false;
};

// The share of an object's baked occlusion that realtime shadows replace in distance
// shadowmask mode: 1 up to where the shadows start to fade, 0 past the shadow distance, from
// its distance to the camera and the shadow fade's scale and offset (1 for a node lit
// through a light-probe proxy volume).
float ComputeDistanceShadowmaskFade(float distanceToCamera, float fadeScale, float fadeOffset, bool proxyVolume);

// A pass is usable for an object when the quality level allows its soft-vegetation
// requirement, its light mode serves the object's lighting (ALWAYS, FORWARDBASE and,
// with additional lights, FORWARDADD; under vertex-lit selection ALWAYS, VERTEX for
// objects without and VERTEXLM for objects with a lightmap) and the material does not
// disable that light mode.
bool IsForwardPassUsable(bool softVegetation, uint32_t passFlags, int passType, bool lightmapped,
                         bool vertexLitSelection, bool hasAdditionalLights, const SharedMaterialData* material);

enum class ForwardSortResult
{
    kSorted,
    // The camera's last order held strictly again: the entries took it without a sort.
    kKeptLastOrder,
    // Every entry came in with the sort keys it had last time: the camera's last order was
    // taken as it stands, without comparing entries.
    kSameEntries,
};

class ForwardShaderRenderLoop
{
  public:
    ForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                            const ForwardLoopSettings& settings);
    ~ForwardShaderRenderLoop();
    ForwardShaderRenderLoop(const ForwardShaderRenderLoop&) = delete;
    ForwardShaderRenderLoop& operator=(const ForwardShaderRenderLoop&) = delete;

    // Chooses sub-shaders and passes and builds the light blocks (opaquePass: shadows
    // may be gathered).
    void Prepare(bool opaquePass);
    // Sorts the pass entries (opaque or transparent order), keeping the camera's last order
    // when the entries came in unchanged or it still holds strictly (the same result as a
    // sort).
    ForwardSortResult Sort(bool opaquePass);
    // Looks the shadow records' maps up in the camera's cache or starts their jobs; returns
    // the main shadow light, or null when it gets neither (the loop keeps the result).
    const VisibleLight* FindShadowMaps(const VisibleLight* mainShadowLight, CullResults& cullResults);
    // Clears when asked, then draws the entries in render jobs.
    void PerformRendering(bool opaquePass, bool clearCameraTarget);
    // What follows a pass's draws: the camera's matrices back, its after-pass event, the
    // shadow maps released.
    void FinishPass(bool opaquePass);
    // Renders or takes the maps of the shadow records (and the main light's screen-space mask
    // with cascades) before the opaque pass draws.
    void CollectShadows(const VisibleLight* mainShadowLight, ShaderPassContext& passContext);
    void RenderOrCollectLightShadow(ForwardShadowRecord& record, bool softShadows, ShaderPassContext& passContext);
    // The main directional light's screen-space shadow mask; null when it cannot be made.
    RenderTexture* CollectScreenSpaceShadows(RenderTexture* shadowMap, const VisibleLight& light,
                                             ShaderPassContext& passContext);
    // The shadow values of one light for the receivers; false without a texture.
    bool SetupShadowConstants(const VisibleLight& light, RenderTexture* shadowTexture, const Matrix4x4f& worldToShadow,
                              ShaderPassContext& passContext);
    // Gives collected masks back and releases the shadow-map jobs.
    void ReleaseShadowTextures();
    void ReleaseShadowJobs();

    const dynamic_array<ForwardPassEntry>& GetPasses() const { return m_Passes; }
    const dynamic_array<RenderObjectData>& GetObjects() const { return m_Objects; }
    const ForwardLightList& GetLightBlock(uint32_t objectIndex) const;
    const dynamic_array<ForwardShadowRecord>& GetShadowRecords() const { return m_ShadowRecords; }
    const VisibleLight* GetMainShadowLight() const { return m_MainShadowLight; }
    const ForwardShadowRecord& GetMainShadowRecord() const { return m_MainShadowRecord; }
    ForwardShadowRecord& GetMainShadowRecord() { return m_MainShadowRecord; }
    dynamic_array<ForwardShadowRecord>& GetShadowRecords() { return m_ShadowRecords; }
    bool ShadowsCollected() const { return (m_Flags & kLoopShadowsCollected) != 0; }
    bool UsesGrabPass() const { return (m_Flags & kLoopGrabPass) != 0; }

    // Where a render job stands among the queue's callback nodes: the next one to consider
    // and the render queue already reached. The last job also draws the callback nodes left
    // below endQueue.
    struct CallbackCursor
    {
        uint32_t next = 0;
        int32_t currentQueue = 0;
        int32_t endQueue = 0;
        bool lastJob = true;
    };
    // The cursor of a job whose first entry is `begin` (entries sorted): callback nodes up
    // to the queue of the entry before it are the earlier jobs' to draw.
    CallbackCursor MakeCallbackCursor(size_t begin, bool opaquePass, bool lastJob) const;
    // Draws entries [begin, end) with their own pass context copy, and the callback nodes
    // whose render queues they reach.
    void RenderRange(size_t begin, size_t end, CallbackCursor cursor);

  private:
    enum LoopFlags : uint8_t
    {
        kLoopShadowsCollected = 1u << 0,
        kLoopDynamicBatching = 1u << 1,
        kLoopInstancing = 1u << 2,
        kLoopSoftShadows = 1u << 3,
        kLoopGrabPass = 1u << 4,
    };

    void AddShadowReceiverBounds(const AABB& bounds, const VisibleLight* light);
    void PrepareShadowRecord(ForwardShadowRecord& record, const VisibleLight& light, CullResults& cullResults,
                             PersistentShadowMaps& cache);
    // The record of a shadowed light, or null.
    ForwardShadowRecord* FindShadowRecord(const VisibleLight* light);
    // Sets a light's shadow up for the receivers drawn next, or clears the light keywords.
    void BindLightShadow(const VisibleLight* light, ShaderPassContext& passContext);

    RenderLoopContext* m_Context;
    ForwardLoopSettings m_Settings;
    dynamic_array<RenderObjectData> m_Objects;
    dynamic_array<size_t> m_LightBlockOffsets;
    dynamic_array<uint8_t> m_LightBlocks;
    dynamic_array<ForwardPassEntry> m_Passes;
    const VisibleLight* m_MainShadowLight = nullptr;
    ForwardShadowRecord m_MainShadowRecord;
    dynamic_array<ForwardShadowRecord> m_ShadowRecords;
    // Per object: it receives shadows and lies inside the shadow distance.
    dynamic_array<uint8_t> m_InShadowDistance;
    // Per object: a probe-lit object without a lightmap whose probes hold baked occlusion
    // reads it for its shadow-mask lights; the occlusion of its four channels.
    dynamic_array<uint8_t> m_ReadsProbeOcclusion;
    dynamic_array<Vector4f> m_ProbeOcclusion;
    // Per object: the reflection probe texture it samples (instance ID, 0 none) and its
    // decode values.
    dynamic_array<ForwardReflection> m_Reflections;
    // The active lightmap settings' shared block, held for the loop's life.
    LightmapSettingsSharedDataRef m_Lightmaps;
    Vector4f m_LightmapDecode{1, 1, 0, 0};
    Vector4f m_DynamicLightmapDecode{1, 1, 0, 0};
    class GrabPassSet* m_GrabPasses;
    uint8_t m_Flags = 0;
};

// Sort orders of the pass entries (exposed for tests): true when a goes before b.
bool ForwardOpaqueEntryLess(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue, bool frontToBack,
                            const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentEntryLess(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue,
                                 const ForwardPassEntry& a, const ForwardPassEntry& b);

// The forward pass over `objects` of the context's camera render. A pass without objects
// and without callback nodes in the queue builds no loop: it sets only what a pass leaves
// for what draws after it (the camera's matrices, its clear when asked, the ambient, the
// shadow fade values and cleared light keywords of an opaque pass) and fires its events.
void RenderForwardShaderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                             bool opaquePass, bool deferredLeftover, bool clearCameraTarget);
// Tests: false makes an empty pass build and run the whole loop as any other (true by
// default).
void SetForwardEmptyPassesSkipTheLoop(bool skip);
// The settings of the current quality level, build and device for one call.
ForwardLoopSettings GetForwardLoopSettings(const RenderLoopContext& context, bool opaquePass, bool deferredLeftover);
