#pragma once
// The inner loops of visibility culling: functions that take a range or a list of
// renderer indices and keep those that pass a test against a camera's culling parameters
// (layer mask, culling planes, per-layer cull distances). They read the renderer scene's
// flat arrays (one SceneNode and one world box per renderer) and test four planes at a
// time; the frustum kernel is specialised by plane-group count and distance mode so its
// inner loop carries no branch on either.
//
// Output lists are written from their start (in place when filtering a list); nothing is
// allocated. Threading: no state; called from culling jobs on any thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class AABB;
struct CullingParameters;
struct Plane;
struct SceneNode;

namespace CullingKernels
{
    // Layer bit in the mask, renderer present, removal not pending.
    bool PassesLayerAndSceneMask(const SceneNode& node, uint32_t cullingMask);
    // Nodes of [first, end) that pass the mask test and are not shadows-only; returns the count.
    int CullAllVisible(const SceneNode* nodes, int first, int end, uint32_t cullingMask, int32_t* output);
    // Nodes of [first, end) that pass the mask, layer-distance and plane tests; returns the
    // count. Without planes the output is left untouched and 0 is returned.
    int CullFrustum(const SceneNode* nodes, const AABB* bounds, int first, int end, const CullingParameters& parameters,
                    int32_t* output);
    // In place: the entries whose box passes the layer-distance test.
    int FilterLayerDistance(const SceneNode* nodes, const AABB* bounds, const CullingParameters& parameters,
                            int32_t* list, int count);
    // In place: the entries whose box is outside none of the planes.
    int FilterFrustum(const AABB* bounds, const Plane* planes, int planeCount, int32_t* list, int count);
    // Min and max corners of the union of the boxes; an empty list gives (+inf, -inf).
    void CalculateBounds(const AABB* bounds, const int32_t* list, int count, Vector3f& outMin, Vector3f& outMax);
    // For each sphere (centre, radius) of [first, end): sets `bit` in its state byte when it
    // is outside none of the planes, clears it otherwise.
    void SetSphereVisibility(const Vector4f* spheres, int first, int end, const Plane* planes, int planeCount,
                             uint8_t* states, uint8_t bit);
    // Whether a box lies outside none of the planes.
    bool IsBoxVisible(const AABB& box, const Plane* planes, int planeCount);
} // namespace CullingKernels
