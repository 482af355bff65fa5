/*
 * Checks the wind of one tree from outside: each test builds a parameter block, feeds a direction
 * and strength, advances to chosen times and compares the output vectors and getters with numbers
 * worked out by hand. Most blocks hold their own indices, so a wrong index or curve point shows up
 * as a wrong number. Time reaches the wind only through Advance and SetTime, and the first advance
 * merely sets the clock, so tests of accumulated values advance at least twice. The gust tests
 * draw from the generator shared by the whole process, so they check bounds and never exact
 * values.
 */
#include "Modules/Physics/SpeedTreeWind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace speed_tree_wind_tests
{
    using W = SpeedTreeWind;

    // Each float of the block holds its own number, so a curve read at a strength shows
    // where it was read: at full strength the curve starting at n gives n + 9.
    W::Parameters NumberedParameters()
    {
        // The flags stay zero here, so no adherence is scaled unless a test sets a flag itself.
        W::Parameters p;
        for (int i = 0; i < W::kParamCount; ++i)
            p.floats[size_t(i)] = float(i);
        return p;
    }

    // The tolerance is absolute up to 1 and relative above it: an expected 0.5 allows 0.001, an
    // expected 1300 allows 1.3. Large accumulated times would otherwise fail on float rounding
    // alone.
    void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-3f * std::max(1.0f, std::fabs(expected[i])))
                << what << " [" << i << "]";
    }

    TEST(SpeedTreeWind, TheOutputReadsTheCurvesAtTheEffectiveStrength)
    {
        W::Parameters p = NumberedParameters();
        p.flags[W::kBranchScaleAdherenceY] = 1;
        W wind(p, false);
        // Sets the clock to 0 so that the advance at 10 has a step of exactly 10 s; without it
        // that advance would be the first and the oscillators would stay at 0.
        wind.Advance(true, 0.0);
        // A strength response time of 0 (float 0 holds 0): the strength is there at once.
        wind.SetWindDirectionAndStrength(Vector3f(0, 0, 1), 1.0f);
        EXPECT_EQ(Vector3f(0, 0, 1), wind.GetTargetDirection());
        // Float 1 gives a direction response of 1 s, so after 10 s the turn from the starting (1,
        // 0, 0) to (0, 0, 1) is over as well.
        wind.Advance(true, 10.0);
        EXPECT_EQ(1.0f, wind.GetStrength());
        const auto& o = wind.GetOutput();
        const auto C = [](int n) { return float(n + 9); };
        // Oscillator k ran 10 s at the last point of its rate curve (4 + 10 k).
        const auto T = [&](int k) { return 10.0f * C(4 + 10 * k); };
        ExpectVector(Vector4f(0, 0, 1, 1), o[W::kWindVector], "vector");
        // Oscillator 0 reads the curve at 4, whose last point is 13, so its time is 10 x 13 = 130.
        // The third component is the reciprocal of float 104.
        ExpectVector(Vector4f(T(0), C(106), 1.0f / 104.0f, 105), o[W::kWindGlobal], "global");
        ExpectVector(Vector4f(T(1), C(126), T(2), C(159)), o[W::kWindBranch], "branch");
        ExpectVector(Vector4f(157, 158, 190, 191), o[W::kWindBranchTwitch], "twitch");
        EXPECT_NEAR(C(146), o[W::kWindBranchWhip].x, 1e-3f);
        EXPECT_NEAR(C(179), o[W::kWindBranchWhip].y, 1e-3f);
        // Float 2, the anchor offset, is added to the y of the direction (0, 0, 1) before
        // normalizing. The result is scaled by the branch scale 336 and the distance scale 3, then
        // added to the base in floats 333 to 335.
        const Vector3f lean = Normalize(Vector3f(0, 2, 1));
        const Vector3f anchor = Vector3f(333, 334, 335) + lean * (336.0f * 3.0f);
        const Vector3f along = Normalize(anchor);
        ExpectVector(Vector4f(along.x, along.y, along.z, Magnitude(anchor)), o[W::kWindBranchAnchor], "anchor");
        EXPECT_NEAR(C(116), o[W::kWindBranchAdherences].x, 1e-3f);
        // (136 + 9) x 336 = 48720, hence the wider tolerance; z has its flag clear and stays at
        // 169 + 9 = 178.
        EXPECT_NEAR(C(136) * 336.0f, o[W::kWindBranchAdherences].y, 1e-1f) << "flag byte 3 scales y";
        EXPECT_NEAR(C(169), o[W::kWindBranchAdherences].z, 1e-3f) << "flag byte 9 is clear";
        EXPECT_NEAR(156.0f, o[W::kWindTurbulences].x, 1e-3f);
        EXPECT_NEAR(189.0f, o[W::kWindTurbulences].y, 1e-3f);
        // Only x, y and z are compared: the fourth component is 0 on both sides.
        ExpectVector(Vector4f(T(3), C(192), 247, 0),
                     Vector4f(o[W::kWindLeaf1Ripple].x, o[W::kWindLeaf1Ripple].y, o[W::kWindLeaf1Ripple].z, 0),
                     "leaf 1 ripple");
        ExpectVector(Vector4f(T(4), C(202), C(212), C(222)), o[W::kWindLeaf1Tumble], "leaf 1 tumble");
        EXPECT_NEAR(C(232), o[W::kWindLeaf1Twitch].x, 1e-3f);
        // The divisor is the last point of oscillator 5's rate curve, 54 + 9 = 63, which gives
        // 2420 / 63, about 38.4.
        EXPECT_NEAR(10.0f * 242.0f / C(54), o[W::kWindLeaf1Twitch].y, 1e-3f);
        EXPECT_NEAR(T(5), o[W::kWindLeaf1Twitch].z, 1e-1f);
        EXPECT_NEAR(T(6), o[W::kWindLeaf2Ripple].x, 1e-1f);
        EXPECT_NEAR(303.0f, o[W::kWindLeaf2Ripple].z, 1e-3f);
        ExpectVector(Vector4f(T(7), C(258), C(268), C(278)), o[W::kWindLeaf2Tumble], "leaf 2 tumble");
        // The same form with the rate curve of oscillator 8: 2980 / 93, about 32.0.
        EXPECT_NEAR(10.0f * 298.0f / C(84), o[W::kWindLeaf2Twitch].y, 1e-3f);
        EXPECT_NEAR(T(9), o[W::kWindFrondRipple].x, 1e-1f);
        EXPECT_NEAR(C(304), o[W::kWindFrondRipple].y, 1e-3f);
        EXPECT_EQ(314.0f, o[W::kWindAnimation].x);
        EXPECT_EQ(315.0f, o[W::kWindAnimation].y);
        // Sway: 10 s x speed 320 x strength 1 x direction (0, 0): none.
        EXPECT_EQ(0.0f, wind.GetSwayX());
    }

    // Between the sample points a curve blends the two around the strength; outside 0..1
    // the effective strength is pinned to its ends.
    TEST(SpeedTreeWind, CurvesBlendBetweenTheirPointsAndStopAtTheirEnds)
    {
        struct Case
        {
            float strength;
            float offset; // where the curve starting at 106 was read, past 106
        } const cases[] = {{0.5f, 4.5f}, {0.0f, 0.0f}, {1.0f, 9.0f}, {2.0f, 9.0f}, {-1.0f, 0.0f}, {1.0f / 9.0f, 1.0f}};
        for (const Case& c : cases)
        {
            W wind(NumberedParameters(), false);
            wind.SetWindDirectionAndStrength(Vector3f(1, 0, 0), c.strength);
            // One advance is enough, because the strength response is 0 and reading a curve needs
            // no time step.
            wind.Advance(true, 1.0);
            EXPECT_NEAR(106.0f + c.offset, wind.GetOutput()[W::kWindGlobal].y, 1e-3f) << c.strength;
            EXPECT_NEAR(std::clamp(c.strength, 0.0f, 1.0f), wind.GetOutput()[W::kWindVector].w, 1e-6f) << c.strength;
        }
    }

    TEST(SpeedTreeWind, AnAdvanceAtTheSameTimeOrTheFirstChangesNoAccumulator)
    {
        W::Parameters p = NumberedParameters();
        W wind(p, false);
        // The direction needs an x part, since the sway checked below grows with it.
        wind.SetWindDirectionAndStrength(Vector3f(1, 1, 0) * 0.70710678f, 0.5f);
        wind.Advance(true, 5.0);
        for (int k = 0; k < W::kOscillatorCount; ++k)
            EXPECT_EQ(0.0f, wind.GetOscillatorTime(k)) << "the first advance has no time step: " << k;
        EXPECT_EQ(0.0f, wind.GetSwayX());
        wind.Advance(true, 6.0);
        // At strength 0.5 the rate is 4 + 4.5 = 8.5, so one second adds 8.5.
        const float first = wind.GetOscillatorTime(0);
        const float sway = wind.GetSwayX();
        EXPECT_GT(first, 0.0f);
        EXPECT_GT(sway, 0.0f);
        wind.Advance(true, 6.0);
        EXPECT_EQ(first, wind.GetOscillatorTime(0));
        EXPECT_EQ(sway, wind.GetSwayX());
        // Keeping the time without advancing: the next step counts from it.
        wind.SetTime(8.0);
        // The step is 8.5 - 8 = 0.5 s and adds 4.25. Counted from the last advance at 6 it would
        // be 2.5 s and add 21.25.
        wind.Advance(true, 8.5);
        EXPECT_NEAR(first + 0.5f * (first / 1.0f), wind.GetOscillatorTime(0), 1e-3f);
    }

    // Turning to a new direction goes through the middle of the old and new one over the
    // direction response time, and ends there.
    TEST(SpeedTreeWind, TheDirectionTurnsOverItsResponseTime)
    {
        W::Parameters p;
        p.floats[W::kDirectionResponse] = 2.0f;
        W wind(p, false);
        // The setter takes no time, so this advance comes first to make the turn count from 0.
        wind.Advance(true, 0.0);
        wind.SetWindDirectionAndStrength(Vector3f(0, 0, 1), 0.0f);
        // A right-angle turn: u = 0.5, so it ends after 2 x 0.75 = 1.5 s.
        wind.Advance(true, 0.75);
        const Vector3f half = wind.GetDirection();
        EXPECT_NEAR(half.x, half.z, 1e-4f) << "half way is the middle direction";
        EXPECT_NEAR(1.0f, Magnitude(half), 1e-5f);
        wind.Advance(true, 1.5);
        EXPECT_NEAR(1.0f, wind.GetDirection().z, 1e-5f);
        // Well past the end, the direction must hold and not run on beyond its target.
        wind.Advance(true, 5.0);
        EXPECT_NEAR(1.0f, wind.GetDirection().z, 1e-5f);
    }

    TEST(SpeedTreeWind, ADisabledAdvancePutsTheOutputAtRest)
    {
        W wind(NumberedParameters(), false);
        wind.SetWindDirectionAndStrength(Vector3f(0, 1, 0), 1.0f);
        wind.Advance(true, 0.0);
        wind.Advance(true, 1.0);
        // Taken after the last enabled advance, because the check at the end compares this
        // component with itself and not with a fixed number.
        const float whipZ = wind.GetOutput()[W::kWindBranchWhip].z;
        wind.Advance(false, 2.0);
        const auto& o = wind.GetOutput();
        ExpectVector(Vector4f(1, 0, 0, 0), o[W::kWindVector], "vector");
        ExpectVector(Vector4f(0, 0, 1, 1), o[W::kWindGlobal], "global");
        ExpectVector(Vector4f(), o[W::kWindBranch], "branch");
        ExpectVector(Vector4f(), o[W::kWindLeaf1Tumble], "leaf 1 tumble");
        EXPECT_EQ(1.0f, o[W::kWindLeaf1Ripple].z);
        EXPECT_EQ(1.0f, o[W::kWindLeaf2Ripple].z);
        EXPECT_EQ(0.0f, o[W::kWindAnimation].x);
        EXPECT_EQ(1.0f, o[W::kWindAnimation].y);
        EXPECT_EQ(whipZ, o[W::kWindBranchWhip].z) << "components without a rest value keep theirs";
    }

    // Gusts start at random, never aim above what the strength leaves to 1, and rise and
    // fall within 0..1.
    TEST(SpeedTreeWind, GustsStayWithinWhatTheStrengthLeaves)
    {
        W::Parameters p;
        p.floats[W::kStrengthResponse] = 1.0f;
        p.floats[W::kGustFrequency] = 100.0f;
        // Strengths of 0.9 to 1 ask for far more than the 0.4 that a wind of 0.6 leaves, so the
        // limit on the target is really put to use.
        p.floats[W::kGustStrengthA] = 0.9f;
        p.floats[W::kGustStrengthB] = 1.0f;
        p.floats[W::kGustHoldA] = 0.5f;
        p.floats[W::kGustHoldB] = 1.0f;
        p.floats[W::kGustRiseScale] = 1.0f;
        p.floats[W::kGustFallScale] = 1.0f;
        W wind(p, true);
        wind.SetWindDirectionAndStrength(Vector3f(1, 0, 0), 0.6f);
        float highest = 0.0f;
        for (int i = 0; i <= 1000; ++i)
        {
            wind.Advance(true, 0.05 * i);
            EXPECT_LE(wind.GetGustTarget(), 1.0 - wind.GetStrength() + 1e-6) << i;
            EXPECT_GE(wind.GetGust(), 0.0f);
            EXPECT_LE(wind.GetGust(), 1.0f);
            EXPECT_LE(wind.GetOutput()[W::kWindVector].w, 1.0f);
            highest = std::max(highest, wind.GetGust());
        }
        EXPECT_GT(highest, 0.1f) << "gusts came";
        // The same block and wind with only the gusting argument changed, so the gust must stay at
        // exactly 0.
        W calm(p, false);
        calm.SetWindDirectionAndStrength(Vector3f(1, 0, 0), 0.6f);
        for (int i = 0; i <= 100; ++i)
            calm.Advance(true, 0.05 * i);
        EXPECT_EQ(0.0f, calm.GetGust()) << "without gusting";
    }

    TEST(SpeedTreeWind, TheSharedGeneratorGivesNumbersBelowOne)
    {
        float lowest = 1.0f, highest = 0.0f;
        for (int i = 0; i < 1000; ++i)
        {
            // The asserts end the test at the first number out of range. With 1000 even draws,
            // missing the lowest or highest tenth is practically impossible, whatever other tests
            // drew before.
            const float r = W::NextRandom();
            ASSERT_GE(r, 0.0f);
            ASSERT_LT(r, 1.0f);
            lowest = std::min(lowest, r);
            highest = std::max(highest, r);
        }
        EXPECT_LT(lowest, 0.1f);
        EXPECT_GT(highest, 0.9f);
    }
} // namespace speed_tree_wind_tests
