/*
 * Checks blend tree evaluation end to end: each test builds a small tree in memory, sets parameter
 * values, runs EvaluateBlendTree and compares the leaf weights, leaf order or duration with
 * figures worked out by hand. The shared fixture must be used in a fixed order: Build makes the
 * nodes, parameters, output and work records, then blend data is attached to the root it returns,
 * and only then can the tree be evaluated. The parameter values, output and work records are kept
 * between evaluations, so one tree can serve a whole table of inputs.
 */
#include "Modules/Animation/ravelon/BlendTree.h"
#include "Modules/Animation/ravelon/ClipMuscleConstant.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace blend_tree_tests
{
    using namespace ravelon;

    // A tree of one blend node (node 0) over leaf clips 0..n-1, the parameters 1 (x) and 2
    // (y) and per-child direct parameters 10 + k.
    struct TreeFixture
    {
        // The tree, its blend data, the parameter values, the output and the work records are all
        // allocated from this one chain, so pointers taken from the fixture should not be kept
        // beyond it.
        memory::ChainedAllocator chain{16384, kMemAnimation};
        BlendTreeConstant tree;
        ValueArrayConstant parameters;
        ValueArray* values = nullptr;
        BlendTreeOutput* output = nullptr;
        BlendTreeWorkspace* workspace = nullptr;

        // Copies the list into chain memory, because blend data refers to its arrays by pointer
        // and the braced list is gone after the call.
        template <class T> T* Array(std::initializer_list<T> items)
        {
            T* block = NewArray<T>(chain, items.size(), alignof(T));
            size_t i = 0;
            for (const T& item : items)
                block[i++] = item;
            return block;
        }

        // Must run before Set1D, Set2D or Evaluate, which depend on the node or records made here.
        // The root comes back without blend data; the caller attaches the kind that matches
        // `type`. A direct node also needs `directParameters` to cover its children.
        BlendTreeNodeConstant* Build(uint32_t type, uint32_t children, uint32_t directParameters = 0)
        {
            ValueConstant* entries = NewArray<ValueConstant>(chain, 2 + directParameters, 4);
            // Each entry holds an ID, a type and a slot among the float values. ID 1 is in slot 0
            // and ID 2 in slot 1, so direct parameter 10 + k lands in slot 2 + k, where Evaluate
            // writes it.
            entries[0] = ValueConstant{1, kFloatType, 0};
            entries[1] = ValueConstant{2, kFloatType, 1};
            for (uint32_t k = 0; k < directParameters; ++k)
                entries[2 + k] = ValueConstant{10 + k, kFloatType, 2 + k};
            parameters.m_Count = 2 + directParameters;
            parameters.m_ValueArray.Set(entries);
            values = ValueArray::CreateFromConstant(&parameters, chain);

            OffsetPtr<BlendTreeNodeConstant>* nodes =
                NewArray<OffsetPtr<BlendTreeNodeConstant>>(chain, children + 1, 8);
            BlendTreeNodeConstant* root = New<BlendTreeNodeConstant>(chain);
            root->m_BlendType = type;
            // These are parameter IDs, not slots; they match the first two entries above.
            root->m_BlendEventID = 1;
            root->m_BlendEventYID = 2;
            uint32_t* indices = NewArray<uint32_t>(chain, children, 4);
            for (uint32_t k = 0; k < children; ++k)
            {
                // Node 0 is the root, so child k is node k + 1 while its clip is k. With three
                // children, clip 2 sits in node 3. Evaluate relies on this when it sizes its
                // result as the node count minus one.
                indices[k] = k + 1;
                BlendTreeNodeConstant* leaf = New<BlendTreeNodeConstant>(chain);
                leaf->m_ClipID = k;
                leaf->m_Duration = 1.0f;
                nodes[k + 1].Set(leaf);
            }
            root->m_ChildIndices.Set(indices);
            root->m_ChildCount = children;
            nodes[0].Set(root);
            tree.m_NodeArray.Set(nodes);
            tree.m_NodeCount = children + 1;
            // The output needs room for the leaves only, while the work records are sized for
            // every node including the root.
            output = CreateBlendTreeOutput(children, chain);
            workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, chain);
            return root;
        }

        // One threshold per child, in child order; the tests give them in ascending order.
        void Set1D(BlendTreeNodeConstant& node, std::initializer_list<float> thresholds)
        {
            Blend1dDataConstant* data = New<Blend1dDataConstant>(chain);
            data->m_ChildThresholdArray.Set(Array(thresholds));
            data->m_ChildThresholdCount = uint32_t(thresholds.size());
            node.m_Blend1dData.Set(data);
        }

        // Positions, plus the pair data the cartesian kind reads: for neighbour m of child i,
        // P = p_m - p_i and A = 1 / |P|^2; every child neighbours every other.
        void Set2D(BlendTreeNodeConstant& node, const std::vector<float2>& positions)
        {
            // Must equal the child count given to Build, since position i belongs to child i.
            const uint32_t n = uint32_t(positions.size());
            Blend2dDataConstant* data = New<Blend2dDataConstant>(chain);
            float2* p = NewArray<float2>(chain, n, 4);
            float* magnitudes = NewArray<float>(chain, n, 4);
            float2* pairs = NewArray<float2>(chain, size_t(n) * n, 4);
            float* inverses = NewArray<float>(chain, size_t(n) * n, 4);
            MotionNeighborList* neighbours = NewArray<MotionNeighborList>(chain, n, 8);
            for (uint32_t i = 0; i < n; ++i)
            {
                p[i] = positions[i];
                magnitudes[i] = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
                uint32_t* list = NewArray<uint32_t>(chain, n - 1, 4);
                uint32_t count = 0;
                for (uint32_t m = 0; m < n; ++m)
                {
                    const float2 d{positions[m].x - positions[i].x, positions[m].y - positions[i].y};
                    // The neighbour picks the row and the child the column. With four children,
                    // neighbour 2 of child 1 is at 2 * 4 + 1 = 9; for positions (1, 0) and (0, 1)
                    // it holds (-1, 1), and the inverse beside it is 1 / 2 = 0.5.
                    pairs[size_t(m) * n + i] = d;
                    const float lengthSq = d.x * d.x + d.y * d.y;
                    // A child paired with itself, or two children at the same position, has length
                    // 0; storing 0 avoids a division by zero.
                    inverses[size_t(m) * n + i] = lengthSq > 0 ? 1.0f / lengthSq : 0.0f;
                    // The child itself is left out, which is why n - 1 entries are enough.
                    if (m != i)
                        list[count++] = m;
                }
                neighbours[i].m_NeighborArray.Set(list);
                neighbours[i].m_NeighborCount = count;
            }
            data->m_ChildPositionArray.Set(p);
            data->m_ChildCount = n;
            data->m_ChildMagnitudeArray.Set(magnitudes);
            data->m_ChildMagnitudeCount = n;
            data->m_ChildPairVectorArray.Set(pairs);
            data->m_ChildPairVectorCount = n * n;
            data->m_ChildPairAvgMagInvArray.Set(inverses);
            data->m_ChildPairAvgMagInvCount = n * n;
            data->m_ChildNeighborListArray.Set(neighbours);
            data->m_ChildNeighborListCount = n;
            node.m_Blend2dData.Set(data);
        }

        // Leaf weights by clip, 0 for the leaves not listed.
        std::vector<float> Evaluate(float x, float y = 0.0f, std::vector<float> direct = {})
        {
            values->m_FloatValues[0] = x;
            values->m_FloatValues[1] = y;
            // `direct` may not be longer than the direct parameter count given to Build, or this
            // writes past the float values.
            for (size_t k = 0; k < direct.size(); ++k)
                values->m_FloatValues[2 + k] = direct[k];
            BlendTreeInput input{&parameters, values};
            // The empty clip table makes this suitable for checking weights but not durations.
            EvaluateBlendTree(tree, input, *output, *workspace, BlendTreeClipTable{});
            std::vector<float> weights(tree.m_NodeCount - 1, 0.0f);
            // Leaves are packed at the front and a clip ID of -1 ends them. The capacity test is
            // needed as well, because a list in which every leaf has weight fills the array and
            // leaves no room for an end mark.
            for (uint32_t i = 0; i < output->m_Capacity && output->m_Leaves[i].m_ClipID != -1; ++i)
                weights[size_t(output->m_Leaves[i].m_ClipID)] = output->m_Leaves[i].m_Weight;
            return weights;
        }
    };

    void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
    {
        // A size mismatch leaves this helper before the loop can index past the shorter vector;
        // the calling test still carries on.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " child " << i;
    }

    TEST(RavelonBlendTree, OneDimensionalWeightsTable)
    {
        TreeFixture f;
        f.Set1D(*f.Build(kBlendSimple1D, 3), {0.0f, 1.0f, 2.0f});
        struct Case
        {
            float x;
            std::vector<float> weights;
        };
        // Between two thresholds the weight is shared linearly: 0.25 lies a quarter of the way
        // from 0 to 1, giving 0.75 and 0.25. Inputs outside the range give the nearest end child
        // everything, and an input on a threshold gives that child full weight.
        const Case cases[] = {{1.5f, {0, 0.5f, 0.5f}},
                              {-3.0f, {1, 0, 0}},
                              {5.0f, {0, 0, 1}},
                              {0.25f, {0.75f, 0.25f, 0}},
                              {1.0f, {0, 1, 0}}};
        // The temporary string lives until the whole call has finished, so the pointer from c_str
        // stays valid inside the helper.
        for (const Case& c : cases)
            ExpectWeights(f.Evaluate(c.x), c.weights, ("x = " + std::to_string(c.x)).c_str());
    }

    TEST(RavelonBlendTree, SimpleDirectionalWeightsTable)
    {
        TreeFixture f;
        // Centre, then the four axis directions.
        f.Set2D(*f.Build(kBlendSimpleDirectional2D, 5), {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        struct Case
        {
            const char* name;
            float x, y;
            std::vector<float> weights;
        };
        // The input is written as a sum of the two directions around it and the centre takes what
        // is left of 1. (0.5, 0) is half of (1, 0), so the centre gets the other 0.5; (0.5, 0.5)
        // uses up the full 1 and leaves it nothing. (0, 2) would give 2, which is scaled back to
        // 1.
        const Case cases[] = {
            {"between two axes", 0.5f, 0.5f, {0, 0.5f, 0.5f, 0, 0}},
            {"on an axis, half way", 0.5f, 0, {0.5f, 0.5f, 0, 0, 0}},
            {"the origin", 0, 0, {1, 0, 0, 0, 0}},
            {"beyond an axis child", 0, 2, {0, 0, 1, 0, 0}},
        };
        for (const Case& c : cases)
            ExpectWeights(f.Evaluate(c.x, c.y), c.weights, c.name);

        TreeFixture noCentre;
        noCentre.Set2D(*noCentre.Build(kBlendSimpleDirectional2D, 4), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
        // With no centre child to take the weight, the origin is shared equally, 1 / 4 each.
        ExpectWeights(noCentre.Evaluate(0, 0), {0.25f, 0.25f, 0.25f, 0.25f}, "origin without a centre child");
    }

    TEST(RavelonBlendTree, FreeformWeightsAreNormalisedAndPeakAtTheirChild)
    {
        for (uint32_t type : {uint32_t(kBlendFreeformCartesian2D), uint32_t(kBlendFreeformDirectional2D)})
        {
            TreeFixture f;
            const std::vector<float2> positions{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            f.Set2D(*f.Build(type, 4), positions);
            for (size_t k = 0; k < positions.size(); ++k)
            {
                const std::vector<float> w = f.Evaluate(positions[k].x, positions[k].y);
                float sum = 0;
                for (float v : w)
                {
                    EXPECT_FALSE(std::isnan(v));
                    EXPECT_GE(v, 0.0f);
                    sum += v;
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5f) << type;
                // Only the cartesian kind is held to full weight on its own child; the directional
                // kind is checked here for its sum and for weights that are not negative.
                if (type == kBlendFreeformCartesian2D)
                {
                    EXPECT_NEAR(w[k], 1.0f, 1e-5f) << "on child " << k;
                }
            }
        }
    }

    TEST(RavelonBlendTree, DirectWeightsTable)
    {
        struct Case
        {
            bool normalised;
            std::vector<float> parameters;
            std::vector<float> weights;
        };
        // Normalising only scales down: 0.6 + 0.6 = 1.2 is above 1, so each becomes 0.6 / 1.2 =
        // 0.5, while 0.25 + 0.5 = 0.75 is left alone. A negative parameter counts as 0 and does
        // not reduce the sum.
        const Case cases[] = {{true, {0.6f, 0.6f}, {0.5f, 0.5f}},
                              {false, {0.6f, 0.6f}, {0.6f, 0.6f}},
                              {true, {0.25f, 0.5f}, {0.25f, 0.5f}},
                              {true, {-1.0f, 0.5f}, {0, 0.5f}}};
        for (const Case& c : cases)
        {
            TreeFixture f;
            BlendTreeNodeConstant* root = f.Build(kBlendDirect, 2, 2);
            BlendDirectDataConstant* data = New<BlendDirectDataConstant>(f.chain);
            // One parameter ID per child, matching the IDs 10 + k that Build registers.
            data->m_ChildBlendEventIDArray.Set(f.Array<uint32_t>({10u, 11u}));
            data->m_ChildCount = 2;
            data->m_NormalizedBlendValues = c.normalised;
            root->m_BlendDirectData.Set(data);
            ExpectWeights(f.Evaluate(0, 0, c.parameters), c.weights, c.normalised ? "normalised" : "raw");
        }
    }

    TEST(RavelonBlendTree, LeavesOfWeightZeroAreSkippedButCounted)
    {
        TreeFixture f;
        f.Set1D(*f.Build(kBlendSimple1D, 3), {0.0f, 1.0f, 2.0f});
        f.Evaluate(2.0f);
        // At the last threshold only clip 2 has weight, so it moves to the first output slot; its
        // ordinal, not its slot, tells which leaf of the tree it is.
        ASSERT_EQ(f.output->m_Leaves[0].m_ClipID, 2);
        EXPECT_EQ(f.output->m_Leaves[0].m_LeafOrdinal, 2) << "two leaves of weight 0 came before it";
        EXPECT_EQ(f.output->m_Leaves[1].m_ClipID, -1);
        EXPECT_EQ(CountBlendTreeLeaves(f.tree), 3u);
    }

    TEST(RavelonBlendTree, DurationIsTheWeightedClipLength)
    {
        TreeFixture f;
        f.Set1D(*f.Build(kBlendSimple1D, 2), {0.0f, 1.0f});
        animation::ClipMuscleConstant shortClip, longClip;
        shortClip.m_StopTime = 1.0f;
        longClip.m_StopTime = 3.0f;
        // Indexed by clip ID, so the order must follow the children: clip 0 lasts 1 second and
        // clip 1 lasts 3.
        const animation::ClipMuscleConstant* clips[] = {&shortClip, &longClip};
        // Evaluates directly because the fixture's Evaluate passes no clips. Halfway between the
        // thresholds the duration is 0.5 * 1 + 0.5 * 3 = 2.
        f.values->m_FloatValues[0] = 0.5f;
        BlendTreeInput input{&f.parameters, f.values};
        EvaluateBlendTree(f.tree, input, *f.output, *f.workspace, BlendTreeClipTable{clips, 2});
        EXPECT_NEAR(f.output->m_Duration, 2.0f, 1e-5f);

        // Without a clip table every length is 0; all leaves at weight 0 give a duration of 1.
        TreeFixture empty;
        BlendTreeNodeConstant* root = empty.Build(kBlendDirect, 2, 2);
        BlendDirectDataConstant* data = New<BlendDirectDataConstant>(empty.chain);
        data->m_ChildBlendEventIDArray.Set(empty.Array<uint32_t>({10u, 11u}));
        data->m_ChildCount = 2;
        root->m_BlendDirectData.Set(data);
        empty.Evaluate(0, 0, {0, 0});
        EXPECT_EQ(empty.output->m_Duration, 1.0f);
    }

    // A tree read from a file may name children outside itself: they are ignored.
    TEST(RavelonBlendTree, ChildIndicesOutsideTheTreeAreIgnored)
    {
        TreeFixture f;
        BlendTreeNodeConstant* root = f.Build(kBlendSimple1D, 2);
        f.Set1D(*root, {0.0f, 1.0f});
        // The tree has three nodes, so 1000 is far outside. The threshold stays in place, and the
        // input 1 below gives this child the whole weight.
        root->m_ChildIndices[1] = 1000;
        const std::vector<float> w = f.Evaluate(1.0f);
        // The weight of the ignored child is dropped, not handed to its sibling, so both results
        // are 0.
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_EQ(w[1], 0.0f) << "its parent never reached it";
    }
} // namespace blend_tree_tests
