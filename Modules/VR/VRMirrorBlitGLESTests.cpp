// The mirror blit on the OpenGL ES device over a real context: two eyes of one colour each,
// in every layout the engine renders them in, drawn onto a target in each mirror view mode.
// Both side-by-side modes put the left eye in the left half and the right eye in the right
// half; the one-eye modes fill the target with their eye.
#include "Modules/VR/VREyeTextureGLESTestSupport.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VREyeTextureManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <vector>

namespace
{
    const ColorRGBAf kLeftColour(1, 0, 0, 1);
    const ColorRGBAf kRightColour(0, 0, 1, 1);
    const uint32_t kLeftPixel = glestest::RGBA(255, 0, 0, 255);
    const uint32_t kRightPixel = glestest::RGBA(0, 0, 255, 255);
    const uint32_t kBlack = glestest::RGBA(0, 0, 0, 255);

    class VRMirrorBlitGLESTest : public vrtest::EyeTextureDeviceTest
    {
      protected:
        RenderTexture* NewEye(int width, int height, bool array)
        {
            RenderTexture* texture = Own(Object::Produce<RenderTexture>());
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(height);
            if (array)
            {
                texture->SetDimension(kTexDim2DArray);
                texture->SetVolumeDepth(2);
            }
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(texture->Create());
            return texture;
        }
        // Eyes 8 x 8 each, in the layout: two textures, one double-wide texture whose left
        // half is the left eye, or the two slices of one array.
        VRMirrorSource MakeEyes(int layout)
        {
            VRMirrorSource eyes;
            eyes.layout = layout;
            if (layout == kVREyeLayoutSeparate)
            {
                eyes.left = NewEye(8, 8, false);
                eyes.right = NewEye(8, 8, false);
                Fill(eyes.left, kLeftColour);
                Fill(eyes.right, kRightColour);
            }
            else if (layout == kVREyeLayoutDoubleWide)
            {
                eyes.left = NewEye(16, 8, false);
                Fill(eyes.left, kRightColour);
                // The left half red: a blit of a red eye into the left half of the texture.
                RenderTexture* red = NewEye(8, 8, false);
                Fill(red, kLeftColour);
                ImageFilters::BlitWithBuiltinMaterial(red, Vector2f(0, 0), Vector2f(1, 1), eyes.left, Vector2f(0, 0),
                                                      Vector2f(0.5f, 1), kBlitMaterialCopy, 0, 0);
            }
            else
            {
                eyes.left = NewEye(8, 8, true);
                Fill(eyes.left, kLeftColour, 0);
                Fill(eyes.left, kRightColour, 1);
            }
            return eyes;
        }
        static Rectf EyeRect(int layout, int eye)
        {
            if (layout == kVREyeLayoutDoubleWide)
                return Rectf(eye == 0 ? 0.0f : 0.5f, 0.0f, 0.5f, 1.0f);
            return Rectf(0, 0, 1, 1);
        }
    };

    TEST_F(VRMirrorBlitGLESTest, EachModeShowsItsEyesInEveryLayout)
    {
        struct Case
        {
            int mode;
            uint32_t leftHalf, rightHalf;
        };
        const Case cases[] = {
            {kVRMirrorViewSideBySide, kLeftPixel, kRightPixel},
            {kVRMirrorViewSideBySideFullEyes, kLeftPixel, kRightPixel},
            {kVRMirrorViewLeftEye, kLeftPixel, kLeftPixel},
            {kVRMirrorViewRightEye, kRightPixel, kRightPixel},
        };
        for (int layout : {kVREyeLayoutSeparate, kVREyeLayoutDoubleWide, kVREyeLayoutTextureArray})
        {
            const VRMirrorSource eyes = MakeEyes(layout);
            // A target two eyes wide: each half takes one whole eye, nothing cut.
            RenderTexture* target = NewTarget(16, 8);
            for (const Case& c : cases)
            {
                Fill(target, ColorRGBAf(0, 0, 0, 1));
                VRMirrorBlit(eyes, c.mode, 0, EyeRect(layout, 0), EyeRect(layout, 1), target, Vector2f(16, 8));
                const std::vector<uint32_t> read = DevicePixels(*target);
                for (int y : {0, 4, 7})
                {
                    EXPECT_EQ(c.leftHalf, read[size_t(y * 16 + 1)]) << "layout " << layout << " mode " << c.mode;
                    EXPECT_EQ(c.leftHalf, read[size_t(y * 16 + 6)]) << "layout " << layout << " mode " << c.mode;
                    EXPECT_EQ(c.rightHalf, read[size_t(y * 16 + 9)]) << "layout " << layout << " mode " << c.mode;
                    EXPECT_EQ(c.rightHalf, read[size_t(y * 16 + 14)]) << "layout " << layout << " mode " << c.mode;
                }
            }
        }
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // Fit mode 1 keeps the whole eye and bars the rest: a square eye in a half twice as wide as
    // tall covers the middle half of that half's width and leaves its sides as they were.
    TEST_F(VRMirrorBlitGLESTest, BarsLeaveTheSidesOfEachHalfUntouched)
    {
        const VRMirrorSource eyes = MakeEyes(kVREyeLayoutSeparate);
        RenderTexture* target = NewTarget(32, 8);
        Fill(target, ColorRGBAf(0, 0, 0, 1));
        VRMirrorBlit(eyes, kVRMirrorViewSideBySide, 1, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target, Vector2f(32, 8));
        const std::vector<uint32_t> read = DevicePixels(*target);
        const size_t row = 4 * 32;
        EXPECT_EQ(kBlack, read[row + 1]);
        EXPECT_EQ(kLeftPixel, read[row + 8]);
        EXPECT_EQ(kBlack, read[row + 14]);
        EXPECT_EQ(kBlack, read[row + 17]);
        EXPECT_EQ(kRightPixel, read[row + 24]);
        EXPECT_EQ(kBlack, read[row + 30]);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(VRMirrorBlitGLESTest, NoLeftEyeOrNoLayoutDrawsNothing)
    {
        VRMirrorSource eyes = MakeEyes(kVREyeLayoutSeparate);
        RenderTexture* target = NewTarget(16, 8);
        Fill(target, ColorRGBAf(0, 0, 0, 1));
        VRMirrorSource noLayout = eyes;
        noLayout.layout = kVREyeLayoutFrameBuffer;
        VRMirrorBlit(noLayout, kVRMirrorViewSideBySide, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target,
                     Vector2f(16, 8));
        VRMirrorSource noLeft = eyes;
        noLeft.left = nullptr;
        VRMirrorBlit(noLeft, kVRMirrorViewSideBySide, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target, Vector2f(16, 8));
        for (uint32_t pixel : DevicePixels(*target))
            EXPECT_EQ(kBlack, pixel);
        RenderTexture::SetActive(nullptr);
    }

} // namespace
