// Texture conversion on the OpenGL ES device over a real context: the source is drawn
// through the built-in blit shader into a temporary of the destination's size and format,
// which is copied into the destination texture on the GPU.
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/ImmediateMode.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <vector>

namespace
{
    // A 4x4 texture in four single-colour 2x2 quadrants (bottom-left, bottom-right,
    // top-left, top-right).
    const ColorRGBA32 kQuadrants[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                       ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    uint32_t QuadrantPixel(int i)
    {
        return glestest::RGBA(kQuadrants[i].r, kQuadrants[i].g, kQuadrants[i].b, kQuadrants[i].a);
    }

    class ConvertTextureGLESTest : public glestest::TextureDeviceTest
    {
      protected:
        // Texture copies between device textures need the copy-image level.
        ConvertTextureGLESTest() { m_DeviceLevel = kLevelES32; }
        void SetUp() override
        {
            glestest::TextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            m_BlitCopy = LoadContentShader("BlitCopy");
        }
        void ReleaseDeviceObjects() override { ImageFilters::CleanupBuiltinBlitMaterials(); }

        Texture2D* NewTexture2D(int width, int height, TextureFormat format)
        {
            Texture2D* texture = Own(Object::Produce<Texture2D>());
            EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, 1));
            return texture;
        }
        Texture2D* NewQuadrantTexture()
        {
            Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
            std::vector<ColorRGBA32> texels;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    texels.push_back(kQuadrants[(y / 2) * 2 + x / 2]);
            texture->SetAllPixels32(0, texels.data(), texels.size());
            texture->Apply(false, false);
            return texture;
        }

        Shader* m_BlitCopy = nullptr;
    };

    TEST_F(ConvertTextureGLESTest, SourceIsDrawnAtTheDestinationsSizeAndCopiedIntoIt)
    {
        if (GetGraphicsCaps().copyTextureSupport == 0)
            GTEST_SKIP() << "the context cannot copy between textures";
        // Every texel of a 2x2 destination samples the middle of one quadrant, whatever the
        // filtering.
        Texture2D* source = NewQuadrantTexture();
        Texture2D* destination = NewTexture2D(2, 2, kTexFormatRGBA32);
        destination->Apply(false, false);

        ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
        const std::vector<uint32_t> read = DevicePixels(*destination);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QuadrantPixel(i), read[size_t(i)]) << "texel " << i;
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the caller's target is bound again";
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // A render-texture destination is refused before any drawing.
        RenderTexture* target = Own(Object::Produce<RenderTexture>());
        target->Reset();
        target->SetWidth(2);
        target->SetHeight(2);
        target->AwakeFromLoad(kDefaultAwakeFromLoad);
        glestest::LogCapture log;
        EXPECT_FALSE(ConvertTexture(source, 0, target, 0));
        EXPECT_EQ(1u, log.CountContaining("Graphics.ConvertTexture called with a RenderTexture destination."));
        EXPECT_FALSE(target->IsCreated());
    }

    // A blit binds its source and the full-screen mapping for the draw only: the material
    // keeps its own texture and tiling, and they do not leak into the quad.
    TEST_F(ConvertTextureGLESTest, BlitLeavesTheMaterialsTextureAndTilingAlone)
    {
        ASSERT_NE(nullptr, m_BlitCopy);
        Texture2D* source = NewQuadrantTexture();
        Texture2D* own = NewTexture2D(1, 1, kTexFormatRGBA32);
        own->Apply(false, false);
        Material* material = Own(Material::CreateMaterialFromShader(m_BlitCopy, 0));
        const FastPropertyName mainTex("_MainTex");
        material->SetTexture(mainTex, own->GetInstanceID());
        material->SetTextureScaleAndOffset(mainTex, Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f));
        RenderTexture* target = NewTarget(2, 2);

        ImageFilters::BlitWithMaterial(GetDefaultPassContext(), source, target, 0, material, -1, kBlitSetRenderTarget,
                                       -1, Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<uint32_t> read = DevicePixels(*target);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QuadrantPixel(i), read[size_t(i)]) << "texel " << i;
        EXPECT_EQ(own->GetInstanceID(), material->GetTexture(mainTex));
        const Vector4f tiling = material->GetTextureScaleAndOffset(mainTex);
        EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), tiling);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The explicit-rectangle blit draws a part of the source into a part of the target.
    TEST_F(ConvertTextureGLESTest, BuiltinMaterialBlitFillsTheGivenRectangles)
    {
        Texture2D* source = NewQuadrantTexture();
        RenderTexture* target = NewTarget(2, 2);
        RenderTexture::SetActive(target);
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The top-right quadrant of the source into the left column of the target.
        ImageFilters::BlitWithBuiltinMaterial(source, Vector2f(0.5f, 0.5f), Vector2f(1, 1), target, Vector2f(0, 0),
                                              Vector2f(0.5f, 1), kBlitMaterialCopy, -1, 0);
        const std::vector<uint32_t> read = DevicePixels(*target);
        const uint32_t black = glestest::RGBA(0, 0, 0, 255);
        EXPECT_EQ(QuadrantPixel(3), read[0]);
        EXPECT_EQ(black, read[1]);
        EXPECT_EQ(QuadrantPixel(3), read[2]);
        EXPECT_EQ(black, read[3]);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace
