/*
 * Joins sub-meshes of several meshes into one mesh, optionally moved by each instance's matrix.
 * CombineMeshes first filters the instances and works out the channels and UV widths of the
 * result, then clears the destination and writes vertex channels, skin and indices in turn. Each
 * of these writing passes walks the accepted list in the same order and advances a running vertex
 * base by the range's vertex count, so an instance lands at the same place in every channel. A
 * pass that skipped or reordered one would shift everything after it.
 */
#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
    constexpr float kTolerance = 0.00001f;

    bool HasChannel(const Mesh* mesh, int channel)
    {
        return mesh != nullptr && (mesh->GetAvailableChannels() & (1u << channel)) != 0;
    }

    int ChannelDimension(const Mesh* mesh, int channel)
    {
        return HasChannel(mesh, channel) ? mesh->GetVertexData().GetChannel(channel).dimension & 15 : 0;
    }

    // Where channel c of an instance comes from: the additional streams when they have it.
    const Mesh* ChannelSource(const CombineInstance& instance, int channel)
    {
        // The mesh is returned even when it lacks the channel too, so callers test HasChannel on
        // the result before reading.
        return HasChannel(instance.additionalVertexStreams, channel) ? instance.additionalVertexStreams : instance.mesh;
    }

    // Compared exactly: xy is the scale and zw the offset, and the smallest deviation counts as a
    // real transform that can add a UV channel to the result.
    bool IsIdentityScaleOffset(const Vector4f& st)
    {
        return st.x == 1.0f && st.y == 1.0f && st.z == 0.0f && st.w == 0.0f;
    }

    float ColumnLength(const Matrix4x4f& m, int column)
    {
        return std::sqrt(m.Get(0, column) * m.Get(0, column) + m.Get(1, column) * m.Get(1, column) +
                         m.Get(2, column) * m.Get(2, column));
    }

    Vector3f Normalised(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A near-zero vector, such as a normal flattened by the matrix, becomes zero instead of
        // being divided by almost nothing.
        return length <= kTolerance ? Vector3f(0, 0, 0) : Vector3f(v.x / length, v.y / length, v.z / length);
    }

    // The upper 3x3 the normals go through, as a matrix without translation.
    Matrix4x4f NormalMatrix(const Matrix4x4f& transform, int scaleType)
    {
        Matrix4x4f n = transform;
        n.Get(0, 3) = n.Get(1, 3) = n.Get(2, 3) = 0.0f;
        // Under uneven scale a normal needs the inverse transpose to stay perpendicular to its
        // surface. For scale (2, 1, 1) that is diag(0.5, 1, 1), so (0.6, 0.8, 0) becomes (0.3,
        // 0.8, 0), which the caller normalises. A matrix that cannot be inverted is used as it is.
        if (scaleType == kNonUniformScaleTransform)
        {
            Matrix4x4f inverse;
            if (Matrix4x4f::InvertAffine(n, inverse))
                n = inverse.Transpose();
        }
        else if (scaleType == kUniformScaleTransform)
        {
            // Even scale needs only its length taken out: with scale 3, column 0 has length 3 and
            // the division leaves unit normals at unit length.
            const float length = ColumnLength(transform, 0);
            if (length > 0.0f)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        n.Get(r, c) /= length;
        }
        return n;
    }

    // Tests the sign of the 3x3 determinant, computed as the dot product of c2 with c0 cross c1.
    // Scale (-1, 1, 1) gives -1 and mirrors; two negative axes cancel out and do not.
    bool Mirrors(const Matrix4x4f& m)
    {
        const Vector3f c0(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        const Vector3f c1(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        const Vector3f c2(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        const Vector3f cross(c0.y * c1.z - c0.z * c1.y, c0.z * c1.x - c0.x * c1.z, c0.x * c1.y - c0.y * c1.x);
        return c2.x * cross.x + c2.y * cross.y + c2.z * cross.z < 0.0f;
    }
    // The sources' bones, one after the other: each source's bone indices move past the poses
    // before it.
    void CombineSkin(const std::vector<const CombineInstance*>& accepted, Mesh& mesh, size_t n, size_t bindPoseTotal)
    {
        size_t base = 0;
        std::vector<BoneWeights4> weights(n);
        std::vector<Matrix4x4f> bindPoses;
        bindPoses.reserve(bindPoseTotal);
        std::vector<uint32_t> boneNames;
        boneNames.reserve(bindPoseTotal);
        for (const CombineInstance* instance : accepted)
        {
            const SubMesh& range = instance->mesh->GetSubMesh(uint32_t(instance->subMeshIndex));
            SharedMeshData& data = const_cast<SharedMeshData&>(instance->mesh->GetSharedData());
            const auto* source = static_cast<const BoneWeights4*>(data.GetBoneWeights(4));
            // Taken before this source's poses are appended: after a source with 3 poses, bone 1
            // of the next one becomes 4.
            const int32_t poseBase = int32_t(bindPoses.size());
            for (size_t v = 0; v < range.vertexCount; ++v)
            {
                // A source without weights still fills its places with default influences, because
                // SetBoneWeights demands one entry per vertex of the mesh.
                BoneWeights4 w{};
                if (source != nullptr)
                {
                    w = source[range.firstVertex + v];
                    for (int b = 0; b < 4; ++b)
                        w.boneIndex[b] += poseBase;
                }
                weights[base + v] = w;
            }
            bindPoses.insert(bindPoses.end(), data.bindPoses.begin(), data.bindPoses.end());
            // Names that do not match the poses one for one name none of them.
            const dynamic_array<uint32_t>& names = instance->mesh->GetBoneNameHashes();
            // Filling with zeros keeps one hash per pose; leaving the entries out would shift the
            // names of the sources that follow.
            if (names.size() == data.bindPoses.size())
                boneNames.insert(boneNames.end(), names.begin(), names.end());
            else
                boneNames.insert(boneNames.end(), data.bindPoses.size(), 0u);
            base += range.vertexCount;
        }
        mesh.SetBindPoses(bindPoses.data(), bindPoses.size());
        mesh.SetBoneNameHashes(boneNames.data(), boneNames.size());
        mesh.SetBoneWeights(weights.data(), weights.size());
        // The result has a single root bone hash, taken from the first accepted instance even when
        // that one has no skin. The list must not be empty, which holds because the caller comes
        // here only after finding a skinned source in it.
        mesh.SetRootBoneNameHash(accepted.front()->mesh->GetRootBoneNameHash());
    }

    // The result is stored in the formats the device fetches, as its upload would convert it.
    void AdaptToDevice(Mesh& mesh)
    {
        VertexChannelFormats formats;
        uint32_t changed = 0;
        AdaptChannelFormatsToDevice(GetGraphicsCaps(), mesh.GetVertexData(), formats, changed);
        // Returning here also avoids GetWritableSharedData, which copies the data when someone
        // else holds a reference.
        if (changed == 0)
            return;
        VertexData& vertices = mesh.GetWritableSharedData().vertexData;
        vertices.Resize(vertices.GetVertexCount(), changed, 0, mesh.GetChannelStreamOrder(vertices.GetChannelMask()),
                        formats);
    }
} // namespace

// An unreadable destination, or one that is also a source, stops the call before anything is
// changed. Any other problem drops just that instance, with a warning unless it merely has no
// vertices. When nothing is accepted the destination is still cleared and ends up empty.
void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& mesh, bool mergeSubMeshes, bool useMatrices)
{
    if (!mesh.IsReadable())
    {
        ErrorStringFormat("Cannot combine into mesh that does not allow access: %s", mesh.GetName());
        return;
    }
    // Starts from the destination's format and widens to 32 bits when an accepted source uses
    // them; the combined vertex count plays no part.
    int32_t indexFormat = mesh.GetIndexFormat();
    std::vector<const CombineInstance*> accepted;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* source = instance.mesh;
        if (source == nullptr)
        {
            WarningStringFormat("Combine mesh instance %zu is null.", i);
            continue;
        }
        // Has to be refused, since the destination is cleared before the sources' vertices are
        // read.
        if (source == &mesh)
        {
            ErrorStringFormat("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                              mesh.GetName());
            return;
        }
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= source->GetSubMeshCount())
        {
            WarningStringFormat("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, source->GetName());
            continue;
        }
        if (!source->IsReadable())
        {
            WarningStringFormat("Cannot combine mesh that does not allow access: %s", source->GetName());
            continue;
        }
        if (source->GetVertexCount() == 0)
            continue;
        const SubMesh& range = source->GetSubMesh(uint32_t(instance.subMeshIndex));
        // The sum is taken in 64 bits so that a huge firstVertex cannot wrap round and pass.
        // Additional streams are read with the source's own vertex numbers, hence the equal count.
        const bool fits = uint64_t(range.firstVertex) + range.vertexCount <= source->GetVertexCount() &&
                          (instance.additionalVertexStreams == nullptr ||
                           instance.additionalVertexStreams->GetVertexCount() == source->GetVertexCount());
        if (!fits)
        {
            WarningStringFormat("Cannot combine mesh: %s", source->GetName());
            continue;
        }
        if (source->GetIndexFormat() == kIndexFormatUInt32)
            indexFormat = kIndexFormatUInt32;
        accepted.push_back(&instance);
    }
    mesh.SetIndexFormat(indexFormat);
    const std::string name = mesh.GetName();

    // The result's channels and UV dimensions.
    uint64_t total = 0;
    uint32_t channels = kShaderChannelVertexMask;
    int uvDimension[8] = {};
    bool skinned = false;
    size_t bindPoseTotal = 0;
    for (const CombineInstance* instance : accepted)
    {
        total += instance->mesh->GetSubMesh(uint32_t(instance->subMeshIndex)).vertexCount;
        channels |= instance->mesh->GetAvailableChannels();
        if (instance->additionalVertexStreams != nullptr)
            channels |= instance->additionalVertexStreams->GetAvailableChannels();
        int dims[8];
        for (int k = 0; k < 8; ++k)
            dims[k] =
                ChannelDimension(ChannelSource(*instance, kShaderChannelTexCoord0 + k), kShaderChannelTexCoord0 + k);
        // A scale and offset needs UVs to act on, so an instance with UV0 but no UV1 makes the
        // result carry UV1, as wide as UV0. The UV pass then fills it from UV0. UV2 works alike,
        // but borrows UV1 first when the source has it.
        if (dims[0] > 0 && dims[1] == 0 && !IsIdentityScaleOffset(instance->lightmapScaleOffset))
            dims[1] = dims[0];
        if (dims[0] > 0 && dims[2] == 0 && !IsIdentityScaleOffset(instance->realtimeLightmapScaleOffset))
            dims[2] = dims[0];
        for (int k = 0; k < 8; ++k)
        {
            uvDimension[k] = std::max(uvDimension[k], dims[k]);
            if (dims[k] > 0)
                channels |= 1u << (kShaderChannelTexCoord0 + k);
        }
        const SharedMeshData& data = instance->mesh->GetSharedData();
        if (data.HasBoneWeights() && !data.bindPoses.empty())
            skinned = true;
        bindPoseTotal += data.bindPoses.size();
    }
    // A source lacking UV k is filled from a lower UV, so each width must be at least that of the
    // ones before it: widths 4, 2, 0 become 4, 4, 4. The channel mask still decides which UVs are
    // written.
    for (int k = 1; k < 8; ++k)
        uvDimension[k] = std::max(uvDimension[k], uvDimension[k - 1]);
    if (total > 0xFFFFFFFFull)
        total = 0;

    mesh.Clear(false);
    const size_t n = size_t(total);
    std::vector<Vector3f> positions(n), normals, all;
    std::vector<Vector4f> tangents, allTangents;
    std::vector<ColorRGBA32> colors;
    const bool hasNormals = (channels & kShaderChannelNormalMask) != 0;
    const bool hasTangents = (channels & kShaderChannelTangentMask) != 0;
    const bool hasColors = (channels & kShaderChannelColorMask) != 0;
    if (hasNormals)
        normals.resize(n);
    if (hasTangents)
        tangents.resize(n);
    if (hasColors)
        colors.resize(n);
    size_t base = 0;
    for (const CombineInstance* instance : accepted)
    {
        const SubMesh& range = instance->mesh->GetSubMesh(uint32_t(instance->subMeshIndex));
        const size_t first = range.firstVertex, count = range.vertexCount;
        const int scaleType = int(ComputeScaleType(instance->transform, kTolerance)) & 3;
        const Mesh* source = ChannelSource(*instance, kShaderChannelVertex);
        // The getters write the mesh's entire vertex array, so the buffer is sized for that and
        // the sub-mesh's range is picked out of it: first 100 and count 50 take elements 100 to
        // 149.
        all.resize(source->GetVertexCount());
        source->GetVertices(all.data());
        for (size_t v = 0; v < count; ++v)
            positions[base + v] = useMatrices ? instance->transform.MultiplyPoint3(all[first + v]) : all[first + v];
        if (hasNormals)
        {
            const Mesh* from = ChannelSource(*instance, kShaderChannelNormal);
            const Matrix4x4f nm = NormalMatrix(instance->transform, scaleType);
            if (HasChannel(from, kShaderChannelNormal))
            {
                all.resize(from->GetVertexCount());
                from->GetNormals(all.data());
            }
            for (size_t v = 0; v < count; ++v)
            {
                // A source without normals gets straight up, which is then transformed like a real
                // normal.
                Vector3f normal = HasChannel(from, kShaderChannelNormal) ? all[first + v] : Vector3f(0, 1, 0);
                if (useMatrices)
                {
                    normal = nm.MultiplyVector3(normal);
                    if (scaleType == kNonUniformScaleTransform)
                        normal = Normalised(normal);
                }
                normals[base + v] = normal;
            }
        }
        if (hasTangents)
        {
            const Mesh* from = ChannelSource(*instance, kShaderChannelTangent);
            // Tangents lie along the surface, so they go through the transform itself and not its
            // inverse transpose; NormalMatrix is borrowed just to divide out an even scale.
            Matrix4x4f tm = instance->transform;
            tm.Get(0, 3) = tm.Get(1, 3) = tm.Get(2, 3) = 0.0f;
            if (scaleType == kUniformScaleTransform)
                tm = NormalMatrix(instance->transform, kUniformScaleTransform);
            if (HasChannel(from, kShaderChannelTangent))
            {
                allTangents.resize(from->GetVertexCount());
                from->GetTangents(allTangents.data());
            }
            for (size_t v = 0; v < count; ++v)
            {
                Vector4f tangent =
                    HasChannel(from, kShaderChannelTangent) ? allTangents[first + v] : Vector4f(1, 0, 0, 1);
                if (useMatrices)
                {
                    Vector3f xyz = tm.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
                    if (scaleType == kNonUniformScaleTransform)
                        xyz = Normalised(xyz);
                    tangent = Vector4f(xyz.x, xyz.y, xyz.z, tangent.w);
                }
                tangents[base + v] = tangent;
            }
        }
        if (hasColors)
        {
            const Mesh* from = ChannelSource(*instance, kShaderChannelColor);
            std::vector<ColorRGBA32> source32;
            if (HasChannel(from, kShaderChannelColor))
            {
                source32.resize(from->GetVertexCount());
                from->GetColors32(source32.data());
            }
            // The array is empty only when neither mesh has colours, because accepted sources have
            // at least one vertex; such instances become opaque white.
            for (size_t v = 0; v < count; ++v)
                colors[base + v] = source32.empty() ? ColorRGBA32(255, 255, 255, 255) : source32[first + v];
        }
        base += count;
    }
    // Positions go in first: they give the cleared mesh the vertex count that SetBoneWeights later
    // has to match.
    mesh.SetVertices(positions.data(), n);
    if (hasNormals)
        mesh.SetNormals(normals.data(), n);
    if (hasTangents)
        mesh.SetTangents(tangents.data(), n);
    if (hasColors)
        mesh.SetColors32(colors.data(), n);

    for (int k = 0; k < 8; ++k)
    {
        // The dimensions only rise from one UV to the next; the channels are the sources' own.
        const int dimension = uvDimension[k];
        if (dimension == 0 || (channels & (1u << (kShaderChannelTexCoord0 + k))) == 0)
            continue;
        // The zeros remain where a source has fewer components: a 2-component UV in a 4-wide
        // channel ends with 0 in the last two.
        std::vector<float> uvs(n * size_t(dimension), 0.0f);
        base = 0;
        for (const CombineInstance* instance : accepted)
        {
            const SubMesh& range = instance->mesh->GetSubMesh(uint32_t(instance->subMeshIndex));
            // UV k, else the nearest lower one present (down to UV1), else UV0.
            int read = -1;
            for (int j = k; j >= 1 && read < 0; --j)
                if (HasChannel(ChannelSource(*instance, kShaderChannelTexCoord0 + j), kShaderChannelTexCoord0 + j))
                    read = j;
            if (read < 0 && HasChannel(ChannelSource(*instance, kShaderChannelTexCoord0), kShaderChannelTexCoord0))
                read = 0;
            if (read >= 0)
            {
                const Mesh* from = ChannelSource(*instance, kShaderChannelTexCoord0 + read);
                const int sourceDimension = ChannelDimension(from, kShaderChannelTexCoord0 + read);
                std::vector<float> sourceUVs(size_t(from->GetVertexCount()) * size_t(sourceDimension));
                // Read from the source and not from the result, so a UV2 borrowed from UV1
                // receives only its own scale and offset, not the lightmap's as well.
                from->GetUVs(read, sourceUVs.data(), sourceDimension);
                for (size_t v = 0; v < range.vertexCount; ++v)
                    for (int c = 0; c < std::min(sourceDimension, dimension); ++c)
                        uvs[(base + v) * size_t(dimension) + size_t(c)] =
                            sourceUVs[(range.firstVertex + v) * size_t(sourceDimension) + size_t(c)];
            }
            const Vector4f* st =
                k == 1 ? &instance->lightmapScaleOffset : (k == 2 ? &instance->realtimeLightmapScaleOffset : nullptr);
            // Applies to borrowed UVs as well as the instance's own. With (0.5, 0.5, 0.25, 0) the
            // corner (1, 1) moves to (0.75, 0.5).
            if (st != nullptr && dimension >= 2 && !IsIdentityScaleOffset(*st))
                for (size_t v = 0; v < range.vertexCount; ++v)
                {
                    float* uv = &uvs[(base + v) * size_t(dimension)];
                    uv[0] = st->z + st->x * uv[0];
                    uv[1] = st->w + st->y * uv[1];
                }
            base += range.vertexCount;
        }
        mesh.SetUVs(k, uvs.data(), dimension, n);
    }

    if (skinned)
        CombineSkin(accepted, mesh, n, bindPoseTotal);

    // Indices: each instance's triangles moved to its vertices, reversed when it mirrors.
    std::vector<std::vector<uint32_t>> lists;
    base = 0;
    for (const CombineInstance* instance : accepted)
    {
        const SubMesh& range = instance->mesh->GetSubMesh(uint32_t(instance->subMeshIndex));
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        // Passing true adds the base vertex, so the indices count from the start of the source's
        // vertices. The loop below then moves them into the result: index 103 with firstVertex 100
        // and base 50 becomes 53.
        instance->mesh->GetTriangles(triangles, uint32_t(instance->subMeshIndex), true);
        std::vector<uint32_t> list;
        list.reserve(triangles.size());
        for (uint32_t index : triangles)
            list.push_back(index - range.firstVertex + uint32_t(base));
        // Mirroring turns triangles inside out. Reversing the entire list restores the winding and
        // also reverses the triangle order: 0 1 2 3 4 5 becomes 5 4 3 2 1 0.
        if (Mirrors(instance->transform))
            std::reverse(list.begin(), list.end());
        lists.push_back(std::move(list));
        base += range.vertexCount;
    }
    if (mergeSubMeshes)
    {
        std::vector<uint32_t> merged;
        for (const auto& list : lists)
            merged.insert(merged.end(), list.begin(), list.end());
        mesh.SetSubMeshCount(1, false);
        // The lists hold 32-bit indices already placed in the result, hence no 16-bit flag and a
        // base vertex of 0. The bounds are left alone here and computed by the next call.
        mesh.SetIndices(merged.data(), uint32_t(merged.size()), 0, kPrimitiveTriangles,
                        kSetIndicesWholeMesh | kSetIndicesKeepBounds | kSetIndicesSkipRangeCheck, 0);
        mesh.RecalculateSubMeshBounds(0);
    }
    else
    {
        // One sub-mesh per accepted instance, with no gap for skipped ones: if the second of three
        // instances is dropped, the third becomes sub-mesh 1.
        mesh.SetSubMeshCount(uint32_t(lists.size()), false);
        for (size_t i = 0; i < lists.size(); ++i)
            mesh.SetIndices(lists[i].data(), uint32_t(lists[i].size()), uint32_t(i), kPrimitiveTriangles,
                            kSetIndicesSkipRangeCheck, 0);
    }
    mesh.SetName(name.c_str());
    mesh.RecalculateBounds();
    // Comes last so that the conversion sees the finished channels.
    AdaptToDevice(mesh);
}
