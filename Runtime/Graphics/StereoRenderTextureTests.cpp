/*
 * Checks how many temporary textures a stereo pair takes for each usage value and that they all
 * return to the pool. Comparing the two eye pointers shows whether the texture is shared, and the
 * pool's taken count confirms it. A fake VR device records whether it was consulted, since only
 * one usage value leaves the choice to it.
 */
#include "Runtime/Graphics/StereoRenderTexture.h"

#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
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
            // The texture map comes up before the buffer manager, and TearDown runs in the reverse
            // order.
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
        // No device is set in this test, so usage 3 shares one texture like 0 and 2.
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
            // Back at zero, so the next case's count starts from nothing taken.
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 0) << c.vrUsage;
        }
    }

    TEST_F(StereoRenderTextureTest, DoubleAllocationsAndReleasesAreRefusedAndTheFirstPairKept)
    {
        StereoRenderTexture stereo;
        stereo.AllocateTemp(Desc(1));
        RenderTexture* first = stereo.GetEyeTexture(0);
        log.Clear();
        // Asks for a usage that would share one texture. The eyes still differing afterwards shows
        // that the first pair was kept whole.
        stereo.AllocateTemp(Desc(0));
        EXPECT_EQ(log.Count("StereoRenderTexture already allocated."), 1);
        EXPECT_EQ(stereo.GetEyeTexture(0), first);
        EXPECT_NE(stereo.GetEyeTexture(1), first);
        stereo.ReleaseTemp();
        // The first release must be silent and the second refused, which makes exactly one
        // message.
        stereo.ReleaseTemp();
        EXPECT_EQ(log.Count("Can't release a temp StereoRenderTexture that is not allocated."), 1);
    }

    TEST_F(StereoRenderTextureTest, DestructionGivesTheTexturesBack)
    {
        {
            // The inner block ends the pair's life without a ReleaseTemp call, so the counts after
            // it show the destructor's work.
            StereoRenderTexture stereo;
            stereo.AllocateTemp(Desc(1));
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 2);
        }
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), 0);
        // Both textures are kept by the pool as free ones, not destroyed.
        EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetFreeCount(), 2);
    }

    // A device that says whether it renders both eyes into one texture, and what it was asked.
    struct EyeTextureChoiceDevice final : IVRDevice
    {
        bool single = true;
        // Mutable because the query that counts the calls is const.
        mutable int asked = 0;
        mutable int askedWidth = 0;
        bool UsesSingleTextureForBothEyes(const RenderTextureDesc& desc) const override
        {
            ++asked;
            askedWidth = desc.width;
            return single;
        }
    };

    // Usage 3 leaves the pair to the device: one per eye only when a device is there and
    // does not use one texture for both; no device, or a device that does, shares one.
    TEST_F(StereoRenderTextureTest, DeviceDefinedUsageTakesTwoTexturesOnlyWhenTheDeviceWantsThem)
    {
        // Declared before the scope object that is handed its address, so it outlives that object.
        EyeTextureChoiceDevice device;
        ScopedXRDevice xr;
        struct Case
        {
            bool present;
            bool single;
            int32_t vrUsage;
            bool two;
            int asked;
        };
        // Usages 0, 1 and 2 are decided without the device, hence zero questions. Usage 1 takes
        // two textures even when the device says one would do.
        const Case cases[] = {
            {false, false, 3, false, 0}, {true, true, 3, false, 1},  {true, false, 3, true, 1},
            {true, false, 0, false, 0},  {true, false, 2, false, 0}, {true, true, 1, true, 0},
        };
        for (const Case& c : cases)
        {
            device.single = c.single;
            // One device serves all the cases, so its counter starts again for each.
            device.asked = 0;
            xr.Set(c.present ? &device : nullptr);
            StereoRenderTexture stereo;
            stereo.AllocateTemp(Desc(c.vrUsage));
            ASSERT_FALSE(stereo.IsEmpty()) << c.vrUsage;
            EXPECT_EQ(stereo.GetEyeTexture(0) != stereo.GetEyeTexture(1), c.two) << c.vrUsage << c.present << c.single;
            EXPECT_EQ(GetRenderBufferManager()->GetTextures().GetTakenCount(), c.two ? 2 : 1) << c.vrUsage;
            EXPECT_EQ(device.asked, c.asked) << c.vrUsage << c.present << c.single;
            // The recorded width is not reset between cases, so it is checked only where the
            // device was asked; 16 is the width Desc sets.
            if (c.asked != 0)
            {
                EXPECT_EQ(device.askedWidth, 16);
            }
            stereo.ReleaseTemp();
        }
    }

} // namespace
