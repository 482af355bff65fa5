// What scheduling costs on the main job queue, against the same work on one thread in the
// same run: a frame of four parallel passes (sixteen slices of fixed arithmetic each) with
// a stretch of main-thread work before each, the shape of the animator's stages; and the
// round trip of a group that does nothing, which is the cost of scheduling alone.
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
    constexpr unsigned kSlices = 16;
    constexpr int kPasses = 4;

    // About `rounds` dependent multiply-adds the compiler cannot fold.
    uint64_t JobBenchWork(uint64_t seed, unsigned rounds)
    {
        uint64_t x = seed | 1;
        for (unsigned i = 0; i < rounds; ++i)
            x = x * 6364136223846793005ull + 1442695040888963407ull;
        return x;
    }

    struct PassData
    {
        unsigned rounds;
        uint64_t out[kSlices];
    };

    void RunSlice(void* data, unsigned index)
    {
        PassData& pass = *static_cast<PassData*>(data);
        pass.out[index] = JobBenchWork(index, pass.rounds);
    }

    void EnsureJobSystem()
    {
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    // range(0): rounds of a slice; range(1): rounds of the main-thread stretch before a pass.
    void BM_FramesOfPassesOnJobs(benchmark::State& state)
    {
        EnsureJobSystem();
        PassData pass{unsigned(state.range(0)), {}};
        for (auto _ : state)
        {
            for (int p = 0; p < kPasses; ++p)
            {
                benchmark::DoNotOptimize(JobBenchWork(uint64_t(p), unsigned(state.range(1))));
                JobFence fence;
                ScheduleJobForEach(fence, &RunSlice, &pass, kSlices);
                fence.Complete();
            }
        }
        benchmark::DoNotOptimize(pass.out[0]);
        state.counters["workers"] = JobQueue::GetWorkerThreadCount();
    }
    BENCHMARK(BM_FramesOfPassesOnJobs)
        ->Args({20000, 20000})
        ->Args({2000, 20000})
        ->Args({20000, 200})
        ->Args({20000, 200000})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    void BM_FramesOfPassesOnOneThread(benchmark::State& state)
    {
        PassData pass{unsigned(state.range(0)), {}};
        for (auto _ : state)
        {
            for (int p = 0; p < kPasses; ++p)
            {
                benchmark::DoNotOptimize(JobBenchWork(uint64_t(p), unsigned(state.range(1))));
                for (unsigned i = 0; i < kSlices; ++i)
                    RunSlice(&pass, i);
            }
        }
        benchmark::DoNotOptimize(pass.out[0]);
    }
    BENCHMARK(BM_FramesOfPassesOnOneThread)
        ->Args({20000, 20000})
        ->Args({2000, 20000})
        ->Args({20000, 200})
        ->Args({20000, 200000})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    // A for-each whose slices do nothing, scheduled and completed: pure overhead.
    void BM_EmptyForEachRoundTrip(benchmark::State& state)
    {
        EnsureJobSystem();
        PassData pass{0, {}};
        for (auto _ : state)
        {
            JobFence fence;
            ScheduleJobForEach(fence, &RunSlice, &pass, unsigned(state.range(0)));
            fence.Complete();
        }
    }
    BENCHMARK(BM_EmptyForEachRoundTrip)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
