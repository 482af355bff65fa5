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

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "BoneWeights4"; }
};
