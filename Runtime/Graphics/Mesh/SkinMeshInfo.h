#pragma once
// SkinMeshInfo: one skinning request carried to a job: the pose matrices (starting on a
// 64-byte boundary right after the header), the blend-shape weights after them, the bone
// weights in the form the request chose, and a reference on the mesh's shared data.
//
// Storage: one block under "TempJobAlloc", 64-byte aligned; the header is zeroed at
// creation. Threading: the reference count is atomic; the main thread and the job release
// in either order; the last release completes the job's fence, drops the shared-data
// reference and frees the block.

#include "Runtime/Jobs/JobFence.h"

#include <atomic>
#include <cstdint>

class Matrix4x4f;
class SharedMeshData;

struct SkinMeshInfo
{
    const void* boneWeights;
    int32_t bonesPerVertex;
    int32_t boneCount;
    int32_t vertexCount;
    Matrix4x4f* cachedPose;
    float* blendshapeWeights;
    int32_t blendshapeCount;
    const void* blendshapeData;
    uintptr_t managerValue;
    JobFence fence;
    int32_t flag;
    SharedMeshData* sharedMeshData;
    std::atomic<int32_t> refCount;
    // Normal (and tangent) deltas and skinning apply only when set.
    bool skinNormals;
    bool skinTangents;
    // The blend-shape weight limits of surface sampling.
    float blendShapeLowerLimit;
    float blendShapeUpperLimit;

    // bones x 64 bytes of matrices (one matrix when 0), then shapes x 4 bytes of weights.
    static SkinMeshInfo* Create(int32_t boneCount, int32_t blendshapeCount);
    // Null is ignored.
    static void Release(SkinMeshInfo* info);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
};

// The header the pose matrices follow.
constexpr size_t kSkinMeshInfoHeaderSize = 192;
static_assert(sizeof(SkinMeshInfo) <= kSkinMeshInfoHeaderSize, "the header fits before the first matrix");
