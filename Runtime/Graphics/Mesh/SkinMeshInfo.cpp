/*
 * Builds and frees the one block that carries a skinning request. Create lays out the header,
 * matrices and weights and hands the caller the first reference. Each further holder takes its own
 * with Retain, and the Release that drops the last one tears the block down.
 */
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <cstring>
#include <new>

namespace
{
    // The skinning steps' names, registered with the profiler at start.
    const char* const kSkinningMarkerNames[] = {
        "MeshSkinning.Update",       "MeshSkinning.UpdateImmediate",     "MeshSkinning.Prepare",
        "MeshSkinning.Render",       "MeshSkinning.WaitForSkinThreads",  "MeshSkinning.SkinOnGPU",
        "MeshSkinning.CalcMatrices", "UpdateSkinnedMeshBoundingVolumes",
    };
    ProfilerMarker g_SkinningMarkers[] = {
        {8, kSkinningMarkerNames[0]}, {8, kSkinningMarkerNames[1]}, {8, kSkinningMarkerNames[2]},
        {8, kSkinningMarkerNames[3]}, {8, kSkinningMarkerNames[4]}, {8, kSkinningMarkerNames[5]},
        {8, kSkinningMarkerNames[6]}, {8, kSkinningMarkerNames[7]},
    };
} // namespace

SkinMeshInfo* SkinMeshInfo::Create(int32_t boneCount, int32_t blendshapeCount)
{
    // With 3 bones and 2 shapes the block takes 192 + 3 * 64 + 2 * 4 = 392 bytes. With no bones
    // one matrix is still reserved, so cachedPose points inside the block.
    const size_t matrixBytes = boneCount > 0 ? size_t(boneCount) * 64 : 64;
    const size_t weightBytes = blendshapeCount > 0 ? size_t(blendshapeCount) * 4 : 0;
    uint8_t* block = static_cast<uint8_t*>(
        KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, kSkinMeshInfoHeaderSize + matrixBytes + weightBytes, 64));
    // Only the header is cleared; matrices and weights are undefined until the caller writes them.
    std::memset(block, 0, kSkinMeshInfoHeaderSize);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    info->refCount.store(1, std::memory_order_relaxed);
    info->flag = 1;
    info->boneCount = boneCount;
    info->cachedPose = reinterpret_cast<Matrix4x4f*>(block + kSkinMeshInfoHeaderSize);
    if ((reinterpret_cast<uintptr_t>(info->cachedPose) & 63) != 0)
        ErrorString("cachedPose should be cache line aligned");
    if (blendshapeCount > 0)
        info->blendshapeWeights = reinterpret_cast<float*>(block + kSkinMeshInfoHeaderSize + matrixBytes);
    return info;
}

void SkinMeshInfo::Release(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (info->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The fence is completed before the shared data and the block go, since the job behind it may
    // still use both.
    if (!info->fence.IsNull())
        CompleteFence(info->fence);
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release();
    info->~SkinMeshInfo();
    KOLVI_FREE(kMemTempJobAlloc, info);
}
