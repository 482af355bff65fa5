/*
 * Writes small sound files into a temporary folder, imports each one through AudioImport and
 * compares the state, the error text and the decoded format with a table. Two of the writers go
 * through libsndfile; the third builds its header by hand to choose the bits per sample freely.
 * Each case waits for the worker before it reads the error or the sound, since both belong to the
 * worker until then.
 */
#include "platform/kits/AudioImport.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <vector>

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
        // Writing in blocks of 4096 frames keeps the buffer small even for the file of 601000
        // frames.
        std::vector<float> block(size_t(4096) * channels);
        for (int64_t done = 0; done < frames;)
        {
            const int64_t n = std::min<int64_t>(4096, frames - done);
            // The ramp is counted from the start of the file, so it runs on across blocks. Its
            // values go from 0 to 0.495 and never clip.
            for (int64_t i = 0; i < n * channels; ++i)
                block[size_t(i)] = float((done * channels + i) % 100) / 200.0f;
            sf_writef_float(f, block.data(), n);
            done += n;
        }
        sf_close(f);
    }

    // 32-bit float samples as given, NaN and infinities included.
    void WriteFloatWav(const std::string& path, const std::vector<float>& samples)
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // The file is mono, so the frame count equals the number of samples.
        sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
        sf_close(f);
    }

    // A mono 8000 Hz PCM WAV of `bytes` sample bytes whose header says `bits` per sample.
    void WriteWavOfBits(const std::string& path, uint16_t bits, uint32_t bytes)
    {
        std::string h = "RIFF";
        auto put = [&h](uint32_t v, int n)
        {
            // Appends the low n bytes of the value, lowest byte first, as WAV stores its numbers.
            for (int i = 0; i < n; ++i)
                h.push_back(char((v >> (8 * i)) & 0xFF));
        };
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data chunk's header make 36, so 100 sample bytes give 136.
        put(36 + bytes, 4);
        h += "WAVEfmt ";
        put(16, 4);
        put(1, 2); // PCM
        put(1, 2);
        put(8000, 4);
        // Bits are rounded up to whole bytes: 7 bits give (7 + 7) / 8 = 1 byte, the same as 8
        // bits. The two test files therefore differ only in the bits field.
        put(8000 * ((bits + 7) / 8), 4);
        put((bits + 7) / 8, 2);
        put(bits, 2);
        h += "data";
        put(bytes, 4);
        h.append(bytes, char(0x40));
        std::ofstream(path, std::ios::binary) << h;
    }
} // namespace

TEST(AudioImport, DecodesOnAWorkerOrFailsWithTheReason)
{
    TemporaryFolder tmp("import");
    WriteWav(tmp.PathOf("stereo.wav"), 44100, 2, 4410);
    WriteWav(tmp.PathOf("mono.wav"), 8000, 1, 80);
    WriteWav(tmp.PathOf("slow.wav"), 800, 1, 80);
    // 601000 frames at 1000 Hz last 601 seconds, one more than the default limit, at the lowest
    // rate that is accepted.
    WriteWav(tmp.PathOf("long.wav"), 1000, 1, 601 * 1000);
    std::ofstream(tmp.PathOf("text.wav")) << "not a sound";
    WriteWav(tmp.PathOf("fast.wav"), 768000, 1, 768);
    WriteWavOfBits(tmp.PathOf("seven-bits.wav"), 7, 100);
    WriteWavOfBits(tmp.PathOf("eight-bits.wav"), 8, 100);
    WriteFloatWav(tmp.PathOf("nan.wav"), {0.5f, std::nanf(""), 0.25f});
    WriteFloatWav(tmp.PathOf("infinite.wav"), {0.5f, -INFINITY});
    WriteFloatWav(tmp.PathOf("float.wav"), {0.5f, -1.0f, 0.25f});
    // A FIFO picked as the sound is refused at once (its open used to wait for a writer).
    ASSERT_EQ(mkfifo(tmp.PathOf("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(tmp.PathOf("folder.wav").c_str(), 0700), 0);
    struct Case
    {
        // The error is a part of the message to look for, not the whole text. Refused files expect
        // zeros, so a half-filled result fails too.
        const char* file;
        bool ok;
        int channels, rate;
        int64_t frames;
        const char* error;
    };
    const Case cases[] = {
        {"stereo.wav", true, 2, 44100, 4410, ""},
        {"mono.wav", true, 1, 8000, 80, ""},
        {"slow.wav", false, 0, 0, 0, "below 1000 Hz"},
        {"long.wav", false, 0, 0, 0, "longer than 10 minutes"},
        {"text.wav", false, 0, 0, 0, "cannot read"},
        {"missing.wav", false, 0, 0, 0, "cannot read"},
        {"fifo.wav", false, 0, 0, 0, "fifo.wav: it is not a regular file"},
        {"folder.wav", false, 0, 0, 0, "folder.wav: it is not a regular file"},
        {"fast.wav", false, 0, 0, 0, "rate of 768000 Hz is above 192000 Hz"},
        {"seven-bits.wav", false, 0, 0, 0, "samples are 7 bits"},
        {"eight-bits.wav", true, 1, 8000, 100, ""},
        {"nan.wav", false, 0, 0, 0, "not finite numbers"},
        {"infinite.wav", false, 0, 0, 0, "not finite numbers"},
        {"float.wav", true, 1, 8000, 3, ""},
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
        {
            // Capacity shows more than size: the NaN and infinity files are refused after
            // decoding, and their buffer has to be given up, not merely emptied.
            EXPECT_EQ(import.Sound().samples.capacity(), 0u) << c.file;
        }
    }
}
