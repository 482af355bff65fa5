/*
 * Sets particle sizes to a base size times curve factors held at 0 or above. Both modules share
 * the file-local helpers: Update goes through ScaleSizes, which works in chunks and takes a
 * callback for the curve input (age or mapped speed), while MultiplySize goes through
 * MultiplySizeAt for one particle. Each module hands the same random offset to both paths. The
 * lifetime Update starts from the start size and overwrites the current one, so a speed Update
 * that builds on it must run afterwards with sizeWritten set.
 */
#include "Modules/ParticleSystem/SizeModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The three size curves in every module that has them: x (or the only one), y, z.
    template <class Module> const MinMaxCurve& SizeCurveOfAxis(const Module& m, int axis)
    {
        if (!m.separateAxes || axis == 0)
            return m.curve;
        return axis == 1 ? m.y : m.z;
    }

    // Scales [first, end) axis by axis: dst = src × max(0, curve at input), input per chunk.
    template <class Module, class InputFunction>
    void ScaleSizes(const Module& m, ParticleSystemParticles& p, size_t first, size_t end, bool fromCurrent,
                    uint32_t randomOffset, InputFunction&& input)
    {
        // A range reaching past the live particles is cut to them; if first is then at or past
        // end, the loop does not run.
        end = std::min(end, p.array_size());
        // Without 3D sizes only sizeX is written, so the y and z curves play no part even with
        // separateAxes set.
        const int axes = p.uses3DSize ? 3 : 1;
        float in[kParticleModuleChunk], factor[kParticleModuleChunk];
        dynamic_array<float>* dst[3] = {&p.sizeX, &p.sizeY, &p.sizeZ};
        // With fromCurrent the source and destination are the same array, so a second call
        // compounds the factors; from the start sizes a repeated call does not.
        const dynamic_array<float>* src[3] = {fromCurrent ? &p.sizeX : &p.startSizeX,
                                              fromCurrent ? &p.sizeY : &p.startSizeY,
                                              fromCurrent ? &p.sizeZ : &p.startSizeZ};
        for (size_t at = first; at < end; at += kParticleModuleChunk)
        {
            const size_t n = std::min(kParticleModuleChunk, end - at);
            input(at, n, in);
            for (int a = 0; a < axes; ++a)
            {
                EvaluateParticleCurve(SizeCurveOfAxis(m, a), in, p.randomSeed.data() + at, randomOffset, n, factor);
                ScaleByNonNegativeFactors(src[a]->data() + at, factor, n, dst[a]->data() + at);
            }
        }
    }

    template <class Module>
    void MultiplySizeAt(const Module& m, float t, uint32_t seed, uint32_t offset, Vector3f& size)
    {
        // One random value serves the three axes, so a curve with a random spread is sampled at
        // the same point of it for x, y and z.
        const float u = ParticleRandom01(seed, offset);
        size.x *= std::max(0.0f, SizeCurveOfAxis(m, 0).Evaluate(t, u));
        size.y *= std::max(0.0f, SizeCurveOfAxis(m, 1).Evaluate(t, u));
        size.z *= std::max(0.0f, SizeCurveOfAxis(m, 2).Evaluate(t, u));
    }

    template <class Module> void ResetSizeCurves(Module& m)
    {
        m.enabled = false;
        m.separateAxes = false;
        for (MinMaxCurve* c : {&m.curve, &m.y, &m.z})
            c->Reset(MinMaxCurveMode::Curve, 1.0f);
    }
} // namespace

SizeModule::SizeModule(MemLabelId label) : ParticleSystemModule(label), curve(label), y(label), z(label)
{
    // Virtual, but inside the constructor it runs this class's own version.
    ResetToDefaults();
}

void SizeModule::ResetToDefaults()
{
    ResetSizeCurves(*this);
}

template <class TransferFunction> void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(SizeModule)

void SizeModule::Update(ParticleSystemParticles& p, size_t first, size_t end) const
{
    ScaleSizes(*this, p, first, end, false, kSizeModuleRandomOffset,
               [&](size_t at, size_t n, float* in) { ComputeNormalizedAges(p, at, n, in); });
}

void SizeModule::MultiplySize(uint32_t seed, float remainingLifetime, float startLifetime, Vector3f& size) const
{
    // The guard avoids dividing by 0. A start of 2 s with 0.5 s left gives (2 - 0.5) / 2 = 0.75.
    const float t = startLifetime != 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 0.0f;
    MultiplySizeAt(*this, t, seed, kSizeModuleRandomOffset, size);
}

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : ParticleSystemModule(label), curve(label), y(label), z(label)
{
    ResetToDefaults();
}

void SizeBySpeedModule::ResetToDefaults()
{
    ResetSizeCurves(*this);
    range = Vector2f(0.0f, 1.0f);
}

template <class TransferFunction> void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    MathTransfer::Vector2 stored{range};
    transfer.Transfer(stored, "range", TransferMetaFlags(1u << 21));
    // Runs on each transfer, whatever its direction. The components are clamped one by one, so x
    // may still exceed y.
    range = Vector2f(ClampNonNegativeFloat(range.x), ClampNonNegativeFloat(range.y));
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(SizeBySpeedModule)

void SizeBySpeedModule::Update(ParticleSystemParticles& p, size_t first, size_t end, bool sizeWritten) const
{
    float scale, offset;
    ComputeRangeScaleOffset(range, scale, offset);
    ScaleSizes(*this, p, first, end, sizeWritten, kSizeBySpeedRandomOffset,
               [&](size_t at, size_t n, float* in) { ComputeMappedSpeeds(p, at, n, scale, offset, in); });
}

void SizeBySpeedModule::MultiplySize(uint32_t seed, const Vector3f& velocity, Vector3f& size) const
{
    float scale, offset;
    ComputeRangeScaleOffset(range, scale, offset);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Speeds outside the range take the value at the curve's end: with scale 0.25 and offset -0.5,
    // speed 4 gives 0.5, and speed 10 gives 2, held at 1.
    MultiplySizeAt(*this, std::min(std::max(speed * scale + offset, 0.0f), 1.0f), seed, kSizeBySpeedRandomOffset, size);
}
