/*
 * Blends the pose matrices of a vertex's bones into one matrix and applies it to that vertex's
 * position, normal and tangent. SkinVerticesOnCPU picks the weight layout from bonesPerVertex;
 * every supported layout then clears the matrix, adds the poses through AccumulatePose and hands
 * the result to WriteSkinnedVertex. All refusals come before the first write, so a false result
 * leaves the output as it was.
 */
#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstring>

namespace
{
    // m += w * pose (all sixteen entries).
    void AccumulatePose(float* m, const Matrix4x4f& pose, float w)
    {
        const float* p = pose.GetPtr();
        for (int i = 0; i < 16; ++i)
            m[i] += w * p[i];
    }

    // Applies the blended matrix to one vertex. A stream is processed only if both its input and
    // its output are given, so callers can leave out normals or tangents.
    void WriteSkinnedVertex(const float* m, const SkinVertexStreams& in, const SkinVertexOutput& out, uint32_t v)
    {
        Matrix4x4f blended;
        std::memcpy(blended.GetPtr(), m, sizeof(float) * 16);
        if (in.positions != nullptr && out.positions != nullptr)
            out.positions[v] = blended.MultiplyPoint3(in.positions[v]);
        if (in.normals != nullptr && out.normals != nullptr)
            out.normals[v] = blended.MultiplyVector3(in.normals[v]);
        if (in.tangents != nullptr && out.tangents != nullptr)
        {
            const Vector4f& t = in.tangents[v];
            const Vector3f d = blended.MultiplyVector3(Vector3f(t.x, t.y, t.z));
            // The fourth component is a sign rather than part of the direction, so it is carried
            // over unblended.
            out.tangents[v] = Vector4f(d.x, d.y, d.z, t.w);
        }
    }
} // namespace

bool SkinVerticesOnCPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out,
                       size_t wordCount)
{
    if (info.boneWeights == nullptr || info.cachedPose == nullptr || info.vertexCount < 0)
        return false;
    const uint32_t n = uint32_t(info.vertexCount);
    const Matrix4x4f* poses = info.cachedPose;
    float m[16];
    switch (info.bonesPerVertex)
    {
    case 1:
    {
        const BoneWeights1* w = static_cast<const BoneWeights1*>(info.boneWeights);
        for (uint32_t v = 0; v < n; ++v)
        {
            std::memset(m, 0, sizeof(m));
            // This layout stores no weight: its single bone counts in full.
            AccumulatePose(m, poses[w[v].boneIndex], 1.0f);
            WriteSkinnedVertex(m, in, out, v);
        }
        return true;
    }
    case 2:
    {
        const BoneWeights2* w = static_cast<const BoneWeights2*>(info.boneWeights);
        for (uint32_t v = 0; v < n; ++v)
        {
            std::memset(m, 0, sizeof(m));
            for (int k = 0; k < 2; ++k)
                AccumulatePose(m, poses[w[v].boneIndex[k]], w[v].weight[k]);
            WriteSkinnedVertex(m, in, out, v);
        }
        return true;
    }
    case 4:
    {
        const BoneWeights4* w = static_cast<const BoneWeights4*>(info.boneWeights);
        for (uint32_t v = 0; v < n; ++v)
        {
            std::memset(m, 0, sizeof(m));
            for (int k = 0; k < 4; ++k)
            {
                // Unused slots have weight 0, and skipping them saves sixteen multiply-adds and a
                // pose read each.
                if (w[v].weight[k] != 0.0f)
                    AccumulatePose(m, poses[w[v].boneIndex[k]], w[v].weight[k]);
            }
            WriteSkinnedVertex(m, in, out, v);
        }
        return true;
    }
    case 255:
    {
        // The array starts with offsets into itself: vertex v owns the words from words[v] up to,
        // but not including, words[v + 1]. Each of those words holds a weight in its upper 16 bits
        // and a bone index in its lower 16.
        const uint32_t* words = static_cast<const uint32_t*>(info.boneWeights);
        if (!VariableBoneCountWeights::IsValid(words, wordCount, n))
            return false;
        for (uint32_t v = 0; v < n; ++v)
        {
            std::memset(m, 0, sizeof(m));
            // The weights are integers that need not add up to a fixed sum, so each is divided by
            // the vertex's own total. Two weights of 3 give a total of 6 and count one half each.
            // A total of 0 skips the loop and so the division.
            uint32_t total = 0;
            for (uint32_t k = words[v]; k < words[v + 1]; ++k)
                total += words[k] >> 16;
            for (uint32_t k = words[v]; k < words[v + 1] && total != 0; ++k)
                AccumulatePose(m, poses[words[k] & 0xFFFF], float(words[k] >> 16) / float(total));
            if (total == 0)
            {
                // A vertex without influences stays where its bind pose put it.
                AccumulatePose(m, poses[0], 1.0f);
            }
            WriteSkinnedVertex(m, in, out, v);
        }
        return true;
    }
    default:
        return false;
    }
}
