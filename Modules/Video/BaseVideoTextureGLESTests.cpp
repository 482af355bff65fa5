// Video textures on the OpenGL ES device: the video memory a camera texture gets when it
// starts, the audio module's list its video-textures step walks, and what its broadcasts that
// pause and stop them all do.
#include "Runtime/Graphics/TextureGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"

#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioVideoTexture.h"
#include "Modules/Video/Public/WebCamTexture.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "platform/media/CameraDevices.h"
#include "Modules/Video/VideoModule.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <utility>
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
            const std::vector<AudioVideoTexture*>& list = AudioModule::GetVideoTextures();
            return std::find(list.begin(), list.end(), t) != list.end();
        }

        // The audio module's operations drive the textures while it is installed.
        struct AudioInstalled
        {
            AudioInstalled() { AudioModule::Initialize(); }
            ~AudioInstalled() { AudioModule::Cleanup(); }
        };
    };

    TEST_F(BaseVideoTextureGLESTest, ACameraGetsItsVideoMemoryAndTheStepsWalkTheList)
    {
        AudioInstalled audio;
        WebCamTexture* first = NewCamera();
        WebCamTexture* second = NewCamera();
        // Listed once each, in the order they woke.
        first->AwakeFromLoad(kDefaultAwakeFromLoad);
        const std::vector<AudioVideoTexture*>& list = AudioModule::GetVideoTextures();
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
        IAudio::Get().VideoTexturesUpdate();
        EXPECT_FALSE(first->DidUpdateThisFrame());

        IAudio::Get().VideoTexturesBroadcastC();
        EXPECT_FALSE(first->IsPlaying());
        EXPECT_TRUE(first->IsInited());
        ASSERT_TRUE(first->StartCapture());
        IAudio::Get().VideoTexturesBroadcastD();
        EXPECT_FALSE(first->IsPlaying());
        EXPECT_FALSE(second->IsPlaying());
        // Stopping lets the camera go and frees the picture; playing again opens it anew.
        EXPECT_FALSE(first->IsInited());
        EXPECT_FALSE(first->ReadPixelsToImage(pixels.data(), pixels.size()));
        ASSERT_TRUE(first->StartCapture());
        EXPECT_TRUE(first->IsInited());
        EXPECT_TRUE(first->ReadPixelsToImage(pixels.data(), pixels.size()));
        first->Stop();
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

    // A whole copy from a camera texture writes its current picture into a readable
    // destination in the destination's format, rows bottom first as every texture's: a byte
    // copy of the camera's own buffer mixed the channels of another four-byte format.
    TEST_F(BaseVideoTextureGLESTest, ACopyFromTheCameraConvertsItsPictureIntoTheDestinationsFormat)
    {
        WebCamTexture* camera = NewCamera();
        ASSERT_TRUE(camera->StartCapture());
        std::vector<ColorRGBA32> picture(1280 * 720);
        ASSERT_TRUE(camera->ReadPixelsToImage(picture.data(), picture.size()));
        // ARGB32 shares the camera buffer's size and GL format group, so the GPU copy is made
        // too; a byte copy would give each pixel's bytes in the buffer's order.
        Texture2D* destination = Own(Object::Produce<Texture2D>());
        ASSERT_TRUE(destination->InitTexture(1280, 720, kTexFormatARGB32, 0, 1, 1));
        destination->Apply(false, false); // its device texture, the GPU copy's destination
        ASSERT_TRUE(CopyTexture(camera, destination));
        std::vector<ColorRGBA32> copied(1280 * 720);
        ASSERT_TRUE(destination->GetPixels32(0, copied.data(), copied.size()));
        for (int x : {20, 5 * 160 + 20})
        {
            // Picture row 300 (top first) is texture row 719 - 300.
            const ColorRGBA32 expected = picture[300 * 1280 + x];
            const ColorRGBA32 got = copied[(719 - 300) * 1280 + x];
            EXPECT_EQ(int(got.r), int(expected.r)) << x;
            EXPECT_EQ(int(got.g), int(expected.g)) << x;
            EXPECT_EQ(int(got.b), int(expected.b)) << x;
        }
        camera->Stop();
    }

    // A focus point is kept until a camera refuses it; this machine's cameras refuse every
    // point, so playing forgets the kept one and an open camera leaves it unset.
    TEST_F(BaseVideoTextureGLESTest, AFocusPointIsKeptUntilTheCameraRefusesIt)
    {
        WebCamTexture* t = NewCamera();
        using Point = std::pair<float, float>;
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(-1.0f, -1.0f));
        t->SetAutoFocusPoint(0.25f, 0.75f);
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(0.25f, 0.75f));
        t->SetAutoFocusPoint(1.5f, 0.2f);
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(-1.0f, -1.0f));
        t->SetAutoFocusPoint(0.0f, 1.0f);
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(0.0f, 1.0f));

        ASSERT_TRUE(t->StartCapture());
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(-1.0f, -1.0f));
        t->SetAutoFocusPoint(0.5f, 0.5f);
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(-1.0f, -1.0f));
        t->Stop();
        t->SetAutoFocusPoint(0.5f, 0.5f);
        EXPECT_EQ(t->GetAutoFocusPoint(), Point(0.5f, 0.5f));
    }

    // The picture's turn by the screen's orientation and the camera's facing; an orientation the
    // view does not have yet answers 0.
    TEST(WebCamDevices, RotationFollowsTheOrientationAndTheFacing)
    {
        const struct
        {
            int orientation;
            int back, front;
        } cases[] = {
            {1, 90, 90}, {2, 270, 270}, {3, 0, 180}, {4, 180, 0}, {0, 0, 0}, {5, 0, 0},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(WebCamRotationDegrees(c.orientation, false), c.back) << c.orientation;
            EXPECT_EQ(WebCamRotationDegrees(c.orientation, true), c.front) << c.orientation;
        }
    }

    TEST(WebCamDevices, RecordsGetUniqueNamesAndLookUpsNameTheirMisses)
    {
        std::vector<media::CameraDeviceInfo> devices(4);
        devices[0].name = "Cam";
        devices[0].frontFacing = true;
        devices[1].name = "Cam";
        devices[1].autoFocusPointSupported = true;
        devices[2].name = "Cam";
        devices[3].name = "Depth";
        devices[3].kind = media::CameraKind::kColorAndDepth;
        const std::vector<WebCamDeviceRecord> records = MakeWebCamDeviceRecords(devices);
        ASSERT_EQ(records.size(), 4u);
        // The suffixes add up rather than count.
        EXPECT_EQ(records[0].name, "Cam");
        EXPECT_EQ(records[1].name, "Cam 1");
        EXPECT_EQ(records[2].name, "Cam 1 2");
        EXPECT_EQ(records[3].name, "Depth");
        EXPECT_EQ(records[3].depthName, "Depth DepthData");
        EXPECT_EQ(records[0].flags, 1u);
        EXPECT_EQ(records[1].flags, 2u);
        EXPECT_EQ(records[2].flags, 0u);
        EXPECT_EQ(records[0].kind, media::CameraKind::kPlain);
        EXPECT_EQ(records[3].kind, media::CameraKind::kColorAndDepth);
        EXPECT_EQ(records[2].deviceName, "Cam");

        struct Case
        {
            std::string name;
            int index;
            bool depth;
            const char* error;
        };
        const Case cases[] = {
            {"", 0, false, nullptr},
            {"Cam 1", 1, false, nullptr},
            {"Depth DepthData", 3, true, nullptr},
            {"Depth", 3, false, nullptr},
            {"Nobody", -1, false, "Cannot find webcam device Nobody."},
        };
        for (const Case& c : cases)
        {
            glestest::LogCapture log;
            bool depth = !c.depth;
            EXPECT_EQ(FindWebCamDevice(records, c.name, &depth), c.index) << c.name;
            EXPECT_EQ(depth, c.depth) << c.name;
            if (c.error != nullptr)
            {
                EXPECT_EQ(log.CountContaining(c.error), 1u);
                ASSERT_EQ(log.entries().size(), 1u);
                EXPECT_EQ(log.entries()[0].file, "Runtime/Video/VideoTexture");
            }
            else
                EXPECT_TRUE(log.entries().empty()) << c.name;
        }
        glestest::LogCapture log;
        EXPECT_EQ(FindWebCamDevice({}, "", nullptr), -1);
        EXPECT_EQ(log.CountContaining("No available webcams are found."), 1u);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].file, "Runtime/Video/VideoTexture");
    }

} // namespace
