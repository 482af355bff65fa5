// Start-up cost: `kolvi-player --frames 1` on the Smoke bundle (headless) against a
// process that only sets up an EGL surfaceless context (egl_context_probe), each as a
// fresh process, timed by the wall clock from spawn to exit. The goal is a player within
// 1.3x of the reference's wall time; the ratio of the two figures is the start-up's own cost.
//   BM_StartupSideBySide: the two in pairs, each pair one right after the other (order
//     swapped every pair), against the reference doing what a headless first frame needs
//     at the least (egl_context_probe --frames: the context, a framebuffer of the player's
//     1334 x 750 screen, a clear, a read-back): wall time, processor time and peak resident
//     size of `--frames 1`, and the peak resident size of 120 idle frames of each (the
//     player on Smoke, the probe clearing), as medians and the median of the pairs' ratios
//     (counters *_x), with the machine's load. Aims: wall 1.3x, idle peak RSS 1.2x.
#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/SideBySide.h"
#include "tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    // Runs the program with its output discarded; its exit status, or -1 when it could not
    // be started or ended by a signal.
    int RunProcess(const std::vector<std::string>& arguments)
    {
        return benchsupport::RunChild(arguments, "/dev/null", "/dev/null");
    }

    void RunEach(benchmark::State& state, const std::vector<std::string>& arguments)
    {
        for (auto _ : state)
        {
            if (RunProcess(arguments) != 0)
            {
                state.SkipWithError(("failed: " + arguments[0]).c_str());
                break;
            }
        }
    }

    void BM_PlayerOneFrame(benchmark::State& state)
    {
        testsupport::TemporaryFolder home("startup-bench");
        RunEach(state, {KOLVI_PLAYER_PATH, "--bundle", KOLVI_SMOKE_BUNDLE, "--home", home.Path(), "--frames", "1"});
    }
    BENCHMARK(BM_PlayerOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kolvi::bench::MinTime(3.0));

    void BM_BareEglContextReference(benchmark::State& state)
    {
        RunEach(state, {KOLVI_EGL_PROBE_PATH});
    }
    BENCHMARK(BM_BareEglContextReference)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(kolvi::bench::MinTime(3.0));

    struct ChildFigures
    {
        double wallMs = 0.0, cpuMs = 0.0, peakMb = 0.0;
    };

    bool MeasureChild(const std::vector<std::string>& arguments, ChildFigures& out)
    {
        struct rusage usage = {};
        const auto start = std::chrono::steady_clock::now();
        if (benchsupport::RunChild(arguments, "/dev/null", "/dev/null", &usage) != 0)
            return false;
        out.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
        out.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        out.peakMb = double(usage.ru_maxrss) / 1024.0;
        return true;
    }

    void BM_StartupSideBySide(benchmark::State& state)
    {
        testsupport::TemporaryFolder home("startup-side-bench");
        const std::string idleFrames = std::to_string(kolvi::bench::Size(120, 10));
        const auto player = [&](const std::string& frames)
        {
            return std::vector<std::string>{KOLVI_PLAYER_PATH, "--bundle",  KOLVI_SMOKE_BUNDLE, "--home", home.Path(),
                                            "--screen",        "667x375@2", "--frames",         frames};
        };
        const auto probe = [](const std::string& frames) {
            return std::vector<std::string>{KOLVI_EGL_PROBE_PATH, "--frames", frames, "--size", "1334x750"};
        };
        benchsupport::LoadWindow load;
        benchsupport::SideBySide wall("wall_ms"), cpu("cpu_ms"), peak("peak_mb"), idlePeak("idle_peak_mb");
        bool playerFirst = true;
        for (auto _ : state)
        {
            ChildFigures ours, reference, oursIdle, referenceIdle;
            const bool ran = playerFirst ? MeasureChild(player("1"), ours) && MeasureChild(probe("1"), reference) &&
                                               MeasureChild(player(idleFrames), oursIdle) &&
                                               MeasureChild(probe(idleFrames), referenceIdle)
                                         : MeasureChild(probe("1"), reference) && MeasureChild(player("1"), ours) &&
                                               MeasureChild(probe(idleFrames), referenceIdle) &&
                                               MeasureChild(player(idleFrames), oursIdle);
            if (!ran)
            {
                state.SkipWithError("a run failed");
                return;
            }
            playerFirst = !playerFirst;
            wall.Add(ours.wallMs, reference.wallMs);
            cpu.Add(ours.cpuMs, reference.cpuMs);
            peak.Add(ours.peakMb, reference.peakMb);
            idlePeak.Add(oursIdle.peakMb, referenceIdle.peakMb);
            state.SetIterationTime(ours.wallMs / 1e3);
        }
        wall.Report(state);
        cpu.Report(state);
        peak.Report(state);
        idlePeak.Report(state);
        load.Report(state);
    }
    BENCHMARK(BM_StartupSideBySide)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(9));
} // namespace
