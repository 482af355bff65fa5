/*
 * Turns the alpha channel of an image into closed polygon outlines, and fills such outlines with
 * triangles. TraceAlphaOutline thresholds alpha into a 0/1 mask, grows it with Dilate, walks the
 * boundary in TraceLoops, thins the loops with SimplifyLoop and takes the bounds from the paths
 * that survive. The travel direction chosen in TraceLoops gives outer contours a positive area and
 * holes a negative one, and the later steps rely on that sign. TriangulateOutline is a separate
 * step that runs paths through the Tess2 function table. Nothing is kept here between calls.
 */
#include "Runtime/Graphics/AlphaOutline.h"

#include "Runtime/Graphics/Tess2.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The inside grown by `radius` pixels in every direction (a square neighbourhood),
    // through running sums: linear in the image whatever the radius.
    std::vector<uint8_t> Dilate(const std::vector<uint8_t>& mask, int w, int h, int radius)
    {
        // Rows are grown first and columns are then grown over that result, so a pixel ends up set
        // when an inside pixel lies within the radius in both x and y.
        std::vector<uint8_t> rows(mask.size(), 0);
        // Both passes share this buffer, hence the longer side. The extra entry holds the leading
        // zero that makes sums[b] - sums[a] the count of inside pixels in [a, b).
        std::vector<int> sums(size_t(std::max(w, h)) + 1);
        for (int y = 0; y < h; ++y)
        {
            sums[0] = 0;
            for (int x = 0; x < w; ++x)
                sums[size_t(x) + 1] = sums[size_t(x)] + mask[size_t(y) * size_t(w) + size_t(x)];
            for (int x = 0; x < w; ++x)
            {
                // The window is cut at the image's edge: with w = 6, radius 1 and x = 0 it is [0,
                // 2), so pixels 0 and 1 are counted.
                const int a = std::max(0, x - radius), b = std::min(w, x + radius + 1);
                rows[size_t(y) * size_t(w) + size_t(x)] = sums[size_t(b)] - sums[size_t(a)] > 0 ? 1 : 0;
            }
        }
        std::vector<uint8_t> out(mask.size(), 0);
        for (int x = 0; x < w; ++x)
        {
            sums[0] = 0;
            for (int y = 0; y < h; ++y)
                sums[size_t(y) + 1] = sums[size_t(y)] + rows[size_t(y) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y)
            {
                const int a = std::max(0, y - radius), b = std::min(h, y + radius + 1);
                out[size_t(y) * size_t(w) + size_t(x)] = sums[size_t(b)] - sums[size_t(a)] > 0 ? 1 : 0;
            }
        }
        return out;
    }

    // Directions of boundary edges: 0 +x, 1 +y, 2 -x, 3 -y.
    const int kDX[4] = {1, 0, -1, 0};
    // The directions run counter-clockwise with y pointing up, so adding 1 to one is a left turn
    // and adding 3 a right turn.
    const int kDY[4] = {0, 1, 0, -1};

    // One unit side between an inside and an outside pixel, held as its start point and direction.
    // Points lie on the corner lattice, so x reaches w and y reaches h; used marks an edge that a
    // loop has already taken.
    struct Edge
    {
        int32_t x, y;
        uint8_t dir;
        bool used;
    };

    // Closed loops of pixel-corner points (corners only), inside on the left of travel.
    std::vector<std::vector<Vector2f>> TraceLoops(const std::vector<uint8_t>& mask, int w, int h)
    {
        // Positions beyond the image count as outside, so a shape that touches the border still
        // gets edges there and its loop closes.
        const auto inside = [&](int x, int y)
        { return x >= 0 && y >= 0 && x < w && y < h && mask[size_t(y) * size_t(w) + size_t(x)] != 0; };
        std::vector<Edge> edges;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (!inside(x, y))
                    continue;
                // The four start points go round the pixel counter-clockwise, each edge ending
                // where the next side begins. A lone pixel therefore yields four edges that
                // already form a loop.
                if (!inside(x, y - 1))
                    edges.push_back({x, y, 0, false});
                if (!inside(x + 1, y))
                    edges.push_back({x + 1, y, 1, false});
                if (!inside(x, y + 1))
                    edges.push_back({x + 1, y + 1, 2, false});
                if (!inside(x - 1, y))
                    edges.push_back({x, y + 1, 3, false});
            }
        // At most two edges leave a lattice point (where two inside pixels touch diagonally).
        const size_t stride = size_t(w) + 1;
        // Edges are indexed by start point, two slots for a point and -1 for an empty slot, so the
        // end of one edge leads straight to its successors.
        std::vector<int32_t> starts((size_t(w) + 1) * (size_t(h) + 1) * 2, -1);
        for (size_t i = 0; i < edges.size(); ++i)
        {
            const size_t slot = (size_t(edges[i].y) * stride + size_t(edges[i].x)) * 2;
            // With w = 6 the stride is 7, so point (2, 1) owns slots 18 and 19; the second edge
            // leaving it goes to 19.
            starts[starts[slot] < 0 ? slot : slot + 1] = int32_t(i);
        }
        std::vector<std::vector<Vector2f>> loops;
        for (size_t first = 0; first < edges.size(); ++first)
        {
            if (edges[first].used)
                continue;
            std::vector<Vector2f> loop;
            int32_t current = int32_t(first);
            // Matches no direction, so the starting point is recorded at first even when it lies
            // in the middle of a straight side. That happens with a hole two or more pixels wide:
            // its first edge in scan order is the leftmost of a run travelling in -x.
            int previousDir = -1;
            // The walk ends when it is back at its start and finds the first edge used.
            while (current >= 0 && !edges[size_t(current)].used)
            {
                Edge& edge = edges[size_t(current)];
                edge.used = true;
                // A point is added where the direction changes, so a straight run of unit edges
                // leaves a single point.
                if (edge.dir != previousDir)
                    loop.emplace_back(float(edge.x), float(edge.y));
                previousDir = edge.dir;
                const int nx = edge.x + kDX[edge.dir], ny = edge.y + kDY[edge.dir];
                const size_t slot = (size_t(ny) * stride + size_t(nx)) * 2;
                // Left turn first, so pixels that touch only at a corner get loops of their own.
                int32_t next = -1;
                for (int turn : {1, 0, 3})
                {
                    // The mask wraps the direction: a left turn from 3 gives 4 & 3 = 0, which is
                    // +x.
                    const int want = (edge.dir + turn) & 3;
                    for (size_t s = slot; s < slot + 2; ++s)
                        if (starts[s] >= 0 && edges[size_t(starts[s])].dir == want && !edges[size_t(starts[s])].used)
                            next = starts[s];
                    if (next >= 0)
                        break;
                }
                current = next;
            }
            // The first point is a corner only when the last edge turned into it.
            if (loop.size() > 1 && previousDir == edges[first].dir)
                loop.erase(loop.begin());
            if (loop.size() >= 3)
                loops.push_back(std::move(loop));
        }
        return loops;
    }

    // Shoelace sum: positive for a counter-clockwise loop, negative for a clockwise one, 0 for an
    // empty one. The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1. Doubles keep
    // small differences between large products.
    float SignedArea(const std::vector<Vector2f>& loop)
    {
        double sum = 0.0;
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
            sum += double(loop[j].x) * loop[i].y - double(loop[i].x) * loop[j].y;
        return float(sum * 0.5);
    }

    float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length2 = dx * dx + dy * dy;
        // A segment of no length gives t = 0, which measures the distance to its start and avoids
        // a division by zero.
        float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        return std::sqrt(ex * ex + ey * ey);
    }

    // Douglas-Peucker step: the point farthest from the segment a-b is kept if it lies beyond
    // epsilon, and both sides of it are treated again; otherwise the points between stay unmarked
    // and fall away. The caller has to mark a and b itself. The index lies strictly between them,
    // so the ranges shrink and the recursion ends.
    void Simplify(const std::vector<Vector2f>& points, size_t a, size_t b, float epsilon, std::vector<uint8_t>& keep)
    {
        // [a, b] along the loop (b may wrap past the end).
        const size_t n = points.size();
        float farthest = 0.0f;
        size_t index = a;
        for (size_t i = a + 1; i < b; ++i)
        {
            const float d = DistanceToSegment(points[i % n], points[a % n], points[b % n]);
            if (d > farthest)
            {
                farthest = d;
                index = i;
            }
        }
        if (farthest > epsilon && index != a)
        {
            keep[index % n] = 1;
            Simplify(points, a, index, epsilon, keep);
            Simplify(points, index, b, epsilon, keep);
        }
    }

    std::vector<Vector2f> SimplifyLoop(const std::vector<Vector2f>& loop, float epsilon)
    {
        // No tolerance means no change, and loops of up to four points are left alone, so a
        // rectangle keeps its corners.
        if (epsilon <= 0.0f || loop.size() <= 4)
            return loop;
        // Split at the point farthest from the first, then simplify both halves.
        size_t far = 0;
        // Below the smallest possible distance, so the first candidate is taken and far cannot
        // stay 0.
        float best = -1.0f;
        for (size_t i = 1; i < loop.size(); ++i)
        {
            const float dx = loop[i].x - loop[0].x, dy = loop[i].y - loop[0].y;
            if (dx * dx + dy * dy > best)
            {
                best = dx * dx + dy * dy;
                far = i;
            }
        }
        std::vector<uint8_t> keep(loop.size(), 0);
        keep[0] = keep[far] = 1;
        Simplify(loop, 0, far, epsilon, keep);
        // The end index loop.size() wraps to point 0 and closes the loop. With 10 points and far =
        // 6 the two ranges are [0, 6] and [6, 10], where 10 % 10 is 0.
        Simplify(loop, far, loop.size(), epsilon, keep);
        std::vector<Vector2f> out;
        for (size_t i = 0; i < loop.size(); ++i)
            if (keep[i] != 0)
                out.push_back(loop[i]);
        return out;
    }
} // namespace

bool TraceAlphaOutline(const uint8_t* rgba, int width, int height, const AlphaOutlineSettings& settings,
                       OutlinePaths& paths, Rectf& bounds)
{
    // The outputs are reset ahead of the checks, so an early return leaves no result of a former
    // call in them.
    paths.clear();
    bounds = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> mask(size_t(width) * size_t(height));
    size_t insideCount = 0;
    for (size_t i = 0; i < mask.size(); ++i)
    {
        mask[i] = rgba[i * 4 + 3] > settings.alphaThreshold ? 1 : 0;
        insideCount += mask[i];
    }
    if (insideCount == 0)
        return false;
    // Even an extrude of 0 grows the mask by one pixel, which closes enclosed holes up to two
    // pixels wide.
    mask = Dilate(mask, width, height, std::clamp(settings.extrude, 1, 32));

    std::vector<std::vector<Vector2f>> loops = TraceLoops(mask, width, height);
    const float imageArea = float(width) * float(height);
    float detail = settings.detail;
    const bool automatic = detail < 0.0f;
    if (automatic)
    {
        // Larger shapes can lose more corners: the detail falls from 1 to 0.5 as the traced
        // area grows to the whole image.
        float area = 0.0f;
        // Hole loops are negative, so the sum is the covered area with the holes taken off.
        for (const auto& loop : loops)
            area += SignedArea(loop);
        // A shape covering half the image gets 1 - 0.5 * 0.5 = 0.75.
        detail = 1.0f - 0.5f * std::clamp(area / imageArea, 0.0f, 1.0f);
    }
    detail = std::clamp(detail, 0.0f, 1.0f);
    // The tolerance is in pixels and scales with the longer side: a 200 x 100 image at detail 0.5
    // allows 0.5 * 0.05 * 200 = 5. Detail 1 gives 0, which SimplifyLoop takes as "leave
    // unchanged".
    const float epsilon = (1.0f - detail) * 0.05f * float(std::max(width, height));
    for (auto& loop : loops)
    {
        // Measured before simplification, so whether a hole is dropped does not depend on the
        // tolerance.
        const float area = SignedArea(loop);
        const bool hole = area < 0.0f;
        if (hole && (!settings.includeHoles || (automatic && -area < imageArea * 0.25f)))
            continue;
        std::vector<Vector2f> simplified = SimplifyLoop(loop, epsilon);
        // A thin loop can collapse to two points or a line, which has nothing to fill.
        if (simplified.size() < 3 || std::fabs(SignedArea(simplified)) <= 0.0f)
            continue;
        paths.push_back(std::move(simplified));
    }
    if (paths.empty())
        return false;
    // The minima start at the far edge and the maxima at 0, so the first point replaces them.
    // Simplified paths are measured, so the bounds can be tighter than the grown mask.
    float minX = float(width), minY = float(height), maxX = 0.0f, maxY = 0.0f;
    for (const auto& path : paths)
        for (const Vector2f& p : path)
        {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    bounds = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

bool TriangulateOutline(const OutlinePaths& paths, bool nonZero, std::vector<Vector2f>& vertices,
                        std::vector<uint16_t>& indices)
{
    // Without the library there is no triangulation (its load logged why).
    if (!tess2::Load())
        return false;
    // From here the function owns the tesselator, so later failures leave result false and run on
    // to the deletion instead of returning.
    TESStesselator* tess = tess2::Table().tessNewTess(nullptr);
    if (tess == nullptr)
        return false;
    // Paths of fewer than three points enclose no area and are skipped. The others are read in
    // place as two coordinates per Vector2f stride.
    for (const auto& path : paths)
        if (path.size() >= 3)
            tess2::Table().tessAddContour(tess, 2, path.data(), int(sizeof(Vector2f)), int(path.size()));
    bool result = false;
    // Polygons of size 3 make an element three indices, and vertices have two coordinates. Without
    // a normal the library works one out itself.
    if (tess2::Table().tessTesselate(tess, nonZero ? TESS_WINDING_NONZERO : TESS_WINDING_ODD, TESS_POLYGONS, 3, 2,
                                     nullptr) != 0)
    {
        const int vertexCount = tess2::Table().tessGetVertexCount(tess);
        const int elementCount = tess2::Table().tessGetElementCount(tess);
        // With 65535 vertices the highest index is 65534, which still fits 16 bits.
        if (vertexCount > 0 && vertexCount <= 65535 && elementCount > 0)
        {
            const TESSreal* v = tess2::Table().tessGetVertices(tess);
            const TESSindex* e = tess2::Table().tessGetElements(tess);
            std::vector<Vector2f> outVertices(static_cast<size_t>(vertexCount));
            for (int i = 0; i < vertexCount; ++i)
                outVertices[size_t(i)] = Vector2f(v[i * 2], v[i * 2 + 1]);
            std::vector<uint16_t> outIndices;
            outIndices.reserve(size_t(elementCount) * 3);
            bool valid = true;
            for (int i = 0; i < elementCount * 3 && valid; ++i)
            {
                // An index out of range, such as the library's undefined marker, rejects the whole
                // result; the narrowed value pushed below is then thrown away with outIndices.
                valid = e[i] >= 0 && e[i] < vertexCount;
                outIndices.push_back(uint16_t(e[i]));
            }
            if (valid)
            {
                vertices = std::move(outVertices);
                indices = std::move(outIndices);
                result = true;
            }
        }
    }
    // v and e point into the tesselator's memory, so it can go only after the copies are made.
    tess2::Table().tessDeleteTess(tess);
    return result;
}
