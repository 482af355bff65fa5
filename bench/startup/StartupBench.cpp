// Start-up cost: `kolvi-player --frames 1` on the Smoke bundle (headless) against a
// process that only sets up an EGL surfaceless context (egl_context_probe), each as a
// fresh process, timed by the wall clock from spawn to exit. The goal is a player within
// 1.2x of the reference; the ratio of the two figures is the start-up's own cost.
#include "bench/support/BenchOnce.h"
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
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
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
