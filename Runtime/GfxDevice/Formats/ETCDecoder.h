#pragma once
// Software decoders of the ETC family of 4 x 4 block formats: ETC1 and ETC2 RGB, ETC2 RGB
// with punch-through alpha, ETC2 RGBA (an EAC alpha block before each colour block) and the
// unsigned single- and two-channel EAC formats. The EAC channels decode with the 8-bit rule
// (base + multiplier x modifier, clamped to a byte), so EAC R and RG come out as bytes.
//
// Layout: blocks of 8 bytes (16 for ETC2 RGBA and EAC RG), each 8-byte half read as one
// big-endian word, ceil(width / 4) blocks to a row, rows of blocks packed one after another.
//
// Threading: no state; any thread. Decoding works one block at a time in stack scratch and
// allocates nothing.
//
// Failure: DecodeETCImage refuses (false, nothing written) a pair of source and destination
// formats it has no writer for. The caller guarantees ETCImageByteSize(srcFormat, width,
// height) readable bytes at src and a destination of dstWidth x dstHeight pixels of the
// destination format; only its top-left width x height pixels (clipped to dstWidth x
// dstHeight) are written, whole blocks of it when the destination is rounded up to them.

#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// One decoded block: 16 RGBA pixels, row by row (pixel (x, y) at [y * 4 + x]).
struct ETCBlockPixels
{
    uint8_t rgba[16][4];
};

// A colour block of ETC1 or ETC2 RGB (individual, differential, T, H or planar); alpha 255.
void DecodeETCColorBlock(uint64_t word, ETCBlockPixels& out);
// A punch-through block: bit 33 is the opaque bit, and without it index 2 is transparent black.
void DecodeETCPunchThroughBlock(uint64_t word, ETCBlockPixels& out);
// An EAC block: one byte per pixel, row by row.
void DecodeEACBlock(uint64_t word, uint8_t out[16]);

// True for the sources DecodeETCImage reads (ETC_RGB4, ETC2_RGB, ETC2_RGBA1, ETC2_RGBA8,
// EAC_R, EAC_RG).
bool IsETCDecoderSource(TextureFormat srcFormat);
// Bytes of blocks a width x height image of srcFormat holds (0 for a source not read here).
size_t ETCImageByteSize(TextureFormat srcFormat, int width, int height);

// Decodes the image into dst. Destinations: RGB565 or RGBA32 for ETC_RGB4 and ETC2_RGB,
// RGBA4444 or RGBA32 for ETC2_RGBA1 and ETC2_RGBA8, R8 or RGBA32 (R, 0, 0, 255) for EAC_R,
// RG16 or RGBA32 (R, G, 0, 255) for EAC_RG; 16-bit values in the machine's byte order.
bool DecodeETCImage(TextureFormat srcFormat, TextureFormat dstFormat, const uint8_t* src, int width, int height,
                    int dstWidth, int dstHeight, uint8_t* dst);
