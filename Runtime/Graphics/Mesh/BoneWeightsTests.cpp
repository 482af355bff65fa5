/*
 * Checks how a mesh stores skin weights, converts them between the one-, two- and four-bone and
 * variable-count forms, and derives the largest bone index and the bounding box of each bone from
 * them. Each test starts from a fresh four-vertex quad, writes weights through the mesh's setters
 * or straight into its blend channels, then reads the derived values back. Those values are
 * cached, so a test that writes around the checked setter has to clear the skin caches before it
 * sees new results. Refused input is judged by the returned value and the number of logged
 * messages.
 */
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"

#include <cstring>
#include <limits>
#include <vector>

// Derived forms of the four-bone weights stored in a mesh's channels.
TEST_F(MeshTest, BoneWeightFormsFromTheChannels)
{
    Mesh* mesh = NewQuad();
    BoneWeights4 weights[4] = {};
    weights[0].weight[0] = 0.75f, weights[0].weight[1] = 0.25f, weights[0].boneIndex[1] = 2;
    // The first two weights sum to 0: the two-bone form binds fully to the first bone.
    weights[1].weight[2] = 1.0f, weights[1].boneIndex[0] = 5, weights[1].boneIndex[2] = 3;
    // Bone 7 is the largest index in the array, so it serves both the one-bone form of vertex 2
    // and the maximum checked below.
    weights[2].weight[0] = 1.0f, weights[2].boneIndex[0] = 7;
    weights[3].weight[0] = 1.0f;
    mesh->SetBoneWeights(weights, 4);
    SharedMeshData& data = mesh->GetWritableSharedData();

    const auto* two = static_cast<const BoneWeights2*>(data.GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_EQ(two[0].boneIndex[1], 2);
    // Exact comparison is meant here: the fallback for a zero sum writes 1 and 0 outright, not a
    // quotient.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 5);

    const auto* one = static_cast<const BoneWeights1*>(data.GetBoneWeights(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[2].boneIndex, 7);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 7);
    EXPECT_EQ(data.GetBoneWeights(3), nullptr);
    // Counted before the request for 255 below, so the single message belongs to the request for
    // 3.
    EXPECT_EQ(log.Count("Unknown bonesPerVertex in GetBoneWeights()"), 1);
    EXPECT_EQ(data.GetBoneWeights(255), nullptr);
}

// The fast path hands out the mesh's own skin stream; other layouts go through the
// four-bone cache, a missing weights channel binding every vertex fully to its first bone.
TEST_F(MeshTest, BoneWeightsComeFromTheSkinStreamOrItsFourBoneCopy)
{
    Mesh* stored = NewQuad();
    BoneWeights4 weights[4] = {};
    for (int v = 0; v < 4; ++v)
        weights[v].weight[0] = 1.0f, weights[v].boneIndex[0] = v;
    ASSERT_TRUE(stored->SetBoneWeights(weights, 4));
    SharedMeshData& data = stored->GetWritableSharedData();
    const VertexData& vertices = data.vertexData;
    const uint8_t* stream =
        vertices.GetDataPtr() + vertices.GetStream(vertices.GetChannel(kShaderChannelBlendIndices).stream).offset;
    // Equal addresses prove that nothing was converted. The stream is looked up after
    // SetBoneWeights, which lays the vertex data out anew.
    EXPECT_EQ(data.GetBoneWeights(4), static_cast<const void*>(stream));
    EXPECT_TRUE(data.boneWeights4.empty()) << "no copy for the stored layout";

    // Indices alone, one per vertex in a stream of their own, and no weights.
    Mesh* indexed = NewQuad();
    SharedMeshData& bare = indexed->GetWritableSharedData();
    ChannelStreamOrder order{};
    // An order entry holds the stream number above the low four bits and the channel number in
    // them: the blend indices go to stream 1, all other channels to stream 0.
    for (int c = 0; c < kShaderChannelCount; ++c)
        order.entries[c] = uint8_t(((c == kShaderChannelBlendIndices ? 1 : 0) << 4) | c);
    VertexChannelFormats formats = kDefaultChannelFormats;
    // A dimension of 1 stores a single index per vertex, which has the same memory layout as
    // BoneWeights1.
    formats.channels[kShaderChannelBlendIndices].dimension = 1;
    bare.vertexData.Resize(4, kShaderChannelBlendIndicesMask, 0, order, formats);
    const ChannelInfo& channel = bare.vertexData.GetChannel(kShaderChannelBlendIndices);
    uint8_t* indices = bare.vertexData.GetChannelDataPtr(kShaderChannelBlendIndices);
    ASSERT_NE(indices, nullptr);
    for (uint32_t v = 0; v < 4; ++v)
    {
        // Bones 10 to 13 differ from the vertex numbers, so a result that returned the vertex
        // number, or a zeroed record, would fail.
        const uint32_t bone = 10 + v;
        std::memcpy(indices + v * bare.vertexData.GetChannelStride(kShaderChannelBlendIndices), &bone, 4);
    }
    ASSERT_EQ(channel.dimension & 0xF, 1);
    EXPECT_EQ(bare.GetBoneWeights(1), static_cast<const void*>(indices)) << "one index per vertex is the one-bone form";
    const auto* four = static_cast<const BoneWeights4*>(bare.GetBoneWeights(4));
    ASSERT_NE(four, nullptr);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(four[v].weight[0], 1.0f) << v;
        EXPECT_EQ(four[v].weight[1] + four[v].weight[2] + four[v].weight[3], 0.0f) << v;
        EXPECT_EQ(four[v].boneIndex[0], 10 + v) << v;
    }

    // Variable-count weights 3 and 1 share the vertex three to one.
    Mesh* variable = NewQuad();
    // The first five words are offsets into the array, one per vertex and one for the end; the
    // rest are influences with the weight in the high 16 bits and the bone in the low 16. Vertex 0
    // owns words 5 and 6: weight 3 on bone 4 and weight 1 on bone 2, so 3/4 and 1/4. The other
    // vertices run from 7 to 7 and own nothing.
    const uint32_t words[] = {5, 7, 7, 7, 7, 0x00030004u, 0x00010002u};
    variable->SetVariableBoneCountWeights(words, 7);
    const auto* two = static_cast<const BoneWeights2*>(variable->GetWritableSharedData().GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[0], 4);
    EXPECT_EQ(two[0].boneIndex[1], 2);
    EXPECT_EQ(two[1].weight[0] + two[1].weight[1], 0.0f) << "a vertex without influences";
}

// Follows one mesh through accepted, refused and empty arrays, so each step relies on the state
// the step before it left.
TEST_F(MeshTest, SetBoneWeightsLaysOutOneBlendStreamOrRefusesAMismatchedCount)
{
    Mesh* mesh = NewQuad();
    // Without skin data the mesh reports 0 bones, and -1 as its largest index, which keeps "no
    // bones" apart from "bone 0 only".
    EXPECT_EQ(mesh->GetBonesPerVertex(), 0);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), -1);
    BoneWeights4 weights[4] = {};
    for (int v = 0; v < 4; ++v)
        weights[v].weight[0] = 1.0f, weights[v].boneIndex[0] = v;
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
    const VertexData& vertices = mesh->GetSharedData().vertexData;
    const ChannelInfo& w = vertices.GetChannel(kShaderChannelBlendWeights);
    const ChannelInfo& i = vertices.GetChannel(kShaderChannelBlendIndices);
    EXPECT_EQ(w.stream, i.stream);
    EXPECT_EQ(vertices.GetStream(w.stream).channelMask,
              uint32_t(kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask));
    EXPECT_EQ(w.offset, 0u);
    // Four float weights fill bytes 0 to 15 and four 32-bit indices bytes 16 to 31, which is
    // exactly a BoneWeights4 record; that match lets GetBoneWeights(4) return the stream itself.
    EXPECT_EQ(i.offset, 16u);
    EXPECT_EQ(vertices.GetStream(w.stream).stride, 32u);
    EXPECT_EQ(mesh->GetBonesPerVertex(), 4);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 3);

    // Three records for four vertices: the count has to match exactly.
    BoneWeights4 other[3] = {};
    EXPECT_FALSE(mesh->SetBoneWeights(other, 3));
    EXPECT_EQ(log.Count("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                        "Mesh.vertices array."),
              1);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 3) << "the old weights stay";

    // Variable-count weights survive a refused fixed array too.
    const uint32_t words[] = {5, 6, 7, 8, 9, 0xFFFF0002u, 0xFFFF0001u, 0xFFFF0000u, 0xFFFF0001u};
    // Offsets 5 to 9 give each vertex one influence of full weight, on bones 2, 1, 0 and 1, hence
    // a largest index of 2.
    mesh->SetVariableBoneCountWeights(words, 9);
    EXPECT_EQ(mesh->GetBonesPerVertex(), 255);
    EXPECT_FALSE(mesh->SetBoneWeights(other, 3));
    EXPECT_EQ(mesh->GetBonesPerVertex(), 255);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 2);

    // Zero records is the one count accepted although it differs from the vertex count. The
    // variable-count weights are kept apart from the blend channels, so the mesh still reports
    // 255.
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_EQ(mesh->GetBonesPerVertex(), 255) << "an empty array only removes the blend channels";
    EXPECT_TRUE(mesh->GetSharedData().vertexData.GetChannel(kShaderChannelBlendIndices).IsZero());
}

// Bones per vertex follow the width of the stored indices; the largest index counts every
// slot of that width, and the first negative one gives -2.
TEST_F(MeshTest, BonesPerVertexAndMaxBoneIndexFollowTheIndexWidth)
{
    // The rows with dimension 3 show that two rules differ: three stored indices count as four
    // bones per vertex, yet the maximum looks at the three stored slots alone and gives 10 + 2 =
    // 12, not 13.
    struct Case
    {
        uint8_t dimension;
        int bonesPerVertex;
        int32_t maxBoneIndex; // indices 10 + slot; slot 2 of vertex 3 may be -1
        bool negative;
    } const cases[] = {
        {1, 1, 10, false}, {2, 2, 11, false}, {3, 4, 12, false}, {4, 4, 13, false}, {4, 4, -2, true}, {3, 4, -2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << int(c.dimension) << (c.negative ? ", negative" : ""));
        Mesh* mesh = NewQuad();
        SharedMeshData& data = mesh->GetWritableSharedData();
        ChannelStreamOrder order{};
        for (int ch = 0; ch < kShaderChannelCount; ++ch)
            order.entries[ch] = uint8_t(((ch == kShaderChannelBlendIndices ? 1 : 0) << 4) | ch);
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelBlendIndices].dimension = c.dimension;
        data.vertexData.Resize(4, kShaderChannelBlendIndicesMask, 0, order, formats);
        uint8_t* indices = data.vertexData.GetChannelDataPtr(kShaderChannelBlendIndices);
        ASSERT_NE(indices, nullptr);
        const uint32_t stride = data.vertexData.GetChannelStride(kShaderChannelBlendIndices);
        for (uint32_t v = 0; v < 4; ++v)
            for (int slot = 0; slot < c.dimension; ++slot)
            {
                // The negative index sits in the last vertex, after larger valid ones, so a scan
                // that stopped early or kept just the maximum would miss it.
                const int32_t bone = c.negative && v == 3 && slot == 2 ? -1 : 10 + slot;
                std::memcpy(indices + v * stride + slot * 4, &bone, 4);
            }
        // The indices were written straight into channel memory, which no cache can notice;
        // clearing makes both getters read the new data.
        mesh->ClearSkinCaches();
        EXPECT_EQ(mesh->GetBonesPerVertex(), c.bonesPerVertex);
        EXPECT_EQ(mesh->GetMaxBoneIndex(), c.maxBoneIndex);
    }
}

// Shows the contract of SetBoneWeightsUnchecked: the channels change at once, but a largest index
// that was already computed stays until ClearSkinCaches is called.
TEST_F(MeshTest, UncheckedBoneWeightsFillTheChannelsWithoutTouchingCaches)
{
    Mesh* mesh = NewQuad();
    BoneWeights4 weights[4] = {};
    for (int v = 0; v < 4; ++v)
        weights[v].weight[0] = 1.0f, weights[v].boneIndex[0] = 1;
    mesh->SetBoneWeights(weights, 4);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 1);
    weights[2].boneIndex[0] = 6;
    mesh->SetBoneWeightsUnchecked(weights, 4);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 1) << "the decoder clears no cache";
    mesh->ClearSkinCaches();
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 6);
}

// Each box is in the space of its bone: a vertex is moved by the bind pose, then added to the box
// of every bone that holds it with a non-zero weight.
TEST_F(MeshTest, BoneBoundsPerBindPose)
{
    struct Case
    {
        const char* name;
        int32_t firstBone; // bone of vertex 0
        int bindPoses;
        bool blendShape; // vertex 1 moved by (0, 0, 2)
        const char* error;
    };
    // With two bind poses the valid indices are 0 and 1, so bone 2 is the first one out of range.
    const Case cases[] = {
        {"two bones, bone 2 unused", 0, 3, false, nullptr},
        {"index past the bind poses", 2, 2, false, "Bone index is not within the number of bones."},
        {"negative index", -1, 3, false, "Bone index is not within the number of bones."},
        {"blend shapes widen the boxes", 0, 3, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one log, and each expects exactly one message of its own.
        log.Clear();
        Mesh* mesh = NewQuad();
        BoneWeights4 weights[4] = {};
        // Vertices 0 and 1 on bone 0 (or the case's bone), 2 and 3 on bone 1; bone 1 also
        // names vertex 0 with a zero weight, which does not count.
        for (int v = 0; v < 4; ++v)
            weights[v].weight[0] = 1.0f, weights[v].boneIndex[0] = v < 2 ? 0 : 1;
        weights[0].boneIndex[0] = c.firstBone;
        weights[0].boneIndex[1] = 1;
        mesh->SetBoneWeights(weights, 4);
        std::vector<Matrix4x4f> poses(size_t(c.bindPoses));
        for (Matrix4x4f& pose : poses)
            pose.SetIdentity();
        // Shifting bone 1 by 10 along x shows in its box whether the bind pose was applied.
        if (c.bindPoses > 1)
            poses[1] = GfxTestTranslation(10, 0, 0);
        mesh->SetBindPoses(poses.data(), poses.size());
        if (c.blendShape)
        {
            // Vertex 1 lies at (1, 0, 0), so the shape takes it to (1, 0, 2). The box must hold
            // both positions, which raises its maximum z to 2 and leaves its minimum at 0.
            BlendShapeVertex moved;
            moved.vertex = Vector3f(0, 0, 2);
            moved.index = 1;
            mesh->GetWritableBlendShapeData().vertices.push_back(moved);
        }
        mesh->UpdateBonesAABB();
        const dynamic_array<MinMaxAABB>& boxes = mesh->GetBonesAABB();
        if (c.error != nullptr)
        {
            EXPECT_EQ(log.Count(c.error), 1);
            // One bad index drops the boxes of all bones, not just those of the vertex concerned.
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), size_t(c.bindPoses));
        EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, 0));
        EXPECT_EQ(boxes[0].m_Max, Vector3f(1, 0, c.blendShape ? 2.0f : 0.0f));
        // A minimum y of 1 proves that the zero-weight influence was skipped: vertex 0, at the
        // origin, would have pulled it down to 0.
        EXPECT_EQ(boxes[1].m_Min, Vector3f(10, 1, 0));
        EXPECT_EQ(boxes[1].m_Max, Vector3f(11, 1, 0));
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ(boxes[2].m_Min, Vector3f(inf, inf, inf)) << "an unused bone keeps the empty box";
        EXPECT_EQ(boxes[2].m_Max, Vector3f(-inf, -inf, -inf));
    }
}

TEST_F(MeshTest, BoneBoundsOfVariableCountWeights)
{
    Mesh* mesh = NewQuad();
    // Vertex 0 on bones 0 and 1, the others on bone 1.
    const uint32_t words[] = {5, 7, 8, 9, 10, 0x80000000u, 0x80000001u, 0xFFFF0001u, 0xFFFF0001u, 0xFFFF0001u};
    // Offsets 5 and 7 give vertex 0 two influences of equal weight, 0x8000 each; the other three
    // have one apiece.
    mesh->SetVariableBoneCountWeights(words, 10);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetIdentity();
    mesh->SetBindPoses(poses, 2);
    mesh->UpdateBonesAABB();
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetBonesAABB();
    ASSERT_EQ(boxes.size(), 2u);
    // Bone 0 holds vertex 0 alone, so its box is a single point, which differs from the inverted
    // box of an unused bone.
    EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[0].m_Max, Vector3f(0, 0, 0));
    // Bone 1 takes part in all four vertices, so its box spans the whole quad.
    EXPECT_EQ(boxes[1].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[1].m_Max, Vector3f(1, 1, 0));
}
