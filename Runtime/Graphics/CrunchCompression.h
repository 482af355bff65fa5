#pragma once
// Transcoding of crunched texture data (TextureFormat DXT1Crunched, DXT5Crunched,
// ETC_RGB4Crunched, ETC2_RGBA8Crunched) into plain DXT or ETC blocks before upload.
//
// No decoder for the crunched stream exists on this platform, so every call fails with
// the stream-information error and crunched textures load without a device image. The
// callers' checks (sizes against the header, freeing, messages) stay in place.
// Threading: any thread; no state.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

struct CrunchDecompressed
{
    uint8_t* data = nullptr; // allocated under TempAlloc; the caller frees it
    uint64_t size = 0;
    TextureFormat format = kTexFormatNone;
};

// Unpacks `imageCount` chains of `mipCount` levels of width x height; false (logged) on
// any failure, with nothing left allocated.
bool DecompressCrunchedTexture(const uint8_t* data, uint64_t size, int width, int height, int mipCount, int imageCount,
                               CrunchDecompressed& out);
