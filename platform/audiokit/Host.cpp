/*
 * Keeps the process-wide hooks a host sets (output choice, pacing clock, thread launcher, log
 * sink) and puts them to use for the rest of the kit. OpenOutput combines the type a system asks
 * for with the host's choice and answers a device, a WAV file or a silent output; when a device or
 * file does not open, the silent output takes its place and the reason goes through KitLog. The
 * hooks share one lock, held just long enough to copy a value in or out. ResultText stands apart
 * from this state and maps result codes to fixed texts.
 */
#include "platform/audiokit/Host.h"

#include "platform/audiokit/AlsaLibrary.h"
#include "platform/audiokit/KitState.h"
#include "platform/audiokit/SoundFileLibrary.h"

#include <chrono>
#include <mutex>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace ak
{
    namespace
    {
        // Guards the four hooks below. It is not recursive, so the clock, sink and launcher are
        // called after it is released: a sink that called SetLogSink, for instance, would
        // otherwise deadlock.
        std::mutex g_HostLock;
        HostOutput g_Output;
        double (*g_PacingClock)() = nullptr;
        ThreadLauncher g_Launcher;
        void (*g_LogSink)(LogLevel, const char*) = nullptr;

        // Seconds since the first call in the process, so that first call answers about 0. Only
        // differences between two readings mean anything. The steady clock does not jump when the
        // system time is set.
        double WallSeconds()
        {
            using namespace std::chrono;
            static const steady_clock::time_point start = steady_clock::now();
            return duration<double>(steady_clock::now() - start).count();
        }

        // The handle StartKitThread gives out when no launcher is set. It lives on the heap so
        // that the thread object outlasts the starting call; JoinKitThread frees it.
        struct DefaultThread
        {
            std::thread thread;
        };

        // Drops its frames. Being paced, it has no mixer thread: mixing happens in System::update,
        // as far as the pacing clock has come.
        class NullOutput final : public Output
        {
          public:
            bool Paced() const override { return true; }
            void Write(const float*, unsigned) override {}
        };

        // Null's pacing; every frame goes to a 32-bit float WAV file, whose header is final
        // once the output closes.
        class WavOutput final : public Output
        {
          public:
            ~WavOutput() override
            {
                // The file is set only after the library has loaded and sf_open has succeeded, so
                // an output that failed to open makes no library call here.
                if (m_File != nullptr)
                    SoundFile().sf_close(m_File);
            }
            bool Open(const std::string& path, int rate, int channels)
            {
                // This must come before any use of SoundFile(), whose functions come from the
                // loaded library. On failure m_Error holds the reason for OpenOutput to log.
                if (!LoadSoundFileLibrary(m_Error))
                    return false;
                SF_INFO info = {};
                info.samplerate = rate;
                info.channels = channels;
                // Float samples match what the mixer gives, so values beyond -1..1 are kept
                // instead of clipped.
                info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
                m_File = SoundFile().sf_open(path.c_str(), SFM_WRITE, &info);
                if (m_File == nullptr)
                {
                    // A failed open leaves no handle to ask, and libsndfile reports that error
                    // through a null one.
                    m_Error = SoundFile().sf_strerror(nullptr);
                    return false;
                }
                // No peak chunk: it holds the time of writing, and two runs write the same file.
                SoundFile().sf_command(m_File, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
                m_Channels = channels;
                return true;
            }
            const std::string& Error() const { return m_Error; }
            bool Paced() const override { return true; }
            // Needs a successful Open; OpenOutput hands the object out only then. `count` is in
            // frames, not floats.
            void Write(const float* frames, unsigned count) override
            {
                // The write stands first in the condition, so it is tried for every block even
                // after a failure; m_Failed only keeps a full disk from logging a line per block.
                if (SoundFile().sf_writef_float(m_File, frames, count) != sf_count_t(count) && !m_Failed)
                {
                    m_Failed = true;
                    KitLog(LogLevel::Error, "audio: writing the WAV output failed: %s",
                           SoundFile().sf_strerror(m_File));
                }
            }

          private:
            SNDFILE* m_File = nullptr;
            int m_Channels = 0;
            bool m_Failed = false;
            std::string m_Error;
        };

        // Passes the ALSA library's messages to the kit's log. An `err` of 0 means there is no
        // error code, and the text then ends without a colon and reason.
        void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...)
        {
            char text[512];
            va_list args;
            va_start(args, format);
            // A message longer than 511 characters is cut here, before the file, line and function
            // are put in front of it.
            std::vsnprintf(text, sizeof(text), format, args);
            va_end(args);
            KitLog(LogLevel::Info, "ALSA: %s:%d (%s) %s%s%s", file, line, function, text, err != 0 ? ": " : "",
                   err != 0 ? Alsa().snd_strerror(err) : "");
        }

        // An ALSA playback device, written a block at a time from the mixer thread. Devices
        // that take frames faster than real time (such as "null") are held to it by the wall
        // clock; underruns are recovered.
        class AlsaOutput final : public Output
        {
          public:
            ~AlsaOutput() override
            {
                // Drop discards the frames still queued, so closing does not wait for them to play
                // out.
                if (m_Pcm != nullptr)
                {
                    Alsa().snd_pcm_drop(m_Pcm);
                    Alsa().snd_pcm_close(m_Pcm);
                }
            }
            int Open(const std::string& device, int rate, int channels)
            {
                // Mode 0 opens the device blocking: a write waits for room in its buffer, and this
                // is what normally sets the mixer thread's pace.
                int r = Alsa().snd_pcm_open(&m_Pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
                if (r < 0)
                {
                    // Cleared so that the destructor does not close a device that never opened.
                    m_Pcm = nullptr;
                    return r;
                }
                // Asks for interleaved floats, lets ALSA resample when the hardware lacks the rate
                // (the 1), and wants 100000 microseconds, 0.1 s, of latency.
                r = Alsa().snd_pcm_set_params(m_Pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                              unsigned(channels), unsigned(rate), 1, 100000);
                // The device stays open here; the destructor closes it when OpenOutput lets the
                // object go.
                if (r < 0)
                    return r;
                m_Rate = rate;
                m_Channels = channels;
                // Taken after the setup, so the time spent opening the device does not count as
                // time played.
                m_Start = WallSeconds();
                return 0;
            }
            // Not paced, so the mixer thread writes the blocks instead of System::update.
            bool Paced() const override { return false; }
            void Write(const float* frames, unsigned count) override
            {
                unsigned done = 0;
                int attempts = 0;
                // A write may take only part of the block, so the rest is offered again. Only
                // failed writes count as attempts; eight of them in one call give up the rest of
                // the block.
                while (done < count && attempts < 8)
                {
                    // `done` counts frames while the pointer steps over floats: with 256 stereo
                    // frames taken, the next write starts 512 floats in.
                    const snd_pcm_sframes_t n =
                        Alsa().snd_pcm_writei(m_Pcm, frames + size_t(done) * size_t(m_Channels), count - done);
                    if (n >= 0)
                    {
                        done += unsigned(n);
                        continue;
                    }
                    ++attempts;
                    // Recovery prepares the device again after an underrun, an interrupted call or
                    // a suspend, and the same frames are then retried. Other errors come back
                    // negative and end the block. The 1 keeps ALSA from printing its own message.
                    if (Alsa().snd_pcm_recover(m_Pcm, int(n), 1) < 0)
                        break;
                }
                // Counts the whole block even when part of it was given up. A device that keeps
                // failing is then still held to real time by the sleep below, instead of letting
                // the mixer thread spin.
                m_Written += count;
                // Hold fast devices to real time, about 0.1 s ahead.
                const double ahead = double(m_Written) / double(m_Rate) - (WallSeconds() - m_Start);
                // At 48000 Hz, ten blocks of 1024 frames are 0.213 s of sound; if 0.05 s have
                // passed, the lead is 0.163 s and the thread sleeps 0.063 s. A device that blocks
                // by itself seldom gets here with such a lead.
                if (ahead > 0.1)
                    std::this_thread::sleep_for(std::chrono::duration<double>(ahead - 0.1));
            }

          private:
            snd_pcm_t* m_Pcm = nullptr;
            int m_Rate = 48000;
            int m_Channels = 2;
            uint64_t m_Written = 0;
            double m_Start = 0.0;
        };
    } // namespace

    // On failure `out` keeps its value and `error` gets the reason; on success `error` is left
    // alone.
    bool ParseHostOutput(const std::string& text, HostOutput& out, std::string& error)
    {
        // Only the first colon splits the text, so "wav:/tmp/a:b.wav" gives the path
        // "/tmp/a:b.wav".
        const size_t colon = text.find(':');
        const std::string kind = text.substr(0, colon);
        const std::string target = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        // The colon itself is tested, not just the target: "null:" and "alsa:" are refused, while
        // plain "alsa" leaves the target empty and OpenOutput later picks "default".
        if (kind == "null" && colon == std::string::npos)
            out = HostOutput{HostOutputKind::Null, ""};
        else if (kind == "alsa" && (colon == std::string::npos || !target.empty()))
            out = HostOutput{HostOutputKind::Alsa, target};
        else if (kind == "wav" && !target.empty())
            out = HostOutput{HostOutputKind::Wav, target};
        else
        {
            error = "'" + text + "' is not alsa, alsa:DEVICE, null or wav:PATH";
            return false;
        }
        return true;
    }

    void SetHostOutput(const HostOutput& output)
    {
        std::lock_guard<std::mutex> guard(g_HostLock);
        g_Output = output;
    }

    // Answers a copy, so a later SetHostOutput does not change what the caller holds.
    HostOutput GetHostOutput()
    {
        std::lock_guard<std::mutex> guard(g_HostLock);
        return g_Output;
    }

    void SetPacingClock(double (*secondsNow)())
    {
        std::lock_guard<std::mutex> guard(g_HostLock);
        g_PacingClock = secondsNow;
    }

    // The host's clock and the wall clock count from different starts. Changing the clock between
    // two readings makes their difference meaningless.
    double PacingClockSeconds()
    {
        double (*clock)() = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_HostLock);
            clock = g_PacingClock;
        }
        return clock != nullptr ? clock() : WallSeconds();
    }

    void SetThreadLauncher(const ThreadLauncher& launcher)
    {
        std::lock_guard<std::mutex> guard(g_HostLock);
        g_Launcher = launcher;
    }

    void SetLogSink(void (*sink)(LogLevel level, const char* message))
    {
        std::lock_guard<std::mutex> guard(g_HostLock);
        g_LogSink = sink;
    }

    // Formats on the caller's stack, so threads can log at once without sharing a buffer; text
    // past 1023 characters is cut. Must not be called with g_HostLock held, since it takes that
    // lock to read the sink.
    void KitLog(LogLevel level, const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        void (*sink)(LogLevel, const char*) = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_HostLock);
            sink = g_LogSink;
        }
        if (sink != nullptr)
            sink(level, text);
        else
            std::fprintf(stderr, "%s\n", text);
    }

    // The launcher is copied whole, so its two functions come from the same SetThreadLauncher
    // call.
    void* StartKitThread(const char* name, void (*entry)(void*), void* argument, size_t stackSize)
    {
        ThreadLauncher launcher;
        {
            std::lock_guard<std::mutex> guard(g_HostLock);
            launcher = g_Launcher;
        }
        if (launcher.start != nullptr)
            return launcher.start(name, entry, argument, stackSize);
        auto* thread = new DefaultThread();
        thread->thread = std::thread(entry, argument);
        return thread;
    }

    // Waits for the thread to end and uses up the handle, which must not be joined twice. The
    // handle does not tell who made it, so the launcher must be the same one that was set when the
    // thread started. Null, a launcher's answer for a thread that did not start, is ignored.
    void JoinKitThread(void* handle)
    {
        if (handle == nullptr)
            return;
        ThreadLauncher launcher;
        {
            std::lock_guard<std::mutex> guard(g_HostLock);
            launcher = g_Launcher;
        }
        if (launcher.start != nullptr && launcher.join != nullptr)
        {
            launcher.join(handle);
            return;
        }
        auto* thread = static_cast<DefaultThread*>(handle);
        if (thread->thread.joinable())
            thread->thread.join();
        // Only after the join: destroying a std::thread that is still joinable ends the process.
        delete thread;
    }

    // Does not answer null: each path that fails to open something gives a NullOutput, so a system
    // can keep mixing without a device. For example, Automatic with the host's "wav:out.wav"
    // writes that file, while NoSound stays silent whatever the host chose.
    std::unique_ptr<Output> OpenOutput(OutputType type, int rate, int channels)
    {
        HostOutput host = GetHostOutput();
        if (type == OutputType::NoSound)
            return std::make_unique<NullOutput>();
        // The path comes only from the host's choice, so without a WAV choice there is no file to
        // write.
        if (type == OutputType::WavWriter && host.kind != HostOutputKind::Wav)
            return std::make_unique<NullOutput>();
        // The host's target is dropped with its kind; otherwise a WAV path would be taken for a
        // device name.
        if (type == OutputType::Alsa && host.kind != HostOutputKind::Alsa)
            host = HostOutput{HostOutputKind::Alsa, ""};
        switch (host.kind)
        {
        case HostOutputKind::Wav:
        {
            auto wav = std::make_unique<WavOutput>();
            if (wav->Open(host.target, rate, channels))
                return wav;
            KitLog(LogLevel::Warning, "audio: the WAV output '%s' did not open (%s); mixing without output",
                   host.target.c_str(), wav->Error().c_str());
            return std::make_unique<NullOutput>();
        }
        case HostOutputKind::Alsa:
        {
            const std::string device = host.target.empty() ? "default" : host.target;
            // Must succeed before the first call through Alsa(), including the handler and the
            // error texts below.
            if (std::string missing; !LoadAlsaLibrary(missing))
            {
                KitLog(LogLevel::Warning, "audio: the ALSA device '%s' did not open (%s); mixing without output",
                       device.c_str(), missing.c_str());
                return std::make_unique<NullOutput>();
            }
            static std::once_flag s_HandlerSet;
            // The handler is global to the ALSA library, so one call serves all later outputs. It
            // is set before the device opens so that messages from the opening reach the kit's log
            // too.
            std::call_once(s_HandlerSet, [] { Alsa().snd_lib_error_set_handler(&AlsaMessage); });
            auto alsa = std::make_unique<AlsaOutput>();
            const int r = alsa->Open(device, rate, channels);
            if (r == 0)
                return alsa;
            KitLog(LogLevel::Info, "audio: the ALSA device '%s' did not open (%s); mixing without output",
                   device.c_str(), Alsa().snd_strerror(r));
            return std::make_unique<NullOutput>();
        }
        case HostOutputKind::Null:
            break;
        }
        return std::make_unique<NullOutput>();
    }

    // Answers static text the caller must not free. A text's position is its result code, so a
    // line added or removed in the middle would shift every code after it; unused codes keep a
    // placeholder for that reason.
    const char* ResultText(int result)
    {
        // One text per result code; the kit answers only the codes of Common.h.
        static const char* const kTexts[96] = {
            "No errors.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "No free voice is left to play the sound.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The file could not be read.",
            "The file could not be positioned.",
            "Reserved result code.",
            "The end of the data was reached.",
            "File not found.",
            "Reserved result code.",
            "Unsupported file or audio format.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The audio system is already initialized.",
            "The operation timed out.",
            "Reserved result code.",
            "An internal error occurred in the audio system.",
            "A value passed in was not a finite number.",
            "An invalid object handle was used.",
            "A parameter is outside its range.",
            "Reserved result code.",
            "An invalid parameter was passed to this function.",
            "A position beyond the sound's length was passed.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Not enough memory or resources.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The operation needs a software voice.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The data is not ready yet.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The output device failed to initialize.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The audio system is not initialized.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "The operation is not supported.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
            "Reserved result code.",
        };
        // The table covers 0 to 95, so -1 and 96 both give the fallback text and never index it.
        if (result < 0 || result >= 96)
            return "Unknown error.";
        return kTexts[result];
    }
} // namespace ak
