// Costs of the hot core services: a profiler marker nobody listens to, a
// callback array invocation, and the decimal scan.
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Utilities/Word.h"

#include <benchmark/benchmark.h>

namespace
{
    // Measures small service calls in tight loops. One marker is shared by the idle and the
    // listened case, so the listener has to be attached just for the second one and taken off
    // again afterwards.
    ProfilerMarker s_Marker(kProfilerCategoryOther, "Bench.Marker");

    void IdleMarker(benchmark::State& state)
    {
        for (auto _ : state)
        {
            s_Marker.Begin();
            s_Marker.End();
        }
    }
    BENCHMARK(IdleMarker);

    // userData must point to a live uint64_t, as it is cast and incremented without a check.
    void Listen(const ProfilerMarker*, uint16_t, uint16_t, const ProfilerMarkerData*, void* userData)
    {
        ++*static_cast<uint64_t*>(userData);
    }

    void ListenedMarker(benchmark::State& state)
    {
        uint64_t events = 0;
        ProfilerMarkerCallbackRecord record;
        record.callback = Listen;
        record.userData = &events;
        GetProfilerManager()->AddMarkerEventCallback(&s_Marker, &record);
        for (auto _ : state)
        {
            s_Marker.Begin();
            s_Marker.End();
        }
        // The record and the counter are locals of this function, so the callback has to be
        // removed before they go out of scope; it would also add cost to later idle runs.
        GetProfilerManager()->RemoveMarkerEventCallback(&s_Marker, &record);
        benchmark::DoNotOptimize(events);
    }
    BENCHMARK(ListenedMarker);

    // Accumulates across runs and is never reset; its value only gives the callback a visible
    // effect.
    int g_Sink = 0;
    void Callback(int value)
    {
        g_Sink += value;
    }

    void InvokeCallbackArray(benchmark::State& state)
    {
        CallbackArrayWithArg<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.Register(Callback);
        for (auto _ : state)
            array.Invoke(1);
        benchmark::DoNotOptimize(g_Sink);
    }
    BENCHMARK(InvokeCallbackArray)->Arg(1)->Arg(16)->Arg(128);

    void ScanInt(benchmark::State& state)
    {
        const char text[] = "  -1234567890";
        // sizeof counts the terminator, so 1 is subtracted to pass the 13 visible characters. The
        // number still fits a 32-bit int.
        for (auto _ : state)
            benchmark::DoNotOptimize(StringToInt(text, sizeof(text) - 1));
    }
    BENCHMARK(ScanInt);
} // namespace
