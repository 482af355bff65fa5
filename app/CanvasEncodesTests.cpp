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

    // Gives each test a job system of its own. Objects local to a test body are destroyed before
    // TearDown, so destructors that wait on fences still have a running system to wait for.
    class CanvasEncodesTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Takes down a system left from earlier, so that every test starts from the same
            // setup.
            ShutdownJobSystem();
            CreateJobSystem(2);
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    // A round trip at small and odd sizes, plus two inputs EncodePixels must refuse.
    TEST_F(CanvasEncodesTest, PixelsComeBackAsWrittenAndBadSizesEncodeNothing)
    {
        struct Case
        {
            uint32_t w, h;
            size_t bytes; // 0: the picture's own size
            bool encodes;
        };
        // The last two are the refusals: a zero width, and 99 bytes where 5 x 5 x 4 needs 100, one
        // byte short.
        const Case cases[] = {{1, 1, 0, true}, {7, 3, 0, true}, {64, 36, 0, true}, {0, 5, 0, false}, {5, 5, 99, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            std::vector<uint8_t> pixels = Pixels(c.w, c.h, 9);
            if (c.bytes)
                pixels.resize(c.bytes);
            const PngBytes png = EncodePixels(pixels, c.w, c.h);
            ASSERT_EQ(png != nullptr, c.encodes);
            // A refused case ends here; there is nothing to decode.
            if (!png)
                continue;
            const DecodedPicture back = DecodePicture(png);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.width, c.w);
            EXPECT_EQ(back.height, c.h);
            // Exact equality is fair because PNG is lossless. It also shows that encoder and
            // decoder agree on the row order, as a flip on one side only would change the pixels.
            EXPECT_EQ(back.rgba, pixels);
        }
    }

    // Checks the fixed output size, and that channels keep their order and full range through the
    // float scaling.
    TEST_F(CanvasEncodesTest, TheThumbnailIsTheStripsSizeAndKeepsItsColours)
    {
        // The left half red, the right half blue, at the canvas's 16:9.
        const uint32_t w = 320, h = 180;
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (uint32_t i = 0; i < w * h; ++i)
        {
            // `i % w` is the column: 0 to 159 are red, 160 to 319 blue. Green is never written and
            // stays 0.
            const bool left = i % w < w / 2;
            pixels[i * 4 + 0] = left ? 255 : 0;
            pixels[i * 4 + 2] = left ? 0 : 255;
            pixels[i * 4 + 3] = 255;
        }
        const DecodedPicture thumb = DecodePicture(EncodeThumbnail(pixels, w, h));
        ASSERT_TRUE(thumb.ok);
        EXPECT_EQ(thumb.width, 400u);
        EXPECT_EQ(thumb.height, 225u);
        // The first and last pixels lie at opposite ends of their rows, far from the seam in the
        // middle, so the bilinear filter has no second colour to blend in and exact values can be
        // expected.
        const uint8_t* first = &thumb.rgba[0];
        const uint8_t* last = &thumb.rgba[thumb.rgba.size() - 4];
        EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    }

    // Holds EncodeFilledThumbnail to its shortcut: filling directly must match scaling a real
    // picture of that colour, byte for byte after decoding.
    TEST_F(CanvasEncodesTest, AOneColourThumbnailIsTheOneItsPictureWouldGive)
    {
        struct Case
        {
            uint8_t colour[4];
            uint32_t w, h;
        };
        // Covers shrinking, enlarging from a single pixel, a shape far from 16:9 with uneven
        // channels and partial alpha, and full transparency. A rounding slip, or alpha mixed into
        // the colours, would show in the third case.
        const Case cases[] = {{{255, 255, 255, 255}, 1280, 720},
                              {{255, 255, 255, 255}, 1, 1},
                              {{12, 200, 3, 128}, 333, 77},
                              {{0, 0, 0, 0}, 640, 360}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " alpha " + std::to_string(c.colour[3]));
            std::vector<uint8_t> pixels(size_t(c.w) * c.h * 4);
            // The index modulo 4 selects the channel, repeating the colour for each pixel.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = c.colour[i % 4];
            const DecodedPicture fromPicture = DecodePicture(EncodeThumbnail(pixels, c.w, c.h));
            const DecodedPicture filled = DecodePicture(EncodeFilledThumbnail(c.colour));
            ASSERT_TRUE(fromPicture.ok);
            ASSERT_TRUE(filled.ok);
            EXPECT_EQ(filled.width, fromPicture.width);
            EXPECT_EQ(filled.height, fromPicture.height);
            EXPECT_EQ(filled.rgba, fromPicture.rgba);
        }
    }

    // Take must give the same answer whether the started job fits, differs in size or colour, or
    // does not exist; only the place where the work is done may vary.
    TEST_F(CanvasEncodesTest, AFilledPictureIsTheEncodeOfItsPixelsWhateverWasStarted)
    {
        // What Take is asked for is what it gives: the started picture, or another one made then.
        struct Case
        {
            const char* name;
            bool started;
            uint8_t startColour[4];
            uint32_t startW, startH;
            uint8_t colour[4];
            uint32_t w, h;
        };
        // Just the first case can use the started job. The next two wait for it and discard it,
        // and the last two have no job at all, since Start with a 0 x 0 size schedules nothing.
        const Case cases[] = {
            {"as started", true, {255, 255, 255, 255}, 1280, 720, {255, 255, 255, 255}, 1280, 720},
            {"another size", true, {255, 255, 255, 255}, 1280, 720, {255, 255, 255, 255}, 640, 360},
            {"another colour", true, {255, 255, 255, 255}, 64, 36, {12, 200, 3, 128}, 64, 36},
            {"nothing started", false, {}, 0, 0, {0, 0, 0, 0}, 33, 7},
            {"an empty start", true, {255, 255, 255, 255}, 0, 0, {255, 255, 255, 255}, 1, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            FilledPicture filled;
            if (c.started)
                filled.Start(c.startColour, c.startW, c.startH);
            std::vector<uint8_t> pixels;
            const PngBytes png = filled.Take(c.colour, c.w, c.h, pixels);
            std::vector<uint8_t> expected(size_t(c.w) * c.h * 4);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = c.colour[i % 4];
            // The pixels handed out are checked as well as the PNG, because Take moves them from
            // the job to the caller.
            EXPECT_EQ(pixels, expected);
            const PngBytes reference = EncodePixels(expected, c.w, c.h);
            ASSERT_TRUE(png);
            ASSERT_TRUE(reference);
            // Compares the PNG files themselves, so the worker's encode has to be identical to a
            // direct one, not merely decode alike.
            EXPECT_EQ(*png, *reference);
            // Taken once: a second take makes it again, the same.
            std::vector<uint8_t> again;
            const PngBytes second = filled.Take(c.colour, c.w, c.h, again);
            ASSERT_TRUE(second);
            EXPECT_EQ(*second, *reference);
            EXPECT_EQ(again, expected);
        }
        // An empty size encodes nothing.
        FilledPicture empty;
        std::vector<uint8_t> none;
        // Nothing was started, so this goes through the path that encodes on the spot, where a
        // zero width leaves no pixels and EncodePixels returns null.
        EXPECT_FALSE(empty.Take({255, 255, 255, 255}, 0, 720, none));
        EXPECT_TRUE(none.empty());
    }

    // The second Start replaces a job that may still be running, and the end of each pass destroys
    // the object with another one possibly in flight. Both must wait before freeing.
    TEST_F(CanvasEncodesTest, AFilledPictureGoingAwayOrStartedAgainWaitsForItsJob)
    {
        // Under the address sanitizer a job outliving its pixels would write freed memory.
        for (int i = 0; i < 4; ++i)
        {
            FilledPicture filled;
            filled.Start({uint8_t(i), 0, 0, 255}, 256, 144);
            filled.Start({uint8_t(i), 1, 0, 255}, 128, 72);
        }
    }

    // Follows three jobs with different halves through one waiting Take.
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
        // All of them are empty, so this holds only because the comparison is by identity. Take's
        // pairing depends on it.
        EXPECT_NE(a.picture, b.picture) << "every stand-in is its own";

        // The pixels show while they are encoded.
        uint32_t w = 0, h = 0;
        // Works whether or not the job has already finished, as the job keeps its pixels until
        // Take removes it.
        const std::vector<uint8_t>* shown = encodes.PixelsOf(b.picture, w, h);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(*shown, Pixels(8, 6, 2));
        EXPECT_EQ(w, 8u);
        EXPECT_EQ(h, 6u);

        const std::vector<EncodedPicture> done = encodes.Take(true);
        ASSERT_EQ(done.size(), 4u);
        // Within a job the picture comes before its thumbnail; between jobs the starting order
        // decides.
        EXPECT_EQ(done[0].standIn, a.picture);
        EXPECT_EQ(done[1].standIn, a.thumbnail);
        EXPECT_EQ(done[2].standIn, b.picture);
        EXPECT_EQ(done[3].standIn, c.thumbnail);
        EXPECT_EQ(DecodePicture(done[2].bytes).rgba, Pixels(8, 6, 2));
        EXPECT_EQ(DecodePicture(done[3].bytes).width, 400u);
        // running() counts the jobs not yet taken, finished ones included, so it reaches 0 through
        // Take and not by time passing.
        EXPECT_EQ(encodes.running(), 0u);
        EXPECT_TRUE(encodes.Take(true).empty()) << "handed out once";
        // The job is gone, and its pixels with it.
        EXPECT_EQ(encodes.PixelsOf(b.picture, w, h), nullptr);
    }

    // Walks one awaited job from its first request to its result, with an ordinary job queued
    // behind it.
    TEST_F(CanvasEncodesTest, AStandInAwaitingItsPixelsEncodesOnceTheyArrive)
    {
        // What the pixels a read-back brings do to the stand-ins asked for before it arrived.
        struct Case
        {
            const char* name;
            size_t bytes; // 0: none came (Fail)
            bool encodes;
        };
        // The job is 8 x 6, so it needs 192 bytes. The second case brings 120, which the encodes
        // refuse on the worker; the third goes through Fail.
        const Case cases[] = {{"the picture's pixels", 8 * 6 * 4, true},
                              {"pixels of another size", 5 * 6 * 4, false},
                              {"no pixels", 0, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CanvasEncodes encodes;
            // The undo snapshot and the strip's thumbnail of the same bake: one job.
            const CanvasEncodes::StandIns picture = encodes.StartAwaiting(7, 8, 6, true, false);
            // Same source and size while still awaiting, so this adds a thumbnail to the first job
            // instead of starting a second one.
            const CanvasEncodes::StandIns thumbnail = encodes.StartAwaiting(7, 8, 6, false, true);
            const CanvasEncodes::StandIns again = encodes.StartAwaiting(7, 8, 6, true, false);
            ASSERT_TRUE(IsStandIn(picture.picture) && IsStandIn(thumbnail.thumbnail));
            EXPECT_FALSE(picture.thumbnail) << "only what was asked for";
            EXPECT_EQ(again.picture, picture.picture) << "the same pixels are one picture";
            // Three requests, one job.
            EXPECT_EQ(encodes.running(), 1u);
            // A commit after it, of pixels at hand, waits behind it.
            const CanvasEncodes::StandIns later = encodes.Start(Pixels(8, 6, 4), 8, 6, true, false);
            EXPECT_TRUE(encodes.Awaits(picture.picture));
            EXPECT_TRUE(encodes.Awaits(thumbnail.thumbnail));
            // It was scheduled at once, so it waits for no pixels, even though Take(false) will
            // hold it back behind the awaited job.
            EXPECT_FALSE(encodes.Awaits(later.picture));
            uint32_t w = 0, h = 0;
            EXPECT_EQ(encodes.PixelsOf(picture.picture, w, h), nullptr) << "nothing to show yet";
            EXPECT_TRUE(encodes.Take(false).empty()) << "nothing overtakes the awaited job";

            encodes.Supply(99, Pixels(8, 6, 1)); // another source: ignored
            EXPECT_TRUE(encodes.Awaits(picture.picture));
            if (c.bytes)
            {
                std::vector<uint8_t> pixels = Pixels(8, 6, 3);
                pixels.resize(c.bytes);
                encodes.Supply(7, std::move(pixels));
            }
            else
                encodes.Fail(7);
            // Awaits turns false as soon as pixels or a failure arrive, before any encode has
            // ended.
            EXPECT_FALSE(encodes.Awaits(picture.picture));
            const std::vector<EncodedPicture> done = encodes.Take(true);
            // Two entries from the shared job and one from the later job. Failed ones are listed
            // too, with null bytes.
            ASSERT_EQ(done.size(), 3u);
            EXPECT_EQ(done[0].standIn, picture.picture);
            EXPECT_EQ(done[1].standIn, thumbnail.thumbnail);
            EXPECT_EQ(done[2].standIn, later.picture);
            EXPECT_EQ(done[0].bytes != nullptr, c.encodes);
            EXPECT_EQ(done[1].bytes != nullptr, c.encodes);
            if (c.encodes)
            {
                EXPECT_EQ(DecodePicture(done[0].bytes).rgba, Pixels(8, 6, 3));
                EXPECT_EQ(DecodePicture(done[1].bytes).width, 400u);
            }
            // Checked in every case: a failure in front must not affect the job behind it.
            EXPECT_EQ(DecodePicture(done[2].bytes).rgba, Pixels(8, 6, 4));
        }
    }

    // An awaited job was never scheduled, so there is no work to wait for and its results are
    // still null when Take collects them.
    TEST_F(CanvasEncodesTest, AWaitedTakeHandsBackAnAwaitedJobAsFailed)
    {
        // A caller that takes with wait before the pixels came gets no picture, never a hang.
        CanvasEncodes encodes;
        const CanvasEncodes::StandIns s = encodes.StartAwaiting(1, 4, 4, true, true);
        const std::vector<EncodedPicture> done = encodes.Take(true);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_EQ(done[0].standIn, s.picture);
        EXPECT_FALSE(done[0].bytes);
        EXPECT_FALSE(done[1].bytes);
        EXPECT_EQ(encodes.running(), 0u);
        // Take removed the job, so Supply finds no matching source and the pixels are dropped
        // without starting anything.
        encodes.Supply(1, Pixels(4, 4, 1)); // too late: nothing waits for it
        EXPECT_TRUE(encodes.Take(true).empty());
    }

    // No Take is called, so the destructor alone has to wait for the encodes.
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
