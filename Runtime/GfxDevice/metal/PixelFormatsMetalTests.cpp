// The Metal device's format lookups: the translation both ways, the read-back formats, the
// per-format facts, the depth formats and the usage table, on systems and GPUs that differ.
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"

#include "platform/metal/Device.h"
#include "platform/metal/Metal.h"

#include <gtest/gtest.h>

namespace
{
    // The system version and the GPU the lookups ask about.
    class FormatsMetalPlatform : public NullMetalPlatformService
    {
      public:
        // Null until a test installs a GPU, which leaves InitMetalFormatCaps without sample-count
        // bits and without the ASTC formats.
        mtl::Device* MetalDevice() override { return device; }
        int OSVersionNumber() override { return osVersion; }
        mtl::Device* device = nullptr;
        // High enough for the version 11 checks; 100300, used below, is not.
        int osVersion = 120000;
    };

    // Swaps in a fake platform for one test and puts the global state back afterwards. The lookups
    // reach the platform service and the capability records through globals, so tests would
    // otherwise affect one another.
    class PixelFormatsMetalTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            ResetGraphicsCaps();
            // The old service has to be read before Set replaces it, or TearDown would have
            // nothing to restore.
            m_Previous = &MetalPlatformService::Get();
            MetalPlatformService::Set(&platform);
            // A device made by an earlier test leaves its capabilities behind.
            m_PreviousExtendedRange = GetGraphicsCapsMetal().extendedRangeFormats;
            // Cleared so that formats 83 to 86 start without usage whatever ran before.
            GetGraphicsCapsMetal().extendedRangeFormats = false;
        }
        // The platform is a member of the fixture, so the earlier service must be back before the
        // fixture is destroyed and the pointer to it goes stale.
        void TearDown() override
        {
            GetGraphicsCapsMetal().extendedRangeFormats = m_PreviousExtendedRange;
            MetalPlatformService::Set(m_Previous);
            ResetGraphicsCaps();
        }

        FormatsMetalPlatform platform;

      private:
        MetalPlatformService* m_Previous = nullptr;
        bool m_PreviousExtendedRange = false;
    };

    // The usage bits the table sets itself (the pixel-access bits 6-9 come from other lookups).
    constexpr uint32_t kAccessBits = 0x3C0u;

    TEST_F(PixelFormatsMetalTest, FormatsTranslateBothWaysWithTheLayoutTheyAreStoredIn)
    {
        struct Case
        {
            int graphics;
            uint32_t metal;
            int stored;
        };
        // Three kinds of row are covered: formats stored as another one (3 is held as 4), formats
        // stored as themselves (69), and formats with no Metal value, which return 0 and still
        // report themselves (77).
        const Case cases[] = {
            {3, 71, 4},      {4, 71, 4},    {7, 70, 8},    {56, 71, 4},     {67, 42, 66},
            {68, 40, 68},    {69, 40, 69},  {71, 41, 70},  {81, 555, 83},   {82, 554, 84},
            {89, 125, 89},   {93, 252, 93}, {94, 260, 94}, {111, 160, 111}, {130, 204, 130},
            {142, 260, 142}, {0, 0, 0},     {77, 0, 77},   {90, 0, 90},     {91, 0, 91},
            {92, 0, 92},     {96, 0, 96},   {109, 0, 109}, {145, 0, 145},   {150, 0, 150},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "GraphicsFormat " << c.graphics);
            // A value no case expects, so a lookup that failed to write its output would show up.
            GraphicsFormat stored = GraphicsFormat(999);
            EXPECT_EQ(GetMetalPixelFormat(GraphicsFormat(c.graphics), &stored), c.metal);
            EXPECT_EQ(int(stored), c.stored);
        }
        // Back: each Metal format names the format its data is; unknown values name none.
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(71)), 4);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(40)), 69);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(161)), 110);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(555)), 83);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(261)), 0);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(0)), 0);
    }

    // One version limit is checked in three places, the two lookups and the usage table, so that a
    // system below 11 gets the same refusal from each.
    TEST_F(PixelFormatsMetalTest, TenBitBgrWaitsForIos11)
    {
        EXPECT_EQ(GetMetalPixelFormat(GraphicsFormat(78)), 94u);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(94)), 78);
        platform.osVersion = 100300;
        EXPECT_EQ(GetMetalPixelFormat(GraphicsFormat(78)), 0u);
        EXPECT_EQ(int(GetGraphicsFormatFromMetal(94)), 0);
        GraphicsCaps caps;
        InitMetalFormatCaps(caps);
        EXPECT_EQ(caps.formatUsage[78], 0u);
    }

    TEST_F(PixelFormatsMetalTest, ReadBackImagesAndPerFormatFacts)
    {
        struct Case
        {
            uint32_t metal;
            int readBack;
            uint32_t bytes;
            uint32_t minimumMip;
        };
        // The rows include edge cases: 43 has a translation but no byte size and gives 0, ASTC 204
        // and 200 share 16 bytes while their minimum mip sizes are 4 and 12, and the unknown 999
        // gets the defaults 14, 0 and 1.
        const Case cases[] = {
            {80, 14, 4, 1},  {70, 4, 4, 1},    {71, 4, 4, 1},   {1, 1, 1, 1},    {11, 63, 1, 1},   {60, 62, 4, 1},
            {40, 7, 2, 1},   {42, 13, 2, 1},   {43, 14, 0, 1},  {93, 22, 4, 1},  {115, 17, 8, 1},  {125, 20, 16, 1},
            {180, 14, 3, 4}, {161, 14, 8, 16}, {162, 14, 8, 8}, {176, 14, 8, 4}, {204, 14, 16, 4}, {200, 14, 16, 12},
            {253, 14, 1, 1}, {260, 14, 8, 1},  {552, 14, 8, 1}, {555, 14, 4, 1}, {999, 14, 0, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "Metal format " << c.metal);
            EXPECT_EQ(GetTextureFormatFromMetal(c.metal), c.readBack);
            EXPECT_EQ(GetMetalBytesPerPixel(c.metal), c.bytes);
            EXPECT_EQ(GetMetalMinimumMipSize(c.metal), c.minimumMip);
        }
    }

    TEST_F(PixelFormatsMetalTest, FormatClasses)
    {
        EXPECT_TRUE(IsMetalFormatCopyConvertible(53));
        // 53 is on the copy list and then excluded from blending, so this pair shows that the two
        // classes differ.
        EXPECT_FALSE(IsMetalFormatBlendable(53));
        EXPECT_TRUE(IsMetalFormatBlendable(70));
        EXPECT_TRUE(IsMetalFormatBlendable(553));
        EXPECT_FALSE(IsMetalFormatCopyConvertible(72));
        EXPECT_FALSE(IsMetalFormatBlendable(125));
        EXPECT_TRUE(IsMetalFormatASTC(186));
        EXPECT_TRUE(IsMetalFormatASTC(218));
        EXPECT_FALSE(IsMetalFormatASTC(180));
        EXPECT_TRUE(IsMetalFormatPVRTC(167));
        EXPECT_FALSE(IsMetalFormatPVRTC(170));
        EXPECT_TRUE(IsMetalFormatWithStencil(261));
        EXPECT_FALSE(IsMetalFormatWithStencil(252));
    }

    // The global record has only been reset, so formats 90 and 92 are not renderable and the
    // lookup falls through to 93 and 94. Inputs 0 and 3 lie just outside the two accepted values.
    TEST_F(PixelFormatsMetalTest, DepthSurfacesTakeFloatDepthWhereTheNarrowFormatsCannotRender)
    {
        EXPECT_EQ(GetMetalDepthFormat(0), 0u);
        EXPECT_EQ(GetMetalDepthFormat(3), 0u);
        EXPECT_EQ(GetMetalDepthFormat(2), 260u);
        EXPECT_EQ(GetMetalDepthFormat(1), 252u);
    }

    TEST_F(PixelFormatsMetalTest, TheUsageTableFollowsTheGpusSampleCountsAndFeatureSets)
    {
        // The layer's default GPU takes 2 and 4 samples but not 8.
        mtl::Ref<mtl::Device> gpu = mtl::Make<mtl::Device>();
        gpu->config().featureSets = {mtl::FeatureSet_iOS_GPUFamily1_v1};
        // The platform holds a raw pointer, so gpu has to stay alive for each InitMetalFormatCaps
        // call below.
        platform.device = gpu.get();
        GraphicsCaps caps;
        // Starting from all ones shows that the fill clears formats it does not list, such as 3
        // and 109.
        for (uint32_t& mask : caps.formatUsage)
            mask = 0xFFFFFFFFu;
        InitMetalFormatCaps(caps);
        struct Case
        {
            int graphics;
            uint32_t mask;
        };
        // With 2 and 4 samples a full format gets 0x433 | 0x800 | 0x1000 = 0x1C33 and an integer
        // one 0x1C13. Formats 40, 52 and 50 have fixed masks, so no sample bits appear there.
        const Case cases[] = {
            {4, 0x1C33}, {93, 0x1C33}, {144, 0x1C33}, {16, 0x1C13}, {76, 0x1C13}, {40, 0x413},
            {52, 0x413}, {50, 0x433},  {54, 3},       {141, 3},     {110, 3},     {128, 3},
            {129, 0},    {140, 0},     {3, 0},        {90, 0},      {92, 0},      {96, 0},
            {109, 0},    {83, 0},      {86, 0},       {78, 0x1C33},
        };
        for (const Case& c : cases)
            EXPECT_EQ(caps.formatUsage[c.graphics] & ~kAccessBits, c.mask) << "GraphicsFormat " << c.graphics;
        // The pixel-access bits only ever join a sampled format, read-back only a rendered one.
        for (int f = 0; f < int(kGraphicsFormatCount); ++f)
        {
            const uint32_t mask = caps.formatUsage[f];
            if ((mask & 1u) == 0)
            {
                EXPECT_EQ(mask & 0x1C0u, 0u) << "GraphicsFormat " << f;
            }
            if ((mask & 0x10u) == 0)
            {
                EXPECT_EQ(mask & 0x200u, 0u) << "GraphicsFormat " << f;
            }
        }
        EXPECT_NE(caps.formatUsage[4] & 0x40u, 0u) << "RGBA8 sRGB is readable with GetPixels";

        // ASTC needs the second GPU family; 8 samples add bit 13.
        gpu->config().featureSets = {mtl::FeatureSet_iOS_GPUFamily1_v1, mtl::FeatureSet_iOS_GPUFamily2_v1};
        gpu->config().sampleCounts = {1, 2, 4, 8};
        // The masks are computed only during the call, so the changed GPU settings show after
        // another fill.
        InitMetalFormatCaps(caps);
        EXPECT_EQ(caps.formatUsage[129] & ~kAccessBits, 3u);
        EXPECT_EQ(caps.formatUsage[140] & ~kAccessBits, 3u);
        // This is 0x1C33 with the 8-sample bit 0x2000 added.
        EXPECT_EQ(caps.formatUsage[4] & ~kAccessBits, 0x3C33u);
        // Unchanged by the extra sample count, because this group's mask is fixed.
        EXPECT_EQ(caps.formatUsage[40] & ~kAccessBits, 0x413u);

        // The extended-range formats follow the device's capability.
        GetGraphicsCapsMetal().extendedRangeFormats = true;
        InitMetalFormatCaps(caps);
        EXPECT_EQ(caps.formatUsage[83] & ~kAccessBits, 0x3C33u);
        EXPECT_EQ(caps.formatUsage[86] & ~kAccessBits, 0x3C33u);
    }
} // namespace
