#pragma once
// ColorModule (colour over lifetime) and ColorBySpeedModule: each multiplies the colour a
// particle is drawn with by the colour its MinMaxGradient gives at the particle's
// normalised age, or at its speed mapped to [0, 1] through "range". Neither changes the
// stored particle colour: the renderer's colour pass applies them to the drawn colours.
//
// Stored as the particle system's fields "ColorModule" ("enabled", "gradient") and
// "ColorBySpeedModule" ("enabled", "gradient", "range", each component kept >= 0).
//
// Threading: Update runs in the colour pass (main thread or a job); settings change only
// after the system's jobs are synced.

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;

// The random offsets of the colour modules' per-particle values.
constexpr uint32_t kColorModuleRandomOffset = 0x591BC05Cu;
constexpr uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;

class ColorModule : public ParticleSystemModule
{
  public:
    explicit ColorModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ColorModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // colors[i] (the drawn colour of particle i, i < count) times the gradient at its age.
    void Update(const ParticleSystemParticles& particles, size_t count, uint32_t* colors) const;
    // One particle: t = (start - remaining) / start (0 for a start lifetime of 0), the colour
    // multiplied per channel as (c * (g + 1)) >> 8. Returns the gradient colour g.
    uint32_t MultiplyParticleColor(uint32_t seed, float remainingLifetime, float startLifetime, uint32_t& color) const;

    MinMaxGradient gradient;

  private:
    // The kernels of Update by mode, over normalised ages t: the max gradient's table; the two
    // tables ([0] max, [1] min) mixed per particle; the modes without tables.
    void UpdateGradient(const OptimizedGradient& table, const float* t, size_t count, uint32_t* colors) const;
    void UpdateTwoGradients(const OptimizedGradient tables[2], const float* t, const uint32_t* seeds, size_t count,
                            uint32_t* colors) const;
    void UpdateGeneric(const float* t, const uint32_t* seeds, size_t count, uint32_t* colors) const;
};

class ColorBySpeedModule : public ParticleSystemModule
{
  public:
    explicit ColorBySpeedModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update(const ParticleSystemParticles& particles, size_t count, uint32_t* colors) const;
    // One particle of velocity (velocity + animated velocity): the exact length, the
    // single-particle multiplication. Returns the gradient colour.
    uint32_t MultiplyParticleColor(uint32_t seed, const Vector3f& velocity, uint32_t& color) const;

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};

  private:
    // The kernels of Update by mode, over mapped speeds t (as ColorModule's).
    void UpdateOneGradient(const OptimizedGradient& table, const float* t, size_t count, uint32_t* colors) const;
    void UpdateTwoGradients(const OptimizedGradient tables[2], const float* t, const uint32_t* seeds, size_t count,
                            uint32_t* colors) const;
    void MultiplyColorBySpeedGeneric(const float* t, const uint32_t* seeds, size_t count, uint32_t* colors) const;
};
