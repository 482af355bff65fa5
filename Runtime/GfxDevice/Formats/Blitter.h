#pragma once
// Pixel blitters between CPU image views: copy, format conversion, nearest and bilinear
// scaling, offset copies, vertical flips and clears. Image's blits (Image.h) end here.
//
// Formats: the 24 uncompressed layouts of the image layer (integer, half, float and the
// shared-exponent one). Any pair of them converts, directly or in two stages through ARGB32
// (RGBAFloat between two floating-point formats); integer channels narrow by keeping their
// top bits and widen by repeating them, floats become bytes as int(min(x, 1) * 255 + 0.5)
// (0 below zero and for NaN). A pair without a conversion logs "Remapping between formats
// %d -> %d is not supported" and writes nothing.
// Scaling runs in 16.16 fixed point with the destination's or the source's format as the
// working format; floating-point images are always scaled bilinearly in their own format.
// Sides of 32768 or more cannot be scaled (logged, nothing written).
// A direct pair runs its own kernel, compiled for that pair; 27 of them also have a vector
// kernel that converts blocks of 4, 8 or 16 pixels at once. Every kernel gives the pixels
// of the generic per-pixel loop, which stays available as the reference.
// Every blit does nothing (false) unless both views have width, height and data; true means
// the destination was written. Rows may run bottom-up (negative row bytes).
// Threading: the format tables are built once on first use (any thread); no other state.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

class ImageReference;
struct ColorRGBA32;

// How the blitter reads and writes a format's pixels. Kind: 1 integer channels at bit ranges
// of the pixel read as a little-endian integer, 2 float components, 4 half components, 0 none
// of these (the shared-exponent format, converted by its own kernels). Channels in the order
// A, R, G, B: bit width, shift and mask (integer kinds) or the component index as the shift
// (float and half kinds, 1 bit); 0 bits: the channel is absent.
struct BlitterChannelDescriptor
{
    uint8_t bits = 0;
    uint8_t shift = 0;
    uint32_t mask = 0;
};
struct BlitterFormatDescriptor
{
    uint8_t kind = 0;
    uint8_t bytes = 0;
    BlitterChannelDescriptor channel[4];
};
// The descriptor of a format: formats 2 to 9, 13 to 23, 62, 63, 1000 and 1002 have their own,
// every other value (compressed formats, unknown values, Alpha8 and L8 among them) the default
// one, a single 8-bit alpha channel. Built once on first use; any thread.
const BlitterFormatDescriptor& GetBlitterFormatDescriptor(TextureFormat format);

// Mode 0 copy/convert (top-left overlap when sizes differ), 1 point scale, 2 bilinear scale.
bool BlitterBlit(const ImageReference& source, ImageReference& destination, int mode);
bool BlitterBlitFlipped(const ImageReference& source, ImageReference& destination, int mode);
// Source placed with its origin at (x, y), clipped to the overlap.
bool BlitterBlitOffset(const ImageReference& source, ImageReference& destination, int x, int y);
bool BlitterBlitOffsetFlipped(const ImageReference& source, ImageReference& destination, int x, int y);
void BlitterFlipY(ImageReference& image);
// mask bit 0 colour channels, bit 1 alpha; refused (logged) for float formats.
void BlitterClear(ImageReference& image, const ColorRGBA32& color, int mask);
// Converts one row of `count` pixels between two supported formats (false when the pair
// does not convert); `generic` runs the per-pixel reference loop on the same route.
bool BlitterConvertRow(TextureFormat source, const void* src, TextureFormat destination, void* dst, size_t count,
                       bool generic = false);
