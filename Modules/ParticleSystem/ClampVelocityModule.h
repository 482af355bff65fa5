#pragma once
// ClampVelocityModule (limit velocity over lifetime): each step pulls a particle's speed
// above its limit back by the fraction "dampen" per thirtieth of a second (the total speed,
// or each axis on its own with "separateAxis", in local or world space), then slows it by
// "drag", optionally times its cross-section and its squared speed. The result goes to the
// velocity; the animated velocity is left as it is.
//
// Stored as "ClampVelocityModule": "enabled", "x", "y", "z", "magnitude" (limits kept
// >= 0), "separateAxis", "inWorldSpace", "multiplyDragByParticleSize",
// "multiplyDragByParticleVelocity", "dampen" (kept in [0, 1]), "drag" (kept in
// [0, 100000]).
//
// Threading: Update runs in the system's update job.

#include "Modules/ParticleSystem/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleModuleSpace;

class ClampVelocityModule : public ParticleSystemModule
{
  public:
    explicit ClampVelocityModule(MemLabelId label = kMemParticles);
    // The limits keep their values; the rest goes back to its defaults.
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Drag that depends on the particles' size needs their sizes every step.
    bool NeedsPerStepSizes() const { return drag.GetScalar() != 0.0f && multiplyDragByParticleSize; }
    void Update(const ParticleModuleSpace& space, ParticleSystemParticles& particles, size_t first, size_t end,
                float dt) const;

    MinMaxCurve x, y, z, magnitude;
    bool separateAxis = false;
    bool inWorldSpace = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    float dampen = 0.0f;
    MinMaxCurve drag;
};
