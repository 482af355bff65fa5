#pragma once
// The fixture of the eye-texture tests over a real OpenGL ES context: the ES 3.2 level (a blit
// samples one slice of a texture array), the two blit shaders the eye copies and mirrors draw
// with, and a clear of a texture (one slice of an array) to one colour.
#include "Runtime/Graphics/TextureGLESTestSupport.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace vrtest
{
    class EyeTextureDeviceTest : public glestest::TextureDeviceTest
    {
      protected:
        EyeTextureDeviceTest() { m_DeviceLevel = kLevelES32; }
        void SetUp() override
        {
            glestest::TextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_NE(nullptr, LoadContentShader("BlitCopy"));
            ASSERT_NE(nullptr, LoadContentShader("BlitTexArraySlice"));
        }
        void ReleaseDeviceObjects() override { ImageFilters::CleanupBuiltinBlitMaterials(); }

        static void Fill(RenderTexture* texture, const ColorRGBAf& colour, int slice = 0)
        {
            ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, slice));
            GetGfxDevice().Clear(kGfxClearAll, colour, 1.0f, 0);
        }
    };
} // namespace vrtest
