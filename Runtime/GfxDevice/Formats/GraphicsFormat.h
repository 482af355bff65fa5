#pragma once
// The engine's pixel formats: one `GraphicsFormat` value (0 .. 150) per format a texture,
// render texture, CPU image or graphics device can hold, and the read-only catalogue of
// their descriptors with the size and naming queries built on it.
//
// Storage: the catalogue is one constant array of 151 rows, built once before first use
// and never changed or freed. Every lookup clamps first: a value above 150 reads row 0
// (`None`), so no query fails.
// Threading: pure reads; any thread.
// Only GetGraphicsFormatString allocates.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

enum GraphicsFormat : uint32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatRG8_SRGB = 2,
    kFormatRGB8_SRGB = 3,
    kFormatRGBA8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatRG8_UNorm = 6,
    kFormatRGB8_UNorm = 7,
    kFormatRGBA8_UNorm = 8,
    kFormatR8_SNorm = 9,
    kFormatRG8_SNorm = 10,
    kFormatRGB8_SNorm = 11,
    kFormatRGBA8_SNorm = 12,
    kFormatR8_UInt = 13,
    kFormatRG8_UInt = 14,
    kFormatRGB8_UInt = 15,
    kFormatRGBA8_UInt = 16,
    kFormatR8_SInt = 17,
    kFormatRG8_SInt = 18,
    kFormatRGB8_SInt = 19,
    kFormatRGBA8_SInt = 20,
    kFormatR16_UNorm = 21,
    kFormatRG16_UNorm = 22,
    kFormatRGB16_UNorm = 23,
    kFormatRGBA16_UNorm = 24,
    kFormatR16_SNorm = 25,
    kFormatRG16_SNorm = 26,
    kFormatRGB16_SNorm = 27,
    kFormatRGBA16_SNorm = 28,
    kFormatR16_UInt = 29,
    kFormatRG16_UInt = 30,
    kFormatRGB16_UInt = 31,
    kFormatRGBA16_UInt = 32,
    kFormatR16_SInt = 33,
    kFormatRG16_SInt = 34,
    kFormatRGB16_SInt = 35,
    kFormatRGBA16_SInt = 36,
    kFormatR32_UInt = 37,
    kFormatRG32_UInt = 38,
    kFormatRGB32_UInt = 39,
    kFormatRGBA32_UInt = 40,
    kFormatR32_SInt = 41,
    kFormatRG32_SInt = 42,
    kFormatRGB32_SInt = 43,
    kFormatRGBA32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatRG16_SFloat = 46,
    kFormatRGB16_SFloat = 47,
    kFormatRGBA16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatRG32_SFloat = 50,
    kFormatRGB32_SFloat = 51,
    kFormatRGBA32_SFloat = 52,
    kFormatLuminance8_UNorm = 53,
    kFormatAlpha8_UNorm = 54,
    kFormatAlpha16_UNorm = 55,
    kFormatBGR8_SRGB = 56,
    kFormatBGRA8_SRGB = 57,
    kFormatBGR8_UNorm = 58,
    kFormatBGRA8_UNorm = 59,
    kFormatBGR8_SNorm = 60,
    kFormatBGRA8_SNorm = 61,
    kFormatBGR8_UInt = 62,
    kFormatBGRA8_UInt = 63,
    kFormatBGR8_SInt = 64,
    kFormatBGRA8_SInt = 65,
    kFormatRGBA4_UNorm = 66,
    kFormatBGRA4_UNorm = 67,
    kFormatR5G6B5_UNorm = 68,
    kFormatB5G6R5_UNorm = 69,
    kFormatRGB5A1_UNorm = 70,
    kFormatBGR5A1_UNorm = 71,
    kFormatA1RGB5_UNorm = 72,
    kFormatRGB9E5_UFloat = 73,
    kFormatRG11B10_UFloat = 74,
    kFormatRGB10A2_UNorm = 75,
    kFormatRGB10A2_UInt = 76,
    kFormatRGB10A2_SInt = 77,
    kFormatBGR10A2_UNorm = 78,
    kFormatBGR10A2_UInt = 79,
    kFormatBGR10A2_SInt = 80,
    kFormatBGR10A2XR_SRGB = 81,
    kFormatBGR10A2XR_UNorm = 82,
    kFormatBGR10XR_SRGB = 83,
    kFormatBGR10XR_UNorm = 84,
    kFormatBGRA10XR_SRGB = 85,
    kFormatBGRA10XR_UNorm = 86,
    kFormatARGB8_SRGB = 87,
    kFormatARGB8_UNorm = 88,
    kFormatARGB32_SFloat = 89,
    kFormatD16_UNorm = 90,
    kFormatD24_UNorm = 91,
    kFormatD24_UNorm_S8_UInt = 92,
    kFormatD32_SFloat = 93,
    kFormatD32_SFloat_S8_UInt = 94,
    kFormatS8_UInt = 95,
    kFormatRGBA_DXT1_SRGB = 96,
    kFormatRGBA_DXT1_UNorm = 97,
    kFormatRGBA_DXT3_SRGB = 98,
    kFormatRGBA_DXT3_UNorm = 99,
    kFormatRGBA_DXT5_SRGB = 100,
    kFormatRGBA_DXT5_UNorm = 101,
    kFormatR_BC4_UNorm = 102,
    kFormatR_BC4_SNorm = 103,
    kFormatRG_BC5_UNorm = 104,
    kFormatRG_BC5_SNorm = 105,
    kFormatRGB_BC6H_UFloat = 106,
    kFormatRGB_BC6H_SFloat = 107,
    kFormatRGBA_BC7_SRGB = 108,
    kFormatRGBA_BC7_UNorm = 109,
    kFormatRGB_PVRTC_2BPP_SRGB = 110,
    kFormatRGB_PVRTC_2BPP_UNorm = 111,
    kFormatRGB_PVRTC_4BPP_SRGB = 112,
    kFormatRGB_PVRTC_4BPP_UNorm = 113,
    kFormatRGBA_PVRTC_2BPP_SRGB = 114,
    kFormatRGBA_PVRTC_2BPP_UNorm = 115,
    kFormatRGBA_PVRTC_4BPP_SRGB = 116,
    kFormatRGBA_PVRTC_4BPP_UNorm = 117,
    kFormatRGB_ETC_UNorm = 118,
    kFormatRGB_ETC2_SRGB = 119,
    kFormatRGB_ETC2_UNorm = 120,
    kFormatRGB_A1_ETC2_SRGB = 121,
    kFormatRGB_A1_ETC2_UNorm = 122,
    kFormatRGBA_ETC2_SRGB = 123,
    kFormatRGBA_ETC2_UNorm = 124,
    kFormatR_EAC_UNorm = 125,
    kFormatR_EAC_SNorm = 126,
    kFormatRG_EAC_UNorm = 127,
    kFormatRG_EAC_SNorm = 128,
    kFormatRGBA_ASTC4X4_SRGB = 129,
    kFormatRGBA_ASTC4X4_UNorm = 130,
    kFormatRGBA_ASTC5X5_SRGB = 131,
    kFormatRGBA_ASTC5X5_UNorm = 132,
    kFormatRGBA_ASTC6X6_SRGB = 133,
    kFormatRGBA_ASTC6X6_UNorm = 134,
    kFormatRGBA_ASTC8X8_SRGB = 135,
    kFormatRGBA_ASTC8X8_UNorm = 136,
    kFormatRGBA_ASTC10X10_SRGB = 137,
    kFormatRGBA_ASTC10X10_UNorm = 138,
    kFormatRGBA_ASTC12X12_SRGB = 139,
    kFormatRGBA_ASTC12X12_UNorm = 140,
    kFormatYUV = 141,
    kFormatDepthAuto = 142,
    kFormatShadowAuto = 143,
    kFormatVideoAuto = 144,
    kFormatRGBA_ASTC4X4_UFloat = 145,
    kFormatRGBA_ASTC5X5_UFloat = 146,
    kFormatRGBA_ASTC6X6_UFloat = 147,
    kFormatRGBA_ASTC8X8_UFloat = 148,
    kFormatRGBA_ASTC10X10_UFloat = 149,
    kFormatRGBA_ASTC12X12_UFloat = 150,
    kGraphicsFormatCount = 151,
};

// Property bits of a descriptor (bit 11 and bits above 13 are never set).
enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2,
    kFormatFlagSRGB = 0x4,
    kFormatFlagNorm = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagFloat = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagBlockMinimumSize = 0x400,
    kFormatFlagAlphaTest = 0x1000,
    kFormatFlagExtendedRange = 0x2000,
};

// Swizzle component codes.
enum FormatSwizzle : uint32_t
{
    kFormatSwizzleR = 0,
    kFormatSwizzleG = 1,
    kFormatSwizzleB = 2,
    kFormatSwizzleA = 3,
    kFormatSwizzle0 = 4,
    kFormatSwizzle1 = 5,
};

// `RenderTextureFormat` value of a format that has none.
const uint32_t kRenderTextureFormatNone = 29;

struct GraphicsFormatDesc
{
    uint8_t blockSize; // bytes of one block (of one pixel when uncompressed)
    uint8_t blockWidth, blockHeight, blockDepth;
    uint32_t swizzle[4];           // FormatSwizzle per channel position
    GraphicsFormat fallbackFormat; // next to try when unusable (0 ends the chain)
    GraphicsFormat alphaFormat;    // same family with alpha (0: none)
    GraphicsFormat linearFormat;   // non-sRGB twin (self when none)
    GraphicsFormat srgbFormat;     // sRGB twin (self when none)
    uint32_t textureFormat;        // TextureFormat that stores it (0: none)
    uint32_t renderTextureFormat;  // RenderTextureFormat that renders into it (29: none)
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name; // layout or scheme name ("" for the plain formats)
    uint32_t flags;   // GraphicsFormatFlags
};

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
inline bool IsValidGraphicsFormat(GraphicsFormat format)
{
    return uint32_t(format) < kGraphicsFormatCount;
}

uint32_t GetColorComponentCount(GraphicsFormat format);
uint32_t GetAlphaComponentCount(GraphicsFormat format);
uint32_t GetComponentCount(GraphicsFormat format); // colour + alpha
uint32_t GetBlockSize(GraphicsFormat format);

bool IsCompressedFormat(GraphicsFormat format);
bool IsPackedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsIntegerFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsAlphaTestFormat(GraphicsFormat format);
bool IsUNormFormat(GraphicsFormat format);
bool IsSNormFormat(GraphicsFormat format);
bool IsUIntFormat(GraphicsFormat format);
bool IsSIntFormat(GraphicsFormat format);
bool IsFloat32Format(GraphicsFormat format);
bool IsFloat16Format(GraphicsFormat format);
// The packed 16-bit colour rows 66 to 72.
bool Is16BitPackedFormat(GraphicsFormat format);
bool IsPVRTCFormat(GraphicsFormat format);
bool IsASTCFormat(GraphicsFormat format);

GraphicsFormat GetLinearFormat(GraphicsFormat format);
GraphicsFormat GetSRGBFormat(GraphicsFormat format);
uint32_t GetGraphicsFormatTextureFormat(GraphicsFormat format);
uint32_t GetRenderTextureFormat(GraphicsFormat format);

// The smallest side of any image or mip level of the format.
uint32_t GetMinimumMipSize(GraphicsFormat format);
int32_t ComputeRowBytes(int width, GraphicsFormat format);
// Bytes of one 2D image (0 for a non-positive side).
uint64_t ComputeTextureSize(int width, int height, GraphicsFormat format);
uint64_t ComputeTextureSizeSlices(int width, int height, int slices, GraphicsFormat format);
uint64_t ComputeMipLevelSize(int width, int height, GraphicsFormat format, int mip);
uint64_t ComputeMipChainSize(int width, int height, int depth, GraphicsFormat format, int mipCount);
uint64_t ComputeMipChainSize(int width, int height, GraphicsFormat format, int mipCount);
// The same counted in whole blocks only (no minimum size, no PVRTC/ETC rule).
uint64_t ComputeBlockMipChainSize(int width, int height, int depth, GraphicsFormat format, int mipCount);
uint64_t ComputeBlockMipChainSize(int width, int height, GraphicsFormat format, int mipCount);
// Number of mip levels of a full chain (0 when a side is 0).
int ComputeMipmapCount(int width, int height, int depth, GraphicsFormat format);

// Display name ("RGBA8 UNorm", "RGB Compressed DXT1 sRGB", "D24 UNorm S8 UInt").
core::string GetGraphicsFormatString(GraphicsFormat format);
// Prints "WARNING: %s format is not supported, decompressing texture\n" to the console.
void WarnFormatDecompressed(GraphicsFormat format);

// The multisample usage table: {usage, samples} for index 0..3 = {4, 1}, {11, 2},
// {12, 4}, {13, 8}.
struct SampleCountUsage
{
    int usage;
    int samples;
};
SampleCountUsage GetSampleCountUsage(int index);
// Index of the entry with exactly `samples`, 0 when none.
int GetSampleCountIndex(int samples);

// Converts `slices` images of width x height. Equal formats are copied row by row; others
// go through the blitter (false for a pair it cannot convert) or, compressed, the software
// decoders (false for a source or destination they do not handle, nothing written).
bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int dstRowBytes,
                  int width, int height, int slices);
bool ConvertImageDefaultPitch(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width,
                              int height, int slices);
