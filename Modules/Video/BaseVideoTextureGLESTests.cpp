// Video textures on the OpenGL ES device: the video memory a camera texture gets when it
// starts, the list the video-textures step walks, and what pausing and stopping them all do.
#include "Runtime/Graphics/TextureGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include "Modules/Video/Public/WebCamTexture.h"
#include "Modules/Video/VideoModule.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <vector>

namespace
{
    class BaseVideoTextureGLESTest : public glestest::TextureDeviceTest
    {
      protected:
        void SetUp() override
        {
            glestest::TextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            VideoModule::RegisterClasses();
        }

        WebCamTexture* NewCamera()
        {
            WebCamTexture* t = Own(Object::Produce<WebCamTexture>());
            t->AwakeFromLoad(kDefaultAwakeFromLoad);
            t->SetRequested("", 1280, 720, 30);
            return t;
        }

        static bool Listed(BaseVideoTexture* t)
        {
            const std::vector<BaseVideoTexture*>& list = BaseVideoTexture::GetVideoTextures();
            return std::find(list.begin(), list.end(), t) != list.end();
        }
    };
} // namespace

TEST_F(BaseVideoTextureGLESTest, ACameraGetsItsVideoMemoryAndTheStepsWalkTheList)
{
    WebCamTexture* first = NewCamera();
    WebCamTexture* second = NewCamera();
    // Listed once each, in the order they woke.
    first->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::vector<BaseVideoTexture*>& list = BaseVideoTexture::GetVideoTextures();
    ASSERT_TRUE(Listed(first) && Listed(second));
    EXPECT_EQ(std::count(list.begin(), list.end(), first), 1);
    EXPECT_LT(std::find(list.begin(), list.end(), first) - list.begin(),
              std::find(list.begin(), list.end(), second) - list.begin());

    // Before it plays a camera texture has no picture to read.
    std::vector<ColorRGBA32> pixels(1280 * 720);
    EXPECT_FALSE(first->ReadPixelsToImage(pixels.data(), pixels.size()));
    EXPECT_EQ(first->GetVideoWidth(), 16);

    ASSERT_TRUE(first->StartCapture());
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_EQ(first->GetVideoWidth(), 1280);
    EXPECT_EQ(first->GetVideoHeight(), 720);
    EXPECT_EQ(first->GetDataWidth(), 1280);
    EXPECT_TRUE(first->DidUpdateThisFrame());
    // The test pattern's first bar is white, its sixth red (rows top first).
    ASSERT_TRUE(first->ReadPixelsToImage(pixels.data(), pixels.size()));
    const ColorRGBA32 white = pixels[300 * 1280 + 20];
    const ColorRGBA32 red = pixels[300 * 1280 + 5 * 160 + 20];
    EXPECT_EQ(int(white.r) + int(white.g) + int(white.b), 765);
    EXPECT_EQ(int(red.r), 255);
    EXPECT_EQ(int(red.g) + int(red.b), 0);
    EXPECT_FALSE(first->ReadPixelsToImage(pixels.data(), pixels.size() - 1));

    // The step clears the flag; the clock stood still, so no new picture came.
    BaseVideoTexture::UpdateAllVideoTextures();
    EXPECT_FALSE(first->DidUpdateThisFrame());

    BaseVideoTexture::PauseAllVideoTextures();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(first->IsInited());
    ASSERT_TRUE(first->StartCapture());
    BaseVideoTexture::StopAllVideoTextures();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
}

TEST_F(BaseVideoTextureGLESTest, VideoMemoryStartsOpaqueBlackAndRefusesOverflowingSizes)
{
    WebCamTexture* t = NewCamera();
    ASSERT_TRUE(t->InitVideoMemory(8, 4));
    std::vector<ColorRGBA32> pixels(32, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(t->ReadPixelsToImage(pixels.data(), pixels.size()));
    for (const ColorRGBA32& p : pixels)
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255);
    EXPECT_EQ(t->GetDataWidth(), 8);
    EXPECT_EQ(t->GetDataHeight(), 4);

    {
        glestest::LogCapture log;
        EXPECT_FALSE(t->InitVideoMemory(1 << 30, 1 << 30));
        EXPECT_FALSE(t->InitVideoMemory(16, -1)); // the largest 32-bit height
        EXPECT_EQ(log.CountContaining("integer overflow in multiplication"), 1u);
        EXPECT_EQ(log.CountContaining("integer overflow in addition"), 1u);
    }
    // The earlier buffer stays usable after the refusals.
    EXPECT_TRUE(t->ReadPixelsToImage(pixels.data(), pixels.size()));
}
