/*
 * Packs glyphs by the maximal-rectangles method: the free space is a list of rectangles that may
 * overlap one another. TryPackGlyph pads the glyph's size, has ChooseNode score the free
 * rectangles that can hold it, and places the node at the winner's top-left corner. Every free
 * rectangle the node overlaps is replaced by the strips left around it, and pruning drops those
 * contained in others. The caller keeps the lists and counts and passes them back for the next
 * glyph.
 */
#include "Modules/TextCore/Native/FontEngine/GlyphPacking.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>

namespace TextCore
{
    namespace
    {
        // Length of the overlap of [a0, a1] and [b0, b1]; 0 when they do not meet.
        int32_t CommonInterval(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
        {
            if (a1 < b0 || b1 < a0)
                return 0;
            return std::min(a1, b1) - std::max(a0, b0);
        }

        // Measures how much of the node's outline, placed at the corner of `f`, would touch the
        // atlas border or used rectangles. A 10 x 20 node in the corner of an empty, larger atlas
        // scores 20 + 10 = 30.
        int32_t ContactScore(const GlyphRect& f, int32_t w, int32_t h, int32_t binWidth, int32_t binHeight,
                             const std::vector<GlyphRect>& used)
        {
            int32_t score = 0;
            if (f.x == 0 || f.x + w == binWidth)
                score += h;
            if (f.y == 0 || f.y + h == binHeight)
                score += w;
            for (const GlyphRect& u : used)
            {
                if (u.x == f.x + w || u.x + u.width == f.x)
                    score += CommonInterval(f.y, f.y + h, u.y, u.y + u.height);
                if (u.y == f.y + h || u.y + u.height == f.y)
                    score += CommonInterval(f.x, f.x + w, u.x, u.x + u.width);
            }
            return score;
        }

        // The free rectangle the heuristic prefers for a w x h node; node height 0 when
        // none fits.
        GlyphRect ChooseNode(GlyphPackingMode mode, int32_t w, int32_t h, int32_t binWidth, int32_t binHeight,
                             const std::vector<GlyphRect>& freeRects, const std::vector<GlyphRect>& used)
        {
            GlyphRect node;
            int64_t best1 = INT64_MAX;
            int64_t best2 = INT64_MAX;
            // Below any real score, so a node that touches nothing can still be chosen.
            int32_t bestContact = -1;
            for (const GlyphRect& f : freeRects)
            {
                // Nodes are never rotated; past this test both leftovers are 0 or more.
                if (f.width < w || f.height < h)
                    continue;
                const int64_t dx = std::llabs(int64_t(f.width) - w);
                const int64_t dy = std::llabs(int64_t(f.height) - h);
                int64_t s1 = 0;
                int64_t s2 = 0;
                switch (mode)
                {
                case GlyphPackingMode::kBestShortSideFit:
                    // For a 10 x 10 node, a 12 x 40 rectangle leaves 2 and 30, and a 15 x 15 one
                    // leaves 5 and 5. This rule takes the first; the long-side and area rules take
                    // the second.
                    s1 = std::min(dx, dy);
                    s2 = std::max(dx, dy);
                    break;
                case GlyphPackingMode::kBestLongSideFit:
                    s1 = std::max(dx, dy);
                    s2 = std::min(dx, dy);
                    break;
                case GlyphPackingMode::kBestAreaFit:
                    s1 = int64_t(f.width) * f.height - int64_t(w) * h;
                    s2 = std::min(dx, dy);
                    break;
                case GlyphPackingMode::kBottomLeftRule:
                    // Smallest far edge in y first, then smallest x.
                    s1 = int64_t(f.y) + h;
                    s2 = f.x;
                    break;
                case GlyphPackingMode::kContactPointRule:
                {
                    const int32_t score = ContactScore(f, w, h, binWidth, binHeight, used);
                    if (score > bestContact)
                    {
                        bestContact = score;
                        node = GlyphRect{f.x, f.y, w, h};
                    }
                    // Goes on to the next rectangle: this mode maximizes its own score, and the
                    // zeros in s1 and s2 would win the minimizing test below.
                    continue;
                }
                }
                // Strict comparisons let the earlier rectangle win a full tie, so the result
                // depends on the list's order.
                if (s1 < best1 || (s1 == best1 && s2 < best2))
                {
                    best1 = s1;
                    best2 = s2;
                    node = GlyphRect{f.x, f.y, w, h};
                }
            }
            return node;
        }

        // Strict on all sides: rectangles that merely share an edge don't overlap and aren't
        // split.
        bool RectsOverlap(const GlyphRect& f, const GlyphRect& node)
        {
            return node.x < f.x + f.width && node.x + node.width > f.x && node.y < f.y + f.height &&
                   node.y + node.height > f.y;
        }

        // Each strip keeps the full width or height of `f`, so strips overlap at the corners. A 12
        // x 16 node at the origin of a 64 x 64 rectangle leaves 64 x 48 below and 52 x 64 to the
        // right.
        void SplitFreeRect(const GlyphRect& f, const GlyphRect& node, std::vector<GlyphRect>& out)
        {
            if (node.y > f.y)
                out.push_back(GlyphRect{f.x, f.y, f.width, node.y - f.y});
            if (node.y + node.height < f.y + f.height)
                out.push_back(GlyphRect{f.x, node.y + node.height, f.width, f.y + f.height - (node.y + node.height)});
            if (node.x > f.x && node.x < f.x + f.width)
                out.push_back(GlyphRect{f.x, f.y, node.x - f.x, f.height});
            if (node.x + node.width < f.x + f.width)
                out.push_back(GlyphRect{node.x + node.width, f.y, f.x + f.width - (node.x + node.width), f.height});
        }

        bool RectInside(const GlyphRect& a, const GlyphRect& b)
        {
            return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
        }

        // Compares each pair once. Equal rectangles contain each other, so the earlier one goes
        // and one copy remains.
        void PruneFreeRects(std::vector<GlyphRect>& rects)
        {
            for (size_t i = 0; i < rects.size(); ++i)
            {
                for (size_t j = i + 1; j < rects.size(); ++j)
                {
                    if (RectInside(rects[i], rects[j]))
                    {
                        rects.erase(rects.begin() + ptrdiff_t(i));
                        // At index 0 this wraps around, and the loop's ++i brings it back to 0, so
                        // the element that moved into the slot is examined next.
                        --i;
                        break;
                    }
                    if (RectInside(rects[j], rects[i]))
                    {
                        rects.erase(rects.begin() + ptrdiff_t(j));
                        --j;
                    }
                }
            }
        }
    } // namespace

    bool TryPackGlyph(GlyphMarshallingStruct& glyph, int32_t padding, GlyphPackingMode packingMode,
                      GlyphRenderMode renderMode, int32_t atlasWidth, int32_t atlasHeight,
                      std::vector<GlyphRect>& freeRects, int32_t& freeCount, std::vector<GlyphRect>& usedRects,
                      int32_t& usedCount)
    {
        if (int32_t(packingMode) < 0 || int32_t(packingMode) > int32_t(GlyphPackingMode::kContactPointRule))
            return false;
        // The counts decide how much of each list is valid: extra entries are dropped and a
        // negative count means none. This happens even when no place is found afterwards.
        freeRects.resize(size_t(std::max(freeCount, 0)));
        usedRects.resize(size_t(std::max(usedCount, 0)));

        // The edge is added once to each dimension and lies before the glyph. With width 10, edge
        // 1 and padding 2 the node is 15 wide, and a node at 0 puts the glyph at x = 3, with 2
        // columns of padding after it.
        const int32_t edge = GlyphEdgeOf(renderMode);
        const int64_t w64 = int64_t(glyph.glyphRect.width) + edge + 2 * int64_t(padding);
        const int64_t h64 = int64_t(glyph.glyphRect.height) + edge + 2 * int64_t(padding);
        // A negative size (padding larger than the glyph) would write a node that overlaps
        // everything, and one beyond any atlas would overflow the scores. No height is the
        // no-candidate mark; a glyph of no width but some height still takes its column.
        if (w64 < 0 || h64 <= 0 || w64 > INT32_MAX / 2 || h64 > INT32_MAX / 2)
            return false;
        const int32_t w = int32_t(w64);
        const int32_t h = int32_t(h64);

        // The atlas size enters only the contact score; what keeps a node within the atlas is the
        // free list.
        const GlyphRect node =
            ChooseNode(packingMode, w, h, atlasWidth - edge, atlasHeight - edge, freeRects, usedRects);
        if (node.height == 0)
            return false;

        // Only the rectangles present before the split are split; the parts come after.
        size_t count = freeRects.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (!RectsOverlap(freeRects[i], node))
                continue;
            // A copy, because the erase and the appends below would invalidate a reference into
            // the vector.
            const GlyphRect f = freeRects[i];
            freeRects.erase(freeRects.begin() + ptrdiff_t(i));
            // The next rectangle slides into this slot; shrinking `count` as well keeps the new
            // strips, appended at the end, out of the loop.
            --i;
            --count;
            SplitFreeRect(f, node, freeRects);
        }

        // Only the glyph's position is changed; the used list records the whole padded node, so
        // later glyphs keep their distance.
        glyph.glyphRect.x = node.x + padding + edge;
        glyph.glyphRect.y = node.y + padding + edge;
        PruneFreeRects(freeRects);
        usedRects.push_back(node);
        // Both counts must match the lists, since the next call resizes the lists to them.
        freeCount = int32_t(freeRects.size());
        usedCount = int32_t(usedRects.size());
        return true;
    }
} // namespace TextCore
