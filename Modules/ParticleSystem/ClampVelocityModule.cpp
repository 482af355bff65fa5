/*
 * Slows particles in two stages, first by a speed limit and then by drag. Update works through the
 * particles in chunks: it fills small arrays with ages, limits and drag values for a chunk, then
 * applies them particle by particle, so the drag stage sees the speed the limit stage left. Both
 * stages work on the sum of velocity and animated velocity, and the animated part is taken off
 * again before the result is stored. The limit curves are set up in the constructor, the other
 * settings in ResetToDefaults.
 */
#include "Modules/ParticleSystem/ClampVelocityModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Limit and drag read the same particle seed, and the two offsets keep their random draws
    // apart.
    constexpr uint32_t kLimitRandomOffset = 0x13371337u;
    constexpr uint32_t kDragRandomOffset = 0xA6790296u;

    // Removes the fraction damp of the excess: speed 10 with limit 4 and damp 0.5 gives 7, and
    // damp 1 lands on the limit. A speed at or below the limit comes back unchanged.
    float LimitedSpeed(float s, float limit, float damp)
    {
        return s > limit ? s + damp * (limit - s) : s;
    }

    // The per-axis limits follow the mode of "x" alone: in its two constant modes every axis
    // takes that rule over its own constants, whatever its own mode; the curve modes evaluate
    // each axis by its own curves.
    void AxisLimits(const MinMaxCurve& curve, MinMaxCurveMode modeOfX, const float* t, const uint32_t* seeds, size_t n,
                    int axis, float* out)
    {
        if (modeOfX == MinMaxCurveMode::Constant)
            std::fill(out, out + n, curve.GetScalar());
        else if (modeOfX == MinMaxCurveMode::TwoConstants)
        {
            // The draw picks a point between the two constants: 2 and 6 with a draw of 0.25 give
            // 3. The axis is part of the draw's input.
            const float lo = curve.GetMinScalar(), hi = curve.GetScalar();
            for (size_t k = 0; k < n; ++k)
                out[k] = lo + ParticleRandomDraw01(seeds[k], kLimitRandomOffset, axis) * (hi - lo);
        }
        else
            EvaluateParticleCurve(curve, t, seeds, kLimitRandomOffset, n, out, axis);
    }

} // namespace

ClampVelocityModule::ClampVelocityModule(MemLabelId label)
    : ParticleSystemModule(label), x(label), y(label), z(label), magnitude(label), drag(label)
{
    // ResetToDefaults does not touch these four curves, so a new module has to get their starting
    // value of 1 here.
    for (MinMaxCurve* c : {&x, &y, &z, &magnitude})
        c->Reset(MinMaxCurveMode::Constant, 1.0f);
    ResetToDefaults();
}

void ClampVelocityModule::ResetToDefaults()
{
    enabled = false;
    separateAxis = false;
    inWorldSpace = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(MinMaxCurveMode::Constant, 0.0f);
}

template <class TransferFunction> void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    Transfer_NonNegative(x, "x", transfer);
    Transfer_NonNegative(y, "y", transfer);
    Transfer_NonNegative(z, "z", transfer);
    Transfer_NonNegative(magnitude, "magnitude", transfer);
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    // Pads after the four bools, so that the floats that follow start on an aligned offset. The
    // order of these calls is the stored layout.
    transfer.Align();
    TransferClamped01Float(dampen, "dampen", transfer);
    TransferClampedCurve(drag, "drag", ClampScalars_0_100000, transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(ClampVelocityModule)

void ClampVelocityModule::Update(const ParticleModuleSpace& space, ParticleSystemParticles& p, size_t first, size_t end,
                                 float dt) const
{
    end = std::min(end, p.array_size());
    // A dampen of 0 would leave every speed as it is, so the limit curves need not be evaluated at
    // all.
    const bool limit = dampen > 0.0f;
    const bool dragOn = drag.GetScalar() != 0.0f;
    if (!limit && !dragOn)
        return;
    // Makes the result independent of the step length. With dampen 0.5, a step of 1/30 s removes
    // half of the excess, and one of 1/60 s removes about 0.29, so two of those also leave half. A
    // step of 0 gives 0.
    const float damp = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
    // The per-axis limits in the module's space: into it by `to`, back by `from`.
    Vector3f to[3], from[3];
    const bool convert = space.ComputeSpaceConversionMatrices(inWorldSpace, to, from);
    // l and d are filled only when their stage is on; with a limit on the total speed only l[0] is
    // used.
    float t[kParticleModuleChunk], l[3][kParticleModuleChunk], d[kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        const uint32_t* seeds = p.randomSeed.data() + at;
        ComputeNormalizedAges(p, at, n, t);
        if (limit && separateAxis)
        {
            const MinMaxCurve* axes[3] = {&x, &y, &z};
            for (int a = 0; a < 3; ++a)
                AxisLimits(*axes[a], x.GetMode(), t, seeds, n, a, l[a]);
        }
        else if (limit)
            EvaluateParticleCurve(magnitude, t, seeds, kLimitRandomOffset, n, l[0]);
        if (dragOn)
            EvaluateParticleCurve(drag, t, seeds, kDragRandomOffset, n, d);
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = at + k;
            const Vector3f a(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
            // With velocity 3, animated velocity 2, limit 4 and full damping, the total of 5
            // becomes 4 and the stored velocity 2.
            Vector3f total = Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]) + a;
            if (limit && separateAxis)
            {
                Vector3f v = convert ? to[0] * total.x + to[1] * total.y + to[2] * total.z : total;
                float* c[3] = {&v.x, &v.y, &v.z};
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float s = std::fabs(*c[axis]);
                    // The limit applies to the size of the component, and copysign gives the
                    // direction back, so -10 is slowed towards -limit.
                    if (s > l[axis][k])
                        *c[axis] = std::copysign(LimitedSpeed(s, l[axis][k], damp), *c[axis]);
                }
                total = convert ? from[0] * v.x + from[1] * v.y + from[2] * v.z : v;
            }
            else if (limit)
            {
                const float s = ParticleKernelLength(total.x, total.y, total.z);
                const float q = total.x * total.x + total.y * total.y + total.z * total.z;
                // A particle at rest would divide 0 by 0 here and spread NaN into its velocity, so
                // a tiny total becomes exactly zero.
                total = q > 1e-30f ? (total / s) * LimitedSpeed(s, l[0][k], damp) : Vector3f(0.0f, 0.0f, 0.0f);
            }
            if (dragOn)
            {
                const float s = ParticleKernelLength(total.x, total.y, total.z);
                // This local hides the member curve of the same name; it starts from the value
                // evaluated for this particle.
                float drag = d[k];
                if (multiplyDragByParticleSize)
                {
                    // The area of a circle whose diameter is the largest size: size 2 multiplies
                    // drag by about 3.14.
                    const float half = ParticleLargestSize(p, i) * 0.5f;
                    drag *= 3.1415927f * half * half;
                }
                if (multiplyDragByParticleVelocity)
                    drag *= total.x * total.x + total.y * total.y + total.z * total.z;
                // Strong drag stops a particle but cannot turn it round: speed 1 with a step of
                // 0.1 and drag 20 would give -1 and is held at 0.
                const float slowed = std::max(0.0f, s - dt * drag);
                total = s > 1e-15f ? (total / s) * slowed : Vector3f(0.0f, 0.0f, 0.0f);
            }
            p.velocityX[i] = total.x - a.x;
            p.velocityY[i] = total.y - a.y;
            p.velocityZ[i] = total.z - a.z;
        }
    }
}
