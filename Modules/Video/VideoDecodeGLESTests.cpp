// The GPU conversion of 4:2:0 pictures on the OpenGL ES device over a real context, against
// the CPU conversion of the same planes: the first pass of "Hidden/VideoDecode" draws the
// three plane textures into the player's render texture.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/ImmediateMode.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

#include <cstdlib>
#include <vector>

namespace
{
    class VideoDecodeGLESTest : public glestest::DeviceTest
    {
      protected:
        void SetUp() override
        {
            m_PreviousFactories = GetGpuProgramFactories();
            m_PreviousBackEnds = GetGfxDeviceBackEnds();
            m_PreviousHooks = GetGfxDeviceHooks();
            InstallDynamicVBOHooks();
            InstallImmediateModeHooks();
            glestest::DeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            RegisterGfxDeviceGLES();
            m_Assets.SetUpAssets();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Decode = m_Assets.LoadContentShader("VideoDecode");
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                ReleaseVideoMaterials();
                RenderTexture::SetActive(nullptr);
                RenderBufferManager::Cleanup();
                for (Object* object : m_Objects)
                    Object::DestroyAndFree(object);
                RenderTextureMap::Cleanup();
                m_Assets.TearDownAssets();
            }
            glestest::DeviceTest::TearDown();
            SetGpuProgramFactories(m_PreviousFactories);
            SetGfxDeviceBackEnds(m_PreviousBackEnds);
            GetGfxDeviceHooks() = m_PreviousHooks;
        }

        Texture2D* NewPlane(int width, int height, const std::vector<uint8_t>& bytes)
        {
            Texture2D* texture = Object::Produce<Texture2D>();
            m_Objects.push_back(texture);
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatR8, 0, 1, 1));
            GLTextureSettings& s = texture->GetSettings();
            s.m_FilterMode = kTexFilterNearest;
            s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
            texture->ApplySettings();
            EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
            texture->Apply(false, false);
            return texture;
        }
        RenderTexture* NewTarget(int width, int height)
        {
            RenderTexture* target = Object::Produce<RenderTexture>();
            m_Objects.push_back(target);
            target->Reset();
            target->SetWidth(width);
            target->SetHeight(height);
            target->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(target->Create());
            return target;
        }
        // The target's texels as RGBA bytes, bottom row first.
        std::vector<uint8_t> DevicePixels(const Texture& texture)
        {
            std::vector<uint8_t> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()) * 4);
            const TextureGLES* record = TextureIdMapGLES::Query(texture.GetTextureID().m_ID);
            EXPECT_NE(nullptr, record);
            if (record == nullptr)
                return pixels;
            GLint previousDraw = 0, previousRead = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
            glReadPixels(0, 0, texture.GetDataWidth(), texture.GetDataHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glDeleteFramebuffers(1, &fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
            return pixels;
        }

        struct Assets : public shadertest::ShaderAssetTest
        {
            void SetUpAssets() { SetUp(); }
            void TearDownAssets() { TearDown(); }
            using ShaderAssetTest::LoadContentShader;
            void TestBody() override {}
        } m_Assets;
        GpuProgramFactories m_PreviousFactories;
        GfxDeviceBackEnds m_PreviousBackEnds;
        GfxDeviceHooks m_PreviousHooks;
        std::vector<Object*> m_Objects;
        Shader* m_Decode = nullptr;
    };
} // namespace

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
    const std::vector<uint8_t> gpu = DevicePixels(*target);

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
