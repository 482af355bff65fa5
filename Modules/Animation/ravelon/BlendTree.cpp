/*
 * Turns a blend tree and the current float parameters into a list of weighted clips and one
 * blended duration, and makes and frees the objects this needs. One forward pass over the node
 * array starts with weight 1 at the root, splits the weight of an inner node among its children
 * and writes the leaves whose weight is above 0 to the output. The split comes from a weight
 * function chosen by the node's blend kind, except in a direct blend, whose children take their
 * weights straight from parameters. The workspace lends the scratch arrays, so it can serve only
 * one evaluation at a time, and its node capacity limits how much of the tree is visited.
 */
#include "Modules/Animation/ravelon/BlendTree.h"

#include "Modules/Animation/ravelon/ClipMuscleConstant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ravelon
{
    namespace
    {
        constexpr float kPi = 3.14159265358979323846f;

        // Looks a parameter up in two steps: the id gives an entry of the values constant, and
        // that entry's m_Index gives the slot in the float array. On failure `value` is left as it
        // was, so callers set their default before the call.
        bool FindFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
        {
            const int32_t index = FindValueIndex(input.m_ValuesConstant, id);
            if (index < 0 || input.m_Values == nullptr)
                return false;
            const uint32_t slot = input.m_ValuesConstant->m_ValueArray[uint32_t(index)].m_Index;
            if (slot >= input.m_Values->m_FloatCount)
                return false;
            value = input.m_Values->m_FloatValues[slot];
            return true;
        }

        float Dot(const float2& a, const float2& b)
        {
            return a.x * b.x + a.y * b.y;
        }
        float Length(const float2& a)
        {
            return std::sqrt(Dot(a, a));
        }
        // Compared exactly, without a tolerance. It finds the child at the centre and also keeps a
        // zero length out of the divisions below.
        bool AtOrigin(const float2& a)
        {
            return a.x == 0.0f && a.y == 0.0f;
        }

        // Piecewise linear blend over thresholds in ascending order: only the children on either
        // side of x get weight, and a child's weight falls to 0 at its neighbour's threshold. Data
        // with fewer thresholds than children clears all weights.
        void Weights1D(const Blend1dDataConstant* data, uint32_t n, float* w, float x)
        {
            if (data == nullptr || data->m_ChildThresholdCount < n || n == 0)
            {
                std::fill(w, w + n, 0.0f);
                return;
            }
            const float* t = data->m_ChildThresholdArray.Get();
            // Outside the thresholds the first or last child plays alone. The inner max keeps the
            // upper bound from falling below the lower one, which std::clamp requires.
            x = std::clamp(x, t[0], std::max(t[0], t[n - 1]));
            for (uint32_t i = 0; i < n; ++i)
            {
                // From here x lies at or above this child's threshold, so its upper neighbour
                // decides. With thresholds 0, 1, 3 and x = 1.5, child 1 gets (1.5 - 3) / (1 - 3) =
                // 0.75 and child 2, in the other branch, (1.5 - 1) / (3 - 1) = 0.25. Equal
                // thresholds give 1 instead of dividing by zero.
                if (x >= t[i])
                {
                    if (i + 1 == n)
                        w[i] = 1.0f;
                    else if (x > t[i + 1])
                        w[i] = 0.0f;
                    else
                        w[i] = t[i] == t[i + 1] ? 1.0f : (x - t[i + 1]) / (t[i] - t[i + 1]);
                }
                else
                {
                    if (i == 0)
                        w[i] = 1.0f;
                    else if (x < t[i - 1])
                        w[i] = 0.0f;
                    else
                        w[i] = t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
                }
            }
        }

        // Blends the two children whose directions enclose the input with a child at the origin,
        // if there is one. The magnitude of the input decides how much is left for that centre
        // child.
        void WeightsSimpleDirectional(const float2* p, uint32_t n, float* w, float x, float y)
        {
            std::fill(w, w + n, 0.0f);
            if (n == 1)
            {
                w[0] = 1.0f;
                return;
            }
            const float2 input{x, y};
            // The input has no direction here: a child at the origin takes everything, and without
            // one all children share equally.
            if (AtOrigin(input))
            {
                for (uint32_t i = 0; i < n; ++i)
                    if (AtOrigin(p[i]))
                    {
                        w[i] = 1.0f;
                        return;
                    }
                for (uint32_t i = 0; i < n; ++i)
                    w[i] = 1.0f / float(n);
                return;
            }
            int32_t centre = -1, a = -1, b = -1;
            float bestA = -100000.0f, bestB = -100000.0f;
            for (uint32_t i = 0; i < n; ++i)
            {
                if (AtOrigin(p[i]))
                {
                    // Only one child may sit at the origin; a second one makes the whole node
                    // weightless.
                    if (centre != -1)
                    {
                        std::fill(w, w + n, 0.0f);
                        return;
                    }
                    centre = int32_t(i);
                    continue;
                }
                const float length = Length(p[i]);
                // c and s are the cosine and sine of the angle from the child to the input, both
                // times the input's length. That factor is the same for all children, so the
                // comparisons hold without dividing it out.
                const float c = (p[i].x * x + p[i].y * y) / length;
                const float s = (p[i].x * y - p[i].y * x) / length;
                // s above 0 means the input lies counter-clockwise of the child. So a becomes the
                // child nearest in direction on that side and b the nearest on the other, which
                // also takes children exactly in line with the input.
                if (s > 0.0f)
                {
                    if (c > bestA)
                    {
                        bestA = c;
                        a = int32_t(i);
                    }
                }
                else if (c > bestB)
                {
                    bestB = c;
                    b = int32_t(i);
                }
            }
            // The share for the centre. It stays 1 when all the directions lie on one side of the
            // input, since there is no pair to blend.
            float h = 1.0f;
            if (a != -1 && b != -1)
            {
                const float2 pa = p[a], pb = p[b];
                // Solves input = v * pa + u * pb by Cramer's rule. With pa (1, 0), pb (0, 1) and
                // input (0.5, 0.25), v is 0.5, u is 0.25 and 0.25 is left for h. Parallel
                // positions have no solution and leave everything to h.
                const float det = pa.x * pb.y - pa.y * pb.x;
                float v = 0.0f, u = 0.0f;
                if (det != 0.0f)
                {
                    v = (x * pb.y - y * pb.x) / det;
                    u = (pa.x * y - pa.y * x) / det;
                }
                h = 1.0f - v - u;
                // The input lies beyond the line through pa and pb, so the two are scaled to sum
                // to 1 and the centre gets nothing.
                if (h < 0.0f)
                {
                    h = 0.0f;
                    const float sum = v + u;
                    if (sum != 0.0f)
                    {
                        v /= sum;
                        u /= sum;
                    }
                }
                else if (h > 1.0f)
                {
                    // v + u is negative, which happens when the gap between the two directions is
                    // wider than half a turn; the centre share then takes all.
                    h = 1.0f;
                    v = u = 0.0f;
                }
                w[a] = v;
                w[b] = u;
            }
            // Without a centre child its share is spread over all children. It is added because a
            // and b already hold their own weights.
            if (centre != -1)
                w[centre] += h;
            else
                for (uint32_t i = 0; i < n; ++i)
                    w[i] += h / float(n);
        }

        // Scales the weights to sum to 1. When the sum is 0, all children get an equal share, so
        // the freeform kinds still play something where every child was ruled out.
        void NormalizeWeights(float* w, uint32_t n)
        {
            float sum = 0.0f;
            for (uint32_t i = 0; i < n; ++i)
                sum += w[i];
            if (sum > 0.0f)
                for (uint32_t i = 0; i < n; ++i)
                    w[i] /= sum;
            else
                for (uint32_t i = 0; i < n; ++i)
                    w[i] = 1.0f / float(n);
        }

        // Whether the 2D data holds what the freeform kinds read for n children.
        bool HasFreeformData(const Blend2dDataConstant& d, uint32_t n)
        {
            // Widened before multiplying, so that a large n cannot wrap and pass the checks on the
            // pair tables.
            const uint64_t pairs = uint64_t(n) * n;
            return d.m_ChildCount >= n && d.m_ChildMagnitudeCount >= n && d.m_ChildPairVectorCount >= pairs &&
                   d.m_ChildPairAvgMagInvCount >= pairs && d.m_ChildNeighborListCount >= n;
        }

        // Gradient band blend in polar terms: each child starts with a weight from its angle to
        // the input, and each listed neighbour may lower it. `polar` is scratch with room for n
        // entries.
        void WeightsFreeformDirectional(const Blend2dDataConstant& d, uint32_t n, float* w, float2* polar, float x,
                                        float y)
        {
            const float2 input{x, y};
            const float g = Length(input);
            const float2* p = d.m_ChildPositionArray.Get();
            // All entries are filled before any weight is computed, because the second loop also
            // reads those of neighbours. x is the signed angle from child to input, positive
            // counter-clockwise, and y the input's magnitude less the child's.
            for (uint32_t i = 0; i < n; ++i)
            {
                float angle = 0.0f;
                if (!AtOrigin(p[i]) && !AtOrigin(input))
                {
                    // Rounding can push the quotient slightly past 1 for aligned vectors, and acos
                    // would then return NaN.
                    const float cosine = std::clamp(Dot(p[i], input) / (Length(p[i]) * g), -1.0f, 1.0f);
                    angle = std::acos(cosine);
                    if (p[i].x * y - p[i].y * x < 0.0f)
                        angle = -angle;
                }
                polar[i] = float2{angle, g - d.m_ChildMagnitudeArray[i]};
            }
            for (uint32_t i = 0; i < n; ++i)
            {
                // The angle alone caps the weight: 1 when aligned, 0.5 at 90 degrees and 0 when
                // opposite, where the neighbours need not be looked at.
                float weight = 1.0f - std::fabs(polar[i].x) / kPi;
                const MotionNeighborList& neighbours = d.m_ChildNeighborListArray[i];
                for (uint32_t k = 0; k < neighbours.m_NeighborCount && weight > 0.0f; ++k)
                {
                    const uint32_t j = neighbours.m_NeighborArray[k];
                    if (j >= n)
                        continue;
                    // The pair tables are indexed by neighbour times n plus child, and both hold n
                    // * n entries.
                    const float2 pair = d.m_ChildPairVectorArray[size_t(j) * n + i];
                    const float a = d.m_ChildPairAvgMagInvArray[size_t(j) * n + i];
                    float c = pair.x;
                    const float dd = pair.y;
                    float ei = polar[i].x;
                    // A position at the origin has no angle, so the stored one is replaced. For a
                    // centre child, c becomes the neighbour's angle to the input; for a centre
                    // neighbour, it becomes this child's. With no angle between the pair, or the
                    // input at the origin, ei takes c so that the input's angle has no say.
                    if (AtOrigin(p[i]))
                        c = polar[j].x;
                    else if (AtOrigin(p[j]))
                        c = ei;
                    else if (c == 0.0f || AtOrigin(input))
                        ei = c;
                    // Measures how far the input has gone from child i toward neighbour j: 1 at
                    // the child, 0 at the neighbour. With dd = 0, c = 1 and ei = 0.5 the result is
                    // 0.5. A pair with no extent at all sets no limit.
                    const float denominator = dd * dd + c * c;
                    const float pairWeight =
                        denominator != 0.0f ? 1.0f - (dd * polar[i].y * a + c * ei) / denominator : 1.0f;
                    if (pairWeight <= 0.0f)
                    {
                        weight = 0.0f;
                        break;
                    }
                    weight = std::min(weight, pairWeight);
                }
                w[i] = weight;
            }
            NormalizeWeights(w, n);
        }

        // Gradient band blend on plain positions: a child's weight is the smallest value any
        // listed neighbour allows it.
        void WeightsFreeformCartesian(const Blend2dDataConstant& d, uint32_t n, float* w, float x, float y)
        {
            const float2* p = d.m_ChildPositionArray.Get();
            for (uint32_t i = 0; i < n; ++i)
            {
                const float2 v{x - p[i].x, y - p[i].y};
                float weight = 1.0f;
                const MotionNeighborList& neighbours = d.m_ChildNeighborListArray[i];
                for (uint32_t k = 0; k < neighbours.m_NeighborCount; ++k)
                {
                    const uint32_t m = neighbours.m_NeighborArray[k];
                    if (m == i || m >= n)
                        continue;
                    // Projects the offset from child to input onto the pair vector. With a pair
                    // vector (2, 0), a stored factor of 0.25 and an offset of (0.5, 0), the value
                    // is 1 - 1 * 0.25 = 0.75. An input on the far side of the child gives more
                    // than 1, which the starting weight of 1 caps.
                    const float value = 1.0f - Dot(v, d.m_ChildPairVectorArray[size_t(m) * n + i]) *
                                                   d.m_ChildPairAvgMagInvArray[size_t(m) * n + i];
                    if (value < 0.0f)
                    {
                        weight = 0.0f;
                        break;
                    }
                    weight = std::min(weight, value);
                }
                w[i] = weight;
            }
            NormalizeWeights(w, n);
        }
    } // namespace

    // Writes the first n entries of childWeights, where n is the child count cut to the
    // workspace's capacity. Missing or too short blend data gives zeros, so nothing below the node
    // plays. Direct blends end in the default case, as their weights need parameters this function
    // is not given.
    void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights,
                                  float x, float y)
    {
        const uint32_t n = std::min(node.m_ChildCount, workspace.m_NodeCapacity);
        switch (node.m_BlendType)
        {
        case kBlendSimple1D:
            Weights1D(node.m_Blend1dData.Get(), n, childWeights, x);
            return;
        case kBlendSimpleDirectional2D:
        {
            const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            if (data == nullptr || data->m_ChildCount < n)
                std::fill(childWeights, childWeights + n, 0.0f);
            else
                WeightsSimpleDirectional(data->m_ChildPositionArray.Get(), n, childWeights, x, y);
            return;
        }
        case kBlendFreeformDirectional2D:
        case kBlendFreeformCartesian2D:
        {
            const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            if (data == nullptr || !HasFreeformData(*data, n))
                std::fill(childWeights, childWeights + n, 0.0f);
            else if (node.m_BlendType == kBlendFreeformDirectional2D)
                WeightsFreeformDirectional(*data, n, childWeights, workspace.m_ChildVectors, x, y);
            else
                WeightsFreeformCartesian(*data, n, childWeights, x, y);
            return;
        }
        default:
            std::fill(childWeights, childWeights + n, 0.0f);
            return;
        }
    }

    // Relies on parents standing before their children in the node array: by the time a node is
    // reached its weight is final, so neither recursion nor a stack is needed.
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                           BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
    {
        // Only the clip id marks an entry as unused; the other fields of such an entry keep their
        // values from an earlier evaluation.
        for (uint32_t i = 0; i < output.m_Capacity; ++i)
            output.m_Leaves[i].m_ClipID = -1;
        output.m_Duration = 0.0f;
        const uint32_t nodeCount = std::min(tree.m_NodeCount, workspace.m_NodeCapacity);
        if (nodeCount == 0)
        {
            // Duration falls back to 1 and not 0 wherever nothing contributes, here and at the
            // end.
            output.m_Duration = 1.0f;
            return;
        }
        // Nodes no parent reaches keep weight 0.
        std::fill(workspace.m_NodeWeights, workspace.m_NodeWeights + nodeCount, 0.0f);
        workspace.m_NodeWeights[0] = 1.0f;
        float* childWeights = workspace.m_ChildWeights;
        int32_t ordinal = 0;
        uint32_t count = 0;
        float weightSum = 0.0f;
        for (uint32_t n = 0; n < nodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            const float nodeWeight = workspace.m_NodeWeights[n];
            if (node->IsLeaf())
            {
                // Leaves that play are packed at the front of the output, and those past its
                // capacity are dropped from the duration as well.
                if (nodeWeight > 0.0f && count < output.m_Capacity)
                {
                    BlendTreeLeaf& leaf = output.m_Leaves[count++];
                    leaf.m_Weight = nodeWeight;
                    leaf.m_ClipID = int32_t(node->m_ClipID);
                    // The node's m_Duration multiplies the clip's length, so its reciprocal is a
                    // playback rate: 2 gives 0.5. A value of 0 gives 1.
                    leaf.m_ReciprocalDuration = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                    leaf.m_Mirror = node->m_Mirror;
                    leaf.m_CycleOffset = node->m_CycleOffset;
                    leaf.m_LeafOrdinal = ordinal;
                    float length = 0.0f;
                    // An id outside the table or an empty entry counts as length 0, but its weight
                    // still enters the sum.
                    if (node->m_ClipID < clips.count && clips.clips[node->m_ClipID] != nullptr)
                        length = clips.clips[node->m_ClipID]->m_StopTime - clips.clips[node->m_ClipID]->m_StartTime;
                    // Two clips of 1 s and 2 s at weight 0.5 each add up to 1.5 s. The absolute
                    // value keeps a negative multiplier, which plays backwards, from shortening
                    // the total.
                    output.m_Duration += std::fabs(length * node->m_Duration) * nodeWeight;
                    weightSum += nodeWeight;
                }
                // Counted for leaves without weight too, so a leaf keeps its ordinal whatever the
                // parameters are, unlike its place in the output.
                ++ordinal;
                continue;
            }
            // childWeights holds one entry per unit of node capacity, so more children than that
            // cannot be weighted.
            const uint32_t children = std::min(node->m_ChildCount, workspace.m_NodeCapacity);
            if (children == 0)
                continue;
            if (node->m_BlendType == kBlendDirect)
            {
                const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get();
                float sum = 0.0f;
                for (uint32_t k = 0; k < children; ++k)
                {
                    float value = 0.0f;
                    if (direct != nullptr && k < direct->m_ChildCount)
                    {
                        const uint32_t id = direct->m_ChildBlendEventIDArray[k];
                        if (id != kNoneID && !FindFloatParameter(input, id, value))
                            value = 0.0f;
                    }
                    sum += value;
                    childWeights[k] = std::max(value, 0.0f);
                }
                // Normalising only ever reduces: values 0.5 and 1.5 become 0.25 and 0.75, while
                // 0.25 and 0.5 stay as they are.
                if (sum > 1.0f && direct != nullptr && direct->m_NormalizedBlendValues)
                    for (uint32_t k = 0; k < children; ++k)
                        childWeights[k] /= sum;
            }
            else
            {
                float x = 0.0f, y = 0.0f;
                const bool twoD = node->m_BlendType != kBlendSimple1D;
                const bool found = FindFloatParameter(input, node->m_BlendEventID, x) &&
                                   (!twoD || FindFloatParameter(input, node->m_BlendEventYID, y));
                // A missing parameter keeps the weights the work array already holds.
                if (found)
                    ComputeBlendChildWeights(*node, workspace, childWeights, x, y);
            }
            for (uint32_t k = 0; k < children; ++k)
            {
                // A child at or before its parent is ignored, as the pass has already gone by it.
                // The weight is assigned and not added, so a node is expected to have one parent.
                const uint32_t child = node->m_ChildIndices[k];
                if (child < nodeCount && child > n)
                    workspace.m_NodeWeights[child] = childWeights[k] * nodeWeight;
            }
        }
        // Weights that sum to less than 1 are averaged out: a single 2 s clip at weight 0.5 gave 1
        // s and becomes 2 s again. Sums above 1, possible with direct blends, are not divided.
        if (weightSum == 0.0f)
            output.m_Duration = 1.0f;
        else if (weightSum < 1.0f)
            output.m_Duration /= weightSum;
    }

    // Follows the same child-after-parent rule as the evaluation but without a capacity limit.
    // Since an unreached leaf never gets weight, an output with this many entries holds every leaf
    // that can play at once.
    uint32_t CountBlendTreeLeaves(const BlendTreeConstant& tree)
    {
        if (tree.m_NodeCount == 0)
            return 0;
        // Reachable from the root: children always come after their parent.
        std::vector<bool> reached(tree.m_NodeCount, false);
        reached[0] = true;
        uint32_t leaves = 0;
        for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
            if (!reached[n] || node == nullptr)
                continue;
            if (node->IsLeaf())
                ++leaves;
            for (uint32_t k = 0; k < node->m_ChildCount; ++k)
            {
                const uint32_t child = node->m_ChildIndices[k];
                if (child > n && child < tree.m_NodeCount)
                    reached[child] = true;
            }
        }
        return leaves;
    }

    BlendTreeInput* CreateBlendTreeInput(RuntimeBaseAllocator& allocator)
    {
        return New<BlendTreeInput>(allocator, 8);
    }

    // Frees the input alone; the values and their constant that it points to belong to someone
    // else.
    void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeBaseAllocator& allocator)
    {
        memory::DeallocateIfNotNull(input, allocator);
    }

    // Returns null when either allocation fails, with nothing left behind. A capacity of 0 is
    // allowed and makes an output without a leaf array, which then evaluates to a duration of 1.
    BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
    {
        BlendTreeOutput* output = New<BlendTreeOutput>(allocator, 8);
        if (output == nullptr)
            return nullptr;
        if (leafCapacity != 0)
        {
            output->m_Leaves = NewArray<BlendTreeLeaf>(allocator, leafCapacity, 4);
            if (output->m_Leaves == nullptr)
            {
                allocator.Deallocate(output);
                return nullptr;
            }
        }
        output->m_Capacity = leafCapacity;
        return output;
    }

    void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        memory::DeallocateIfNotNull(output->m_Leaves, allocator);
        allocator.Deallocate(output);
    }

    // The capacity should be at least the tree's node count, or the evaluation leaves out the
    // nodes past it. It also covers the per-child arrays, provided no node has more children than
    // the tree has nodes.
    BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, RuntimeBaseAllocator& allocator)
    {
        BlendTreeWorkspace* workspace = New<BlendTreeWorkspace>(allocator, 8);
        if (workspace == nullptr || nodeCapacity == 0)
            return workspace;
        workspace->m_NodeWeights = NewArray<float>(allocator, nodeCapacity, 4);
        workspace->m_ChildWeights = NewArray<float>(allocator, nodeCapacity, 4);
        workspace->m_ChildScratch = NewArray<int32_t>(allocator, nodeCapacity, 4);
        workspace->m_ChildVectors = NewArray<float2>(allocator, nodeCapacity, 4);
        // Checked only after all four requests, so each pointer is either an array or null and the
        // destroy function can clean up a partly built workspace.
        if (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr ||
            workspace->m_ChildScratch == nullptr || workspace->m_ChildVectors == nullptr)
        {
            DestroyBlendTreeWorkspace(workspace, allocator);
            return nullptr;
        }
        workspace->m_NodeCapacity = nodeCapacity;
        return workspace;
    }

    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        memory::DeallocateIfNotNull(workspace->m_NodeWeights, allocator);
        memory::DeallocateIfNotNull(workspace->m_ChildWeights, allocator);
        memory::DeallocateIfNotNull(workspace->m_ChildScratch, allocator);
        memory::DeallocateIfNotNull(workspace->m_ChildVectors, allocator);
        allocator.Deallocate(workspace);
    }

    // Frees each array and node on its own, so the tree must have been built from separate
    // allocations of this same allocator, with no block shared between nodes. Inner blocks go
    // first, because the pointers to them live in the blocks freed after.
    void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeBaseAllocator& allocator)
    {
        if (tree == nullptr)
            return;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            memory::DeallocateIfNotNull(node->m_ChildIndices.Get(), allocator);
            if (Blend1dDataConstant* d = node->m_Blend1dData.Get())
            {
                memory::DeallocateIfNotNull(d->m_ChildThresholdArray.Get(), allocator);
                allocator.Deallocate(d);
            }
            if (Blend2dDataConstant* d = node->m_Blend2dData.Get())
            {
                memory::DeallocateIfNotNull(d->m_ChildPositionArray.Get(), allocator);
                memory::DeallocateIfNotNull(d->m_ChildMagnitudeArray.Get(), allocator);
                memory::DeallocateIfNotNull(d->m_ChildPairVectorArray.Get(), allocator);
                memory::DeallocateIfNotNull(d->m_ChildPairAvgMagInvArray.Get(), allocator);
                // Each neighbour list owns its own array, which has to go before the array of
                // lists that holds the pointers.
                for (uint32_t i = 0; i < d->m_ChildNeighborListCount; ++i)
                    memory::DeallocateIfNotNull(d->m_ChildNeighborListArray[i].m_NeighborArray.Get(), allocator);
                memory::DeallocateIfNotNull(d->m_ChildNeighborListArray.Get(), allocator);
                allocator.Deallocate(d);
            }
            if (BlendDirectDataConstant* d = node->m_BlendDirectData.Get())
            {
                memory::DeallocateIfNotNull(d->m_ChildBlendEventIDArray.Get(), allocator);
                allocator.Deallocate(d);
            }
            allocator.Deallocate(node);
        }
        memory::DeallocateIfNotNull(tree->m_NodeArray.Get(), allocator);
        allocator.Deallocate(tree);
    }
} // namespace ravelon
