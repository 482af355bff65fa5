#pragma once
// RotationModule (rotation over lifetime) and RotationBySpeedModule: each adds to a
// particle's angular velocity (radians per second) the value a curve gives at the
// particle's normalised age, or at its speed mapped to [0, 1] through "range". Without
// "separateAxes" only z turns; with it x, y and z each follow their own curve. A particle
// spins with the curve's sign when its direction value is above the initial module's
// "randomizeRotationDirection", against it otherwise, in both modules alike.
//
// Stored as "RotationModule" ("enabled", "x", "y", "curve", "separateAxes") and
// "RotationBySpeedModule" (the same, then "range", each component kept >= 0).
//
// Threading: Update and ApplyProcedural run in the system's update job.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"

class ParticleSystemParticles;

constexpr uint32_t kRotationModuleRandomOffset = 0x6AED452Eu;
constexpr uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;
constexpr uint32_t kRotationSignRandomOffset = 0xFF2BB1A4u;

class RotationModule : public ParticleSystemModule
{
  public:
    explicit RotationModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "RotationModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Angular velocity of [first, end) += sign × curve at the age; nothing without the
    // rotational-speed arrays.
    void Update(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;
    // The closed form of the steps over each particle's age in [first, end): rotation +=
    // sign × start lifetime × the curve's integral to the age; the angular velocity is left
    // alone. Nothing without the rotational-speed arrays.
    void ApplyProcedural(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;

    MinMaxCurve x, y, curve;
    bool separateAxes = false;
};

class RotationBySpeedModule : public ParticleSystemModule
{
  public:
    explicit RotationBySpeedModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const;

    MinMaxCurve x, y, curve;
    bool separateAxes = false;
    Vector2f range{0.0f, 1.0f};
};
