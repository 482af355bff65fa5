#pragma once
// Keyframe curves over [0, 1] turned into cubic segments so that they (and
// their first and second integrals) can be evaluated without a key search per
// sample. Segment coefficients are stored highest power first (cubic,
// quadratic, linear, constant) in the local variable u = t - segment start.
// Plain data: copy freely; every function is pure apart from writing the form.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

template <class T> class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;

// Up to eight segments.
struct PolynomialCurve
{
    enum
    {
        kMaxNumSegments = 8
    };
    enum Validity
    {
        kValid = 0,
        kInvalidPreWrapMode = 1,  // first key not at 0 with a repeating pre-wrap mode
        kInvalidPostWrapMode = 2, // last key not at 1 with a repeating post-wrap mode
        kInvalidNumSegments = 3   // would need more than eight segments
    };

    Vector4f segments[kMaxNumSegments];
    float integrationCache[kMaxNumSegments];       // first integral at each segment start
    float doubleIntegrationCache[kMaxNumSegments]; // second integral at each segment start
    float times[kMaxNumSegments];                  // segment end times
    int32_t segmentCount;

    PolynomialCurve();

    static Validity IsValidCurve(const AnimationCurve& curve);

    // Clears the form to one segment ending at 1.01, then: no keys give the
    // constant scale, one key its value x scale; otherwise a leading constant
    // segment when the first key is not at 0, one Hermite segment per key
    // pair, a trailing constant segment when the last key is not at 1; the
    // last segment ends at 1.01; all coefficients x scale. Segments beyond
    // eight are dropped (IsValidCurve reports such curves).
    void BuildCurve(const AnimationCurve& curve, float scale);
    void BuildFromCurve(const AnimationCurve& curve, float scale) { BuildCurve(curve, scale); }

    // Turns the segments into the integral form: integrationCache filled, then
    // coefficients x (1/4, 1/3, 1/2, 1).
    void Integrate();
    // The double-integral form: coefficients x (1/20, 1/12, 1/6, 1/2) with both
    // caches filled.
    void DoubleIntegrate();

    float Evaluate(float t) const;
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    // (min, max) of the integrated form over [0, 1], from (0, 0), widened by
    // the segment ends and the zeros of the curve before integration.
    Vector2f IntegratedRange() const;
    // (min, max) of the double-integrated form sampled at 0, 0.05, ..., 1.
    Vector2f DoubleIntegratedRange() const;

  private:
    int FindSegment(float t, float& outStart) const;
};

// Two segments split at timeValue, for curves of at most three unweighted
// keys that start at 0 and end at 1.
struct OptimizedPolynomialCurve
{
    Vector4f segments[2];
    float timeValue;        // boundary between segment 0 and segment 1
    float integrationCache; // integral of segment 0 from 0 to timeValue (double form)

    OptimizedPolynomialCurve();

    // At most three keys, none weighted, and with two or more keys the first
    // within 0.0001 of time 0 and the last within 0.0001 of time 1.
    static bool IsOptimizable(const AnimationCurve& curve);
    // False (form unchanged) when the curve is not optimizable.
    bool BuildOptimizedCurve(const AnimationCurve& curve, float scale);

    void Integrate();
    void DoubleIntegrate();

    float Evaluate(float t) const;
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;

    Vector2f IntegratedRange() const;
    Vector2f DoubleIntegratedRange() const;
};

typedef OptimizedPolynomialCurve OptimizedPolyCurve;
