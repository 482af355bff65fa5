/*
 * Checks the decoder against streams that zlib's own deflate makes during the test. Compress
 * builds a gzip, zlib or raw body and Decode feeds it back in pieces of a chosen size, so the same
 * data crosses piece borders at different places. The cases cover round trips, damaged or overlong
 * input, the decoded limit, and the mapping from field value to coding.
 */
#include "platform/net/ContentDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace
{
    // The caller picks the wrapper through `windowBits`: 31 gives gzip, 15 zlib and -15 raw
    // deflate. The buffer is sized by deflateBound, so one deflate call with Z_FINISH can write
    // the whole stream.
    std::string Compress(const std::string& data, int windowBits)
    {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, data.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    // Decodes in pieces of `step` bytes; empty optional on failure.
    bool Decode(net::ContentCoding coding, const std::string& in, size_t step, std::string& out)
    {
        // Output is appended to `out`, so whatever was decoded before a failure stays there.
        // `step` must be above 0, or the loop would not advance.
        net::ContentDecoder d(coding,
                              [&](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); });
        for (size_t at = 0; at < in.size(); at += step)
            if (!d.Write(reinterpret_cast<const uint8_t*>(in.data()) + at, std::min(step, in.size() - at)))
                return false;
        return d.Finish();
    }
} // namespace

TEST(ContentDecoder, InflatesEveryCodingInAnyPieces)
{
    // The text is 31994 bytes long, more than one 16 KiB output block, so inflating it in one
    // piece takes several rounds.
    std::string plain;
    for (int i = 0; i < 5000; ++i)
        plain += std::to_string(i * 37) + ",";
    struct
    {
        net::ContentCoding coding;
        int windowBits;
    } cases[] = {{net::ContentCoding::Gzip, 31}, {net::ContentCoding::Deflate, 15}, {net::ContentCoding::Deflate, -15}};
    // Step 1 splits the two header bytes of a deflate body, which exercises the held-back byte;
    // step 1 << 20 passes the whole body in one Write.
    for (const auto& c : cases)
        for (size_t step : {size_t(1), size_t(2), size_t(100), size_t(1) << 20})
        {
            SCOPED_TRACE(std::to_string(c.windowBits) + " step " + std::to_string(step));
            std::string out;
            ASSERT_TRUE(Decode(c.coding, Compress(plain, c.windowBits), step, out));
            EXPECT_EQ(out, plain);
        }
}

TEST(ContentDecoder, CorruptTruncatedAndTrailingDataFail)
{
    std::string gz = Compress("hello hello hello", 31);
    std::string out;
    EXPECT_FALSE(Decode(net::ContentCoding::Gzip, "not gzip at all", 4, out));
    // The cut falls inside the 8-byte gzip trailer, so the text itself inflates and only Finish
    // notices the missing end.
    EXPECT_FALSE(Decode(net::ContentCoding::Gzip, gz.substr(0, gz.size() - 3), 4, out));
    // The whole stream fits in one step of 100, so the extra byte arrives in the same Write as the
    // end of the stream.
    EXPECT_FALSE(Decode(net::ContentCoding::Gzip, gz + "x", 100, out));
    // The failed runs above may have left partial output behind.
    out.clear();
    EXPECT_TRUE(Decode(net::ContentCoding::Gzip, "", 1, out));
    EXPECT_EQ(out, "");
}

TEST(ContentDecoder, StopsBeforeTheDecodedLimit)
{
    const std::string plain(100000, 'z');
    const std::string gzip = Compress(plain, 15 + 16);
    struct Case
    {
        // The decoder checks whole blocks of 16384 bytes. At limit 99999 six blocks (98304) pass
        // and the last 1696 bytes are refused; at 16384 one block passes; at 0 none does.
        uint64_t limit;
        bool whole;
    } const cases[] = {{100000, true}, {99999, false}, {16384, false}, {0, false}};
    for (const Case& c : cases)
    {
        std::string out;
        net::ContentDecoder d(
            net::ContentCoding::Gzip,
            [&](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, c.limit);
        const bool written = d.Write(reinterpret_cast<const uint8_t*>(gzip.data()), gzip.size());
        // Finish is asked only if Write succeeded; a limit equal to the decoded size must not
        // count as exceeded.
        EXPECT_EQ(written && d.Finish(), c.whole) << c.limit;
        EXPECT_EQ(d.TooLarge(), !c.whole) << c.limit;
        EXPECT_LE(out.size(), c.limit) << c.limit;
        if (c.whole)
        {
            EXPECT_EQ(out, plain);
        }
    }
}

TEST(ContentDecoder, NamesTheCodingsItKnows)
{
    EXPECT_EQ(net::ContentCodingOf(" GZIP "), net::ContentCoding::Gzip);
    EXPECT_EQ(net::ContentCodingOf("x-gzip"), net::ContentCoding::Gzip);
    EXPECT_EQ(net::ContentCodingOf("deflate"), net::ContentCoding::Deflate);
    EXPECT_EQ(net::ContentCodingOf(""), net::ContentCoding::Identity);
    EXPECT_EQ(net::ContentCodingOf("br"), net::ContentCoding::Other);
    std::string out;
    EXPECT_TRUE(Decode(net::ContentCoding::Other, "raw", 1, out));
    EXPECT_EQ(out, "raw");
}
