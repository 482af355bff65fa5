#pragma once
// What the layer knows of each pixel format: the bytes of one block (one pixel for
// uncompressed formats), the block size, the channel layout it uses to encode clear
// colours and to filter mip levels, and the depth and stencil parts.
#include "platform/metal/Types.h"

#include <cstddef>

namespace mtl
{
    enum class ChannelKind : uint8_t
    {
        Unorm8,
        Snorm8,
        Uint8,
        Sint8,
        Unorm16,
        Snorm16,
        Uint16,
        Sint16,
        Float16,
        Uint32,
        Sint32,
        Float32,
        Packed,     // bit-packed colour formats: stored, copied, cleared to zero only
        Compressed, // block formats: stored and copied by blocks
        Depth,      // depth (and stencil) formats
    };

    struct PixelFormatInfo
    {
        PixelFormat format = PixelFormatInvalid;
        uint8_t bytesPerBlock = 0;
        uint8_t blockWidth = 1;
        uint8_t blockHeight = 1;
        ChannelKind kind = ChannelKind::Packed;
        uint8_t channels = 0; // colour channels stored per pixel
        bool bgra = false;    // channels stored blue, green, red, alpha
        bool srgb = false;
        bool hasDepth = false;
        bool hasStencil = false;
    };

    // Null for a value the layer does not know.
    const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format);

    // Bytes of a level region (width x height pixels, rounded up to whole blocks).
    size_t BytesPerRowFor(PixelFormat format, size_t width);
    size_t RowsFor(PixelFormat format, size_t height);

    // Encodes `color` (linear RGBA) as one pixel of `format` into `out` (bytesPerBlock
    // bytes). False for formats without a colour encoding (compressed, packed, depth).
    bool EncodeClearColor(PixelFormat format, const ClearColor& color, void* out);
    // One depth/stencil pixel of a depth format.
    void EncodeDepthStencil(PixelFormat format, double depth, uint32_t stencil, bool writeDepth, bool writeStencil,
                            void* inOut);
} // namespace mtl
