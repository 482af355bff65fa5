// The frame a tap on "+ New" opens the drawing screen in: kolvi-player headless on the studio
// bundle at 1920x1080, from a home past the guided demonstration, the longest main-thread frame
// between the home's "[Home] opening Studio" and the studio's ready line (the scene's load, its
// behaviours' start and its first draws), as the player reports it (--frame-stats). Three runs an
// iteration, one after the other: a fresh home (first_start_cpu_ms: the rasteriser compiles every
// variant the screen draws with), the same home again (next_start_cpu_ms: the rasteriser's
// compiled shaders kept in the home's cache folder), and the reference, the same start that stays
// on the home screen and does nothing (idle_home_cpu_ms: the longest of as many frames after the
// home is ready). Medians, the ratios to the reference (first_start_x, next_start_x) and the load.
// The aim: at most 60 ms.
#include "bench/support/BenchOnce.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"
#include "bench/support/StudioRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{
    using benchsupport::StudioLog;

    // The frames the reference looks at: about as many as the studio's open spans.
    constexpr int kIdleFrames = 6;

    double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    // The player on `home` (seeded past the demonstration when new), its log read back.
    bool Run(const std::string& work, const std::string& home, const std::string& script, StudioLog& out)
    {
        std::filesystem::create_directories(home + "/Library/Preferences");
        const std::string prefs = home + "/Library/Preferences/com.kolvi.studio.json";
        if (!std::filesystem::exists(prefs))
            std::ofstream(prefs) << "{\"" << home::kDataVersionKey
                                 << "\":" << benchsupport::StudioDataVersion(KOLVI_BENCH_BOOT_SCENE) << ",\""
                                 << home::kNewProjectCounterKey << "\":2}\n";
        const std::string scriptPath = work + "/run.ks", log = work + "/run.log";
        std::ofstream(scriptPath) << script;
        const std::vector<std::string> args = {
            KOLVI_BENCH_PLAYER, "--bundle",    KOLVI_BENCH_STUDIO, "--home",   home,
            "--screen",         "1920x1080@1", "--frame-stats",    "--script", scriptPath};
        const int status = benchsupport::RunChild(args, log.c_str(), "/dev/null", nullptr);
        std::ifstream in(log);
        out.lines.clear();
        for (std::string line; std::getline(in, line);)
            out.lines.push_back(line);
        return status == 0;
    }

    // The longest frame from the one `from` is logged in to the one `to` is logged in (0: none).
    double LongestFrame(const StudioLog& log, const std::string& from, const std::string& to)
    {
        const size_t first = log.Find(from), last = log.Find(to, first);
        if (first == log.lines.size() || last == log.lines.size())
            return 0;
        double longest = 0, cpu = 0, wall = 0;
        size_t at = first;
        while (log.FrameAfter(at, cpu, wall, &at))
        {
            longest = std::max(longest, cpu);
            if (at > last)
                break;
            ++at;
        }
        return longest;
    }

    // The longest of `frames` frames after the line.
    double LongestOf(const StudioLog& log, const std::string& from, int frames)
    {
        double longest = 0, cpu = 0, wall = 0;
        size_t at = log.Find(from);
        for (int i = 0; i < frames && at < log.lines.size() && log.FrameAfter(at, cpu, wall, &at); ++i, ++at)
            longest = std::max(longest, cpu);
        return longest;
    }

    void BM_NewProjectFrame(benchmark::State& state)
    {
        const std::string work = benchsupport::ScratchFolder("kolvi-new-project-bench");
        const std::string open = std::string("wait log \"[Home] ready\" max 600\nwait 30\n"
                                             "tap-object \"Home Canvas/Gallery/NewProject\"\n"
                                             "wait log \"[Studio] ready\"\nwait 2\nquit\n");
        const std::string idle =
            "wait log \"[Home] ready\" max 600\nwait 30\nwait " + std::to_string(kIdleFrames + 2) + "\nquit\n";
        std::vector<double> first, next, reference;
        std::vector<double> loads;
        int run = 0;
        for (auto _ : state)
        {
            const std::string home = work + "/home-" + std::to_string(run++);
            std::filesystem::remove_all(home);
            StudioLog log;
            loads.push_back(benchsupport::LoadAverage());
            if (!Run(work, home, open, log))
            {
                state.SkipWithError("the player failed on a fresh home");
                return;
            }
            first.push_back(LongestFrame(log, "[Home] opening Studio", "[Studio] ready"));
            if (!Run(work, home, open, log))
            {
                state.SkipWithError("the player failed on the home again");
                return;
            }
            next.push_back(LongestFrame(log, "[Home] opening Studio", "[Studio] ready"));
            const std::string idleHome = home + "-idle";
            std::filesystem::remove_all(idleHome);
            if (!Run(work, idleHome, idle, log))
            {
                state.SkipWithError("the player failed on the idle home");
                return;
            }
            // The frames the studio's start would run in: 31 frames after the home is ready.
            double cpu = 0, wall = 0;
            size_t at = log.Find("[Home] ready");
            for (int i = 0; i < 31 && at < log.lines.size() && log.FrameAfter(at, cpu, wall, &at); ++i)
                ++at;
            reference.push_back(
                at < log.lines.size()
                    ? LongestOf(StudioLog{std::vector<std::string>(log.lines.begin() + long(at), log.lines.end())},
                                "host: frame", kIdleFrames)
                    : 0);
            std::filesystem::remove_all(home);
            std::filesystem::remove_all(idleHome);
        }
        const double idleMs = Median(reference);
        state.counters["first_start_cpu_ms"] = Median(first);
        state.counters["next_start_cpu_ms"] = Median(next);
        state.counters["idle_home_cpu_ms"] = idleMs;
        state.counters["first_start_x"] = idleMs > 0 ? Median(first) / idleMs : 0;
        state.counters["next_start_x"] = idleMs > 0 ? Median(next) / idleMs : 0;
        state.counters["load"] = Median(loads);
    }
    BENCHMARK(BM_NewProjectFrame)->Unit(benchmark::kMillisecond)->Iterations(kolvi::bench::Iterations(5));
} // namespace
