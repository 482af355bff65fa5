#pragma once
// CPU mip-chain generation and the high-quality image scale behind BlitHighQualityScale.
//
// CreateMipMap fills levels 1 .. mipCount - 1 of a tightly packed chain from level 0
// (bilinear halving; volumes average pairs of slices). ScaleImageHighQuality is our own
// separable resampler: Mitchell (B = C = 1/3) when an axis shrinks (a non-negative Mitchell
// variant for the high-range float formats), the cubic B-spline when it grows or keeps its
// size, clamped edges, every channel (alpha too) filtered alike, no sRGB decoding.
// Threading: no state; temporaries come from TempAlloc.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

class ImageReference;

void CreateMipMap(uint8_t* data, int width, int height, int depth, int mipCount, TextureFormat format);
// Both views in the same directly scalable format (1, 3, 4, 5, 6, 8, 9, 14, 20, 23).
void ScaleImageHighQuality(const ImageReference& source, ImageReference& destination);

// The three filter kernels (exposed for tests).
float MitchellKernel(float x);
float PositiveMitchellKernel(float x);
float CubicBSplineKernel(float x);
