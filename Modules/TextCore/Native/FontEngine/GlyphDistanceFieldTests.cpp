#include "Modules/TextCore/Native/FontEngine/GlyphDistanceField.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TextCore;

namespace
{
    constexpr uint8_t kFieldGuard = 0xA5;
} // namespace

// An 8 x 8 monochrome glyph holding a 4 x 4 square (rows and columns 2..5), padding 1, at
// the atlas size: s = 255 / 4, and the texels below were worked out by hand from the
// nearest inside and outside sample centres.
TEST(GlyphDistanceField, BruteForceSquareMatchesHandValues)
{
    uint8_t samples[8 * 9];
    std::memset(samples, 0, sizeof(samples));
    for (int r = 2; r <= 5; ++r)
        for (int c = 2; c <= 5; ++c)
            samples[r * 9 + c] = 1; // pitch 9: the ninth byte of each row is never read
    for (int r = 0; r < 8; ++r)
        samples[r * 9 + 8] = 1;

    const int outWidth = 10;
    uint8_t out[10 * 10 + 4];
    std::memset(out, kFieldGuard, sizeof(out));
    BruteForceDistanceField(samples, 8, 8, 9, 8, 8, 1, 1, out);

    struct Texel
    {
        int i, j; // glyph row and column (padding texels are negative or beyond 7)
        uint8_t value;
    } texels[] = {
        {-1, -1, 0},             // padding corner: no inside sample within reach
        {0, 0, 0},               // two texels diagonally off the square: sqrt(8) s clamps
        {1, 1, 37},              // one texel diagonally off: 127.5 - sqrt(2) s
        {1, 2, 64},              // right above the top edge: 127.5 - s
        {2, 2, 191},             // the square's corner texel: 127.5 + s
        {2, 3, 191},             // on the top edge
        {3, 3, 255},             // two texels deep: 127.5 + 2 s clamps
        {4, 4, 255}, {3, 6, 64}, // right of the right edge
        {8, 8, 0},               // padding beyond the glyph
    };
    for (const Texel& t : texels)
        EXPECT_EQ(t.value, out[(t.i + 1) * outWidth + (t.j + 1)]) << "texel " << t.i << ", " << t.j;
    // Symmetric square, symmetric field.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
        {
            EXPECT_EQ(out[r * 10 + c], out[c * 10 + r]);
            EXPECT_EQ(out[r * 10 + c], out[(9 - r) * 10 + (9 - c)]);
        }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(kFieldGuard, out[100 + k]);
}

TEST(GlyphDistanceField, UpsampledBruteForceKeepsTheOutlineAtTheMiddle)
{
    // The same square sampled at 8 x: 64 x 64 samples, the square covering 16..47.
    const int u = 8;
    std::vector<uint8_t> samples(64 * 64, 0);
    for (int r = 16; r < 48; ++r)
        for (int c = 16; c < 48; ++c)
            samples[size_t(r) * 64 + size_t(c)] = 255;
    std::vector<uint8_t> out(10 * 10 + 1, kFieldGuard);
    BruteForceDistanceField(samples.data(), 64, 64, 64, 8, 8, 1, u, out.data());
    // Texel centres half a texel from the outline lie sqrt(4.5² + 0.5²) samples from the
    // nearest sample centre across it: 127.5 -/+ that x 255 / 32.
    EXPECT_EQ(0, out[0]);
    EXPECT_GT(out[3 * 10 + 3], 128); // glyph texel (2, 2): inside corner
    EXPECT_LT(out[2 * 10 + 3], 128); // glyph texel (1, 2): just above
    EXPECT_EQ(164, out[3 * 10 + 4]); // glyph texel (2, 3): half a texel in
    EXPECT_EQ(91, out[2 * 10 + 4]);  // glyph texel (1, 3): half a texel out
    EXPECT_EQ(kFieldGuard, out[100]);
}

// A straight vertical edge: columns 0..3 covered, column 4 half covered, 5..9 empty.
// Distances to the edge through the middle of column 4 are whole texels, so the values
// are 127.5 -/+ d s with s = 255 / 6 (padding 2).
TEST(GlyphDistanceField, CoverageFieldOfAStraightEdgeIsTheDistanceToIt)
{
    const int width = 10, rows = 9, padding = 2;
    uint8_t coverage[rows][width];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            coverage[r][c] = c < 4 ? 255 : c == 4 ? 128 : 0;
    const int outWidth = width + 2 * padding;
    std::vector<uint8_t> out(size_t(outWidth) * size_t(rows + 2 * padding) + 1, kFieldGuard);
    CoverageDistanceField(&coverage[0][0], width, rows, width, padding, out.data());

    // Row 4: far from the top and bottom of the covered block.
    const uint8_t expected[] = {
        64,  // column -2: 1.5 texels left of the block's left side (outside)
        106, // column -1: 0.5
        149, // column 0: 0.5 inside
        191, // 1.5
        213, // 2 from the half-covered column
        170, // 1
        128, // the edge column itself
        85,  // 1 outside
        43,  // 2
        0,   // 3 and beyond: clamped
        0,   0, 0, 0,
    };
    for (int c = 0; c < outWidth; ++c)
        EXPECT_NEAR(expected[c], out[size_t(4 + padding) * outWidth + size_t(c)], 1) << "column " << c - padding;
    EXPECT_EQ(kFieldGuard, out.back());
}

TEST(GlyphDistanceField, AnEmptyOrFullGlyphSaturates)
{
    const int padding = 1;
    uint8_t empty[3 * 3] = {};
    uint8_t full[3 * 3];
    std::memset(full, 255, sizeof(full));
    std::vector<uint8_t> out(5 * 5, kFieldGuard);
    CoverageDistanceField(empty, 3, 3, 3, padding, out.data());
    for (uint8_t v : out)
        EXPECT_EQ(0, v);
    CoverageDistanceField(full, 3, 3, 3, padding, out.data());
    EXPECT_EQ(223, out[2 * 5 + 2]); // the centre is 1.5 texels deep: 127.5 + 1.5 x 63.75
    EXPECT_LT(out[0], 128);         // the padding is outside
    BruteForceDistanceField(empty, 3, 3, 3, 3, 3, padding, 1, out.data());
    for (uint8_t v : out)
        EXPECT_EQ(0, v);
}
