#pragma once
// Software decoding of compressed texture images into uncompressed ones: the one entry that
// the pixel readers (and, for formats a device cannot sample, the devices) go through when
// the CPU needs the pixels of a compressed image.
//
// Decoders are chosen by the source format. This build carries none yet: every source
// reports that it cannot be decoded, and callers report their own refusal.
// Threading: no state; any thread.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

// Decodes width x height pixels of `src` (blocks packed row of blocks after row of blocks)
// into `dst`, rows of dstWidth pixels of dstFormat (dstWidth x dstHeight at least width x
// height). False, with nothing written, when no decoder reads srcFormat.
bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const uint8_t* src,
                     int dstWidth, int dstHeight, uint8_t* dst);
