// Start-up cost: `kolvi-player --frames 1` on the Smoke bundle (headless) against a
// process that only sets up an EGL surfaceless context (egl_context_probe), each as a
// fresh process, timed by the wall clock from spawn to exit. The goal is a player within
// 1.2x of the reference; the ratio of the two figures is the start-up's own cost.
#include "bench/support/BenchOnce.h"
#include "bench/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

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
} // namespace
