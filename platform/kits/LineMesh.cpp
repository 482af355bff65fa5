/*
 * Turns a list of points into vertices, colours, texture coordinates and triangle indices. Dots
 * are written straight out as squares. For the other modes one quad per segment is first worked
 * out in a scratch list, then Merged corners move the ends of neighbouring quads, and only then
 * are the quads written to the mesh, followed by the triangles of Filled corners. The scratch
 * lists are indexed by segment, including those that draw nothing, so that widths, colours and
 * walked lengths stay matched to their segments.
 */
#include "platform/kits/LineMesh.h"

#include <algorithm>
#include <cmath>

namespace kits::lines
{
    namespace
    {
        struct Quad
        {
            // Start left, start right, end right, end left (left is the normal's side).
            LinePoint2 corner[4];
            bool drawn = false;
        };

        // Moves `a` by `s` times `b` in the plane and keeps the depth of `a`; this is how corners
        // inherit the depth of their point.
        LinePoint2 Add(LinePoint2 a, LinePoint2 b, float s = 1.0f)
        {
            return {a.x + b.x * s, a.y + b.y * s, a.z};
        }

        // `i` must not be negative. Past the end the last value repeats: with widths {2, 6, 4},
        // segment 5 gets 4.
        template <class T> T Nth(const std::vector<T>& values, int32_t i, T fallback)
        {
            if (values.empty())
                return fallback;
            return values[size_t(std::min<int32_t>(i, int32_t(values.size()) - 1))];
        }

        // The unit normal of a to b (its left side), or false for no length.
        bool Normal(LinePoint2 a, LinePoint2 b, LinePoint2& normal)
        {
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Written as a negated comparison so that a NaN length is refused too, before the
            // division.
            if (!(length > 0.0f))
                return false;
            normal = {-dy / length, dx / length, 0};
            return true;
        }

        // Appends a convex polygon as a fan around its first corner: four corners give the
        // triangles 0, 1, 2 and 0, 2, 3, offset by the vertices already present. Quads get texture
        // coordinates in the corner order of Quad; other polygons get the texture's middle.
        // Vertices, colours and uvs grow by the same count, so one index serves all three.
        void Emit(LineMesh& mesh, const LinePoint2* corners, int32_t count, LineColour colour)
        {
            static const LinePoint2 kQuadUv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
            const size_t base = mesh.vertices.size();
            mesh.vertices.insert(mesh.vertices.end(), corners, corners + count);
            mesh.colours.insert(mesh.colours.end(), size_t(count), colour);
            if (count == 4)
                mesh.uvs.insert(mesh.uvs.end(), kQuadUv, kQuadUv + 4);
            else
                mesh.uvs.insert(mesh.uvs.end(), size_t(count), LinePoint2{0.5f, 0.5f});
            const size_t first = mesh.triangles.size();
            mesh.triangles.resize(first + size_t(3 * (count - 2)));
            int32_t* t = mesh.triangles.data() + first;
            for (int32_t i = 1; i + 1 < count; ++i, t += 3)
            {
                t[0] = int32_t(base);
                t[1] = int32_t(base) + i;
                t[2] = int32_t(base) + i + 1;
            }
        }
    } // namespace

    int32_t CountSegments(SegmentMode mode, int32_t pointCount)
    {
        if (pointCount <= 0)
            return 0;
        switch (mode)
        {
        case SegmentMode::Strip:
            return pointCount - 1;
        case SegmentMode::Pairs:
            return pointCount / 2;
        case SegmentMode::Dots:
            return pointCount;
        }
        return 0;
    }

    bool SegmentContinues(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners, float joinGap,
                          int32_t segment)
    {
        // Also refuses -1, which lets WidthsOfSegment ask about the segment before the first one.
        if (segment < 0 || segment + 1 >= CountSegments(mode, int32_t(points.size())))
            return false;
        if (mode == SegmentMode::Strip)
            return true;
        if (mode != SegmentMode::Pairs || corners != CornerMode::Merged || !(joinGap > 0.0f))
            return false;
        const LinePoint2 end = points[size_t(2 * segment + 1)], start = points[size_t(2 * segment + 2)];
        const float dx = start.x - end.x, dy = start.y - end.y;
        return std::sqrt(dx * dx + dy * dy) <= joinGap;
    }

    // Only the start width can differ from the segment's own. With widths {2, 6, 4} on a blended
    // strip the segments run 2 to 2, 2 to 6 and 6 to 4.
    SegmentWidths WidthsOfSegment(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                                  const std::vector<float>& widths, float joinGap, WidthBlend blend, int32_t segment)
    {
        const float own = Nth(widths, segment, 1.0f);
        if (blend != WidthBlend::Blended || !SegmentContinues(points, mode, corners, joinGap, segment - 1))
            return {own, own};
        return {Nth(widths, segment - 1, 1.0f), own};
    }

    LineMesh BuildLineMesh(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                           const std::vector<float>& widths, const std::vector<LineColour>& colours, float overhang,
                           TextureSpan span, float joinGap, WidthBlend blend)
    {
        LineMesh mesh;
        BuildLineMesh(points, mode, corners, widths, colours, mesh, overhang, span, joinGap, blend);
        return mesh;
    }

    void BuildLineMesh(const std::vector<LinePoint2>& points, SegmentMode mode, CornerMode corners,
                       const std::vector<float>& widths, const std::vector<LineColour>& colours, LineMesh& mesh,
                       float overhang, TextureSpan span, float joinGap, WidthBlend blend)
    {
        const int32_t segments = CountSegments(mode, int32_t(points.size()));
        mesh.vertices.clear();
        mesh.colours.clear();
        mesh.uvs.clear();
        mesh.triangles.clear();
        // An upper bound: a filled corner adds two triangles of three vertices to a quad's four,
        // hence 10 vertices and 12 indices per segment.
        const size_t corners4 = size_t(std::max(segments, 0)) * (corners == CornerMode::Filled ? 10 : 4);
        mesh.vertices.reserve(corners4);
        mesh.colours.reserve(corners4);
        mesh.uvs.reserve(corners4);
        mesh.triangles.reserve(size_t(std::max(segments, 0)) * (corners == CornerMode::Filled ? 12 : 6));
        if (mode == SegmentMode::Dots)
        {
            for (int32_t i = 0; i < segments; ++i)
            {
                const float h = Nth(widths, i, 1.0f) * 0.5f;
                const LinePoint2 p = points[size_t(i)];
                const LinePoint2 square[4] = {
                    {p.x - h, p.y + h, p.z}, {p.x - h, p.y - h, p.z}, {p.x + h, p.y - h, p.z}, {p.x + h, p.y + h, p.z}};
                Emit(mesh, square, 4, Nth(colours, i, LineColour{}));
            }
            // Dots stop here, so corners, overhang, texture span and blending have no effect on
            // them.
            return;
        }
        // Per thread, kept between calls: a line rebuilt every frame reuses them.
        thread_local std::vector<Quad> quads;
        thread_local std::vector<LinePoint2> normals;
        // Resets every entry, since the list still holds the quads of the line built before on
        // this thread.
        quads.assign(size_t(std::max(segments, 0)), Quad{});
        normals.assign(quads.size(), LinePoint2{});
        for (int32_t i = 0; i < segments; ++i)
        {
            const int32_t first = mode == SegmentMode::Strip ? i : 2 * i;
            LinePoint2 a = points[size_t(first)], b = points[size_t(first + 1)];
            LinePoint2 n;
            // The quad stays undrawn, and the corner steps below skip both joints it takes part
            // in.
            if (!Normal(a, b, n))
                continue;
            // Along the segment is the normal turned back a quarter.
            const LinePoint2 along = {n.y, -n.x, 0};
            a = Add(a, along, -overhang);
            b = Add(b, along, overhang);
            const SegmentWidths w = WidthsOfSegment(points, mode, corners, widths, joinGap, blend, i);
            const float hs = w.start * 0.5f, he = w.end * 0.5f;
            Quad& q = quads[size_t(i)];
            q.corner[0] = Add(a, n, hs);
            q.corner[1] = Add(a, n, -hs);
            q.corner[2] = Add(b, n, -he);
            q.corner[3] = Add(b, n, he);
            q.drawn = true;
            normals[size_t(i)] = n;
        }
        if (corners == CornerMode::Merged)
            for (int32_t i = 0; i + 1 < segments; ++i)
            {
                // The meeting ends are overwritten outright, so overhang remains only at ends that
                // are not joined.
                Quad &q = quads[size_t(i)], &next = quads[size_t(i + 1)];
                if (!q.drawn || !next.drawn || !SegmentContinues(points, mode, corners, joinGap, i))
                    continue;
                // Pairs meet about the middle of the gap between one's end and the next's start.
                LinePoint2 joint = points[size_t(i + 1)];
                if (mode == SegmentMode::Pairs)
                {
                    const LinePoint2 end = points[size_t(2 * i + 1)], start = points[size_t(2 * i + 2)];
                    joint = {(end.x + start.x) * 0.5f, (end.y + start.y) * 0.5f, (end.z + start.z) * 0.5f};
                }
                const LinePoint2 n0 = normals[size_t(i)], n1 = normals[size_t(i + 1)];
                LinePoint2 mitre = {n0.x + n1.x, n0.y + n1.y, 0};
                const float length = std::sqrt(mitre.x * mitre.x + mitre.y * mitre.y);
                // When the line turns straight back the two normals cancel out and there is no
                // mitre direction; both quads keep their square ends.
                if (!(length > 1e-6f))
                    continue;
                mitre = {mitre.x / length, mitre.y / length, 0};
                // Blended, both are as wide where they meet; else the narrower one sets the mitre.
                const float h = std::min(WidthsOfSegment(points, mode, corners, widths, joinGap, blend, i).end,
                                         WidthsOfSegment(points, mode, corners, widths, joinGap, blend, i + 1).start) *
                                0.5f;
                // The cosine of half the turn. Dividing the half-width by it puts the corner where
                // the two edges cross: for a right angle with h = 1 it is about 0.707, the reach
                // is about 1.414, and a joint at (10, 0) gives (9, 1) and (11, -1). The reach is
                // capped at 4h, which takes over once the cosine falls below 0.25; the 1e-3 floor
                // keeps the division away from zero.
                const float cosHalf = mitre.x * n0.x + mitre.y * n0.y;
                const float reach = std::min(h / std::max(cosHalf, 1e-3f), 4.0f * h);
                q.corner[3] = next.corner[0] = Add(joint, mitre, reach);
                q.corner[2] = next.corner[1] = Add(joint, mitre, -reach);
            }
        // Over the whole line u is the share of the line's length walked at each segment's ends.
        thread_local std::vector<float> walked;
        // One entry more than there are segments: segment i runs from walked[i] to walked[i + 1],
        // and back() exists even for an empty line.
        walked.assign(quads.size() + 1, 0.0f);
        if (span == TextureSpan::WholeLine)
        {
            for (int32_t i = 0; i < segments; ++i)
            {
                const int32_t first = mode == SegmentMode::Strip ? i : 2 * i;
                const LinePoint2 a = points[size_t(first)], b = points[size_t(first + 1)];
                // Measured between the points themselves, without overhang; for pairs the gaps are
                // not counted. Segment lengths 30, 0 and 10 add up to 0, 30, 30, 40 and become 0,
                // 0.75, 0.75, 1.
                walked[size_t(i + 1)] =
                    walked[size_t(i)] + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
            }
            const float total = walked.back();
            for (float& w : walked)
                w = total > 0.0f ? w / total : 0.0f;
        }
        for (int32_t i = 0; i < segments; ++i)
            if (quads[size_t(i)].drawn)
            {
                Emit(mesh, quads[size_t(i)].corner, 4, Nth(colours, i, LineColour{}));
                if (span == TextureSpan::WholeLine)
                {
                    // The last four entries belong to the quad just emitted. Only u is replaced; v
                    // keeps running across the line.
                    LinePoint2* uv = mesh.uvs.data() + mesh.uvs.size() - 4;
                    uv[0].x = uv[1].x = walked[size_t(i)];
                    uv[2].x = uv[3].x = walked[size_t(i + 1)];
                }
            }
        // A second pass, so the corner triangles come after all the quads in the mesh.
        if (mode == SegmentMode::Strip && corners == CornerMode::Filled)
            for (int32_t i = 0; i + 1 < segments; ++i)
            {
                const Quad &q = quads[size_t(i)], &next = quads[size_t(i + 1)];
                if (!q.drawn || !next.drawn)
                    continue;
                const LinePoint2 joint = points[size_t(i + 1)];
                const LineColour colour = Nth(colours, i, LineColour{});
                // One triangle per side of the joint, without testing which way the line turns:
                // the one on the outer side closes the gap, the other falls within the quads. Both
                // take the colour of the segment that ends here.
                const LinePoint2 left[3] = {joint, q.corner[3], next.corner[0]};
                const LinePoint2 right[3] = {joint, next.corner[1], q.corner[2]};
                Emit(mesh, left, 3, colour);
                Emit(mesh, right, 3, colour);
                if (span == TextureSpan::WholeLine)
                    for (LinePoint2* uv = mesh.uvs.data() + mesh.uvs.size() - 6;
                         uv != mesh.uvs.data() + mesh.uvs.size(); ++uv)
                        uv->x = walked[size_t(i + 1)];
            }
    }
} // namespace kits::lines
