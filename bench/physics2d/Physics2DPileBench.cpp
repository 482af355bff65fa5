// The 2D pile scenes stepped 300 times by the serial solve and by the job-based one on 4
// workers in the same run: both times and their ratio (counters "serial_s", "jobs_s",
// "speedup"). The first argument is the shape, the second the number of piles of 25:
// /0/80: 2,000 boxes on 80 grounds; /1/40: 1,000 circles on 40 grounds, where the islands
// are small and a job path pays its hand-overs for little work each. The other sizes tell
// whether the job path's loss or gain follows the world's size or the work of its islands:
// 125 boxes on 5 grounds, 4,000 circles on 160 (counter "moving_bodies").
//
// The process's CPU time beside each ("serial_cpu_s", "jobs_cpu_s") tells the two limits
// apart: the job path's own overhead is jobs_cpu_s against serial_cpu_s, and "jobs_cores"
// (jobs_cpu_s / jobs_s) is how many cores the machine actually gave it. The scheduler shares
// a busy machine between sessions, not threads, so under load jobs_cores stays near 1-2 and
// the speedup with it, whatever the workers.
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/Jobs/JobSystem.h"
#include "bench/support/BenchOnce.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

namespace
{
    enum class PileShape
    {
        kBoxes = 0,
        kCircles = 1,
    };

    // Piles of 25 bodies of one shape, each pile on a ground of its own.
    std::unique_ptr<b2World> MakePiles(int piles, PileShape shape)
    {
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2PolygonShape slab;
        slab.SetAsBox(8.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
        for (int p = 0; p < piles; ++p)
        {
            float x = 20.0f * p;
            b2BodyDef groundDef;
            groundDef.position.Set(x, 0.0f);
            b2FixtureDef groundFixture;
            groundFixture.shape = &slab;
            world->CreateBody(&groundDef)->CreateFixture(&groundFixture);
            for (int i = 0; i < 25; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(x - 2.0f + 1.0f * (i % 5) + 0.3f * (i / 5), 0.55f + 1.0f * (i / 5));
                b2FixtureDef fixture;
                fixture.shape = shape == PileShape::kCircles ? static_cast<const b2Shape*>(&circle) : &box;
                fixture.density = 1.0f;
                fixture.friction = 0.6f;
                world->CreateBody(&def)->CreateFixture(&fixture);
            }
        }
        // Awake piles all along: the solve, not the sleep test, is measured.
        world->SetAllowSleeping(false);
        return world;
    }

    // User and system time of every thread of the process.
    double ProcessCpuSeconds()
    {
        struct rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    struct StepTimes
    {
        double wall;
        double cpu;
    };

    StepTimes StepSeconds(bool jobs, int piles, PileShape shape, int steps)
    {
        b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
        std::unique_ptr<b2World> world = MakePiles(piles, shape);
        const double cpuStart = ProcessCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < steps; ++s)
            world->Step(1.0f / 60.0f, 8, 3);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return StepTimes{wall, ProcessCpuSeconds() - cpuStart};
    }

    void BM_Physics2DPileJobsAgainstSerial(benchmark::State& state)
    {
        const PileShape shape = PileShape(state.range(0));
        const int piles = static_cast<int>(kolvi::bench::Size(state.range(1), 2));
        const int steps = static_cast<int>(kolvi::bench::Size(300, 3));
        ShutdownJobSystem();
        CreateJobSystem(4);
        b2RuntimeSettings saved = b2GetRuntimeSettings();
        double serial = 0.0, jobs = 0.0, serialCpu = 0.0, jobsCpu = 0.0;
        for (auto _ : state)
        {
            const StepTimes serialTimes = StepSeconds(false, piles, shape, steps);
            const StepTimes jobTimes = StepSeconds(true, piles, shape, steps);
            serial += serialTimes.wall;
            serialCpu += serialTimes.cpu;
            jobs += jobTimes.wall;
            jobsCpu += jobTimes.cpu;
            state.SetIterationTime(jobTimes.wall);
        }
        b2GetRuntimeSettings() = saved;
        ShutdownJobSystem();
        double n = static_cast<double>(state.iterations());
        state.counters["serial_s"] = serial / n;
        state.counters["jobs_s"] = jobs / n;
        state.counters["speedup"] = jobs > 0.0 ? serial / jobs : 0.0;
        state.counters["serial_cpu_s"] = serialCpu / n;
        state.counters["jobs_cpu_s"] = jobsCpu / n;
        state.counters["jobs_cores"] = jobs > 0.0 ? jobsCpu / jobs : 0.0;
        state.counters["moving_bodies"] = double(piles) * 25.0;
    }
    BENCHMARK(BM_Physics2DPileJobsAgainstSerial)
        ->Args({int(PileShape::kBoxes), 80})
        ->Args({int(PileShape::kCircles), 40})
        ->Args({int(PileShape::kBoxes), 5})
        ->Args({int(PileShape::kCircles), 160})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kolvi::bench::Iterations(3));
} // namespace
