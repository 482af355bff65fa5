/*
 * Feeds the decoder block words assembled bit by bit and compares the result with literal expected
 * pixels. Both case tables hold 64-bit words, which Blocks serialises to the big-endian bytes the
 * decoder reads, and DecodeGuarded runs the decode and hands back the destination buffer. The
 * block table checks the arithmetic of one 4 x 4 block at a time, always through RGBA32. The image
 * table uses blocks of a single colour, so a wrong pixel there points to block placement or to a
 * destination writer rather than to modifier arithmetic. The last test checks that refused format
 * pairs return false and leave the buffer at kGuard. The tests share only the constant tables and
 * can run in any order.
 */
#include "Runtime/GfxDevice/Formats/ETCDecoder.h"

#include "Runtime/GfxDevice/Formats/DecodeTestSupport.h"
#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using decodetest::DecodeGuarded;
    using decodetest::kGuard;

    // One field of a block word: `value` placed at bit `low`.
    constexpr uint64_t F(uint64_t value, int low)
    {
        // There is no mask, so a value wider than its field spills into the bits above it. Callers
        // join fields with OR, so two fields that overlap merge silently instead of failing.
        // Taking uint64_t matters because shifts reach bit 60, past the width of int.
        return value << low;
    }

    // Index bits of a colour block where every pixel of column x has index x (low bits set
    // in columns 1 and 3, high bits in columns 2 and 3).
    constexpr uint64_t kIndexByColumn = 0xFF00F0F0u;
    // Every pixel index 2 (high bit only) and 3 (both bits).
    constexpr uint64_t kIndexAll2 = 0xFFFF0000u;
    constexpr uint64_t kIndexAll3 = 0xFFFFFFFFu;

    // An EAC word whose 16 3-bit indices (pixel number k = 4x + y) are all `index`.
    constexpr uint64_t EACWord(uint64_t base, uint64_t multiplier, uint64_t table, uint64_t index)
    {
        // The header fills the top 16 bits: base in 63-56, multiplier in 55-52, table in 51-48.
        // The multiplier and table must stay within 0-15 and the base within 0-255, or they
        // corrupt their neighbours. The 48 bits below are left for the indices.
        uint64_t word = F(base, 56) | F(multiplier, 52) | F(table, 48);
        // Pixel 0 has the highest index field, bits 47-45, and pixel 15 the lowest, bits 2-0 (45 -
        // 3 x 15 = 0). The index must be 0-7 to stay inside its three bits.
        for (int k = 0; k < 16; ++k)
            word |= F(index, 45 - 3 * k);
        return word;
    }
    // An EAC word whose pixel k has index k mod 8.
    constexpr uint64_t EACWordCounting(uint64_t base, uint64_t multiplier, uint64_t table)
    {
        // The header has the same layout as in EACWord; only the indices differ.
        uint64_t word = F(base, 56) | F(multiplier, 52) | F(table, 48);
        // Since k runs down the columns, column 0 gets indices 0-3 and column 1 gets 4-7, and
        // columns 2 and 3 repeat them. A decoder that walked the pixels by row would give a
        // different picture, which a block with one index everywhere could not show.
        for (int k = 0; k < 16; ++k)
            word |= F(uint64_t(k % 8), 45 - 3 * k);
        return word;
    }

    // Shifting the bytes out, highest first, gives the big-endian order the decoder expects
    // whatever the byte order of the machine running the test. Copying the word's memory would
    // reverse the bytes on a little-endian machine.
    void AppendWord(std::vector<uint8_t>& bytes, uint64_t word)
    {
        // The first byte pushed is word >> 56 and the last is word >> 0; the cast keeps the low 8
        // bits of each shifted value.
        for (int i = 7; i >= 0; --i)
            bytes.push_back(uint8_t(word >> (8 * i)));
    }

    // Words keep their order, so a 16-byte block takes two consecutive entries: alpha then colour
    // for ETC2 RGBA, red then green for EAC RG. An odd number of words would leave such a format
    // with half a block.
    std::vector<uint8_t> Blocks(const std::vector<uint64_t>& words)
    {
        std::vector<uint8_t> bytes;
        for (uint64_t word : words)
            AppendWord(bytes, word);
        return bytes;
    }

    using TexelRGBA32 = std::array<uint8_t, 4>;

    // ---------------------------------------------------------------------------------------
    // One block's 16 pixels, decoded to RGBA32. `map` names each pixel's colour in `palette`
    // row by row, one hexadecimal digit per pixel.
    struct BlockCase
    {
        // Shown through SCOPED_TRACE when a check fails; it is what tells the cases apart, since
        // they all run in one test.
        const char* name;
        TextureFormat source;
        // One word for the 8-byte formats, two for ETC2 RGBA and EAC RG.
        std::vector<uint64_t> words;
        // At most 16 entries can be reached, because the map spends a single hexadecimal digit on
        // each pixel.
        std::vector<TexelRGBA32> palette;
        // Must have 16 digits, each below the palette's size: the test indexes the palette without
        // a range check. In "0011001100110011" each row has two pixels of entry 0 and then two of
        // entry 1, a block split left and right.
        const char* map;
    };

    // Individual block, flip clear: left half (1, 2, 3) x 17, right half (4, 5, 6) x 17.
    constexpr uint64_t kIndividualLeftRight = F(1, 60) | F(4, 56) | F(2, 52) | F(5, 48) | F(3, 44) | F(6, 40);
    // Individual block, flip set: top half grey 0x88 with codeword 1, bottom (0, 0, 255) with 7.
    constexpr uint64_t kIndividualTopBottom = F(8, 60) | F(0, 56) | F(8, 52) | F(0, 48) | F(8, 44) | F(15, 40) |
                                              F(1, 37) | F(7, 34) | F(1, 32) | kIndexByColumn;
    // Differential: (10, 20, 31) and deltas (+2, -3, 0) in 5 bits.
    constexpr uint64_t kDifferential = F(10, 59) | F(2, 56) | F(20, 51) | F(5, 48) | F(31, 43) | F(0, 40) | F(1, 33);
    // T mode: red 31 with delta +1 overflows. Colour 0 (13, 0, 15), colour 1 (8, 4, 2), distance
    // index 7 (64).
    constexpr uint64_t kTMode = F(31, 59) | F(1, 56) | F(0, 52) | F(15, 48) | F(8, 44) | F(4, 40) | F(2, 36) |
                                F(3, 34) | F(1, 33) | F(1, 32) | kIndexByColumn;
    // H mode: green 3 with delta -4 underflows. Colour 0 (2, 5, 9), colour 1 (12, 3, 6); colour 0
    // is below colour 1, so the distance index is 4 (23).
    constexpr uint64_t kHMode = F(2, 59) | F(2, 56) | F(1, 52) | F(1, 51) | F(1, 50) | F(1, 47) | F(12, 43) | F(3, 39) |
                                F(6, 35) | F(1, 34) | F(1, 33) | kIndexByColumn;
    // The same colours swapped: colour 0 (12, 3, 6) is above colour 1 (2, 5, 9), index 5 (32);
    // green 30 with delta +3 overflows.
    constexpr uint64_t kHModeSwapped = F(12, 59) | F(1, 56) | F(1, 52) | F(7, 53) | F(6, 47) | F(2, 43) | F(5, 39) |
                                       F(9, 35) | F(1, 34) | F(1, 33) | kIndexByColumn;
    // Planar: blue 31 with delta +1 overflows. O = (0, 64, 26), H = (63, 64, 26), V = (0, 64, 0).
    constexpr uint64_t kPlanarOpaqueBit = F(1, 33);
    // The scattered bits serve two purposes. F(31, 43) with F(1, 40) makes blue 31 + 1 = 32, which
    // selects planar mode, and bits 44-43 (3) and 41-39 (2) of the same fields also form O's blue,
    // 3 x 8 + 2 = 26. Bit 56 alone is the top bit of O's green, hence 64. H's red is 31 in bits
    // 38-34 with bit 32 as its lowest bit, giving 63. Bit 33 is left out so that the punch-through
    // case can use these fields with the opaque bit clear.
    constexpr uint64_t kPlanarFields =
        F(1, 56) | F(31, 43) | F(1, 40) | F(31, 34) | F(1, 32) | F(64, 25) | F(26, 19) | F(64, 6);
    // Differential grey 16 (132) in both halves, codeword 2 ({9, 29, -9, -29}).
    constexpr uint64_t kGrey16 = F(16, 59) | F(16, 51) | F(16, 43) | F(2, 37) | F(2, 34) | kIndexByColumn;

    // The table is built on the first call and lives until the program ends, so references to its
    // cases stay valid while the test loops over them.
    const std::vector<BlockCase>& BlockCases()
    {
        // Expected colours follow from the fields. In T mode, colour 1 (8, 4, 2) widens by 17 to
        // (136, 68, 34); adding the distance 64 gives (200, 132, 98), and subtracting it gives
        // (72, 4, -30), clamped to (72, 4, 0). In planar mode, blue falls from 26 widened to 105
        // towards 0, so row 1 is (4 x 105 - 105 + 2) >> 2 = 79. In the counting EAC blocks, index
        // 0 of table 13 is -1, so base 128 with multiplier 2 gives 126.
        static const std::vector<BlockCase> cases = {
            {"individual halves split left and right, first modifier",
             kTexFormatETC2_RGB,
             {kIndividualLeftRight},
             {{0x13, 0x24, 0x35, 255}, {0x46, 0x57, 0x68, 255}},
             "0011001100110011"},
            {"individual block of ETC1 decodes the same",
             kTexFormatETC_RGB4,
             {kIndividualLeftRight},
             {{0x13, 0x24, 0x35, 255}, {0x46, 0x57, 0x68, 255}},
             "0011001100110011"},
            {"individual halves split top and bottom, every modifier, clamped",
             kTexFormatETC_RGB4,
             {kIndividualTopBottom},
             {{141, 141, 141, 255},
              {153, 153, 153, 255},
              {131, 131, 131, 255},
              {119, 119, 119, 255},
              {47, 47, 255, 255},
              {183, 183, 255, 255},
              {0, 0, 208, 255},
              {0, 0, 72, 255}},
             "0123012345674567"},
            {"differential bases widened from 5 bits plus the delta",
             kTexFormatETC_RGB4,
             {kDifferential},
             {{84, 167, 255, 255}, {101, 142, 255, 255}},
             "0011001100110011"},
            {"T mode paints colour 0 and colour 1 moved by the distance",
             kTexFormatETC2_RGB,
             {kTMode},
             {{221, 0, 255, 255}, {200, 132, 98, 255}, {136, 68, 34, 255}, {72, 4, 0, 255}},
             "0123012301230123"},
            {"H mode paints both colours moved by the distance",
             kTexFormatETC2_RGB,
             {kHMode},
             {{57, 108, 176, 255}, {11, 62, 130, 255}, {227, 74, 125, 255}, {181, 28, 79, 255}},
             "0123012301230123"},
            {"H mode with colour 0 the larger takes the next distance",
             kTexFormatETC2_RGB,
             {kHModeSwapped},
             {{236, 83, 134, 255}, {172, 19, 70, 255}, {66, 117, 185, 255}, {2, 53, 121, 255}},
             "0123012301230123"},
            {"planar interpolates across and down the block",
             kTexFormatETC2_RGB,
             {kPlanarFields | kPlanarOpaqueBit},
             {{0, 129, 105, 255},
              {64, 129, 105, 255},
              {128, 129, 105, 255},
              {191, 129, 105, 255},
              {0, 129, 79, 255},
              {64, 129, 79, 255},
              {128, 129, 79, 255},
              {191, 129, 79, 255},
              {0, 129, 53, 255},
              {64, 129, 53, 255},
              {128, 129, 53, 255},
              {191, 129, 53, 255},
              {0, 129, 26, 255},
              {64, 129, 26, 255},
              {128, 129, 26, 255},
              {191, 129, 26, 255}},
             "0123456789abcdef"},
            {"punch-through without the opaque bit, every index 2: transparent black",
             kTexFormatETC2_RGBA1,
             {kIndexAll2},
             {{0, 0, 0, 0}},
             "0000000000000000"},
            {"punch-through without the opaque bit: even indices keep the base, index 2 is clear",
             kTexFormatETC2_RGBA1,
             {kGrey16},
             {{132, 132, 132, 255}, {161, 161, 161, 255}, {0, 0, 0, 0}, {103, 103, 103, 255}},
             "0123012301230123"},
            {"punch-through with the opaque bit uses every modifier",
             kTexFormatETC2_RGBA1,
             {kGrey16 | F(1, 33)},
             {{141, 141, 141, 255}, {161, 161, 161, 255}, {123, 123, 123, 255}, {103, 103, 103, 255}},
             "0123012301230123"},
            {"punch-through T mode without the opaque bit clears index 2 only",
             kTexFormatETC2_RGBA1,
             {kTMode & ~F(1, 33)},
             {{221, 0, 255, 255}, {200, 132, 98, 255}, {0, 0, 0, 0}, {72, 4, 0, 255}},
             "0123012301230123"},
            {"punch-through H mode without the opaque bit clears index 2 only",
             kTexFormatETC2_RGBA1,
             {kHMode & ~F(1, 33)},
             {{57, 108, 176, 255}, {11, 62, 130, 255}, {0, 0, 0, 0}, {181, 28, 79, 255}},
             "0123012301230123"},
            {"punch-through planar stays opaque without the opaque bit",
             kTexFormatETC2_RGBA1,
             {kPlanarFields},
             {{0, 129, 105, 255},
              {64, 129, 105, 255},
              {128, 129, 105, 255},
              {191, 129, 105, 255},
              {0, 129, 79, 255},
              {64, 129, 79, 255},
              {128, 129, 79, 255},
              {191, 129, 79, 255},
              {0, 129, 53, 255},
              {64, 129, 53, 255},
              {128, 129, 53, 255},
              {191, 129, 53, 255},
              {0, 129, 26, 255},
              {64, 129, 26, 255},
              {128, 129, 26, 255},
              {191, 129, 26, 255}},
             "0123456789abcdef"},
            {"EAC R with the largest negative step clamps to 0",
             kTexFormatEAC_R,
             {EACWord(200, 15, 0, 3)},
             {{0, 0, 0, 255}},
             "0000000000000000"},
            {"EAC R with a positive step clamps to 255",
             kTexFormatEAC_R,
             {EACWord(250, 15, 0, 7)},
             {{255, 0, 0, 255}},
             "0000000000000000"},
            {"EAC R multiplier 0 gives the base everywhere",
             kTexFormatEAC_R,
             {EACWordCounting(77, 0, 5)},
             {{77, 0, 0, 255}},
             "0000000000000000"},
            {"EAC R reads the indices column by column",
             kTexFormatEAC_R,
             {EACWordCounting(128, 2, 13)},
             {{126, 0, 0, 255},
              {128, 0, 0, 255},
              {124, 0, 0, 255},
              {130, 0, 0, 255},
              {122, 0, 0, 255},
              {132, 0, 0, 255},
              {108, 0, 0, 255},
              {146, 0, 0, 255}},
             "0101232345456767"},
            {"EAC RG: red block first, then green",
             kTexFormatEAC_RG,
             {EACWordCounting(128, 2, 13), EACWord(40, 1, 3, 4)},
             {{126, 41, 0, 255},
              {128, 41, 0, 255},
              {124, 41, 0, 255},
              {130, 41, 0, 255},
              {122, 41, 0, 255},
              {132, 41, 0, 255},
              {108, 41, 0, 255},
              {146, 41, 0, 255}},
             "0101232345456767"},
            {"ETC2 RGBA: alpha block first, then colour",
             kTexFormatETC2_RGBA8,
             {EACWordCounting(128, 2, 13), kIndividualLeftRight},
             {{0x13, 0x24, 0x35, 126},
              {0x13, 0x24, 0x35, 128},
              {0x46, 0x57, 0x68, 126},
              {0x46, 0x57, 0x68, 128},
              {0x13, 0x24, 0x35, 124},
              {0x13, 0x24, 0x35, 130},
              {0x46, 0x57, 0x68, 124},
              {0x46, 0x57, 0x68, 130},
              {0x13, 0x24, 0x35, 122},
              {0x13, 0x24, 0x35, 132},
              {0x46, 0x57, 0x68, 122},
              {0x46, 0x57, 0x68, 132},
              {0x13, 0x24, 0x35, 108},
              {0x13, 0x24, 0x35, 146},
              {0x46, 0x57, 0x68, 108},
              {0x46, 0x57, 0x68, 146}},
             "0123456789abcdef"},
        };
        return cases;
    }

    // Each case is an image of exactly one block decoded to RGBA32, so neither the walk over
    // several blocks nor a narrower pixel format can affect the result.
    TEST(ETCDecoder, BlocksDecodeToTheirKnownPixels)
    {
        for (const BlockCase& c : BlockCases())
        {
            // The trace lasts for one pass of the loop, so a failure message names only the case
            // it belongs to.
            SCOPED_TRACE(c.name);
            std::vector<uint8_t> decoded;
            // This has to be fatal: the loop below reads 64 bytes of decoded, which a failed
            // decode need not have supplied. It ends the whole test, so later cases do not run
            // after such a failure.
            ASSERT_TRUE(DecodeGuarded(c.source, kTexFormatRGBA32, Blocks(c.words), 4, 4, 4, 4, 4, decoded));
            for (int i = 0; i < 16; ++i)
            {
                // The digit is copied into a one-character string because stoi would otherwise
                // parse the rest of the map as one number. Base 16 turns 'a' into 10 and 'f' into
                // 15; a character that is not a hexadecimal digit makes stoi throw.
                const int entry = std::stoi(std::string(1, c.map[i]), nullptr, 16);
                const TexelRGBA32 expected = c.palette[size_t(entry)];
                // The destination is 4 pixels wide with 4 bytes per pixel, so pixel i starts at
                // byte 4i: pixel 6, at (2, 1), occupies bytes 24-27.
                const TexelRGBA32 got = {decoded[size_t(i) * 4], decoded[size_t(i) * 4 + 1], decoded[size_t(i) * 4 + 2],
                                         decoded[size_t(i) * 4 + 3]};
                // A non-fatal check, so one run reports every wrong pixel of the block and the
                // pattern of a failure can be seen.
                EXPECT_EQ(expected, got) << "pixel (" << i % 4 << ", " << i / 4 << ")";
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // The image walk and the destination writers, on images of flat blocks: pixel (x, y)
    // inside width x height and the destination comes from block (x / 4, y / 4), whole blocks
    // fill a destination rounded up to them, and nothing else is written.
    struct ImageCase
    {
        const char* name;
        TextureFormat source;
        TextureFormat destination;
        // The image size decides how many blocks the source holds; the destination size decides
        // the row stride and where writing is clipped. They differ when the destination is rounded
        // up, as with 6 x 6 into 8 x 8.
        int width, height, dstWidth, dstHeight;
        // Counted in words, not blocks: a format with 16-byte blocks needs two entries per block,
        // so a 6 x 6 ETC2 RGBA image lists 8 words for its 4 blocks.
        std::vector<uint64_t> words;                  // the blocks, row of blocks after row
        // One entry per block, however many words the block takes. The entries of a case must all
        // have the same length, because the first one sets the pixel size for the whole case.
        std::vector<std::vector<uint8_t>> blockPixel; // each block's pixel in the destination format
    };

    // A flat individual block: (17r + 2, 17g + 2, 17b + 2) everywhere.
    constexpr uint64_t Flat(uint64_t r, uint64_t g, uint64_t b)
    {
        // Writing each channel to both 4-bit base fields gives the two halves the same colour, and
        // bit 33 stays clear, which selects individual mode. Codewords and indices are all 0,
        // which adds the modifier +2. Channels must be 0-15; 15 gives 255, since 257 is clamped.
        return F(r, 60) | F(r, 56) | F(g, 52) | F(g, 48) | F(b, 44) | F(b, 40);
    }
    // A flat opaque punch-through block: each 5-bit channel widened, plus 2.
    constexpr uint64_t FlatOpaque(uint64_t r, uint64_t g, uint64_t b)
    {
        // The deltas are 0, so both halves share the base. The opaque bit matters to the value as
        // well as to alpha: without it index 0 adds nothing. For example 16 widens to 132 and
        // becomes 134 here, but would stay 132 with the bit clear. Channels must be 0-31, and 31
        // stays at 255 after clamping.
        return F(r, 59) | F(g, 51) | F(b, 43) | F(1, 33);
    }
    // A flat EAC block.
    constexpr uint64_t FlatEAC(uint64_t value)
    {
        // Multiplier 0 cancels the modifier, so every pixel equals the base whatever the table and
        // index, and value appears unchanged in the output.
        return EACWord(value, 0, 0, 0);
    }

    // Copies the value in the machine's own byte order, matching how the decoder stores 16-bit
    // pixels. Expected values can then be written as plain numbers such as 0x8a3f and still
    // compare byte for byte on either kind of machine.
    std::vector<uint8_t> U16(uint16_t v)
    {
        std::vector<uint8_t> bytes(2);
        std::memcpy(bytes.data(), &v, 2);
        return bytes;
    }

    const std::vector<ImageCase>& ImageCases()
    {
        // Neighbouring blocks have different colours, so a swapped or misplaced block shows up.
        // Sizes such as 5 x 3 and 6 x 6 leave partial blocks at the right and bottom edges, where
        // the decoder has to clip. For the packed formats the expected value keeps the top bits:
        // (255, 138, 19, 0xa7) has high nibbles f, 8, 1 and a, giving 0xf81a.
        static const std::vector<ImageCase> cases = {
            {"ETC to RGB565 keeps the top bits of each channel",
             kTexFormatETC2_RGB,
             kTexFormatRGB565,
             4,
             4,
             4,
             4,
             {Flat(8, 4, 15)},
             // (138, 70, 255): 0x88 << 8 | 0x44 << 3 | 0x1f.
             {U16(0x8a3f)}},
            {"ETC1 to RGBA32 over 2 x 2 blocks",
             kTexFormatETC_RGB4,
             kTexFormatRGBA32,
             8,
             8,
             8,
             8,
             {Flat(1, 1, 1), Flat(2, 2, 2), Flat(3, 3, 3), Flat(4, 4, 4)},
             {{19, 19, 19, 255}, {36, 36, 36, 255}, {53, 53, 53, 255}, {70, 70, 70, 255}}},
            {"a 5 x 3 image writes only its 15 pixels",
             kTexFormatETC2_RGB,
             kTexFormatRGBA32,
             5,
             3,
             5,
             3,
             {Flat(1, 0, 0), Flat(0, 1, 0)},
             {{19, 2, 2, 255}, {2, 19, 2, 255}}},
            {"a 6 x 6 image into a destination rounded up to whole blocks",
             kTexFormatETC_RGB4,
             kTexFormatRGBA32,
             6,
             6,
             8,
             8,
             {Flat(1, 0, 0), Flat(0, 1, 0), Flat(0, 0, 1), Flat(1, 1, 1)},
             {{19, 2, 2, 255}, {2, 19, 2, 255}, {2, 2, 19, 255}, {19, 19, 19, 255}}},
            {"a 6 x 6 ETC2 RGBA image writes 4 blocks and only the 36 pixels",
             kTexFormatETC2_RGBA8,
             kTexFormatRGBA32,
             6,
             6,
             6,
             6,
             {FlatEAC(10), Flat(1, 0, 0), FlatEAC(20), Flat(0, 1, 0), FlatEAC(30), Flat(0, 0, 1), FlatEAC(40),
              Flat(1, 1, 1)},
             {{19, 2, 2, 10}, {2, 19, 2, 20}, {2, 2, 19, 30}, {19, 19, 19, 40}}},
            {"ETC2 RGBA to RGBA4444: colour in the high 12 bits, alpha in the low 4",
             kTexFormatETC2_RGBA8,
             kTexFormatRGBA4444,
             4,
             4,
             4,
             4,
             {FlatEAC(0xa7), Flat(15, 8, 1)},
             // (255, 138, 19, 0xa7)
             {U16(0xf81a)}},
            {"punch-through to RGBA4444",
             kTexFormatETC2_RGBA1,
             kTexFormatRGBA4444,
             4,
             4,
             4,
             4,
             {FlatOpaque(31, 16, 0)},
             // (255, 134, 2, 255)
             {U16(0xf80f)}},
            {"punch-through to RGBA32",
             kTexFormatETC2_RGBA1,
             kTexFormatRGBA32,
             4,
             4,
             4,
             4,
             {FlatOpaque(31, 16, 0)},
             {{255, 134, 2, 255}}},
            {"EAC R to R8 over a 6 x 2 image",
             kTexFormatEAC_R,
             kTexFormatR8,
             6,
             2,
             6,
             2,
             {FlatEAC(100), FlatEAC(200)},
             {{100}, {200}}},
            {"EAC R to RGBA32 has green and blue 0 and alpha 255",
             kTexFormatEAC_R,
             kTexFormatRGBA32,
             4,
             4,
             4,
             4,
             {FlatEAC(100)},
             {{100, 0, 0, 255}}},
            {"EAC RG to RG16: red in byte 0, green in byte 1",
             kTexFormatEAC_RG,
             kTexFormatRG16,
             4,
             8,
             4,
             8,
             {FlatEAC(1), FlatEAC(2), FlatEAC(3), FlatEAC(4)},
             {{1, 2}, {3, 4}}},
            {"EAC RG to RGBA32 has blue 0 and alpha 255",
             kTexFormatEAC_RG,
             kTexFormatRGBA32,
             4,
             4,
             4,
             4,
             {FlatEAC(1), FlatEAC(2)},
             {{1, 2, 0, 255}}},
        };
        return cases;
    }

    // Compares every destination pixel, not just those of the image, so both a missing write and a
    // stray one inside the destination are caught.
    TEST(ETCDecoder, ImagesWriteEveryBlockWhereItBelongsAndNothingElse)
    {
        for (const ImageCase& c : ImageCases())
        {
            SCOPED_TRACE(c.name);
            const std::vector<uint8_t> blocks = Blocks(c.words);
            // Checks the size function and the case's word list against each other before
            // decoding, since the decoder relies on the caller for enough input. For 5 x 3 ETC2
            // RGB, 2 x 1 blocks of 8 bytes make 16; for 6 x 6 ETC2 RGBA, 2 x 2 blocks of 16 make
            // 64.
            ASSERT_EQ(ETCImageByteSize(c.source, c.width, c.height), blocks.size());
            // Taken from the expected data, so a case states its pixel size only once: 1 byte for
            // R8, 2 for the 16-bit formats and RG16, 4 for RGBA32.
            const size_t pixelBytes = c.blockPixel[0].size();
            std::vector<uint8_t> decoded;
            ASSERT_TRUE(DecodeGuarded(c.source, c.destination, blocks, c.width, c.height, c.dstWidth, c.dstHeight,
                                      int(pixelBytes), decoded));
            // Blocks per row, rounded up: a width of 5 or 6 gives 2. It comes from the image and
            // not from the destination, because the source blocks are packed by image width. The
            // covered area below is 8 x 8 for 6 x 6 into 8 x 8, so the last two columns and rows
            // must hold block pixels too, while for 6 x 6 into 6 x 6 it is clipped to 6 x 6.
            const int across = (c.width + 3) / 4;
            // Whole blocks when the destination is rounded up to them, else the image itself.
            const int coveredW = std::min(c.dstWidth, across * 4),
                      coveredH = std::min(c.dstHeight, (c.height + 3) / 4 * 4);
            for (int y = 0; y < c.dstHeight; ++y)
                for (int x = 0; x < c.dstWidth; ++x)
                {
                    // Rows follow each other without padding, so the stride is dstWidth pixels and
                    // not the image width. Widening to size_t first keeps the offset out of int
                    // arithmetic.
                    const uint8_t* p = decoded.data() + (size_t(y) * size_t(c.dstWidth) + size_t(x)) * pixelBytes;
                    const std::vector<uint8_t> got(p, p + pixelBytes);
                    // Inside the covered area the block index is the block row times across, plus
                    // the block column: pixel (6, 5) with across 2 is 1 x 2 + 1, block 3. Anywhere
                    // else the pixel must still hold the guard byte.
                    const std::vector<uint8_t> expected = (x < coveredW && y < coveredH)
                                                              ? c.blockPixel[size_t((y / 4) * across + x / 4)]
                                                              : std::vector<uint8_t>(pixelBytes, kGuard);
                    EXPECT_EQ(expected, got) << "pixel (" << x << ", " << y << ")";
                }
        }
    }

    // A known source asked for a destination it has no writer for is refused and writes
    // nothing, as is every source without a decoder here.
    TEST(ETCDecoder, RefusedPairsAndSourcesWriteNothing)
    {
        struct Refused
        {
            TextureFormat source;
            TextureFormat destination;
        };
        // The first six rows take each readable source once, with a destination it has no writer
        // for; ARGB32 shows that having the same pixel size as RGBA32 is not enough. The remaining
        // rows all ask for RGBA32, which every readable source accepts, so there the source itself
        // must be the reason for the refusal.
        const Refused refused[] = {
            {kTexFormatETC_RGB4, kTexFormatRGBA4444},
            {kTexFormatETC2_RGB, kTexFormatARGB32},
            {kTexFormatETC2_RGBA1, kTexFormatRGB565},
            {kTexFormatETC2_RGBA8, kTexFormatRGB565},
            // EAC into a 2-byte destination would overrun it with 4-byte pixels.
            {kTexFormatEAC_R, kTexFormatRGBA4444},
            {kTexFormatEAC_RG, kTexFormatR8},
            {kTexFormatDXT1, kTexFormatRGBA32},
            {kTexFormatBC7, kTexFormatRGBA32},
            {kTexFormatEAC_R_SIGNED, kTexFormatRGBA32},
            {kTexFormatEAC_RG_SIGNED, kTexFormatRGBA32},
            {TextureFormat(54), kTexFormatRGBA32},
            {TextureFormat(59), kTexFormatRGBA32},
            {kTexFormatDXT1Crunched, kTexFormatRGBA32},
            {kTexFormatETC2_RGBA8Crunched, kTexFormatRGBA32},
            {kTexFormatETC_RGB4_Legacy, kTexFormatRGBA32},
        };
        // A 4 x 4 image is one block, at most 16 bytes in the formats the decoder reads, so 64
        // bytes leave input length out of the question. The fill value has no role in the checks,
        // as no block should be decoded.
        const std::vector<uint8_t> blocks(64, 0x5a);
        for (const Refused& r : refused)
        {
            // Both formats are printed as numbers, since the rows carry no names.
            SCOPED_TRACE(testing::Message() << int(r.source) << " to " << int(r.destination));
            std::vector<uint8_t> decoded;
            // The pixel size passed is 4 for every row, which is at least as large as a pixel of
            // any destination listed. The check is non-fatal so that the remaining pairs are still
            // tried.
            EXPECT_FALSE(DecodeGuarded(r.source, r.destination, blocks, 4, 4, 4, 4, 4, decoded));
            // Returning false is only half of the contract: a decoder that wrote some pixels
            // before refusing would pass the check above but leave bytes other than kGuard here.
            EXPECT_EQ(std::vector<uint8_t>(decoded.size(), kGuard), decoded);
        }
    }
} // namespace
