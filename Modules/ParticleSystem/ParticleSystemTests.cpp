// The particle system component: emission counts per frame through the frame pipeline
// (rates, bursts, the particle limit, start delay), stop and stop actions, the jobs against
// the same updates on the main thread, the module's start and stop, and the stored layout.

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/Public/IParticleSystem.h"
#include "Modules/ParticleSystem/WindZone.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SpriteRenderer.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ParticleCollisionRecords.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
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

    void AddSubEmitter(ParticleSystem& parent, ParticleSystem& sub, SubEmitterType type)
    {
        SubModule& module = parent.GetModules().sub;
        module.SetEnabled(true);
        SubEmitterData entry;
        entry.emitter = &sub;
        entry.type = int32_t(type);
        module.subEmitters.push_back(entry);
    }

    // A system added to a game object brings a renderer unless the object has one: one
    // renderer either way, and it is the one the system draws with.
    TEST_F(ParticleSystemFixture, AnAddedSystemBringsItsRendererUnlessThereIsOne)
    {
        for (const bool hadRenderer : {false, true})
        {
            SCOPED_TRACE(hadRenderer ? "a renderer there before" : "a bare object");
            GameObject& gameObject = *Make(hadRenderer ? "Rendered" : "Bare")->GetGameObjectPtr();
            Kolvi::Component* before =
                hadRenderer ? GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystemRenderer>()) : nullptr;
            ASSERT_NE(GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystem>()), nullptr);
            int renderers = 0;
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                renderers += gameObject.GetComponentAtIndex(i).GetType() == TypeOf<ParticleSystemRenderer>() ? 1 : 0;
            EXPECT_EQ(1, renderers);
            ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
            ASSERT_NE(renderer, nullptr);
            if (hadRenderer)
                EXPECT_EQ(before, renderer);
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
            GameObjectUtility::DestroyObjectHighLevel(&gameObject);
        }
    }

    // The count after each listed frame (1/30 s each), for the emission settings of each case.
    TEST_F(ParticleSystemFixture, EmissionGivesTheTabledCountsPerFrame)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            std::vector<std::pair<int, size_t>> counts; // frame, count after it
        };
        const Case cases[] = {
            // Sums of 1/30 s steps drift below whole numbers in float, so the rate cases probe
            // halfway between whole counts.
            {"rate 45 a second", [](ParticleSystem& s) { Rate(s, 45); }, {{1, 1}, {11, 16}, {31, 46}}},
            {"rate 15 a second", [](ParticleSystem& s) { Rate(s, 15); }, {{1, 0}, {3, 1}, {31, 15}}},
            {"burst of 25 at 0",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 25);
             },
             {{1, 25}, {10, 25}}},
            {"burst of 5, three cycles 0.1 s apart",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 5, 3, 0.1f);
             },
             {{1, 5}, {4, 10}, {7, 15}, {30, 15}}},
            {"limit of 7",
             [](ParticleSystem& s)
             {
                 Rate(s, 300);
                 s.GetModules().initial.maxNumParticles = 7;
             },
             {{1, 7}, {30, 7}}},
            // Born at the end of the first half-step (1/60 s), a 0.5 s particle is alive at
            // frame 15 (0.5 s) and dead at frame 16.
            {"burst of 10 living 0.5 s",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 10);
                 s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             {{1, 10}, {15, 10}, {16, 0}}},
            {"start delay 0.5 s at 45 a second",
             [](ParticleSystem& s)
             {
                 Rate(s, 45);
                 s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             {{14, 0}, {16, 1}, {30, 22}}},
            {"emission off",
             [](ParticleSystem& s)
             {
                 Rate(s, 30);
                 s.GetModules().emission.SetEnabled(false);
             },
             {{30, 0}}},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    c.setUp(s);
                                                });
            int frame = 0;
            for (const auto& [at, count] : c.counts)
            {
                while (frame < at)
                {
                    Frame();
                    ++frame;
                }
                EXPECT_EQ(count, system->GetParticleCount()) << c.name << " after frame " << at;
            }
            system->Stop();
            system->Clear();
        }
    }

    // A non-looping system stops emitting at the end of its cycle; once its last particle
    // died it leaves the active list stopped and its stop action runs.
    // Emission over distance: the emitter's travel in the frame times the rate, fractions
    // carried to the next frame; a still emitter emits nothing, and the first frame after
    // Play counts no travel.
    TEST_F(ParticleSystemFixture, RateOverDistanceCountsTheEmittersTravel)
    {
        ParticleSystem* system =
            MakeSystem("distance",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 3.5f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        Transform& t = system->GetGameObject().GetComponent<Transform>();
        struct Step
        {
            Vector3f move;
            size_t count;
        };
        // Rate 3.5 per unit: the carried fractions stay clear of whole counts.
        const Step steps[] = {
            {Vector3f(1, 0, 0), 0},       {Vector3f(1, 0, 0), 3},         {Vector3f(0, 0, 0), 3},
            {Vector3f(0, 0.25f, 0), 4},   {Vector3f(0, 0.25f, 0), 5},     {Vector3f(0, 0, -0.375f), 6},
            {Vector3f(0, 0, -0.375f), 7}, {Vector3f(0.75f, 1.0f, 0), 12},
        };
        for (size_t frame = 0; frame < std::size(steps); ++frame)
        {
            t.SetPosition(t.GetPosition() + steps[frame].move);
            Frame();
            EXPECT_EQ(steps[frame].count, system->GetParticleCount()) << "frame " << frame + 1;
        }
    }

    // A non-looping system stops when its cycle ends and its last particle died; then its stop
    // action runs once: nothing, the object disabled, its destruction queued, or the script
    // message (with no script listening nothing else happens).
    TEST_F(ParticleSystemFixture, ANonLoopingSystemStopsAndRunsItsStopAction)
    {
        struct Case
        {
            ParticleSystemStopAction action;
            bool activeAfter;
            size_t destructionsQueued;
        };
        const Case cases[] = {
            {ParticleSystemStopAction::None, true, 0},
            {ParticleSystemStopAction::Disable, false, 0},
            {ParticleSystemStopAction::Destroy, true, 1},
            {ParticleSystemStopAction::Callback, true, 0},
        };
        for (const Case& c : cases)
        {
            const std::string name = "stop action " + std::to_string(int(c.action));
            ParticleSystem* system =
                MakeSystem(name.c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 30);
                               s.GetReadOnlyState().looping = false;
                               s.GetReadOnlyState().lengthInSec = 0.5f;
                               s.GetReadOnlyState().stopAction = int32_t(c.action);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.25f);
                           });
            const size_t queuedBefore = GetDelayedCallManager().GetQueuedCallCount();
            for (int i = 0; i < 15; ++i)
                Frame();
            EXPECT_TRUE(system->GetState().emissionStopped) << name;
            EXPECT_GE(system->GetActiveIndex(), 0) << name << ": live particles keep it listed";
            EXPECT_TRUE(system->GetGameObject().IsActive()) << name << ": no stop action before the last death";
            for (int i = 0; i < 10; ++i)
                Frame();
            EXPECT_EQ(0u, system->GetParticleCount()) << name;
            EXPECT_EQ(-1, system->GetActiveIndex()) << name;
            EXPECT_EQ(ParticleSystemPlayState::Stopped, system->GetState().playState) << name;
            EXPECT_EQ(c.activeAfter, system->GetGameObject().IsActive()) << name;
            EXPECT_EQ(queuedBefore + c.destructionsQueued, GetDelayedCallManager().GetQueuedCallCount()) << name;
            EXPECT_TRUE(TransformTest::LoggedErrors().empty()) << name;
            // The fixture destroys its objects itself.
            GetDelayedCallManager().ClearAll();
        }
    }

    TEST_F(ParticleSystemFixture, AnUnknownStopActionIsAnErrorAndNothingElse)
    {
        ParticleSystem* system = MakeSystem("Odd",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().stopAction = 7;
                                            });
        system->Stop();
        Frame();
        EXPECT_EQ(-1, system->GetActiveIndex());
        ASSERT_EQ(1u, TransformTest::LoggedErrors().size());
        EXPECT_NE(std::string::npos, TransformTest::LoggedErrors()[0].find("Unexpected ParticleSystemStopAction"));
        EXPECT_TRUE(system->GetGameObject().IsActive());
    }

    std::vector<std::string>& StoredWarnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
    void CaptureStoredWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            StoredWarnings().push_back(entry.message);
    }

    // Stored values no step can use are repaired after a load, each with one warning naming
    // the system and the field, as every stored component's are: before, the particles of
    // such a system vanished without a word. A maximum whose particles would pass the
    // storage budget is lowered to the budget's, with one warning.
    TEST_F(ParticleSystemFixture, StoredValuesNoStepCanUseAreRepairedWithOneWarning)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* warning;
            std::function<void(ParticleSystem&)> store;
            std::function<bool(const ParticleSystem&)> repaired;
        };
        const Case cases[] = {
            {"the stored simulationSpeed is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetReadOnlyState().simulationSpeed = nan; },
             [](const ParticleSystem& s) { return s.GetReadOnlyState().simulationSpeed == 1.0f; }},
            {"the stored NoiseModule.frequency is not a finite number; 0.5 is used instead",
             [&](ParticleSystem& s) { s.GetModules().noise.frequency = nan; },
             [](const ParticleSystem& s) { return s.GetModules().noise.frequency == 0.5f; }},
            {"the stored NoiseModule.strength.scalar is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().noise.strength.SetScalar(nan); },
             [](const ParticleSystem& s) { return s.GetModules().noise.strength.GetScalar() == 1.0f; }},
            {"the stored NoiseModule.strengthY.minScalar is not a finite number",
             [&](ParticleSystem& s) { s.GetModules().noise.strengthY.SetMinScalar(-inf); },
             [](const ParticleSystem& s) { return s.GetModules().noise.strengthY.GetMinScalar() == 1.0f; }},
            {"the stored TrailModule.ratio is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().trail.ratio = nan; },
             [](const ParticleSystem& s) { return s.GetModules().trail.ratio == 1.0f; }},
            {"the stored CollisionModule.radiusScale is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().collision.radiusScale = inf; },
             [](const ParticleSystem& s) { return s.GetModules().collision.radiusScale == 1.0f; }},
            {"the stored EmissionModule.rateOverTime.scalar is not a finite number; 10 is used instead",
             [&](ParticleSystem& s) { s.GetModules().emission.GetData().rateOverTime.SetScalar(nan); },
             [](const ParticleSystem& s)
             { return s.GetModules().emission.GetData().rateOverTime.GetScalar() == 10.0f; }},
            {"the stored InitialModule.maxNumParticles 100000000 would take more than 256 MB",
             [](ParticleSystem& s) { s.GetModules().initial.maxNumParticles = 100000000; },
             [](const ParticleSystem& s)
             {
                 const int32_t most = ParticleSystem::MaxParticlesWithinBudget();
                 return s.GetModules().initial.maxNumParticles == most &&
                        size_t(most) * ParticleSystemParticles::MostBytesPerParticle() <= (size_t(256) << 20) &&
                        most > 1000000;
             }},
            {nullptr, [](ParticleSystem& s) { s.GetModules().initial.maxNumParticles = 1000000; },
             [](const ParticleSystem& s) { return s.GetModules().initial.maxNumParticles == 1000000; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.warning ? c.warning : "a legal maximum");
            ParticleSystem* system = MakeSystem("Stored");
            c.store(*system);
            StoredWarnings().clear();
            {
                ScopedLogCallback capture(&CaptureStoredWarnings);
                system->CheckConsistency();
            }
            if (c.warning == nullptr)
                EXPECT_TRUE(StoredWarnings().empty()) << StoredWarnings()[0];
            else
            {
                ASSERT_EQ(StoredWarnings().size(), 1u);
                EXPECT_NE(StoredWarnings()[0].find("ParticleSystem 'Stored': "), std::string::npos)
                    << StoredWarnings()[0];
                EXPECT_NE(StoredWarnings()[0].find(c.warning), std::string::npos) << StoredWarnings()[0];
            }
            EXPECT_TRUE(c.repaired(*system));
            // Repaired values stay: a second check finds nothing to say.
            StoredWarnings().clear();
            {
                ScopedLogCallback capture(&CaptureStoredWarnings);
                system->CheckConsistency();
            }
            EXPECT_TRUE(StoredWarnings().empty()) << StoredWarnings()[0];
        }
    }

    // Gravity accelerates the particles of a world-space system by the physics settings'
    // gravity (9.81 m/s^2 downwards without physics) times the modifier.
    TEST_F(ParticleSystemFixture, GravityTimesTheModifierAcceleratesTheParticles)
    {
        struct SettingsGravity : NullPhysicsService
        {
            void Gravity3D(float gravity[3]) override
            {
                gravity[0] = 2.0f;
                gravity[1] = -4.0f;
                gravity[2] = 0.0f;
            }
        };
        struct Case
        {
            const char* name;
            PhysicsService* physics; // none: the engine's own
            Vector3f gravity;
        };
        SettingsGravity settings;
        const Case cases[] = {{"no physics", nullptr, Vector3f(0.0f, -9.81f, 0.0f)},
                              {"the settings' gravity", &settings, Vector3f(2.0f, -4.0f, 0.0f)}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::optional<ScopedService<PhysicsService>> installed;
            if (c.physics != nullptr)
                installed.emplace(c.physics);
            ParticleSystem* system =
                MakeSystem("Falling",
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 4);
                               s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                               s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.5f);
                           });
            for (int i = 0; i < 30; ++i)
                Frame();
            ASSERT_EQ(4u, system->GetParticleCount());
            // The maximum particle step (0.03 s) cuts each frame in two; the burst is born at
            // the end of the first half, so gravity acts on it for 59 of the 60 halves.
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_NEAR(c.gravity.x * 0.5f * (59.0f / 60.0f), system->GetParticles().velocityX[i], 1e-4f);
                EXPECT_NEAR(c.gravity.y * 0.5f * (59.0f / 60.0f), system->GetParticles().velocityY[i], 1e-4f);
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // The modules act on the particles of a playing system: sizes follow the size curve at
    // each age, angular velocity comes from the rotation curve afresh every step, and the
    // drawn colours go through the colour modules while the stored colours stay.
    TEST_F(ParticleSystemFixture, EnabledModulesChangeSizeRotationAndDrawnColour)
    {
        ParticleSystem* system =
            MakeSystem("Modules",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startRotation.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 3.0f);
                           ParticleModuleSet& m = s.GetModules();
                           m.size.enabled = true; // the ramp of MinMaxCurve::Reset: factor = age
                           m.rotation.enabled = true;
                           m.rotation.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
                           m.color.enabled = true;
                           m.color.gradient.SetMode(MinMaxGradientMode::Color);
                           m.color.gradient.maxColor = ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f);
                       });
        for (int i = 0; i < 15; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(4u, p.array_size());
        ASSERT_TRUE(p.usesCurrentSize && p.usesAngularVelocity);
        std::vector<uint32_t> colors(p.array_size());
        system->ComputeRenderColors(colors.data(), colors.size(), false);
        std::vector<uint32_t> linear(p.array_size());
        system->ComputeRenderColors(linear.data(), linear.size(), true);
        for (size_t i = 0; i < 4; ++i)
        {
            const float age = p.agePercent[i] * 0.01f;
            EXPECT_GT(age, 0.2f);
            EXPECT_NEAR(p.sizeX[i], 3.0f * system->GetModules().size.curve.Evaluate(age, 0.0f), 1e-4f);
            EXPECT_NEAR(std::fabs(p.angularVelocityZ[i]), 2.0f, 1e-6f);
            EXPECT_NEAR(std::fabs(p.rotationZ[i]), 2.0f * age * 2.0f, 1e-3f);
            EXPECT_EQ(p.color[i], 0xFFFFFFFFu);
            EXPECT_EQ(colors[i], 0xFF00FF80u);
            // In linear space 128 is ((128 / 255 + 0.055) / 1.055)^2.4 * 255 = 55; alpha stays.
            EXPECT_EQ(linear[i], 0xFF00FF37u);
        }
    }

    // A light scaled by its particle's size takes the size the particle has after the same
    // step, also in the last of a frame's several steps (0.1 s in steps of at most 0.03 s).
    TEST_F(ParticleSystemFixture, ParticleLightsScaleByTheSizeOfTheirStep)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        light->SetRange(10.0f);
        struct Case
        {
            const char* name;
            bool range;
        };
        for (const Case& c : {Case{"range by size", true}, Case{"fixed range", false}})
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Lit",
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    m.size.enabled = true; // factor = age
                                                    m.lights.enabled = true;
                                                    m.lights.ratio = 1.0f;
                                                    m.lights.light = light;
                                                    m.lights.range = c.range;
                                                });
            for (int i = 0; i < 3; ++i)
                Frame(0.1f);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            ASSERT_TRUE(p.usesCurrentSize);
            EXPECT_GT(p.agePercent[0], 20.0f);
            const std::vector<SharedLightData*>& lights = system->GetModules().lights.GetActiveLights();
            ASSERT_EQ(1u, lights.size());
            EXPECT_NEAR(lights[0]->m_Range, c.range ? 10.0f * p.sizeX[0] : 10.0f, 1e-4f);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // A lit system that stops with its emission stopped gives its lights back, whether a
    // Clear or the death of its last particle stops it; a Clear with emission still on keeps
    // them. A Clear leaves the bounds of no particles at the emitter, not those of the
    // particles it removed.
    TEST_F(ParticleSystemFixture, AStoppingSystemReleasesItsLightsAndAClearItsBounds)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> end;
            bool released;
            bool cleared; // the bounds are checked
        };
        const Case cases[] = {
            {"stopped, then cleared",
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
             },
             true, true},
            {"cleared while emitting", [](ParticleSystem& s) { s.Clear(); }, false, true},
            {"stopped, its last particle dead",
             [](ParticleSystem& s)
             {
                 s.Stop();
                 for (int i = 0; i < 40 && s.GetActiveIndex() >= 0; ++i)
                     Frame(0.1f);
             },
             true, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Lit" + std::to_string(n++)).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().moveWithTransform =
                                                        int32_t(ParticleSystemSimulationSpace::World);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.lights.enabled = true;
                                                    m.lights.ratio = 1.0f;
                                                    m.lights.light = light;
                                                });
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
            for (int i = 0; i < 3; ++i)
                Frame(0.1f);
            const LightsModule& lights = system->GetModules().lights;
            ASSERT_EQ(1u, lights.GetActiveLights().size());
            Vector3f centre, extents;
            system->GetBoundsCenterExtents(centre, extents);
            ASSERT_GT(std::fabs(centre.z), 0.5f) << "the particle flew off";
            c.end(*system);
            EXPECT_EQ(lights.GetTemplateLightData() == nullptr, c.released);
            EXPECT_EQ(lights.GetActiveLights().empty() && lights.GetPooledLights().empty(), c.released);
            if (c.cleared)
            {
                system->GetBoundsCenterExtents(centre, extents);
                EXPECT_NEAR(centre.x, 3.0f, 1e-4f);
                EXPECT_NEAR(centre.z, 0.0f, 1e-4f);
                EXPECT_LT(extents.x + extents.y + extents.z, 1e-3f);
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // The settings that give particles three axes of size or rotation switch those arrays on at
    // the next update, and when no setting asks any more they go back off, unless a script
    // gave particles three axes since the last restart.
    // The particles keep their emitter's velocity at birth only when the inheritance at birth
    // follows a curve over their lifetime; a constant one is added to their velocity once.
    TEST_F(ParticleSystemFixture, TheBirthVelocityIsKeptOnlyForAnInheritanceOverLifetime)
    {
        struct Case
        {
            const char* name;
            bool enabled;
            InheritVelocityMode mode;
            MinMaxCurveMode curve;
            bool kept;
        };
        const Case cases[] = {
            {"at birth, a curve", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Curve, true},
            {"at birth, two curves", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoCurves, true},
            {"at birth, a constant", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant, false},
            {"at birth, two constants", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoConstants, false},
            {"the current velocity, a curve", true, InheritVelocityMode::CurrentVelocity, MinMaxCurveMode::Curve,
             false},
            {"the module off", false, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Curve, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("inheriting" + std::to_string(n++)).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 60);
                                                    InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                    inherit.SetEnabled(c.enabled);
                                                    inherit.mode = c.mode;
                                                    inherit.curve.Reset(c.curve, 0.5f);
                                                });
            Frame();
            ASSERT_GT(system->GetParticleCount(), 0u);
            EXPECT_EQ(c.kept, system->GetParticles().usesEmitterVelocityAtBirth);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    TEST_F(ParticleSystemFixture, ThreeAxisSettingsSwitchTheParticlesArraysOnAndOff)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleModuleSet&, bool)> set;
            bool size3D, rotation3D;
        };
        const Case cases[] = {
            {"start size on three axes", [](ParticleModuleSet& m, bool on) { m.initial.size3D = on; }, true, false},
            {"start rotation on three axes", [](ParticleModuleSet& m, bool on) { m.initial.rotation3D = on; }, false,
             true},
            {"shape aligned to the direction",
             [](ParticleModuleSet& m, bool on)
             {
                 m.shape.SetEnabled(true);
                 m.shape.alignToDirection = on;
             },
             false, true},
            {"size over lifetime per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.size.enabled = true;
                 m.size.separateAxes = on;
             },
             true, false},
            {"size by speed per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.sizeBySpeed.enabled = true;
                 m.sizeBySpeed.separateAxes = on;
             },
             true, false},
            {"rotation over lifetime per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.rotation.enabled = true;
                 m.rotation.separateAxes = on;
             },
             false, true},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 60);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    initial.startSizeY.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                    initial.startRotationX.Reset(MinMaxCurveMode::Constant, 0.5f);
                                                    c.set(s.GetModules(), true);
                                                });
            Frame();
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GT(p.array_size(), 0u) << c.name;
            EXPECT_EQ(c.size3D, p.uses3DSize) << c.name;
            EXPECT_EQ(c.rotation3D, p.uses3DRotation) << c.name;
            if (c.size3D && system->GetModules().initial.size3D)
                EXPECT_EQ(3.0f, p.startSizeZ[0]) << c.name << ": the start size of each axis";
            else if (c.size3D)
                EXPECT_EQ(p.startSizeX[0], p.startSizeZ[0]) << c.name << ": one start size on all axes";
            if (c.rotation3D && system->GetModules().initial.rotation3D)
                EXPECT_EQ(0.5f, p.rotationX[0]) << c.name;

            c.set(system->GetModules(), false);
            Frame();
            EXPECT_FALSE(p.uses3DSize) << c.name << ": nothing asks for three sizes now";
            EXPECT_FALSE(p.uses3DRotation) << c.name << ": nothing asks for three rotations now";
        }

        // A script's three-axis particle keeps the arrays, whatever the settings, until the
        // system restarts.
        ParticleSystem* scripted = MakeSystem("scripted", [](ParticleSystem& s) { NoBursts(s); });
        ScriptingEmitParams params{};
        params.particle.startSize = Vector3f(1, 2, 3);
        params.particle.rotation = Vector3f(0.25f, 0.5f, 0.75f);
        params.particle.flags = kScriptingParticle3DSize | kScriptingParticle3DRotation;
        params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
        params.startSizeSet = params.rotationSet = params.startLifetimeSet = true;
        scripted->EmitParticlesExternal(params, 1);
        Frame();
        const ParticleSystemParticles& p = scripted->GetParticles();
        ASSERT_EQ(1u, p.array_size());
        EXPECT_TRUE(p.uses3DSize && p.uses3DRotation);
        EXPECT_EQ(3.0f, p.startSizeZ[0]);
        EXPECT_EQ(0.25f, p.rotationX[0]);
        scripted->Stop();
        scripted->Clear();
        scripted->Play(true);
        Frame();
        EXPECT_FALSE(p.uses3DSize || p.uses3DRotation) << "a restart lets the settings decide again";

        // One scripted particle with three-axis size switches the arrays on as well.
        ScriptingParticle one{};
        one.startSize = Vector3f(1, 2, 3);
        one.flags = kScriptingParticle3DSize;
        one.startLifetime = one.remainingLifetime = 5.0f;
        scripted->EmitParticleExternal(one);
        ASSERT_EQ(1u, p.array_size());
        EXPECT_TRUE(p.uses3DSize);
        EXPECT_EQ(2.0f, p.startSizeY[0]);
    }

    // Trails that take their particle's colour take the colour the particle is drawn with: in
    // a linear colour space converted as the particle's is, even without a colour module.
    TEST_F(ParticleSystemFixture, TrailsTakeTheirParticlesDrawnColourInLinearSpaceToo)
    {
        ParticleSystem* system = MakeSystem("Trailed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 2);
                                                ParticleModuleSet& m = s.GetModules();
                                                m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                m.initial.startColor.SetMode(MinMaxGradientMode::Color);
                                                m.initial.startColor.maxColor = ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f);
                                                m.trail.enabled = true;
                                                m.trail.minVertexDistance = 0.01f;
                                            });
        for (int i = 0; i < 10; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(2u, p.array_size());
        ASSERT_EQ(0xFF00FF80u, p.color[0]);
        std::vector<uint32_t> drawn;
        // In sRGB space and without colour modules the trail reads the stored colours.
        EXPECT_FALSE(system->ComputeTrailParticleColors(drawn, false));
        EXPECT_TRUE(drawn.empty());
        ASSERT_TRUE(system->ComputeTrailParticleColors(drawn, true));
        ASSERT_EQ(2u, drawn.size());
        ParticleTrailCollectParams collect;
        collect.simulatesInWorld = true;
        collect.drawnColors = drawn.data();
        ParticleTrailJobData trails;
        CollectParticleTrails(system->GetModules().trail, p, collect, trails);
        ASSERT_FALSE(trails.points.empty());
        // 128 is 55 in linear space, as the particle itself is drawn.
        for (const ParticleTrailPoint& point : trails.points)
            EXPECT_EQ(0xFF00FF37u, point.color);
        system->GetModules().trail.inheritParticleColor = false;
        EXPECT_FALSE(system->ComputeTrailParticleColors(drawn, true));
    }

    // Velocity over lifetime moves the particles through their animated velocity, a speed
    // factor scales the whole movement, and force and limit act on the velocity itself.
    TEST_F(ParticleSystemFixture, VelocityForceAndLimitMoveThePlayingParticles)
    {
        ParticleSystem* system =
            MakeSystem("Moving",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           ParticleModuleSet& m = s.GetModules();
                           m.shape.SetEnabled(false);
                           m.velocity.enabled = true;
                           m.velocity.x.Reset(MinMaxCurveMode::Constant, 1.0f);
                           m.velocity.speedModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           m.force.enabled = true;
                           m.force.y.Reset(MinMaxCurveMode::Constant, 3.0f);
                           m.clampVelocity.enabled = true;
                           m.clampVelocity.dampen = 1.0f;
                           m.clampVelocity.separateAxis = true;
                           m.clampVelocity.y.Reset(MinMaxCurveMode::Constant, 0.5f);
                           m.clampVelocity.x.Reset(MinMaxCurveMode::Constant, 100.0f);
                           m.clampVelocity.z.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        for (int i = 0; i < 30; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(4u, p.array_size());
        ASSERT_TRUE(p.usesSpeedModifier);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(p.speedModifier[i], 2.0f);
            EXPECT_EQ(p.animatedVelocityX[i], 1.0f);
            // The force would reach 3 a second; the limit holds y at 0.5.
            EXPECT_NEAR(p.velocityY[i], 0.5f, 1e-5f);
            // x moves at 1 × 2 for the particles' age.
            const float age = p.agePercent[i] * 0.01f * 10.0f;
            EXPECT_NEAR(p.positionX[i], 2.0f * age, 1e-3f);
        }
    }

    // A renderer whose vertex streams draw the noise makes the noise module keep each
    // particle's sum and last push from the next update on.
    TEST_F(ParticleSystemFixture, NoiseStreamsOfTheRendererKeepTheNoiseSums)
    {
        ParticleSystem* system = MakeSystem("Streamed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 50);
                                                s.GetModules().noise.SetEnabled(true);
                                            });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        using S = ParticleSystemVertexStream;
        const uint8_t streams[] = {uint8_t(S::Position), uint8_t(S::NoiseTotal3), uint8_t(S::NoiseKick3)};
        renderer->SetVertexStreams(streams, 3);
        renderer->GetWritableSettings().useCustomVertexStreams = true;
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_TRUE(p.usesNoiseSum && p.usesNoiseImpulse);
        ASSERT_GT(p.array_size(), 1u);
        float moved = 0.0f;
        for (size_t i = 0; i < p.array_size(); ++i)
            moved += std::fabs(p.noiseSum[0][i]) + std::fabs(p.noiseImpulse[1][i]);
        EXPECT_GT(moved, 0.0f);
    }

    // A mesh renderer keeps each particle's axis of rotation: a script's particle keeps the axis
    // it was given, and the system's own particles turn about an axis across their start
    // direction. Under billboards the axes are kept only once a script gives a particle one.
    TEST_F(ParticleSystemFixture, MeshParticlesKeepTheirAxesOfRotation)
    {
        struct Case
        {
            const char* name;
            ParticleRenderMode mode;
            Vector3f scriptedAxis;
            bool keepsAxes;
        };
        const Case cases[] = {
            {"meshes", ParticleRenderMode::Mesh, Vector3f(1, 0, 0), true},
            {"quads", ParticleRenderMode::Billboard, Vector3f(0, 0, 0), false},
            {"quads with a scripted axis", ParticleRenderMode::Billboard, Vector3f(1, 0, 0), true},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 30);
                                                });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            renderer->GetWritableSettings().renderMode = c.mode;
            ScriptingParticle particle{};
            particle.axisOfRotation = c.scriptedAxis;
            particle.startSize = Vector3f(1, 1, 1);
            particle.startLifetime = particle.remainingLifetime = 5.0f;
            system->EmitParticleExternal(particle);
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(c.keepsAxes, p.usesAxisOfRotation) << c.name;
            ASSERT_GT(p.array_size(), 1u) << c.name;
            if (!c.keepsAxes)
                continue;
            EXPECT_EQ(1.0f, p.axisOfRotationX[0]) << c.name;
            EXPECT_EQ(0.0f, p.axisOfRotationY[0]) << c.name;
            // The emitted ones turn about an axis across their start direction, from the cone.
            const size_t last = p.array_size() - 1;
            const Vector3f axis(p.axisOfRotationX[last], p.axisOfRotationY[last], p.axisOfRotationZ[last]);
            const Vector3f heading(p.velocityX[last], p.velocityY[last], p.velocityZ[last]);
            EXPECT_EQ(0.0f, axis.z) << c.name;
            EXPECT_NEAR(1.0f, Magnitude(axis), 1e-5f) << c.name;
            EXPECT_NEAR(0.0f, Dot(axis, heading), 1e-4f) << c.name;
        }
    }

    // The noise field is fixed by the system's seed and scrolls with the system's time: two
    // systems of one seed move their particles alike, frame by frame, and apart from a
    // system without noise; the size share scales the drawn sizes by the step's kick.
    TEST_F(ParticleSystemFixture, NoiseMovesTheParticlesAlikeForOneSeed)
    {
        const auto setUp = [](ParticleSystem& s)
        {
            s.GetReadOnlyState().autoRandomSeed = false;
            s.GetReadOnlyState().randomSeed = 31u;
            NoBursts(s);
            Rate(s, 50);
            NoiseModule& noise = s.GetModules().noise;
            noise.SetEnabled(true);
            noise.strength.Reset(MinMaxCurveMode::Constant, 3.0f);
            noise.scrollSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
            noise.octaves = 2;
            noise.sizeAmount.Reset(MinMaxCurveMode::Constant, 0.5f);
        };
        ParticleSystem* a = MakeSystem("noiseA", setUp);
        ParticleSystem* b = MakeSystem("noiseB", setUp);
        ParticleSystem* still = MakeSystem("still",
                                           [&](ParticleSystem& s)
                                           {
                                               setUp(s);
                                               s.GetModules().noise.SetEnabled(false);
                                           });
        for (int frame = 0; frame < 12; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = a->GetParticles();
            const ParticleSystemParticles& q = b->GetParticles();
            ASSERT_EQ(p.array_size(), q.array_size());
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                ASSERT_EQ(p.positionX[i], q.positionX[i]) << frame;
                ASSERT_EQ(p.positionY[i], q.positionY[i]) << frame;
                ASSERT_EQ(p.positionZ[i], q.positionZ[i]) << frame;
            }
        }
        const ParticleSystemParticles& p = a->GetParticles();
        const ParticleSystemParticles& r = still->GetParticles();
        ASSERT_GT(p.array_size(), 0u);
        ASSERT_EQ(p.array_size(), r.array_size());
        EXPECT_GT(a->GetModules().noise.scrollOffset, 0.0f);
        size_t moved = 0, resized = 0;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            moved += p.positionX[i] != r.positionX[i];
            ASSERT_TRUE(p.usesCurrentSize && p.usesNoiseImpulse);
            const float factor = std::max(0.0f, 0.25f * p.noiseImpulse[0][i] + 1.0f);
            EXPECT_NEAR(p.sizeX[i], p.startSizeX[i] * factor, 1e-5f);
            resized += p.sizeX[i] != p.startSizeX[i];
        }
        EXPECT_GT(moved, p.array_size() / 2);
        EXPECT_GT(resized, p.array_size() / 2);
    }

    // The wind interface as the gathering sees it: the zones it is given, and how often it
    // was asked for them.
    class RecordingWind final : public IWind
    {
      public:
        WindForce ComputeWindForce(const AABB&, double) const override { return WindForce(); }
        Vector3f ComputeWindVector(const AABB&, WindZoneData::Mode) const override { return Vector3f(0, 0, 0); }
        const std::vector<WindZoneData*>& GetWindZones() const override
        {
            ++asked;
            return zones;
        }
        WindZoneData* GetWindZoneData(const GameObject&) const override { return nullptr; }

        std::vector<WindZoneData*> zones;
        mutable int asked = 0;
    };

    // The influence filter chooses wind zones and force fields by layer, by list or both; a
    // field listed twice, or taken by its layer and listed, counts once; null, inactive and
    // disabled fields never count; every gathered field is held until the list goes.
    TEST_F(ParticleSystemFixture, GatheringFollowsTheInfluenceFilter)
    {
        const auto field = [&](const char* name, int layer) -> ParticleSystemForceField*
        {
            Transform* t = Make(name);
            t->GetGameObjectPtr()->SetLayer(layer);
            return static_cast<ParticleSystemForceField*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystemForceField>()));
        };
        ParticleSystemForceField* near = field("near", 0);
        ParticleSystemForceField* far = field("far", 5);
        ParticleSystemForceField* disabled = field("disabled", 0);
        disabled->SetEnabled(false);
        ParticleSystemForceField* inactive = field("inactive", 0);
        inactive->GetGameObjectPtr()->SetActive(false);
        near->EditParameters().shape = ForceFieldShape::Box;
        ASSERT_EQ(ParticleSystemForceFieldManager::GetForceFields().size(), 2u);

        RecordingWind wind;
        WindZoneData calm, gust;
        calm.gameObject = Make("calm")->GetGameObjectPtr();
        gust.gameObject = Make("gust")->GetGameObjectPtr();
        gust.gameObject->SetLayer(3);
        gust.mode = WindZoneData::kSpherical;
        gust.windPulseMagnitude = 0.0f;
        gust.windMain = 4.0f;
        wind.zones = {&calm, &gust};

        struct Case
        {
            const char* name;
            int32_t filter;
            uint32_t mask;
            std::vector<ParticleSystemForceField*> list;
            int winds;
            std::vector<ParticleSystemForceField*> fields;
        };
        const Case cases[] = {
            {"every layer", 0, 0xFFFFFFFFu, {}, 2, {near, far}},
            {"no layer", 0, 0u, {near}, 0, {}},
            {"layer 3 and 5", 0, (1u << 3) | (1u << 5), {}, 1, {far}},
            {"list only", 1, 0xFFFFFFFFu, {far, far, disabled, inactive, nullptr}, 0, {far}},
            {"layer 0 and list", 2, 1u, {near, far, far}, 1, {near, far}},
        };
        for (const Case& c : cases)
        {
            ExternalForcesModule module;
            module.influenceFilter = c.filter;
            module.influenceMask = c.mask;
            for (ParticleSystemForceField* f : c.list)
                module.influenceList.push_back(PPtr<ParticleSystemForceField>(f));
            ExternalForceList list;
            module.GatherForces(&wind, 0.0f, list);
            int winds = 0;
            std::vector<ParticleSystemForceField*> fields;
            for (const ExternalForceEntry& entry : list.entries)
            {
                if (entry.kind == ExternalForceEntry::kWindZone)
                {
                    ++winds;
                    continue;
                }
                for (ParticleSystemForceField* f : {near, far})
                    if (entry.parameters == &f->GetParameters())
                        fields.push_back(f);
                EXPECT_EQ(entry.parameters->referenceCount.load(), 2) << c.name;
            }
            EXPECT_EQ(winds, c.winds) << c.name;
            EXPECT_EQ(fields, c.fields) << c.name;
        }
        EXPECT_EQ(near->GetParameters().referenceCount.load(), 1) << "every list let its blocks go";

        // The gust's spherical entry carries its radius and unpulsed strength.
        ExternalForcesModule module;
        ExternalForceList list;
        module.GatherForces(&wind, 12.0f, list);
        ASSERT_EQ(list.entries.size(), 4u);
        EXPECT_EQ(list.entries[1].windMode, int16_t(WindZoneData::kSpherical));
        EXPECT_EQ(list.entries[1].windStrength, 4.0f);
        EXPECT_EQ(list.entries[1].windRadius, 20.0f);
        EXPECT_EQ(list.entries[2].kind, int16_t(ForceFieldShape::Box));
        EXPECT_EQ(list.windTime, 12.0f);

        // A field whose block an update still holds takes a copy before it changes.
        const ForceFieldParameters* held = list.entries[2].parameters;
        near->EditParameters().outerDistance = 9.0f;
        EXPECT_NE(&near->GetParameters(), held);
        EXPECT_EQ(held->outerDistance, 1.0f);
    }

    // A wind zone and a force field push the particles of a system whose external forces are
    // on, through the engine's wind: the zone turned to blow along +x, the field pushing
    // along its y axis inside its sphere; a system without the module stays still.
    TEST_F(ParticleSystemFixture, WindZonesAndForceFieldsPushThePlayingParticles)
    {
        IWind* previous = GetIWind();
        SetIWind(&WindManager::Get());
        struct RestoreWind
        {
            IWind* previous;
            ~RestoreWind() { SetIWind(previous); }
        } restore{previous};
        Transform* zoneTransform = Make("zone");
        zoneTransform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
        WindZone* zone = static_cast<WindZone*>(
            GameObjectUtility::AddComponent(*zoneTransform->GetGameObjectPtr(), TypeOf<WindZone>()));
        zone->GetData().windMain = 2.0f;
        zone->GetData().windPulseMagnitude = 0.0f;
        Transform* fieldTransform = Make("field");
        ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(
            GameObjectUtility::AddComponent(*fieldTransform->GetGameObjectPtr(), TypeOf<ParticleSystemForceField>()));
        field->EditParameters().outerDistance = 50.0f;
        field->EditParameters().pushY.Reset(MinMaxCurveMode::Constant, 3.0f);
        ASSERT_EQ(WindManager::Get().GetWindZones().size(), 1u);

        const auto setUp = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 0);
            Burst(s, 0.0f, 4);
            s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
            s.GetModules().shape.SetEnabled(false);
        };
        ParticleSystem* blown = MakeSystem("blown",
                                           [&](ParticleSystem& s)
                                           {
                                               setUp(s);
                                               s.GetModules().externalForces.SetEnabled(true);
                                           });
        ParticleSystem* still = MakeSystem("still", setUp);
        for (int frame = 0; frame < 10; ++frame)
            Frame();
        const ParticleSystemParticles& p = blown->GetParticles();
        ASSERT_EQ(p.array_size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            // The burst's particles took every step but their first.
            const float pushed = p.agePercent[i] * 0.01f * 10.0f;
            EXPECT_NEAR(p.velocityX[i], 2.0f * pushed, 0.2f) << i;
            EXPECT_NEAR(p.velocityY[i], 3.0f * pushed, 0.3f) << i;
            EXPECT_GT(p.velocityX[i], 0.5f) << i;
            EXPECT_EQ(still->GetParticles().velocityX[i], 0.0f);
        }
        zoneTransform->GetGameObjectPtr()->SetActive(false);
        EXPECT_TRUE(WindManager::Get().GetWindZones().empty()) << "an inactive zone leaves the list";
    }

    // The trigger slots find colliders only through loaded components on game objects: a
    // component that belongs to no game object is skipped like a dead one, and so is a game
    // object without a collider; the test then has nothing to be inside of.
    TEST_F(ParticleSystemFixture, TriggerSlotsWithoutColliderOrGameObjectFindNothing)
    {
        ParticleSystemForceField* loose = Object::Produce<ParticleSystemForceField>();
        ParticleSystem* system = MakeSystem("gated",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 300);
                                                TriggerModule& trigger = s.GetModules().trigger;
                                                trigger.SetEnabled(true);
                                                trigger.collisionShapes[0] = loose;
                                                trigger.collisionShapes[1] = Make("bare");
                                                trigger.collisionShapes[2] = PPtr<Kolvi::Component>();
                                            });
        std::vector<Object*> three, two;
        system->GetModules().trigger.GatherColliders(three, two);
        EXPECT_TRUE(three.empty());
        EXPECT_TRUE(two.empty());
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        EXPECT_GT(system->GetParticleCount(), 0u) << "inside Kill finds nothing to kill by";
        Object::DestroyAndFree(loose);
    }

    // Particles falling onto a collision plane (a turned transform's xz plane) bounce off it:
    // after every frame each particle's centre stays at least its radius above the plane.
    TEST_F(ParticleSystemFixture, ParticlesBounceOffACollisionPlane)
    {
        Transform* floor = Make("Floor");
        floor->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
        floor->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.2f));
        ParticleSystem* system =
            MakeSystem("Bouncing",
                       [&](ParticleSystem& s)
                       {
                           Rate(s, 60);
                           // Born at the emitter, above the plane, spread by
                           // their random start speeds.
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
                           s.GetModules().initial.startSpeed.SetMinScalar(-3.0f);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.4f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.planes[2] = floor;
                           c.bounce.Reset(MinMaxCurveMode::Constant, 0.6f);
                           c.dampen.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        const Vector3f normal = RotateVectorByQuat(floor->GetRotation(), Vector3f(0, 1, 0));
        size_t bounced = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                const float height = Dot(normal, at - floor->GetPosition());
                EXPECT_GE(height, 0.2f - 1e-3f) << "frame " << frame << " particle " << i;
                bounced += Dot(normal, Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])) > 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(bounced, 0u);
    }

    // Each hit of a collision plane makes the collision sub-emitter emit its first burst's
    // count where the particle met the plane; before the hits it emits nothing.
    TEST_F(ParticleSystemFixture, CollisionSubEmittersEmitWhereParticlesHitAPlane)
    {
        Transform* floor = Make("Floor");
        floor->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
        ParticleSystem* child = MakeSystem("Splash",
                                           [](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 100);
                                               Burst(s, 0.0f, 2);
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetModules().shape.SetEnabled(false);
                                           });
        ParticleSystem* parent =
            MakeSystem("Drops",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().shape.SetEnabled(false);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.1f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.planes[0] = floor;
                           // Every hit kills: one hit per drop.
                           c.minKillSpeed = 1000.0f;
                       });
        // The drops fall straight down (the emitter's z turned to -y) from the origin.
        parent->GetGameObject().GetComponent<Transform>().SetRotation(
            AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        AddSubEmitter(*parent, *child, SubEmitterType::Collision);
        child->Clear();
        for (int frame = 1; frame <= 3; ++frame)
            Frame();
        EXPECT_EQ(0u, child->GetParticleCount());
        for (int frame = 4; frame <= 30; ++frame)
            Frame();
        EXPECT_EQ(0u, parent->GetParticleCount());
        ASSERT_EQ(8u, child->GetParticleCount());
        const ParticleSystemParticles& p = child->GetParticles();
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_NEAR(p.positionY[i], -1.0f, 0.1f) << i;
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // The physics world of the world-collision test: the floor y = -1; it counts the calls and
    // the thread they came on (the physics answers on the main thread only).
    class FloorWorldPhysics final : public NullPhysicsService
    {
      public:
        FloorWorldPhysics() { floor.floorY = -1.0f; }
        void BatchParticleCollide(int, const float stepTimes[4], const ParticleCollisionBlock* blocks, int blockCount,
                                  int particleCount, const ParticleWorldCollision& settings,
                                  dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                  dynamic_array<ParticleCollisionForce, 0>& forces) override
        {
            ++calls;
            offMainThread += Thread::CurrentThreadIsMainThread() ? 0 : 1;
            floor.Answer(stepTimes, blocks, blockCount, particleCount, settings, collisions, forces);
        }
        ParticleFloorWorld floor;
        int calls = 0, offMainThread = 0;
    };

    // The emitter velocity of a system carried by a rigid body: the 3D body on its game object
    // or an ancestor (before any 2D one), its velocity unless it is kinematic or the system
    // does not use it; the 2D body when there is no 3D one.
    TEST_F(ParticleSystemFixture, ARigidBodyCarryingTheEmitterGivesItsVelocity)
    {
        struct Bodies : NullPhysicsService
        {
            Object* carrier = nullptr;
            bool kinematic = false;
            std::vector<Object*> asked;
            bool FindParticleEmitterBody(Object* gameObject, ParticleEmitterBody& body) override
            {
                asked.push_back(gameObject);
                if (gameObject != carrier)
                    return false;
                body = ParticleEmitterBody{{3.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, kinematic};
                return true;
            }
        } bodies;
        struct Bodies2D : NullPhysics2DService
        {
            Object* carrier = nullptr;
            bool FindParticleEmitterBody2D(Object* gameObject, ParticleEmitterBody& body) override
            {
                if (gameObject != carrier)
                    return false;
                body = ParticleEmitterBody{{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false};
                return true;
            }
        } bodies2D;
        ScopedService<PhysicsService> installed{&bodies};
        ScopedService<Physics2DService> installed2D{&bodies2D};
        Transform* carrier = Make("Carrier");
        ParticleSystem* system = MakeSystem(
            "Carried", [](ParticleSystem& s) { Rate(s, 10); }, carrier);
        bodies.carrier = carrier->GetGameObjectPtr();
        Frame();
        ASSERT_EQ(2u, bodies.asked.size());
        EXPECT_EQ(system->GetGameObjectPtr(), bodies.asked[0]);
        EXPECT_EQ(carrier->GetGameObjectPtr(), bodies.asked[1]);
        EXPECT_EQ(Vector3f(3.0f, 0.0f, -1.0f), system->GetState().emitterVelocity);

        struct Case
        {
            const char* name;
            bool kinematic, useBody, only2D, worldPlays;
            Vector3f velocity;
        };
        const Case cases[] = {{"kinematic", true, true, false, true, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"not used", false, false, false, true, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"2D body", false, true, true, true, Vector3f(0.0f, 2.0f, 0.0f)},
                              {"outside play", false, true, false, false, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"back in play", false, true, false, true, Vector3f(3.0f, 0.0f, -1.0f)}};
        for (const Case& c : cases)
        {
            bodies.kinematic = c.kinematic;
            bodies.carrier = c.only2D ? nullptr : carrier->GetGameObjectPtr();
            bodies2D.carrier = carrier->GetGameObjectPtr();
            system->GetReadOnlyState().useRigidbodyForVelocity = c.useBody;
            SetIsPlaying(c.worldPlays);
            Frame();
            SetIsPlaying(true);
            EXPECT_EQ(c.velocity, system->GetState().emitterVelocity) << c.name;
        }
    }

    // Particles falling in jobs onto the world's floor bounce off it on the main thread once
    // their update is done: after every frame each stays at least its radius above the floor,
    // and each hit makes the collision sub-emitter emit where it met the floor.
    TEST_F(ParticleSystemFixture, ParticlesBounceOffThePhysicsWorldAfterTheirJobs)
    {
        FloorWorldPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        TestWorkers workers(2);
        ParticleSystem* child = MakeSystem("Splash",
                                           [](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 100);
                                               Burst(s, 0.0f, 1);
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetModules().shape.SetEnabled(false);
                                           });
        ParticleSystem* system =
            MakeSystem("Falling",
                       [](ParticleSystem& s)
                       {
                           Rate(s, 60);
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                           s.GetModules().initial.startSpeed.SetMinScalar(-2.0f);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.4f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.type = ParticleCollisionType::World;
                           c.bounce.Reset(MinMaxCurveMode::Constant, 0.6f);
                       });
        AddSubEmitter(*system, *child, SubEmitterType::Collision);
        child->Clear();
        size_t bounced = 0;
        for (int frame = 0; frame < 45; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                EXPECT_GE(p.positionY[i], -0.8f - 1e-3f) << "frame " << frame << " particle " << i;
                bounced += p.velocityY[i] > 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(physics.calls, 0);
        EXPECT_EQ(physics.offMainThread, 0);
        EXPECT_GT(bounced, 0u);
        ASSERT_GT(child->GetParticleCount(), 0u);
        const ParticleSystemParticles& splash = child->GetParticles();
        for (size_t i = 0; i < splash.array_size(); ++i)
            EXPECT_NEAR(splash.positionY[i], -1.0f, 0.25f) << i;
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // A prewarmed looping system starts full: one lifetime of emission already ran.
    TEST_F(ParticleSystemFixture, PrewarmStartsAsIfALifetimeHadRun)
    {
        ParticleSystem* system =
            MakeSystem("Warm",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetReadOnlyState().prewarm = true;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                       });
        // 30 a second living 1 s: 30 alive, give or take the one born at the step's edge.
        EXPECT_NEAR(30.0, double(system->GetParticleCount()), 1.0);
        EXPECT_TRUE(system->IsPlaying());
        EXPECT_GE(system->GetActiveIndex(), 0);
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // A start lifetime of 1e7 s would make the prewarm step through 5e8 fixed steps: it is
    // refused with the precision error and the system plays from the start instead.
    TEST_F(ParticleSystemFixture, APrewarmTooLongToStepIsRefusedWithThePrecisionError)
    {
        ParticleSystem* system =
            MakeSystem("Frozen",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 45);
                           s.GetReadOnlyState().prewarm = true;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1e7f);
                       });
        EXPECT_EQ(0u, system->GetParticleCount());
        ASSERT_FALSE(TransformTest::LoggedErrors().empty());
        EXPECT_NE(std::string::npos,
                  TransformTest::LoggedErrors()[0].find("Precision issue while prewarming particle system - "
                                                        "'Duration' or 'Start Lifetime' is likely a too large value."));
        EXPECT_TRUE(system->IsPlaying());
        for (int i = 0; i < 31; ++i)
            Frame();
        EXPECT_EQ(46u, system->GetParticleCount());
    }

    // Each dying particle of the parent makes the death sub-emitter emit its first burst's
    // count where the particle died; the sub-emitter's own emission stays off, and a chain
    // goes on to the sub-emitter's own sub-emitters.
    TEST_F(ParticleSystemFixture, DeathSubEmittersEmitWhereTheParticlesDie)
    {
        ParticleSystem* grandchild = MakeSystem("Sparks",
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 100);
                                                    Burst(s, 0.0f, 2);
                                                });
        ParticleSystem* child =
            MakeSystem("Embers",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 100);
                           Burst(s, 0.0f, 3);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.2f);
                       });
        ParticleSystem* parent =
            MakeSystem("Rocket",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                           s.GetModules().shape.SetEnabled(false);
                       });
        AddSubEmitter(*parent, *child, SubEmitterType::Death);
        AddSubEmitter(*child, *grandchild, SubEmitterType::Death);
        parent->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
        // The sub-emitters' own emission was used until they became sub-emitters.
        child->Clear();
        grandchild->Clear();
        size_t most = 0;
        for (int frame = 1; frame <= 30; ++frame)
        {
            Frame();
            if (frame == 6)
            {
                // The rockets (0.1 s) have died: three embers each, born where they died.
                EXPECT_EQ(0u, parent->GetParticleCount());
                EXPECT_EQ(12u, child->GetParticleCount());
                most = child->GetParticleCount();
            }
        }
        EXPECT_EQ(12u, most);
        // The embers (0.2 s) have died too: two sparks each.
        EXPECT_EQ(0u, child->GetParticleCount());
        EXPECT_EQ(24u, grandchild->GetParticleCount());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // Simulate runs the whole pre-update: the birth sub-emitters take their particles along
    // the simulated flight, which lie inside their bounds after it, and a lit system has its
    // template light and lit particles.
    TEST_F(ParticleSystemFixture, SimulateFeedsTheSubEmittersAndLightsOfItsUpdates)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        lamp->QueryComponent<Light>()->SetType(kLightPoint);
        ParticleSystem* tail =
            MakeSystem("Trailing",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 20);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                       });
        ParticleSystem* comet = MakeSystem("Simulated",
                                           [&](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 0);
                                               Burst(s, 0.0f, 1);
                                               s.GetReadOnlyState().moveWithTransform =
                                                   int32_t(ParticleSystemSimulationSpace::World);
                                               ParticleModuleSet& m = s.GetModules();
                                               m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 4.0f);
                                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                                               m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               m.shape.SetEnabled(false);
                                               m.lights.enabled = true;
                                               m.lights.ratio = 1.0f;
                                               m.lights.light = lamp->QueryComponent<Light>();
                                               AddSubEmitter(s, *tail, SubEmitterType::Birth);
                                           });
        tail->Clear();
        comet->Simulate(1.0f, kParticleSimulateRestart);
        ASSERT_EQ(1u, comet->GetParticleCount());
        EXPECT_NE(comet->GetModules().lights.GetTemplateLightData(), nullptr);
        const ParticleSystemParticles& p = tail->GetParticles();
        EXPECT_GE(p.array_size(), 15u) << "about 20 a second along a second of flight";
        const ParticleSystemState& state = tail->GetState();
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_GE(at[axis], state.boundsMin[axis] - 1e-4f) << i;
                EXPECT_LE(at[axis], state.boundsMax[axis] + 1e-4f) << i;
            }
        }
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // Simulate with a restart plays the system as Play does: the travel since its last update
    // is forgotten (no emission over distance for it), and a sub-emitter of this frame keeps
    // its own emission stopped. Without a restart the travel counts and the particles stay.
    // The system emits 10 a second and 10 a unit and is moved 2 units before the simulated
    // second; an inactive object does not play, so nothing is simulated.
    TEST_F(ParticleSystemFixture, SimulateWithARestartPlaysTheSystemAsPlayDoes)
    {
        enum class Before
        {
            Playing,
            Stopped,
            Paused,
            Inactive
        };
        enum class Target
        {
            Alone,         // a system without sub-emitters
            Parent,        // a system with a birth sub-emitter
            SubEmitterOnly // that sub-emitter itself
        };
        struct Case
        {
            const char* name;
            bool restart;
            Before before;
            Target target;
            bool keepsParticles; // those of before the Simulate
            bool emits;          // its own emission during the Simulate
            bool travels;        // the 2 units count as emission over distance
        };
        const Case cases[] = {
            {"restart, playing", true, Before::Playing, Target::Alone, false, true, false},
            {"restart, stopped", true, Before::Stopped, Target::Alone, false, true, false},
            {"restart, paused by a Simulate", true, Before::Paused, Target::Alone, false, true, false},
            {"restart, with a sub-emitter", true, Before::Playing, Target::Parent, false, true, false},
            {"restart, a sub-emitter of this frame", true, Before::Playing, Target::SubEmitterOnly, false, false,
             false},
            {"restart, inactive object", true, Before::Inactive, Target::Alone, false, false, false},
            {"no restart, playing", false, Before::Playing, Target::Alone, true, true, true},
            {"no restart, stopped", false, Before::Stopped, Target::Alone, true, false, false},
            {"no restart, paused by a Simulate", false, Before::Paused, Target::Alone, true, true, true},
            {"no restart, with a sub-emitter", false, Before::Playing, Target::Parent, true, true, true},
        };
        const auto emitter = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 10);
            s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 10.0f);
            s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
            s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
            s.GetModules().shape.SetEnabled(false);
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Simulated", emitter);
            ParticleSystem* sub = nullptr;
            if (c.target != Target::Alone)
            {
                sub = MakeSystem("Sub", emitter);
                AddSubEmitter(*system, *sub, SubEmitterType::Birth);
                sub->Clear();
            }
            for (int i = 0; i < 3; ++i)
                Frame();
            ParticleSystem& target = c.target == Target::SubEmitterOnly ? *sub : *system;
            switch (c.before)
            {
            case Before::Playing:
                break;
            case Before::Stopped:
                target.Stop();
                target.Clear();
                break;
            case Before::Paused:
                target.Simulate(0.1f, kParticleSimulateFixedTimeStep);
                break;
            case Before::Inactive:
                target.GetGameObject().SetActive(false);
                break;
            }
            const size_t before = target.GetParticleCount();
            const size_t subBefore = sub != nullptr ? sub->GetParticleCount() : 0;
            target.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(2, 0, 0));
            target.Simulate(1.0f, kParticleSimulateFixedTimeStep | (c.restart ? kParticleSimulateRestart : 0));

            const double expected = (c.keepsParticles ? double(before) : 0.0) + (c.emits ? 10.0 : 0.0) +
                                    (c.emits && c.travels ? 20.0 : 0.0);
            EXPECT_NEAR(expected, double(target.GetParticleCount()), 1.5) << "before " << before;
            const ParticleSystemState& state = target.GetState();
            EXPECT_FALSE(state.needsRestart);
            EXPECT_EQ(-1, target.GetActiveIndex());
            if (c.before != Before::Inactive)
                EXPECT_EQ(ParticleSystemPlayState::Paused, state.playState);
            EXPECT_EQ(!c.emits, state.emissionStopped);
            // The parent's particles fed the sub-emitter along the second.
            if (c.target == Target::Parent)
                EXPECT_GT(sub->GetParticleCount(), subBefore);
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
            if (sub != nullptr)
                GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // A Simulate of more than 10 s steps a second at a time unless it is exact, with a restart
    // or without: a falling particle then lands far from where fine steps put it.
    TEST_F(ParticleSystemFixture, ALongSimulateTakesCoarseStepsUnlessExact)
    {
        struct Case
        {
            const char* name;
            uint32_t options;
            bool coarse;
        };
        const uint32_t fixed = kParticleSimulateFixedTimeStep;
        const Case cases[] = {
            {"no restart", fixed, true},
            {"no restart, exact", fixed | kParticleSimulateExactStepping, false},
            {"restart", fixed | kParticleSimulateRestart, true},
            {"restart, exact", fixed | kParticleSimulateRestart | kParticleSimulateExactStepping, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Falling",
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().looping = false;
                                                    s.GetReadOnlyState().moveWithTransform =
                                                        int32_t(ParticleSystemSimulationSpace::World);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                                                    m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.shape.SetEnabled(false);
                                                });
            system->Simulate(12.0f, c.options);
            ASSERT_EQ(1u, system->GetParticleCount());
            const float gravity = -9.81f; // no physics: the engine's own
            // The fall of 12 s; 1 s steps miss it by about half a step's gain of speed a second.
            const float fall = 0.5f * gravity * 144.0f;
            const float error = std::fabs(system->GetParticles().positionY[0] - fall);
            if (c.coarse)
                EXPECT_GT(error, 0.25f * std::fabs(gravity) * 12.0f);
            else
                EXPECT_LT(error, 0.05f * std::fabs(gravity) * 12.0f);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // A sub-emitter's shape looks along the motion of the particle that fires it: a narrow
    // cone sprays along the parent's flight in every direction (straight along z too, where
    // the up vector turns to y), and keeps the world's axes for a parent at rest; in local
    // space the sub-emitter's own turn is taken out.
    TEST_F(ParticleSystemFixture, SubEmitterShapesLookAlongTheParentsFlight)
    {
        struct Case
        {
            const char* name;
            Vector3f parentTurn; // radians; the parent flies along its z
            float parentSpeed;
            ParticleSystemSimulationSpace subSpace;
            Vector3f sprayed; // world direction of the sub-emitter's particles
        };
        const float quarter = 1.5707964f;
        const Case cases[] = {
            {"flying along x", Vector3f(0, quarter, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(1, 0, 0)},
            {"flying along y", Vector3f(-quarter, 0, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 1, 0)},
            {"flying along z", Vector3f(0, 0, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 0, 1)},
            {"flying back along z", Vector3f(0, 2 * quarter, 0), 5.0f, ParticleSystemSimulationSpace::World,
             Vector3f(0, 0, -1)},
            {"at rest", Vector3f(0, quarter, 0), 0.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 0, 1)},
            {"flying along x, a turned local sub-emitter", Vector3f(0, quarter, 0), 5.0f,
             ParticleSystemSimulationSpace::Local, Vector3f(1, 0, 0)},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* spray = MakeSystem(("Spray" + tag).c_str(),
                                               [&](ParticleSystem& s)
                                               {
                                                   NoBursts(s);
                                                   Rate(s, 0);
                                                   Burst(s, 0.0f, 3);
                                                   s.GetReadOnlyState().moveWithTransform = int32_t(c.subSpace);
                                                   InitialModule& initial = s.GetModules().initial;
                                                   initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                   initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                   initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                   ShapeModule& shape = s.GetModules().shape;
                                                   shape.SetEnabled(true);
                                                   shape.type = int32_t(ParticleShapeType::Cone);
                                                   shape.angle = 0.0f;
                                                   shape.radius.value = 0.0001f;
                                               });
            spray->GetGameObject().GetComponent<Transform>().SetLocalRotation(
                EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.0f)));
            ParticleSystem* parent = MakeSystem(
                ("Flier" + tag).c_str(),
                [&](ParticleSystem& s)
                {
                    NoBursts(s);
                    Rate(s, 0);
                    Burst(s, 0.0f, 1);
                    s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                    InitialModule& initial = s.GetModules().initial;
                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, c.parentSpeed);
                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.05f);
                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                    s.GetModules().shape.SetEnabled(false);
                    s.GetGameObject().GetComponent<Transform>().SetLocalRotation(EulerToQuaternion(c.parentTurn));
                    AddSubEmitter(s, *spray, SubEmitterType::Death);
                });
            spray->Clear();
            for (int frame = 0; frame < 4; ++frame)
                Frame();
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = spray->GetParticles();
            ASSERT_EQ(3u, p.array_size());
            const Matrix4x4f& toWorld = spray->GetState().particleToWorld;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const Vector3f v = toWorld.MultiplyVector3(Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]));
                EXPECT_NEAR(v.x, c.sprayed.x, 1e-3f) << i;
                EXPECT_NEAR(v.y, c.sprayed.y, 1e-3f) << i;
                EXPECT_NEAR(v.z, c.sprayed.z, 1e-3f) << i;
            }
        }
    }

    // A sub-emission made while its parent still has simulated time to catch up steps its new
    // particles through that time (fixed 0.02 s steps, 0.2 s past 5 s, 1 s past 10 s, unless
    // exact), and in play it emits nothing once that time outlives the sub-emitter's particles.
    // The sub-emitter runs at speed 0, so its own update ages nothing: the ages are the
    // catch-up alone. The parent is born at the end of its first step and fires in a later one.
    TEST_F(ParticleSystemFixture, SubEmissionsCatchUpTheirParentsRemainingTime)
    {
        struct Case
        {
            const char* name;
            SubEmitterType kind;
            float frame;       // the parent's frame; cut into steps of at most 0.03 s
            uint32_t simulate; // instead of frames, one Simulate with these options
            bool worldPlays;
            float parentLifetime;
            float subLifetime;
            size_t count;         // the sub-emitter's particles after the event
            float oldest, newest; // their ages in seconds
        };
        const uint32_t restart = kParticleSimulateRestart;
        const uint32_t exact = kParticleSimulateRestart | kParticleSimulateExactStepping;
        const Case cases[] = {
            // Death in the step after three (0.01: nothing left; 0.025: 0.025 left).
            {"death, 0.01 s frames", SubEmitterType::Death, 0.01f, 0, true, 0.045f, 100.0f, 1, 0.0f, 0.0f},
            {"death, 0.025 s frames", SubEmitterType::Death, 0.025f, 0, true, 0.045f, 100.0f, 1, 0.02f, 0.02f},
            // Four steps of 0.025 s; the death in the third leaves 0.05 s.
            {"death, a 0.1 s frame", SubEmitterType::Death, 0.1f, 0, true, 0.045f, 100.0f, 1, 0.04f, 0.04f},
            // Past 5 s the parent steps 0.2 s too: the death in its second step leaves 5.8 s,
            // caught up in 0.2 s steps.
            {"death, a 6 s frame", SubEmitterType::Death, 6.0f, 0, true, 0.045f, 100.0f, 1, 5.8f, 5.8f},
            // Past 10 s, 1 s steps: the death in the second leaves 11 s, caught up in 1 s steps.
            {"death, a 12 s frame", SubEmitterType::Death, 12.0f, 0, true, 0.045f, 100.0f, 1, 11.0f, 11.0f},
            // Simulated alike: 5.8 s left; exactly, in 0.03 s steps, the death in the fourth
            // leaves 5.91 s, caught up in 0.02 s steps.
            {"death, a 6 s simulation", SubEmitterType::Death, 6.0f, restart, true, 0.075f, 100.0f, 1, 5.8f, 5.8f},
            {"death, a 6 s exact simulation", SubEmitterType::Death, 6.0f, exact, true, 0.075f, 100.0f, 1, 5.9f, 5.9f},
            // 0.05 s left outlives 0.045 s particles: none in play; outside it they are made
            // and aged, and those the catch-up outlives die in it.
            {"death, in play, outlived", SubEmitterType::Death, 0.1f, 0, true, 0.045f, 0.045f, 0, 0.0f, 0.0f},
            {"death, outside play", SubEmitterType::Death, 0.1f, 0, false, 0.045f, 0.045f, 1, 0.04f, 0.04f},
            {"death, outside play, dying in the catch-up", SubEmitterType::Death, 0.1f, 0, false, 0.045f, 0.03f, 0,
             0.0f, 0.0f},
            // The drop meets the floor in the second 0.025 s step: 0.075 s left.
            {"collision, a 0.1 s frame", SubEmitterType::Collision, 0.1f, 0, true, 10.0f, 100.0f, 1, 0.06f, 0.06f},
            // Births from the parent's own, at the end of step one, through step four: its
            // 0.075 s of life at 1000 a second; those of steps two to four leave 0.075, 0.05
            // and 0.025 s.
            {"birth, a 0.1 s frame", SubEmitterType::Birth, 0.1f, 0, true, 10.0f, 100.0f, 75, 0.06f, 0.02f},
            {"birth, 0.01 s frames", SubEmitterType::Birth, 0.01f, 0, true, 10.0f, 100.0f, 10, 0.0f, 0.0f},
        };
        Transform* floor = Make("CatchUpFloor");
        floor->SetPosition(Vector3f(0.0f, -0.05f, 0.0f));
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub = MakeSystem(("CatchUpSub" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 if (c.kind == SubEmitterType::Birth)
                                                     Rate(s, 1000);
                                                 else
                                                 {
                                                     Rate(s, 0);
                                                     Burst(s, 0.0f, 1);
                                                 }
                                                 s.GetReadOnlyState().simulationSpeed = 0.0f;
                                                 InitialModule& initial = s.GetModules().initial;
                                                 initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                 initial.startLifetime.Reset(MinMaxCurveMode::Constant, c.subLifetime);
                                                 initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                 s.GetModules().shape.SetEnabled(false);
                                             });
            ParticleSystem* parent =
                MakeSystem(("CatchUpParent" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 1);
                               // One parent particle, even over a long frame.
                               s.GetReadOnlyState().looping = false;
                               s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                               InitialModule& initial = s.GetModules().initial;
                               initial.startSpeed.Reset(MinMaxCurveMode::Constant,
                                                        c.kind == SubEmitterType::Collision ? 3.0f : 0.0f);
                               initial.startLifetime.Reset(MinMaxCurveMode::Constant, c.parentLifetime);
                               initial.startSize.Reset(MinMaxCurveMode::Constant, 0.01f);
                               initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                               s.GetModules().shape.SetEnabled(false);
                               if (c.kind == SubEmitterType::Collision)
                               {
                                   CollisionModule& collision = s.GetModules().collision;
                                   collision.enabled = true;
                                   collision.planes[0] = floor;
                                   collision.minKillSpeed = 1000.0f;
                               }
                               AddSubEmitter(s, *sub, c.kind);
                           });
            // The drop falls straight down (the emitter's z turned to -y).
            parent->GetGameObject().GetComponent<Transform>().SetRotation(
                AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
            sub->Clear();
            SetIsPlaying(c.worldPlays);
            if (c.simulate != 0)
                parent->Simulate(c.frame, c.simulate);
            else
            {
                // Until the sub-emitter has particles or the parent has fired its last event.
                for (int frame = 0; frame < 20; ++frame)
                {
                    Frame(c.frame);
                    if (sub->GetParticleCount() > 0 || parent->GetParticleCount() == 0)
                        break;
                }
            }
            SetIsPlaying(true);
            const ParticleSystemParticles& p = sub->GetParticles();
            EXPECT_EQ(c.count, p.array_size());
            if (c.count == 0 || p.array_size() == 0)
                continue;
            float oldest = 0.0f, newest = std::numeric_limits<float>::max();
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float age = p.agePercent[i] * 0.01f / p.invStartLifetime[i];
                oldest = std::max(oldest, age);
                newest = std::min(newest, age);
            }
            EXPECT_NEAR(c.oldest, oldest, 1e-3f);
            EXPECT_NEAR(c.newest, newest, 1e-3f);
        }
    }

    // A birth sub-emitter emits over its parent's whole life, from the parent's birth within
    // a step on: a burst at the start of that life fires once for every parent, in the step
    // that made it, and a rate counts the parent's time since birth as well.
    TEST_F(ParticleSystemFixture, BirthSubEmittersStartWithTheirParentsWithinTheStep)
    {
        constexpr float kStep = 0.025f;
        struct Case
        {
            const char* name;
            bool burst; // one at the start of each parent's life; else a rate of 1000
        };
        const Case cases[] = {{"a burst at the parent's birth", true}, {"a rate", false}};
        // At the rate each parent emits its life so far x 1000, less a fraction it keeps.
        const auto expectRate = [](const ParticleSystem& parent, const ParticleSystem& sub, const char* when)
        {
            const ParticleSystemParticles& p = parent.GetParticles();
            float lived = 0.0f;
            for (size_t i = 0; i < p.array_size(); ++i)
                lived += p.agePercent[i] * 0.01f / p.invStartLifetime[i];
            const float count = float(sub.GetParticleCount());
            EXPECT_LE(count, lived * 1000.0f + 0.01f) << when;
            EXPECT_GT(count, lived * 1000.0f - float(p.array_size())) << when;
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub =
                MakeSystem(("BirthSub" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, c.burst ? 0.0f : 1000.0f);
                               if (c.burst)
                                   Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().simulationSpeed = 0.0f;
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                               s.GetModules().shape.SetEnabled(false);
                           });
            ParticleSystem* parent =
                MakeSystem(("BirthParent" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 400);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                               s.GetModules().shape.SetEnabled(false);
                               AddSubEmitter(s, *sub, SubEmitterType::Birth);
                           });
            sub->Clear();
            Frame(kStep);
            ASSERT_EQ(10u, parent->GetParticleCount());
            if (c.burst)
                EXPECT_EQ(10u, sub->GetParticleCount());
            else
                expectRate(*parent, *sub, "after the emitting step");
            Rate(*parent, 0);
            Frame(kStep);
            // Another 0.025 s of each parent's life, and no burst again.
            if (c.burst)
                EXPECT_EQ(10u, sub->GetParticleCount());
            else
                expectRate(*parent, *sub, "after the next step");
            GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
        }
    }

    // A particle that crosses a plane within its part of its birth step meets the plane in
    // that step: its collision sub-emitter fires then. One the plane kills dies at the next
    // step, as any other the plane kills, and fires its death sub-emitter there. The drops
    // fall at 10 m/s from y = 0 onto a floor at y = -0.06, born 0.0025 s apart over a step.
    TEST_F(ParticleSystemFixture, ParticlesMeetPlanesWithinTheirBirthStep)
    {
        constexpr float kStep = 0.025f, kSpeed = 10.0f, kFloor = -0.06f;
        struct Case
        {
            const char* name;
            bool kills;
        };
        const Case cases[] = {{"a bouncing floor", false}, {"a killing floor", true}};
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* floor = Make(("BirthFloor" + tag).c_str());
            floor->SetPosition(Vector3f(0.0f, kFloor, 0.0f));
            const auto still = [](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 0);
                Burst(s, 0.0f, 1);
                s.GetReadOnlyState().simulationSpeed = 0.0f;
                s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            ParticleSystem* hit = MakeSystem(("BirthHit" + tag).c_str(), still);
            ParticleSystem* death = MakeSystem(("BirthDeath" + tag).c_str(), still);
            ParticleSystem* parent = MakeSystem(("BirthDrop" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 400);
                                                    s.GetReadOnlyState().moveWithTransform =
                                                        int32_t(ParticleSystemSimulationSpace::World);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 0.001f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    CollisionModule& collision = s.GetModules().collision;
                                                    collision.enabled = true;
                                                    collision.planes[0] = floor;
                                                    if (c.kills)
                                                        collision.minKillSpeed = 1000.0f;
                                                    AddSubEmitter(s, *hit, SubEmitterType::Collision);
                                                    AddSubEmitter(s, *death, SubEmitterType::Death);
                                                });
            // The emitter's z turned to -y.
            parent->GetGameObject().GetComponent<Transform>().SetRotation(
                AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
            hit->Clear();
            death->Clear();
            Frame(kStep);
            const ParticleSystemParticles& p = parent->GetParticles();
            ASSERT_EQ(10u, p.array_size());
            size_t crossed = 0;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float fell = kSpeed * p.agePercent[i] * 0.01f * 10.0f;
                ASSERT_GT(std::fabs(fell + kFloor), 0.002f) << "particle " << i << " too near the floor to tell";
                crossed += fell > -kFloor ? 1 : 0;
            }
            ASSERT_GT(crossed, 0u);
            ASSERT_LT(crossed, 10u);
            EXPECT_EQ(crossed, hit->GetParticleCount());
            EXPECT_EQ(0u, death->GetParticleCount());
            Rate(*parent, 0);
            Frame(kStep);
            if (c.kills)
            {
                EXPECT_EQ(10u - crossed, parent->GetParticleCount());
                EXPECT_EQ(crossed, death->GetParticleCount());
            }
            else
                EXPECT_EQ(10u, parent->GetParticleCount());
            GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(hit->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(death->GetGameObjectPtr());
        }
    }

    // A sub-emission's catch-up steps its new particles as the sub-emitter's own update
    // would: they collide with its planes (and fire its own collision sub-emitter, caught up
    // through what is left), external forces push them, their trails take points stamped
    // back from the trail clock, lit ones get their lights, and a ring buffer at its limit
    // overwrites its oldest; the sub-emitter's shape sweeps and its noise field scrolls only with its own steps. The
    // parent's one particle dies in a 0.1 s frame leaving 0.05 s (two 0.02 s steps), or in a 6 s Simulate leaving 5.8 s
    // (0.2 s steps). Both sub-emitters run at speed 0, so their own updates step nothing; the new particles fly along
    // +z at 1 m/s.
    TEST_F(ParticleSystemFixture, SubEmissionCatchUpsStepAsTheSubEmittersUpdate)
    {
        enum class Piece
        {
            Collision,
            OwnSubEmitter,
            ExternalForces,
            Trail,
            Lights,
            ShapeSweep,
            NoiseScroll,
            RingBuffer
        };
        struct Case
        {
            const char* name;
            Piece piece;
            bool simulate;
            size_t subCount;   // the sub-emitter's particles after the event
            size_t grandCount; // its own sub-emitter's
            float grandAge;    // and their age in seconds
        };
        const Case cases[] = {
            {"colliding, frames", Piece::Collision, false, 1, 0, 0.0f},
            {"colliding, a Simulate", Piece::Collision, true, 1, 0, 0.0f},
            // The hit in the first catch-up step leaves 0.05 s: two steps for the grandchild.
            {"colliding fires its own sub-emitter", Piece::OwnSubEmitter, false, 1, 1, 0.04f},
            {"pushed by the wind", Piece::ExternalForces, false, 1, 0, 0.0f},
            {"pushed by the wind, a Simulate", Piece::ExternalForces, true, 1, 0, 0.0f},
            {"trailing", Piece::Trail, false, 1, 0, 0.0f},
            {"lit", Piece::Lights, false, 1, 0, 0.0f},
            {"a sweeping shape", Piece::ShapeSweep, false, 1, 0, 0.0f},
            {"a scrolling noise field", Piece::NoiseScroll, false, 1, 0, 0.0f},
            // Two deaths into a pausing ring of one: the second overwrites the first, whose
            // death sub-emitter fires.
            {"a ring buffer at its limit", Piece::RingBuffer, false, 1, 1, 0.0f},
        };
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("CatchUpLamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        lamp->QueryComponent<Light>()->SetType(kLightPoint);
        IWind* previousWind = GetIWind();
        SetIWind(&WindManager::Get());
        struct RestoreWind
        {
            IWind* previous;
            ~RestoreWind() { SetIWind(previous); }
        } restore{previousWind};
        Transform* zoneTransform = Make("CatchUpWind");
        zoneTransform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f)); // blows along +x
        WindZone* zone = static_cast<WindZone*>(
            GameObjectUtility::AddComponent(*zoneTransform->GetGameObjectPtr(), TypeOf<WindZone>()));
        zone->GetData().windMain = 2.0f;
        zone->GetData().windPulseMagnitude = 0.0f;
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            // Facing the particles from +z, its normal along -z.
            const float wallAt = c.simulate ? 0.3f : 0.01f;
            Transform* wall = Make(("CatchUpWall" + tag).c_str());
            wall->SetPosition(Vector3f(0.0f, 0.0f, wallAt));
            wall->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -1.5707964f));
            const auto still = [](ParticleSystem& s, float lifetime)
            {
                NoBursts(s);
                Rate(s, 0);
                Burst(s, 0.0f, 1);
                s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                InitialModule& initial = s.GetModules().initial;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
                initial.startSize.Reset(MinMaxCurveMode::Constant, 0.001f);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            ParticleSystem* grand =
                MakeSystem(("CatchUpGrand" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               still(s, 100.0f);
                               s.GetReadOnlyState().simulationSpeed = 0.0f;
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           });
            ParticleSystem* sub =
                MakeSystem(("CatchUpChild" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               still(s, 100.0f);
                               s.GetReadOnlyState().simulationSpeed = 0.0f;
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                               ParticleModuleSet& m = s.GetModules();
                               switch (c.piece)
                               {
                               case Piece::Collision:
                               case Piece::OwnSubEmitter:
                                   m.collision.enabled = true;
                                   m.collision.planes[0] = wall;
                                   if (c.piece == Piece::OwnSubEmitter)
                                       AddSubEmitter(s, *grand, SubEmitterType::Collision);
                                   break;
                               case Piece::ExternalForces:
                                   m.externalForces.SetEnabled(true);
                                   break;
                               case Piece::Trail:
                                   m.trail.SetEnabled(true);
                                   m.trail.mode = TrailMode::PerParticle;
                                   m.trail.minVertexDistance = 0.005f;
                                   break;
                               case Piece::Lights:
                                   m.lights.enabled = true;
                                   m.lights.ratio = 1.0f;
                                   m.lights.light = lamp->QueryComponent<Light>();
                                   break;
                               case Piece::ShapeSweep:
                                   m.shape.SetEnabled(true);
                                   m.shape.type = int32_t(ParticleShapeType::Circle);
                                   m.shape.radius.value = 0.0001f;
                                   m.shape.arc.mode = int32_t(MultiModeParameterMode::Loop);
                                   m.shape.arc.speed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                   break;
                               case Piece::NoiseScroll:
                                   m.noise.SetEnabled(true);
                                   m.noise.scrollSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                   break;
                               case Piece::RingBuffer:
                                   s.GetReadOnlyState().ringBufferMode =
                                       int32_t(ParticleRingBufferMode::PauseUntilReplaced);
                                   m.initial.maxNumParticles = 1;
                                   AddSubEmitter(s, *grand, SubEmitterType::Death);
                                   break;
                               }
                           });
            ParticleSystem* parent =
                MakeSystem(("CatchUpDying" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               still(s, c.simulate ? 0.075f : 0.045f);
                               if (c.piece == Piece::RingBuffer)
                               {
                                   NoBursts(s);
                                   Burst(s, 0.0f, 2);
                               }
                               s.GetReadOnlyState().looping = false;
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                               AddSubEmitter(s, *sub, SubEmitterType::Death);
                           });
            sub->Clear();
            grand->Clear();
            if (c.simulate)
                parent->Simulate(6.0f, kParticleSimulateRestart);
            else
                // Until the parent's particles have died.
                for (int frame = 0; frame < 20; ++frame)
                {
                    Frame(0.1f);
                    if (parent->GetParticleCount() == 0)
                        break;
                }
            const ParticleSystemParticles& p = sub->GetParticles();
            const ParticleSystemParticles& g = grand->GetParticles();
            EXPECT_EQ(c.subCount, p.array_size());
            EXPECT_EQ(c.grandCount, g.array_size());
            if (p.array_size() != c.subCount)
                continue;
            for (size_t i = 0; i < g.array_size(); ++i)
                EXPECT_NEAR(c.grandAge, g.agePercent[i] * 0.01f / g.invStartLifetime[i], 1e-3f) << i;
            const float caughtUp = c.simulate ? 5.8f : 0.04f;
            const float age = p.agePercent[0] * 0.01f / p.invStartLifetime[0];
            EXPECT_NEAR(caughtUp, age, 1e-3f);
            switch (c.piece)
            {
            case Piece::Collision:
            case Piece::OwnSubEmitter:
                // Turned back by the wall, still on its side.
                EXPECT_NEAR(-1.0f, p.velocityZ[0], 1e-3f);
                EXPECT_LT(p.positionZ[0], wallAt);
                break;
            case Piece::ExternalForces:
                // 2 m/s² of wind along x over the caught-up time.
                EXPECT_NEAR(2.0f * caughtUp, p.velocityX[0], 0.25f * caughtUp);
                break;
            case Piece::Trail:
            {
                // Born 0.05 s before the trail clock, a point at each 0.02 s step after it.
                EXPECT_TRUE(p.usesTrails);
                if (!p.usesTrails)
                    break;
                EXPECT_EQ(3u, p.trails.count[0]);
                if (p.trails.count[0] == 0)
                    break;
                const float clock = sub->GetModules().trail.trailTime;
                EXPECT_NEAR(clock - 0.05f, p.trails.At(0, 0).time, 1e-4f);
                EXPECT_NEAR(clock - 0.01f, p.trails.Newest(0).time, 1e-4f);
                EXPECT_NEAR(0.04f, p.trails.Newest(0).z, 1e-4f);
                break;
            }
            case Piece::Lights:
            {
                // Its light stands where the caught-up particle does.
                const std::vector<SharedLightData*>& lights = sub->GetModules().lights.GetActiveLights();
                EXPECT_EQ(1u, lights.size());
                if (!lights.empty())
                    EXPECT_NEAR(0.04f, lights[0]->m_LightToWorld.GetPosition().z, 1e-4f);
                break;
            }
            case Piece::ShapeSweep:
                EXPECT_EQ(0.0f, sub->GetModules().shape.arcPosition);
                break;
            case Piece::NoiseScroll:
                EXPECT_EQ(0.0f, sub->GetModules().noise.scrollOffset);
                break;
            case Piece::RingBuffer:
                break;
            }
        }
        zoneTransform->GetGameObjectPtr()->SetActive(false);
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // A sub-emitter whose own update follows its parent's steps every particle it holds
    // through its frame, those its parent gave it too: their catch-up takes only what that
    // update leaves, so none is older than the time that passed since its frame began. A
    // sub-emitter stopped until its parent's event steps nothing in that frame, and the
    // catch-up alone ages its particles. The parent's particle dies with 0.05 s of a 0.1 s
    // frame left, or 5.8 s of a 6 s one. So too when the parent is itself a sub-emitter
    // (given its particle when its root's dies, 0.02 s into the frame) whose sibling names the same sub-emitter: the
    // sub-emitter's update waits for both, and both parents take its record.
    TEST_F(ParticleSystemFixture, CaughtUpSubParticlesAreNoOlderThanTheirFrame)
    {
        struct Case
        {
            const char* name;
            float frame;
            bool subPlaying;
            bool sharedWithSibling;
            float age; // of the sub-emitter's particle after the frame, in seconds
        };
        const Case cases[] = {
            {"playing, a 0.1 s frame", 0.1f, true, false, 0.1f},
            {"playing, a 6 s frame", 6.0f, true, false, 6.0f},
            // Two 0.02 s steps of the 0.05 s left.
            {"stopped, a 0.1 s frame", 0.1f, false, false, 0.04f},
            {"playing, shared with the parent's sibling", 0.1f, true, true, 0.1f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            const auto still = [](ParticleSystem& s, float lifetime)
            {
                NoBursts(s);
                Rate(s, 0);
                Burst(s, 0.0f, 1);
                s.GetReadOnlyState().looping = false;
                s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                InitialModule& initial = s.GetModules().initial;
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            ParticleSystem* sub =
                MakeSystem(("OnceAgedSub" + tag).c_str(), [&](ParticleSystem& s) { still(s, 100.0f); });
            ParticleSystem* parent = MakeSystem(("OnceAgedParent" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    // Given its particle with 0.08 s of the
                                                    // frame left, it must outlive that.
                                                    still(s, c.sharedWithSibling ? 0.09f : 0.045f);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            // Made after the parent, so the tree places the sub-emitter's update after the
            // sibling's: the parent is the other one.
            ParticleSystem* sibling = nullptr;
            if (c.sharedWithSibling)
                sibling = MakeSystem(("OnceAgedSibling" + tag).c_str(),
                                     [&](ParticleSystem& s)
                                     {
                                         NoBursts(s);
                                         Rate(s, 0);
                                         AddSubEmitter(s, *sub, SubEmitterType::Death);
                                     });
            if (c.sharedWithSibling)
                MakeSystem(("OnceAgedRoot" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               still(s, 0.02f);
                               AddSubEmitter(s, *sibling, SubEmitterType::Death);
                               AddSubEmitter(s, *parent, SubEmitterType::Death);
                           });
            if (!c.subPlaying)
                sub->Stop();
            sub->Clear();
            Frame(c.frame);
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = sub->GetParticles();
            EXPECT_EQ(1u, p.array_size());
            if (p.array_size() == 0)
                continue;
            EXPECT_NEAR(c.age, p.agePercent[0] * 0.01f / p.invStartLifetime[0], 1e-3f);
        }
    }

    // A birth sub-emitter's particles start a millionth of the parent's step into their
    // lives, as every new particle does: with a step of 12 s (no cap on the particle step) a
    // life of 0.00001 s is over at birth and the particle goes at once, so no death of it
    // fires the sub-emitter's own death sub-emitter. With capped steps the same particles
    // live and die in a step, and do fire it.
    TEST_F(ParticleSystemFixture, ASubEmittedParticleBornDeadGoesAtBirth)
    {
        RegisterClass_TimeManager();
        TimeManager* time = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, time);
        time->Reset();
        Object* previousTime = GetManagerFromContext(kTimeManager);
        SetManagerInContext(kTimeManager, time);
        struct Case
        {
            const char* name;
            float maximumStep;
            bool deathsFire;
        };
        const Case cases[] = {
            {"one step of 12 s", 0.0f, false},
            {"steps of 0.03 s", 0.03f, true},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            const auto still = [](ParticleSystem& s, float lifetime)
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
            };
            ParticleSystem* deaths = MakeSystem(("BornDeadDeaths" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    still(s, 100.0f);
                                                    Burst(s, 0.0f, 1);
                                                });
            ParticleSystem* sub = MakeSystem(("BornDeadSub" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 still(s, 0.00001f);
                                                 Rate(s, 1);
                                                 AddSubEmitter(s, *deaths, SubEmitterType::Death);
                                             });
            ParticleSystem* parent = MakeSystem(("BornDeadParent" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    still(s, 100.0f);
                                                    Burst(s, 0.0f, 1);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Birth);
                                                });
            // Outside play: in play a sub-emission whose catch-up alone outlives the life
            // emits nothing. The parent's particle is born in a short frame first.
            SetIsPlaying(false);
            time->SetMaximumParticleTimestep(0.03f);
            Frame();
            sub->Clear();
            deaths->Clear();
            time->SetMaximumParticleTimestep(c.maximumStep);
            Frame(12.0f);
            SetIsPlaying(true);
            EXPECT_EQ(1u, parent->GetParticleCount());
            EXPECT_EQ(0u, sub->GetParticleCount());
            if (c.deathsFire)
                EXPECT_GT(deaths->GetParticleCount(), 0u);
            else
                EXPECT_EQ(0u, deaths->GetParticleCount());
        }
        SetManagerInContext(kTimeManager, previousTime);
        Object::DestroyAndFree(time);
    }

    // A sub-emitter's particles inherit the velocity of the event that gave them (the dying
    // parent particle's, 2 along z) as the inherit-velocity module adds an emitter's at any
    // birth: at birth with a constant multiplier (0.5), in a simulation space that is not
    // local. They start at rest otherwise (a start speed of 0).
    TEST_F(ParticleSystemFixture, SubEmittedParticlesInheritTheEventsVelocityAtBirth)
    {
        struct Case
        {
            const char* name;
            bool enabled;
            InheritVelocityMode mode;
            MinMaxCurveMode curve;
            ParticleSystemSimulationSpace space;
            float velocityZ;
        };
        const Case cases[] = {
            {"at birth, a constant", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 1.0f},
            {"at birth, two constants", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoConstants,
             ParticleSystemSimulationSpace::World, 1.0f},
            {"at birth, in local space", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::Local, 0.0f},
            {"the current velocity", true, InheritVelocityMode::CurrentVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 0.0f},
            {"the module off", false, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 0.0f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            const auto plain = [](ParticleSystem& s, float speed, float lifetime)
            {
                NoBursts(s);
                Rate(s, 0);
                Burst(s, 0.0f, 1);
                s.GetReadOnlyState().looping = false;
                InitialModule& initial = s.GetModules().initial;
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, speed);
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            ParticleSystem* sub = MakeSystem(("Inheritor" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 plain(s, 0.0f, 100.0f);
                                                 s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                                                 InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                 inherit.SetEnabled(c.enabled);
                                                 inherit.mode = c.mode;
                                                 inherit.curve.Reset(c.curve, 0.5f);
                                             });
            ParticleSystem* parent = MakeSystem(("Mover" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    plain(s, 2.0f, 0.045f);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            Frame(0.1f);
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = sub->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            EXPECT_NEAR(c.velocityZ, p.velocityZ[0], 1e-4f);
            EXPECT_NEAR(0.0f, p.velocityX[0], 1e-4f);
            EXPECT_NEAR(0.0f, p.velocityY[0], 1e-4f);
        }
    }

    // A sub-emitter's particles start as its settings ask from its first emission on, which
    // comes before its own first update: with the emitter velocity an inheritance curve
    // scales and with three start sizes. Without an event's motion they start along the
    // world's z, whatever the sub-emitter's own turn. The shape gives them rotation axes
    // only for an event without motion, and never in place of an inherited axis.
    TEST_F(ParticleSystemFixture, SubEmittedParticlesStartAsTheirSettingsAndTheEventSay)
    {
        struct Case
        {
            const char* name;
            float parentSpeed;
            std::function<void(ParticleSystem&)> setUp;
            std::function<void(const ParticleSystemParticles&)> check;
        };
        const auto axisOf = [](const ParticleSystemParticles& p)
        { return Vector3f(p.axisOfRotationX[0], p.axisOfRotationY[0], p.axisOfRotationZ[0]); };
        const auto withAxes = [](ParticleSystem& s)
        {
            s.EnsureAxisOfRotation();
            ShapeModule& shape = s.GetModules().shape;
            shape.SetEnabled(true);
            shape.type = int32_t(ParticleShapeType::Sphere);
            shape.radius.value = 1.0f;
        };
        const Case cases[] = {
            {"an inheritance curve", 2.0f,
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                 InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                 inherit.SetEnabled(true);
                 inherit.mode = InheritVelocityMode::BirthVelocity;
                 inherit.curve.Reset(MinMaxCurveMode::Curve, 1.0f);
             },
             [](const ParticleSystemParticles& p)
             {
                 ASSERT_TRUE(p.usesEmitterVelocityAtBirth);
                 EXPECT_EQ(Vector3f(0, 0, 2), Vector3f(p.emitterVelocityAtBirth[0][0], p.emitterVelocityAtBirth[1][0],
                                                       p.emitterVelocityAtBirth[2][0]));
             }},
            {"three start sizes", 2.0f,
             [](ParticleSystem& s)
             {
                 InitialModule& initial = s.GetModules().initial;
                 initial.size3D = true;
                 initial.startSizeY.Reset(MinMaxCurveMode::Constant, 2.0f);
                 initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             [](const ParticleSystemParticles& p)
             {
                 ASSERT_TRUE(p.uses3DSize);
                 EXPECT_EQ(1.0f, p.startSizeX[0]);
                 EXPECT_EQ(2.0f, p.startSizeY[0]);
                 EXPECT_EQ(3.0f, p.startSizeZ[0]);
             }},
            {"no motion, in a turned local space", 0.0f,
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Local);
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
             },
             [](const ParticleSystemParticles& p)
             {
                 // The world's z is the local -x of a system turned a quarter about y.
                 EXPECT_NEAR(-1.0f, p.velocityX[0], 1e-5f);
                 EXPECT_NEAR(0.0f, p.velocityY[0], 1e-5f);
                 EXPECT_NEAR(0.0f, p.velocityZ[0], 1e-5f);
             }},
            {"no motion, in world space", 0.0f,
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](const ParticleSystemParticles& p)
             { EXPECT_EQ(Vector3f(0, 0, 1), Vector3f(p.velocityX[0], p.velocityY[0], p.velocityZ[0])); }},
            {"a moving event keeps the start axis", 2.0f, withAxes,
             [&](const ParticleSystemParticles& p) { EXPECT_EQ(Vector3f(0, 1, 0), axisOf(p)); }},
            {"an event without motion takes the shape's axis", 0.0f, withAxes,
             [&](const ParticleSystemParticles& p)
             {
                 const Vector3f axis = axisOf(p);
                 EXPECT_NEAR(1.0f, Magnitude(axis), 1e-4f);
                 EXPECT_EQ(0.0f, axis.z);
                 EXPECT_GT(Magnitude(axis - Vector3f(0, 1, 0)), 1e-3f);
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub = MakeSystem(("Started" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 0);
                                                 Burst(s, 0.0f, 1);
                                                 s.GetReadOnlyState().looping = false;
                                                 InitialModule& initial = s.GetModules().initial;
                                                 initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                 initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                                                 initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                 s.GetModules().shape.SetEnabled(false);
                                                 c.setUp(s);
                                             });
            ParticleSystem* parent = MakeSystem(("Starter" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().looping = false;
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, c.parentSpeed);
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.045f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            Frame(0.1f);
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = sub->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            c.check(p);
        }
    }

    // A sub-emitter that two parents of one tree name is updated once, after the deeper one,
    // and the emissions of the shallower one step with that update's record too: here its
    // planes, which the new particles meet in their catch-up. A third parent naming it from
    // another branch logs no error for it. The root takes its sub-emitters in the order of
    // their instance IDs: made before or after the others, the shared one is named before
    // the parent it is shared with in one row and after it in the other.
    TEST_F(ParticleSystemFixture, ASubEmitterSharedInATreeStepsWithItsOneRecord)
    {
        struct Case
        {
            const char* name;
            bool madeFirst;
        };
        const Case cases[] = {
            {"made before its other parents", true},
            {"made after them", false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* wall = Make(("SharedWall" + tag).c_str());
            wall->SetPosition(Vector3f(0.0f, 0.0f, 0.01f));
            wall->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -1.5707964f));
            const auto quiet = [](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 0);
                s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                InitialModule& initial = s.GetModules().initial;
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                initial.startSize.Reset(MinMaxCurveMode::Constant, 0.001f);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            const auto makeShared = [&]
            {
                return MakeSystem(("Shared" + tag).c_str(),
                                  [&](ParticleSystem& s)
                                  {
                                      quiet(s);
                                      Burst(s, 0.0f, 1);
                                      s.GetReadOnlyState().simulationSpeed = 0.0f;
                                      InitialModule& initial = s.GetModules().initial;
                                      initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                      initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                                      s.GetModules().collision.enabled = true;
                                      s.GetModules().collision.planes[0] = wall;
                                  });
            };
            ParticleSystem* shared = c.madeFirst ? makeShared() : nullptr;
            ParticleSystem* middle = MakeSystem(("Middle" + tag).c_str(), quiet);
            ParticleSystem* other = MakeSystem(("Other" + tag).c_str(), quiet);
            if (shared == nullptr)
                shared = makeShared();
            AddSubEmitter(*middle, *shared, SubEmitterType::Death);
            AddSubEmitter(*other, *shared, SubEmitterType::Death);
            ParticleSystem* root =
                MakeSystem(("Root" + tag).c_str(),
                           [&](ParticleSystem& s)
                           {
                               quiet(s);
                               Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().looping = false;
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.045f);
                               AddSubEmitter(s, *shared, SubEmitterType::Death);
                               AddSubEmitter(s, *middle, SubEmitterType::Death);
                               AddSubEmitter(s, *other, SubEmitterType::Death);
                           });
            shared->Clear();
            Frame(0.1f);
            ASSERT_EQ(0u, root->GetParticleCount());
            const ParticleSystemParticles& p = shared->GetParticles();
            EXPECT_EQ(1u, p.array_size());
            if (p.array_size() == 1)
                EXPECT_NEAR(-1.0f, p.velocityZ[0], 1e-3f) << "turned back by the shared system's wall";
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
        }
    }

    // Whether the job of `job` runs only after the one of `on`: a path of waiting groups
    // leads from one to the other. Read while every job is still held, so none has run.
    bool JobWaitsFor(const JobFence& job, const JobFence& on)
    {
        if (job.IsNull() || on.IsNull())
            return false;
        std::vector<const JobGroup*> todo{on.group};
        std::vector<const JobGroup*> seen;
        while (!todo.empty())
        {
            const JobGroup* group = todo.back();
            todo.pop_back();
            for (const JobGroup* next : group->dependents)
            {
                if (next == job.group)
                    return true;
                if (std::find(seen.begin(), seen.end(), next) == seen.end())
                {
                    seen.push_back(next);
                    todo.push_back(next);
                }
            }
        }
        return false;
    }

    // A system's update job waits for every parent of its tree that emits into it, and the
    // parents emitting into one system wait for each other, since each writes its buffer and
    // its record; with one parent, a job waits for that parent and nothing else of the tree.
    // Each such parent also gives its emissions the system's record of the frame.
    TEST_F(ParticleSystemFixture, ASubEmittersJobWaitsForEveryParentEmittingIntoIt)
    {
        // Systems by letter: R is the root; the rest are sub-emitters.
        struct Link
        {
            char parent;
            char sub;
        };
        struct Case
        {
            const char* name;
            std::vector<Link> links;
            // "XY": X's job waits for Y's.
            std::vector<std::string> waits;
            std::vector<std::string> doesNotWait;
            // "XY": one of the two waits for the other.
            std::vector<std::string> takeTurns;
        };
        const Case cases[] = {
            {"one parent", {{'R', 'S'}}, {"SR"}, {}, {}},
            {"a chain", {{'R', 'A'}, {'A', 'S'}}, {"AR", "SA", "SR"}, {}, {}},
            {"a sibling emitting elsewhere",
             {{'R', 'A'}, {'A', 'S'}, {'R', 'B'}},
             {"AR", "BR", "SA"},
             {"SB", "AB", "BA"},
             {}},
            {"sibling parents", {{'R', 'A'}, {'R', 'B'}, {'A', 'S'}, {'B', 'S'}}, {"SA", "SB"}, {}, {"AB"}},
            {"parents across branches",
             {{'R', 'A'}, {'A', 'B'}, {'B', 'S'}, {'R', 'C'}, {'C', 'S'}},
             {"SB", "SC", "BA"},
             {},
             {"BC"}},
            {"the root and its child", {{'R', 'S'}, {'R', 'A'}, {'A', 'S'}}, {"SR", "SA", "AR"}, {}, {}},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            std::string letters;
            for (const Link& link : c.links)
                for (const char l : {link.parent, link.sub})
                    if (letters.find(l) == std::string::npos)
                        letters += l;
            // Sub-emitters first, so each is made before a parent names it.
            std::sort(letters.begin(), letters.end(), [](char a, char b) { return (a == 'R') < (b == 'R'); });
            std::vector<std::pair<char, ParticleSystem*>> systems;
            const auto find = [&](char l)
            {
                for (const auto& [letter, system] : systems)
                    if (letter == l)
                        return system;
                return static_cast<ParticleSystem*>(nullptr);
            };
            for (const char l : letters)
                systems.emplace_back(l, MakeSystem((std::string("Tree") + l + tag).c_str(),
                                                   [](ParticleSystem& s)
                                                   {
                                                       NoBursts(s);
                                                       Rate(s, 0);
                                                   }));
            for (const Link& link : c.links)
                AddSubEmitter(*find(link.parent), *find(link.sub), SubEmitterType::Birth);
            {
                // Held in a batch never kicked: no job runs while the dependencies are read.
                BatchedJobs held;
                ParticleSystem::ScheduleUpdates(kFrame, kFrame, &held);
                const auto fence = [&](char l) { return find(l)->GetUpdateFence(); };
                for (const std::string& w : c.waits)
                    EXPECT_TRUE(JobWaitsFor(fence(w[0]), fence(w[1]))) << w;
                for (const std::string& w : c.doesNotWait)
                    EXPECT_FALSE(JobWaitsFor(fence(w[0]), fence(w[1]))) << w;
                for (const std::string& w : c.takeTurns)
                    EXPECT_TRUE(JobWaitsFor(fence(w[0]), fence(w[1])) || JobWaitsFor(fence(w[1]), fence(w[0]))) << w;
                held.KickJobs();
            }
            ParticleSystem::EndUpdateAll();
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
        }
    }

    // A ring buffer past its limit: the pausing one keeps its limit, and each particle it
    // overwrites fires its death sub-emitter (with a limit of 0, every particle does); the
    // looping one keeps the replaced particles past its limit, where they age out, and
    // fires nothing yet.
    TEST_F(ParticleSystemFixture, APausingRingFiresTheDeathSubEmittersOfWhatItOverwrites)
    {
        struct Case
        {
            const char* name;
            ParticleRingBufferMode mode;
            int32_t limit;
            size_t count; // after a burst of 5
            size_t deaths;
        };
        const Case cases[] = {
            {"pausing at 3", ParticleRingBufferMode::PauseUntilReplaced, 3, 3, 2},
            {"pausing at 0", ParticleRingBufferMode::PauseUntilReplaced, 0, 0, 5},
            {"looping at 3", ParticleRingBufferMode::LoopUntilReplaced, 3, 5, 0},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* deaths = MakeSystem(("RingDeaths" + tag).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                });
            ParticleSystem* ring = MakeSystem(("Ring" + tag).c_str(),
                                              [&](ParticleSystem& s)
                                              {
                                                  NoBursts(s);
                                                  Rate(s, 0);
                                                  Burst(s, 0.0f, 5);
                                                  s.GetReadOnlyState().ringBufferMode = int32_t(c.mode);
                                                  s.GetModules().initial.maxNumParticles = c.limit;
                                                  AddSubEmitter(s, *deaths, SubEmitterType::Death);
                                              });
            deaths->Clear();
            Frame();
            EXPECT_EQ(c.count, ring->GetParticleCount());
            EXPECT_EQ(c.deaths, deaths->GetParticleCount());
        }
    }

    // Two parents each leave three children in a ribbon trail. Split by parent, the ribbon
    // breaks in two (each child carries its parent's seed) and the doubled reserve past the
    // two strips is zeroed; unsplit, the six children make one ribbon as before.
    TEST_F(ParticleSystemFixture, RibbonsSplitByTheParentThatEmittedThem)
    {
        struct Case
        {
            const char* what;
            bool split;
            size_t strips;
            uint32_t vertices;
        };
        const Case cases[] = {
            {"split by parent", true, 2, 2 * (2 * 6 + 2)},
            {"one ribbon", false, 1, 2 * 6 + 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ParticleSystem* child =
                MakeSystem("Ribbon",
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 3);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                               TrailModule& trail = s.GetModules().trail;
                               trail.SetEnabled(true);
                               trail.mode = TrailMode::Ribbon;
                               trail.ribbonCount = 1;
                               trail.splitSubEmitterRibbons = c.split;
                           });
            ParticleSystem* parent =
                MakeSystem("Parents",
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 2);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                           });
            AddSubEmitter(*parent, *child, SubEmitterType::Death);
            child->Clear();
            for (int frame = 1; frame <= 6; ++frame)
                Frame();
            ASSERT_EQ(0u, parent->GetParticleCount());
            ASSERT_EQ(6u, child->GetParticleCount());
            const ParticleSystemParticles& p = child->GetParticles();
            EXPECT_EQ(c.split, p.usesRibbonGroup);
            if (c.split)
            {
                std::vector<uint32_t> groups(p.ribbonGroup.begin(), p.ribbonGroup.end());
                std::sort(groups.begin(), groups.end());
                EXPECT_EQ(groups[0], groups[2]);
                EXPECT_EQ(groups[3], groups[5]);
                EXPECT_NE(groups[2], groups[3]);
            }
            ParticleTrailJobData input;
            CollectParticleTrails(child->GetModules().trail, p, ParticleTrailCollectParams(), input);
            ASSERT_EQ(c.strips, input.strips.size());
            for (const ParticleTrailStrip& strip : input.strips)
                EXPECT_EQ(6u / c.strips, strip.pointCount);
            ASSERT_EQ(c.vertices, GetParticleTrailVertexCount(input));
            const size_t stride = GetParticleTrailVertexStride(input);
            std::vector<uint8_t> vertices(c.vertices * stride + 1, 0xCD);
            GenerateParticleTrailGeometry(input, vertices.data());
            EXPECT_EQ(0xCD, vertices.back());
            // The strips take 2k + 2 vertices each; whatever is reserved past them is zero.
            const size_t used = 2 * 6 + 2 * c.strips;
            for (size_t b = used * stride; b < c.vertices * stride; ++b)
                ASSERT_EQ(0, vertices[b]) << "byte " << b;
            EXPECT_NE(0xCD, vertices[used * stride - 1]);
            GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(child->GetGameObjectPtr());
        }
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // Manual entries are collected into their own list and counted, but no event of the
    // system fires them; a death entry beside them fires as usual.
    // The physics of the trigger test: every particle is inside every collider.
    class EverythingInsidePhysics final : public NullPhysicsService
    {
      public:
        void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Object* const*, int) override
        {
            for (int b = 0; b < blockCount; ++b)
                for (int k = 0; k < 4; ++k)
                    blocks[b].inside[k] = 1;
        }
    };

    // Particles the trigger module kills or lists inside a collider make the system's trigger
    // sub-emitters emit their burst where they are: four particles inside a box give twelve
    // children for a burst of three at the first test. Killed ones are gone by the next
    // frame and fire no more; listed ones stay and fire again.
    TEST_F(ParticleSystemFixture, TriggerSubEmittersFireForKilledAndListedParticles)
    {
        PhysicsModule::RegisterClasses();
        Object* previous = GetManagerFromContext(kPhysicsManager);
        PhysicsManager* manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerInContext(kPhysicsManager, manager);
        PhysicsManager::InitializeModule();
        {
            EverythingInsidePhysics physics;
            ScopedService<PhysicsService> installed{&physics};
            Transform* gate = Make("Gate");
            Kolvi::Component* box = GameObjectUtility::AddComponent(gate->GetGameObject(), TypeOf<BoxCollider>());
            struct Case
            {
                TriggerAction inside;
                size_t parents, children; // after the second frame
            };
            for (const Case& c : {Case{TriggerAction::Kill, 0, 12}, Case{TriggerAction::Callback, 4, 24}})
            {
                ParticleSystem* child = MakeSystem("Spark",
                                                   [](ParticleSystem& s)
                                                   {
                                                       NoBursts(s);
                                                       Rate(s, 0);
                                                       Burst(s, 0.0f, 3);
                                                       s.GetModules().shape.SetEnabled(false);
                                                   });
                ParticleSystem* parent = MakeSystem("Gated",
                                                    [&](ParticleSystem& s)
                                                    {
                                                        NoBursts(s);
                                                        Rate(s, 0);
                                                        Burst(s, 0.0f, 4);
                                                        s.GetModules().shape.SetEnabled(false);
                                                        TriggerModule& trigger = s.GetModules().trigger;
                                                        trigger.SetEnabled(true);
                                                        trigger.collisionShapes[0] = box;
                                                        trigger.inside = c.inside;
                                                    });
                AddSubEmitter(*parent, *child, SubEmitterType::Trigger);
                Frame();
                EXPECT_EQ(parent->GetParticleCount(), 4u) << int(c.inside);
                EXPECT_EQ(child->GetParticleCount(), 12u) << int(c.inside);
                Frame();
                EXPECT_EQ(parent->GetParticleCount(), c.parents) << int(c.inside);
                EXPECT_EQ(child->GetParticleCount(), c.children) << int(c.inside);
            }
        }
        PhysicsModule::Cleanup();
        PhysicsManager::CleanupModule();
        SetManagerInContext(kPhysicsManager, previous);
        Object::DestroyAndFree(manager);
    }

    TEST_F(ParticleSystemFixture, ManualSubEmittersAreCollectedButNothingFiresThem)
    {
        const auto child = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 0);
            Burst(s, 0.0f, 6);
        };
        ParticleSystem* manual = MakeSystem("Manual", child);
        ParticleSystem* death = MakeSystem("Death", child);
        ParticleSystem* parent =
            MakeSystem("Parent",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        AddSubEmitter(*parent, *manual, SubEmitterType::Manual);
        AddSubEmitter(*parent, *death, SubEmitterType::Death);
        std::vector<SubEmitterRecord> records;
        int32_t counts[int(SubEmitterType::Count)];
        parent->GetModules().sub.CollectSubEmitters(records, counts);
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ(1, counts[int(SubEmitterType::Death)]);
        EXPECT_EQ(1, counts[int(SubEmitterType::Manual)]);
        EXPECT_EQ(manual, records[1].system);
        for (int frame = 1; frame <= 10; ++frame)
            Frame();
        EXPECT_EQ(0u, parent->GetParticleCount());
        EXPECT_EQ(24u, death->GetParticleCount());
        EXPECT_EQ(0u, manual->GetParticleCount());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // A system naming itself, and two naming each other, close a cycle: the frame pipeline
    // and the lifetime walk of a restart end with the error instead of walking for ever.
    // Birth sub-emitters emit from every live parent particle at their own rate, from where
    // the particle is, once its age passes their start delay; an entry that never passes
    // its probability emits nothing.
    TEST_F(ParticleSystemFixture, BirthSubEmittersEmitAlongTheParentsFlight)
    {
        ParticleSystem* trail =
            MakeSystem("trail",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 0.2f);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().shape.SetEnabled(false);
                       });
        ParticleSystem* never = MakeSystem("never", [](ParticleSystem& s) { Rate(s, 30); });
        ParticleSystem* parent = MakeSystem("parent",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 2);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                s.GetModules().shape.SetEnabled(false);
                                                AddSubEmitter(s, *trail, SubEmitterType::Birth);
                                                AddSubEmitter(s, *never, SubEmitterType::Birth);
                                                s.GetModules().sub.subEmitters.back().emitProbability = 0.0f;
                                            });
        for (int frame = 1; frame <= 45; ++frame)
        {
            Frame();
            // After frame k the parents are (k - 1) / 30 s old; past the delay of 0.2 s each
            // emitted 30 a second.
            const float age = float(frame - 1) * kFrame;
            const float expected = 2.0f * 30.0f * std::clamp(age - 0.2f, 0.0f, 0.8f);
            EXPECT_NEAR(expected, float(trail->GetParticleCount()), 2.0f) << "frame " << frame;
            EXPECT_EQ(0u, never->GetParticleCount()) << "frame " << frame;
        }
        EXPECT_EQ(0u, parent->GetParticleCount());
        EXPECT_NEAR(48.0f, float(trail->GetParticleCount()), 2.0f);
        // Each was born on the parents' straight flight along z, between 0.4 and 2 units out.
        const ParticleSystemParticles& p = trail->GetParticles();
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            EXPECT_NEAR(0.0f, p.positionX[i], 1e-5f);
            EXPECT_NEAR(0.0f, p.positionY[i], 1e-5f);
            EXPECT_GE(p.positionZ[i], 0.4f - 0.07f);
            EXPECT_LE(p.positionZ[i], 2.0f + 1e-4f);
        }
    }

    // A sub-emitter entry's properties hand the parent particle's colour and size (death) or
    // the share of its life left (birth) to the particles it emits; without them the
    // sub-emitter's own start values stay.
    TEST_F(ParticleSystemFixture, SubEmittersInheritTheChosenParentProperties)
    {
        const auto parentOf = [&](const char* name, ParticleSystem& sub, SubEmitterType type, int32_t properties)
        {
            return MakeSystem(name,
                              [&](ParticleSystem& s)
                              {
                                  NoBursts(s);
                                  Rate(s, 0);
                                  Burst(s, 0.0f, 2);
                                  InitialModule& initial = s.GetModules().initial;
                                  initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                  initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                                  initial.startColor.minColor = initial.startColor.maxColor =
                                      ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
                                  AddSubEmitter(s, sub, type);
                                  s.GetModules().sub.subEmitters.back().properties = properties;
                              });
        };
        const auto subWith = [&](const char* name, float rate, int bursts)
        {
            return MakeSystem(name,
                              [&](ParticleSystem& s)
                              {
                                  NoBursts(s);
                                  Rate(s, rate);
                                  if (bursts > 0)
                                      Burst(s, 0.0f, float(bursts));
                                  s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                              });
        };
        ParticleSystem* tinted = subWith("tinted", 0, 3);
        ParticleSystem* plain = subWith("plain", 0, 3);
        ParticleSystem* aging = subWith("aging", 30, 0);
        parentOf("colour and size", *tinted, SubEmitterType::Death, kSubEmitterInheritColor | kSubEmitterInheritSize);
        parentOf("nothing", *plain, SubEmitterType::Death, 0);
        parentOf("lifetime", *aging, SubEmitterType::Birth, kSubEmitterInheritLifetime);
        for (int frame = 0; frame < 33; ++frame)
            Frame();
        ASSERT_EQ(6u, tinted->GetParticleCount());
        ASSERT_EQ(6u, plain->GetParticleCount());
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(0xFF0000FFu, tinted->GetParticles().color[i]);
            EXPECT_EQ(2.0f, tinted->GetParticles().startSizeX[i]);
            EXPECT_EQ(0xFFFFFFFFu, plain->GetParticles().color[i]);
            EXPECT_EQ(1.0f, plain->GetParticles().startSizeX[i]);
        }
        // Born over the parents' second of life: lifetimes from about 10 s down to near 0.
        const ParticleSystemParticles& a = aging->GetParticles();
        ASSERT_GT(a.array_size(), 40u);
        float longest = 0.0f, shortest = 100.0f;
        for (size_t i = 0; i < a.array_size(); ++i)
        {
            longest = std::max(longest, 1.0f / a.invStartLifetime[i]);
            shortest = std::min(shortest, 1.0f / a.invStartLifetime[i]);
        }
        EXPECT_LE(longest, 10.0f);
        EXPECT_GT(longest, 9.0f);
        EXPECT_LT(shortest, 1.0f);
    }

    // A restart replays the system and the sub-emitters down its chain alike: the same
    // seeds give the same particles, with lights on the same ones, and a chain that comes
    // back to the system ends.
    TEST_F(ParticleSystemFixture, ARestartReplaysTheSubEmittersAndTheLitParticles)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        ParticleSystem* sub =
            MakeSystem("ReplayedSub",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
                       });
        ParticleSystem* parent = MakeSystem("Replayed",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 60);
                                                ParticleModuleSet& m = s.GetModules();
                                                m.lights.enabled = true;
                                                m.lights.ratio = 0.5f;
                                                m.lights.light = light;
                                            });
        AddSubEmitter(*parent, *sub, SubEmitterType::Birth);
        sub->GetModules().emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 30.0f);
        const auto run = [&]
        {
            for (int i = 0; i < 10; ++i)
                Frame();
            const ParticleSystemParticles& p = parent->GetParticles();
            const ParticleSystemParticles& q = sub->GetParticles();
            std::vector<float> out(p.lightBits.begin(), p.lightBits.end());
            out.push_back(-1.0f);
            out.insert(out.end(), q.velocityX.begin(), q.velocityX.begin() + q.array_size());
            out.insert(out.end(), q.velocityY.begin(), q.velocityY.begin() + q.array_size());
            return out;
        };
        const std::vector<float> first = run();
        ASSERT_GT(sub->GetParticleCount(), 4u);
        ASSERT_GT(parent->GetParticleCount(), 4u);
        for (ParticleSystem* s : {parent, sub})
        {
            s->Stop();
            s->Clear();
        }
        parent->Play(true);
        EXPECT_EQ(first, run());
        // A chain back to the system: the restart reseeds each system once and returns.
        AddSubEmitter(*sub, *parent, SubEmitterType::Death);
        parent->Stop();
        parent->Play(true);
        EXPECT_TRUE(parent->IsPlaying());
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    TEST_F(ParticleSystemFixture, ACyclicSubEmitterChainIsAnErrorAndEnds)
    {
        ParticleSystem* self =
            MakeSystem("Self",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        AddSubEmitter(*self, *self, SubEmitterType::Death);
        ParticleSystem* a = MakeSystem("A",
                                       [](ParticleSystem& s)
                                       {
                                           NoBursts(s);
                                           Rate(s, 30);
                                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                                       });
        ParticleSystem* b = MakeSystem("B",
                                       [](ParticleSystem& s)
                                       {
                                           NoBursts(s);
                                           Rate(s, 30);
                                           Burst(s, 0.0f, 1);
                                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                                       });
        AddSubEmitter(*a, *b, SubEmitterType::Death);
        AddSubEmitter(*b, *a, SubEmitterType::Death);
        for (int frame = 0; frame < 10; ++frame)
            Frame();
        EXPECT_GT(self->GetParticleCount(), 0u);
        EXPECT_GT(a->GetParticleCount(), 0u);
        EXPECT_GT(b->GetParticleCount(), 0u);
        const auto cycleErrors = []
        {
            size_t n = 0;
            for (const std::string& e : TransformTest::LoggedErrors())
                n += e.find("Sub-emitters must be children of the system that spawns them") != std::string::npos;
            return n;
        };
        EXPECT_GE(cycleErrors(), 2u);
        const size_t before = cycleErrors();
        // The restart's lifetime walk over A -> B -> A.
        a->Simulate(1.0f, kParticleSimulateRestart);
        EXPECT_GT(cycleErrors(), before);
    }

    // A restart's catch-up of a procedural system makes its particles once, each placed by
    // its time since birth: along +z at its speed and, under gravity, on the parabola exactly
    // (the steps' sum drifts from it by about half of g × step × age). Without gravity the
    // particles are where stepping puts them; a system that may not go procedural steps.
    TEST_F(ParticleSystemFixture, ProceduralCatchUpPlacesParticlesByTheirTimeSinceBirth)
    {
        const auto setUp = [](float gravity)
        {
            return [gravity](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 20);
                InitialModule& initial = s.GetModules().initial;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, gravity);
                s.GetModules().shape.SetEnabled(false);
            };
        };
        for (const float gravity : {0.0f, 1.0f})
        {
            ParticleSystem* procedural = MakeSystem("Procedural", setUp(gravity));
            // A stop action keeps a system out of procedural mode (a restart would mend a
            // broken one); this looping one never stops, so it only steps.
            ParticleSystem* stepped = MakeSystem("Stepped",
                                                 [&](ParticleSystem& s)
                                                 {
                                                     setUp(gravity)(s);
                                                     s.GetReadOnlyState().stopAction =
                                                         int32_t(ParticleSystemStopAction::Callback);
                                                 });
            ASSERT_TRUE(procedural->GetState().proceduralAllowed);
            ASSERT_FALSE(stepped->GetState().proceduralAllowed);
            procedural->Simulate(3.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            stepped->Simulate(3.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            ASSERT_EQ(procedural->GetParticleCount(), stepped->GetParticleCount()) << gravity;
            ASSERT_GT(procedural->GetParticleCount(), 30u) << gravity;
            // Both youngest first, as stepping's kills may reorder its buffer.
            const auto byAge = [](const ParticleSystemParticles& p)
            {
                std::vector<std::pair<float, Vector3f>> out;
                for (size_t i = 0; i < p.array_size(); ++i)
                    out.push_back({p.agePercent[i], Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i])});
                std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                return out;
            };
            const auto made = byAge(procedural->GetParticles());
            const auto steps = byAge(stepped->GetParticles());
            float drift = 0.0f;
            for (size_t i = 0; i < made.size(); ++i)
            {
                const float tau = made[i].first * 0.01f * 2.0f;
                EXPECT_NEAR(made[i].second.z, 3.0f * tau, 1e-3f) << gravity << " particle " << i;
                EXPECT_NEAR(made[i].second.y, -0.5f * 9.81f * gravity * tau * tau, 1e-3f)
                    << gravity << " particle " << i;
                EXPECT_NEAR(made[i].first, steps[i].first, 1e-3f) << gravity << " particle " << i;
                drift = std::max(drift, Magnitude(made[i].second - steps[i].second));
            }
            if (gravity == 0.0f)
                EXPECT_LT(drift, 1e-3f);
            else
                EXPECT_GT(drift, 1e-2f) << "the broken system was stepped";
        }
    }

    // A restart's catch-up of a procedural system with the rotation, velocity or force
    // module gives each particle the module's effect over its age in closed form: the exact
    // integral of the module's curves (against a fine numerical integral of the curve's
    // keys), and where a system stepping the same time puts it. The steps (0.02 s) depart
    // from the closed form: they hold a curve's value over each step and move by the velocity
    // a force has already raised, so the two agree within kStep × (2 × the largest speed a
    // module gives + the lifetime × the largest acceleration), the bound of each row.
    // A speed factor on the velocity module, which the closed form cannot apply, keeps the
    // system stepping.
    TEST_F(ParticleSystemFixture, ProceduralCatchUpAppliesTheRotationVelocityAndForceModules)
    {
        constexpr float kStep = 0.02f, kLifetime = 2.0f, kSpeed = 3.0f;
        const auto ramp = [](MinMaxCurve& c, float scalar, float from, float to)
        {
            Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
            keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = to - from;
            c.Reset(MinMaxCurveMode::Curve, scalar);
            c.SetMaxCurveKeys(keys, 2);
        };
        // Four keys: no two-segment form, so the piecewise one.
        const auto wave = [](MinMaxCurve& c, float scalar)
        {
            const Keyframe keys[4] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.6f, -1.0f),
                                      Keyframe(1.0f, 0.5f)};
            c.Reset(MinMaxCurveMode::Curve, scalar);
            c.SetMaxCurveKeys(keys, 4);
        };
        const auto constants = [](MinMaxCurve& c, float lo, float hi)
        {
            c.Reset(MinMaxCurveMode::TwoConstants, hi);
            c.SetMinScalar(lo);
        };
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            float largestSpeed;           // the most a module adds to a particle's speed
            float largestAcceleration;    // of the force module and gravity together
            bool closedForm;              // deterministic: checked against the integrals too
            bool steps;                   // the catch-up must step instead
            bool velocityRefused = false; // curves in mixed modes: the velocity module adds nothing
        };
        const Case cases[] = {
            {"velocity constant",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.x.Reset(MinMaxCurveMode::Constant, 1.0f);
                 v.z.Reset(MinMaxCurveMode::Constant, -2.0f);
             },
             2.0f, 0.0f, true, false},
            {"velocity two-segment curves",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 ramp(v.x, 4.0f, 0.0f, 1.0f);
                 ramp(v.y, 1.0f, 2.0f, -1.0f);
                 ramp(v.z, 1.0f, 0.0f, 0.0f);
                 ASSERT_TRUE(v.x.IsOptimized());
             },
             4.0f, 0.0f, true, false},
            {"velocity piecewise curves",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 wave(v.x, 0.0f);
                 wave(v.y, 3.0f);
                 wave(v.z, 0.0f);
                 ASSERT_FALSE(v.y.IsOptimized());
             },
             3.0f, 0.0f, true, false},
            {"velocity in world space, emitter turned",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.inWorldSpace = true;
                 v.x.Reset(MinMaxCurveMode::Constant, 3.0f);
                 // A quarter turn about Y: world +X is the system's +Z.
                 const float half = 0.25f * 3.14159265f;
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     Quaternionf(0, std::sin(half), 0, std::cos(half)));
             },
             3.0f, 0.0f, true, false},
            {"velocity between two constants",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 constants(v.x, -2.0f, 2.0f);
                 constants(v.y, 0.0f, 1.0f);
                 constants(v.z, 1.0f, 1.0f);
             },
             2.5f, 0.0f, false, false},
            {"velocity with a speed factor",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.y.Reset(MinMaxCurveMode::Constant, 1.0f);
                 v.speedModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             0.0f, 0.0f, false, true},
            {"velocity in mixed modes",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.x.Reset(MinMaxCurveMode::Constant, 2.0f);
                 v.y.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
                 v.z.Reset(MinMaxCurveMode::Constant, -1.0f);
             },
             0.0f, 0.0f, true, false, true},
            {"force constant",
             [](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 f.y.Reset(MinMaxCurveMode::Constant, 3.0f);
                 f.x.Reset(MinMaxCurveMode::Constant, -1.0f);
             },
             0.0f, 3.2f, true, false},
            {"force two-segment curves",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 ramp(f.x, 2.0f, 1.0f, -1.0f);
                 ramp(f.y, 1.0f, 0.0f, 0.0f);
                 ramp(f.z, 3.0f, 0.0f, 1.0f);
             },
             0.0f, 3.7f, true, false},
            {"force piecewise curves",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 wave(f.x, 4.0f);
                 wave(f.y, 0.0f);
                 wave(f.z, -2.0f);
             },
             0.0f, 4.5f, true, false},
            {"force between two constants",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 constants(f.x, -3.0f, 3.0f);
                 constants(f.y, 1.0f, 2.0f);
                 constants(f.z, 0.0f, 0.0f);
             },
             0.0f, 3.7f, false, false},
            {"rotation constant",
             [](ParticleSystem& s)
             {
                 RotationModule& r = s.GetModules().rotation;
                 r.SetEnabled(true);
                 r.curve.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             3.0f, 0.0f, true, false},
            {"rotation piecewise curve",
             [&](ParticleSystem& s)
             {
                 RotationModule& r = s.GetModules().rotation;
                 r.SetEnabled(true);
                 wave(r.curve, 2.0f);
             },
             2.0f, 0.0f, true, false},
            {"all three under gravity",
             [&](ParticleSystem& s)
             {
                 ParticleModuleSet& m = s.GetModules();
                 m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.5f);
                 m.rotation.SetEnabled(true);
                 ramp(m.rotation.curve, 1.0f, -1.0f, 2.0f);
                 m.velocity.SetEnabled(true);
                 ramp(m.velocity.x, 1.0f, 1.0f, 0.0f);
                 ramp(m.velocity.y, 1.0f, 0.0f, 0.0f);
                 ramp(m.velocity.z, 1.0f, 0.0f, 0.0f);
                 m.force.SetEnabled(true);
                 m.force.z.Reset(MinMaxCurveMode::Constant, -2.0f);
             },
             2.0f, 2.0f + 0.5f * 9.81f, true, false},
        };
        struct Record
        {
            float age;
            Vector3f position, velocity;
            float rotation;
            uint32_t seed;
        };
        const auto records = [](const ParticleSystemParticles& p)
        {
            std::vector<Record> out;
            for (size_t i = 0; i < p.array_size(); ++i)
                out.push_back({p.agePercent[i], Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]),
                               Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]),
                               p.usesAngularVelocity ? p.rotationZ[i] : 0.0f, p.randomSeed[i]});
            std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.age < b.age; });
            return out;
        };
        // ∫ from 0 to tau of (tau - u)^k × c(u / L) du for k 0 or 1, by Simpson's rule on
        // the curve's keys.
        const auto integral = [&](const MinMaxCurve& c, float tau, int k)
        {
            constexpr int n = 400;
            const double h = double(tau) / n;
            double sum = 0.0;
            for (int j = 0; j <= n; ++j)
            {
                const double u = j * h;
                const double w = j == 0 || j == n ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
                const double f = c.EvaluateCurves(float(u / kLifetime), 0.0f) * (k == 1 ? double(tau) - u : 1.0);
                sum += w * f;
            }
            return float(sum * h / 3.0);
        };
        for (const Case& c : cases)
        {
            const auto setUp = [&](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 20);
                InitialModule& initial = s.GetModules().initial;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                initial.randomizeRotationDirection = 0.0f;
                s.GetModules().shape.SetEnabled(false);
                c.setUp(s);
            };
            ParticleSystem* procedural = MakeSystem(c.name, setUp);
            // A stop action keeps a system out of procedural mode, so this one steps.
            ParticleSystem* stepped = MakeSystem(c.name,
                                                 [&](ParticleSystem& s)
                                                 {
                                                     setUp(s);
                                                     s.GetReadOnlyState().stopAction =
                                                         int32_t(ParticleSystemStopAction::Callback);
                                                 });
            ASSERT_EQ(procedural->GetState().proceduralAllowed, !c.steps) << c.name;
            ASSERT_FALSE(stepped->GetState().proceduralAllowed) << c.name;
            // The catch-up draws each group's lifetime before its seed, stepping its seed
            // first: a twin whose generator is one draw ahead gives every particle the seed the
            // catch-up gives it (the other start values are constants), so the modules' random
            // values agree too. The twin steps one lifetime from its start, the time a
            // restart's catch-up covers, so both draw for the same emissions.
            if (!c.steps)
            {
                uint32_t ahead[4];
                stepped->GetModules().initial.random.Get(ahead);
            }
            procedural->Simulate(kLifetime, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            stepped->Simulate(kLifetime, kParticleSimulateFixedTimeStep);
            const std::vector<Record> made = records(procedural->GetParticles());
            std::vector<Record> steps = records(stepped->GetParticles());
            ASSERT_EQ(made.size(), steps.size()) << c.name;
            ASSERT_GT(made.size(), 30u) << c.name;
            // Each particle against the twin's particle of the same seed.
            for (size_t i = 0; i < made.size(); ++i)
            {
                const auto twin = std::find_if(steps.begin() + std::ptrdiff_t(i), steps.end(),
                                               [&](const Record& r) { return r.seed == made[i].seed; });
                ASSERT_NE(twin, steps.end()) << c.name << " particle " << i;
                std::iter_swap(steps.begin() + std::ptrdiff_t(i), twin);
            }
            const float bound =
                c.steps ? 1e-4f : kStep * (2.0f * c.largestSpeed + kLifetime * c.largestAcceleration) + 1e-3f;
            const ParticleModuleSet& m = procedural->GetModules();
            const float gravity = -9.81f * m.initial.gravityModifier.GetScalar();
            float drift = 0.0f, missed = 0.0f;
            for (size_t i = 0; i < made.size(); ++i)
            {
                const Record& a = made[i];
                const Record& b = steps[i];
                ASSERT_NEAR(a.age, b.age, 1e-3f) << c.name << " particle " << i;
                drift = std::max({drift, Magnitude(a.position - b.position), Magnitude(a.velocity - b.velocity),
                                  std::fabs(a.rotation - b.rotation)});
                if (!c.closedForm)
                    continue;
                const float tau = a.age * 0.01f * kLifetime;
                Vector3f position(0.0f, 0.5f * gravity * tau * tau, kSpeed * tau);
                Vector3f velocity(0.0f, gravity * tau, kSpeed);
                float rotation = 0.0f;
                if (m.velocity.GetEnabled() && !c.velocityRefused)
                {
                    const Vector3f d(integral(m.velocity.x, tau, 0), integral(m.velocity.y, tau, 0),
                                     integral(m.velocity.z, tau, 0));
                    position += m.velocity.inWorldSpace ? Vector3f(-d.z, d.y, d.x) : d;
                }
                if (m.force.GetEnabled())
                {
                    position +=
                        Vector3f(integral(m.force.x, tau, 1), integral(m.force.y, tau, 1), integral(m.force.z, tau, 1));
                    velocity +=
                        Vector3f(integral(m.force.x, tau, 0), integral(m.force.y, tau, 0), integral(m.force.z, tau, 0));
                }
                if (m.rotation.GetEnabled())
                    rotation = integral(m.rotation.curve, tau, 0);
                missed = std::max({missed, Magnitude(a.position - position), Magnitude(a.velocity - velocity),
                                   std::fabs(a.rotation - rotation)});
            }
            EXPECT_LE(drift, bound) << c.name;
            EXPECT_LT(missed, 1e-3f) << c.name;
            if (c.velocityRefused)
            {
                const std::vector<std::string>& errors = TransformTest::LoggedErrors();
                EXPECT_NE(std::find_if(errors.begin(), errors.end(),
                                       [](const std::string& e) {
                                           return e.find("Particle Velocity curves must all be in the same mode") !=
                                                  std::string::npos;
                                       }),
                          errors.end())
                    << c.name;
            }
        }
    }

    // Local-space particles keep their place relative to the emitter; world-space ones are
    // born at the emitter's world position, head along its turned +Z and stay in the world
    // when it moves. Frames of 0.02 s are one step each; the burst is born at the end of the
    // first, so it has moved 0.02 s at speed 1 after the second.
    TEST_F(ParticleSystemFixture, SimulationSpacesPlaceAndKeepTheParticles)
    {
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            Vector3f position;
            Vector3f velocity;
        };
        const Case cases[] = {
            {"local", ParticleSystemSimulationSpace::Local, Vector3f(0, 0, 0.02f), Vector3f(0, 0, 1)},
            {"world", ParticleSystemSimulationSpace::World, Vector3f(3.02f, 0, 0), Vector3f(1, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               s.GetModules().shape.SetEnabled(false);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(3, 0, 0));
                               // A quarter turn about Y takes +Z to +X.
                               const float half = 0.25f * 3.14159265f;
                               t.SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
                           });
            Frame(0.02f);
            ASSERT_EQ(1u, system->GetParticleCount()) << c.name;
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-7, 2, 0));
            Frame(0.02f);
            const ParticleSystemParticles& p = system->GetParticles();
            EXPECT_NEAR(c.velocity.x, p.velocityX[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.velocity.y, p.velocityY[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.velocity.z, p.velocityZ[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.position.x, p.positionX[0], 1e-4f) << c.name;
            EXPECT_NEAR(c.position.y, p.positionY[0], 1e-4f) << c.name;
            EXPECT_NEAR(c.position.z, p.positionZ[0], 1e-4f) << c.name;
            system->Stop();
            system->Clear();
        }
    }

    // A particle born within a step lives through the rest of it as the step's modules have
    // it: it gets its start speed and inherited velocity, then the velocity and force modules
    // act over its part of the step, then it moves. After one step of 0.025 s at 400 a
    // second, each particle's age gives its time since birth tau; it stands at the emitter,
    // less tau x the emitter's velocity (it was born back along the emitter's path), plus
    // (v0 + M F tau + M V) tau, with the velocity v0 + M F tau. Here v0 is the start velocity
    // with what it inherits, and M turns the modules' axes into the simulation space. The
    // emitter stands at (3, 0, 0), a quarter turn about y taking its +z to the world's +x.
    TEST_F(ParticleSystemFixture, ParticlesBornWithinAStepMoveByTheModulesOverTheRestOfIt)
    {
        constexpr float kStep = 0.025f, kLifetime = 5.0f, kSpeed = 2.0f;
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            bool modulesInWorld;
            Vector3f velocity, force; // of the modules; zero leaves the module off
            float inherit;            // the inherited share of the emitter's velocity; 0 leaves it off
            Vector3f emitterMotion;   // world distance the emitter moves over the step
            float gravityModifier = 0.0f;
        };
        const Vector3f none(0, 0, 0);
        const ParticleSystemSimulationSpace local = ParticleSystemSimulationSpace::Local;
        const ParticleSystemSimulationSpace world = ParticleSystemSimulationSpace::World;
        const Case cases[] = {
            {"velocity, local space", local, false, Vector3f(1, 0, -2), none, 0.0f, none},
            {"force, local space", local, false, none, Vector3f(0, 30, 10), 0.0f, none},
            {"velocity and force, local space", local, false, Vector3f(1, 0, -2), Vector3f(0, 30, 10), 0.0f, none},
            {"velocity and force in world axes, local space", local, true, Vector3f(3, 0, 0), Vector3f(20, 0, 0), 0.0f,
             none},
            {"velocity, world space", world, false, Vector3f(0, 2, 3), none, 0.0f, none},
            {"force, world space", world, false, none, Vector3f(0, 0, 40), 0.0f, none},
            {"velocity and force in world axes, world space", world, true, Vector3f(0, 0, 3), Vector3f(-20, 0, 0), 0.0f,
             none},
            {"velocity, world space, moving emitter", world, false, Vector3f(0, 2, 0), none, 0.0f,
             Vector3f(0.1f, 0, 0)},
            {"inherited velocity, world space, moving emitter", world, false, none, Vector3f(0, 20, 0), 1.0f,
             Vector3f(0.1f, 0, 0.05f)},
            {"gravity and velocity, local space", local, false, Vector3f(2, 0, 0), none, 0.0f, none, 2.0f},
            {"gravity, world space", world, false, none, none, 0.0f, none, 3.0f},
        };
        // Quarter turn about y: (x, y, z) to (z, y, -x), and back.
        const auto turn = [](const Vector3f& v) { return Vector3f(v.z, v.y, -v.x); };
        const auto unturn = [](const Vector3f& v) { return Vector3f(-v.z, v.y, v.x); };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               ParticleModuleSet& m = s.GetModules();
                               m.shape.SetEnabled(false);
                               m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                               m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, c.gravityModifier);
                               m.velocity.SetEnabled(SqrMagnitude(c.velocity) > 0.0f);
                               m.velocity.inWorldSpace = c.modulesInWorld;
                               m.velocity.x.Reset(MinMaxCurveMode::Constant, c.velocity.x);
                               m.velocity.y.Reset(MinMaxCurveMode::Constant, c.velocity.y);
                               m.velocity.z.Reset(MinMaxCurveMode::Constant, c.velocity.z);
                               m.force.SetEnabled(SqrMagnitude(c.force) > 0.0f);
                               m.force.inWorldSpace = c.modulesInWorld;
                               m.force.x.Reset(MinMaxCurveMode::Constant, c.force.x);
                               m.force.y.Reset(MinMaxCurveMode::Constant, c.force.y);
                               m.force.z.Reset(MinMaxCurveMode::Constant, c.force.z);
                               m.inheritVelocity.SetEnabled(c.inherit != 0.0f);
                               m.inheritVelocity.mode = InheritVelocityMode::BirthVelocity;
                               m.inheritVelocity.curve.Reset(MinMaxCurveMode::Constant, c.inherit);
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(3, 0, 0));
                               const float half = 0.25f * 3.14159265f;
                               t.SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
                           });
            // A first step that emits nothing, so the emitter's velocity is its motion over
            // the second.
            Frame(kStep);
            ASSERT_EQ(0u, system->GetParticleCount());
            Rate(*system, 400);
            Transform& transform = system->GetGameObject().GetComponent<Transform>();
            const Vector3f emitter = Vector3f(3, 0, 0) + c.emitterMotion;
            transform.SetPosition(emitter);
            Frame(kStep);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GE(p.array_size(), 8u);

            const bool inWorld = c.space == world;
            const auto toSimulation = [&](const Vector3f& v)
            { return inWorld == c.modulesInWorld ? v : (inWorld ? turn(v) : unturn(v)); };
            const Vector3f origin = inWorld ? emitter : none;
            const Vector3f emitterVelocity = inWorld ? c.emitterMotion / kStep : none;
            const Vector3f start =
                (inWorld ? turn(Vector3f(0, 0, kSpeed)) : Vector3f(0, 0, kSpeed)) + emitterVelocity * c.inherit;
            const auto expectNear = [](const Vector3f& got, const Vector3f& want, const char* what, size_t i)
            {
                EXPECT_NEAR(got.x, want.x, 1e-4f) << what << " of particle " << i;
                EXPECT_NEAR(got.y, want.y, 1e-4f) << what << " of particle " << i;
                EXPECT_NEAR(got.z, want.z, 1e-4f) << what << " of particle " << i;
            };
            // The world's pull is along its y, which the emitter's turn about y keeps.
            const Vector3f gravity(0.0f, -9.81f * c.gravityModifier, 0.0f);
            float longest = 0.0f;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float tau = p.agePercent[i] * 0.01f * kLifetime;
                longest = std::max(longest, tau);
                const Vector3f velocity = start + (toSimulation(c.force) + gravity) * tau;
                const Vector3f position = origin - emitterVelocity * tau + (velocity + toSimulation(c.velocity)) * tau;
                expectNear(Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]), velocity, "velocity", i);
                expectNear(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]), position, "position", i);
            }
            EXPECT_GT(longest, 0.8f * kStep) << "particles born early in the step";
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // A particle's trail starts where and when the particle was born: back along a moving
    // emitter's path, its time since birth tau before the trail clock, whatever it moved
    // within the rest of the step. The next step adds the point where it then stands. A
    // script's emission is born at once, on the clock, where the emitter stands.
    TEST_F(ParticleSystemFixture, ATrailStartsWhereAndWhenItsParticleWasBorn)
    {
        constexpr float kStep = 0.025f, kLifetime = 5.0f, kSpeed = 2.0f;
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            Vector3f emitterMotion; // world distance the emitter moves over the emitting step
            bool scripted;          // born by a script's Emit instead of the rate
        };
        const ParticleSystemSimulationSpace local = ParticleSystemSimulationSpace::Local;
        const ParticleSystemSimulationSpace world = ParticleSystemSimulationSpace::World;
        const Case cases[] = {
            {"still emitter, local space", local, Vector3f(0, 0, 0), false},
            {"still emitter, world space", world, Vector3f(0, 0, 0), false},
            {"moving emitter, world space", world, Vector3f(0.1f, 0.05f, 0), false},
            {"script emission, world space", world, Vector3f(0, 0, 0), true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               ParticleModuleSet& m = s.GetModules();
                               m.shape.SetEnabled(false);
                               m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                               m.trail.SetEnabled(true);
                               m.trail.minVertexDistance = 0.0f;
                               s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
                           });
            // A first step that emits nothing, so the emitter's velocity is its motion over
            // the second.
            Frame(kStep);
            ASSERT_EQ(0u, system->GetParticleCount());
            const Vector3f emitter = Vector3f(3, 0, 0) + c.emitterMotion;
            system->GetGameObject().GetComponent<Transform>().SetPosition(emitter);
            if (c.scripted)
                system->Emit(3);
            else
            {
                Rate(*system, 400);
                Frame(kStep);
            }
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GE(p.array_size(), c.scripted ? 3u : 8u);
            ASSERT_TRUE(p.usesTrails);
            const float clock = system->GetModules().trail.trailTime;
            const bool inWorld = c.space == world;
            const Vector3f origin = inWorld ? Vector3f(3, 0, 0) + c.emitterMotion : Vector3f(0, 0, 0);
            const Vector3f emitterVelocity = inWorld ? c.emitterMotion / kStep : Vector3f(0, 0, 0);
            const auto expectPoint =
                [](const ParticleTrailPosition& got, const Vector3f& where, float when, const char* which, size_t i)
            {
                EXPECT_NEAR(where.x, got.x, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(where.y, got.y, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(where.z, got.z, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(when, got.time, 1e-5f) << which << " point of particle " << i;
            };
            float longest = 0.0f;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float tau = p.agePercent[i] * 0.01f * kLifetime;
                longest = std::max(longest, tau);
                ASSERT_EQ(1u, p.trails.count[i]) << "particle " << i;
                expectPoint(p.trails.Newest(i), origin - emitterVelocity * tau, clock - tau, "birth", i);
            }
            if (c.scripted)
                EXPECT_LT(longest, 1e-6f);
            else
                EXPECT_GT(longest, 0.8f * kStep) << "particles born early in the step";

            Rate(*system, 0);
            Frame(kStep);
            const float later = system->GetModules().trail.trailTime;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                ASSERT_EQ(2u, p.trails.count[i]) << "particle " << i;
                expectPoint(p.trails.Newest(i), Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]), later,
                            "second", i);
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // The noise field scrolls by its speed once per step of the system, however many
    // particles are born within the steps and live through their ends.
    TEST_F(ParticleSystemFixture, TheNoiseFieldScrollsOncePerStepWhateverIsBorn)
    {
        for (const float rate : {0.0f, 400.0f})
        {
            ParticleSystem* system = MakeSystem("Noisy",
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, rate);
                                                    NoiseModule& noise = s.GetModules().noise;
                                                    noise.SetEnabled(true);
                                                    noise.scrollSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                });
            for (int frame = 0; frame < 4; ++frame)
                Frame(0.025f);
            EXPECT_EQ(rate > 0.0f, system->GetParticleCount() > 0u) << rate;
            EXPECT_NEAR(system->GetModules().noise.scrollOffset, 4 * 0.025f * 2.0f, 1e-5f) << rate;
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // Under a parent scaled by 2, a system of its own scale 1.5 emits on a sphere of radius
    // 1: the scaling mode decides the scales and how far from the emitter the particles
    // land in the world, the same in local and world simulation space.
    TEST_F(ParticleSystemFixture, ScalingModesScaleTheParticlesOrOnlyTheShape)
    {
        struct Case
        {
            ParticleSystemScalingMode mode;
            float particleScale;
            float shapeScale;
            float simulationScale;
            float worldDistance;
        };
        const Case cases[] = {
            {ParticleSystemScalingMode::Hierarchy, 3.0f, 1.0f, 3.0f, 3.0f},
            {ParticleSystemScalingMode::Local, 1.5f, 1.0f, 1.5f, 1.5f},
            {ParticleSystemScalingMode::Shape, 1.0f, 3.0f, 1.0f, 3.0f},
        };
        Transform* parent = Make("scaled parent");
        parent->SetLocalScale(Vector3f(2, 2, 2));
        parent->SetPosition(Vector3f(4, 0, 0));
        for (const ParticleSystemSimulationSpace space :
             {ParticleSystemSimulationSpace::Local, ParticleSystemSimulationSpace::World})
            for (const Case& c : cases)
            {
                const std::string name = "mode " + std::to_string(int(c.mode)) + " space " + std::to_string(int(space));
                ParticleSystem* system = MakeSystem(
                    name.c_str(),
                    [&](ParticleSystem& s)
                    {
                        NoBursts(s);
                        Rate(s, 0);
                        Burst(s, 0.0f, 20);
                        s.GetReadOnlyState().moveWithTransform = int32_t(space);
                        s.GetReadOnlyState().scalingMode = int32_t(c.mode);
                        s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                        ShapeModule& shape = s.GetModules().shape;
                        shape.SetEnabled(true);
                        shape.type = int32_t(ParticleShapeType::Sphere);
                        shape.radius.value = 1.0f;
                        shape.radiusThickness = 0.0f;
                        s.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
                    },
                    parent);
                Frame(0.02f);
                const ParticleSystemState& state = system->GetState();
                EXPECT_NEAR(state.particleScale.x, c.particleScale, 1e-5f) << name;
                EXPECT_NEAR(state.shapeScale.z, c.shapeScale, 1e-5f) << name;
                EXPECT_NEAR(state.simulationMatrix.GetLossyScale().y, c.simulationScale, 1e-5f) << name;
                const ParticleSystemParticles& p = system->GetParticles();
                ASSERT_EQ(p.array_size(), 20u) << name;
                const Vector3f emitter = state.emitterWorldMatrix.GetPosition();
                for (size_t i = 0; i < p.array_size(); ++i)
                {
                    const Vector3f world =
                        state.particleToWorld.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
                    EXPECT_NEAR(Magnitude(world - emitter), c.worldDistance, 1e-4f) << name << " particle " << i;
                }
                system->Stop();
                system->Clear();
            }
    }

    // In custom simulation space the particles live in the custom transform's space: they
    // follow it when it moves and stay put when the emitter does.
    TEST_F(ParticleSystemFixture, CustomSpaceParticlesFollowTheirTransform)
    {
        Transform* custom = Make("custom space");
        custom->SetPosition(Vector3f(10, 0, 0));
        ParticleSystem* system =
            MakeSystem("custom",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 1);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Custom);
                           s.GetReadOnlyState().moveWithCustomTransform = custom;
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
                       });
        Frame(0.02f);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.array_size(), 1u);
        EXPECT_NEAR(p.positionX[0], -7.0f, 1e-4f);
        custom->SetPosition(Vector3f(10, 5, 0));
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-20, 0, 0));
        Frame(0.02f);
        const Vector3f world =
            system->GetState().particleToWorld.MultiplyPoint3(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0]));
        EXPECT_NEAR(world.x, 3.0f, 1e-4f);
        EXPECT_NEAR(world.y, 5.0f, 1e-4f);
        EXPECT_NEAR(world.z, 0.02f, 1e-3f);
    }

    // Reading the transform that places the emitter (its own, a renderer the shape names, a
    // custom space) first completes the job that writes that transform's hierarchy: the
    // emitter takes what the job wrote, and the hierarchy holds no pending job after.
    TEST_F(ParticleSystemFixture, EmitterTransformReadsCompleteTheJobWritingTheirHierarchy)
    {
        RegisterMeshRendererClass();
        enum class Source
        {
            Own,
            ShapeRenderer,
            CustomSpace,
        };
        struct Case
        {
            const char* name;
            Source source;
        };
        const Case cases[] = {
            {"its own transform, at Play", Source::Own},
            {"a renderer the shape names, at the update", Source::ShapeRenderer},
            {"a custom space, at the update", Source::CustomSpace},
        };
        struct Write
        {
            TransformAccess access;
            static void Run(void* data)
            {
                Write& w = *static_cast<Write*>(data);
                w.access.hierarchy->localTRS[w.access.index].t = Vector3f(7, 8, 9);
            }
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* other = Make(("Other" + tag).c_str());
            auto* renderer = static_cast<MeshRenderer*>(
                GameObjectUtility::AddComponent(other->GetGameObject(), TypeOf<MeshRenderer>()));
            ParticleSystem* system = MakeSystem(("Placed" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                                                    ShapeModule& shape = s.GetModules().shape;
                                                    shape.SetEnabled(c.source == Source::ShapeRenderer);
                                                    shape.type = int32_t(ParticleShapeType::MeshRenderer);
                                                    shape.meshRenderer = renderer;
                                                    if (c.source == Source::CustomSpace)
                                                    {
                                                        ro.moveWithTransform =
                                                            int32_t(ParticleSystemSimulationSpace::Custom);
                                                        ro.moveWithCustomTransform = other;
                                                    }
                                                });
            Frame();
            Transform& written = c.source == Source::Own ? system->GetGameObject().GetComponent<Transform>() : *other;
            Write write{written.GetTransformAccessUnsynced()};
            ASSERT_NE(write.access.hierarchy, nullptr);
            // Held in a batch never kicked: the job runs only when a reader completes it.
            BatchedJobs held;
            held.ScheduleJob(write.access.hierarchy->fence, &Write::Run, &write);
            if (c.source == Source::Own)
            {
                system->Stop();
                system->Play(true);
            }
            else
                Frame();
            const ParticleSystemState& state = system->GetState();
            const Vector3f placed = c.source == Source::CustomSpace ? state.particleToWorld.GetPosition()
                                                                    : state.emitterWorldMatrix.GetPosition();
            EXPECT_EQ(placed, Vector3f(7, 8, 9));
            EXPECT_TRUE(write.access.hierarchy->fence.IsNull());
        }
    }

    // A shape that names a renderer moves the emitter with that renderer: in local simulation
    // space the particles follow the renderer's transform, and its whole hierarchy scale
    // applies whatever the scaling mode. A missing renderer leaves the system's own transform
    // (still scaled by the hierarchy); a disabled or other shape ignores the renderers.
    TEST_F(ParticleSystemFixture, AShapeThatNamesARendererMovesTheEmitterWithIt)
    {
        RegisterMeshRendererClass();
        RegisterSkinnedMeshRendererClass();
        RegisterSpriteRendererClass();
        struct Case
        {
            const char* name;
            ParticleShapeType type;
            bool shapeEnabled;
            bool rendererSet;
            bool followsRenderer;
            float particleScale;
        };
        const Case cases[] = {
            {"mesh renderer", ParticleShapeType::MeshRenderer, true, true, true, 2.0f},
            {"skinned mesh renderer", ParticleShapeType::SkinnedMeshRenderer, true, true, true, 2.0f},
            {"sprite renderer", ParticleShapeType::SpriteRenderer, true, true, true, 2.0f},
            {"missing renderer", ParticleShapeType::MeshRenderer, true, false, false, 1.5f},
            {"shape disabled", ParticleShapeType::MeshRenderer, false, true, false, 1.0f},
            {"sphere shape", ParticleShapeType::Sphere, true, true, false, 1.0f},
        };
        for (const Case& c : cases)
        {
            // The renderers sit under a carrier scaled by 2, away from the system.
            const std::string name = c.name;
            Transform* carrier = Make((name + " carrier").c_str());
            carrier->SetPosition(Vector3f(10, 0, 0));
            carrier->SetLocalScale(Vector3f(2, 2, 2));
            Transform* holder = Make((name + " renderers").c_str(), carrier);
            holder->SetLocalPosition(Vector3f(1, 0, 0));
            GameObject& rendererObject = holder->GetGameObject();
            auto* meshRenderer =
                static_cast<MeshRenderer*>(GameObjectUtility::AddComponent(rendererObject, TypeOf<MeshRenderer>()));
            auto* skinnedRenderer = static_cast<SkinnedMeshRenderer*>(
                GameObjectUtility::AddComponent(rendererObject, TypeOf<SkinnedMeshRenderer>()));
            auto* spriteRenderer =
                static_cast<SpriteRenderer*>(GameObjectUtility::AddComponent(rendererObject, TypeOf<SpriteRenderer>()));
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Local);
                               s.GetReadOnlyState().scalingMode = int32_t(ParticleSystemScalingMode::Shape);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                               s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                               ShapeModule& shape = s.GetModules().shape;
                               shape.SetEnabled(c.shapeEnabled);
                               shape.type = int32_t(c.type);
                               shape.radius.value = 0.0f;
                               if (c.rendererSet)
                               {
                                   shape.meshRenderer = meshRenderer;
                                   shape.skinnedMeshRenderer = skinnedRenderer;
                                   shape.spriteRenderer = spriteRenderer;
                               }
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(-5, 0, 0));
                               t.SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
                           });
            Frame(0.02f);
            const ParticleSystemState& state = system->GetState();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(p.array_size(), 1u) << name;
            const Vector3f emitter = c.followsRenderer ? Vector3f(12, 0, 0) : Vector3f(-5, 0, 0);
            EXPECT_NEAR(Magnitude(state.emitterWorldMatrix.GetPosition() - emitter), 0.0f, 1e-4f) << name;
            EXPECT_NEAR(state.particleScale.x, c.particleScale, 1e-5f) << name;
            EXPECT_NEAR(state.simulationMatrix.GetLossyScale().y, c.particleScale, 1e-5f) << name;
            const auto world = [&]
            { return state.particleToWorld.MultiplyPoint3(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0])); };
            const Vector3f before = world();
            // The renderer and the system both move; the particle goes with its emitter,
            // through the refresh pass of the next frame.
            carrier->SetPosition(Vector3f(10, 3, 0));
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-5, 0, 4));
            Frame(0.02f);
            ASSERT_EQ(p.array_size(), 1u) << name;
            const Vector3f moved = world() - before;
            const Vector3f expected = c.followsRenderer ? Vector3f(0, 3, 0) : Vector3f(0, 0, 4);
            EXPECT_NEAR(Magnitude(moved - expected), 0.0f, 1e-4f) << name;
            system->Stop();
            system->Clear();
        }
    }

    // Every particle of a procedural system lies inside the bounds computed from its settings
    // alone, for every shape, turned, moved and scaled, with random speeds and lifetimes and
    // gravity. The start size is small, so the size margin (0.142) hides no shortfall beyond
    // the stepping's own lead over the closed-form fall (0.05 here).
    TEST_F(ParticleSystemFixture, ProceduralBoundsContainEveryParticle)
    {
        const ParticleShapeType shapes[] = {ParticleShapeType::Sphere, ParticleShapeType::Hemisphere,
                                            ParticleShapeType::Cone,   ParticleShapeType::ConeVolume,
                                            ParticleShapeType::Box,    ParticleShapeType::BoxEdge,
                                            ParticleShapeType::Circle, ParticleShapeType::Edge,
                                            ParticleShapeType::Donut,  ParticleShapeType::Rectangle};
        for (const ParticleShapeType type : shapes)
            for (const float randomDirection : {0.0f, 0.4f})
            {
                const std::string name =
                    "shape " + std::to_string(int(type)) + " random direction " + std::to_string(randomDirection);
                ParticleSystem* system =
                    MakeSystem(name.c_str(),
                               [&](ParticleSystem& s)
                               {
                                   NoBursts(s);
                                   Rate(s, 60);
                                   InitialModule& initial = s.GetModules().initial;
                                   initial.startLifetime.Reset(MinMaxCurveMode::TwoConstants, 1.5f);
                                   initial.startLifetime.SetMinScalar(0.5f);
                                   initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 4.0f);
                                   initial.startSpeed.SetMinScalar(-1.0f);
                                   initial.startSize.Reset(MinMaxCurveMode::Constant, 0.2f);
                                   initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.7f);
                                   ShapeModule& shape = s.GetModules().shape;
                                   shape.SetEnabled(true);
                                   shape.type = int32_t(type);
                                   shape.radius.value = 1.5f;
                                   shape.angle = 30.0f;
                                   shape.length = 2.0f;
                                   shape.position = Vector3f(1.0f, -0.5f, 0.25f);
                                   shape.rotation = Vector3f(30.0f, 45.0f, 10.0f);
                                   shape.scale = Vector3f(1.0f, 2.0f, 0.5f);
                                   shape.randomDirectionAmount = randomDirection;
                                   Transform& t = s.GetGameObject().GetComponent<Transform>();
                                   t.SetPosition(Vector3f(3, 1, 0));
                                   t.SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
                               });
                ASSERT_TRUE(system->GetState().proceduralAllowed) << name;
                size_t checked = 0;
                for (int frame = 0; frame < 200; ++frame)
                {
                    Frame(0.01f);
                    const ParticleSystemState& state = system->GetState();
                    const ParticleSystemParticles& p = system->GetParticles();
                    for (size_t i = 0; i < p.array_size(); ++i, ++checked)
                    {
                        const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                        for (int axis = 0; axis < 3; ++axis)
                        {
                            ASSERT_GE(at[axis], state.boundsMin[axis])
                                << name << " frame " << frame << " axis " << axis;
                            ASSERT_LE(at[axis], state.boundsMax[axis])
                                << name << " frame " << frame << " axis " << axis;
                        }
                    }
                }
                EXPECT_GT(checked, 5000u) << name;
                system->Stop();
                system->Clear();
            }
    }

    // The bounds of live particles are their extremes, whatever the count and wherever the
    // extreme particle sits among the blocks the scan goes over and the tail after them.
    TEST_F(ParticleSystemFixture, BoundsAreTheParticlesExtremesAtEveryCountAndPlace)
    {
        ParticleSystem* system = MakeSystem("extremes",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startSize.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                            });
        for (const int count : {1, 3, 4, 5, 7, 8, 9, 12, 13, 17})
            for (int extreme = 0; extreme < count; ++extreme)
            {
                SCOPED_TRACE("count " + std::to_string(count) + " extreme " + std::to_string(extreme));
                system->Clear();
                Vector3f expectedMin(1e9f, 1e9f, 1e9f), expectedMax(-1e9f, -1e9f, -1e9f);
                for (int i = 0; i < count; ++i)
                {
                    ScriptingParticle particle{};
                    particle.position = i == extreme ? Vector3f(5.0f, -5.0f, 2.0f)
                                                     : Vector3f(0.01f * float(i), -0.01f * float(i), 0.0f);
                    particle.startLifetime = particle.remainingLifetime = 10.0f;
                    system->EmitParticleExternal(particle);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        expectedMin[axis] = std::min(expectedMin[axis], particle.position[axis]);
                        expectedMax[axis] = std::max(expectedMax[axis], particle.position[axis]);
                    }
                }
                Frame();
                ASSERT_EQ(system->GetParticleCount(), size_t(count));
                const ParticleSystemState& state = system->GetState();
                for (int axis = 0; axis < 3; ++axis)
                {
                    EXPECT_FLOAT_EQ(state.boundsMin[axis], expectedMin[axis]) << "axis " << axis;
                    EXPECT_FLOAT_EQ(state.boundsMax[axis], expectedMax[axis]) << "axis " << axis;
                }
            }
    }

    // The bounds' fixed points: an empty world-space system is its emitter's point; the
    // procedural box of a straight flight is its length widened by the size margin; a mesh
    // renderer widens the margin by its mesh's reach.
    TEST_F(ParticleSystemFixture, BoundsOfTheTabledCases)
    {
        ParticleSystem* empty =
            MakeSystem("empty",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
                       });
        Frame();
        EXPECT_FALSE(empty->GetState().proceduralAllowed);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(empty->GetState().boundsMin[axis], float(axis + 1) - 0.00001f, 1e-6f);
            EXPECT_NEAR(empty->GetState().boundsMax[axis], float(axis + 1) + 0.00001f, 1e-6f);
        }

        ParticleSystem* straight =
            MakeSystem("straight",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 10);
                           InitialModule& initial = s.GetModules().initial;
                           initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                           initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                           initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                           initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().shape.SetEnabled(false);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
                       });
        Frame();
        const ParticleSystemState& state = straight->GetState();
        ASSERT_TRUE(state.proceduralAllowed);
        EXPECT_NEAR(state.boundsMin.x, -0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMax.y, 0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMin.z, -0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMax.z, 10.71f, 1e-4f);
        Vector3f center, extents;
        straight->GetBoundsCenterExtents(center, extents);
        EXPECT_NEAR(center.x, 5.0f, 1e-5f);
        EXPECT_NEAR(center.z, 5.0f, 1e-4f);
        EXPECT_NEAR(extents.z, 5.71f, 1e-4f);

        // A script's particle breaks procedural mode: the bounds come from the particles.
        ScriptingParticle particle{};
        particle.position = Vector3f(0, 20, 0);
        particle.startSize = Vector3f(3, 3, 3);
        particle.startLifetime = particle.remainingLifetime = 5.0f;
        straight->EmitParticleExternal(particle);
        straight->GetState().renderer.present = true;
        straight->GetState().renderer.renderMode = 4;
        straight->GetState().renderer.meshReach = Vector3f(0.5f, 0.0f, 2.0f);
        Frame();
        // Start size 1 through a mesh reaching 2 on its longest axis (4) outgrows the
        // script's size 3: the margin is 4 x 0.71.
        EXPECT_NEAR(state.boundsMax.y, 20.0f + 4.0f * 0.71f, 1e-4f);
    }

    // The bounds of particles with trails hold each trail's newest point, brought into the
    // system's space when the trail keeps world positions.
    TEST_F(ParticleSystemFixture, TheBoundsHoldTheNewestPointOfEachTrail)
    {
        struct Case
        {
            const char* name;
            bool worldPoints;
            Vector3f point;
            Vector3f max; // before the size margin of 0.71
        };
        const Case cases[] = {
            {"points in the system's space", false, Vector3f(0, 7, 0), Vector3f(0, 7, 0)},
            {"world points of a moved system", true, Vector3f(5, 7, 0), Vector3f(0, 7, 0)},
            {"a point within the particle's margin", false, Vector3f(0, 0.5f, 0), Vector3f(0, 0.5f, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&c](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               ParticleModuleSet& m = s.GetModules();
                               m.initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                               m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                               m.trail.SetEnabled(true);
                               m.trail.mode = TrailMode::PerParticle;
                               m.trail.worldSpace = c.worldPoints;
                               s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
                           });
            ScriptingParticle particle{};
            particle.startSize = Vector3f(1, 1, 1);
            particle.startLifetime = particle.remainingLifetime = 10.0f;
            system->EmitParticleExternal(particle);
            Frame();
            ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            ASSERT_TRUE(p.usesTrails);
            ASSERT_GT(p.trails.count.size(), 0u);
            if (p.trails.IsFull(0))
                p.trails.PopOldest(0);
            p.trails.Append(0, ParticleTrailPosition{c.point.x, c.point.y, c.point.z, 0.0f});
            system->UpdateBounds(Vector3f(0, 0, 0));
            const ParticleSystemState& state = system->GetState();
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(state.boundsMax[axis], c.max[axis] + 0.71f, 1e-4f) << "axis " << axis;
        }
    }

    // Motion of the velocity module the box from the settings leaves out: the speed factor,
    // which scales all of a particle's motion, and an orbit or radial push between two
    // constants one of which is 0. Such a system takes its bounds from its particles, and
    // every particle lies within them.
    TEST_F(ParticleSystemFixture, TheBoundsHoldParticlesTheVelocityModuleMovesBeyondTheSettingsBox)
    {
        struct Case
        {
            const char* name;
            std::function<void(VelocityModule&)> change;
        };
        const auto between = [](MinMaxCurve& c, float lo, float hi)
        {
            c.Reset(MinMaxCurveMode::TwoConstants, hi);
            c.SetMinScalar(lo);
        };
        const Case cases[] = {
            {"constant factor 3", [](VelocityModule& v) { v.speedModifier.Reset(MinMaxCurveMode::Constant, 3.0f); }},
            {"factor along the ramp to 4",
             [](VelocityModule& v) { v.speedModifier.Reset(MinMaxCurveMode::Curve, 4.0f); }},
            {"factor between 0.5 and 2.5", [&](VelocityModule& v) { between(v.speedModifier, 0.5f, 2.5f); }},
            {"orbit about x between -1 and 0 a second", [&](VelocityModule& v) { between(v.orbitalX, -1.0f, 0.0f); }},
            {"radial push between 2 and 0", [&](VelocityModule& v) { between(v.radial, 2.0f, 0.0f); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 20);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 0.1f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    VelocityModule& v = s.GetModules().velocity;
                                                    v.SetEnabled(true);
                                                    v.y.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    c.change(v);
                                                });
            size_t checked = 0;
            for (int frame = 0; frame < 60; ++frame)
            {
                Frame();
                const ParticleSystemState& state = system->GetState();
                const ParticleSystemParticles& p = system->GetParticles();
                for (size_t i = 0; i < p.array_size(); ++i, ++checked)
                {
                    const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        ASSERT_GE(at[axis], state.boundsMin[axis]) << "frame " << frame << " particle " << i;
                        ASSERT_LE(at[axis], state.boundsMax[axis]) << "frame " << frame << " particle " << i;
                    }
                }
            }
            EXPECT_GT(checked, 500u);
        }
    }

    // The procedural box holds where the velocity and force modules carry a particle over its
    // longest life: the velocity's integral over the life, the force's double integral.
    TEST_F(ParticleSystemFixture, ProceduralBoundsHoldTheMotionOfTheVelocityAndForceModules)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> change;
            Vector3f min, max; // before the size margin of 0.71
        };
        const auto velocity = [](ParticleSystem& s, const Vector3f& v, bool world)
        {
            VelocityModule& m = s.GetModules().velocity;
            m.SetEnabled(true);
            m.x.Reset(MinMaxCurveMode::Constant, v.x);
            m.y.Reset(MinMaxCurveMode::Constant, v.y);
            m.z.Reset(MinMaxCurveMode::Constant, v.z);
            m.inWorldSpace = world;
        };
        const Case cases[] = {
            {"no module", [](ParticleSystem&) {}, Vector3f(0, 0, 0), Vector3f(0, 0, 10)},
            {"velocity up 3 for 2 s", [&](ParticleSystem& s) { velocity(s, Vector3f(0, 3, 0), false); },
             Vector3f(0, 0, 0), Vector3f(0, 6, 10)},
            {"velocity back along x", [&](ParticleSystem& s) { velocity(s, Vector3f(-1, 0, 0), false); },
             Vector3f(-2, 0, 0), Vector3f(0, 0, 10)},
            {"a disabled velocity module",
             [&](ParticleSystem& s)
             {
                 velocity(s, Vector3f(0, 3, 0), false);
                 s.GetModules().velocity.SetEnabled(false);
             },
             Vector3f(0, 0, 0), Vector3f(0, 0, 10)},
            {"world velocity up, emitter facing down: back along its z",
             [&](ParticleSystem& s)
             {
                 velocity(s, Vector3f(0, 3, 0), true);
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
             },
             Vector3f(0, 0, -6), Vector3f(0, 0, 10)},
            {"force up 2 for 2 s",
             [](ParticleSystem& s)
             {
                 ForceModule& m = s.GetModules().force;
                 m.SetEnabled(true);
                 m.x.Reset(MinMaxCurveMode::Constant, 0.0f);
                 m.y.Reset(MinMaxCurveMode::Constant, 2.0f);
                 m.z.Reset(MinMaxCurveMode::Constant, 0.0f);
             },
             Vector3f(0, 0, 0), Vector3f(0, 4, 10)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 10);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    c.change(s);
                                                });
            Frame();
            const ParticleSystemState& state = system->GetState();
            ASSERT_TRUE(state.proceduralAllowed);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(state.boundsMin[axis], c.min[axis] - 0.71f, 1e-4f) << "axis " << axis;
                EXPECT_NEAR(state.boundsMax[axis], c.max[axis] + 0.71f, 1e-4f) << "axis " << axis;
            }
        }
    }

    // The size margin holds the largest size a particle can grow to: its start size times the
    // largest factor of the size and size-by-speed curves that apply to each axis, widened as
    // far as its light reaches and as its largest sprite draws.
    TEST_F(ParticleSystemFixture, TheBoundsHoldTheSizeTheSizeCurvesGrowParticlesTo)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleModuleSet&)> change;
            float margin; // before the 0.71 of a quad's half diagonal
        };
        const Case cases[] = {
            {"start size only", [](ParticleModuleSet&) {}, 1.0f},
            {"size over lifetime up to 3",
             [](ParticleModuleSet& m)
             {
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f);
             },
             3.0f},
            {"size curve of a disabled module",
             [](ParticleModuleSet& m) { m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f); }, 1.0f},
            {"size by speed of 2",
             [](ParticleModuleSet& m)
             {
                 m.sizeBySpeed.SetEnabled(true);
                 m.sizeBySpeed.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             2.0f},
            {"both multiply",
             [](ParticleModuleSet& m)
             {
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f);
                 m.sizeBySpeed.SetEnabled(true);
                 m.sizeBySpeed.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             6.0f},
            {"a shrinking curve keeps the start size",
             [](ParticleModuleSet& m)
             {
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
             },
             0.5f},
            {"the y axis of separate 3D sizes",
             [](ParticleModuleSet& m)
             {
                 m.initial.size3D = true;
                 m.initial.startSizeY.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.size.SetEnabled(true);
                 m.size.separateAxes = true;
                 m.size.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.size.y.Reset(MinMaxCurveMode::Curve, 5.0f);
                 m.size.z.Reset(MinMaxCurveMode::Constant, 1.0f);
             },
             5.0f},
            {"lights without a light, range scaled by 3",
             [](ParticleModuleSet& m)
             {
                 m.lights.SetEnabled(true);
                 m.lights.rangeCurve.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             3.0f},
            {"lights reaching less than a particle",
             [](ParticleModuleSet& m)
             {
                 m.lights.SetEnabled(true);
                 m.lights.rangeCurve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             1.0f},
            {"sprites of a list up to 2.5 times the first",
             [](ParticleModuleSet& m)
             {
                 m.uv.mode = SheetMode::SpriteList;
                 m.uv.spriteFrames = {SpriteFrame{}, SpriteFrame{{0, 0}, {1, 1}, {0, 0}, {2.5f, 0.5f}}};
             },
             2.5f},
            {"sprites all smaller than the first",
             [](ParticleModuleSet& m)
             {
                 m.uv.mode = SheetMode::SpriteList;
                 m.uv.spriteFrames = {SpriteFrame{{0, 0}, {1, 1}, {0, 0}, {0.5f, 0.25f}}};
             },
             1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 10);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    m.initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.shape.SetEnabled(false);
                                                    c.change(m);
                                                });
            Frame();
            const ParticleSystemState& state = system->GetState();
            ASSERT_TRUE(state.proceduralAllowed);
            const float t = c.margin * 0.71f;
            EXPECT_NEAR(state.boundsMin.x, -t, 1e-4f);
            EXPECT_NEAR(state.boundsMax.y, t, 1e-4f);
            EXPECT_NEAR(state.boundsMin.z, -t, 1e-4f);
            EXPECT_NEAR(state.boundsMax.z, 10.0f + t, 1e-4f);
        }
    }

    // While its renderer is invisible a culled system leaves the frame's updates; when it is
    // seen again the catch-up mode simulates the time it missed, the pause mode goes on where
    // it stopped, and a system that always simulates never leaves.
    TEST_F(ParticleSystemFixture, CulledSystemsPauseAndCatchUpWhenSeenAgain)
    {
        struct Case
        {
            ParticleSystemCullingMode mode;
            bool leavesUpdates;
            size_t caughtUp;
        };
        const Case cases[] = {
            {ParticleSystemCullingMode::PauseAndCatchup, true, 60},
            {ParticleSystemCullingMode::Pause, true, 0},
            {ParticleSystemCullingMode::AlwaysSimulate, false, 10},
        };
        for (const Case& c : cases)
        {
            const std::string name = "culling mode " + std::to_string(int(c.mode));
            ParticleSystem* system =
                MakeSystem(name.c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 30);
                               s.GetReadOnlyState().cullingMode = int32_t(c.mode);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                           });
            for (int i = 0; i < 10; ++i)
                Frame();
            const size_t seen = system->GetParticleCount();
            ASSERT_NEAR(10.0f, float(seen), 1.0f) << name;
            system->OnBecameInvisibleAt(10.0);
            EXPECT_EQ(c.leavesUpdates, system->GetState().culled) << name;
            EXPECT_EQ(c.leavesUpdates, system->GetActiveIndex() < 0) << name;
            for (int i = 0; i < 10; ++i)
                Frame();
            system->OnBecameVisibleAt(12.0);
            EXPECT_FALSE(system->GetState().culled) << name;
            EXPECT_TRUE(system->IsPlaying()) << name;
            EXPECT_GE(system->GetActiveIndex(), 0) << name;
            EXPECT_NEAR(float(seen + c.caughtUp), float(system->GetParticleCount()), 1.0f) << name;
            system->Stop();
            system->Clear();
        }

        // A non-looping system seen again after its last particle would have died is stopped.
        ParticleSystem* once = MakeSystem("once",
                                          [](ParticleSystem& s)
                                          {
                                              NoBursts(s);
                                              Rate(s, 30);
                                              s.GetReadOnlyState().looping = false;
                                              s.GetReadOnlyState().lengthInSec = 1.0f;
                                              s.GetReadOnlyState().cullingMode =
                                                  int32_t(ParticleSystemCullingMode::PauseAndCatchup);
                                          });
        Frame();
        once->OnBecameInvisibleAt(1.0);
        once->OnBecameVisibleAt(100.0);
        EXPECT_EQ(0u, once->GetParticleCount());
        EXPECT_EQ(ParticleSystemPlayState::Stopped, once->GetState().playState);
    }

    // Culling's reports reach the system through its renderer: a pausing system leaves the
    // frame's updates while its renderer is unseen and is back in them once it is seen; a
    // renderer leaving the scene (disabled) is no cull. (That its bounds follow a paused
    // system back into view, e2e.particles shows.)
    TEST_F(ParticleSystemFixture, TheRenderersCullingReportsPauseTheSystem)
    {
        ParticleSystem* system =
            MakeSystem("culled",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        ASSERT_TRUE(renderer->IsInScene());
        // A camera sees it: an unseen renderer would cull the system at its first update.
        renderer->RendererBecameVisible();
        for (int i = 0; i < 10; ++i)
            Frame();
        const size_t seen = system->GetParticleCount();
        ASSERT_NEAR(10.0f, float(seen), 1.0f);
        renderer->RendererBecameVisible();
        renderer->RendererBecameInvisible();
        EXPECT_TRUE(system->GetState().culled);
        EXPECT_LT(system->GetActiveIndex(), 0);
        for (int i = 0; i < 10; ++i)
            Frame();
        EXPECT_EQ(seen, system->GetParticleCount());
        renderer->RendererBecameVisible();
        EXPECT_FALSE(system->GetState().culled);
        EXPECT_GE(system->GetActiveIndex(), 0);
        Frame();
        EXPECT_GT(system->GetParticleCount(), seen);

        renderer->SetEnabled(false);
        EXPECT_FALSE(renderer->IsInScene());
        EXPECT_FALSE(system->GetState().culled);
        EXPECT_GE(system->GetActiveIndex(), 0);
    }

    // A renderer's report of becoming invisible culls its system only while the world plays.
    TEST_F(ParticleSystemFixture, ARendererBecomingInvisibleCullsOnlyInPlay)
    {
        struct Case
        {
            const char* name;
            bool worldPlays;
            bool culled;
        };
        const Case cases[] = {{"in play", true, true}, {"outside play", false, false}};
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("hidden" + std::to_string(n++)).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 30);
                                                    s.GetReadOnlyState().cullingMode =
                                                        int32_t(ParticleSystemCullingMode::Pause);
                                                });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            renderer->RendererBecameVisible();
            SetIsPlaying(c.worldPlays);
            renderer->RendererBecameInvisible();
            SetIsPlaying(true);
            EXPECT_EQ(c.culled, system->GetState().culled);
            EXPECT_EQ(c.culled, system->GetActiveIndex() < 0);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // After its update a system whose renderer is in the scene but not visible is culled, as
    // if it had just become invisible; a renderer no camera has seen yet is not visible. Seen,
    // the system is back in the updates.
    TEST_F(ParticleSystemFixture, AnUnseenRendererCullsItsSystemAfterTheUpdate)
    {
        struct Case
        {
            const char* name;
            ParticleSystemCullingMode mode;
            bool seen;
            bool rendererEnabled;
            bool worldPlays;
            bool culled;
        };
        const Case cases[] = {
            {"pausing, never seen", ParticleSystemCullingMode::Pause, false, true, true, true},
            {"catching up, never seen", ParticleSystemCullingMode::PauseAndCatchup, false, true, true, true},
            {"pausing, seen", ParticleSystemCullingMode::Pause, true, true, true, false},
            {"always simulating, never seen", ParticleSystemCullingMode::AlwaysSimulate, false, true, true, false},
            {"pausing, its renderer disabled", ParticleSystemCullingMode::Pause, false, false, true, false},
            {"pausing, outside play", ParticleSystemCullingMode::Pause, false, true, false, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("unseen" + std::to_string(n++)).c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 300);
                               s.GetReadOnlyState().cullingMode = int32_t(c.mode);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                           });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            if (c.seen)
                renderer->RendererBecameVisible();
            renderer->SetEnabled(c.rendererEnabled);
            SetIsPlaying(c.worldPlays);
            Frame();
            SetIsPlaying(true);
            const size_t first = system->GetParticleCount();
            EXPECT_GT(first, 0u) << "the update that culls still runs";
            EXPECT_EQ(c.culled, system->GetState().culled);
            EXPECT_EQ(c.culled, system->GetActiveIndex() < 0);
            Frame();
            EXPECT_EQ(c.culled, system->GetParticleCount() == first);
            if (!c.culled)
                continue;
            renderer->RendererBecameVisible();
            EXPECT_FALSE(system->GetState().culled);
            Frame();
            EXPECT_GT(system->GetParticleCount(), first);
            EXPECT_FALSE(system->GetState().culled);
        }
    }

    // Several unseen systems in one frame are all culled by it: each one culled leaves the
    // active list while the frame's completion walks it.
    TEST_F(ParticleSystemFixture, EveryUnseenSystemOfAFrameIsCulledByIt)
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 4; ++i)
        {
            ParticleSystem* system = MakeSystem(("unseen" + std::to_string(i)).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 300);
                                                    s.GetReadOnlyState().cullingMode =
                                                        int32_t(ParticleSystemCullingMode::Pause);
                                                });
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>());
            systems.push_back(system);
        }
        Frame();
        for (size_t i = 0; i < systems.size(); ++i)
        {
            EXPECT_TRUE(systems[i]->GetState().culled) << i;
            EXPECT_LT(systems[i]->GetActiveIndex(), 0) << i;
        }
    }

    // A system that stopped with no particle left takes its renderer out of the renderer
    // scene; the renderer's own enabled flag does not bring it back, playing or a scripted
    // emission does, and a system paused by culling keeps it there to be seen again.
    TEST_F(ParticleSystemFixture, AStoppedEmptySystemHidesItsRendererUntilItPlaysOrEmits)
    {
        ParticleSystem* system =
            MakeSystem("hidden",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Burst(s, 0.0f, 1.0f);
                           s.GetReadOnlyState().looping = false;
                           s.GetReadOnlyState().lengthInSec = 0.1f;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        ASSERT_TRUE(renderer->IsInScene());
        Frame();
        ASSERT_EQ(1u, system->GetParticleCount());
        EXPECT_TRUE(renderer->IsInScene());
        const auto runOut = [&]()
        {
            for (int i = 0; i < 10 && system->GetActiveIndex() >= 0; ++i)
                Frame();
        };
        runOut();
        ASSERT_EQ(0u, system->GetParticleCount());
        ASSERT_LT(system->GetActiveIndex(), 0);
        EXPECT_FALSE(renderer->IsInScene());
        EXPECT_TRUE(renderer->GetEnabled());
        renderer->SetEnabled(false);
        renderer->SetEnabled(true);
        EXPECT_FALSE(renderer->IsInScene()) << "enabling the renderer shows nothing the system hid";

        system->Play(true);
        EXPECT_TRUE(renderer->IsInScene()) << "playing shows it";
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        runOut();
        EXPECT_FALSE(renderer->IsInScene());
        system->Emit(1);
        EXPECT_TRUE(renderer->IsInScene()) << "a scripted emission shows it";
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        EXPECT_EQ(1u, system->GetParticleCount());

        // Culling's pause takes the system out of the updates with its particles: the renderer
        // stays, to be seen again.
        system->GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause);
        renderer->RendererBecameVisible();
        renderer->RendererBecameInvisible();
        ASSERT_LT(system->GetActiveIndex(), 0);
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // The automatic culling mode pauses only what the settings alone describe and loops.
    TEST_F(ParticleSystemFixture, AutomaticCullingPausesOnlyLoopingProceduralSystems)
    {
        ParticleSystem* plain = MakeSystem("procedural");
        EXPECT_EQ(ParticleSystemCullingMode::Pause, plain->GetEffectiveCullingMode());
        plain->GetReadOnlyState().looping = false;
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, plain->GetEffectiveCullingMode());
        plain->GetReadOnlyState().looping = true;
        plain->Emit(1);
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, plain->GetEffectiveCullingMode()) << "scripted emission";
        ParticleSystem* world =
            MakeSystem("world", [](ParticleSystem& s)
                       { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); });
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, world->GetEffectiveCullingMode());
        world->GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::PauseAndCatchup);
        EXPECT_EQ(ParticleSystemCullingMode::PauseAndCatchup, world->GetEffectiveCullingMode());
    }

    // Animated module properties: each write applies its field's rule, reads give the stored
    // value, and a name no module declares does not bind but keeps its hash.
    TEST_F(ParticleSystemFixture, AnimatedPropertiesWriteThroughTheirRules)
    {
        ParticleSystem* system = MakeSystem("animated");
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        BoundCurve bound;
        bound.targetObject = system;
        const auto bind = [&](const char* name)
        {
            GenericBinding generic;
            EXPECT_TRUE(binding.GenerateBinding(name, false, generic)) << name;
            EXPECT_NE(nullptr, binding.BindValue(*system, generic, bound)) << name;
        };
        struct Case
        {
            const char* name;
            float written;
            float read;
        };
        const Case cases[] = {
            {"EmissionModule.enabled", 0.0005f, 0.0f},
            {"EmissionModule.enabled", -0.002f, 1.0f},
            {"EmissionModule.rateOverTime.scalar", -3.0f, 0.0f},
            {"EmissionModule.m_Bursts.Array.data[3].cycleCount", 2.9f, 2.0f},
            {"EmissionModule.m_Bursts.Array.data[3].cycleCount", -1.5f, 0.0f},
            {"EmissionModule.m_Bursts.Array.data[7].probability", 3.0f, 1.0f},
            {"EmissionModule.m_BurstCount", 12.0f, 8.0f},
            {"ShapeModule.angle", 120.0f, 90.0f},
            {"ShapeModule.arc.value", 400.0f, 360.0f},
            {"ShapeModule.radius.value", -1.0f, 0.0001f},
            {"ShapeModule.m_Scale.y", -2.5f, -2.5f},
            {"InitialModule.startLifetime.scalar", 0.0f, 0.0001f},
            {"InitialModule.startSize.minScalar", -4.0f, 0.0f},
            {"InitialModule.startColor.maxColor.g", 7.0f, 7.0f},
            {"simulationSpeed", 500.0f, 100.0f},
            {"looping", 0.0f, 0.0f},
            {"startDelay", 1.5f, 1.5f},
            {"SizeModule.enabled", 1.0f, 1.0f},
            {"SizeModule.y.scalar", -2.0f, -2.0f},
            {"SizeBySpeedModule.range.x", -3.0f, 0.0f},
            {"RotationModule.curve.minScalar", 4.0f, 4.0f},
            {"RotationBySpeedModule.range.y", 6.0f, 6.0f},
            {"ColorModule.gradient.maxColor.b", 0.25f, 0.25f},
            {"ColorBySpeedModule.range.y", -1.0f, 0.0f},
            {"VelocityModule.orbitalOffsetZ.scalar", 3.0f, 3.0f},
            {"VelocityModule.speedModifier.minScalar", 0.5f, 0.5f},
            {"ForceModule.randomizePerFrame", 1.0f, 1.0f},
            {"ForceModule.z.scalar", -9.0f, -9.0f},
            {"ClampVelocityModule.magnitude.scalar", -1.0f, 0.0f},
            {"ClampVelocityModule.dampen", 2.0f, 1.0f},
            {"ClampVelocityModule.drag.scalar", 3e5f, 100000.0f},
            {"InheritVelocityModule.m_Curve.minScalar", -2e5f, -100000.0f},
            {"CustomDataModule.vector1_3.scalar", 7.0f, 7.0f},
            {"CustomDataModule.color0.maxColor.a", 0.5f, 0.5f},
            {"CollisionModule.m_Bounce.scalar", 3.0f, 2.0f},
            {"CollisionModule.radiusScale", 0.0f, 0.0001f},
            {"CollisionModule.collidesWithDynamic", 0.0f, 0.0f},
            {"NoiseModule.enabled", 1.0f, 1.0f},
            {"NoiseModule.frequency", 0.0f, 0.0001f},
            {"NoiseModule.octaveScale", 9.0f, 4.0f},
            {"NoiseModule.octaveMultiplier", -1.0f, 0.0f},
            {"NoiseModule.damping", 0.0f, 0.0f},
            {"NoiseModule.damping", 0.0005f, 1.0f},
            {"NoiseModule.sizeAmount.minScalar", 2.0f, 2.0f},
            {"NoiseModule.remapZ.scalar", -3.0f, -3.0f},
            {"ExternalForcesModule.multiplierCurve.minScalar", -2.0f, 0.0f},
            {"TriggerModule.radiusScale", -1.0f, 0.0001f},
            {"UVModule.frameOverTime.scalar", 1.5f, 0.9999f},
            {"UVModule.startFrame.minScalar", -1.0f, 0.0f},
            {"UVModule.fps", 0.0f, 0.0001f},
            {"UVModule.speedRange.x", -1.0f, 0.0f},
            {"TrailModule.ratio", 1.5f, 1.0f},
            {"TrailModule.lifetime.scalar", 2.0f, 1.0f},
            {"TrailModule.minVertexDistance", -1.0f, 0.0f},
            {"TrailModule.inheritParticleColor", 0.0005f, 0.0f},
            {"TrailModule.colorOverTrail.minColor.g", 0.25f, 0.25f},
            {"TrailModule.widthOverTrail.minScalar", -2.0f, 0.0f},
            {"TrailModule.shadowBias", 3.0f, 3.0f},
            {"LightsModule.ratio", 1.5f, 1.0f},
            {"LightsModule.alphaAffectsIntensity", 0.0f, 0.0f},
            {"LightsModule.rangeCurve.minScalar", -1.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            bind(c.name);
            binding.SetFloatValue(bound, c.written);
            EXPECT_EQ(c.read, binding.GetFloatValue(bound)) << c.name << " = " << c.written;
        }
        EXPECT_TRUE(system->GetModules().emission.GetEnabled());
        EXPECT_EQ(8, system->GetModules().emission.GetData().m_BurstCount);
        EXPECT_EQ(1.5f, system->GetState().startDelay);

        // One box component written: every component comes back into [0, 1].
        system->GetModules().shape.boxThickness = Vector3f(-1.0f, 0.5f, 3.0f);
        bind("ShapeModule.boxThickness.y");
        binding.SetFloatValue(bound, 2.0f);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 1.0f), system->GetModules().shape.boxThickness);

        GenericBinding unknown;
        EXPECT_FALSE(binding.GenerateBinding("NoSuchModule.enabled", false, unknown));
        EXPECT_EQ(CRC32::Compute("NoSuchModule.enabled", 20), unknown.attribute);
        const ParticlePropertyEntry* enabled = binding.Find(CRC32::Compute("EmissionModule.enabled", 22));
        ASSERT_NE(nullptr, enabled);
        EXPECT_TRUE(enabled->isBool);
        EXPECT_EQ(0, enabled->index);
        EXPECT_EQ(-2.0f, system->GetModules().size.y.GetScalar());
        EXPECT_TRUE(system->GetModules().force.randomizePerFrame);
        // Every name of the tables is reachable: no two share a hash. Emission, initial and
        // shape (30 + 54 + 37), size and size by speed (7 + 9), rotation and rotation by
        // speed (7 + 9), colour and colour by speed (9 + 11), velocity, force and limit
        // velocity (23 + 8 + 12), inherit velocity (3), custom data (33), collision (12),
        // noise (25), external forces (3), trigger (2), texture sheet (8), trail (28), lights (10).
        EXPECT_EQ(340u, binding.GetEntries().size());
        for (size_t i = 1; i < binding.GetEntries().size(); ++i)
            EXPECT_NE(binding.GetEntries()[i - 1].hash, binding.GetEntries()[i].hash);

        // The animation module takes it as custom binding 27 when it runs.
        RegisterParticleSystemAnimationBinding();
        const bool running = GetIAnimation() != nullptr;
        if (!running)
            RavelonAnimation::Publish();
        ASSERT_NE(nullptr, GenericAnimationBindingCache::Get());
        EXPECT_EQ(&GetParticleSystemPropertyBinding(),
                  GenericAnimationBindingCache::Get()->GetCustomBinding(kParticleSystemBindingNumber));
        if (!running)
            RavelonAnimation::Withdraw();
    }

    // A clip animating a size factor and an emission rate: each frame the clip's values go
    // through the particle binding, and the system emits and sizes by them.
    TEST_F(ParticleSystemFixture, AClipAnimatesSizeAndEmissionRateThroughTheBinding)
    {
        ParticleSystem* system =
            MakeSystem("clip",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                           s.GetModules().size.enabled = true;
                           s.GetModules().size.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                       });
        // The clip: rate 0 -> 60 a second and size factor 1 -> 3 over one second, linear.
        AnimationCurve rate, size;
        for (AnimationCurve* c : {&rate, &size})
        {
            const float from = c == &rate ? 0.0f : 1.0f, to = c == &rate ? 60.0f : 3.0f;
            KeyframeTpl<float> a(0.0f, from), b(1.0f, to);
            a.inSlope = a.outSlope = b.inSlope = b.outSlope = to - from;
            c->AddKey(a);
            c->AddKey(b);
        }
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        BoundCurve rateBound, sizeBound;
        for (auto [name, bound] : {std::pair{"EmissionModule.rateOverTime.scalar", &rateBound},
                                   std::pair{"SizeModule.curve.scalar", &sizeBound}})
        {
            GenericBinding generic;
            ASSERT_TRUE(binding.GenerateBinding(name, false, generic)) << name;
            bound->targetObject = system;
            ASSERT_NE(nullptr, binding.BindValue(*system, generic, *bound)) << name;
        }
        const float dt = 0.1f;
        struct Row
        {
            int frame;
            float rate, size;
        } table[] = {{1, 6, 1.2f}, {3, 18, 1.6f}, {5, 30, 2.0f}, {8, 48, 2.6f}, {10, 60, 3.0f}};
        size_t row = 0;
        for (int frame = 1; frame <= 10; ++frame)
        {
            const float t = frame * dt;
            binding.SetFloatValue(rateBound, rate.Evaluate(t));
            binding.SetFloatValue(sizeBound, size.Evaluate(t));
            Frame(dt);
            if (row < std::size(table) && table[row].frame == frame)
            {
                EXPECT_NEAR(system->GetModules().emission.GetData().rateOverTime.GetScalar(), table[row].rate, 1e-3f);
                EXPECT_NEAR(binding.GetFloatValue(sizeBound), table[row].size, 1e-4f);
                const ParticleSystemParticles& p = system->GetParticles();
                for (size_t i = 0; i < p.array_size(); ++i)
                    EXPECT_NEAR(p.sizeX[i], table[row].size, 1e-4f) << "frame " << frame;
                ++row;
            }
        }
        // Emitted over the frames at the clip's rates: 0.1 s × (6 + 12 + ... + 60) = 33, the
        // last one possibly still in the accumulator's fraction.
        EXPECT_NEAR(double(system->GetParticleCount()), 33.0, 1.0);
    }

    // A hundred systems update in jobs on four workers while a clip writes their module
    // properties between the frame steps: each write waits for its system's job (the thread
    // sanitizer runs this).
    TEST_F(ParticleSystemFixture, ClipWritesWaitForTheSystemsJobs)
    {
        TestWorkers workers(4);
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 100; ++i)
            systems.push_back(MakeSystem(("many" + std::to_string(i)).c_str(),
                                         [](ParticleSystem& s)
                                         {
                                             Rate(s, 200);
                                             ParticleModuleSet& m = s.GetModules();
                                             m.size.enabled = m.rotation.enabled = m.color.enabled = true;
                                             m.velocity.enabled = m.force.enabled = m.clampVelocity.enabled = true;
                                             m.sizeBySpeed.enabled = m.rotationBySpeed.enabled = true;
                                             m.colorBySpeed.enabled = m.noise.enabled = true;
                                             m.noise.sizeAmount.Reset(MinMaxCurveMode::Constant, 1.0f);
                                         }));
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        // The main settings first: the job steps with them too.
        const char* const names[] = {"looping",
                                     "simulationSpeed",
                                     "startDelay",
                                     "SizeModule.curve.scalar",
                                     "VelocityModule.x.scalar",
                                     "ForceModule.y.scalar",
                                     "ClampVelocityModule.dampen",
                                     "RotationModule.curve.scalar",
                                     "ColorModule.gradient.maxColor.r",
                                     "SizeBySpeedModule.range.y",
                                     "VelocityModule.orbitalY.scalar",
                                     "NoiseModule.strength.scalar",
                                     "NoiseModule.frequency",
                                     "UVModule.fps",
                                     "TrailModule.widthOverTrail.scalar",
                                     "LightsModule.rangeCurve.scalar"};
        std::vector<BoundCurve> bounds;
        for (ParticleSystem* system : systems)
            for (const char* name : names)
            {
                GenericBinding generic;
                binding.GenerateBinding(name, false, generic);
                BoundCurve bound;
                bound.targetObject = system;
                ASSERT_NE(nullptr, binding.BindValue(*system, generic, bound)) << name;
                bounds.push_back(bound);
            }
        for (int frame = 0; frame < 6; ++frame)
        {
            ParticleSystem::ScheduleUpdates(kFrame, kFrame);
            // The jobs run now; the writes come while they may still be running.
            for (const BoundCurve& bound : bounds)
                binding.SetFloatValue(bound, 0.5f + 0.1f * float(frame));
            ParticleSystem::EndUpdateAll();
        }
        for (ParticleSystem* system : systems)
        {
            EXPECT_GT(system->GetParticleCount(), 0u);
            EXPECT_NEAR(system->GetModules().size.curve.GetScalar(), 1.0f, 1e-6f);
        }
    }

    // Emission with overrides: set fields replace the system's start values; a set position
    // skips the shape unless the shape is asked for; a set velocity skips the start speed.
    TEST_F(ParticleSystemFixture, EmitParamsOverrideOnlyWhatTheySet)
    {
        ParticleSystem* system = MakeSystem("overrides",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                ShapeModule& shape = s.GetModules().shape;
                                                shape.SetEnabled(true);
                                                shape.type = int32_t(ParticleShapeType::Sphere);
                                                shape.radius.value = 1.0f;
                                                shape.radiusThickness = 0.0f;
                                            });
        struct Case
        {
            const char* name;
            bool positionSet, applyShape, velocitySet;
            float distanceFromGiven;
            float speed;
        };
        const Case cases[] = {
            {"position", true, false, false, 0.0f, 5.0f},
            {"position through the shape", true, true, false, 1.0f, 5.0f},
            {"velocity", false, false, true, -1.0f, 2.0f},
        };
        for (const Case& c : cases)
        {
            system->Clear();
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(10, 0, 0);
            params.particle.velocity = Vector3f(0, 2, 0);
            params.particle.startLifetime = 2.0f;
            params.particle.remainingLifetime = 5.0f;
            params.particle.startColor = 0x11223344u;
            params.positionSet = c.positionSet;
            params.applyShapeToPosition = c.applyShape;
            params.velocitySet = c.velocitySet;
            params.startLifetimeSet = true;
            params.startColorSet = true;
            system->EmitParticlesExternal(params, 3);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(3u, p.array_size()) << c.name;
            for (size_t i = 0; i < 3; ++i)
            {
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                const Vector3f v(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
                if (c.distanceFromGiven >= 0.0f)
                    EXPECT_NEAR(c.distanceFromGiven, Magnitude(at - Vector3f(10, 0, 0)), 1e-4f) << c.name;
                else
                    EXPECT_NEAR(1.0f, Magnitude(at), 1e-4f) << c.name << ": the shape places an unset position";
                EXPECT_NEAR(c.speed, Magnitude(v), 1e-4f) << c.name;
                EXPECT_EQ(0x11223344u, p.color[i]) << c.name;
                // The remaining 5 s is limited to the start lifetime of 2 s: a new particle.
                EXPECT_EQ(0.5f, p.invStartLifetime[i]) << c.name;
                EXPECT_EQ(0.0f, p.agePercent[i]) << c.name;
            }
        }

        // Nothing for no count, or for a particle without life (a set start lifetime is the
        // remaining one too).
        system->Clear();
        ScriptingEmitParams dead{};
        dead.startLifetimeSet = true;
        dead.particle.startLifetime = 0.0f;
        dead.particle.remainingLifetime = 2.0f;
        system->EmitParticlesExternal(dead, 4);
        system->EmitParticlesExternal(ScriptingEmitParams{}, 0);
        EXPECT_EQ(0u, system->GetParticleCount());
    }

    // A script call's records sit on the stack up to 15 groups of four and come from the heap
    // above that: on either side every particle takes what was given and the settings' start
    // values for the rest.
    TEST_F(ParticleSystemFixture, ScriptRecordsFillEveryParticleOnEitherSideOfTheLocalBuffer)
    {
        ParticleSystem* system = MakeSystem("records",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetModules().shape.SetEnabled(false);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.maxNumParticles = 1000;
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 4.0f);
                                                initial.startSize.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
                                                initial.startSize.SetMinScalar(0.5f);
                                            });
        for (const int count : {1, 59, 60, 61, 64, 65, 250})
        {
            SCOPED_TRACE(count);
            system->Clear();
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(3, 0, 0);
            params.particle.startColor = 0x11223344u;
            params.positionSet = true;
            params.startColorSet = true;
            system->EmitParticlesExternal(params, count);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(size_t(count), p.array_size());
            std::set<uint32_t> seeds;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                EXPECT_EQ(3.0f, p.positionX[i]) << i;
                EXPECT_EQ(0x11223344u, p.color[i]) << i;
                EXPECT_EQ(0.25f, p.invStartLifetime[i]) << i;
                EXPECT_EQ(0.0f, p.agePercent[i]) << i;
                EXPECT_GE(p.startSizeX[i], 0.5f) << i;
                EXPECT_LE(p.startSizeX[i], 1.0f) << i;
                seeds.insert(p.randomSeed[i]);
            }
            // Each record drew a seed of its own.
            EXPECT_EQ(size_t(count), seeds.size());
        }
    }

    // The shape places a script's particles with its own generator, seeded from the system's
    // seed at each restart: each call's particles go somewhere new, and a restart with the
    // same seed places them again where it did.
    TEST_F(ParticleSystemFixture, TheShapePlacesEachScriptCallsParticlesAfreshAndRepeatsAfterARestart)
    {
        ParticleSystem* system = MakeSystem("placed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                ShapeModule& shape = s.GetModules().shape;
                                                shape.SetEnabled(true);
                                                shape.type = int32_t(ParticleShapeType::Sphere);
                                                shape.radius.value = 1.0f;
                                                shape.radiusThickness = 0.0f;
                                            });
        const auto emitTwice = [&]
        {
            std::vector<Vector3f> at;
            for (int call = 0; call < 2; ++call)
            {
                ScriptingEmitParams params{};
                params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
                params.startLifetimeSet = true;
                system->EmitParticlesExternal(params, 1);
            }
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
                at.emplace_back(p.positionX[i], p.positionY[i], p.positionZ[i]);
            return at;
        };
        const std::vector<Vector3f> first = emitTwice();
        ASSERT_EQ(2u, first.size());
        for (const Vector3f& v : first)
            EXPECT_NEAR(1.0f, Magnitude(v), 1e-4f);
        EXPECT_GT(Magnitude(first[0] - first[1]), 1e-3f) << "two calls put their particle in one place";

        system->Stop();
        system->Clear();
        system->Play(true);
        const std::vector<Vector3f> again = emitTwice();
        ASSERT_EQ(2u, again.size());
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(0.0f, Magnitude(first[i] - again[i])) << i;
    }

    // Particles a script emits inherit the emitter's velocity as those born by time do, on top
    // of the velocity the script gave, in the space they live in; a system simulating locally
    // carries its particles along.
    TEST_F(ParticleSystemFixture, ScriptEmittedParticlesInheritTheEmitterVelocity)
    {
        // Turned a quarter about x: the world's y is its -z.
        Transform* custom = Make("turned space");
        custom->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            bool inherit;
            Vector3f velocity;
        };
        const Case cases[] = {
            {"world space", ParticleSystemSimulationSpace::World, true, Vector3f(0, 3, 1)},
            {"local space", ParticleSystemSimulationSpace::Local, true, Vector3f(0, 0, 1)},
            {"no inheritance", ParticleSystemSimulationSpace::World, false, Vector3f(0, 0, 1)},
            {"a turned custom space", ParticleSystemSimulationSpace::Custom, true, Vector3f(0, 0, -2)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                                                    s.GetReadOnlyState().moveWithCustomTransform = custom;
                                                    InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                    inherit.SetEnabled(c.inherit);
                                                    inherit.mode = InheritVelocityMode::BirthVelocity;
                                                    inherit.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                });
            Frame();
            system->GetState().emitterVelocity = Vector3f(0, 3, 0);
            ScriptingEmitParams params{};
            params.particle.velocity = Vector3f(0, 0, 1);
            params.velocitySet = true;
            params.positionSet = true;
            system->EmitParticlesExternal(params, 2);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(2u, p.array_size());
            for (size_t i = 0; i < 2; ++i)
                EXPECT_LT(Magnitude(c.velocity - Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])), 1e-5f) << i;
        }
    }

    // A script's emission finishes its particles as the system's own emission does: the
    // lights choose among them, the size curves size them, a ring buffer keeps its limit,
    // and a system that was not playing has bounds holding them at once. Slots that other
    // particles left come without their trail history and custom data.
    TEST_F(ParticleSystemFixture, ScriptEmissionFinishesItsParticlesAsTheSystemsOwnDoes)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            // Run on the played system before the emission.
            std::function<void(ParticleSystem&)> before;
            std::function<void(const ParticleSystem&)> check;
        };
        const auto emitAtTen = [](ParticleSystem& s, int count)
        {
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(10, 0, 0);
            params.positionSet = true;
            s.EmitParticlesExternal(params, count);
        };
        const auto none = [](ParticleSystem&) {};
        const Case cases[] = {
            {"lit",
             [](ParticleSystem& s)
             {
                 LightsModule& lights = s.GetModules().lights;
                 lights.SetEnabled(true);
                 lights.ratio = 1.0f;
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesLightBits);
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(1, p.lightBits[i]) << i;
             }},
            {"sized by a curve",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                 SizeModule& size = s.GetModules().size;
                 size.SetEnabled(true);
                 size.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesCurrentSize);
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(1.0f, p.sizeX[i]) << i;
             }},
            {"a pausing ring buffer of 2",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.maxNumParticles = 2;
                 s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::PauseUntilReplaced);
             },
             none, [](const ParticleSystem& s) { EXPECT_EQ(2u, s.GetParticleCount()); }},
            {"stopped",
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
                 Frame();
             },
             [](const ParticleSystem& s)
             {
                 EXPECT_LE(s.GetState().boundsMin.x, 10.0f);
                 EXPECT_GE(s.GetState().boundsMax.x, 10.0f);
             }},
            // What the params leave unset takes the settings' start values as a script's
            // defaults: no rotation direction, and the emitter's heading as it is scaled.
            {"every start rotation reversed",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.startRotation.Reset(MinMaxCurveMode::Constant, 0.3f);
                 s.GetModules().initial.randomizeRotationDirection = 1.0f;
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(0.3f, p.rotationZ[i]) << i;
             }},
            {"a scaled emitter in world space",
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                 s.GetModules().shape.SetEnabled(false);
                 s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                 s.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(Vector3f(0, 0, 2), Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])) << i;
             }},
            {"in slots a trailed particle with custom data left",
             [](ParticleSystem& s)
             {
                 s.GetModules().trail.SetEnabled(true);
                 s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                 CustomDataModule& custom = s.GetModules().customData;
                 custom.SetEnabled(true);
                 custom.mode[0] = CustomDataMode::Vector;
                 custom.vectors[0][0].Reset(MinMaxCurveMode::Constant, 7.0f);
             },
             [emitAtTen](ParticleSystem& s)
             {
                 emitAtTen(s, 3);
                 Frame();
                 Frame();
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesTrails && p.usesCustomData1);
                 ASSERT_GT(p.trails.count[0], 0u);
                 ASSERT_EQ(7.0f, p.customData1[0][0]);
                 s.Clear();
             },
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                 {
                     EXPECT_EQ(0u, p.trails.count[i]) << i;
                     EXPECT_EQ(0.0f, p.customData1[0][i]) << i;
                 }
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Finished" + std::to_string(n++)).c_str(),
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    c.setUp(s);
                                                });
            c.before(*system);
            emitAtTen(*system, 3);
            ASSERT_GT(system->GetParticleCount(), 0u);
            c.check(*system);
        }
    }

    // A script's one particle: it is born with the emitter's velocity in world space as the
    // velocity an inheritance curve scales, sized by the size curves, kept within a ring
    // buffer's limit and held by the bounds of a system that was not playing. Given without
    // life left it is not emitted, yet procedural mode ends and the bounds leave room for
    // its size.
    TEST_F(ParticleSystemFixture, AScriptsOneParticleStartsAsTheSystemsOwnDo)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            std::function<void(ParticleSystem&)> before;
            float remainingLifetime;
            int emissions;
            std::function<void(const ParticleSystem&)> check;
        };
        const auto inheriting = [](ParticleSystemSimulationSpace space)
        {
            return [space](ParticleSystem& s)
            {
                s.GetReadOnlyState().moveWithTransform = int32_t(space);
                InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                inherit.SetEnabled(true);
                inherit.mode = InheritVelocityMode::BirthVelocity;
                inherit.curve.Reset(MinMaxCurveMode::Curve, 1.0f);
            };
        };
        const auto moving = [](ParticleSystem& s)
        {
            Frame();
            s.GetState().emitterVelocity = Vector3f(0, 3, 0);
        };
        const auto none = [](ParticleSystem&) {};
        const auto bornWith = [](Vector3f velocity)
        {
            return [velocity](const ParticleSystem& s)
            {
                const ParticleSystemParticles& p = s.GetParticles();
                ASSERT_EQ(1u, p.array_size());
                ASSERT_TRUE(p.usesEmitterVelocityAtBirth);
                EXPECT_EQ(velocity, Vector3f(p.emitterVelocityAtBirth[0][0], p.emitterVelocityAtBirth[1][0],
                                             p.emitterVelocityAtBirth[2][0]));
            };
        };
        const Case cases[] = {
            {"in world space", inheriting(ParticleSystemSimulationSpace::World), moving, 5.0f, 1,
             bornWith(Vector3f(0, 3, 0))},
            {"in local space", inheriting(ParticleSystemSimulationSpace::Local), moving, 5.0f, 1,
             bornWith(Vector3f(0, 0, 0))},
            {"sized by a curve",
             [](ParticleSystem& s)
             {
                 SizeModule& size = s.GetModules().size;
                 size.SetEnabled(true);
                 size.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             none, 5.0f, 1,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_EQ(1u, p.array_size());
                 EXPECT_EQ(3.0f, p.sizeX[0]);
             }},
            {"two into a pausing ring buffer of 1",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.maxNumParticles = 1;
                 s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::PauseUntilReplaced);
             },
             none, 5.0f, 2, [](const ParticleSystem& s) { EXPECT_EQ(1u, s.GetParticleCount()); }},
            {"stopped",
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
                 Frame();
             },
             5.0f, 1,
             [](const ParticleSystem& s)
             {
                 EXPECT_LE(s.GetState().boundsMin.x, 10.0f);
                 EXPECT_GE(s.GetState().boundsMax.x, 10.0f);
             }},
            {"without life left", none, [](ParticleSystem& s) { s.GetState().proceduralBroken = false; }, 0.0f, 1,
             [](const ParticleSystem& s)
             {
                 EXPECT_EQ(0u, s.GetParticleCount());
                 EXPECT_TRUE(s.GetState().proceduralBroken);
                 EXPECT_EQ(8.0f, s.GetState().maxExternalSize);
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Given" + std::to_string(n++)).c_str(),
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    c.setUp(s);
                                                });
            c.before(*system);
            ScriptingParticle particle = {};
            particle.position = Vector3f(10, 0, 0);
            particle.startSize = Vector3f(6, 7, 8);
            particle.startLifetime = 5.0f;
            particle.remainingLifetime = c.remainingLifetime;
            for (int k = 0; k < c.emissions; ++k)
                system->EmitParticleExternal(particle);
            c.check(*system);
        }
    }

    // Emit gives the particles its system's own start, born now where the emitter is now; the
    // system's rate keeps its remainder, its transform stays that of its last update (the next
    // takes the new one), and a ring buffer keeps its limit, firing the death sub-emitters of
    // the particles a pausing one overwrites.
    TEST_F(ParticleSystemFixture, EmitLeavesTheSystemsRateTransformAndLimitTheirOwn)
    {
        // A rate of 15 a second emits one particle every other frame: emitting one more each
        // frame leaves its count as it is.
        const auto rated = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 15);
        };
        ParticleSystem* alone = MakeSystem("RatedAlone", rated);
        ParticleSystem* given = MakeSystem("RatedGiven", rated);
        for (int frame = 0; frame < 10; ++frame)
        {
            Frame();
            given->Emit(1);
        }
        ASSERT_GT(alone->GetParticleCount(), 0u);
        EXPECT_EQ(alone->GetParticleCount() + 10, given->GetParticleCount());

        // Moved since its last update.
        ParticleSystem* moved = MakeSystem("MovedEmitter",
                                           [](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 0);
                                               s.GetModules().shape.SetEnabled(false);
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetReadOnlyState().moveWithTransform =
                                                   int32_t(ParticleSystemSimulationSpace::World);
                                           });
        Frame();
        moved->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
        moved->Emit(1);
        ASSERT_EQ(1u, moved->GetParticleCount());
        EXPECT_EQ(5.0f, moved->GetParticles().positionX[0]);
        EXPECT_EQ(0.0f, moved->GetState().simulationMatrix.GetPosition().x);
        EXPECT_EQ(0.0f, moved->GetState().emitterWorldMatrix.GetPosition().x);
        Frame();
        EXPECT_EQ(5.0f, moved->GetState().simulationMatrix.GetPosition().x);
        EXPECT_EQ(5.0f, moved->GetParticles().positionX[0]);

        struct Case
        {
            const char* name;
            ParticleRingBufferMode ring;
            size_t count;
            size_t deaths;
        };
        const Case cases[] = {
            {"no ring buffer", ParticleRingBufferMode::Disabled, 2, 0},
            {"pausing", ParticleRingBufferMode::PauseUntilReplaced, 2, 2},
            // The replaced particles sit past the limit, where they age and die.
            {"looping", ParticleRingBufferMode::LoopUntilReplaced, 4, 0},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub = MakeSystem(("Overwritten" + tag).c_str(),
                                             [](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 0);
                                                 Burst(s, 0.0f, 1);
                                                 s.GetReadOnlyState().looping = false;
                                             });
            ParticleSystem* ringed = MakeSystem(("Ringed" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    s.GetModules().initial.maxNumParticles = 2;
                                                    s.GetReadOnlyState().ringBufferMode = int32_t(c.ring);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            ringed->Emit(1);
            ringed->Emit(3);
            EXPECT_EQ(c.count, ringed->GetParticleCount());
            EXPECT_EQ(c.deaths, sub->GetParticleCount());
        }
    }

    // What keeps a system out of procedural mode, each on its own.
    TEST_F(ParticleSystemFixture, ProceduralModeIsRefusedWhenMotionDependsOnMoreThanTheSettings)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> change;
        };
        const Case cases[] = {
            {"world space", [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); }},
            {"stop action", [](ParticleSystem& s) { s.GetReadOnlyState().stopAction = 3; }},
            {"rate over distance", [](ParticleSystem& s)
             { s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 2.0f); }},
            {"sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.SetEnabled(true); }},
            {"noise", [](ParticleSystem& s) { s.GetModules().noise.SetEnabled(true); }},
            {"trigger", [](ParticleSystem& s) { s.GetModules().trigger.SetEnabled(true); }},
            {"per-particle trails", [](ParticleSystem& s) { s.GetModules().trail.SetEnabled(true); }},
            {"external forces", [](ParticleSystem& s) { s.GetModules().externalForces.SetEnabled(true); }},
            {"velocity speed factor",
             [](ParticleSystem& s)
             {
                 s.GetModules().velocity.SetEnabled(true);
                 s.GetModules().velocity.speedModifier.Reset(MinMaxCurveMode::Constant, 3.0f);
             }},
            {"velocity orbit between two constants",
             [](ParticleSystem& s)
             {
                 s.GetModules().velocity.SetEnabled(true);
                 s.GetModules().velocity.orbitalY.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
                 s.GetModules().velocity.orbitalY.SetMinScalar(1.0f);
             }},
            {"random gravity", [](ParticleSystem& s)
             { s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::TwoConstants, 1.0f); }},
            {"endless life",
             [](ParticleSystem& s) {
                 s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant,
                                                            std::numeric_limits<float>::infinity());
             }},
            {"looped cone arc",
             [](ParticleSystem& s)
             {
                 s.GetModules().shape.type = int32_t(ParticleShapeType::Cone);
                 s.GetModules().shape.arc.mode = int32_t(MultiModeParameterMode::Loop);
             }},
            {"ping-pong edge",
             [](ParticleSystem& s)
             {
                 s.GetModules().shape.type = int32_t(ParticleShapeType::Edge);
                 s.GetModules().shape.radius.mode = int32_t(MultiModeParameterMode::PingPong);
             }},
        };
        ParticleSystem* plain = MakeSystem("plain", [](ParticleSystem& s) { s.GetModules().shape.SetEnabled(true); });
        EXPECT_TRUE(plain->CanUseProceduralMode());
        for (const Case& c : cases)
        {
            c.change(*plain);
            EXPECT_FALSE(plain->CanUseProceduralMode()) << c.name;
            plain->Reset();
            plain->GetModules().shape.SetEnabled(true);
            ASSERT_TRUE(plain->CanUseProceduralMode()) << c.name;
        }
        // A looped arc of a sphere changes nothing the bounds read.
        plain->GetModules().shape.type = int32_t(ParticleShapeType::Sphere);
        plain->GetModules().shape.arc.mode = int32_t(MultiModeParameterMode::Loop);
        EXPECT_TRUE(plain->CanUseProceduralMode());
        // A ribbon joins the live particles and keeps no points of its own.
        plain->GetModules().trail.SetEnabled(true);
        plain->GetModules().trail.mode = TrailMode::Ribbon;
        EXPECT_TRUE(plain->CanUseProceduralMode());
    }

    // A non-looping system simulated past the end of its cycle in one procedural catch-up
    // keeps what it emitted: its cycle ends with no particle made yet, only queued emissions,
    // which the stop of emission must not clear.
    TEST_F(ParticleSystemFixture, ACatchUpPastTheCycleKeepsItsQueuedEmissions)
    {
        ParticleSystem* system =
            MakeSystem("Ended",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 10);
                           ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                           ro.looping = false;
                           ro.lengthInSec = 1.0f;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                       });
        system->Simulate(1.5f, kParticleSimulateRestart);
        ASSERT_TRUE(system->GetState().proceduralAllowed);
        EXPECT_TRUE(system->GetState().emissionStopped);
        EXPECT_NEAR(double(system->GetParticleCount()), 10.0, 1.0);
    }

    // Play on a system culled out of view keeps it out of the frame's updates, its cull
    // counted from this Play, until its renderer is seen again; outside play mode, or when
    // not culled, it joins them. A procedural restart has its bounds before its first update.
    TEST_F(ParticleSystemFixture, PlayLeavesACulledSystemOutOfTheUpdates)
    {
        struct Case
        {
            const char* name;
            bool culled;
            bool worldPlays;
            bool updated;
        };
        const Case cases[] = {
            {"culled", true, true, false},
            {"culled, outside play mode", true, false, true},
            {"in view", false, true, true},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("Culled" + std::to_string(n++)).c_str(), [](ParticleSystem& s)
                           { s.GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause); });
            ASSERT_TRUE(system->GetState().proceduralAllowed);
            if (c.culled)
            {
                system->OnBecameInvisibleAt(0.0);
                ASSERT_TRUE(system->GetState().culled);
            }
            system->Stop();
            system->Clear();
            system->GetState().culledTime = -5.0;
            system->GetState().boundsMin = Vector3f(1, 1, 1);
            system->GetState().boundsMax = Vector3f(-1, -1, -1);
            SetIsPlaying(c.worldPlays);
            system->Play(true);
            SetIsPlaying(true);
            EXPECT_TRUE(system->IsPlaying());
            EXPECT_EQ(system->GetActiveIndex() >= 0, c.updated);
            EXPECT_EQ(system->GetState().culledTime != -5.0, c.culled && c.worldPlays);
            const ParticleSystemState& state = system->GetState();
            EXPECT_LT(state.boundsMin.x, state.boundsMax.x) << "procedural bounds";
        }
    }

    // A loaded system with play-on-awake starts only while the world plays (outside play mode
    // it waits for Play), and a plain awake (mode 0) or an inactive object starts nothing.
    TEST_F(ParticleSystemFixture, ALoadedSystemPlaysOnAwakeOnlyWhileTheWorldPlays)
    {
        struct Case
        {
            const char* name;
            bool worldPlays;
            bool playOnAwake;
            AwakeFromLoadMode mode;
            bool active;
            bool plays;
        };
        const Case cases[] = {
            {"loaded while the world plays", true, true, kDidLoadFromDisk, true, true},
            {"loaded outside play mode", false, true, kDidLoadFromDisk, true, false},
            {"loaded without play-on-awake", true, false, kDidLoadFromDisk, true, false},
            {"a plain awake", true, true, kDefaultAwakeFromLoad, true, false},
            {"on an inactive object", true, true, kDidLoadFromDisk, false, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Loaded" + std::to_string(n++)).c_str(), NoBursts);
            system->Stop();
            system->Clear();
            Frame();
            ASSERT_FALSE(system->IsPlaying());
            system->GetReadOnlyState().playOnAwake = c.playOnAwake;
            if (!c.active)
                system->GetGameObject().SetActive(false);
            SetIsPlaying(c.worldPlays);
            system->AwakeFromLoad(c.mode);
            SetIsPlaying(true);
            EXPECT_EQ(system->IsPlaying(), c.plays);
            EXPECT_EQ(system->GetActiveIndex() >= 0, c.plays);
        }
    }

    // Scripted emission adds exactly the asked particles, also to a stopped system, and
    // a count of 0 or less adds none.
    TEST_F(ParticleSystemFixture, EmitAddsTheAskedParticles)
    {
        ParticleSystem* system = MakeSystem("Scripted",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().playOnAwake = false;
                                            });
        system->Emit(0);
        system->Emit(-3);
        EXPECT_EQ(0u, system->GetParticleCount());
        system->Emit(5);
        EXPECT_EQ(5u, system->GetParticleCount());
        Frame();
        system->Emit(3);
        EXPECT_EQ(8u, system->GetParticleCount());
        EXPECT_GE(system->GetActiveIndex(), 0);
    }

    // Script emission readies a system that does not pass the playing test (stopped, paused
    // by Simulate, or culled past its particles' lives): it plays with its own emission
    // stopped, its previous position taken again, and a restart due reseeds it unless it is
    // a sub-emitter this frame. A playing system is left as it is; an inactive one takes
    // nothing. Every system given particles updates them from then on.
    TEST_F(ParticleSystemFixture, ScriptEmissionPlaysASystemThatIsNotPlaying)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> bring;
            size_t count;
            bool emissionStopped;
            bool reseeded;
        };
        const auto stopped = [](ParticleSystem& s)
        {
            s.Stop();
            s.Clear();
            Frame();
        };
        const Case cases[] = {
            {"stopped, a restart due", stopped, 2, true, true},
            {"paused by Simulate", [](ParticleSystem& s) { s.Simulate(0.5f, kParticleSimulateRestart); }, 2, true,
             false},
            {"playing", [](ParticleSystem&) { Frame(); }, 2, false, false},
            {"stopped, a sub-emitter this frame",
             [&](ParticleSystem& s)
             {
                 stopped(s);
                 s.GetState().isSubEmitter = true;
             },
             2, true, false},
            {"culled past its particles' lives",
             [](ParticleSystem& s)
             {
                 Frame();
                 s.GetReadOnlyState().looping = false;
                 s.GetState().culled = true;
                 s.GetState().culledTime = -1000.0;
             },
             2, true, false},
            {"on an inactive game object", [](ParticleSystem& s) { s.GetGameObject().SetActive(false); }, 0, false,
             false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("Target" + std::to_string(n++)).c_str(),
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           });
            system->GetReadOnlyState().autoRandomSeed = true;
            c.bring(*system);
            const bool wasPlaying = system->IsPlaying();
            const uint32_t seed = system->GetReadOnlyState().randomSeed;
            system->GetState().resetPreviousPosition = false;
            system->Emit(2);
            ASSERT_EQ(system->GetParticleCount(), c.count);
            EXPECT_EQ(system->GetReadOnlyState().randomSeed != seed, c.reseeded);
            if (c.count == 0)
            {
                EXPECT_EQ(system->IsPlaying(), wasPlaying);
                continue;
            }
            EXPECT_TRUE(system->IsPlaying());
            EXPECT_EQ(system->GetState().emissionStopped, c.emissionStopped);
            EXPECT_EQ(system->GetState().resetPreviousPosition, c.emissionStopped);
            EXPECT_GE(system->GetActiveIndex(), 0);
            system->GetState().isSubEmitter = false;
            system->GetState().culled = false;
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(p.array_size(), c.count);
            for (size_t i = 0; i < p.array_size(); ++i)
                EXPECT_GT(p.agePercent[i], 0.0f) << i;
        }
    }

    // Script emission into a stopped system that moved since its last update starts its
    // travel afresh: the first update reports no emitter velocity.
    TEST_F(ParticleSystemFixture, EmissionIntoAStoppedSystemStartsWithoutEmitterVelocity)
    {
        ParticleSystem* system = MakeSystem("Resumed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().moveWithTransform =
                                                    int32_t(ParticleSystemSimulationSpace::World);
                                            });
        Frame();
        system->Stop();
        system->Clear();
        Frame();
        ASSERT_LT(system->GetActiveIndex(), 0);
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(100, 0, 0));
        system->Emit(1);
        Frame();
        const Vector3f v = system->GetState().emitterVelocity;
        EXPECT_EQ(Vector3f(0, 0, 0), v) << v.x << ", " << v.y << ", " << v.z;
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(101, 0, 0));
        Frame();
        EXPECT_NEAR(system->GetState().emitterVelocity.x, 30.0f, 1e-3f);
    }

    // A scripted particle keeps its fields; its remaining lifetime is first limited to its
    // start lifetime, and one without life left is not emitted.
    TEST_F(ParticleSystemFixture, AScriptedParticleKeepsItsFieldsAndItsLifeIsLimited)
    {
        ParticleSystem* system = MakeSystem("Given",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                            });
        ScriptingParticle particle = {};
        particle.position = Vector3f(1, 2, 3);
        particle.velocity = Vector3f(0, 4, 0);
        particle.startSize = Vector3f(0.5f, 0.5f, 0.5f);
        particle.startColor = 0xFF0000FFu;
        particle.randomSeed = 5;
        particle.startLifetime = 3;
        particle.remainingLifetime = 0;
        system->EmitParticleExternal(particle);
        EXPECT_EQ(0u, system->GetParticleCount());
        particle.remainingLifetime = 7;
        system->EmitParticleExternal(particle);
        ASSERT_EQ(1u, system->GetParticleCount());
        particle.remainingLifetime = 1.5f;
        particle.rotation = Vector3f(1.5707964f, 0, 0);
        particle.flags = 2;
        system->EmitParticleExternal(particle);
        ASSERT_EQ(2u, system->GetParticleCount());
        const ParticleSystemParticles& p = system->GetParticles();
        EXPECT_EQ(0.0f, p.agePercent[0]) << "7 s left of 3 is all of them";
        EXPECT_NEAR(50.0f, p.agePercent[1], 1e-4f);
        EXPECT_NEAR(1.0f / 3.0f, p.invStartLifetime[1], 1e-6f);
        EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(p.positionX[1], p.positionY[1], p.positionZ[1]));
        EXPECT_EQ(4.0f, p.velocityY[1]);
        EXPECT_EQ(0.5f, p.startSizeX[1]);
        EXPECT_EQ(0xFF0000FFu, p.color[1]);
        EXPECT_EQ(5u, p.randomSeed[1]);
        ASSERT_TRUE(p.uses3DRotation);
        EXPECT_EQ(1.5707964f, p.rotationX[1]);
        EXPECT_EQ(0.0f, p.rotationX[0]);
    }

    // The record a script reads of a particle (its trigger lists) gives back what was stored,
    // and writing it back sets the particle; no life left ends it at the next update.
    TEST_F(ParticleSystemFixture, ScriptRecordsOfParticlesReadAndWriteBack)
    {
        ParticleSystem* system = MakeSystem("Listed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                            });
        ScriptingParticle particle = {};
        particle.position = Vector3f(1, 2, 3);
        particle.velocity = Vector3f(0, 4, 0);
        particle.startSize = Vector3f(0.5f, 0.5f, 0.5f);
        particle.startColor = 0xFF00FF00u;
        particle.randomSeed = 9;
        particle.startLifetime = 4;
        particle.remainingLifetime = 3;
        particle.rotation = Vector3f(0.5f, 0.25f, 1.0f);
        particle.flags = 2;
        system->EmitParticleExternal(particle);
        ASSERT_EQ(1u, system->GetParticleCount());
        ScriptingParticle read;
        ParticleSystem::CopyParticleRangeToScripting(system->GetParticles(), &read, 1, 0);
        EXPECT_EQ(Vector3f(1, 2, 3), read.position);
        EXPECT_EQ(Vector3f(0, 4, 0), read.velocity);
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), read.startSize);
        EXPECT_EQ(Vector3f(0.5f, 0.25f, 1.0f), read.rotation);
        EXPECT_EQ(2u, read.flags);
        EXPECT_EQ(0xFF00FF00u, read.startColor);
        EXPECT_EQ(9u, read.randomSeed);
        EXPECT_NEAR(4.0f, read.startLifetime, 1e-5f);
        EXPECT_NEAR(3.0f, read.remainingLifetime, 1e-5f);

        read.position = Vector3f(-1, 0, 0);
        read.remainingLifetime = 1;
        read.startLifetime = 2;
        ParticleSystem::CopyScriptingRangeToParticles(system->GetParticles(), &read, 1, 0);
        const ParticleSystemParticles& p = system->GetParticles();
        EXPECT_EQ(-1.0f, p.positionX[0]);
        EXPECT_NEAR(50.0f, p.agePercent[0], 1e-4f);
        EXPECT_NEAR(0.5f, p.invStartLifetime[0], 1e-6f);
        read.remainingLifetime = 0;
        ParticleSystem::CopyScriptingRangeToParticles(system->GetParticles(), &read, 1, 0);
        EXPECT_GT(p.agePercent[0], 100.0f);
        Frame();
        EXPECT_EQ(0u, system->GetParticleCount());
        // Outside "OnParticleTrigger" every list is empty.
        EXPECT_EQ(0u, system->GetTriggerParticles(ParticleSystemTriggerEventType::Inside, &read, 1));
        EXPECT_EQ(0u, system->SetTriggerParticles(ParticleSystemTriggerEventType::Enter, &read, 1));
        EXPECT_FALSE(IsParticleSystemTriggerEventType(4));
        EXPECT_TRUE(IsParticleSystemTriggerEventType(3));
    }

    // A script reads a range of the live particles and writes one back: each call moves the
    // particles from its offset on, as many as both sides have, and never adds one.
    TEST_F(ParticleSystemFixture, ScriptsReadAndWriteRangesOfTheLiveParticles)
    {
        ParticleSystem* system = MakeSystem("Ranged",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                            });
        constexpr size_t kLive = 6;
        for (size_t k = 0; k < kLive; ++k)
        {
            ScriptingParticle particle = {};
            particle.position = Vector3f(float(k), 0, 0);
            particle.startSize = Vector3f(0.5f, 0.5f, 0.5f);
            particle.startLifetime = 4;
            particle.remainingLifetime = 4;
            particle.randomSeed = uint32_t(100 + k);
            system->EmitParticleExternal(particle);
        }
        ASSERT_EQ(kLive, system->GetParticleCount());

        struct Case
        {
            size_t capacity, offset, copied;
        };
        for (const Case& c :
             {Case{6, 0, 6}, Case{3, 2, 3}, Case{10, 4, 2}, Case{2, 6, 0}, Case{1, 100, 0}, Case{0, 0, 0}})
        {
            SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " offset " << c.offset);
            // One record past the capacity shows nothing is written beyond it.
            std::vector<ScriptingParticle> records(c.capacity + 1);
            records.back().randomSeed = 0xDEADu;
            EXPECT_EQ(c.copied, system->GetScriptingParticles(records.data(), c.capacity, c.offset));
            for (size_t k = 0; k < c.copied; ++k)
            {
                EXPECT_EQ(float(c.offset + k), records[k].position.x);
                EXPECT_EQ(uint32_t(100 + c.offset + k), records[k].randomSeed);
            }
            EXPECT_EQ(0xDEADu, records.back().randomSeed);
        }

        std::vector<ScriptingParticle> records(kLive);
        ASSERT_EQ(kLive, system->GetScriptingParticles(records.data(), kLive, 0));
        for (ScriptingParticle& r : records)
            r.position.y = 7;
        // Two of four records reach a particle from offset 4; nothing from offset 6.
        EXPECT_EQ(2u, system->SetScriptingParticles(&records[1], 4, 4));
        EXPECT_EQ(0u, system->SetScriptingParticles(records.data(), 1, kLive));
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(kLive, p.array_size());
        for (size_t i = 0; i < kLive; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(i >= 4 ? 7.0f : 0.0f, p.positionY[i]);
            // Particle 4 took record 1 and particle 5 record 2.
            EXPECT_EQ(i >= 4 ? float(i - 3) : float(i), p.positionX[i]);
        }

        // Records given no life left end their particles at the next update; the rest live on.
        ASSERT_EQ(kLive, system->GetScriptingParticles(records.data(), kLive, 0));
        records[0].remainingLifetime = 0;
        records[3].remainingLifetime = -1;
        EXPECT_EQ(kLive, system->SetScriptingParticles(records.data(), kLive, 0));
        Frame();
        EXPECT_EQ(kLive - 2, system->GetParticleCount());
    }

    // In the looping ring buffer a particle a script ends dies instead of looping on, and the
    // others loop on.
    TEST_F(ParticleSystemFixture, AScriptEndsAParticleOfTheLoopingRing)
    {
        ParticleSystem* system =
            MakeSystem("Looping",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 3);
                           s.GetModules().initial.maxNumParticles = 3;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                           s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::LoopUntilReplaced);
                           s.GetReadOnlyState().ringBufferLoopRange = Vector2f(0.2f, 0.8f);
                       });
        for (int i = 0; i < 60; ++i)
            Frame();
        ASSERT_EQ(3u, system->GetParticleCount());
        std::vector<ScriptingParticle> records(3);
        ASSERT_EQ(3u, system->GetScriptingParticles(records.data(), 3, 0));
        records[1].remainingLifetime = 0;
        ASSERT_EQ(3u, system->SetScriptingParticles(records.data(), 3, 0));
        Frame();
        ASSERT_EQ(2u, system->GetParticleCount());
        for (int i = 0; i < 60; ++i)
            Frame();
        ASSERT_EQ(2u, system->GetParticleCount());
        const ParticleSystemParticles& p = system->GetParticles();
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(records[i == 0 ? 0 : 2].randomSeed, p.randomSeed[i]);
            EXPECT_GE(p.agePercent[i], 20.0f);
            EXPECT_LT(p.agePercent[i], 80.0f);
        }
    }

    // New particles fill the looping ring up to its limit, and only those past it replace the
    // oldest: a ring of 4 holding 3 takes the first of 2 new ones and gives its oldest slot to
    // the second.
    TEST_F(ParticleSystemFixture, TheLoopingRingFillsBeforeItReplaces)
    {
        ParticleSystem* system =
            MakeSystem("Filling",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 3);
                           Burst(s, 0.5f, 2);
                           s.GetModules().initial.maxNumParticles = 4;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::LoopUntilReplaced);
                       });
        Frame();
        ASSERT_EQ(3u, system->GetParticleCount());
        const ParticleSystemParticles& p = system->GetParticles();
        const std::vector<uint32_t> first(p.randomSeed.begin(), p.randomSeed.begin() + 3);
        for (int i = 0; i < 20 && system->GetParticleCount() == 3; ++i)
            Frame();
        ASSERT_EQ(5u, system->GetParticleCount());
        // Slot 0 (the oldest) went past the limit; 1 and 2 stay; the new ones sit at 0 and 3.
        EXPECT_EQ(first[0], p.randomSeed[4]);
        EXPECT_EQ(first[1], p.randomSeed[1]);
        EXPECT_EQ(first[2], p.randomSeed[2]);
        EXPECT_LT(p.agePercent[0], p.agePercent[1]);
        EXPECT_LT(p.agePercent[3], p.agePercent[1]);
        EXPECT_EQ(1, system->GetState().ringBufferCursor);
    }

    // Records written back set the particle's age from its lifetimes, whatever a script put
    // there, and copying out and in without change keeps what the particle had.
    TEST_F(ParticleSystemFixture, ScriptRecordLifetimesBecomeAges)
    {
        ParticleSystem* system = MakeSystem("Aged",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                            });
        ScriptingParticle particle = {};
        particle.startSize = Vector3f(1, 1, 1);
        particle.startLifetime = 4;
        particle.remainingLifetime = 3;
        particle.randomSeed = 77;
        system->EmitParticleExternal(particle);
        ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(1u, p.array_size());
        p.SetTriggerBits(true);
        p.SetAccumulatorCount(1);
        p.emitAccumulator[0][0] = 0.25f;

        // Unchanged round trip; without a rotational-speed array the record's angular
        // velocity is the script's own.
        ScriptingParticle out = {};
        out.angularVelocity = Vector3f(9, 8, 7);
        ParticleSystem::CopyParticleRangeToScripting(p, &out, 1, 0);
        EXPECT_EQ(Vector3f(9, 8, 7), out.angularVelocity);
        EXPECT_EQ(Vector3f(0, 0, 1), out.axisOfRotation);
        EXPECT_EQ(-1, out.meshIndex);
        EXPECT_EQ(0.25f, out.emitAccumulator0);
        EXPECT_EQ(0.0f, out.emitAccumulator1);
        EXPECT_EQ(0u, out.flags);
        const float age = p.agePercent[0];
        ParticleSystem::CopyScriptingRangeToParticles(p, &out, 1, 0);
        EXPECT_NEAR(age, p.agePercent[0], 1e-4f);
        EXPECT_EQ(77u, p.randomSeed[0]);
        EXPECT_EQ(1.0f, p.startSizeX[0]);
        EXPECT_EQ(0.25f, p.emitAccumulator[0][0]);

        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            float start, remaining;
            bool ends;
            float age, inverse;
        };
        for (const Case& c :
             {Case{4, 1, false, 75, 0.25f}, Case{4, 4, false, 0, 0.25f},
              // More left than the start lifetime: a new particle.
              Case{2, 5, false, 0, 0.5f},
              // An endless particle never ages.
              Case{inf, 1, false, 0, 0}, Case{4, 0, true, 0, 0.25f}, Case{4, -1, true, 0, 0.25f},
              Case{4, nan, true, 0, 0.25f}, Case{0, 1, true, 0, 0}, Case{-2, 1, true, 0, 0}, Case{nan, 1, true, 0, 0}})
        {
            SCOPED_TRACE(testing::Message() << "start " << c.start << " remaining " << c.remaining);
            ScriptingParticle r = out;
            r.startLifetime = c.start;
            r.remainingLifetime = c.remaining;
            p.insideTriggerBits[0] = 1;
            ParticleSystem::CopyScriptingRangeToParticles(p, &r, 1, 0);
            EXPECT_EQ(0, p.insideTriggerBits[0]);
            EXPECT_TRUE(std::isfinite(p.agePercent[0]));
            EXPECT_TRUE(std::isfinite(p.invStartLifetime[0]));
            if (c.ends)
            {
                EXPECT_GT(p.agePercent[0], 100.0f);
                continue;
            }
            EXPECT_NEAR(c.age, p.agePercent[0], 1e-4f);
            EXPECT_EQ(c.inverse, p.invStartLifetime[0]);
        }
        // Read back, the endless particle keeps its whole life.
        {
            ScriptingParticle r = out;
            r.startLifetime = inf;
            ParticleSystem::CopyScriptingRangeToParticles(p, &r, 1, 0);
            ScriptingParticle back = {};
            ParticleSystem::CopyParticleRangeToScripting(p, &back, 1, 0);
            EXPECT_EQ(inf, back.startLifetime);
            EXPECT_EQ(inf, back.remainingLifetime);
        }
        // An endless particle a script emits starts at age 0 and stays there.
        ScriptingParticle endless = particle;
        endless.startLifetime = inf;
        endless.remainingLifetime = 5;
        system->EmitParticleExternal(endless);
        ASSERT_EQ(2u, p.array_size());
        EXPECT_EQ(0.0f, p.agePercent[1]);
        EXPECT_EQ(0.0f, p.invStartLifetime[1]);
    }

    // 100 systems, each with a death sub-emitter, updated in jobs on four workers end with
    // the particles of the same updates run one by one on the main thread.
    TEST_F(ParticleSystemFixture, JobsGiveTheSameParticlesAsImmediateUpdates)
    {
        TestWorkers workers(4);
        const auto setUp = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 200);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::TwoConstants, 0.2f);
            s.GetModules().initial.startLifetime.SetMinScalar(0.1f);
        };
        std::vector<ParticleSystem*> jobbed;
        for (int i = 0; i < 100; ++i)
            jobbed.push_back(MakeSystem(("Jobbed" + std::to_string(i)).c_str(), setUp));
        // Each jobbed system has a death sub-emitter of its own, updated in a job after it.
        std::vector<ParticleSystem*> subs, births;
        for (int i = 0; i < 100; ++i)
        {
            subs.push_back(MakeSystem(("Sub" + std::to_string(i)).c_str(),
                                      [](ParticleSystem& s)
                                      {
                                          NoBursts(s);
                                          Rate(s, 0);
                                          Burst(s, 0.0f, 2);
                                      }));
            AddSubEmitter(*jobbed[size_t(i)], *subs.back(), SubEmitterType::Death);
            // And a birth one, fed from the parent's job while its particles fly.
            births.push_back(MakeSystem(("Birth" + std::to_string(i)).c_str(), [](ParticleSystem& s) { Rate(s, 60); }));
            AddSubEmitter(*jobbed[size_t(i)], *births.back(), SubEmitterType::Birth);
        }
        ParticleSystem* reference = MakeSystem("Reference", setUp);
        StepInJobsAndAlone(jobbed, *reference, 20);
        ASSERT_GT(reference->GetParticleCount(), 0u);
        for (ParticleSystem* s : subs)
            EXPECT_EQ(subs[0]->GetParticleCount(), s->GetParticleCount());
        EXPECT_GT(subs[0]->GetParticleCount(), 0u);
        for (ParticleSystem* s : births)
            EXPECT_EQ(births[0]->GetParticleCount(), s->GetParticleCount());
        EXPECT_GT(births[0]->GetParticleCount(), 0u);
        for (ParticleSystem* s : jobbed)
        {
            EXPECT_FALSE(s->IsUpdatePending());
            ASSERT_EQ(reference->GetParticleCount(), s->GetParticleCount());
            for (size_t i = 0; i < s->GetParticleCount(); ++i)
                EXPECT_EQ(reference->GetParticles().agePercent[i], s->GetParticles().agePercent[i]);
        }
    }

    // Systems without sub-emitters are updated a group of jobs at a time, each job taking a
    // system its thread updated before if it can: more of them than fit one group, each
    // stepped once a frame on four workers, end with the particles of the same updates run
    // one by one on the main thread.
    TEST_F(ParticleSystemFixture, GroupedJobsGiveTheSameParticlesAsImmediateUpdates)
    {
        TestWorkers workers(4);
        const auto setUp = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 300);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::TwoConstants, 0.3f);
            s.GetModules().initial.startLifetime.SetMinScalar(0.1f);
        };
        std::vector<ParticleSystem*> jobbed;
        for (int i = 0; i < 70; ++i)
            jobbed.push_back(MakeSystem(("Grouped" + std::to_string(i)).c_str(), setUp));
        ParticleSystem* reference = MakeSystem("Reference", setUp);
        StepInJobsAndAlone(jobbed, *reference, 20);
        ASSERT_GT(reference->GetParticleCount(), 0u);
        for (ParticleSystem* s : jobbed)
        {
            EXPECT_FALSE(s->IsUpdatePending());
            ASSERT_EQ(reference->GetParticleCount(), s->GetParticleCount());
            for (size_t i = 0; i < s->GetParticleCount(); ++i)
            {
                EXPECT_EQ(reference->GetParticles().agePercent[i], s->GetParticles().agePercent[i]);
                EXPECT_EQ(reference->GetParticles().positionY[i], s->GetParticles().positionY[i]);
            }
        }
    }

    // Emitters that move every frame, each feeding a birth sub-emitter of its own in local
    // space, which takes its parent's particles into its own space: every system's transform
    // is this frame's when its job runs (computed while the workers already run other
    // systems' jobs), and four workers give the particles the updates give without any.
    TEST_F(ParticleSystemFixture, MovingEmittersAndTheirSubEmittersUpdateAlikeOnAnyWorkerCount)
    {
        struct StopWorkers
        {
            ~StopWorkers() { ShutdownJobSystem(); }
        } stopWorkers;
        constexpr int kPairs = 20;
        std::vector<std::vector<float>> positions;
        for (const int workers : {0, 4})
        {
            ShutdownJobSystem();
            CreateJobSystem(workers);
            const std::string run = std::to_string(workers);
            std::vector<ParticleSystem*> parents, subs;
            for (int i = 0; i < kPairs; ++i)
            {
                parents.push_back(MakeSystem(("Mover" + run + "_" + std::to_string(i)).c_str(),
                                             [](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 60);
                                                 s.GetReadOnlyState().moveWithTransform =
                                                     int32_t(ParticleSystemSimulationSpace::World);
                                             }));
                subs.push_back(MakeSystem(("Follower" + run + "_" + std::to_string(i)).c_str(),
                                          [](ParticleSystem& s)
                                          {
                                              NoBursts(s);
                                              Rate(s, 60);
                                          }));
                AddSubEmitter(*parents.back(), *subs.back(), SubEmitterType::Birth);
            }
            for (int frame = 0; frame < 12; ++frame)
            {
                for (int i = 0; i < kPairs; ++i)
                {
                    const float f = float(frame), k = float(i);
                    parents[size_t(i)]->GetGameObject().GetComponent<Transform>().SetPosition(
                        Vector3f(k + 0.5f * f, 0.25f * f, -k));
                    subs[size_t(i)]->GetGameObject().GetComponent<Transform>().SetPosition(
                        Vector3f(-k, 0.75f * f, 2.0f + 0.125f * f * k));
                }
                Frame();
                for (ParticleSystem* s : {parents[0], subs[0], parents[kPairs - 1], subs[kPairs - 1]})
                {
                    const Vector3f at = s->GetGameObject().GetComponent<Transform>().GetPosition();
                    const Vector3f emitter = s->GetState().emitterWorldMatrix.GetPosition();
                    EXPECT_TRUE(at.x == emitter.x && at.y == emitter.y && at.z == emitter.z)
                        << s->GetGameObject().GetName() << ", " << workers << " workers, frame " << frame;
                }
            }
            std::vector<float> all;
            for (ParticleSystem* s : subs)
            {
                const ParticleSystemParticles& p = s->GetParticles();
                for (size_t i = 0; i < p.array_size(); ++i)
                    all.insert(all.end(), {p.positionX[i], p.positionY[i], p.positionZ[i]});
            }
            EXPECT_FALSE(all.empty());
            positions.push_back(all);
            for (ParticleSystem* s : parents)
                GetParticleSystemManagerPtr()->Remove(*s);
            for (ParticleSystem* s : subs)
                GetParticleSystemManagerPtr()->Remove(*s);
        }
        EXPECT_EQ(positions[0], positions[1]);
    }

    // The module's start publishes the interface, fills both frame steps and installs the
    // production service; its stop puts everything back.
    // The index a transform dispatcher gave the named interest, or -1.
    template <class Dispatch> int32_t InterestIndex(Dispatch& dispatch, int count, const char* name)
    {
        for (int32_t i = 0; i < count; ++i)
            if (std::string(dispatch.GetSystemName(i)) == name)
                return i;
        return -1;
    }

    // A playing system's transform is watched for moves and for children while the system is
    // in the active list: leaving it (stopped and empty, deactivated) ends both interests.
    TEST_F(ParticleSystemFixture, ThePlayingSystemsTransformIsWatchedUntilItLeavesTheActiveList)
    {
        TransformChangeDispatch& changes = *TransformChangeDispatch::Get();
        TransformHierarchyChangeDispatch& hierarchy = *TransformHierarchyChangeDispatch::Get();
        const int32_t trs = InterestIndex(changes, TransformChangeDispatch::kMaxSystems, "gParticleSystemTRSInterest");
        const int32_t tree =
            InterestIndex(hierarchy, TransformHierarchyChangeDispatch::kMaxSystems, "gParticleSystemHierarchyInterest");
        ASSERT_GE(trs, 0);
        ASSERT_GE(tree, 0);
        const auto watched = [&](ParticleSystem& s)
        {
            const TransformAccess access = s.GetGameObject().GetComponent<Transform>().GetTransformAccess();
            const bool moves = changes.IsSystemInterested(*access.hierarchy, access.index, trs);
            EXPECT_EQ(moves, hierarchy.IsSystemInterested(*access.hierarchy, access.index, tree));
            return moves;
        };
        ParticleSystem* stopping = MakeSystem("Stopping", [](ParticleSystem& s) { NoBursts(s); });
        ParticleSystem* leaving = MakeSystem("Leaving");
        EXPECT_TRUE(watched(*stopping));
        EXPECT_TRUE(watched(*leaving));
        stopping->Stop();
        stopping->Clear();
        Frame();
        EXPECT_LT(stopping->GetActiveIndex(), 0);
        EXPECT_FALSE(watched(*stopping));
        leaving->GetGameObject().Deactivate(kNormalDeactivate);
        EXPECT_FALSE(watched(*leaving));
        stopping->Play(true);
        EXPECT_TRUE(watched(*stopping));
    }

    // A still emitter keeps the transform of its last update; whatever moves it (itself, an
    // ancestor's move, turn or scale, a new parent) gives it the moved transform at the next
    // update, as does a new simulation space read from storage.
    TEST_F(ParticleSystemFixture, AStillEmitterTakesItsTransformAgainWhenSomethingMovesIt)
    {
        struct Case
        {
            const char* name;
            std::function<void(Transform& emitter, Transform& parent, Transform& other)> move;
        };
        const Case cases[] = {
            {"nothing", [](Transform&, Transform&, Transform&) {}},
            {"its own place", [](Transform& e, Transform&, Transform&) { e.SetLocalPosition(Vector3f(1, 2, 3)); }},
            {"its own scale", [](Transform& e, Transform&, Transform&) { e.SetLocalScale(Vector3f(2, 1, 1)); }},
            {"the parent's place", [](Transform&, Transform& p, Transform&) { p.SetPosition(Vector3f(-4, 0, 1)); }},
            {"the parent's turn",
             [](Transform&, Transform& p, Transform&) { p.SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.0f, 0))); }},
            {"the parent's scale", [](Transform&, Transform& p, Transform&) { p.SetLocalScale(Vector3f(3, 3, 3)); }},
            {"a new parent",
             [](Transform& e, Transform&, Transform& o) { e.SetParent(&o, Transform::kLocalPositionStays); }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* parent = Make(("Parent" + tag).c_str());
            parent->SetPosition(Vector3f(1, 1, 1));
            Transform* other = Make(("Other" + tag).c_str());
            other->SetPosition(Vector3f(0, 5, 0));
            other->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0)));
            ParticleSystem* system =
                MakeSystem(("Still" + tag).c_str(),
                           [](ParticleSystem& s)
                           { s.GetReadOnlyState().scalingMode = int32_t(ParticleSystemScalingMode::Hierarchy); },
                           parent);
            Transform& emitter = system->GetGameObject().GetComponent<Transform>();
            for (int i = 0; i < 3; ++i)
                Frame();
            c.move(emitter, *parent, *other);
            Frame();
            const Matrix4x4f expected = emitter.GetLocalToWorldMatrix();
            const Matrix4x4f& taken = system->GetState().emitterWorldMatrix;
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(expected.GetPtr()[k], taken.GetPtr()[k]) << k;
        }
    }

    // A system whose children change hands its play-on-awake setting to every system below.
    TEST_F(ParticleSystemFixture, ASystemsNewDescendantsTakeItsPlayOnAwake)
    {
        ParticleSystem* top = MakeSystem("Top", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = false; });
        ParticleSystem* child = MakeSystem("Child", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = true; });
        ParticleSystem* grandchild = MakeSystem(
            "Grandchild", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = true; },
            &child->GetGameObject().GetComponent<Transform>());
        child->GetGameObject().GetComponent<Transform>().SetParent(&top->GetGameObject().GetComponent<Transform>());
        EXPECT_FALSE(child->GetReadOnlyState().playOnAwake);
        EXPECT_FALSE(grandchild->GetReadOnlyState().playOnAwake);
        // A stopped system is not watched: its children keep their own setting.
        top->GetReadOnlyState().playOnAwake = true;
        top->Stop();
        top->Clear();
        Frame();
        ParticleSystem* late = MakeSystem("Late", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = false; });
        late->Stop();
        late->Clear();
        Frame();
        late->GetGameObject().GetComponent<Transform>().SetParent(&top->GetGameObject().GetComponent<Transform>());
        EXPECT_FALSE(late->GetReadOnlyState().playOnAwake);
    }

    TEST_F(ParticleSystemFixture, TheModulesStartInstallsItsStepsInterfaceAndService)
    {
        DestroyParticleSystemManager();
        const int begin = PlayerLoop::FindStep("PreLateUpdate/ParticleSystemBeginUpdateAll");
        const int end = PlayerLoop::FindStep("PostLateUpdate/ParticleSystemEndUpdateAll");
        ASSERT_GE(begin, 0);
        ASSERT_GE(end, 0);
        ParticleSystemModuleRegistration::Initialize();
        EXPECT_NE(nullptr, GetIParticleSystem());
        EXPECT_NE(nullptr, GetParticleSystemManagerPtr());
        EXPECT_EQ(&ParticleSystem::BeginUpdateAll, PlayerLoop::GetStepFunction(begin));
        EXPECT_EQ(&ParticleSystem::EndUpdateAll, PlayerLoop::GetStepFunction(end));
        EXPECT_FALSE(ParticlesService::IsNull());
        ParticleSystemModuleRegistration::Cleanup();
        EXPECT_EQ(nullptr, GetIParticleSystem());
        EXPECT_EQ(nullptr, GetParticleSystemManagerPtr());
        EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(begin));
        EXPECT_TRUE(ParticlesService::IsNull());
        CreateParticleSystemManager();
    }

    // The stored component through the stream writer and both readers, with the clamps of
    // the read-only state.
    // The first form of the sub-emitter module: two references for each of birth, collision
    // and death, the empty ones dropped.
    struct StoredSubModuleVersion1
    {
        static const char* GetTypeString() { return "SubModule"; }
        static bool MightContainPPtr() { return true; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            const char* const names[] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                         "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
            for (int i = 0; i < 6; ++i)
                transfer.Transfer(emitters[i], names[i]);
        }
        bool enabled = true;
        PPtr<ParticleSystem> emitters[6];
    };

    TEST_F(ParticleSystemFixture, FirstFormSubEmittersUpgradeToTypedEntries)
    {
        ParticleSystem* birth = MakeSystem("birth");
        ParticleSystem* collision = MakeSystem("collision");
        ParticleSystem* death = MakeSystem("death");
        StoredSubModuleVersion1 stored;
        stored.emitters[0] = birth;
        stored.emitters[3] = collision;
        stored.emitters[4] = death;
        SubModule read;
        ReadParticleValueChecked(stored, read);
        EXPECT_TRUE(read.GetEnabled());
        ASSERT_EQ(3u, read.subEmitters.size());
        const std::pair<ParticleSystem*, SubEmitterType> expected[] = {
            {birth, SubEmitterType::Birth}, {collision, SubEmitterType::Collision}, {death, SubEmitterType::Death}};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(expected[i].first->GetInstanceID(), read.subEmitters[i].emitter.GetInstanceID()) << i;
            EXPECT_EQ(int32_t(expected[i].second), read.subEmitters[i].type) << i;
            EXPECT_EQ(1.0f, read.subEmitters[i].emitProbability) << i;
        }

        // No reference at all keeps one empty entry, as a new module has.
        StoredSubModuleVersion1 none;
        SubModule empty;
        ReadParticleValueChecked(none, empty);
        ASSERT_EQ(1u, empty.subEmitters.size());
        EXPECT_EQ(0, empty.subEmitters[0].emitter.GetInstanceID());
        EXPECT_EQ(3, read.GetSubEmitterCount());
        // The lone empty entry does not count; among several, unresolved ones do.
        EXPECT_EQ(0, empty.GetSubEmitterCount());
        empty.subEmitters[0].emitter = death;
        EXPECT_EQ(1, empty.GetSubEmitterCount());
        empty.subEmitters.emplace_back();
        EXPECT_EQ(2, empty.GetSubEmitterCount());
    }

    // A system with every module away from its defaults reads back equal on both readers:
    // written again, it gives the very bytes it was read from.
    TEST_F(ParticleSystemFixture, EveryModuleRoundTripsOnBothReaders)
    {
        ParticleSystem* child = MakeSystem("child");
        ParticleSystem* stored =
            MakeSystem("every module",
                       [&](ParticleSystem& s)
                       {
                           ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                           ro.lengthInSec = 3.5f;
                           ro.simulationSpeed = 1.25f;
                           ro.stopAction = int32_t(ParticleSystemStopAction::Callback);
                           ro.prewarm = true;
                           ro.useUnscaledTime = true;
                           ro.moveWithTransform = int32_t(ParticleSystemSimulationSpace::Custom);
                           ro.moveWithCustomTransform = &child->GetGameObject().GetComponent<Transform>();
                           ro.scalingMode = int32_t(ParticleSystemScalingMode::Shape);
                           ro.ringBufferMode = int32_t(ParticleRingBufferMode::LoopUntilReplaced);
                           ro.ringBufferLoopRange = Vector2f(0.25f, 0.75f);
                           ro.startDelay.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                           InitialModule& initial = s.GetModules().initial;
                           initial.startLifetime.Reset(MinMaxCurveMode::Curve, 3.0f);
                           initial.startSpeed.Reset(MinMaxCurveMode::TwoCurves, 2.0f);
                           initial.startColor.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
                           initial.startSize.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
                           initial.startRotation.Reset(MinMaxCurveMode::Constant, 1.0f);
                           initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.3f);
                           initial.maxNumParticles = 321;
                           initial.size3D = true;
                           ShapeModule& shape = s.GetModules().shape;
                           shape.SetEnabled(true);
                           shape.type = int32_t(ParticleShapeType::Donut);
                           shape.donutRadius = 0.4f;
                           shape.position = Vector3f(1, 2, 3);
                           shape.rotation = Vector3f(10, 20, 30);
                           shape.scale = Vector3f(2, 1, 0.5f);
                           shape.arc.mode = int32_t(MultiModeParameterMode::PingPong);
                           shape.arc.spread = 0.25f;
                           shape.radius.value = 2.5f;
                           shape.randomPositionAmount = 0.125f;
                           Rate(s, 7);
                           NoBursts(s);
                           Burst(s, 0.5f, 9, 3, 0.25f);
                           s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 4.0f);
                           AddSubEmitter(s, *child, SubEmitterType::Death);
                           s.GetModules().sub.subEmitters.back().emitProbability = 0.5f;
                           s.GetModules().sub.subEmitters.back().properties = kSubEmitterInheritColor;
                           NoiseModule& noise = s.GetModules().noise;
                           noise.SetEnabled(true);
                           noise.separateAxes = noise.remapEnabled = true;
                           noise.damping = false;
                           noise.quality = 1;
                           noise.octaves = 3;
                           noise.frequency = 1.75f;
                           noise.strengthZ.Reset(MinMaxCurveMode::TwoCurves, 2.0f);
                           noise.scrollSpeed.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
                           noise.sizeAmount.Reset(MinMaxCurveMode::Curve, 0.25f);
                           ExternalForcesModule& forces = s.GetModules().externalForces;
                           forces.SetEnabled(true);
                           forces.influenceFilter = 2;
                           forces.influenceMask = 0x30u;
                           forces.multiplierCurve.Reset(MinMaxCurveMode::TwoConstants, 1.5f);
                           TriggerModule& trigger = s.GetModules().trigger;
                           trigger.SetEnabled(true);
                           trigger.enter = TriggerAction::Callback;
                           trigger.radiusScale = 2.5f;
                           trigger.collisionShapes[2] = &child->GetGameObject().GetComponent<Transform>();
                       });
        const std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        ParticleSystem* plain = MakeSystem("plain");
        ParticleSystem* checked = MakeSystem("checked");
        EXPECT_EQ(bytes.size(), ReadParticleValue(*plain, bytes));
        ReadParticleValueChecked(*stored, *checked);
        EXPECT_EQ(bytes, WriteParticleValue(*plain));
        EXPECT_EQ(bytes, WriteParticleValue(*checked));
        EXPECT_EQ(child->GetInstanceID(), checked->GetModules().sub.subEmitters.back().emitter.GetInstanceID());
    }

    // A stored burst count beyond the bytes left damages the reader, which reports it once;
    // the system then loads with its defaults, not with the zeros read after the count.
    TEST_F(ParticleSystemFixture, ADamagedStoredSystemLoadsWithItsDefaults)
    {
        ParticleSystem* stored = MakeSystem("stored",
                                            [](ParticleSystem& s)
                                            {
                                                s.GetReadOnlyState().lengthInSec = 3.5f;
                                                s.GetModules().initial.maxNumParticles = 77;
                                                Rate(s, 12);
                                                NoBursts(s);
                                                Burst(s, 0.0f, 4);
                                            });
        std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        // The burst array's count follows the burst count of 1 in the emission module's own
        // bytes, which lie whole within the system's.
        const std::vector<uint8_t> emission = WriteParticleValue(stored->GetModules().emission);
        const auto module = std::search(bytes.begin(), bytes.end(), emission.begin(), emission.end());
        ASSERT_NE(module, bytes.end());
        size_t at = 0;
        for (size_t i = 0; i + 8 <= emission.size(); i += 4)
            if (emission[i] == 1 && emission[i + 1] == 0 && emission[i + 4] == 1 && emission[i + 5] == 0)
            {
                at = size_t(module - bytes.begin()) + i + 4;
                break;
            }
        ASSERT_NE(at, 0u);
        const int32_t huge = 0x7FFFFFF0;
        std::memcpy(bytes.data() + at, &huge, sizeof(huge));

        ParticleSystem* read = MakeSystem("read",
                                          [](ParticleSystem& s)
                                          {
                                              s.GetReadOnlyState().lengthInSec = 9.0f;
                                              s.GetModules().initial.maxNumParticles = 5;
                                              s.GetModules().shape.type = int32_t(ParticleShapeType::Box);
                                          });
        TransformTest::LoggedErrors().clear();
        ReadParticleValue(*read, bytes);
        EXPECT_EQ(1u, TransformTest::LoggedErrors().size());
        EXPECT_EQ(5.0f, read->GetReadOnlyState().lengthInSec);
        EXPECT_EQ(1000, read->GetModules().initial.maxNumParticles);
        EXPECT_EQ(int32_t(ParticleShapeType::Cone), read->GetModules().shape.type);
        EXPECT_EQ(10.0f, read->GetModules().emission.GetData().rateOverTime.GetScalar());
        TransformTest::LoggedErrors().clear();
    }

    // An automatic seed is not stored: a system writes the same bytes whatever its seed, and
    // reading keeps the reader's own seed; a fixed seed is stored and read.
    TEST_F(ParticleSystemFixture, OnlyAFixedSeedIsStored)
    {
        for (const bool automatic : {true, false})
        {
            SCOPED_TRACE(automatic ? "automatic" : "fixed");
            ParticleSystem* stored = MakeSystem("stored");
            ParticleSystemReadOnlyState& ro = stored->GetReadOnlyState();
            ro.autoRandomSeed = automatic;
            ro.randomSeed = 0x5EED0002u;
            const std::vector<uint8_t> other = WriteParticleValue(*stored);
            ro.randomSeed = 0x5EED0001u;
            const std::vector<uint8_t> bytes = WriteParticleValue(*stored);
            EXPECT_EQ(automatic, bytes == other);
            EXPECT_EQ(0x5EED0001u, ro.randomSeed);
            ParticleSystem* read = MakeSystem("read");
            read->GetReadOnlyState().autoRandomSeed = !automatic;
            read->GetReadOnlyState().randomSeed = 77u;
            ReadParticleValue(*read, bytes);
            EXPECT_EQ(automatic ? 77u : 0x5EED0001u, read->GetReadOnlyState().randomSeed);
            EXPECT_EQ(automatic, read->GetReadOnlyState().autoRandomSeed);
        }
    }

    // A first-form system whose initial module kept a positive inherited-velocity factor
    // loads with the inherit-velocity module on at that constant; a factor of 0, or a newer
    // system, leaves the module as it was.
    struct StoredFirstFormInitial
    {
        static const char* GetTypeString() { return "InitialModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
        bool enabled = true;
        float inheritVelocity = 0.0f;
    };
    struct StoredFirstFormSystem
    {
        static const char* GetTypeString() { return "ParticleSystem"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(initial, "InitialModule");
        }
        int32_t version = 1;
        StoredFirstFormInitial initial;
    };

    TEST_F(ParticleSystemFixture, FirstFormInheritedVelocityTurnsOnItsModule)
    {
        struct Case
        {
            int32_t version;
            float factor;
            bool enabled;
            float curve;
        };
        for (const Case& c : {Case{1, 0.5f, true, 0.5f}, Case{1, 0.0f, false, 2.0f}, Case{2, 0.5f, false, 2.0f}})
        {
            SCOPED_TRACE("version " + std::to_string(c.version) + " factor " + std::to_string(c.factor));
            StoredFirstFormSystem stored;
            stored.version = c.version;
            stored.initial.inheritVelocity = c.factor;
            ParticleSystem* read = MakeSystem("read");
            InheritVelocityModule& inherit = read->GetModules().inheritVelocity;
            inherit.SetEnabled(false);
            inherit.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
            ReadParticleValueChecked(stored, *read);
            EXPECT_EQ(c.enabled, inherit.GetEnabled());
            EXPECT_EQ(MinMaxCurveMode::Constant, inherit.curve.GetMode());
            EXPECT_EQ(c.curve, inherit.curve.GetScalar());
        }
    }

    TEST_F(ParticleSystemFixture, TheStoredSystemReadsBackWithItsClamps)
    {
        ParticleSystem* stored = MakeSystem("Stored",
                                            [](ParticleSystem& s)
                                            {
                                                ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                                                ro.lengthInSec = 0.01f;
                                                ro.simulationSpeed = 250.0f;
                                                ro.stopAction = 3;
                                                ro.looping = false;
                                                ro.moveWithTransform = 1;
                                                ro.ringBufferLoopRange = Vector2f(0.25f, 0.75f);
                                                ro.startDelay.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                                                s.GetModules().initial.maxNumParticles = 77;
                                                Rate(s, 12);
                                                NoBursts(s);
                                                Burst(s, 0.5f, 9);
                                            });
        ParticleSystem* plain = MakeSystem("Plain");
        ParticleSystem* checkedRead = MakeSystem("Checked");
        ReadParticleValue(*plain, WriteParticleValue(*stored));
        ReadParticleValueChecked(*stored, *checkedRead);
        for (ParticleSystem* read : {plain, checkedRead})
        {
            const ParticleSystemReadOnlyState& ro = read->GetReadOnlyState();
            EXPECT_EQ(0.05f, ro.lengthInSec);
            EXPECT_EQ(100.0f, ro.simulationSpeed);
            EXPECT_EQ(3, ro.stopAction);
            EXPECT_FALSE(ro.looping);
            EXPECT_EQ(1, ro.moveWithTransform);
            EXPECT_EQ(0.75f, ro.ringBufferLoopRange.y);
            EXPECT_EQ(stored->GetReadOnlyState().startDelay, ro.startDelay);
            EXPECT_FALSE(ro.autoRandomSeed);
            EXPECT_EQ(1234u, ro.randomSeed);
            EXPECT_EQ(77, read->GetModules().initial.maxNumParticles);
            EXPECT_EQ(12.0f, read->GetModules().emission.GetData().rateOverTime.GetScalar());
            ASSERT_EQ(1, read->GetModules().emission.GetData().m_BurstCount);
            EXPECT_EQ(0.5f, read->GetModules().emission.GetData().m_Bursts[0].time);
        }
    }
} // namespace particle_system_tests
