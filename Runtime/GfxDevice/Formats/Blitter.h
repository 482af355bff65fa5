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
// A direct pair runs its own kernel, compiled for that pair; 25 of them also have a vector
// kernel that converts blocks of 4, 8 or 16 pixels at once. Every kernel gives the pixels
// of the generic per-pixel loop, which stays available as the reference.
// Every blit does nothing (false) unless both views have width, height and data; true means
// the destination was written. Rows may run bottom-up (negative row bytes).
// Threading: the format tables are built once on first use (any thread); no other state.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstddef>

class ImageReference;
struct ColorRGBA32;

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
