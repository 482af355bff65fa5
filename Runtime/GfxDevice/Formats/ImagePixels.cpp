/*
 * Converts single pixels between packed texture formats and the byte and float colour types, and
 * builds wrapped, bilinear and rectangle access to whole images on top of that. Of the two pixel
 * readers, and likewise of the two writers, each hands some formats to its partner, and a format
 * handed over is handled there, so the calls cannot loop. Block-compressed images are first
 * decoded into a temporary RGBA32 or RGBAFloat region and then go through the same pixel readers.
 * Single-pixel access wraps or clamps its coordinates, while rectangle access refuses anything
 * outside the image. No state survives a call.
 */
#include "Runtime/GfxDevice/Formats/ImagePixels.h"

#include "Runtime/GfxDevice/Formats/DecompressImage.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    // Builds the value low byte first from single bytes, so it works at any alignment and on any
    // host byte order: bytes 34 12 (hex) give 0x1234.
    uint16_t Load16(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }
    // Bits above the low 16 are dropped by the casts, so callers must shift their fields to fit.
    void Store16(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    // index counts floats, not bytes. The memcpy is needed because pixel data need not be aligned
    // for a float.
    float LoadPixelFloat(const uint8_t* p, int index)
    {
        float f;
        std::memcpy(&f, p + index * 4, 4);
        return f;
    }
    void StorePixelFloat(uint8_t* p, int index, float f)
    {
        std::memcpy(p + index * 4, &f, 4);
    }
    // index counts 16-bit halves.
    float LoadHalf(const uint8_t* p, int index)
    {
        return HalfToFloat(Load16(p + index * 2));
    }
    void StoreHalf(uint8_t* p, int index, float f)
    {
        Store16(p + index * 2, FloatToHalf(f));
    }
    // Multiplying by 17 repeats the nibble in both halves of the byte, so 0xA becomes 0xAA and 15
    // becomes 255. The mask lets callers pass a shifted word with other fields still above the
    // nibble.
    uint8_t Expand4(uint32_t v)
    {
        return uint8_t((v & 0xF) * 17);
    }
    // The top bits are repeated in the low ones so the full range is reached: 31 gives 248 | 7 =
    // 255 and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
    uint8_t Expand5(uint32_t v)
    {
        v &= 0x1F;
        return uint8_t((v << 3) | (v >> 2));
    }
    // Same replication for six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
    uint8_t Expand6(uint32_t v)
    {
        v &= 0x3F;
        return uint8_t((v << 2) | (v >> 4));
    }
    uint8_t ChannelToByte(float v)
    {
        return uint8_t(QuantizeChannel(v, 8));
    }

    // Only logs, giving the format as its enum number; the caller still has to return its own
    // failure.
    void LogUnsupported(const char* what, TextureFormat format)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Unsupported TextureFormat(%d) for %s operations.", int(format), what);
        ErrorString(message);
    }
} // namespace

// Maps 0..1 to 0..2^bits - 1, rounding to nearest: 0.5 in 8 bits is 127.5 + 0.5 = 128, and in 5
// bits 15.5 + 0.5 = 16.
uint32_t QuantizeChannel(float value, int bits)
{
    // Written as a negated comparison so that NaN is caught too; converting NaN to an integer
    // would be undefined.
    if (!(value >= 0.0f))
        return 0;
    const float top = float((1u << bits) - 1u);
    // Limiting to 1 before scaling keeps the result within its bit count, so callers can OR
    // shifted fields together without one spilling into the next.
    return uint32_t(std::min(value, 1.0f) * top + 0.5f);
}

// The three channels share one exponent, taken from the largest, with 9-bit mantissas: red in bits
// 0-8, green in 9-17, blue in 18-26, exponent in 27-31. For (1, 0.5, 0) the exponent is 0 and the
// scale 1/256, which gives mantissas 256, 128, 0 and an exponent field of 16.
uint32_t PackRGB9E5(float r, float g, float b)
{
    // 65408 is the largest value the layout can hold: mantissa 511 times 2^7. Negative values and
    // NaN become 0.
    auto clampChannel = [](float v) { return (v >= 0.0f) ? std::min(v, 65408.0f) : 0.0f; };
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    const float m = std::max(r, std::max(g, b));
    // The lowest exponent, stored as field 0; black keeps it.
    int e = -16;
    if (m > 0.0f)
    {
        // The exponent bits of the float give floor(log2(m)) without calling log: 3.0 holds 128,
        // and 128 - 127 = 1. Tiny values are held at -16 and lose mantissa bits instead.
        uint32_t bits;
        std::memcpy(&bits, &m, 4);
        e = std::max(-16, int((bits >> 23) & 0xFF) - 127);
    }
    // With this scale the largest channel lands in 256..512, so it uses all nine mantissa bits
    // unless the exponent was held at -16.
    float scale = std::ldexp(1.0f, e - 8);
    // Rounding can carry to 512, which the 9-bit mask would turn into 0. For m = 1.999, m / scale
    // is 511.7 and rounds to 512; doubling the scale gives 256 with exponent 1. The clamp to 65408
    // gives exactly 511 at the top exponent, so the increment cannot push the field past 31.
    if (std::floor(m / scale + 0.5f) == 512.0f)
    {
        scale *= 2.0f;
        ++e;
    }
    const uint32_t mr = uint32_t(std::floor(r / scale + 0.5f)) & 0x1FF;
    const uint32_t mg = uint32_t(std::floor(g / scale + 0.5f)) & 0x1FF;
    const uint32_t mb = uint32_t(std::floor(b / scale + 0.5f)) & 0x1FF;
    return mr | (mg << 9) | (mb << 18) | (uint32_t(e + 16) << 27);
}

// The 24 undoes both the 16 added to the exponent when packing and the 8 fraction bits of the
// mantissa: field 16 with mantissa 256 gives 256 * 2^-8 = 1.
void UnpackRGB9E5(uint32_t word, float& r, float& g, float& b)
{
    const float scale = std::ldexp(1.0f, int(word >> 27) - 24);
    r = float(word & 0x1FF) * scale;
    g = float((word >> 9) & 0x1FF) * scale;
    b = float((word >> 18) & 0x1FF) * scale;
}

// Must list exactly the formats ReadPixelToColor has a case for: ReadImagePixel relies on this
// check and ignores the reader's own result.
bool CanReadPixelFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatBGRA4444:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatRGB565:
    case kTexFormatBGR24:
    case kTexFormatR16:
    case kTexFormatRGBA4444:
    case kTexFormatBGRA32:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatRGBFloat:
    case kTexFormatRG16:
    case kTexFormatR8:
    case kTexFormatABGR32:
    case kTexFormatL8:
    case kTexFormatARGB1555:
        return true;
    default:
        return false;
    }
}

// Holds as long as WriteColorToPixel covers the same formats as the readers; a format added for
// reading only would need its own list here.
bool CanWritePixelFormat(TextureFormat format)
{
    return CanReadPixelFormat(format);
}

// Formats whose channels carry more precision or range than a byte, so that passing them through
// ColorRGBA32 would lose data.
bool IsHighPrecisionPixelFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatARGBFloat:
    case kTexFormatR16:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatRGBFloat:
        return true;
    default:
        return false;
    }
}

// Colour channels the format lacks read as 255, not 0, so an R8 pixel of 10 gives (10, 255, 255,
// 255); L8 instead repeats its value in all three colours. An unsupported format logs an error and
// leaves out untouched.
bool ReadPixelToColor32(const uint8_t* p, TextureFormat format, ColorRGBA32& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = ColorRGBA32(255, 255, 255, p[0]);
        return true;
    case kTexFormatBGRA4444:
    {
        // From the top nibble down the word holds alpha, red, green, blue: 0xF84C gives alpha 255,
        // red 136, green 68, blue 204.
        const uint32_t w = Load16(p);
        out = ColorRGBA32(Expand4(w >> 8), Expand4(w >> 4), Expand4(w), Expand4(w >> 12));
        return true;
    }
    case kTexFormatRGBA4444:
    {
        // Here red is in the top nibble and alpha in the lowest.
        const uint32_t w = Load16(p);
        out = ColorRGBA32(Expand4(w >> 12), Expand4(w >> 8), Expand4(w >> 4), Expand4(w));
        return true;
    }
    case kTexFormatRGB24:
        out = ColorRGBA32(p[0], p[1], p[2], 255);
        return true;
    case kTexFormatBGR24:
        out = ColorRGBA32(p[2], p[1], p[0], 255);
        return true;
    case kTexFormatRGBA32:
        out = ColorRGBA32(p[0], p[1], p[2], p[3]);
        return true;
    case kTexFormatARGB32:
        // The format names of the 8-bit layouts follow byte order in memory, so alpha comes first
        // here.
        out = ColorRGBA32(p[1], p[2], p[3], p[0]);
        return true;
    case kTexFormatBGRA32:
        out = ColorRGBA32(p[2], p[1], p[0], p[3]);
        return true;
    case kTexFormatABGR32:
        out = ColorRGBA32(p[3], p[2], p[1], p[0]);
        return true;
    case kTexFormatRGB565:
    {
        // Red is in the top five bits, green in the middle six, blue in the low five: 0xF800 is
        // pure red.
        const uint32_t w = Load16(p);
        out = ColorRGBA32(Expand5(w >> 11), Expand6(w >> 5), Expand5(w), 255);
        return true;
    }
    case kTexFormatR16:
        // Keeps the high byte and drops the low one: 0x80FF reads as 128.
        out = ColorRGBA32(uint8_t(Load16(p) >> 8), 255, 255, 255);
        return true;
    case kTexFormatRG16:
        out = ColorRGBA32(p[0], p[1], 255, 255);
        return true;
    case kTexFormatR8:
        out = ColorRGBA32(p[0], 255, 255, 255);
        return true;
    case kTexFormatL8:
        out = ColorRGBA32(p[0], p[0], p[0], 255);
        return true;
    case kTexFormatARGB1555:
    {
        // The top bit is the whole alpha, so it can only be 0 or 255; the fields below it are five
        // bits each.
        const uint32_t w = Load16(p);
        out = ColorRGBA32(Expand5(w >> 10), Expand5(w >> 5), Expand5(w), (w & 0x8000) ? 255 : 0);
        return true;
    }
    case kTexFormatARGBFloat:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatRGBFloat:
    {
        // Read as floats first and then quantized, so values above 1 saturate at 255 and negative
        // ones become 0.
        ColorRGBAf c;
        ReadPixelToColor(p, format, c);
        out = ColorRGBA32(ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a));
        return true;
    }
    default:
        LogUnsupported("GetPixel", format);
        return false;
    }
}

// Keeps the precision of the format: packed fields are divided by their own maximum instead of
// being expanded to bytes first. A 5-bit 16 gives 16/31 = 0.516, where the byte path would give
// 132/255 = 0.518. Missing colours read as 1, and an unsupported format leaves out untouched.
bool ReadPixelToColor(const uint8_t* p, TextureFormat format, ColorRGBAf& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatRG16:
    case kTexFormatR8:
    case kTexFormatABGR32:
    case kTexFormatL8:
    {
        // These formats store plain bytes, so the detour through ColorRGBA32 loses nothing and
        // keeps the channel orders in one place.
        ColorRGBA32 c;
        ReadPixelToColor32(p, format, c);
        out = c.ToColorRGBAf();
        return true;
    }
    case kTexFormatBGRA4444:
    {
        const uint32_t w = Load16(p);
        out = ColorRGBAf(((w >> 8) & 0xF) / 15.0f, ((w >> 4) & 0xF) / 15.0f, (w & 0xF) / 15.0f,
                         ((w >> 12) & 0xF) / 15.0f);
        return true;
    }
    case kTexFormatRGBA4444:
    {
        const uint32_t w = Load16(p);
        out = ColorRGBAf(((w >> 12) & 0xF) / 15.0f, ((w >> 8) & 0xF) / 15.0f, ((w >> 4) & 0xF) / 15.0f,
                         (w & 0xF) / 15.0f);
        return true;
    }
    case kTexFormatARGBFloat:
        // Alpha is the first float in memory, hence the indices 1, 2, 3, 0.
        out = ColorRGBAf(LoadPixelFloat(p, 1), LoadPixelFloat(p, 2), LoadPixelFloat(p, 3), LoadPixelFloat(p, 0));
        return true;
    case kTexFormatRGB565:
    {
        const uint32_t w = Load16(p);
        out = ColorRGBAf(((w >> 11) & 0x1F) / 31.0f, ((w >> 5) & 0x3F) / 63.0f, (w & 0x1F) / 31.0f, 1.0f);
        return true;
    }
    case kTexFormatR16:
        out = ColorRGBAf(Load16(p) / 65535.0f, 1.0f, 1.0f, 1.0f);
        return true;
    case kTexFormatRHalf:
        out = ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f);
        return true;
    case kTexFormatRGHalf:
        out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f);
        return true;
    case kTexFormatRGBAHalf:
        out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
        return true;
    case kTexFormatRFloat:
        out = ColorRGBAf(LoadPixelFloat(p, 0), 1.0f, 1.0f, 1.0f);
        return true;
    case kTexFormatRGFloat:
        out = ColorRGBAf(LoadPixelFloat(p, 0), LoadPixelFloat(p, 1), 1.0f, 1.0f);
        return true;
    case kTexFormatRGBAFloat:
        out = ColorRGBAf(LoadPixelFloat(p, 0), LoadPixelFloat(p, 1), LoadPixelFloat(p, 2), LoadPixelFloat(p, 3));
        return true;
    case kTexFormatRGB9e5Float:
    {
        // Copied in host byte order, unlike the 16-bit formats; WriteColorToPixel stores the word
        // the same way, so the two must change together.
        uint32_t word;
        std::memcpy(&word, p, 4);
        float r, g, b;
        UnpackRGB9E5(word, r, g, b);
        out = ColorRGBAf(r, g, b, 1.0f);
        return true;
    }
    case kTexFormatRGBFloat:
        out = ColorRGBAf(LoadPixelFloat(p, 0), LoadPixelFloat(p, 1), LoadPixelFloat(p, 2), 1.0f);
        return true;
    case kTexFormatARGB1555:
    {
        const uint32_t w = Load16(p);
        out = ColorRGBAf(((w >> 10) & 0x1F) / 31.0f, ((w >> 5) & 0x1F) / 31.0f, (w & 0x1F) / 31.0f,
                         (w & 0x8000) ? 1.0f : 0.0f);
        return true;
    }
    default:
        LogUnsupported("GetPixel", format);
        return false;
    }
}

// Narrow fields take the top bits of each byte without rounding: 135 becomes 135 >> 3 = 16 in five
// bits. Channels the format lacks are dropped.
bool WriteColor32ToPixel(uint8_t* p, const ColorRGBA32& c, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = c.a;
        return true;
    case kTexFormatBGRA4444:
        // Alpha goes to bits 12-15, red to 8-11, green to 4-7 and blue to 0-3: bytes a = 0xF1, r =
        // 0x82, g = 0x43, b = 0xC4 give 0xF84C.
        Store16(p, ((c.a & 0xF0u) << 8) | ((uint32_t(c.r) >> 4) << 8) | (c.g & 0xF0u) | (uint32_t(c.b) >> 4));
        return true;
    case kTexFormatRGB24:
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        return true;
    case kTexFormatRGBA32:
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
        return true;
    case kTexFormatARGB32:
        p[0] = c.a;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
        return true;
    case kTexFormatBGR24:
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        return true;
    case kTexFormatBGRA32:
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = c.a;
        return true;
    case kTexFormatRG16:
        p[0] = c.r;
        p[1] = c.g;
        return true;
    case kTexFormatR8:
        p[0] = c.r;
        return true;
    case kTexFormatABGR32:
        p[0] = c.a;
        p[1] = c.b;
        p[2] = c.g;
        p[3] = c.r;
        return true;
    case kTexFormatRGB565:
        // Masking or shifting away the low bits first keeps each field from running into its
        // neighbour.
        Store16(p, ((c.r & 0xF8u) << 8) | ((uint32_t(c.g) >> 2) << 5) | (uint32_t(c.b) >> 3));
        return true;
    case kTexFormatR16:
        // The byte becomes the high half, which is the half ReadPixelToColor32 takes back, so a
        // byte survives the round trip.
        Store16(p, uint32_t(c.r) << 8);
        return true;
    case kTexFormatRGBA4444:
        Store16(p, ((c.r & 0xF0u) << 8) | ((uint32_t(c.g) >> 4) << 8) | (c.b & 0xF0u) | (uint32_t(c.a) >> 4));
        return true;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatRGBFloat:
        // WriteColorToPixel encodes these formats itself and does not call back here for them.
        // Moving one into its byte-format group would make the two call each other endlessly.
        return WriteColorToPixel(p, c.ToColorRGBAf(), format);
    case kTexFormatL8:
        // The weights sum to 1, so the result stays in byte range; the cast truncates.
        p[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        return true;
    case kTexFormatARGB1555:
        // Alpha is reduced to its top bit, shifted from bit 7 to bit 15, so 128 and above count as
        // opaque.
        Store16(p, ((uint32_t(c.r) >> 3) << 10) | ((c.a & 0x80u) << 8) | ((uint32_t(c.g) >> 3) << 5) |
                       (uint32_t(c.b) >> 3));
        return true;
    default:
        LogUnsupported("SetPixel", format);
        return false;
    }
}

// Integer formats clamp to 0..1 and round to nearest; the float and half formats are not limited
// to 0..1, so negative values and values above 1 are kept. RGB9e5 clamps to its own range in
// PackRGB9E5.
bool WriteColorToPixel(uint8_t* p, const ColorRGBAf& c, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = ChannelToByte(c.a);
        return true;
    case kTexFormatBGRA4444:
        Store16(p, (QuantizeChannel(c.a, 4) << 12) | (QuantizeChannel(c.r, 4) << 8) | (QuantizeChannel(c.g, 4) << 4) |
                       QuantizeChannel(c.b, 4));
        return true;
    case kTexFormatRGBA4444:
        Store16(p, (QuantizeChannel(c.r, 4) << 12) | (QuantizeChannel(c.g, 4) << 8) | (QuantizeChannel(c.b, 4) << 4) |
                       QuantizeChannel(c.a, 4));
        return true;
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatRG16:
    case kTexFormatR8:
    case kTexFormatABGR32:
        // Quantizes here, leaving WriteColor32ToPixel only the choice of channels and byte order.
        return WriteColor32ToPixel(
            p, ColorRGBA32(ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a)), format);
    case kTexFormatARGBFloat:
        StorePixelFloat(p, 0, c.a);
        StorePixelFloat(p, 1, c.r);
        StorePixelFloat(p, 2, c.g);
        StorePixelFloat(p, 3, c.b);
        return true;
    case kTexFormatRGB565:
        Store16(p, (QuantizeChannel(c.r, 5) << 11) | (QuantizeChannel(c.g, 6) << 5) | QuantizeChannel(c.b, 5));
        return true;
    case kTexFormatR16:
        // Uses the full 16 bits, so 0.5 is stored as 32768.
        Store16(p, QuantizeChannel(c.r, 16));
        return true;
    case kTexFormatRHalf:
        StoreHalf(p, 0, c.r);
        return true;
    case kTexFormatRGHalf:
        StoreHalf(p, 0, c.r);
        StoreHalf(p, 1, c.g);
        return true;
    case kTexFormatRGBAHalf:
        StoreHalf(p, 0, c.r);
        StoreHalf(p, 1, c.g);
        StoreHalf(p, 2, c.b);
        StoreHalf(p, 3, c.a);
        return true;
    case kTexFormatRFloat:
        StorePixelFloat(p, 0, c.r);
        return true;
    case kTexFormatRGFloat:
        StorePixelFloat(p, 0, c.r);
        StorePixelFloat(p, 1, c.g);
        return true;
    case kTexFormatRGBAFloat:
        StorePixelFloat(p, 0, c.r);
        StorePixelFloat(p, 1, c.g);
        StorePixelFloat(p, 2, c.b);
        StorePixelFloat(p, 3, c.a);
        return true;
    case kTexFormatRGBFloat:
        StorePixelFloat(p, 0, c.r);
        StorePixelFloat(p, 1, c.g);
        StorePixelFloat(p, 2, c.b);
        return true;
    case kTexFormatRGB9e5Float:
    {
        const uint32_t word = PackRGB9E5(c.r, c.g, c.b);
        std::memcpy(p, &word, 4);
        return true;
    }
    case kTexFormatL8:
        // Clamping and rounding happen once, on the sum, so a channel above 1 counts in full: (2,
        // 0, 0) gives 0.598, stored as 152.
        p[0] = ChannelToByte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        return true;
    case kTexFormatARGB1555:
        // One bit of alpha, set from 0.5 upwards; NaN compares false and clears it.
        Store16(p, (QuantizeChannel(c.r, 5) << 10) | (c.a >= 0.5f ? 0x8000u : 0u) | (QuantizeChannel(c.g, 5) << 5) |
                       QuantizeChannel(c.b, 5));
        return true;
    default:
        LogUnsupported("SetPixel", format);
        return false;
    }
}

// Brings any coordinate into 0..size - 1, either by holding it at the edge or by repeating the
// image. With size 4, -1 and 5 clamp to 0 and 3 but wrap to 3 and 1. An empty axis yields 0, so
// callers must check for it before using the result as an index.
int AddressPixel(int c, int size, bool clamp)
{
    if (size < 1)
        return 0;
    if (c >= 0 && c < size)
        return c;
    if (clamp)
        return std::min(std::max(c, 0), size - 1);
    // The C++ remainder of a negative number is not positive, so the coordinate is moved to zero
    // or above first. For c = -5 and size 4, -5 / 4 is -1, the shift is 2 * 4, and 3 % 4 = 3.
    if (c < 0)
    {
        // c += (1 - c / size) * size, in 64 bits so extreme coordinates cannot overflow.
        int64_t shifted = int64_t(c) + (1 - int64_t(c) / size) * int64_t(size);
        return int(shifted % size);
    }
    return c % size;
}

// The range tests depend on the order of the enumerators: one inserted inside a range joins the
// set silently. PVRTC is handled separately, as it can only be decoded whole.
bool IsDecodableByRegions(TextureFormat format)
{
    return format == kTexFormatETC_RGB4 || (format >= kTexFormatEAC_R && format <= kTexFormatASTC_12x12) ||
           (format >= kTexFormatETC_RGB4Crunched && format <= kTexFormatASTC_HDR_12x12);
}

namespace
{
    // Makes no bounds check, so x and y must have been through AddressPixel. Rows are taken as
    // tightly packed, and the arithmetic is in size_t so large images do not overflow an int.
    const uint8_t* PixelAt(const PixelImage& image, int x, int y)
    {
        const size_t bpp = GetBytesFromTextureFormat(image.format);
        return image.data + (size_t(y) * size_t(image.width) + size_t(x)) * bpp;
    }

    // Null data counts as unreadable, so a caller that has passed this check need not test the
    // pointer again.
    bool IsUncompressedReadable(const PixelImage& image)
    {
        return image.data != nullptr && CanReadPixelFormat(image.format);
    }

    // Relies on the PVRTC enumerators being consecutive.
    bool IsPVRTC(TextureFormat format)
    {
        return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
    }

    // The decoded pixels (8-bit RGBA, or float RGBA for HDR formats) of the blocks covering a
    // rectangle of a compressed image. They live for one call, so they come from the
    // thread's temporary allocator.
    struct DecodedRegion
    {
        dynamic_array<uint8_t> pixels{kMemTempAlloc};
        // x0 and y0 are the image coordinates of the first decoded pixel. width is the length of a
        // decoded row, which may be more than the rectangle asked for.
        int x0 = 0, y0 = 0, width = 0;
        TextureFormat format = kTexFormatRGBA32;

        // Takes image coordinates, not region ones, and does not check that they lie inside the
        // decoded area.
        const uint8_t* At(int x, int y) const
        {
            const size_t bpp = GetBytesFromTextureFormat(format);
            return pixels.data() + (size_t(y - y0) * size_t(width) + size_t(x - x0)) * bpp;
        }
    };

    // For values of zero or more: 5 with multiple 4 gives 8, and 8 stays 8. The sum is formed in
    // 64 bits so it cannot overflow.
    int RoundUpTo(int value, int multiple)
    {
        return int((int64_t(value) + multiple - 1) / multiple * multiple);
    }

    // Decodes the whole image (PVRTC, or a rectangle that is the whole image), else the block
    // rows and columns the rectangle touches. False when the format has no decoder; the
    // caller then reads nothing, since the buffer was never written.
    bool DecompressImageRegion(const PixelImage& image, int x, int y, int width, int height, DecodedRegion& out)
    {
        const int f = int(image.format);
        // PVRTC pixels blend data from neighbouring blocks, so a part of the image cannot be
        // decoded on its own.
        const bool whole =
            IsPVRTC(image.format) || (x == 0 && y == 0 && width == image.width && height == image.height);
        // The choice is recorded in the region, because the reader must later interpret the
        // decoded pixels and not the compressed ones.
        out.format = (f == 24 || (f >= 66 && f <= 71)) ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        // The block width is used for the rows as well, so this path holds only for square blocks.
        const int g = GetTextureFormatBlockWidth(image.format);
        // Widens the rectangle to block edges. With 4-pixel blocks, x = 5 and width = 6 start at 4
        // and end at RoundUpTo(11, 4) = 12, so 8 columns are decoded. At the right or bottom the
        // region may reach past the image, into the padding of its last blocks.
        out.x0 = whole ? 0 : x / g * g;
        out.y0 = whole ? 0 : y / g * g;
        out.width = whole ? image.width : RoundUpTo(x + width, g) - out.x0;
        const int regionHeight = whole ? image.height : RoundUpTo(y + height, g) - out.y0;
        uint64_t bytes = 0;
        if (image.data == nullptr || !TryCalculateImageSize(out.width, regionHeight, out.format, bytes))
            return false;
        out.pixels.resize_initialized(size_t(bytes), 0);
        if (whole)
            return DecompressImage(image.format, out.format, image.width, image.height, image.data, out.width,
                                   regionHeight, out.pixels.data());
        // Goes one block row at a time, because compressed rows are a whole image apart in the
        // source while the region's rows are only out.width long.
        for (int row = out.y0; row < out.y0 + regionHeight; row += g)
        {
            // Skips the block rows above, then the blocks to the left. For ETC_RGB4, with 8 bytes
            // per 4x4 block, in an image 16 wide, row 4 and x0 = 4 give 32 + 8 = 40 bytes. The max
            // covers an image narrower than one block, which still stores a full block per row.
            const uint8_t* source = image.data + CalculateImageSize(std::max(image.width, g), row, image.format) +
                                    CalculateImageSize(out.x0, g, image.format);
            uint8_t* destination = out.pixels.data() + CalculateImageSize(out.width, row - out.y0, out.format);
            if (!DecompressImage(image.format, out.format, out.width, g, source, out.width, g, destination))
                return false;
        }
        return true;
    }

    // The rectangle's samples in rows of `width`; false when its pixels can be neither read nor
    // decoded (nothing written).
    template <class Color, class Reader>
    bool ReadDecodedRectangle(const PixelImage& image, int x, int y, int width, int height, Color* out, Reader read)
    {
        DecodedRegion region;
        if (!DecompressImageRegion(image, x, y, width, height, region))
            return false;
        // Reads with region.format, since the pixels are no longer in the image's format. The
        // region is indexed by image coordinates, while out starts at the corner of the rectangle.
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                read(region.At(x + col, y + row), region.format, out[size_t(row) * size_t(width) + size_t(col)]);
        return true;
    }

    // Drops the result so that it fits the Reader parameter of the templates, which settle that
    // the format is readable before they call it.
    void ReadColor(const uint8_t* p, TextureFormat format, ColorRGBAf& c)
    {
        ReadPixelToColor(p, format, c);
    }
    void ReadColor32(const uint8_t* p, TextureFormat format, ColorRGBA32& c)
    {
        ReadPixelToColor32(p, format, c);
    }
} // namespace

// Accepts any coordinates and returns false, with out untouched, for an empty image, null data or
// a format it cannot read. For a compressed image each call decodes the covering block again, so
// reading many pixels is much cheaper through the rectangle functions.
bool ReadImagePixel(const PixelImage& image, bool clampU, bool clampV, int x, int y, ColorRGBAf& out)
{
    if (image.width < 1 || image.height < 1)
        return false;
    x = AddressPixel(x, image.width, clampU);
    y = AddressPixel(y, image.height, clampV);
    // Null data on this path is caught in DecompressImageRegion. PVRTC is not in this set and
    // fails the next test, so it cannot be read pixel by pixel.
    if (IsDecodableByRegions(image.format))
        return ReadDecodedRectangle(image, x, y, 1, 1, &out, &ReadColor);
    if (!IsUncompressedReadable(image))
        return false;
    ReadPixelToColor(PixelAt(image, x, y), image.format, out);
    return true;
}

namespace
{
    // Turns a failed read of any kind, an empty image or null data included, into a logged error
    // and opaque white.
    ColorRGBAf ReadOrWhite(bool read, const ColorRGBAf& out, TextureFormat format)
    {
        if (read)
            return out;
        LogUnsupported("GetPixel", format);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
} // namespace

ColorRGBAf GetImagePixel(const PixelImage& image, bool clampU, bool clampV, int x, int y)
{
    ColorRGBAf out(1.0f, 1.0f, 1.0f, 1.0f);
    const bool read = ReadImagePixel(image, clampU, clampV, x, y, out);
    return ReadOrWhite(read, out, image.format);
}

// u and v run from 0 to 1 across the image, with no half-pixel offset: a whole-number position
// hits one pixel exactly. With width 4, u = 0.375 gives 1.5, so pixels 1 and 2 are mixed equally.
// On failure out is left untouched.
bool ReadImagePixelBilinear(const PixelImage& image, bool clampU, bool clampV, float u, float v, ColorRGBAf& out)
{
    if (image.width < 1 || image.height < 1 || (!IsUncompressedReadable(image) && !IsDecodableByRegions(image.format)))
        return false;
    const float fx = u * float(image.width);
    const float fy = v * float(image.height);
    const float floorX = std::floor(fx);
    const float floorY = std::floor(fy);
    const float tx = fx - floorX;
    const float ty = fy - floorY;
    // Coordinates beyond the int range (or NaN) address as 0.
    auto toInt = [](float f) { return (f >= -2147483520.0f && f <= 2147483520.0f) ? int(f) : 0; };
    // 2147483520 is the largest float below 2^31, so the cast is defined, and adding 1 for the
    // neighbour still fits in an int.
    const int x0 = toInt(floorX);
    const int y0 = toInt(floorY);
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf c[4] = {white, white, white, white};
    // Holds only when all four samples lie inside the image. At an edge the neighbour may wrap to
    // the opposite side, so each sample is then addressed on its own.
    if (IsDecodableByRegions(image.format) && x0 >= 0 && y0 >= 0 && x0 + 1 < image.width && y0 + 1 < image.height)
    {
        // The four samples share one decode.
        if (!ReadDecodedRectangle(image, x0, y0, 2, 2, c, &ReadColor))
            return false;
    }
    else
    {
        // Bit 0 of i steps in x and bit 1 in y, the same order in which the 2x2 rectangle read
        // fills c.
        for (int i = 0; i < 4; ++i)
            if (!ReadImagePixel(image, clampU, clampV, x0 + (i & 1), y0 + (i >> 1), c[i]))
                return false;
    }
    // Blends along x in both rows, then along y. The four weights sum to 1: tx = 0.25 and ty = 0.5
    // give 0.375, 0.125, 0.375, 0.125.
    for (int k = 0; k < 4; ++k)
        out[k] = (c[0][k] * (1.0f - tx) + c[1][k] * tx) * (1.0f - ty) + (c[2][k] * (1.0f - tx) + c[3][k] * tx) * ty;
    return true;
}

ColorRGBAf GetImagePixelBilinear(const PixelImage& image, bool clampU, bool clampV, float u, float v)
{
    ColorRGBAf out(1.0f, 1.0f, 1.0f, 1.0f);
    const bool read = ReadImagePixelBilinear(image, clampU, clampV, u, v, out);
    return ReadOrWhite(read, out, image.format);
}

// A coordinate outside the image is not ignored: it wraps or clamps, and the pixel it lands on is
// overwritten. Null data returns silently, while an unsupported format is logged by
// WriteColorToPixel.
void SetImagePixel(ImageReference& image, int x, int y, bool clampU, bool clampV, const ColorRGBAf& color)
{
    if (image.GetImageData() == nullptr)
        return;
    x = AddressPixel(x, image.GetWidth(), clampU);
    y = AddressPixel(y, image.GetHeight(), clampV);
    uint8_t* p = image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(image.GetFormat());
    WriteColorToPixel(p, color, image.GetFormat());
}

namespace
{
    // The rectangle may touch the far edges, so x + width == imageWidth passes. Failure is logged
    // here, so callers only return.
    bool CheckRectangle(int imageWidth, int imageHeight, int x, int y, int width, int height)
    {
        if (width < 1 || height < 1)
        {
            ErrorString("Width and height must be positive");
            return false;
        }
        char message[256] = {};
        bool outside = false;
        // One message per violated bound; the last one is logged.
        if (x < 0)
        {
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
            outside = true;
        }
        if (y < 0)
        {
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
            outside = true;
        }
        // Summed in 64 bits; in int, a huge x plus width could wrap to a negative number and pass
        // the test.
        if (int64_t(x) + width > imageWidth)
        {
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, width,
                          imageWidth);
            outside = true;
        }
        if (int64_t(y) + height > imageHeight)
        {
            std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, height,
                          imageHeight);
            outside = true;
        }
        if (outside)
            ErrorString(message);
        return !outside;
    }

    // The rectangle routines convert only these uncompressed formats; the single-pixel routines
    // read and write more (13 and 62 are read pixel by pixel but not in bulk, and written in
    // bulk; 14 is read in bulk but never written so).
    bool IsBulkReadFormat(TextureFormat format)
    {
        switch (format)
        {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatR16:
        case kTexFormatBGRA32:
        case kTexFormatRHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatR8:
            return true;
        default:
            return false;
        }
    }

    // Each format listed needs a case in WriteColorToPixel, because SetImagePixels ignores the
    // result of the single-pixel write.
    bool IsBulkWriteFormat(TextureFormat format)
    {
        switch (format)
        {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatR16:
        case kTexFormatRGBA4444:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatRG16:
        case kTexFormatR8:
            return true;
        default:
            return false;
        }
    }

    // Checks bounds first, then picks the decoder or the raw rows. out must have room for width *
    // height colours, is filled row by row without gaps, and stays untouched on failure.
    template <class Color, class Reader>
    bool ReadRectangle(const PixelImage& image, int x, int y, int width, int height, Color* out, Reader read)
    {
        if (!CheckRectangle(image.width, image.height, x, y, width, height))
            return false;
        const bool wholeImage = x == 0 && y == 0 && width == image.width && height == image.height;
        // A PVRTC image is accepted only when read whole; a partial rectangle of one goes on to
        // the refusal below.
        if (IsDecodableByRegions(image.format) || (IsPVRTC(image.format) && wholeImage))
        {
            if (ReadDecodedRectangle(image, x, y, width, height, out, read))
                return true;
            LogUnsupported("GetPixel", image.format);
            return false;
        }
        if (image.data == nullptr || !IsBulkReadFormat(image.format))
        {
            if (IsAnyCompressedTextureFormat(image.format))
                ErrorString("Cannot access pixel data of compressed texture formats which cannot be partially "
                            "decompressed (such as Crunch).");
            else
                LogUnsupported("GetPixel", image.format);
            return false;
        }
        const size_t bpp = GetBytesFromTextureFormat(image.format);
        const size_t rowBytes = bpp * size_t(image.width);
        // Image rows are a full image width apart and output rows only the rectangle's width, so
        // both start pointers are worked out anew for each row.
        for (int row = 0; row < height; ++row)
        {
            const uint8_t* p = image.data + size_t(y + row) * rowBytes + size_t(x) * bpp;
            Color* dst = out + size_t(row) * size_t(width);
            for (int col = 0; col < width; ++col, p += bpp)
                read(p, image.format, dst[col]);
        }
        return true;
    }
} // namespace

bool GetImagePixels(const PixelImage& image, int x, int y, int width, int height, ColorRGBAf* out)
{
    return ReadRectangle(image, x, y, width, height, out, &ReadColor);
}

// RGBA32 rows are copied straight across, which relies on ColorRGBA32 being four bytes in the
// order r, g, b, a. The other formats are converted pixel by pixel.
bool GetImagePixels32(const PixelImage& image, int x, int y, int width, int height, ColorRGBA32* out)
{
    const TextureFormat format = image.format;
    // CheckRectangle comes last in the condition so that it runs, and logs, only when this
    // shortcut applies.
    if (format == kTexFormatRGBA32 && image.data != nullptr &&
        CheckRectangle(image.width, image.height, x, y, width, height))
    {
        const size_t rowBytes = size_t(image.width) * 4;
        for (int row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * size_t(width), image.data + size_t(y + row) * rowBytes + size_t(x) * 4,
                        size_t(width) * 4);
        return true;
    }
    // Reached only when CheckRectangle has just failed and logged; going on to ReadRectangle would
    // report the same error twice. RGBA32 with null data does go on, and is refused there.
    if (format == kTexFormatRGBA32 && image.data != nullptr)
        return false;
    return ReadRectangle(image, x, y, width, height, out, &ReadColor32);
}

// length counts colours, not bytes, and colors holds the rectangle's rows without gaps. Every
// check comes before the first write, so a false return leaves the image as it was.
bool SetImagePixels(uint8_t* data, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                    int height, size_t length, const ColorRGBAf* colors)
{
    if (IsAnyCompressedTextureFormat(format))
    {
        LogUnsupported("SetPixel", format);
        return false;
    }
    if (width < 1 || height < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Must follow the test for positive sizes: a negative width cast to size_t would become a huge
    // number.
    if (length < size_t(width) * size_t(height))
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    // Unlike SetImagePixel, nothing wraps or clamps here; the sums are 64-bit so they cannot
    // overflow past the test.
    if (x < 0 || y < 0 || int64_t(x) + width > imageWidth || int64_t(y) + height > imageHeight)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (data == nullptr || !IsBulkWriteFormat(format))
    {
        LogUnsupported("SetPixel", format);
        return false;
    }
    const size_t bpp = GetBytesFromTextureFormat(format);
    const size_t rowBytes = bpp * size_t(imageWidth);
    for (int row = 0; row < height; ++row)
    {
        // Only pixels inside the rectangle are touched. A 2x2 block at (1, 1) in a 4-pixel-wide
        // RGBA32 image starts its rows at bytes 16 + 4 = 20 and 32 + 4 = 36.
        uint8_t* p = data + size_t(y + row) * rowBytes + size_t(x) * bpp;
        const ColorRGBAf* src = colors + size_t(row) * size_t(width);
        for (int col = 0; col < width; ++col, p += bpp)
            WriteColorToPixel(p, src[col], format);
    }
    return true;
}
