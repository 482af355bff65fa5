/*
 * Answers how many bytes a pixel format takes and writes single pixels in it. One table, built on
 * first use and constant afterwards, feeds an index by enum value; the size helpers and the clear
 * colour encoder start from that lookup and turn a null answer into 0 or false. Clear colours are
 * reordered and sRGB-encoded first, then converted channel by channel according to the format's
 * kind. The depth-stencil encoder uses no table: it switches on the format and changes just the
 * parts it is asked to write.
 */
#include "platform/metal/PixelFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mtl
{
    namespace
    {
        using K = ChannelKind;

        // The block size stays at its default of 1x1, so bytes means bytes per pixel. Outside the
        // packed kind, bytes must equal channels times channel size, because the clear encoder
        // stores channels back to back: RGBA16Float is 4 * 2 = 8.
        PixelFormatInfo Color(PixelFormat f, int bytes, K kind, int channels, bool bgra = false, bool srgb = false)
        {
            PixelFormatInfo info;
            info.format = f;
            info.bytesPerBlock = uint8_t(bytes);
            info.kind = kind;
            info.channels = uint8_t(channels);
            info.bgra = bgra;
            info.srgb = srgb;
            return info;
        }

        // Block formats are all entered with 4 channels, even the one-channel EAC ones, so the
        // count says nothing about their content.
        PixelFormatInfo Block(PixelFormat f, int bytes, int w, int h, bool srgb = false)
        {
            PixelFormatInfo info = Color(f, bytes, K::Compressed, 4, false, srgb);
            info.blockWidth = uint8_t(w);
            info.blockHeight = uint8_t(h);
            return info;
        }

        PixelFormatInfo DepthFormat(PixelFormat f, int bytes, bool depth, bool stencil)
        {
            PixelFormatInfo info = Color(f, bytes, K::Depth, 0);
            info.hasDepth = depth;
            info.hasStencil = stencil;
            return info;
        }

        // Entries may come in any order, since Lookup places each by its format value. A format
        // left out has null info and sizes of 0. A new value must stay below 600, the length of
        // the index.
        std::vector<PixelFormatInfo> BuildTable()
        {
            std::vector<PixelFormatInfo> t = {
                Color(PixelFormatA8Unorm, 1, K::Unorm8, 1),
                Color(PixelFormatR8Unorm, 1, K::Unorm8, 1),
                Color(PixelFormatR8Unorm_sRGB, 1, K::Unorm8, 1, false, true),
                Color(PixelFormatR8Snorm, 1, K::Snorm8, 1),
                Color(PixelFormatR8Uint, 1, K::Uint8, 1),
                Color(PixelFormatR8Sint, 1, K::Sint8, 1),
                Color(PixelFormatR16Unorm, 2, K::Unorm16, 1),
                Color(PixelFormatR16Snorm, 2, K::Snorm16, 1),
                Color(PixelFormatR16Uint, 2, K::Uint16, 1),
                Color(PixelFormatR16Sint, 2, K::Sint16, 1),
                Color(PixelFormatR16Float, 2, K::Float16, 1),
                Color(PixelFormatRG8Unorm, 2, K::Unorm8, 2),
                Color(PixelFormatRG8Unorm_sRGB, 2, K::Unorm8, 2, false, true),
                Color(PixelFormatRG8Snorm, 2, K::Snorm8, 2),
                Color(PixelFormatRG8Uint, 2, K::Uint8, 2),
                Color(PixelFormatRG8Sint, 2, K::Sint8, 2),
                Color(PixelFormatB5G6R5Unorm, 2, K::Packed, 3),
                Color(PixelFormatA1BGR5Unorm, 2, K::Packed, 4),
                Color(PixelFormatABGR4Unorm, 2, K::Packed, 4),
                Color(PixelFormatBGR5A1Unorm, 2, K::Packed, 4),
                Color(PixelFormatR32Uint, 4, K::Uint32, 1),
                Color(PixelFormatR32Sint, 4, K::Sint32, 1),
                Color(PixelFormatR32Float, 4, K::Float32, 1),
                Color(PixelFormatRG16Unorm, 4, K::Unorm16, 2),
                Color(PixelFormatRG16Snorm, 4, K::Snorm16, 2),
                Color(PixelFormatRG16Uint, 4, K::Uint16, 2),
                Color(PixelFormatRG16Sint, 4, K::Sint16, 2),
                Color(PixelFormatRG16Float, 4, K::Float16, 2),
                Color(PixelFormatRGBA8Unorm, 4, K::Unorm8, 4),
                Color(PixelFormatRGBA8Unorm_sRGB, 4, K::Unorm8, 4, false, true),
                Color(PixelFormatRGBA8Snorm, 4, K::Snorm8, 4),
                Color(PixelFormatRGBA8Uint, 4, K::Uint8, 4),
                Color(PixelFormatRGBA8Sint, 4, K::Sint8, 4),
                Color(PixelFormatBGRA8Unorm, 4, K::Unorm8, 4, true),
                Color(PixelFormatBGRA8Unorm_sRGB, 4, K::Unorm8, 4, true, true),
                Color(PixelFormatRGB10A2Unorm, 4, K::Packed, 4),
                Color(PixelFormatRGB10A2Uint, 4, K::Packed, 4),
                Color(PixelFormatRG11B10Float, 4, K::Packed, 3),
                Color(PixelFormatRGB9E5Float, 4, K::Packed, 3),
                Color(PixelFormatBGR10A2Unorm, 4, K::Packed, 4),
                Color(PixelFormatRG32Uint, 8, K::Uint32, 2),
                Color(PixelFormatRG32Sint, 8, K::Sint32, 2),
                Color(PixelFormatRG32Float, 8, K::Float32, 2),
                Color(PixelFormatRGBA16Unorm, 8, K::Unorm16, 4),
                Color(PixelFormatRGBA16Snorm, 8, K::Snorm16, 4),
                Color(PixelFormatRGBA16Uint, 8, K::Uint16, 4),
                Color(PixelFormatRGBA16Sint, 8, K::Sint16, 4),
                Color(PixelFormatRGBA16Float, 8, K::Float16, 4),
                Color(PixelFormatRGBA32Uint, 16, K::Uint32, 4),
                Color(PixelFormatRGBA32Sint, 16, K::Sint32, 4),
                Color(PixelFormatRGBA32Float, 16, K::Float32, 4),
                Color(PixelFormatGBGR422, 4, K::Packed, 3),
                Color(PixelFormatBGRA10_XR, 8, K::Packed, 4),
                Color(PixelFormatBGRA10_XR_sRGB, 8, K::Packed, 4),
                Color(PixelFormatBGR10_XR, 4, K::Packed, 3),
                Color(PixelFormatBGR10_XR_sRGB, 4, K::Packed, 3),
                DepthFormat(PixelFormatDepth16Unorm, 2, true, false),
                DepthFormat(PixelFormatDepth32Float, 4, true, false),
                DepthFormat(PixelFormatStencil8, 1, false, true),
                DepthFormat(PixelFormatDepth24Unorm_Stencil8, 4, true, true),
                // Depth in the first 4 bytes, stencil in the fifth; 8 bytes per pixel.
                DepthFormat(PixelFormatDepth32Float_Stencil8, 8, true, true),
                DepthFormat(PixelFormatX32_Stencil8, 8, false, true),
            };
            // PVRTC: 2 bits per pixel in 8x4 blocks, 4 bits per pixel in 4x4 blocks.
            for (int f = 160; f <= 167; ++f)
            {
                // Linear and sRGB values alternate, so the low bit gives srgb. Both block shapes
                // fill 8 bytes: 32 pixels at 2 bits or 16 at 4 bits are 64 bits. Value 165 becomes
                // an 8x4 sRGB entry, 166 a 4x4 linear one.
                const bool twoBpp = f == 160 || f == 161 || f == 164 || f == 165;
                const bool srgb = (f & 1) != 0;
                t.push_back(Block(PixelFormat(f), 8, twoBpp ? 8 : 4, 4, srgb));
            }
            t.push_back(Block(PixelFormatEAC_R11Unorm, 8, 4, 4));
            t.push_back(Block(PixelFormatEAC_R11Snorm, 8, 4, 4));
            t.push_back(Block(PixelFormatEAC_RG11Unorm, 16, 4, 4));
            t.push_back(Block(PixelFormatEAC_RG11Snorm, 16, 4, 4));
            t.push_back(Block(PixelFormatEAC_RGBA8, 16, 4, 4));
            t.push_back(Block(PixelFormatEAC_RGBA8_sRGB, 16, 4, 4, true));
            t.push_back(Block(PixelFormatETC2_RGB8, 8, 4, 4));
            t.push_back(Block(PixelFormatETC2_RGB8_sRGB, 8, 4, 4, true));
            t.push_back(Block(PixelFormatETC2_RGB8A1, 8, 4, 4));
            t.push_back(Block(PixelFormatETC2_RGB8A1_sRGB, 8, 4, 4, true));
            // ASTC: sRGB 186-200 and LDR 204-218 with the same block sizes in the same order.
            const int sizes[][3] = {{0, 4, 4},   {1, 5, 4},    {2, 5, 5},    {3, 6, 5},   {4, 6, 6},
                                    {6, 8, 5},   {7, 8, 6},    {8, 8, 8},    {9, 10, 5},  {10, 10, 6},
                                    {11, 10, 8}, {12, 10, 10}, {13, 12, 10}, {14, 12, 12}};
            // The first number is the offset from both 186 and 204, the others are block width and
            // height. Row {6, 8, 5} makes 192 (sRGB) and 210 (linear). Offset 5 has no row, so 191
            // and 209 stay unknown.
            for (const auto& s : sizes)
            {
                t.push_back(Block(PixelFormat(186 + s[0]), 16, s[1], s[2], true));
                t.push_back(Block(PixelFormat(204 + s[0]), 16, s[1], s[2]));
            }
            return t;
        }

        // Both statics are set up on the first call, and C++ makes other threads wait for that.
        // The index holds addresses inside table, so table must not grow or be reordered
        // afterwards.
        const PixelFormatInfo* const* Lookup()
        {
            static const std::vector<PixelFormatInfo> table = BuildTable();
            static const PixelFormatInfo* const* index = []
            {
                static const PixelFormatInfo* byValue[600] = {};
                for (const PixelFormatInfo& info : table)
                    byValue[info.format] = &info;
                return byValue;
            }();
            return index;
        }

        // Rebuilds the number as a 16-bit float: the sign moves down 16 places, the exponent bias
        // changes from 127 to 15 and the mantissa shrinks from 23 bits to 10. Only the highest
        // dropped bit decides rounding, so ties go away from zero. 1.0f is 0x3F800000; its
        // exponent becomes 15 and the result 0x3C00.
        uint16_t FloatToHalf(float value)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            const uint32_t sign = (bits >> 16) & 0x8000u;
            const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
            uint32_t mantissa = bits & 0x7FFFFFu;
            // A NaN gets one mantissa bit set, or it would turn into infinity when its low bits
            // are dropped.
            if (((bits >> 23) & 0xFF) == 0xFF)
                return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0));
            if (exponent >= 31)
                return uint16_t(sign | 0x7C00u);
            // Subnormal halves have no implied leading 1, so it is made explicit and shifted down
            // with the rest. Below -10 even rounding cannot reach the smallest step, which leaves
            // a signed zero. For 2^-24 the exponent is -9, the shift 23, and 0x800000 >> 23 = 1.
            if (exponent <= 0)
            {
                if (exponent < -10)
                    return uint16_t(sign);
                mantissa |= 0x800000u;
                const uint32_t shift = uint32_t(14 - exponent);
                uint32_t half = mantissa >> shift;
                if ((mantissa >> (shift - 1)) & 1u)
                    ++half;
                return uint16_t(sign | half);
            }
            uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
            // A carry may run from the mantissa into the exponent, which still gives the next
            // value up: 65520.0 starts as 0x7BFF and steps to 0x7C00, infinity.
            if (mantissa & 0x1000u)
                ++half;
            return uint16_t(half);
        }

        // The clamp keeps negative numbers away from pow. An input of 0.5 gives about 0.735, which
        // Unorm8 stores as 188.
        double LinearToSRGB(double c)
        {
            c = std::clamp(c, 0.0, 1.0);
            return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        }

        // The index counts in units of T, not bytes. Using memcpy allows output that is not
        // aligned for T.
        template <class T> void Store(uint8_t* out, int index, T value)
        {
            std::memcpy(out + index * sizeof(T), &value, sizeof(T));
        }
    } // namespace

    // The range test must come first, as the index has 600 slots and no check of its own. Gaps in
    // the table also give null.
    const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format)
    {
        if (format == PixelFormatInvalid || uint32_t(format) >= 600)
            return nullptr;
        return Lookup()[format];
    }

    // Ten pixels of an 8x5 block format are (10 + 7) / 8 = 2 blocks, so 32 bytes at 16 bytes each.
    // An unknown format gives 0.
    size_t BytesPerRowFor(PixelFormat format, size_t width)
    {
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        if (info == nullptr)
            return 0;
        return (width + info->blockWidth - 1) / info->blockWidth * info->bytesPerBlock;
    }

    // Counts rows of blocks, not of pixels: height 10 with blocks 4 high gives (10 + 3) / 4 = 3.
    size_t RowsFor(PixelFormat format, size_t height)
    {
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        if (info == nullptr)
            return 0;
        return (height + info->blockHeight - 1) / info->blockHeight;
    }

    bool EncodeClearColor(PixelFormat format, const ClearColor& color, void* outBytes)
    {
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        if (info == nullptr)
            return false;
        uint8_t* out = static_cast<uint8_t*>(outBytes);
        double rgba[4] = {color.red, color.green, color.blue, color.alpha};
        if (format == PixelFormatA8Unorm)
        {
            rgba[0] = color.alpha;
        }
        else if (info->bgra)
        {
            std::swap(rgba[0], rgba[2]);
        }
        // Alpha stays linear. It sits at index 3 with or without the swap above, so the loop
        // misses it.
        if (info->srgb)
            for (int c = 0; c < 3; ++c)
                rgba[c] = LinearToSRGB(rgba[c]);
        for (int c = 0; c < info->channels; ++c)
        {
            const double v = rgba[c];
            // Normalised kinds are scaled and rounded, integer kinds are cut toward zero: 0.5 in
            // Unorm8 is 127.5 and becomes 128, while 7.9 in Uint8 becomes 7. Integer kinds must be
            // clamped before the cast, since converting an out-of-range double to an integer is
            // undefined.
            switch (info->kind)
            {
            case ChannelKind::Unorm8:
                Store<uint8_t>(out, c, uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)));
                break;
            case ChannelKind::Snorm8:
                Store<int8_t>(out, c, int8_t(std::lround(std::clamp(v, -1.0, 1.0) * 127.0)));
                break;
            case ChannelKind::Uint8:
                Store<uint8_t>(out, c, uint8_t(std::clamp(v, 0.0, 255.0)));
                break;
            case ChannelKind::Sint8:
                Store<int8_t>(out, c, int8_t(std::clamp(v, -128.0, 127.0)));
                break;
            case ChannelKind::Unorm16:
                Store<uint16_t>(out, c, uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)));
                break;
            case ChannelKind::Snorm16:
                Store<int16_t>(out, c, int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
                break;
            case ChannelKind::Uint16:
                Store<uint16_t>(out, c, uint16_t(std::clamp(v, 0.0, 65535.0)));
                break;
            case ChannelKind::Sint16:
                Store<int16_t>(out, c, int16_t(std::clamp(v, -32768.0, 32767.0)));
                break;
            case ChannelKind::Float16:
                Store<uint16_t>(out, c, FloatToHalf(float(v)));
                break;
            case ChannelKind::Uint32:
                Store<uint32_t>(out, c, uint32_t(std::clamp(v, 0.0, 4294967295.0)));
                break;
            case ChannelKind::Sint32:
                Store<int32_t>(out, c, int32_t(std::clamp(v, -2147483648.0, 2147483647.0)));
                break;
            case ChannelKind::Float32:
                Store<float>(out, c, float(v));
                break;
            default:
                // Reached on the first channel. The whole block becomes zero whatever the colour
                // was, and only packed formats report success.
                std::memset(out, 0, info->bytesPerBlock);
                return info->kind == ChannelKind::Packed;
            }
        }
        return true;
    }

    // Works on the pixel in place, so one part can be cleared while the other survives. Depth is
    // clamped to 0 to 1 even for float formats, and a format not listed leaves the bytes alone.
    void EncodeDepthStencil(PixelFormat format, double depth, uint32_t stencil, bool writeDepth, bool writeStencil,
                            void* inOut)
    {
        uint8_t* out = static_cast<uint8_t*>(inOut);
        const float d = float(std::clamp(depth, 0.0, 1.0));
        switch (format)
        {
        case PixelFormatDepth16Unorm:
            if (writeDepth)
                Store<uint16_t>(out, 0, uint16_t(std::lround(d * 65535.0)));
            break;
        case PixelFormatDepth32Float:
            if (writeDepth)
                Store<float>(out, 0, d);
            break;
        case PixelFormatStencil8:
            if (writeStencil)
                out[0] = uint8_t(stencil);
            break;
        case PixelFormatDepth24Unorm_Stencil8:
        {
            uint32_t word;
            std::memcpy(&word, out, 4);
            // Depth takes the low 24 bits and stencil the top 8; each mask keeps the other part.
            // Depth 1.0 with stencil 5 gives 0x05FFFFFF.
            if (writeDepth)
                word = (word & 0xFF000000u) | uint32_t(std::lround(d * 16777215.0));
            if (writeStencil)
                word = (word & 0x00FFFFFFu) | (uint32_t(stencil & 0xFF) << 24);
            std::memcpy(out, &word, 4);
            break;
        }
        case PixelFormatDepth32Float_Stencil8:
        case PixelFormatX32_Stencil8:
            // Both formats keep stencil in byte 4, but X32 has no depth, so its first four bytes
            // stay untouched.
            if (writeDepth && format == PixelFormatDepth32Float_Stencil8)
                Store<float>(out, 0, d);
            if (writeStencil)
                out[4] = uint8_t(stencil);
            break;
        default:
            break;
        }
    }
} // namespace mtl
