// The update jobs against the same updates run one by one on the main thread, on any number of
// workers, grouped or not.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace particle_system_tests
{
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
    // Outside play the frame updates step in the fixed step of edit mode (0.02 s): a frame of
    // 0.01 s waits for the next one, which steps 0.02 s at once; in play each frame steps
    // what it took. A sub-emitter steps as its parent does.
    TEST_F(ParticleSystemFixture, FramesOutsidePlayStepInTheFixedStep)
    {
        struct
        {
            bool worldPlays;
            size_t afterFirst, afterSecond;
        } const cases[] = {{true, 1, 2}, {false, 0, 2}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.worldPlays ? "in play" : "outside play");
            ParticleSystem* child = MakeSystem("child", [](ParticleSystem& s) { HoldStill(s, 10.0f); });
            ParticleSystem* parent = MakeSystem("parent",
                                                [&](ParticleSystem& s)
                                                {
                                                    HoldStill(s, 10.0f);
                                                    Rate(s, 100);
                                                    AddSubEmitter(s, *child, SubEmitterType::Birth);
                                                });
            SetIsPlaying(c.worldPlays);
            Frame(0.01f);
            const size_t first = parent->GetParticleCount();
            const bool childWaits = child->GetState().accumulatedTime > 0.005f;
            Frame(0.01f);
            SetIsPlaying(true);
            EXPECT_EQ(first, c.afterFirst);
            EXPECT_EQ(parent->GetParticleCount(), c.afterSecond);
            EXPECT_EQ(childWaits, !c.worldPlays);
            GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(child->GetGameObjectPtr());
        }
    }
} // namespace particle_system_tests
