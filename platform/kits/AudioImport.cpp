#include "platform/kits/AudioImport.h"

#include <sndfile.h>

namespace kits
{
    bool DecodeSoundFile(const std::string& path, double maxSeconds, DecodedSound& out, std::string& error)
    {
        out = DecodedSound{};
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr)
        {
            error = "cannot read the sound " + path + ": " + sf_strerror(nullptr);
            return false;
        }
        struct Closer
        {
            SNDFILE* f;
            ~Closer() { sf_close(f); }
        } closer{file};
        if (info.channels < 1 || info.channels > 8)
            return error = "the sound has " + std::to_string(info.channels) + " channels (1 to 8 are read)", false;
        if (info.samplerate < 1000)
            return error = "the sound's rate of " + std::to_string(info.samplerate) + " Hz is below 1000 Hz", false;
        if (info.frames < 0 || double(info.frames) / info.samplerate > maxSeconds)
            return error = "the sound is longer than " + std::to_string(int(maxSeconds / 60)) + " minutes", false;
        out.samples.resize(size_t(info.frames) * size_t(info.channels));
        const sf_count_t got = sf_readf_float(file, out.samples.data(), info.frames);
        if (got < 0)
            return error = "cannot decode the sound " + path + ": " + sf_strerror(file), false;
        out.samples.resize(size_t(got) * size_t(info.channels));
        out.channels = info.channels;
        out.sampleRate = info.samplerate;
        out.frames = got;
        if (got == 0)
            return error = "the sound " + path + " holds no samples", false;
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
