#pragma once
// TransformVertices: copies one run of small-mesh vertices into an interleaved batch
// stream, transforming positions by a 4x4 matrix, transforming or synthesising normals
// and tangents, optionally writing a constant colour and a zero texture-coordinate pair,
// and copying further vertex bytes unchanged. Used by dynamic batching and sprites.
//
// Output vertex, in order: position (3 floats); normal (3 floats) with kTransformNormal or
// kSynthesizeNormal; tangent (4 floats) with kTransformTangent or kSynthesizeTangent; colour
// (4 bytes, the high word of the flags) with kWriteColor; extraBytes/4 words from the extra
// source (when it is not null); 8 zero bytes with kWriteZeroUV. Pure; any thread.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
struct VertexChannelsInfo;

enum VertexTransformFlags : uint64_t
{
    kTransformNormal = 1,
    kTransformTangent = 2,
    kSourceHasNormal = 4,
    kSynthesizeNormal = 8,
    kWriteColor = 16,
    kWriteZeroUV = 32,
    kSynthesizeTangent = 64,
    kNormalsInverseTranspose = 128,
    kSynthesizedPointBack = 256,
    kFlipX = 512,
    kFlipY = 1024,
};

// The colour for kWriteColor, packed into the flags' high word.
inline uint64_t VertexTransformColor(uint32_t packedColor)
{
    return uint64_t(packedColor) << 32;
}

// Returns the bytes written.
size_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
                         uint32_t sourceStride, const uint8_t* extraSource, uint32_t extraStride, uint32_t extraBytes,
                         uint64_t flags);

// The dynamic-batching form: vertices [firstVertex, firstVertex + vertexCount) of one packed
// batchable stream described by sourceChannels; normals and tangents are transformed when
// shaderChannels asks for them, every channel after them is copied. transformFlags adds
// VertexTransformFlags (inverse transpose, flips). Returns the bytes written.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData,
                                uint32_t firstVertex, uint32_t vertexCount, const VertexChannelsInfo& sourceChannels,
                                uint32_t shaderChannels, uint32_t transformFlags);
