#pragma once
// The fixed skin-weight forms: one, two or four bone influences per vertex. Plain records,
// stored per vertex in the mesh's shared data.

#include <cstdint>

struct BoneWeights1
{
    int32_t boneIndex;
};

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];

    static const char* GetTypeString() { return "BoneWeights4"; }
    static bool MightContainPPtr() { return false; }
    // The per-vertex form older meshes and sprites store beside their vertices.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kIndices[i]);
    }
};
