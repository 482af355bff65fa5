// A loaded VR device's eyes on the OpenGL ES device over a real context, as a camera stack
// meets them: the eye textures by index, the stack's own targets copied into the frame's
// eyes, and the check after a stack that the eyes still have the quality level's
// anti-aliasing.
#include "Modules/VR/VREyeTextureGLESTestSupport.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRModule.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t kEye = 8;

    bool EyeTargetsInitialize(VRDeviceContext* context)
    {
        context->eyeTextureMode = kVREyeTexturesOneSet;
        context->eyeTextureWidth = kEye;
        context->eyeTextureHeight = kEye;
        return true;
    }
    bool EyeTargetsUserPresent(VRDevice*)
    {
        return true;
    }

    class VRDeviceEyeTargetsGLESTest : public vrtest::EyeTextureDeviceTest
    {
      protected:
        void SetUp() override
        {
            vrtest::EyeTextureDeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            m_SavedBuildSettings = GetBuildSettingsOrNull();
            m_SavedEnabled = GetBuildSettings().enabledVRDevices;
            GetBuildSettings().enabledVRDevices = {"EyeTargets"};
            m_PreviousDevice = GetRegisteredVRDevice();
            SetRegisteredVRDevice(nullptr);
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = Object::Produce<QualitySettings>();
            m_Quality->Reset();
            SetManagerInContext(kQualitySettings, m_Quality);
            VRModule::ClearRegisteredDevices();
            m_OwnsModule = VRModule::Get() == nullptr;
            if (m_OwnsModule)
                VRModule::Initialize();
            VRDeviceDefinition definition = MakeVRDeviceDefinition("EyeTargets", "EyeTargets");
            definition.Initialize = &EyeTargetsInitialize;
            definition.GetUserPresent = &EyeTargetsUserPresent;
            VRModule::RegisterDevice(definition);
            VRModule::Get()->LoadFirstDevice({"EyeTargets"}, true);
            m_VR = dynamic_cast<VRDevice*>(GetUnshimmedVRDevice());
            ASSERT_NE(nullptr, m_VR);
            ASSERT_TRUE(m_VR->GetActive());
            m_VR->BeginFrame();
        }
        // The device's eye textures go before the fixture's objects and the graphics device.
        void ReleaseDeviceObjects() override
        {
            if (VRModule::Get() != nullptr)
                VRModule::Get()->UnloadDevice();
            if (m_OwnsModule)
                VRModule::Cleanup();
            VRModule::ClearRegisteredDevices();
            SetRegisteredVRDevice(m_PreviousDevice);
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            if (m_Quality != nullptr)
                Object::DestroyAndFree(m_Quality);
            m_Quality = nullptr;
            if (GetBuildSettingsOrNull() != nullptr)
                GetBuildSettings().enabledVRDevices = m_SavedEnabled;
            if (m_SavedBuildSettings == nullptr && GetBuildSettingsOrNull() != nullptr)
            {
                Object* made = GetBuildSettingsOrNull();
                SetManagerInContext(kBuildSettings, nullptr);
                Object::DestroyAndFree(made);
            }
            vrtest::EyeTextureDeviceTest::ReleaseDeviceObjects();
        }
        uint32_t Centre(RenderTexture* texture)
        {
            const std::vector<uint32_t> pixels = DevicePixels(*texture);
            const int width = texture->GetRenderTextureDesc().width;
            return pixels[size_t(width) * (kEye / 2) + size_t(width) / 2];
        }

        VRDevice* m_VR = nullptr;
        QualitySettings* m_Quality = nullptr;

      private:
        BuildSettings* m_SavedBuildSettings = nullptr;
        std::vector<core::string> m_SavedEnabled;
        IVRDevice* m_PreviousDevice = nullptr;
        Object* m_PreviousQuality = nullptr;
        bool m_OwnsModule = false;
    };

    TEST_F(VRDeviceEyeTargetsGLESTest, AStacksOwnTargetsBecomeTheFramesEyesOnlyWhenTheyReplaceThem)
    {
        RenderTexture* left = m_VR->GetEyeTexture(0);
        RenderTexture* right = m_VR->GetEyeTexture(1);
        ASSERT_NE(nullptr, left);
        ASSERT_NE(nullptr, right);
        EXPECT_EQ(left, m_VR->GetEyeTextureByIndex(0));
        EXPECT_EQ(right, m_VR->GetEyeTextureAt(1));
        // The context's depth setting 0: 24-bit depth, as without eyes.
        EXPECT_EQ(int(kDepthFormatMin24bits_Stencil), m_VR->GetEyeTextureDepthFormat());
        m_VR->GetContext().eyeTextureDepthFormat = 3;
        EXPECT_EQ(int(kDepthFormatNone), m_VR->GetEyeTextureDepthFormat());
        m_VR->GetContext().eyeTextureDepthFormat = 0;

        RenderTexture* red = NewTarget(kEye, kEye);
        RenderTexture* blue = NewTarget(kEye, kEye);
        Fill(red, ColorRGBAf(1, 0, 0, 1));
        Fill(blue, ColorRGBAf(0, 0, 1, 1));
        Fill(left, ColorRGBAf(0, 1, 0, 1));
        Fill(right, ColorRGBAf(0, 1, 0, 1));
        const uint32_t green = glestest::RGBA(0, 255, 0, 255);

        // Not replacing (and without shared depth): the eyes stay as they were.
        RenderTexture* const pair[2] = {red, blue};
        m_VR->AdoptEyeTargets(pair, false);
        EXPECT_EQ(green, Centre(left));
        EXPECT_EQ(green, Centre(right));

        // Through the interface a stack calls: each eye its own target.
        GetRegisteredVRDevice()->CopyCameraTargetsToEyeTextures(red, blue, true);
        EXPECT_EQ(glestest::RGBA(255, 0, 0, 255), Centre(left));
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), Centre(right));

        // One target serves both eyes; none changes nothing.
        GetRegisteredVRDevice()->CopyCameraTargetsToEyeTextures(blue, nullptr, true);
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), Centre(left));
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), Centre(right));
        GetRegisteredVRDevice()->CopyCameraTargetsToEyeTextures(nullptr, nullptr, true);
        EXPECT_EQ(glestest::RGBA(0, 0, 255, 255), Centre(left));
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // Without eye textures there is nothing to copy into.
        m_VR->StopRendering();
        EXPECT_EQ(nullptr, m_VR->GetEyeTextureByIndex(0));
        m_VR->GetContext().eyeTextureDepthFormat = 3;
        EXPECT_EQ(int(kDepthFormatMin24bits_Stencil), m_VR->GetEyeTextureDepthFormat());
        m_VR->AdoptEyeTargets(pair, true);
    }

    // The eyes are made with the quality level's anti-aliasing where the device renders
    // multisampled into textures, else without: only a change of what that gives rebuilds them,
    // at the next frame start, after which they match again.
    TEST_F(VRDeviceEyeTargetsGLESTest, OnlyAQualityAntiAliasingTheEyesNoLongerHaveRebuildsThem)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool savedMultisampled = caps.hasMultisampledRenderToTexture;
        const auto setQuality = [this](int antiAliasing)
        {
            for (QualitySetting& level : m_Quality->GetLevels())
                level.antiAliasing = antiAliasing;
        };
        struct Case
        {
            const char* name;
            bool multisampled;
            int antiAliasing;
            bool rebuild;
        } cases[] = {
            {"unchanged", true, 1, false},
            {"0 counts as 1", true, 0, false},
            {"raised, but no multisampled targets", false, 4, false},
            {"raised to 4", true, 4, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            caps.hasMultisampledRenderToTexture = c.multisampled;
            setQuality(c.antiAliasing);
            m_VR->CheckQualityAntiAliasing();
            EXPECT_EQ(c.rebuild, m_VR->GetRebuildEyeTextures());
        }
        m_VR->BeginFrame();
        ASSERT_NE(nullptr, m_VR->GetEyeTexture(0));
        EXPECT_EQ(4, m_VR->GetEyeTexture(0)->GetRenderTextureDesc().antiAliasing);
        m_VR->CheckQualityAntiAliasing();
        EXPECT_FALSE(m_VR->GetRebuildEyeTextures());
        // A camera rendered outside a stereo stack checks nothing.
        setQuality(2);
        m_VR->OnCameraRendered(nullptr);
        EXPECT_FALSE(m_VR->GetRebuildEyeTextures());
        // The quality settings' notice of a changed level checks at once, through the interface.
        static_cast<IVRDevice&>(*m_VR).OnQualitySettingsChanged();
        EXPECT_TRUE(m_VR->GetRebuildEyeTextures());
        caps.hasMultisampledRenderToTexture = savedMultisampled;
    }

    // The deferred paths draw into buffers of their own: their eyes take no samples whatever the
    // quality level asks.
    TEST_F(VRDeviceEyeTargetsGLESTest, OnTheDeferredPathsTheEyesTakeNoSamples)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps savedCaps = caps;
        Object* previousGraphics = GetManagerFromContext(kGraphicsSettings);
        RegisterGraphicsSettingsClass();
        GraphicsSettings* graphics = Object::Produce<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(kGraphicsSettings, graphics);
        caps.activeTier = 1;
        caps.hasMultisampledRenderToTexture = true;
        for (QualitySetting& level : m_Quality->GetLevels())
            level.antiAliasing = 4;
        struct Case
        {
            const char* name;
            int32_t renderingPath;
            bool rebuild;
        };
        // The eyes were made with one sample; the forward row last, as its rebuild stays asked for.
        for (const Case& c :
             {Case{"deferred shading", 3, false}, Case{"legacy deferred lighting", 2, false}, Case{"forward", 1, true}})
        {
            SCOPED_TRACE(c.name);
            graphics->GetTierSettings(1).renderingPath = c.renderingPath;
            m_VR->CheckQualityAntiAliasing();
            EXPECT_EQ(c.rebuild, m_VR->GetRebuildEyeTextures());
        }
        caps = savedCaps;
        SetManagerInContext(kGraphicsSettings, previousGraphics);
        Object::DestroyAndFree(graphics);
    }

    std::vector<std::string>& RenderScaleLog()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void KeepRenderScaleLog(const LogEntry& entry, LogType, bool)
    {
        RenderScaleLog().push_back(entry.message);
    }

    TEST_F(VRDeviceEyeTargetsGLESTest, ARenderScaleTheEyeTexturesCannotTakeIsRefusedWithAWarning)
    {
        ScopedLogCallback capture(&KeepRenderScaleLog);
        GraphicsCaps& caps = GetGraphicsCaps();
        const int savedMaximum = caps.maxTextureSize;
        caps.maxTextureSize = 32;
        struct Case
        {
            float requested, stored;
            bool warned;
        };
        // 8-pixel eyes: a scale of 4 fits 32 pixels, 5 does not and keeps the scale before it.
        for (const Case& c : {Case{4.0f, 4.0f, false}, Case{5.0f, 4.0f, true}})
        {
            RenderScaleLog().clear();
            m_VR->SetRenderScale(c.requested);
            EXPECT_FLOAT_EQ(c.stored, m_VR->GetRenderScale()) << c.requested;
            const std::string warning =
                "The Requested Render Scale: 5.000000, is too large. Not enough memory to allocate "
                "Eye Textures. VRSettings.renderScale reverted to 4.000000.";
            EXPECT_EQ(c.warned ? 1 : 0, std::count(RenderScaleLog().begin(), RenderScaleLog().end(), warning))
                << c.requested;
        }
        caps.maxTextureSize = savedMaximum;
    }

    // A screen capture begun on the eyes goes with them when rendering stops: nothing is left
    // to finish (before, the capture drew the eyes that were gone into its texture).
    TEST_F(VRDeviceEyeTargetsGLESTest, ACaptureBegunOnTheEyesGoesWhenRenderingStops)
    {
        ASSERT_TRUE(m_VR->BeginScreenCapture(kEye, kEye, 0));
        m_VR->StopRendering();
        Image* image = m_VR->FinishScreenCapture();
        EXPECT_EQ(image, nullptr);
        if (image != nullptr)
            KOLVI_DELETE(image, kMemImage);
        // With the eyes back a capture is taken again.
        ASSERT_TRUE(m_VR->StartRendering());
        m_VR->BeginFrame();
        ASSERT_TRUE(m_VR->BeginScreenCapture(kEye, kEye, 0));
        image = m_VR->FinishScreenCapture();
        EXPECT_NE(image, nullptr);
        if (image != nullptr)
            KOLVI_DELETE(image, kMemImage);
    }

    // With eye textures the viewport scale falls on whole pixels of the eye's width.
    TEST_F(VRDeviceEyeTargetsGLESTest, TheViewportScaleSnapsToWholePixelsOfTheEye)
    {
        struct Case
        {
            float requested, stored;
        };
        // 8-pixel eyes: 0.3 is 2.4 pixels, stored as 2 (0.25); 0.33 is 2.64, stored as 3 (0.375).
        for (const Case& c : {Case{0.3f, 0.25f}, Case{0.33f, 0.375f}, Case{1.0f, 1.0f}})
        {
            m_VR->SubmitFrame(); // the scale may change only before the first eye
            m_VR->SetRenderViewportScale(c.requested);
            EXPECT_FLOAT_EQ(c.stored, m_VR->GetRenderViewportScale()) << c.requested;
        }
    }

} // namespace
