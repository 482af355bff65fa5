/*
 * Adds linear, orbital and radial velocities to the animated velocity of a range of particles, and
 * fills their speed factors when the system keeps them. Both update methods refuse disagreeing x,
 * y and z modes, then go chunk by chunk: normalised ages, curve values into stack arrays, sums
 * into the particle arrays. Update is the stepped path and leaves positions alone;
 * UpdateProcedural is the closed form and moves positions too. Velocities are added, not stored,
 * so the animated velocity must hold its starting value before a call.
 */
#include "Modules/ParticleSystem/VelocityModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Each term hands its own offset, with the particle's seed, to the curve evaluation; the x, y
    // and z of one term share it and differ by component index. Update and UpdateProcedural must
    // use the same linear offset, or a two-value curve could give one particle different
    // velocities on the two paths.
    constexpr uint32_t kLinearVelocityRandomOffset = 0xE0FBD834u;
    constexpr uint32_t kSpeedModifierRandomOffset = 0xBA821F34u;
    constexpr uint32_t kOrbitalRandomOffset = 0xD1293BACu;
    constexpr uint32_t kOrbitalOffsetRandomOffset = 0x348BBBC3u;
    constexpr uint32_t kRadialRandomOffset = 0xCAB3921Du;

    bool CurveHasTwoValues(const MinMaxCurve& c)
    {
        return c.GetMode() == MinMaxCurveMode::TwoCurves || c.GetMode() == MinMaxCurveMode::TwoConstants;
    }

    // One over two pi: a speed of 3.14159 radians per second over 0.5 s gives 1.5708 × 0.15915494
    // = 0.25, a quarter turn.
    constexpr float kRadiansToTurns = 0.15915494f;

    // The orbital displacement of one particle over d seconds, in simulation space, from the
    // sines and cosines of its turns about x, y and z. The turns come from the turn
    // polynomial, so whole and half turns land exactly where they should.
    Vector3f OrbitalDisplacement(const ParticleModuleSpace& space, const Vector3f& position, const float sines[3],
                                 const float cosines[3], const Vector3f& offset, float radial, float d)
    {
        const float sx = sines[0], cx = cosines[0], sy = sines[1], cy = cosines[1], sz = sines[2], cz = cosines[2];
        // The offset comes off so that the turn is about the shifted centre; it need not go back
        // on, as only the difference n - q is returned. A quarter turn about z takes q = (1, 0, 0)
        // to n = (0, 1, 0), a displacement of (-1, 1, 0).
        const Vector3f q = space.ToLocalPoint(position) - offset;
        // Ry × Rx × Rz: about z first, then x, then y.
        Vector3f n(q.x * (cy * cz + sx * sy * sz) + q.y * (sx * sy * cz - cy * sz) + q.z * (cx * sy),
                   q.x * (cx * sz) + q.y * (cx * cz) - q.z * sx,
                   q.x * (sx * cy * sz - sy * cz) + q.y * (sx * cy * cz + sy * sz) + q.z * (cx * cy));
        const float l = n.x * n.x + n.y * n.y + n.z * n.z;
        // The push follows the already turned direction and has the same length at every distance:
        // n = (0, 2, 0) with d × radial = 0.5 becomes (0, 2.5, 0). At the centre there is no
        // direction, and the threshold keeps zero out of the reciprocal root.
        if (l > 1e-30f)
            n = n + n * ((d * radial) * ParticleRsqrt(l));
        return space.FromLocalVector(n - q);
    }
} // namespace

VelocityModule::VelocityModule(MemLabelId label)
    : ParticleSystemModule(label), x(label), y(label), z(label), orbitalX(kMemParticles), orbitalY(kMemParticles),
      orbitalZ(kMemParticles), orbitalOffsetX(kMemParticles), orbitalOffsetY(kMemParticles),
      orbitalOffsetZ(kMemParticles), radial(kMemParticles), speedModifier(label)
{
    ResetToDefaults();
}

void VelocityModule::ResetToDefaults()
{
    enabled = false;
    inWorldSpace = false;
    for (MinMaxCurve* c :
         {&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial})
        c->Reset(MinMaxCurveMode::Constant, 0.0f);
    // Terms that are added rest at 0, but a factor rests at 1, which also makes UsesSpeedModifier
    // false.
    speedModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
}

template <class TransferFunction> void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(orbitalX, "orbitalX");
    transfer.Transfer(orbitalY, "orbitalY");
    transfer.Transfer(orbitalZ, "orbitalZ");
    transfer.Transfer(orbitalOffsetX, "orbitalOffsetX");
    transfer.Transfer(orbitalOffsetY, "orbitalOffsetY");
    transfer.Transfer(orbitalOffsetZ, "orbitalOffsetZ");
    transfer.Transfer(radial, "radial");
    transfer.Transfer(speedModifier, "speedModifier");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(VelocityModule)

// The message comes with every refused call, so a log shows for how long the settings
// stayed broken, not only when they broke.
bool VelocityModule::LinearModesAgree() const
{
    // Comparing both with x covers all three. A mismatch stops the orbit and the speed factors as
    // well, because both callers test this before they write anything.
    if (x.GetMode() == y.GetMode() && x.GetMode() == z.GetMode())
        return true;
    ErrorString("Particle Velocity curves must all be in the same mode");
    return false;
}

bool VelocityModule::UsesSpeedModifier() const
{
    // A curve mode counts as in use even if it is flat at 1; only a constant of exactly 1 does
    // not.
    return speedModifier.GetMode() != MinMaxCurveMode::Constant || speedModifier.GetScalar() != 1.0f;
}

namespace
{
    // animated velocity += columns × (x, y, z) over a run, the y and z terms summed first.
    [[gnu::noinline]] void AddLinearVelocity(const Vector3f columns[3], const float* __restrict x,
                                             const float* __restrict y, const float* __restrict z, size_t n,
                                             float* __restrict outX, float* __restrict outY, float* __restrict outZ)
    {
        // columns[c] is the image of axis c, so each output takes one component from all three:
        // with columns[1] = (0, 0, 1), a y of 2 adds 2 to outZ. The outputs must not overlap the
        // inputs, as the restrict pointers promise.
        const float m00 = columns[0].x, m01 = columns[1].x, m02 = columns[2].x;
        const float m10 = columns[0].y, m11 = columns[1].y, m12 = columns[2].y;
        const float m20 = columns[0].z, m21 = columns[1].z, m22 = columns[2].z;
        ForEachParticleInEights(n,
                                [&](size_t k)
                                {
                                    outX[k] += m00 * x[k] + (m01 * y[k] + m02 * z[k]);
                                    outY[k] += m10 * x[k] + (m11 * y[k] + m12 * z[k]);
                                    outZ[k] += m20 * x[k] + (m21 * y[k] + m22 * z[k]);
                                });
    }
} // namespace

void VelocityModule::Update(const ParticleModuleSpace& space, ParticleSystemParticles& p, size_t first, size_t end,
                            float dt) const
{
    if (!LinearModesAgree())
        return;
    // Lowered only after the mode check, as a refused call adds no velocity.
    p.animatedVelocityCleared = false;
    end = std::min(end, p.array_size());
    // The mode of x stands for all three axes, which agree by now. It is tested beside the scalars
    // because a two-value curve can have a zero scalar and still move particles through its
    // minimum.
    const bool linear = x.GetScalar() != 0.0f || y.GetScalar() != 0.0f || z.GetScalar() != 0.0f ||
                        x.GetMode() == MinMaxCurveMode::TwoCurves || x.GetMode() == MinMaxCurveMode::TwoConstants;
    const bool linearGeneral = ParticleCurvesNeedGeneralPath(x, y, z);
    const bool orbitGeneral = ParticleCurvesNeedGeneralPath(orbitalX, orbitalY, orbitalZ);
    const bool offsetGeneral = ParticleCurvesNeedGeneralPath(orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ);
    const ParticleCurveGroupPath orbitPath = ChooseParticleCurveGroupPath(orbitalX, orbitalY, orbitalZ);
    const ParticleCurveGroupPath offsetPath =
        ChooseParticleCurveGroupPath(orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ);
    // The orbit is skipped on the scalars alone (and orbitalX's mode): a zero scalar means the
    // orbit is off, whatever minimum a two-value curve keeps from an earlier edit.
    const bool orbital = orbitalX.GetScalar() != 0.0f || orbitalY.GetScalar() != 0.0f || orbitalZ.GetScalar() != 0.0f ||
                         radial.GetScalar() != 0.0f || CurveHasTwoValues(orbitalX);
    Vector3f columns[3];
    space.ComputeModuleSpaceMatrix(inWorldSpace, columns);
    // A step of 1e-6 s or less gives 0, which switches the orbit off below, as its displacement
    // could not be divided back into a velocity. The linear part still runs.
    const float invDt = dt > 1e-6f ? ParticleReciprocal(dt) : 0.0f;
    float t[kParticleModuleChunk];
    // Rows 0 to 2 serve twice: the linear velocities first, then the orbital speeds over them, so
    // AddLinearVelocity must run before the orbit's curves are evaluated. Rows 3 to 5 hold the
    // offsets, row 6 the radial speed.
    float v[7][kParticleModuleChunk];
    float step[kParticleModuleChunk], turns[kParticleModuleChunk];
    float sines[3][kParticleModuleChunk], cosines[3][kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        const uint32_t* seeds = p.randomSeed.data() + at;
        ComputeNormalizedAges(p, at, n, t);
        if (p.usesSpeedModifier)
            EvaluateParticleCurve(speedModifier, t, seeds, kSpeedModifierRandomOffset, n, p.speedModifier.data() + at);
        if (linear)
        {
            EvaluateParticleCurve(x, t, seeds, kLinearVelocityRandomOffset, n, v[0], 0, linearGeneral);
            EvaluateParticleCurve(y, t, seeds, kLinearVelocityRandomOffset, n, v[1], 1, linearGeneral);
            EvaluateParticleCurve(z, t, seeds, kLinearVelocityRandomOffset, n, v[2], 2, linearGeneral);
            AddLinearVelocity(columns, v[0], v[1], v[2], n, p.animatedVelocityX.data() + at,
                              p.animatedVelocityY.data() + at, p.animatedVelocityZ.data() + at);
        }
        if (!orbital || invDt == 0.0f)
            continue;
        const MinMaxCurve* curves[7] = {&orbitalX,       &orbitalY,       &orbitalZ, &orbitalOffsetX,
                                        &orbitalOffsetY, &orbitalOffsetZ, &radial};
        // The speeds and the offsets each take their first curve's path; the radial speed its own.
        for (int c = 0; c < 6; ++c)
            EvaluateParticleGroupCurve(c < 3 ? orbitPath : offsetPath, *curves[c], t, seeds,
                                       c < 3 ? kOrbitalRandomOffset : kOrbitalOffsetRandomOffset, n, v[c], c % 3,
                                       c < 3 ? orbitGeneral : offsetGeneral);
        EvaluateParticleCurve(radial, t, seeds, kRadialRandomOffset, n, v[6], 0);
        // Each particle's step (its speed factor stretches it) and its turns about the three
        // axes, their sines and cosines a whole chunk at a time.
        const float* modifiers = p.usesSpeedModifier ? p.speedModifier.data() + at : nullptr;
        for (size_t k = 0; k < n; ++k)
            step[k] = modifiers != nullptr ? dt * modifiers[k] : dt;
        for (int axis = 0; axis < 3; ++axis)
        {
            for (size_t k = 0; k < n; ++k)
                turns[k] = step[k] * v[axis][k] * kRadiansToTurns;
            ParticleSinCosTurns(turns, n, sines[axis], cosines[axis]);
        }
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = at + k;
            const float modifier = modifiers != nullptr ? modifiers[k] : 1.0f;
            // The negated comparison also catches NaN, besides factors too near zero to divide by.
            // Such a particle keeps the linear velocity already added.
            if (modifiers != nullptr && !(std::fabs(modifier) > 1e-9f))
                continue;
            const float s3[3] = {sines[0][k], sines[1][k], sines[2][k]};
            const float c3[3] = {cosines[0][k], cosines[1][k], cosines[2][k]};
            Vector3f m = OrbitalDisplacement(space, Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]), s3, c3,
                                             Vector3f(v[3][k], v[4][k], v[5][k]), v[6][k], step[k]);
            // The motion was worked out over the stretched step, but the factor scales the
            // particle's whole movement later, so it is taken out here. With dt = 0.02, a factor
            // of 2 and a radial speed of 1, the push is 0.04, then 0.02, and times invDt a
            // velocity of 1.
            if (modifiers != nullptr)
                m = m / modifier;
            m = m * invDt;
            p.animatedVelocityX[i] += m.x;
            p.animatedVelocityY[i] += m.y;
            p.animatedVelocityZ[i] += m.z;
        }
    }
}

// Positions gain the whole path since birth, not one step, so they must come in without the linear
// motion; a second call on the same range would add it twice.
void VelocityModule::UpdateProcedural(const ParticleModuleSpace& space, ParticleSystemParticles& p, size_t first,
                                      size_t end) const
{
    if (!LinearModesAgree())
        return;
    end = std::min(end, p.array_size());
    if (first >= end)
        return;
    p.animatedVelocityCleared = false;
    Vector3f columns[3];
    space.ComputeModuleSpaceMatrix(inWorldSpace, columns);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // The integrals take the piecewise forms for all three axes when one lacks the polynomial
    // ones; the current velocity is each curve on its own path, as a single curve.
    const bool general = ParticleCurvesNeedGeneralPath(x, y, z);
    float t[kParticleModuleChunk];
    float d[3][kParticleModuleChunk], v[3][kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        const uint32_t* seeds = p.randomSeed.data() + at;
        ComputeNormalizedAges(p, at, n, t);
        const float* inverse = p.invStartLifetime.data() + at;
        for (int a = 0; a < 3; ++a)
        {
            // The integral runs over the normalised age, so the lifetime must be multiplied in,
            // here by dividing by its inverse. A constant 3 at t = 0.5 gives 1.5; with a lifetime
            // of 4 s the inverse is 0.25 and d becomes 6, which is 3 units per second for 2 s.
            IntegrateParticleCurve(*axes[a], ParticleCurveIntegral::Once, t, seeds, kLinearVelocityRandomOffset, n,
                                   d[a], a, general);
            EvaluateParticleCurve(*axes[a], t, seeds, kLinearVelocityRandomOffset, n, v[a], a);
            // The integral over the age in seconds; a particle without a lifetime is not moved.
            for (size_t k = 0; k < n; ++k)
                d[a][k] = inverse[k] > 0.0f ? d[a][k] / inverse[k] : 0.0f;
        }
        AddLinearVelocity(columns, d[0], d[1], d[2], n, p.positionX.data() + at, p.positionY.data() + at,
                          p.positionZ.data() + at);
        AddLinearVelocity(columns, v[0], v[1], v[2], n, p.animatedVelocityX.data() + at,
                          p.animatedVelocityY.data() + at, p.animatedVelocityZ.data() + at);
    }
}

void VelocityModule::CalculateDisplacementBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float lifetime) const
{
    // Only x, y and z shape the box; the orbit, the radial push and the speed factor do not enter
    // it.
    ComputeParticleDisplacementBox(x, y, z, ParticleCurveIntegral::Once, lifetime, inWorldSpace, worldToLocal, box);
}
