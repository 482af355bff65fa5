/*
 * Tests the SystemInfo queries and the last step of the device's capability set-up against a
 * hand-filled GraphicsCaps record. The fixture saves the process-wide record, clears its format
 * usage and puts the record back afterwards, so tests can write to it freely. A test sets the
 * fields it cares about, then calls either a SystemInfo function or the DeviceShadersService that
 * RegisterShadersModule installs.
 */
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Shaders/SystemInfoGraphics.h"

#include <gtest/gtest.h>

namespace
{
    // The process-wide capability record, given back as it was after each test.
    class SystemInfoGraphicsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The copy has to be taken before the loop clears the usage masks, or TearDown would
            // restore the cleared ones. Fields other than formatUsage keep their earlier values,
            // so a test sets those it depends on.
            m_Saved = GetGraphicsCaps();
            for (uint32_t& usage : GetGraphicsCaps().formatUsage)
                usage = 0;
        }
        void TearDown() override { GetGraphicsCaps() = m_Saved; }
        // Each format has a mask with one bit per usage. The bit is added to those already set, so
        // sampling and rendering can be allowed separately.
        static void Allow(GraphicsFormat format, int usage) { GetGraphicsCaps().formatUsage[format] |= 1u << usage; }

      private:
        GraphicsCaps m_Saved;
    };

    // The capability set-up asks the shell how much memory the device has: too little turns
    // both deferred paths off.
    TEST_F(SystemInfoGraphicsTest, DeferredPathsNeedMoreThan449MegabytesOfMemory)
    {
        // Installs the service called below; repeated calls return early, so other tests in the
        // process may make the same call.
        RegisterShadersModule();
        struct Shell : NullShellServices
        {
            int32_t memoryMB = 0;
            int32_t PhysicalMemoryMB() override { return memoryMB; }
        } shell;
        // Declared after shell and therefore destroyed before it, so the stub outlives the holder
        // of its address.
        ScopedService<ShellServices> scopedShell(&shell);
        const struct
        {
            // 449 and 450 sit on either side of the limit. A reported size of 0 is expected to
            // leave the deferred paths on, not to count as too little memory.
            int32_t memoryMB;
            bool deferred;
        } cases[] = {{449, false}, {450, true}, {0, true}};
        for (const auto& c : cases)
        {
            GraphicsCaps& caps = GetGraphicsCaps();
            // The inputs are set again for each case, so that the memory size is what decides the
            // result.
            caps.shaderCaps = 0x80;
            caps.deviceSupportsDeferred = true;
            caps.maxRenderTargets = 4;
            shell.memoryMB = c.memoryMB;
            DeviceShadersService::Get().FinishGraphicsCaps();
            // The streamed size tells which case failed, as the three share these lines.
            EXPECT_EQ(caps.supportsDeferredLighting, c.deferred) << c.memoryMB;
            EXPECT_EQ(caps.supportsDeferredShading, c.deferred) << c.memoryMB;
        }
    }

    // The device set-up chooses the default formats only when the back end did not: the Metal
    // back end chooses them during creation and then puts its own colour and depth formats in.
    TEST_F(SystemInfoGraphicsTest, TheDeviceSetUpKeepsTheDefaultFormatsTheBackEndChose)
    {
        RegisterShadersModule();
        GraphicsCaps& caps = GetGraphicsCaps();
        // Forces the path where the back end made no choice. The depth format is zeroed as well,
        // so finding D24S8 later proves that the call wrote it.
        caps.defaultFormatsInitialized = false;
        caps.defaultFormats[kDefaultFormatDepthStencil] = 0;
        DeviceShadersService::Get().FinishGraphicsCaps();
        EXPECT_TRUE(caps.defaultFormatsInitialized);
        EXPECT_EQ(int32_t(kFormatD24_UNorm_S8_UInt), caps.defaultFormats[kDefaultFormatDepthStencil]);

        // Plays the part of a back end that picks the defaults and then overwrites four of them.
        // The initialised flag is true by now, so the next FinishGraphicsCaps has to leave all
        // four alone.
        caps.InitializeDefaultFormats(0, 0);
        caps.ldrFormatByColorSpace[0] = kFormatBGRA8_UNorm;
        caps.ldrFormatByColorSpace[1] = kFormatBGRA8_SRGB;
        caps.defaultFormats[kDefaultFormatLDR] = kFormatBGRA8_UNorm;
        caps.defaultFormats[kDefaultFormatDepthStencil] = kFormatD32_SFloat_S8_UInt;
        DeviceShadersService::Get().FinishGraphicsCaps();
        EXPECT_EQ(int32_t(kFormatBGRA8_UNorm), caps.ldrFormatByColorSpace[0]);
        EXPECT_EQ(int32_t(kFormatBGRA8_SRGB), caps.ldrFormatByColorSpace[1]);
        EXPECT_EQ(int32_t(kFormatBGRA8_UNorm), caps.defaultFormats[kDefaultFormatLDR]);
        EXPECT_EQ(int32_t(kFormatD32_SFloat_S8_UInt), caps.defaultFormats[kDefaultFormatDepthStencil]);
    }

    TEST_F(SystemInfoGraphicsTest, PlainValuesComeFromTheCapabilities)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The fraction shows that the size is truncated: rounding would give 1024 instead of 1023.
        caps.videoMemoryMB = 1023.9f;
        caps.rendererString = "Test Renderer";
        caps.maxTextureSize = 4096;
        caps.supportsAsyncGPUReadback = true;
        caps.shaderCaps = 1u << 14;
        EXPECT_EQ(1023, SystemInfo::GetGraphicsMemorySize());
        EXPECT_EQ(4096, SystemInfo::GetMaxTextureSize());
        EXPECT_TRUE(SystemInfo::SupportsAsyncGPUReadback());
        EXPECT_TRUE(SystemInfo::SupportsComputeShaders());
        // Sets every bit except 14, so the check fails if the query looks at any other bit.
        caps.shaderCaps = ~(1u << 14);
        EXPECT_FALSE(SystemInfo::SupportsComputeShaders());

        core::string name = SystemInfo::GetGraphicsDeviceName();
        EXPECT_STREQ("Test Renderer", name.c_str());
        // Writes to the returned string and then checks the record, which would change too if the
        // two shared storage.
        name[0] = 'X';
        EXPECT_STREQ("Test Renderer", caps.rendererString.c_str()) << "the answer is a copy";
    }

    TEST_F(SystemInfoGraphicsTest, FallbacksCountOnlyForFormatsThatAreNeitherFloatNorCompressed)
    {
        // RGB24 is sampled through its fallback format when the device lacks RGB8 itself.
        const GraphicsFormat rgb = GetGraphicsFormat(kTexFormatRGB24, false);
        const GraphicsFormat rgbFallback = GetGraphicsFormatDesc(rgb).fallbackFormat;
        // Stops the test here if there is no fallback, since the checks below would then prove
        // nothing.
        ASSERT_NE(kFormatNone, rgbFallback);
        // Expected to fail because SetUp cleared the masks: neither the format nor its fallback
        // can be sampled yet.
        EXPECT_FALSE(SystemInfo::SupportsTextureFormatNative(kTexFormatRGB24));
        Allow(rgbFallback, kUsageSample);
        EXPECT_TRUE(SystemInfo::SupportsTextureFormatNative(kTexFormatRGB24));

        // A half-float render format counts only when that very format renders.
        const GraphicsFormat half = GraphicsFormat(GetGraphicsFormatForRenderTextureFormat(kRTFormatARGBHalf, false));
        ASSERT_TRUE(IsFloatFormat(half));
        const GraphicsFormat halfFallback = GetGraphicsFormatDesc(half).fallbackFormat;
        // The fallback is allowed only if there is one; otherwise the usage would be recorded
        // against kFormatNone.
        if (halfFallback != kFormatNone)
            Allow(halfFallback, kUsageRender);
        // Still false with the fallback renderable, because a floating-point format is asked for
        // with compatibility 0.
        EXPECT_FALSE(SystemInfo::HasRenderTextureNative(kRTFormatARGBHalf));
        Allow(half, kUsageRender);
        EXPECT_TRUE(SystemInfo::HasRenderTextureNative(kRTFormatARGBHalf));

        // The default render-texture format is the capabilities' default LDR format.
        GetGraphicsCaps().defaultFormats[kDefaultFormatLDR] = kFormatRGBA8_UNorm;
        // Sampling allowed earlier in this test does not help here, as the query looks for the
        // render usage.
        EXPECT_FALSE(SystemInfo::HasRenderTextureNative(kRTFormatDefault));
        Allow(kFormatRGBA8_UNorm, kUsageRender);
        EXPECT_TRUE(SystemInfo::HasRenderTextureNative(kRTFormatDefault));
        EXPECT_EQ(uint32_t(kFormatRGBA8_UNorm), SystemInfo::GetGraphicsFormat(kDefaultFormatLDR));
    }

    TEST_F(SystemInfoGraphicsTest, ScriptingFormatQueriesRefuseValuesOutsideTheCatalogue)
    {
        Allow(kFormatRGBA8_UNorm, kUsageSample);
        EXPECT_TRUE(SystemInfo::IsFormatSupported(kFormatRGBA8_UNorm, kUsageSample));
        // A format that supports the usage itself is its own compatible format.
        EXPECT_EQ(uint32_t(kFormatRGBA8_UNorm), SystemInfo::GetCompatibleFormat(kFormatRGBA8_UNorm, kUsageSample));
        // The first value past the end, then the unsigned form of a script's -1.
        EXPECT_FALSE(SystemInfo::IsFormatSupported(kGraphicsFormatCount, kUsageSample));
        EXPECT_FALSE(SystemInfo::IsFormatSupported(0xFFFFFFFFu, kUsageSample));
        EXPECT_EQ(uint32_t(kFormatNone), SystemInfo::GetCompatibleFormat(0x7FFFFFFFu, kUsageSample));
        EXPECT_EQ(uint32_t(kFormatNone), SystemInfo::GetGraphicsFormat(99));
    }

} // namespace
