/*
 * Computes a renderer's bone matrices straight from its Transforms, or through a skin-matrix job
 * when it has no bone list, and turns them into skin matrices in the same output array.
 * CalculateSkinMatrices first fills that array with bone world matrices by calling
 * CalculateBoneWorldMatrices, then overwrites them one by one.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

namespace SkinnedMeshRendererManager
{
    bool CalculateBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count)
    {
        const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
        if (!bones.empty())
        {
            // The negative check comes first because the cast would turn -1 into a huge size.
            if (count < 0 || bones.size() < size_t(count))
                return false;
            bool anyPresent = false;
            for (int i = 0; i < count; ++i)
            {
                Transform* bone = bones[size_t(i)];
                out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
                anyPresent |= bone != nullptr;
            }
            return anyPresent;
        }
        // Bind poses are left out here because CalculateSkinMatrices multiplies them in itself.
        SkinMatricesJob* job = renderer.CreateSkinMatricesJobData(out, count, false, true);
        if (job == nullptr)
            return false;
        SkinnedMeshRenderer::RunSkinMatricesJob(job);
        return true;
    }

    bool CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base, const Matrix4x4f* bindPoses,
                               Matrix4x4f* out, int count)
    {
        if (!CalculateBoneWorldMatrices(renderer, out, count))
            return false;
        for (int i = 0; i < count; ++i)
        {
            // A separate matrix holds the product, so out[i] is not written while it is an input.
            Matrix4x4f baseBone;
            MultiplyMatrices4x4(base, out[i], baseBone);
            if (bindPoses != nullptr)
                MultiplyMatrices4x4(baseBone, bindPoses[i], out[i]);
            else
                out[i] = baseBone;
        }
        return true;
    }

    void RemoveRenderer(SkinnedMeshRenderer&) {}

    void SetDirty(SkinnedMeshRenderer&) {}
} // namespace SkinnedMeshRendererManager
