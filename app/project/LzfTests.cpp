/*
 * Tests the LZF compressor against the reference library in both directions, against hand-written
 * blocks with known damage, and by walking the items of its own output. The helpers build inputs
 * and wrap both compressors, so that the tests can compare whole byte vectors. Outputs of the raw
 * forms carry guard bytes of a known value past the allowed length, which would show a write
 * beyond it.
 */
#include "app/project/Lzf.h"

#include <gtest/gtest.h>
#include <lzf.h>

#include <cstring>
#include <random>

namespace studio
{
    namespace
    {
        using Bytes = std::vector<uint8_t>;

        Bytes Repeat(uint8_t value, size_t count)
        {
            return Bytes(count, value);
        }

        Bytes Noise(size_t count, uint32_t seed)
        {
            // The standard fixes the sequence mt19937 gives for a seed, so a failing case fails
            // again with the same bytes.
            std::mt19937 random(seed);
            Bytes out(count);
            for (uint8_t& b : out)
                b = uint8_t(random());
            return out;
        }

        Bytes Text(const char* text)
        {
            return Bytes(text, text + std::strlen(text));
        }

        // Rows of a drawn frame: flat background with a few strokes of other colours, as the
        // studio's pictures are.
        Bytes FrameRows(size_t width, size_t height)
        {
            Bytes out(width * height * 4);
            for (size_t y = 0; y < height; ++y)
                for (size_t x = 0; x < width; ++x)
                {
                    uint8_t* p = &out[(y * width + x) * 4];
                    // The second byte of a stroke pixel changes with y % 7, so strokes repeat less
                    // neatly than the background, which is the same four bytes throughout.
                    const bool stroke = (x + 2 * y) % 97 < 6 || (x * x + y) % 613 < 9;
                    p[0] = stroke ? 20 : 250;
                    p[1] = stroke ? uint8_t(40 + y % 7) : 248;
                    p[2] = stroke ? 200 : 240;
                    p[3] = 255;
                }
            return out;
        }

        Bytes Ours(const Bytes& data)
        {
            return LzfCompressor::Compress(data.data(), data.size());
        }

        Bytes Theirs(const Bytes& data)
        {
            // lzf_compress returns 0 when it gives no block, so an empty result here means that
            // the library declined the input.
            Bytes out(data.size() * 2 + 16);
            const unsigned length = lzf_compress(data.data(), unsigned(data.size()), out.data(), unsigned(out.size()));
            out.resize(length);
            return out;
        }

        Bytes TheirDecompression(const Bytes& block, size_t expected)
        {
            // The guard bytes past the expected length must stay as they are.
            Bytes out(expected + 8, 0xA5);
            // The library is told of only the expected bytes, not of the guard. It returns 0 on an
            // error, which leaves an empty vector that fails the caller's comparison.
            const unsigned length =
                lzf_decompress(block.data(), unsigned(block.size()), out.data(), unsigned(expected));
            EXPECT_TRUE(std::all_of(out.begin() + expected, out.end(), [](uint8_t b) { return b == 0xA5; }));
            out.resize(length);
            return out;
        }
    } // namespace

    TEST(Lzf, BlocksAgreeWithTheReferenceLibraryBothWays)
    {
        struct Case
        {
            const char* name;
            Bytes data;
        };
        Bytes abab;
        for (int i = 0; i < 500; ++i)
            abab.push_back(uint8_t(i % 2 ? 'b' : 'a'));
        Bytes window; // a repeat just inside the 8 KiB window, and one just past it
        const Bytes chunk = Noise(300, 7);
        window = chunk;
        // The gap fills the first chunk up to 8192 bytes, so the second copy starts exactly 8192
        // after the first, the farthest a reference reaches. One more byte puts the third copy at
        // 8493, out of reach of the first but only 301 after the second.
        const Bytes gap = Noise(8192 - 300, 8);
        window.insert(window.end(), gap.begin(), gap.end());
        window.insert(window.end(), chunk.begin(), chunk.end());
        window.insert(window.end(), gap.begin(), gap.begin() + 1);
        window.insert(window.end(), chunk.begin(), chunk.end());
        // The short cases sit on the edges of the format: 32 literals fill one run and 33 need a
        // second. Five equal bytes still give no reference in our blocks, since the first usable
        // repeat is at position 2, where 2 + 4 < 5 fails.
        const Case cases[] = {
            {"one byte", Bytes{0x42}},
            {"two bytes", Bytes{0x42, 0x43}},
            {"three equal bytes", Repeat(9, 3)},
            {"five equal bytes", Repeat(9, 5)},
            {"32 literals", Noise(32, 1)},
            {"33 literals", Noise(33, 2)},
            {"incompressible", Noise(100000, 3)},
            {"1000 equal bytes", Repeat(0, 1000)},
            {"highly repetitive", Repeat(0xFF, 200000)},
            {"overlapping pairs", abab},
            {"text", Text("the quick brown fox jumps over the lazy dog; the quick brown fox jumps again and again")},
            {"window edges", window},
            {"frame rows", FrameRows(320, 120)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Bytes ours = Ours(c.data);
            // The worst case is all literals: 33 bytes become runs of 32 and 1 with a control byte
            // each, 35 in all, and 33 + 33 / 32 + 1 is 35.
            EXPECT_LE(ours.size(), c.data.size() + c.data.size() / 32 + 1);
            EXPECT_EQ(c.data, TheirDecompression(ours, c.data.size()));
            Bytes back;
            ASSERT_EQ(LzfStatus::Ok, LzfCompressor::Decompress(ours.data(), ours.size(), back));
            EXPECT_EQ(c.data, back);

            const Bytes theirs = Theirs(c.data);
            if (c.data.size() >= 2) // the reference refuses shorter inputs
            {
                ASSERT_FALSE(theirs.empty());
                ASSERT_EQ(LzfStatus::Ok, LzfCompressor::Decompress(theirs.data(), theirs.size(), back));
                EXPECT_EQ(c.data, back);
            }
        }
    }

    TEST(Lzf, EqualBytesGiveShortLiteralsAndLongReferences)
    {
        // Nothing can refer to the first byte (a table slot of 0 is empty), nor match the last
        // two: a few literals at the ends, back references of at most 264 bytes between them.
        const Bytes block = Ours(Repeat(7, 1000));
        // This walk decodes the items with its own arithmetic, so a mistake shared by the
        // compressor and the decompressor would still show.
        size_t at = 0, produced = 0, literals = 0, references = 0;
        while (at < block.size())
        {
            const unsigned c = block[at++];
            if (c < 32)
            {
                EXPECT_TRUE(references == 0 || at + c + 1 == block.size()) << "literals only at the ends";
                literals += c + 1;
                produced += c + 1;
                at += c + 1;
                continue;
            }
            size_t length = c >> 5;
            if (length == 7)
                length += block[at++];
            ++at; // the distance byte
            length += 2;
            EXPECT_LE(length, lzf::kMaxMatch);
            produced += length;
            ++references;
        }
        // Positions 0 and 1 go out as literals. Three matches of 264 run from 2 to 794, the last
        // one takes 204 bytes up to 998, and the final two bytes are literals again.
        EXPECT_EQ(1000u, produced);
        EXPECT_LE(literals, 4u);
        EXPECT_EQ(4u, references); // 3 x 264 and the rest
    }

    TEST(Lzf, EmptyInputsAndBlocks)
    {
        EXPECT_TRUE(LzfCompressor::Compress(nullptr, 0).empty());
        // The old contents must go even though an empty block is a success.
        Bytes out{1, 2, 3};
        EXPECT_EQ(LzfStatus::Ok, LzfCompressor::Decompress(nullptr, 0, out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ((Bytes{0, 0x42}), Ours(Bytes{0x42}));
    }

    TEST(Lzf, BlockMuchLargerThanTwiceItsLengthDecompressesWhole)
    {
        const Bytes data = Repeat(3, 100000);
        const Bytes block = Ours(data);
        ASSERT_LT(block.size() * 2, data.size());
        Bytes out;
        ASSERT_EQ(LzfStatus::Ok, LzfCompressor::Decompress(block.data(), block.size(), out));
        EXPECT_EQ(data, out);
    }

    TEST(Lzf, DamagedBlocksFailWithoutWritingPastTheOutput)
    {
        struct Case
        {
            const char* name;
            Bytes block;
            LzfStatus expected;
        };
        // In the Corrupt cases the stored distance plus one passes what is written: 0x20, 1 means
        // 2 back after 1 byte, 0x20, 0 means 1 back after none, and 0x3F, 0xFF means 8192 back
        // after 2. The good block writes "ab", then copies 3 bytes from 2 back.
        const Case cases[] = {
            {"literal run cut short", Bytes{4, 'a', 'b'}, LzfStatus::Truncated},
            {"reference without its distance", Bytes{0, 'a', 0x20}, LzfStatus::Truncated},
            {"long reference without its length byte", Bytes{0, 'a', 0xE0}, LzfStatus::Truncated},
            {"long reference without its distance", Bytes{0, 'a', 0xE0, 5}, LzfStatus::Truncated},
            {"reference before the start", Bytes{0, 'a', 0x20, 1}, LzfStatus::Corrupt},
            {"reference as the first item", Bytes{0x20, 0}, LzfStatus::Corrupt},
            {"far reference", Bytes{1, 'a', 'b', 0x3F, 0xFF}, LzfStatus::Corrupt},
            {"good block", Bytes{1, 'a', 'b', 0x20, 1}, LzfStatus::Ok},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Bytes out;
            EXPECT_EQ(c.expected, LzfCompressor::Decompress(c.block.data(), c.block.size(), out));
            if (c.expected != LzfStatus::Ok)
                EXPECT_TRUE(out.empty());
            else
                EXPECT_EQ(Text("ababa"), out);
            // The raw form into a buffer with guard bytes behind it.
            Bytes buffer(16 + 8, 0x5A);
            // Sixteen bytes are more than these blocks write before they end or fail, so the raw
            // form reports the same status as the growing one instead of OutputTooSmall.
            const LzfResult raw = LzfCompressor::DecompressRaw(c.block.data(), c.block.size(), buffer.data(), 16);
            EXPECT_EQ(c.expected, raw.status);
            EXPECT_TRUE(std::all_of(buffer.begin() + 16, buffer.end(), [](uint8_t b) { return b == 0x5A; }));
        }
    }

    TEST(Lzf, RawFormsReportAnOutputTooSmall)
    {
        const Bytes data = Text("abcabcabcabcabcabcabcabc-and-some-more");
        const Bytes block = Ours(data);
        for (size_t capacity = 0; capacity < block.size(); ++capacity)
        {
            Bytes buffer(capacity + 4, 0x5A);
            EXPECT_EQ(LzfStatus::OutputTooSmall,
                      LzfCompressor::CompressRaw(data.data(), data.size(), buffer.data(), capacity).status)
                << capacity;
            EXPECT_TRUE(std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == 0x5A; }));
        }
        for (size_t capacity = 0; capacity < data.size(); ++capacity)
        {
            Bytes buffer(capacity + 4, 0x5A);
            EXPECT_EQ(LzfStatus::OutputTooSmall,
                      LzfCompressor::DecompressRaw(block.data(), block.size(), buffer.data(), capacity).status)
                << capacity;
            EXPECT_TRUE(std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == 0x5A; }));
        }
    }

    TEST(Lzf, GrowingFormStopsAtItsLimit)
    {
        const Bytes block = Ours(Repeat(1, 5000));
        Bytes out;
        // The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999, in the measuring pass,
        // before out is resized.
        EXPECT_EQ(LzfStatus::TooLarge, LzfCompressor::Decompress(block.data(), block.size(), out, 4999));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(LzfStatus::Ok, LzfCompressor::Decompress(block.data(), block.size(), out, 5000));
        EXPECT_EQ(5000u, out.size());
    }

    TEST(Lzf, TextFormsKeepEveryByte)
    {
        // The length is given because the text holds zero bytes, and the plain constructor would
        // stop at the first. It counts the 25 bytes spelled out and the literal's closing zero, so
        // the text also ends in a zero that must survive.
        std::string text("caf\xC3\xA9 \xFF\x00\x01 caf\xC3\xA9 \xFF\x00\x01 caf\xC3\xA9", 26);
        const std::string block = LzfCompressor::CompressText(text);
        std::string back;
        ASSERT_EQ(LzfStatus::Ok, LzfCompressor::DecompressText(block, back));
        EXPECT_EQ(text, back);
    }
} // namespace studio
