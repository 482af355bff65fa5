#pragma once
// GI texel operations on albedo (8-bit RGBA) and emission (16-bit float RGBA) images: dilation
// passes that fill uncovered texels (alpha 0) from covered neighbours, optionally of the same
// chart only, then 2 x 2 box downsampling steps.
//
// Sizes come from data files: an image narrower or lower than 2 texels, an odd size at a
// downsampling step, or a chart mask of another size is refused (false, nothing written).
// Threading: any thread; pure functions.

#include <cstdint>

struct ChartMask;

bool DilateAndDownsample(int32_t width, int32_t height, const uint8_t* source, int downsampleSteps, int dilationPasses,
                         uint8_t* destination, const ChartMask* chartMask);
bool DilateAndDownsampleHalf(int32_t width, int32_t height, const uint16_t* source, int downsampleSteps,
                             int dilationPasses, uint16_t* destination, const ChartMask* chartMask);
void SwizzleARGBToRGBA(uint8_t* texels, int32_t width, int32_t height);
