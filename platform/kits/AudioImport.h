#pragma once
// The audio-import component's kit: decodes a sound file (WAV, FLAC, Ogg/Vorbis, MP3 ... as
// libsndfile reads them) to interleaved float on a worker thread. The owner polls once a
// frame: pending, then done with the samples or failed with the error text.
//
// Refused before decoding: files longer than the limit (10 minutes), without channels or
// with more than 8, rates below 1000 Hz or above 192 kHz, and WAV samples of a size that is
// no whole number of bytes (7 bits). Refused after: samples that are NaN or infinite.
//
// Ownership: an import owns its worker; destroying it waits for the worker. Thread: the
// owner's (main) thread for every call; the worker only fills the result.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kits
{
    enum class ImportState
    {
        Pending,
        Done,
        Failed,
    };

    struct DecodedSound
    {
        std::vector<float> samples; // interleaved
        int channels = 0;
        int sampleRate = 0;
        int64_t frames = 0;
    };

    constexpr double kMaxImportSeconds = 600;
    constexpr int kMaxImportRate = 192000;

    class AudioImport
    {
      public:
        explicit AudioImport(std::string path, double maxSeconds = kMaxImportSeconds);
        ~AudioImport();
        AudioImport(const AudioImport&) = delete;
        AudioImport& operator=(const AudioImport&) = delete;

        ImportState State() const { return m_State.load(std::memory_order_acquire); }
        // Valid once the state is not Pending.
        const std::string& Error() const { return m_Error; }
        DecodedSound& Sound() { return m_Sound; }
        // Blocks until the worker ends (tests).
        ImportState Wait();

      private:
        void Run();
        std::string m_Path;
        double m_MaxSeconds;
        DecodedSound m_Sound;
        std::string m_Error;
        std::atomic<ImportState> m_State{ImportState::Pending};
        std::thread m_Worker;
    };

    // The decode itself, on the calling thread.
    bool DecodeSoundFile(const std::string& path, double maxSeconds, DecodedSound& out, std::string& error);
} // namespace kits
