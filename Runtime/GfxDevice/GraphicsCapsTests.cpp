/*
 * Checks the capability queries on local records, never on the process-wide one. The fixture
 * starts with no usage bits at all and each test grants the few it needs through Allow, so an
 * expected format can be traced to a particular grant. Covered are the fallback chain, the search
 * by properties, default formats, deferred flags, requirement messages and the pixel-transfer
 * tables. Grants add up within a test, which makes the order of the steps matter.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

namespace
{
    class GraphicsCapsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Clears the 0x422 the constructor gives each format; otherwise linear, blend and
            // load/store would count as supported without a grant.
            for (uint32_t& u : caps.formatUsage)
                u = 0;
        }
        void Allow(GraphicsFormat format, int usage) { caps.formatUsage[format] |= 1u << usage; }
        GraphicsCaps caps;
    };

    TEST_F(GraphicsCapsTest, SupportFollowsTheFallbackChainOnlyInCompatibilityMode)
    {
        // Format 0 is refused even in mode 1, before any chain is followed.
        EXPECT_FALSE(caps.IsFormatSupported(kFormatNone, kUsageSample, 1));
        Allow(kFormatRGBA8_UNorm, kUsageSample);
        EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA8_UNorm, kUsageSample));
        // RGB8_SRGB -> RGBA8_SRGB -> RGBA8_UNorm.
        EXPECT_FALSE(caps.IsFormatSupported(kFormatRGB8_SRGB, kUsageSample, 0));
        // Two steps down the chain: RGBA8_SRGB has no sample bit, RGBA8_UNorm has it.
        EXPECT_TRUE(caps.IsFormatSupported(kFormatRGB8_SRGB, kUsageSample, 1));
        EXPECT_EQ(kFormatRGBA8_UNorm, caps.GetCompatibleFormat(kFormatRGB8_SRGB, kUsageSample));
        // Same chain, but no format on it was granted rendering, so it runs out.
        EXPECT_EQ(kFormatNone, caps.GetCompatibleFormat(kFormatRGB8_SRGB, kUsageRender));
        // A format without a fallback ends the search at once.
        EXPECT_EQ(kFormatNone, caps.GetCompatibleFormat(kFormatD16_UNorm, kUsageSample));
    }

    TEST_F(GraphicsCapsTest, FindCompatibleFormatSearchesByProperties)
    {
        Allow(kFormatRGBA8_SRGB, kUsageSample);
        // An sRGB candidate never stands in for a linear format.
        EXPECT_EQ(kFormatNone, caps.FindCompatibleFormat(kFormatARGB8_UNorm, kUsageSample));
        Allow(kFormatRGBA8_UNorm, kUsageSample);
        // ARGB8 and RGBA8 differ in channel order, which the search does not compare; block size,
        // component counts and class flags agree.
        EXPECT_EQ(kFormatRGBA8_UNorm, caps.FindCompatibleFormat(kFormatARGB8_UNorm, kUsageSample));
        // Signed and unsigned normalised formats are different classes.
        EXPECT_EQ(kFormatNone, caps.FindCompatibleFormat(kFormatRGBA8_SNorm, kUsageSample));
        // Nothing of three bytes is usable: an uncompressed format still gets its usage's fallback.
        EXPECT_EQ(kFormatRGBA8_UNorm, caps.FindCompatibleFormat(kFormatRGB8_UNorm, kUsageSample));
        // Rendering needs a render-texture-format equivalent: RG16_UNorm has one, RGB8 has none.
        Allow(kFormatRGB8_UNorm, kUsageRender);
        // The render bit is set, yet the scripting rule fails for want of a render-texture format.
        // The fallback step then returns RGB8_UNorm itself, which fails the same rule again, so
        // the result is none.
        EXPECT_EQ(kFormatNone, caps.FindCompatibleFormat(kFormatRGB8_UNorm, kUsageRender));
        // Lifts the need for a render-texture format, so the same query now succeeds at its first
        // check.
        caps.renderToNonRenderTextureFormats = true;
        EXPECT_EQ(kFormatRGB8_UNorm, caps.FindCompatibleFormat(kFormatRGB8_UNorm, kUsageRender));
    }

    // A format whose search by properties finds nothing still takes its fallback when that is
    // supported for the usage.
    TEST_F(GraphicsCapsTest, FindCompatibleFormatTakesTheFallbackWhenTheSearchFindsNothing)
    {
        struct Case
        {
            const char* name;
            GraphicsFormat allowed;
            // The usage granted to the allowed format, not the one asked for: the query below is
            // always for sampling. The row that grants rendering therefore leaves its fallback
            // unsupported.
            int usage;
            GraphicsFormat asked;
            GraphicsFormat expected;
        };
        const Case cases[] = {
            // Three components: no supported relative, the group's RGBA row is the fallback.
            {"RGB8 to RGBA8", kFormatRGBA8_UNorm, kUsageSample, kFormatRGB8_UNorm, kFormatRGBA8_UNorm},
            // RGB8_SRGB -> RGBA8_SRGB -> RGBA8_UNorm, though the search would take no linear one.
            {"sRGB chain", kFormatRGBA8_UNorm, kUsageSample, kFormatRGB8_SRGB, kFormatRGBA8_UNorm},
            {"fallback unsupported", kFormatRGBA8_UNorm, kUsageRender, kFormatRGB8_UNorm, kFormatNone},
            {"no fallback", kFormatRGBA8_UNorm, kUsageSample, kFormatD16_UNorm, kFormatNone},
        };
        for (const Case& c : cases)
        {
            // Called by hand to wipe the previous row's grant, which would otherwise carry over
            // and let the unsupported row succeed.
            SetUp();
            Allow(c.allowed, c.usage);
            EXPECT_EQ(c.expected, caps.FindCompatibleFormat(c.asked, kUsageSample)) << c.name;
        }
    }

    TEST_F(GraphicsCapsTest, DefaultFormatsAndDeferredFlags)
    {
        Allow(kFormatRGBA32_SFloat, kUsageRender);
        // Only RGBA32_SFloat can be rendered to, so HDR falls to the third choice; colour space 1
        // picks the sRGB format for LDR.
        caps.InitializeDefaultFormats(0, 1);
        EXPECT_EQ(kFormatRGBA32_SFloat, caps.GetDefaultFormat(kDefaultFormatHDR));
        EXPECT_EQ(kFormatRGBA8_SRGB, caps.GetDefaultFormat(kDefaultFormatLDR));
        EXPECT_EQ(kFormatD24_UNorm_S8_UInt, caps.GetDefaultFormat(kDefaultFormatDepthStencil));
        Allow(kFormatRG11B10_UFloat, kUsageRender);
        // RGBA32_SFloat is still granted, so this shows that setting 2 puts the packed format
        // ahead of it. It also shows that a second call replaces the earlier defaults.
        caps.InitializeDefaultFormats(2, 0);
        EXPECT_EQ(kFormatRG11B10_UFloat, caps.GetDefaultFormat(kDefaultFormatHDR));
        EXPECT_EQ(kFormatRGBA8_UNorm, caps.GetDefaultFormat(kDefaultFormatLDR));

        // This bit, the device flag and four render targets (the least that passes "more than 3")
        // meet every other condition, leaving memory alone to decide the rows below.
        caps.shaderCaps = 0x80;
        caps.deviceSupportsDeferred = true;
        caps.maxRenderTargets = 4;
        struct Case
        {
            int memoryMB;
            bool deferred;
        } cases[] = {{449, false}, {450, true}, {0, true}};
        for (const Case& c : cases)
        {
            // Each call also invokes the global graphicsCapsInitialized callbacks, so anything
            // registered there runs once per row.
            caps.UpdateDeferredSupport(c.memoryMB);
            EXPECT_EQ(c.deferred, caps.supportsDeferredLighting) << c.memoryMB;
            EXPECT_EQ(c.deferred, caps.supportsDeferredShading) << c.memoryMB;
        }
        // On Metal deferred shading also needs the device's own deferred-shading flag.
        caps.deviceIsMetal = true;
        // Lighting stays on while shading goes off, as the Metal condition applies to shading
        // alone.
        caps.UpdateDeferredSupport(0);
        EXPECT_TRUE(caps.supportsDeferredLighting);
        EXPECT_FALSE(caps.supportsDeferredShading);
        caps.metalSupportsDeferredShading = true;
        caps.UpdateDeferredSupport(0);
        EXPECT_TRUE(caps.supportsDeferredShading);
    }

    TEST_F(GraphicsCapsTest, RequirementMessagesByLevelAndVersion)
    {
        caps.rendererString = "gpu";
        struct Case
        {
            // Renderer 16 with version 0.0 expects no message: Metal goes through neither version
            // check. Renderer 11 at level 2 with 0.0 gets the wording without a version.
            int renderer, level, major, minor;
            const char* message;
        } cases[] = {
            {11, 2, 2, 0, "OpenGL ES 3.0 is required. Your GPU (gpu) or OpenGL ES drivers only supports OpenGL 2.0"},
            {11, 2, 0, 0, "Your GPU (gpu) or driver doesn't support OpenGL ES 3"},
            {11, 2, 3, 2, ""},
            {11, 5, 3, 1, "OpenGL ES 3.2 is required. Your GPU (gpu) or OpenGL ES drivers only supports OpenGL 3.1"},
            {8, 1, 2, 0, ""},
            {16, 2, 0, 0, ""},
            {17, 6, 3, 1, "OpenGL 3.2 is required. Your GPU (gpu) or OpenGL drivers only supports OpenGL 3.1"},
        };
        for (const Case& c : cases)
        {
            caps.glesLevel = c.level;
            caps.glMajorVersion = c.major;
            caps.glMinorVersion = c.minor;
            // Passing false keeps the linear rendering check out of the way; the record does not
            // support it by default, so true would give that message in every row.
            EXPECT_STREQ(c.message, GetGraphicsRequirementsError(caps, c.renderer, false).c_str()) << c.renderer;
        }
        // Metal is exempt from the version checks but not from this one.
        EXPECT_STREQ("Your GPU (gpu) or driver doesn't support linear rendering",
                     GetGraphicsRequirementsError(caps, 16, true).c_str());
    }

    TEST(GraphicsCapsTables, PixelTransferFormats)
    {
        // A plain record is enough, since ReadPixels is the only table that takes one, and its
        // flag for B5G6R5 starts false.
        GraphicsCaps caps;
        EXPECT_TRUE(IsFormatUsableForSetPixels32(kFormatARGB8_UNorm));
        EXPECT_FALSE(IsFormatUsableForSetPixels32(kFormatRGBA16_SFloat));
        EXPECT_TRUE(IsFormatUsableForSetPixels(kFormatRGBA16_SFloat));
        // DXT5 can be read but not written: GetPixels accepts what SetPixels does plus every
        // compressed format.
        EXPECT_TRUE(IsFormatUsableForGetPixels(kFormatRGBA_DXT5_UNorm));
        EXPECT_FALSE(IsFormatUsableForSetPixels(kFormatRGBA_DXT5_UNorm));
        EXPECT_FALSE(IsFormatUsableForReadPixels(caps, kFormatB5G6R5_UNorm));
        caps.canReadPixelsFormat69 = true;
        // The same format and record as above; just the flag changed the answer.
        EXPECT_TRUE(IsFormatUsableForReadPixels(caps, kFormatB5G6R5_UNorm));
        EXPECT_TRUE(IsFormatUsableForReadPixels(caps, kFormatRGBA8_UNorm));
    }

} // namespace
