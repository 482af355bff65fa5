/*
 * Turns a target wind direction and strength, plus random gusts, into the vectors of m_Output.
 * SetWindDirectionAndStrength only records targets and transition times; Advance moves the current
 * direction, strength and gust along, then picks the two curve points that C blends between. Only
 * after that can it step the oscillators and call FillOutput, since both read curves through C.
 * While the wind is disabled, and at construction, Rest writes neutral values instead.
 */
#include "Modules/Physics/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Serves both as the scale that turns 23 random bits into a fraction and as the smallest
    // divisor FillOutput accepts.
    constexpr float kCurveEpsilon = 1.0f / 8388608.0f; // 2^-23

    // Flat at both ends, with 0.5 at 0.5. It does not clamp, so s must already be within 0..1.
    float SmoothStep(float s)
    {
        return s * s * (3.0f - 2.0f * s);
    }

    // Where a transition from `start` to `end` stands at `time`, 0..1; one that takes no
    // time is over at once.
    float TransitionProgress(double time, double start, double end)
    {
        // Also keeps the division below from being 0/0.
        if (start == end)
            return 1.0f;
        return std::clamp(float((time - start) / (end - start)), 0.0f, 1.0f);
    }

    // Fed with 12s - 6 by the gusts, it runs from about 0.0025 at s = 0 to 0.9975 at s = 1, so a
    // rise ends just short of its target.
    double Sigmoid(double x)
    {
        return 1.0 / (1.0 + std::exp(-x));
    }

    struct XorShift128
    {
        uint32_t s[4];

        XorShift128()
        {
            // The fixed seed gives the same sequence in each run. The + 1 matters: it makes s[1]
            // 1, and an all-zero state would yield zeros for ever.
            s[0] = 0;
            for (int i = 0; i < 3; ++i)
                s[i + 1] = 1812433253u * s[i] + 1u;
        }

        uint32_t Next()
        {
            const uint32_t t = s[0] ^ (s[0] << 11);
            s[0] = s[1];
            s[1] = s[2];
            s[2] = s[3];
            s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
            return s[3];
        }
    };
} // namespace

float SpeedTreeWind::NextRandom()
{
    // One sequence serves all instances, so the numbers one wind draws depend on the draws of the
    // others.
    static XorShift128 s_Generator;
    // The low 23 bits fit a float exactly: the result goes from 0 to 1 - 2^-23 and never reaches
    // 1.
    return float(s_Generator.Next() & 0x7FFFFFu) * kCurveEpsilon;
}

SpeedTreeWind::SpeedTreeWind(const Parameters& parameters, bool gusting) : m_Parameters(parameters), m_Gusting(gusting)
{
    Rest();
}

void SpeedTreeWind::SetWindDirectionAndStrength(const Vector3f& direction, float strength)
{
    // Transitions begin at the time of the last Advance, not at the moment of this call.
    const double now = m_LastTime;
    // Only a changed target starts a transition, so passing the same wind every frame does not
    // keep restarting it.
    if (direction != m_DirectionTarget)
    {
        m_DirectionTarget = direction;
        m_DirectionStart = now;
        // Turning round takes the whole response time, a slight turn half of it.
        const float u = 1.0f - (Dot(m_Direction, direction) + 1.0f) * 0.5f;
        // For unit directions a quarter turn has dot 0, so u is 0.5 and the turn takes 0.75 of the
        // response time.
        m_DirectionEnd = now + K(kDirectionResponse) * (0.5f + 0.5f * u);
        // Starting from the current blend, not the old target, avoids a jump when the target
        // changes midway.
        m_DirectionFrom = m_Direction;
        m_DirectionMiddle = NormalizeSafe((m_Direction + direction) * 0.5f);
    }
    if (strength != m_StrengthTarget)
    {
        m_StrengthStart = now;
        const float u = std::fabs(strength - m_Strength);
        // Going from 0.2 to 0.8 makes u 0.6, which takes 0.8 of the response time.
        m_StrengthEnd = now + K(kStrengthResponse) * (0.5f + 0.5f * u);
        m_StrengthFrom = m_Strength;
        m_StrengthTarget = strength;
    }
}

// Reads the curve that starts at index first, at the place Advance last chose. With points 3 and 4
// and fraction 0.25 it gives 0.75 of point 3 plus 0.25 of point 4.
float SpeedTreeWind::C(int first) const
{
    const float low = K(first + m_CurveLow);
    const float high = K(first + m_CurveHigh);
    return (1.0f - m_CurveFraction) * low + m_CurveFraction * high;
}

void SpeedTreeWind::Gusts(double time, double dt)
{
    // A new gust may begin once the last has died down or while it is being held, but not during
    // its rise or fall.
    const bool quiet = time > m_GustFallEnd || (time > m_GustRiseEnd && time < m_GustHoldEnd);
    if (quiet)
    {
        const double r1 = NextRandom();
        // With dt 0 both sides are 0 and no gust starts. For a positive dt it cancels out, so a
        // frequency of 5 means about a 5% chance per call.
        if (K(kGustFrequency) * dt * 0.01 > (1.0 - r1) * dt)
        {
            m_GustStart = time;
            // A gust that begins during another's hold rises or sinks from the level already
            // reached, not from 0.
            m_GustStartValue = m_Gust;
            const double r2 = NextRandom();
            // Capped so that gust and current strength together stay within 1; strength may still
            // change later, hence the clamp in Advance.
            m_GustTarget = std::min(r2 * K(kGustStrengthA) + (1.0 - r2) * K(kGustStrengthB), 1.0 - m_Strength);
            const double q = K(kStrengthResponse) * (0.5 + 0.5 * std::fabs(m_GustTarget - m_Strength));
            const double k = m_GustTarget > m_Gust ? K(kGustRiseScale) : K(kGustFallScale);
            const double r3 = NextRandom();
            // The rise lasts between q and 2q, scaled by k: r3 = 0.25 gives 1.75q. The fall below
            // uses 2q to 3q in the same way.
            m_GustRiseEnd = time + k * (r3 * q + (1.0 - r3) * 2.0 * q);
            const double r4 = NextRandom();
            m_GustHoldEnd = m_GustRiseEnd + r4 * K(kGustHoldA) + (1.0 - r4) * K(kGustHoldB);
            const double r5 = NextRandom();
            m_GustFallEnd = m_GustHoldEnd + K(kGustFallScale) * (r5 * 2.0 * q + (1.0 - r5) * 3.0 * q);
        }
    }
    // During the hold neither branch runs and m_Gust keeps its value. A rise of no length skips
    // this branch, so the division never has a zero divisor.
    if (time < m_GustRiseEnd)
    {
        const double s = (time - m_GustStart) / (m_GustRiseEnd - m_GustStart);
        const double g = Sigmoid(12.0 * s - 6.0);
        m_Gust = float(g * m_GustTarget + (1.0 - g) * m_GustStartValue);
    }
    else if (time > m_GustHoldEnd && m_GustFallEnd > 0.0 && m_GustHoldEnd < m_GustFallEnd)
    {
        const double s = (time - m_GustHoldEnd) / (m_GustFallEnd - m_GustHoldEnd);
        const double g = 0.5 * s + 0.5 * Sigmoid(12.0 * s - 6.0);
        m_Gust = float((1.0 - g) * m_GustTarget);
    }
    // Past the fall's end s goes on growing, g exceeds 1 and the value turns negative; this clamp
    // is what holds a finished gust at 0.
    m_Gust = std::clamp(m_Gust, 0.0f, 1.0f);
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    // A last time of -1 means there is no earlier call to measure from, so no time has passed.
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    // Stored even when disabled, so switching the wind on again does not add the whole pause to
    // the oscillators in one step.
    m_LastTime = time;
    if (!enabled)
    {
        Rest();
        return;
    }
    if (m_Gusting)
        Gusts(time, dt);

    const float turn = TransitionProgress(time, m_DirectionStart, m_DirectionEnd);
    // Half linear, half eased: a turn of 0.25 gives 0.125 + 0.078, about 0.203. The first half of
    // f leads to the middle direction, the second from there to the target.
    const float f = 0.5f * turn + 0.5f * SmoothStep(turn);
    const Vector3f blend = f < 0.5f ? Lerp(m_DirectionFrom, m_DirectionMiddle, 2.0f * f)
                                    : Lerp(m_DirectionMiddle, m_DirectionTarget, 2.0f * (f - 0.5f));
    m_Direction = NormalizeSafe(blend);

    // A change that takes no time (a response time of 0) is there at once, as for the
    // direction; reading it as not begun would keep the tree at its old strength for ever.
    const float rise = TransitionProgress(time, m_StrengthStart, m_StrengthEnd);
    m_Strength = m_StrengthFrom + (m_StrengthTarget - m_StrengthFrom) * SmoothStep(rise);

    const float effective = std::clamp(m_Strength + m_Gust, 0.0f, 1.0f);
    m_SwayX += float(dt) * K(kSwaySpeed) * effective * m_Direction.x;
    m_SwayY += float(dt) * K(kSwaySpeed) * effective * m_Direction.y;

    // Places the strength on the curves: with 10 points, 0.5 gives 4.5, halfway between points 4
    // and 5. At full strength both indices are the last point, so the upper one never runs past
    // the curve.
    const float e = float(kCurvePoints - 1) * effective;
    const float low = std::floor(e);
    if (low >= float(kCurvePoints - 1))
    {
        m_CurveLow = m_CurveHigh = kCurvePoints - 1;
        m_CurveFraction = 0.0f;
    }
    else if (low < 0.0f)
    {
        m_CurveLow = m_CurveHigh = 0;
        m_CurveFraction = 0.0f;
    }
    else
    {
        m_CurveLow = int(low);
        m_CurveHigh = m_CurveLow + 1;
        m_CurveFraction = e - low;
    }

    for (int k = 0; k < kOscillatorCount; ++k)
    {
        // Adding up rate times dt keeps the phase continuous: a change of strength alters an
        // oscillator's speed without making it jump.
        m_OscillatorIncrement[size_t(k)] = float(dt) * C(kOscillatorRates + kCurvePoints * k);
        m_OscillatorTime[size_t(k)] += m_OscillatorIncrement[size_t(k)];
    }
    FillOutput(effective);
}

// Touches only the output; the direction, strength, gust and oscillator times stay, so an enabled
// Advance carries on from them. Components not assigned here keep what they held.
void SpeedTreeWind::Rest()
{
    std::array<Vector4f, kOutputCount>& o = m_Output;
    o[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    o[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    o[kWindBranch] = Vector4f();
    o[kWindBranchTwitch] = Vector4f();
    o[kWindBranchWhip].x = o[kWindBranchWhip].y = 0.0f;
    o[kWindBranchAnchor].x = o[kWindBranchAnchor].y = o[kWindBranchAnchor].z = 0.0f;
    o[kWindBranchAdherences].x = o[kWindBranchAdherences].y = o[kWindBranchAdherences].z = 0.0f;
    o[kWindTurbulences].x = o[kWindTurbulences].y = 0.0f;
    o[kWindLeaf1Ripple].x = o[kWindLeaf1Ripple].y = 0.0f;
    o[kWindLeaf1Ripple].z = 1.0f;
    o[kWindLeaf1Tumble] = Vector4f();
    o[kWindLeaf1Twitch].x = o[kWindLeaf1Twitch].y = o[kWindLeaf1Twitch].z = 0.0f;
    o[kWindLeaf2Ripple].x = o[kWindLeaf2Ripple].y = 0.0f;
    o[kWindLeaf2Ripple].z = 1.0f;
    o[kWindLeaf2Tumble] = Vector4f();
    o[kWindLeaf2Twitch].x = o[kWindLeaf2Twitch].y = o[kWindLeaf2Twitch].z = 0.0f;
    o[kWindFrondRipple].x = o[kWindFrondRipple].y = 0.0f;
    o[kWindAnimation].x = 0.0f;
    o[kWindAnimation].y = 1.0f;
}

void SpeedTreeWind::FillOutput(float effective)
{
    std::array<Vector4f, kOutputCount>& o = m_Output;
    const auto T = [this](int k) { return m_OscillatorTime[size_t(k)]; };
    const float branchScale = K(kBranchScale);

    o[kWindVector] = Vector4f(m_Direction.x, m_Direction.y, m_Direction.z, effective);
    // A zero K(104) gives 1 in place of a division by zero; 4 would give 0.25.
    o[kWindGlobal] = Vector4f(T(0), C(106), K(104) != 0.0f ? 1.0f / K(104) : 1.0f, K(105));
    o[kWindBranch] = Vector4f(T(1), C(126), T(2), C(159));
    o[kWindBranchTwitch] = Vector4f(K(157), K(158), K(190), K(191));
    o[kWindBranchWhip].x = C(146);
    o[kWindBranchWhip].y = C(179);

    const Vector3f lean = NormalizeSafe(Vector3f(m_Direction.x, m_Direction.y + K(kAnchorOffset), m_Direction.z));
    const Vector3f anchor = Vector3f(K(kAnchorBase), K(kAnchorBase + 1), K(kAnchorBase + 2)) +
                            lean * (branchScale * K(kAnchorDistanceScale));
    // The anchor is stored as unit direction and length: (0, 3, 4) becomes (0, 0.6, 0.8) and 5. A
    // zero anchor gets a zero direction, as it cannot be normalised.
    const float anchorLength = Magnitude(anchor);
    const Vector3f anchorDirection = anchorLength > 0.0f ? anchor / anchorLength : Vector3f::zero;
    o[kWindBranchAnchor] = Vector4f(anchorDirection.x, anchorDirection.y, anchorDirection.z, anchorLength);

    o[kWindBranchAdherences].x = C(116);
    o[kWindBranchAdherences].y = C(136) * (m_Parameters.flags[kBranchScaleAdherenceY] != 0 ? branchScale : 1.0f);
    o[kWindBranchAdherences].z = C(169) * (m_Parameters.flags[kBranchScaleAdherenceZ] != 0 ? branchScale : 1.0f);
    o[kWindTurbulences].x = K(156);
    o[kWindTurbulences].y = K(189);

    o[kWindLeaf1Ripple].x = T(3);
    o[kWindLeaf1Ripple].y = C(192);
    o[kWindLeaf1Ripple].z = K(247);
    o[kWindLeaf1Tumble] = Vector4f(T(4), C(202), C(212), C(222));
    o[kWindLeaf1Twitch].x = C(232);
    // A divisor below the epsilon yields 0 and not a huge or infinite value. With K(242) = 2 and
    // C(54) = 4 the result is 5; the second leaf set follows the same rule.
    o[kWindLeaf1Twitch].y = C(54) < kCurveEpsilon ? 0.0f : 10.0f * K(242) / C(54);
    o[kWindLeaf1Twitch].z = T(5);

    o[kWindLeaf2Ripple].x = T(6);
    o[kWindLeaf2Ripple].y = C(248);
    o[kWindLeaf2Ripple].z = K(303);
    o[kWindLeaf2Tumble] = Vector4f(T(7), C(258), C(268), C(278));
    o[kWindLeaf2Twitch].x = C(288);
    o[kWindLeaf2Twitch].y = C(84) < kCurveEpsilon ? 0.0f : 10.0f * K(298) / C(84);
    o[kWindLeaf2Twitch].z = T(8);

    o[kWindFrondRipple].x = T(9);
    o[kWindFrondRipple].y = C(304);
    o[kWindAnimation].x = K(314);
    o[kWindAnimation].y = K(315);
}
