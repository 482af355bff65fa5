#pragma once
// Per-object reflection probe sampling: of the probes culling found near a renderer, the two
// that matter most, the blend factor between them and the two samples its shader constants
// are filled from.
//
// Threading: pure functions over read-only inputs.

#include "Runtime/Math/AABB.h"

#include <cstdint>

// What sampling needs of one active probe.
struct ReflectionProbeRecord
{
    AABB box;
    int32_t importance = 0;
    bool boxProjection = false;
    // How far past its box the probe still blends in (the deferred reflections draw its box
    // grown by it).
    float blendDistance = 0.0f;
    // Cubemap and decoding values, copied into the sample unchanged (groups of 1, 4, 2, 1).
    float samplingValues[8] = {};
};

struct ReflectionProbeSample
{
    Vector3f boxCentre;
    Vector3f boxExtents;
    float samplingValues[8];
    float boxProjection; // 1 or 0
};

struct ReflectionProbeSamples
{
    ReflectionProbeSample samples[2];
    float blendFactor;
};
static_assert(sizeof(ReflectionProbeSamples) == 31 * sizeof(float), "two samples of 15 floats and a factor");

enum ReflectionProbeUsage : int
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    kReflectionProbesBlendAndSkybox = 2,
    kReflectionProbesSimple = 3,
};

struct ProbeSampleRenderer
{
    AABB bounds;
    int usage = kReflectionProbesBlend;
    int32_t overrideProbe = -1; // anchor-override probe index, -1 none
    int32_t overrideImportance = 0;
};

// The volume of the boxes' intersection, at least 1e-5; -1 when they do not intersect.
float CalculateProbeOverlapWeight(const AABB& rendererBounds, const AABB& probeBox);
float CalculateProbeBlendFactor(int importance0, const AABB& box0, int importance1, const AABB& box1,
                                const AABB& rendererBounds, int usage, float weight0, float weight1);
// candidates: indices into probes (count of them); defaults: what a renderer gets with no
// probe (the skybox).
void SampleReflectionProbes(const ReflectionProbeSamples& defaults, const ReflectionProbeRecord* probes,
                            const ProbeSampleRenderer& renderer, const int32_t* candidates, int count,
                            ReflectionProbeSamples& out);
