/*
 * Checks both polynomial forms against the source curve, against numeric integration and against
 * each other. Integration overwrites a form's coefficients, so the tests build once and integrate
 * separate copies. The remaining cases cover constant curves, the validity codes, the segment
 * limit, range extremes inside a segment, and rejected or boundary input of the two-segment form.
 */
#include "Runtime/Math/PolynomialCurve.h"
#include "Runtime/Math/AnimationCurve.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a curve from the keys. With linear set the tangents are replaced so that segments
    // become straight lines; otherwise they remain as the keys carry them.
    AnimationCurve PolyTestCurve(std::initializer_list<Keyframe> keys, bool linear = true)
    {
        AnimationCurve c;
        c.SetKeysAndSort(keys.begin(), keys.size());
        if (linear)
            c.SetLinearTangents();
        return c;
    }

    // Trapezoid integrals of the curve from 0 to t (first and second).
    void PolyTestNumericIntegrals(const AnimationCurve& c, float scale, float t, double& first, double& second)
    {
        const int steps = 4000;
        double h = t / steps, f = 0.0, s = 0.0;
        double prev = c.Evaluate(0.0f) * scale;
        for (int i = 1; i <= steps; ++i)
        {
            double cur = c.Evaluate((float)(i * h)) * scale;
            double fNext = f + 0.5 * (prev + cur) * h;
            // Uses the first integral at both ends of the step, so it must run before f is
            // advanced.
            s += 0.5 * (f + fNext) * h;
            f = fNext;
            prev = cur;
        }
        first = f;
        second = s;
    }
} // namespace

TEST(PolynomialCurve, MatchesTheCurveAndItsIntegrals)
{
    // The cases differ in segment layout: one straight segment; a ramp from 0.25 to 0.75, which
    // gains a constant segment on each side and makes three; and three Hermite segments with
    // uneven key spacing.
    AnimationCurve curves[] = {
        PolyTestCurve({Keyframe(0, 0), Keyframe(1, 1)}),
        PolyTestCurve({Keyframe(0.25f, 1), Keyframe(0.75f, 3)}),
        PolyTestCurve({Keyframe(0, 2), Keyframe(0.3f, -1), Keyframe(0.6f, 4), Keyframe(1, 0)}, false),
    };
    for (const AnimationCurve& c : curves)
    {
        ASSERT_EQ(PolynomialCurve::IsValidCurve(c), PolynomialCurve::kValid);
        PolynomialCurve p;
        p.BuildCurve(c, 2.0f);
        EXPECT_EQ(p.times[p.segmentCount - 1], 1.01f);
        for (float t = 0.0f; t <= 1.0f; t += 0.05f)
            EXPECT_NEAR(p.Evaluate(t), 2.0f * c.Evaluate(t), 1e-4f) << t;

        // Each copy gets one integration, since Integrate and DoubleIntegrate both expect the
        // freshly built coefficients.
        PolynomialCurve integrated = p, twice = p;
        integrated.Integrate();
        twice.DoubleIntegrate();
        for (float t = 0.1f; t <= 1.0f; t += 0.15f)
        {
            double first, second;
            PolyTestNumericIntegrals(c, 2.0f, t, first, second);
            EXPECT_NEAR(integrated.EvaluateIntegrated(t), first, 1e-3) << t;
            EXPECT_NEAR(twice.EvaluateDoubleIntegrated(t), second, 1e-3) << t;
        }
    }
}

TEST(PolynomialCurve, ConstantForms)
{
    PolynomialCurve p;
    // Without keys the result is the scale itself, here 3.
    p.BuildCurve(AnimationCurve(), 3.0f);
    EXPECT_EQ(p.segmentCount, 1);
    EXPECT_EQ(p.Evaluate(0.5f), 3.0f);
    // Reuses p to show that a build clears the earlier contents. The lone key gives 2 * 3 = 6 at
    // 0.9 although it sits at 0.4.
    p.BuildCurve(PolyTestCurve({Keyframe(0.4f, 2.0f)}), 3.0f);
    EXPECT_EQ(p.Evaluate(0.9f), 6.0f);
}

TEST(PolynomialCurve, Validity)
{
    AnimationCurve c = PolyTestCurve({Keyframe(0.2f, 0), Keyframe(1, 1)});
    EXPECT_EQ(PolynomialCurve::IsValidCurve(c), PolynomialCurve::kValid);
    // The same keys become invalid only through the wrap mode, as the first key is at 0.2 and not
    // at 0.
    c.m_PreInfinity = kInternalWrapModeRepeat;
    EXPECT_EQ(PolynomialCurve::IsValidCurve(c), PolynomialCurve::kInvalidPreWrapMode);
    AnimationCurve d = PolyTestCurve({Keyframe(0, 0), Keyframe(0.5f, 1)});
    d.m_PostInfinity = kInternalWrapModePingPong;
    EXPECT_EQ(PolynomialCurve::IsValidCurve(d), PolynomialCurve::kInvalidPostWrapMode);

    // Keys at 0.1 to 0.8 give seven pairs plus a constant segment at each end, nine in all. The
    // build keeps the leading constant and the seven pairs and drops the trailing constant.
    AnimationCurve many;
    for (int i = 0; i < 8; ++i)
        many.AddKey(Keyframe(0.1f + i * 0.1f, (float)i));
    EXPECT_EQ(PolynomialCurve::IsValidCurve(many), PolynomialCurve::kInvalidNumSegments);
    PolynomialCurve p;
    p.BuildCurve(many, 1.0f); // must not write past eight segments
    EXPECT_EQ(p.segmentCount, 8);
    EXPECT_EQ(PolynomialCurve::IsValidCurve(AnimationCurve()), PolynomialCurve::kValid);
}

TEST(PolynomialCurve, IntegratedRangeFindsInteriorExtremes)
{
    // f(t) = 2t - 1: the integral t^2 - t dips to -0.25 at t = 0.5.
    AnimationCurve c = PolyTestCurve({Keyframe(0, -1), Keyframe(1, 1)});
    PolynomialCurve p;
    p.BuildCurve(c, 1.0f);
    p.Integrate();
    // The integral is 0 at both ends, so the minimum can only come from the root search.
    Vector2f r = p.IntegratedRange();
    EXPECT_NEAR(r.x, -0.25f, 1e-5f);
    EXPECT_NEAR(r.y, 0.0f, 1e-5f);

    // With two keys timeValue is 1, so segment 0 alone supplies the range.
    OptimizedPolynomialCurve o;
    ASSERT_TRUE(o.BuildOptimizedCurve(c, 1.0f));
    o.Integrate();
    r = o.IntegratedRange();
    EXPECT_NEAR(r.x, -0.25f, 1e-5f);
    EXPECT_NEAR(r.y, 0.0f, 1e-5f);
}

TEST(OptimizedPolynomialCurve, MatchesThePiecewiseForm)
{
    // Rejected because the first key is not at 0; the next curve is rejected for having four keys.
    EXPECT_FALSE(OptimizedPolynomialCurve::IsOptimizable(PolyTestCurve({Keyframe(0.1f, 0), Keyframe(1, 1)})));
    EXPECT_FALSE(OptimizedPolynomialCurve::IsOptimizable(
        PolyTestCurve({Keyframe(0, 0), Keyframe(0.3f, 1), Keyframe(0.6f, 1), Keyframe(1, 1)})));
    AnimationCurve weighted = PolyTestCurve({Keyframe(0, 0), Keyframe(1, 1)});
    weighted.GetKey(0).weightedMode = kOutWeighted;
    EXPECT_FALSE(OptimizedPolynomialCurve::IsOptimizable(weighted));
    OptimizedPolynomialCurve untouched;
    // A marker value: a build that went ahead would have reset timeValue to 1.
    untouched.timeValue = 0.5f;
    EXPECT_FALSE(untouched.BuildOptimizedCurve(weighted, 1.0f));
    EXPECT_EQ(untouched.timeValue, 0.5f);

    AnimationCurve c = PolyTestCurve({Keyframe(0, 1), Keyframe(0.4f, 3), Keyframe(1, -2)}, false);
    c.SmoothTangents(1, 0.0f);
    PolynomialCurve p;
    p.BuildCurve(c, 0.5f);
    OptimizedPolynomialCurve o;
    ASSERT_TRUE(o.BuildOptimizedCurve(c, 0.5f));
    // Exact comparison works because the middle key's time is copied unchanged.
    EXPECT_EQ(o.timeValue, 0.4f);
    PolynomialCurve pi = p, pd = p;
    pi.Integrate();
    pd.DoubleIntegrate();
    OptimizedPolynomialCurve oi = o, od = o;
    oi.Integrate();
    od.DoubleIntegrate();
    // The steps fall on both sides of the split at 0.4, so the terms carried over from segment 0
    // are compared as well.
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
    {
        EXPECT_NEAR(o.Evaluate(t), p.Evaluate(t), 1e-5f) << t;
        EXPECT_NEAR(oi.EvaluateIntegrated(t), pi.EvaluateIntegrated(t), 1e-5f) << t;
        EXPECT_NEAR(od.EvaluateDoubleIntegrated(t), pd.EvaluateDoubleIntegrated(t), 1e-5f) << t;
    }
    // Both ranges sample the same 21 times, so they can be compared directly.
    Vector2f a = od.DoubleIntegratedRange(), b = pd.DoubleIntegratedRange();
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(OptimizedPolynomialCurve, EndsAtTheLastKeyForOneTwoAndThreeKeys)
{
    // The name is printed on failure to tell which key count broke.
    const struct Case
    {
        const char* name;
        AnimationCurve curve;
    } cases[] = {
        {"one key", PolyTestCurve({Keyframe(0, 2)})},
        {"two keys", PolyTestCurve({Keyframe(0, 1), Keyframe(1, 3)})},
        {"three keys", PolyTestCurve({Keyframe(0, 1), Keyframe(0.4f, 3), Keyframe(1, -2)})},
    };
    for (const Case& c : cases)
    {
        const AnimationCurve& curve = c.curve;
        OptimizedPolynomialCurve o;
        ASSERT_TRUE(o.BuildOptimizedCurve(curve, 1.0f)) << c.name;
        // 0.4 is the split of the three-key curve, where segment 1 takes over at u = 0. At 1 the
        // two-key curve must give 3; restarting in segment 1 would give 1.
        for (float t : {0.0f, 0.25f, 0.4f, 0.75f, 1.0f})
            EXPECT_NEAR(o.Evaluate(t), curve.Evaluate(t), 1e-5f) << c.name << " at " << t;
    }
}
