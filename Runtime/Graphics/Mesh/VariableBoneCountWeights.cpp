/*
 * Checks, converts and resizes per-vertex bone influences held in one word array. Vertex v owns
 * the words from words[v] up to but not including words[v + 1]. The conversions and the bone lists
 * follow those offsets without testing them, so a non-empty array has to pass IsValid first.
 * ResizeVertexCount rebuilds the whole array, because the offsets count from its start and shift
 * whenever the table changes length.
 */
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"

#include "Runtime/Graphics/Mesh/BoneWeights.h"

#include <algorithm>

namespace VariableBoneCountWeights
{
    bool IsValid(const uint32_t* words, size_t wordCount, uint32_t vertexCount)
    {
        // Empty passes for any vertex count, so a caller still has to test for it before following
        // offsets.
        if (wordCount == 0)
            return true;
        if (words == nullptr || wordCount < size_t(vertexCount) + 1)
            return false;
        if (words[0] != vertexCount + 1u || words[vertexCount] != wordCount)
            return false;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // With the first and last entries already fixed, rising order keeps every offset
            // between V + 1 and wordCount.
            if (words[v + 1] < words[v])
                return false;
        }
        return true;
    }

    uint32_t GetMaxBoneIndex(const uint32_t* words, size_t wordCount, uint32_t vertexCount)
    {
        uint32_t maxIndex = 0;
        // Starts past the offset table; influences of zero weight count too.
        for (size_t i = size_t(vertexCount) + 1; i < wordCount; ++i)
            maxIndex = std::max(maxIndex, words[i] & 0xFFFFu);
        return maxIndex;
    }

    void BuildBoneToVertexLists(const uint32_t* words, dynamic_array<dynamic_array<uint32_t>>& lists,
                                uint32_t vertexCount)
    {
        // Counting first lets each list be reserved once at its final length. Bones below the
        // highest index that no vertex uses get empty lists.
        dynamic_array<uint32_t> counts(kMemTempAlloc);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            for (uint32_t i = words[v]; i < words[v + 1]; ++i)
            {
                uint32_t bone = words[i] & 0xFFFFu;
                if (bone >= counts.size())
                    counts.resize(bone + 1);
                ++counts[bone];
            }
        }
        lists.resize(counts.size());
        for (size_t b = 0; b < counts.size(); ++b)
        {
            lists[b].clear();
            lists[b].reserve(counts[b]);
        }
        // Vertices are visited in ascending order, so each list comes out sorted; a vertex that
        // names a bone twice is listed twice.
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            for (uint32_t i = words[v]; i < words[v + 1]; ++i)
                lists[words[i] & 0xFFFFu].push_back(v);
        }
    }

    namespace
    {
        // The first k influences of vertex v, weights normalised by their integer sum.
        // A zero sum (all-zero weights) leaves the weights 0 instead of dividing by it.
        template <int K> void Convert(const uint32_t* words, uint32_t v, float* weights, int32_t* indices)
        {
            for (int j = 0; j < K; ++j)
            {
                weights[j] = 0.0f;
                indices[j] = 0;
            }
            uint32_t first = words[v];
            // Influences past K are dropped before summing, so the kept ones still add up to 1:
            // weights 3, 1 and 4 with K = 2 give 0.75 and 0.25.
            uint32_t count = std::min<uint32_t>(words[v + 1] - first, K);
            uint32_t sum = 0;
            for (uint32_t j = 0; j < count; ++j)
                sum += words[first + j] >> 16;
            float scale = sum != 0 ? 1.0f / float(sum) : 0.0f;
            for (uint32_t j = 0; j < count; ++j)
            {
                weights[j] = scale * float(words[first + j] >> 16);
                indices[j] = int32_t(words[first + j] & 0xFFFFu);
            }
        }
    } // namespace

    void ToBoneWeights1(const uint32_t* words, BoneWeights1* out, uint32_t vertexCount)
    {
        // Takes the first influence whatever its weight; a vertex without influences gets bone 0.
        for (uint32_t v = 0; v < vertexCount; ++v)
            out[v].boneIndex = words[v + 1] > words[v] ? int32_t(words[words[v]] & 0xFFFFu) : 0;
    }

    void ToBoneWeights2(const uint32_t* words, BoneWeights2* out, uint32_t vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            Convert<2>(words, v, out[v].weight, out[v].boneIndex);
    }

    void ToBoneWeights4(const uint32_t* words, BoneWeights4* out, uint32_t vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            Convert<4>(words, v, out[v].weight, out[v].boneIndex);
    }

    void ResizeVertexCount(dynamic_array<uint32_t>& words, uint32_t oldCount, uint32_t newCount)
    {
        if (words.empty() || oldCount == newCount || words.size() < size_t(oldCount) + 1)
            return;
        if (newCount < oldCount)
        {
            // Each dropped vertex removes one offset word, so the kept offsets fall by drop:
            // [4,5,6,7,a,b,c] cut from 3 vertices to 1 becomes [2,3,a].
            uint32_t drop = oldCount - newCount;
            uint32_t keptEnd = words[newCount];
            dynamic_array<uint32_t> result(words.get_memory_label());
            result.reserve(size_t(newCount) + 1 + (keptEnd > oldCount + 1 ? keptEnd - oldCount - 1 : 0));
            for (uint32_t v = 0; v <= newCount; ++v)
                result.push_back(words[v] - drop);
            for (uint32_t i = oldCount + 1; i < keptEnd && i < words.size(); ++i)
                result.push_back(words[i]);
            words.swap(result);
            return;
        }
        uint32_t grow = newCount - oldCount;
        size_t oldSize = words.size();
        dynamic_array<uint32_t> result(words.get_memory_label());
        result.reserve(oldSize + 2 * size_t(grow));
        for (uint32_t v = 0; v <= oldCount; ++v)
            result.push_back(words[v] + grow);
        // Each added vertex takes one offset and one influence word: [2,3,a] grown from 1 vertex
        // to 3 becomes [4,5,6,7,a,n,n], where n is bone 0 at full weight.
        for (uint32_t i = 0; i < grow; ++i)
            result.push_back(uint32_t(oldSize + grow + i + 1));
        for (size_t i = size_t(oldCount) + 1; i < oldSize; ++i)
            result.push_back(words[i]);
        for (uint32_t i = 0; i < grow; ++i)
            result.push_back(0xFFFF0000u);
        words.swap(result);
    }
} // namespace VariableBoneCountWeights
