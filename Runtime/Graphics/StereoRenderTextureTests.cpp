#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/TextureTestFixture.h"

#include <gtest/gtest.h>

namespace
{
    class StereoRenderTextureTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterRenderTextureClass();
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
        }
        void TearDown() override
        {
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            TextureTest::TearDown();
        }
        static RenderTextureDesc Desc(int32_t vrUsage)
        {
            RenderTextureDesc desc;
            desc.width = 16;
            desc.height = 8;
            desc.vrUsage = vrUsage;

            return desc;
        }
    };

    TEST_F(StereoRenderTextureTest, PerEyeUsageTakesTwoTexturesTheOthersShareOne)
    {
        struct Case
        {
            int32_t vrUsage;
            bool two;
        };
        for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}})
        {
            StereoRenderTexture stereo;
            EXPECT_TRUE(stereo.IsEmpty());
            stereo.AllocateTemp(Desc(c.vrUsage));
            ASSERT_FALSE(stereo.IsEmpty()) << c.vrUsage;
            RenderTexture* left = stereo.GetEyeTexture(0);
            RenderTexture* right = stereo.GetEyeTexture(1);
            EXPECT_EQ(left != right, c.two) << c.vrUsage;
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), c.two ? 2 : 1) << c.vrUsage;
            stereo.ReleaseTemp();
            EXPECT_TRUE(stereo.IsEmpty());
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 0) << c.vrUsage;
        }
    }

    TEST_F(StereoRenderTextureTest, DoubleAllocationsAndReleasesAreRefusedAndTheFirstPairKept)
    {
        StereoRenderTexture stereo;
        stereo.AllocateTemp(Desc(1));
        RenderTexture* first = stereo.GetEyeTexture(0);
        log.Clear();
        stereo.AllocateTemp(Desc(0));
        EXPECT_EQ(log.Count("StereoRenderTexture already allocated."), 1);
        EXPECT_EQ(stereo.GetEyeTexture(0), first);
        EXPECT_NE(stereo.GetEyeTexture(1), first);
        stereo.ReleaseTemp();
        stereo.ReleaseTemp();
        EXPECT_EQ(log.Count("Can't release a temp StereoRenderTexture that is not allocated."), 1);
    }

    TEST_F(StereoRenderTextureTest, DestructionGivesTheTexturesBack)
    {
        {
            StereoRenderTexture stereo;
            stereo.AllocateTemp(Desc(1));
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 2);
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 0);
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetFreeCount(), 2);
    }

} // namespace
