/*
 * Checks keyframe curve evaluation, wrapping, caching, editing and resampling against values
 * worked out by hand or from an independent Hermite formula. Small helpers build keys with
 * explicit slopes and a triangle curve simple enough to predict at a glance. Order matters in many
 * cases, because a curve keeps its own caches between calls: an earlier Evaluate fills the state
 * that a later edit or lookup has to cope with. Tests that write keys or modes directly on a curve
 * that has already been evaluated call InvalidateCache first, except where weighted segments or a
 * single key make that unnecessary.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Goes through the two-argument constructor so the weighted mode stays 0 and both weights stay
    // 1/3; only the slopes differ from a default key.
    Keyframe CurveTestKey(float t, float v, float inSlope, float outSlope)
    {
        Keyframe k(t, v);
        k.inSlope = inSlope;
        k.outSlope = outSlope;
        return k;
    }

    // Keys (0, 0), (1, 2), (3, 0) with straight tangents: piecewise linear.
    AnimationCurve CurveTestLinearTriangle()
    {
        AnimationCurve c;
        // The slopes are those of the edges: (2 - 0) / (1 - 0) = 2 going up and (0 - 2) / (3 - 1)
        // = -1 going down. The middle key therefore needs different in and out slopes to keep its
        // corner.
        Keyframe keys[] = {CurveTestKey(0, 0, 2, 2), CurveTestKey(1, 2, 2, -1), CurveTestKey(3, 0, -1, -1)};
        c.SetKeysAndSort(keys, 3);
        return c;
    }

    // Reference value from the Hermite basis in normalised s, written separately from the
    // polynomial in u that the curve caches. Slopes are per unit of time, so they are scaled by
    // dx; t0 and t1 must differ. For keys (1, 1) with slope 3 and (3, -2) with slope -1, t = 2
    // gives 0.5 + 0.75 - 1 + 0.25 = 0.5.
    float CurveTestHermite(float t, float t0, float v0, float m0, float t1, float v1, float m1)
    {
        float dx = t1 - t0;
        float s = (t - t0) / dx;
        float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * dx * m0 + (-2 * s3 + 3 * s2) * v1 + (s3 - s2) * dx * m1;
    }
} // namespace

TEST(AnimationCurve, DefaultsAndKeyConstructor)
{
    AnimationCurve c;
    EXPECT_EQ(c.GetKeyCount(), 0);
    EXPECT_EQ(c.m_PreInfinity, 2);
    EXPECT_EQ(c.m_PostInfinity, 2);
    EXPECT_EQ(c.m_RotationOrder, 4);
    EXPECT_EQ(c.m_Curve.get_memory_label(), kMemAnimation);
    EXPECT_EQ(c.Evaluate(1.0f), 0.0f);
    // An empty range comes back inverted, first above second, so it can't be mistaken for a real
    // one.
    std::pair<float, float> range = c.GetRange();
    EXPECT_EQ(range.first, INFINITY);
    EXPECT_EQ(range.second, -INFINITY);

    Keyframe k(1.5f, 2.0f);
    EXPECT_EQ(k.inSlope, 0.0f);
    EXPECT_EQ(k.outSlope, 0.0f);
    EXPECT_EQ(k.weightedMode, 0);
    EXPECT_FLOAT_EQ(k.inWeight, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(k.outWeight, 1.0f / 3.0f);
    // Seven four-byte fields without padding; a change here means the key's memory layout changed.
    EXPECT_EQ(sizeof(Keyframe), 28u);
}

TEST(AnimationCurve, SingleKeyHoldsEverywhere)
{
    AnimationCurve c;
    c.AddKey(Keyframe(2.0f, 7.0f));
    // With one key the range has zero length, so repeating has no period to wrap by; the key's
    // value must be returned whatever the modes are.
    c.m_PreInfinity = c.m_PostInfinity = kInternalWrapModeRepeat;
    for (float t : {-100.0f, 2.0f, 5.0f})
        EXPECT_EQ(c.Evaluate(t), 7.0f);
}

TEST(AnimationCurve, EvaluatesAtAndBetweenKeys)
{
    AnimationCurve c = CurveTestLinearTriangle();
    struct Case
    {
        float t, expected;
    };
    const Case cases[] = {{0, 0}, {0.25f, 0.5f}, {1, 2}, {2, 1}, {2.5f, 0.5f}, {3, 0}};
    for (const Case& k : cases)
        EXPECT_NEAR(c.Evaluate(k.t), k.expected, 1e-5f) << k.t;

    // A curved segment against the Hermite basis.
    AnimationCurve h;
    // Only the out slope 3 and the in slope -1 face the segment; the outer slopes don't affect it.
    // The 0.125 step is exact in binary, so the loop samples 1 to 2.875 without drift.
    Keyframe keys[] = {CurveTestKey(1, 1, 0, 3), CurveTestKey(3, -2, -1, 0)};
    h.SetKeysAndSort(keys, 2);
    for (float t = 1.0f; t < 3.0f; t += 0.125f)
        EXPECT_NEAR(h.Evaluate(t), CurveTestHermite(t, 1, 1, 3, 3, -2, -1), 1e-5f) << t;
}

TEST(AnimationCurve, WrapModesOutsideTheRange)
{
    // Repeat shifts by whole lengths of 3, so -2.5 becomes 0.5; ping-pong mirrors every other
    // pass, so 3.5 becomes 6 - 3.5 = 2.5. The two mixed rows tell the sides apart: using the wrong
    // side's mode would fold 4 or -4 to time 2 and give 1 instead of 0.
    struct Case
    {
        int pre, post;
        float t, expected;
    };
    // Triangle over [0, 3]: 0 -> 2 at t = 1 -> 0 at t = 3.
    const Case cases[] = {
        {kInternalWrapModeClamp, kInternalWrapModeClamp, -5.0f, 0.0f},
        {kInternalWrapModeClamp, kInternalWrapModeClamp, 10.0f, 0.0f},
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, 3.5f, 1.0f},      // 0.5
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, 7.0f, 2.0f},      // 1
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, -2.5f, 1.0f},     // 0.5
        {kInternalWrapModePingPong, kInternalWrapModePingPong, 3.5f, 0.5f},  // 2.5
        {kInternalWrapModePingPong, kInternalWrapModePingPong, 5.0f, 2.0f},  // 1
        {kInternalWrapModePingPong, kInternalWrapModePingPong, -0.5f, 1.0f}, // 0.5
        {kInternalWrapModePingPong, kInternalWrapModeClamp, 4.0f, 0.0f},
        {kInternalWrapModeClamp, kInternalWrapModePingPong, -4.0f, 0.0f},
    };
    for (const Case& k : cases)
    {
        AnimationCurve c = CurveTestLinearTriangle();
        c.m_PreInfinity = k.pre;
        c.m_PostInfinity = k.post;
        c.InvalidateCache();
        EXPECT_NEAR(c.Evaluate(k.t), k.expected, 1e-5f) << "pre " << k.pre << " post " << k.post << " t " << k.t;
        // The second evaluation may come from a cache; it must agree.
        EXPECT_NEAR(c.Evaluate(k.t), k.expected, 1e-5f);
    }
}

TEST(AnimationCurve, ClampHoldsEndValuesBeforeAndAfterCacheFill)
{
    AnimationCurve c = CurveTestLinearTriangle();
    EXPECT_EQ(c.Evaluate(50.0f), 0.0f); // fills the clamp cache after the end
    EXPECT_EQ(c.Evaluate(1e9f), 0.0f);  // from the cache
    // Back inside the range, the filled clamp cache must not answer: the rising edge gives 0.5 * 2
    // = 1.
    EXPECT_NEAR(c.Evaluate(0.5f), 1.0f, 1e-5f);
    EXPECT_EQ(c.Evaluate(-3.0f), 0.0f); // clamp cache before the start
    EXPECT_EQ(c.Evaluate(-3.5f), 0.0f);
    EXPECT_NEAR(c.Evaluate(2.0f), 1.0f, 1e-5f);
}

TEST(AnimationCurve, InfiniteSlopeMakesAStep)
{
    AnimationCurve c;
    // An infinite slope on either side of a segment holds the left key's value until the right
    // key's time. The first segment gets it from the left key's out slope, the second from the
    // right key's in slope, and the sign makes no difference. Time 1 already belongs to the second
    // segment, hence 5.
    Keyframe keys[] = {CurveTestKey(0, 1, 0, INFINITY), CurveTestKey(1, 5, 0, 0), CurveTestKey(2, 3, -INFINITY, 0)};
    c.SetKeysAndSort(keys, 3);
    EXPECT_EQ(c.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(c.Evaluate(0.999f), 1.0f);
    EXPECT_EQ(c.Evaluate(1.0f), 5.0f);
    EXPECT_EQ(c.Evaluate(1.5f), 5.0f);
    EXPECT_EQ(c.Evaluate(2.0f), 3.0f);
}

TEST(AnimationCurve, WeightedKeys)
{
    Keyframe a = CurveTestKey(0, 0, 0, 4);
    Keyframe b = CurveTestKey(2, 1, -3, 0);
    AnimationCurve plain;
    Keyframe plainKeys[] = {a, b};
    plain.SetKeysAndSort(plainKeys, 2);

    // Weighted with the default weight 1/3 is the same curve as unweighted.
    Keyframe wa = a, wb = b;
    // Only the two tangents facing the segment get their bit. Weights of 1/3 place the Bezier
    // control points at a third and two thirds of the time span, which makes time linear in the
    // curve parameter and reduces the segment to the plain Hermite one.
    wa.weightedMode = kOutWeighted;
    wb.weightedMode = kInWeighted;
    AnimationCurve weighted;
    Keyframe weightedKeys[] = {wa, wb};
    weighted.SetKeysAndSort(weightedKeys, 2);
    EXPECT_TRUE(weighted.HasWeightedKeys());
    for (float t = 0.0f; t <= 2.0f; t += 0.1f)
        EXPECT_NEAR(weighted.Evaluate(t), plain.Evaluate(t), 2e-5f) << t;

    // Other weights change the inside of the segment but not its ends.
    weighted.GetKey(0).outWeight = 0.9f;
    weighted.GetKey(1).inWeight = 0.05f;
    weighted.InvalidateCache();
    EXPECT_NEAR(weighted.Evaluate(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(weighted.Evaluate(1.9999f), 1.0f, 1e-3f);
    EXPECT_GT(Abs(weighted.Evaluate(0.5f) - plain.Evaluate(0.5f)), 0.05f);
    // Weighted segments bypass the cache, so an in-place edit shows at once.
    weighted.GetKey(1).value = 3.0f;
    EXPECT_NEAR(weighted.Evaluate(1.9999f), 3.0f, 1e-3f);

    // A weight only counts when its bit is set.
    AnimationCurve ignored;
    Keyframe ia = a, ib = b;
    // The weights change but weightedMode stays 0, so they must have no effect.
    ia.outWeight = 0.9f;
    ib.inWeight = 0.05f;
    Keyframe ignoredKeys[] = {ia, ib};
    ignored.SetKeysAndSort(ignoredKeys, 2);
    EXPECT_FALSE(ignored.HasWeightedKeys());
    EXPECT_NEAR(ignored.Evaluate(0.5f), plain.Evaluate(0.5f), 1e-6f);
}

TEST(AnimationCurve, HasWeightedKeysNeedsTwoKeys)
{
    AnimationCurve c;
    Keyframe k(0, 1);
    k.weightedMode = kBothWeighted;
    c.AddKey(k);
    EXPECT_FALSE(c.HasWeightedKeys());
    c.AddKey(Keyframe(1, 1));
    EXPECT_TRUE(c.HasWeightedKeys());
}

TEST(AnimationCurve, EditsInvalidateTheCaches)
{
    AnimationCurve c = CurveTestLinearTriangle();
    EXPECT_NEAR(c.Evaluate(0.5f), 1.0f, 1e-5f); // caches segment [0, 1)
    // The new key lands inside the segment just cached, whose old line would still give 1 at 0.5.
    EXPECT_EQ(c.AddKey(CurveTestKey(0.5f, 10.0f, 0, 0)), 1);
    EXPECT_NEAR(c.Evaluate(0.5f), 10.0f, 1e-5f);

    EXPECT_EQ(c.Evaluate(5.0f), 0.0f); // clamp cache after the end
    EXPECT_EQ(c.AddKey(Keyframe(6.0f, 4.0f)), 4);
    EXPECT_NEAR(c.Evaluate(6.0f), 4.0f, 1e-5f);
    // Time 5 lay past the end before the key at 6 was added; it is now inside the segment from 3
    // to 6, so the held end value no longer applies.
    EXPECT_NE(c.Evaluate(5.0f), 0.0f);

    // An in-place change needs InvalidateCache.
    EXPECT_NEAR(c.Evaluate(0.75f), c.Evaluate(0.75f), 0.0f);
    // Key 1 is the one inserted at 0.5. The reads at 0.75 left the segment starting there cached
    // with the old value 10, which would otherwise still be used at 0.5.
    c.GetKey(1).value = -10.0f;
    c.InvalidateCache();
    EXPECT_LT(c.Evaluate(0.5f), -9.9f);
}

TEST(AnimationCurve, CallerCacheGivesTheSameValues)
{
    AnimationCurve c = CurveTestLinearTriangle();
    c.m_PostInfinity = kInternalWrapModeRepeat;
    // One cache is carried through the whole sweep, so it has to be refilled correctly when moving
    // from the clamped start through both segments and into the repeats.
    AnimationCurveCache cache;
    for (float t = -1.0f; t < 8.0f; t += 0.37f)
        EXPECT_EQ(c.Evaluate(t, &cache), c.Evaluate(t)) << t;
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesDuplicateTimes)
{
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(Keyframe(2, 0)), 0);
    // Each result is the index at insertion time, not a final position: 0 goes before 2, then 1
    // goes between them, and 3 goes last. The second key at time 1 is refused and must leave the
    // stored value 0 alone.
    EXPECT_EQ(c.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(c.AddKey(Keyframe(1, 0)), 1);
    EXPECT_EQ(c.AddKey(Keyframe(3, 0)), 3);
    EXPECT_EQ(c.AddKey(Keyframe(1, 5)), -1);
    ASSERT_EQ(c.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.GetKey(i).time, (float)i);
    EXPECT_EQ(c.GetKey(1).value, 0.0f);
}

TEST(AnimationCurve, SetKeysAndSortDropsNonFiniteKeys)
{
    // Only (3, 1) and (0, 2) are finite in both time and value. A NaN time has no place in an
    // ordering, so such keys must be gone before sorting.
    Keyframe keys[] = {Keyframe(3, 1), Keyframe(NAN, 1), Keyframe(1, INFINITY),
                       Keyframe(0, 2), Keyframe(2, NAN), Keyframe(INFINITY, 0)};
    AnimationCurve c;
    c.SetKeysAndSort(keys, 6);
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(0).time, 0.0f);
    EXPECT_EQ(c.GetKey(1).time, 3.0f);
}

TEST(AnimationCurve, SmoothingAndLinearTangents)
{
    AnimationCurve c;
    EXPECT_EQ(c.AddKeyAndSmooth(0, 0), 0);
    // Each insertion also re-smooths its neighbours. Key 0 only gets slope 2 once this key exists,
    // and this key's slope changes from 2 to -0.5 when the one at time 3 arrives.
    EXPECT_EQ(c.AddKeyAndSmooth(2, 4), 1);
    EXPECT_EQ(c.AddKeyAndSmooth(3, 1), 2);
    EXPECT_EQ(c.AddKeyAndSmooth(3, 9), -1);
    // First key: slope to key 1; last: slope from the previous; middle: mean.
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 2.0f);
    EXPECT_FLOAT_EQ(c.GetKey(2).inSlope, -3.0f);
    EXPECT_FLOAT_EQ(c.GetKey(1).inSlope, 0.5f * 2.0f + 0.5f * -3.0f);
    EXPECT_FLOAT_EQ(c.GetKey(1).outWeight, 0.33333334f);

    c.SmoothTangents(1, 1.0f); // weight 1: all from the left slope
    EXPECT_FLOAT_EQ(c.GetKey(1).outSlope, 2.0f);

    // Key 1 now gets a different slope on each side, which makes both segments straight: at 2.5
    // the value is 4 - 3 * 0.5 = 2.5.
    c.SetLinearTangents();
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 2.0f);
    EXPECT_FLOAT_EQ(c.GetKey(1).inSlope, 2.0f);
    EXPECT_FLOAT_EQ(c.GetKey(1).outSlope, -3.0f);
    EXPECT_NEAR(c.Evaluate(2.5f), 2.5f, 1e-5f);
}

TEST(AnimationCurve, CalculateCacheDataCoefficients)
{
    AnimationCurve c;
    Keyframe keys[] = {CurveTestKey(1, 2, 0, 1), CurveTestKey(3, 4, 0.5f, 0)};
    c.SetKeysAndSort(keys, 2);
    AnimationCurveCache cache;
    c.CalculateCacheData(cache, 0, 1, 0.0f);
    // The coefficients come to -1/8, 1/4, 1 and 2. At the far end, u = 2, they give -1 + 1 + 2 + 2
    // = 4, the right key's value.
    float dx = 2, dv = 2, m1 = 1, m2 = 0.5f;
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, 3.0f);
    EXPECT_FLOAT_EQ(cache.coeff[0], (m1 * dx + m2 * dx - 2 * dv) / (dx * dx * dx));
    EXPECT_FLOAT_EQ(cache.coeff[1], (3 * dv - 2 * m1 * dx - m2 * dx) / (dx * dx));
    EXPECT_EQ(cache.coeff[2], m1);
    EXPECT_EQ(cache.coeff[3], 2.0f);
}

TEST(AnimationCurve, ResampleWeightedReplacesWeightedSegments)
{
    AnimationCurve c;
    Keyframe a = CurveTestKey(0, 0, 0, 3);
    // One bit facing the segment is enough to make it weighted, although the key at time 1 has
    // none.
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.8f;
    Keyframe keys[] = {a, CurveTestKey(1, 1, 0, 0), CurveTestKey(2, 0, 0, 0)};
    c.SetKeysAndSort(keys, 3);
    AnimationCurve out;
    ASSERT_TRUE(c.ResampleWeighted(out, 10.0f));
    EXPECT_FALSE(out.HasWeightedKeys());
    // 3 original keys plus the frames 0.1 .. 0.9.
    ASSERT_EQ(out.GetKeyCount(), 12);
    for (int i = 1; i <= 9; ++i)
    {
        const Keyframe& k = out.GetKey(i);
        EXPECT_NEAR(k.time, i * 0.1f, 1e-6f);
        EXPECT_NEAR(k.value, c.Evaluate(k.time), 1e-5f);
        EXPECT_NEAR(out.Evaluate(k.time), k.value, 1e-5f);
    }
    // The unweighted segment is untouched.
    EXPECT_NEAR(out.Evaluate(1.5f), c.Evaluate(1.5f), 1e-6f);

    AnimationCurve plain = CurveTestLinearTriangle();
    // Reuses the filled out curve: its old keys must be replaced, and the copy is made even when
    // the result is false.
    EXPECT_FALSE(plain.ResampleWeighted(out, 10.0f));
    EXPECT_TRUE(out == plain);
}

TEST(AnimationCurve, CreateEqualsDestroy)
{
    Keyframe keys[] = {Keyframe(1, 1), Keyframe(0, 0)};
    AnimationCurve* a = AnimationCurve::Create(keys, 2);
    // Built separately from the same keys, so comparing a with b has to look at the contents
    // rather than the pointers.
    AnimationCurve* b = AnimationCurve::Create(keys, 2);
    EXPECT_EQ(a->GetKey(0).time, 0.0f);
    EXPECT_TRUE(AnimationCurve::Equals(a, b));
    EXPECT_TRUE(AnimationCurve::Equals(a, a));
    EXPECT_FALSE(AnimationCurve::Equals(a, nullptr));
    b->m_PostInfinity = kInternalWrapModeRepeat;
    EXPECT_FALSE(AnimationCurve::Equals(a, b));
    AnimationCurve::Destroy(a);
    AnimationCurve::Destroy(b);
    AnimationCurve::Destroy(nullptr);
}

TEST(AnimationCurve, VectorAndQuaternionCurves)
{
    AnimationCurveVec3 v;
    v.AddKey(KeyframeVec3(0, Vector3f(0, 0, 0)));
    v.AddKey(KeyframeVec3(2, Vector3f(2, 4, -2)));
    v.SetLinearTangents();
    EXPECT_TRUE(CompareApproximately(v.Evaluate(1.0f), Vector3f(1, 2, -1), 1e-5f));

    AnimationCurveQuaternion q;
    q.AddKey(KeyframeQuaternion(0, Quaternionf(0, 0, 0, 1)));
    // Normalised, this is y = w = 0.7071. Blending halfway per component gives about (0, 0.354, 0,
    // 0.854) with length 0.924, so the unit length checked below depends on the final
    // normalisation.
    q.AddKey(KeyframeQuaternion(1, Normalize(Quaternionf(0, 1, 0, 1))));
    Quaternionf mid = q.Evaluate(0.5f);
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    EXPECT_GT(mid.y, 0.1f);
}

TEST(AnimationCurve, NonFiniteTimes)
{
    AnimationCurve c = CurveTestLinearTriangle();
    EXPECT_EQ(c.Evaluate(NAN), 0.0f);
    EXPECT_EQ(c.Evaluate(INFINITY), 0.0f);
    EXPECT_EQ(c.Evaluate(-INFINITY), 0.0f);
    // A later finite time must not be spoilt by a cache built from -infinity.
    EXPECT_NEAR(c.Evaluate(-5.0f), 0.0f, 0.0f);
    // A first value of 3 distinguishes holding the first key from the zero returned for a NaN
    // time.
    c.GetKey(0).value = 3.0f;
    c.InvalidateCache();
    EXPECT_EQ(c.Evaluate(-INFINITY), 3.0f);
    EXPECT_EQ(c.Evaluate(-5.0f), 3.0f);
    // An infinite time has no remainder within the period; taking one would yield NaN, so the
    // repeating modes need a separate result for it.
    c.m_PreInfinity = c.m_PostInfinity = kInternalWrapModeRepeat;
    c.InvalidateCache();
    EXPECT_TRUE(IsFinite(c.Evaluate(INFINITY)));
    EXPECT_TRUE(IsFinite(c.Evaluate(-INFINITY)));
}
