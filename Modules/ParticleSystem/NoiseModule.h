#pragma once
// NoiseModule: moves particles through a smooth, time-varying field, the curl of three
// gradient-noise potentials sampled around each particle (so with equal strengths on all
// axes the field has no divergence). The field is chosen by "frequency", the fractal
// "octaves" with their "octaveMultiplier" and "octaveScale", the noise dimension
// "quality" (0, 1, 2 for one, two, three dimensions) and "scrollSpeed"; "strength" (per
// axis with "separateAxes") scales it, divided by the frequency with "damping"; with
// "remapEnabled" each curl component goes through a remapping curve; "positionAmount",
// "rotationAmount" and "sizeAmount" say how much of it reaches the particle's animated
// velocity, rotation and size.
//
// Stored as "NoiseModule": "enabled", "strength", "strengthY", "strengthZ",
// "separateAxes", "frequency", "damping", "octaves", "octaveMultiplier", "octaveScale",
// "quality", "scrollSpeed", "remap", "remapY", "remapZ", "remapEnabled",
// "positionAmount", "rotationAmount", "sizeAmount". Every pass clamps afterwards, so a
// stream write stores the value held before the clamp.
//
// Threading: Update runs on the thread of the system's update (its job or the main
// thread); it advances the scroll offset, then cuts the range into jobs of about 500
// particles and waits for them. Settings are read-only while the jobs run, and the jobs
// evaluate curves with caches of their own. ResetScrollOffset and the transfer run where
// the system is loaded or reseeded, never during its update.

#include "Modules/ParticleSystem/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
class NoiseModule;

// The four-wide value every noise step works on: one element per particle of a group.
struct NoiseFloat4
{
    float v[4];
};

// The work record of one noise job.
struct alignas(16) NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    uint64_t first;
    uint64_t end;
    // r1, r2, r3 in [0, 1] and 0: the system's offsets of the three potentials.
    float axisOffsets[4];
    // Element k for the k-th particle of each group of four.
    float deltaTime[4];
};

// How a range of n particles is cut into noise jobs: one per started block of 500, each
// of `step` particles (a multiple of four), the last one shorter.
struct NoiseJobSplit
{
    int32_t jobCount;
    int32_t step;
};
NoiseJobSplit ComputeNoiseJobSplit(int32_t n);
// The 512 entries of the noise lattice's permutation (the 256 of improved gradient noise,
// twice).
const int32_t* GetNoisePermutationTable();

class NoiseModule : public ParticleSystemModule
{
  public:
    explicit NoiseModule(MemLabelId label = kMemParticles);
    void ResetToDefaults() override;

    static const char* GetTypeString() { return "NoiseModule"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Applies the noise to [first, end). With advanceScroll (the regular step) the field
    // first scrolls by deltaTime[0] times the scroll speed at time / the cycle's length.
    void Update(const ParticleSystemReadOnlyState& readOnly, ParticleSystemParticles& particles, size_t first,
                size_t end, const float* deltaTime, bool advanceScroll, float time);
    // Scales the sizes of [first, end) by the noise impulse the kernels wrote this step:
    // the current sizes when sizeAlreadyComputed, else the start sizes.
    void MultiplySize(ParticleSystemParticles& particles, bool sizeAlreadyComputed, size_t first, size_t end) const;
    void ResetScrollOffset() { scrollOffset = 0.0f; }
    // The particle arrays the kernels write besides velocity and rotation: the noise
    // impulse, which the size pass reads. Only a growing share asks for it: a negative one
    // changes sizes only where the renderer's streams switched the impulse on anyway.
    bool NeedsNoiseImpulse() const { return sizeAmount.GetScalar() > 0.0f; }

    // The derivatives of the noise at four points with respect to the first and second
    // coordinate, times f and the dimension's factor (2, sqrt 2, 1). Only the first D
    // coordinate vectors are read; the one-dimensional second result is 0.
    static void NoiseDerivatives1D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                      NoiseFloat4& db);
    static void NoiseDerivatives2D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                      NoiseFloat4& db);
    static void NoiseDerivatives3D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                      NoiseFloat4& db);
    // The weighted average over `octaves` of the derivatives, each octave's frequency
    // `octaveScale` times the last and its weight `octaveMultiplier` times the last.
    template <int Dimensions>
    static void FractalNoiseDerivatives(const NoiseFloat4* coords, const NoiseFloat4& f, int32_t octaves,
                                        const NoiseFloat4& octaveScale, const NoiseFloat4& octaveMultiplier,
                                        NoiseFloat4& da, NoiseFloat4& db);
    // One job over its record's range, four particles at a time.
    template <int Dimensions, bool Fractal, bool SeparateAxes> static void NoiseJob(void* data);

    MinMaxCurve strength, strengthY, strengthZ;
    bool separateAxes = false;
    float frequency = 0.5f;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount, rotationAmount, sizeAmount;
    // Run time only: how far the field has scrolled.
    float scrollOffset = 0.0f;

  private:
    template <int Dimensions, bool Fractal, bool SeparateAxes>
    void RunNoiseJobs(ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& readOnly, size_t first,
                      size_t end, const float* deltaTime) const;
};
