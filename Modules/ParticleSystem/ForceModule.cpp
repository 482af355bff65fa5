/*
 * Turns three force curves into changes of particle motion, by two routes. Update is the stepped
 * route: it evaluates the curves at each particle's normalised age and adds force times dt to the
 * velocity. ApplyProcedural is the one-shot route: it uses the curves' integrals from birth, so it
 * moves positions as well as velocities. Both work through the range in chunks held in stack
 * buffers, and both turn the result by the columns that inWorldSpace selects. They pass the same
 * seeds, offset and axis numbers to the kernels, so a particle's random values agree between them
 * while randomizePerFrame is off.
 */
#include "Modules/ParticleSystem/ForceModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
    constexpr uint32_t kForceRandomOffset = 0x12460F3Bu;
    // About 1 / 8388607. The 0x7FFFFF mask in Update leaves 0 to 8388607, so the product runs from
    // 0 to about 1; a masked draw of 4194304 gives about 0.5.
    constexpr float kRandomFloatScale = 1.19209304e-07f;
} // namespace

ForceModule::ForceModule(MemLabelId label) : ParticleSystemModule(label), x(label), y(label), z(label)
{
    SetEveryLaneToSeedZero(m_Random);
    ResetToDefaults();
}

void ForceModule::ResetToDefaults()
{
    enabled = false;
    inWorldSpace = false;
    randomizePerFrame = false;
    // With constant zero curves, a module that is enabled but not set up yet adds no force.
    for (MinMaxCurve* c : {&x, &y, &z})
        c->Reset(MinMaxCurveMode::Constant, 0.0f);
}

template <class TransferFunction> void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(ForceModule)

void ForceModule::Update(const ParticleModuleSpace& space, ParticleSystemParticles& p, size_t first, size_t end,
                         float dt)
{
    // The caller's end may lie past the live particles. If first is then at or beyond end, the
    // loop does not run, which also keeps the unsigned `end - at` from wrapping.
    end = std::min(end, p.array_size());
    Vector3f columns[3];
    space.ComputeModuleSpaceMatrix(inWorldSpace, columns);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const bool general = ParticleCurvesNeedGeneralPath(x, y, z);
    float t[kParticleModuleChunk], f[3][kParticleModuleChunk], r[3][kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        ComputeNormalizedAges(p, at, n, t);
        if (randomizePerFrame)
        {
            // Three steps of the four lanes per group of four, in every mode.
            for (size_t g = 0; g < n; g += 4)
                for (int a = 0; a < 3; ++a)
                {
                    uint32_t draws[4];
                    // Four values are drawn even when fewer particles remain: with n = 6 the
                    // second group uses two of them and drops the rest. The draws go group by
                    // group and then axis by axis, so swapping the two outer loops would hand the
                    // particles other values.
                    m_Random.Get(draws);
                    for (size_t k = 0; k < 4 && g + k < n; ++k)
                        r[a][g + k] = float(draws[k] & 0x7FFFFFu) * kRandomFloatScale;
                }
            for (int a = 0; a < 3; ++a)
                EvaluateParticleCurveWithRandoms(*axes[a], t, r[a], n, f[a], general);
        }
        else
            for (int a = 0; a < 3; ++a)
                EvaluateParticleCurve(*axes[a], t, p.randomSeed.data() + at, kForceRandomOffset, n, f[a], a, general);
        for (size_t k = 0; k < n; ++k)
        {
            // With columns of the identity, a force of (0, 2, 0) and dt = 0.02, velocityY gains
            // 0.04.
            const Vector3f dv = (columns[0] * f[0][k] + columns[1] * f[1][k] + columns[2] * f[2][k]) * dt;
            p.velocityX[at + k] += dv.x;
            p.velocityY[at + k] += dv.y;
            p.velocityZ[at + k] += dv.z;
        }
    }
}

void ForceModule::ApplyProcedural(const ParticleModuleSpace& space, ParticleSystemParticles& p, size_t first,
                                  size_t end) const
{
    end = std::min(end, p.array_size());
    Vector3f columns[3];
    space.ComputeModuleSpaceMatrix(inWorldSpace, columns);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const bool general = ParticleCurvesNeedGeneralPath(x, y, z);
    float t[kParticleModuleChunk], lifetime[kParticleModuleChunk];
    float once[3][kParticleModuleChunk], twice[3][kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        const uint32_t* seeds = p.randomSeed.data() + at;
        ComputeNormalizedAges(p, at, n, t);
        ComputeStartLifetimes(p, at, n, lifetime);
        for (int a = 0; a < 3; ++a)
        {
            IntegrateParticleCurve(*axes[a], ParticleCurveIntegral::Once, t, seeds, kForceRandomOffset, n, once[a], a,
                                   general);
            IntegrateParticleCurve(*axes[a], ParticleCurveIntegral::Twice, t, seeds, kForceRandomOffset, n, twice[a], a,
                                   general);
        }
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = at + k;
            const float l = lifetime[k];
            // The integrals run over normalised age, so each integration owes one factor of the
            // lifetime: l for velocity, l * l for position. For a constant force of 2, a lifetime
            // of 5 and an age of 0.4 (2 seconds), once is 0.8 and the velocity gains 4; twice is
            // 0.16 and the position gains 0.16 * 25 = 4, the same as half of 2 * 2 * 2.
            const Vector3f dv = (columns[0] * once[0][k] + columns[1] * once[1][k] + columns[2] * once[2][k]) * l;
            const Vector3f dp =
                (columns[0] * twice[0][k] + columns[1] * twice[1][k] + columns[2] * twice[2][k]) * (l * l);
            p.velocityX[i] += dv.x;
            p.velocityY[i] += dv.y;
            p.velocityZ[i] += dv.z;
            p.positionX[i] += dp.x;
            p.positionY[i] += dp.y;
            p.positionZ[i] += dp.z;
        }
    }
}

void ForceModule::GetBoundsExpansion(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float lifetime) const
{
    // Displacement is the double integral, as for the positions in ApplyProcedural, hence Twice.
    ComputeParticleDisplacementBox(x, y, z, ParticleCurveIntegral::Twice, lifetime, inWorldSpace, worldToLocal, box);
}
