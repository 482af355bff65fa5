#pragma once
// Blend shapes applied on the processor: which frames of a mesh's blend-shape channels
// contribute at the given channel weights and how much, and the addition of their deltas,
// either to four sampled vertices (surface sampling, held component-wise) or to a whole
// vertex array (the skinned mesh renderer's deformation).
//
// Weights are clamped below by `lower`; a one-frame channel scales by weight / full weight
// clamped to [lower, upper]; between two frames the weight splits linearly, and past the
// last frame the last segment extrapolates with the upper frame capped by `upper`.
// Pure functions over data the caller keeps alive; any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct BlendShapeData;
struct SkinMeshInfo;
struct Vector3f;
struct Vector4f;

struct BlendShapeFrameWeight
{
    uint32_t frame;
    float weight;
};

// Four vertices component-wise: vertex i is (x[i], y[i], z[i]).
struct FourVertices
{
    float x[4];
    float y[4];
    float z[4];
};

// Appends the contributing (frame, weight) pairs of the first `weightCount` channels.
void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data,
                                   int weightCount, const float* weights, float lower, float upper);

// Adds weight x the frame's deltas to the four vertices it moves (normals only when both the
// skin info's and the frame's normal flags are set; tangents never).
void ApplyBlendShapeFrameToFourVertices(uint32_t frame, const BlendShapeData& data, const SkinMeshInfo& info,
                                        const uint32_t vertexIndices[4], FourVertices& positions, FourVertices& normals,
                                        float weight);

// Every contributing frame of the skin info's weights and limits, in order.
void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const uint32_t vertexIndices[4], FourVertices& positions,
                                    FourVertices& normals);

// The same over a whole vertex array of `vertexCount` entries; normals and tangents may be
// null. Records naming a vertex past the count are ignored.
void ApplyBlendShapesToVertices(const BlendShapeData& data, int weightCount, const float* weights, float lower,
                                float upper, uint32_t vertexCount, Vector3f* positions, Vector3f* normals,
                                Vector4f* tangents);
