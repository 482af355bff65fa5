#include "platform/media/WebmReader.h"

#include <gtest/gtest.h>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cstring>
#include <string>
#include <vector>

using namespace media;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // EBML: an element is its id's bytes, an 8-byte size and the payload.
    Bytes Element(uint32_t id, const Bytes& payload)
    {
        Bytes out;
        for (int shift = 24; shift >= 0; shift -= 8)
            if ((id >> shift) != 0 || shift == 0)
                out.push_back(uint8_t(id >> shift));
        out.push_back(0x01);
        for (int shift = 48; shift >= 0; shift -= 8)
            out.push_back(uint8_t(uint64_t(payload.size()) >> shift));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    Bytes Uint(uint32_t id, uint64_t v)
    {
        Bytes p;
        for (int shift = 56; shift >= 0; shift -= 8)
            p.push_back(uint8_t(v >> shift));
        return Element(id, p);
    }
    Bytes Text(uint32_t id, const std::string& s)
    {
        return Element(id, Bytes(s.begin(), s.end()));
    }
    Bytes Cat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // A block's own header: track number (1-byte vint), 16-bit time, flags.
    Bytes BlockHeader(uint8_t track, int16_t time, uint8_t flags)
    {
        return Bytes{uint8_t(0x80 | track), uint8_t(uint16_t(time) >> 8), uint8_t(time & 0xFF), flags};
    }

    // Three VP8 pictures of 16 x 16, each a key picture (so any one decodes alone).
    std::vector<Bytes> EncodeVp8(int count)
    {
        vpx_codec_enc_cfg_t cfg;
        vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
        cfg.g_w = 16;
        cfg.g_h = 16;
        cfg.g_timebase = {1, 30};
        vpx_codec_ctx_t codec;
        EXPECT_EQ(vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0), VPX_CODEC_OK);
        vpx_image_t img;
        vpx_img_alloc(&img, VPX_IMG_FMT_I420, 16, 16, 1);
        std::vector<Bytes> frames;
        for (int i = 0; i < count; ++i)
        {
            std::memset(img.planes[0], 40 + 60 * i, size_t(img.stride[0]) * 16);
            std::memset(img.planes[1], 128, size_t(img.stride[1]) * 8);
            std::memset(img.planes[2], 128, size_t(img.stride[2]) * 8);
            EXPECT_EQ(vpx_codec_encode(&codec, &img, i, 1, VPX_EFLAG_FORCE_KF, VPX_DL_REALTIME), VPX_CODEC_OK);
            vpx_codec_iter_t iter = nullptr;
            while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&codec, &iter))
                if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
                {
                    const uint8_t* b = static_cast<const uint8_t*>(pkt->data.frame.buf);
                    frames.emplace_back(b, b + pkt->data.frame.sz);
                }
        }
        vpx_img_free(&img);
        vpx_codec_destroy(&codec);
        return frames;
    }

    struct Movie
    {
        uint64_t width = 16, height = 16, defaultDuration = 0;
        bool alphaMode = false;
        Bytes clusterBody; // blocks after the cluster's timecode
    };

    Bytes Build(const Movie& m)
    {
        const Bytes header = Element(0x1A45DFA3, Cat({Text(0x4282, "webm"), Uint(0x4287, 2), Uint(0x4285, 2)}));
        Bytes video = Cat({Uint(0xB0, m.width), Uint(0xBA, m.height)});
        if (m.alphaMode)
            video = Cat({video, Uint(0x53C0, 1)});
        Bytes entry = Cat({Uint(0xD7, 1), Uint(0x73C5, 1), Uint(0x83, 1), Text(0x86, "V_VP8"), Element(0xE0, video)});
        if (m.defaultDuration != 0)
            entry = Cat({entry, Uint(0x23E383, m.defaultDuration)});
        const Bytes info = Element(0x1549A966, Uint(0x2AD7B1, 1000000));
        const Bytes tracks = Element(0x1654AE6B, Element(0xAE, entry));
        const Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), m.clusterBody}));
        return Cat({header, Element(0x18538067, Cat({info, tracks, cluster}))});
    }

    Bytes Simple(int16_t time, const Bytes& frame)
    {
        return Element(0xA3, Cat({BlockHeader(1, time, 0x80), frame}));
    }

    std::vector<Picture> ReadAll(const Bytes& file, std::string* error = nullptr)
    {
        std::string e;
        auto movie = WebmMovie::Open(MemoryBytes(file), e);
        if (error != nullptr)
            *error = e;
        std::vector<Picture> out;
        if (movie == nullptr)
            return out;
        Picture p;
        while (movie->ReadPicture(p) == ReadResult::kPicture)
            out.push_back(p);
        return out;
    }
} // namespace

TEST(WebmReader, IndexesSimpleBlocksAndDecodesEachPictureAtItsTime)
{
    const std::vector<Bytes> vp8 = EncodeVp8(3);
    ASSERT_EQ(vp8.size(), 3u);
    Movie m;
    m.clusterBody = Cat({Simple(0, vp8[0]), Simple(50, vp8[1]), Simple(100, vp8[2])});
    std::string error;
    auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->Info().width, 16);
    EXPECT_EQ(movie->Info().frameCount, 3u);
    EXPECT_NEAR(movie->Info().frameRate, 20.0, 1e-9); // two steps over 0.1 s
    EXPECT_TRUE(movie->Index().cueTimesNs.empty());
    const double times[] = {0.0, 0.05, 0.1};
    for (int i = 0; i < 3; ++i)
    {
        Picture p;
        ASSERT_EQ(movie->ReadPicture(p), ReadResult::kPicture) << i;
        EXPECT_NEAR(p.time, times[i], 1e-9);
        EXPECT_NEAR(int(p.y[8 * 16 + 8]), 40 + 60 * i, 4) << "picture " << i;
        EXPECT_TRUE(p.alpha.empty());
    }
    Picture p;
    EXPECT_EQ(movie->ReadPicture(p), ReadResult::kEnd);
    // Without cues a seek still finds the key picture before the time.
    ASSERT_TRUE(movie->Seek(0.07));
    ASSERT_EQ(movie->ReadPicture(p), ReadResult::kPicture);
    EXPECT_NEAR(p.time, 0.05, 1e-9);
}

TEST(WebmReader, TakesTheRateFromTheDefaultDurationWhenTimesDoNotTellIt)
{
    const std::vector<Bytes> vp8 = EncodeVp8(2);
    const struct
    {
        const char* name;
        uint64_t defaultDuration;
        std::vector<int16_t> times;
        double rate;
    } cases[] = {
        {"one picture, 40 ms default", 40000000, {0}, 25.0},
        {"one picture, no default", 0, {0}, 30.0},
        {"two pictures on one time", 0, {0, 0}, 30.0},
        {"two pictures on one time, 20 ms default", 20000000, {0, 0}, 50.0},
    };
    for (const auto& c : cases)
    {
        Movie m;
        m.defaultDuration = c.defaultDuration;
        for (size_t i = 0; i < c.times.size(); ++i)
            m.clusterBody = Cat({m.clusterBody, Simple(c.times[i], vp8[i])});
        std::string error;
        auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
        ASSERT_TRUE(movie) << c.name << ": " << error;
        EXPECT_NEAR(movie->Info().frameRate, c.rate, 1e-9) << c.name;
    }
}

TEST(WebmReader, DecodesTheAlphaPictureOfABlockAddition)
{
    const std::vector<Bytes> vp8 = EncodeVp8(2);
    Movie m;
    m.alphaMode = true;
    // BlockGroup: the block, then additions with BlockMore { BlockAddID 1, BlockAdditional }.
    const Bytes more = Element(0xA6, Cat({Uint(0xEE, 1), Element(0xA5, vp8[1])}));
    m.clusterBody = Element(0xA0, Cat({Element(0xA1, Cat({BlockHeader(1, 0, 0x00), vp8[0]})), Element(0x75A1, more)}));
    std::string error;
    const std::vector<Picture> pictures = ReadAll(Build(m), &error);
    ASSERT_EQ(pictures.size(), 1u) << error;
    ASSERT_EQ(pictures[0].alpha.size(), 16u * 16u);
    EXPECT_NEAR(int(pictures[0].alpha[8 * 16 + 8]), 100, 4) << "the alpha picture is the second encoded one";
    EXPECT_NEAR(int(pictures[0].y[8 * 16 + 8]), 40, 4);
}

TEST(WebmReader, SplitsLacedFramesOfOneBlock)
{
    const std::vector<Bytes> vp8 = EncodeVp8(2);
    ASSERT_LT(vp8[0].size(), 255u * 3);
    // Xiph lacing (flags 0x02): the count minus one, then the first frame's size in 255s.
    Bytes lace{1};
    for (size_t n = vp8[0].size();; n -= 255)
    {
        lace.push_back(uint8_t(std::min<size_t>(n, 255)));
        if (n < 255)
            break;
    }
    Movie m;
    m.clusterBody = Element(0xA3, Cat({BlockHeader(1, 0, 0x82), lace, vp8[0], vp8[1]}));
    std::string error;
    const std::vector<Picture> pictures = ReadAll(Build(m), &error);
    ASSERT_EQ(pictures.size(), 2u) << error;
    EXPECT_NEAR(int(pictures[1].y[8 * 16 + 8]), 100, 4);
}

TEST(WebmReader, RefusesSizesTheBytesDoNotHold)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1);
    Movie good;
    good.clusterBody = Simple(0, vp8[0]);
    const Bytes file = Build(good);
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    Bytes cut = file;
    cut.resize(cut.size() - vp8[0].size() / 2);
    Movie wide;
    wide.width = kMaxPictureSide + 1;
    wide.clusterBody = good.clusterBody;
    Movie empty;
    const Case cases[] = {
        {"cut inside the frame", cut},
        {"wider than the texture limit", Build(wide)},
        {"no pictures", Build(empty)},
        {"not EBML", Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(WebmMovie::Open(MemoryBytes(c.bytes), error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(WebmReader, SplitsVorbisHeadersOnlyWhenTheirSizesFit)
{
    const struct
    {
        const char* name;
        Bytes block;
        bool ok;
        size_t sizes[3];
    } cases[] = {
        {"3 + 2 + 1", {2, 3, 2, 'a', 'a', 'a', 'b', 'b', 'c'}, true, {3, 2, 1}},
        {"255 run", Bytes(), true, {256, 1, 1}},
        {"first too large", {2, 9, 1, 'a', 'b'}, false, {}},
        {"second too large", {2, 1, 9, 'a', 'b'}, false, {}},
        {"nothing left for the third", {2, 1, 1, 'a', 'b'}, false, {}},
        {"wrong count", {1, 1, 'a', 'b'}, false, {}},
        {"sizes run off the end", {2, 255, 255}, false, {}},
        {"too short", {2, 0}, false, {}},
    };
    for (const auto& c : cases)
    {
        Bytes block = c.block;
        if (std::string(c.name) == "255 run")
        {
            block = {2, 255, 1, 1};
            block.insert(block.end(), 256 + 1 + 1, 'x');
        }
        std::vector<uint8_t> headers[3];
        EXPECT_EQ(SplitVorbisHeaders(block, headers), c.ok) << c.name;
        if (c.ok)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(headers[i].size(), c.sizes[i]) << c.name << " header " << i;
    }
}
