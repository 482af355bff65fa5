/*
 * Splits a command line into host options and engine arguments in one pass. ParseHostOptions sorts
 * each argument by its leading dashes, takes values inline or from the next argument, and stops at
 * the first bad one with an error naming the option. It fills the HostOptions it is given without
 * resetting it, so the caller passes a fresh one. CheckScreenshotFrames then works on the finished
 * result, as it compares values that may come in either order on the command line.
 */
#include "PlatformDependent/LinuxPlayer/HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
    // Whole decimal numbers only, no sign, no overflow.
    bool ParseCount(const std::string& text, uint64_t& out)
    {
        // The largest 18-digit number, 999999999999999999, is well below 2^64, so the length test
        // alone rules out overflow in the loop below. The output is written only after the whole
        // text has passed.
        if (text.empty() || text.size() > 18)
            return false;
        uint64_t v = 0;
        for (char c : text)
        {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + uint64_t(c - '0');
        }
        out = v;
        return true;
    }
} // namespace

const char* HostOptionsUsage()
{
    return "usage: kolvi-player --bundle DIR [--home DIR] [--device MODEL] [--screen WxH@SCALE] [--window] "
           "[--realtime] [--frames N] [--script FILE] [--screenshot N:PATH]... [--list-unwired] [--frame-stats] "
           "[--render-times] [--rss-at N]... [--audio alsa[:DEVICE]|null|wav:PATH] [--keyboard presses|commands] "
           "[engine options]";
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::vector<std::string>& engineArgs,
                      std::string& error)
{
    engineArgs.clear();
    engineArgs.push_back(argc > 0 && argv[0] != nullptr ? argv[0] : "kolvi-player");
    bool hostDone = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        // The size test lets a bare "--" and short arguments such as "-x" in here. Only the first
        // "--" is swallowed; once hostDone is set, a second one goes to the engine like any other
        // argument.
        if (hostDone || arg.size() < 3 || arg.compare(0, 2, "--") != 0)
        {
            if (!hostDone && arg == "--")
            {
                hostDone = true;
                continue;
            }
            engineArgs.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasInlineValue = false;
        size_t eq = name.find('=');
        // Splitting at the first '=' leaves later ones in the value: "--bundle=a=b" gives the name
        // "bundle" and the value "a=b".
        if (eq != std::string::npos)
        {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        bool isFlag = name == "window" || name == "realtime" || name == "help" || name == "list-unwired" ||
                      name == "frame-stats" || name == "render-times";
        // The name is checked before a value is looked for, so a misspelt option at the end of the
        // line is reported as unknown and not as lacking a value. A new option has to be added
        // here as well as to the assignments below.
        bool known = isFlag || name == "bundle" || name == "home" || name == "device" || name == "screen" ||
                     name == "frames" || name == "script" || name == "screenshot" || name == "rss-at" ||
                     name == "audio" || name == "keyboard";
        if (!known)
        {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (isFlag)
        {
            if (hasInlineValue)
            {
                error = "option '--" + name + "' takes no value";
                return false;
            }
            if (name == "window")
                out.window = true;
            else if (name == "realtime")
                out.realtime = true;
            else if (name == "list-unwired")
                out.listUnwired = true;
            else if (name == "frame-stats")
                out.frameStats = true;
            else if (name == "render-times")
                out.renderTimes = true;
            else
                out.help = true;
            continue;
        }
        if (!hasInlineValue)
        {
            if (i + 1 >= argc || argv[i + 1] == nullptr)
            {
                error = "option '--" + name + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like and skipped by the loop: "--bundle
            // --window" sets the bundle to "--window" and leaves the window flag alone.
            value = argv[++i];
        }
        // Catches both "--bundle=" and an empty argument after "--bundle".
        if (value.empty())
        {
            error = "option '--" + name + "' needs a value";
            return false;
        }
        if (name == "bundle")
            out.bundle = value;
        else if (name == "home")
            out.home = value;
        else if (name == "device")
            out.device = value;
        else if (name == "screen")
            out.screen = value;
        else if (name == "script")
            out.script = value;
        else if (name == "audio")
            out.audio = value;
        else if (name == "keyboard")
        {
            if (value != "presses" && value != "commands")
            {
                error = "option '--keyboard' needs presses or commands, not '" + value + "'";
                return false;
            }
            out.keyCommands = value == "commands";
        }
        else if (name == "frames")
        {
            if (!ParseCount(value, out.frames))
            {
                error = "option '--frames' needs a whole number, not '" + value + "'";
                return false;
            }
            // Kept apart from the number so that "--frames 0" can be told from no --frames at all.
            out.framesGiven = true;
        }
        else if (name == "rss-at")
        {
            uint64_t frame = 0;
            if (!ParseCount(value, frame) || frame == 0)
            {
                error = "option '--rss-at' needs a frame from 1, not '" + value + "'";
                return false;
            }
            out.rssFrames.push_back(frame);
        }
        else if (name == "screenshot")
        {
            // The first colon ends the frame number, so the path may hold more of them:
            // "2:a:b.png" is frame 2 and path "a:b.png".
            size_t colon = value.find(':');
            uint64_t frame = 0;
            if (colon == std::string::npos || !ParseCount(value.substr(0, colon), frame) || frame == 0 ||
                colon + 1 >= value.size())
            {
                error = "option '--screenshot' needs FRAME:PATH with FRAME from 1, not '" + value + "'";
                return false;
            }
            out.screenshots.emplace_back(frame, value.substr(colon + 1));
        }
    }
    return true;
}

bool CheckScreenshotFrames(const HostOptions& options, std::optional<uint64_t> scriptEnd, std::string& error)
{
    std::optional<uint64_t> last = scriptEnd;
    // Keeps the smaller of the two ends: --frames 9 with a script ending at 5 leaves 5, --frames 4
    // with a script ending at 8 gives 4. A frame count of 0 sets no end.
    if (options.framesGiven && options.frames > 0 && (!last || options.frames < *last))
        last = options.frames;
    if (!last)
        return true;
    for (const auto& shot : options.screenshots)
        if (shot.first > *last)
        {
            error = "option '--screenshot " + std::to_string(shot.first) + ":" + shot.second +
                    "' asks for a frame the run never reaches (it ends after frame " + std::to_string(*last) + ")";
            return false;
        }
    return true;
}
