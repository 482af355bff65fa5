/*
 * Turns a keyframe curve into cubic pieces and evaluates the curve, its integral or its double
 * integral from them. The order of calls matters: build the form, call one of Integrate and
 * DoubleIntegrate if an integral is wanted, then use the evaluator and range function that match.
 * Both integrate steps overwrite the coefficients in place, and nothing in the form records which
 * state it is in. PolynomialCurve searches its segments and keeps running sums at their starts,
 * while OptimizedPolynomialCurve makes do with one boundary. The helpers in the anonymous
 * namespace serve both.
 */
#include "Runtime/Math/PolynomialCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Polynomials.h"

namespace
{
    // Factors from integrating u^3, u^2, u and 1 once. One power of u is left out, so the caller
    // multiplies the evaluated cubic by u and the result still fits in four coefficients.
    const Vector4f kPolyIntegrateScale(1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
    // The same for two integrations, with u * u left out: u^3 gives u^5 / (4 * 5), hence 1/20, and
    // the constant gives u^2 / 2.
    const Vector4f kPolyDoubleIntegrateScale(1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);

    inline float PolyEval(const Vector4f& c, float u)
    {
        return ((c.x * u + c.y) * u + c.z) * u + c.w;
    }
    inline Vector4f PolyScale(const Vector4f& a, const Vector4f& b)
    {
        return Vector4f(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
    }
    // Integral of the (unintegrated) segment polynomial from 0 to u.
    inline float PolyIntegral(const Vector4f& c, float u)
    {
        return u * PolyEval(PolyScale(c, kPolyIntegrateScale), u);
    }

    // Cubic between keys lhs and rhs, in time measured from the lhs key. Scaling the four
    // coefficients scales the value and, later, both integrals.
    Vector4f HermiteSegment(const AnimationCurve& curve, int lhs, int rhs, float scale)
    {
        AnimationCurveCache cache;
        curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
        return Vector4f(cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]) * scale;
    }

    // The build holds the edge key's value outside the keys, which cannot stand in for a repeating
    // curve there; IsValidCurve uses this test to reject such curves.
    bool IsRepeatingWrapMode(int mode)
    {
        return mode == kInternalWrapModePingPong || mode == kInternalWrapModeRepeat;
    }

    // x holds the minimum and y the maximum. A NaN fails both comparisons and leaves the range as
    // it was.
    void WidenRange(Vector2f& range, float v)
    {
        if (v < range.x)
            range.x = v;
        if (v > range.y)
            range.y = v;
    }

    // Widens range by the integral at the segment end (clamped to 1) and at
    // the zeros inside the segment of the polynomial before integration.
    template <class EvalIntegrated>
    void WidenBySegment(Vector2f& range, const Vector4f& integrated, float start, float end,
                        EvalIntegrated evalIntegrated)
    {
        // A segment that starts at or after 1 adds nothing to a range over [0, 1].
        if (start >= 1.0f)
            return;
        float stop = end < 1.0f ? end : 1.0f;
        WidenRange(range, evalIntegrated(stop));
        // Undoes kPolyIntegrateScale, because the integral can only turn where the curve itself is
        // zero. For 2u - 1 the stored form is (0, 0, 1, -1), which becomes (0, 0, 2, -1) with its
        // root at 0.5.
        Vector4f original(integrated.x * 4.0f, integrated.y * 3.0f, integrated.z * 2.0f, integrated.w);
        float roots[3];
        int n = SolveCubicRoots(original.x, original.y, original.z, original.w, roots);
        for (int i = 0; i < n; ++i)
        {
            // Roots are in segment time, so they are shifted by start. Roots on the borders can be
            // skipped: stop is already covered, and start is the previous segment's end or the
            // initial (0, 0).
            float t = start + roots[i];
            if (t > start && t < stop)
                WidenRange(range, evalIntegrated(t));
        }
    }
} // namespace

PolynomialCurve::PolynomialCurve() : segmentCount(1)
{
    for (int i = 0; i < kMaxNumSegments; ++i)
    {
        segments[i] = Vector4f(0, 0, 0, 0);
        integrationCache[i] = 0.0f;
        doubleIntegrationCache[i] = 0.0f;
        times[i] = 0.0f;
    }
    // Lies past 1 so that t = 1 still passes the strict comparison in FindSegment.
    times[0] = 1.01f;
}

PolynomialCurve::Validity PolynomialCurve::IsValidCurve(const AnimationCurve& curve)
{
    int count = curve.GetKeyCount();
    if (count == 0)
        return kValid;
    float first = curve.GetKey(0).time;
    float last = curve.GetKey(count - 1).time;
    if (first != 0.0f && IsRepeatingWrapMode(curve.m_PreInfinity))
        return kInvalidPreWrapMode;
    if (last != 1.0f && IsRepeatingWrapMode(curve.m_PostInfinity))
        return kInvalidPostWrapMode;
    // One segment per key pair plus the constant ones at either end. Eight keys from 0.1 to 0.8
    // need 7 + 1 + 1 = 9, one too many.
    int needed = (count - 1) + (first != 0.0f ? 1 : 0) + (last != 1.0f ? 1 : 0);
    if (needed > kMaxNumSegments)
        return kInvalidNumSegments;
    return kValid;
}

void PolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    *this = PolynomialCurve();
    int count = curve.GetKeyCount();
    if (count == 0)
    {
        segments[0] = Vector4f(0, 0, 0, scale);
        return;
    }
    if (count == 1)
    {
        segments[0] = Vector4f(0, 0, 0, curve.GetKey(0).value * scale);
        return;
    }

    int n = 0;
    // Appends a segment with its end time; the start is implied by the previous end, so segments
    // must be added in time order. Once the array is full, further segments are ignored.
    auto add = [&](const Vector4f& coeff, float end)
    {
        if (n < kMaxNumSegments)
        {
            segments[n] = coeff;
            times[n] = end;
            ++n;
        }
    };
    const Keyframe& firstKey = curve.GetKey(0);
    const Keyframe& lastKey = curve.GetKey(count - 1);
    if (firstKey.time != 0.0f)
        add(Vector4f(0, 0, 0, firstKey.value * scale), firstKey.time);
    for (int i = 0; i + 1 < count; ++i)
        add(HermiteSegment(curve, i, i + 1, scale), curve.GetKey(i + 1).time);
    if (lastKey.time != 1.0f)
        add(Vector4f(0, 0, 0, lastKey.value * scale), 1.01f);
    // Stretches whichever segment came last, also when a trailing one was dropped. With two or
    // more keys at least one segment was added, so n - 1 is a valid index.
    times[n - 1] = 1.01f;
    segmentCount = n;
}

// Linear search for the first segment ending after t, also returning its start so callers can form
// u = t - start. A t equal to a boundary belongs to the later segment, and a t past the last end
// stays in the last segment.
int PolynomialCurve::FindSegment(float t, float& outStart) const
{
    float start = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t < times[i] || i == segmentCount - 1)
        {
            outStart = start;
            return i;
        }
        start = times[i];
    }
    outStart = 0.0f;
    return 0;
}

// Call once on a freshly built form: a second call would scale the coefficients again.
void PolynomialCurve::Integrate()
{
    float sum = 0.0f, start = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        // Stored before this segment is added, so each entry covers what lies to its left.
        // PolyIntegral expects unscaled coefficients, which is why scaling waits for the second
        // loop.
        integrationCache[i] = sum;
        sum += PolyIntegral(segments[i], times[i] - start);
        start = times[i];
    }
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = PolyScale(segments[i], kPolyIntegrateScale);
}

// Starts from a freshly built form, not from the result of Integrate.
void PolynomialCurve::DoubleIntegrate()
{
    float sum = 0.0f, start = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        integrationCache[i] = sum;
        sum += PolyIntegral(segments[i], times[i] - start);
        start = times[i];
    }
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = PolyScale(segments[i], kPolyDoubleIntegrateScale);
    float second = 0.0f;
    start = 0.0f;
    // Needs the first integrals and the rescaled coefficients from the loops above. For a constant
    // 2 up to 0.5, the next segment starts with a first integral of 1 and a second of 0.5 * 0.5 *
    // (2 / 2) = 0.25.
    for (int i = 0; i < segmentCount; ++i)
    {
        doubleIntegrationCache[i] = second;
        float u = times[i] - start;
        second += integrationCache[i] * u + u * u * PolyEval(segments[i], u);
        start = times[i];
    }
}

float PolynomialCurve::Evaluate(float t) const
{
    float start;
    int i = FindSegment(t, start);
    return PolyEval(segments[i], t - start);
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    float start;
    int i = FindSegment(t, start);
    float u = t - start;
    return integrationCache[i] + u * PolyEval(segments[i], u);
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    float start;
    int i = FindSegment(t, start);
    float u = t - start;
    // The middle term carries the area gathered before this segment, which keeps adding at a
    // constant rate over u.
    return doubleIntegrationCache[i] + integrationCache[i] * u + u * u * PolyEval(segments[i], u);
}

Vector2f PolynomialCurve::IntegratedRange() const
{
    Vector2f range(0.0f, 0.0f);
    float start = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        WidenBySegment(range, segments[i], start, times[i], [this](float t) { return EvaluateIntegrated(t); });
        start = times[i];
    }
    return range;
}

// Samples at 21 points, so a peak between two of them is approximated by its neighbours. The range
// includes 0 because it starts there.
Vector2f PolynomialCurve::DoubleIntegratedRange() const
{
    Vector2f range(0.0f, 0.0f);
    WidenRange(range, EvaluateDoubleIntegrated(0.0f));
    for (int i = 1; i <= 20; ++i)
        WidenRange(range, EvaluateDoubleIntegrated(i * 0.05f));
    return range;
}

OptimizedPolynomialCurve::OptimizedPolynomialCurve() : timeValue(1.0f), integrationCache(0.0f)
{
    segments[0] = segments[1] = Vector4f(0, 0, 0, 0);
}

bool OptimizedPolynomialCurve::IsOptimizable(const AnimationCurve& curve)
{
    int count = curve.GetKeyCount();
    if (count > 3 || curve.HasWeightedKeys())
        return false;
    // A single key passes whatever its time, since it builds a constant.
    if (count >= 2)
    {
        if (Abs(curve.GetKey(0).time) > 0.0001f || Abs(curve.GetKey(count - 1).time - 1.0f) > 0.0001f)
            return false;
    }
    return true;
}

bool OptimizedPolynomialCurve::BuildOptimizedCurve(const AnimationCurve& curve, float scale)
{
    if (!IsOptimizable(curve))
        return false;
    timeValue = 1.0f;
    integrationCache = 0.0f;
    segments[0] = segments[1] = Vector4f(0, 0, 0, 0);
    int count = curve.GetKeyCount();
    if (count == 1)
    {
        float v = curve.GetKey(0).value * scale;
        segments[0].w = segments[1].w = v;
    }
    else if (count == 2)
    {
        // timeValue stays 1, so segment 0 covers the whole curve.
        segments[0] = segments[1] = HermiteSegment(curve, 0, 1, scale);
    }
    else if (count == 3)
    {
        segments[0] = HermiteSegment(curve, 0, 1, scale);
        segments[1] = HermiteSegment(curve, 1, 2, scale);
        timeValue = curve.GetKey(1).time;
    }
    return true;
}

// Needs no cache: EvaluateIntegrated recomputes the area up to timeValue from segment 0.
void OptimizedPolynomialCurve::Integrate()
{
    segments[0] = PolyScale(segments[0], kPolyIntegrateScale);
    segments[1] = PolyScale(segments[1], kPolyIntegrateScale);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // Must come before the scaling below, because PolyIntegral works on the original coefficients.
    integrationCache = PolyIntegral(segments[0], timeValue);
    segments[0] = PolyScale(segments[0], kPolyDoubleIntegrateScale);
    segments[1] = PolyScale(segments[1], kPolyDoubleIntegrateScale);
}

float OptimizedPolynomialCurve::Evaluate(float t) const
{
    // With fewer than three keys both segments are the one curve and the boundary sits at 1,
    // so the curve's own end must come from segment 0: segment 1 would restart it.
    if (t < timeValue || timeValue >= 1.0f)
        return PolyEval(segments[0], t);
    return PolyEval(segments[1], t - timeValue);
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    if (t < timeValue)
        return t * PolyEval(segments[0], t);
    float u = t - timeValue;
    // Whole area of segment 0 plus the part of segment 1 up to t. At t = timeValue = 1 the second
    // term is zero.
    return timeValue * PolyEval(segments[0], timeValue) + u * PolyEval(segments[1], u);
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    if (t < timeValue)
        return t * t * PolyEval(segments[0], t);
    float u = t - timeValue;
    return timeValue * timeValue * PolyEval(segments[0], timeValue) + integrationCache * u +
           u * u * PolyEval(segments[1], u);
}

Vector2f OptimizedPolynomialCurve::IntegratedRange() const
{
    Vector2f range(0.0f, 0.0f);
    auto eval = [this](float t) { return EvaluateIntegrated(t); };
    WidenBySegment(range, segments[0], 0.0f, timeValue, eval);
    // Returns at once when timeValue is 1, so the duplicate segment of a one- or two-key curve is
    // not counted.
    WidenBySegment(range, segments[1], timeValue, 1.0f, eval);
    return range;
}

Vector2f OptimizedPolynomialCurve::DoubleIntegratedRange() const
{
    Vector2f range(0.0f, 0.0f);
    WidenRange(range, EvaluateDoubleIntegrated(0.0f));
    for (int i = 1; i <= 20; ++i)
        WidenRange(range, EvaluateDoubleIntegrated(i * 0.05f));
    return range;
}
