#include "app/CanvasEncodes.h"
#include "app/DecodeAhead.h"

#include "Runtime/Jobs/JobSystem.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace studio;
using studio::test::Pixels;

namespace
{

    class CanvasEncodesTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            ShutdownJobSystem();
            CreateJobSystem(2);
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    TEST_F(CanvasEncodesTest, PixelsComeBackAsWrittenAndBadSizesEncodeNothing)
    {
        struct Case
        {
            uint32_t w, h;
            size_t bytes; // 0: the picture's own size
            bool encodes;
        };
        const Case cases[] = {{1, 1, 0, true}, {7, 3, 0, true}, {64, 36, 0, true}, {0, 5, 0, false}, {5, 5, 99, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            std::vector<uint8_t> pixels = Pixels(c.w, c.h, 9);
            if (c.bytes)
                pixels.resize(c.bytes);
            const PngBytes png = EncodePixels(pixels, c.w, c.h);
            ASSERT_EQ(png != nullptr, c.encodes);
            if (!png)
                continue;
            const DecodedPicture back = DecodePicture(png);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.width, c.w);
            EXPECT_EQ(back.height, c.h);
            EXPECT_EQ(back.rgba, pixels);
        }
    }

    TEST_F(CanvasEncodesTest, TheThumbnailIsTheStripsSizeAndKeepsItsColours)
    {
        // The left half red, the right half blue, at the canvas's 16:9.
        const uint32_t w = 320, h = 180;
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (uint32_t i = 0; i < w * h; ++i)
        {
            const bool left = i % w < w / 2;
            pixels[i * 4 + 0] = left ? 255 : 0;
            pixels[i * 4 + 2] = left ? 0 : 255;
            pixels[i * 4 + 3] = 255;
        }
        const DecodedPicture thumb = DecodePicture(EncodeThumbnail(pixels, w, h));
        ASSERT_TRUE(thumb.ok);
        EXPECT_EQ(thumb.width, 400u);
        EXPECT_EQ(thumb.height, 225u);
        const uint8_t* first = &thumb.rgba[0];
        const uint8_t* last = &thumb.rgba[thumb.rgba.size() - 4];
        EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    }

    TEST_F(CanvasEncodesTest, StandInsComeBackOnceInTheOrderTheyBegan)
    {
        CanvasEncodes encodes;
        EXPECT_FALSE(encodes.Start(Pixels(4, 4, 1), 4, 4, false, false).picture) << "nothing asked for";
        EXPECT_FALSE(encodes.Start(Pixels(4, 4, 1), 5, 4, true, true).picture) << "pixels of another size";

        const CanvasEncodes::StandIns a = encodes.Start(Pixels(8, 6, 1), 8, 6, true, true);
        const CanvasEncodes::StandIns b = encodes.Start(Pixels(8, 6, 2), 8, 6, true, false);
        const CanvasEncodes::StandIns c = encodes.Start(Pixels(8, 6, 3), 8, 6, false, true);
        ASSERT_TRUE(IsStandIn(a.picture) && IsStandIn(a.thumbnail) && IsStandIn(b.picture) && IsStandIn(c.thumbnail));
        EXPECT_FALSE(b.thumbnail);
        EXPECT_FALSE(c.picture);
        EXPECT_NE(a.picture, b.picture) << "every stand-in is its own";

        // The pixels show while they are encoded.
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t>* shown = encodes.PixelsOf(b.picture, w, h);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(*shown, Pixels(8, 6, 2));
        EXPECT_EQ(w, 8u);
        EXPECT_EQ(h, 6u);

        const std::vector<EncodedPicture> done = encodes.Take(true);
        ASSERT_EQ(done.size(), 4u);
        EXPECT_EQ(done[0].standIn, a.picture);
        EXPECT_EQ(done[1].standIn, a.thumbnail);
        EXPECT_EQ(done[2].standIn, b.picture);
        EXPECT_EQ(done[3].standIn, c.thumbnail);
        EXPECT_EQ(DecodePicture(done[2].bytes).rgba, Pixels(8, 6, 2));
        EXPECT_EQ(DecodePicture(done[3].bytes).width, 400u);
        EXPECT_EQ(encodes.running(), 0u);
        EXPECT_TRUE(encodes.Take(true).empty()) << "handed out once";
        EXPECT_EQ(encodes.PixelsOf(b.picture, w, h), nullptr);
    }

    TEST_F(CanvasEncodesTest, GoingAwayWaitsForTheJobs)
    {
        // Under the address sanitizer a job outliving its pixels would read freed memory.
        for (int i = 0; i < 4; ++i)
        {
            CanvasEncodes encodes;
            encodes.Start(Pixels(256, 144, uint8_t(i)), 256, 144, true, true);
        }
    }

} // namespace
