#pragma once
// ForceModule (force over lifetime): every step adds force × step to each particle's
// velocity, the force from "x", "y", "z" over the normalised age, in the system's local
// space or the world's ("inWorldSpace"). The random modes take each particle's own fixed
// values, or with "randomizePerFrame" fresh values every step from the module's generator.
// Each axis is evaluated in its own mode.
//
// Stored as "ForceModule": "enabled", "x", "y", "z", "inWorldSpace", "randomizePerFrame".
//
// Threading: Update and ApplyProcedural run in the system's update job (Update steps the
// module's generator); ResetRandom on the main thread after the system's jobs are synced.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"

class Matrix4x4f;
class MinMaxAABB;
class ParticleSystemParticles;
struct ParticleModuleSpace;

class ForceModule : public ParticleSystemModule
{
  public:
    explicit ForceModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;
    void ResetRandom(uint32_t seed) { m_Random.InitState(seed); }
    const RandomX4& GetRandom() const { return m_Random; }

    static const char* GetTypeString() { return "ForceModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update(const ParticleModuleSpace& space, ParticleSystemParticles& particles, size_t first, size_t end,
                float dt);
    // The closed form of the steps over each particle's age in [first, end), with each
    // particle's own random values whatever "randomizePerFrame" says: velocity += start
    // lifetime × the force's integral from birth, position += its square × the double
    // integral.
    void ApplyProcedural(const ParticleModuleSpace& space, ParticleSystemParticles& particles, size_t first,
                         size_t end) const;
    // The box the force moves a particle by within a life of up to `lifetime` seconds, in
    // the system's local space (worldToLocal's rotation and scale turn a box of
    // "inWorldSpace" into it).
    void GetBoundsExpansion(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float lifetime) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

  private:
    RandomX4 m_Random;
};
