// The GPU conversion of 4:2:0 pictures on the OpenGL ES device over a real context, against
// the CPU conversion of the same planes: the first pass of "Hidden/VideoDecode" draws the
// three plane textures into the player's render texture.
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"
#include "Modules/Video/VideoTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
    class VideoDecodeGLESTest : public glestest::TextureDeviceTest
    {
      protected:
        void SetUp() override
        {
            glestest::TextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            m_Decode = LoadContentShader("VideoDecode");
        }
        void ReleaseDeviceObjects() override { ReleaseVideoMaterials(); }

        Texture2D* NewPlane(int width, int height, const std::vector<uint8_t>& bytes)
        {
            Texture2D* texture = Own(Object::Produce<Texture2D>());
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatR8, 0, 1, 1));
            GLTextureSettings& s = texture->GetSettings();
            s.m_FilterMode = kTexFilterNearest;
            s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
            texture->ApplySettings();
            EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
            texture->Apply(false, false);
            return texture;
        }

        Shader* m_Decode = nullptr;
    };

    // A 4x2 picture whose pixels cover black, white, the clamped extremes and mid tones: every
    // texel of the GPU pass matches the CPU conversion within the rounding of its 1/64 steps.
    TEST_F(VideoDecodeGLESTest, ThePlanarPassMatchesTheCpuConversion)
    {
        ASSERT_NE(nullptr, m_Decode);
        const int w = 4, h = 2;
        // Row 0 first, as the decoders hand them out and the playback uploads them.
        const std::vector<uint8_t> y = {16, 235, 128, 81, 255, 0, 180, 60};
        const std::vector<uint8_t> cb = {128, 240};
        const std::vector<uint8_t> cr = {16, 200};
        Texture2D* planeY = NewPlane(w, h, y);
        Texture2D* planeCb = NewPlane(w / 2, h / 2, cb);
        Texture2D* planeCr = NewPlane(w / 2, h / 2, cr);
        RenderTexture* target = NewTarget(w, h);

        ASSERT_TRUE(
            ConvertPlanesToTextureWithCr(int(VideoDecodePass::kYCbCrToRGB1), planeY, planeCb, planeCr, target, false));
        const std::vector<uint32_t> gpuPixels = DevicePixels(*target);
        std::vector<uint8_t> gpu;
        for (uint32_t p : gpuPixels)
            for (int c = 0; c < 4; ++c)
                gpu.push_back(uint8_t(p >> (8 * c)));

        YUV420Planes planes;
        planes.y = y.data();
        planes.yStride = size_t(w);
        planes.cb = cb.data();
        planes.cbStride = size_t(w / 2);
        planes.cr = cr.data();
        planes.crStride = size_t(w / 2);
        planes.width = w;
        planes.height = h;
        std::vector<uint8_t> cpu(size_t(w * h * 4), 0xEE);
        ConvertYUV420ToRGBA(planes, cpu.data(), size_t(w * 4));

        // The texture keeps its bottom row first: the picture's top row is its last one.
        for (int row = 0; row < h; ++row)
            for (int i = 0; i < w * 4; ++i)
            {
                const int g = gpu[size_t((h - 1 - row) * w * 4 + i)], c = cpu[size_t(row * w * 4 + i)];
                EXPECT_LE(std::abs(g - c), 1)
                    << "row " << row << " pixel " << i / 4 << " channel " << i % 4 << ": gpu " << g << ", cpu " << c;
            }
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    class SteppedClock final : public Video::VideoSourceClock
    {
      public:
        double GetTime() const override { return now; }
        double now = 100.0;
    };

    void RunDecodePass(Video::MoviePlayback& playback)
    {
        BatchedJobs batch;
        playback.ScheduleFrameJobs(batch);
        batch.KickJobs();
        playback.CompleteJobs();
        playback.Update();
    }

    // Frames count as dropped by their indices: those the pool skipped and those a skip-ahead
    // never decoded alike; the first picture and the one after a seek report none.
    TEST_F(VideoDecodeGLESTest, DroppedFramesAreCountedByIndexAcrossASkipAheadButNotAcrossASeek)
    {
        ASSERT_NE(nullptr, m_Decode);
        Video::MoviePlayback playback(std::make_unique<video_test::NumberedPicturesMovie>(400), std::string(),
                                      "numbered", Video::PlaybackCallbacks());
        ASSERT_TRUE(playback.IsPrepared());
        SteppedClock clock;
        playback.SetClockSource(&clock);
        std::vector<int64_t> dropped;
        playback.SetFrameDroppedCallback(
            [](void* d, int64_t n) { static_cast<std::vector<int64_t>*>(d)->push_back(n); }, &dropped);
        RenderTexture* target = NewTarget(2, 2);
        RunDecodePass(playback);
        playback.Play();
        int64_t frame = -1;
        ASSERT_TRUE(playback.UpdateTexture(target, frame));
        EXPECT_EQ(frame, 0);
        EXPECT_TRUE(dropped.empty());

        clock.now += 3.0 / 30.0;
        ASSERT_TRUE(playback.UpdateTexture(target, frame));
        EXPECT_EQ(frame, 3);
        EXPECT_EQ(dropped, (std::vector<int64_t>{2}));

        // The clock ran far past the pictures decoded: the playback skips ahead of it.
        clock.now += 27.0 / 30.0;
        EXPECT_FALSE(playback.UpdateTexture(target, frame));
        RunDecodePass(playback);
        ASSERT_TRUE(playback.UpdateTexture(target, frame));
        EXPECT_GT(frame, 30);
        EXPECT_EQ(dropped, (std::vector<int64_t>{2, frame - 4}));

        // A seek (back or ahead) drops nothing.
        for (const double seconds : {0.5, 5.0})
        {
            playback.SeekWithCallback(seconds, nullptr, nullptr);
            RunDecodePass(playback);
            ASSERT_TRUE(playback.UpdateTexture(target, frame)) << seconds;
            EXPECT_EQ(frame, int64_t(seconds * 30.0 + 0.5)) << seconds;
            EXPECT_EQ(dropped.size(), 2u) << seconds;
        }
        RenderTexture::SetActive(nullptr);
    }

} // namespace
