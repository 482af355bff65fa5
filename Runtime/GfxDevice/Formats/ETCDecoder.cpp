/*
 * Decodes ETC1, ETC2 and unsigned EAC blocks into 4 x 4 RGBA bytes and stores them in a
 * destination format paired with the source. DecodeETCImage finds the pair in kPairs, then runs
 * its decode function on each block and its write function on the pixels that fall inside the
 * destination. Block functions work on a 64-bit word from ReadWord, whose top bit is the top bit
 * of the first byte. A colour word is either in individual mode or goes through DifferentialMode,
 * which selects differential, T, H or planar. The tables are constant and nothing is kept between
 * calls.
 */
#include "Runtime/GfxDevice/Formats/ETCDecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Row by a half's 3-bit codeword, column by the pixel index: the low index bit selects the
    // larger step and the high bit the negative sign. Row 0, index 3 gives -8.
    const int kIntensityModifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                                           {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                                           {33, 106, -33, -106}, {47, 183, -47, -183}};

    // Indexed by three bits, which the T and H modes assemble differently.
    const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

    // Row by the block's 4-bit table number, column by the 3-bit pixel index. Columns 0 to 3 are
    // negative, 4 to 7 zero or positive.
    const int kEACModifiers[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};

    // Bit 0 is the lowest bit of the word. The mask is built in 32 bits, so count must stay below
    // 32; the widest field read here is 8.
    uint32_t Bits(uint64_t word, int low, int count)
    {
        return uint32_t(word >> low) & ((1u << count) - 1u);
    }

    // Base plus modifier may leave the byte range on either side: 5 - 8 becomes 0 and 250 + 17
    // becomes 255.
    uint8_t ClampByte(int v)
    {
        return uint8_t(std::clamp(v, 0, 255));
    }

    // Pixels are stored row by row although the index bits run column by column. Clamping happens
    // here, so callers pass unclamped sums.
    void SetPixel(ETCBlockPixels& out, int x, int y, int r, int g, int b, int a)
    {
        uint8_t* p = out.rgba[y * 4 + x];
        p[0] = ClampByte(r);
        p[1] = ClampByte(g);
        p[2] = ClampByte(b);
        p[3] = ClampByte(a);
    }

    // The 2-bit index of pixel (x, y): low bit at bit 4x + y, high bit 16 above it.
    int PixelIndex(uint64_t word, int x, int y)
    {
        // Column by column: x = 1, y = 2 gives k = 6, so the low bit is bit 6 and the high bit is
        // bit 22.
        const int k = 4 * x + y;
        return int(Bits(word, k + 16, 1) << 1 | Bits(word, k, 1));
    }

    // Plain ints, because paint colours may lie below 0 or above 255 until SetPixel clamps them.
    struct RGB
    {
        int r, g, b;
    };

    // Repeats the nibble so that 0 to 15 spans 0 to 255: 0xA becomes 0xAA.
    int Extend4(uint32_t v)
    {
        return int(v * 17);
    }
    // Fills the low bits with the top ones, so 31 becomes 255 rather than 248, and 16 becomes 132.
    int Extend5(uint32_t v)
    {
        return int(v << 3 | v >> 2);
    }
    // The same replication from 6 bits: 32 becomes 130 and 63 becomes 255.
    int Extend6(uint32_t v)
    {
        return int(v << 2 | v >> 4);
    }
    // The same replication from 7 bits: 64 becomes 129 and 127 becomes 255.
    int Extend7(uint32_t v)
    {
        return int(v << 1 | v >> 6);
    }

    // Two's complement in three bits, -4 to 3: 7 becomes -1 and 4 becomes -4.
    int SignExtend3(uint32_t v)
    {
        return (v & 4u) ? int(v) - 8 : int(v);
    }

    // Which of the four modes the differential layout of `word` selects.
    enum class ColorMode
    {
        kDifferential,
        kT,
        kH,
        kPlanar,
    };

    // A base plus its delta outside 0 to 31 cannot be a colour, and that is what signals the other
    // modes: red 31 with delta +1 gives 32 and selects T. The tests must stay in the order red,
    // green, blue, because in a T block the green and blue fields hold other data and may be out
    // of range too.
    ColorMode DifferentialMode(uint64_t word)
    {
        const int r = int(Bits(word, 59, 5)) + SignExtend3(Bits(word, 56, 3));
        const int g = int(Bits(word, 51, 5)) + SignExtend3(Bits(word, 48, 3));
        const int b = int(Bits(word, 43, 5)) + SignExtend3(Bits(word, 40, 3));
        if (r < 0 || r > 31)
            return ColorMode::kT;
        if (g < 0 || g > 31)
            return ColorMode::kH;
        if (b < 0 || b > 31)
            return ColorMode::kPlanar;
        return ColorMode::kDifferential;
    }

    // Paint colours of the T and H modes.
    void TPaintColors(uint64_t word, RGB paint[4])
    {
        // Red is split around bit 58, which is not part of the colour: it is the sign bit of the
        // red delta that the mode check reads.
        const RGB c0 = {Extend4(Bits(word, 59, 2) << 2 | Bits(word, 56, 2)), Extend4(Bits(word, 52, 4)),
                        Extend4(Bits(word, 48, 4))};
        const RGB c1 = {Extend4(Bits(word, 44, 4)), Extend4(Bits(word, 40, 4)), Extend4(Bits(word, 36, 4))};
        // Skips bit 33, which is the differential or opaque flag and not part of the distance.
        // Bits 34 to 35 holding 2 with bit 32 set give index 5, a distance of 32.
        const int d = kDistances[Bits(word, 34, 2) << 1 | Bits(word, 32, 1)];
        paint[0] = c0;
        paint[1] = {c1.r + d, c1.g + d, c1.b + d};
        paint[2] = c1;
        paint[3] = {c1.r - d, c1.g - d, c1.b - d};
    }

    void HPaintColors(uint64_t word, RGB paint[4])
    {
        // Green and blue are pieced together around bits that are left out here but that the mode
        // check does read.
        const RGB c0 = {Extend4(Bits(word, 59, 4)), Extend4(Bits(word, 56, 3) << 1 | Bits(word, 52, 1)),
                        Extend4(Bits(word, 51, 1) << 3 | Bits(word, 47, 3))};
        const RGB c1 = {Extend4(Bits(word, 43, 4)), Extend4(Bits(word, 39, 4)), Extend4(Bits(word, 35, 4))};
        const int v0 = c0.r << 16 | c0.g << 8 | c0.b, v1 = c1.r << 16 | c1.g << 8 | c1.b;
        // The lowest index bit is not stored; it comes from the order of the two colours. With bit
        // 34 set, bit 32 clear and v0 >= v1 the index is 5, distance 32; with v0 < v1 it is 4,
        // distance 23.
        const int d = kDistances[Bits(word, 34, 1) << 2 | Bits(word, 32, 1) << 1 | (v0 >= v1 ? 1u : 0u)];
        paint[0] = {c0.r + d, c0.g + d, c0.b + d};
        paint[1] = {c0.r - d, c0.g - d, c0.b - d};
        paint[2] = {c1.r + d, c1.g + d, c1.b + d};
        paint[3] = {c1.r - d, c1.g - d, c1.b - d};
    }

    // T or H: the pixel's index picks a paint colour; with `punchThrough`, index 2 is
    // transparent black.
    void DecodePaintBlock(uint64_t word, const RGB paint[4], bool punchThrough, ETCBlockPixels& out)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int index = PixelIndex(word, x, y);
                if (punchThrough && index == 2)
                    SetPixel(out, x, y, 0, 0, 0, 0);
                else
                    SetPixel(out, x, y, paint[index].r, paint[index].g, paint[index].b, 255);
            }
    }

    // Interpolates between the colour at the origin and those lying four pixels to the right (h)
    // and four down (v). Adding 2 before the shift rounds: o = 0 and h = 255 give (3 * 255 + 2) >>
    // 2 = 191 at x = 3, y = 0. Steep gradients can leave 0 to 255 and rely on the clamp in
    // SetPixel. Planar pixels are opaque even in a punch-through block.
    void DecodePlanarBlock(uint64_t word, ETCBlockPixels& out)
    {
        const RGB o = {Extend6(Bits(word, 57, 6)), Extend7(Bits(word, 56, 1) << 6 | Bits(word, 49, 6)),
                       Extend6(Bits(word, 48, 1) << 5 | Bits(word, 43, 2) << 3 | Bits(word, 39, 3))};
        const RGB h = {Extend6(Bits(word, 34, 5) << 1 | Bits(word, 32, 1)), Extend7(Bits(word, 25, 7)),
                       Extend6(Bits(word, 19, 6))};
        const RGB v = {Extend6(Bits(word, 13, 6)), Extend7(Bits(word, 6, 7)), Extend6(Bits(word, 0, 6))};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                SetPixel(out, x, y, (x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2,
                         (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                         (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2, 255);
    }

    // Individual and differential blocks: two base colours, each half of the block with its
    // own modifier codeword. `punchThrough` applies the transparent rules of a clear opaque bit.
    void DecodeSubBlocks(uint64_t word, const RGB base[2], bool punchThrough, ETCBlockPixels& out)
    {
        // Clear splits the block into left and right halves, set into top and bottom ones.
        const bool flip = Bits(word, 32, 1) != 0;
        const uint32_t codeword[2] = {Bits(word, 37, 3), Bits(word, 34, 3)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int half = (flip ? y : x) < 2 ? 0 : 1;
                const int index = PixelIndex(word, x, y);
                if (punchThrough && index == 2)
                {
                    SetPixel(out, x, y, 0, 0, 0, 0);
                    continue;
                }
                // Index 2 has already left the loop, so this zeroes the modifier for index 0 only;
                // indices 1 and 3 keep the large steps of the table.
                const int m = (punchThrough && (index & 1) == 0) ? 0 : kIntensityModifiers[codeword[half]][index];
                SetPixel(out, x, y, base[half].r + m, base[half].g + m, base[half].b + m, 255);
            }
    }

    // The delta is added to the 5-bit value before widening: red 16 with delta -1 gives bases of
    // 132 and 123. Call it only once DifferentialMode has returned kDifferential, or a sum may be
    // negative or above 31.
    void DifferentialBases(uint64_t word, RGB base[2])
    {
        const uint32_t r = Bits(word, 59, 5), g = Bits(word, 51, 5), b = Bits(word, 43, 5);
        base[0] = {Extend5(r), Extend5(g), Extend5(b)};
        // The mode check has already kept each sum inside 0 to 31.
        base[1] = {Extend5(uint32_t(int(r) + SignExtend3(Bits(word, 56, 3)))),
                   Extend5(uint32_t(int(g) + SignExtend3(Bits(word, 48, 3)))),
                   Extend5(uint32_t(int(b) + SignExtend3(Bits(word, 40, 3))))};
    }

    // Everything but the individual mode, shared by colour and punch-through blocks.
    void DecodeDifferentialLayout(uint64_t word, bool punchThrough, ETCBlockPixels& out)
    {
        RGB paint[4];
        switch (DifferentialMode(word))
        {
        case ColorMode::kT:
            TPaintColors(word, paint);
            DecodePaintBlock(word, paint, punchThrough, out);
            return;
        case ColorMode::kH:
            HPaintColors(word, paint);
            DecodePaintBlock(word, paint, punchThrough, out);
            return;
        case ColorMode::kPlanar:
            DecodePlanarBlock(word, out);
            return;
        case ColorMode::kDifferential:
            break;
        }
        RGB base[2];
        DifferentialBases(word, base);
        DecodeSubBlocks(word, base, punchThrough, out);
    }

    // Most significant byte first, whatever the byte order of the host. Reads exactly 8 bytes.
    uint64_t ReadWord(const uint8_t* p)
    {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = word << 8 | p[i];
        return word;
    }

    // Copied because a pixel pointer need not be aligned for uint16_t. The value lands in the
    // host's byte order.
    void Store16(uint8_t* p, uint16_t v)
    {
        std::memcpy(p, &v, sizeof v);
    }

    // One source and destination pair: how many bytes a block and a pixel take, and how a
    // block is decoded into its pixels.
    using BlockDecoder = void (*)(const uint8_t* block, ETCBlockPixels& out);
    using PixelWriter = void (*)(const uint8_t* rgba, uint8_t* pixel);

    void DecodeRGBBlock(const uint8_t* block, ETCBlockPixels& out)
    {
        DecodeETCColorBlock(ReadWord(block), out);
    }
    void DecodeRGBA1Block(const uint8_t* block, ETCBlockPixels& out)
    {
        DecodeETCPunchThroughBlock(ReadWord(block), out);
    }
    // The first 8 bytes hold alpha, the next 8 colour. Alpha goes in last, since the colour decode
    // sets it to 255 in each pixel.
    void DecodeRGBA8Block(const uint8_t* block, ETCBlockPixels& out)
    {
        uint8_t alpha[16];
        DecodeEACBlock(ReadWord(block), alpha);
        DecodeETCColorBlock(ReadWord(block + 8), out);
        for (int i = 0; i < 16; ++i)
            out.rgba[i][3] = alpha[i];
    }
    // Red uses the same 8-bit EAC decode as the alpha of an RGBA8 block; the remaining channels
    // get fixed values.
    void DecodeRBlock(const uint8_t* block, ETCBlockPixels& out)
    {
        uint8_t red[16];
        DecodeEACBlock(ReadWord(block), red);
        for (int i = 0; i < 16; ++i)
        {
            out.rgba[i][0] = red[i];
            out.rgba[i][1] = out.rgba[i][2] = 0;
            out.rgba[i][3] = 255;
        }
    }
    void DecodeRGBlock(const uint8_t* block, ETCBlockPixels& out)
    {
        uint8_t red[16], green[16];
        DecodeEACBlock(ReadWord(block), red);
        DecodeEACBlock(ReadWord(block + 8), green);
        for (int i = 0; i < 16; ++i)
        {
            out.rgba[i][0] = red[i];
            out.rgba[i][1] = green[i];
            out.rgba[i][2] = 0;
            out.rgba[i][3] = 255;
        }
    }

    void WriteRGBA32(const uint8_t* rgba, uint8_t* pixel)
    {
        std::memcpy(pixel, rgba, 4);
    }
    // Keeps the top 5, 6 and 5 bits without rounding and drops alpha: (255, 128, 0) becomes
    // 0xFC00.
    void WriteRGB565(const uint8_t* rgba, uint8_t* pixel)
    {
        Store16(pixel, uint16_t((rgba[0] & 0xf8) << 8 | (rgba[1] & 0xfc) << 3 | rgba[2] >> 3));
    }
    // Red ends in the highest nibble and alpha in the lowest: 0x12, 0x34, 0x56, 0x78 become
    // 0x1357.
    void WriteRGBA4444(const uint8_t* rgba, uint8_t* pixel)
    {
        Store16(pixel, uint16_t((rgba[0] >> 4) << 12 | (rgba[1] >> 4) << 8 | (rgba[2] >> 4) << 4 | rgba[3] >> 4));
    }
    void WriteR8(const uint8_t* rgba, uint8_t* pixel)
    {
        pixel[0] = rgba[0];
    }
    void WriteRG16(const uint8_t* rgba, uint8_t* pixel)
    {
        pixel[0] = rgba[0];
        pixel[1] = rgba[1];
    }

    struct DecoderPair
    {
        TextureFormat source;
        TextureFormat destination;
        int blockBytes;
        int pixelBytes;
        BlockDecoder decode;
        PixelWriter write;
    };

    // The full list of accepted pairs. A row for a new source also makes IsETCDecoderSource true
    // for it, and DecompressImage then sends that format here without trying its later decoders.
    const DecoderPair kPairs[] = {
        {kTexFormatETC_RGB4, kTexFormatRGB565, 8, 2, DecodeRGBBlock, WriteRGB565},
        {kTexFormatETC_RGB4, kTexFormatRGBA32, 8, 4, DecodeRGBBlock, WriteRGBA32},
        {kTexFormatETC2_RGB, kTexFormatRGB565, 8, 2, DecodeRGBBlock, WriteRGB565},
        {kTexFormatETC2_RGB, kTexFormatRGBA32, 8, 4, DecodeRGBBlock, WriteRGBA32},
        {kTexFormatETC2_RGBA1, kTexFormatRGBA4444, 8, 2, DecodeRGBA1Block, WriteRGBA4444},
        {kTexFormatETC2_RGBA1, kTexFormatRGBA32, 8, 4, DecodeRGBA1Block, WriteRGBA32},
        {kTexFormatETC2_RGBA8, kTexFormatRGBA4444, 16, 2, DecodeRGBA8Block, WriteRGBA4444},
        {kTexFormatETC2_RGBA8, kTexFormatRGBA32, 16, 4, DecodeRGBA8Block, WriteRGBA32},
        {kTexFormatEAC_R, kTexFormatR8, 8, 1, DecodeRBlock, WriteR8},
        {kTexFormatEAC_R, kTexFormatRGBA32, 8, 4, DecodeRBlock, WriteRGBA32},
        {kTexFormatEAC_RG, kTexFormatRG16, 16, 2, DecodeRGBlock, WriteRG16},
        {kTexFormatEAC_RG, kTexFormatRGBA32, 16, 4, DecodeRGBlock, WriteRGBA32},
    };

    // Takes the first row of the source, so rows that share a source must agree on blockBytes. 0
    // marks a format that is not decoded here.
    int BlockBytes(TextureFormat srcFormat)
    {
        for (const DecoderPair& pair : kPairs)
            if (pair.source == srcFormat)
                return pair.blockBytes;
        return 0;
    }

    // Rounds up, so 5 pixels need 2 blocks. The sum is made in 64 bits because adding 3 near the
    // largest int would overflow.
    int BlocksAcross(int pixels)
    {
        return pixels <= 0 ? 0 : int((int64_t(pixels) + 3) / 4);
    }
} // namespace

// Bit 33 clear means individual mode: two independent 4-bit colours instead of a base and a delta.
void DecodeETCColorBlock(uint64_t word, ETCBlockPixels& out)
{
    if (Bits(word, 33, 1) != 0)
    {
        DecodeDifferentialLayout(word, false, out);
        return;
    }
    RGB base[2];
    base[0] = {Extend4(Bits(word, 60, 4)), Extend4(Bits(word, 52, 4)), Extend4(Bits(word, 44, 4))};
    base[1] = {Extend4(Bits(word, 56, 4)), Extend4(Bits(word, 48, 4)), Extend4(Bits(word, 40, 4))};
    DecodeSubBlocks(word, base, false, out);
}

// Here bit 33 says whether the block is opaque, so individual mode does not exist and the
// differential layout is used in either case.
void DecodeETCPunchThroughBlock(uint64_t word, ETCBlockPixels& out)
{
    DecodeDifferentialLayout(word, Bits(word, 33, 1) == 0, out);
}

// Each value is base + multiplier * modifier, clamped. Base 128, multiplier 2, table 0 give 156
// for index 7 and 98 for index 3. A multiplier of 0 makes the block flat.
void DecodeEACBlock(uint64_t word, uint8_t out[16])
{
    const int base = int(Bits(word, 56, 8)), multiplier = int(Bits(word, 52, 4));
    const int* modifiers = kEACModifiers[Bits(word, 48, 4)];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int k = 4 * x + y;
            // Indices start at the top of the low 48 bits and run column by column: k = 0 reads
            // bits 45 to 47, k = 15 bits 0 to 2.
            out[y * 4 + x] = ClampByte(base + multiplier * modifiers[Bits(word, 45 - 3 * k, 3)]);
        }
}

bool IsETCDecoderSource(TextureFormat srcFormat)
{
    return BlockBytes(srcFormat) != 0;
}

// Whole blocks are counted: a 5 x 5 ETC2_RGB image takes 2 * 2 * 8 = 32 bytes. An unknown format
// or an empty size gives 0.
size_t ETCImageByteSize(TextureFormat srcFormat, int width, int height)
{
    return size_t(BlocksAcross(width)) * size_t(BlocksAcross(height)) * size_t(BlockBytes(srcFormat));
}

// The source size sets how many blocks are read, the destination size how much of each is written.
// Width 5 reads two blocks across; the second writes one column when dstWidth is 5 and all four
// when it is 8. An empty image with a known pair returns true and writes nothing.
bool DecodeETCImage(TextureFormat srcFormat, TextureFormat dstFormat, const uint8_t* src, int width, int height,
                    int dstWidth, int dstHeight, uint8_t* dst)
{
    const DecoderPair* pair = nullptr;
    for (const DecoderPair& candidate : kPairs)
        if (candidate.source == srcFormat && candidate.destination == dstFormat)
            pair = &candidate;
    if (pair == nullptr)
        return false;
    const int across = BlocksAcross(width), down = BlocksAcross(height);
    // A negative width would turn into a huge size_t, so it is held at 0; the columns check then
    // skips each block.
    const size_t pitch = size_t(std::max(dstWidth, 0)) * size_t(pair->pixelBytes);
    ETCBlockPixels pixels;
    for (int r = 0; r < down; ++r)
    {
        const int rows = std::min(dstHeight - 4 * r, 4);
        for (int c = 0; c < across; ++c)
        {
            const int columns = std::min(dstWidth - 4 * c, 4);
            if (rows <= 0 || columns <= 0)
                continue;
            // The offset follows the source's own block count per row, so blocks skipped above do
            // not shift the ones read later.
            pair->decode(src + (size_t(r) * size_t(across) + size_t(c)) * size_t(pair->blockBytes), pixels);
            for (int y = 0; y < rows; ++y)
            {
                uint8_t* row = dst + size_t(4 * r + y) * pitch + size_t(4 * c) * size_t(pair->pixelBytes);
                for (int x = 0; x < columns; ++x)
                    pair->write(pixels.rgba[y * 4 + x], row + size_t(x) * size_t(pair->pixelBytes));
            }
        }
    }
    return true;
}
