/*
 * Checks studio's ahead-of-time decoding of PNGs against pictures whose bytes are known. Test
 * pixels are encoded to PNG in memory, requested from a DecodeAhead, taken back and compared with
 * the source pixels or with a direct decode. The second test walks one DecodeAhead through a table
 * of requests and takes, then feeds it bad input and clears it. The fixture sets up the job system
 * around each test.
 */
#include "app/DecodeAhead.h"

#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace studio;
using studio::test::Pixels;

namespace
{
    // The encoder may hand its output over in pieces; appending at the end keeps them in order.
    // `user` must be the byte vector Picture passes.
    void AppendToVector(void* user, const void* bytes, size_t count)
    {
        auto& v = *static_cast<std::vector<uint8_t>*>(user);
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        v.insert(v.end(), b, b + count);
    }

    PngBytes Picture(uint32_t w, uint32_t h, uint8_t seed)
    {
        const std::vector<uint8_t> pixels = Pixels(w, h, seed);
        std::vector<uint8_t> png;
        EXPECT_TRUE(WritePngToCallback(pixels.data(), w, h, size_t(w) * 4, 4, &png, &AppendToVector));
        return MakePng(std::move(png));
    }

    class DecodeAheadTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // A job system left running by earlier code goes first, so the test runs on the one
            // created here.
            ShutdownJobSystem();
            CreateJobSystem(3);
        }
        // The DecodeAhead objects are locals of the test bodies, so they are destroyed before the
        // job system shuts down.
        void TearDown() override { ShutdownJobSystem(); }
    };

    TEST_F(DecodeAheadTest, PicturesComeBackInTheTexturesRowOrder)
    {
        const PngBytes a = Picture(5, 3, 7);
        const std::shared_ptr<const DecodedPicture> direct = std::make_shared<DecodedPicture>(DecodePicture(a));
        ASSERT_TRUE(direct->ok);
        EXPECT_EQ(direct->width, 5u);
        EXPECT_EQ(direct->height, 3u);
        // Back in the texture's row order, every byte as written.
        EXPECT_EQ(direct->rgba, Pixels(5, 3, 7));

        DecodeAhead ahead(3);
        ahead.Request(a);
        ahead.Request(a); // once
        EXPECT_EQ(ahead.held(), 1u);
        // Nothing waits between the request and this call, so Take itself has to deliver a
        // finished picture.
        std::shared_ptr<const DecodedPicture> got = ahead.Take(a);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->ok);
        EXPECT_EQ(got->rgba, direct->rgba);
        EXPECT_EQ(ahead.held(), 0u);
        EXPECT_FALSE(ahead.Take(a)) << "taken once";
    }

    TEST_F(DecodeAheadTest, TheOldestDropsAndBadPicturesFail)
    {
        struct Step
        {
            const char* name;
            char op; // r: request picture i, t: take picture i
            int picture;
            bool taken; // for t: a picture came back
            // Pictures held after the step, checked for requests and takes alike.
            size_t held;
        };
        std::vector<PngBytes> pictures;
        // Widths 16 to 20 and seeds 0 to 4 tell the pictures apart, so a take that returned the
        // wrong one would show.
        for (uint8_t i = 0; i < 5; ++i)
            pictures.push_back(Picture(16 + i, 9, i));
        const Step steps[] = {
            {"one", 'r', 0, false, 1},
            {"two", 'r', 1, false, 2},
            {"three", 'r', 2, false, 3},
            {"a fourth drops the first", 'r', 3, false, 3},
            {"the first is gone", 't', 0, false, 3},
            {"the second is there", 't', 1, true, 2},
            {"again", 'r', 4, false, 3},
            {"the newest", 't', 4, true, 2},
        };
        // With room for three, requesting 0, 1, 2 and 3 leaves 1, 2 and 3. Taking 0 finds nothing
        // and changes nothing, taking 1 leaves two, and 4 comes and goes, so 2 and 3 remain.
        DecodeAhead ahead(3);
        for (const Step& s : steps)
        {
            SCOPED_TRACE(s.name);
            if (s.op == 'r')
                ahead.Request(pictures[size_t(s.picture)]);
            else
            {
                std::shared_ptr<const DecodedPicture> got = ahead.Take(pictures[size_t(s.picture)]);
                EXPECT_EQ(bool(got), s.taken);
                if (got)
                {
                    EXPECT_TRUE(got->ok);
                    EXPECT_EQ(got->width, uint32_t(16 + s.picture));
                    // The third byte of the first pixel carries the seed, here the picture's
                    // index.
                    EXPECT_EQ(got->rgba[2], uint8_t(s.picture));
                }
            }
            EXPECT_EQ(ahead.held(), s.held);
        }
        // Bytes that are no PNG, a truncated PNG and nothing at all.
        const PngBytes good = pictures[0];
        const PngBytes cut = MakePng(std::vector<uint8_t>(good->begin(), good->begin() + long(good->size() / 2)));
        const std::string text = "not a picture";
        // Bytes that fail to decode still give a picture, with ok false and no pixels; a null
        // pointer gives no picture at all.
        for (const PngBytes& bad : {MakePng(std::vector<uint8_t>(text.begin(), text.end())), cut, PngBytes()})
        {
            ahead.Request(bad);
            std::shared_ptr<const DecodedPicture> got = ahead.Take(bad);
            if (!bad)
            {
                EXPECT_FALSE(got);
                continue;
            }
            ASSERT_TRUE(got);
            EXPECT_FALSE(got->ok);
            EXPECT_TRUE(got->rgba.empty());
        }
        ahead.Request(pictures[1]);
        ahead.Clear();
        EXPECT_EQ(ahead.held(), 0u);
    }

} // namespace
