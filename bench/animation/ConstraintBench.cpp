// One constraint-manager update over 1,000 constraints in 8 depth groups (125 chains of
// eight position, rotation, aim and parent constraints, each reading the one before), each
// group on four job workers against the same update with every group on the calling thread,
// measured in pairs; the counter jobs_x is the median ratio of jobs to one thread, jobs_cores
// the median processors the updates on jobs were given (processor time over wall time).
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace
{
    constexpr int kChains = 125;
    constexpr int kDepth = 8;

    struct ConstraintScene
    {
        ConstraintScene()
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            AnimationModule::RegisterClasses();
            if (!IsJobSystemCreated())
                CreateJobSystem(4);
            CreateConstraintManager();
            manager = GetConstraintManagerPtr();
            GameObject* t = GameObjectUtility::CreateGameObject("Target", "Transform", nullptr);
            target = t->QueryComponent<Transform>();
            target->SetLocalPosition(Vector3f(1, 2, 3));
            const Kolvi::Type* kinds[] = {TypeOf<PositionConstraint>(), TypeOf<RotationConstraint>(),
                                          TypeOf<AimConstraint>(), TypeOf<ParentConstraint>()};
            for (int chain = 0; chain < kChains; ++chain)
            {
                Transform* previous = target;
                for (int k = 0; k < kDepth; ++k)
                {
                    GameObject* go = GameObjectUtility::CreateGameObject(
                        ("c" + std::to_string(chain) + "." + std::to_string(k)).c_str(), "Transform", nullptr);
                    Transform* tr = go->QueryComponent<Transform>();
                    tr->SetLocalPosition(Vector3f(float(chain), float(k), 0));
                    BaseConstraint* c =
                        static_cast<BaseConstraint*>(GameObjectUtility::AddComponent(*go, kinds[(chain + k) % 4]));
                    c->AddSource(previous, 1.0f);
                    c->AddSource(target, 0.5f);
                    previous = tr;
                }
            }
            manager->Update();
        }
        ~ConstraintScene() { DestroyConstraintManager(); }

        double TimeUpdate(bool jobs)
        {
            manager->SetUseJobs(jobs);
            const double cpuStart = ProcessCpuUs();
            const auto start = std::chrono::steady_clock::now();
            manager->Update();
            const double wall =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            if (jobs && wall > 0.0)
                cores.push_back((ProcessCpuUs() - cpuStart) / wall);
            return wall;
        }

        // Every thread's processor time: over an update on jobs against its wall time, it tells
        // how many processors the machine gave the update (the ratio can show no more).
        static double ProcessCpuUs()
        {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
        }

        std::vector<double> cores;

        ConstraintManager* manager = nullptr;
        Transform* target = nullptr;
    };

    void BM_ConstraintsJobsAgainstOneThread(benchmark::State& state)
    {
        ConstraintScene scene;
        benchsupport::LoadWindow load;
        benchsupport::SideBySide pairs("update_us");
        bool swap = false;
        for (auto _ : state)
        {
            double jobs, one;
            if (swap)
            {
                one = scene.TimeUpdate(false);
                jobs = scene.TimeUpdate(true);
            }
            else
            {
                jobs = scene.TimeUpdate(true);
                one = scene.TimeUpdate(false);
            }
            swap = !swap;
            pairs.Add(jobs, one);
        }
        pairs.Report(state);
        state.counters["jobs_x"] = pairs.MedianRatio();
        state.counters["groups"] = double(scene.manager->GetLastGroupSizes().size());
        state.counters["jobs_cores"] = benchsupport::Median(scene.cores);
        load.Report(state);
        state.SetItemsProcessed(state.iterations() * kChains * kDepth * 2);
    }
    BENCHMARK(BM_ConstraintsJobsAgainstOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
