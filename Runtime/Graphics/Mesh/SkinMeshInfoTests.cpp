/*
 * Checks the block layout of SkinMeshInfo for several bone and shape counts, then the reference it
 * holds on shared mesh data. The second part uses two holders to show that only the last Release
 * gives that reference back.
 */
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(SkinMeshInfo, LayoutAndSharedReleases)
{
    struct Case
    {
        int32_t bones, shapes;
        // With no bones one matrix is still reserved, so four weights start 64 bytes after the
        // pose; three bones move them to 192.
        ptrdiff_t weightsAfterPose; // bytes, -1 when there is no weight area
    } const cases[] = {{0, 0, -1}, {3, 2, 3 * 64}, {0, 4, 64}};
    for (const Case& c : cases)
    {
        SkinMeshInfo* info = SkinMeshInfo::Create(c.bones, c.shapes);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info->cachedPose) % 64, 0u) << c.bones;
        EXPECT_EQ(info->flag, 1);
        EXPECT_EQ(info->refCount.load(), 1);
        EXPECT_EQ(info->boneWeights, nullptr);
        if (c.weightsAfterPose < 0)
            EXPECT_EQ(info->blendshapeWeights, nullptr);
        else
            EXPECT_EQ(reinterpret_cast<uint8_t*>(info->blendshapeWeights) -
                          reinterpret_cast<uint8_t*>(info->cachedPose),
                      c.weightsAfterPose);
        SkinMeshInfo::Release(info);
    }

    // The block holds a reference on the shared data; the last of two holders drops it.
    SharedMeshData* data = SharedMeshData::Create(kMemDefault);
    // This extra reference is the one the block gives up, hence 2 after its first Release and 1
    // after its second.
    data->Retain();
    SkinMeshInfo* info = SkinMeshInfo::Create(1, 0);
    info->sharedMeshData = data;
    info->Retain();
    SkinMeshInfo::Release(info);
    EXPECT_EQ(data->GetRefCount(), 2);
    SkinMeshInfo::Release(info);
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
    SkinMeshInfo::Release(nullptr);
}
