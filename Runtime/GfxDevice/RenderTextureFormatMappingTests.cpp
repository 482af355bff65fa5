/*
 * Checks the format lookups against fixed format numbers, with the global graphics capabilities
 * filled in by hand so that the answers do not depend on a real device. Both tests reset those
 * capabilities at the start and the end, since they are shared state that other tests would
 * otherwise see.
 */
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

namespace
{
    int s_ColorSpace = 0;
    struct TestColorSpace : ActiveColorSpaceService
    {
        int ActiveColorSpace() override { return s_ColorSpace; }
    };
} // namespace

TEST(RenderTextureFormatMapping, ColourFormats)
{
    ResetGraphicsCaps();
    // Format 7 answers 4 even with sRGB false, the stored default as it stands, while format 0
    // tells sRGB 4 from linear 8.
    GetGraphicsCaps().defaultFormats[kDefaultFormatLDR] = 4;
    GetGraphicsCaps().defaultFormats[kDefaultFormatHDR] = 48;
    struct Case
    {
        int format;
        bool sRGB;
        uint32_t expected;
    } cases[] = {{0, true, 4},  {0, false, 8},   {2, true, 48},   {2, false, 48}, {7, false, 4},
                 {9, true, 48}, {20, true, 57},  {20, false, 59}, {26, true, 85}, {27, false, 84},
                 {25, true, 6}, {28, false, 21}, {28, true, 21},  {29, false, 0}, {-1, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetGraphicsFormatForRenderTextureFormat(c.format, c.sRGB), c.expected) << c.format << c.sRGB;

    TestColorSpace testColorSpace;
    ScopedService<ActiveColorSpaceService> installed(&testColorSpace);
    // Modes 1 and 2 are each checked under the colour space for which mode 0 gives the opposite
    // answer.
    s_ColorSpace = 1;
    EXPECT_EQ(GetGraphicsFormat_RenderTextureFormat(0, 0), 4u);
    EXPECT_EQ(GetGraphicsFormat_RenderTextureFormat(0, 1), 8u);
    s_ColorSpace = 0;
    EXPECT_EQ(GetGraphicsFormat_RenderTextureFormat(0, 0), 8u);
    EXPECT_EQ(GetGraphicsFormat_RenderTextureFormat(0, 2), 4u);
    ResetGraphicsCaps();
}

TEST(RenderTextureFormatMapping, DepthFormatsTakeTheFirstRenderableCandidate)
{
    ResetGraphicsCaps();
    EXPECT_EQ(GetDepthStencilGraphicsFormat(0), 0u);
    EXPECT_EQ(GetDepthStencilGraphicsFormat(2), 0u);
    // With 94 alone renderable, both depth sizes fall through to it; 90 and 92 then win for their
    // own size.
    GetGraphicsCaps().formatUsage[94] = 1u << kUsageRender;
    EXPECT_EQ(GetDepthStencilGraphicsFormat(1), 94u);
    EXPECT_EQ(GetDepthStencilGraphicsFormat(2), 94u);
    GetGraphicsCaps().formatUsage[90] = 1u << kUsageRender;
    GetGraphicsCaps().formatUsage[92] = 1u << kUsageRender;
    EXPECT_EQ(GetDepthStencilGraphicsFormat(1), 90u);
    EXPECT_EQ(GetDepthStencilGraphicsFormat(2), 92u);
    ResetGraphicsCaps();
}
