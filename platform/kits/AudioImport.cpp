#include "platform/kits/AudioImport.h"

#include "platform/audiokit/SoundFileLibrary.h"
#include "platform/hostkit/RegularFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kits
{
    namespace
    {
        uint32_t Read32(const uint8_t* p)
        {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }

        // A WAV file's stored bits per sample (its "fmt " chunk), or 0 for another kind of
        // file or a header this does not find. The library reads samples of a size that is no
        // whole number of bytes as the next larger size, so 7-bit samples come out as 8-bit
        // noise; the chunks are walked only within the first bytes of the file.
        unsigned WavBitsPerSample(int fd)
        {
            uint8_t head[4096];
            // Read in place: the sound library reads the same descriptor from its start after.
            const ssize_t got = ::pread(fd, head, sizeof head, 0);
            const size_t n = got > 0 ? size_t(got) : 0;
            if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
                return 0;
            for (size_t at = 12; at + 8 <= n;)
            {
                const uint32_t size = Read32(head + at + 4);
                if (std::memcmp(head + at, "fmt ", 4) == 0)
                    return size >= 16 && at + 8 + 16 <= n ? unsigned(head[at + 8 + 14] | head[at + 8 + 15] << 8) : 0;
                if (size > n - at - 8)
                    return 0;
                at += 8 + size + (size & 1);
            }
            return 0;
        }
    } // namespace

    bool DecodeSoundFile(const std::string& path, double maxSeconds, DecodedSound& out, std::string& error)
    {
        out = DecodedSound{};
        std::string missing;
        if (!ak::LoadSoundFileLibrary(missing))
            return error = "cannot read the sound " + path + ": " + missing, false;
        // Only a regular file, opened without blocking: a FIFO picked as the sound waits for no
        // writer (the import waited for ever).
        hk::UniqueFd fd(-1);
        std::string why;
        if (const hk::FileReadResult opened = hk::OpenRegularFile(path, fd, nullptr, &why);
            opened != hk::FileReadResult::Read)
            return error = "cannot read the sound " + path + ": it " + hk::DescribeFileReadResult(opened, why), false;
        const unsigned bits = WavBitsPerSample(fd.fd);
        SF_INFO info{};
        // The library closes the descriptor with the file, or at once when it refuses it.
        SNDFILE* file = ak::SoundFile().sf_open_fd(fd.Release(), SFM_READ, &info, SF_TRUE);
        if (file == nullptr)
        {
            error = "cannot read the sound " + path + ": " + ak::SoundFile().sf_strerror(nullptr);
            return false;
        }
        struct Closer
        {
            SNDFILE* f;
            ~Closer() { ak::SoundFile().sf_close(f); }
        } closer{file};
        if (info.channels < 1 || info.channels > 8)
            return error = "the sound has " + std::to_string(info.channels) + " channels (1 to 8 are read)", false;
        if (info.samplerate < 1000)
            return error = "the sound's rate of " + std::to_string(info.samplerate) + " Hz is below 1000 Hz", false;
        if (info.samplerate > kMaxImportRate)
            return error = "the sound's rate of " + std::to_string(info.samplerate) + " Hz is above " +
                           std::to_string(kMaxImportRate) + " Hz",
                   false;
        if (bits != 0 && bits % 8 != 0)
            return error = "the sound's samples are " + std::to_string(bits) + " bits (8, 16, 24 or 32 are read)",
                   false;
        if (info.frames < 0 || double(info.frames) / info.samplerate > maxSeconds)
            return error = "the sound is longer than " + std::to_string(int(maxSeconds / 60)) + " minutes", false;
        out.samples.resize(size_t(info.frames) * size_t(info.channels));
        const sf_count_t got = ak::SoundFile().sf_readf_float(file, out.samples.data(), info.frames);
        if (got < 0)
            return error = "cannot decode the sound " + path + ": " + ak::SoundFile().sf_strerror(file), false;
        out.samples.resize(size_t(got) * size_t(info.channels));
        out.channels = info.channels;
        out.sampleRate = info.samplerate;
        out.frames = got;
        if (got == 0)
            return error = "the sound " + path + " holds no samples", false;
        // A float file may hold NaN or infinities, which the mixer would pass on to every sound.
        for (const float sample : out.samples)
            if (!std::isfinite(sample))
            {
                out = DecodedSound{};
                return error = "the sound " + path + " holds samples that are not finite numbers", false;
            }
        return true;
    }

    AudioImport::AudioImport(std::string path, double maxSeconds) : m_Path(std::move(path)), m_MaxSeconds(maxSeconds)
    {
        m_Worker = std::thread([this] { Run(); });
    }

    AudioImport::~AudioImport()
    {
        if (m_Worker.joinable())
            m_Worker.join();
    }

    void AudioImport::Run()
    {
        const bool ok = DecodeSoundFile(m_Path, m_MaxSeconds, m_Sound, m_Error);
        m_State.store(ok ? ImportState::Done : ImportState::Failed, std::memory_order_release);
    }

    ImportState AudioImport::Wait()
    {
        if (m_Worker.joinable())
            m_Worker.join();
        return State();
    }
} // namespace kits
