/*
 * Describes texture formats by their numeric value: matching graphics format, name, bytes per
 * pixel and block shape, and from these the bytes an image or mip chain takes. Image sizes go
 * through GetSizeRule and overflow-checked products; the Try functions report overflow as false
 * and the plain ones as UINT64_MAX. Block copies use a separate path, GetCompressedBlockLayout,
 * which accepts only formats with independent square blocks of fixed size. Many tests compare raw
 * enum numbers, so adding or renumbering a format means updating the tables, the switches and the
 * ranges together.
 */
#include "Runtime/GfxDevice/Formats/TextureFormat.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Where srgb is kFormatNone, GetTextureGraphicsFormat falls back to linear.
    struct FormatPair
    {
        GraphicsFormat linear;
        GraphicsFormat srgb;
    };

    // Indexed by TextureFormat 0 .. 72; {None, None} where a value has no format.
    const FormatPair kTextureFormatTable[kTexFormatMaxStored + 1] = {
        {kFormatNone, kFormatNone},                                  // 0
        {kFormatAlpha8_UNorm, kFormatNone},                          // 1 Alpha8
        {kFormatBGRA4_UNorm, kFormatNone},                           // 2 BGRA4444
        {kFormatRGB8_UNorm, kFormatRGB8_SRGB},                       // 3 RGB24
        {kFormatRGBA8_UNorm, kFormatRGBA8_SRGB},                     // 4 RGBA32
        {kFormatARGB8_UNorm, kFormatARGB8_SRGB},                     // 5 ARGB32
        {kFormatARGB32_SFloat, kFormatNone},                         // 6 ARGBFloat
        {kFormatB5G6R5_UNorm, kFormatNone},                          // 7 RGB565
        {kFormatBGR8_UNorm, kFormatBGR8_SRGB},                       // 8 BGR24
        {kFormatR16_UNorm, kFormatNone},                             // 9 R16
        {kFormatRGBA_DXT1_UNorm, kFormatRGBA_DXT1_SRGB},             // 10 DXT1
        {kFormatRGBA_DXT3_UNorm, kFormatRGBA_DXT3_SRGB},             // 11 DXT3
        {kFormatRGBA_DXT5_UNorm, kFormatRGBA_DXT5_SRGB},             // 12 DXT5
        {kFormatRGBA4_UNorm, kFormatNone},                           // 13 RGBA4444
        {kFormatBGRA8_UNorm, kFormatBGRA8_SRGB},                     // 14 BGRA32
        {kFormatR16_SFloat, kFormatNone},                            // 15 RHalf
        {kFormatRG16_SFloat, kFormatNone},                           // 16 RGHalf
        {kFormatRGBA16_SFloat, kFormatNone},                         // 17 RGBAHalf
        {kFormatR32_SFloat, kFormatNone},                            // 18 RFloat
        {kFormatRG32_SFloat, kFormatNone},                           // 19 RGFloat
        {kFormatRGBA32_SFloat, kFormatNone},                         // 20 RGBAFloat
        {kFormatYUV, kFormatNone},                                   // 21 YUV
        {kFormatRGB9E5_UFloat, kFormatNone},                         // 22 RGB9E5Float
        {kFormatRGB32_SFloat, kFormatNone},                          // 23 RGBFloat
        {kFormatRGB_BC6H_UFloat, kFormatNone},                       // 24 BC6H
        {kFormatRGBA_BC7_UNorm, kFormatRGBA_BC7_SRGB},               // 25 BC7
        {kFormatR_BC4_UNorm, kFormatNone},                           // 26 BC4
        {kFormatRG_BC5_UNorm, kFormatNone},                          // 27 BC5
        {kFormatRGBA_DXT1_UNorm, kFormatRGBA_DXT1_SRGB},             // 28 DXT1Crunched
        {kFormatRGBA_DXT5_UNorm, kFormatRGBA_DXT5_SRGB},             // 29 DXT5Crunched
        {kFormatRGB_PVRTC_2BPP_UNorm, kFormatRGB_PVRTC_2BPP_SRGB},   // 30
        {kFormatRGBA_PVRTC_2BPP_UNorm, kFormatRGBA_PVRTC_2BPP_SRGB}, // 31
        {kFormatRGB_PVRTC_4BPP_UNorm, kFormatRGB_PVRTC_4BPP_SRGB},   // 32
        {kFormatRGBA_PVRTC_4BPP_UNorm, kFormatRGBA_PVRTC_4BPP_SRGB}, // 33
        {kFormatRGB_ETC_UNorm, kFormatRGB_ETC2_SRGB},                // 34 ETC_RGB4
        {kFormatNone, kFormatNone},                                  // 35
        {kFormatNone, kFormatNone},                                  // 36
        {kFormatNone, kFormatNone},                                  // 37
        {kFormatNone, kFormatNone},                                  // 38
        {kFormatNone, kFormatNone},                                  // 39
        {kFormatNone, kFormatNone},                                  // 40
        {kFormatR_EAC_UNorm, kFormatNone},                           // 41
        {kFormatR_EAC_SNorm, kFormatNone},                           // 42
        {kFormatRG_EAC_UNorm, kFormatNone},                          // 43
        {kFormatRG_EAC_SNorm, kFormatNone},                          // 44
        {kFormatRGB_ETC2_UNorm, kFormatRGB_ETC2_SRGB},               // 45
        {kFormatRGB_A1_ETC2_UNorm, kFormatRGB_A1_ETC2_SRGB},         // 46
        {kFormatRGBA_ETC2_UNorm, kFormatRGBA_ETC2_SRGB},             // 47
        {kFormatRGBA_ASTC4X4_UNorm, kFormatRGBA_ASTC4X4_SRGB},       // 48
        {kFormatRGBA_ASTC5X5_UNorm, kFormatRGBA_ASTC5X5_SRGB},       // 49
        {kFormatRGBA_ASTC6X6_UNorm, kFormatRGBA_ASTC6X6_SRGB},       // 50
        {kFormatRGBA_ASTC8X8_UNorm, kFormatRGBA_ASTC8X8_SRGB},       // 51
        {kFormatRGBA_ASTC10X10_UNorm, kFormatRGBA_ASTC10X10_SRGB},   // 52
        {kFormatRGBA_ASTC12X12_UNorm, kFormatRGBA_ASTC12X12_SRGB},   // 53
        {kFormatNone, kFormatNone},                                  // 54
        {kFormatNone, kFormatNone},                                  // 55
        {kFormatNone, kFormatNone},                                  // 56
        {kFormatNone, kFormatNone},                                  // 57
        {kFormatNone, kFormatNone},                                  // 58
        {kFormatNone, kFormatNone},                                  // 59
        {kFormatRGB_ETC_UNorm, kFormatNone},                         // 60 ETC_RGB4_Legacy
        {kFormatRGBA_ETC2_UNorm, kFormatNone},                       // 61 ETC2_RGBA8_Legacy
        {kFormatRG8_UNorm, kFormatNone},                             // 62 RG16
        {kFormatR8_UNorm, kFormatNone},                              // 63 R8
        {kFormatRGB_ETC_UNorm, kFormatRGB_ETC2_SRGB},                // 64
        {kFormatRGBA_ETC2_UNorm, kFormatRGBA_ETC2_SRGB},             // 65
        {kFormatRGBA_ASTC4X4_UFloat, kFormatNone},                   // 66
        {kFormatRGBA_ASTC5X5_UFloat, kFormatNone},                   // 67
        {kFormatRGBA_ASTC6X6_UFloat, kFormatNone},                   // 68
        {kFormatRGBA_ASTC8X8_UFloat, kFormatNone},                   // 69
        {kFormatRGBA_ASTC10X10_UFloat, kFormatNone},                 // 70
        {kFormatRGBA_ASTC12X12_UFloat, kFormatNone},                 // 71
        {kFormatNone, kFormatNone},                                  // 72
    };

    // Indexed by the TextureFormat value, in step with kTextureFormatTable. Dropping an entry
    // would shift the later names and leave a null pointer in the last place.
    const char* const kTextureFormatNames[kTexFormatMaxStored + 1] = {
        "",
        "Alpha8",
        "BGRA4444",
        "RGB24",
        "RGBA32",
        "ARGB32",
        "ARGBFloat",
        "RGB565",
        "BGR24",
        "R16",
        "DXT1",
        "DXT3",
        "DXT5",
        "RGBA4444",
        "BGRA32",
        "RHalf",
        "RGHalf",
        "RGBAHalf",
        "RFloat",
        "RGFloat",
        "RGBAFloat",
        "YUV",
        "RGB9E5Float",
        "RGBFloat",
        "BC6H",
        "BC7",
        "BC4",
        "BC5",
        "DXT1Crunched",
        "DXT5Crunched",
        "PVRTC_RGB2",
        "PVRTC_RGBA2",
        "PVRTC_RGB4",
        "PVRTC_RGBA4",
        "ETC_RGB4",
        "",
        "",
        "",
        "",
        "",
        "",
        "EAC_R",
        "EAC_R_SIGNED",
        "EAC_RG",
        "EAC_RG_SIGNED",
        "ETC2_RGB",
        "ETC2_RGBA1",
        "ETC2_RGBA8",
        "ASTC_4x4",
        "ASTC_5x5",
        "ASTC_6x6",
        "ASTC_8x8",
        "ASTC_10x10",
        "ASTC_12x12",
        "",
        "",
        "",
        "",
        "",
        "",
        "ETC_RGB4_Legacy",
        "ETC2_RGBA8_Legacy",
        "RG16",
        "R8",
        "ETC_RGB4Crunched",
        "ETC2_RGBA8Crunched",
        "ASTC_HDR_4x4",
        "ASTC_HDR_5x5",
        "ASTC_HDR_6x6",
        "ASTC_HDR_8x8",
        "ASTC_HDR_10x10",
        "ASTC_HDR_12x12",
        "",
    };

    // Both ends are included. The comparison is on int, so values that no enumerator names are
    // handled too.
    bool InRange(TextureFormat format, int low, int high)
    {
        return int(format) >= low && int(format) <= high;
    }

    // Rounds up: 10 pixels in blocks of 4 give (10 + 3) / 4 = 3. The sum is 64-bit, so a width
    // near INT_MAX does not overflow. A negative value would turn into a huge unsigned one, so
    // callers refuse or clamp it first.
    uint64_t CeilDiv(int value, int divisor)
    {
        return (uint64_t(value) + uint64_t(divisor) - 1) / uint64_t(divisor);
    }

    // False on overflow, in which case out holds the wrapped product; callers that expose the
    // result reset it to 0.
    bool Mul(uint64_t a, uint64_t b, uint64_t& out)
    {
        return !__builtin_mul_overflow(a, b, &out);
    }

    // Blocks across, blocks down and bytes per block of the rule that sizes the format,
    // or a plain pixel layout (block 1 x 1 of the bytes per pixel).
    struct SizeRule
    {
        // The product of the three is the image's size in bytes; TryCalculateImageSize forms it
        // with overflow checks.
        uint64_t across, down, bytes;
    };

    // Expects a positive width and height, which TryCalculateImageSize ensures.
    SizeRule GetSizeRule(int width, int height, TextureFormat format)
    {
        switch (format)
        {
        case kTexFormatDXT1:
        case kTexFormatBC4:
        case kTexFormatETC_RGB4:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
            return {CeilDiv(width, 4), CeilDiv(height, 4), 8};
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC6H:
        case kTexFormatBC7:
        case kTexFormatBC5:
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_SIGNED:
        case kTexFormatETC2_RGBA8:
        case kTexFormatASTC_4x4:
        case kTexFormatASTC_HDR_4x4:
            return {CeilDiv(width, 4), CeilDiv(height, 4), 16};
        // For 32 x 16 this gives 32 bytes for each of 4 block rows, 128 in total, which equals 512
        // pixels at 2 bits.
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            // Stored at least 16 x 8, at 2 bits per pixel: W bytes per four rows.
            return {(uint64_t(std::max(width, 16)) + 7) / 8 * 8, CeilDiv(std::max(height, 8), 4), 1};
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            // The clamp to 8 x 8 keeps at least 2 x 2 blocks, so even a 1 x 1 mip takes 32 bytes.
            // It matches the smallest grid that the PVRTC decoder reads.
            return {CeilDiv(std::max(width, 8), 4), CeilDiv(std::max(height, 8), 4), 8};
        case kTexFormatASTC_5x5:
        case kTexFormatASTC_HDR_5x5:
            return {CeilDiv(width, 5), CeilDiv(height, 5), 16};
        case kTexFormatASTC_6x6:
        case kTexFormatASTC_HDR_6x6:
            return {CeilDiv(width, 6), CeilDiv(height, 6), 16};
        case kTexFormatASTC_8x8:
        case kTexFormatASTC_HDR_8x8:
            return {CeilDiv(width, 8), CeilDiv(height, 8), 16};
        case kTexFormatASTC_10x10:
        case kTexFormatASTC_HDR_10x10:
            return {CeilDiv(width, 10), CeilDiv(height, 10), 16};
        case kTexFormatASTC_12x12:
        case kTexFormatASTC_HDR_12x12:
            return {CeilDiv(width, 12), CeilDiv(height, 12), 16};
        case kTexFormatYUY2:
            return {uint64_t(width), uint64_t(height), 2};
        default:
            // Crunched formats have no case above and no pixel size, so they end here with 0
            // bytes. Their images are reported as size 0 with success, not as an error.
            return {uint64_t(width), uint64_t(height), GetBytesFromTextureFormat(format)};
        }
    }
} // namespace

GraphicsFormat GetTextureGraphicsFormat(TextureFormat format, int colorSpace)
{
    // Guards the table index; formats numbered beyond the table have no graphics format here.
    if (!InRange(format, 0, kTexFormatMaxStored))
        return kFormatNone;
    const FormatPair& pair = kTextureFormatTable[format];
    // Colour space 1 asks for the sRGB variant. A format without one, such as RGB565, yields its
    // linear format instead of kFormatNone.
    if (colorSpace == 1 && pair.srgb != kFormatNone)
        return pair.srgb;
    return pair.linear;
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    // Includes the crunched formats (28, 29, 64, 65) and PVRTC (30 to 33). Callers that need plain
    // fixed-size blocks must exclude those themselves, as GetCompressedBlockLayout does.
    return InRange(format, 10, 12) || InRange(format, 24, 34) || InRange(format, 41, 53) || InRange(format, 64, 71);
}

bool IsAnyCompressedTextureFormat(TextureFormat format)
{
    return IsCompressedTextureFormat(format);
}

bool IsCompressedCrunchTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched ||
           format == kTexFormatETC_RGB4Crunched || format == kTexFormatETC2_RGBA8Crunched;
}

// Formats that are not crunched come back unchanged, so the call needs no prior check.
TextureFormat GetUncrunchedFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1Crunched:
        return kTexFormatDXT1;
    case kTexFormatDXT5Crunched:
        return kTexFormatDXT5;
    case kTexFormatETC_RGB4Crunched:
        return kTexFormatETC_RGB4;
    case kTexFormatETC2_RGBA8Crunched:
        return kTexFormatETC2_RGBA8;
    default:
        return format;
    }
}

// Reverses GetUncrunchedFormat for the four pairs. Getting the argument back means that it has no
// crunched variant or is crunched already.
TextureFormat GetCrunchedFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
        return kTexFormatDXT1Crunched;
    case kTexFormatDXT5:
        return kTexFormatDXT5Crunched;
    case kTexFormatETC_RGB4:
        return kTexFormatETC_RGB4Crunched;
    case kTexFormatETC2_RGBA8:
        return kTexFormatETC2_RGBA8Crunched;
    default:
        return format;
    }
}

// The switch names formats that are not looked up in the table. The result points to static text,
// which the caller must not free, and is an empty string rather than null for an unknown format.
const char* GetTextureFormatName(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatABGR32:
        return "ABGR32";
    case kTexFormatL8:
        return "L8";
    case kTexFormatARGB1555:
        return "ARGB1555";
    default:
        return InRange(format, 0, kTexFormatMaxStored) ? kTextureFormatNames[format] : "";
    }
}

// Covers formats with 32-bit float channels only. Half floats belong to IsHalfTextureFormat;
// RGB9E5 and BC6H satisfy neither test.
bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRFloat || format == kTexFormatRGFloat ||
           format == kTexFormatRGBAFloat || format == kTexFormatRGBFloat;
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return format == kTexFormatRHalf || format == kTexFormatRGHalf || format == kTexFormatRGBAHalf;
}

// Bytes per pixel. Block-compressed and unknown formats give 0, since a single pixel has no byte
// size of its own there.
uint32_t GetBytesFromTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatR8:
    case kTexFormatL8:
        return 1;
    case kTexFormatBGRA4444:
    case kTexFormatRGB565:
    case kTexFormatR16:
    case kTexFormatRGBA4444:
    case kTexFormatRHalf:
    case kTexFormatYUY2:
    case kTexFormatRG16:
    case kTexFormatARGB1555:
        return 2;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
    case kTexFormatRGHalf:
    case kTexFormatRFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatABGR32:
        return 4;
    case kTexFormatRGBAHalf:
    case kTexFormatRGFloat:
        return 8;
    case kTexFormatRGBFloat:
        return 12;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    default:
        return 0;
    }
}

uint32_t GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    // Gives 0 for an empty row and for block-compressed formats, so it cannot serve as the pitch
    // of a row of blocks.
    return width > 0 ? uint32_t(width) * GetBytesFromTextureFormat(format) : 0;
}

bool TryMultiplyAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& out)
{
    uint64_t product;
    if (!Mul(a, b, product) || __builtin_add_overflow(product, c, &out))
    {
        // The overflow builtins store a wrapped result, so out is cleared to keep a caller from
        // using it.
        out = 0;
        return false;
    }
    return true;
}

// False means overflow and nothing else: an empty image succeeds with size 0.
bool TryCalculateImageSize(int width, int height, TextureFormat format, uint64_t& out)
{
    out = 0;
    // Must come before GetSizeRule, whose unsigned conversion would turn a negative side into a
    // huge one and whose PVRTC clamp would give an empty image a size.
    if (width <= 0 || height <= 0)
        return true;
    SizeRule rule = GetSizeRule(width, height, format);
    uint64_t rows;
    if (!Mul(rule.across, rule.down, rows) || !Mul(rows, rule.bytes, out))
    {
        out = 0;
        return false;
    }
    return true;
}

// The overflow marker is the largest value, so a check that the size fits into a buffer fails
// instead of passing on a small wrapped number.
uint64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    uint64_t size;
    return TryCalculateImageSize(width, height, format, size) ? size : UINT64_MAX;
}

// Each level is rounded up to whole blocks separately: DXT1 at 8 x 8 with four levels takes 32 + 8
// + 8 + 8 = 56 bytes. Zero or negative levels give 0. Levels past 1 x 1 are still added, each at
// the size of a 1 x 1 image.
bool TryCalculateImageMipMapSize(int width, int height, TextureFormat format, int levels, uint64_t& out)
{
    out = 0;
    if (width <= 0 || height <= 0)
        return true;
    uint64_t total = 0;
    for (int i = 0; i < levels; ++i)
    {
        uint64_t level;
        // Shifting a 32-bit int by 32 or more is undefined. A shift of 31 already brings any
        // positive side to 0, which std::max raises to 1.
        int shift = std::min(i, 31);
        if (!TryCalculateImageSize(std::max(1, width >> shift), std::max(1, height >> shift), format, level) ||
            __builtin_add_overflow(total, level, &total))
            return false;
    }
    // Stored only once the whole sum is known, so a failure part way leaves out at 0.
    out = total;
    return true;
}

uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int levels)
{
    uint64_t size;
    return TryCalculateImageMipMapSize(width, height, format, levels, size) ? size : UINT64_MAX;
}

namespace
{
    int FloorLog2(int value)
    {
        // __builtin_clz is undefined for 0. The -1 also lets the callers' "+ 1" count no levels
        // for an empty side.
        if (value <= 0)
            return -1;
        // For 10, 28 leading zeros give 31 - 28 = 3.
        return 31 - __builtin_clz(uint32_t(value));
    }
} // namespace

uint64_t CalculateCompleteImageSize(int width, int height, TextureFormat format)
{
    // The longer side decides: 8 x 2 has levels 8, 4, 2 and 1, so 3 + 1 = 4. The outer max keeps
    // the count at one or more when both sides are empty; the size is then 0 anyway.
    int levels = std::max(0, std::max(FloorLog2(width), FloorLog2(height))) + 1;
    return CalculateImageMipMapSize(width, height, format, levels);
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // A 16 x 4 x 1 volume has 4 + 1 = 5 levels. If no side is positive, the result is -1 + 1 = 0.
    return std::max(FloorLog2(width), std::max(FloorLog2(height), FloorLog2(depth))) + 1;
}

// Gives 4 for the DXT, BC, ETC and EAC formats. PVRTC and ASTC return 1 like uncompressed formats,
// so 1 does not mean uncompressed; ASTC block widths come from GetTextureFormatBlockWidth.
int GetTextureFormatBlockSize(TextureFormat format)
{
    const int f = int(format);
    if ((f >= 10 && f <= 12) || (f >= 24 && f <= 29) || f == 34 || (f >= 41 && f <= 47) || f == 64 || f == 65)
        return 4;
    return 1;
}

int GetMinimalMipSize(TextureFormat format)
{
    const int f = int(format);
    // These PVRTC values, 16 at 2 bpp and 8 at 4 bpp, equal the widths to which GetSizeRule raises
    // smaller images.
    if (f == 30 || f == 31)
        return 16;
    if (f == 32 || f == 33)
        return 8;
    if ((f >= 10 && f <= 12) || (f >= 24 && f <= 29) || f == 34 || (f >= 41 && f <= 47) || f == 64 || f == 65)
        return 4;
    return 1;
}

// The LDR (49 to 53) and HDR (67 to 71) ASTC ranges share one table in the same order: 70 - 67 = 3
// selects 10. Everything else gets 4, including uncompressed and PVRTC formats, so the result
// means something only once the format is known to have square blocks.
int GetTextureFormatBlockWidth(TextureFormat format)
{
    static const int kAstcWidths[5] = {5, 6, 8, 10, 12};
    const int f = int(format);
    if (f >= 49 && f <= 53)
        return kAstcWidths[f - 49];
    if (f >= 67 && f <= 71)
        return kAstcWidths[f - 67];
    return 4;
}

bool IsValidTextureFormat(TextureFormat format)
{
    const int f = int(format);
    // Refuses the gaps 35 to 40 and 54 to 59, and also 60 and 61, although those two have entries
    // in the format table.
    return (f >= 1 && f <= 34) || (f >= 41 && f <= 53) || (f >= 62 && f <= 71) || f == 1000 || f == 1002;
}

uint32_t GetTextureDataTailBytes(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

// The blocks are square, so blockWidth serves as the height too. Both outputs keep their old
// values when the result is false.
bool GetCompressedBlockLayout(TextureFormat format, int& blockWidth, int& blockBytes)
{
    const int f = int(format);
    // Crunched data is not an array of fixed-size blocks. PVRTC blocks are stored in twiddled
    // order and blend with their neighbours, so they cannot be copied row by row.
    if (!IsCompressedTextureFormat(format) || IsCompressedCrunchTextureFormat(format) || (f >= 30 && f <= 33))
        return false;
    blockWidth = GetTextureFormatBlockWidth(format);
    // Lists the 8-byte formats, and every other accepted format counts as 16. A new 8-byte format
    // must be added here, or its sizes double.
    blockBytes = (f == 10 || f == 26 || f == 34 || f == 41 || f == 42 || f == 45 || f == 46) ? 8 : 16;
    return true;
}

uint64_t CalculateCompressedBlockBytes(int width, int height, TextureFormat format)
{
    int blockWidth = 0, blockBytes = 0;
    if (!GetCompressedBlockLayout(format, blockWidth, blockBytes))
        return 0;
    // Cannot overflow: blocks are at least 4 wide, so each count is at most 2^29, and 2^29 x 2^29
    // x 16 is 2^62. A refused format and an empty image both give 0.
    return uint64_t(blockBytes) * CeilDiv(std::max(width, 0), blockWidth) * CeilDiv(std::max(height, 0), blockWidth);
}

// Copies the source image into the top left corner of the destination, one row of blocks at a
// time. Both buffers hold tightly packed block rows, and they must not overlap because the rows go
// through memcpy.
bool CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, uint64_t sourceSize, int sourceWidth,
                               int sourceHeight, uint8_t* destination, uint64_t destinationSize, int destinationWidth,
                               int destinationHeight, bool clearRest)
{
    int blockWidth = 0, blockBytes = 0;
    // Everything is checked before the first write, so a refusal leaves the destination unchanged.
    // The width test also guarantees that sourceRow never exceeds destinationRow.
    if (!GetCompressedBlockLayout(format, blockWidth, blockBytes) || source == nullptr || destination == nullptr ||
        sourceWidth > destinationWidth || sourceHeight > destinationHeight ||
        CalculateCompressedBlockBytes(sourceWidth, sourceHeight, format) > sourceSize ||
        CalculateCompressedBlockBytes(destinationWidth, destinationHeight, format) > destinationSize)
        return false;
    // DXT1 at 8 x 8 into 16 x 16 copies 2 rows of 16 bytes, with destination rows of 32 bytes.
    const size_t rows = CeilDiv(std::max(sourceHeight, 0), blockWidth);
    const size_t sourceRow = size_t(blockBytes) * CeilDiv(std::max(sourceWidth, 0), blockWidth);
    const size_t destinationRow = size_t(blockBytes) * CeilDiv(std::max(destinationWidth, 0), blockWidth);
    for (size_t r = 0; r < rows; ++r)
    {
        std::memcpy(destination, source, sourceRow);
        // Zeroes the blocks to the right of the copied ones. Without clearRest they keep their
        // former content.
        if (clearRest && destinationRow > sourceRow)
            std::memset(destination + sourceRow, 0, destinationRow - sourceRow);
        source += sourceRow;
        destination += destinationRow;
    }
    const size_t destinationRows = CeilDiv(std::max(destinationHeight, 0), blockWidth);
    // The loop has already moved destination past the copied rows, so the clearing starts at the
    // first untouched one. In the 16 x 16 example it covers 2 rows of 32 bytes, 64 in all.
    if (clearRest && destinationRows > rows)
        std::memset(destination, 0, (destinationRows - rows) * destinationRow);
    return true;
}

uint32_t GetTextureFormatPixelSize(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

bool CanHaveMipMaps(bool isNonPowerOfTwo)
{
    // Power-of-two textures qualify without a look at the device; for the others npotSupport must
    // be exactly 2.
    return !isNonPowerOfTwo || GetGraphicsCaps().npotSupport == 2;
}

namespace
{
    // Base-2 logarithm of x rounded up to a power of two; -1 for 0.
    int CeilLog2Side(int x)
    {
        // Without this, 0 would come out as 0, the same as a side of 1.
        if (x <= 0)
            return -1;
        int l = 0;
        // The shift is 64-bit because sides above 2^30 need 2^31, which an int cannot hold. A side
        // of 4 gives 2, and 5 gives 3.
        while ((int64_t(1) << l) < x)
            ++l;
        return l;
    }
} // namespace

int ComputeMipsToSkip(int width, int height, int maxWidth, int maxHeight)
{
    // Counts the halvings each side needs to fit its limit, and the more demanding side wins: 2048
    // x 512 against 1024 x 1024 gives max(11 - 10, 9 - 10) = 1. Sides that already fit give 0 or
    // less, raised to 0. The result is not limited to the number of levels a texture has.
    return std::max(
        0, std::max(CeilLog2Side(width) - CeilLog2Side(maxWidth), CeilLog2Side(height) - CeilLog2Side(maxHeight)));
}
