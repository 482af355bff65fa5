/*
 * Each test builds a small WebM file in memory from EBML elements, opens it with WebmMovie::Open
 * and checks the index, pictures, sound or refusal reason that comes back. Movie holds the
 * settings of a good file, and a test changes only the fields it is about before Build turns them
 * into bytes. The pictures of EncodeVp8 can be told apart by brightness: picture i has a luma near
 * 40 + 60 * i in the tests that look at it, so one sample shows which picture was decoded. A few
 * cases call SplitVorbisHeaders and Vp8PictureFits directly, without a file around them.
 */
#include "platform/media/WebmReader.h"

#include "tests/support/WebmBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace media;

namespace
{
    using namespace testsupport::webm;

    // Gives an empty list both when the file does not open and when it opens but yields no
    // picture; only the error text tells the two apart. Reading stops at the first result other
    // than kPicture, so a picture the reader passes over must be passed over inside ReadPicture to
    // leave the later ones in the list.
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
    // Three pictures give luma values near 40, 100 and 160, far enough apart that the tolerance of
    // 4 for lossy coding cannot confuse them.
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
    // With the default scale of 1000000 ns a tick is one millisecond, so block times 0, 50 and 100
    // become these seconds.
    const double times[] = {0.0, 0.05, 0.1};
    for (int i = 0; i < 3; ++i)
    {
        Picture p;
        ASSERT_EQ(movie->ReadPicture(p), ReadResult::kPicture) << i;
        EXPECT_NEAR(p.time, times[i], 1e-9);
        // Row 8, column 8 of a plane whose rows are 16 bytes apart: the middle of the picture,
        // away from its edges.
        EXPECT_NEAR(int(p.y[8 * 16 + 8]), 40 + 60 * i, 4) << "picture " << i;
        EXPECT_TRUE(p.alpha.empty());
    }
    Picture p;
    EXPECT_EQ(movie->ReadPicture(p), ReadResult::kEnd);
    // Without cues a seek still finds the key picture before the time.
    ASSERT_TRUE(movie->Seek(0.07));
    // The pictures lie at 0, 0.05 and 0.1 s, so for 0.07 the one at 0.05 is the last key picture
    // not after the time. The seek also has to undo the end reached just above.
    ASSERT_EQ(movie->ReadPicture(p), ReadResult::kPicture);
    EXPECT_NEAR(p.time, 0.05, 1e-9);
}

// One picture, or two on the same time, span no time at all, so steps divided by span cannot give
// a rate. The default duration is used when there is one (1e9 / 40000000 = 25, 1e9 / 20000000 =
// 50), and 30 when there is none.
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
    // The first picture is the colour, the second the alpha. The alpha decoder sees only vp8[1],
    // which works because that picture is a key picture and needs none before it.
    const std::vector<Bytes> vp8 = EncodeVp8(2);
    Movie m;
    m.alphaMode = true;
    // BlockGroup: the block, then additions with BlockMore { BlockAddID 1, BlockAdditional }.
    const Bytes more = Element(0xA6, Cat({Uint(0xEE, 1), Element(0xA5, vp8[1])}));
    // The flags are 0x00 because a block inside a BlockGroup has no key bit; it counts as a key
    // picture because the group holds no reference to another block.
    m.clusterBody = Element(0xA0, Cat({Element(0xA1, Cat({BlockHeader(1, 0, 0x00), vp8[0]})), Element(0x75A1, more)}));
    std::string error;
    const std::vector<Picture> pictures = ReadAll(Build(m), &error);
    ASSERT_EQ(pictures.size(), 1u) << error;
    // One alpha byte per pixel, at the full size of the picture. Its values are the luma of the
    // second decoded picture, hence 40 + 60 * 1 = 100 below.
    ASSERT_EQ(pictures[0].alpha.size(), 16u * 16u);
    EXPECT_NEAR(int(pictures[0].alpha[8 * 16 + 8]), 100, 4) << "the alpha picture is the second encoded one";
    EXPECT_NEAR(int(pictures[0].y[8 * 16 + 8]), 40, 4);
}

TEST(WebmReader, SplitsLacedFramesOfOneBlock)
{
    const std::vector<Bytes> vp8 = EncodeVp8(2);
    // Keeps the size run at three bytes or fewer: a frame of 600 bytes is written as 255, 255, 90.
    ASSERT_LT(vp8[0].size(), 255u * 3);
    // Xiph lacing (flags 0x02): the count minus one, then the first frame's size in 255s.
    Bytes lace{1};
    // The run ends only at a byte below 255, so a frame of exactly 255 bytes is written as 255, 0.
    // Without the closing 0 the reader would take the first byte of the frame as part of its size.
    for (size_t n = vp8[0].size();; n -= 255)
    {
        lace.push_back(uint8_t(std::min<size_t>(n, 255)));
        if (n < 255)
            break;
    }
    Movie m;
    // 0x82 is the key bit 0x80 plus Xiph lacing 0x02. The size of the last frame is not written:
    // it is whatever the block has left after the first.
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
    // The block ends the file, so this takes away half of the frame while every stated size still
    // speaks of the whole.
    cut.resize(cut.size() - vp8[0].size() / 2);
    Movie wide;
    // One above the limit, the smallest width that has to be refused.
    wide.width = kMaxPictureSide + 1;
    wide.clusterBody = good.clusterBody;
    // Left without a cluster body: a well-formed file with a video track but no frames.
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
        // A refusal must come with a reason, also for a file of no bytes.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(WebmReader, RefusesElementsLargerThanTheBytesLeft)
{
    // An element's id, then an 8-byte size field of any value, then the bytes given.
    auto claim = [](uint32_t id, uint64_t size, const Bytes& payload)
    {
        // An empty element is its id and an 8-byte size field. Dropping the last 7 bytes leaves
        // the length marker of that field, and the loop writes the claimed size after it, highest
        // byte first.
        Bytes out = Element(id, {});
        out.resize(out.size() - 7);
        for (int shift = 48; shift >= 0; shift -= 8)
            out.push_back(uint8_t(size >> shift));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    // Needs 49 bits, so it fits the 56 value bits of an 8-byte size field but not a 32-bit
    // integer, where it would shrink to 1.
    const uint64_t huge = (uint64_t(1) << 48) + 1;
    const uint64_t fourGB = uint64_t(1) << 32;
    const Bytes vp8 = EncodeVp8(1)[0];
    const Bytes docType = claim(0x4282, fourGB, Bytes{'w', 'e', 'b', 'm'});
    const Bytes header = Element(0x1A45DFA3, Text(0x4282, "webm"));
    const Bytes entry = Element(0xAE, Cat({Uint(0xD7, 1), Uint(0x83, 1), Text(0x86, "V_VP8")}));
    // A good movie whose last element, its one block, claims more than the file.
    Movie movie;
    movie.clusterBody = claim(0xA3, huge, Cat({BlockHeader(1, 0, 0x80), vp8}));
    const Bytes framed = Build(movie);
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // In the first case the child fits its parent: 2 id bytes, 8 size bytes and 4 GB make 4 GB +
    // 10, below the 4 GB + 12 the header claims. Only the length of the file shows that both are
    // wrong. In the second case the header states its true size and the doc type overruns it.
    const Case cases[] = {
        {"a header claiming 4 GB around a doc type claiming 4 GB", claim(0x1A45DFA3, fourGB + 12, docType)},
        {"a doc type claiming 4 GB inside a header that holds it", Cat({Element(0x1A45DFA3, docType)})},
        {"a segment claiming 2^48+1 bytes", Cat({header, claim(0x18538067, huge, Element(0x1654AE6B, entry))})},
        {"a codec-private block claiming 2^48+1 bytes",
         Cat({header, Element(0x18538067, Element(0x1654AE6B, Element(0xAE, claim(0x63A2, huge, vp8))))})},
        {"a block claiming 2^48+1 bytes", framed},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(WebmMovie::Open(MemoryBytes(c.bytes), error)) << c.name;
        // rfind with position 0 is a prefix test. These files have to fail as containers, before
        // any codec or picture check gives its own reason.
        EXPECT_EQ(error.rfind("not a WebM file", 0), 0u) << c.name << ": " << error;
    }
}

TEST(WebmReader, KeyPicturesOfAnotherSizeThanTheTrackAreNotDecoded)
{
    const Bytes key = EncodeVp8(1)[0]; // a 16 x 16 key picture
    // The size fields end at byte 9, so the edits below need ten bytes.
    ASSERT_GE(key.size(), 10u);
    // Rewrites the size in a VP8 key picture header: width in bytes 6 and 7, height in 8 and 9,
    // each 14 bits with the low byte first. The two top bits are a scale and are kept. 15632 is
    // 0x3D10, so byte 6 becomes 0x10 and the low six bits of byte 7 become 0x3D.
    auto resized = [&key](int w, int h)
    {
        Bytes b = key;
        b[6] = uint8_t(w & 0xFF);
        b[7] = uint8_t((b[7] & 0xC0) | ((w >> 8) & 0x3F));
        b[8] = uint8_t(h & 0xFF);
        b[9] = uint8_t((b[9] & 0xC0) | ((h >> 8) & 0x3F));
        return b;
    };
    Bytes noStartCode = key;
    // Byte 4 is the middle one of the three start code bytes 3 to 5.
    noStartCode[4] = 0;
    Bytes inter = key;
    // Bit 0 of the first byte is clear for a key picture and set for any other. Setting it makes
    // the rest of the header mean something else, so there is no size to compare and the picture
    // passes.
    inter[0] |= 1;
    struct Case
    {
        const char* name;
        Bytes picture;
        bool fits;
    } const cases[] = {
        {"the track's size", key, true},     {"15632 x 16367", resized(15632, 16367), false},
        {"17 x 16", resized(17, 16), false}, {"no start code", noStartCode, false},
        {"an inter picture", inter, true},   {"three bytes", Bytes(key.begin(), key.begin() + 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vp8PictureFits(c.picture.data(), c.picture.size(), 16, 16), c.fits) << c.name;

    // In a movie: the resized key picture is skipped, the good one after it decodes.
    Movie m;
    m.clusterBody = Cat({Simple(0, resized(15632, 16367)), Simple(33, key)});
    std::string error;
    const std::vector<Picture> pictures = ReadAll(Build(m), &error);
    // One picture, not none: the refused key picture must neither end the reading nor spoil the
    // decoder for the next one.
    EXPECT_EQ(pictures.size(), 1u) << error;
}

// The name in the reason is the codec id without its "V_"; an id without that prefix, such as "X",
// is given whole. The frame bytes are VP8 in all cases, so the refusal rests on the track's codec
// id alone.
TEST(WebmReader, NamesTheCodecOfAVideoTrackItCannotDecode)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1);
    const struct
    {
        const char* codec;
        const char* error;
    } cases[] = {
        {"V_VP9", "unsupported video codec 'VP9'"},
        {"V_AV1", "unsupported video codec 'AV1'"},
        {"X", "unsupported video codec 'X'"},
    };
    for (const auto& c : cases)
    {
        Movie m;
        m.videoCodec = c.codec;
        m.clusterBody = Simple(0, vp8[0]);
        std::string error;
        EXPECT_EQ(WebmMovie::Open(MemoryBytes(Build(m)), error), nullptr);
        EXPECT_EQ(error, c.error) << c.codec;
    }
}

TEST(WebmReader, SplitsVorbisHeadersOnlyWhenTheirSizesFit)
{
    // In the first case the 2 stands for three headers, then come the sizes 3 and 2; of the 9
    // bytes, 3 are lacing and 5 go to those two headers, which leaves 1 for the third. Using up
    // all the bytes before the third header is refused too, as in {2, 1, 1, 'a', 'b'}.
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
        // Too long to spell out in the table: 255 and 1 add up to a first header of 256 bytes, the
        // next 1 is the second header, and the last of the 258 data bytes is the third.
        if (std::string(c.name) == "255 run")
        {
            block = {2, 255, 1, 1};
            block.insert(block.end(), 256 + 1 + 1, 'x');
        }
        std::vector<uint8_t> headers[3];
        EXPECT_EQ(SplitVorbisHeaders(block, headers), c.ok) << c.name;
        // The header vectors are looked at only after a success; what a failed split leaves in
        // them is not part of the contract.
        if (c.ok)
        {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(headers[i].size(), c.sizes[i]) << c.name << " header " << i;
        }
    }
}

TEST(WebmReader, NamesTheStageAFileThatIsNoMovieFailsAt)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1);
    Movie good;
    good.clusterBody = Simple(0, vp8[0]);
    const Bytes file = Build(good);
    // The EBML header alone, then the header followed by something that is not a segment.
    const Bytes header = Element(0x1A45DFA3, Cat({Text(0x4282, "webm"), Uint(0x4287, 2), Uint(0x4285, 2)}));
    // Has a whole header and the start of a segment, so it gets past the first two stages and
    // fails on a stated size.
    Bytes cut = file;
    cut.resize(cut.size() - vp8[0].size() / 2);
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* reason; // the start of the reason
    } cases[] = {
        {"all zero", Bytes(64, 0), "not a WebM file (no EBML header)"},
        {"not EBML", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "not a WebM file (no EBML header)"},
        {"a header and no segment", header, "not a WebM file (no segment)"},
        {"cut inside the frame", cut, "not a WebM file (an element declares"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(WebmMovie::Open(MemoryBytes(c.bytes), error), nullptr) << c.name;
        // Only the start of the reason is compared, since the text after "an element declares" is
        // not fixed here.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.name << ": " << error;
    }
}

TEST(WebmReader, TheFirstVideoTrackIsThePictureAndLaterOnesArePassedOver)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1);
    Movie before;
    // Track number 2 stands before track 1 in the file. "First" means file order, so the VP9 track
    // is the one chosen and the file is refused although a playable VP8 track follows.
    before.tracksBefore = Track(2, 1, "V_VP9");
    before.clusterBody = Simple(0, vp8[0]);
    std::string error;
    EXPECT_EQ(WebmMovie::Open(MemoryBytes(Build(before)), error), nullptr);
    EXPECT_EQ(error, "unsupported video codec 'VP9'");

    Movie after;
    after.tracksAfter = Track(2, 1, "V_VP9");
    after.clusterBody = Simple(0, vp8[0]);
    EXPECT_EQ(ReadAll(Build(after), &error).size(), 1u) << error;
}

TEST(WebmReader, TakesTheTrackRateFirstAndEstimatesOnlyARateOutsideZeroTo120)
{
    const std::vector<Bytes> vp8 = EncodeVp8(30);
    // An estimate is the steps divided by the time they span: 30 pictures 40 ms apart give 29 /
    // 1.16 = 25, and 10 pictures 50 ms apart give 9 / 0.45 = 20. In the first two cases the times
    // also say 25, which shows that a usable stated rate wins. A 1 ms default duration means 1000
    // pictures a second, so it is dropped like the stated 500.
    const struct
    {
        const char* name;
        double trackRate;
        uint64_t defaultDuration;
        int stepMs, pictures;
        double rate;
    } cases[] = {
        {"the track's rate over the pictures' times", 30.0, 0, 40, 5, 30.0},
        {"the default duration over the pictures' times", 0.0, 33333333, 40, 5, 1e9 / 33333333.0},
        {"no rate: 40 ms apart", 0.0, 0, 40, 30, 25.0},
        {"a rate above 120 is estimated", 500.0, 0, 40, 30, 25.0},
        {"a 1 ms default duration is estimated", 0.0, 1000000, 50, 10, 20.0},
    };
    for (const auto& c : cases)
    {
        Movie m;
        m.frameRate = c.trackRate;
        m.defaultDuration = c.defaultDuration;
        for (int i = 0; i < c.pictures; ++i)
            m.clusterBody = Cat({m.clusterBody, Simple(int16_t(i * c.stepMs), vp8[size_t(i)])});
        std::string error;
        auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
        ASSERT_TRUE(movie) << c.name << ": " << error;
        EXPECT_NEAR(movie->Info().frameRate, c.rate, 1e-6) << c.name;
    }
}

TEST(WebmReader, GivesThePixelAspectOfTheDisplaySize)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1, 16, 12);
    // The pixel aspect is display width * height to display height * width, in lowest terms: 64 *
    // 12 = 768 to 36 * 16 = 576 is 4 to 3, and 16 * 12 = 192 to 24 * 16 = 384 is 1 to 2.
    const struct
    {
        const char* name;
        uint64_t displayWidth, displayHeight;
        int num, den;
    } cases[] = {
        {"no display size", 0, 0, 1, 1},
        {"the picture's own size", 16, 12, 1, 1},
        {"1920 x 1080 shown over 1440 x 1080 pixels: 16 x 12 shown as 64 x 36", 64, 36, 4, 3},
        {"twice as tall", 16, 24, 1, 2},
    };
    for (const auto& c : cases)
    {
        Movie m;
        m.width = 16;
        m.height = 12;
        m.displayWidth = c.displayWidth;
        m.displayHeight = c.displayHeight;
        m.clusterBody = Simple(0, vp8[0]);
        std::string error;
        auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
        ASSERT_TRUE(movie) << c.name << ": " << error;
        EXPECT_EQ(movie->Info().pixelAspectNum, c.num) << c.name;
        EXPECT_EQ(movie->Info().pixelAspectDen, c.den) << c.name;
    }
}

TEST(WebmReader, PassesOverAudioTracksItCannotDecodeAndNamesTheirCodecs)
{
    const std::vector<Bytes> vp8 = EncodeVp8(1);
    Movie m;
    // An Opus track, a Vorbis track without its headers, a track of a bare codec name.
    m.tracksAfter = Cat({Track(2, 2, "A_OPUS", "fin"), Track(3, 2, "A_VORBIS"), Track(4, 2, "X")});
    m.clusterBody = Simple(0, vp8[0]);
    std::string error;
    auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
    ASSERT_TRUE(movie) << error;
    // Each is counted, with no channels, rate or language.
    ASSERT_EQ(movie->Info().audioTracks.size(), 3u);
    for (const AudioTrackInfo& track : movie->Info().audioTracks)
    {
        EXPECT_EQ(track.channels, 0);
        EXPECT_EQ(track.sampleRate, 0);
        EXPECT_EQ(track.language, "");
    }
    // The Vorbis track without headers, index 1, is not listed: its codec is a supported one, it
    // only cannot be decoded. The indices count audio tracks from 0 and are not the track numbers
    // 2 to 4 of the file.
    const auto& skipped = movie->Info().skippedAudioTracks;
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].index, 0);
    EXPECT_EQ(skipped[0].codec, "OPUS");
    EXPECT_EQ(skipped[1].index, 2);
    EXPECT_EQ(skipped[1].codec, "X");
    // Starts with one sample to show that the call empties the vector and does not just leave it
    // alone.
    std::vector<float> samples{1.0f};
    movie->TakeAudio(0, samples);
    EXPECT_TRUE(samples.empty());
}

TEST(WebmReader, ATrackItCannotDecodeKeepsItsPlaceAndEachVorbisTrackGivesItsOwnSound)
{
    const std::vector<Bytes> vp8 = EncodeVp8(3);
    // The two sounds differ in channels, rate and loudness, so that a track given the other's
    // packets or a mix of both would show in the checks below.
    const VorbisStream quiet = EncodeVorbis(1, 8000, 0.2, 440.0, 0.1f);
    const VorbisStream loud = EncodeVorbis(2, 16000, 0.2, 440.0, 0.5f);
    ASSERT_FALSE(quiet.packets.empty());
    ASSERT_FALSE(loud.packets.empty());
    Movie m;
    // An Opus track first, then two Vorbis tracks.
    m.tracksAfter =
        Cat({Track(2, 2, "A_OPUS", "fin"), VorbisTrack(3, quiet, 1, 8000, "swe"), VorbisTrack(4, loud, 2, 16000)});
    for (int i = 0; i < 3; ++i)
        m.clusterBody = Cat({m.clusterBody, Simple(int16_t(33 * i), vp8[size_t(i)])});
    // The sound packets come after all the pictures in the cluster, not between them, so the
    // tracks have to be told apart and timed by their block headers and not by their place in the
    // file.
    for (const auto& p : quiet.packets)
        m.clusterBody = Cat({m.clusterBody, Simple(p.timeMs, p.bytes, 3)});
    for (const auto& p : loud.packets)
        m.clusterBody = Cat({m.clusterBody, Simple(p.timeMs, p.bytes, 4)});
    std::string error;
    auto movie = WebmMovie::Open(MemoryBytes(Build(m)), error);
    ASSERT_TRUE(movie) << error;
    const auto& tracks = movie->Info().audioTracks;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].channels, 0);
    EXPECT_EQ(tracks[0].sampleRate, 0);
    EXPECT_EQ(tracks[0].language, "");
    EXPECT_EQ(tracks[1].channels, 1);
    EXPECT_EQ(tracks[1].sampleRate, 8000);
    EXPECT_EQ(tracks[1].language, "swe");
    EXPECT_EQ(tracks[2].channels, 2);
    EXPECT_EQ(tracks[2].sampleRate, 16000);
    ASSERT_EQ(movie->Info().skippedAudioTracks.size(), 1u);
    EXPECT_EQ(movie->Info().skippedAudioTracks[0].index, 0);

    Picture p;
    while (movie->ReadPicture(p) == ReadResult::kPicture)
    {
    }
    auto peak = [](const std::vector<float>& samples)
    {
        float most = 0.0f;
        for (float v : samples)
            most = std::max(most, std::fabs(v));
        return most;
    };
    std::vector<float> none{1.0f}, first, second;
    movie->TakeAudio(0, none);
    EXPECT_TRUE(none.empty());
    // The argument is the index among the audio tracks: 1 and 2 are the tracks numbered 3 and 4 in
    // the file, and the Opus track keeps index 0.
    movie->TakeAudio(1, first);
    movie->TakeAudio(2, second);
    // About 0.2 s of each (the encoder's first block gives no sound), the tracks not mixed.
    EXPECT_GT(first.size(), 1000u);
    // 0.2 s at 16000 Hz is 3200 samples per channel. The bound asks for 2000, times 2 because the
    // channels are interleaved; an odd count would mean half a sample pair.
    EXPECT_GT(second.size(), 2u * 2000u);
    EXPECT_EQ(second.size() % 2, 0u);
    EXPECT_NEAR(peak(first), 0.1f, 0.04f);
    EXPECT_NEAR(peak(second), 0.5f, 0.1f);
    // A seek starts every decoded track again.
    ASSERT_TRUE(movie->Seek(0.0));
    ASSERT_EQ(movie->ReadPicture(p), ReadResult::kPicture);
    movie->TakeAudio(2, second);
    EXPECT_FALSE(second.empty());
}
