#pragma once
// The sanitizer stage runs every benchmark program as a test, to catch memory faults in
// its set-up, loop and tear-down, not to time it: there KOLVI_BENCH_ONCE=1 turns a
// registration's own iteration count and minimum time into a single iteration (the
// command line's --benchmark_min_time does not reach registrations that set them).
// Thread: read once, at registration (static initialisation or a registering function).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kolvi::bench
{
    inline bool RunOnce()
    {
        static const bool once = []
        {
            const char* value = std::getenv("KOLVI_BENCH_ONCE");
            return value != nullptr && value[0] == '1';
        }();
        return once;
    }

    inline benchmark::IterationCount Iterations(benchmark::IterationCount timed)
    {
        return RunOnce() ? 1 : timed;
    }

    // A case's size (strokes, points, frames): the timed one, or under KOLVI_BENCH_ONCE a small
    // one that still takes every path the timed one does.
    inline int64_t Size(int64_t timed, int64_t once)
    {
        return RunOnce() ? once : timed;
    }

    // Registers each of the timed sizes as an argument, or under KOLVI_BENCH_ONCE only the
    // smallest: for sizes whose larger cases only repeat the smallest one's paths more often.
    // Given to a registration's Apply: ->Apply(kolvi::bench::SizeArgs<100, 1000>).
    template <int64_t... Timed> void SizeArgs(benchmark::internal::Benchmark* b)
    {
        static_assert(sizeof...(Timed) > 0, "at least one size");
        if (RunOnce())
            b->Arg(std::min({Timed...}));
        else
            (b->Arg(Timed), ...);
    }

    // The library asks for a positive time; the smallest one ends the run after one iteration.
    inline double MinTime(double timedSeconds)
    {
        return RunOnce() ? 1e-9 : timedSeconds;
    }
} // namespace kolvi::bench
