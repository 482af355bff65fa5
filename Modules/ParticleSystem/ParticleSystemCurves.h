#pragma once
// MinMaxCurve: a particle property that is a number, either a constant, a curve over a
// normalised time (scaled by `scalar`), or a random pick between two constants or two
// curves. Curves are allocated only when a mode needs them and then live until the value
// is destroyed. Next to each curve sits its two-segment polynomial form (the fast path of
// the simulation kernels); the optimized flag says whether every curve the mode uses has
// one.
//
// Stored as "MinMaxCurve" version 2: "minMaxState" (UInt16, aligned), "scalar",
// "minScalar", "maxCurve", "minCurve"; a curve the mode does not use is written empty and
// discarded when read.
//
// Threading: edits and transfers on the main thread. Evaluate reads the curves' own
// caches, so one value is not evaluated from two threads at once; jobs take a packed form
// (MinMaxPolyCurves / MinMaxPolyCurvesLarge) of their own.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/PolynomialCurve.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

enum class MinMaxCurveMode : uint16_t
{
    Constant = 0,
    Curve = 1,
    TwoCurves = 2,
    TwoConstants = 3
};

// One allocation: the curve and its fast-path form.
struct alignas(16) ParticleCurveRecord
{
    AnimationCurve curve;
    OptimizedPolyCurve poly;
};

// The fast-path value of a two-segment form: the selection uses min(t, 0.99999) so that
// t = 1 with a boundary of 1 stays on segment 0.
float EvaluateOptimizedParticleCurve(const OptimizedPolyCurve& poly, float t);

class MinMaxCurve
{
  public:
    explicit MinMaxCurve(MemLabelId label = kMemParticles);
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    static bool MightContainPPtr() { return false; }

    MinMaxCurveMode GetMode() const { return m_Mode; }
    float GetScalar() const { return m_Scalar; }
    float GetMinScalar() const { return m_MinScalar; }
    bool IsOptimized() const { return m_Optimized; }

    // Setters rebuild the fast-path form.
    void SetMode(MinMaxCurveMode mode);
    void SetScalar(float value);
    void SetMinScalar(float value);
    // Replaces the keys of the max (or min) curve, created if needed, and rebuilds.
    void SetMaxCurveKeys(const Keyframe* keys, size_t count);
    void SetMinCurveKeys(const Keyframe* keys, size_t count);

    // Mode, both scalars = value; existing curves flat again; curve modes get the ramp
    // (0, 0) -> (1, 1).
    void Reset(MinMaxCurveMode mode, float value);

    AnimationCurve& EnsureMaxCurve();
    AnimationCurve& EnsureMinCurve();
    const AnimationCurve* GetMaxCurve() const { return m_MaxCurve ? &m_MaxCurve->curve : nullptr; }
    const AnimationCurve* GetMinCurve() const { return m_MinCurve ? &m_MinCurve->curve : nullptr; }
    const OptimizedPolyCurve& GetMaxPoly() const { return m_MaxCurve->poly; }
    const OptimizedPolyCurve& GetMinPoly() const { return m_MinCurve->poly; }

    // Whether the fast path applies; stores the answer in the optimized flag.
    bool BuildOptimizedCurves();

    // The value at normalised time t with the random r in [0, 1): the fast path when the
    // optimized flag is set, else the keyframe curves.
    float Evaluate(float t, float r) const;
    // Always through AnimationCurve::Evaluate.
    float EvaluateCurves(float t, float r) const;

    // (min, max) of the values, of the first and of the second integral over [0, 1].
    // The ends are ordered even when a negative scalar flips them.
    Vector2f GetValueRange() const;
    Vector2f GetIntegralRange() const;
    Vector2f GetDoubleIntegralRange() const;
    bool IsValidForPiecewise() const;

    // Same mode, scalars and keys of the curves the mode uses.
    bool operator==(const MinMaxCurve& other) const;
    bool operator!=(const MinMaxCurve& other) const { return !(*this == other); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

  private:
    ParticleCurveRecord* CreateRecord(float governingScalar);
    void FreeRecords();

    MemLabelId m_Label;
    MinMaxCurveMode m_Mode = MinMaxCurveMode::Constant;
    bool m_Optimized = false;
    float m_MinScalar = 1.0f;
    float m_Scalar = 1.0f;
    ParticleCurveRecord* m_MinCurve = nullptr;
    ParticleCurveRecord* m_MaxCurve = nullptr;
};

// The fast-path forms of a value's curves, max first; in Curve mode min copies max.
// Only valid while the value's optimized flag is set.
struct MinMaxPolyCurves
{
    OptimizedPolyCurve max;
    OptimizedPolyCurve min;

    void InitScalars(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

// The piecewise forms, max first; min copies max unless the mode is TwoCurves. An empty
// curve gives 0, as evaluating it does.
struct MinMaxPolyCurvesLarge
{
    PolynomialCurve max;
    PolynomialCurve min;

    void InitFrom(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};
