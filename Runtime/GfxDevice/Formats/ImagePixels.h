#pragma once
// Pixel conversion between every uncompressed TextureFormat and the two colour types, and
// the image-level pixel access (single pixels with wrap/clamp addressing, bilinear samples,
// rectangles) that texture pixel access ends in. Also the RGB9E5 packing and the HDR decode
// vectors.
//
// The bulk readers and writers accept every format the single-pixel rules can read or
// write, so a rectangle always round-trips where its pixels do.
// Failures are logged as errors and leave the output untouched; callers start from a
// zeroed output.
// Threading: no state; any thread.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

class ImageReference;

// ---- Single pixels (p points at the pixel's first byte) ----
// False (nothing written) for a format the rule does not cover, reported as an error
// "Unsupported TextureFormat(%d) for GetPixel operations." (SetPixel for the writers).
bool ReadPixelToColor32(const uint8_t* p, TextureFormat format, ColorRGBA32& out);
bool ReadPixelToColor(const uint8_t* p, TextureFormat format, ColorRGBAf& out);
bool WriteColor32ToPixel(uint8_t* p, const ColorRGBA32& color, TextureFormat format);
bool WriteColorToPixel(uint8_t* p, const ColorRGBAf& color, TextureFormat format);
bool CanReadPixelFormat(TextureFormat format);
bool CanWritePixelFormat(TextureFormat format);
// Formats whose channels hold more than 8 bits (conversions go through floats).
bool IsHighPrecisionPixelFormat(TextureFormat format);

uint32_t PackRGB9E5(float r, float g, float b);
void UnpackRGB9E5(uint32_t word, float& r, float& g, float& b);
// Quantises to n bits: 0 for negative or NaN, else int(min(v, 1) * (2^n - 1) + 0.5).
uint32_t QuantizeChannel(float value, int bits);

// ---- Images (data, width, height, format; rows packed) ----
struct PixelImage
{
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    TextureFormat format = kTexFormatNone;
};

// Wraps (repeat) or clamps a coordinate into [0, size - 1].
int AddressPixel(int c, int size, bool clamp);
// Compressed formats whose blocks decode on their own, so that a pixel or a rectangle is read
// by decoding only the blocks under it (PVRTC decodes only as a whole image).
bool IsDecodableByRegions(TextureFormat format);
// One pixel, or a bilinear sample (no half-texel offset), of an uncompressed or decodable
// image; false, with nothing logged and `out` untouched, when the format can be neither read
// nor decoded.
bool ReadImagePixel(const PixelImage& image, bool clampU, bool clampV, int x, int y, ColorRGBAf& out);
bool ReadImagePixelBilinear(const PixelImage& image, bool clampU, bool clampV, float u, float v, ColorRGBAf& out);
// The same, logging "Unsupported TextureFormat(%d) for GetPixel operations." and giving white
// on failure.
ColorRGBAf GetImagePixel(const PixelImage& image, bool clampU, bool clampV, int x, int y);
ColorRGBAf GetImagePixelBilinear(const PixelImage& image, bool clampU, bool clampV, float u, float v);
void SetImagePixel(ImageReference& image, int x, int y, bool clampU, bool clampV, const ColorRGBAf& color);
bool GetImagePixels(const PixelImage& image, int x, int y, int width, int height, ColorRGBAf* out);
bool GetImagePixels32(const PixelImage& image, int x, int y, int width, int height, ColorRGBA32* out);
bool SetImagePixels(uint8_t* data, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                    int height, size_t length, const ColorRGBAf* colors);
