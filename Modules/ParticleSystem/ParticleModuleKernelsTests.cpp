#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/CustomDataModule.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/RotationModule.h"
#include "Modules/ParticleSystem/SizeModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    const float kAges[] = {0.0f, 25.0f, 50.0f, 75.0f, 100.0f};

    Keyframe RampKey(float time, float value, float slope)
    {
        Keyframe k(time, value);
        k.inSlope = k.outSlope = slope;
        return k;
    }

    // value = t over [0, 1].
    void SetRamp(MinMaxCurve& c, bool minCurve, float from, float to)
    {
        const Keyframe keys[] = {RampKey(0, from, to - from), RampKey(1, to, to - from)};
        if (minCurve)
            c.SetMinCurveKeys(keys, 2);
        else
            c.SetMaxCurveKeys(keys, 2);
    }

    // Particles at the given ages (percent) moving along x at the given speeds.
    ParticleSystemParticles ModuleParticles(const std::vector<float>& ages, const std::vector<float>& speeds = {})
    {
        ParticleSystemParticles p;
        p.Resize(ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            p.agePercent[i] = ages[i];
            p.invStartLifetime[i] = 0.5f;
            p.randomSeed[i] = 4099u + uint32_t(i) * 104729u;
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
            p.velocityX[i] = i < speeds.size() ? speeds[i] : 0.0f;
            p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.startSizeX[i] = 2.0f;
            p.color[i] = 0xFFFFFFFFu;
        }
        return p;
    }

    struct CurveModeCase
    {
        const char* name;
        MinMaxCurveMode mode;
        // The value at age t for the random value u.
        float (*expected)(float t, float u);
    };

    void MakeCurve(MinMaxCurve& c, MinMaxCurveMode mode)
    {
        c.SetMode(mode);
        c.SetScalar(2.0f);
        c.SetMinScalar(0.5f);
        if (mode == MinMaxCurveMode::Curve || mode == MinMaxCurveMode::TwoCurves)
        {
            SetRamp(c, false, 0.0f, 1.0f); // 2t with the scalar
            SetRamp(c, true, 1.0f, 0.0f);  // 2(1 - t)
        }
    }

    const CurveModeCase kCurveModes[] = {
        {"constant", MinMaxCurveMode::Constant, [](float, float) { return 2.0f; }},
        {"two constants", MinMaxCurveMode::TwoConstants, [](float, float u) { return 0.5f + u * 1.5f; }},
        {"curve", MinMaxCurveMode::Curve, [](float t, float) { return 2.0f * t; }},
        {"two curves", MinMaxCurveMode::TwoCurves,
         [](float t, float u) { return 2.0f * (1.0f - t) + u * (2.0f * t - 2.0f * (1.0f - t)); }},
    };

    // Every curve mode at ages 0 .. 1: the fast kernel, the general one and the table agree.
    TEST(ParticleModuleKernelsTest, CurveKernelsGiveTheTableInEveryMode)
    {
        const uint32_t offset = 0x1234u;
        for (const CurveModeCase& c : kCurveModes)
        {
            MinMaxCurve curve;
            MakeCurve(curve, c.mode);
            float t[5], out[5];
            uint32_t seeds[5];
            for (int k = 0; k < 5; ++k)
            {
                t[k] = kAges[k] * 0.01f;
                seeds[k] = 77u + uint32_t(k) * 31337u;
            }
            EvaluateParticleCurve(curve, t, seeds, offset, 5, out);
            for (int k = 0; k < 5; ++k)
            {
                const float u = ParticleRandom01(seeds[k], offset);
                EXPECT_NEAR(out[k], c.expected(t[k], u), 1e-4f) << c.name << " t=" << t[k];
                EXPECT_NEAR(out[k], curve.EvaluateCurves(t[k], u), 1e-4f) << c.name << " general t=" << t[k];
            }
            if (c.mode == MinMaxCurveMode::Curve || c.mode == MinMaxCurveMode::TwoCurves)
            {
                EXPECT_TRUE(curve.IsOptimized()) << c.name;
            }
        }
    }

    // A curve the two-segment form cannot hold takes the general kernel.
    TEST(ParticleModuleKernelsTest, CurvesWithoutFastFormTakeTheGeneralKernel)
    {
        MinMaxCurve curve;
        curve.SetMode(MinMaxCurveMode::Curve);
        const Keyframe keys[] = {Keyframe(0, 0), Keyframe(0.3f, 1), Keyframe(0.6f, -1), Keyframe(1, 2)};
        curve.SetMaxCurveKeys(keys, 4);
        ASSERT_FALSE(curve.IsOptimized());
        float t[5], out[5];
        uint32_t seeds[5] = {};
        for (int k = 0; k < 5; ++k)
            t[k] = kAges[k] * 0.01f;
        EvaluateParticleCurve(curve, t, seeds, 0, 5, out);
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(out[k], curve.GetMaxCurve()->Evaluate(t[k]) * curve.GetScalar()) << t[k];
    }

    TEST(ParticleModuleKernelsTest, SpeedsMapThroughTheRange)
    {
        struct
        {
            Vector2f range;
            float speed, t;
        } cases[] = {
            {{0, 10}, 5, 0.5f}, {{0, 10}, 20, 1.0f},  {{0, 10}, 0, 0.0f},   // clamp at both ends
            {{2, 2}, 2, 0.0f},  {{2, 2}, 2.5f, 1.0f},                       // no width: scale 2, offset -4
            {{0, 0}, 7, 0.0f},                                              // scale 0
            {{4, 1}, 1, 1.0f},  {{4, 1}, 4, 0.0f},    {{4, 1}, 2.5f, 0.5f}, // backwards
        };
        for (const auto& c : cases)
        {
            float scale, offset, t;
            ComputeRangeScaleOffset(c.range, scale, offset);
            ParticleSystemParticles p = ModuleParticles({0}, {c.speed});
            ComputeMappedSpeeds(p, 0, 1, scale, offset, &t);
            EXPECT_NEAR(t, c.t, 1e-5f) << c.range.x << ".." << c.range.y << " at " << c.speed;
        }
    }

    TEST(ParticleModuleKernelsTest, EightBitColourRules)
    {
        // The bulk rule rounds, the single-particle one truncates: 1 × 128 gives 1 and 0.
        EXPECT_EQ(MultiplyColor32_Rounded(0x01010101u, 0x80808080u), 0x01010101u);
        EXPECT_EQ(MultiplyColor32_Single(0x01010101u, 0x80808080u), 0u);
        // 255 leaves a channel as it is in both.
        EXPECT_EQ(MultiplyColor32_Rounded(0x12345678u, 0xFFFFFFFFu), 0x12345678u);
        EXPECT_EQ(MultiplyColor32_Single(0x12345678u, 0xFFFFFFFFu), 0x12345678u);
        // The interpolation stays between its ends, downwards too.
        EXPECT_EQ(LerpColor32(0x000000FFu, 0x0000FF00u, 0), 0x000000FFu);
        EXPECT_EQ(LerpColor32(0x000000FFu, 0x0000FF00u, 128), 0x00008080u);
        EXPECT_EQ(LerpColor32(0u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
    }

    Gradient TwoKeyGradient(const ColorRGBAf& from, const ColorRGBAf& to, GradientMode mode = kGradientModeBlend)
    {
        Gradient g;
        const Gradient::ColorKey keys[] = {{from, 0.0f}, {to, 1.0f}};
        g.SetColorKeys(keys, 2);
        g.m_Mode = mode;
        return g;
    }

    // The table lookups for one time, as the rules read: blend between the entry before t and
    // the first entry whose time exceeds t, or the last entry when t is at its time; fixed
    // takes the first entry whose time exceeds t; past the last entry's time, the last colour.
    uint32_t OneBlendLookup(const OptimizedGradient& table, float t)
    {
        if (table.count < 2)
            return 0xFFFFFFFFu;
        for (uint32_t k = 1; k < table.count; ++k)
            if (table.times[k] > t || (k + 1 == table.count && table.times[k] == t))
            {
                const float d = std::min(std::max(t - table.times[k - 1], 0.0f), 1.0f);
                return LerpColor32(table.colors[k - 1], table.colors[k],
                                   uint32_t(std::min(d * table.invLengths[k] * 255.0f, 255.0f)));
            }
        return table.colors[table.count - 1];
    }
    uint32_t OneFixedLookup(const OptimizedGradient& table, float t)
    {
        if (table.count == 0)
            return 0xFFFFFFFFu;
        for (uint32_t k = 0; k < table.count; ++k)
            if (table.times[k] > t)
                return table.colors[k];
        return table.colors[table.count - 1];
    }
    uint32_t CheckedBlendLookup(const OptimizedGradient& table, float t)
    {
        const uint32_t got = table.EvaluateBlend_x4(SplatLanes(t))[0];
        EXPECT_EQ(got, OneBlendLookup(table, t)) << t;
        return got;
    }
    uint32_t CheckedFixedLookup(const OptimizedGradient& table, float t)
    {
        const uint32_t got = table.EvaluateFixed_x4(SplatLanes(t))[0];
        EXPECT_EQ(got, OneFixedLookup(table, t)) << t;
        return got;
    }

    TEST(ParticleModuleKernelsTest, GradientTablesInterpolateEightBitKeys)
    {
        OptimizedGradient table;
        table.Build(TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1)));
        EXPECT_EQ(CheckedBlendLookup(table, 0.0f) & 0xFFu, 0u);
        EXPECT_EQ(CheckedBlendLookup(table, 0.5f) & 0xFFu, 127u);
        EXPECT_EQ(CheckedBlendLookup(table, 0.999f) & 0xFFu, 253u);
        EXPECT_EQ(CheckedBlendLookup(table, 1.0f) & 0xFFu, 255u); // the appended key at 1
        EXPECT_EQ(CheckedBlendLookup(table, -1.0f) & 0xFFu, 0u);

        // Fixed keys red at 0, green at 32768, blue at 1; the table's times are 1/65535 early.
        Gradient fixed;
        const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                           {ColorRGBAf(0, 1, 0, 1), 32768.0f / 65535.0f},
                                           {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        fixed.SetColorKeys(keys, 3);
        fixed.m_Mode = kGradientModeFixed;
        table.Build(fixed);
        EXPECT_EQ(CheckedFixedLookup(table, 0.0f), 0xFF00FF00u);
        EXPECT_EQ(CheckedFixedLookup(table, 32766.0f / 65535.0f), 0xFF00FF00u);
        EXPECT_EQ(CheckedFixedLookup(table, 32767.0f / 65535.0f), 0xFFFF0000u);
        EXPECT_EQ(CheckedFixedLookup(table, 1.0f), 0xFFFF0000u);
    }

    // A table of 16 keys none at 1: past the last key both lookups give its colour (the
    // blend weight would otherwise pass 255).
    TEST(ParticleModuleKernelsTest, PastTheLastKeyBothLookupsGiveTheLastColour)
    {
        OptimizedGradient table;
        table.count = 16;
        for (uint32_t k = 0; k < 16; ++k)
        {
            table.times[k] = 0.05f * float(k);
            table.colors[k] = 0xFF000000u | (k * 16u);
            table.invLengths[k] = k == 0 ? 0.0f : 20.0f;
        }
        for (float t : {0.76f, 0.9f, 1.0f})
        {
            EXPECT_EQ(CheckedBlendLookup(table, t), table.colors[15]) << t;
            EXPECT_EQ(CheckedFixedLookup(table, t), table.colors[15]) << t;
        }
        EXPECT_EQ(CheckedBlendLookup(table, 0.725f), LerpColor32(table.colors[14], table.colors[15], 127));
    }

    // Sixteen distinct key times leave no room for the key appended at 1: the last time is
    // forced to 1, and a particle at the end of its life gets the 8-bit blend into the last
    // colour (one step short of white here), not the last colour itself.
    TEST(ParticleModuleKernelsTest, SixteenKeyTableEndsOnTheBlendIntoTheLastColour)
    {
        Gradient g;
        Gradient::ColorKey colours[8];
        Gradient::AlphaKey alphas[8];
        for (int k = 0; k < 8; ++k)
        {
            colours[k] = {ColorRGBAf(0, 0, 0, 1), k == 7 ? 1.0f : 8000.0f * float(k) / 65535.0f};
            alphas[k] = {1.0f, (4000.0f + 8000.0f * float(std::min(k, 6)) + (k == 7 ? 4000.0f : 0.0f)) / 65535.0f};
        }
        colours[7].color = ColorRGBAf(1, 1, 1, 1);
        g.SetColorKeys(colours, 8);
        g.SetAlphaKeys(alphas, 8);
        OptimizedGradient table;
        table.Build(g);
        ASSERT_EQ(table.count, 16u);
        ASSERT_EQ(table.times[15], 1.0f);
        ASSERT_EQ(table.colors[15], 0xFFFFFFFFu);
        const uint32_t end = CheckedBlendLookup(table, 1.0f);
        EXPECT_NE(end, table.colors[15]);
        EXPECT_EQ(end & 0xFFu, 254u);
        EXPECT_EQ(end >> 24, 255u);
    }

    OptimizedGradient TestTable(uint32_t count)
    {
        OptimizedGradient table;
        table.count = count;
        for (uint32_t k = 0; k < OptimizedGradient::kMaxKeys; ++k)
        {
            const bool used = k < count;
            table.times[k] = !used ? 1.0f : count == 16 ? 0.05f * float(k) : float(k) / float(count - 1);
            table.colors[k] = 0x10000000u * (k % 16u) + 0x00371F0Bu * (k + 1u);
            table.invLengths[k] = k == 0 || !used ? 0.0f : 1.0f / (table.times[k] - table.times[k - 1]);
        }
        return table;
    }

    // Times at and between the keys, before the first and past the last, scattered so that the
    // four lanes of a group fall into different segments.
    std::vector<float> ScatteredTimes()
    {
        std::vector<float> t;
        for (int k = 0; k <= 203; ++k)
            t.push_back(float((k * 67) % 204) / 200.0f - 0.01f);
        return t;
    }

    // A run through the colour kernels gives each particle exactly what the one-time lookups
    // give, for tables of one, two, five and sixteen entries and a run that ends in a partial
    // group (nothing past the run is written); two tables mix by each particle's random value.
    TEST(ParticleModuleKernelsTest, KernelRunsMatchTheOneTimeLookupsExactly)
    {
        const std::vector<float> t = ScatteredTimes();
        std::vector<uint32_t> seeds(t.size());
        for (size_t i = 0; i < seeds.size(); ++i)
            seeds[i] = uint32_t(i) * 2654435761u;
        const uint32_t base = 0xC0FF80FFu, sentinel = 0x12345678u;
        const size_t n = t.size() - 1; // 203: fifty groups and three
        for (uint32_t count : {1u, 2u, 5u, 16u})
        {
            const OptimizedGradient table = TestTable(count), other = TestTable(count == 16 ? 5 : 16);
            for (GradientLookup lookup : {GradientLookup::Blend, GradientLookup::Fixed})
            {
                auto one = [&](const OptimizedGradient& g, float at)
                { return lookup == GradientLookup::Blend ? OneBlendLookup(g, at) : OneFixedLookup(g, at); };
                std::vector<uint32_t> colors(t.size(), base);
                colors[n] = sentinel;
                MultiplyColorsByOptimizedGradient(lookup, table, t.data(), n, colors.data());
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(colors[i], MultiplyColor32_Rounded(base, one(table, t[i])))
                        << count << " entries at " << t[i];
                EXPECT_EQ(colors[n], sentinel);

                colors.assign(t.size(), base);
                colors[n] = sentinel;
                MultiplyColorsByTwoOptimizedGradients(GradientLookup::Fixed, lookup, other, table, t.data(),
                                                      seeds.data(), 7u, n, colors.data());
                for (size_t i = 0; i < n; ++i)
                {
                    const uint32_t w = uint32_t(ParticleRandom01(seeds[i], 7u) * 255.0f);
                    ASSERT_EQ(colors[i], MultiplyColor32_Rounded(
                                             base, LerpColor32(OneFixedLookup(other, t[i]), one(table, t[i]), w)))
                        << count << " entries at " << t[i];
                }
                EXPECT_EQ(colors[n], sentinel);
            }
        }
        const Lanes4u seedLanes = {1u, 0xFFFFFFFFu, 0x80000000u, 12345u};
        const Lanes4f randoms = ParticleRandom01_x4(seedLanes, kColorModuleRandomOffset);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(randoms[lane], ParticleRandom01(seedLanes[lane], kColorModuleRandomOffset));
    }

    struct GradientModeCase
    {
        const char* name;
        MinMaxGradientMode mode;
    };

    // Every gradient mode at ages 0 .. 1 multiplies the drawn colour by the value's own
    // evaluation (the tables within one step of 255 of the float keys).
    TEST(ParticleModuleKernelsTest, ColourOverLifetimeFollowsTheGradientInEveryMode)
    {
        const GradientModeCase cases[] = {{"colour", MinMaxGradientMode::Color},
                                          {"gradient", MinMaxGradientMode::OneGradient},
                                          {"two colours", MinMaxGradientMode::TwoColors},
                                          {"two gradients", MinMaxGradientMode::TwoGradients},
                                          {"random colour", MinMaxGradientMode::RandomColor}};
        for (const GradientModeCase& c : cases)
        {
            ColorModule module;
            module.enabled = true;
            module.gradient.SetMode(c.mode);
            module.gradient.minColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
            module.gradient.maxColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 0.5f);
            module.gradient.EnsureMaxGradient() = TwoKeyGradient(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
            module.gradient.EnsureMinGradient() = TwoKeyGradient(ColorRGBAf(0, 1, 0, 1), ColorRGBAf(1, 1, 1, 1));
            ParticleSystemParticles p = ModuleParticles(std::vector<float>(std::begin(kAges), std::end(kAges)));
            std::vector<uint32_t> colors(p.color.begin(), p.color.end());
            module.Update(p, colors.size(), colors.data());
            for (size_t i = 0; i < colors.size(); ++i)
            {
                const ColorRGBA32 want = module.gradient.Evaluate(
                    kAges[i] * 0.01f, ParticleRandom01(p.randomSeed[i], kColorModuleRandomOffset));
                const ColorRGBA32 got = ColorRGBA32::FromUInt32(colors[i]);
                EXPECT_NEAR(got.r, want.r, 2) << c.name << " age " << kAges[i];
                EXPECT_NEAR(got.g, want.g, 2) << c.name << " age " << kAges[i];
                EXPECT_NEAR(got.b, want.b, 2) << c.name << " age " << kAges[i];
                EXPECT_NEAR(got.a, want.a, 2) << c.name << " age " << kAges[i];
            }
        }
    }

    TEST(ParticleModuleKernelsTest, ColourModuleEdgeCases)
    {
        ColorModule module;
        ParticleSystemParticles p = ModuleParticles({0, 50, 100});
        p.color[0] = 0x80402010u;
        std::vector<uint32_t> colors(p.color.begin(), p.color.end());
        module.Update(p, colors.size(), colors.data());
        EXPECT_EQ(colors[0], 0x80402010u) << "the default white gradient changes nothing";

        module.gradient.SetMode(MinMaxGradientMode::Color);
        module.gradient.maxColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        colors.assign(3, 0xFFFFFFFFu);
        module.Update(p, colors.size(), colors.data());
        EXPECT_EQ(colors[1], 0xFF808080u);

        // One particle: a start lifetime of 0 is coloured as at age 0; the truncating rule.
        module.gradient.SetMode(MinMaxGradientMode::OneGradient);
        module.gradient.EnsureMaxGradient() = TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        uint32_t color = 0xFFFFFFFFu;
        EXPECT_EQ(module.MultiplyParticleColor(1u, 0.0f, 0.0f, color), 0xFF000000u);
        EXPECT_EQ(color, 0xFF000000u);
        color = 0xFFFFFFFFu;
        module.MultiplyParticleColor(1u, 1.0f, 2.0f, color); // half way: 128 from the float keys
        EXPECT_EQ(color & 0xFFu, (255u * 129u) >> 8);
    }

    TEST(ParticleModuleKernelsTest, ColourBySpeedMapsSpeedsIntoTheGradient)
    {
        ColorBySpeedModule module;
        module.enabled = true;
        module.range = Vector2f(0.0f, 4.0f);
        module.gradient.EnsureMaxGradient() = TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        ParticleSystemParticles p = ModuleParticles({10, 10, 10, 10, 10}, {0, 2, 4, 8, -4});
        std::vector<uint32_t> colors(p.color.begin(), p.color.end());
        module.Update(p, colors.size(), colors.data());
        const uint32_t red[] = {0u, 127u, 255u, 255u, 255u};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(colors[i] & 0xFFu, red[i]) << i;
        // Mode 0 keeps red and alpha and drops green and blue at any speed.
        module.gradient.SetMode(MinMaxGradientMode::Color);
        module.gradient.maxColor = ColorRGBAf(1, 0, 0, 1);
        colors.assign(5, 0xFFFFFFFFu);
        module.Update(p, colors.size(), colors.data());
        for (uint32_t c : colors)
            EXPECT_EQ(c, 0xFF0000FFu);
    }

    // A range of no width is a step at its speed (or no tint at all at 0); a falling range runs
    // the gradient backwards. The bulk pass and one particle (a light, an inherited colour)
    // agree on where the speed lands.
    TEST(ParticleModuleKernelsTest, ColourBySpeedRangesOfNoWidthAndFallingRanges)
    {
        struct Case
        {
            Vector2f range;
            std::vector<float> speeds;
            std::vector<uint32_t> red; // at the speeds, on a black to white gradient
        };
        const Case cases[] = {
            {{2, 2}, {1, 2, 2.5f, 5}, {0, 0, 255, 255}},
            {{0, 0}, {0, 1, 100}, {0, 0, 0}},
            {{4, 1}, {0, 1, 4, 8}, {255, 255, 0, 0}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "range " << c.range.x << ", " << c.range.y);
            ColorBySpeedModule module;
            module.enabled = true;
            module.range = c.range;
            module.gradient.EnsureMaxGradient() = TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
            ParticleSystemParticles p = ModuleParticles(std::vector<float>(c.speeds.size(), 10.0f), c.speeds);
            std::vector<uint32_t> colors(p.color.begin(), p.color.end());
            module.Update(p, colors.size(), colors.data());
            for (size_t i = 0; i < c.speeds.size(); ++i)
            {
                EXPECT_EQ(colors[i] & 0xFFu, c.red[i]) << "bulk at speed " << c.speeds[i];
                uint32_t one = 0xFFFFFFFFu;
                module.MultiplyParticleColor(p.randomSeed[i], Vector3f(c.speeds[i], 0, 0), one);
                EXPECT_EQ(one & 0xFFu, c.red[i]) << "one particle at speed " << c.speeds[i];
            }
        }

        // The two multiplications round apart: 1 x 128 stays 1 in bulk and drops to 0 for one particle.
        ColorBySpeedModule module;
        module.enabled = true;
        module.gradient.SetMode(MinMaxGradientMode::Color);
        module.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 1, 1, 1);
        ParticleSystemParticles p = ModuleParticles({10});
        std::vector<uint32_t> colors = {0xFFFFFF01u};
        module.Update(p, 1, colors.data());
        EXPECT_EQ(colors[0] & 0xFFu, 1u);
        uint32_t one = 0xFFFFFF01u;
        EXPECT_EQ(module.MultiplyParticleColor(p.randomSeed[0], Vector3f(0, 0, 0), one) & 0xFFu, 128u);
        EXPECT_EQ(one & 0xFFu, 0u);
    }

    TEST(ParticleModuleKernelsTest, SizeModulesScaleTheStartSize)
    {
        SizeModule size;
        size.enabled = true;
        ParticleSystemParticles p = ModuleParticles(std::vector<float>(std::begin(kAges), std::end(kAges)));
        p.SetUsesCurrentSize();
        // The reset module: the ramp curve of MinMaxCurve::Reset at each age.
        size.Update(p, 0, p.array_size());
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(p.sizeX[i], 2.0f * size.curve.Evaluate(kAges[i] * 0.01f, 0.0f), 1e-4f);
        EXPECT_NEAR(p.sizeX[2], 1.0f, 1e-4f);

        // A negative factor never flips a size.
        size.curve.Reset(MinMaxCurveMode::Constant, -2.0f);
        size.Update(p, 0, p.array_size());
        EXPECT_EQ(p.sizeX[1], 0.0f);

        // Lifetime 2 and speed 3 multiply; the speed module alone starts from the start size.
        SizeBySpeedModule bySpeed;
        bySpeed.enabled = true;
        bySpeed.curve.Reset(MinMaxCurveMode::Constant, 3.0f);
        size.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
        size.Update(p, 0, p.array_size());
        bySpeed.Update(p, 0, p.array_size(), true);
        EXPECT_FLOAT_EQ(p.sizeX[0], 12.0f);
        bySpeed.Update(p, 0, p.array_size(), false);
        EXPECT_FLOAT_EQ(p.sizeX[0], 6.0f);

        // Separate axes apply only to particles with 3D sizes.
        size.separateAxes = true;
        size.y.Reset(MinMaxCurveMode::Constant, 5.0f);
        size.Update(p, 0, p.array_size());
        EXPECT_FLOAT_EQ(p.sizeX[0], 4.0f);
        p.SetUses3DSize();
        size.Update(p, 0, p.array_size());
        EXPECT_FLOAT_EQ(p.sizeY[0], 10.0f);
        EXPECT_FLOAT_EQ(p.sizeZ[0], 2.0f * size.z.Evaluate(0.0f, 0.0f));
    }

    TEST(ParticleModuleKernelsTest, SizeBySpeedUsesTheCurveAtTheMappedSpeed)
    {
        SizeBySpeedModule module;
        module.range = Vector2f(0.0f, 10.0f);
        module.curve.SetMode(MinMaxCurveMode::Curve);
        SetRamp(module.curve, false, 0.0f, 1.0f);
        ParticleSystemParticles p = ModuleParticles({0, 0, 0}, {5, 20, 0});
        p.SetUsesCurrentSize();
        module.Update(p, 0, p.array_size(), false);
        EXPECT_NEAR(p.sizeX[0], 1.0f, 1e-4f);
        EXPECT_NEAR(p.sizeX[1], 2.0f, 1e-4f);
        EXPECT_NEAR(p.sizeX[2], 0.0f, 1e-4f);
        // One particle gets the factor the kernel gives it.
        Vector3f one(2.0f, 2.0f, 2.0f);
        module.MultiplySize(p.randomSeed[0], Vector3f(5, 0, 0), one);
        EXPECT_NEAR(one.x, p.sizeX[0], 1e-5f);
    }

    TEST(ParticleModuleKernelsTest, RotationModulesSpinEachParticleOneWay)
    {
        ParticleSystemParticles p = ModuleParticles({0, 10, 20, 30, 40, 50, 60, 70}, {2, 2, 2, 2, 8, 8, 8, 8});
        p.SetUsesAngularVelocity();
        RotationModule rotation;
        // The reset module turns about z at pi/4; threshold 0 spins positively.
        rotation.Update(p, 0.0f, 0, p.array_size());
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_FLOAT_EQ(p.angularVelocityZ[i], 0.7853982f) << i;
        // Threshold 1: no random value exceeds it, all spin negatively.
        std::fill(p.angularVelocityZ.begin(), p.angularVelocityZ.end(), 0.0f);
        rotation.Update(p, 1.0f, 0, p.array_size());
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_FLOAT_EQ(p.angularVelocityZ[i], -0.7853982f) << i;

        // Both modules (1 and 2) agree on each particle's direction: +-3, never +-1.
        rotation.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
        RotationBySpeedModule bySpeed;
        bySpeed.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
        std::fill(p.angularVelocityZ.begin(), p.angularVelocityZ.end(), 0.0f);
        rotation.Update(p, 0.5f, 0, p.array_size());
        bySpeed.Update(p, 0.5f, 0, p.array_size());
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_FLOAT_EQ(std::fabs(p.angularVelocityZ[i]), 3.0f) << i;

        // By speed over (0, 4): speed 2 at 0.5, speed 8 at 1; x and y stay without separate axes.
        bySpeed.range = Vector2f(0.0f, 4.0f);
        bySpeed.curve.SetMode(MinMaxCurveMode::Curve);
        SetRamp(bySpeed.curve, false, 0.0f, 1.0f);
        bySpeed.x.Reset(MinMaxCurveMode::Constant, 9.0f);
        p.SetUses3DRotation();
        std::fill(p.angularVelocityZ.begin(), p.angularVelocityZ.end(), 0.0f);
        bySpeed.Update(p, 0.0f, 0, p.array_size());
        EXPECT_NEAR(p.angularVelocityZ[0], 1.0f, 1e-4f);
        EXPECT_NEAR(p.angularVelocityZ[4], 2.0f, 1e-4f);
        EXPECT_EQ(p.angularVelocityX[0], 0.0f);
        bySpeed.separateAxes = true;
        bySpeed.Update(p, 0.0f, 0, p.array_size());
        EXPECT_FLOAT_EQ(p.angularVelocityX[0], 9.0f);
    }

    TEST(ParticleModuleKernelsTest, RotationWithoutAngularVelocityArraysDoesNothing)
    {
        ParticleSystemParticles p = ModuleParticles({10});
        RotationModule rotation;
        rotation.Update(p, 0.0f, 0, 1);
        EXPECT_FALSE(p.usesAngularVelocity);
    }

    // The closed form turns a particle by its start lifetime times the curve's integral over
    // its age, in the direction the stepping path spins it: constant 2 at a quarter of a
    // 4-second life turns it by 2, whichever way, and only about z without separate axes.
    TEST(ParticleModuleKernelsTest, ProceduralRotationTurnsByTheLifetimeTimesTheIntegral)
    {
        ParticleSystemParticles p = ModuleParticles({25, 25, 25, 25, 25, 25, 25, 25});
        p.SetUsesAngularVelocity();
        p.SetUses3DRotation();
        std::fill(p.invStartLifetime.begin(), p.invStartLifetime.end(), 0.25f);
        for (dynamic_array<float>* turned : {&p.rotationX, &p.rotationY, &p.rotationZ})
            std::fill(turned->begin(), turned->end(), 0.0f);
        // The closed form turns the angle only; the spin is the next step's to set.
        std::fill(p.angularVelocityZ.begin(), p.angularVelocityZ.end(), 7.0f);
        RotationModule rotation;
        rotation.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
        rotation.x.Reset(MinMaxCurveMode::Constant, 5.0f);
        const float threshold = 0.5f;
        rotation.ApplyProcedural(p, threshold, 0, p.array_size());
        ParticleSystemParticles stepped = ModuleParticles({25, 25, 25, 25, 25, 25, 25, 25});
        stepped.SetUsesAngularVelocity();
        rotation.Update(stepped, threshold, 0, stepped.array_size());
        bool positive = false, negative = false;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            EXPECT_FLOAT_EQ(std::fabs(p.rotationZ[i]), 2.0f) << i;
            EXPECT_EQ(p.rotationZ[i] > 0.0f, stepped.angularVelocityZ[i] > 0.0f) << i;
            EXPECT_EQ(p.rotationX[i], 0.0f) << i;
            EXPECT_EQ(p.angularVelocityZ[i], 7.0f) << i;
            positive |= p.rotationZ[i] > 0.0f;
            negative |= p.rotationZ[i] < 0.0f;
        }
        EXPECT_TRUE(positive && negative);

        // With separate axes x turns by its own curve, in the same direction as z.
        rotation.separateAxes = true;
        rotation.ApplyProcedural(p, threshold, 0, p.array_size());
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            EXPECT_FLOAT_EQ(p.rotationX[i] * 0.4f, p.rotationZ[i] * 0.5f) << i;
            EXPECT_FLOAT_EQ(std::fabs(p.rotationZ[i]), 4.0f) << i;
        }
    }

    // The bulk speeds start from the processor's estimate of 1/√s, and the closed-form rotation
    // takes each lifetime as the refined reciprocal of the stored inverse: the values of a
    // division or of the library's square root differ from both in the last bits.
    TEST(ParticleModuleKernelsTest, BulkSpeedsAndRotationLifetimesStartFromTheProcessorsEstimates)
    {
        const auto refinedLength = [](float x, float y)
        {
            const float s = x * x + y * y;
            float e = ParticleRsqrtEstimate(s);
            e = e * (3.0f - s * e * e) * 0.5f;
            e = e * (3.0f - s * e * e) * 0.5f;
            return s * e;
        };
        const Vector2f velocities[] = {{0.5f, 2.5f}, {0.75f, 1.5f}, {1.25f, 1.0f}, {3.0f, 4.0f}};
        ParticleSystemParticles p = ModuleParticles({10, 10, 10, 10});
        for (size_t i = 0; i < 4; ++i)
        {
            p.velocityX[i] = velocities[i].x;
            p.velocityY[i] = velocities[i].y;
        }
        float scale, offset, t[4];
        ComputeRangeScaleOffset(Vector2f(0.0f, 8.0f), scale, offset);
        ComputeMappedSpeeds(p, 0, 4, scale, offset, t);
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector2f& v = velocities[i];
            EXPECT_EQ(ParticleKernelLength(v.x, v.y, 0.0f), refinedLength(v.x, v.y)) << v.x << ", " << v.y;
            EXPECT_EQ(t[i], refinedLength(v.x, v.y) * 0.125f) << v.x << ", " << v.y;
        }
        EXPECT_EQ(ParticleKernelLength(0.0f, 0.0f, 0.0f), 0.0f) << "at rest";

        ParticleSystemParticles q = ModuleParticles({25, 25, 25, 25});
        q.SetUsesAngularVelocity();
        std::fill(q.invStartLifetime.begin(), q.invStartLifetime.end(), 0.125f);
        std::fill(q.rotationZ.begin(), q.rotationZ.end(), 0.0f);
        RotationModule rotation;
        rotation.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
        rotation.ApplyProcedural(q, 0.5f, 0, q.array_size());
        for (size_t i = 0; i < q.array_size(); ++i)
            EXPECT_EQ(std::fabs(q.rotationZ[i]), ParticleReciprocal(0.125f) * 0.5f) << i;
    }

    // Every by-speed range reads back with its negative components raised to 0; a NaN,
    // which no comparison raises, reads as 0 too (it would make every mapped speed NaN).
    TEST(ParticleModuleKernelsTest, StoredRangesKeepNoNegativeComponent)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::pair<Vector2f, Vector2f> cases[] = {
            {Vector2f(-1.0f, 4.0f), Vector2f(0.0f, 4.0f)},
            {Vector2f(-3.0f, -1.0f), Vector2f(0.0f, 0.0f)},
            {Vector2f(nan, 4.0f), Vector2f(0.0f, 4.0f)},
            {Vector2f(2.0f, nan), Vector2f(2.0f, 0.0f)},
        };
        for (const auto& [stored, read] : cases)
        {
            SCOPED_TRACE(testing::Message() << stored.x << ", " << stored.y);
            SizeBySpeedModule size;
            size.range = stored;
            SizeBySpeedModule sizeRead;
            ReadParticleValueChecked(size, sizeRead);
            EXPECT_EQ(sizeRead.range, read);

            RotationBySpeedModule rotation;
            rotation.range = stored;
            RotationBySpeedModule rotationRead;
            ReadParticleValueChecked(rotation, rotationRead);
            EXPECT_EQ(rotationRead.range, read);

            ColorBySpeedModule color;
            color.range = stored;
            ColorBySpeedModule colorRead;
            ReadParticleValueChecked(color, colorRead);
            EXPECT_EQ(colorRead.range, read);
        }
    }

    // The stream forms read back whole, field for field.
    TEST(ParticleModuleKernelsTest, ModulesRoundTripThroughTheStreamForm)
    {
        SizeModule size;
        size.enabled = true;
        size.separateAxes = true;
        size.z.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
        std::vector<uint8_t> bytes = WriteParticleValue(size);
        SizeModule sizeRead;
        EXPECT_EQ(ReadParticleValue(sizeRead, bytes), bytes.size());
        EXPECT_TRUE(sizeRead.enabled && sizeRead.separateAxes);
        EXPECT_EQ(sizeRead.z, size.z);

        RotationModule rotation;
        rotation.enabled = true;
        rotation.y.Reset(MinMaxCurveMode::Constant, -1.5f);
        bytes = WriteParticleValue(rotation);
        RotationModule rotationRead;
        EXPECT_EQ(ReadParticleValue(rotationRead, bytes), bytes.size());
        EXPECT_EQ(rotationRead.y, rotation.y);
        EXPECT_EQ(rotationRead.curve, rotation.curve);

        ColorModule color;
        color.gradient.SetMode(MinMaxGradientMode::TwoColors);
        color.gradient.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        bytes = WriteParticleValue(color);
        ColorModule colorRead;
        EXPECT_EQ(ReadParticleValue(colorRead, bytes), bytes.size());
        EXPECT_EQ(colorRead.gradient, color.gradient);
    }

    // Custom data vectors per curve mode and component count, and colours as unclamped
    // floats per gradient mode.
    TEST(ParticleModuleKernelsTest, CustomDataWritesVectorsAndColours)
    {
        CustomDataModule module;
        module.mode[0] = CustomDataMode::Vector;
        module.vectorComponentCount[0] = 3;
        module.vectors[0][0].Reset(MinMaxCurveMode::Constant, 2.5f);
        MakeCurve(module.vectors[0][1], MinMaxCurveMode::Curve);        // 2t
        MakeCurve(module.vectors[0][2], MinMaxCurveMode::TwoConstants); // 0.5 .. 2
        module.vectors[0][3].Reset(MinMaxCurveMode::Constant, 9.0f);    // past the count: not written
        module.mode[1] = CustomDataMode::Color;
        module.colors[1].SetMode(MinMaxGradientMode::TwoColors);
        module.colors[1].minColor = ColorRGBAf(0.0f, -1.0f, 0.0f, 1.0f);
        module.colors[1].maxColor = ColorRGBAf(2.0f, 1.0f, 0.5f, 1.0f);
        ParticleSystemParticles p = ModuleParticles(std::vector<float>(std::begin(kAges), std::end(kAges)));
        p.SetUsesCustomData(0);
        p.SetUsesCustomData(1);
        module.Update(p, 0, p.array_size());
        for (size_t i = 0; i < 5; ++i)
        {
            const float t = kAges[i] * 0.01f;
            EXPECT_EQ(p.customData1[0][i], 2.5f);
            EXPECT_NEAR(p.customData1[1][i], 2.0f * t, 1e-4f);
            EXPECT_NEAR(p.customData1[2][i], 0.5f + 1.5f * ParticleRandom01(p.randomSeed[i], 0x73A7F7BBu + 2u), 1e-5f);
            EXPECT_EQ(p.customData1[3][i], 0.0f);
            const float r = ParticleRandom01(p.randomSeed[i], 0x73A7F7BAu - 1u);
            EXPECT_NEAR(p.customData2[0][i], 2.0f * r, 1e-5f) << "not clamped";
            EXPECT_NEAR(p.customData2[1][i], -1.0f + 2.0f * r, 1e-5f);
        }
        // A gradient stream: the float gradient at the age.
        module.colors[1].SetMode(MinMaxGradientMode::OneGradient);
        module.colors[1].EnsureMaxGradient() = TwoKeyGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        module.Update(p, 0, p.array_size());
        EXPECT_NEAR(p.customData2[0][2], 0.5f, 1e-5f);
        EXPECT_NEAR(p.customData2[3][2], 1.0f, 1e-5f);

        // A colour stream takes every particle whatever the range it is called for; a vector
        // stream keeps to the range; streams that are off write nothing.
        module.colors[1].SetMode(MinMaxGradientMode::Color);
        module.colors[1].maxColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
        p.customData1[0][0] = -7.0f;
        module.Update(p, 3, 4);
        EXPECT_EQ(p.customData2[0][0], 2.0f) << "outside the range, unclamped";
        EXPECT_EQ(p.customData2[1][0], 0.5f);
        EXPECT_EQ(p.customData1[0][0], -7.0f) << "the vector stream keeps to the range";
        EXPECT_EQ(p.customData1[0][3], 2.5f);
        module.mode[0] = module.mode[1] = CustomDataMode::Off;
        p.customData2[0][0] = -7.0f;
        module.Update(p, 0, p.array_size());
        EXPECT_EQ(p.customData2[0][0], -7.0f);
        EXPECT_EQ(p.customData1[0][0], -7.0f);

        // Stored modes and counts out of range come back within them.
        CustomDataModule stored;
        stored.mode[0] = CustomDataMode(7);
        stored.vectorComponentCount[0] = 0;
        stored.vectorComponentCount[1] = 9;
        CustomDataModule read;
        ReadParticleValueChecked(stored, read);
        EXPECT_EQ(read.mode[0], CustomDataMode::Color);
        EXPECT_EQ(read.vectorComponentCount[0], 1);
        EXPECT_EQ(read.vectorComponentCount[1], 4);
    }
} // namespace
