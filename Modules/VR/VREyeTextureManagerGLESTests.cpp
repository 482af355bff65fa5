// The VR device's eye texture sets on the OpenGL ES device over a real context: their names,
// sizes and layouts, the engine's own set when the device's textures cannot be rendered into,
// the frames' rotation through the sets, and the copy of the engine's eyes into the device's.
#include "Modules/VR/VREyeTextureGLESTestSupport.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VREyeTextureManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    class VREyeTextureManagerGLESTest : public vrtest::EyeTextureDeviceTest
    {
      protected:
        // The manager's textures go before the fixture's objects and the device.
        void ReleaseDeviceObjects() override
        {
            m_Manager.ReleaseTextures();
            vrtest::EyeTextureDeviceTest::ReleaseDeviceObjects();
        }

        // Eyes of width x height, setCount device sets, the device's flags.
        void Describe(uint32_t width, uint32_t height, int setCount, uint32_t deviceFlags = 0,
                      uint32_t supportedLayouts = kVREyeLayoutSeparate | kVREyeLayoutDoubleWide |
                                                  kVREyeLayoutTextureArray)
        {
            VREyeTextureParameters parameters;
            parameters.supportedLayouts = supportedLayouts;
            parameters.eyeWidth = width;
            parameters.eyeHeight = height;
            parameters.setCount = setCount;
            parameters.deviceFlags = deviceFlags;
            m_Manager.SetTextureParameters(parameters);
        }
        static std::string Name(const RenderTexture* texture)
        {
            return texture != nullptr ? texture->GetName() : "none";
        }
        VREyeTextureManager m_Manager;
    };
} // namespace

TEST_F(VREyeTextureManagerGLESTest, DeviceSetsAreNamedAndSizedByTheirLayout)
{
    struct Case
    {
        int layout;
        std::vector<std::string> names; // set 0's, then set 1's
        int width, height, dimension, depth;
    };
    const Case cases[] = {
        {kVREyeLayoutSeparate,
         {"RTDeviceEyeTextureLeft0", "RTDeviceEyeTextureRight0", "RTDeviceEyeTextureLeft1", "RTDeviceEyeTextureRight1"},
         16,
         8,
         kTexDim2D,
         1},
        {kVREyeLayoutDoubleWide,
         {"RTDeviceEyeTextureDoubleWide0", "none", "RTDeviceEyeTextureDoubleWide1", "none"},
         32,
         8,
         kTexDim2D,
         1},
        {kVREyeLayoutTextureArray,
         {"RTDeviceEyeTextureArray0", "none", "RTDeviceEyeTextureArray1", "none"},
         16,
         8,
         kTexDim2DArray,
         2},
    };
    for (const Case& c : cases)
    {
        m_Manager.Configure(c.layout, false, 1);
        Describe(16, 8, 2);
        ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f)) << "layout " << c.layout;
        EXPECT_FALSE(m_Manager.UsesEngineSet());
        const std::vector<EyeTextureSet>& sets = m_Manager.GetDeviceSets();
        ASSERT_EQ(2u, sets.size());
        std::vector<std::string> names;
        for (const EyeTextureSet& set : sets)
        {
            EXPECT_EQ(c.layout, set.layout);
            names.push_back(Name(set.eyeTextures[0]));
            names.push_back(Name(set.eyeTextures[1]));
        }
        EXPECT_EQ(c.names, names);
        const RenderTextureDesc& desc = sets[1].eyeTextures[0]->GetRenderTextureDesc();
        EXPECT_EQ(c.width, desc.width) << "layout " << c.layout;
        EXPECT_EQ(c.height, desc.height);
        EXPECT_EQ(c.dimension, desc.dimension);
        EXPECT_EQ(c.depth, desc.volumeDepth);
        EXPECT_TRUE(sets[1].eyeTextures[0]->IsCreated());
        EXPECT_TRUE(desc.HasFlag(kRTFlagEyeTexture));
        EXPECT_EQ(int(kDepthFormatMin24bits_Stencil), desc.depthFormat);

        // Two sets: frame 5 renders into set 1, and both eyes of one texture are that texture.
        m_Manager.BeginFrame(5);
        EXPECT_EQ(sets[1].eyeTextures[0], m_Manager.GetEyeTexture(0));
        EXPECT_EQ(c.layout == kVREyeLayoutSeparate ? sets[1].eyeTextures[1] : sets[1].eyeTextures[0],
                  m_Manager.GetEyeTexture(1));
        EXPECT_EQ(c.layout, m_Manager.GetCurrentLayout());
        EXPECT_TRUE(m_Manager.ReleaseTextures());
        EXPECT_EQ(nullptr, m_Manager.GetEyeTexture(0));
        EXPECT_FALSE(m_Manager.ReleaseTextures()) << "nothing is left to release";
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Device textures that keep the eye size cannot take a scaled rendering: the engine renders
// into a set of its own at the scale and copies it into the frame's device set at submit.
TEST_F(VREyeTextureManagerGLESTest, AScaledRenderingGoesThroughTheEnginesSetIntoTheDevices)
{
    m_Manager.Configure(kVREyeLayoutSeparate, false, 1);
    Describe(16, 16, 1, kVREyeDeviceUnscaledTextures);
    ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.5f));
    ASSERT_TRUE(m_Manager.UsesEngineSet());
    m_Manager.BeginFrame(0);
    RenderTexture* left = m_Manager.GetEyeTexture(0);
    RenderTexture* right = m_Manager.GetEyeTexture(1);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ("RTKolviEyeTextureLeft0", Name(left));
    EXPECT_EQ("RTKolviEyeTextureRight0", Name(right));
    EXPECT_EQ(24, left->GetRenderTextureDesc().width);
    RenderTexture* deviceLeft = m_Manager.GetDeviceEyeTexture(0);
    RenderTexture* deviceRight = m_Manager.GetDeviceEyeTexture(1);
    ASSERT_NE(nullptr, deviceRight);
    EXPECT_EQ("RTDeviceEyeTextureLeft0", Name(deviceLeft));
    EXPECT_EQ(16, deviceLeft->GetRenderTextureDesc().width);
    // The engine renders depth; the device's own textures get none.
    EXPECT_EQ(int(kDepthFormatNone), deviceLeft->GetRenderTextureDesc().depthFormat);

    Fill(left, ColorRGBAf(1, 0, 0, 1));
    Fill(right, ColorRGBAf(0, 0, 1, 1));
    m_Manager.ResolveToDevice(false);
    const std::vector<uint32_t> leftPixels = DevicePixels(*deviceLeft);
    const std::vector<uint32_t> rightPixels = DevicePixels(*deviceRight);
    EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), leftPixels[8 * 16 + 8]);
    EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), rightPixels[8 * 16 + 8]);

    // A camera's own targets become the frame's engine eyes.
    RenderTexture* cameraLeft = NewTarget(24, 24);
    RenderTexture* cameraRight = NewTarget(24, 24);
    Fill(cameraLeft, ColorRGBAf(0, 1, 0, 1));
    Fill(cameraRight, ColorRGBAf(1, 1, 1, 1));
    m_Manager.CopyFromTargets(cameraLeft, cameraRight);
    EXPECT_EQ(glestest::RGBA(0, 255, 0, 255), DevicePixels(*left)[12 * 24 + 12]);
    EXPECT_EQ(glestest::RGBA(255, 255, 255, 255), DevicePixels(*right)[12 * 24 + 12]);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(VREyeTextureManagerGLESTest, DescriptionsAndRefusalsFollowTheContext)
{
    // A device that takes no double-wide texture gets separate ones; setting 3 has no depth.
    m_Manager.Configure(kVREyeLayoutDoubleWide, true, 1);
    VREyeTextureParameters parameters;
    parameters.supportedLayouts = kVREyeLayoutSeparate | kVREyeLayoutTextureArray;
    parameters.eyeWidth = 10;
    parameters.eyeHeight = 10;
    parameters.setCount = 1;
    parameters.depthFormatSetting = 3;
    m_Manager.SetTextureParameters(parameters);
    EXPECT_EQ(kVREyeLayoutSeparate, m_Manager.GetEffectiveLayout());
    ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.25f));
    // The engine's layout is not the device's: the engine renders double wide into its own set.
    EXPECT_TRUE(m_Manager.UsesEngineSet());
    m_Manager.BeginFrame(0);
    EXPECT_EQ("RTKolviEyeTextureDoubleWide0", Name(m_Manager.GetEyeTexture(0)));
    EXPECT_EQ(int(kDepthFormatNone), m_Manager.GetEyeTexture(0)->GetRenderTextureDesc().depthFormat);
    const RenderTextureDesc desc = m_Manager.GetEyeTextureDesc();
    EXPECT_EQ(26, desc.width); // 12.5 rounds half up to 13, both eyes
    EXPECT_EQ(13, desc.height);
    EXPECT_EQ(uint32_t(kRTFlagSRGB | kRTFlagEyeTexture), desc.flags);
    const RenderTextureDesc forSize = m_Manager.GetEyeTextureDescForSize(0, 7);
    EXPECT_EQ(26, forSize.width);
    EXPECT_EQ(7, forSize.height);
    EXPECT_EQ(2, forSize.vrUsage);
    m_Manager.ReleaseTextures();

    // Eyes larger than the device's largest texture are refused, and what was made stays until
    // it is released.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int saved = caps.maxTextureSize;
    caps.maxTextureSize = 8;
    EXPECT_FALSE(m_Manager.CanAllocate(1.0f));
    EXPECT_FALSE(m_Manager.CreateTextures(false, false, 1.0f));
    caps.maxTextureSize = saved;
    EXPECT_TRUE(m_Manager.ReleaseTextures());
    RenderTexture::SetActive(nullptr);
}

// The frame's set is what the mirror shows; a distortion mirror whose back end gives no grid
// builds no mesh and draws nothing.
TEST_F(VREyeTextureManagerGLESTest, TheMirrorShowsTheFramesSetAndDistortsOnlyWithAGrid)
{
    m_Manager.Configure(kVREyeLayoutSeparate, false, 1);
    Describe(8, 8, 1);
    ASSERT_TRUE(m_Manager.CreateTextures(false, false, 1.0f));
    m_Manager.BeginFrame(0);
    Fill(m_Manager.GetEyeTexture(0), ColorRGBAf(1, 0, 0, 1));
    Fill(m_Manager.GetEyeTexture(1), ColorRGBAf(0, 0, 1, 1));
    VRDeviceContext context;
    std::memset(&context, 0, sizeof(context));
    RenderTexture* target = NewTarget(16, 8);
    m_Manager.MirrorBlit(context, kVRMirrorViewSideBySide, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), target);
    const std::vector<uint32_t> read = DevicePixels(*target);
    EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), read[4 * 16 + 3]);
    EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), read[4 * 16 + 12]);

    m_Manager.MirrorBlit(context, kVRMirrorViewDistortion, 0, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1), nullptr);
    EXPECT_EQ(nullptr, m_Manager.GetDistortion().GetEyeMesh(0));
    EXPECT_EQ(nullptr, m_Manager.GetDistortion().GetEyeMesh(1));
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
