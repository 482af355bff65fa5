// A script's records of the live particles: a scripted particle's fields, reading and writing
// records and ranges back, the looping ring a script writes into, and lifetimes become ages.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace particle_system_tests
{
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
} // namespace particle_system_tests
