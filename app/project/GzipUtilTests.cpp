/*
 * Tests the block format from both ends: round trips, blocks damaged in one chosen way each, and
 * blocks joined from pieces. Most cases build a good block with Block, change it by hand or with
 * SetPrefix, and compare the error that DecompressBlock returns. Two tests also run zlib's inflate
 * directly on the bytes after the prefix, so a mistake shared by the writer and the reader would
 * still show.
 */
#include "app/project/GzipUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

using namespace studio;

namespace
{
    std::vector<uint8_t> Bytes(const std::string& s)
    {
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    // Uses EXPECT rather than ASSERT because ASSERT returns without a value and so needs a void
    // function.
    std::vector<uint8_t> Block(const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> block;
        EXPECT_EQ(CompressBlock(data.data(), data.size(), block), BlockError::None);
        return block;
    }

    // Overwrites the length and leaves the stream alone. The block must hold at least 4 bytes;
    // 0x80000000 is written as 00 00 00 80.
    void SetPrefix(std::vector<uint8_t>& block, uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            block[i] = uint8_t(n >> (8 * i));
    }

    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::vector<uint8_t> Noise(size_t n, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = uint8_t(rng());
        return v;
    }
} // namespace

TEST(GzipUtil, RoundTripsAndPrefixesTheUncompressedLength)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        Bytes("a"),
        Bytes(std::string(100000, 'x')), // compresses far below its length
        Noise(70000, 1),                 // does not compress: more than one output step
    };
    for (const auto& data : cases)
    {
        // Level 0 stores the data, so the block is larger than its input. At the other levels the
        // run of x shrinks so far that DecompressBlock has to enlarge its buffer repeatedly.
        for (int level : {0, 1, 6, 9})
        {
            std::vector<uint8_t> block;
            ASSERT_EQ(CompressBlock(data.data(), data.size(), block, level), BlockError::None);
            // 18 is the 10-byte gzip header plus the 8-byte trailer.
            ASSERT_GE(block.size(), 4u + 18u); // prefix, gzip header and trailer
            uint32_t prefix;
            std::memcpy(&prefix, block.data(), 4);
            EXPECT_EQ(prefix, data.size());
            EXPECT_EQ(block[4], 0x1F);
            EXPECT_EQ(block[5], 0x8B);
            std::vector<uint8_t> back;
            ASSERT_EQ(DecompressBlock(block.data(), block.size(), back), BlockError::None) << data.size();
            EXPECT_EQ(back, data);
        }
    }
}

TEST(GzipUtil, EmptyDataIsFourZeroBytesAndAnEmptyStream)
{
    std::vector<uint8_t> block = Block({});
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), std::vector<uint8_t>(4, 0));
    // An independent inflate of the stream part finds no data.
    z_stream z{};
    // 31 is 15 + 16, the gzip-only window setting that the block code uses too.
    ASSERT_EQ(inflateInit2(&z, 31), Z_OK);
    uint8_t out[8];
    z.next_in = block.data() + 4;
    z.avail_in = uInt(block.size() - 4);
    z.next_out = out;
    z.avail_out = sizeof(out);
    // Z_STREAM_END also confirms the trailer, as inflate checks the CRC and length before
    // returning it.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, 0u);
    inflateEnd(&z);
}

TEST(GzipUtil, RejectsEveryBlockThatDoesNotHoldExactlyItsPrefix)
{
    const std::vector<uint8_t> data = Bytes("the quick brown fox jumps over the lazy dog, twice: the quick brown fox");
    const std::vector<uint8_t> good = Block(data);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
        BlockError expected;
        size_t limit = kDefaultBlockLimit;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}, BlockError::TooShort});
    cases.push_back({"three bytes", {1, 0, 0}, BlockError::TooShort});
    {
        auto b = good;
        // The top bit alone makes the signed prefix -2^31. The stream is intact, so the sign check
        // must be what refuses it.
        SetPrefix(b, 0x80000000u);
        cases.push_back({"negative prefix", b, BlockError::NegativeLength});
    }
    {
        auto b = good;
        SetPrefix(b, uint32_t(data.size()) + 1);
        cases.push_back({"prefix one above the data (was a zero tail)", b, BlockError::LengthMismatch});
    }
    {
        auto b = good;
        // Needs its own limit: the default of 2^30 would refuse this prefix as TooLarge before any
        // inflating.
        SetPrefix(b, 0x7FFFFFFFu);
        cases.push_back(
            {"prefix far above the data, within the limit", b, BlockError::LengthMismatch, size_t(INT32_MAX)});
    }
    {
        auto b = good;
        // The reader's one spare byte takes the last byte of data, so the count comes out one
        // above the prefix.
        SetPrefix(b, uint32_t(data.size()) - 1);
        cases.push_back({"prefix one below the data", b, BlockError::LengthMismatch});
    }
    // One below the real length, the nearest limit that must refuse; a limit equal to the length
    // is accepted.
    cases.push_back({"prefix above the limit", good, BlockError::TooLarge, data.size() - 1});
    cases.push_back({"prefix only", std::vector<uint8_t>(good.begin(), good.begin() + 4), BlockError::Truncated});
    // The cuts fall after one stream byte, after the whole header (4 + 10 = 14), in the middle,
    // inside the trailer's CRC and just before its last length byte. With `size - 1` the data is
    // complete, yet the block must still fail.
    for (size_t cut : {size_t(5), size_t(14), good.size() / 2, good.size() - 5, good.size() - 1})
        cases.push_back(
            {"stream cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut), BlockError::Truncated});
    {
        auto b = good;
        b[4] = 'P';
        cases.push_back({"no gzip magic", b, BlockError::NotGzip});
    }
    {
        auto b = good;
        // The trailer's last 8 bytes are CRC then length, so the CRC covers size - 8 to size - 5
        // and this is its third byte.
        b[b.size() - 6] ^= 0x55; // the CRC in the trailer
        cases.push_back({"damaged CRC", b, BlockError::NotGzip});
    }
    {
        auto b = good;
        b.push_back(0);
        cases.push_back({"a byte after the stream", b, BlockError::TrailingBytes});
    }
    {
        auto b = good;
        // Copies from `good`, since inserting a vector's own range into itself is not allowed.
        b.insert(b.end(), good.begin() + 4, good.end());
        cases.push_back({"a second gzip member", b, BlockError::TrailingBytes});
    }
    for (const Case& c : cases)
    {
        // Holds a value beforehand, so the emptiness check below proves that the error path
        // cleared it.
        std::vector<uint8_t> out = {42};
        EXPECT_EQ(DecompressBlock(c.block.data(), c.block.size(), out, c.limit), c.expected) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(GzipUtil, ALyingPrefixDoesNotReserveItsLength)
{
    // 1 GiB announced over a few bytes of stream: the read fails without asking for the
    // announced memory first (the address sanitizer build would report an allocation that
    // large as an out-of-memory failure).
    auto b = Block(Bytes("tiny"));
    // Equal to the default limit, which is inclusive, so the prefix passes the TooLarge check and
    // the stream itself has to expose it.
    SetPrefix(b, 1u << 30);
    std::vector<uint8_t> out;
    EXPECT_EQ(DecompressBlock(b.data(), b.size(), out), BlockError::LengthMismatch);
    // Clearing a vector keeps its capacity, so after the failure this still shows how much was
    // reserved. The small block starts with 4096 bytes.
    EXPECT_LT(out.capacity(), size_t(1) << 20);
}

// Pieces compressed apart join into one block of their concatenation, which the reader takes
// like any other: empty pieces, one piece, many, pieces of incompressible data.
TEST(GzipUtil, PiecesCompressedApartJoinIntoOneBlock)
{
    const std::vector<uint8_t> text = Bytes(std::string(200000, 'a') + "the middle" + std::string(70000, 'b'));
    const std::vector<uint8_t> noise = Noise(150000, 7);
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> pieces;
    } cases[] = {
        {"one piece", {text}},
        {"one empty piece", {{}}},
        {"empty pieces around data", {{}, text, {}, {}}},
        {"many small pieces", {Bytes("{"), Bytes("\"a\":1"), Bytes(","), Bytes("\"b\":2"), Bytes("}")}},
        {"noise and text", {noise, text, noise}},
        {"a last piece that is empty", {text, noise, {}}},
    };
    for (const Case& c : cases)
    {
        std::vector<DeflatedPiece> pieces(c.pieces.size());
        std::vector<uint8_t> whole;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            // The flag is true for the last index only, even when that piece is empty: it still
            // has to end the stream.
            ASSERT_EQ(DeflatePiece(c.pieces[i].data(), c.pieces[i].size(), i + 1 == c.pieces.size(), pieces[i]),
                      BlockError::None)
                << c.name;
            whole.insert(whole.end(), c.pieces[i].begin(), c.pieces[i].end());
        }
        std::vector<uint8_t> block, back;
        ASSERT_EQ(JoinPieces(pieces, block), BlockError::None) << c.name;
        ASSERT_EQ(DecompressBlock(block.data(), block.size(), back), BlockError::None) << c.name;
        EXPECT_EQ(back, whole) << c.name;
        // Anything gzip reads, the stream is: one member, CRC and length in its trailer.
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
        // One byte more than needed gives inflate a real buffer when the data is empty, and room
        // to show extra output.
        std::vector<uint8_t> out(whole.size() + 1);
        z.next_in = block.data() + 4;
        z.avail_in = uInt(block.size() - 4);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << c.name;
        // No input left means that nothing follows the trailer.
        EXPECT_EQ(z.avail_in, 0u) << c.name;
        inflateEnd(&z);
    }
    // Without its last piece the stream never ends: the reader refuses it.
    std::vector<DeflatedPiece> open(1);
    ASSERT_EQ(DeflatePiece(text.data(), text.size(), false, open[0]), BlockError::None);
    std::vector<uint8_t> block, back;
    ASSERT_EQ(JoinPieces(open, block), BlockError::None);
    // The reader takes the trailer bytes for more deflate data, so the exact error depends on
    // their values; the test asks only for a failure.
    EXPECT_NE(DecompressBlock(block.data(), block.size(), back), BlockError::None);
    EXPECT_TRUE(back.empty());
}
