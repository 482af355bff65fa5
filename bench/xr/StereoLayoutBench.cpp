// Stereo rendering into the XR display's eye textures, one stereo path against another.
//   BM_StereoLayouts: kolvi-player headless on the lit-quads XR bundles (256 lit quads and a
//     directional light before the camera), the test plug-in's display asking for two
//     1024 x 1024 eyes in the layout of the bundle's stereo path: multi-pass into two
//     textures ("separate", content/XRLitQuadsBundle), single-pass into one double-wide
//     texture (XRLitQuadsDoubleWideBundle) and single-pass instancing into a two-slice array
//     (XRLitQuadsArrayBundle, on an OpenGL ES 3.2 context). Every bundle draws the same scene
//     from the same camera for the same number of frames; only the stereo path differs.
//     A round runs the three one right after the other, in an order that goes through every
//     permutation over the rounds, so that no path always runs first, last or between the
//     others. Each run's figure is the median over its frames after the first ten (the first
//     frames compile the shaders) of the main-thread processor time per frame as the player
//     reports it (--frame-stats): a median, so that a frame the machine's other work
//     preempted or slowed does not move it. Each single-pass run is set against the separate
//     run of its own round, and the medians of those ratios are the figures (double_wide_x,
//     array_x), with their lowest and highest over the rounds (_lo, _hi) for the spread, the
//     medians per path (separate_ms, double_wide_ms, array_ms), the whole process's processor
//     time per frame (every thread, the software rasteriser's too; *_process_ms, *_process_x)
//     and the machine's load average at the start and the end. The aim: single-pass at 0.75x
//     of separate or less. Multi-pass culls and draws the scene once per eye; single-pass
//     culls and prepares it once, the device issuing each draw for both eyes. The main
//     thread's time still holds the software rasteriser's own share of each draw (it shades
//     and bins the vertices on the calling thread): the same on every path for the same
//     draws, so it pulls every ratio toward 1. Its pixel work runs on its own threads, one
//     per processor the bench may use; on a single processor it would run on the calling
//     thread and swamp the figure (32 ms a frame instead of 1), so the player is then given
//     two of them (LP_NUM_THREADS).
#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
    struct LayoutRun
    {
        double mainMs = -1.0;      // median per frame after the skipped ones
        double processMs = -1.0;   // per frame, the whole run
        bool layoutLogged = false; // the player named the layout and the stereo mode asked for
    };

    // The software rasteriser's threads for the player: as many as the processors this process
    // may run on, and never none (with none it rasterises on the thread that draws).
    int RasteriserThreads()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
        return std::max(processors, 2);
    }

    // Negative figures when the run failed or reported no frame.
    LayoutRun RunLayout(const std::string& layout, const std::string& bundle, const std::string& layoutName,
                        const std::string& mode, int frames, int skip)
    {
        // Under this process's own folder, so that two runs at once never share or remove each
        // other's homes and logs.
        const std::string work = benchsupport::ScratchFolder("kolvi-xr-stereo-bench") + "/" + layout;
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        setenv("TESTXR_EYE_LAYOUT", layout.c_str(), 1);
        setenv("TESTXR_EYE_SIZE", "1024", 1);
        setenv("LP_NUM_THREADS", std::to_string(RasteriserThreads()).c_str(), 1);
        unsetenv("TESTXR_EYE_FOLDER");
        const std::string log = work + "/run.log";
        const std::string app = std::string(KOLVI_BENCH_BUNDLES) + "/" + bundle + ".app";
        const std::vector<std::string> args = {
            KOLVI_BENCH_PLAYER,     "--bundle", app,        "--home",       work + "/home", "--frames",
            std::to_string(frames), "--screen", "160x90@1", "--frame-stats"};
        struct rusage usage = {};
        const int status = benchsupport::RunChild(args, log.c_str(), "/dev/null", &usage);
        unsetenv("TESTXR_EYE_LAYOUT");
        unsetenv("TESTXR_EYE_SIZE");
        unsetenv("LP_NUM_THREADS");
        std::ifstream in(log);
        std::vector<double> perFrame;
        const std::string created = "Created eye textures with a \"" + layoutName + "\" layout.  The \"" + mode +
                                    "\" stereo mode will be used.";
        LayoutRun run;
        for (std::string line; std::getline(in, line);)
        {
            if (line.find(created) != std::string::npos)
                run.layoutLogged = true;
            unsigned long long frame = 0;
            double cpu = 0, wall = 0;
            if (std::sscanf(line.c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &cpu,
                            &wall) == 3 &&
                int(frame) > skip)
                perFrame.push_back(cpu);
        }
        std::filesystem::remove_all(work);
        if (status != 0 || perFrame.empty())
            return run;
        const double processMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
                                 (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
        run.mainMs = benchsupport::Median(perFrame);
        run.processMs = processMs / frames;
        return run;
    }

    // Counters NAME (the median ratio), NAME_lo and NAME_hi (the lowest and the highest).
    void ReportRatios(benchmark::State& state, const std::string& name, const std::vector<double>& ratios)
    {
        state.counters[name] = benchsupport::Median(ratios);
        state.counters[name + "_lo"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters[name + "_hi"] = *std::max_element(ratios.begin(), ratios.end());
    }

    void BM_StereoLayouts(benchmark::State& state)
    {
        const int rounds = int(kolvi::bench::Size(12, 1));
        const int frames = int(kolvi::bench::Size(150, 12));
        const int skip = 10;
        const std::vector<std::string> layouts = {"separate", "double-wide", "array"};
        const std::vector<std::string> bundles = {"XRLitQuadsBundle", "XRLitQuadsDoubleWideBundle",
                                                  "XRLitQuadsArrayBundle"};
        // How the player's log names each layout and its stereo mode once it made the eye
        // textures: a path that fell back to another would compare nothing.
        const std::vector<std::string> layoutNames = {"separate", "double wide", "texture array"};
        const std::vector<std::string> modes = {"multi-pass", "single-pass", "single-pass instancing"};
        const benchsupport::LoadWindow load;
        std::vector<double> mainMs[3], processMs[3];
        // Each single-pass run against the separate run of the same round.
        std::vector<double> doubleWideX, arrayX, doubleWideProcessX, arrayProcessX;
        for (auto _ : state)
        {
            std::vector<size_t> order = {0, 1, 2};
            for (int round = 0; round < rounds; ++round)
            {
                LayoutRun runs[3];
                for (size_t i : order)
                {
                    runs[i] = RunLayout(layouts[i], bundles[i], layoutNames[i], modes[i], frames, skip);
                    if (runs[i].mainMs <= 0)
                    {
                        state.SkipWithError(("the player failed on the " + layouts[i] + " layout").c_str());
                        return;
                    }
                    if (!runs[i].layoutLogged)
                    {
                        state.SkipWithError(
                            ("the player did not draw " + layoutNames[i] + " eye textures " + modes[i]).c_str());
                        return;
                    }
                    mainMs[i].push_back(runs[i].mainMs);
                    processMs[i].push_back(runs[i].processMs);
                }
                doubleWideX.push_back(runs[1].mainMs / runs[0].mainMs);
                arrayX.push_back(runs[2].mainMs / runs[0].mainMs);
                doubleWideProcessX.push_back(runs[1].processMs / runs[0].processMs);
                arrayProcessX.push_back(runs[2].processMs / runs[0].processMs);
                std::next_permutation(order.begin(), order.end());
            }
        }
        state.counters["separate_ms"] = benchsupport::Median(mainMs[0]);
        state.counters["double_wide_ms"] = benchsupport::Median(mainMs[1]);
        state.counters["array_ms"] = benchsupport::Median(mainMs[2]);
        ReportRatios(state, "double_wide_x", doubleWideX);
        ReportRatios(state, "array_x", arrayX);
        state.counters["separate_process_ms"] = benchsupport::Median(processMs[0]);
        state.counters["double_wide_process_ms"] = benchsupport::Median(processMs[1]);
        state.counters["array_process_ms"] = benchsupport::Median(processMs[2]);
        state.counters["double_wide_process_x"] = benchsupport::Median(doubleWideProcessX);
        state.counters["array_process_x"] = benchsupport::Median(arrayProcessX);
        load.Report(state);
    }
    BENCHMARK(BM_StereoLayouts)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
