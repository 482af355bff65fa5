#include "Runtime/Graphics/Mesh/GpuMeshSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BoneWeights.h"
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
        out.resize(size_t(vertexCount) * 2 * kBones);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint32_t* at = out.data() + size_t(v) * 2 * kBones;
            for (int k = 0; k < kBones; ++k)
            {
                std::memcpy(&at[k], &weights[v].weight[k], 4);
                at[kBones + k] = uint32_t(weights[v].boneIndex[k]);
            }
        }
    }
} // namespace

bool CanSkinMeshesOnGPU()
{
    return GetBootConfigBool(GetBootConfig(), "gpu-skinning", false) && HasGfxDevice() &&
           (GetGraphicsCaps().shaderCaps & (1u << 14)) != 0 && FindGpuSkinningShader() != nullptr;
}

bool SkinVerticesOnGPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out)
{
    if (info.boneWeights == nullptr || info.cachedPose == nullptr || info.vertexCount <= 0 || info.boneCount <= 0 ||
        in.positions == nullptr || !HasGfxDevice())
        return false;
    const uint32_t n = uint32_t(info.vertexCount);
    std::vector<uint32_t> skin;
    switch (info.bonesPerVertex)
    {
    case 1:
    {
        const BoneWeights1* weights = static_cast<const BoneWeights1*>(info.boneWeights);
        skin.resize(n);
        for (uint32_t v = 0; v < n; ++v)
            skin[v] = uint32_t(weights[v].boneIndex);
        break;
    }
    case 2:
        WriteSkinWords<BoneWeights2, 2>(static_cast<const BoneWeights2*>(info.boneWeights), n, skin);
        break;
    case 4:
        WriteSkinWords<BoneWeights4, 4>(static_cast<const BoneWeights4*>(info.boneWeights), n, skin);
        break;
    default:
        return false;
    }
    std::vector<float> vertices(size_t(n) * kGpuSkinVertexFloats, 0.0f);
    uint32_t channels = kGpuSkinningPositions;
    if (in.normals != nullptr && out.normals != nullptr)
        channels |= kGpuSkinningNormals;
    if (in.tangents != nullptr && out.tangents != nullptr)
        channels |= kGpuSkinningTangents;
    for (uint32_t v = 0; v < n; ++v)
    {
        float* at = vertices.data() + size_t(v) * kGpuSkinVertexFloats;
        std::memcpy(at, &in.positions[v], 12);
        if ((channels & kGpuSkinningNormals) != 0)
            std::memcpy(at + 3, &in.normals[v], 12);
        if ((channels & kGpuSkinningTangents) != 0)
            std::memcpy(at + 6, &in.tangents[v], 16);
    }
    const uint32_t vertexBytes = uint32_t(vertices.size() * sizeof(float));
    ComputeBuffer source(uint64_t(n) * kGpuSkinVertexFloats, 4, kComputeBufferStructured, 0);
    ComputeBuffer skinWords(skin.size(), 4, kComputeBufferStructured, 0);
    ComputeBuffer matrices(uint64_t(info.boneCount), sizeof(Matrix4x4f), kComputeBufferStructured, 0);
    ComputeBuffer output(uint64_t(n) * kGpuSkinVertexFloats, 4, kComputeBufferStructured, 0);
    if (source.GetBuffer() == nullptr || skinWords.GetBuffer() == nullptr || matrices.GetBuffer() == nullptr ||
        output.GetBuffer() == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    source.SetData(device, vertices.data(), vertexBytes, 0);
    skinWords.SetData(device, skin.data(), uint32_t(skin.size() * sizeof(uint32_t)), 0);
    matrices.SetData(device, info.cachedPose, uint32_t(info.boneCount) * uint32_t(sizeof(Matrix4x4f)), 0);
    GPUSkinSource skinSource;
    skinSource.vertexBuffer = &source;
    skinSource.skinBuffer = &skinWords;
    GpuSkinningRequest request;
    request.source = &skinSource;
    request.boneMatrices = &matrices;
    request.output = &output;
    request.vertexCount = n;
    request.bonesPerVertex = uint32_t(info.bonesPerVertex);
    request.channelMask = channels;
    device.SkinOnGPU(request);
    std::vector<float> skinned(vertices.size(), 0.0f);
    if (!output.GetData(skinned.data(), vertexBytes, 0))
        return false;
    for (uint32_t v = 0; v < n; ++v)
    {
        const float* at = skinned.data() + size_t(v) * kGpuSkinVertexFloats;
        if (out.positions != nullptr)
            std::memcpy(&out.positions[v], at, 12);
        if ((channels & kGpuSkinningNormals) != 0)
            std::memcpy(&out.normals[v], at + 3, 12);
        if ((channels & kGpuSkinningTangents) != 0)
        {
            // The kernels keep the tangent's w.
            const float w = in.tangents[v].w;
            std::memcpy(&out.tangents[v], at + 6, 12);
            out.tangents[v].w = w;
        }
    }
    return true;
}
