#pragma once
// SizeModule (size over lifetime) and SizeBySpeedModule: each writes a particle's current
// size as a size times a factor that a curve gives at the particle's normalised age, or at
// its speed mapped to [0, 1] through "range". With 3D sizes each axis has its own curve when
// "separateAxes" is set; factors below 0 count as 0. With both enabled the speed factor
// multiplies what the lifetime module wrote.
//
// Stored as "SizeModule" ("enabled", "curve", "y", "z", "separateAxes") and
// "SizeBySpeedModule" (the same curves, then "range", each component kept >= 0, then
// "separateAxes").
//
// Threading: Update runs in the system's update job.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;

constexpr uint32_t kSizeModuleRandomOffset = 0x8D2C8431u;
constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;

class SizeModule : public ParticleSystemModule
{
  public:
    explicit SizeModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "SizeModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Current size of [first, end) = start size × max(0, factor at the age).
    void Update(ParticleSystemParticles& particles, size_t first, size_t end) const;
    // One particle: the factor at (start - remaining) / start (0 for a start lifetime of 0).
    void MultiplySize(uint32_t seed, float remainingLifetime, float startLifetime, Vector3f& size) const;

    MinMaxCurve curve, y, z;
    bool separateAxes = false;
};

class SizeBySpeedModule : public ParticleSystemModule
{
  public:
    explicit SizeBySpeedModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Current size of [first, end) = source × max(0, factor at the mapped speed); the source
    // is the current size when sizeWritten, else the start size.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeWritten) const;
    // One particle of velocity (velocity + animated velocity), exact length.
    void MultiplySize(uint32_t seed, const Vector3f& velocity, Vector3f& size) const;

    MinMaxCurve curve, y, z;
    Vector2f range{0.0f, 1.0f};
    bool separateAxes = false;
};
