#pragma once
// Blend-tree evaluation: the current parameter values turn a tree of blend nodes (1D, three
// 2D kinds, direct) into a flat list of weighted leaf clips and the tree's effective
// duration. One pass over the node array (parents come before their children), no
// recursion and no allocation; the work records are made once per motion set.
//
// A tree read from a file is walked defensively: child indices outside the tree, more
// children than the work arrays hold and blend data shorter than the child list are
// skipped rather than trusted.
//
// Threading: evaluation runs in animation jobs on any thread, each with its own work
// records; the tree is shared read-only.

#include "Modules/Animation/ravelon/ControllerConstant.h"

#include <cstdint>

namespace ravelon
{
    namespace animation
    {
        struct ClipMuscleConstant;
    }

    struct BlendTreeInput
    {
        const ValueArrayConstant* m_ValuesConstant = nullptr;
        const ValueArray* m_Values = nullptr;
    };

    struct BlendTreeLeaf
    {
        float m_Weight = 0.0f;
        int32_t m_ClipID = -1;
        float m_ReciprocalDuration = 1.0f;
        bool m_Mirror = false;
        uint8_t m_Padding[3] = {};
        float m_CycleOffset = 0.0f;
        int32_t m_LeafOrdinal = 0;
    };

    struct BlendTreeOutput
    {
        BlendTreeLeaf* m_Leaves = nullptr;
        uint32_t m_Capacity = 0;
        float m_Duration = 0.0f;
    };

    struct BlendTreeWorkspace
    {
        uint32_t m_NodeCapacity = 0;
        float* m_NodeWeights = nullptr;
        float* m_ChildWeights = nullptr;
        int32_t* m_ChildScratch = nullptr;
        float2* m_ChildVectors = nullptr;
    };

    // The clips the leaves name (by their m_ClipID): their muscle clip constants, null for
    // none. A leaf's length is the constant's stop minus start time.
    struct BlendTreeClipTable
    {
        const animation::ClipMuscleConstant* const* clips = nullptr;
        uint32_t count = 0;
    };

    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                           BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips);
    // One weight per child of a 1D or 2D node for the input (x, y); a direct node only
    // clears them. `childWeights` holds the node's child count.
    void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights,
                                  float x, float y);
    uint32_t CountBlendTreeLeaves(const BlendTreeConstant& tree);
    // The largest node count of the tree.
    inline uint32_t BlendTreeNodeCount(const BlendTreeConstant& tree)
    {
        return tree.m_NodeCount;
    }

    BlendTreeInput* CreateBlendTreeInput(RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeBaseAllocator& allocator);
    BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeBaseAllocator& allocator);
    BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeBaseAllocator& allocator);
    // Frees every node with its data, the node array and the tree (a tree the runtime built
    // record by record); null is ignored.
    void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeBaseAllocator& allocator);
} // namespace ravelon
