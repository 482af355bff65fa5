#pragma once
// KolviEngine.ParticleSystem (image "KolviEngine.ParticleSystemModule.dll"): the managed face
// of the particle system component: emission of a number of particles with the system's own
// settings or of one given particle, the number of live particles, reading and writing a
// range of the live particles, and the particles of the trigger test's lists. Each waits for the
// system's running update job first. A destroyed system raises NullReferenceException.
// Main thread.

#include "KolviEngine/Color32.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    using xk::Ref;

    // The trigger test's lists a script reads while "OnParticleTrigger" is sent.
    enum class ParticleSystemTriggerEventType : int32_t
    {
        Enter = 0,
        Exit = 1,
        Inside = 2,
        Outside = 3,
    };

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

        // Emission settings that override the system's own start values: each setter sets
        // its field and marks it set (140 bytes, copied whole).
        struct EmitParams
        {
            XK_STRUCT(EmitParams)
            Particle m_Particle;
            bool m_PositionSet = false, m_VelocitySet = false, m_AxisOfRotationSet = false, m_RotationSet = false,
                 m_AngularVelocitySet = false, m_StartSizeSet = false, m_StartColorSet = false, m_RandomSeedSet = false,
                 m_StartLifetimeSet = false, m_MeshIndexSet = false, m_ApplyShapeToPosition = false;

            void set_position(Vector3 value)
            {
                m_Particle.set_position(value);
                m_PositionSet = true;
            }
            void set_velocity(Vector3 value)
            {
                m_Particle.set_velocity(value);
                m_VelocitySet = true;
            }
            void set_startSize(float value)
            {
                m_Particle.set_startSize(value);
                m_StartSizeSet = true;
            }
            // The start and the remaining lifetime.
            void set_startLifetime(float value)
            {
                m_Particle.set_startLifetime(value);
                m_Particle.set_remainingLifetime(value);
                m_StartLifetimeSet = true;
            }
            void set_startColor(Color32 value)
            {
                m_Particle.set_startColor(value);
                m_StartColorSet = true;
            }
            void set_randomSeed(uint32_t value)
            {
                m_Particle.set_randomSeed(value);
                m_RandomSeedSet = true;
            }
            // A set position is moved by the shape as an emitted one would be.
            void set_applyShapeToPosition(bool value) { m_ApplyShapeToPosition = value; }
        };

        // Nothing for a count of 0 or less.
        void Emit(int32_t count);
        // count particles with the system's settings except what the params set.
        void Emit(EmitParams emitParams, int32_t count);
        // The given particle; its remaining lifetime is first limited to its start lifetime,
        // and nothing is emitted when that leaves 0 or less.
        void Emit(Particle particle);
        // One particle with random seed 5 and no rotation.
        void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color);
        int32_t get_particleCount();
        // The live particles from `offset` on into the array, as many as `size` (a negative
        // size: as many as the array holds, never more); returns how many were written, 0
        // from an offset at or past the particle count. A null array raises
        // ArgumentNullException, a negative offset ArgumentOutOfRangeException.
        int32_t GetParticles(Ref<xk::Array<Particle>> particles);
        int32_t GetParticles(Ref<xk::Array<Particle>> particles, int32_t size);
        int32_t GetParticles(Ref<xk::Array<Particle>> particles, int32_t size, int32_t offset);
        // Writes the array's first `size` records (as with GetParticles) over the live
        // particles from `offset` on, as many as there are: it adds none. A particle given no
        // remaining lifetime ends at the next update.
        void SetParticles(Ref<xk::Array<Particle>> particles);
        void SetParticles(Ref<xk::Array<Particle>> particles, int32_t size);
        void SetParticles(Ref<xk::Array<Particle>> particles, int32_t size, int32_t offset);
        // The particles of one trigger list into the array (as many as it holds, in list order);
        // returns the list's length. While "OnParticleTrigger" is sent only: the lists are empty
        // otherwise. A null array raises ArgumentNullException, an unknown type ArgumentException.
        int32_t GetTriggerParticles(ParticleSystemTriggerEventType type, Ref<xk::Array<Particle>> particles);
        // Writes the array back into the listed particles, the k-th into the k-th listed, as many
        // as both have; a particle given no remaining lifetime dies at the next update.
        void SetTriggerParticles(ParticleSystemTriggerEventType type, Ref<xk::Array<Particle>> particles);
    };
} // namespace KolviEngine
