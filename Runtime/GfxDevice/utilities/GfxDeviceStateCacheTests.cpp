#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The state object's address stands for its description (pipeline keys hold it, the state
// setters compare it), so it must be unique per description, byte for byte, and stable.

TEST(GfxDeviceStateCacheTest, EqualDescriptionsGiveOneObjectAndEveryByteTells)
{
    GfxDeviceStateCache caches;
    GfxBlendState blend;
    DeviceBlendState* first = caches.GetBlendState(blend);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(caches.GetBlendState(GfxBlendState()), first);
    EXPECT_EQ(std::memcmp(&first->sourceState, &blend, sizeof(blend)), 0);

    // Only the unused byte of the last target's entry differs: still another description.
    GfxBlendState unusedByte;
    unusedByte.renderTarget[7].padding = 1;
    DeviceBlendState* second = caches.GetBlendState(unusedByte);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->sourceState.renderTarget[7].padding, 1);
    EXPECT_EQ(caches.GetBlendState(unusedByte), second);

    GfxDepthState depth;
    GfxStencilState stencil;
    EXPECT_EQ(caches.GetDepthState(depth), caches.GetDepthState(GfxDepthState()));
    EXPECT_EQ(caches.GetStencilState(stencil), caches.GetStencilState(GfxStencilState()));
    depth.depthWrite = 0;
    stencil.padding = 3;
    EXPECT_NE(caches.GetDepthState(depth), caches.GetDepthState(GfxDepthState()));
    EXPECT_NE(caches.GetStencilState(stencil), caches.GetStencilState(GfxStencilState()));
}

TEST(GfxDeviceStateCacheTest, ObjectsKeepTheirAddressesWhileTheTableGrows)
{
    GfxDeviceStateCache caches;
    std::vector<GfxRasterState> descriptions(40);
    std::vector<DeviceRasterState*> objects;
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        descriptions[i].depthBias = static_cast<float>(i);
        objects.push_back(caches.GetRasterState(descriptions[i]));
        ASSERT_NE(objects.back(), nullptr);
    }
    // Past the 17th description the table has grown twice (32, 64, 128 buckets).
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        EXPECT_EQ(caches.GetRasterState(descriptions[i]), objects[i]) << i;
        EXPECT_EQ(objects[i]->sourceState.depthBias, static_cast<float>(i));
    }
}
