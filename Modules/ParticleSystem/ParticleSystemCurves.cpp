/*
 * Evaluates a value that may be constant, curve-driven or random between two bounds, and finds the
 * range of its values and of its integrals. Each edit made through a setter ends in
 * BuildOptimizedCurves, which bakes the scalar into two-segment polynomials and records whether
 * they can be used. Evaluate and the integral ranges branch on that flag, taking either those
 * polynomials or a slower form made from the keyframes. Records are created on demand, owned by
 * one value and deep-copied with it. Transfer moves the same state through serialization and then
 * rebuilds the derived part.
 */
#include "Modules/ParticleSystem/ParticleSystemCurves.h"

#include "Modules/ParticleSystem/ParticleSystemTransferFields.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
    // Horner form with the cubic coefficient in x and the constant in w; u is measured from the
    // start of the segment, not from time 0.
    float EvalCubic(const Vector4f& c, float u)
    {
        return ((c.x * u + c.y) * u + c.z) * u + c.w;
    }

    // Two keys at 0 and 1 holding 1, or 0 when the governing scalar is (nearly) zero.
    void AssignFlatCurve(AnimationCurve& curve, float governingScalar)
    {
        // A scalar of 5 gives keys of 1, and since evaluation multiplies by the scalar, a flat max
        // curve yields 5, the same as the constant would. A scalar of 1e-7 falls under the
        // threshold and gives keys of 0.
        const float value = std::fabs(governingScalar) > 1e-6f ? 1.0f : 0.0f;
        const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
        curve.SetKeysAndSort(keys, 2);
    }

    void AssignRampCurve(AnimationCurve& curve)
    {
        // Slopes of 1 at both facing ends make the cubic between the keys a straight line, so the
        // curve returns t itself before scaling.
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        keys[0].outSlope = 1.0f;
        keys[1].inSlope = 1.0f;
        curve.SetKeysAndSort(keys, 2);
    }

    // Works from an inverted start of (+inf, -inf): the first value replaces both ends, later ones
    // only push them outwards.
    void WidenParticleRange(Vector2f& range, float v)
    {
        range.x = std::min(range.x, v);
        range.y = std::max(range.y, v);
    }

    Vector2f Ordered(float a, float b)
    {
        return a <= b ? Vector2f(a, b) : Vector2f(b, a);
    }

    // The span a quantity covers when it grows from 0 to v: 5 gives (0, 5), -3 gives (-3, 0), and
    // 0 gives (0, 0).
    Vector2f ZeroTo(float v)
    {
        return v > 0.0f ? Vector2f(0.0f, v) : Vector2f(v, 0.0f);
    }

    // Widens range by the values one keyframe curve takes: its first key, each segment's
    // end and every stationary point strictly inside a segment.
    void WidenByCurveValues(Vector2f& range, const AnimationCurve& curve)
    {
        const int count = curve.GetKeyCount();
        // With no keys the range is left untouched, which lets GetValueRange recognise that
        // nothing was added.
        if (count == 0)
            return;
        WidenParticleRange(range, curve.GetKey(0).value);
        for (int i = 0; i + 1 < count; ++i)
        {
            AnimationCurveCache cache;
            // The coefficients are relative to key i, so the roots found below are offsets from
            // start and not curve times.
            curve.CalculateCacheData(cache, i, i + 1, 0.0f);
            const Vector4f c(cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]);
            const float start = curve.GetKey(i).time, end = curve.GetKey(i + 1).time;
            // The derivative is a3*u^2 + b2*u + c.z. For the segment u - u^2, a3 is 0, b2 is -2
            // and c.z is 1, so the linear branch gives u = 0.5 and the range is widened by 0.25, a
            // peak the keys alone would miss.
            const float a3 = 3.0f * c.x, b2 = 2.0f * c.y;
            float roots[2];
            int n = 0;
            // A nearly zero a3 would make the quadratic formula divide by almost nothing, so the
            // derivative is treated as linear. If b2 is tiny as well, the segment is taken to have
            // no turning point and its end keys decide.
            if (std::fabs(a3) < 0.00001f)
            {
                if (std::fabs(b2) > 0.00001f)
                    roots[n++] = -c.z / b2;
            }
            else
            {
                const float disc = b2 * b2 - 4.0f * a3 * c.z;
                // A negative discriminant means the slope never changes sign, so the segment is
                // monotonic and its ends already bound it.
                if (disc >= 0.0f)
                {
                    roots[n++] = (std::sqrt(disc) - b2) / (2.0f * a3);
                    roots[n++] = (-std::sqrt(disc) - b2) / (2.0f * a3);
                }
            }
            for (int k = 0; k < n; ++k)
                if (roots[k] >= 0.0f && start + roots[k] < end)
                    WidenParticleRange(range, EvalCubic(c, roots[k]));
            WidenParticleRange(range, curve.GetKey(i + 1).value);
        }
    }

    bool UsesCurves(MinMaxCurveMode mode)
    {
        return mode == MinMaxCurveMode::Curve || mode == MinMaxCurveMode::TwoCurves;
    }

    // Selects the integration call and the matching range getter together, so a range is read only
    // after the integration it belongs to.
    enum class ParticleCurveIntegration
    {
        Once,
        Twice
    };

    // The range of a curve's integral (or its integral's) over both of its curves, on the packed
    // form the curve's evaluation uses.
    Vector2f ParticlePolyCurvesRange(const MinMaxCurve& curve, ParticleCurveIntegration integration)
    {
        Vector2f a, b;
        // Generic because the two packed types share method names but no base class. Integration
        // changes poly in place, so each run gets one that was freshly initialised.
        auto run = [&](auto& poly)
        {
            if (integration == ParticleCurveIntegration::Once)
            {
                poly.Integrate();
                a = poly.max.IntegratedRange();
                b = poly.min.IntegratedRange();
            }
            else
            {
                poly.DoubleIntegrate();
                a = poly.max.DoubleIntegratedRange();
                b = poly.min.DoubleIntegratedRange();
            }
        };
        // The short form may be read only while the flag is set; otherwise the piecewise form is
        // built from the keys, which also copes with a record that was not allocated.
        if (curve.IsOptimized())
        {
            MinMaxPolyCurves poly;
            poly.InitScalars(curve);
            run(poly);
        }
        else
        {
            MinMaxPolyCurvesLarge poly;
            poly.InitFrom(curve);
            run(poly);
        }
        // In Curve mode min is a copy of max, so the union equals the single curve's range.
        return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
    }
} // namespace

float EvaluateOptimizedParticleCurve(const OptimizedPolyCurve& poly, float t)
{
    // The clamped time only picks the segment; the cubic still receives the real t. With timeValue
    // 0.4, t = 0.7 evaluates segment 1 at 0.3, while t = 0.2 evaluates segment 0 at 0.2.
    const float s = std::min(t, 0.99999f);
    return s >= poly.timeValue ? EvalCubic(poly.segments[1], t - poly.timeValue) : EvalCubic(poly.segments[0], t);
}

MinMaxCurve::MinMaxCurve(MemLabelId label) : m_Label(label) {}

// Each record is duplicated whole, polynomial included, so the copied optimized flag holds without
// a rebuild. The new records are allocated under the label taken from other.
MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : m_Label(other.m_Label), m_Mode(other.m_Mode), m_Optimized(other.m_Optimized), m_MinScalar(other.m_MinScalar),
      m_Scalar(other.m_Scalar)
{
    if (other.m_MinCurve)
        m_MinCurve = KOLVI_NEW(ParticleCurveRecord, m_Label)(*other.m_MinCurve);
    if (other.m_MaxCurve)
        m_MaxCurve = KOLVI_NEW(ParticleCurveRecord, m_Label)(*other.m_MaxCurve);
}

MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    // The duplicate is complete before the current records are released.
    MinMaxCurve copy(other);
    // Must come before m_Label changes, because the old records have to be freed under the label
    // they were allocated with.
    FreeRecords();
    m_Label = copy.m_Label;
    m_Mode = copy.m_Mode;
    m_Optimized = copy.m_Optimized;
    m_MinScalar = copy.m_MinScalar;
    m_Scalar = copy.m_Scalar;
    std::swap(m_MinCurve, copy.m_MinCurve);
    std::swap(m_MaxCurve, copy.m_MaxCurve);
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    FreeRecords();
}

void MinMaxCurve::FreeRecords()
{
    KOLVI_DELETE(m_MinCurve, m_Label);
    KOLVI_DELETE(m_MaxCurve, m_Label);
}

// Fills in the keys only. The polynomial has to be built by BuildOptimizedCurves before the
// optimized flag may be set.
ParticleCurveRecord* MinMaxCurve::CreateRecord(float governingScalar)
{
    ParticleCurveRecord* record = KOLVI_NEW(ParticleCurveRecord, m_Label)();
    AssignFlatCurve(record->curve, governingScalar);
    return record;
}

// Changing keys through the returned reference does not touch the polynomial. Call
// BuildOptimizedCurves afterwards, or Evaluate may go on using the previous shape.
AnimationCurve& MinMaxCurve::EnsureMaxCurve()
{
    if (!m_MaxCurve)
        m_MaxCurve = CreateRecord(m_Scalar);
    return m_MaxCurve->curve;
}

AnimationCurve& MinMaxCurve::EnsureMinCurve()
{
    if (!m_MinCurve)
        m_MinCurve = CreateRecord(m_MinScalar);
    return m_MinCurve->curve;
}

void MinMaxCurve::SetMode(MinMaxCurveMode mode)
{
    m_Mode = mode;
    BuildOptimizedCurves();
}

// The rebuild is needed because the polynomials contain the scalar already; without it the fast
// path would keep returning values at the old scale.
void MinMaxCurve::SetScalar(float value)
{
    m_Scalar = value;
    BuildOptimizedCurves();
}

void MinMaxCurve::SetMinScalar(float value)
{
    m_MinScalar = value;
    BuildOptimizedCurves();
}

// Creates the max record even in a mode that does not use it; the keys are then kept until a
// switch to a curve mode.
void MinMaxCurve::SetMaxCurveKeys(const Keyframe* keys, size_t count)
{
    EnsureMaxCurve().SetKeysAndSort(keys, count);
    BuildOptimizedCurves();
}

void MinMaxCurve::SetMinCurveKeys(const Keyframe* keys, size_t count)
{
    EnsureMinCurve().SetKeysAndSort(keys, count);
    BuildOptimizedCurves();
}

void MinMaxCurve::Reset(MinMaxCurveMode mode, float value)
{
    m_Mode = mode;
    m_Optimized = false;
    // Set before the flattening below, which reads both scalars to choose between keys of 1 and 0.
    m_MinScalar = m_Scalar = value;
    if (m_MaxCurve)
        AssignFlatCurve(m_MaxCurve->curve, m_Scalar);
    if (m_MinCurve)
        AssignFlatCurve(m_MinCurve->curve, m_MinScalar);
    // Runs after the flattening, so the curves in use end as ramps while an existing min curve
    // stays flat in Curve mode.
    if (UsesCurves(mode))
    {
        AssignRampCurve(EnsureMaxCurve());
        if (mode == MinMaxCurveMode::TwoCurves)
            AssignRampCurve(EnsureMinCurve());
    }
    BuildOptimizedCurves();
}

// Constant modes leave the flag false, which sends Evaluate to the switch in EvaluateCurves. In
// curve modes the needed records are created even if the build fails, so a set flag guarantees
// that Evaluate can dereference them without checks.
bool MinMaxCurve::BuildOptimizedCurves()
{
    bool built = false;
    if (UsesCurves(m_Mode))
    {
        EnsureMaxCurve();
        built = m_MaxCurve->poly.BuildOptimizedCurve(m_MaxCurve->curve, m_Scalar);
        if (m_Mode == MinMaxCurveMode::TwoCurves)
        {
            EnsureMinCurve();
            // Both curves must have a short form, so once max has failed the min build is skipped.
            // Its polynomial may then be out of date, which is harmless while the flag is false.
            if (built)
                built = m_MinCurve->poly.BuildOptimizedCurve(m_MinCurve->curve, m_Scalar);
        }
    }
    m_Optimized = built;
    return built;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    if (!m_Optimized)
        return EvaluateCurves(t, r);
    const float b = EvaluateOptimizedParticleCurve(m_MaxCurve->poly, t);
    if (m_Mode == MinMaxCurveMode::Curve)
        return b;
    const float a = EvaluateOptimizedParticleCurve(m_MinCurve->poly, t);
    // r = 0 gives the min curve and values near 1 approach the max curve: with a = 2, b = 6 and r
    // = 0.25 the result is 3. No scalar is applied, since both polynomials include it.
    return a + (b - a) * r;
}

float MinMaxCurve::EvaluateCurves(float t, float r) const
{
    switch (m_Mode)
    {
    case MinMaxCurveMode::Constant:
        return m_Scalar;
    case MinMaxCurveMode::TwoConstants:
        return m_MinScalar + (m_Scalar - m_MinScalar) * r;
    case MinMaxCurveMode::Curve:
        return m_MaxCurve ? m_MaxCurve->curve.Evaluate(t) * m_Scalar : 0.0f;
    case MinMaxCurveMode::TwoCurves:
    {
        // Both curves are scaled by m_Scalar; m_MinScalar is the lower value in TwoConstants mode
        // only. An unallocated curve counts as 0.
        const float a = m_MinCurve ? m_MinCurve->curve.Evaluate(t) * m_Scalar : 0.0f;
        const float b = m_MaxCurve ? m_MaxCurve->curve.Evaluate(t) * m_Scalar : 0.0f;
        return a + (b - a) * r;
    }
    }
    return 0.0f;
}

Vector2f MinMaxCurve::GetValueRange() const
{
    switch (m_Mode)
    {
    case MinMaxCurveMode::TwoConstants:
        return Ordered(m_MinScalar, m_Scalar);
    case MinMaxCurveMode::Constant:
        // A constant reports a span that reaches to 0 and not a single point: 5 gives (0, 5).
        return ZeroTo(m_Scalar);
    case MinMaxCurveMode::Curve:
    case MinMaxCurveMode::TwoCurves:
        break;
    }
    Vector2f range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    if (m_MaxCurve)
        WidenByCurveValues(range, m_MaxCurve->curve);
    if (m_Mode == MinMaxCurveMode::TwoCurves && m_MinCurve)
        WidenByCurveValues(range, m_MinCurve->curve);
    // This has to return before the scaling: Ordered would turn the inverted infinities into
    // (-inf, +inf), and a scalar of 0 would make them NaN. For a filled range of (0, 1) and a
    // scalar of -2, the products 0 and -2 come back as (-2, 0).
    if (range.x > range.y)
        return range; // no keys: the empty range
    // A negative scalar flips the ends; callers get them ordered.
    return Ordered(range.x * m_Scalar, range.y * m_Scalar);
}

Vector2f MinMaxCurve::GetIntegralRange() const
{
    switch (m_Mode)
    {
    case MinMaxCurveMode::TwoConstants:
        return Ordered(m_MinScalar, m_Scalar);
    case MinMaxCurveMode::Constant:
        // The integral of a constant c up to t is c * t, so over [0, 1] it runs from 0 to c.
        return ZeroTo(m_Scalar);
    case MinMaxCurveMode::Curve:
    case MinMaxCurveMode::TwoCurves:
        break;
    }
    return ParticlePolyCurvesRange(*this, ParticleCurveIntegration::Once);
}

Vector2f MinMaxCurve::GetDoubleIntegralRange() const
{
    switch (m_Mode)
    {
    case MinMaxCurveMode::TwoConstants:
    {
        const Vector2f r = Ordered(m_MinScalar, m_Scalar);
        return Vector2f(r.x * 0.5f, r.y * 0.5f);
    }
    case MinMaxCurveMode::Constant:
        // Integrating c twice gives c * t^2 / 2, which ends at c / 2 when t = 1; a constant of 6
        // gives (0, 3).
        return ZeroTo(m_Scalar * 0.5f);
    case MinMaxCurveMode::Curve:
    case MinMaxCurveMode::TwoCurves:
        break;
    }
    return ParticlePolyCurvesRange(*this, ParticleCurveIntegration::Twice);
}

// Looks at the keys and not at the optimized flag. A curve the mode needs but that is not
// allocated makes the answer false.
bool MinMaxCurve::IsValidForPiecewise() const
{
    switch (m_Mode)
    {
    case MinMaxCurveMode::Constant:
    case MinMaxCurveMode::TwoConstants:
        return true;
    case MinMaxCurveMode::Curve:
        return m_MaxCurve && PolynomialCurve::IsValidCurve(m_MaxCurve->curve) == PolynomialCurve::kValid;
    case MinMaxCurveMode::TwoCurves:
        return m_MaxCurve && m_MinCurve &&
               PolynomialCurve::IsValidCurve(m_MaxCurve->curve) == PolynomialCurve::kValid &&
               PolynomialCurve::IsValidCurve(m_MinCurve->curve) == PolynomialCurve::kValid;
    }
    return false;
}

bool MinMaxCurve::operator==(const MinMaxCurve& other) const
{
    if (m_Mode != other.m_Mode || m_Scalar != other.m_Scalar || m_MinScalar != other.m_MinScalar)
        return false;
    // Two missing records are equal, and a missing one differs from an existing one even if that
    // one has no keys. Polynomials are not compared, as they derive from the keys and the scalar.
    auto same = [](const ParticleCurveRecord* a, const ParticleCurveRecord* b)
    { return a && b ? a->curve == b->curve : a == b; };
    if (UsesCurves(m_Mode) && !same(m_MaxCurve, other.m_MaxCurve))
        return false;
    return m_Mode != MinMaxCurveMode::TwoCurves || same(m_MinCurve, other.m_MinCurve);
}

template <class TransferFunction> void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The mode passes through a plain integer so that a stored number above 3 can be replaced by
    // Constant before it becomes an enum value.
    uint16_t mode = uint16_t(m_Mode);
    transfer.Transfer(mode, "minMaxState");
    transfer.Align();
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(m_MinScalar, "minScalar");
    if (transfer.IsReading())
        m_Mode = mode <= uint16_t(MinMaxCurveMode::TwoConstants) ? MinMaxCurveMode(mode) : MinMaxCurveMode::Constant;

    // Stands in for each curve the mode does not use, so such a curve is written empty and
    // whatever is read for it is dropped.
    AnimationCurve scratch;
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1) && m_Mode == MinMaxCurveMode::TwoConstants)
    {
        // The two constants were stored as curves.
        const float oldScalar = m_Scalar;
        ParticleCurveField oldMin{scratch};
        transfer.Transfer(oldMin, "minCurve");
        // The old constant was the first key times the shared scalar: a key of 0.5 with a scalar
        // of 4 becomes 2. A curve without keys becomes 0.
        m_MinScalar = scratch.GetKeyCount() > 0 ? scratch.GetKey(0).value * oldScalar : 0.0f;
        // Cleared so that keys from the min curve cannot be taken for those of the max curve.
        scratch = AnimationCurve();
        ParticleCurveField oldMax{scratch};
        transfer.Transfer(oldMax, "maxCurve");
        m_Scalar = scratch.GetKeyCount() > 0 ? scratch.GetKey(0).value * oldScalar : 0.0f;
        scratch = AnimationCurve();
    }

    // Evaluated after the mode has been read and checked, so on reading it is the incoming mode
    // that decides which records get allocated.
    const bool usesMax = UsesCurves(m_Mode), usesMin = m_Mode == MinMaxCurveMode::TwoCurves;
    ParticleCurveField maxField{usesMax ? EnsureMaxCurve() : scratch};
    transfer.Transfer(maxField, "maxCurve");
    if (!usesMax)
        scratch = AnimationCurve();
    ParticleCurveField minField{usesMin ? EnsureMinCurve() : scratch};
    transfer.Transfer(minField, "minCurve");
    // Every pass ends with the rebuild, so a curve edited in place without one (through
    // EnsureMaxCurve) takes the evaluation its keys call for once it has been through any.
    BuildOptimizedCurves();
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxCurve)

void MinMaxPolyCurves::InitScalars(const MinMaxCurve& curve)
{
    max = curve.GetMaxPoly();
    // Copying max outside TwoCurves avoids touching a min record that may not exist, and lets both
    // members be integrated alike.
    min = curve.GetMode() == MinMaxCurveMode::TwoCurves ? curve.GetMinPoly() : max;
}

void MinMaxPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

namespace
{
    // Handles a null curve, meaning a record that was never allocated, like one without keys,
    // matching the 0 that EvaluateCurves returns for it.
    void BuildParticlePiecewise(PolynomialCurve& out, const AnimationCurve* curve, float scale)
    {
        // An empty curve evaluates to 0; the piecewise builder would give the scale.
        if (!curve || curve->GetKeyCount() == 0)
        {
            out.BuildCurve(AnimationCurve(), 0.0f);
            return;
        }
        out.BuildCurve(*curve, scale);
    }
} // namespace

// Works from the keys, so the optimized flag need not be set. The scalar is built into both
// curves, and max must be finished before min can copy it.
void MinMaxPolyCurvesLarge::InitFrom(const MinMaxCurve& curve)
{
    BuildParticlePiecewise(max, curve.GetMaxCurve(), curve.GetScalar());
    if (curve.GetMode() == MinMaxCurveMode::TwoCurves)
        BuildParticlePiecewise(min, curve.GetMinCurve(), curve.GetScalar());
    else
        min = max;
}

void MinMaxPolyCurvesLarge::Integrate()
{
    max.Integrate();
    min.Integrate();
}

// Call it on freshly initialised curves in place of Integrate, not after it.
void MinMaxPolyCurvesLarge::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}
