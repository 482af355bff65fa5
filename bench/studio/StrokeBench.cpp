// The drawing screen's frame with many strokes on the frame: kolvi-player headless on the
// studio bundle at 1920x1080 (Mesa's software rasteriser), a new project past the guided
// demonstration, N short strokes drawn first (N = 5, the reference, and 500), then one measured
// stroke of 200 points, one a frame. The main thread's processor time and the wall time per
// frame of the measured stroke's frames, as the player reports them (--frame-stats), side by
// side, with the ratio 500 : 5. The aim: at most 1.3x (finished strokes are drawn into the
// canvas texture and stop rendering as lines).
#include "bench/support/BenchOnce.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/StudioRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
    using benchsupport::StudioLog;

    struct StrokeFrames
    {
        double cpuMs = 0, wallMs = 0;
        int frames = 0;
    };

    bool MeasureStroke(int strokes, StrokeFrames& out)
    {
        std::string script = benchsupport::kOpenStudio;
        // The canvas covers pixels 320..1600 x 180..900.
        for (int i = 1; i <= strokes; ++i)
            script +=
                benchsupport::StrokeScript(i, 400 + (i * 37) % 200, 1300 + (i * 53) % 250, 200 + (i * 7) % 680, 3);
        script += benchsupport::StrokeScript(strokes + 1, 360, 1560, 540, int(kolvi::bench::Size(200, 20)));
        script += "quit\n";
        StudioLog log;
        if (!benchsupport::RunStudio(benchsupport::ScratchFolder("kolvi-stroke-bench") + "/run", script,
                                     KOLVI_BENCH_PLAYER, KOLVI_BENCH_STUDIO, KOLVI_BENCH_BOOT_SCENE, log))
            return false;
        const std::string number = std::to_string(strokes + 1);
        const size_t began = log.Find("[Studio] stroke " + number + " began");
        const size_t ended = log.Find("[Studio] stroke " + number + " ended", began);
        if (ended >= log.lines.size())
            return false;
        out = {};
        // The frames after the one the stroke began in, up to the one before it ended.
        size_t at = began;
        double cpu = 0, wall = 0;
        log.FrameAfter(began, cpu, wall, &at);
        while (log.FrameAfter(at + 1, cpu, wall, &at) && at < ended)
        {
            out.cpuMs += cpu;
            out.wallMs += wall;
            ++out.frames;
        }
        if (out.frames == 0)
            return false;
        out.cpuMs /= out.frames;
        out.wallMs /= out.frames;
        return true;
    }

    void BM_StrokeFrame(benchmark::State& state)
    {
        StrokeFrames few, many;
        for (auto _ : state)
        {
            // Side by side in one run: the reference first, then the many.
            if (!MeasureStroke(5, few) || !MeasureStroke(int(state.range(0)), many))
            {
                state.SkipWithError("kolvi-player failed or logged no stroke");
                return;
            }
            state.SetIterationTime(many.wallMs / 1000.0);
        }
        state.counters["strokes"] = double(state.range(0));
        state.counters["frames"] = many.frames;
        state.counters["main_cpu_ms"] = many.cpuMs;
        state.counters["wall_ms"] = many.wallMs;
        state.counters["ref5_main_cpu_ms"] = few.cpuMs;
        state.counters["ref5_wall_ms"] = few.wallMs;
        state.counters["cpu_ratio"] = few.cpuMs > 0 ? many.cpuMs / few.cpuMs : 0;
        state.counters["wall_ratio"] = few.wallMs > 0 ? many.wallMs / few.wallMs : 0;
    }
    BENCHMARK(BM_StrokeFrame)
        ->Arg(kolvi::bench::Size(500, 10))
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
} // namespace
