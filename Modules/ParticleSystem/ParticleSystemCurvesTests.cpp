/*
 * Unit tests that pin how MinMaxCurve and MinMaxGradient evaluate, report their ranges and survive
 * storage. The curve tests that need many set-ups draw on a shared table, configure a fresh curve
 * from each entry and compare it with a plain reference formula or with a written and re-read
 * copy. Upgrades are checked by writing the version 1 layout from small local structs and reading
 * it into the current types. The gradient tests use hand-computed bytes, and hold the four-lane
 * evaluation against the single one. The closing tests cover what a transfer pass changes in the
 * value itself. Each test builds its own values, so their order does not matter.
 */
#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemTransferFields.h"

#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Slopes left out are 0, so a key given by time and value alone is flat on both sides. The
    // order is in-slope, then out-slope: Key(0, 1, 0, 2) leaves its value 1 with a slope of 2.
    Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
    {
        Keyframe k(time, value);
        k.inSlope = inSlope;
        k.outSlope = outSlope;
        return k;
    }

    // One set-up of a curve. The make function expects a newly constructed curve, and optimized is
    // what IsOptimized must answer once make has run.
    struct CurveCase
    {
        const char* name;
        std::function<void(MinMaxCurve&)> make;
        bool optimized;
    };

    // Covers the four modes, with the curve modes in both a fast and a slow variant. The lambdas
    // capture the key vectors by value because they are called after this function has returned
    // and its locals are gone.
    std::vector<CurveCase> CurveCases()
    {
        const std::vector<Keyframe> three = {Key(0, 1, 0, 2), Key(0.5f, 3, -1, -1), Key(1, 0.5f, 0.5f, 0)};
        const std::vector<Keyframe> four = {Key(0, 1), Key(0.3f, -2, 1, 1), Key(0.6f, 4), Key(1, 0)};
        const std::vector<Keyframe> low = {Key(0, -1, 0, 3), Key(1, 2, 3, 0)};
        return {
            {"constant", [](MinMaxCurve& c) { c.Reset(MinMaxCurveMode::Constant, 4.5f); }, false},
            {"two constants",
             [](MinMaxCurve& c)
             {
                 c.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                 // The scalar is the end at r = 1 and the min scalar the end at r = 0, so this
                 // case runs from -3 to 2.
                 c.SetMinScalar(-3.0f);
             },
             false},
            {"ramp curve", [](MinMaxCurve& c) { c.Reset(MinMaxCurveMode::Curve, 5.0f); }, true},
            {"three keys",
             [three](MinMaxCurve& c)
             {
                 c.Reset(MinMaxCurveMode::Curve, 2.0f);
                 c.SetMaxCurveKeys(three.data(), three.size());
             },
             true},
            {"four keys",
             [four](MinMaxCurve& c)
             {
                 // A negative scalar turns the curve over: the key value 4 at time 0.6 evaluates
                 // to -6.
                 c.Reset(MinMaxCurveMode::Curve, -1.5f);
                 c.SetMaxCurveKeys(four.data(), four.size());
             },
             false},
            {"two curves",
             [three, low](MinMaxCurve& c)
             {
                 c.Reset(MinMaxCurveMode::TwoCurves, 3.0f);
                 c.SetMaxCurveKeys(three.data(), three.size());
                 c.SetMinCurveKeys(low.data(), low.size());
             },
             true},
            {"two curves, one slow",
             [four, low](MinMaxCurve& c)
             {
                 // One curve that does not qualify is enough to take the pair off the fast path:
                 // the two keys of low would pass, the four keys of the other do not.
                 c.Reset(MinMaxCurveMode::TwoCurves, 0.5f);
                 c.SetMaxCurveKeys(low.data(), low.size());
                 c.SetMinCurveKeys(four.data(), four.size());
             },
             false},
        };
    }

    // The value by its definition, through the keyframe curves.
    float ExpectedValue(const MinMaxCurve& c, float t, float r)
    {
        // Both curves of TwoCurves are multiplied by the same scalar, and the min scalar plays no
        // part there. For the "two curves" case at t = 0 the ends are -1 * 3 = -3 and 1 * 3 = 3,
        // so r = 0.5 gives 0. Curve mode ignores r, and the constant modes ignore t.
        switch (c.GetMode())
        {
        case MinMaxCurveMode::Constant:
            return c.GetScalar();
        case MinMaxCurveMode::TwoConstants:
            return c.GetMinScalar() + (c.GetScalar() - c.GetMinScalar()) * r;
        case MinMaxCurveMode::Curve:
            return c.GetMaxCurve()->Evaluate(t) * c.GetScalar();
        case MinMaxCurveMode::TwoCurves:
        {
            const float a = c.GetMinCurve()->Evaluate(t) * c.GetScalar();
            const float b = c.GetMaxCurve()->Evaluate(t) * c.GetScalar();
            return a + (b - a) * r;
        }
        }
        // Reached only by a mode value outside the four enumerators, as each case above returns.
        return 0.0f;
    }
} // namespace

TEST(MinMaxCurveTest, EveryModeMatchesTheKeyframeCurvesOnBothPaths)
{
    for (const CurveCase& c : CurveCases())
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        c.make(curve);
        // Checked before the values, because a curve that wrongly fell back to the keyframes would
        // still evaluate correctly and the loss of the fast path would go unnoticed.
        EXPECT_EQ(curve.IsOptimized(), c.optimized);
        for (int i = 0; i < 20; ++i)
        {
            // t includes both ends, 0 and 1. Since 7 and 20 share no factor, r takes each of the
            // twenty steps from 0 to 0.95 once, in an order unlike that of t: i = 3 gives t = 3/19
            // and r = 21 % 20 / 20 = 0.05.
            const float t = i / 19.0f, r = float((i * 7) % 20) / 20.0f;
            const float expected = ExpectedValue(curve, t, r);
            // Evaluate may use the polynomials while EvaluateCurves is the keyframe path. The
            // tolerance leaves room for the different rounding of the two.
            EXPECT_NEAR(curve.Evaluate(t, r), expected, 1e-4f) << "t=" << t;
            EXPECT_NEAR(curve.EvaluateCurves(t, r), expected, 1e-4f) << "t=" << t;
        }
    }
}

TEST(MinMaxCurveTest, NewValueIsConstantOneWithoutCurvesAndResetGivesTheRamp)
{
    MinMaxCurve curve;
    EXPECT_EQ(curve.GetMode(), MinMaxCurveMode::Constant);
    EXPECT_EQ(curve.GetScalar(), 1.0f);
    EXPECT_EQ(curve.GetMaxCurve(), nullptr);
    EXPECT_EQ(curve.GetMinCurve(), nullptr);

    curve.Reset(MinMaxCurveMode::Curve, 5.0f);
    ASSERT_NE(curve.GetMaxCurve(), nullptr);
    EXPECT_EQ(curve.GetMinCurve(), nullptr);
    // The ramp rises from 0 to 1 over the unit time, so halfway it gives 0.5 * 5 = 2.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.0f), 2.5f);

    // In TwoCurves the value at r = 0 is the min curve times scalar, not times minScalar.
    curve.Reset(MinMaxCurveMode::TwoCurves, 4.0f);
    // A deliberately large value: the expected result below is 0.25 * 4 = 1, whereas multiplying
    // by the min scalar would give 25.
    curve.SetMinScalar(100.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f, 0.0f), 1.0f);

    // Back to a constant keeps the records, flattened.
    curve.Reset(MinMaxCurveMode::Constant, 0.0f);
    ASSERT_NE(curve.GetMaxCurve(), nullptr);
    EXPECT_EQ(curve.GetMaxCurve()->GetKey(0).value, 0.0f);
    EXPECT_EQ(curve.Evaluate(0.3f, 0.5f), 0.0f);
}

TEST(MinMaxCurveTest, FastPathQualification)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        bool optimized;
    };
    // Two keys at times 0 and 1 would otherwise qualify, so the weighted mode is the only thing
    // that can rule this curve out.
    Keyframe weighted = Key(1, 1);
    weighted.weightedMode = kInWeighted;
    // The cases vary one condition at a time: the number of keys, weighting, and the time of the
    // first key. A single key qualifies even at time 0.4, so the start time that rules out the
    // two-key curve beginning at 0.01 does not count against it.
    const std::vector<Case> cases = {
        {"three keys", {Key(0, 0), Key(0.5f, 1), Key(1, 0)}, true},
        {"four keys", {Key(0, 0), Key(0.3f, 1), Key(0.6f, 1), Key(1, 0)}, false},
        {"weighted key", {Key(0, 0), weighted}, false},
        {"starts at 0.01", {Key(0.01f, 0), Key(1, 1)}, false},
        {"one key", {Key(0.4f, 3)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        curve.Reset(MinMaxCurveMode::Curve, 1.0f);
        curve.SetMaxCurveKeys(c.keys.data(), c.keys.size());
        EXPECT_EQ(curve.IsOptimized(), c.optimized);
    }

    // Three keys switch to segment 1 at the middle key.
    MinMaxCurve curve;
    curve.Reset(MinMaxCurveMode::Curve, 1.0f);
    // Both segments are straight lines, up with slope 2 and down with slope -2. At 0.75 the second
    // gives 1 - 2 * 0.25 = 0.5, while carrying the first one on past the middle key would give
    // 1.5.
    const Keyframe tent[3] = {Key(0, 0, 0, 2), Key(0.5f, 1, 2, -2), Key(1, 0, -2, 0)};
    curve.SetMaxCurveKeys(tent, 3);
    EXPECT_FLOAT_EQ(curve.GetMaxPoly().timeValue, 0.5f);
    EXPECT_NEAR(curve.Evaluate(0.75f, 0.0f), 0.5f, 1e-5f);
}

TEST(MinMaxCurveTest, AtTimeOneTheFastPathStaysOnTheFirstSegment)
{
    MinMaxCurve curve;
    curve.Reset(MinMaxCurveMode::Curve, 2.0f);
    ASSERT_TRUE(curve.IsOptimized());
    // A two-key curve has a single segment, so its switch time is the end of the curve. The
    // boundary itself must still give the ramp's last value, 1 * 2 = 2.
    EXPECT_FLOAT_EQ(curve.GetMaxPoly().timeValue, 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f, 0.0f), 2.0f);
}

TEST(MinMaxCurveTest, AnEmptyCurveIsZeroOnEveryPath)
{
    MinMaxCurve curve;
    curve.Reset(MinMaxCurveMode::Curve, 3.0f);
    // A null pointer is accepted together with a count of 0. The curve mode and the scalar 3 stay
    // as they were, so the zeros below come from the missing keys.
    curve.SetMaxCurveKeys(nullptr, 0);
    EXPECT_EQ(curve.Evaluate(0.5f, 0.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateCurves(0.5f, 0.0f), 0.0f);
    MinMaxPolyCurvesLarge piecewise;
    // The mode is Curve, which has no min curve, yet both halves of the piecewise form must be
    // usable and evaluate to 0.
    piecewise.InitFrom(curve);
    EXPECT_EQ(piecewise.max.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(piecewise.min.Evaluate(0.5f), 0.0f);
}

TEST(MinMaxCurveTest, RangesHaveOrderedEnds)
{
    // Each expected pair is the lower end in x and the upper in y, whatever the sign of the
    // scalar.
    struct Case
    {
        const char* name;
        std::function<void(MinMaxCurve&)> make;
        Vector2f values, integral, doubleIntegral;
    };
    // The integrals run over the unit time. A constant 2 integrates to 2t, reaching 2, and again
    // to t * t, reaching 1. The ramp times -4 gives -2 * t^2, reaching -2, and then -2/3 * t^3,
    // reaching -2/3. For a single constant the expected range also takes in 0, while two constants
    // give just the span between them.
    const std::vector<Case> cases = {
        {"constant -2", [](MinMaxCurve& c) { c.Reset(MinMaxCurveMode::Constant, -2.0f); }, {-2, 0}, {-2, 0}, {-1, 0}},
        {"constant 2", [](MinMaxCurve& c) { c.Reset(MinMaxCurveMode::Constant, 2.0f); }, {0, 2}, {0, 2}, {0, 1}},
        {"two constants 3 and 1",
         [](MinMaxCurve& c)
         {
             c.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
             // Raises the upper constant alone. The expected lower end of 1 relies on the min
             // scalar being 1 after the Reset above.
             c.SetScalar(3.0f);
         },
         {1, 3},
         {1, 3},
         {0.5f, 1.5f}},
        {"ramp times -4",
         [](MinMaxCurve& c) { c.Reset(MinMaxCurveMode::Curve, -4.0f); },
         {-4, 0},
         {-2, 0},
         {-2.0f / 3.0f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        c.make(curve);
        const Vector2f v = curve.GetValueRange(), i = curve.GetIntegralRange(), d = curve.GetDoubleIntegralRange();
        EXPECT_NEAR(v.x, c.values.x, 1e-5f);
        EXPECT_NEAR(v.y, c.values.y, 1e-5f);
        EXPECT_NEAR(i.x, c.integral.x, 1e-5f);
        EXPECT_NEAR(i.y, c.integral.y, 1e-5f);
        EXPECT_NEAR(d.x, c.doubleIntegral.x, 1e-5f);
        EXPECT_NEAR(d.y, c.doubleIntegral.y, 1e-5f);
    }

    // A hump inside a segment widens the range by its peak.
    MinMaxCurve hump;
    hump.Reset(MinMaxCurveMode::Curve, 1.0f);
    // These slopes make the segment 4t(1 - t), which peaks at 1 for t = 0.5. Both key values are
    // 0, so a range taken from the keys alone would be empty.
    const Keyframe keys[2] = {Key(0, 0, 4, 4), Key(1, 0, -4, -4)};
    hump.SetMaxCurveKeys(keys, 2);
    EXPECT_NEAR(hump.GetValueRange().y, 1.0f, 1e-5f);
    EXPECT_NEAR(hump.GetValueRange().x, 0.0f, 1e-5f);
}

TEST(MinMaxCurveTest, StoredFormRoundTripsOnEveryReader)
{
    for (const CurveCase& c : CurveCases())
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve written;
        c.make(written);
        std::vector<uint8_t> bytes = WriteParticleValue(written);

        MinMaxCurve plain;
        // The returned count must equal the buffer size, which shows that the reader consumed
        // everything the writer produced.
        EXPECT_EQ(ReadParticleValue(plain, bytes), bytes.size());
        EXPECT_TRUE(plain == written);
        // The polynomials' state has to be rebuilt on reading, so the flag is compared apart from
        // the equality of the values.
        EXPECT_EQ(plain.IsOptimized(), written.IsOptimized());

        MinMaxCurve checked;
        // Takes the source value rather than bytes, so the same case goes through a second way of
        // reading.
        ReadParticleValueChecked(written, checked);
        EXPECT_TRUE(checked == written);
    }

    // A constant writes two empty curves and reading them creates no records.
    MinMaxCurve constant;
    constant.Reset(MinMaxCurveMode::Constant, 7.0f);
    MinMaxCurve read;
    ReadParticleValue(read, WriteParticleValue(constant));
    EXPECT_EQ(read.GetScalar(), 7.0f);
    EXPECT_EQ(read.GetMaxCurve(), nullptr);
    EXPECT_EQ(read.GetMinCurve(), nullptr);
}

namespace
{
    // The first form: two constants stored as curves whose first keys hold the factors.
    struct StoredMinMaxCurveV1
    {
        uint16_t mode = uint16_t(MinMaxCurveMode::TwoConstants);
        // Each stored constant is this scalar times the value of the first key of its curve. No
        // min scalar is written, so the reader has to derive it.
        float scalar = 10.0f;
        AnimationCurve maxCurve, minCurve;
        static const char* GetTypeString() { return "MinMaxCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Marks the data as the first form, which is what tells it apart from the current
            // layout of the same type string.
            transfer.SetVersion(1);
            transfer.Transfer(mode, "minMaxState");
            // The mode takes two bytes. The padding brings the float that follows back to a
            // four-byte boundary.
            transfer.Align();
            transfer.Transfer(scalar, "scalar");
            ParticleCurveField maxField{maxCurve}, minField{minCurve};
            transfer.Transfer(maxField, "maxCurve");
            transfer.Transfer(minField, "minCurve");
        }
    };

    // The first gradient form cut down to a mode and one packed colour. It writes no max colour,
    // so that one must come from the reader's default.
    struct StoredMinMaxGradientV1
    {
        uint16_t mode = uint16_t(MinMaxGradientMode::TwoColors);
        uint32_t minColor = 0x800000FFu; // bytes 255, 0, 0, 128
        static const char* GetTypeString() { return "MinMaxGradient"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(mode, "minMaxState");
            transfer.Align();
            BuiltinLayouts::ColorRGBA32 color{minColor};
            transfer.Transfer(color, "minColor");
        }
    };
} // namespace

TEST(MinMaxCurveTest, FirstFormConstantsStoredAsCurvesUpgrade)
{
    StoredMinMaxCurveV1 stored;
    const Keyframe two(0.0f, 2.0f), three(0.0f, 3.0f);
    stored.minCurve.SetKeysAndSort(&two, 1);
    stored.maxCurve.SetKeysAndSort(&three, 1);
    MinMaxCurve read;
    ReadParticleValueChecked(stored, read);
    EXPECT_EQ(read.GetMode(), MinMaxCurveMode::TwoConstants);
    // The factors are folded into the constants: 10 * 2 = 20 for the lower one and 10 * 3 = 30 for
    // the upper one.
    EXPECT_FLOAT_EQ(read.GetMinScalar(), 20.0f);
    EXPECT_FLOAT_EQ(read.GetScalar(), 30.0f);
}

TEST(MinMaxGradientTest, ModesGiveTheirColours)
{
    MinMaxGradient value;
    EXPECT_EQ(value.Evaluate(0.3f, 0.7f), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(value.GetMaxGradient(), nullptr);

    value.minColor = ColorRGBAf(0, 0, 0, 1);
    value.maxColor = ColorRGBAf(1, 0.5f, 0, 1);
    value.SetMode(MinMaxGradientMode::TwoColors);
    // The arguments are time, then random. Halfway between the colours red is 0.5 and green 0.25,
    // which round to the nearest byte: 127.5 to 128 and 63.75 to 64.
    EXPECT_EQ(value.Evaluate(0.0f, 0.5f), ColorRGBA32(128, 64, 0, 255));

    // Switching to this mode creates the gradients. The max gradient is left at its default white
    // and supplies the 255 in the sum below.
    value.SetMode(MinMaxGradientMode::TwoGradients);
    ASSERT_NE(value.GetMinGradient(), nullptr);
    const Gradient::ColorKey black[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    value.EnsureMinGradient().SetColorKeys(black, 2);
    // g + (((h - g) * m + 128) >> 8) with m = 127: 0 + ((255 * 127 + 128) >> 8) = 127.
    EXPECT_EQ(value.Evaluate(0.5f, 0.5f), ColorRGBA32(127, 127, 127, 255));

    const Gradient::ColorKey ramp[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    value.EnsureMaxGradient().SetColorKeys(ramp, 2);
    value.SetMode(MinMaxGradientMode::RandomColor);
    // Random colour looks up the max gradient at the random value and ignores the time. Swapping
    // time 0 and random 1 around therefore turns white into black; a lookup by time would give the
    // opposite results.
    EXPECT_EQ(value.Evaluate(0.0f, 1.0f).r, 255);
    EXPECT_EQ(value.Evaluate(1.0f, 0.0f).r, 0);
}

// A group's start colours: each lane takes its own time and random in every mode, and two
// gradients red and blue blend at r = 0.5 with f = 127.
TEST(MinMaxGradientTest, FourLanesEachTakeTheirOwnTimeAndRandom)
{
    const Gradient::ColorKey red[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 1.0f}};
    const Gradient::ColorKey blue[2] = {{ColorRGBAf(0, 0, 1, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const Gradient::ColorKey ramp[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    // The times rise while the randoms follow another order, so a lane that took a neighbour's
    // value or mixed up the two inputs would show. Both ends of the gradient are included.
    const float times[4] = {0.0f, 0.3f, 0.6f, 1.0f};
    const float randoms[4] = {0.9f, 0.1f, 0.5f, 0.0f};
    for (const MinMaxGradientMode mode :
         {MinMaxGradientMode::Color, MinMaxGradientMode::OneGradient, MinMaxGradientMode::TwoColors,
          MinMaxGradientMode::TwoGradients, MinMaxGradientMode::RandomColor})
    {
        SCOPED_TRACE(int(mode));
        MinMaxGradient value;
        value.minColor = ColorRGBAf(0, 0, 0, 1);
        value.maxColor = ColorRGBAf(1, 0.5f, 0, 1);
        value.SetMode(mode);
        // Both gradients are filled in each mode, also where the mode does not use them, so
        // reading from the wrong source gives a different colour instead of a missing gradient.
        value.EnsureMaxGradient().SetColorKeys(ramp, 2);
        value.EnsureMinGradient().SetColorKeys(red, 2);
        ColorRGBA32 lanes[4];
        // The single evaluation serves as the reference for each lane, with exact equality of the
        // bytes and no tolerance.
        value.Evaluate4(times, randoms, lanes);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(value.Evaluate(times[k], randoms[k]), lanes[k]) << k;
    }

    MinMaxGradient blend;
    blend.SetMode(MinMaxGradientMode::TwoGradients);
    blend.EnsureMinGradient().SetColorKeys(red, 2);
    blend.EnsureMaxGradient().SetColorKeys(blue, 2);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ColorRGBA32 lanes[4];
    blend.Evaluate4(times, half, lanes);
    // Red goes from 255 to 0: (-255 * 127 + 128) >> 8 rounds down to -127, leaving 128. Blue goes
    // from 0 to 255 and gets 127. The min gradient is the one at r = 0.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ColorRGBA32(128, 0, 127, 255), lanes[k]) << k;
}

TEST(MinMaxGradientTest, StoredFormRoundTripsAndFirstFormColoursUpgrade)
{
    MinMaxGradient written;
    written.SetMode(MinMaxGradientMode::TwoGradients);
    written.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    const Gradient::ColorKey keys[3] = {
        {ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    written.EnsureMaxGradient().SetColorKeys(keys, 3);

    MinMaxGradient plain;
    ReadParticleValue(plain, WriteParticleValue(written));
    EXPECT_TRUE(plain == written);
    MinMaxGradient checked;
    ReadParticleValueChecked(written, checked);
    EXPECT_TRUE(checked == written);

    StoredMinMaxGradientV1 old;
    MinMaxGradient upgraded;
    ReadParticleValueChecked(old, upgraded);
    EXPECT_EQ(upgraded.GetMode(), MinMaxGradientMode::TwoColors);
    EXPECT_NEAR(upgraded.minColor.r, 1.0f, 1e-6f);
    EXPECT_NEAR(upgraded.minColor.g, 0.0f, 1e-6f);
    // The stored alpha byte is 128, and 128 / 255 = 0.50196.
    EXPECT_NEAR(upgraded.minColor.a, 0.50196f, 1e-5f);
    // The missing max colour reads as opaque white.
    EXPECT_TRUE(upgraded.maxColor == ColorRGBAf(1, 1, 1, 1));
}

// A stored mode past the last one reads as the random colour: the upper gradient at the
// particle's random value, not the upper colour.
TEST(MinMaxGradientTest, AStoredModePastTheLastReadsAsARandomColour)
{
    MinMaxGradient written;
    written.SetMode(MinMaxGradientMode::RandomColor);
    // Black here and a ramp in the gradient keep the readings apart: falling back to the max
    // colour would give 0 where 255 is expected below.
    written.maxColor = ColorRGBAf(0, 0, 0, 1);
    const Gradient::ColorKey ramp[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    written.EnsureMaxGradient().SetColorKeys(ramp, 2);
    std::vector<uint8_t> bytes = WriteParticleValue(written);
    // The loop overwrites the first two bytes, so the buffer must hold at least those.
    ASSERT_GE(bytes.size(), 2u);
    for (const uint16_t stored : {uint16_t(5), uint16_t(0xFFFF)})
    {
        SCOPED_TRACE(stored);
        // The mode is the first stored field and 16 bits wide, so copying to the start replaces
        // just that. The rest of the buffer stays valid and is reused for the next value.
        std::memcpy(bytes.data(), &stored, sizeof stored);
        MinMaxGradient read;
        ReadParticleValue(read, bytes);
        EXPECT_EQ(read.GetMode(), MinMaxGradientMode::RandomColor);
        EXPECT_EQ(read.Evaluate(0.0f, 1.0f).r, 255);
        EXPECT_EQ(read.Evaluate(1.0f, 0.0f).r, 0);
    }
}

// The reference remap pass of a loaded value frees the gradients its mode does not use and
// makes those it does; a pass that only looks changes nothing.
TEST(MinMaxGradientTest, RemapPassKeepsOnlyTheGradientsTheModeUses)
{
    MinMaxGradient value;
    value.SetMode(MinMaxGradientMode::TwoGradients);
    // Leaving a gradient mode does not free the gradients, which the assertion below confirms.
    // This gives the pass something to remove.
    value.SetMode(MinMaxGradientMode::Color);
    ASSERT_NE(value.GetMinGradient(), nullptr);
    // The second argument decides whether the pass may change the value: false only looks, true
    // remaps.
    RemapPPtrTransfer looking(0, false);
    looking.Transfer(value, "value");
    EXPECT_NE(value.GetMaxGradient(), nullptr);
    RemapPPtrTransfer remap(0, true);
    remap.Transfer(value, "value");
    EXPECT_EQ(value.GetMaxGradient(), nullptr);
    EXPECT_EQ(value.GetMinGradient(), nullptr);
    // With both gradients gone, Color mode must still evaluate from its plain colour.
    EXPECT_EQ(value.Evaluate(0.5f, 0.5f), ColorRGBA32(255, 255, 255, 255));

    value.SetMode(MinMaxGradientMode::OneGradient);
    remap.Transfer(value, "value");
    EXPECT_NE(value.GetMaxGradient(), nullptr);
    EXPECT_EQ(value.GetMinGradient(), nullptr);
}

// A curve whose keys were changed in place, without the rebuild, takes the evaluation its
// keys call for after any pass: writing, describing and remapping included.
TEST(MinMaxCurveTest, EveryPassRebuildsTheFastPath)
{
    // Returns a curve whose keys and fast path disagree. The ramp qualifies at first, and the
    // check for that makes sure a later false comes from the pass under test.
    const auto edited = []
    {
        MinMaxCurve curve;
        curve.Reset(MinMaxCurveMode::Curve, 2.0f);
        EXPECT_TRUE(curve.IsOptimized());
        // Adding keys through this reference bypasses the rebuild that SetMaxCurveKeys performs.
        // With the ramp's two keys the curve then has four, one more than the fast path takes in
        // the cases above.
        AnimationCurve& keys = curve.EnsureMaxCurve();
        keys.AddKey(Key(0.3f, -2, 1, 1));
        keys.AddKey(Key(0.6f, 4));
        return curve;
    };
    {
        MinMaxCurve curve = edited();
        // The bytes are not needed; the call matters for its effect on the curve. Afterwards the
        // key value -2 at time 0.3 must show as -2 * 2 = -4.
        WriteParticleValue(curve);
        EXPECT_FALSE(curve.IsOptimized());
        EXPECT_NEAR(curve.Evaluate(0.3f, 0.0f), -4.0f, 1e-4f);
    }
    {
        MinMaxCurve curve = edited();
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        // Transfer is called directly on the curve here, so the root node has to be opened by hand
        // and closed again by the matching EndTransfer.
        builder.BeginTransfer("Base", MinMaxCurve::GetTypeString(), nullptr, kNoTransferFlags);
        curve.Transfer(builder);
        builder.EndTransfer();
        EXPECT_FALSE(curve.IsOptimized());
    }
    {
        MinMaxCurve curve = edited();
        RemapPPtrTransfer remap(0, true);
        remap.Transfer(curve, "curve");
        EXPECT_FALSE(curve.IsOptimized());
    }
}
