/*
 * Blends arrays of positions, rotations, scales, floats and integers element by element, with a
 * mask saying which elements take part or have been written. Mixing is two-phase: the WeightedAdd
 * functions sum weighted inputs and record weights, then the BlendDefaults functions top up what
 * falls short of full weight and normalise rotations. BlendLayer instead stacks one layer at a
 * time over the output so far, or over the defaults where nothing is written yet.
 * SubtractReference turns values into the deltas that additive layering expects, and AddDifference
 * applies a weighted change between two poses. The Floats variants handle just the floats, and the
 * Transform variants just the one position, rotation and scale picked by index.
 */
#include "Modules/Animation/ravelon/ValueBlend.h"

#include <algorithm>

namespace ravelon
{
    namespace
    {
        uint32_t Min3(uint32_t a, uint32_t b, uint32_t c)
        {
            return std::min(a, std::min(b, c));
        }

        // A quaternion and its negation are the same rotation, so the value is flipped when it
        // lies on the opposite side from the accumulator. Without this, adding q and -q at 0.5
        // each would cancel to zero instead of giving q. A dot of exactly zero, as with a freshly
        // zeroed accumulator, leaves the value unflipped.
        float4 HemisphereSign(const float4& accumulator, const float4& value)
        {
            return Dot4(accumulator, value) < 0.0f ? -value : value;
        }

        // The rotation scaled towards the identity by scaling its vector part.
        float4 ScaleRotation(const float4& q, float w)
        {
            // Only the vector part is scaled, so the angle does not follow w linearly. A 90 degree
            // turn about z, (0, 0, 0.7071, 0.7071), at w 0.5 becomes (0, 0, 0.3536, 0.7071) before
            // normalising, which is about 53 degrees rather than 45. The ends are exact: w 1 keeps
            // the rotation and w 0 removes the vector part.
            return NormalizeOrIdentity(float4(w * q.x, w * q.y, w * q.z, q.w));
        }

        // --- Per-element rules ---

        template <class V> void AddLinear(V& out, float& accumulated, bool& written, const V& in, float w)
        {
            // The first contribution discards whatever the value and weight slots held, so between
            // mixes only the written flag has to be cleared. If the flag stays set, new inputs
            // pile onto the previous result.
            if (!written)
            {
                accumulated = 0.0f;
                out = V{};
                written = true;
            }
            accumulated += w;
            out = out + in * w;
        }

        // Sums weighted quaternions componentwise and leaves the result unnormalised, so it is not
        // a usable rotation until DefaultQuaternion has run on it.
        void AddRotation(float4& out, float& accumulated, bool& written, const float4& in, float w)
        {
            if (!written)
            {
                accumulated = 0.0f;
                out = float4(0, 0, 0, 0);
                written = true;
            }
            accumulated += w;
            // The sign is chosen against the running sum, not against a fixed reference, so with
            // widely spread rotations the order of the inputs can change the result.
            out = out + HemisphereSign(out, in) * w;
        }

        // Integers cannot be averaged, so the input with the largest weight wins. The weight slot
        // therefore holds a maximum here, not a sum as for the other kinds.
        void AddInteger(int32_t& out, float& heaviest, bool& written, int32_t in, float w)
        {
            if (!written)
            {
                // Starting below zero lets a first input of weight 0 still supply its value.
                heaviest = -1.0f;
                out = 0;
                written = true;
            }
            // The strict comparison makes the earlier input win a tie: values 4, 7 and 9 at
            // weights 0.3, 0.5 and 0.5 give 7.
            if (w > heaviest)
            {
                heaviest = w;
                out = in;
            }
        }

        // Additive layers add the weighted delta on top of the base, with no upper limit on w.
        // Override layers move from base to layer: base 2, layer 10 and w 0.25 give 4.
        template <class V> V LayerLinear(const V& base, const V& layer, bool additive, float w)
        {
            if (additive)
                return base + layer * w;
            // At full weight or above the layer is returned as is, which avoids rounding and keeps
            // an override from overshooting past the layer's value.
            if (w < 1.0f)
                return base + (layer - base) * w;
            return layer;
        }

        float4 LayerRotation(const float4& base, const float4& layer, bool additive, float w)
        {
            // The delta is multiplied on the right, so it acts in the base's own frame. This pairs
            // with ValueArraySubtractReference, which builds conj(reference) * value: with the
            // reference as base and w 1, the product gives the value back.
            if (additive)
                return NormalizeOrIdentity(QuatMul(base, ScaleRotation(layer, w)));
            // A straight interpolation followed by normalising, taken along the shorter arc
            // because the layer is first flipped to the base's side. At w 1 or more the layer is
            // passed through without normalising.
            if (w < 1.0f)
                return NormalizeOrIdentity(base + (HemisphereSign(base, layer) - base) * w);
            return layer;
        }

        // The scalar counterpart of LayerLinear. The override is written as a sum of two products,
        // which is algebraically the same but can round differently, so exchanging the two forms
        // may change the last bits of a result.
        float LayerFloat(float base, float layer, bool additive, float w)
        {
            if (additive)
                return layer * w + base;
            if (w < 1.0f)
                return layer * w + (1.0f - w) * base;
            return layer;
        }

        float4 AddRotationDifference(const float4& out, const float4& a, const float4& b, float w)
        {
            // The rotation that leads from b to a, expressed in b's frame. Applied on the right of
            // out, it gives a again when out equals b and w is 1.
            const float4 d = QuatMul(QuatConj(b), a);
            return NormalizeOrIdentity(QuatMul(out, ScaleRotation(d, w)));
        }

        // --- Kind groups ---

        void WeightedAddFloats(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                               ValueArrayMask& outputMask, ValueArrayWeight& weights, float w)
        {
            // The five arrays may differ in length; the shortest one bounds the loop, and elements
            // past it stay untouched, flags included.
            const uint32_t n = std::min(Min3(input.m_FloatCount, inputMask.m_FloatCount, output.m_FloatCount),
                                        std::min(outputMask.m_FloatCount, weights.m_FloatCount));
            // The arrays once: a mixer adds every input's floats each frame.
            const bool* inputFlags = inputMask.m_FloatValues.Get();
            const float* inputValues = input.m_FloatValues.Get();
            float* values = output.m_FloatValues.Get();
            float* accumulated = weights.m_FloatValues.Get();
            bool* written = outputMask.m_FloatValues.Get();
            for (uint32_t i = 0; i < n; ++i)
                if (inputFlags[i])
                    AddLinear(values[i], accumulated[i], written[i], inputValues[i], w);
        }

        void AddPosition(uint32_t i, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                         ValueArrayMask& outputMask, ValueArrayWeight& weights, float w)
        {
            // The index comes from a caller that has checked it against the output at most, so it
            // is tested here against the other arrays too. The mask read must stay last in the
            // condition, because the range test before it is what keeps that read in bounds.
            if (i < std::min(Min3(input.m_PositionCount, inputMask.m_PositionCount, output.m_PositionCount),
                             std::min(outputMask.m_PositionCount, weights.m_PositionCount)) &&
                inputMask.m_PositionValues[i])
                AddLinear(output.m_PositionValues[i], weights.m_PositionValues[i], outputMask.m_PositionValues[i],
                          input.m_PositionValues[i], w);
        }
        void AddQuaternion(uint32_t i, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                           ValueArrayMask& outputMask, ValueArrayWeight& weights, float w)
        {
            if (i < std::min(Min3(input.m_QuaternionCount, inputMask.m_QuaternionCount, output.m_QuaternionCount),
                             std::min(outputMask.m_QuaternionCount, weights.m_QuaternionCount)) &&
                inputMask.m_QuaternionValues[i])
                AddRotation(output.m_QuaternionValues[i], weights.m_QuaternionValues[i],
                            outputMask.m_QuaternionValues[i], input.m_QuaternionValues[i], w);
        }
        void AddScale(uint32_t i, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                      ValueArrayMask& outputMask, ValueArrayWeight& weights, float w)
        {
            if (i < std::min(Min3(input.m_ScaleCount, inputMask.m_ScaleCount, output.m_ScaleCount),
                             std::min(outputMask.m_ScaleCount, weights.m_ScaleCount)) &&
                inputMask.m_ScaleValues[i])
                AddLinear(output.m_ScaleValues[i], weights.m_ScaleValues[i], outputMask.m_ScaleValues[i],
                          input.m_ScaleValues[i], w);
        }

        // Fills the missing share of weight with the default: a sum of 4 at accumulated 0.75 with
        // default 10 becomes 6.5. Accumulated weight of 1 or more adds nothing and is not scaled
        // back, so two inputs of 4 at 0.75 each remain 6. The recorded weight is not updated, so a
        // second pass would add the default again.
        template <class V> void DefaultLinear(V& out, float accumulated, const V& d)
        {
            if (accumulated < 1.0f)
                out = out + d * (1.0f - accumulated);
        }

        void DefaultPosition(uint32_t i, const ValueArray* defaults, const ValueArrayMask& mask,
                             const ValueArrayWeight& weights, ValueArray& output)
        {
            // An element that no input wrote is left alone and does not receive its default, so
            // readers of the output still need the mask to know whether the value means anything.
            if (i >= Min3(mask.m_PositionCount, weights.m_PositionCount, output.m_PositionCount) ||
                !mask.m_PositionValues[i])
                return;
            if (defaults != nullptr && i < defaults->m_PositionCount)
                DefaultLinear(output.m_PositionValues[i], weights.m_PositionValues[i], defaults->m_PositionValues[i]);
        }
        void DefaultScale(uint32_t i, const ValueArray* defaults, const ValueArrayMask& mask,
                          const ValueArrayWeight& weights, ValueArray& output)
        {
            if (i >= Min3(mask.m_ScaleCount, weights.m_ScaleCount, output.m_ScaleCount) || !mask.m_ScaleValues[i])
                return;
            if (defaults != nullptr && i < defaults->m_ScaleCount)
                DefaultLinear(output.m_ScaleValues[i], weights.m_ScaleValues[i], defaults->m_ScaleValues[i]);
        }
        void DefaultQuaternion(uint32_t i, const ValueArray* defaults, const ValueArrayMask& mask,
                               const ValueArrayWeight& weights, ValueArray& output)
        {
            if (i >= Min3(mask.m_QuaternionCount, weights.m_QuaternionCount, output.m_QuaternionCount) ||
                !mask.m_QuaternionValues[i])
                return;
            float4& out = output.m_QuaternionValues[i];
            const float accumulated = weights.m_QuaternionValues[i];
            // The default is flipped to the side of the sum before being added, for the same
            // reason as the inputs in AddRotation.
            if (defaults != nullptr && i < defaults->m_QuaternionCount && accumulated < 1.0f)
                out = out + HemisphereSign(out, defaults->m_QuaternionValues[i]) * (1.0f - accumulated);
            // Runs for a written element even when there is no default or the weight is already
            // full, because AddRotation leaves a raw sum. It also removes the effect of a total
            // weight above 1, which the linear kinds keep.
            out = NormalizeOrIdentity(out);
        }

        // Picks what a layer is laid over: the output if something has written it, otherwise the
        // default. The indexes into defaults and output are not checked here; LayerPosition has
        // done that before calling.
        const float3& PositionBase(uint32_t i, const ValueArray& defaults, const ValueArray& output,
                                   const ValueArrayMask& mask)
        {
            return i < mask.m_PositionCount && mask.m_PositionValues[i] ? output.m_PositionValues[i]
                                                                        : defaults.m_PositionValues[i];
        }

        void LayerPosition(uint32_t i, const ValueArray& defaults, const ValueArray& layer,
                           const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                           ValueArrayMask& outputMask, float w)
        {
            // A default is required even when the output is already written: elements beyond the
            // end of the defaults are skipped, unlike in DefaultPosition, where a missing default
            // is tolerated.
            if (i >= Min3(layer.m_PositionCount, layerMask.m_PositionCount, output.m_PositionCount) ||
                i >= std::min(defaults.m_PositionCount, outputMask.m_PositionCount) || !layerMask.m_PositionValues[i])
                return;
            // Successive layers build on each other, so their order matters. With default 2 and
            // two override layers of 10 at weight 0.5, the first gives 6 and the second starts
            // from 6 and gives 8.
            const float3 base = PositionBase(i, defaults, output, outputMask);
            output.m_PositionValues[i] = LayerLinear(base, layer.m_PositionValues[i], additive, w);
            // Set even for weight 0, where the output has just received the base value. From here
            // on the next layer starts from the output instead of the default.
            outputMask.m_PositionValues[i] = true;
        }
        void LayerScale(uint32_t i, const ValueArray& defaults, const ValueArray& layer,
                        const ValueArrayMask& layerMask, bool additive, ValueArray& output, ValueArrayMask& outputMask,
                        float w)
        {
            if (i >= Min3(layer.m_ScaleCount, layerMask.m_ScaleCount, output.m_ScaleCount) ||
                i >= std::min(defaults.m_ScaleCount, outputMask.m_ScaleCount) || !layerMask.m_ScaleValues[i])
                return;
            const float3 base = outputMask.m_ScaleValues[i] ? output.m_ScaleValues[i] : defaults.m_ScaleValues[i];
            output.m_ScaleValues[i] = LayerLinear(base, layer.m_ScaleValues[i], additive, w);
            outputMask.m_ScaleValues[i] = true;
        }
        void LayerQuaternion(uint32_t i, const ValueArray& defaults, const ValueArray& layer,
                             const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                             ValueArrayMask& outputMask, float w)
        {
            if (i >= Min3(layer.m_QuaternionCount, layerMask.m_QuaternionCount, output.m_QuaternionCount) ||
                i >= std::min(defaults.m_QuaternionCount, outputMask.m_QuaternionCount) ||
                !layerMask.m_QuaternionValues[i])
                return;
            // Taken before the output is overwritten. An unwritten output may hold leftovers of an
            // earlier evaluation, so it must not serve as the base unless its flag is set.
            const float4 base =
                outputMask.m_QuaternionValues[i] ? output.m_QuaternionValues[i] : defaults.m_QuaternionValues[i];
            output.m_QuaternionValues[i] = LayerRotation(base, layer.m_QuaternionValues[i], additive, w);
            outputMask.m_QuaternionValues[i] = true;
        }
    } // namespace

    // Adds one input to a mix; call it once per input, then ValueArrayBlendDefaults once. The
    // output flags must be clear before the first input, and nothing in this function clears them.
    // Inputs whose mask is off contribute neither value nor weight, so the total weight can differ
    // from element to element.
    void ValueArrayWeightedAdd(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                               ValueArrayMask& outputMask, ValueArrayWeight& outputWeights, float weight)
    {
        for (uint32_t i = 0; i < output.m_PositionCount; ++i)
            AddPosition(i, input, inputMask, output, outputMask, outputWeights, weight);
        for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
            AddQuaternion(i, input, inputMask, output, outputMask, outputWeights, weight);
        for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
            AddScale(i, input, inputMask, output, outputMask, outputWeights, weight);
        WeightedAddFloats(input, inputMask, output, outputMask, outputWeights, weight);
        const uint32_t n = std::min(Min3(input.m_IntCount, inputMask.m_IntCount, output.m_IntCount),
                                    std::min(outputMask.m_IntCount, outputWeights.m_IntCount));
        for (uint32_t i = 0; i < n; ++i)
            if (inputMask.m_IntValues[i])
                AddInteger(output.m_IntValues[i], outputWeights.m_IntValues[i], outputMask.m_IntValues[i],
                           input.m_IntValues[i], weight);
    }

    // Gives the same float results as ValueArrayWeightedAdd. Use one or the other for an input,
    // since running both would count its floats twice.
    void ValueArrayWeightedAddFloats(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output,
                                     ValueArrayMask& outputMask, ValueArrayWeight& outputWeights, float weight)
    {
        WeightedAddFloats(input, inputMask, output, outputMask, outputWeights, weight);
    }

    // Adds a single transform with the same rules as the array version. A negative index means
    // that part is absent and is skipped; an index past the end of an array is rejected inside the
    // helpers.
    void TransformWeightedAdd(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& input,
                              const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask,
                              ValueArrayWeight& outputWeights, float weight)
    {
        if (positionIndex >= 0)
            AddPosition(uint32_t(positionIndex), input, inputMask, output, outputMask, outputWeights, weight);
        if (rotationIndex >= 0)
            AddQuaternion(uint32_t(rotationIndex), input, inputMask, output, outputMask, outputWeights, weight);
        if (scaleIndex >= 0)
            AddScale(uint32_t(scaleIndex), input, inputMask, output, outputMask, outputWeights, weight);
    }

    // Closes a mix after the last input. It must run even without defaults, because this is where
    // rotations get normalised. Integers are left out: AddInteger stores a winning value, not a
    // partial sum that needs completing.
    void ValueArrayBlendDefaults(const ValueArray* defaults, const ValueArrayMask& outputMask,
                                 const ValueArrayWeight& outputWeights, ValueArray& output)
    {
        for (uint32_t i = 0; i < output.m_PositionCount; ++i)
            DefaultPosition(i, defaults, outputMask, outputWeights, output);
        for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
            DefaultQuaternion(i, defaults, outputMask, outputWeights, output);
        for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
            DefaultScale(i, defaults, outputMask, outputWeights, output);
        ValueArrayBlendDefaultsFloats(defaults, outputMask, outputWeights, output);
    }

    void ValueArrayBlendDefaultsFloats(const ValueArray* defaults, const ValueArrayMask& outputMask,
                                       const ValueArrayWeight& outputWeights, ValueArray& output)
    {
        // Floats need no normalising, so without defaults there is nothing left to do.
        if (defaults == nullptr)
            return;
        const uint32_t n = std::min(Min3(outputMask.m_FloatCount, outputWeights.m_FloatCount, output.m_FloatCount),
                                    defaults->m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
            if (outputMask.m_FloatValues[i])
                DefaultLinear(output.m_FloatValues[i], outputWeights.m_FloatValues[i], defaults->m_FloatValues[i]);
    }

    // Per-transform counterpart of ValueArrayBlendDefaults. Run it once per transform and mix: a
    // second run, or a later array pass over the same elements, would add the missing share of the
    // defaults twice.
    void TransformBlendDefaults(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                                const ValueArray* defaults, const ValueArrayMask& outputMask,
                                const ValueArrayWeight& outputWeights, ValueArray& output)
    {
        if (positionIndex >= 0)
            DefaultPosition(uint32_t(positionIndex), defaults, outputMask, outputWeights, output);
        if (rotationIndex >= 0)
            DefaultQuaternion(uint32_t(rotationIndex), defaults, outputMask, outputWeights, output);
        if (scaleIndex >= 0)
            DefaultScale(uint32_t(scaleIndex), defaults, outputMask, outputWeights, output);
    }

    // Lays one layer over the output; call it from the lowest layer to the highest. The loops run
    // over the layer's own counts, and the helpers drop indexes that the other arrays do not
    // reach. Elements masked out of the layer keep both their output value and their flag.
    void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                              bool additive, ValueArray& output, ValueArrayMask& outputMask, float layerWeight)
    {
        for (uint32_t i = 0; i < layer.m_PositionCount; ++i)
            LayerPosition(i, defaults, layer, layerMask, additive, output, outputMask, layerWeight);
        for (uint32_t i = 0; i < layer.m_QuaternionCount; ++i)
            LayerQuaternion(i, defaults, layer, layerMask, additive, output, outputMask, layerWeight);
        for (uint32_t i = 0; i < layer.m_ScaleCount; ++i)
            LayerScale(i, defaults, layer, layerMask, additive, output, outputMask, layerWeight);
        ValueArrayBlendLayerFloats(defaults, layer, layerMask, additive, output, outputMask, layerWeight);
        const uint32_t n = std::min(Min3(layer.m_IntCount, layerMask.m_IntCount, output.m_IntCount),
                                    std::min(defaults.m_IntCount, outputMask.m_IntCount));
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!layerMask.m_IntValues[i])
                continue;
            // An integer cannot be mixed partway, so the layer replaces it only above half weight;
            // at exactly 0.5 the base is kept. The additive flag has no influence on integers.
            if (layerWeight > 0.5f)
            {
                output.m_IntValues[i] = layer.m_IntValues[i];
                outputMask.m_IntValues[i] = true;
            }
            else
            {
                output.m_IntValues[i] = outputMask.m_IntValues[i] ? output.m_IntValues[i] : defaults.m_IntValues[i];
                outputMask.m_IntValues[i] = false;
            }
        }
    }

    void ValueArrayBlendLayerFloats(const ValueArray& defaults, const ValueArray& layer,
                                    const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                                    ValueArrayMask& outputMask, float layerWeight)
    {
        const uint32_t n = std::min(Min3(layer.m_FloatCount, layerMask.m_FloatCount, output.m_FloatCount),
                                    std::min(defaults.m_FloatCount, outputMask.m_FloatCount));
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!layerMask.m_FloatValues[i])
                continue;
            // The same choice of base as for the other kinds: an unwritten output is ignored in
            // favour of the default, and the flag set below lets the next layer continue from this
            // result.
            const float base = outputMask.m_FloatValues[i] ? output.m_FloatValues[i] : defaults.m_FloatValues[i];
            output.m_FloatValues[i] = LayerFloat(base, layer.m_FloatValues[i], additive, layerWeight);
            outputMask.m_FloatValues[i] = true;
        }
    }

    // Layers one transform by index, with a negative index skipping that part. The same helpers as
    // in ValueArrayBlendLayer are used, so masks, bases and written flags behave identically.
    void TransformBlendLayer(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                             const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                             bool additive, ValueArray& output, float layerWeight, ValueArrayMask& outputMask)
    {
        if (positionIndex >= 0)
            LayerPosition(uint32_t(positionIndex), defaults, layer, layerMask, additive, output, outputMask,
                          layerWeight);
        if (rotationIndex >= 0)
            LayerQuaternion(uint32_t(rotationIndex), defaults, layer, layerMask, additive, output, outputMask,
                            layerWeight);
        if (scaleIndex >= 0)
            LayerScale(uint32_t(scaleIndex), defaults, layer, layerMask, additive, output, outputMask, layerWeight);
    }

    // Rewrites values in place as deltas from the reference, ready for an additive layer. Scale is
    // a difference, not a ratio: 1.5 against reference 1 becomes 0.5, and adding that at weight
    // 0.5 to a base of 2 gives 2.25. Running it twice subtracts the reference twice. Integers stay
    // as they are.
    void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        for (uint32_t i = 0; i < Min3(values.m_PositionCount, mask.m_PositionCount, reference.m_PositionCount); ++i)
            if (mask.m_PositionValues[i])
                values.m_PositionValues[i] = values.m_PositionValues[i] - reference.m_PositionValues[i];
        for (uint32_t i = 0; i < Min3(values.m_QuaternionCount, mask.m_QuaternionCount, reference.m_QuaternionCount);
             ++i)
            if (mask.m_QuaternionValues[i])
                values.m_QuaternionValues[i] = NormalizeOrIdentity(
                    QuatMul(QuatConj(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
        for (uint32_t i = 0; i < Min3(values.m_ScaleCount, mask.m_ScaleCount, reference.m_ScaleCount); ++i)
            if (mask.m_ScaleValues[i])
                values.m_ScaleValues[i] = values.m_ScaleValues[i] - reference.m_ScaleValues[i];
        ValueArraySubtractReferenceFloats(reference, mask, values);
    }

    void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        for (uint32_t i = 0; i < Min3(values.m_FloatCount, mask.m_FloatCount, reference.m_FloatCount); ++i)
            if (mask.m_FloatValues[i])
                values.m_FloatValues[i] -= reference.m_FloatValues[i];
    }

    // Subtracts one given transform from the indexed elements, using the same formulas as the
    // array version. No mask is consulted, so the caller must only pass indexes whose values are
    // valid; negative or out-of-range indexes are skipped.
    void TransformSubtractXform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& x,
                                ValueArray& values)
    {
        if (positionIndex >= 0 && uint32_t(positionIndex) < values.m_PositionCount)
            values.m_PositionValues[positionIndex] = values.m_PositionValues[positionIndex] - x.t;
        if (rotationIndex >= 0 && uint32_t(rotationIndex) < values.m_QuaternionCount)
            values.m_QuaternionValues[rotationIndex] =
                NormalizeOrIdentity(QuatMul(QuatConj(x.q), values.m_QuaternionValues[rotationIndex]));
        if (scaleIndex >= 0 && uint32_t(scaleIndex) < values.m_ScaleCount)
            values.m_ScaleValues[scaleIndex] = values.m_ScaleValues[scaleIndex] - x.s;
    }

    // Adds the weighted change from b to a onto the output: a 7, b 4 and weight 0.5 turn 10 into
    // 11.5. Exchanging a and b reverses the change. The output is read as well as written, so it
    // must already hold a valid pose, and the mask only selects elements and is not updated.
    // Integers are not touched.
    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
                                 ValueArray& output, float weight)
    {
        const uint32_t np =
            std::min(Min3(output.m_PositionCount, mask.m_PositionCount, a.m_PositionCount), b.m_PositionCount);
        for (uint32_t i = 0; i < np; ++i)
            if (mask.m_PositionValues[i])
                output.m_PositionValues[i] =
                    output.m_PositionValues[i] + (a.m_PositionValues[i] - b.m_PositionValues[i]) * weight;
        const uint32_t nq =
            std::min(Min3(output.m_QuaternionCount, mask.m_QuaternionCount, a.m_QuaternionCount), b.m_QuaternionCount);
        for (uint32_t i = 0; i < nq; ++i)
            if (mask.m_QuaternionValues[i])
                output.m_QuaternionValues[i] = AddRotationDifference(
                    output.m_QuaternionValues[i], a.m_QuaternionValues[i], b.m_QuaternionValues[i], weight);
        const uint32_t ns = std::min(Min3(output.m_ScaleCount, mask.m_ScaleCount, a.m_ScaleCount), b.m_ScaleCount);
        for (uint32_t i = 0; i < ns; ++i)
            if (mask.m_ScaleValues[i])
                output.m_ScaleValues[i] = output.m_ScaleValues[i] + (a.m_ScaleValues[i] - b.m_ScaleValues[i]) * weight;
        ValueArrayAddDifferenceFloats(a, b, mask, output, weight);
    }

    void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
                                       ValueArray& output, float weight)
    {
        // All four arrays limit the range, b included, since a difference needs both operands.
        const uint32_t n = std::min(Min3(output.m_FloatCount, mask.m_FloatCount, a.m_FloatCount), b.m_FloatCount);
        for (uint32_t i = 0; i < n; ++i)
            if (mask.m_FloatValues[i])
                output.m_FloatValues[i] += weight * (a.m_FloatValues[i] - b.m_FloatValues[i]);
    }

    // The single-transform form of ValueArrayAddDifference, with both poses given as transforms.
    // There is no mask, so an index that is in range is always applied.
    void TransformAddDifference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& a,
                                const xform& b, ValueArray& output, float weight)
    {
        if (positionIndex >= 0 && uint32_t(positionIndex) < output.m_PositionCount)
            output.m_PositionValues[positionIndex] = output.m_PositionValues[positionIndex] + (a.t - b.t) * weight;
        if (rotationIndex >= 0 && uint32_t(rotationIndex) < output.m_QuaternionCount)
            output.m_QuaternionValues[rotationIndex] =
                AddRotationDifference(output.m_QuaternionValues[rotationIndex], a.q, b.q, weight);
        if (scaleIndex >= 0 && uint32_t(scaleIndex) < output.m_ScaleCount)
            output.m_ScaleValues[scaleIndex] = output.m_ScaleValues[scaleIndex] + (a.s - b.s) * weight;
    }
} // namespace ravelon
