#include "platform/kits/AudioImport.h"
#include "platform/kits/StorageSpace.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

using namespace kits;
using testsupport::TemporaryFolder;

namespace
{
    void WriteWav(const std::string& path, int rate, int channels, int64_t frames)
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> block(size_t(4096) * channels);
        for (int64_t done = 0; done < frames;)
        {
            const int64_t n = std::min<int64_t>(4096, frames - done);
            for (int64_t i = 0; i < n * channels; ++i)
                block[size_t(i)] = float((done * channels + i) % 100) / 200.0f;
            sf_writef_float(f, block.data(), n);
            done += n;
        }
        sf_close(f);
    }
} // namespace

TEST(AudioImport, DecodesOnAWorkerOrFailsWithTheReason)
{
    TemporaryFolder tmp("import");
    WriteWav(tmp.PathOf("stereo.wav"), 44100, 2, 4410);
    WriteWav(tmp.PathOf("mono.wav"), 8000, 1, 80);
    WriteWav(tmp.PathOf("slow.wav"), 800, 1, 80);
    WriteWav(tmp.PathOf("long.wav"), 1000, 1, 601 * 1000);
    std::ofstream(tmp.PathOf("text.wav")) << "not a sound";
    struct Case
    {
        const char* file;
        bool ok;
        int channels, rate;
        int64_t frames;
        const char* error;
    };
    const Case cases[] = {
        {"stereo.wav", true, 2, 44100, 4410, ""},      {"mono.wav", true, 1, 8000, 80, ""},
        {"slow.wav", false, 0, 0, 0, "below 1000 Hz"}, {"long.wav", false, 0, 0, 0, "longer than 10 minutes"},
        {"text.wav", false, 0, 0, 0, "cannot read"},   {"missing.wav", false, 0, 0, 0, "cannot read"},
    };
    for (const Case& c : cases)
    {
        AudioImport import(tmp.PathOf(c.file));
        const ImportState s = import.Wait();
        EXPECT_EQ(s, c.ok ? ImportState::Done : ImportState::Failed) << c.file << ": " << import.Error();
        EXPECT_NE(import.Error().find(c.error), std::string::npos) << c.file << ": " << import.Error();
        EXPECT_EQ(import.Sound().channels, c.channels) << c.file;
        EXPECT_EQ(import.Sound().sampleRate, c.rate) << c.file;
        EXPECT_EQ(import.Sound().frames, c.frames) << c.file;
        EXPECT_EQ(import.Sound().samples.size(), size_t(c.frames * c.channels)) << c.file;
        // Refused before decoding: nothing was allocated for the samples.
        if (!c.ok)
            EXPECT_EQ(import.Sound().samples.capacity(), 0u) << c.file;
    }
}

TEST(StorageSpace, MegabytesRoundDownAndAFailedQueryIsUnknown)
{
    EXPECT_EQ(ToMegabytes(1572863), 1u);
    EXPECT_EQ(ToMegabytes(1048575), 0u);
    EXPECT_EQ(ToMegabytes(uint64_t(5) << 20), 5u);
    TemporaryFolder tmp("space");
    std::optional<VolumeSpace> s = QueryVolumeSpace(tmp.Path());
    ASSERT_TRUE(s.has_value());
    EXPECT_GT(s->totalBytes, 0u);
    EXPECT_LE(s->freeBytes, s->totalBytes);
    EXPECT_EQ(s->UsedBytes(), s->totalBytes - s->freeBytes);
    EXPECT_FALSE(QueryVolumeSpace(tmp.PathOf("missing")).has_value());
}
