// Sub-emissions in time: a Simulate feeding its sub-emitters, the catch-up of a parent's
// remaining time and of a sub-emitter's own frame, birth within the step, planes met in the
// birth step, a sub-emitter shared in a tree, and the update jobs' order between parents and children.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/WindZone.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace particle_system_tests
{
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

    // A non-looping system simulated past its own duration and lifetime is still simulated
    // while its sub-emitters' particles live: the flare dies at 1 s and its two embers live
    // 5 s more, so at 3 s the flare is gone and both embers are there. Judged by its own life
    // alone, the simulation would be refused and the embers never made.
    TEST_F(ParticleSystemFixture, SimulatePastTheParentsLifeKeepsItsSubEmittersLiveParticles)
    {
        ParticleSystem* embers = MakeSystem("Embers",
                                            [](ParticleSystem& s)
                                            {
                                                HoldStill(s, 5.0f);
                                                Burst(s, 0.0f, 2);
                                            });
        ParticleSystem* flare = MakeSystem("Flare",
                                           [&](ParticleSystem& s)
                                           {
                                               HoldStill(s, 1.0f);
                                               s.GetReadOnlyState().lengthInSec = 1.0f;
                                               Burst(s, 0.0f, 1);
                                               AddSubEmitter(s, *embers, SubEmitterType::Death);
                                           });
        embers->Clear();
        flare->Simulate(3.0f, kParticleSimulateRestart);
        EXPECT_EQ(0u, flare->GetParticleCount());
        EXPECT_EQ(2u, embers->GetParticleCount());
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
            target.Simulate(1.0f,
                            kParticleSimulateFixedTimeStep | (c.restart ? uint32_t(kParticleSimulateRestart) : 0u));

            const double expected = (c.keepsParticles ? double(before) : 0.0) + (c.emits ? 10.0 : 0.0) +
                                    (c.emits && c.travels ? 20.0 : 0.0);
            EXPECT_NEAR(expected, double(target.GetParticleCount()), 1.5) << "before " << before;
            const ParticleSystemState& state = target.GetState();
            EXPECT_FALSE(state.needsRestart);
            EXPECT_EQ(-1, target.GetActiveIndex());
            if (c.before != Before::Inactive)
            {
                EXPECT_EQ(ParticleSystemPlayState::Paused, state.playState);
            }
            EXPECT_EQ(!c.emits, state.emissionStopped);
            // The parent's particles fed the sub-emitter along the second.
            if (c.target == Target::Parent)
            {
                EXPECT_GT(sub->GetParticleCount(), subBefore);
            }
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
            if (sub != nullptr)
                GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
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
    // A stopped sub-emitter that a parent feeds again plays from where it stands: its
    // emitter's travel (and so the velocity its particles inherit) counts from there, not
    // from where it was last updated before it was moved.
    TEST_F(ParticleSystemFixture, AStoppedSubEmitterFedAgainTravelsFromWhereItStands)
    {
        ParticleSystem* sub = MakeSystem("TravelSub",
                                         [](ParticleSystem& s)
                                         {
                                             NoBursts(s);
                                             Rate(s, 1000.0f);
                                             s.GetModules().shape.SetEnabled(false);
                                         });
        ParticleSystem* parent =
            MakeSystem("TravelParent",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 100.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           s.GetModules().shape.SetEnabled(false);
                           AddSubEmitter(s, *sub, SubEmitterType::Birth);
                       });
        Frame();
        Frame();
        ASSERT_GT(parent->GetParticleCount(), 0u);
        ASSERT_GT(sub->GetParticleCount(), 0u);
        sub->Stop();
        sub->Clear();
        ASSERT_FALSE(sub->IsPlaying());
        sub->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
        Frame();
        ASSERT_TRUE(sub->IsPlaying());
        Frame();
        EXPECT_EQ(sub->GetState().emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f));
        GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
        GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
    }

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
        WindyPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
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
                {
                    EXPECT_NEAR(0.04f, lights[0]->m_LightToWorld.GetPosition().z, 1e-4f);
                }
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
    // life of 0.00001 s is over at birth and the particle goes at once, and its death fires
    // the sub-emitter's own death sub-emitter as any other death does. With capped steps the
    // same particles live and die in a step, and fire it there.
    TEST_F(ParticleSystemFixture, ASubEmittedParticleBornDeadGoesAtBirthAndFiresItsDeath)
    {
        ScopedTimeManager time;
        ASSERT_NE(nullptr, time.Get());
        struct Case
        {
            const char* name;
            float maximumStep;
        };
        const Case cases[] = {
            {"one step of 12 s", 0.0f},
            {"steps of 0.03 s", 0.03f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* deaths = MakeSystem(("BornDeadDeaths" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    HoldStill(s, 100.0f);
                                                    Burst(s, 0.0f, 1);
                                                });
            ParticleSystem* sub = MakeSystem(("BornDeadSub" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 HoldStill(s, 0.00001f);
                                                 Rate(s, 1);
                                                 AddSubEmitter(s, *deaths, SubEmitterType::Death);
                                             });
            ParticleSystem* parent = MakeSystem(("BornDeadParent" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    HoldStill(s, 100.0f);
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
            EXPECT_GT(deaths->GetParticleCount(), 0u);
        }
    }

    // A system's own particles born dead in a long step (a life of 0.00001 s, a step of 12 s)
    // are killed at birth as any that die, and each death fires the death sub-emitter.
    TEST_F(ParticleSystemFixture, ParticlesBornDeadFireTheirDeathSubEmitters)
    {
        ScopedTimeManager time;
        ASSERT_NE(nullptr, time.Get());
        ParticleSystem* deaths = MakeSystem("BornDeadOwnDeaths",
                                            [&](ParticleSystem& s)
                                            {
                                                HoldStill(s, 100.0f);
                                                Burst(s, 0.0f, 1);
                                            });
        ParticleSystem* parent = MakeSystem("BornDeadOwnParent",
                                            [&](ParticleSystem& s)
                                            {
                                                HoldStill(s, 0.00001f);
                                                Burst(s, 0.0f, 3);
                                                AddSubEmitter(s, *deaths, SubEmitterType::Death);
                                            });
        deaths->Clear();
        SetIsPlaying(false);
        time->SetMaximumParticleTimestep(0.0f);
        Frame(12.0f);
        SetIsPlaying(true);
        EXPECT_EQ(0u, parent->GetParticleCount());
        EXPECT_EQ(3u, deaths->GetParticleCount()) << "one death burst for each particle born dead";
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
            {
                EXPECT_NEAR(-1.0f, p.velocityZ[0], 1e-3f) << "turned back by the shared system's wall";
            }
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

    // The third and later birth sub-emitters keep no fraction from step to step: each step's
    // starts at frac(tSub x (rate over time + speed x rate over distance)), the parent's speed
    // taken in the space it moves in. A parent scaled by 2 in local space moves at 1 m/s there
    // and 2 m/s in the world. Over one step from 0.025 s to 0.045 s of its life it covers 0.04 m
    // of world, 0.4 particles at 10 a metre: the first two entries start at no fraction (0.4:
    // none); the third at frac(0.045 x 10) = 0.45 (0.85: none), where the world's speed would
    // have started it at frac(0.045 x 20) = 0.9 (1.3: one).
    TEST_F(ParticleSystemFixture, LaterBirthSubEmittersTakeTheirFractionFromTheParentsOwnSpeed)
    {
        std::vector<ParticleSystem*> subs;
        for (int k = 0; k < 3; ++k)
            subs.push_back(MakeSystem(("DistanceSub" + std::to_string(k)).c_str(),
                                      [&](ParticleSystem& s)
                                      {
                                          NoBursts(s);
                                          Rate(s, 0.0f);
                                          s.GetModules().emission.GetData().rateOverDistance.Reset(
                                              MinMaxCurveMode::Constant, 10.0f);
                                          s.GetReadOnlyState().simulationSpeed = 0.0f;
                                          s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                                          s.GetModules().shape.SetEnabled(false);
                                      }));
        ParticleSystem* parent =
            MakeSystem("DistanceParent",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0.0f);
                           Burst(s, 0.0f, 1);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Local);
                           ParticleModuleSet& m = s.GetModules();
                           m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                           m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           m.shape.SetEnabled(false);
                           s.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));
                       });
        Frame(0.05f);
        ASSERT_EQ(1u, parent->GetParticleCount());
        ASSERT_NEAR(parent->GetParticles().agePercent[0] * 0.1f, 0.025f, 1e-5f);
        for (ParticleSystem* sub : subs)
        {
            AddSubEmitter(*parent, *sub, SubEmitterType::Birth);
            sub->Clear();
        }
        Frame(0.02f);
        ASSERT_NEAR(parent->GetParticles().agePercent[0] * 0.1f, 0.045f, 1e-5f);
        std::vector<ParticleSystem*> listed = subs;
        std::sort(listed.begin(), listed.end(),
                  [](const ParticleSystem* a, const ParticleSystem* b)
                  { return a->GetInstanceID() < b->GetInstanceID(); });
        EXPECT_EQ(0u, listed[0]->GetParticleCount());
        EXPECT_EQ(0u, listed[1]->GetParticleCount());
        EXPECT_EQ(0u, listed[2]->GetParticleCount()) << "the third entry's fraction from the world's speed";
        GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
        for (ParticleSystem* sub : subs)
            GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
    }
    // A birth sub-emitter with a start delay counts its parent's travel from the moment the
    // delay ends, not from the start of the step in which it ends (there the parent's time
    // since the delay is negative). The parent runs at 10 units a second and the sub-emitter
    // makes 100 children a unit, so 1000 a second from the delay's end.
    TEST_F(ParticleSystemFixture, ABirthSubEmittersDelayEndingMidStepCountsOnlyTheTravelAfterIt)
    {
        const float delay = 0.51f;
        ParticleSystem* sub =
            MakeSystem("DelayedSub",
                       [delay](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0.0f);
                           s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 100.0f);
                           s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, delay);
                           s.GetReadOnlyState().simulationSpeed = 0.0f;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           s.GetModules().shape.SetEnabled(false);
                       });
        ParticleSystem* parent =
            MakeSystem("DelayedParent",
                       [](ParticleSystem& s)
                       {
                           HoldStill(s, 10.0f);
                           Burst(s, 0.0f, 1);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 10.0f);
                       });
        AddSubEmitter(*parent, *sub, SubEmitterType::Birth);
        sub->Clear();
        Frame(0.4f);
        ASSERT_EQ(1u, parent->GetParticleCount());
        ASSERT_LT(parent->GetParticles().agePercent[0] * 0.1f, delay);
        EXPECT_EQ(0u, sub->GetParticleCount()) << "still within the delay";
        // The frame's last step starts before the delay's end and finishes after it.
        Frame(0.15f);
        const float age = parent->GetParticles().agePercent[0] * 0.1f;
        ASSERT_GT(age, delay);
        EXPECT_NEAR(double(sub->GetParticleCount()), 1000.0 * (age - delay), 1.5) << "age " << age;
        GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
        GameObjectUtility::DestroyObjectHighLevel(sub->GetGameObjectPtr());
    }
} // namespace particle_system_tests
