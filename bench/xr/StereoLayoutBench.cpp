// Stereo rendering into the XR display's eye textures, one stereo path against another.
//   BM_StereoLayouts: kolvi-player headless on the lit-quads XR bundles (256 lit quads and a
//     directional light before the camera), the test plug-in's display asking for two
//     1024 x 1024 eyes in the layout of the bundle's stereo path: multi-pass into two
//     textures ("separate", content/XRLitQuadsBundle), single-pass into one double-wide
//     texture (XRLitQuadsDoubleWideBundle) and single-pass instancing into a two-slice array
//     (XRLitQuadsArrayBundle, on an OpenGL ES 3.2 context), run after one another in rounds
//     (the order turned every round). Each run's main-thread processor time per frame as the
//     player reports it (--frame-stats), averaged over the frames after the first ten, and the
//     whole process's processor time (every thread, the rasteriser's too) over its frames; the
//     medians per path (separate_ms, double_wide_ms, array_ms; *_process_ms) and each against
//     separate. The aim: single-pass at 0.75x of separate or less. Multi-pass culls and draws
//     the scene once per eye; single-pass culls and prepares it once, the device issuing each
//     draw for both eyes.
#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
    struct LayoutRun
    {
        double mainMs = -1.0;    // per frame after the skipped ones
        double processMs = -1.0; // per frame, the whole run
    };

    // Negative figures when the run failed or reported no frame.
    LayoutRun RunLayout(const std::string& layout, const std::string& bundle, int frames, int skip)
    {
        const std::string work = std::filesystem::temp_directory_path().string() + "/kolvi-xr-stereo-bench-" + layout;
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        setenv("TESTXR_EYE_LAYOUT", layout.c_str(), 1);
        setenv("TESTXR_EYE_SIZE", "1024", 1);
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
        std::ifstream in(log);
        double sum = 0;
        int counted = 0;
        for (std::string line; std::getline(in, line);)
        {
            unsigned long long frame = 0;
            double cpu = 0, wall = 0;
            if (std::sscanf(line.c_str(), "host: frame %llu main thread cpu %lf ms, wall %lf ms", &frame, &cpu,
                            &wall) == 3 &&
                int(frame) > skip)
            {
                sum += cpu;
                ++counted;
            }
        }
        std::filesystem::remove_all(work);
        LayoutRun run;
        if (status != 0 || counted == 0)
            return run;
        const double processMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
                                 (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
        run.mainMs = sum / counted;
        run.processMs = processMs / frames;
        return run;
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    void BM_StereoLayouts(benchmark::State& state)
    {
        const int rounds = int(kolvi::bench::Size(5, 1));
        const int frames = int(kolvi::bench::Size(70, 12));
        const std::vector<std::string> layouts = {"separate", "double-wide", "array"};
        const std::vector<std::string> bundles = {"XRLitQuadsBundle", "XRLitQuadsDoubleWideBundle",
                                                  "XRLitQuadsArrayBundle"};
        std::vector<std::vector<double>> times(layouts.size()), process(layouts.size());
        for (auto _ : state)
        {
            for (int round = 0; round < rounds; ++round)
                for (size_t k = 0; k < layouts.size(); ++k)
                {
                    const size_t i = round % 2 == 0 ? k : layouts.size() - 1 - k;
                    const LayoutRun run = RunLayout(layouts[i], bundles[i], frames, 10);
                    if (run.mainMs < 0)
                    {
                        state.SkipWithError(("the player failed on the " + layouts[i] + " layout").c_str());
                        return;
                    }
                    times[i].push_back(run.mainMs);
                    process[i].push_back(run.processMs);
                }
        }
        const double separate = Median(times[0]), doubleWide = Median(times[1]), array = Median(times[2]);
        state.counters["separate_ms"] = separate;
        state.counters["double_wide_ms"] = doubleWide;
        state.counters["array_ms"] = array;
        state.counters["double_wide_x"] = separate > 0 ? doubleWide / separate : 0;
        state.counters["array_x"] = separate > 0 ? array / separate : 0;
        const double separateAll = Median(process[0]), doubleWideAll = Median(process[1]),
                     arrayAll = Median(process[2]);
        state.counters["separate_process_ms"] = separateAll;
        state.counters["double_wide_process_ms"] = doubleWideAll;
        state.counters["array_process_ms"] = arrayAll;
        state.counters["double_wide_process_x"] = separateAll > 0 ? doubleWideAll / separateAll : 0;
        state.counters["array_process_x"] = separateAll > 0 ? arrayAll / separateAll : 0;
    }
    BENCHMARK(BM_StereoLayouts)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
