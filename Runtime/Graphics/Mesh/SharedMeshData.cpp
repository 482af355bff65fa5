/*
 * Creates and copies the geometry that meshes share, and hands out its skinning weights with one,
 * two or four bones per vertex, or as the variable-count words. GetBoneWeights looks for the
 * cheapest source first: an array filled earlier, then a conversion from the variable-count words,
 * then the vertex stream itself, and last an extraction through a temporary vertex buffer. The
 * pointers it returns lead into this object's own arrays or vertex block, so they last only as
 * long as that storage stays unchanged.
 */
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

SharedMeshData::SharedMeshData(MemLabelId label)
    : ThreadSharedObject(label), vertexData(label), indexBuffer(label), subMeshes(label), bindPoses(label),
      boneWeights1(label), boneWeights2(label), boneWeights4(label), variableBoneCountWeights(label)
{
}

SharedMeshData* SharedMeshData::Create(MemLabelId label)
{
    return KOLVI_NEW(SharedMeshData, label)(label);
}

// Copies member by member, so a field added to the class needs a line here too. The converted
// weight arrays come along, which lets the copy answer GetBoneWeights without converting again.
SharedMeshData* SharedMeshData::Clone(MemLabelId label, const SharedMeshData& source)
{
    SharedMeshData* copy = Create(label);
    copy->vertexData.Copy(source.vertexData);
    copy->indexBuffer = source.indexBuffer;
    copy->subMeshes = source.subMeshes;
    copy->bindPoses = source.bindPoses;
    copy->boneWeights1 = source.boneWeights1;
    copy->boneWeights2 = source.boneWeights2;
    copy->boneWeights4 = source.boneWeights4;
    copy->variableBoneCountWeights = source.variableBoneCountWeights;
    copy->indexFormat = source.indexFormat;
    return copy;
}

bool SharedMeshData::HasBoneWeights() const
{
    return !vertexData.GetChannel(kShaderChannelBlendIndices).IsZero() || !variableBoneCountWeights.empty();
}

void SharedMeshData::ClearBoneWeightCaches()
{
    boneWeights1.clear_dealloc();
    boneWeights2.clear_dealloc();
}

namespace
{
    // Tells whether a vertex stream can be read directly as an array of bone weight structs. The
    // mask must match exactly, since any further channel in the stream would change the stride.
    // Weights come first and indices follow: with dimension 4 the indices start at byte 16 and a
    // vertex takes 32 bytes.
    bool StreamHoldsBoneLayout(const VertexData& data, uint32_t mask, uint32_t dimension)
    {
        const ChannelInfo& indices = data.GetChannel(kShaderChannelBlendIndices);
        const VertexStream& stream = data.GetStream(indices.stream & 3);
        if (stream.channelMask != mask || indices.format != kChannelFormatUInt32 ||
            (indices.dimension & 0xF) != dimension)
            return false;
        if (mask == kShaderChannelBlendIndicesMask)
            return indices.offset == 0;
        const ChannelInfo& weights = data.GetChannel(kShaderChannelBlendWeights);
        return weights.stream == indices.stream && weights.offset == 0 && weights.format == kChannelFormatFloat32 &&
               (weights.dimension & 0xF) == dimension && indices.offset == dimension * 4;
    }
} // namespace

const void* SharedMeshData::GetBoneWeights(int bonesPerVertex, size_t* outSize)
{
    uint32_t n = vertexData.GetVertexCount();
    // Cleared up front so that each early null return also reports a size of 0.
    if (outSize != nullptr)
        *outSize = 0;
    if (bonesPerVertex == 255)
    {
        if (variableBoneCountWeights.empty())
            return nullptr;
        if (outSize != nullptr)
            *outSize = variableBoneCountWeights.size() * 4;
        return variableBoneCountWeights.data();
    }
    if (!HasBoneWeights())
        return nullptr;
    size_t size;
    switch (bonesPerVertex)
    {
    case 1:
        size = size_t(n) * 4;
        break;
    case 2:
        size = size_t(n) * 16;
        break;
    case 4:
        size = size_t(n) * 32;
        break;
    default:
        ErrorString("Unknown bonesPerVertex in GetBoneWeights()");
        return nullptr;
    }
    if (outSize != nullptr)
        *outSize = size;
    // An array that is already filled is returned as it stands, with no comparison against the
    // vertex data. Code that changes the bone data has to empty it first, or callers get the old
    // weights.
    if (bonesPerVertex == 1 && !boneWeights1.empty())
        return boneWeights1.data();
    if (bonesPerVertex == 2 && !boneWeights2.empty())
        return boneWeights2.data();
    if (bonesPerVertex == 4 && !boneWeights4.empty())
        return boneWeights4.data();

    // Variable-count weights take precedence over the vertex channels. The default case can only
    // mean 4 here, because the switch above has turned other values away.
    if (!variableBoneCountWeights.empty())
    {
        const uint32_t* words = variableBoneCountWeights.data();
        switch (bonesPerVertex)
        {
        case 1:
            boneWeights1.resize_uninitialized(n);
            VariableBoneCountWeights::ToBoneWeights1(words, boneWeights1.data(), n);
            return boneWeights1.data();
        case 2:
            boneWeights2.resize_uninitialized(n);
            VariableBoneCountWeights::ToBoneWeights2(words, boneWeights2.data(), n);
            return boneWeights2.data();
        default:
            boneWeights4.resize_uninitialized(n);
            VariableBoneCountWeights::ToBoneWeights4(words, boneWeights4.data(), n);
            return boneWeights4.data();
        }
    }

    uint8_t* block = vertexData.GetDataPtr();
    const ChannelInfo& indices = vertexData.GetChannel(kShaderChannelBlendIndices);
    uint8_t* streamStart = block != nullptr ? block + vertexData.GetStream(indices.stream & 3).offset : nullptr;
    if (streamStart != nullptr)
    {
        if (bonesPerVertex == 1 && StreamHoldsBoneLayout(vertexData, kShaderChannelBlendIndicesMask, 1))
            return streamStart;
        uint32_t pair = kShaderChannelBlendIndicesMask | kShaderChannelBlendWeightsMask;
        if (bonesPerVertex == 2 && StreamHoldsBoneLayout(vertexData, pair, 2))
            return streamStart;
        if (bonesPerVertex == 4 && StreamHoldsBoneLayout(vertexData, pair, 4))
            return streamStart;
    }

    // The four-bone form, in place or extracted through the default formats.
    const BoneWeights4* four = nullptr;
    uint32_t pair = kShaderChannelBlendIndicesMask | kShaderChannelBlendWeightsMask;
    // A four-bone request for this layout has already returned, so this match serves the one and
    // two bone forms, which are then derived straight from the stream.
    if (streamStart != nullptr && StreamHoldsBoneLayout(vertexData, pair, 4))
        four = reinterpret_cast<const BoneWeights4*>(streamStart);
    else
    {
        if (boneWeights4.empty())
        {
            // Zeroed because the copy below is skipped when the temporary buffer has no data. The
            // array is kept, so a one or two bone request that gets here also prepares the
            // four-bone form.
            boneWeights4.resize_initialized(n, BoneWeights4{});
            VertexData temporary(kMemTempAlloc);
            ChannelStreamOrder order{};
            for (int c = 0; c < kShaderChannelCount; ++c)
                order.entries[c] = uint8_t(c);
            // Builds a buffer with just weights and indices, channels in their natural order. The
            // memcpy below depends on this layout matching BoneWeights4 byte for byte, so the
            // default formats and that struct must change together.
            temporary.Resize(n, pair, 0, order, kDefaultChannelFormats);
            // The mask keeps the copy to channels the source really has.
            CopyChannelsBetween(n, pair & vertexData.GetChannelMask(), vertexData, block, temporary,
                                temporary.GetDataPtr());
            if (temporary.GetDataPtr() != nullptr)
                std::memcpy(boneWeights4.data(), temporary.GetDataPtr(), size_t(n) * sizeof(BoneWeights4));
            // Indices without weights mean each vertex follows its first bone, so that weight
            // becomes 1.
            if ((vertexData.GetChannel(kShaderChannelBlendWeights).dimension & 0xF) == 0)
            {
                for (BoneWeights4& w : boneWeights4)
                    w.weight[0] = 1.0f;
            }
        }
        four = boneWeights4.data();
    }
    if (bonesPerVertex == 4)
        return four;
    if (bonesPerVertex == 2)
    {
        boneWeights2.resize_uninitialized(n);
        for (uint32_t v = 0; v < n; ++v)
        {
            // Dropping two bones leaves weights that may no longer add up to 1, so the pair is
            // rescaled: 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375.
            float sum = four[v].weight[0] + four[v].weight[1];
            BoneWeights2& out = boneWeights2[v];
            // A pair that sums to zero would divide by zero: it binds fully to the first bone.
            if (sum == 0.0f)
            {
                out.weight[0] = 1.0f;
                out.weight[1] = 0.0f;
            }
            else
            {
                out.weight[0] = four[v].weight[0] / sum;
                out.weight[1] = four[v].weight[1] / sum;
            }
            out.boneIndex[0] = four[v].boneIndex[0];
            out.boneIndex[1] = four[v].boneIndex[1];
        }
        return boneWeights2.data();
    }
    // Takes the bone in the first slot without comparing weights; the one-bone form stores an
    // index and no weight.
    boneWeights1.resize_uninitialized(n);
    for (uint32_t v = 0; v < n; ++v)
        boneWeights1[v].boneIndex = four[v].boneIndex[0];
    return boneWeights1.data();
}
