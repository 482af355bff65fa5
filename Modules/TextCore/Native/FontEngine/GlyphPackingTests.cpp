/*
 * Checks the glyph packer by running it on small free lists and comparing what it leaves with
 * values worked out by hand. One helper builds glyphs whose position is a marker, so a test can
 * tell a placed glyph from an untouched one, and another checks the geometry of the resulting
 * lists. One test carries the same lists through five placements until the atlas is full, while
 * the heuristic and refusal tables give each case fresh lists. The rest cover a glyph without
 * width, counts that disagree with the lists, and a long run under every heuristic.
 */
#include "Modules/TextCore/Native/FontEngine/GlyphPacking.h"

#include <gtest/gtest.h>

using namespace TextCore;

namespace
{
    using PackingRects = std::vector<GlyphRect>;

    // What packing must keep true of the lists: used rectangles inside the atlas and
    // apart, no free rectangle over a used one, none inside another.
    void ExpectPackingConsistent(const PackingRects& freeRects, const PackingRects& used, int32_t atlasWidth,
                                 int32_t atlasHeight)
    {
        // Strict comparisons, so rectangles that only share an edge do not overlap: {0, 0, 10, 8}
        // and {10, 0, 22, 8} are apart. A used rectangle of no width at the left edge of a free
        // one passes too, since b.x < a.x + a.width is then false.
        auto overlaps = [](const GlyphRect& a, const GlyphRect& b)
        { return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height; };
        // Inclusive comparisons, so a rectangle equal to another counts as inside it. A duplicate
        // in the free list therefore fails the last check in both directions.
        auto inside = [](const GlyphRect& a, const GlyphRect& b)
        { return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height; };
        for (size_t i = 0; i < used.size(); ++i)
        {
            EXPECT_TRUE(inside(used[i], GlyphRect{0, 0, atlasWidth, atlasHeight})) << "used " << i;
            for (size_t j = i + 1; j < used.size(); ++j)
                EXPECT_FALSE(overlaps(used[i], used[j])) << "used " << i << " and " << j;
            for (size_t f = 0; f < freeRects.size(); ++f)
                EXPECT_FALSE(overlaps(used[i], freeRects[f])) << "used " << i << " under free " << f;
        }
        // Free rectangles may overlap each other, as maximal rectangles do, so only containment is
        // tested, and in both orders because it is not symmetric.
        for (size_t i = 0; i < freeRects.size(); ++i)
            for (size_t j = 0; j < freeRects.size(); ++j)
                if (i != j)
                {
                    EXPECT_FALSE(inside(freeRects[i], freeRects[j])) << "free " << i << " inside " << j;
                }
    }

    // The position -7 is one the packer cannot hand out here, because the free rectangles in these
    // tests start at zero or above. A refused glyph must still have it, a placed one must not.
    GlyphMarshallingStruct PackingGlyphOfSize(int32_t w, int32_t h)
    {
        GlyphMarshallingStruct g;
        g.glyphRect = GlyphRect{-7, -7, w, h};
        return g;
    }

    const GlyphPackingMode kAllPackingModes[] = {
        GlyphPackingMode::kBestShortSideFit, GlyphPackingMode::kBestLongSideFit, GlyphPackingMode::kBestAreaFit,
        GlyphPackingMode::kBottomLeftRule, GlyphPackingMode::kContactPointRule};
} // namespace

// One atlas filled step by step; each step's lists worked out by hand.
TEST(GlyphPacking, StepsOfOneAtlasSplitAndPruneTheFreeRectangles)
{
    struct Step
    {
        // The glyph's own size. Its node is larger by twice the padding plus the render mode's
        // edge, counted once: for 5 x 5 with padding 1 and edge 1 that is 5 + 2 + 1 = 8. The glyph
        // sits 1 + 1 = 2 texels in from the node's corner, so the node at (0, 8) puts it at (2,
        // 10).
        int32_t w, h, padding;
        GlyphPackingMode mode;
        GlyphRenderMode render;
        GlyphRect expectedGlyph; // x, y of the glyph; width, height of its node
        PackingRects expectedFree;
    } steps[] = {
        {10,
         8,
         0,
         GlyphPackingMode::kBestShortSideFit,
         kGlyphRenderSmoothHinted,
         {0, 0, 10, 8},
         {{0, 8, 32, 24}, {10, 0, 22, 32}}},
        // The free rectangle of the same width wins; the part below it lies inside the
        // other and is pruned.
        {22, 8, 0, GlyphPackingMode::kBestShortSideFit, kGlyphRenderSmoothHinted, {10, 0, 22, 8}, {{0, 8, 32, 24}}},
        // A distance field keeps one more texel besides the padding.
        {5,
         5,
         1,
         GlyphPackingMode::kBottomLeftRule,
         kGlyphRenderSDFAA,
         {2, 10, 8, 8},
         {{0, 16, 32, 16}, {8, 8, 24, 24}}},
        // Exactly the rest of the top band: no parts.
        {24, 8, 0, GlyphPackingMode::kBestShortSideFit, kGlyphRenderSmoothNoHinting, {8, 8, 24, 8}, {{0, 16, 32, 16}}},
        {32, 16, 0, GlyphPackingMode::kBestLongSideFit, kGlyphRenderRasterHinted, {0, 16, 32, 16}, {}},
    };
    PackingRects freeRects = {{0, 0, 32, 32}};
    PackingRects used;
    int32_t freeCount = 1, usedCount = 0;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        GlyphMarshallingStruct g = PackingGlyphOfSize(s.w, s.h);
        // Fatal on refusal, because used.back() needs a node and the later steps pack into the
        // lists this one leaves. The steps cannot be reordered for the same reason.
        ASSERT_TRUE(TryPackGlyph(g, s.padding, s.mode, s.render, 32, 32, freeRects, freeCount, used, usedCount));
        EXPECT_EQ(s.expectedGlyph.x, g.glyphRect.x);
        EXPECT_EQ(s.expectedGlyph.y, g.glyphRect.y);
        EXPECT_EQ(s.w, g.glyphRect.width);
        // The new node is appended at the end of the used list and includes the border, while the
        // glyph's own rectangle keeps its size.
        EXPECT_EQ(s.expectedGlyph.width, used.back().width);
        EXPECT_EQ(s.expectedGlyph.height, used.back().height);
        // Compares order as well as content, so appending the split parts in another order fails
        // here even if the same space is free.
        EXPECT_EQ(s.expectedFree, freeRects);
        EXPECT_EQ(int32_t(freeRects.size()), freeCount);
        EXPECT_EQ(int32_t(used.size()), usedCount);
        ExpectPackingConsistent(freeRects, used, 32, 32);
    }
    // Full: every heuristic refuses, nothing changes.
    for (GlyphPackingMode mode : kAllPackingModes)
    {
        GlyphMarshallingStruct g = PackingGlyphOfSize(1, 1);
        EXPECT_FALSE(TryPackGlyph(g, 0, mode, kGlyphRenderSmoothHinted, 32, 32, freeRects, freeCount, used, usedCount));
        EXPECT_EQ(-7, g.glyphRect.x);
        EXPECT_EQ(0, freeCount);
        EXPECT_EQ(5, usedCount);
    }
}

TEST(GlyphPacking, EachHeuristicPicksItsCandidateAndTheFirstWinsTies)
{
    struct Case
    {
        const char* name;
        GlyphPackingMode mode;
        PackingRects freeRects;
        PackingRects used;
        int32_t w, h;
        GlyphRect expectedNode;
    } cases[] = {
        // Two equal candidates: the first in the list, whatever the heuristic.
        {"tie short",
         GlyphPackingMode::kBestShortSideFit,
         {{10, 10, 20, 20}, {40, 10, 20, 20}},
         {},
         5,
         5,
         {10, 10, 5, 5}},
        {"tie long",
         GlyphPackingMode::kBestLongSideFit,
         {{10, 10, 20, 20}, {40, 10, 20, 20}},
         {},
         5,
         5,
         {10, 10, 5, 5}},
        {"tie area", GlyphPackingMode::kBestAreaFit, {{10, 10, 20, 20}, {40, 10, 20, 20}}, {}, 5, 5, {10, 10, 5, 5}},
        {"tie bottom-left",
         GlyphPackingMode::kBottomLeftRule,
         {{10, 10, 20, 20}, {40, 10, 20, 20}},
         {},
         5,
         5,
         {10, 10, 5, 5}},
        {"tie contact",
         GlyphPackingMode::kContactPointRule,
         {{10, 10, 20, 20}, {40, 10, 20, 20}},
         {},
         5,
         5,
         {10, 10, 5, 5}},
        // Short side: leftovers (1, 30) beat (6, 6).
        {"short side",
         GlyphPackingMode::kBestShortSideFit,
         {{0, 0, 16, 16}, {20, 0, 11, 40}},
         {},
         10,
         10,
         {20, 0, 10, 10}},
        // Long side: leftovers (6, 6) beat (1, 30).
        {"long side",
         GlyphPackingMode::kBestLongSideFit,
         {{20, 0, 11, 40}, {0, 0, 16, 16}},
         {},
         10,
         10,
         {0, 0, 10, 10}},
        // Area: 16 x 16 (156 left) beats 11 x 40 (340 left).
        {"area", GlyphPackingMode::kBestAreaFit, {{20, 0, 11, 40}, {0, 0, 16, 16}}, {}, 10, 10, {0, 0, 10, 10}},
        // Bottom-left: lowest top edge, then leftmost.
        {"bottom-left",
         GlyphPackingMode::kBottomLeftRule,
         {{0, 9, 30, 30}, {40, 3, 30, 30}, {35, 3, 30, 30}},
         {},
         4,
         4,
         {35, 3, 4, 4}},
        // Contact: the second candidate touches the atlas side and a used glyph's top
        // along 6 + 6 texels, the first 6 + 4.
        {"contact",
         GlyphPackingMode::kContactPointRule,
         {{8, 0, 24, 32}, {0, 4, 32, 28}},
         {{0, 0, 8, 4}},
         6,
         6,
         {0, 4, 6, 6}},
        // A candidate too small in one direction is never taken.
        {"too narrow", GlyphPackingMode::kBestAreaFit, {{0, 0, 9, 50}, {10, 0, 12, 12}}, {}, 10, 10, {10, 0, 10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Copies, because packing rewrites both lists.
        PackingRects freeRects = c.freeRects;
        PackingRects used = c.used;
        int32_t freeCount = int32_t(freeRects.size()), usedCount = int32_t(used.size());
        GlyphMarshallingStruct g = PackingGlyphOfSize(c.w, c.h);
        // In this 100 x 100 atlas neither candidate of the contact tie touches a side or a used
        // rectangle, so both score zero. A zero score must still be accepted.
        ASSERT_TRUE(
            TryPackGlyph(g, 0, c.mode, kGlyphRenderSmoothHinted, 100, 100, freeRects, freeCount, used, usedCount));
        EXPECT_EQ(c.expectedNode, used.back());
        EXPECT_EQ(c.expectedNode.x, g.glyphRect.x);
        EXPECT_EQ(c.expectedNode.y, g.glyphRect.y);
        ExpectPackingConsistent(freeRects, used, 100, 100);
    }
}

TEST(GlyphPacking, RefusalsLeaveTheListsAlone)
{
    const PackingRects start = {{0, 0, 64, 64}};
    struct Case
    {
        const char* name;
        PackingRects freeRects;
        // A plain integer, so the table can hold values outside the enumeration. The cast is well
        // defined because the enum has a fixed underlying type.
        int32_t mode;
        // The node decides what fits: 60 with padding 3 becomes 66, more than 64, and 2 with
        // padding -2 becomes -2.
        int32_t w, h, padding;
    } cases[] = {
        {"empty free list", {}, 0, 4, 4, 0},
        {"unknown mode", start, 5, 4, 4, 0},
        {"negative mode", start, -1, 4, 4, 0},
        {"larger than any free rectangle", start, 2, 65, 4, 0},
        {"padding makes it too large", start, 3, 60, 4, 3},
        {"nothing to place", start, 0, 0, 0, 0},
        {"negative padding eats the glyph", start, 1, 2, 2, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackingRects freeRects = c.freeRects;
        // One entry that has to survive the refusal. It lies outside the 64 x 64 atlas, so the
        // consistency helper is not used here.
        PackingRects used = {{100, 100, 1, 1}};
        int32_t freeCount = int32_t(freeRects.size()), usedCount = 1;
        GlyphMarshallingStruct g = PackingGlyphOfSize(c.w, c.h);
        EXPECT_FALSE(TryPackGlyph(g, c.padding, GlyphPackingMode(c.mode), kGlyphRenderSmoothHinted, 64, 64, freeRects,
                                  freeCount, used, usedCount));
        EXPECT_EQ(c.freeRects, freeRects);
        EXPECT_EQ(int32_t(c.freeRects.size()), freeCount);
        EXPECT_EQ(1u, used.size());
        EXPECT_EQ(-7, g.glyphRect.x);
    }
}

TEST(GlyphPacking, AGlyphOfNoWidthIsPlacedAndSplitsNothingBesideIt)
{
    // A bitmap glyph of no width (a mark drawn by its advance alone) still gets a place:
    // its node covers no texel, so the free rectangle it stands in stays whole.
    PackingRects freeRects = {{0, 0, 64, 64}};
    PackingRects used;
    int32_t freeCount = 1, usedCount = 0;
    // No width but a height of 8 is accepted, whereas the 0 x 0 glyph of the refusal test is not.
    GlyphMarshallingStruct g = PackingGlyphOfSize(0, 8);
    ASSERT_TRUE(TryPackGlyph(g, 0, GlyphPackingMode::kBestShortSideFit, kGlyphRenderSmoothHinted, 64, 64, freeRects,
                             freeCount, used, usedCount));
    EXPECT_EQ(0, g.glyphRect.x);
    EXPECT_EQ(0, g.glyphRect.y);
    EXPECT_EQ((PackingRects{{0, 0, 0, 8}}), used);
    EXPECT_EQ((PackingRects{{0, 0, 64, 64}}), freeRects);
    EXPECT_EQ(1, usedCount);
}

TEST(GlyphPacking, ListsFollowTheCallersCounts)
{
    // A caller's arrays longer than its counts: the tail is not free space. Counts larger
    // than the arrays add empty rectangles, which fit nothing.
    PackingRects freeRects = {{0, 0, 8, 8}, {0, 0, 64, 64}};
    PackingRects used;
    int32_t freeCount = 1, usedCount = 0;
    // Fits the second free rectangle but not the first, so success would mean that the entry
    // beyond the count was used.
    GlyphMarshallingStruct g = PackingGlyphOfSize(16, 16);
    EXPECT_FALSE(TryPackGlyph(g, 0, GlyphPackingMode::kBestShortSideFit, kGlyphRenderSmoothHinted, 64, 64, freeRects,
                              freeCount, used, usedCount));
    EXPECT_EQ(1u, freeRects.size());

    freeRects = {{0, 0, 64, 64}};
    // Two empty rectangles are added to reach three. They are equal, so if both stayed in the list
    // each would count as inside the other and the consistency check would fail.
    freeCount = 3;
    // A negative count acts as zero, so one placement brings it to 1.
    usedCount = -4;
    ASSERT_TRUE(TryPackGlyph(g, 0, GlyphPackingMode::kBestShortSideFit, kGlyphRenderSmoothHinted, 64, 64, freeRects,
                             freeCount, used, usedCount));
    EXPECT_EQ(1, usedCount);
    ExpectPackingConsistent(freeRects, used, 64, 64);
}

TEST(GlyphPacking, ManyGlyphsStayApartUnderEveryHeuristic)
{
    for (GlyphPackingMode mode : kAllPackingModes)
    {
        SCOPED_TRACE(int(mode));
        PackingRects freeRects = {{0, 0, 127, 127}};
        PackingRects used;
        int32_t freeCount = 1, usedCount = 0;
        int packed = 0;
        for (int i = 0; i < 120; ++i)
        {
            // Widths run from 3 to 15 and heights from 4 to 14. With padding 2 and edge 1 a node
            // is 5 larger each way, about 14 x 14 on average, so 120 of them need more than the
            // 127 x 127 = 16129 free texels and some calls are refused.
            GlyphMarshallingStruct g = PackingGlyphOfSize(3 + (i * 7) % 13, 4 + (i * 5) % 11);
            if (TryPackGlyph(g, 2, mode, kGlyphRenderSDFAA, 128, 128, freeRects, freeCount, used, usedCount))
            {
                ++packed;
                // Padding 2 plus edge 1 keeps the glyph 3 texels from the left side. On the right
                // only the padding is kept, hence the + 2 below.
                EXPECT_GE(g.glyphRect.x, 3);
                EXPECT_LE(g.glyphRect.x + g.glyphRect.width + 2, 128);
            }
            ExpectPackingConsistent(freeRects, used, 128, 128);
            // The failure flags stay set once raised, so this leaves the whole test at the first
            // broken state instead of reporting it again for each later glyph.
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
        EXPECT_GT(packed, 40);
    }
}
