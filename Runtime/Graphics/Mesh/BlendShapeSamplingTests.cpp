/*
 * Checks blend-shape evaluation on small shape sets whose deltas are easy to work out by hand.
 * MakeShapes builds the data; a table of cases covers the choice of frames and their weights, and
 * further tests run the results through the four-vertex and whole-array paths. The expected
 * numbers follow from the deltas MakeShapes gives, so changing those means working the numbers out
 * again.
 */
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Channel c of `fullWeights[c]` frames, frame f of channel c moving vertex 1 by (f + 1, 0, 0)
    // and vertex 3 by (0, 10 (f + 1), 0), normals of vertex 1 by (0, 0, f + 1).
    BlendShapeData MakeShapes(const std::vector<std::vector<float>>& fullWeights)
    {
        BlendShapeData data;
        for (const std::vector<float>& channel : fullWeights)
        {
            BlendShapeChannel c;
            // Read before this channel's frames are added, so it is the index of its first frame.
            // For two one-frame channels the second gets frameIndex 1, and its records start at 2.
            c.frameIndex = int32_t(data.shapes.size());
            c.frameCount = int32_t(channel.size());
            data.channels.push_back(c);
            for (size_t f = 0; f < channel.size(); ++f)
            {
                BlendShape shape;
                shape.firstVertex = uint32_t(data.vertices.size());
                // Two records per frame, vertex 1 before vertex 3: the four-vertex path needs this
                // ascending order for its binary search.
                shape.vertexCount = 2;
                shape.hasNormals = true;
                const float k = float(f + 1);
                BlendShapeVertex a;
                a.index = 1;
                a.vertex = Vector3f(k, 0, 0);
                a.normal = Vector3f(0, 0, k);
                BlendShapeVertex b;
                b.index = 3;
                b.vertex = Vector3f(0, 10 * k, 0);
                data.vertices.push_back(a);
                data.vertices.push_back(b);
                data.shapes.push_back(shape);
                // Grows in step with `shapes`, so one frame index serves both arrays.
                data.fullWeights.push_back(channel[f]);
            }
        }
        return data;
    }

    struct FrameWeightCase
    {
        const char* name;
        std::vector<std::vector<float>> fullWeights;
        std::vector<float> weights;
        float lower, upper;
        // Frame numbers here count through all channels, not from the start of each one.
        std::vector<BlendShapeFrameWeight> expected;
    };

    TEST(BlendShapeSamplingTest, FrameWeightsFollowTheChannelWeights)
    {
        // Some of the sums behind the table: 75 between 50 and 100 gives t = 0.5, hence half of
        // each frame. A weight of 150 gives t = 2, so the lower frame drops out and the upper is
        // capped at 1. 0.00005 / 100 is 0.0000005, under the negligible limit. With a lower limit
        // of -1, -40 is first raised to -1 and then divided by 100.
        const FrameWeightCase cases[] = {
            {"one frame at half its full weight", {{100}}, {50}, 0, 1, {{0, 0.5f}}},
            {"two frames split linearly", {{50, 100}}, {75}, 0, 1, {{0, 0.5f}, {1, 0.5f}}},
            {"below the first frame scales the first", {{50, 100}}, {25}, 0, 1, {{0, 0.5f}}},
            {"past the last frame extrapolates, the upper frame capped", {{50, 100}}, {150}, 0, 1, {{1, 1.0f}}},
            {"one frame past full is clamped", {{100}}, {300}, 0, 1, {{0, 1.0f}}},
            {"negligible weights add nothing", {{100}}, {0.00005f}, 0, 1, {}},
            {"a negative weight is raised to the lower limit", {{100}}, {-40}, 0, 1, {}},
            {"a lower limit below 0 lets negative weights through, clamped", {{100}}, {-40}, -1, 1, {{0, -0.01f}}},
            {"three frames pick their segment", {{10, 20, 30}}, {25}, 0, 1, {{1, 0.5f}, {2, 0.5f}}},
            {"only the weights given count", {{100}, {100}}, {50}, 0, 1, {{0, 0.5f}}},
            {"second channel's frames follow the first's", {{100}, {100}}, {0, 100}, 0, 1, {{1, 1.0f}}},
        };
        for (const FrameWeightCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const BlendShapeData data = MakeShapes(c.fullWeights);
            dynamic_array<BlendShapeFrameWeight> out(kMemTempAlloc);
            ComputeBlendShapeFrameWeights(out, data, int(c.weights.size()), c.weights.data(), c.lower, c.upper);
            // Stops the case on a mismatch, since the loop below indexes `expected` by the size of
            // `out`.
            ASSERT_EQ(out.size(), c.expected.size());
            for (size_t i = 0; i < out.size(); ++i)
            {
                EXPECT_EQ(out[i].frame, c.expected[i].frame);
                EXPECT_NEAR(out[i].weight, c.expected[i].weight, 1e-6f);
            }
        }
    }

    TEST(BlendShapeSamplingTest, AChannelWhoseFramesLieOutsideTheArraysContributesNothing)
    {
        BlendShapeData data = MakeShapes({{100}});
        // Claims five frames where one full weight is stored: 0 + 5 > 1, so the whole channel is
        // passed over, its one valid frame included.
        data.channels[0].frameCount = 5;
        dynamic_array<BlendShapeFrameWeight> out(kMemTempAlloc);
        const float weight = 100;
        ComputeBlendShapeFrameWeights(out, data, 1, &weight, 0, 1);
        EXPECT_TRUE(out.empty());
    }

    // The info keeps a pointer to `data` rather than a copy, so `data` must outlive it. The caller
    // gives the info back with SkinMeshInfo::Release.
    SkinMeshInfo* MakeShapeInfo(const BlendShapeData& data, std::vector<float> weights, bool normals)
    {
        SkinMeshInfo* info = SkinMeshInfo::Create(0, int32_t(weights.size()));
        info->blendshapeCount = int32_t(weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            info->blendshapeWeights[i] = weights[i];
        info->blendshapeData = &data;
        info->skinNormals = normals;
        info->blendShapeLowerLimit = 0;
        info->blendShapeUpperLimit = 1;
        return info;
    }

    TEST(BlendShapeSamplingTest, FourSampledVerticesGetTheDeltasOfTheVerticesTheyName)
    {
        const BlendShapeData data = MakeShapes({{50, 100}});
        SkinMeshInfo* info = MakeShapeInfo(data, {75}, true);
        // Vertices 1 and 3 are moved; 0 and 2 are not (a sampled vertex that no frame moves keeps
        // its position).
        const uint32_t indices[4] = {0, 1, 2, 3};
        FourVertices positions = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
        FourVertices normals = {};
        ApplyBlendShapesToFourVertices(*info, indices, positions, normals);
        // Half of frame 0 (1, 0, 0) plus half of frame 1 (2, 0, 0).
        EXPECT_FLOAT_EQ(positions.x[1], 1 + 1.5f);
        // Frame 0 moves vertex 3 by 10 and frame 1 by 20, so half of each adds 15 to the base
        // value 2.
        EXPECT_FLOAT_EQ(positions.y[3], 2 + 15.0f);
        EXPECT_FLOAT_EQ(normals.z[1], 1.5f);
        // The last three checks use vertices without a record, on a different axis each time.
        EXPECT_FLOAT_EQ(positions.x[0], 1);
        EXPECT_FLOAT_EQ(positions.y[2], 2);
        EXPECT_FLOAT_EQ(positions.z[2], 3);
        SkinMeshInfo::Release(info);

        // Without the skin info's normals flag only positions move.
        info = MakeShapeInfo(data, {100}, false);
        FourVertices p2 = {};
        FourVertices n2 = {};
        ApplyBlendShapesToFourVertices(*info, indices, p2, n2);
        // Weight 100 falls exactly on the second frame: t = 1, frame 0 drops out and frame 1 adds
        // its full delta of 2.
        EXPECT_FLOAT_EQ(p2.x[1], 2);
        EXPECT_FLOAT_EQ(n2.z[1], 0);
        SkinMeshInfo::Release(info);
    }

    TEST(BlendShapeSamplingTest, WholeVertexArraysIgnoreRecordsPastTheirCount)
    {
        BlendShapeData data = MakeShapes({{100}});
        // MakeShapes sets only the normals flag, so tangents are switched on here; record 0
        // belongs to vertex 1.
        data.shapes[0].hasTangents = true;
        data.vertices[0].tangent = Vector3f(0, 4, 0);
        const float weight = 50;
        std::vector<Vector3f> positions(2, Vector3f(0, 0, 0));
        std::vector<Vector3f> normals(2, Vector3f(0, 0, 1));
        std::vector<Vector4f> tangents(2, Vector4f(1, 0, 0, -1));
        // Vertex 3 lies past the two vertices given: its record is skipped.
        ApplyBlendShapesToVertices(data, 1, &weight, 0, 1, 2, positions.data(), normals.data(), tangents.data());
        // Weight 50 of 100 applies half of every delta: position 0 + 0.5, normal 1 + 0.5 and
        // tangent y 0 + 4 x 0.5 = 2.
        EXPECT_EQ(positions[1], Vector3f(0.5f, 0, 0));
        EXPECT_EQ(normals[1], Vector3f(0, 0, 1.5f));
        EXPECT_FLOAT_EQ(tangents[1].y, 2);
        // The tangent's w must come through unchanged.
        EXPECT_FLOAT_EQ(tangents[1].w, -1);
        // No record names vertex 0, so it keeps its base position.
        EXPECT_EQ(positions[0], Vector3f(0, 0, 0));
    }
} // namespace
