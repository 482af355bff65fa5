#pragma once
// Skinning and blend shapes on the GPU: the base device's SkinOnGPU and ApplyBlendShape
// dispatch the built-in compute shaders "Internal-Skinning.compute" and
// "Internal-BlendShape.compute" (content/shaders/InternalSkinning, InternalBlendShape) on
// compute buffers; every back end and the threaded client share this body, so the dispatches
// travel like any other compute work.
//
// Vertex buffers hold 10 floats per vertex: position (3), normal (3), tangent (4). A skin
// buffer holds per vertex (as 32-bit words): 1 bone: its index; 2 or 4 bones: the weights
// (float bits), then the indices; a variable count (255): {first word, count} per vertex,
// then at each first word `count` pairs {weight, index}. A blend shape buffer holds 10 words
// per shape vertex: the mesh vertex it moves, then position, normal and tangent deltas.
//
// Kernels: skinning, base 0 (variable), 4 (1 bone), 8 (2), 12 (4) OR'd with (channel mask
// >> 1) & 3; blend shapes 0 positions, 1 with normals, 2 with normals and tangents. Groups of
// 64 vertices. A channel mask must hold positions (bit 0) and nothing but normals (bit 1) and
// tangents (bit 2), else nothing is dispatched.
//
// The shaders are looked up among the built-in resources the first time they are needed and
// again after each failed or stale lookup (the holder keeps an instance ID, never a pointer
// that could outlive the shader). Threading: the thread that owns the device.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobFence.h"

#include <atomic>
#include <cstdint>

class ComputeBuffer;
class ComputeShader;
class GfxBuffer;
class GfxDevice;
class Matrix4x4f;

struct GPUSkinSource
{
    ComputeBuffer* vertexBuffer = nullptr; // bind-pose vertices
    ComputeBuffer* skinBuffer = nullptr;   // bone indices and weights
};

enum GpuSkinningChannelBits : uint32_t
{
    kGpuSkinningPositions = 1u << 0,
    kGpuSkinningNormals = 1u << 1,
    kGpuSkinningTangents = 1u << 2,
};

// Bones per vertex of a skin buffer; any other value selects no kernel.
enum GpuSkinningBones : uint32_t
{
    kGpuSkinningOneBone = 1,
    kGpuSkinningTwoBones = 2,
    kGpuSkinningFourBones = 4,
    kGpuSkinningVariableBones = 255,
};

struct GpuSkinningRequest
{
    const GPUSkinSource* source = nullptr;
    const void* unused = nullptr;
    ComputeBuffer* boneMatrices = nullptr;
    ComputeBuffer* output = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = kGpuSkinningFourBones;
    uint32_t channelMask = kGpuSkinningPositions;
};

struct GpuBlendShapeRequest
{
    ComputeBuffer* meshVertices = nullptr; // read and written in place
    ComputeBuffer* blendShapeVertices = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t channelMask = kGpuSkinningPositions;
    float weight = 0.0f;
};

// The bone matrices of one frame, shared by the jobs that fill them (reference counted);
// ReleaseSkinningData uploads them into `boneBuffer` (a buffer of the device it is released
// on) after `fence`, then drops one reference; the last frees the data and its matrices.
struct GpuSkinningData
{
    MemLabelId label = kMemDefault;
    std::atomic<int32_t> refCount{1};
    Matrix4x4f* boneMatrices = nullptr;
    uint64_t boneCount = 0;
    JobFence fence;
    GfxBuffer* boneBuffer = nullptr;
};

// The kernel index of a skinning dispatch, or -1 for a bones value without kernels.
int GetSkinningKernel(uint32_t bonesPerVertex, uint32_t channelMask);
// The kernel index of a blend shape dispatch.
int GetBlendShapeKernel(uint32_t channelMask);
// Whether a channel mask asks for anything these operations do.
bool IsGpuSkinningChannelMaskValid(uint32_t channelMask);
// Thread groups for a vertex count (64 vertices each).
inline uint32_t GetGpuSkinningGroupCount(uint32_t vertexCount)
{
    return (vertexCount + 63u) / 64u;
}

// The built-in shaders as the operations find them (null when missing).
ComputeShader* FindGpuSkinningShader();
ComputeShader* FindGpuBlendShapeShader();
