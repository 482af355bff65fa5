/*
 * Turns blend-shape channel weights into a list of weighted frames and adds each frame's sparse
 * vertex deltas to the caller's data. Both ways of applying shapes start from
 * ComputeBlendShapeFrameWeights and check a frame's record range before reading it. The
 * four-vertex path searches the records for each vertex and so needs them sorted by index; the
 * whole-array path walks them in any order. Deltas are added in place, so the arrays must hold the
 * base values on entry, and a second call adds the deltas again.
 */
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Frames at or below this weight are left out, which spares a pass over their records. It also
    // lets a weight that falls exactly on a frame yield one entry instead of two.
    constexpr float kNegligibleBlendWeight = 0.000001f;

    bool FrameInRange(const BlendShapeData& data, uint32_t frame)
    {
        if (frame >= data.shapes.size())
            return false;
        const BlendShape& shape = data.shapes[frame];
        // Widened to 64 bits before the addition, so a huge firstVertex cannot wrap round to a
        // small sum and pass the check.
        return uint64_t(shape.firstVertex) + shape.vertexCount <= data.vertices.size();
    }

    // The frame's first record whose vertex index is not below `vertex` (the records of a
    // frame are sorted by index), or null when it does not name `vertex`.
    const BlendShapeVertex* FindFrameVertex(const BlendShapeData& data, const BlendShape& shape, uint32_t vertex)
    {
        const BlendShapeVertex* begin = data.vertices.data() + shape.firstVertex;
        const BlendShapeVertex* end = begin + shape.vertexCount;
        const BlendShapeVertex* found = std::lower_bound(
            begin, end, vertex, [](const BlendShapeVertex& v, uint32_t index) { return v.index < index; });
        // The test against `end` has to come first: when all indices are smaller, `found` points
        // past the last record.
        return found != end && found->index == vertex ? found : nullptr;
    }
} // namespace

void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data,
                                   int weightCount, const float* weights, float lower, float upper)
{
    // A negative count becomes 0 and surplus weights are ignored, so `weights` needs to hold only
    // as many entries as are read here.
    const size_t channels = std::min<size_t>(weightCount > 0 ? size_t(weightCount) : 0, data.channels.size());
    out.reserve(out.size() + std::min(data.shapes.size(), data.channels.size()));
    for (size_t c = 0; c < channels; ++c)
    {
        const BlendShapeChannel& channel = data.channels[c];
        const int32_t first = channel.frameIndex;
        const int32_t n = channel.frameCount;
        // A channel whose frames lie outside the stored arrays contributes nothing.
        if (n <= 0 || first < 0 || size_t(first) + size_t(n) > data.fullWeights.size())
            continue;
        // `lower` applies to the raw weight, before the division by the full weight. With lower
        // -1, a weight of -40 becomes -1, and a full weight of 100 then gives -0.01.
        const float w = std::max(weights[c], lower);
        const float* full = data.fullWeights.data() + first;
        // Below the first frame there is no segment to split, so that frame is scaled alone:
        // weight 25 with full weights 50 and 100 gives frame 0 at 0.5.
        if (w < full[0] || n == 1)
        {
            const float v = std::clamp(w / full[0], lower, upper);
            if (std::fabs(v) > kNegligibleBlendWeight)
                out.push_back(BlendShapeFrameWeight{uint32_t(first), v});
            continue;
        }
        // Finds the segment from j to j + 1 that holds w. The bound stops j at n - 2, so full[j +
        // 1] stays inside the channel. For full weights 10, 20, 30 and w = 25, j ends at 1.
        int32_t j = 0;
        while (j + 2 < n && full[j + 1] < w)
            ++j;
        // Goes above 1 only past the last frame: full weights 50 and 100 with w = 150 give t = 2.
        // The lower frame is then dropped rather than given -1, and the upper one gets min(2,
        // upper).
        const float t = (w - full[j]) / (full[j + 1] - full[j]);
        if (t < 1.0f - kNegligibleBlendWeight)
            out.push_back(BlendShapeFrameWeight{uint32_t(first + j), 1.0f - t});
        if (t > kNegligibleBlendWeight)
            out.push_back(BlendShapeFrameWeight{uint32_t(first + j + 1), std::min(t, upper)});
    }
}

void ApplyBlendShapeFrameToFourVertices(uint32_t frame, const BlendShapeData& data, const SkinMeshInfo& info,
                                        const uint32_t vertexIndices[4], FourVertices& positions, FourVertices& normals,
                                        float weight)
{
    if (!FrameInRange(data, frame))
        return;
    const BlendShape& shape = data.shapes[frame];
    const bool withNormals = info.skinNormals && shape.hasNormals;
    for (int i = 0; i < 4; ++i)
    {
        // Each of the four is looked up by itself, so an index that appears twice moves both of
        // its entries.
        const BlendShapeVertex* v = FindFrameVertex(data, shape, vertexIndices[i]);
        if (v == nullptr)
            continue;
        positions.x[i] += weight * v->vertex.x;
        positions.y[i] += weight * v->vertex.y;
        positions.z[i] += weight * v->vertex.z;
        if (withNormals)
        {
            normals.x[i] += weight * v->normal.x;
            normals.y[i] += weight * v->normal.y;
            normals.z[i] += weight * v->normal.z;
        }
    }
}

void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const uint32_t vertexIndices[4], FourVertices& positions,
                                    FourVertices& normals)
{
    if (info.blendshapeData == nullptr || info.blendshapeWeights == nullptr)
        return;
    // The cast is unchecked: blendshapeData must really point to a BlendShapeData.
    const BlendShapeData& data = *static_cast<const BlendShapeData*>(info.blendshapeData);
    dynamic_array<BlendShapeFrameWeight> frames(kMemTempAlloc);
    ComputeBlendShapeFrameWeights(frames, data, info.blendshapeCount, info.blendshapeWeights, info.blendShapeLowerLimit,
                                  info.blendShapeUpperLimit);
    for (const BlendShapeFrameWeight& f : frames)
        ApplyBlendShapeFrameToFourVertices(f.frame, data, info, vertexIndices, positions, normals, f.weight);
}

void ApplyBlendShapesToVertices(const BlendShapeData& data, int weightCount, const float* weights, float lower,
                                float upper, uint32_t vertexCount, Vector3f* positions, Vector3f* normals,
                                Vector4f* tangents)
{
    dynamic_array<BlendShapeFrameWeight> frames(kMemTempAlloc);
    ComputeBlendShapeFrameWeights(frames, data, weightCount, weights, lower, upper);
    for (const BlendShapeFrameWeight& f : frames)
    {
        if (!FrameInRange(data, f.frame))
            continue;
        const BlendShape& shape = data.shapes[f.frame];
        const BlendShapeVertex* v = data.vertices.data() + shape.firstVertex;
        for (uint32_t k = 0; k < shape.vertexCount; ++k, ++v)
        {
            // Skips the record instead of ending the loop, because a later one may still name a
            // vertex inside the array.
            if (v->index >= vertexCount)
                continue;
            positions[v->index] += v->vertex * f.weight;
            if (normals != nullptr && shape.hasNormals)
                normals[v->index] += v->normal * f.weight;
            if (tangents != nullptr && shape.hasTangents)
            {
                // Only x, y and z change. The w component, by convention the sign of the
                // bitangent, has no delta. Neither normals nor tangents are normalised again here.
                Vector4f& t = tangents[v->index];
                t.x += v->tangent.x * f.weight;
                t.y += v->tangent.y * f.weight;
                t.z += v->tangent.z * f.weight;
            }
        }
    }
}
