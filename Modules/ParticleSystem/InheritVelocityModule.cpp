/*
 * Adds a multiple of the emitter's velocity to particles. In BirthVelocity mode a constant
 * multiplier is applied once by ApplyAtBirth and Update then does nothing; with a curve,
 * ApplyAtBirth just records the emitter's velocity, and Update scales that record at each step
 * into the animated velocity. CurrentVelocity mode skips the birth step and scales the velocity
 * given to Update. ApplyAtBirth therefore has to run on new particles before Update reads their
 * records.
 */
#include "Modules/ParticleSystem/InheritVelocityModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
    constexpr uint32_t kInheritVelocityRandomOffset = 0x0033E627u;

    bool IsConstantMultiplier(const MinMaxCurve& c)
    {
        // TwoConstants counts as constant because its multiplier differs between particles but not
        // with age, so one application at birth is enough.
        return c.GetMode() == MinMaxCurveMode::Constant || c.GetMode() == MinMaxCurveMode::TwoConstants;
    }
} // namespace

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : ParticleSystemModule(label), curve(label)
{
    curve.Reset(MinMaxCurveMode::Constant, 1.0f);
    ResetToDefaults();
}

void InheritVelocityModule::ResetToDefaults()
{
    enabled = false;
    mode = InheritVelocityMode::BirthVelocity;
    curve.Reset(MinMaxCurveMode::Constant, 0.0f);
}

template <class TransferFunction> void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    int32_t stored = int32_t(mode);
    transfer.Transfer(stored, "m_Mode");
    // Any stored number above 0 becomes CurrentVelocity and the rest BirthVelocity, so a stored 7
    // or -3 cannot leave mode outside the enum.
    mode = stored > 0 ? InheritVelocityMode::CurrentVelocity : InheritVelocityMode::BirthVelocity;
    TransferClampedCurve(curve, "m_Curve", ClampScalarsSymmetric_100000, transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(InheritVelocityModule)

bool InheritVelocityModule::RecordsBirthVelocity() const
{
    return mode == InheritVelocityMode::BirthVelocity && !IsConstantMultiplier(curve);
}

void InheritVelocityModule::ApplyAtBirth(ParticleSystemParticles& p, size_t first, size_t end, const Vector3f& e) const
{
    if (mode != InheritVelocityMode::BirthVelocity)
        return;
    end = std::min(end, p.array_size());
    if (IsConstantMultiplier(curve))
    {
        for (size_t i = first; i < end; ++i)
        {
            // Both constant modes ignore age, so 0 will do; the particle's seed chooses its value
            // between two constants.
            const float k = curve.Evaluate(0.0f, ParticleRandom01(p.randomSeed[i], kInheritVelocityRandomOffset));
            p.velocityX[i] += e.x * k;
            p.velocityY[i] += e.y * k;
            p.velocityZ[i] += e.z * k;
        }
        return;
    }
    if (!p.usesEmitterVelocityAtBirth)
        return;
    for (size_t i = first; i < end; ++i)
    {
        p.emitterVelocityAtBirth[0][i] = e.x;
        p.emitterVelocityAtBirth[1][i] = e.y;
        p.emitterVelocityAtBirth[2][i] = e.z;
    }
}

void InheritVelocityModule::Update(bool worldSimulation, const Vector3f& emitterVelocity, ParticleSystemParticles& p,
                                   size_t first, size_t end) const
{
    if (!worldSimulation)
        return;
    const bool birth = mode == InheritVelocityMode::BirthVelocity;
    // A constant multiplier is already in the particle's velocity since birth, and adding it here
    // would count it again at every step. Without the recorded velocities there is nothing to
    // scale.
    if (birth && (IsConstantMultiplier(curve) || !p.usesEmitterVelocityAtBirth))
        return;
    end = std::min(end, p.array_size());
    // Tells InitialModule::Update that there is something to zero at the next step. If this stayed
    // true, the additions below would pile up from step to step.
    p.animatedVelocityCleared = false;
    float t[kParticleModuleChunk], k[kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        ComputeNormalizedAges(p, at, n, t);
        EvaluateParticleCurve(curve, t, p.randomSeed.data() + at, kInheritVelocityRandomOffset, n, k);
        for (size_t j = 0; j < n; ++j)
        {
            const size_t i = at + j;
            const Vector3f s = birth ? Vector3f(p.emitterVelocityAtBirth[0][i], p.emitterVelocityAtBirth[1][i],
                                                p.emitterVelocityAtBirth[2][i])
                                     : emitterVelocity;
            p.animatedVelocityX[i] += s.x * k[j];
            p.animatedVelocityY[i] += s.y * k[j];
            p.animatedVelocityZ[i] += s.z * k[j];
        }
    }
}
