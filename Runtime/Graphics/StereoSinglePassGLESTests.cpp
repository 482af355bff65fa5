// Both eyes of a draw in one pass on the OpenGL ES device over a real context, with the
// project's stereo variant of Unlit/Color: side by side into a double-wide target (the device
// draws the mesh once per eye, each in its half with its eye's matrices) and instanced into
// the two slices of an array (OpenGL ES 3.2: the geometry stage sends each eye's triangles to
// its slice). Each eye sees the quad where its own view puts it, and the caps report only the
// paths the level can draw.
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
    constexpr int kEye = 16; // pixels per eye side
    const uint32_t kRed = RGBA(255, 0, 0, 255);
    const uint32_t kBlack = RGBA(0, 0, 0, 255);

    // A quad of half a unit around the origin, wound both ways (a texture target turns the
    // device's projection upside down, and with it which faces are front).
    const float kQuad[] = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f};
    const uint16_t kQuadIndices[] = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};

    std::string ReadContentSource(const char* folder, const char* file)
    {
        std::ifstream in(shadertest::ShaderContentFolder(folder) + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    class StereoSinglePassGLESTest : public TextureDeviceTest
    {
      protected:
        StereoSinglePassGLESTest() { m_DeviceLevel = kLevelES32; }
        void SetUp() override
        {
            TextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            // The fixture's shader registries came after the device: its stereo buffers are
            // made again under the names the programs resolve now.
            m_Device->GetStereoSupport().Initialize(static_cast<ISinglePassStereoImpl*>(m_Device));
        }

        RenderTexture* NewEyeTarget(int width, bool array)
        {
            RenderTexture* texture = Own(Object::Produce<RenderTexture>());
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(kEye);
            if (array)
            {
                texture->SetDimension(kTexDim2DArray);
                texture->SetVolumeDepth(2);
            }
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(texture->Create());
            return texture;
        }

        // The quad drawn once with both eyes: the left eye's view moves it half a unit left,
        // the right eye's half a unit right (identity projections), in the given mode.
        void DrawBothEyes(const char* program, int mode, const RectInt& left, const RectInt& right)
        {
            const GpuProgramParamRecord* record = nullptr;
            GlslGpuProgramGLES* glsl = MakeProgram(ReadContentSource("UnlitColor", program), &record);
            ASSERT_NE(nullptr, record);
            TestProperties properties;
            properties.SetVector("_Color", 1, 0, 0, 1);
            GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, kQuad, sizeof(kQuad), 8);
            GfxBuffer* indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndices, sizeof(kQuadIndices), 2);
            UseProgram(glsl, record, properties);
            m_Device->SetWorldMatrix(Matrix4x4f::identity);
            m_Device->SetViewMatrix(Matrix4x4f::identity);
            m_Device->SetProjectionMatrix(Matrix4x4f::identity);
            m_Device->SetStereoViewport(0, left);
            m_Device->SetStereoViewport(1, right);
            m_Device->SetStereoActiveEye(3);
            m_Device->SetSinglePassStereo(mode);
            for (int eye = 0; eye < 2; ++eye)
            {
                Matrix4x4f view;
                view.SetTranslate(Vector3f(eye == 0 ? -0.5f : 0.5f, 0, 0));
                m_Device->SetStereoMatrix(eye, kShaderMatProj, Matrix4x4f::identity);
                m_Device->SetStereoMatrix(eye, kShaderMatView, view);
            }
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 12;
            range.vertexCount = 4;
            GfxBuffer* streams[1] = {vertices};
            const uint32_t strides[1] = {8};
            m_Device->DrawBuffers(indices, 0, streams, strides, 1, &range, 1, PositionLayout());
            m_Device->SetSinglePassStereo(kStereoRenderingMultiPass);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }

        // Slice `layer` of an array texture (or the 2D texture for -1), bottom row first.
        std::vector<uint32_t> Pixels(const RenderTexture& texture, int layer)
        {
            const TextureGLES* record = TextureIdMapGLES::Query(texture.GetTextureID().m_ID);
            EXPECT_NE(nullptr, record);
            if (record == nullptr)
                return {};
            if (layer < 0)
                return DevicePixels(texture);
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->name, 0, layer);
            std::vector<uint32_t> pixels = ReadPixelsRGBA(0, 0, kEye, kEye);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo);
            return pixels;
        }

        // The quad's centre row in one eye's pixels (x0 its first column in a row of `width`):
        // red at the quad's centre for that eye, clear at the other eye's.
        static void ExpectEye(const std::vector<uint32_t>& pixels, int width, int x0, int eye, const char* what)
        {
            ASSERT_EQ(size_t(width) * kEye, pixels.size()) << what;
            const int row = kEye / 2;
            const int own = eye == 0 ? kEye / 4 : 3 * kEye / 4; // NDC -0.5 and +0.5
            const int other = eye == 0 ? 3 * kEye / 4 : kEye / 4;
            EXPECT_EQ(kRed, pixels[size_t(row * width + x0 + own)]) << what << " eye " << eye;
            EXPECT_EQ(kBlack, pixels[size_t(row * width + x0 + other)]) << what << " eye " << eye;
        }
    };

    TEST_F(StereoSinglePassGLESTest, CapsReportDoubleWideOnEveryES3LevelAndInstancingOnlyWithGeometryStages)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(kStereoRenderingSinglePass, caps.singlePassStereoMode);
        EXPECT_TRUE(caps.supportsInstancedStereo) << "OpenGL ES 3.2 on Mesa has geometry shaders and layered targets";
    }

    TEST_F(StereoSinglePassGLESTest, SideBySideDrawsEachEyeInItsHalfWithItsOwnView)
    {
        RenderTexture* target = NewEyeTarget(2 * kEye, false);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawBothEyes("program_stereo.glsl", kStereoRenderingSinglePass, RectInt(0, 0, kEye, kEye),
                     RectInt(kEye, 0, kEye, kEye));
        const std::vector<uint32_t> pixels = Pixels(*target, -1);
        ExpectEye(pixels, 2 * kEye, 0, 0, "left half");
        ExpectEye(pixels, 2 * kEye, kEye, 1, "right half");
    }

    TEST_F(StereoSinglePassGLESTest, SideBySideLightScissorsCutEachEyeToItsOwnRectangle)
    {
        // The left eye's light covers the left quarter of its half, the right eye's the right
        // quarter of its own: each eye's quad (columns 2-5 of its half) is cut where its own
        // rectangle ends, and not where the other eye's does.
        RenderTexture* target = NewEyeTarget(2 * kEye, false);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const RectInt left(0, 0, kEye, kEye);
        const RectInt right(kEye, 0, kEye, kEye);
        m_Device->SetStereoViewport(0, left);
        m_Device->SetStereoViewport(1, right);
        const Rectf lights[2] = {Rectf(0.0f, 0.0f, 0.25f, 1.0f), Rectf(0.75f, 0.0f, 0.25f, 1.0f)};
        SetLightScissorRect(lights, true, 0, false, RectInt(0, 0, 2 * kEye, kEye), true, kStereoRenderingSinglePass,
                            *m_Device);
        DrawBothEyes("program_stereo.glsl", kStereoRenderingSinglePass, left, right);
        m_Device->DisableScissor();
        const std::vector<uint32_t> pixels = Pixels(*target, -1);
        ASSERT_EQ(size_t(2 * kEye * kEye), pixels.size());
        const size_t row = size_t(kEye / 2) * 2 * kEye;
        EXPECT_EQ(kRed, pixels[row + 3]) << "the left eye's quad inside its light's rectangle";
        EXPECT_EQ(kBlack, pixels[row + 4]) << "the left eye's quad past its light's rectangle";
        EXPECT_EQ(kRed, pixels[row + kEye + 12]) << "the right eye's quad inside its light's rectangle";
        EXPECT_EQ(kBlack, pixels[row + kEye + 11]) << "the right eye's quad before its light's rectangle";
    }

    TEST_F(StereoSinglePassGLESTest, InstancingDrawsEachEyeIntoItsSliceWithItsOwnView)
    {
        RenderTexture* target = NewEyeTarget(kEye, true);
        // The whole array bound: the draws choose the slice.
        ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, -1));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        const RectInt full(0, 0, kEye, kEye);
        DrawBothEyes("program_stereo_instanced.glsl", kStereoRenderingInstancing, full, full);
        ExpectEye(Pixels(*target, 0), kEye, 0, 0, "slice 0");
        ExpectEye(Pixels(*target, 1), kEye, 0, 1, "slice 1");
    }

    class StereoSinglePassGLESTestES30 : public TextureDeviceTest
    {
    };

    TEST_F(StereoSinglePassGLESTestES30, AnES30ContextOffersSideBySideButNoInstancing)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(kStereoRenderingSinglePass, caps.singlePassStereoMode);
        EXPECT_FALSE(caps.supportsInstancedStereo);
        EXPECT_EQ(kStereoRenderingMultiPass, GetSupportedStereoRenderingPath(kStereoRenderingInstancing));
    }

} // namespace
