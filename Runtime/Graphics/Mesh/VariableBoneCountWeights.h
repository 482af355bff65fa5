#pragma once
// Variable bone-count weights: any number of influences per vertex in one word array.
// Words 0..V are start offsets into the same array (word V is one past the last
// influence); the influence words follow, bone index in the low 16 bits and a 16-bit
// weight in the high 16 bits. An empty array means "no variable weights".
//
// Stored arrays come from files: IsValid checks the offset table before anything reads
// through it, and readers drop arrays that fail it. Pure functions; any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct BoneWeights1;
struct BoneWeights2;
struct BoneWeights4;

namespace VariableBoneCountWeights
{
    // At least V + 1 offsets, the first at V + 1, non-decreasing, the last equal to the
    // array's size.
    bool IsValid(const uint32_t* words, size_t wordCount, uint32_t vertexCount);
    uint32_t GetMaxBoneIndex(const uint32_t* words, size_t wordCount, uint32_t vertexCount);
    void BuildBoneToVertexLists(const uint32_t* words, dynamic_array<dynamic_array<uint32_t>>& lists,
                                uint32_t vertexCount);
    void ToBoneWeights1(const uint32_t* words, BoneWeights1* out, uint32_t vertexCount);
    void ToBoneWeights2(const uint32_t* words, BoneWeights2* out, uint32_t vertexCount);
    void ToBoneWeights4(const uint32_t* words, BoneWeights4* out, uint32_t vertexCount);
    void ResizeVertexCount(dynamic_array<uint32_t>& words, uint32_t oldCount, uint32_t newCount);
} // namespace VariableBoneCountWeights
