#include "Runtime/Graphics/Mesh/MeshTestFixture.h"

// Derived forms of the four-bone weights stored in a mesh's channels.
TEST_F(MeshTest, BoneWeightFormsFromTheChannels)
{
    Mesh* mesh = NewQuad();
    BoneWeights4 weights[4] = {};
    weights[0].weight[0] = 0.75f, weights[0].weight[1] = 0.25f, weights[0].boneIndex[1] = 2;
    // The first two weights sum to 0: the two-bone form binds fully to the first bone.
    weights[1].weight[2] = 1.0f, weights[1].boneIndex[0] = 5, weights[1].boneIndex[2] = 3;
    weights[2].weight[0] = 1.0f, weights[2].boneIndex[0] = 7;
    weights[3].weight[0] = 1.0f;
    mesh->SetBoneWeights(weights, 4);
    SharedMeshData& data = mesh->GetWritableSharedData();

    const auto* two = static_cast<const BoneWeights2*>(data.GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_EQ(two[0].boneIndex[1], 2);
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 5);

    const auto* one = static_cast<const BoneWeights1*>(data.GetBoneWeights(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[2].boneIndex, 7);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 7);
    EXPECT_EQ(data.GetBoneWeights(3), nullptr);
    EXPECT_EQ(log.Count("Unknown bonesPerVertex in GetBoneWeights()"), 1);
    EXPECT_EQ(data.GetBoneWeights(255), nullptr);
}
