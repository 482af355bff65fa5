#pragma once
// Shadow maps of one camera render: what the camera knows for shadow purposes
// (ShadowCullData), the shadow casters of a light, the preparation of a light's map
// (ShadowMapJobHeader: size, format, splits and their matrices, the casters' render nodes)
// and its rendering into a temporary depth texture of the render-texture pool.
//
// The render loops start a job per shadowed light (StartShadowMapJob), render it when they
// need the map (RenderShadowMap) and drop their reference afterwards; a camera keeps
// finished maps in its PersistentShadowMaps.
//
// Storage: a header comes from the temporary job allocator with one reference; every holder
// adds one and the last Release destroys it (its caster nodes and lists with it). The header
// holds one reference on the light's SharedLightData for its whole life.
// Threading: main thread. The casters' node preparation runs the renderer kinds' worker
// callbacks on job workers and is complete when StartShadowMapJob returns.

#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class Camera;
class CullResults;
class RenderTexture;
class Shader;
class ShaderPass;
class SharedMaterialData;
struct SharedLightData;
struct QualitySetting;
struct ShaderPassContext;
struct VisibleLight;

enum ShadowProjection : int32_t
{
    kShadowProjectionCloseFit = 0,
    kShadowProjectionStableFit = 1,
};

// The camera as shadows see it, taken once per camera render.
struct ShadowCullData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f invViewProjection;
    Vector3f cameraPosition{0, 0, 0};
    Vector3f cameraForward{0, 0, 1};
    // min(camera far clip, quality shadow distance).
    float shadowDistance = 0.0f;
    float projectionNear = 0.3f;
    float projectionFar = 1000.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    bool orthographic = false;
    bool implicitProjection = true;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // The camera's per-layer cull distances (0 = no limit) and how they are measured.
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // Lights that follow the project's default leave lightmapped renderers out of their
    // maps (the quality level's shadowmask mode: their shadows come from the mask).
    bool excludeLightmappedShadowCasters = false;
    // The shadow cull sphere (stable fit only).
    Vector3f sphereCenter{0, 0, 0};
    float sphereRadius = 1e15f;
    bool useSphere = false;
};

// Fills `out` from the camera; `shadowDistance` is the quality level's.
void PrepareShadowCullData(Camera& camera, int shadowProjection, float shadowDistance, ShadowCullData& out);
// The fraction of the shadow distance the stable-fit sphere's centre sits in front of the
// camera: 0.4 for orthographic cameras, else 0.4 x (1 - fov / 180) clamped to [0, 0.4].
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);
// _LightShadowData: (1 - strength, far / distance, 1 / (fadeEnd - s), -s / (fadeEnd - s)) with
// s = fadeEnd - 0.2 x distance; without a fade end (0, +inf, 0, 1) in the last three.
Vector4f CalculateLightShadowFade(float farClip, float strength, float shadowDistance, float fadeEnd);
// Fade centre and type (w 1 when the sphere is used), the shadow distance and the fade end.
void GetShadowFadeParameters(const ShadowCullData& cullData, Vector4f& centerAndType, float& shadowDistance,
                             float& fadeEnd);

// The current quality level's shadow projection (stable fit without quality settings).
int GetShadowProjectionSetting();

// Where a receiver must lie to take shadows: inside the stable-fit cull sphere, or in close
// fit in front of the plane at the shadow distance along the view.
CullingRange GetShadowReceiverRange(const ShadowCullData& cullData);

// The light's screen extent that sizes its map, as fractions of the viewport: in stereo each
// component is the larger of the two eyes', so the eye that sees more of the light decides.
Vector2f GetShadowMapScreenFraction(const VisibleLight& light);
// Edge length of a light's map (custom resolution, or from the light's screen extent).
int GetShadowMapSize(const ShadowCullData& cullData, int lightType, const Vector2f& screenFraction, int resolutionShift,
                     int customResolution);
// kind 0 spot, 1 directional, 2 point.
int GetMaxShadowMapSize(int kind, int customResolution, int resolutionShift);

// One split of a map: a directional cascade tile, or the single spot map.
struct ShadowCascadeInfo
{
    bool enabled = false;
    Matrix4x4f lightMatrix;
    // The device view: the inverse of the light matrix with its z axis negated.
    Matrix4x4f shadowMatrix;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter{0, 0, 0};
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

// A shadow-casting material slot of a caster node.
struct ShadowCasterEntry
{
    int32_t subMeshIndex;
    int32_t materialIndex;
    int32_t subShaderIndex;
    int32_t passIndex;
    Shader* shader;
    ShaderPass* pass;
    SharedMaterialData* material;
};

// A caster node with its entries [firstEntry, endEntry); bit k of splitMask: reaches split k.
struct ShadowCasterRange
{
    uint32_t nodeIndex;
    uint32_t firstEntry;
    uint32_t endEntry;
    uint8_t splitMask;
};

class ShadowMapJobHeader
{
  public:
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the header.
    void Release();

    SharedLightData* lightData = nullptr;
    const VisibleLight* visibleLight = nullptr;
    ShadowCullData cullData;

    // Light copy.
    int32_t lightType = 0;
    float reach = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float shadowNearPlane = 0.0f;
    Vector3f lightPosition{0, 0, 0};
    Vector3f lightForward{0, 0, 1};

    // Map description.
    int32_t width = 0;
    int32_t height = 0;
    int32_t depthPrecision = 1;
    GraphicsFormat format = kFormatNone;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;

    // Quality copy.
    int32_t shadowProjection = kShadowProjectionStableFit;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
    float shadowNearPlaneOffset = 0.0f;
    bool useCascades = false;
    bool reversedDepth = false;

    // Split table.
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    int32_t cascadeCount = 1;
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    ShadowCascadeInfo splits[4];

    // Shader outputs.
    Matrix4x4f worldToShadow[4];
    Vector4f splitSpheres[4];

    // Point lights: the six cube faces.
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    // Spot lights.
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;

    // Casters.
    RenderNodeQueue casterNodes{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> casterEntries{kMemTempJobAlloc};
    dynamic_array<ShadowCasterRange> casterRanges{kMemTempJobAlloc};
    MinMaxAABB casterBounds;

    // Made by CreateShadowMapJobHeader and destroyed by the last Release only.
    ShadowMapJobHeader() = default;
    ~ShadowMapJobHeader();

  private:
    std::atomic<int> m_RefCount{1};
};

// A header with one reference that holds one reference on `light` (tests and preparation).
ShadowMapJobHeader* CreateShadowMapJobHeader(SharedLightData& light);

// Whether a light leaves lightmapped renderers out of its shadow map: baked and
// subtractive-mixed lights always, lights without an occlusion mask channel never, others
// by their shadow-caster mode (0 the project's default).
bool LightExcludesLightmappedCasters(const SharedLightData& light, bool byDefault);

// The planes a shadow caster must not lie outside to shade what a frustum holds: the
// frustum's planes that face away from the light (for a local light every plane the light
// is not outside of, moved to hold the light when it lies just beyond one) and, through each
// edge between a plane that faces the light and one that does not, the plane through that
// edge and the light. `frustum` holds the six planes (left, right, bottom, top, near, far) of
// the volume `inverseCulling` maps clip space to; the edges run between its corners taken
// at nearFactor times its near depth and farFactor times its far depth. Planes marked in
// skipMask (bit i: plane i) are not added but still make edges. At most 10 planes;
// returns their count.
struct ShadowCasterPlaneFrustum
{
    const Plane* planes = nullptr;
    Matrix4x4f inverseCulling;
    float nearDepth = 0.0f;
    float farDepth = 1.0f;
    float nearFactor = 1.0f;
    float farFactor = 1.0f;
};
int CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneFrustum& frustum, bool directional,
                                       const Vector3f& lightPositionOrDirection, uint32_t skipMask, Plane out[10]);

// The light's shadow casters among the cull results' renderer sources: renderers that can
// shade what the camera sees up to its shadow distance, cast shadows (shadows-only ones too), in the light's and the
// camera's culling masks and the camera's level-of-detail selection, within their layer's cull distance, without a
// lightmap when the light excludes those, and for a point light within its sphere, for a
// spot light (or a point or spot light with a culling matrix override) inside its volume, for a
// directional light kept by the camera's culling callback when it has one. `lists`
// receives one index list per source (storage in `indices`); returns the casters' bounds
// (empty without casters).
MinMaxAABB CullShadowCasters(const VisibleLight& light, const CullResults& cullResults, const ShadowCullData& cullData,
                             IndexList* lists, dynamic_array<int32_t>& indices);

// The header's resolution shift (3 - the light's resolution, the quality level's when -1) and
// split table: one split for local lights and orthographic cameras, else the quality level's
// cascades when the tier uses them, between the camera's near plane and the shadow distance;
// entries after the last split grow by 1 % a step. `quality` may be null.
void FillShadowMapSplitTable(ShadowMapJobHeader& header, const SharedLightData& data, const ShadowCullData& cullData,
                             const QualitySetting* quality, bool tierUsesCascades);

// Prepares a light's map: null when the casters' bounds are empty, nothing casts or no
// usable format exists. Fills sizes, splits, matrices and the caster nodes and entries.
ShadowMapJobHeader* PrepareShadowMap(const ShadowCullData& cullData, const VisibleLight& light,
                                     const MinMaxAABB& casterBounds, CullResults& cullResults,
                                     const IndexList* casterLists);

// The render loops' entry: culls the light's casters and prepares its map. The receiver
// bounds are those of the objects that will sample the map; preparation fits the map to the
// casters and the camera's shadow distance. Null when the light gets no map.
ShadowMapJobHeader* StartShadowMapJob(const VisibleLight& light, CullResults& cullResults, Camera& camera,
                                      const MinMaxAABB& receiverBounds);

// The shadow-casting material slots of every node of `queue`, appended to `entries`, and one
// range (split mask 1) per node that has any. With a replacement shader its sub-shader is
// chosen by the slot's value of `replacementTagID` (0: its first) and its caster pass is used;
// slots it does not take are dropped.
void CollectShadowCasterEntries(const RenderNodeQueue& queue, const Shader* replacement, int replacementTagID,
                                dynamic_array<ShadowCasterEntry>& entries, dynamic_array<ShadowCasterRange>& ranges);

// Splits and matrices of a prepared header (directional cascades, point faces, spot view).
void CalculateShadowSplits(ShadowMapJobHeader& header);

// How a split's caster ranges go to render jobs: at most one job per 128 ranges and never
// more than the device offers (at least one); every job takes perJob ranges, the last one
// also the remainder.
struct ShadowRenderJobSlices
{
    int jobCount = 1;
    int perJob = 0;
};
ShadowRenderJobSlices SliceShadowRenderJobs(int ranges, int deviceJobs);

// One caster draw of a shadow render job: its 64-bit sort key, node and caster entry.
struct ShadowCasterDraw
{
    uint64_t key;
    uint32_t nodeIndex;
    uint32_t entryIndex;
};

// Orders caster draws by key, ascending, with the engine's introspective sort (QSort,
// Runtime/Utilities/qsort_internal.h): the order of equal keys is fixed by the algorithm, so
// every job and every platform draws ties in the same order.
void SortShadowCasterDraws(ShadowCasterDraw* draws, size_t count);

// Renders the map into a temporary texture of the pool ("Shadowmap"); null when no texture
// could be had (the light then draws unshadowed). The caller owns the texture.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t renderTargetFlags);

// The map's shader values for the cascades: world-to-shadow matrices 1-3, split distances and
// spheres, cascade scales and SHADOWS_SINGLE_CASCADE.
void SetShadowCascadeConstants(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                               const Vector4f splitSpheres[4], ShaderPassContext& passContext);

// Whether shadows are drawn at all: device support, quality shadows not 0 and (when asked) a
// positive shadow distance.
bool ShadowsEnabled(bool requireDistance);
// Soft shadows: a device that does not keep shadows hard, quality shadows above 1 and a
// positive distance.
bool SoftShadowsEnabled(int qualityShadows, float shadowDistance);
bool DeviceSupportsShadows();
