/*
 * Answers which character, word, line or link of a laid-out text lies under a screen position or
 * nearest to it. A text query first has Prepare gather the rect transform, the layout records and
 * the world point into a Subject. Walkers shared by the exact and the nearest queries then turn
 * the records into world-space shapes and test the point against them in layout order, stopping at
 * the first that holds it. The nearest queries also measure distances and keep the smallest, while
 * the exact ones answer -1 on a miss. The caret queries build on the nearest ones and then decide
 * which half of the character was hit. The layout is only read, so the answers are as current as
 * the last layout.
 */
#include "GLR_TextHitTests.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Zavazozizu::GLR_HitTests
{
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;

    namespace
    {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        // Lives for one query only: `info` is a plain pointer that keeps nothing alive, and it is
        // null when the text has no layout records.
        struct Subject
        {
            Ref<RectTransform> rect;
            GLR_TextInfo* info = nullptr;
            Vector3 world;
        };

        Subject Prepare(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
        {
            Subject s;
            s.rect = text->get_rectTransform();
            s.info = text->get_textInfo().raw() ? text->get_textInfo().get() : nullptr;
            ScreenToWorldOnRect(s.rect, position, camera, s.world);
            return s;
        }

        // A quad's corners in world space: bottom-left, top-left, top-right, bottom-right.
        struct Quad
        {
            Vector3 bl, tl, tr, br;
        };

        // `bl` and `tr` are opposite corners in local space. Each of the four corners is
        // transformed on its own, so the quad follows the rect's rotation and scale.
        Quad WorldQuad(Ref<RectTransform> rect, Vector3 bl, Vector3 tr)
        {
            return {rect->TransformPoint(bl), rect->TransformPoint(Vector3(bl.x, tr.y, 0)), rect->TransformPoint(tr),
                    rect->TransformPoint(Vector3(tr.x, bl.y, 0))};
        }

        // A quad without width or height (a space laid out without padding) holds no point: the
        // projection test alone would take its whole band for its inside.
        bool Inside(const Quad& q, Vector3 w)
        {
            const Vector3 up = q.tl - q.bl, across = q.tr - q.tl;
            if (Vector3::Dot(up, up) == 0 || Vector3::Dot(across, across) == 0)
                return false;
            return PointInRectangle(w, q.bl, q.tl, q.tr, q.br);
        }

        // Gives the squared distance to the closest of the four edges; no root is needed since the
        // values are only compared with each other. It is above zero for a point well inside too,
        // so callers must test Inside first, or a neighbour could win over the quad that holds the
        // point.
        float EdgeDistance(const Quad& q, Vector3 w)
        {
            return std::min(std::min(SquaredDistanceToSegment(q.bl, q.tl, w), SquaredDistanceToSegment(q.tl, q.tr, w)),
                            std::min(SquaredDistanceToSegment(q.tr, q.br, w), SquaredDistanceToSegment(q.br, q.bl, w)));
        }

        // The characters first..last (inclusive) walked as NearestCharacter walks them: the
        // first holding the point, else the nearest (ties keep the earlier one).
        int32_t NearestIn(const Subject& s, int32_t first, int32_t last, bool visibleOnly, int32_t none,
                          bool intersectOnly)
        {
            // `none` is returned for an empty range, when no character qualifies, and with
            // intersectOnly when no quad holds the point.
            float best = kInfinity;
            int32_t result = none;
            for (int32_t i = first; i <= last; ++i)
            {
                const GLR_CharacterInfo& c = (*s.info->characterInfo)[i];
                // A skipped character can neither hold the point nor be the nearest.
                if (visibleOnly && !c.isVisible)
                    continue;
                const Quad q = WorldQuad(s.rect, c.bottomLeft, c.topRight);
                if (Inside(q, s.world))
                    return i;
                if (intersectOnly)
                    continue;
                const float d = EdgeDistance(q, s.world);
                if (d < best)
                {
                    best = d;
                    result = i;
                }
            }
            return result;
        }

        // Whether the point lies right of a character's middle.
        bool RightHalf(const Subject& s, int32_t i)
        {
            const GLR_CharacterInfo& c = (*s.info->characterInfo)[i];
            const float bl = s.rect->TransformPoint(c.bottomLeft).x, tr = s.rect->TransformPoint(c.topRight).x;
            // The point's place is measured as a fraction of the character's width along world x.
            // For a character from 10 to 20, a point at 14 gives 0.4 and counts as left, while 15
            // gives 0.5 and counts as right. The negated comparison also sends an undefined 0/0,
            // from a character of no width exactly at the point, to the right.
            return !((s.world.x - bl) / (tr - bl) < 0.5f);
        }
    } // namespace

    // Only x and y of the screen position matter; its z is dropped.
    bool ScreenToWorldOnRect(Ref<RectTransform> rect, Vector3 position, Ref<Camera> camera, Vector3& world)
    {
        return KolviEngine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
            rect, Vector2(position.x, position.y), camera, world);
    }

    // Projects the point onto the two edges that meet at b and asks whether both projections fall
    // within the edges, ends included. With a = (0,0), b = (0,2), c = (4,2), the point (1,1) gives
    // 2 within 0..4 and 4 within 0..16, so it is inside; (5,1) gives 20 on the second edge and is
    // outside. As borders count, a point on an edge shared by two characters goes to the one
    // walked first.
    bool PointInRectangle(Vector3 m, Vector3 a, Vector3 b, Vector3 c, Vector3)
    {
        const Vector3 ab = b - a, am = m - a, bc = c - b, bm = m - b;
        const float abam = Vector3::Dot(ab, am), bcbm = Vector3::Dot(bc, bm);
        return 0 <= abam && abam <= Vector3::Dot(ab, ab) && 0 <= bcbm && bcbm <= Vector3::Dot(bc, bc);
    }

    float SquaredDistanceToSegment(Vector3 a, Vector3 b, Vector3 p)
    {
        const Vector3 n = b - a, pa = a - p;
        // A positive value means that the point lies before a, so a itself is the closest place on
        // the segment.
        const float c = Vector3::Dot(n, pa);
        if (c > 0)
            return Vector3::Dot(pa, pa);
        const Vector3 bp = p - b;
        // Likewise the point lies beyond b. For a = (0,0), b = (10,0) and p = (13,4) this product
        // is 30, and the answer is 9 + 16 = 25.
        if (Vector3::Dot(n, bp) > 0)
            return Vector3::Dot(bp, bp);
        // Removing the part along the segment leaves the perpendicular. For p = (4,3) on the same
        // segment, c is -40 and n·n is 100, so pa = (-4,-3) becomes (0,-3) and the answer is 9.
        const Vector3 e = pa - n * (c / Vector3::Dot(n, n));
        return Vector3::Dot(e, e);
    }

    // Finds the fraction s of the way from p0 to p1 at which the plane through q with normal n is
    // met. From height 4 to height -4 against a level plane at height 0, D is -8 and N is -4, so s
    // = 0.5.
    bool SegmentPlaneIntersection(Vector3 p0, Vector3 p1, Vector3 q, Vector3 n, Vector3& point)
    {
        point = Vector3(0, 0, 0);
        const Vector3 u = p1 - p0, w0 = p0 - q;
        const float D = Vector3::Dot(n, u), N = -Vector3::Dot(n, w0);
        // A segment parallel to the plane has no single crossing. The answer is then whether it
        // lies in the plane, and `point` stays zero either way.
        if (std::fabs(D) < KolviEngine::Mathf::Epsilon)
            return N == 0;
        const float s = N / D;
        // The line would meet the plane outside the segment; both end points themselves still
        // count as hits.
        if (s < 0 || s > 1)
            return false;
        point = p0 + u * s;
        return true;
    }

    // The fallback 0 is also the answer when visibleOnly leaves no character to consider, so 0
    // alone does not prove that character 0 is near.
    int32_t NearestCharacter(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, bool visibleOnly)
    {
        const Subject s = Prepare(text, position, camera);
        return s.info ? NearestIn(s, 0, s.info->characterCount - 1, visibleOnly, 0, false) : 0;
    }

    // Makes the same walk as NearestCharacter but skips the distances, so a miss keeps the
    // fallback -1.
    int32_t IntersectingCharacter(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, bool visibleOnly)
    {
        const Subject s = Prepare(text, position, camera);
        return s.info ? NearestIn(s, 0, s.info->characterCount - 1, visibleOnly, -1, true) : -1;
    }

    namespace
    {
        // Compares world heights only, so a point far left or right of a line still belongs to it.
        // With lines spanning 20..30 and 5..15 and the point at 18, the distances are 2 and 3 and
        // the first line is nearest.
        int32_t LineAt(const Subject& s, bool intersectOnly)
        {
            float best = kInfinity;
            int32_t result = -1;
            for (int32_t i = 0; s.info && i < s.info->lineCount; ++i)
            {
                const GLR_LineInfo& line = (*s.info->lineInfo)[i];
                const float a = s.rect->TransformPoint(Vector3(0, line.ascender, 0)).y;
                const float b = s.rect->TransformPoint(Vector3(0, line.descender, 0)).y;
                // The bounds are exclusive: a point exactly on a line's border is not held by it.
                // The nearest search then sees a distance of 0, while the intersecting one moves
                // on.
                if (b < s.world.y && s.world.y < a)
                    return i;
                if (intersectOnly)
                    continue;
                const float d = std::min(std::fabs(a - s.world.y), std::fabs(b - s.world.y));
                if (d < best)
                {
                    best = d;
                    result = i;
                }
            }
            return result;
        }
    } // namespace

    int32_t NearestLine(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        return LineAt(Prepare(text, position, camera), false);
    }

    int32_t IntersectingLine(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        return LineAt(Prepare(text, position, camera), true);
    }

    int32_t NearestCharacterOnLine(Ref<GLR_Text> text, Vector3 position, int32_t line, Ref<Camera> camera,
                                   bool visibleOnly)
    {
        const Subject s = Prepare(text, position, camera);
        // This also catches the -1 that NearestLine gives for a text without lines, before it
        // could be used as an array index.
        if (!s.info || line < 0 || line >= s.info->lineCount)
            return 0;
        const GLR_LineInfo& l = (*s.info->lineInfo)[line];
        // A line of one character has nothing left once its last is excluded, so that character is
        // the answer without a search.
        if (l.firstCharacterIndex >= l.lastCharacterIndex)
            return l.lastCharacterIndex;
        // For a line of characters 5..9 the search covers 5..8 and falls back to 5.
        return NearestIn(s, l.firstCharacterIndex, l.lastCharacterIndex - 1, visibleOnly, l.firstCharacterIndex, false);
    }

    int32_t CursorIndexAt(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera, CaretPosition& side)
    {
        // The line is chosen first, by height alone, and then a character on it, so a point past
        // the end of a short line stays on that line even if a character of another line is
        // closer.
        const int32_t line = NearestLine(text, position, camera);
        const int32_t i = NearestCharacterOnLine(text, position, line, camera, false);
        const Subject s = Prepare(text, position, camera);
        // Set before the early returns so that the caller gets a valid side on each path.
        side = CaretPosition::Left;
        if (!s.info || s.info->characterCount == 0 || line < 0)
            return i;
        // On a line of one character the caret always stays on its left.
        if ((*s.info->lineInfo)[line].characterCount == 1)
            return i;
        side = RightHalf(s, i) ? CaretPosition::Right : CaretPosition::Left;
        return i;
    }

    // Searches the whole text rather than one line, and folds the side into the index: a hit on
    // the right half of character 5 gives 6, where the other overload gives 5 with Right.
    int32_t CursorIndexAt(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        const int32_t i = NearestCharacter(text, position, camera, false);
        const Subject s = Prepare(text, position, camera);
        // RightHalf reads a character record, so it must not run for an empty text, where i is a
        // mere fallback.
        if (!s.info || s.info->characterCount == 0)
            return i;
        // The result can equal characterCount: with 5 characters, the right half of character 4
        // gives 5, the place after the text.
        return RightHalf(s, i) ? i + 1 : i;
    }

    namespace
    {
        // Each word cut into segments at line changes; `visit` gets a segment's world quad and
        // answers whether to stop.
        template <class Visit> void WordSegments(const Subject& s, bool ownExtents, Visit visit)
        {
            for (int32_t w = 0; s.info && w < s.info->wordCount; ++w)
            {
                const GLR_WordInfo& word = (*s.info->wordInfo)[w];
                // Declared inside the loop, the segment state and the height extremes start afresh
                // for each word.
                bool started = false;
                Vector3 bl, tl;
                float maxAscender = -kInfinity, minDescender = kInfinity;
                for (int32_t j = word.firstCharacterIndex; j <= word.lastCharacterIndex && j < s.info->characterCount;
                     ++j)
                {
                    const GLR_CharacterInfo& c = (*s.info->characterInfo)[j];
                    // Hidden characters are skipped only until a segment starts; later ones widen
                    // it and may close it. A segment with no visible character is never visited.
                    if (!started && !c.isVisible)
                        continue;
                    maxAscender = std::max(maxAscender, c.ascender);
                    minDescender = std::min(minDescender, c.descender);
                    if (!started)
                    {
                        started = true;
                        bl = Vector3(c.bottomLeft.x, c.descender, 0);
                        tl = Vector3(c.bottomLeft.x, c.ascender, 0);
                    }
                    const bool last = j == word.lastCharacterIndex;
                    // The next record is read only when it exists. A word of characters 3..8 whose
                    // line changes after 5 is visited as 3..5 and 6..8, both under the same word
                    // index.
                    const bool lineChange = !last && j + 1 < s.info->characterCount &&
                                            c.lineNumber != (*s.info->characterInfo)[j + 1].lineNumber;
                    if (!last && !lineChange)
                        continue;
                    Vector3 qbl = bl, qtl = tl;
                    Vector3 tr(c.topRight.x, c.ascender, 0), br(c.topRight.x, c.descender, 0);
                    // With ownExtents the left edge keeps the first character's heights and the
                    // right edge the last one's. Otherwise both edges take the segment's extremes:
                    // ascenders 10 and 14 with descenders -2 and -4 give a quad from -4 to 14.
                    if (!ownExtents)
                    {
                        qbl.y = br.y = minDescender;
                        qtl.y = tr.y = maxAscender;
                    }
                    const Quad q{s.rect->TransformPoint(qbl), s.rect->TransformPoint(qtl), s.rect->TransformPoint(tr),
                                 s.rect->TransformPoint(br)};
                    if (visit(w, q))
                        return;
                    started = false;
                    if (lineChange)
                    {
                        // Without this reset, the next line's segment would keep the heights of
                        // the line before and reach up into it.
                        maxAscender = -kInfinity;
                        minDescender = kInfinity;
                    }
                }
            }
        }

        // Each link's text cut into segments at line changes, as words are, from any character
        // (hidden ones too); in page mode only the shown page's characters count.
        template <class Visit> void LinkSegments(Ref<GLR_Text> text, const Subject& s, Visit visit)
        {
            const bool pageMode = text->get_overflowMode() == TextOverflowModes::Page;
            const int32_t page = text->get_displayedPage();
            // Both linkCount and the array's real length limit the walk, so a count larger than
            // the array does no harm.
            for (int32_t k = 0;
                 s.info && s.info->linkInfo.raw() && k < s.info->linkCount && k < s.info->linkInfo->get_Length(); ++k)
            {
                const GLR_LinkInfo& link = (*s.info->linkInfo)[k];
                const int32_t first = std::max(link.textFirstCharacterIndex, 0);
                // Inclusive, and taken from the unclamped start: start 12 with length 4 ends at
                // 15, while length 0 ends at 11 and the loop does not run.
                const int32_t last = link.textFirstCharacterIndex + link.textLength - 1;
                bool started = false;
                Vector3 bl, tl;
                for (int32_t j = first; j <= last && j < s.info->characterCount; ++j)
                {
                    const GLR_CharacterInfo& c = (*s.info->characterInfo)[j];
                    // Page numbers in the records count from 0 and the displayed page from 1, so a
                    // record with page 0 is shown on page 1. Skipping happens before a segment
                    // starts, so a link that runs over from the previous page begins at its first
                    // character on this one.
                    if (pageMode && c.pageNumber + 1 != page)
                        continue;
                    if (!started)
                    {
                        started = true;
                        bl = Vector3(c.bottomLeft.x, c.descender, 0);
                        tl = Vector3(c.bottomLeft.x, c.ascender, 0);
                    }
                    const bool end = j == last;
                    const bool lineChange = !end && j + 1 < s.info->characterCount &&
                                            c.lineNumber != (*s.info->characterInfo)[j + 1].lineNumber;
                    if (!end && !lineChange)
                        continue;
                    // The heights come from the segment's first and last characters, with no
                    // extremes gathered as for words.
                    const Quad q{s.rect->TransformPoint(bl), s.rect->TransformPoint(tl),
                                 s.rect->TransformPoint(Vector3(c.topRight.x, c.ascender, 0)),
                                 s.rect->TransformPoint(Vector3(c.topRight.x, c.descender, 0))};
                    if (visit(k, q))
                        return;
                    started = false;
                }
            }
        }
    } // namespace

    int32_t IntersectingLink(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        const Subject s = Prepare(text, position, camera);
        int32_t found = -1;
        LinkSegments(text, s,
                     [&](int32_t k, const Quad& q)
                     {
                         // Returning false moves on to the next segment; returning true ends the
                         // whole walk, so the first link in order wins.
                         if (!Inside(q, s.world))
                             return false;
                         found = k;
                         return true;
                     });
        return found;
    }

    int32_t NearestLink(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        const Subject s = Prepare(text, position, camera);
        // Stays 0 if no segment is visited, for example when no link has text on the shown page.
        int32_t found = 0;
        float best = kInfinity;
        LinkSegments(text, s,
                     [&](int32_t k, const Quad& q)
                     {
                         if (Inside(q, s.world))
                         {
                             found = k;
                             return true;
                         }
                         const float d = EdgeDistance(q, s.world);
                         if (d < best)
                         {
                             best = d;
                             found = k;
                         }
                         return false;
                     });
        return found;
    }

    int32_t IntersectingWord(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        const Subject s = Prepare(text, position, camera);
        int32_t found = -1;
        // Passing false gives each segment its full height, so a point above a low letter still
        // hits the word if a taller letter stands beside it.
        WordSegments(s, false,
                     [&](int32_t w, const Quad& q)
                     {
                         if (!Inside(q, s.world))
                             return false;
                         found = w;
                         return true;
                     });
        return found;
    }

    int32_t NearestWord(Ref<GLR_Text> text, Vector3 position, Ref<Camera> camera)
    {
        const Subject s = Prepare(text, position, camera);
        int32_t found = 0;
        float best = kInfinity;
        // Passing true measures against the heights of the segment's end characters, so near a
        // word's top or bottom this query can judge a point differently from IntersectingWord.
        WordSegments(s, true,
                     [&](int32_t w, const Quad& q)
                     {
                         if (Inside(q, s.world))
                         {
                             found = w;
                             return true;
                         }
                         const float d = EdgeDistance(q, s.world);
                         if (d < best)
                         {
                             best = d;
                             found = w;
                         }
                         return false;
                     });
        return found;
    }

    bool IsInsideRectTransform(Ref<RectTransform> rect, Vector3 position, Ref<Camera> camera)
    {
        Vector3 world;
        ScreenToWorldOnRect(rect, position, camera, world);
        // One array of four corners is made on first use and then shared by later calls, which
        // overwrite it; its contents mean nothing after the return.
        static constinit Ref<xk::Array<Vector3>> s_Corners;
        if (!s_Corners.raw())
            s_Corners = xk::Array<Vector3>::New(4);
        rect->GetWorldCorners(s_Corners);
        return PointInRectangle(world, (*s_Corners)[0], (*s_Corners)[1], (*s_Corners)[2], (*s_Corners)[3]);
    }

    Ref<System::String> WordText(Ref<GLR_Text> text, GLR_WordInfo word)
    {
        std::u16string chars;
        Ref<GLR_TextInfo> info = text->get_textInfo();
        // Stops at whichever comes first, the word's end or the end of the records: a word of 3..6
        // in a text of 5 characters yields characters 3 and 4. A text without records or a
        // negative first index gives an empty string.
        for (int32_t i = word.firstCharacterIndex;
             info.raw() && i <= word.lastCharacterIndex && i >= 0 && i < info->characterCount; ++i)
            chars.push_back((*info->characterInfo)[i].character);
        return xk::NewString(chars.data(), int32_t(chars.size()));
    }
} // namespace Zavazozizu::GLR_HitTests
