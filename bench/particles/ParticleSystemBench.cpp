// 100,000 particles (100 world-space systems of 1,000 under gravity) stepped one frame of
// 1/30 s (two particle steps): the frame pipeline's jobs on four workers against the same
// updates one system after the other on the calling thread (jobs_x, aim at most 0.4), and
// that one thread against a plain loop doing the same integration (age, gravity, velocity,
// position) over arrays of its own (thread_x, aim at most 1.5). Each pair is measured one
// right after the other, the order swapped every pair; the jobs pairs' frames each after an
// untimed frame of their own kind; beside each, the process's processor time over the same
// frames (cpu_us, cpu_us_ref: the workers' included). Where the kernel shares CPU time by
// session (/proc/sys/kernel/sched_autogroup_enabled 1), a busy machine gives this process one
// session's share however many workers it has, and jobs_x comes out near 1: measure on free
// cores, or with the bench's own session given the share of the cores it is pinned to.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
    constexpr int kSystems = 100;
    constexpr int kParticles = 1000;
    constexpr float kFrame = 1.0f / 30.0f;
    // The pipeline cuts a frame longer than the maximum particle step (0.03 s) in two.
    constexpr int kStepsPerFrame = 2;

    struct ParticleScene
    {
        ParticleScene()
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            ParticleSystemModuleRegistration::RegisterClasses();
            ShutdownJobSystem();
            CreateJobSystem(4);
            CreateParticleSystemManager();
            for (int i = 0; i < kSystems; ++i)
            {
                GameObject* go =
                    GameObjectUtility::CreateGameObject(("P" + std::to_string(i)).c_str(), "Transform", nullptr);
                ParticleSystem* s =
                    static_cast<ParticleSystem*>(GameObjectUtility::AddComponent(*go, TypeOf<ParticleSystem>()));
                ParticleSystemReadOnlyState& ro = s->GetReadOnlyState();
                ro.moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                ro.lengthInSec = 100000.0f;
                InitialModule& initial = s->GetModules().initial;
                initial.maxNumParticles = kParticles;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100000.0f);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
                ParticleSystemEmissionData& emission = s->GetModules().emission.GetData();
                emission.rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
                emission.m_BurstCount = 1;
                emission.m_Bursts[0].time = 0.0f;
                emission.m_Bursts[0].countCurve.Reset(MinMaxCurveMode::Constant, float(kParticles));
                s->Stop();
                s->Clear();
                s->Play(true);
                systems.push_back(s);
            }
            JobsFrame();
            positions.assign(kSystems * kParticles * 3, 0.0f);
            velocities.assign(kSystems * kParticles * 3, 1.0f);
            ages.assign(kSystems * kParticles, 0.0f);
            inverseLifetimes.assign(kSystems * kParticles, 1.0f / 100000.0f);
        }
        ~ParticleScene()
        {
            DestroyParticleSystemManager();
            ShutdownJobSystem();
        }

        // Returns how long the main thread took to schedule the updates, in microseconds: the
        // frame's part no worker can take, whatever the load.
        static double JobsFrame()
        {
            const auto start = std::chrono::steady_clock::now();
            ParticleSystem::ScheduleUpdates(kFrame, kFrame);
            const auto scheduled = std::chrono::steady_clock::now();
            ParticleSystem::EndUpdateAll();
            return std::chrono::duration<double, std::micro>(scheduled - start).count();
        }
        void OneThreadFrame()
        {
            for (ParticleSystem* s : systems)
                ParticleSystem::UpdateImmediate(*s, 0, kFrame);
        }
        void PlainLoopFrame()
        {
            const float g = kFrame / float(kStepsPerFrame);
            const float dv = -9.81f * g;
            const size_t n = ages.size();
            for (int step = 0; step < kStepsPerFrame; ++step)
            {
                for (size_t i = 0; i < n; ++i)
                    velocities[i * 3 + 1] += dv;
                for (size_t i = 0; i < n; ++i)
                    ages[i] = std::min(ages[i] + g * 100.0f * inverseLifetimes[i], 100.00001f);
                for (size_t i = 0; i < n; ++i)
                    for (int k = 0; k < 3; ++k)
                        positions[i * 3 + k] += velocities[i * 3 + k] * g;
            }
            benchmark::DoNotOptimize(positions.data());
        }

        template <class F> static double Time(F&& frame)
        {
            const auto start = std::chrono::steady_clock::now();
            frame();
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }

        std::vector<ParticleSystem*> systems;
        std::vector<float> positions, velocities, ages, inverseLifetimes;
    };

    void BM_ParticlesJobsAgainstOneThread(benchmark::State& state)
    {
        ParticleScene scene;
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("frame_us");
        // The process's processor time over each timed frame: the workers' share of the jobs
        // frame, and what they spend waking and polling, counts on our side.
        benchsupport::SideBySide cpu("cpu_us");
        std::vector<double> schedule;
        bool swap = false;
        for (auto _ : state)
        {
            // Each timed frame follows an untimed one of its own kind, so that each finds the
            // particles where its kind of frame leaves them: right after a jobs frame they sit
            // in the workers' caches, and the one thread took about half as long again to read
            // them there as after a frame of its own.
            double jobsCpu = 0.0, oneCpu = 0.0;
            const auto timedJobs = [&]
            {
                ParticleScene::JobsFrame();
                const double cpuStart = benchsupport::ProcessCpuUs();
                const double wall = ParticleScene::Time([&] { schedule.push_back(ParticleScene::JobsFrame()); });
                jobsCpu = benchsupport::ProcessCpuUs() - cpuStart;
                return wall;
            };
            const auto timedOne = [&]
            {
                scene.OneThreadFrame();
                const double cpuStart = benchsupport::ProcessCpuUs();
                const double wall = ParticleScene::Time([&] { scene.OneThreadFrame(); });
                oneCpu = benchsupport::ProcessCpuUs() - cpuStart;
                return wall;
            };
            double jobs, one;
            if (swap)
            {
                one = timedOne();
                jobs = timedJobs();
            }
            else
            {
                jobs = timedJobs();
                one = timedOne();
            }
            swap = !swap;
            pairs.Add(jobs, one);
            cpu.Add(jobsCpu, oneCpu);
        }
        pairs.Report(state);
        cpu.Report(state);
        state.counters["schedule_us"] = benchsupport::Median(schedule);
        state.counters["jobs_x"] = pairs.MedianRatio();
        state.counters["particles"] = double(scene.systems[0]->GetParticleCount() * scene.systems.size());
        load.Report(state);
        state.SetItemsProcessed(state.iterations() * kSystems * kParticles * 2);
    }
    BENCHMARK(BM_ParticlesJobsAgainstOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_ParticlesOneThreadAgainstPlainLoop(benchmark::State& state)
    {
        ParticleScene scene;
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("frame_us");
        bool swap = false;
        for (auto _ : state)
        {
            double one, plain;
            if (swap)
            {
                plain = ParticleScene::Time([&] { scene.PlainLoopFrame(); });
                one = ParticleScene::Time([&] { scene.OneThreadFrame(); });
            }
            else
            {
                one = ParticleScene::Time([&] { scene.OneThreadFrame(); });
                plain = ParticleScene::Time([&] { scene.PlainLoopFrame(); });
            }
            swap = !swap;
            pairs.Add(one, plain);
        }
        pairs.Report(state);
        state.counters["thread_x"] = pairs.MedianRatio();
        load.Report(state);
        state.SetItemsProcessed(state.iterations() * kSystems * kParticles * 2);
    }
    BENCHMARK(BM_ParticlesOneThreadAgainstPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
