/*
 * Deforms mesh vertices with compute kernels and reads the result back into the caller's arrays.
 * Both public entry points lead to DeformOnGPU, which packs vertices, skin data and blend-shape
 * deltas into word arrays, uploads them, applies the shapes in place, skins into a second buffer
 * and copies the last result out. The output arrays are written only after a successful read-back,
 * so false means they are untouched and the caller can still deform the mesh another way.
 */
#include "Runtime/Graphics/Mesh/GpuMeshSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Batching/GpuSkinning.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Shaders/ComputeBuffer.h"

#include <cstring>
#include <vector>

namespace
{
    // Ten floats per vertex: position, normal, tangent (the kernels' layout).
    constexpr uint32_t kGpuSkinVertexFloats = 10;

    // The kernels' skin words: 1 bone: its index; 2 or 4: the weights (float bits), then the
    // indices.
    template <class Weights, int kBones>
    void WriteSkinWords(const Weights* weights, uint32_t vertexCount, std::vector<uint32_t>& out)
    {
        // Each vertex takes 2 * kBones words. With four bones that is eight: weights in words 0 to
        // 3, bone indices in 4 to 7, and vertex 3 starts at word 24.
        out.resize(size_t(vertexCount) * 2 * kBones);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint32_t* at = out.data() + size_t(v) * 2 * kBones;
            for (int k = 0; k < kBones; ++k)
            {
                // Copies the float's bits unchanged; a plain conversion to uint32_t would cut a
                // weight such as 0.5 down to 0.
                std::memcpy(&at[k], &weights[v].weight[k], 4);
                at[kBones + k] = uint32_t(weights[v].boneIndex[k]);
            }
        }
    }
} // namespace

// The order of the tests matters: capabilities and shader are looked at only once a device exists.
// DeformOnGPU repeats just the device test, so callers have to ask here first.
bool CanSkinMeshesOnGPU()
{
    return GetBootConfigBool(GetBootConfig(), "gpu-skinning", false) && HasGfxDevice() &&
           (GetGraphicsCaps().shaderCaps & (1u << 14)) != 0 && FindGpuSkinningShader() != nullptr;
}

namespace
{
    // The info's contributing blend-shape frames in the kernel's layout, records naming a
    // vertex past the count left out (the kernel would write there); one (first, count) range
    // per frame, with its weight.
    struct GpuShapeFrame
    {
        // Both are counted in records of ten words, not in words or bytes.
        uint32_t first;
        uint32_t count;
        float weight;
    };
    // Appends to `words` and `frames`, and leaves both empty when the info has no usable
    // blend-shape data. blendshapeData is cast unchecked, so it must point to a BlendShapeData.
    void BuildGpuShapeFrames(const SkinMeshInfo& info, uint32_t vertexCount, std::vector<uint32_t>& words,
                             std::vector<GpuShapeFrame>& frames)
    {
        if (info.blendshapeCount <= 0 || info.blendshapeData == nullptr || info.blendshapeWeights == nullptr)
            return;
        const BlendShapeData& data = *static_cast<const BlendShapeData*>(info.blendshapeData);
        dynamic_array<BlendShapeFrameWeight> weights(kMemTempAlloc);
        ComputeBlendShapeFrameWeights(weights, data, info.blendshapeCount, info.blendshapeWeights,
                                      info.blendShapeLowerLimit, info.blendShapeUpperLimit);
        for (const BlendShapeFrameWeight& f : weights)
        {
            if (f.frame >= data.shapes.size())
                continue;
            const BlendShape& shape = data.shapes[f.frame];
            // The sum is made in 64 bits because in 32 bits it could wrap: 4294967295 + 2 would
            // become 1 and pass the test.
            if (uint64_t(shape.firstVertex) + shape.vertexCount > data.vertices.size())
                continue;
            // The start comes from what has been written so far, not from shape.firstVertex, since
            // left-out records take no space: with 30 words present the frame starts at record 3.
            // The count grows only with records that are kept.
            GpuShapeFrame frame{uint32_t(words.size() / kGpuSkinVertexFloats), 0, f.weight};
            for (uint32_t k = 0; k < shape.vertexCount; ++k)
            {
                const BlendShapeVertex& v = data.vertices[shape.firstVertex + k];
                if (v.index >= vertexCount)
                    continue;
                // A frame without normal or tangent deltas adds zeros there.
                const Vector3f zero(0, 0, 0);
                const Vector3f& normal = shape.hasNormals ? v.normal : zero;
                const Vector3f& tangent = shape.hasTangents ? v.tangent : zero;
                uint32_t record[kGpuSkinVertexFloats];
                // Word 0 holds the vertex index as an integer; the deltas follow as float bits,
                // position in 1 to 3, normal in 4 to 6, tangent in 7 to 9. A record is thus as
                // long as a vertex but laid out differently.
                record[0] = v.index;
                std::memcpy(&record[1], &v.vertex, 12);
                std::memcpy(&record[4], &normal, 12);
                std::memcpy(&record[7], &tangent, 12);
                words.insert(words.end(), record, record + kGpuSkinVertexFloats);
                ++frame.count;
            }
            // A frame whose records were all left out is dropped, so an empty `frames` reliably
            // means there is nothing to apply.
            if (frame.count > 0)
                frames.push_back(frame);
        }
    }

    // Blend shapes (applyShapes) and then skinning (skin) of the vertices on the device, read
    // back into `out`; false, nothing written, when something cannot be done there.
    bool DeformOnGPU(const SkinMeshInfo& info, bool applyShapes, bool skin, const SkinVertexStreams& in,
                     const SkinVertexOutput& out);
} // namespace

bool SkinVerticesOnGPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out)
{
    return DeformOnGPU(info, false, true, in, out);
}

// With `skin` false and no contributing frame this returns false instead of copying the input.
bool DeformVerticesOnGPU(const SkinMeshInfo& info, bool skin, const SkinVertexStreams& in, const SkinVertexOutput& out)
{
    return DeformOnGPU(info, true, skin, in, out);
}

namespace
{
    // Checks and packs everything on the CPU first, then creates buffers and dispatches. Buffers
    // are locals, so every early return frees those already made.
    bool DeformOnGPU(const SkinMeshInfo& info, bool applyShapes, bool skin, const SkinVertexStreams& in,
                     const SkinVertexOutput& out)
    {
        if (info.vertexCount <= 0 || in.positions == nullptr || !HasGfxDevice())
            return false;
        if (skin && (info.boneWeights == nullptr || info.cachedPose == nullptr || info.boneCount <= 0))
            return false;
        const uint32_t n = uint32_t(info.vertexCount);
        std::vector<uint32_t> skinWords;
        if (skin)
        {
            switch (info.bonesPerVertex)
            {
            case 1:
            {
                const BoneWeights1* weights = static_cast<const BoneWeights1*>(info.boneWeights);
                // One bone needs no weight, so there is one word per vertex instead of the 2 *
                // kBones that WriteSkinWords lays out.
                skinWords.resize(n);
                for (uint32_t v = 0; v < n; ++v)
                    skinWords[v] = uint32_t(weights[v].boneIndex);
                break;
            }
            case 2:
                WriteSkinWords<BoneWeights2, 2>(static_cast<const BoneWeights2*>(info.boneWeights), n, skinWords);
                break;
            case 4:
                WriteSkinWords<BoneWeights4, 4>(static_cast<const BoneWeights4*>(info.boneWeights), n, skinWords);
                break;
            default:
                return false;
            }
        }
        // Zero-filled, so normals or tangents that are not supplied reach the kernels as zeros.
        std::vector<float> vertices(size_t(n) * kGpuSkinVertexFloats, 0.0f);
        uint32_t channels = kGpuSkinningPositions;
        // A channel is used only if it can be both read and written. The later loops rely on this
        // and test the bit alone, not the pointers.
        if (in.normals != nullptr && out.normals != nullptr)
            channels |= kGpuSkinningNormals;
        if (in.tangents != nullptr && out.tangents != nullptr)
            channels |= kGpuSkinningTangents;
        for (uint32_t v = 0; v < n; ++v)
        {
            // Floats 0 to 2 are the position, 3 to 5 the normal and 6 to 9 the tangent with its w,
            // hence 16 bytes for the last copy.
            float* at = vertices.data() + size_t(v) * kGpuSkinVertexFloats;
            std::memcpy(at, &in.positions[v], 12);
            if ((channels & kGpuSkinningNormals) != 0)
                std::memcpy(at + 3, &in.normals[v], 12);
            if ((channels & kGpuSkinningTangents) != 0)
                std::memcpy(at + 6, &in.tangents[v], 16);
        }
        const uint32_t vertexBytes = uint32_t(vertices.size() * sizeof(float));
        std::vector<uint32_t> shapeWords;
        std::vector<GpuShapeFrame> frames;
        if (applyShapes)
            BuildGpuShapeFrames(info, n, shapeWords, frames);
        if (!skin && frames.empty())
            return false;
        GfxDevice& device = GetGfxDevice();
        // Elements are single four-byte words, ten per vertex: 1000 vertices make 10000 elements
        // and 40000 bytes.
        ComputeBuffer source(uint64_t(n) * kGpuSkinVertexFloats, 4, kComputeBufferStructured, 0);
        if (source.GetBuffer() == nullptr)
            return false;
        source.SetData(device, vertices.data(), vertexBytes, 0);
        if (!frames.empty())
        {
            // Created only when there are frames, so its element count is never zero.
            ComputeBuffer shapes(shapeWords.size(), 4, kComputeBufferStructured, 0);
            if (shapes.GetBuffer() == nullptr)
                return false;
            shapes.SetData(device, shapeWords.data(), uint32_t(shapeWords.size() * sizeof(uint32_t)), 0);
            // Each frame adds its weighted deltas to the vertices in place, in order.
            for (const GpuShapeFrame& frame : frames)
            {
                GpuBlendShapeRequest shape;
                shape.meshVertices = &source;
                shape.blendShapeVertices = &shapes;
                shape.firstVertex = frame.first;
                shape.vertexCount = frame.count;
                // All three channels can be named whatever `channels` says: records without such
                // deltas hold zeros, and the read-back skips channels the caller did not ask for.
                shape.channelMask = kGpuSkinningPositions | kGpuSkinningNormals | kGpuSkinningTangents;
                shape.weight = frame.weight;
                device.ApplyBlendShape(shape);
            }
        }
        // Declared outside the skinning block because `result` may point to it until the
        // read-back; the skin and matrix buffers are needed only for the dispatch.
        ComputeBuffer output(uint64_t(n) * kGpuSkinVertexFloats, 4, kComputeBufferStructured, 0);
        // Without skinning the answer is the source buffer itself, which the blend shapes changed
        // in place.
        ComputeBuffer* result = &source;
        if (skin)
        {
            ComputeBuffer skinBuffer(skinWords.size(), 4, kComputeBufferStructured, 0);
            ComputeBuffer matrices(uint64_t(info.boneCount), sizeof(Matrix4x4f), kComputeBufferStructured, 0);
            if (skinBuffer.GetBuffer() == nullptr || matrices.GetBuffer() == nullptr || output.GetBuffer() == nullptr)
                return false;
            skinBuffer.SetData(device, skinWords.data(), uint32_t(skinWords.size() * sizeof(uint32_t)), 0);
            // Reads boneCount matrices from cachedPose, so the pose must hold at least that many.
            matrices.SetData(device, info.cachedPose, uint32_t(info.boneCount) * uint32_t(sizeof(Matrix4x4f)), 0);
            GPUSkinSource skinSource;
            skinSource.vertexBuffer = &source;
            skinSource.skinBuffer = &skinBuffer;
            GpuSkinningRequest request;
            request.source = &skinSource;
            request.boneMatrices = &matrices;
            request.output = &output;
            request.vertexCount = n;
            request.bonesPerVertex = uint32_t(info.bonesPerVertex);
            request.channelMask = channels;
            device.SkinOnGPU(request);
            result = &output;
        }
        std::vector<float> skinned(vertices.size(), 0.0f);
        // The last point of failure; nothing in `out` has been written before it.
        if (!result->GetData(skinned.data(), vertexBytes, 0))
            return false;
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* at = skinned.data() + size_t(v) * kGpuSkinVertexFloats;
            // Positions are optional in the output, though they are required in the input.
            if (out.positions != nullptr)
                out.positions[v] = Vector3f(at[0], at[1], at[2]);
            if ((channels & kGpuSkinningNormals) != 0)
                out.normals[v] = Vector3f(at[3], at[4], at[5]);
            if ((channels & kGpuSkinningTangents) != 0)
            {
                // The kernels keep the tangent's w.
                out.tangents[v] = Vector4f(at[6], at[7], at[8], in.tangents[v].w);
            }
        }
        return true;
    }
} // namespace
