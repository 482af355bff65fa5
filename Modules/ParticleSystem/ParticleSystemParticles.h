#pragma once
// The particle buffer: a structure of arrays that always share one size (the particle
// count). Optional arrays exist only while their flag is set. Every particle loop works
// on four particles at once, so arrays keep capacity for whole groups of four and slots
// between the count and the next multiple of four are scratch.
//
// Threading: changed only by the owner of the system's update (its job while it runs,
// otherwise the main thread).

#include "Modules/ParticleSystem/ParticleTrails.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ParticleSystemParticles
{
  public:
    explicit ParticleSystemParticles(MemLabelId label = kMemParticles);

    size_t array_size() const { return positionX.size(); }
    size_t array_capacity() const { return positionX.capacity(); }

    // Capacity of every present array to at least n (exactly n when raised).
    void Reserve(size_t n);
    // Size of every present array to n; custom data of new particles is 0.
    void Resize(size_t n);
    // One particle's element of every present array.
    void CopyParticle(size_t destination, size_t source);
    void Clear() { Resize(0); }

    // What one particle takes with every optional array present (trail rings apart, which
    // follow their own length): the figure a system's maximum is held to.
    static size_t MostBytesPerParticle();

    // Optional-array switches: each fills the arrays for the existing particles.
    void SetUsesAxisOfRotation();
    void SetUsesAngularVelocity();
    void SetUses3DRotation();
    void SetUses3DSize();
    void SetUsesCurrentSize();
    void SetUsesEmitterVelocityAtBirth();
    void SetUsesSpeedModifier();
    void SetUsesCustomData(int stream);
    void SetUsesMeshIndex();
    // Trail history rings that follow the arrays' capacity; a particle's ring moves with it.
    void SetUsesTrails();
    // One byte per particle: it carries a particle light (0 for the existing particles).
    void SetUsesLightBits();
    // The noise module's per-particle vectors: the sum of its kicks over the particle's life
    // and the last step's kick (which the size pass reads); both 0 for new particles.
    void SetUsesNoiseSum();
    void SetUsesNoiseImpulse();
    // One byte per particle: inside a trigger collider at the last test (0 for new
    // particles). Turning it off discards the bytes.
    void SetTriggerBits(bool on);
    // Per-particle emission remainders of the first n (at most 2) birth sub-emitters; new
    // particles start at 0. Never lowered.
    void SetAccumulatorCount(int n);
    // One key per particle naming the parent particle that emitted it (0 for the system's
    // own emission and for the existing particles); ribbons split where it changes.
    void SetUsesRibbonGroup();

    bool usesAxisOfRotation = false, usesAngularVelocity = false, usesCurrentSize = false, uses3DRotation = false,
         uses3DSize = false, usesEmitterVelocityAtBirth = false, usesSpeedModifier = false, usesCustomData1 = false,
         usesCustomData2 = false, usesMeshIndex = false, usesTrails = false, usesLightBits = false,
         usesNoiseSum = false, usesNoiseImpulse = false, usesInsideTriggerBits = false, usesRibbonGroup = false;
    int emitAccumulatorCount = 0;
    // The heap refused this buffer's growth once; it is reported only the first time.
    bool allocationRefused = false;
    // Every animated velocity of the particles is 0. A step clears the animated velocities
    // before the modules add theirs; most systems have no module that adds any, and the
    // clearing was a tenth of their step. Whatever writes an animated velocity, or adds
    // particles, drops this.
    bool animatedVelocityCleared = false;

    dynamic_array<float> positionX, positionY, positionZ;
    dynamic_array<float> velocityX, velocityY, velocityZ;
    dynamic_array<float> animatedVelocityX, animatedVelocityY, animatedVelocityZ;
    // x, y, z: the emitter's velocity when the particle was born, for an inheritance curve.
    dynamic_array<float> emitterVelocityAtBirth[3];
    dynamic_array<float> axisOfRotationX, axisOfRotationY, axisOfRotationZ;
    dynamic_array<float> rotationX, rotationY, rotationZ;
    dynamic_array<float> angularVelocityX, angularVelocityY, angularVelocityZ;
    dynamic_array<float> startSizeX, startSizeY, startSizeZ;
    dynamic_array<float> sizeX, sizeY, sizeZ;
    dynamic_array<uint32_t> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<uint32_t> ribbonGroup;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> speedModifier;
    dynamic_array<float> customData1[4], customData2[4];
    dynamic_array<int32_t> meshIndex;
    dynamic_array<uint8_t> lightBits;
    dynamic_array<uint8_t> insideTriggerBits;
    // x, y, z.
    dynamic_array<float> noiseSum[3], noiseImpulse[3];
    dynamic_array<float> emitAccumulator[2];
    ParticleTrails trails;

  private:
    // Visits the arrays that are present, or every array.
    template <class F> void ForEachArray(F&& f, bool everyArray);
    template <class F> void ForEachPresentArray(F&& f) { ForEachArray(f, false); }
};

// Rounds up to the next multiple of four.
inline size_t ParticleGroupEnd(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Places n new particles after count, at the next multiple of four, within maxParticles
// unless a ring buffer trims later. n is lowered to what fits; oldCount gets the count.
// Returns the index of the first new particle. When the heap cannot give the arrays room
// for them, n becomes 0 and the buffer is left as it was, with one error the first time.
size_t AllocateNewParticles(ParticleSystemParticles& particles, size_t& n, size_t& oldCount, size_t maxParticles,
                            bool ringBuffer);
// Closes the gap left between oldCount and first.
void CompactNewParticles(ParticleSystemParticles& particles, size_t first, size_t oldCount, size_t n);
