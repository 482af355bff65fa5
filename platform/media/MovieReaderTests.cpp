#include "platform/media/MovieReader.h"
#include "platform/media/Mp4Recorder.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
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
            const int64_t t = int64_t(i) * 1000000 / 30;
            EXPECT_TRUE(recorder->CommitFrame(rgba.data(), size_t(w) * 4, RowOrder::TopFirst, t));
            if (tone)
            {
                std::vector<float> samples(1600 * 2);
                for (size_t k = 0; k < 1600; ++k)
                    samples[2 * k] = samples[2 * k + 1] =
                        float(0.25 * std::sin(2.0 * M_PI * 440.0 * double(i * 1600 + k) / 48000.0));
                EXPECT_TRUE(recorder->CommitSamples(samples.data(), samples.size(), t));
            }
        }
        EXPECT_FALSE(recorder->WaitFinished(&error).empty()) << error;
        return path;
    }

    std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Luma of an RGB shade in BT.601 limited range, as the recorder converts it.
    int Luma(Shade s)
    {
        return int(std::lround(16 + (65.481 * s.r + 128.553 * s.g + 24.966 * s.b) / 255.0));
    }
} // namespace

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
        EXPECT_NEAR(int(p.y[64 * 24 + 32]), Luma(shades[i]), 3) << "picture " << i;
    }
    Picture last;
    EXPECT_EQ(reader->ReadPicture(last), ReadResult::kEnd);
    std::vector<float> sound;
    reader->TakeAudio(sound);
    EXPECT_GT(sound.size(), size_t(48000 / 30 * 2 * 4)) << "the tone came along with the pictures";
}

TEST(MovieReader, SeeksToTheKeyPictureBeforeTheTimeAndReadsOnFromThere)
{
    TemporaryFolder tmp("movie-reader");
    std::vector<Shade> shades;
    for (int i = 0; i < 12; ++i)
        shades.push_back(Shade{uint8_t(i * 20), uint8_t(i * 20), uint8_t(i * 20)});
    const std::string path = WriteMovie(tmp, "ramp.mp4", shades, 32, 32, false);
    std::string error;
    auto reader = MovieReader::Open(MemoryBytes(ReadAll(path)), error);
    ASSERT_TRUE(reader) << error;
    // Key pictures every 4: a seek to 0.3 s (picture 9) lands on picture 8.
    ASSERT_TRUE(reader->Seek(0.3));
    Picture p;
    ASSERT_EQ(reader->ReadPicture(p), ReadResult::kPicture);
    EXPECT_LE(p.index, 9);
    EXPECT_GE(p.index, 8);
    int64_t previous = p.index;
    while (reader->ReadPicture(p) == ReadResult::kPicture)
    {
        EXPECT_EQ(p.index, previous + 1);
        previous = p.index;
    }
    EXPECT_EQ(previous, 11);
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
    std::vector<uint8_t> cut = ReadAll(WriteMovie(tmp, "cut.mp4", {{255, 0, 0}, {0, 255, 0}}, 32, 32, false));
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
    EXPECT_TRUE(OpenFileRange(path, 2, 8));
    EXPECT_FALSE(OpenFileRange(path, 2, 9));
    EXPECT_FALSE(OpenFileRange(path, 11, 0));
    EXPECT_FALSE(OpenFileRange(tmp.PathOf("missing.mp4"), 0, 0));
    // A FIFO is no file to read a range of (its open used to wait for a writer).
    const std::string fifo = tmp.PathOf("fifo.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    EXPECT_FALSE(OpenFileRange(fifo, 0, 0, &why));
    EXPECT_EQ(why, "the file is not a regular file");
}
