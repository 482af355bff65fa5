/*
 * Checks SkinVerticesOnCPU with two bones and two vertices whose results can be worked out by
 * hand. MakeSkinInfo builds the poses and attaches the weights, and Skin runs the call on fixed
 * input with output prefilled with 7. One test expects the weight layouts to give the expected
 * blend, the other expects refused input to leave the output at 7.
 */
#include "Runtime/Graphics/Mesh/MeshSkinning.h"

#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    Matrix4x4f PoseAt(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    // Bone 0 moves by +10 x, bone 1 turns a quarter about z (x -> y).
    SkinMeshInfo* MakeSkinInfo(int bonesPerVertex, const void* weights, int vertexCount)
    {
        // The info only points at the caller's weights, so these must outlive it. The caller gives
        // the info back with SkinMeshInfo::Release.
        SkinMeshInfo* info = SkinMeshInfo::Create(2, 0);
        info->bonesPerVertex = bonesPerVertex;
        info->boneWeights = weights;
        info->vertexCount = vertexCount;
        info->cachedPose[0] = PoseAt(10, 0, 0);
        Matrix4x4f turn = Matrix4x4f::identity;
        // The first index is the row and the second the column. Column 0 becomes (0, 1, 0), so x
        // turns into y, and column 1 becomes (-1, 0, 0), so (0, 2, 0) turns into (-2, 0, 0).
        turn.Get(0, 0) = 0;
        turn.Get(1, 0) = 1;
        turn.Get(0, 1) = -1;
        turn.Get(1, 1) = 0;
        info->cachedPose[1] = turn;
        return info;
    }

    struct Skinned
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<Vector4f> tangents;
        bool ok;
    };

    // Skins two fixed vertices and returns the outputs with the call's result. The output vectors
    // have three entries, one more than is skinned, so a write past the end shows up as a changed
    // 7.
    Skinned Skin(const SkinMeshInfo& info, size_t wordCount = 0)
    {
        const std::vector<Vector3f> positions = {{1, 0, 0}, {0, 2, 0}};
        const std::vector<Vector3f> normals = {{1, 0, 0}, {1, 0, 0}};
        const std::vector<Vector4f> tangents = {{1, 0, 0, -1}, {1, 0, 0, 1}};
        // Guard entries after the two vertices must stay untouched.
        Skinned out{std::vector<Vector3f>(3, Vector3f(7, 7, 7)), std::vector<Vector3f>(3, Vector3f(7, 7, 7)),
                    std::vector<Vector4f>(3, Vector4f(7, 7, 7, 7)), false};
        out.ok = SkinVerticesOnCPU(info, SkinVertexStreams{positions.data(), normals.data(), tangents.data()},
                                   SkinVertexOutput{out.positions.data(), out.normals.data(), out.tangents.data()},
                                   wordCount);
        return out;
    }

    TEST(MeshSkinningTest, EachWeightFormBlendsItsBones)
    {
        // Vertex 0 on bone 0 alone, vertex 1 half on each bone.
        const BoneWeights1 one[2] = {{0}, {1}};
        // The weights come first and the bone indices second, so vertex 0 has weight 1 on bone 0
        // and weight 0 on bone 1.
        const BoneWeights2 two[2] = {{{1, 0}, {0, 1}}, {{0.5f, 0.5f}, {0, 1}}};
        const BoneWeights4 four[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}};
        // Offsets 3, 4, 6 (words 0..2), then influences: bone 0 weight 7; bones 0 and 1 weight 3 each.
        const uint32_t variable[6] = {3, 4, 6, (7u << 16) | 0, (3u << 16) | 0, (3u << 16) | 1};
        // The expected position of vertex 1 is kept per case because the one-bone layout cannot
        // split a vertex: there it follows bone 1 alone and lands on (-2, 0, 0).
        struct Case
        {
            int code;
            const void* weights;
            size_t words;
            Vector3f vertex1;
        };
        // Bone 0 takes (0, 2, 0) to (10, 2, 0), bone 1 to (-2, 0, 0); half each is (4, 1, 0).
        const Case cases[] = {
            {1, one, 0, Vector3f(-2, 0, 0)},
            {2, two, 0, Vector3f(4, 1, 0)},
            {4, four, 0, Vector3f(4, 1, 0)},
            {255, variable, 6, Vector3f(4, 1, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.code);
            SkinMeshInfo* info = MakeSkinInfo(c.code, c.weights, 2);
            const Skinned s = Skin(*info, c.words);
            // Released before the assertions, since a failing ASSERT_TRUE leaves the test at once.
            SkinMeshInfo::Release(info);
            ASSERT_TRUE(s.ok);
            // Bone 0 alone moves (1, 0, 0) by 10 along x. In the variable layout its weight of 7
            // is divided by a total of 7, which gives the same full weight.
            EXPECT_EQ(s.positions[0], Vector3f(11, 0, 0));
            EXPECT_EQ(s.positions[1], c.vertex1);
            // Directions take no translation; tangents keep their sign.
            EXPECT_EQ(s.normals[0], Vector3f(1, 0, 0));
            // The two tangents have opposite signs, so a constant w would fail one of the checks.
            EXPECT_FLOAT_EQ(s.tangents[0].w, -1);
            EXPECT_FLOAT_EQ(s.tangents[1].w, 1);
            EXPECT_EQ(s.positions[2], Vector3f(7, 7, 7));
            EXPECT_EQ(s.normals[2], Vector3f(7, 7, 7));
        }
    }

    // Every case must return false and leave the first output position at its prefilled 7, which
    // shows that the refusal came before any write.
    TEST(MeshSkinningTest, RefusesWhatItCannotReadSafely)
    {
        const BoneWeights4 four[2] = {};
        // An unknown form, missing weights and a variable array whose offsets run past it.
        const uint32_t broken[4] = {3, 4, 9, 0};
        struct Case
        {
            const char* name;
            int code;
            const void* weights;
            size_t words;
        };
        const Case cases[] = {
            {"three bones per vertex", 3, four, 0},
            {"no weights", 4, nullptr, 0},
            {"variable offsets past the array", 255, broken, 4},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SkinMeshInfo* info = MakeSkinInfo(c.code, c.weights, 2);
            const Skinned s = Skin(*info, c.words);
            SkinMeshInfo::Release(info);
            EXPECT_FALSE(s.ok);
            EXPECT_EQ(s.positions[0], Vector3f(7, 7, 7));
        }
    }
} // namespace
