#pragma once
// The texture side of image conversion: PNG and JPEG files held in memory decoded into a
// Texture2D, and the first image of a readable Texture2D encoded as PNG or JPEG bytes.
//
// Loading: the first byte picks the decoder (0xFF JPEG, 0x89 PNG); a JPEG loads as RGB24, a
// PNG as ARGB32, the file's top row in the texture's last memory row. Whatever cannot be
// decoded leaves the texture holding the 8 x 8 RGB24 error image (a red '?' on white),
// uploaded, and the load reports false: a caller never takes the error image for its data.
// Sides above the device's maximum texture size are refused by the decoder's header, before
// any pixel memory is allocated.
// Encoding: the writer's own verdict decides; on failure the output is emptied and
// "Failed to encode to PNG" (or JPG) is logged, so a truncated file never counts as written.
//
// Threading: main thread (textures are main-thread objects); no shared state.
// Ownership: callers own the texture and the output array.

#include "Runtime/Utilities/dynamic_array_fwd.h"

#include <cstddef>
#include <cstdint>

class Texture2D;
class ImageReference;

enum TextureEncodeFormat : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
};

// The 8 x 8 RGB24 image a failed load leaves behind (bottom row first).
extern const uint8_t kErrorImageRGB24[8 * 8 * 3];

// Decodes into the texture, then rebuilds its mips and uploads it; true only when the bytes
// were decoded (the error image is uploaded but reports false). compression 2 asks for a
// DXT5 texture when the device has one.
bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int compression, bool nonReadable);
// True when the texture holds pixels to upload (decoded ones, or the error image);
// outDecoded tells which.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int compression, bool nonReadable,
                          bool* outDecoded = nullptr);

// flags: the JPEG quality (0..100) for JPG, ignored for PNG. Appends to output.
bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& output, TextureEncodeFormat format, int flags);
// PNG bytes of the image (RGBA when its format has alpha, else RGB), to the path.
bool SaveImageAsPNGFile(const ImageReference& image, const char* path);

namespace ImageConversionModule
{
    // Adds the module's internal-call registrar; once per process.
    void Register();
} // namespace ImageConversionModule
