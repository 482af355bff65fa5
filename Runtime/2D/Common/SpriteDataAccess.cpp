/*
 * Copies sprite geometry between a mesh's vertex and index buffers and plain or managed arrays,
 * stepping by the channel's stride on the mesh side and by the element size on the other. The
 * script getters hold a reference on the mesh, allocate an array of the right length and fill it.
 * SetVertexChannel goes the other way: it adds a missing channel first, then takes pointers and
 * writes.
 */
#include "Runtime/2D/Common/SpriteDataAccess.h"

#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <cstring>

namespace SpriteDataAccess
{
    ChannelStreamOrder TwoStreamOrder()
    {
        ChannelStreamOrder order{};
        // An entry holds the stream in its high four bits and the channel in its low four: the
        // tangent, channel 2, gives 0x02 in stream 0, and channel 3 gives 0x13 in stream 1.
        for (int c = 0; c < kShaderChannelCount; ++c)
            order.entries[c] = uint8_t(((c <= kShaderChannelTangent ? 0 : 1) << 4) | c);
        return order;
    }

    void SetVertexChannel(SharedMeshData& mesh, int channel, const void* values)
    {
        VertexData& vertices = mesh.vertexData;
        // The channel is added before any pointer or stride is fetched, because Resize lays the
        // vertex data out anew.
        if (channel >= 0 && channel < kShaderChannelCount && !vertices.HasChannel(channel))
        {
            uint32_t add = 1u << channel;
            // One BoneWeights4 fills both channels, so neither is added without the other.
            if (channel == kShaderChannelBlendWeights || channel == kShaderChannelBlendIndices)
                add = kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask;
            vertices.Resize(vertices.GetVertexCount(), add, 0, TwoStreamOrder(), kDefaultChannelFormats);
        }
        // Bytes of one element in `values`; 0 marks a channel this function does not write.
        uint32_t size = 0;
        switch (channel)
        {
        case kShaderChannelVertex:
        case kShaderChannelNormal:
            size = sizeof(Vector3f);
            break;
        case kShaderChannelTangent:
            size = sizeof(Vector4f);
            break;
        case kShaderChannelColor:
            size = 4;
            break;
        case kShaderChannelBlendWeights:
            size = sizeof(BoneWeights4);
            break;
        default:
            if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7)
                size = sizeof(Vector2f);
            break;
        }
        if (size == 0)
        {
            // The source and line log readers know this message by.
            DebugStringToFile("Trying to write to an invalid channel from Sprite", "Runtime/2D/Common/SpriteDataAccess",
                              211, kLogMessageFlagError);
            return;
        }
        const uint8_t* source = static_cast<const uint8_t*>(values);
        const uint32_t count = vertices.GetVertexCount();
        if (channel == kShaderChannelBlendWeights)
        {
            // The four weights go to the weights channel and the four indices to the indices
            // channel, wherever a loaded layout placed them.
            uint8_t* weights = vertices.GetChannelDataPtr(kShaderChannelBlendWeights);
            uint8_t* indices = vertices.GetChannelDataPtr(kShaderChannelBlendIndices);
            const uint32_t weightStride = vertices.GetChannelStride(kShaderChannelBlendWeights);
            const uint32_t indexStride = vertices.GetChannelStride(kShaderChannelBlendIndices);
            // Vertices can exist without data behind a channel, so both pointers are checked along
            // with the count.
            for (uint32_t i = 0; i < count && weights != nullptr && indices != nullptr; ++i)
            {
                BoneWeights4 w;
                std::memcpy(&w, source + size_t(i) * size, sizeof(w));
                std::memcpy(weights + size_t(i) * weightStride, w.weight, sizeof(w.weight));
                std::memcpy(indices + size_t(i) * indexStride, w.boneIndex, sizeof(w.boneIndex));
            }
            return;
        }
        uint8_t* target = vertices.GetChannelDataPtr(channel);
        // The source is packed and the target may be interleaved: element 3 of a Vector2f channel
        // is read at byte 24 and written at 3 * stride.
        const uint32_t stride = vertices.GetChannelStride(channel);
        for (uint32_t i = 0; i < count && target != nullptr; ++i)
            std::memcpy(target + size_t(i) * stride, source + size_t(i) * size, size);
    }
} // namespace SpriteDataAccess

namespace
{
    // A new array of two-float elements holding channel `channel` of each vertex (zeros
    // where the channel is absent).
    ScriptingArrayPtr SpriteChannelArray(const SharedMeshData* mesh, int channel)
    {
        // A null mesh counts as one without vertices and gives an empty array, not null.
        const uint32_t count = mesh != nullptr ? mesh->vertexData.GetVertexCount() : 0;
        ScriptingArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().vector2, sizeof(Vector2f), count);
        const uint8_t* source = mesh != nullptr ? mesh->vertexData.GetChannelDataPtr(channel) : nullptr;
        if (array == nullptr || source == nullptr)
            return array;
        const uint32_t stride = mesh->vertexData.GetChannelStride(channel);
        // Two floats are copied whatever the channel holds, so for positions z is left out.
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(Vector2f)), source + size_t(i) * stride,
                        sizeof(Vector2f));
        return array;
    }

    // Holds one reference on a sprite's mesh for the length of a copy.
    struct SpriteMeshReference
    {
        SharedMeshData* mesh;
        // While this reference is held, a writer that unshares the mesh gets a clone and leaves
        // the data being copied unchanged. Copying the holder is forbidden because each copy would
        // release the same reference again.
        explicit SpriteMeshReference(const Sprite& sprite) : mesh(sprite.GetRenderData().AcquireMesh()) {}
        ~SpriteMeshReference()
        {
            if (mesh != nullptr)
                mesh->Release();
        }
        SpriteMeshReference(const SpriteMeshReference&) = delete;
        SpriteMeshReference& operator=(const SpriteMeshReference&) = delete;
    };
} // namespace

ScriptingArrayPtr GetSpriteVertices(const Sprite& sprite)
{
    SpriteMeshReference held(sprite);
    return SpriteChannelArray(held.mesh, kShaderChannelVertex);
}

ScriptingArrayPtr GetSpriteTriangles(const Sprite& sprite)
{
    SpriteMeshReference held(sprite);
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    // The index buffer is sized in bytes, so 12 bytes are 6 indices. The copy is skipped at 0,
    // where there is no element 0 to point to.
    const size_t count = held.mesh != nullptr ? held.mesh->indexBuffer.size() / sizeof(uint16_t) : 0;
    ScriptingArrayPtr array =
        ScriptingArrayNew(common != nullptr ? common->uInt16 : nullptr, sizeof(uint16_t), int64_t(count));
    if (array != nullptr && count != 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(uint16_t)), held.mesh->indexBuffer.data(),
                    count * sizeof(uint16_t));
    return array;
}

ScriptingArrayPtr GetSpriteUVs(Sprite& sprite)
{
    // Must come before the reference is taken. Regenerating UVs unshares the mesh, so with a
    // reference already held the new UVs would go to a clone and the old ones would be returned.
    sprite.PrepareRenderData(true);
    SpriteMeshReference held(sprite);
    return SpriteChannelArray(held.mesh, kShaderChannelTexCoord0);
}
