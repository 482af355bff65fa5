#pragma once
// KolviEngine.ParticleSystem (image "KolviEngine.ParticleSystemModule.dll"): the managed face
// of the particle system component: emission of a number of particles with the system's own
// settings or of one given particle, and the number of live particles. Each waits for the
// system's running update job first. A destroyed system raises NullReferenceException.
// Main thread.

#include "KolviEngine/Color32.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    using xk::Ref;

    class ParticleSystem : public Component
    {
        XK_CLASS(ParticleSystem, Component)
      public:
        // The native particle record, copied whole (128 bytes).
        struct Particle
        {
            XK_STRUCT(Particle)
            Vector3 m_Position, m_Velocity, m_AnimatedVelocity, m_InitialVelocity, m_AxisOfRotation, m_Rotation,
                m_AngularVelocity, m_StartSize;
            Color32 m_StartColor;
            uint32_t m_RandomSeed = 0;
            float m_Lifetime = 0.0f;
            float m_StartLifetime = 0.0f;
            float m_EmitAccumulator0 = 0.0f;
            float m_EmitAccumulator1 = 0.0f;
            int32_t m_MeshIndex = 0;
            uint32_t m_Flags = 0;

            void set_position(Vector3 value) { m_Position = value; }
            void set_velocity(Vector3 value) { m_Velocity = value; }
            void set_remainingLifetime(float value) { m_Lifetime = value; }
            void set_lifetime(float value) { m_Lifetime = value; }
            void set_startLifetime(float value) { m_StartLifetime = value; }
            void set_startColor(Color32 value) { m_StartColor = value; }
            void set_randomSeed(uint32_t value) { m_RandomSeed = value; }
            void set_startSize(float value) { m_StartSize = Vector3(value, value, value); }
            // Degrees in, radians stored; the record becomes three-dimensional.
            void set_rotation3D(Vector3 degrees);
            void set_angularVelocity3D(Vector3 degrees);
        };

        // Nothing for a count of 0 or less.
        void Emit(int32_t count);
        // The given particle; its remaining lifetime is first limited to its start lifetime,
        // and nothing is emitted when that leaves 0 or less.
        void Emit(Particle particle);
        // One particle with random seed 5 and no rotation.
        void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color);
        int32_t get_particleCount();
    };
} // namespace KolviEngine
