// The GPU conversion of 4:2:0 pictures on the OpenGL ES device over a real context, against
// the CPU conversion of the same planes: the first pass of "Hidden/VideoDecode" draws the
// three plane textures into the player's render texture.
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Runtime/Graphics/Texture2D.h"

#include <cstdlib>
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

} // namespace
