/*
 * Tests the movie reader on small files made on the spot. One helper records H.264 and AAC movies
 * through the recorder; another writes raw pictures and PCM tracks straight through libavformat,
 * so that several tracks and exact sample values can be checked. Each test opens a file range or a
 * memory block, reads pictures until the end and compares indexes, times, luma or sound with what
 * was written. The last test covers input that has to be refused or at least has to end.
 */
#include "platform/media/MovieReader.h"
#include "platform/media/Mp4Recorder.h"

#include "tests/support/TemporaryFolder.h"

// The libav headers are plain C and do not declare C linkage themselves.
extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace media;
using testsupport::TemporaryFolder;

namespace
{
    struct Shade
    {
        uint8_t r, g, b;
    };

    // A movie of `shades`, one picture each at 30 frames per second, with a 48 kHz stereo
    // tone when asked.
    std::string WriteMovie(TemporaryFolder& tmp, const std::string& name, const std::vector<Shade>& shades, int w,
                           int h, bool tone)
    {
        const std::string path = tmp.PathOf(name);
        RecorderSettings s;
        s.width = w;
        s.height = h;
        s.frameRate = 30;
        // A key picture every 4 pictures, which the seek test counts on.
        s.keyFrameInterval = 4;
        s.audioSampleRate = tone ? 48000 : 0;
        s.audioChannels = tone ? 2 : 0;
        std::string error;
        auto recorder = Mp4Recorder::Create(path, s, error);
        EXPECT_TRUE(recorder) << error;
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < shades.size(); ++i)
        {
            for (size_t p = 0; p < rgba.size(); p += 4)
            {
                rgba[p] = shades[i].r;
                rgba[p + 1] = shades[i].g;
                rgba[p + 2] = shades[i].b;
                rgba[p + 3] = 255;
            }
            // Stamps are whole microseconds, cut down: picture 1 is at 33333. The reader's index
            // has to round to get the picture number back.
            const int64_t t = int64_t(i) * 1000000 / 30;
            EXPECT_TRUE(recorder->CommitFrame(rgba.data(), size_t(w) * 4, RowOrder::TopFirst, t));
            if (tone)
            {
                // 48000 / 30 = 1600 samples for each of the two channels, exactly one picture's
                // worth of sound.
                std::vector<float> samples(1600 * 2);
                // The sample number runs on across pictures, so the sine has no jump where one
                // commit meets the next.
                for (size_t k = 0; k < 1600; ++k)
                    samples[2 * k] = samples[2 * k + 1] =
                        float(0.25 * std::sin(2.0 * M_PI * 440.0 * double(i * 1600 + k) / 48000.0));
                EXPECT_TRUE(recorder->CommitSamples(samples.data(), samples.size(), t));
            }
        }
        // The file is complete only once the recorder has finished, so this wait has to come
        // before anyone opens the path.
        EXPECT_FALSE(recorder->WaitFinished(&error).empty()) << error;
        return path;
    }

    // A movie of raw 4:2:0 pictures (16 x 16, 30 a second, luma 100) with one 16-bit PCM
    // track per entry of `tracks` (channels, rate), each sample of track t the value t + 1
    // (in 1/1000 steps), written by libavformat itself: the recorder writes one audio track.
    struct ToneTrack
    {
        int channels, rate;
    };
    std::string WriteRawMovie(TemporaryFolder& tmp, const std::string& name, int pictures,
                              const std::vector<ToneTrack>& tracks)
    {
        const std::string path = tmp.PathOf(name);
        AVFormatContext* out = nullptr;
        EXPECT_GE(avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()), 0);
        // The expectation above records a failure but does not stop, so this return keeps the code
        // below from using a null context.
        if (out == nullptr)
            return path;
        AVStream* video = avformat_new_stream(out, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        video->codecpar->format = AV_PIX_FMT_YUV420P;
        video->codecpar->width = 16;
        video->codecpar->height = 16;
        // Only a wish: writing the header may pick another time base. That is why the packet
        // stamps below are rescaled to the stream's value instead of being used directly.
        video->time_base = AVRational{1, 30};
        video->avg_frame_rate = AVRational{30, 1};
        std::vector<AVStream*> audio;
        for (const ToneTrack& t : tracks)
        {
            AVStream* a = avformat_new_stream(out, nullptr);
            a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            a->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
            a->codecpar->format = AV_SAMPLE_FMT_S16;
            a->codecpar->sample_rate = t.rate;
            av_channel_layout_default(&a->codecpar->ch_layout, t.channels);
            a->time_base = AVRational{1, t.rate};
            audio.push_back(a);
        }
        EXPECT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
        EXPECT_GE(avformat_write_header(out, nullptr), 0);
        // 16 x 16 luma bytes and two 8 x 8 chroma planes make 384 bytes. The first 256 are luma
        // 100 and the rest stay at 128, which is neutral chroma.
        std::vector<uint8_t> picture(16 * 16 * 3 / 2, 128);
        std::fill_n(picture.begin(), 16 * 16, uint8_t(100));
        for (int i = 0; i < pictures; ++i)
        {
            AVPacket* p = av_packet_alloc();
            av_new_packet(p, int(picture.size()));
            std::copy(picture.begin(), picture.end(), p->data);
            p->stream_index = video->index;
            p->pts = p->dts = av_rescale_q(i, AVRational{1, 30}, video->time_base);
            p->flags |= AV_PKT_FLAG_KEY;
            // The muxer takes over the packet's data here, so the free that follows releases just
            // the emptied packet.
            EXPECT_EQ(av_interleaved_write_frame(out, p), 0);
            av_packet_free(&p);
            for (size_t t = 0; t < tracks.size(); ++t)
            {
                // Whole samples per picture, rounded down: 266 at 8000 Hz, 533 at 16000 Hz and 735
                // at 22050 Hz. The test repeats this division to know the expected count.
                const int frames = tracks[t].rate / 30;
                // Track 0 gets 32, track 1 gets 65 and track 2 gets 98. Divided by 32768 these are
                // about 0.00098, 0.00198 and 0.00299, within the test's 1e-4 of 0.001, 0.002 and
                // 0.003.
                const int16_t value = int16_t(32768 * (t + 1) / 1000);
                std::vector<int16_t> samples(size_t(frames) * size_t(tracks[t].channels), value);
                AVPacket* a = av_packet_alloc();
                av_new_packet(a, int(samples.size() * 2));
                std::memcpy(a->data, samples.data(), samples.size() * 2);
                a->stream_index = audio[t]->index;
                // Counted in samples written so far, so each track's packets join without a gap
                // even where the rate does not divide evenly by 30.
                a->pts = a->dts = av_rescale_q(int64_t(i) * frames, AVRational{1, tracks[t].rate}, audio[t]->time_base);
                a->duration = av_rescale_q(frames, AVRational{1, tracks[t].rate}, audio[t]->time_base);
                EXPECT_EQ(av_interleaved_write_frame(out, a), 0);
                av_packet_free(&a);
            }
        }
        EXPECT_EQ(av_write_trailer(out), 0);
        avio_closep(&out->pb);
        avformat_free_context(out);
        return path;
    }

    std::vector<uint8_t> ReadFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Luma of an RGB shade in BT.601 limited range, as the recorder converts it.
    int Luma(Shade s)
    {
        // Black gives 16, white 235 and pure red 81.
        return int(std::lround(16 + (65.481 * s.r + 128.553 * s.g + 24.966 * s.b) / 255.0));
    }
} // namespace

// Six strongly different shades, so that a picture lost or out of order shows up in the luma as
// well as in the index.
TEST(MovieReader, ReadsEveryPictureInOrderWithItsTimeAndShape)
{
    TemporaryFolder tmp("movie-reader");
    const std::vector<Shade> shades = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                       {255, 255, 255}, {0, 0, 0},   {128, 128, 128}};
    const std::string path = WriteMovie(tmp, "shades.mp4", shades, 64, 48, true);
    std::string error;
    auto reader = MovieReader::Open(OpenFileRange(path, 0, 0), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->Info().width, 64);
    EXPECT_EQ(reader->Info().height, 48);
    EXPECT_NEAR(reader->Info().frameRate, 30.0, 1e-6);
    EXPECT_EQ(reader->Info().frameCount, shades.size());
    ASSERT_EQ(reader->Info().audioTracks.size(), 1u);
    EXPECT_EQ(reader->Info().audioTracks[0].channels, 2);
    EXPECT_EQ(reader->Info().audioTracks[0].sampleRate, 48000);
    for (size_t i = 0; i < shades.size(); ++i)
    {
        Picture p;
        ASSERT_EQ(reader->ReadPicture(p), ReadResult::kPicture) << i;
        EXPECT_EQ(p.index, int64_t(i));
        EXPECT_NEAR(p.time, double(i) / 30.0, 1e-3);
        ASSERT_EQ(p.y.size(), 64u * 48u);
        ASSERT_EQ(p.cb.size(), 32u * 24u);
        // Row 24, column 32 is the middle of the picture. The margin of 3 allows for lossy
        // encoding and colour conversion.
        EXPECT_NEAR(int(p.y[64 * 24 + 32]), Luma(shades[i]), 3) << "picture " << i;
    }
    Picture last;
    EXPECT_EQ(reader->ReadPicture(last), ReadResult::kEnd);
    std::vector<float> sound;
    reader->TakeAudio(0, sound);
    // Six pictures came with 19200 floats of sound; the test asks for more than 12800, four
    // pictures' worth, because AAC works in blocks that do not line up with pictures.
    EXPECT_GT(sound.size(), size_t(48000 / 30 * 2 * 4)) << "the tone came along with the pictures";
}

// PCM is stored without loss, so unlike the AAC test this one can demand exact sample counts.
TEST(MovieReader, DecodesEveryAudioTrackIntoItsOwnQueue)
{
    TemporaryFolder tmp;
    struct Case
    {
        const char* what;
        std::vector<ToneTrack> tracks;
    };
    const Case cases[] = {
        {"no sound", {}},
        {"one track", {{2, 48000}}},
        {"three tracks of their own shape", {{1, 8000}, {2, 16000}, {1, 22050}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The track count names the file, and it differs in each case, so no case overwrites
        // another's movie.
        const std::string path =
            WriteRawMovie(tmp, std::string("tracks") + std::to_string(c.tracks.size()) + ".nut", 6, c.tracks);
        std::string error;
        auto reader = MovieReader::Open(OpenFileRange(path, 0, 0), error);
        ASSERT_TRUE(reader) << error;
        ASSERT_EQ(reader->Info().audioTracks.size(), c.tracks.size());
        for (size_t t = 0; t < c.tracks.size(); ++t)
        {
            EXPECT_EQ(reader->Info().audioTracks[t].channels, c.tracks[t].channels) << t;
            EXPECT_EQ(reader->Info().audioTracks[t].sampleRate, c.tracks[t].rate) << t;
        }
        Picture p;
        // Reading to the end is what decodes the sound, so the queues are complete only after this
        // loop.
        while (reader->ReadPicture(p) == ReadResult::kPicture)
            EXPECT_NEAR(int(p.y[0]), 100, 2);
        for (size_t t = 0; t < c.tracks.size(); ++t)
        {
            std::vector<float> sound;
            // A value the reader never gives, so a stamp left unset would fail the check for 0
            // below.
            double time = -2.0;
            reader->TakeAudio(uint16_t(t), sound, &time);
            // Each track's own samples, not another's: the values tell them apart.
            const size_t expected = size_t(c.tracks[t].rate / 30) * size_t(c.tracks[t].channels) * 6;
            // For the three tracks this is 266 x 1 x 6 = 1596, 533 x 2 x 6 = 6396 and 735 x 1 x 6
            // = 4410 floats.
            EXPECT_EQ(sound.size(), expected) << t;
            if (!sound.empty())
            {
                EXPECT_NEAR(sound.front(), float(t + 1) / 1000.0f, 1e-4f) << t;
                EXPECT_NEAR(sound.back(), float(t + 1) / 1000.0f, 1e-4f) << t;
            }
            EXPECT_NEAR(time, 0.0, 1e-6) << t;
            reader->TakeAudio(uint16_t(t), sound);
            EXPECT_TRUE(sound.empty()) << "taken once";
        }
        // Filled beforehand to prove that asking for a track past the last one empties the vector
        // and sets the time to -1. In the case without sound this asks for track 0.
        std::vector<float> none = {1.0f};
        double time = 0.0;
        reader->TakeAudio(uint16_t(c.tracks.size()), none, &time);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(time, -1.0);
    }
}

TEST(MovieReader, SeeksToTheKeyPictureBeforeTheTimeAndReadsOnFromThere)
{
    TemporaryFolder tmp("movie-reader");
    std::vector<Shade> shades;
    // Grey steps of 20 reach 220 at picture 11, so they still fit in a byte.
    for (int i = 0; i < 12; ++i)
        shades.push_back(Shade{uint8_t(i * 20), uint8_t(i * 20), uint8_t(i * 20)});
    const std::string path = WriteMovie(tmp, "ramp.mp4", shades, 32, 32, false);
    std::string error;
    // Read from memory, so this test also covers the block source, while the two above use file
    // ranges.
    auto reader = MovieReader::Open(MemoryBytes(ReadFileBytes(path)), error);
    ASSERT_TRUE(reader) << error;
    // Key pictures every 4: a seek to 0.3 s (picture 9) lands on picture 8.
    ASSERT_TRUE(reader->Seek(0.3));
    Picture p;
    ASSERT_EQ(reader->ReadPicture(p), ReadResult::kPicture);
    EXPECT_LE(p.index, 9);
    EXPECT_GE(p.index, 8);
    int64_t previous = p.index;
    // After the landing point the pictures must follow one by one up to the last, number 11.
    while (reader->ReadPicture(p) == ReadResult::kPicture)
    {
        EXPECT_EQ(p.index, previous + 1);
        previous = p.index;
    }
    EXPECT_EQ(previous, 11);
    // The reader has reached its end here, so this also checks that a seek makes a drained decoder
    // usable again.
    ASSERT_TRUE(reader->Seek(0.0));
    ASSERT_EQ(reader->ReadPicture(p), ReadResult::kPicture);
    EXPECT_EQ(p.index, 0);
}

TEST(MovieReader, RefusesBytesThatAreNoMovieAndRangesOutsideTheFile)
{
    TemporaryFolder tmp("movie-reader");
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = ReadFileBytes(WriteMovie(tmp, "cut.mp4", {{255, 0, 0}, {0, 255, 0}}, 32, 32, false));
    // Keeps the first third of the bytes, so the container is broken off in the middle.
    cut.resize(cut.size() / 3);
    const Case cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'm', 'o', 'v', 'i', 'e'})},
        {"a third of a movie", cut},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto reader = MovieReader::Open(MemoryBytes(c.bytes), error);
        if (reader == nullptr)
        {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        // A cut movie may open: reading it never crashes and ends.
        Picture p;
        int n = 0;
        // The source movie has two pictures; the cap of 100 turns a reader that never ends into a
        // failed check instead of a hang.
        while (reader->ReadPicture(p) == ReadResult::kPicture && n < 100)
            ++n;
        EXPECT_LT(n, 100) << c.name;
    }
    std::string error;
    EXPECT_FALSE(MovieReader::Open(nullptr, error));
    const std::string path = tmp.PathOf("small.bin");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite("0123456789", 1, 10, f);
    fclose(f);
    // The file has 10 bytes: 2 + 8 ends exactly at its end, 2 + 9 is one too many, and offset 11
    // is past the end although size 0 means the rest of the file.
    EXPECT_TRUE(OpenFileRange(path, 2, 8));
    EXPECT_FALSE(OpenFileRange(path, 2, 9));
    EXPECT_FALSE(OpenFileRange(path, 11, 0));
    EXPECT_FALSE(OpenFileRange(tmp.PathOf("missing.mp4"), 0, 0));
    // A FIFO is no file to read a range of (its open used to wait for a writer).
    const std::string fifo = tmp.PathOf("fifo.mp4");
    // Nobody opens the writing end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_FALSE(OpenFileRange(fifo, 0, 0, &why));
    // The text joins the prefix added by OpenFileRange to the description of the failed open.
    EXPECT_EQ(why, "the file is not a regular file");
}
