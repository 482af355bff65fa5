#pragma once
// Pixel blitters between CPU image views: copy, format conversion, point and bilinear
// scaling, offset copies, vertical flips and clears. Image's blits (Image.h) end here.
//
// Every blit does nothing unless both views have width, height and data. A pair of formats
// without a converter logs "Remapping between formats %d -> %d is not supported" and
// returns false with the destination untouched.
// Scaling runs in 16.16 fixed point; formats with more than 8 bits per channel convert
// through floats.
// Threading: no state; any thread.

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
