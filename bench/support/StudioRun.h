#pragma once
// Benchmarks only: kolvi-player headless on the studio bundle at 1920x1080 with a script, as a
// child process, and the per-frame figures it reports (--frame-stats).
//
// The home is seeded past the guided demonstration (it plays on the first two new projects and
// ignores the touch), so a bench's strokes are its own: the preferences hold the boot scene's
// data version and the new-project counter at 2, as tests/e2e's seed_studio_home writes them.
#include "app/home/HomeNames.h"
#include "bench/support/ChildProcess.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchsupport
{
    struct StudioLog
    {
        std::vector<std::string> lines;
        // Line index of the first line after `from` containing `text`; lines.size() if none.
        size_t Find(const std::string& text, size_t from = 0) const
        {
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].find(text) != std::string::npos)
                    return i;
            return lines.size();
        }
        // The main thread's processor time and the wall time of the frame a line was logged in
        // (the host reports a frame after its work); false when none follows.
        bool FrameAfter(size_t line, double& cpuMs, double& wallMs, size_t* at = nullptr) const
        {
            for (size_t i = line; i < lines.size(); ++i)
            {
                unsigned long long frame = 0;
                if (std::sscanf(lines[i].c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame,
                                &cpuMs, &wallMs) == 3)
                {
                    if (at)
                        *at = i;
                    return true;
                }
            }
            return false;
        }
    };

    inline int StudioDataVersion(const std::string& bootScene)
    {
        std::ifstream in(bootScene);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch m;
        const std::string s = text.str();
        if (std::regex_search(s, m, std::regex("\"requiredDataVersion\": *([0-9]+)")))
            return std::stoi(m[1]);
        return 0;
    }

    // A fresh home under `work`, seeded past the demonstration; the run's log in `out`. False
    // when the player failed. `extra` options go after the usual ones; `usage`, when given,
    // receives the player's processor times and peak resident size.
    inline bool RunStudio(const std::string& work, const std::string& script, const char* player, const char* bundle,
                          const char* bootScene, StudioLog& out, const std::vector<std::string>& extra = {},
                          struct rusage* usage = nullptr)
    {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work + "/home/Library/Preferences");
        std::ofstream(work + "/home/Library/Preferences/com.kolvi.studio.json")
            << "{\"" << home::kDataVersionKey << "\":" << StudioDataVersion(bootScene) << ",\""
            << home::kNewProjectCounterKey << "\":2}\n";
        const std::string scriptPath = work + "/run.ks", log = work + "/run.log";
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args = {player,     "--bundle",    bundle,          "--home",   work + "/home",
                                         "--screen", "1920x1080@1", "--frame-stats", "--script", scriptPath};
        args.insert(args.end(), extra.begin(), extra.end());
        const int status = RunChild(args, log.c_str(), "/dev/null", usage);
        std::ifstream in(log);
        out.lines.clear();
        for (std::string line; std::getline(in, line);)
            out.lines.push_back(line);
        return status == 0;
    }

    // A stroke of `points` points from (x0, y) to (x1, y), and the wait for its end.
    inline std::string StrokeScript(int number, int x0, int x1, int y, int points)
    {
        return "down 1 " + std::to_string(x0) + " " + std::to_string(y) + "\nmove 1 " + std::to_string(x1) + " " +
               std::to_string(y) + " over " + std::to_string(points) + "\nup 1\nwait log \"[Studio] stroke " +
               std::to_string(number) + " ended\"\n";
    }

    inline const char* const kOpenStudio =
        "wait log \"[Home] ready\" max 600\ntap-object \"Home Canvas/Gallery/NewProject\"\n"
        "wait log \"[Studio] ready\"\n";
    // As kOpenStudio, with "+ New" tapped once the home's idle frames have warmed the drawing
    // screen's programs (a person looks at the home for longer than those few frames): the
    // studio's first frames and first strokes are then measured as a user meets them.
    inline const char* const kOpenStudioWarmed =
        "wait log \"[Home] ready\" max 600\nwait log \"[Home] studio shaders warmed\" max 600\n"
        "tap-object \"Home Canvas/Gallery/NewProject\"\nwait log \"[Studio] ready\"\n";
} // namespace benchsupport
