/*
 * Forwards emission, particle access and trigger-list access from the managed component to the
 * native particle system through the internal calls registered here. Overloads narrow down to one
 * call each: the shorter GetParticles and SetParticles forms fill in a size of -1 and an offset of
 * 0, and the five-argument Emit builds a Particle and hands it to the single-particle form. No
 * particle state is kept on this side, so what a script reads is a copy and changes take effect
 * only when written back. The registered signature strings and the C++ types beside them describe
 * the same native functions and must change together.
 */
#include "KolviEngine/ParticleSystem.h"

#include "xk/icall.h"
#include "xk/register.h"

using Particle = KolviEngine::ParticleSystem::Particle;
using EmitParams = KolviEngine::ParticleSystem::EmitParams;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::ParticleSystem::Particle, "KolviEngine.ParticleSystemModule.dll", "", "Particle", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::ParticleSystem)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Velocity, xk::FA_Private)
    XK_FIELD(m_AnimatedVelocity, xk::FA_Private)
    XK_FIELD(m_InitialVelocity, xk::FA_Private)
    XK_FIELD(m_AxisOfRotation, xk::FA_Private)
    XK_FIELD(m_Rotation, xk::FA_Private)
    XK_FIELD(m_AngularVelocity, xk::FA_Private)
    XK_FIELD(m_StartSize, xk::FA_Private)
    XK_FIELD(m_StartColor, xk::FA_Private)
    XK_FIELD(m_RandomSeed, xk::FA_Private)
    XK_FIELD(m_Lifetime, xk::FA_Private)
    XK_FIELD(m_StartLifetime, xk::FA_Private)
    XK_FIELD(m_EmitAccumulator0, xk::FA_Private)
    XK_FIELD(m_EmitAccumulator1, xk::FA_Private)
    XK_FIELD(m_MeshIndex, xk::FA_Private)
    XK_FIELD(m_Flags, xk::FA_Private)
    XK_METHOD(set_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_remainingLifetime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_lifetime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startLifetime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_randomSeed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rotation3D, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_angularVelocity3D, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::ParticleSystem::EmitParams, "KolviEngine.ParticleSystemModule.dll", "", "EmitParams", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::ParticleSystem)
    XK_FIELD(m_Particle, xk::FA_Private)
    XK_FIELD(m_PositionSet, xk::FA_Private)
    XK_FIELD(m_VelocitySet, xk::FA_Private)
    XK_FIELD(m_AxisOfRotationSet, xk::FA_Private)
    XK_FIELD(m_RotationSet, xk::FA_Private)
    XK_FIELD(m_AngularVelocitySet, xk::FA_Private)
    XK_FIELD(m_StartSizeSet, xk::FA_Private)
    XK_FIELD(m_StartColorSet, xk::FA_Private)
    XK_FIELD(m_RandomSeedSet, xk::FA_Private)
    XK_FIELD(m_StartLifetimeSet, xk::FA_Private)
    XK_FIELD(m_MeshIndexSet, xk::FA_Private)
    XK_FIELD(m_ApplyShapeToPosition, xk::FA_Private)
    XK_METHOD(set_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startLifetime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_randomSeed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_applyShapeToPosition, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::ParticleSystemTriggerEventType, "KolviEngine.ParticleSystemModule.dll", "KolviEngine", "ParticleSystemTriggerEventType", xk::TA_Public)
    XK_ENUM_VALUE(Enter) XK_ENUM_VALUE(Exit) XK_ENUM_VALUE(Inside) XK_ENUM_VALUE(Outside)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ParticleSystem, "KolviEngine.ParticleSystemModule.dll", "KolviEngine", "ParticleSystem", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD_SIG(Emit, void(int32_t), xk::MA_Public)
    XK_METHOD_SIG(Emit, void(Particle), xk::MA_Public)
    XK_METHOD_SIG(Emit, void(EmitParams, int32_t), xk::MA_Public)
    XK_METHOD_SIG(Emit, void(KolviEngine::Vector3, KolviEngine::Vector3, float, float, KolviEngine::Color32), xk::MA_Public)
    XK_METHOD(get_particleCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(GetParticles, int32_t(Ref<xk::Array<Particle>>), xk::MA_Public)
    XK_METHOD_SIG(GetParticles, int32_t(Ref<xk::Array<Particle>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(GetParticles, int32_t(Ref<xk::Array<Particle>>, int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetParticles, void(Ref<xk::Array<Particle>>), xk::MA_Public)
    XK_METHOD_SIG(SetParticles, void(Ref<xk::Array<Particle>>, int32_t), xk::MA_Public)
    XK_METHOD_SIG(SetParticles, void(Ref<xk::Array<Particle>>, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(GetTriggerParticles, xk::MA_Public)
    XK_METHOD(SetTriggerParticles, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Emit_Internal, "KolviEngine.ParticleSystem::Emit_Internal(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(Emit_Injected, "KolviEngine.ParticleSystem::Emit_Injected(KolviEngine.ParticleSystem/EmitParams&,System.Int32)", void(Ref<Self>, EmitParams*, int32_t))
    XK_INTERNAL_CALL(EmitOld_Internal, "KolviEngine.ParticleSystem::EmitOld_Internal(KolviEngine.ParticleSystem/Particle&)", void(Ref<Self>, Particle*))
    XK_INTERNAL_CALL(get_particleCount, "KolviEngine.ParticleSystem::get_particleCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetParticles, "KolviEngine.ParticleSystem::GetParticles(KolviEngine.ParticleSystem/Particle[],System.Int32,System.Int32)", int32_t(Ref<Self>, Ref<xk::Array<Particle>>, int32_t, int32_t))
    XK_INTERNAL_CALL(SetParticles, "KolviEngine.ParticleSystem::SetParticles(KolviEngine.ParticleSystem/Particle[],System.Int32,System.Int32)", void(Ref<Self>, Ref<xk::Array<Particle>>, int32_t, int32_t))
    XK_INTERNAL_CALL(GetTriggerParticles, "KolviEngine.ParticleSystem::GetTriggerParticles(KolviEngine.ParticleSystemTriggerEventType,KolviEngine.ParticleSystem/Particle[])", int32_t(Ref<Self>, int32_t, Ref<xk::Array<Particle>>))
    XK_INTERNAL_CALL(SetTriggerParticles, "KolviEngine.ParticleSystem::SetTriggerParticles(KolviEngine.ParticleSystemTriggerEventType,KolviEngine.ParticleSystem/Particle[])", void(Ref<Self>, int32_t, Ref<xk::Array<Particle>>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace
    {
        // Pi / 180, so 90 degrees is stored as about 1.5708 radians.
        constexpr float kDegreesToRadians = 0.017453292f;
        // Flag bit value of a three-dimensional rotation.
        constexpr uint32_t kParticleRotation3D = 2u;
    } // namespace

    // Scripts give degrees while the record holds radians, so a value read straight from
    // m_Rotation must not be passed back in here without converting it.
    void ParticleSystem::Particle::set_rotation3D(Vector3 degrees)
    {
        m_Rotation =
            Vector3(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
        // Or-ing keeps the other flag bits. The bit is set even for a zero rotation, and no setter
        // here clears it again.
        m_Flags |= kParticleRotation3D;
    }

    // Uses the same conversion and the same flag as set_rotation3D, so either setter alone makes
    // the record three-dimensional.
    void ParticleSystem::Particle::set_angularVelocity3D(Vector3 degrees)
    {
        m_AngularVelocity =
            Vector3(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
        m_Flags |= kParticleRotation3D;
    }

    void ParticleSystem::Emit(int32_t count)
    {
        XK_CALL(Emit_Internal)(this, count);
    }

    // emitParams is a copy, so the native side gets the address of this call's own parameter and
    // the caller's struct stays as it was. That address is valid only until this method returns.
    // The set-marks travel inside the struct: a value written to m_Particle without its mark does
    // not count as an override.
    void ParticleSystem::Emit(EmitParams emitParams, int32_t count)
    {
        XK_CALL(Emit_Injected)(this, &emitParams, count);
    }

    // Takes the record as a whole, with no marks to say which fields were set, so fields left at
    // their defaults are passed on as real values. A start lifetime left at 0 therefore emits
    // nothing.
    void ParticleSystem::Emit(Particle particle)
    {
        XK_CALL(EmitOld_Internal)(this, &particle);
    }

    // Fills a full record by hand and emits it through the Particle overload, so the system's own
    // start values are not asked for.
    void ParticleSystem::Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
    {
        Particle particle;
        particle.set_position(position);
        particle.set_velocity(velocity);
        // Both lifetimes are needed. The remaining one is limited to the start one on emission, so
        // with a lifetime of 3 and the start left at 0 the limit would give 0 and no particle
        // would appear.
        particle.set_lifetime(lifetime);
        particle.set_startLifetime(lifetime);
        // One number sets all three axes of the size.
        particle.set_startSize(size);
        // The zero vectors still matter: these two calls set the three-dimensional flag, so
        // m_Flags ends as 2 rather than 0.
        particle.set_rotation3D(Vector3(0, 0, 0));
        particle.set_angularVelocity3D(Vector3(0, 0, 0));
        particle.set_startColor(color);
        // A fixed seed, so particles emitted through this overload all carry the same one. Callers
        // who want variation set their own seed on a Particle or on EmitParams.
        particle.set_randomSeed(5);
        Emit(particle);
    }

    // Asks the native side at each call, which waits for a running update job, so a loop does
    // better to read the count once beforehand.
    int32_t ParticleSystem::get_particleCount()
    {
        return XK_CALL(get_particleCount)(this);
    }

    int32_t ParticleSystem::GetParticles(Ref<xk::Array<Particle>> particles)
    {
        // -1 stands for "as many as the array holds"; a size of 0 would ask for none.
        return GetParticles(particles, -1, 0);
    }

    int32_t ParticleSystem::GetParticles(Ref<xk::Array<Particle>> particles, int32_t size)
    {
        return GetParticles(particles, size, 0);
    }

    // The offset counts live particles, not array slots. With 10 live particles, an offset of 8
    // and a size of 5, only 2 are written and 2 is returned. Slots beyond the returned count hold
    // no fresh data, so loops should stop at that count.
    int32_t ParticleSystem::GetParticles(Ref<xk::Array<Particle>> particles, int32_t size, int32_t offset)
    {
        return XK_CALL(GetParticles)(this, particles, size, offset);
    }

    void ParticleSystem::SetParticles(Ref<xk::Array<Particle>> particles)
    {
        // The whole array is offered here. After a GetParticles that filled only part of it, pass
        // the returned count as the size instead, so that leftover records are not written over
        // live particles.
        SetParticles(particles, -1, 0);
    }

    void ParticleSystem::SetParticles(Ref<xk::Array<Particle>> particles, int32_t size)
    {
        SetParticles(particles, size, 0);
    }

    // To write back a range read with GetParticles, give the same offset again. With 10 live
    // particles and an offset of 8, at most 2 records are used, whatever the size.
    void ParticleSystem::SetParticles(Ref<xk::Array<Particle>> particles, int32_t size, int32_t offset)
    {
        XK_CALL(SetParticles)(this, particles, size, offset);
    }

    // The result is the list's length, not the number copied: a list of 12 read into an array of 8
    // fills 8 slots and returns 12. Limit loops to the smaller of the result and the array length.
    int32_t ParticleSystem::GetTriggerParticles(ParticleSystemTriggerEventType type, Ref<xk::Array<Particle>> particles)
    {
        // The internal call is declared with a plain int32_t, which is also the enum's underlying
        // type, so the cast keeps the value: Outside goes over as 3.
        return XK_CALL(GetTriggerParticles)(this, int32_t(type), particles);
    }

    // Records are matched by position alone, so the array must keep the order GetTriggerParticles
    // gave it. Sorting or compacting it in between would put data on the wrong particles. An array
    // of 8 for a list of 12 leaves the last 4 particles unchanged.
    void ParticleSystem::SetTriggerParticles(ParticleSystemTriggerEventType type, Ref<xk::Array<Particle>> particles)
    {
        XK_CALL(SetTriggerParticles)(this, int32_t(type), particles);
    }
} // namespace KolviEngine
