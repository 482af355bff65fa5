#pragma once
// The stored pixel formats of textures and CPU images (`TextureFormat`), their mapping onto
// `GraphicsFormat`, and the size arithmetic every texture kind, CPU image, decoder and
// upload path sizes its pixel data with.
//
// Storage: constant tables only. The values are written to asset files and never change.
// Threading: pure functions; any thread (GetGraphicsFormat reads the project's colour space,
// which only changes on the main thread before rendering starts).
//
// Sizes: the plain functions take 32-bit signed sides and return 64-bit byte counts; they
// never wrap: a result that does not fit in 64 bits saturates to UINT64_MAX. Code that sizes
// memory from stored or caller-given values uses the Try* forms, which report overflow.

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <cstddef>
#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatBGRA4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_4x4 = 48,
    kTexFormatASTC_5x5 = 49,
    kTexFormatASTC_6x6 = 50,
    kTexFormatASTC_8x8 = 51,
    kTexFormatASTC_10x10 = 52,
    kTexFormatASTC_12x12 = 53,
    kTexFormatETC_RGB4_Legacy = 60,
    kTexFormatETC2_RGBA8_Legacy = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGB4Crunched = 64,
    kTexFormatETC2_RGBA8Crunched = 65,
    kTexFormatASTC_HDR_4x4 = 66,
    kTexFormatASTC_HDR_5x5 = 67,
    kTexFormatASTC_HDR_6x6 = 68,
    kTexFormatASTC_HDR_8x8 = 69,
    kTexFormatASTC_HDR_10x10 = 70,
    kTexFormatASTC_HDR_12x12 = 71,
    kTexFormatMaxStored = 72,
    // Internal CPU-image layouts (no GraphicsFormat): four bytes stored alpha, blue,
    // green, red; one luminance byte; a 16-bit word of 1-bit alpha and 5-bit red, green,
    // blue.
    kTexFormatABGR32 = 1000,
    kTexFormatL8 = 1001,
    kTexFormatARGB1555 = 1002,
};

// ---- Mapping onto GraphicsFormat ----

// The table lookup: colorSpace 1 picks the sRGB form (falling back to linear), anything
// else the linear one. Out of range (internal values too): None. The project's colour
// space is asked by GetGraphicsFormat (Runtime/Graphics/Texture.h).
GraphicsFormat GetTextureGraphicsFormat(TextureFormat format, int colorSpace);
// The set the managed IsCompressedTextureFormat reports (legacy ETC values excluded).
bool IsCompressedTextureFormat(TextureFormat format);
// Block-compressed for the texture code: 10-12, 24-34, 41-53, 64-71 (no pixel rows).
bool IsAnyCompressedTextureFormat(TextureFormat format);
bool IsCompressedCrunchTextureFormat(TextureFormat format); // 28, 29, 64, 65
// The block format a crunched value is transcoded into; others unchanged.
TextureFormat GetUncrunchedFormat(TextureFormat format);
// The plain format's crunched form (10, 12, 34, 47); others unchanged.
TextureFormat GetCrunchedFormat(TextureFormat format);
// The enumeration name ("RGBA32", "DXT5Crunched"); "" for values without one.
const char* GetTextureFormatName(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);

// ---- Sizes ----

uint32_t GetBytesFromTextureFormat(TextureFormat format);
// width x bytes per pixel, 0 for a non-positive width.
uint32_t GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
uint64_t CalculateImageSize(int width, int height, TextureFormat format);
uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levels);
uint64_t CalculateCompleteImageSize(int width, int height, TextureFormat format);
int CalculateMipMapCount3D(int width, int height, int depth);
// 4 for the 4x4-block formats, else 1.
int GetTextureFormatBlockSize(TextureFormat format);
int GetMinimalMipSize(TextureFormat format);
int GetTextureFormatBlockWidth(TextureFormat format);
// The formats a Texture2D may be created with.
bool IsValidTextureFormat(TextureFormat format);
// Extra bytes after the last image of a CPU data block: one pixel of an uncompressed format.
uint32_t GetTextureDataTailBytes(TextureFormat format);

// Overflow-checked forms: false when a product or sum does not fit in 64 bits (the output
// is then left at 0).
bool TryCalculateImageSize(int width, int height, TextureFormat format, uint64_t& out);
bool TryCalculateImageMipMapSize(int width, int height, TextureFormat format, int levels, uint64_t& out);
// a * b (+ c) without wrapping.
bool TryMultiplyAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& out);

// Bytes per pixel of a format addressable pixel by pixel; 0 for block-compressed formats.
uint32_t GetTextureFormatPixelSize(TextureFormat format);
// Whether a texture of that kind of size may have mip maps on the current device.
bool CanHaveMipMaps(bool isNonPowerOfTwo);
// Top mip levels to drop so the size fits maxWidth x maxHeight (0 or more).
int ComputeMipsToSkip(int width, int height, int maxWidth, int maxHeight);

// Fixed-size blocks of a compressed format (DXT, BC, ETC, EAC, ASTC): block width in
// pixels (square blocks) and bytes. False for every other format: crunched data is a
// variable-rate stream and PVRTC has no whole blocks to copy.
bool GetCompressedBlockLayout(TextureFormat format, int& blockWidth, int& blockBytes);
// Bytes of the whole blocks of a width x height image; 0 for formats without blocks.
uint64_t CalculateCompressedBlockBytes(int width, int height, TextureFormat format);

// Copies the block rows of a compressed image into a destination laid out for a larger
// size; with clearRest the rest of each destination row and the rows below are zeroed.
// Refuses (false, nothing written) a format without fixed-size blocks, a destination
// smaller than the source, or a source or destination shorter than its blocks need.
bool CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, uint64_t sourceSize, int sourceWidth,
                               int sourceHeight, uint8_t* destination, uint64_t destinationSize, int destinationWidth,
                               int destinationHeight, bool clearRest);
