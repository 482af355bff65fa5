#pragma once
// CustomDataModule: fills the particles' two custom-data streams (four floats each) that
// custom vertex streams hand to shaders: per stream either up to four component curves over
// the normalised age, or a colour from a MinMaxGradient (red, green, blue, alpha as floats,
// neither clamped nor packed).
//
// Stored as "CustomDataModule": "enabled", then per stream s = 0, 1: "mode<s>" (kept within
// 0..2), "vectorComponentCount<s>" (kept within 1..4), "color<s>", "vector<s>_0" ..
// "vector<s>_3".
//
// Threading: Update runs in the system's update job.

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"

class ParticleSystemParticles;

enum class CustomDataMode : int32_t
{
    Off = 0,
    Vector = 1,
    Color = 2
};

class CustomDataModule : public ParticleSystemModule
{
  public:
    explicit CustomDataModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "CustomDataModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The vector streams of [first, end); the colour streams of every particle.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end) const;

    CustomDataMode mode[2] = {CustomDataMode::Off, CustomDataMode::Off};
    int32_t vectorComponentCount[2] = {4, 4};
    MinMaxCurve vectors[2][4];
    MinMaxGradient colors[2];
};
