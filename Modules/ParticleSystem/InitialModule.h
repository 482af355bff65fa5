#pragma once
// The start values every new particle receives: lifetime, speed, colour, size (uniform or
// per axis), rotation (about Z or three axes), the gravity modifier, the chance of a
// reversed rotation and the particle capacity. Always enabled.
//
// Stored as "InitialModule" version 3: "enabled", "startLifetime", "startSpeed",
// "startColor", "startSize", "startSizeY", "startSizeZ", "startRotationX",
// "startRotationY", "startRotation", "randomizeRotationDirection", "maxNumParticles",
// "size3D", "rotation3D", align, "gravityModifier"; each clamped right after its transfer.
// Data of version 2 or older stored the gravity modifier as a float; version 1 also had
// "inheritVelocity", kept for the system to turn into its inherit-velocity module.

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"

class InitialModule : public ParticleSystemModule
{
  public:
    explicit InitialModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The four generators seeded with seed, seed + 367, seed + 734 and seed + 1101.
    void ResetRandom(uint32_t seed) { random.InitState(seed); }

    MinMaxCurve startLifetime, startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize, startSizeY, startSizeZ;
    MinMaxCurve startRotationX, startRotationY, startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    // Read from first-version data only.
    float inheritVelocity = 0.0f;
    RandomX4 random;
};
