/*
 * Builds a constant table with one row per pixel format, then answers questions about component
 * counts, flags, byte sizes, mip chains and display names from it. Lookups go through
 * GetGraphicsFormatDesc, which sends out-of-range values to row 0, so the size functions guard
 * against that row's zero block sides before dividing. The table is filled in a fixed order inside
 * one constructor, because later steps overwrite columns that Row has just reset. ConvertImage
 * sits on top: it uses the size functions to step through slices and the table's texture format
 * numbers to drive the blitter or the software decoders.
 */
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include "Runtime/GfxDevice/Formats/Blitter.h"
#include "Runtime/GfxDevice/Formats/DecompressImage.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    typedef GraphicsFormat GF;

    // Has the same four-integer layout as the descriptor's swizzle array, so Row can copy it
    // whole. The order of the codes also matters for naming: GetGraphicsFormatString prints the
    // letters in this order, which is how kBGRA yields "BGRA8" and kARGB yields "ARGB8".
    struct Swz
    {
        uint32_t c[4];
    };
    constexpr Swz kR001 = {{kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1}};
    constexpr Swz kRG01 = {{kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1}};
    constexpr Swz kRGB1 = {{kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1}};
    constexpr Swz kRGBA = {{kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA}};
    constexpr Swz kBGR1 = {{kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1}};
    constexpr Swz kBGRA = {{kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA}};
    constexpr Swz kARGB = {{kFormatSwizzleA, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB}};
    // The single stored component goes to the last position, with constant 0 in the first three.
    // Rows 53 to 55 use it.
    constexpr Swz k000R = {{kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzleR}};
    constexpr Swz k0001 = {{kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1}};

    // Absence needs its own number here because 0 is a real render texture format, the one given
    // to rows 4 and 8. In the textureFormat column 0 does mean none.
    const uint32_t kNoRT = kRenderTextureFormatNone;

    // Filled once by its constructor and handed out only as const afterwards. Row must run before
    // Tex or Twins for the same value, since Row resets the texture, render texture and twin
    // columns to their defaults.
    struct Catalogue
    {
        GraphicsFormatDesc rows[kGraphicsFormatCount];

        // Writes a complete descriptor, with the format as its own sRGB and linear twin and no
        // texture or render texture format. The index is not checked, so value must be below
        // kGraphicsFormatCount.
        GraphicsFormatDesc& Row(uint32_t value, uint8_t bytes, uint8_t bw, uint8_t bh, uint8_t bd, const Swz& swz,
                                uint32_t fallback, uint32_t alpha, uint8_t colour, uint8_t alphaCount, const char* name,
                                uint32_t flags)
        {
            GraphicsFormatDesc& d = rows[value];
            d.blockSize = bytes;
            d.blockWidth = bw;
            d.blockHeight = bh;
            d.blockDepth = bd;
            std::memcpy(d.swizzle, swz.c, sizeof(d.swizzle));
            d.fallbackFormat = GF(fallback);
            d.alphaFormat = GF(alpha);
            d.linearFormat = GF(value);
            d.srgbFormat = GF(value);
            d.textureFormat = 0;
            d.renderTextureFormat = kNoRT;
            d.colorComponents = colour;
            d.alphaComponents = alphaCount;
            d.name = name;
            d.flags = flags;
            return d;
        }
        // Sets both columns at once. Leaving out the render argument writes kNoRT, so a second
        // call for the same row would drop a render format set by the first.
        void Tex(uint32_t value, uint32_t texture, uint32_t render = kNoRT)
        {
            rows[value].textureFormat = texture;
            rows[value].renderTextureFormat = render;
        }
        // Links two rows in one direction each: the sRGB row learns its linear twin and the linear
        // row its sRGB twin. Their other twin column keeps the self reference from Row, so asking
        // an sRGB format for its sRGB form returns it unchanged.
        void Twins(uint32_t srgb, uint32_t linear)
        {
            rows[srgb].linearFormat = GF(linear);
            rows[linear].srgbFormat = GF(srgb);
        }

        Catalogue()
        {
            // A value added to the enum without a matching Row call would stay all zero, including
            // a null name, instead of holding the defaults that Row writes.
            std::memset(rows, 0, sizeof(rows));
            // Row 0 is what every out-of-range lookup reads.
            Row(0, 0, 0, 0, 0, k0001, 0, 0, 0, 0, "None", 0);

            // Rows 1 to 52: thirteen groups of R, RG, RGB, RGBA.
            struct Group
            {
                uint32_t first;
                uint8_t bytes;
                uint32_t flags;
            };
            // Each entry gives the first value of the group, the bytes per component and the
            // flags. The first five must stay the 8-bit groups in the order sRGB, UNorm, SNorm,
            // UInt, SInt, because the blue-first loop below indexes them in step with pairFlags.
            const Group groups[] = {{1, 1, 0x1c},  {5, 1, 0x18},  {9, 1, 0x28},  {13, 1, 0x50}, {17, 1, 0x60},
                                    {21, 2, 0x18}, {25, 2, 0x28}, {29, 2, 0x50}, {33, 2, 0x60}, {37, 4, 0x50},
                                    {41, 4, 0x60}, {45, 2, 0xa0}, {49, 4, 0xa0}};
            const Swz* swizzles[4] = {&kR001, &kRG01, &kRGB1, &kRGBA};
            for (const Group& g : groups)
            {
                for (uint32_t k = 0; k < 4; ++k)
                {
                    const uint32_t v = g.first + k;
                    const uint32_t rgba = g.first + 3;
                    // For {21, 2, 0x18} and k = 2 this writes row 23: 2 * 3 = 6 bytes, three
                    // colour components, no alpha, and row 24 as both fallback and alpha format.
                    // At k = 3 the fallback is 0, which ends the chain, and the fourth component
                    // is counted as alpha.
                    Row(v, uint8_t(g.bytes * (k + 1)), 1, 1, 1, *swizzles[k], k < 3 ? rgba : 0, rgba,
                        uint8_t(k < 3 ? k + 1 : 3), uint8_t(k < 3 ? 0 : 1), "", g.flags);
                }
            }
            // The loop ended both of these chains at their RGBA row. These two lines lengthen
            // them: row 1 now falls back to 4 and then 8, and row 45 to 48 and then 52.
            rows[kFormatRGBA8_SRGB].fallbackFormat = kFormatRGBA8_UNorm;
            rows[kFormatRGBA16_SFloat].fallbackFormat = kFormatRGBA32_SFloat;
            // Pairs rows 1 to 4 with 5 to 8. It has to follow the group loop, which sets each twin
            // column back to self.
            for (uint32_t k = 0; k < 4; ++k)
                Twins(1 + k, 5 + k);
            // An sRGB row and its linear twin get the same texture format number, so that number
            // alone cannot tell the two apart.
            Tex(1, 63, 16);
            Tex(5, 63, 16);
            Tex(2, 62, 25);
            Tex(6, 62, 25);
            Tex(3, 3);
            Tex(7, 3);
            Tex(4, 4, 0);
            Tex(8, 4, 0);
            Tex(21, 9, 28);
            Tex(22, 0, 23);
            Tex(24, 0, 10);
            Tex(32, 0, 24);
            Tex(41, 0, 19);
            Tex(42, 0, 18);
            Tex(44, 0, 17);
            Tex(45, 15, 15);
            Tex(46, 16, 13);
            Tex(48, 17, 2);
            Tex(49, 18, 14);
            Tex(50, 19, 12);
            Tex(51, 23);
            Tex(52, 20, 11);

            Row(53, 1, 1, 1, 1, k000R, 8, 8, 1, 0, "", 0x18);
            Row(54, 1, 1, 1, 1, k000R, 8, 54, 0, 1, "", 0x18);
            Tex(54, 1);
            Row(55, 2, 1, 1, 1, k000R, 54, 55, 0, 1, "", 0x18);

            // Rows 56 to 65: blue-first pairs.
            const uint32_t pairFlags[5] = {0x1c, 0x18, 0x28, 0x50, 0x60};
            for (uint32_t p = 0; p < 5; ++p)
            {
                // For p = 2 the rows are 60 and 61, redFirst is 9, and the fallbacks are 11 and
                // 12: the same component type with red first.
                const uint32_t bgr = 56 + 2 * p, bgra = bgr + 1;
                // The red-first rows of the same kind: RGB at first + 2, RGBA at first + 3.
                const uint32_t redFirst = groups[p].first;
                Row(bgr, 3, 1, 1, 1, kBGR1, redFirst + 2, bgra, 3, 0, "", pairFlags[p]);
                Row(bgra, 4, 1, 1, 1, kBGRA, redFirst + 3, bgra, 3, 1, "", pairFlags[p]);
            }
            Twins(56, 58);
            Twins(57, 59);
            Tex(56, 8);
            Tex(58, 8);
            Tex(57, 14, 20);
            Tex(59, 14, 20);

            // The fallbacks of the packed rows form chains that leave the packed layouts step by
            // step. Row 69 goes to 68, 7, 8 and then 0; row 72 goes to 71, 70, 8 and then 0.
            Row(66, 2, 1, 1, 1, kRGBA, 8, 66, 3, 1, "RGBA4", 0x1a);
            Tex(66, 13);
            Row(67, 2, 1, 1, 1, kBGRA, 66, 67, 3, 1, "BGRA4", 0x1a);
            Tex(67, 2, 5);
            Row(68, 2, 1, 1, 1, kRGB1, 7, 66, 3, 0, "R5G6B5", 0x1a);
            Row(69, 2, 1, 1, 1, kRGB1, 68, 67, 3, 0, "B5G6B5", 0x1a);
            Tex(69, 7, 4);
            Row(70, 2, 1, 1, 1, kRGBA, 8, 66, 3, 1, "RGB5A1", 0x101a);
            Row(71, 2, 1, 1, 1, kBGRA, 70, 67, 3, 1, "BGR5A1", 0x101a);
            Tex(71, 0, 6);
            Row(72, 2, 1, 1, 1, kRGBA, 71, 66, 3, 1, "A1RGB5", 0x101a);
            Row(73, 4, 1, 1, 1, kRGB1, 47, 48, 3, 0, "RGB9E5", 0x92);
            Tex(73, 22);
            Row(74, 4, 1, 1, 1, kRGB1, 47, 48, 3, 0, "RG11B10", 0x92);
            Tex(74, 0, 22);
            Row(75, 4, 1, 1, 1, kRGBA, 24, 75, 3, 1, "RGB10A2", 0x101a);
            Tex(75, 0, 8);
            Row(76, 4, 1, 1, 1, kRGBA, 32, 76, 3, 1, "RGB10A2", 0x1052);
            Row(77, 4, 1, 1, 1, kRGBA, 36, 77, 3, 1, "RGB10A2", 0x1062);
            Row(78, 4, 1, 1, 1, kBGRA, 75, 78, 3, 1, "BGR10A2", 0x101a);
            Tex(78, 0, 8);
            Row(79, 4, 1, 1, 1, kBGRA, 76, 79, 3, 1, "BGR10A2", 0x1052);
            Row(80, 4, 1, 1, 1, kBGRA, 77, 80, 3, 1, "BGR10A2", 0x1062);
            // Rows 81 to 86 carry the extended range bit. The three-component rows 83 and 84 name
            // the 8-byte rows 85 and 86 as their alpha formats, so moving to alpha here doubles
            // the pixel size.
            Row(81, 4, 1, 1, 1, kBGRA, 24, 81, 3, 1, "BGR10A2XR", 0x301e);
            Row(82, 4, 1, 1, 1, kBGRA, 24, 82, 3, 1, "BGR10A2XR", 0x301a);
            Row(83, 4, 1, 1, 1, kBGR1, 24, 85, 3, 0, "BGR10XR", 0x201e);
            Row(84, 4, 1, 1, 1, kBGR1, 24, 86, 3, 0, "BGR10XR", 0x201a);
            Tex(84, 0, 27);
            Row(85, 8, 1, 1, 1, kBGRA, 24, 85, 3, 1, "BGRA10XR", 0x201e);
            Row(86, 8, 1, 1, 1, kBGRA, 24, 86, 3, 1, "BGRA10XR", 0x201a);
            Tex(86, 0, 26);
            Row(87, 4, 1, 1, 1, kARGB, 4, 87, 3, 1, "", 0x1c);
            Row(88, 4, 1, 1, 1, kARGB, 8, 88, 3, 1, "", 0x18);
            Twins(87, 88);
            Tex(87, 5, 20);
            Tex(88, 5, 20);
            Row(89, 16, 1, 1, 1, kARGB, 52, 89, 3, 1, "", 0xa0);
            Tex(89, 6);
            // Depth and stencil are counted as colour components, so rows 92 and 94 report two.
            // The names already spell out the component types, and the packed bit makes
            // GetGraphicsFormatString use them as they stand.
            Row(90, 2, 1, 1, 1, kRGBA, 0, 0, 1, 0, "D16 UNorm", 0x10a);
            Row(91, 3, 1, 1, 1, kRGBA, 0, 0, 1, 0, "D24 UNorm", 0x10a);
            Row(92, 4, 1, 1, 1, kRGBA, 0, 0, 2, 0, "D24 UNorm S8 UInt", 0x30a);
            Row(93, 4, 1, 1, 1, kRGBA, 0, 0, 1, 0, "D32 SFloat", 0x182);
            Row(94, 8, 1, 1, 1, kRGBA, 0, 0, 2, 0, "D32 SFloat S8 UInt", 0x382);
            Row(95, 1, 1, 1, 1, kRGBA, 0, 0, 1, 0, "S8 UInt", 0x242);

            // Compressed sRGB/UNorm pairs: {sRGB value, name, bytes, block w, h, swizzle,
            // colour, alpha, TextureFormat, alpha pair's sRGB row (0: self), extra flags}.
            struct Pair
            {
                uint32_t srgb;
                const char* name;
                uint8_t bytes, bw, bh;
                const Swz* swz;
                uint8_t colour, alpha;
                uint32_t texture;
                uint32_t alphaPair;
                uint32_t extra;
            };
            // In the last column 0x400 raises small mips to the block size through
            // GetMinimumMipSize, and 0x1000 marks alpha test formats. The PVRTC rows describe a
            // 32-byte block: 256 bits over 16 x 8 pixels is 2 bits per pixel, and over 8 x 8
            // pixels it is 4.
            const Pair pairs[] = {
                {96, "DXT1", 8, 4, 4, &kRGB1, 3, 0, 10, 100, 0x1000},
                {98, "DXT3", 16, 4, 4, &kRGBA, 3, 1, 11, 0, 0},
                {100, "DXT5", 16, 4, 4, &kRGBA, 3, 1, 12, 0, 0},
                {108, "BC7", 16, 4, 4, &kRGBA, 3, 1, 25, 0, 0},
                {110, "PVRTC 2BPP", 32, 16, 8, &kRGB1, 3, 0, 30, 114, 0x400},
                {112, "PVRTC 4BPP", 32, 8, 8, &kRGB1, 3, 0, 32, 116, 0x400},
                {114, "PVRTC 2BPP", 32, 16, 8, &kRGBA, 3, 1, 31, 0, 0x400},
                {116, "PVRTC 4BPP", 32, 8, 8, &kRGBA, 3, 1, 33, 0, 0x400},
                {119, "ETC2", 8, 4, 4, &kRGB1, 3, 0, 45, 123, 0x400},
                {121, "ETC2 punchthrough", 8, 4, 4, &kRGBA, 3, 1, 46, 123, 0x1400},
                {123, "ETC2", 16, 4, 4, &kRGBA, 3, 1, 47, 0, 0x400},
                {129, "ASTC4X4", 16, 4, 4, &kRGBA, 3, 1, 48, 0, 0},
                {131, "ASTC5X5", 16, 5, 5, &kRGBA, 3, 1, 49, 0, 0},
                {133, "ASTC6X6", 16, 6, 6, &kRGBA, 3, 1, 50, 0, 0},
                {135, "ASTC8X8", 16, 8, 8, &kRGBA, 3, 1, 51, 0, 0},
                {137, "ASTC10X10", 16, 10, 10, &kRGBA, 3, 1, 52, 0, 0},
                {139, "ASTC12X12", 16, 12, 12, &kRGBA, 3, 1, 53, 0, 0},
            };
            for (const Pair& p : pairs)
            {
                const uint32_t unorm = p.srgb + 1;
                // DXT1 sRGB, row 96, gets alpha format 100 and fallback 4; its UNorm row 97 gets
                // 101 and 8. An alphaPair of 0 makes each row its own alpha format. The alpha pair
                // must therefore also be laid out as sRGB followed by UNorm.
                Row(p.srgb, p.bytes, p.bw, p.bh, 1, *p.swz, 4, p.alphaPair ? p.alphaPair : p.srgb, p.colour, p.alpha,
                    p.name, 0x1d | p.extra);
                Row(unorm, p.bytes, p.bw, p.bh, 1, *p.swz, 8, p.alphaPair ? p.alphaPair + 1 : unorm, p.colour, p.alpha,
                    p.name, 0x19 | p.extra);
                Twins(p.srgb, unorm);
                Tex(p.srgb, p.texture);
                Tex(unorm, p.texture);
            }

            Row(102, 8, 4, 4, 1, kR001, 8, 102, 1, 0, "BC4", 0x19);
            Tex(102, 26);
            Row(103, 8, 4, 4, 1, kR001, 12, 103, 1, 0, "BC4", 0x29);
            Row(104, 16, 4, 4, 1, kRG01, 8, 104, 2, 0, "BC5", 0x19);
            Tex(104, 27);
            Row(105, 16, 4, 4, 1, kRG01, 12, 105, 2, 0, "BC5", 0x29);
            Row(106, 16, 4, 4, 1, kRGB1, 48, 106, 3, 0, "BC6H", 0x91);
            Tex(106, 24);
            Row(107, 16, 4, 4, 1, kRGB1, 48, 107, 3, 0, "BC6H", 0xa1);
            // Unlike the other single rows written here, this one is not in the clearing list
            // below and keeps its alpha format, 124.
            Row(118, 8, 4, 4, 1, kRGB1, 8, 124, 3, 0, "ETC", 0x419);
            Tex(118, 34);
            Row(125, 8, 4, 4, 1, kR001, 5, 125, 1, 0, "EAC", 0x419);
            Tex(125, 41);
            Row(126, 8, 4, 4, 1, kR001, 10, 126, 1, 0, "EAC", 0x429);
            Tex(126, 42);
            Row(127, 16, 4, 4, 1, kRG01, 6, 127, 2, 0, "EAC", 0x419);
            Tex(127, 43);
            Row(128, 16, 4, 4, 1, kRG01, 10, 128, 2, 0, "EAC", 0x429);
            Tex(128, 44);
            // The single compressed rows have no alpha format.
            for (uint32_t v : {102u, 103u, 104u, 105u, 106u, 107u, 125u, 126u, 127u, 128u})
                rows[v].alphaFormat = kFormatNone;

            const char* astcNames[6] = {"ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12"};
            const uint8_t astcBlocks[6] = {4, 5, 6, 8, 10, 12};
            for (uint32_t i = 0; i < 6; ++i)
            {
                // The fallback starts a chain through float formats: 73, 47, 48, 52 and then 0.
                Row(145 + i, 16, astcBlocks[i], astcBlocks[i], 1, kRGBA, 73, 145 + i, 3, 1, astcNames[i], 0x91);
                Tex(145 + i, 66 + i);
            }

            // With flags of 0, rows 141 and 144 answer false to the queries that test a flag,
            // including the one for compression.
            Row(141, 2, 2, 2, 2, k0001, 0, 0, 3, 0, "YUV", 0);
            Tex(141, 21);
            Row(142, 2, 1, 1, 1, kRGBA, 66, 0, 3, 1, "RGBA4", 0x11a);
            Tex(142, 13, 1);
            Row(143, 2, 1, 1, 1, kRGBA, 66, 0, 3, 1, "RGBA4", 0x11a);
            Tex(143, 13, 3);
            Row(144, 2, 2, 2, 2, k0001, 0, 0, 3, 0, "Video", 0);
            Tex(144, 0, 21);
        }
    };

    const Catalogue& GetCatalogue()
    {
        // A function-local static is built on first call, so a static initializer elsewhere that
        // asks for a format earlier than this file's own start-up still finds a finished table.
        // The language makes concurrent first callers wait for the one building it.
        static const Catalogue s_Catalogue;
        return s_Catalogue;
    }

    // Built at start-up so that no thread pays for it mid-frame.
    [[maybe_unused]] const Catalogue& s_BuiltAtStartup = GetCatalogue();

    // True only when all bits of the mask are set, which lets callers combine a number type with
    // its signedness.
    bool HasFlags(GraphicsFormat format, uint32_t mask)
    {
        return (GetGraphicsFormatDesc(format).flags & mask) == mask;
    }

} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    const Catalogue& c = GetCatalogue();
    // The one place that indexes the table after it is built, so the range check here covers the
    // descriptor queries below.
    return c.rows[IsValidGraphicsFormat(format) ? format : kFormatNone];
}

uint32_t GetColorComponentCount(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).colorComponents;
}

uint32_t GetAlphaComponentCount(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).alphaComponents;
}

uint32_t GetComponentCount(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    return uint32_t(d.colorComponents) + d.alphaComponents;
}

uint32_t GetBlockSize(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).blockSize;
}

bool IsCompressedFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagCompressed);
}
bool IsPackedFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagPacked);
}
bool IsSRGBFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagSRGB);
}
bool IsFloatFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagFloat);
}
bool IsIntegerFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagInteger);
}
bool IsDepthFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagDepth);
}
bool IsStencilFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagStencil);
}
bool IsAlphaTestFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagAlphaTest);
}
bool IsUNormFormat(GraphicsFormat format)
{
    // sRGB rows carry the same two bits, so they count as UNorm too; test IsSRGBFormat first where
    // the difference matters.
    return HasFlags(format, kFormatFlagNorm | kFormatFlagUnsigned);
}
bool IsSNormFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagNorm | kFormatFlagSigned);
}
bool IsUIntFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagInteger | kFormatFlagUnsigned);
}
bool IsSIntFormat(GraphicsFormat format)
{
    return HasFlags(format, kFormatFlagInteger | kFormatFlagSigned);
}

namespace
{
    // Derives the component width from the block size instead of a stored field. RGBA16 SFloat has
    // 8 bytes and 4 components, so it matches 2 bytes each. RG11B10 has 4 bytes and 3 components
    // and matches neither 2 nor 4, so shared-exponent and packed floats are reported as neither
    // width.
    bool IsFloatOfComponentBytes(GraphicsFormat format, uint32_t bytes)
    {
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
        if ((d.flags & kFormatFlagFloat) == 0 || (d.flags & kFormatFlagCompressed) != 0)
            return false;
        return d.blockSize == uint32_t(d.blockWidth) * d.blockHeight * d.blockDepth *
                                  (uint32_t(d.colorComponents) + d.alphaComponents) * bytes;
    }
} // namespace

bool IsFloat32Format(GraphicsFormat format)
{
    return IsFloatOfComponentBytes(format, 4);
}
bool IsFloat16Format(GraphicsFormat format)
{
    return IsFloatOfComponentBytes(format, 2);
}

bool Is16BitPackedFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    // Rows 141 to 144 also have two bytes and three colour components; the upper limit keeps them
    // out.
    return d.colorComponents >= 3 && d.blockSize == 2 && uint32_t(format) < 141;
}

bool IsPVRTCFormat(GraphicsFormat format)
{
    // Relies on the PVRTC values being contiguous in the enum. No table lookup is involved, so a
    // value past the end is simply false.
    return format >= 110 && format <= 117;
}

bool IsASTCFormat(GraphicsFormat format)
{
    // Two ranges, because the UFloat variants come after the special values 141 to 144.
    return (format >= 129 && format <= 140) || (format >= 145 && format <= 150);
}

GraphicsFormat GetLinearFormat(GraphicsFormat format)
{
    // A format without a twin comes back unchanged, but an out-of-range value comes back as
    // kFormatNone, since row 0 answers for it.
    return GetGraphicsFormatDesc(format).linearFormat;
}
GraphicsFormat GetSRGBFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).srgbFormat;
}
uint32_t GetGraphicsFormatTextureFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).textureFormat;
}
uint32_t GetRenderTextureFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat;
}

// Formats with the minimum-size bit return their longest block side: 16 for PVRTC 2BPP, 8 for
// PVRTC 4BPP, 4 for the ETC and EAC rows. Others return 1, even when compressed, as DXT does.
uint32_t GetMinimumMipSize(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if ((d.flags & kFormatFlagBlockMinimumSize) == 0)
        return 1;
    return std::max({uint32_t(d.blockWidth), uint32_t(d.blockHeight), uint32_t(d.blockDepth)});
}

int32_t ComputeRowBytes(int width, GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if (d.blockWidth == 0)
        return 0;
    // The product is taken in 64 bits so that it cannot overflow before the division. For
    // compressed formats the result covers one row of blocks, not of pixels: 256 pixels of DXT1
    // give 256 * 8 / 4 = 512 bytes.
    return int32_t(int64_t(width) * d.blockSize / d.blockWidth);
}

uint64_t ComputeTextureSize(int width, int height, GraphicsFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    const uint64_t m = GetMinimumMipSize(format);
    const uint64_t w = std::max<uint64_t>(uint64_t(width), m);
    const uint64_t h = std::max<uint64_t>(uint64_t(height), m);
    // Row 0 has zero block sides, so None and out-of-range values must leave before the divisions
    // below.
    if (d.blockWidth == 0 || d.blockHeight == 0)
        return 0;
    // The PVRTC, ETC and EAC rows are sized by bits per pixel instead of by block count. A 4 x 4
    // PVRTC 4BPP level is first raised to 8 x 8, and 8 * 4 * 8 = 256 bits make 32 bytes. Adding 7
    // rounds a partial byte up.
    if (format >= 110 && format <= 128)
    {
        const uint32_t bitsPerPixel = (uint32_t(d.blockSize) * 8u / d.blockWidth) / d.blockHeight;
        return (std::max<uint64_t>(w, d.blockWidth) * bitsPerPixel * std::max<uint64_t>(h, d.blockHeight) + 7) / 8;
    }
    // Partial blocks are stored whole, so both sides round up: a 5 x 5 DXT1 image takes 2 * 2
    // blocks of 8 bytes, 32 in total.
    if (d.flags & kFormatFlagCompressed)
        return ((w + d.blockWidth - 1) / d.blockWidth) * ((h + d.blockHeight - 1) / d.blockHeight) * d.blockSize;
    return w * h * d.blockSize;
}

uint64_t ComputeTextureSizeSlices(int width, int height, int slices, GraphicsFormat format)
{
    // A negative count is raised to 0 first, because converting it to unsigned would turn it into
    // a huge multiplier.
    return ComputeTextureSize(width, height, format) * uint64_t(std::max(slices, 0));
}

uint64_t ComputeMipLevelSize(int width, int height, GraphicsFormat format, int mip)
{
    // Each side stops at 1 when shifted. Without that, mip 3 of an 8 x 2 image would have height 0
    // and ComputeTextureSize would report no bytes for it.
    return ComputeTextureSize(std::max(width >> mip, 1), std::max(height >> mip, 1), format);
}

// Depth halves with every level, so it means the depth of a volume and not an array length. A 4 x
// 4 x 4 RGBA8 volume with three levels takes 256 + 32 + 4 = 292 bytes. A count of 0 or less gives
// 0.
uint64_t ComputeMipChainSize(int width, int height, int depth, GraphicsFormat format, int mipCount)
{
    uint64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
        total += ComputeTextureSize(std::max(width >> i, 1), std::max(height >> i, 1), format) *
                 uint64_t(std::max(depth >> i, 1));
    return total;
}

uint64_t ComputeMipChainSize(int width, int height, GraphicsFormat format, int mipCount)
{
    return ComputeMipChainSize(width, height, 1, format, mipCount);
}

// Differs from ComputeMipChainSize where the minimum size applies. An 8 x 8 level of PVRTC 2BPP is
// one 32-byte block here, while ComputeTextureSize raises it to 16 x 16 and counts 64 bytes.
uint64_t ComputeBlockMipChainSize(int width, int height, int depth, GraphicsFormat format, int mipCount)
{
    if (mipCount < 1)
        return 0;
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if (d.blockWidth == 0 || d.blockHeight == 0)
        return 0;
    uint64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        const uint32_t w = uint32_t(std::max(width >> i, 1)), h = uint32_t(std::max(height >> i, 1));
        const uint32_t level = uint32_t(d.blockSize) * uint32_t(std::max(depth >> i, 1)) *
                               ((w + d.blockWidth - 1) / d.blockWidth) * ((h + d.blockHeight - 1) / d.blockHeight);
        total += level;
    }
    return total;
}

uint64_t ComputeBlockMipChainSize(int width, int height, GraphicsFormat format, int mipCount)
{
    return ComputeBlockMipChainSize(width, height, 1, format, mipCount);
}

int ComputeMipmapCount(int width, int height, int depth, GraphicsFormat format)
{
    if (width == 0 || height == 0 || depth == 0)
        return 0;
    const int m = std::max({width, height, depth});
    const float minimum = float(GetMinimumMipSize(format));
    // Takes the level count down to side 1 and subtracts the levels below the format's minimum.
    // For a largest side of 256, RGBA8 gives 9 - 1 + 1 = 9, and PVRTC 4BPP gives 9 - 4 + 1 = 6,
    // which are the sides 256, 128, 64, 32, 16 and 8.
    return int(std::log2(float(m)) + 1.0f) - int(std::log2(minimum) + 1.0f) + 1;
}

core::string GetGraphicsFormatString(GraphicsFormat format)
{
    if (format == kFormatNone)
        return core::string("None");
    // Its swizzle holds only an R, so the general path would print "R8 UNorm", the same as row 5.
    if (format == kFormatLuminance8_UNorm)
        return core::string("Luminance8 UNorm");
    if (format == kFormatYUV || format == kFormatVideoAuto)
        return core::string("YUV");
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    core::string out;
    if (d.flags & kFormatFlagPacked)
        out += d.name;
    else if (d.alphaComponents == 1 && d.colorComponents == 0)
        out += "Alpha";
    else
    {
        static const char kLetters[4] = {'R', 'G', 'B', 'A'};
        // The codes for constant 0 and 1 lie above kFormatSwizzleA and print nothing, so a swizzle
        // of R, 0, 0, 1 gives just "R".
        for (uint32_t c : d.swizzle)
            if (c <= kFormatSwizzleA)
                out += kLetters[c];
    }
    if (d.flags & kFormatFlagCompressed)
    {
        out += " Compressed ";
        out += d.name;
    }
    else if ((d.flags & kFormatFlagPacked) == 0)
    {
        const uint32_t components = uint32_t(d.colorComponents) + d.alphaComponents;
        char bits[16];
        // Bits per component, such as 64 / 4 = 16 for RGBA16. The test for zero components matters
        // for values above 150: they pass the None check at the top, read row 0 and would
        // otherwise divide by zero. They print as "0".
        snprintf(bits, sizeof(bits), "%u", components ? uint32_t(d.blockSize) * 8u / components : 0u);
        out += bits;
    }
    if ((d.flags & (kFormatFlagDepth | kFormatFlagStencil)) == 0)
    {
        const uint32_t f = d.flags;
        // Must come first, because sRGB rows also have the Norm and Unsigned bits and would
        // otherwise be labelled UNorm.
        if (f & kFormatFlagSRGB)
            out += " sRGB";
        else if ((f & kFormatFlagFloat) && (f & kFormatFlagUnsigned))
            out += " UFloat";
        else if ((f & kFormatFlagFloat) && (f & kFormatFlagSigned))
            out += " SFloat";
        else if ((f & kFormatFlagNorm) && (f & kFormatFlagUnsigned))
            out += " UNorm";
        else if ((f & kFormatFlagNorm) && (f & kFormatFlagSigned))
            out += " SNorm";
        else if ((f & kFormatFlagInteger) && (f & kFormatFlagUnsigned))
            out += " UInt";
        else if ((f & kFormatFlagInteger) && (f & kFormatFlagSigned))
            out += " SInt";
    }
    return out;
}

void WarnFormatDecompressed(GraphicsFormat format)
{
    // The temporary string lives until the end of the full statement, so the pointer from c_str
    // stays valid for the whole call.
    LogPrintf("WARNING: %s format is not supported, decompressing texture\n", GetGraphicsFormatString(format).c_str());
}

SampleCountUsage GetSampleCountUsage(int index)
{
    static const SampleCountUsage kTable[4] = {{4, 1}, {11, 2}, {12, 4}, {13, 8}};
    // An index outside 0 to 3 gives the single-sample entry.
    return kTable[index >= 0 && index < 4 ? index : 0];
}

// Only exact counts match. Asking for 3 returns 0, the same answer as for 1, so the caller cannot
// tell an unknown count from single sampling.
int GetSampleCountIndex(int samples)
{
    for (int i = 0; i < 4; ++i)
        if (GetSampleCountUsage(i).samples == samples)
            return i;
    return 0;
}

namespace
{
    // One uncompressed slice through the CPU blitter.
    bool BlitImageSlice(GraphicsFormat srcFormat, const void* src, int srcRowBytes, GraphicsFormat dstFormat, void* dst,
                        int dstRowBytes, int width, int height)
    {
        // Only the texture format numbers reach the blitter. Rows 4 and 8 share one, so the sRGB
        // distinction is lost at this point.
        const TextureFormat from = TextureFormat(GetGraphicsFormatTextureFormat(srcFormat));
        const TextureFormat to = TextureFormat(GetGraphicsFormatTextureFormat(dstFormat));
        ImageReference source(width, height, srcRowBytes, from, const_cast<void*>(src));
        ImageReference destination(width, height, dstRowBytes, to, dst);
        if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
            return false;
        return BlitterBlit(source, destination, kBlitCopy);
    }

    // One compressed slice through the software decoders; a destination pitch wider than its
    // pixels is decoded into packed rows first, since the decoders write packed rows.
    bool DecompressImageSlice(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst,
                              int dstRowBytes, int width, int height)
    {
        const TextureFormat from = TextureFormat(GetGraphicsFormatTextureFormat(srcFormat));
        const TextureFormat to = TextureFormat(GetGraphicsFormatTextureFormat(dstFormat));
        const int32_t packedRow = ComputeRowBytes(width, dstFormat);
        // Rejects a pitch too small for a row, and also a destination of None, whose row size is
        // 0, before the decoder or the buffer allocation is reached.
        if (width <= 0 || height <= 0 || packedRow <= 0 || dstRowBytes < packedRow)
            return false;
        if (dstRowBytes == packedRow)
            return DecompressImage(from, to, width, height, src, width, height, dst);
        std::vector<uint8_t> packed(size_t(packedRow) * size_t(height), 0);
        if (!DecompressImage(from, to, width, height, src, width, height, packed.data()))
            return false;
        // Copies only the pixel bytes of each row, leaving the padding between destination rows
        // untouched. The decode has already succeeded by now, so a failure on this path leaves the
        // destination as it was.
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + size_t(y) * size_t(dstRowBytes), packed.data() + size_t(y) * size_t(packedRow),
                        size_t(packedRow));
        return true;
    }
} // namespace

bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int dstRowBytes,
                  int width, int height, int slices)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* o = static_cast<uint8_t*>(dst);
    // Source slices are expected back to back with no row padding: this size is the step between
    // them, and ComputeRowBytes supplies the source pitch.
    const uint64_t srcSlice = ComputeTextureSize(width, height, srcFormat);
    const uint64_t dstSlice = ComputeTextureSize(width, height, dstFormat);
    const bool compressed = IsCompressedFormat(srcFormat);
    for (int i = 0; i < slices; ++i)
    {
        bool ok = false;
        // Compressed data is kept out of this branch because the loop walks pixel rows. A block
        // format has fewer rows of blocks than the image has pixels in height, so the copy would
        // run past the end.
        if (srcFormat == dstFormat && !compressed)
        {
            const int32_t row = ComputeRowBytes(width, srcFormat);
            for (int y = 0; y < height; ++y)
                std::memcpy(o + size_t(y) * dstRowBytes, s + size_t(y) * row, size_t(row));
            ok = true;
        }
        else if (compressed)
            ok = DecompressImageSlice(srcFormat, s, dstFormat, o, dstRowBytes, width, height);
        else if (!compressed)
            ok = BlitImageSlice(srcFormat, s, ComputeRowBytes(width, srcFormat), dstFormat, o, dstRowBytes, width,
                                height);
        // Stops at the first slice that fails, so slices converted before it stay written. With
        // slices at 0 or below the loop does not run and the result is true.
        if (!ok)
            return false;
        s += srcSlice;
        o += dstSlice;
    }
    return true;
}

bool ConvertImageDefaultPitch(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width,
                              int height, int slices)
{
    // Passes the tightly packed row size as the destination pitch, which lets compressed sources
    // decode straight into dst without the temporary buffer.
    return ConvertImage(srcFormat, src, dstFormat, dst, ComputeRowBytes(width, dstFormat), width, height, slices);
}
