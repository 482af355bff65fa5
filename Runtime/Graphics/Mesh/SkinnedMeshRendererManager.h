#pragma once
// SkinnedMeshRendererManager: the bone and skin matrices of a skinned mesh renderer. No
// manager instance keeps per-renderer caches here: the matrices are computed directly from
// the renderer's bone Transforms each time, and a renderer that leaves has nothing to drop.
//
// Threading: the thread that prepares the skinning; it only reads Transforms.

class Matrix4x4f;
class SkinnedMeshRenderer;

namespace SkinnedMeshRendererManager
{
    // With a bone list of at least `count` entries: each of the first `count` bones' world
    // matrix (identity for a bone that no longer resolves); true when one bone was present.
    // A shorter list gives false with nothing written. Without a bone list, the animation
    // module's skin-matrix calculation gets a job record for the renderer (false without one).
    bool CalculateBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count);
    // out[i] = base x boneWorld(i) x bindPose(i) (bindPose(i) the identity when bindPoses is null).
    bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base, const Matrix4x4f* bindPoses,
                               Matrix4x4f* out, int count);
    // The renderer asks to change its registration; no cache slot exists.
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    // The renderer's skeleton binding changed.
    void SetDirty(SkinnedMeshRenderer& renderer);
} // namespace SkinnedMeshRendererManager
