/*
 * Decodes a PVRTC image pixel by pixel. MakeLayout checks the request and sizes the block grid,
 * and the later steps read that Layout. For each pixel, DecodePVRTCImage fetches four blocks,
 * unpacks their two colours and interpolates each set to 8 bits, giving one colour A and one
 * colour B. The modulation of the block that contains the pixel then gives the weight that blends
 * the two. Nothing is kept between pixels, so blocks are unpacked again each time they are needed.
 */
#include "Runtime/GfxDevice/Formats/PVRTCDecoder.h"

namespace
{
    struct Layout
    {
        int blockWidth; // 4 (4 bpp) or 8 (2 bpp)
        int blocksX, blocksY;
        int width, height;
    };

    // Opaque and translucent blocks store different widths; both are brought to these common ones
    // so that neighbouring blocks of either kind can be interpolated together.
    struct Color
    {
        int r, g, b, a; // 5-bit colour channels, 4-bit alpha
    };

    // The mask clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero would pass the
    // mask, hence the test for v > 0.
    bool IsPowerOfTwo(int v)
    {
        return v > 0 && (v & (v - 1)) == 0;
    }

    // Leaves out untouched on failure.
    bool MakeLayout(TextureFormat format, int width, int height, Layout& out)
    {
        if (!IsPVRTCDecoderSource(format) || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            return false;
        out.blockWidth = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2 ? 8 : 4;
        // At least two blocks each way, so a 4 x 4 image at 4 bpp still occupies 2 x 2 blocks.
        // Both counts stay powers of two, which TwiddledIndex relies on to give each block its own
        // index.
        out.blocksX = width / out.blockWidth < 2 ? 2 : width / out.blockWidth;
        out.blocksY = height / 4 < 2 ? 2 : height / 4;
        out.width = width;
        out.height = height;
        return true;
    }

    // Morton order: the row's bits in the even positions, the column's in the odd ones, as far
    // as the smaller dimension reaches; the larger dimension's remaining bits above.
    uint32_t TwiddledIndex(const Layout& layout, int row, int column)
    {
        // Row and column must already lie inside the grid; BlockAt wraps them first. In a grid 4
        // across and 2 down, row 1, column 2 interleaves one bit of each to 1, then adds the
        // column's remaining bit as 1 << 2, giving block 5.
        const int smaller = layout.blocksX < layout.blocksY ? layout.blocksX : layout.blocksY;
        uint32_t index = 0;
        int bits = 0;
        for (; (1 << bits) < smaller; ++bits)
        {
            index |= uint32_t((row >> bits) & 1) << (2 * bits);
            index |= uint32_t((column >> bits) & 1) << (2 * bits + 1);
        }
        const int rest = layout.blocksX > layout.blocksY ? column >> bits : row >> bits;
        return index | (uint32_t(rest) << (2 * bits));
    }

    // Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
    uint32_t ReadLE32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // Accepts positions outside the grid, such as the row0 + 1 of the last row. The second modulo
    // handles negatives: with 4 columns, -1 % 4 is -1, and adding 4 gives column 3.
    const uint8_t* BlockAt(const Layout& layout, const uint8_t* src, int row, int column)
    {
        row = (row % layout.blocksY + layout.blocksY) % layout.blocksY;
        column = (column % layout.blocksX + layout.blocksX) % layout.blocksX;
        return src + size_t(TwiddledIndex(layout, row, column)) * 8;
    }

    // Repeats the top bit at the bottom so that the range's ends are kept: 0 stays 0, 8 becomes 17
    // and 15 becomes 31.
    int Widen4To5(int v)
    {
        return (v << 1) | (v >> 3);
    }

    // Bit 15 marks an opaque colour. Colour A has one blue bit fewer than colour B because its bit
    // 0 holds the block's mode.
    Color UnpackColor(uint32_t half, bool colorB)
    {
        Color c;
        if (half & 0x8000)
        {
            c.r = int(half >> 10) & 31;
            c.g = int(half >> 5) & 31;
            c.b = colorB ? int(half) & 31 : Widen4To5(int(half >> 1) & 15);
            c.a = 15;
        }
        else
        {
            // Three alpha bits doubled reach at most 14, so a translucent half never becomes fully
            // opaque.
            c.a = (int(half >> 12) & 7) << 1;
            c.r = Widen4To5(int(half >> 8) & 15);
            c.g = Widen4To5(int(half >> 4) & 15);
            if (colorB)
                c.b = Widen4To5(int(half) & 15);
            else
            {
                const int b3 = int(half >> 1) & 7;
                c.b = (b3 << 2) | (b3 >> 1);
            }
        }
        return c;
    }

    // A block's modulation: the raw 2-bit value of each pixel (2 bpp mode 0 stores 0 or 3)
    // and its mode: 0 direct, 1 punch-through (4 bpp) or interpolated from four neighbours,
    // 2 from the left and right ones, 3 from the upper and lower ones (2 bpp).
    struct Modulation
    {
        uint8_t values[4][8];
        int mode;
    };

    void UnpackModulation(const uint8_t* block, int blockWidth, Modulation& out)
    {
        uint32_t bits = ReadLE32(block);
        const uint32_t colorWord = ReadLE32(block + 4);
        out.mode = int(colorWord & 1);
        if (blockWidth == 4)
        {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    out.values[y][x] = uint8_t((bits >> (2 * (y * 4 + x))) & 3);
            return;
        }
        if (out.mode == 0)
        {
            // One bit per pixel, stretched to 0 or 3 so that kDirectWeights turns it into weight 0
            // or 8.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                    out.values[y][x] = (bits >> (y * 8 + x)) & 1 ? 3 : 0;
            return;
        }
        // The first stored value's low bit says which interpolation the block uses; the value
        // at the centre then borrows its neighbour's bit to stay two bits wide.
        if (bits & 1)
        {
            // Bit 20 must be read here, before the next line overwrites it with bit 21. These two
            // bits hold the value of pixel (4, 2).
            out.mode = bits & (1u << 20) ? 3 : 2;
            bits = bits & (1u << 21) ? bits | (1u << 20) : bits & ~(1u << 20);
        }
        // Bit 0 served as the flag above, so the first value copies its high bit and can only be 0
        // or 3.
        bits = bits & 2 ? bits | 1 : bits & ~1u;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
            {
                out.values[y][x] = 0;
                // Values are stored in a checkerboard, 16 for 32 pixels. The others are set to 0,
                // and Weight takes theirs from neighbours instead.
                if (((x ^ y) & 1) == 0)
                {
                    out.values[y][x] = uint8_t(bits & 3);
                    bits >>= 2;
                }
            }
    }

    // Colour B's share in eighths, indexed by the stored value.
    constexpr int kDirectWeights[4] = {0, 3, 5, 8};
    constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};

    // The stored value of any pixel of the grid, wrapping at its edges.
    int RawValue(const Layout& layout, const uint8_t* src, int x, int y)
    {
        const int gridWidth = layout.blocksX * layout.blockWidth;
        const int gridHeight = layout.blocksY * 4;
        x = (x % gridWidth + gridWidth) % gridWidth;
        y = (y % gridHeight + gridHeight) % gridHeight;
        Modulation m;
        UnpackModulation(BlockAt(layout, src, y / 4, x / layout.blockWidth), layout.blockWidth, m);
        return m.values[y % 4][x % layout.blockWidth];
    }

    // The pixel's weight (0 to 8) and whether punch-through makes it transparent.
    int Weight(const Layout& layout, const uint8_t* src, const Modulation& own, int x, int y, bool& transparent)
    {
        transparent = false;
        const int lx = x % layout.blockWidth, ly = y % 4;
        const int value = own.values[ly][lx];
        if (layout.blockWidth == 4)
        {
            if (own.mode == 0)
                return kDirectWeights[value];
            transparent = value == 2;
            return kPunchThroughWeights[value];
        }
        // Block sides are even, so the checkerboard continues across block borders: each direct
        // neighbour of a pixel without a value has one.
        if (own.mode == 0 || ((lx ^ ly) & 1) == 0)
            return kDirectWeights[value];
        const auto at = [&](int dx, int dy) { return kDirectWeights[RawValue(layout, src, x + dx, y + dy)]; };
        if (own.mode == 1)
            return (at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0) + 2) / 4;
        if (own.mode == 2)
            return (at(-1, 0) + at(1, 0) + 1) / 2;
        return (at(0, -1) + at(0, 1) + 1) / 2;
    }

    // One channel interpolated between the four surrounding blocks' colours, widened to 8 bits.
    int Interpolate(int p, int q, int r, int s, int a, int b, bool fourBpp, bool alpha)
    {
        // p and q are the upper pair, r and s the lower; a runs from 0 to k - 1, b from 0 to 3.
        // The sum is therefore scaled by 4k, 16 or 32, which the shifts below partly remove.
        const int k = fourBpp ? 4 : 8;
        const int top = p * k + a * (q - p);
        const int bottom = r * k + a * (s - r);
        int v = (bottom - top) * b + top * 4;
        if (fourBpp)
            v = alpha ? v : v >> 1;
        else
            v = alpha ? v >> 1 : v >> 2;
        // Repeats the top bits to fill 8 bits. At 4 bpp, halfway between green 0 and 31 the sum is
        // 248, shifted to 124, and 124 + 3 gives 127.
        return alpha ? v + (v >> 4) : v + (v >> 5);
    }
} // namespace

bool IsPVRTCDecoderSource(TextureFormat format)
{
    return format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2 || format == kTexFormatPVRTC_RGB4 ||
           format == kTexFormatPVRTC_RGBA4;
}

// A valid layout has at least four blocks, so 0 can only mean refusal.
size_t PVRTCImageByteSize(TextureFormat format, int width, int height)
{
    Layout layout;
    if (!MakeLayout(format, width, height, layout))
        return 0;
    return size_t(layout.blocksX) * size_t(layout.blocksY) * 8;
}

bool DecodePVRTCImage(TextureFormat format, const uint8_t* src, int width, int height, int dstWidth, uint8_t* dst)
{
    Layout layout;
    // A destination row shorter than the image is refused too, also before the first write.
    if (!MakeLayout(format, width, height, layout) || dstWidth < width)
        return false;
    const bool fourBpp = layout.blockWidth == 4;
    const int half = layout.blockWidth / 2;
    for (int y = 0; y < height; ++y)
    {
        // Interpolation runs between block centres, two rows down. The mask wraps the top rows to
        // the last block row: with 8 rows, y = 0 gives (-2 & 7) / 4 = 1.
        const int row0 = ((y - 2) & (height - 1)) / 4;
        // Distance below the upper centre: y = 2 gives 0, y = 5 gives 3, and y = 6 starts again at
        // 0 in the next block row.
        const int b = ((y % 4) + 2) % 4;
        for (int x = 0; x < width; ++x)
        {
            const int column0 = ((x - half) & (width - 1)) / layout.blockWidth;
            const int a = ((x % layout.blockWidth) + half) % layout.blockWidth;
            const uint8_t* blocks[4] = {BlockAt(layout, src, row0, column0), BlockAt(layout, src, row0, column0 + 1),
                                        BlockAt(layout, src, row0 + 1, column0),
                                        BlockAt(layout, src, row0 + 1, column0 + 1)};
            Color colorA[4], colorB[4];
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t word = ReadLE32(blocks[i] + 4);
                colorA[i] = UnpackColor(word & 0xFFFF, false);
                colorB[i] = UnpackColor(word >> 16, true);
            }
            const auto channel = [&](const Color* c, int Color::*field, bool alpha)
            { return Interpolate(c[0].*field, c[1].*field, c[2].*field, c[3].*field, a, b, fourBpp, alpha); };
            const int ca[4] = {channel(colorA, &Color::r, false), channel(colorA, &Color::g, false),
                               channel(colorA, &Color::b, false), channel(colorA, &Color::a, true)};
            const int cb[4] = {channel(colorB, &Color::r, false), channel(colorB, &Color::g, false),
                               channel(colorB, &Color::b, false), channel(colorB, &Color::a, true)};
            Modulation own;
            UnpackModulation(BlockAt(layout, src, y / 4, x / layout.blockWidth), layout.blockWidth, own);
            bool transparent = false;
            const int w = Weight(layout, src, own, x, y, transparent);
            uint8_t* out = dst + (size_t(y) * size_t(dstWidth) + size_t(x)) * 4;
            // Weight 0 returns colour A exactly and weight 8 colour B; 0 and 255 at weight 3 give
            // 765 >> 3 = 95.
            for (int i = 0; i < 4; ++i)
                out[i] = uint8_t(((cb[i] - ca[i]) * w + ca[i] * 8) >> 3);
            // Must follow the loop, which writes the blended alpha.
            if (transparent)
                out[3] = 0;
        }
    }
    return true;
}
