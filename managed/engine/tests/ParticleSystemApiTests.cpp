// The managed particle record's setters and the emit form that builds one from its values.
#include "KolviEngine/ParticleSystem.h"
#include "xk/icall.h"

#include <gtest/gtest.h>

#include <vector>

namespace particle_system_api_tests
{
    using KolviEngine::ParticleSystem;
    using KolviEngine::Vector3;
    using Particle = ParticleSystem::Particle;
    using xk::Ref;

    std::vector<Particle>& Emitted()
    {
        static std::vector<Particle> emitted;
        return emitted;
    }

    // The engine's side: keeps the record it is handed.
    void EmitOld(Ref<ParticleSystem>, Particle* particle)
    {
        // Stores a copy, so the checks do not depend on how long the caller's record lives.
        Emitted().push_back(*particle);
    }

    TEST(ParticleSystemApi, TheThreeDimensionalSettersTakeDegrees)
    {
        Particle particle;
        particle.set_rotation3D(Vector3(90, 0, 0));
        EXPECT_EQ(particle.m_Rotation.x, 1.5707964f) << "90 x 0.017453292 in single precision";
        EXPECT_EQ(particle.m_Flags & 2u, 2u);
        Particle spinning;
        // Each setter raises the flag by itself: this record never had a rotation assigned, yet
        // its flags are 2 as well.
        spinning.set_angularVelocity3D(Vector3(0, -180, 0));
        EXPECT_EQ(spinning.m_AngularVelocity.y, -180.0f * 0.017453292f);
        EXPECT_EQ(spinning.m_Flags, 2u);
        // A single size fills all three axes.
        spinning.set_startSize(0.25f);
        EXPECT_EQ(spinning.m_StartSize.x, 0.25f);
        EXPECT_EQ(spinning.m_StartSize.y, 0.25f);
        EXPECT_EQ(spinning.m_StartSize.z, 0.25f);
        spinning.set_remainingLifetime(4.0f);
        EXPECT_EQ(spinning.m_Lifetime, 4.0f);
    }

    TEST(ParticleSystemApi, EmittingFromValuesBuildsTheWholeRecord)
    {
        [[maybe_unused]] static const bool s_Registered = []
        {
            xk::AddInternalCall("KolviEngine.ParticleSystem::EmitOld_Internal(KolviEngine.ParticleSystem/Particle&)",
                                (const void*)&EmitOld);
            return true;
        }();
        Emitted().clear();
        Ref<ParticleSystem> system = xk::New<ParticleSystem>();
        // The two plain floats are easy to swap: 0.5 is the size, and 3 is the lifetime that fills
        // both the remaining and the starting value.
        system->Emit(Vector3(1, 2, 3), Vector3(0, 1, 0), 0.5f, 3.0f, KolviEngine::Color32(255, 0, 0, 255));
        ASSERT_EQ(Emitted().size(), 1u);
        const Particle& p = Emitted()[0];
        EXPECT_EQ(p.m_Position.z, 3.0f);
        EXPECT_EQ(p.m_Velocity.y, 1.0f);
        EXPECT_EQ(p.m_Lifetime, 3.0f);
        EXPECT_EQ(p.m_StartLifetime, 3.0f);
        EXPECT_EQ(p.m_StartSize.x, 0.5f);
        EXPECT_EQ(p.m_StartSize.y, 0.5f);
        EXPECT_EQ(p.m_StartSize.z, 0.5f);
        // No argument supplies the seed; Emit sets this value itself.
        EXPECT_EQ(p.m_RandomSeed, 5u);
        EXPECT_EQ(p.m_StartColor.r, 255);
        EXPECT_EQ(p.m_StartColor.g, 0);
        EXPECT_EQ(p.m_Rotation.x, 0.0f);
        EXPECT_EQ(p.m_AngularVelocity.z, 0.0f);
        // The flag is set although rotation and angular velocity are both zero, because calling
        // the setters is what raises it.
        EXPECT_EQ(p.m_Flags, 2u) << "three-dimensional, through the degree setters";
        EXPECT_EQ(p.m_AnimatedVelocity.x, 0.0f) << "the rest of the record zero";
        EXPECT_EQ(p.m_MeshIndex, 0);
    }
} // namespace particle_system_api_tests
