#pragma once
// The host options of kolvi-player, removed from argv before the engine sees it:
//   --bundle DIR, --home DIR, --device MODEL, --screen WxH@SCALE, --window, --realtime,
//   --frames N, --script FILE, --screenshot N:PATH (repeatable), --list-unwired,
//   --frame-stats, --render-times, --rss-at N (repeatable), --audio alsa[:DEVICE]|null|wav:PATH,
//   --keyboard presses|commands.
// Each takes its value as the next argument or after '='. Arguments that do not begin
// with "--" go to the engine unchanged ("-key value" boot options); "--" ends the host
// options (everything after it goes to the engine). Unknown "--" options are errors.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct HostOptions
{
    std::string bundle;
    std::string home;
    std::string device;
    std::string screen;
    bool window = false;
    bool realtime = false;
    uint64_t frames = 0;
    bool framesGiven = false;
    std::string script;
    std::vector<std::pair<uint64_t, std::string>> screenshots;
    // After start-up, print what production code left unwired (see main.cpp).
    bool listUnwired = false;
    // At each present, print the frame's draw statistics from the graphics device.
    bool frameStats = false;
    // Each frame, print the main thread's processor time of preparing and submitting the
    // cameras' draws. Its own option: the split costs the frame six reads of the thread's
    // clock, each a system call, which the frame's own figure should not carry.
    bool renderTimes = false;
    // After the present of each of these frames, print the process's resident memory.
    std::vector<uint64_t> rssFrames;
    // Where the mixed sound goes (alsa[:DEVICE], null or wav:PATH); empty: ALSA with
    // --window or --realtime, else null.
    std::string audio;
    // Keys (the window's and the script's) reach the engine as a device's hardware keyboard's
    // key commands instead of as presses and releases.
    bool keyCommands = false;
    bool help = false;
};

// False with a one-line error for bad options. engineArgs receives argv[0] and every
// argument that is not a host option, in order.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::vector<std::string>& engineArgs,
                      std::string& error);

// False with a one-line error when a --screenshot frame lies beyond the frames the run
// presents, where that is known at start: --frames N (N > 0) and the frame after which
// an input script ends the run (scriptEnd), whichever comes first.
bool CheckScreenshotFrames(const HostOptions& options, std::optional<uint64_t> scriptEnd, std::string& error);

const char* HostOptionsUsage();
