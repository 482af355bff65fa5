#pragma once
// SpeedTreeWind: the wind of one tree, as SpeedTreeWindManager feeds it. The tree's own
// parameter block (response times, oscillator rate curves, the curves and constants of the
// branch, leaf and frond motion, the gust model's bounds) shapes how the fed direction and
// strength turn into the sixteen shader vectors the tree renderer reads: the direction and
// strength follow the wind over their response times, gusts rise, hold and fall on top of
// the strength, and ten oscillators accumulate time at rates read from the strength.
//
// The gusts of every tree draw from one shared generator, so trees fed the same wind do not
// gust in step.
//
// Threads: main thread.
#include "Modules/Physics/WindManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <array>
#include <cstdint>

class SpeedTreeWind final : public TreeWind
{
  public:
    // The floats of the block by number; a curve is ten floats sampled at strength 0, 1/9 .. 1.
    enum Param : int32_t
    {
        kStrengthResponse = 0,
        kDirectionResponse = 1,
        kAnchorOffset = 2,
        kAnchorDistanceScale = 3,
        kOscillatorRates = 4, // ten curves, one per oscillator
        kSwaySpeed = 320,
        kGustFrequency = 326, // percent per update
        kGustStrengthA = 327,
        kGustStrengthB = 328,
        kGustHoldA = 329,
        kGustHoldB = 330,
        kGustRiseScale = 331,
        kGustFallScale = 332,
        kAnchorBase = 333, // three floats
        kBranchScale = 336,
        kParamCount = 337,
    };
    // Flag bytes by number: each scales one component of the branch adherences by the branch scale.
    enum Flag : int32_t
    {
        kBranchScaleAdherenceY = 3,
        kBranchScaleAdherenceZ = 9,
        kFlagCount = 16,
    };
    // The output vectors, in the order of their shader properties ("_ST_WindVector" ..).
    enum Output : int32_t
    {
        kWindVector = 0,
        kWindGlobal,
        kWindBranch,
        kWindBranchTwitch,
        kWindBranchWhip,
        kWindBranchAnchor,
        kWindBranchAdherences,
        kWindTurbulences,
        kWindLeaf1Ripple,
        kWindLeaf1Tumble,
        kWindLeaf1Twitch,
        kWindLeaf2Ripple,
        kWindLeaf2Tumble,
        kWindLeaf2Twitch,
        kWindFrondRipple,
        kWindAnimation,
        kOutputCount,
    };
    static constexpr int kOscillatorCount = 10;
    static constexpr int kCurvePoints = 10;

    struct Parameters
    {
        std::array<float, kParamCount> floats{};
        std::array<uint8_t, kFlagCount> flags{};
    };

    SpeedTreeWind(const Parameters& parameters, bool gusting);

    void SetWindDirectionAndStrength(const Vector3f& direction, float strength) override;
    void Advance(bool enabled, double time) override;
    void SetTime(double time) override { m_LastTime = time; }
    Vector3f GetTargetDirection() const override { return m_DirectionTarget; }

    const std::array<Vector4f, kOutputCount>& GetOutput() const { return m_Output; }
    float GetStrength() const { return m_Strength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    float GetGust() const { return m_Gust; }
    double GetGustTarget() const { return m_GustTarget; }
    float GetOscillatorTime(int oscillator) const { return m_OscillatorTime[size_t(oscillator)]; }
    float GetSwayX() const { return m_SwayX; }
    float GetSwayY() const { return m_SwayY; }

    // Every tree's gusts draw from this one generator: the next number in [0, 1).
    static float NextRandom();

  private:
    float K(int index) const { return m_Parameters.floats[size_t(index)]; }
    // The curve starting at `first`, at the strength of this advance.
    float C(int first) const;
    void Gusts(double time, double dt);
    void Rest();
    void FillOutput(float effective);

    Parameters m_Parameters;
    float m_Strength = 0.0f;
    Vector3f m_Direction{1.0f, 0.0f, 0.0f};
    double m_LastTime = -1.0;
    bool m_Gusting = false;
    float m_Gust = 0.0f;
    double m_GustTarget = 0.0;
    double m_GustStart = 0.0;
    double m_GustStartValue = 0.0;
    double m_GustRiseEnd = 0.0;
    double m_GustHoldEnd = 0.0;
    double m_GustFallEnd = 0.0;
    float m_StrengthTarget = 0.0f;
    double m_StrengthStart = 0.0;
    double m_StrengthEnd = 0.0;
    float m_StrengthFrom = 0.0f;
    Vector3f m_DirectionTarget{1.0f, 0.0f, 0.0f};
    Vector3f m_DirectionMiddle{1.0f, 0.0f, 0.0f};
    Vector3f m_DirectionFrom{1.0f, 0.0f, 0.0f};
    double m_DirectionStart = 0.0;
    double m_DirectionEnd = 0.0;
    float m_SwayX = 0.0f;
    float m_SwayY = 0.0f;
    std::array<float, kOscillatorCount> m_OscillatorIncrement{};
    std::array<float, kOscillatorCount> m_OscillatorTime{};
    // The curve sample points and blend of this advance's effective strength.
    int m_CurveLow = 0;
    int m_CurveHigh = 0;
    float m_CurveFraction = 0.0f;
    std::array<Vector4f, kOutputCount> m_Output{};
};
