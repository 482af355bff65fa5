/*
 * Fills up to two four-channel custom data streams per particle, each from curves or from a
 * gradient according to its own mode. Update skips a stream the particles do not use, and one
 * whose mode is Off keeps its present contents. Vector mode evaluates one curve per component over
 * normalised age, in chunks; Color mode evaluates the gradient particle by particle and writes its
 * four channels. Transfer clamps the stored mode and component count, and Update relies on those
 * limits when it indexes curves and channels.
 */
#include "Modules/ParticleSystem/CustomDataModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <string>

namespace
{
    // Vector components add 0 to 7 to this offset and colours subtract 0 or 1 from the next, so
    // the ten resulting offsets never coincide.
    constexpr uint32_t kCustomVectorRandomOffset = 0x73A7F7BBu;
    constexpr uint32_t kCustomColorRandomOffset = 0x73A7F7BAu;

    // The float colour of a gradient value, unclamped, as the custom streams take it.
    ColorRGBAf CustomColorAt(const MinMaxGradient& g, float t, float r)
    {
        switch (g.GetMode())
        {
        case MinMaxGradientMode::Color:
            return g.maxColor;
        case MinMaxGradientMode::OneGradient:
            return g.GetMaxGradient()->Evaluate(t);
        case MinMaxGradientMode::TwoColors:
            // r = 0 gives minColor and r = 1 gives maxColor; channels of 0.2 and 0.8 with r = 0.5
            // give 0.5.
            return g.minColor + (g.maxColor - g.minColor) * r;
        case MinMaxGradientMode::TwoGradients:
        {
            const ColorRGBAf lo = g.GetMinGradient()->Evaluate(t), hi = g.GetMaxGradient()->Evaluate(t);
            return lo + (hi - lo) * r;
        }
        case MinMaxGradientMode::RandomColor:
            // The gradient is read at the random value and not at the age, so a particle's colour
            // does not change as it ages.
            return g.GetMaxGradient()->Evaluate(r);
        }
        // Reached only by a mode value outside the cases above.
        return g.maxColor;
    }
} // namespace

CustomDataModule::CustomDataModule(MemLabelId label)
    : ParticleSystemModule(label), vectors{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label),
                                            MinMaxCurve(label)},
                                           {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label),
                                            MinMaxCurve(label)}},
      colors{MinMaxGradient(label), MinMaxGradient(label)}
{
    ResetToDefaults();
}

void CustomDataModule::ResetToDefaults()
{
    enabled = false;
    for (int s = 0; s < 2; ++s)
    {
        mode[s] = CustomDataMode::Off;
        vectorComponentCount[s] = 4;
        colors[s].ResetColors(MinMaxGradientMode::Color);
        for (MinMaxCurve& c : vectors[s])
            c.Reset(MinMaxCurveMode::Constant, 0.0f);
    }
}

template <class TransferFunction> void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int s = 0; s < 2; ++s)
    {
        // The stream index becomes part of each field name, as in "mode0" or "vector1_2"; renaming
        // them would lose the match with stored data.
        const std::string index = std::to_string(s);
        int32_t storedMode = int32_t(mode[s]);
        transfer.Transfer(storedMode, ("mode" + index).c_str());
        // The mode travels as an integer and is clamped before the cast, so a stored 7 becomes 2
        // and -1 becomes 0.
        mode[s] = CustomDataMode(std::clamp(storedMode, 0, 2));
        transfer.Transfer(vectorComponentCount[s], ("vectorComponentCount" + index).c_str());
        // Update loops up to this count over four curves and four output channels, so a value
        // above 4 would index past both.
        vectorComponentCount[s] = std::clamp(vectorComponentCount[s], 1, 4);
        transfer.Transfer(colors[s], ("color" + index).c_str());
        // All four curves are transferred whatever the component count, so those beyond it keep
        // their settings.
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(vectors[s][c], ("vector" + index + "_" + std::to_string(c)).c_str());
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(CustomDataModule)

void CustomDataModule::Update(ParticleSystemParticles& p, size_t first, size_t end) const
{
    // An end beyond the particle arrays is cut back to their size.
    end = std::min(end, p.array_size());
    for (int s = 0; s < 2; ++s)
    {
        if (!(s == 0 ? p.usesCustomData1 : p.usesCustomData2))
            continue;
        dynamic_array<float>* out = s == 0 ? p.customData1 : p.customData2;
        if (mode[s] == CustomDataMode::Vector)
        {
            float t[kParticleModuleChunk];
            for (size_t at = first; at < end; at += kParticleModuleChunk)
            {
                const size_t n = std::min(kParticleModuleChunk, end - at);
                ComputeNormalizedAges(p, at, n, t);
                // Channels at or beyond the component count are not written. Stream 1, component 2
                // adds 6 to the random offset, which gives each component its own random value.
                for (int c = 0; c < vectorComponentCount[s]; ++c)
                    EvaluateParticleCurve(vectors[s][c], t, p.randomSeed.data() + at,
                                          kCustomVectorRandomOffset + uint32_t(4 * s + c), n, out[c].data() + at);
            }
        }
        else if (mode[s] == CustomDataMode::Color)
        {
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                // agePercent runs in hundredths, so 25 becomes t = 0.25.
                const ColorRGBAf c =
                    CustomColorAt(colors[s], p.agePercent[i] * 0.01f,
                                  ParticleRandom01(p.randomSeed[i], kCustomColorRandomOffset - uint32_t(s)));
                out[0][i] = c.r;
                out[1][i] = c.g;
                out[2][i] = c.b;
                out[3][i] = c.a;
            }
        }
    }
}
