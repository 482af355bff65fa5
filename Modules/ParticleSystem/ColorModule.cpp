/*
 * Multiplies packed particle colours by gradient colours, one module reading its gradient at
 * normalised age and the other at mapped speed. Update bakes the gradient once, then walks the
 * particles in chunks: it fills a small buffer of t values and hands it, with the matching slices
 * of seeds and colours, to the kernel for the gradient's mode. MultiplyParticleColor serves a
 * single particle by evaluating the gradient directly. Where a mode needs a random value, both
 * routes derive it from the particle's seed and the module's own offset, so the offsets must stay
 * the same in both.
 */
#include "Modules/ParticleSystem/ColorModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

ColorModule::ColorModule(MemLabelId label) : ParticleSystemModule(label), gradient(label)
{
    // The function is virtual, but during construction the call resolves to this class's own
    // version, so the gradient has its default mode before anyone can use the module.
    ResetToDefaults();
}

void ColorModule::ResetToDefaults()
{
    enabled = false;
    gradient.ResetColors(MinMaxGradientMode::OneGradient);
}

template <class TransferFunction> void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

// The template's body is defined in this source file, so the instantiations that other translation
// units link against have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(ColorModule)

void ColorModule::Update(const ParticleSystemParticles& particles, size_t count, uint32_t* colors) const
{
    OptimizedGradient tables[2];
    // One bake serves all chunks, since the tables depend on the gradient and not on the
    // particles.
    gradient.BakeGradients(tables);
    float t[kParticleModuleChunk];
    for (size_t first = 0; first < count; first += kParticleModuleChunk)
    {
        // The last chunk may be shorter; without the min it would run past count.
        const size_t n = std::min(kParticleModuleChunk, count - first);
        ComputeNormalizedAges(particles, first, n, t);
        // t is filled from index 0 for each chunk, so seeds and colors are advanced by first to
        // keep element i of all three on the same particle.
        const uint32_t* seeds = particles.randomSeed.data() + first;
        switch (gradient.GetMode())
        {
        case MinMaxGradientMode::OneGradient:
            UpdateGradient(tables[0], t, n, colors + first);
            break;
        case MinMaxGradientMode::TwoGradients:
            UpdateTwoGradients(tables, t, seeds, n, colors + first);
            break;
        // The plain colour, two colours and random colour modes arrive here and are evaluated from
        // the gradient itself.
        default:
            UpdateGeneric(t, seeds, n, colors + first);
            break;
        }
    }
}

void ColorModule::UpdateGradient(const OptimizedGradient& table, const float* t, size_t count, uint32_t* colors) const
{
    MultiplyColorsByOptimizedGradient(GradientLookupFor(*gradient.GetMaxGradient()), table, t, count, colors);
}

void ColorModule::UpdateTwoGradients(const OptimizedGradient tables[2], const float* t, const uint32_t* seeds,
                                     size_t count, uint32_t* colors) const
{
    // The kernel takes min before max while the tables are stored max first, hence tables[1] ahead
    // of tables[0]; each table must stay paired with the lookup of its own gradient.
    MultiplyColorsByTwoOptimizedGradients(GradientLookupFor(*gradient.GetMinGradient()),
                                          GradientLookupFor(*gradient.GetMaxGradient()), tables[1], tables[0], t, seeds,
                                          kColorModuleRandomOffset, count, colors);
}

void ColorModule::UpdateGeneric(const float* t, const uint32_t* seeds, size_t count, uint32_t* colors) const
{
    MultiplyColorsByGradientGeneric(gradient, t, seeds, kColorModuleRandomOffset, count, colors);
}

uint32_t ColorModule::MultiplyParticleColor(uint32_t seed, float remainingLifetime, float startLifetime,
                                            uint32_t& color) const
{
    // A start lifetime of 5 with 2 remaining gives t = 0.6. The zero test avoids a division by
    // zero and reads the gradient at its start.
    const float t = startLifetime != 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 0.0f;
    const uint32_t g = gradient.Evaluate(t, ParticleRandom01(seed, kColorModuleRandomOffset)).AsUInt32();
    color = MultiplyColor32_Single(color, g);
    return g;
}

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : ParticleSystemModule(label), gradient(label)
{
    ResetToDefaults();
}

void ColorBySpeedModule::ResetToDefaults()
{
    enabled = false;
    range = Vector2f(0.0f, 1.0f);
    gradient.ResetColors(MinMaxGradientMode::OneGradient);
}

template <class TransferFunction> void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    MathTransfer::Vector2 stored{range};
    transfer.Transfer(stored, "range", TransferMetaFlags(1u << 21));
    range = Vector2f(ClampNonNegativeFloat(range.x), ClampNonNegativeFloat(range.y));
}

INSTANTIATE_TEMPLATE_TRANSFER(ColorBySpeedModule)

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, size_t count, uint32_t* colors) const
{
    float scale, offset;
    // The mapping is reduced to a scale and an offset before the loop, so each speed costs one
    // multiply and one add.
    ComputeRangeScaleOffset(range, scale, offset);
    OptimizedGradient tables[2];
    gradient.BakeGradients(tables);
    float t[kParticleModuleChunk];
    for (size_t first = 0; first < count; first += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, count - first);
        // Mapped speeds take the place of normalised ages here; the chunking and the choice of
        // kernel follow ColorModule::Update.
        ComputeMappedSpeeds(particles, first, n, scale, offset, t);
        const uint32_t* seeds = particles.randomSeed.data() + first;
        switch (gradient.GetMode())
        {
        case MinMaxGradientMode::OneGradient:
            UpdateOneGradient(tables[0], t, n, colors + first);
            break;
        case MinMaxGradientMode::TwoGradients:
            UpdateTwoGradients(tables, t, seeds, n, colors + first);
            break;
        default:
            MultiplyColorBySpeedGeneric(t, seeds, n, colors + first);
            break;
        }
    }
}

void ColorBySpeedModule::UpdateOneGradient(const OptimizedGradient& table, const float* t, size_t count,
                                           uint32_t* colors) const
{
    MultiplyColorsByOptimizedGradient(GradientLookupFor(*gradient.GetMaxGradient()), table, t, count, colors);
}

void ColorBySpeedModule::UpdateTwoGradients(const OptimizedGradient tables[2], const float* t, const uint32_t* seeds,
                                            size_t count, uint32_t* colors) const
{
    // The same crossed order as in ColorModule: the min lookup goes with tables[1] and the max
    // lookup with tables[0].
    MultiplyColorsByTwoOptimizedGradients(GradientLookupFor(*gradient.GetMinGradient()),
                                          GradientLookupFor(*gradient.GetMaxGradient()), tables[1], tables[0], t, seeds,
                                          kColorBySpeedRandomOffset, count, colors);
}

void ColorBySpeedModule::MultiplyColorBySpeedGeneric(const float* t, const uint32_t* seeds, size_t count,
                                                     uint32_t* colors) const
{
    MultiplyColorsByGradientGeneric(gradient, t, seeds, kColorBySpeedRandomOffset, count, colors);
}

uint32_t ColorBySpeedModule::MultiplyParticleColor(uint32_t seed, const Vector3f& velocity, uint32_t& color) const
{
    float scale, offset;
    ComputeRangeScaleOffset(range, scale, offset);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Speeds that map outside 0 to 1 take the colour at the nearer end of the gradient: a mapped
    // value of 1.7 reads it at 1.
    const float t = std::min(std::max(speed * scale + offset, 0.0f), 1.0f);
    const uint32_t g = gradient.Evaluate(t, ParticleRandom01(seed, kColorBySpeedRandomOffset)).AsUInt32();
    color = MultiplyColor32_Single(color, g);
    return g;
}
