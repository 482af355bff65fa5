#pragma once
// What the kit takes from the program around it, process-wide, before a system starts:
//   - the output the automatic output type stands for (the host's choice: a device, no
//     sound, or a WAV file), and the clock that paces outputs without a device;
//   - how the kit starts its threads (so the program can register them where it must);
//   - where the kit's own messages go (device fallbacks, the device library's messages).
// Set them on the main thread before System::init; a running system keeps what it found.
#include <cstddef>
#include <string>

namespace ak
{
    enum class HostOutputKind
    {
        // Mix without a device; frames are mixed in update, up to the pacing clock.
        Null,
        // As Null, and every mixed frame is appended to a WAV file (32-bit float).
        Wav,
        // An ALSA playback device; when it does not open, Null, with one log line.
        Alsa,
    };

    struct HostOutput
    {
        HostOutputKind kind = HostOutputKind::Null;
        // Alsa: the device name ("default" when empty). Wav: the file path.
        std::string target;
    };

    // Parses "alsa", "alsa:DEVICE", "null" or "wav:PATH"; false with a reason otherwise.
    bool ParseHostOutput(const std::string& text, HostOutput& out, std::string& error);
    void SetHostOutput(const HostOutput& output);
    HostOutput GetHostOutput();

    // Seconds on the clock that paces Null and Wav outputs (the host's frame clock); null
    // restores the default (the monotonic wall clock). Called on the thread that calls
    // System::update.
    void SetPacingClock(double (*secondsNow)());

    // Starts a kit thread: runs entry(argument) on a new thread named `name`, with at least
    // `stackSize` bytes of stack (0 = default); answers a handle for join, or null when the
    // thread could not start. The default uses std::thread.
    struct ThreadLauncher
    {
        void* (*start)(const char* name, void (*entry)(void*), void* argument, size_t stackSize) = nullptr;
        void (*join)(void* handle) = nullptr;
    };
    void SetThreadLauncher(const ThreadLauncher& launcher);

    enum class LogLevel
    {
        Info,
        Warning,
        Error,
    };
    // Null restores the default (standard error). May be called from any kit thread.
    void SetLogSink(void (*sink)(LogLevel level, const char* message));
} // namespace ak
