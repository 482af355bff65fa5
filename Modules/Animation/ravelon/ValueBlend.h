#pragma once
// Blending of value arrays: a mixer adds its inputs with their weights and fills what they
// did not cover from defaults; a layer is laid over the layers below (override or
// additive); an additive clip subtracts a reference pose and adds the difference of two
// poses. Each operation works on every kind, on the floats alone, or on the three
// elements of one transform (position, rotation and scale indices; -1 skips one).
//
// Output mask flags say which output values were written in this evaluation; input and
// layer mask flags say which values the source defines. Booleans are never blended.
// Quaternion sums are flipped into the accumulator's hemisphere before adding and
// normalised at the end; a sum too short to carry a direction becomes the identity.
// Loops run over the smallest of the counts involved.
//
// Pure; run inside evaluation jobs on any thread; they never allocate.

#include "Modules/Animation/ravelon/ValueArray.h"

namespace ravelon
{
    // out += w * in where the input mask is set; an output value not yet written starts at
    // zero (weight 0; integers -1). Integers take the heaviest input (the first on a tie).
    void ValueArrayWeightedAdd(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                               ValueArrayMask& outputMask, ValueArrayWeight& outputWeights, float weight);
    void ValueArrayWeightedAddFloats(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                                     ValueArrayMask& outputMask, ValueArrayWeight& outputWeights, float weight);
    void TransformWeightedAdd(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& input,
                              const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask,
                              ValueArrayWeight& outputWeights, float weight);

    // Written values get (1 - weight) of the default (defaults may be null); then every
    // written quaternion is normalised. The float form does nothing without defaults.
    void ValueArrayBlendDefaults(const ValueArray* defaults, const ValueArrayMask& outputMask,
                                 const ValueArrayWeight& outputWeights, ValueArray& output);
    void ValueArrayBlendDefaultsFloats(const ValueArray* defaults, const ValueArrayMask& outputMask,
                                       const ValueArrayWeight& outputWeights, ValueArray& output);
    void TransformBlendDefaults(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                const ValueArray* defaults, const ValueArrayMask& outputMask,
                                const ValueArrayWeight& outputWeights, ValueArray& output);

    // One layer over the output (base = the output where written, else the default).
    void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                              bool additive, ValueArray& output, ValueArrayMask& outputMask, float layerWeight);
    void ValueArrayBlendLayerFloats(const ValueArray& defaults, const ValueArray& layer,
                                    const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                                    ValueArrayMask& outputMask, float layerWeight);
    void TransformBlendLayer(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                             const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                             bool additive, ValueArray& output, float layerWeight, ValueArrayMask& outputMask);

    // values -= reference where the mask is set (rotations: conj(ref) * v, normalised).
    void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    void TransformSubtractXform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& x,
                                ValueArray& values);

    // out += w * (a - b) where the mask is set (rotations: out * scaled(conj(b) * a)).
    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
                                 ValueArray& output, float weight);
    void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
                                       ValueArray& output, float weight);
    void TransformAddDifference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& a,
                                const xform& b, ValueArray& output, float weight);
} // namespace ravelon
