#pragma once
// Writers of PNG and JPEG files over libpng and libjpeg. Both emit the memory rows last to
// first (textures store the bottom row first; files start with the top row) and deliver
// their bytes through a write callback.
//
// Both return the library's own verdict: false when the library reported an error (the
// bytes already delivered are then incomplete and must be discarded by the caller).
// Library errors never end the process. Threading: no shared state.

#include "Runtime/Utilities/dynamic_array_fwd.h"

#include <cstddef>
#include <cstdint>

typedef void (*ImageWriteFunction)(void* user, const void* bytes, size_t count);

// Appends to the dynamic_array<uint8_t> given as user, growing capacity by half at a time.
void AppendToByteArray(void* user, const void* bytes, size_t count);

// channels: 3 (RGB) or 4 (RGBA), 8 bits each. zlib level 1.
bool WritePngToCallback(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int channels,
                        void* user, ImageWriteFunction write);
// RGB, 8 bits each; quality 0..100.
bool WriteJpegToCallback(const uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, int quality,
                         void* user, ImageWriteFunction write);
