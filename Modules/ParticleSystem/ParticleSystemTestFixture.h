#pragma once
// The particle system component tests' fixture: systems on game objects of the transform
// fixture, stepped through the frame pipeline, with the emission and sub-emitter helpers
// every one of the component's test files uses.

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <functional>
#include <vector>

namespace particle_system_tests
{
    constexpr float kFrame = 1.0f / 30.0f;

    // Workers of a test's own on the job system, shut down when the test ends.
    class TestWorkers
    {
      public:
        explicit TestWorkers(int count)
        {
            ShutdownJobSystem();
            CreateJobSystem(count);
        }
        ~TestWorkers() { ShutdownJobSystem(); }
        TestWorkers(const TestWorkers&) = delete;
        TestWorkers& operator=(const TestWorkers&) = delete;
    };

    // 3D physics without worlds that blows the wind zones' wind (the physics module's answer),
    // for the cases that need wind and nothing else of physics.
    struct WindyPhysics final : NullPhysicsService
    {
        const IWind* Wind() override { return &WindManager::Get(); }
    };

    class ParticleSystemFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            ParticleSystemModuleRegistration::RegisterClasses();
            CreateParticleSystemManager();
        }
        void TearDown() override
        {
            DestroyParticleSystemManager();
            TransformTest::Fixture::TearDown();
        }

        // A system on a new active game object, set up by `setUp` and then played.
        ParticleSystem* MakeSystem(const char* name, const std::function<void(ParticleSystem&)>& setUp = {},
                                   Transform* parent = nullptr)
        {
            Transform* t = Make(name, parent);
            ParticleSystem* system = static_cast<ParticleSystem*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystem>()));
            // A system made here stands alone unless a test gives it a renderer: the one
            // it was given at its making would be culled while no camera sees it.
            if (Kolvi::Component* renderer = t->GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>())
                GameObjectUtility::DestroyObjectHighLevel(renderer);
            system->GetReadOnlyState().autoRandomSeed = false;
            system->GetReadOnlyState().randomSeed = 1234;
            if (setUp)
                setUp(*system);
            // A restart, so the seed set above is the one the system plays with.
            system->Stop();
            system->Clear();
            system->Play(true);
            return system;
        }

        static void Frame(float dt = kFrame)
        {
            ParticleSystem::ScheduleUpdates(dt, dt);
            ParticleSystem::EndUpdateAll();
        }

        // Frames in which the systems the manager holds are updated in jobs (each of `jobbed`
        // pending until the updates end) and `alone`, taken out of the manager, is updated by
        // itself on the main thread.
        static void StepInJobsAndAlone(const std::vector<ParticleSystem*>& jobbed, ParticleSystem& alone, int frames)
        {
            GetParticleSystemManagerPtr()->Remove(alone);
            for (int frame = 0; frame < frames; ++frame)
            {
                ParticleSystem::ScheduleUpdates(kFrame, kFrame);
                for (ParticleSystem* s : jobbed)
                    EXPECT_TRUE(s->IsUpdatePending());
                ParticleSystem::EndUpdateAll();
                ParticleSystem::UpdateImmediate(alone, 0, kFrame);
            }
        }

        static void NoBursts(ParticleSystem& s) { s.GetModules().emission.GetData().m_BurstCount = 0; }
        static void Rate(ParticleSystem& s, float rate)
        {
            s.GetModules().emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, rate);
        }
        // A system that emits only what it is told to and whose particles stand still for
        // `lifetime`: no speed, gravity or shape, not looping, 100 s long, in world space.
        static void HoldStill(ParticleSystem& s, float lifetime)
        {
            NoBursts(s);
            Rate(s, 0);
            s.GetReadOnlyState().looping = false;
            s.GetReadOnlyState().lengthInSec = 100.0f;
            s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
            InitialModule& initial = s.GetModules().initial;
            initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
            initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
            initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
            s.GetModules().shape.SetEnabled(false);
        }
        static void Burst(ParticleSystem& s, float time, float count, int cycles = 1, float interval = 0.01f)
        {
            ParticleSystemEmissionData& data = s.GetModules().emission.GetData();
            ParticleSystemEmissionBurst& burst = data.m_Bursts[data.m_BurstCount++];
            burst.time = time;
            burst.countCurve.Reset(MinMaxCurveMode::Constant, count);
            burst.cycleCount = cycles;
            burst.repeatInterval = interval;
        }
    };

    inline void AddSubEmitter(ParticleSystem& parent, ParticleSystem& sub, SubEmitterType type)
    {
        SubModule& module = parent.GetModules().sub;
        module.SetEnabled(true);
        SubEmitterData entry;
        entry.emitter = &sub;
        entry.type = int32_t(type);
        module.subEmitters.push_back(entry);
    }
} // namespace particle_system_tests
