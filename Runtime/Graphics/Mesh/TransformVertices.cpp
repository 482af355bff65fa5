/*
 * Turns a run of source vertices into tightly packed output vertices, each field appended at a
 * cursor that moves forward by exactly the bytes written. The batch entry point derives stride,
 * extra-data range and flags from a channel layout, then hands over to the general entry point.
 * That one picks a sprite loop, a position-only loop or a general loop, and the first match wins.
 * Flips reach positions in all three loops, but reach normals and tangents only in the sprite
 * loop. Nothing checks the destination's size, so the caller must provide room for the whole run.
 */
#include "Runtime/Graphics/Mesh/TransformVertices.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    struct Columns
    {
        // Column-major: column c starts at m[4 * c], so m[12] to m[14] hold the translation.
        float m[16];
    };

    // Transforms a position with w taken as 1 and no perspective divide. out must not overlap p,
    // because out[0] is stored before p[0] is read again for the next row.
    void Point(const float* m, const float* p, float* out)
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    }

    // Takes a 3x3 matrix packed as three columns of three, so column steps are 3 here and not 4.
    // There is no translation term, as befits directions.
    void Vector(const float* m3, const float* v, float* out)
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m3[r] * v[0] + m3[3 + r] * v[1] + m3[6 + r] * v[2];
    }

    // Returns the position just past the copy, which is how callers chain fields. memcpy lets the
    // output start at any byte alignment.
    template <class T> uint8_t* Put(uint8_t* at, const T* values, size_t count)
    {
        std::memcpy(at, values, sizeof(T) * count);
        return at + sizeof(T) * count;
    }

    // Sprites: normals and tangents come from the flipped matrix, the 8 texture-coordinate
    // bytes sit at source offset 12.
    bool IsSpriteRun(uint64_t flags, uint32_t sourceStride, const uint8_t* extraSource, uint32_t extraStride,
                     uint32_t extraBytes)
    {
        uint32_t low = uint32_t(flags);
        // The sprite loop writes a tangent only inside its normal branch, so a tangent without a
        // normal must be refused here. Stride 20 is 12 position bytes plus 8 texture-coordinate
        // bytes, and 8 to 11 extra bytes all round down to the two words that loop copies.
        return (low & kSynthesizedPointBack) && !(low & (kTransformNormal | kTransformTangent)) && sourceStride == 20 &&
               extraBytes >= 8 && extraBytes <= 11 && (extraSource == nullptr || extraStride == sourceStride) &&
               (low & kWriteColor) && !((low & kSynthesizeTangent) && !(low & kSynthesizeNormal));
    }
} // namespace

size_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* source,
                         uint32_t sourceStride, const uint8_t* extraSource, uint32_t extraStride, uint32_t extraBytes,
                         uint64_t flags)
{
    uint32_t low = uint32_t(flags);
    uint32_t color = uint32_t(flags >> 32);
    const float* original = matrix.GetPtr();
    Columns flipped;
    // Work on a copy: the general loop still needs the unflipped matrix for its tangents and
    // normals.
    std::memcpy(flipped.m, original, sizeof(flipped.m));
    // Flips fold into the matrix copy: negating source x (y) negates the first (second) column.
    for (int r = 0; r < 4; ++r)
    {
        if (low & kFlipX)
            flipped.m[r] = -flipped.m[r];
        if (low & kFlipY)
            flipped.m[4 + r] = -flipped.m[4 + r];
    }
    uint8_t* out = destination;

    if (IsSpriteRun(flags, sourceStride, extraSource, extraStride, extraBytes))
    {
        const float* m = flipped.m;
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride)
        {
            float position[3];
            Point(m, reinterpret_cast<const float*>(source), position);
            out = Put(out, position, 3);
            if (low & kSynthesizeNormal)
            {
                // The negated third column is the same for every vertex. It is not normalised, so
                // a scale in the matrix shows in the result.
                const float normal[3] = {-m[8], -m[9], -m[10]};
                out = Put(out, normal, 3);
                if (low & kSynthesizeTangent)
                {
                    const float tangent[4] = {m[0], m[1], m[2], -1.0f};
                    out = Put(out, tangent, 4);
                }
            }
            out = Put(out, &color, 1);
            // Reads from the vertex itself, so this also works when extraSource is null.
            out = Put(out, source + 12, 8);
        }
        return size_t(out - destination);
    }

    // The position kernel copies the extra words from the source stream; a missing extra
    // source goes the general way, which skips the copy instead of reading through null.
    if (low == 0 && extraBytes <= 23 && extraSource != nullptr && extraStride == sourceStride)
    {
        // Whole words only: 23 extra bytes give 5 words, so 20 bytes are copied.
        uint32_t words = extraBytes / 4;
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, extraSource += extraStride)
        {
            float position[3];
            Point(flipped.m, reinterpret_cast<const float*>(source), position);
            out = Put(out, position, 3);
            out = Put(out, extraSource, size_t(words) * 4);
        }
        return size_t(out - destination);
    }

    float normalMatrix[9];
    {
        // Starts from the unflipped matrix, so kFlipX and kFlipY leave these normals alone.
        Matrix4x4f n = matrix;
        if (low & kNormalsInverseTranspose)
        {
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(matrix, inverse);
            // Inverse transpose keeps normals perpendicular to surfaces under non-uniform scale: a
            // diagonal of (2, 3, 4) becomes (1/2, 1/3, 1/4).
            inverse.Transpose();
            n = inverse;
        }
        const float* e = n.GetPtr();
        // Drops the fourth entry of each column. After the transpose those entries hold the
        // inverse's translation, which must not affect normals.
        const float columns[9] = {e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]};
        std::memcpy(normalMatrix, columns, sizeof(columns));
    }
    // Tangents lie along the surface, so they use the plain 3x3 even when normals use the inverse
    // transpose.
    const float plain[9] = {original[0], original[1], original[2], original[4], original[5],
                            original[6], original[8], original[9], original[10]};
    float sign = (low & kSynthesizedPointBack) ? -1.0f : 1.0f;
    bool hasNormal = (low & kTransformNormal) != 0;
    // A source normal shifts the tangent from float 3 to float 6 even when that normal is not
    // written, which is what kSourceHasNormal reports.
    bool tangentAfterNormal = (low & (kTransformNormal | kSourceHasNormal)) != 0;
    uint32_t words = extraBytes / 4;
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride)
    {
        const auto* p = reinterpret_cast<const float*>(source);
        float position[3];
        Point(flipped.m, p, position);
        out = Put(out, position, 3);
        if (hasNormal)
        {
            float normal[3];
            Vector(normalMatrix, p + 3, normal);
            out = Put(out, normal, 3);
        }
        else if (low & kSynthesizeNormal)
        {
            const float normal[3] = {sign * normalMatrix[6], sign * normalMatrix[7], sign * normalMatrix[8]};
            out = Put(out, normal, 3);
        }
        if (low & kTransformTangent)
        {
            const float* t = p + (tangentAfterNormal ? 6 : 3);
            float tangent[4];
            Vector(plain, t, tangent);
            // The fourth component is carried over untouched; Vector fills only the first three.
            tangent[3] = t[3];
            out = Put(out, tangent, 4);
        }
        else if (low & kSynthesizeTangent)
        {
            const float tangent[4] = {original[0], original[1], original[2], sign};
            out = Put(out, tangent, 4);
        }
        if (low & kWriteColor)
            out = Put(out, &color, 1);
        // With a null source or no whole word the field is left out entirely, which makes each
        // output vertex shorter.
        if (extraSource != nullptr && words != 0)
        {
            out = Put(out, extraSource, size_t(words) * 4);
            extraSource += extraStride;
        }
        if (low & kWriteZeroUV)
        {
            const uint32_t zero[2] = {0, 0};
            out = Put(out, zero, 2);
        }
    }
    return size_t(out - destination);
}

// Derives the run's layout from the channels. With a 12-byte position, a 12-byte normal and 8
// bytes of texture coordinates, stride is 32, extraStart 24 and extraBytes 8.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData,
                                uint32_t firstVertex, uint32_t vertexCount, const VertexChannelsInfo& sourceChannels,
                                uint32_t shaderChannels, uint32_t transformFlags)
{
    if (destination == nullptr || vertexData == nullptr || vertexCount == 0)
        return 0;
    // A batchable layout is one packed stream: position, then normal and tangent when
    // present, then every other channel; the stride is where the last channel ends.
    const ChannelInfo* channels = sourceChannels.channels;
    uint32_t stride = 0;
    // UINT32_MAX means no channel after the tangent has been found; any real offset replaces it
    // through min.
    uint32_t extraStart = UINT32_MAX;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Channels in other streams count neither towards the stride nor towards the extra bytes.
        if (!channels[c].IsValid() || channels[c].stream != 0)
            continue;
        stride = std::max(stride, uint32_t(channels[c].offset) + GetChannelSize(channels[c]));
        if (c > kShaderChannelTangent)
            extraStart = std::min(extraStart, uint32_t(channels[c].offset));
    }
    // No valid channel in stream 0, so there is nothing to step over.
    if (stride == 0)
        return 0;
    uint64_t flags = transformFlags;
    // A normal the shader does not use is still recorded, because the tangent's source position
    // depends on it.
    if (channels[kShaderChannelNormal].IsValid())
        flags |= (shaderChannels & (1u << kShaderChannelNormal)) != 0 ? kTransformNormal : kSourceHasNormal;
    if (channels[kShaderChannelTangent].IsValid() && (shaderChannels & (1u << kShaderChannelTangent)) != 0)
        flags |= kTransformTangent;
    // Both source pointers start from this address, so firstVertex applies to the extra bytes as
    // well.
    const uint8_t* source = vertexData + size_t(firstVertex) * stride;
    const bool hasExtra = extraStart != UINT32_MAX;
    const uint32_t extraBytes = hasExtra ? stride - extraStart : 0;
    return uint32_t(TransformVertices(destination, matrix, vertexCount, source, stride,
                                      hasExtra ? source + extraStart : nullptr, stride, extraBytes, flags));
}
