/*
 * Turns per-particle curve values into spin for two modules, one driven by age and one by speed.
 * They share the templates in the unnamed namespace for stepping, defaults and storage, and differ
 * in the input given to the curve and in the random offset. Update adds to the angular velocity
 * arrays in chunks, while ApplyProcedural adds the finished angle in one go. Both take the
 * direction from the particle's seed with the same offset, so a particle turns the same way on
 * either path.
 */
#include "Modules/ParticleSystem/RotationModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
    // Axis 0 is x, 1 y, 2 z; z is "curve".
    template <class Module> const MinMaxCurve& RotationCurveOfAxis(const Module& m, int axis)
    {
        return axis == 0 ? m.x : axis == 1 ? m.y : m.curve;
    }

    template <class Module, class InputFunction>
    void AddAngularVelocity(const Module& m, ParticleSystemParticles& p, float threshold, size_t first, size_t end,
                            uint32_t randomOffset, InputFunction&& input)
    {
        if (!p.usesAngularVelocity)
            return;
        // A caller may pass an end beyond the particle count. If first is then at or past end the
        // loop does not run, so "end - at" cannot wrap.
        end = std::min(end, p.array_size());
        // Unless both flags are set, the axis loop starts at index 2 and only z is touched.
        const bool threeAxes = m.separateAxes && p.uses3DRotation;
        dynamic_array<float>* speed[3] = {&p.angularVelocityX, &p.angularVelocityY, &p.angularVelocityZ};
        float in[kParticleModuleChunk], value[kParticleModuleChunk], sign[kParticleModuleChunk];
        for (size_t at = first; at < end; at += kParticleModuleChunk)
        {
            const size_t n = std::min(kParticleModuleChunk, end - at);
            const uint32_t* seeds = p.randomSeed.data() + at;
            input(at, n, in);
            // Drawn from the seed and not from a running generator, so the direction holds from
            // step to step. With threshold 0.25 a draw of 0.6 gives +1, a draw of exactly 0.25
            // gives -1.
            for (size_t k = 0; k < n; ++k)
                sign[k] = ParticleRandom01(seeds[k], kRotationSignRandomOffset) > threshold ? 1.0f : -1.0f;
            for (int a = threeAxes ? 0 : 2; a < 3; ++a)
            {
                EvaluateParticleCurve(RotationCurveOfAxis(m, a), in, seeds, randomOffset, n, value);
                float* out = speed[a]->data() + at;
                // Adds instead of assigning, so that both modules can contribute to the same
                // arrays.
                for (size_t k = 0; k < n; ++k)
                    out[k] += sign[k] * value[k];
            }
        }
    }

    template <class Module> void ResetRotationCurves(Module& m)
    {
        m.enabled = false;
        m.separateAxes = false;
        m.x.Reset(MinMaxCurveMode::Constant, 0.0f);
        m.y.Reset(MinMaxCurveMode::Constant, 0.0f);
        // In radians per second this is 45 degrees a second, about z only.
        m.curve.Reset(MinMaxCurveMode::Constant, 0.7853982f);
    }

    template <class Module, class TransferFunction> void TransferRotationCurves(Module& m, TransferFunction& transfer)
    {
        // The qualified name selects the base version; a plain m.Transfer would find the module's
        // own, which calls back into this function without end.
        m.ParticleSystemModule::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(m.x, "x");
        transfer.Transfer(m.y, "y");
        transfer.Transfer(m.curve, "curve");
        transfer.Transfer(m.separateAxes, "separateAxes");
        // Pads after the one-byte flag, before anything a module stores next, such as "range".
        transfer.Align();
    }
} // namespace

RotationModule::RotationModule(MemLabelId label) : ParticleSystemModule(label), x(label), y(label), curve(label)
{
    ResetToDefaults();
}

void RotationModule::ResetToDefaults()
{
    ResetRotationCurves(*this);
}

template <class TransferFunction> void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferRotationCurves(*this, transfer);
}

INSTANTIATE_TEMPLATE_TRANSFER(RotationModule)

void RotationModule::Update(ParticleSystemParticles& p, float threshold, size_t first, size_t end) const
{
    AddAngularVelocity(*this, p, threshold, first, end, kRotationModuleRandomOffset,
                       [&](size_t at, size_t n, float* in) { ComputeNormalizedAges(p, at, n, in); });
}

void RotationModule::ApplyProcedural(ParticleSystemParticles& p, float threshold, size_t first, size_t end) const
{
    if (!p.usesAngularVelocity)
        return;
    end = std::min(end, p.array_size());
    const bool threeAxes = separateAxes && p.uses3DRotation;
    dynamic_array<float>* rotation[3] = {&p.rotationX, &p.rotationY, &p.rotationZ};
    float t[kParticleModuleChunk], lifetime[kParticleModuleChunk], sign[kParticleModuleChunk];
    float turned[kParticleModuleChunk];
    for (size_t at = first; at < end; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, end - at);
        const uint32_t* seeds = p.randomSeed.data() + at;
        ComputeNormalizedAges(p, at, n, t);
        ComputeRefinedStartLifetimes(p, at, n, lifetime);
        for (size_t k = 0; k < n; ++k)
            sign[k] = ParticleRandom01(seeds[k], kRotationSignRandomOffset) > threshold ? 1.0f : -1.0f;
        for (int a = threeAxes ? 0 : 2; a < 3; ++a)
        {
            const MinMaxCurve& c = RotationCurveOfAxis(*this, a);
            // Seeds and random offset must stay equal to those Update passes, or the two paths
            // would evaluate a randomised curve differently.
            IntegrateParticleCurve(c, ParticleCurveIntegral::Once, t, seeds, kRotationModuleRandomOffset, n, turned);
            // Only the angle: the next step's velocity stage sets the spin afresh.
            float* angle = rotation[a]->data() + at;
            // The curve is per second but was integrated over normalised age, so the lifetime
            // turns the result back into seconds. A constant 0.7853982 at age 0.5 of a 4 second
            // life integrates to about 0.393 and turns the particle by about 1.571 radians.
            for (size_t k = 0; k < n; ++k)
                angle[k] += sign[k] * lifetime[k] * turned[k];
        }
    }
}

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label)
    : ParticleSystemModule(label), x(label), y(label), curve(label)
{
    ResetToDefaults();
}

void RotationBySpeedModule::ResetToDefaults()
{
    ResetRotationCurves(*this);
    range = Vector2f(0.0f, 1.0f);
}

template <class TransferFunction> void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferRotationCurves(*this, transfer);
    MathTransfer::Vector2 stored{range};
    transfer.Transfer(stored, "range", TransferMetaFlags(1u << 21));
    // Each component is clamped by itself; their order is not checked.
    range = Vector2f(ClampNonNegativeFloat(range.x), ClampNonNegativeFloat(range.y));
}

INSTANTIATE_TEMPLATE_TRANSFER(RotationBySpeedModule)

void RotationBySpeedModule::Update(ParticleSystemParticles& p, float threshold, size_t first, size_t end) const
{
    float scale, offset;
    // Depends on the range alone, so it is worked out once per call and not per chunk.
    ComputeRangeScaleOffset(range, scale, offset);
    AddAngularVelocity(*this, p, threshold, first, end, kRotationBySpeedRandomOffset,
                       [&](size_t at, size_t n, float* in) { ComputeMappedSpeeds(p, at, n, scale, offset, in); });
}
