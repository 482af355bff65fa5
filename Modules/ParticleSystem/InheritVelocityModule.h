#pragma once
// InheritVelocityModule: particles of a system simulating in the world take on the
// emitter's velocity times "m_Curve": the velocity the emitter had at their birth
// (BirthVelocity), or its velocity now at every step (CurrentVelocity). At birth a constant
// multiplier goes into the particle's velocity once; a curve is applied every step to the
// emitter velocity recorded at birth, through the animated velocity.
//
// Stored as "InheritVelocityModule": "enabled", "m_Mode" (kept 0 or 1), "m_Curve" (scalars
// kept within [-100000, 100000]).
//
// Threading: Update and ApplyAtBirth run in the system's update job.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;

enum class InheritVelocityMode : int32_t
{
    BirthVelocity = 0,
    CurrentVelocity = 1
};

class InheritVelocityModule : public ParticleSystemModule
{
  public:
    explicit InheritVelocityModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The particles keep the emitter velocity of their birth (a birth mode with a curve).
    bool RecordsBirthVelocity() const;
    // New particles [first, end) born with the emitter velocity (simulation space).
    void ApplyAtBirth(ParticleSystemParticles& particles, size_t first, size_t end,
                      const Vector3f& emitterVelocity) const;
    // [first, end) of a world-simulating system whose emitter moves at emitterVelocity.
    void Update(bool worldSimulation, const Vector3f& emitterVelocity, ParticleSystemParticles& particles, size_t first,
                size_t end) const;

    InheritVelocityMode mode = InheritVelocityMode::BirthVelocity;
    MinMaxCurve curve;
};
