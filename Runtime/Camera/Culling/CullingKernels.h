#pragma once
// The inner loops of visibility culling: functions that take a range or a list of
// renderer indices and keep those that pass a test against a camera's or a light's culling
// parameters (layer mask, level-of-detail scene masks, culling planes, per-layer cull
// distances, shadow casting). They read the renderer scene's flat arrays (one SceneNode
// and one world box per renderer) and test four planes at a time; the frustum kernel is
// specialised by plane-group count and distance mode so its inner loop carries no branch
// on either.
//
// Output lists are written from their start (in place when filtering a list); nothing is
// allocated. Threading: no state; called from culling jobs on any thread. Only the
// shadow-caster filters read the renderers behind the nodes (lightmap, placement), so the
// renderers must not change while they run.

#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class AABB;
class ISceneCullingExtension;
struct CullingParameters;
struct SceneMaskArray;
struct SceneNode;

// Where something reaches: a sphere (centre and squared radius) or the half-space in front
// of a plane (a box passes unless it lies wholly behind it).
struct CullingRange
{
    bool spherical = true;
    Vector3f centre{0, 0, 0};
    float radiusSquared = 0.0f;
    Plane plane;
};

// What the shadow-caster filters test a node against, for one light seen by one camera.
struct ShadowCasterCullingParameters
{
    // The light's layer mask combined with the camera's.
    uint32_t cullingMask = 0xFFFFFFFFu;
    // Renderers with a lightmap cast no realtime shadow of this light.
    bool excludeLightmapped = false;
    // Per-layer cull distances (0 = no limit), measured from `position` when spherical,
    // else as the plane (planeNormal, distance + planeOffset) a box must not lie behind.
    const float* layerCullDistances = nullptr;
    bool spherical = true;
    Vector3f position{0, 0, 0};
    Vector3f planeNormal{0, 0, -1};
    float planeOffset = 0.0f;
};

namespace CullingKernels
{
    // Layer bit in the mask, renderer present, removal not pending, and the scene-mask
    // (level-of-detail) test: a node without a LOD group passes; otherwise the byte of its
    // group in its data set must share a bit with the node's mask (a set or group the
    // arrays do not hold fails, as a level nobody selected).
    bool PassesLayerAndSceneMask(const SceneNode& node, uint32_t cullingMask, const SceneMaskArray* sceneMasks,
                                 int sceneMaskArrayCount);
    // Nodes of [first, end) that pass the mask test and are not shadows-only; returns the count.
    int CullAllVisible(const SceneNode* nodes, int first, int end, const CullingParameters& parameters,
                       int32_t* output);
    // Nodes of [first, end) that pass the mask, layer-distance and plane tests and are not
    // shadows-only; returns the count. Without planes the output is left untouched and 0 is
    // returned.
    int CullFrustum(const SceneNode* nodes, const AABB* bounds, int first, int end, const CullingParameters& parameters,
                    int32_t* output);
    // In place: the entries whose box passes the layer-distance test.
    int FilterLayerDistance(const SceneNode* nodes, const AABB* bounds, const CullingParameters& parameters,
                            int32_t* list, int count);
    // In place: the entries that pass the mask test with the parameters' scene masks and the
    // layer-distance test and are not shadows-only.
    int FilterMaskAndLayerDistance(const SceneNode* nodes, const AABB* bounds, const CullingParameters& parameters,
                                   int32_t* list, int count);
    // In place: the entries that pass the mask test with the given scene masks and the
    // layer-distance test (shadows-only nodes stay).
    int FilterMaskAndLayerDistance(const SceneNode* nodes, const AABB* bounds, const CullingParameters& parameters,
                                   const SceneMaskArray* sceneMasks, int sceneMaskArrayCount, int32_t* list, int count);
    // In place: the entries whose split flag (SceneNode::rendererFlag) is set stay, in order;
    // the others are appended to `second` (its count in and out). Returns the kept count.
    int SplitByFlag(const SceneNode* nodes, int32_t* list, int count, int32_t* second, int& secondCount);
    // In place: the entries whose box is outside none of the planes.
    int FilterFrustum(const AABB* bounds, const Plane* planes, int planeCount, int32_t* list, int count);
    // In place: what the scene-culling extension keeps of the list for the visibility handle.
    int CullWithExtension(ISceneCullingExtension& extension, const void* visibility, const SceneNode* nodes,
                          const AABB* bounds, int32_t* list, int count);
    // Min and max corners of the union of the boxes; an empty list gives (+inf, -inf).
    void CalculateBounds(const AABB* bounds, const int32_t* list, int count, Vector3f& outMin, Vector3f& outMax);
    // For each sphere (centre, radius) of [first, end): sets `bit` in its state byte when it
    // is outside none of the planes, clears it otherwise.
    void SetSphereVisibility(const Vector4f* spheres, int first, int end, const Plane* planes, int planeCount,
                             uint8_t* states, uint8_t bit);
    // Whether a box lies outside none of the planes.
    bool IsBoxVisible(const AABB& box, const Plane* planes, int planeCount);
    // Spherical range: the box centre lies inside the sphere or the box touches it. Planar
    // range: the box is not wholly behind the plane.
    bool IsBoxInRange(const AABB& box, const CullingRange& range);

    // Shadow-caster test of one node: it casts shadows (mode 1-3), it has no lightmap when
    // lightmapped renderers are excluded, its layer is in the mask, and its box is within
    // its layer's cull distance. Reads the renderer's data block.
    bool PassesShadowCasterTest(const SceneNode& node, const AABB& box, const ShadowCasterCullingParameters& caster);
    // In place: the entries that pass the shadow-caster test.
    int FilterShadowCasters(const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingParameters& caster,
                            int32_t* list, int count);
    // In place: shadow casters whose box comes closer to the sphere's centre than its
    // radius (a point light's reach).
    int FilterShadowCastersInSphere(const SceneNode* nodes, const AABB* bounds,
                                    const ShadowCasterCullingParameters& caster, const Vector4f& sphere, int32_t* list,
                                    int count);
    // In place: shadow casters whose world box and whose local box placed by the
    // renderer's world matrix both lie inside or across all six planes (a spot light's
    // cone). Reads the renderer's placement.
    int FilterShadowCastersInVolume(const SceneNode* nodes, const AABB* bounds,
                                    const ShadowCasterCullingParameters& caster, const Plane planes[6], int32_t* list,
                                    int count);
} // namespace CullingKernels
