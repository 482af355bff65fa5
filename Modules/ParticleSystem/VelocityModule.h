#pragma once
// VelocityModule (velocity over lifetime): every step it adds to each particle's animated
// velocity a linear velocity from "x", "y", "z" over the normalised age (in the system's
// local space, or the world's with "inWorldSpace"), and an orbital motion about the
// system's origin shifted by "orbitalOffset*": turns of "orbital*" radians per second about
// the local axes and a push of "radial" units per second away from the centre. With a
// "speedModifier" other than 1 the system keeps a per-particle speed factor that scales the
// whole movement of a particle.
//
// "x", "y" and "z" must share one mode: otherwise the module applies nothing and says so
// on every call. The orbital speeds and the orbit offsets each take the path of their first
// curve (a constant "orbitalX" reads all three speeds as constants), except where a member
// lacks the forms that path reads; "radial" takes its own.
//
// Stored as "VelocityModule": "enabled", the eleven curves in the order of the fields
// below, "inWorldSpace".
//
// Threading: Update and UpdateProcedural run in the system's update job and write only the
// particles they are given.

#include "Modules/ParticleSystem/ParticleSystemModule.h"

class Matrix4x4f;
class MinMaxAABB;
class ParticleSystemParticles;
struct ParticleModuleSpace;

class VelocityModule : public ParticleSystemModule
{
  public:
    explicit VelocityModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "VelocityModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The speed factor differs from its default: the system keeps per-particle factors.
    bool UsesSpeedModifier() const;
    // [first, end) over a step of dt seconds.
    void Update(const ParticleModuleSpace& space, ParticleSystemParticles& particles, size_t first, size_t end,
                float dt) const;
    // The closed form of the linear velocity's steps over each particle's age in [first,
    // end): position += the velocity's integral from birth, animated velocity += the
    // velocity at the age. Neither the speed factor nor the orbital motion takes part.
    void UpdateProcedural(const ParticleModuleSpace& space, ParticleSystemParticles& particles, size_t first,
                          size_t end) const;
    // The box the linear velocity moves a particle by within a life of up to `lifetime`
    // seconds, in the system's local space (worldToLocal's rotation and scale turn a box of
    // "inWorldSpace" into it).
    void CalculateDisplacementBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float lifetime) const;

    MinMaxCurve x, y, z;
    MinMaxCurve orbitalX, orbitalY, orbitalZ;
    MinMaxCurve orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ;
    MinMaxCurve radial;
    MinMaxCurve speedModifier;
    bool inWorldSpace = false;

  private:
    // x, y and z share one mode; otherwise logs the refusal and gives false.
    bool LinearModesAgree() const;
};
