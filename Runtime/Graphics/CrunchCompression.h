#pragma once
// Transcoding of crunched texture data (TextureFormat DXT1Crunched, DXT5Crunched,
// ETC_RGB4Crunched, ETC2_RGBA8Crunched) into plain DXT or ETC blocks before upload, through
// the Crunch decoder kit in place (platform/texcodecs/CrunchKit.h). This machine has no
// decoder, so here every stream fails with "Failed getting crunch texture info.".
// Threading: any thread; no state of its own.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

// The image chains of levels firstMip to mipCount - 1, `imageCount` chains one after another,
// each sized for the whole chain from its first level down to 1 x 1. Returns the buffer
// (16-byte aligned under `label`, which the caller frees it under) with `size` set to its
// byte size, or null after one logged error. `format` becomes the stream's block format once
// the stream told it, also when a later step fails.
uint8_t* DecompressCrunch(const uint8_t* data, uint64_t& size, TextureFormat& format, int mipCount, int width,
                          int height, int imageCount, MemLabelId label, int firstMip);
