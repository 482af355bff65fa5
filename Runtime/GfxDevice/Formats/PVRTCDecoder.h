#pragma once
// Software decoder of PVRTC images (version 1, 2 and 4 bits per pixel) into 8-bit RGBA.
//
// Layout: 8-byte blocks (a little-endian modulation word, then a little-endian colour word
// holding colour B in its high half and colour A in its low half; bit 0 is the block's
// modulation mode) of 4 x 4 pixels (4 bpp) or 8 x 4 (2 bpp), in twiddled order over a grid
// of at least 2 x 2 blocks. Colours are interpolated between the four blocks around each
// pixel, so the image decodes only as a whole.
//
// Threading: no state; any thread. Failure: none past the size contract: the caller
// guarantees PVRTCImageByteSize(format, width, height) bytes at src and width x height RGBA
// pixels at dst (rows of dstWidth pixels); width and height are powers of two.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// PVRTC_RGB2, PVRTC_RGBA2, PVRTC_RGB4, PVRTC_RGBA4.
bool IsPVRTCDecoderSource(TextureFormat format);
// Bytes of blocks the image holds (0 for another format or a size that is not a power of two).
size_t PVRTCImageByteSize(TextureFormat format, int width, int height);
// Writes pixel (x, y) at dst + (y * dstWidth + x) * 4; false (nothing written) for another
// format or a size that is not a power of two.
bool DecodePVRTCImage(TextureFormat format, const uint8_t* src, int width, int height, int dstWidth, uint8_t* dst);
