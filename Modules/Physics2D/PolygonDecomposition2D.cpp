/*
 * Turns closed 2D outlines into convex polygon shapes for the Box2D solver. DecomposePaths drives
 * the work: TransformPathToBody maps and welds a path, libtess2 cuts the surviving contours into
 * pieces, and IsValidPolygonPiece judges a piece before it becomes a b2PolygonShape. The functions
 * share no state beyond their arguments, and the tessellator lives for one call. A path or piece
 * that fails a test is skipped while the rest goes on, so a true result does not mean that the
 * whole outline is covered.
 */
#include "Modules/Physics2D/PolygonDecomposition2D.h"

#include "Runtime/Graphics/Tess2.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <memory>

namespace
{
    // Positive when b lies counter-clockwise of a; the hull walk and the area sums below depend on
    // this sign.
    float Cross2(const Vector2f& a, const Vector2f& b)
    {
        return a.x * b.y - a.y * b.x;
    }

    float DistanceSquared2(const Vector2f& a, const Vector2f& b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    }

    // The tessellator, deleted on every path out.
    struct TessellatorDeleter
    {
        void operator()(TESStesselator* tess) const { tess2::Table().tessDeleteTess(tess); }
    };
} // namespace

namespace PolygonDecomposition2D
{
    bool TransformPathToBody(const Polygon2D::TPath& path, const Matrix4x4f& transform, const Vector2f& offset,
                             dynamic_array<Vector2f>& out)
    {
        out.clear();
        const float weldSquared = kWeldDistance * kWeldDistance;
        for (const Vector2f& p : path)
        {
            // The offset is added before the matrix, so it is scaled and rotated with the path:
            // with a pure scale of 2, p.x = 3 and offset.x = 1 give 8, not 7.
            Vector3f q = transform.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
                q.x * q.x + q.y * q.y + q.z * q.z > 1e12f)
            {
                out.clear();
                return false;
            }
            Vector2f point(std::fabs(q.x) < 1.1920929e-6f ? 0.0f : q.x, std::fabs(q.y) < 1.1920929e-6f ? 0.0f : q.y);
            // Measured from the last kept point, so short steps add up: of x = 0, 0.002 and 0.004
            // the second goes and the third stays. The last point is not compared with the first.
            if (!out.empty() && DistanceSquared2(point, out.back()) <= weldSquared)
                continue;
            out.push_back(point);
        }
        return true;
    }

    bool IsValidPolygonPiece(const Vector2f* vertices, int count, float weldDistanceSquared)
    {
        if (count < 3 || count > b2_maxPolygonVertices)
            return false;

        Vector2f welded[b2_maxPolygonVertices];
        int weldedCount = 0;
        for (int i = 0; i < count; ++i)
        {
            bool keep = true;
            for (int j = 0; j < weldedCount; ++j)
            {
                // Compared with all points kept so far, not just the previous one, so a closing
                // duplicate is caught here.
                if (DistanceSquared2(vertices[i], welded[j]) < weldDistanceSquared)
                {
                    keep = false;
                    break;
                }
            }
            if (keep)
                welded[weldedCount++] = vertices[i];
        }
        if (weldedCount < 3)
            return false;

        // The rightmost point, the lowest one on a tie, is certain to be a hull corner, so the
        // walk can start and end there.
        int start = 0;
        for (int i = 1; i < weldedCount; ++i)
        {
            if (welded[i].x > welded[start].x || (welded[i].x == welded[start].x && welded[i].y < welded[start].y))
                start = i;
        }
        Vector2f hull[b2_maxPolygonVertices];
        int hullCount = 0;
        int h = start;
        for (;;)
        {
            // Rounding could keep the walk from coming back to its start; this stops it before it
            // writes past the array.
            if (hullCount == b2_maxPolygonVertices)
                return false;
            hull[hullCount++] = welded[h];
            int e = 0;
            for (int j = 1; j < weldedCount; ++j)
            {
                if (e == h)
                {
                    e = j;
                    continue;
                }
                Vector2f r(welded[e].x - welded[h].x, welded[e].y - welded[h].y);
                Vector2f v(welded[j].x - welded[h].x, welded[j].y - welded[h].y);
                float c = Cross2(r, v);
                // A point clockwise of the current candidate replaces it, so the hull runs
                // counter-clockwise; of collinear points the farthest wins, which leaves out those
                // between. For the unit square the walk goes (1,0), (1,1), (0,1), (0,0).
                if (c < 0.0f || (c == 0.0f && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y))
                    e = j;
            }
            h = e;
            if (e == start)
                break;
        }
        if (hullCount < 3)
            return false;

        Vector2f ring[b2_maxPolygonVertices];
        int ringCount = 0;
        for (int i = 0; i < hullCount; ++i)
        {
            const Vector2f& prev = hull[(i + hullCount - 1) % hullCount];
            const Vector2f& next = hull[(i + 1) % hullCount];
            Vector2f e1(hull[i].x - prev.x, hull[i].y - prev.y);
            Vector2f e2(next.x - hull[i].x, next.y - hull[i].y);
            // Half the cross product is the area of the triangle prev, corner, next. Nearly
            // straight corners fall below the limit: edges (1, 0) and (1, 0.00001) give 0.000005.
            // Neighbours come from the hull, not from the ring built so far.
            if (0.5f * Cross2(e1, e2) >= 0.00001f)
                ring[ringCount++] = hull[i];
        }
        if (ringCount < 3)
            return false;

        // The area is summed relative to the mean point, which keeps the products small and
        // precise for a piece far from the origin.
        Vector2f mean(0.0f, 0.0f);
        for (int i = 0; i < ringCount; ++i)
        {
            mean.x += ring[i].x;
            mean.y += ring[i].y;
        }
        mean.x /= static_cast<float>(ringCount);
        mean.y /= static_cast<float>(ringCount);
        float area = 0.0f;
        for (int i = 0; i < ringCount; ++i)
        {
            const Vector2f& a = ring[i];
            const Vector2f& b = ring[(i + 1) % ringCount];
            if (DistanceSquared2(a, b) <= 1.4210855e-14f)
                return false;
            area += 0.5f * Cross2(Vector2f(a.x - mean.x, a.y - mean.y), Vector2f(b.x - mean.x, b.y - mean.y));
        }
        return std::isfinite(area) && area > 1.1920929e-7f;
    }

    bool DecomposePaths(const Polygon2D::TPaths& paths, const Matrix4x4f& transform, const Vector2f& offset,
                        dynamic_array<b2PolygonShape>& out)
    {
        // Without the library there are no pieces (its load logged why).
        if (!tess2::Load())
            return false;
        std::unique_ptr<TESStesselator, TessellatorDeleter> tess(tess2::Table().tessNewTess(nullptr));
        if (!tess)
            return false;
        dynamic_array<Vector2f> points(kMemTempAlloc);
        int contours = 0;
        for (const Polygon2D::TPath& path : paths)
        {
            if (path.size() < 3)
                continue;
            if (!TransformPathToBody(path, transform, offset, points) || points.size() < 3)
                continue;
            tess2::Table().tessAddContour(tess.get(), 2, points.data(), sizeof(Vector2f),
                                          static_cast<int>(points.size()));
            ++contours;
        }
        if (contours == 0)
            return false;
        if (!tess2::Table().tessTesselate(tess.get(), TESS_WINDING_ODD, TESS_POLYGONS, b2_maxPolygonVertices, 2,
                                          nullptr))
            return false;

        const TESSreal* vertices = tess2::Table().tessGetVertices(tess.get());
        const TESSindex* elements = tess2::Table().tessGetElements(tess.get());
        int elementCount = tess2::Table().tessGetElementCount(tess.get());
        const float weldSquared = kWeldDistance * kWeldDistance;
        bool made = false;
        for (int e = 0; e < elementCount; ++e)
        {
            // Polygons take b2_maxPolygonVertices slots each, shorter ones padded with TESS_UNDEF:
            // with 8 slots, polygon 2 starts at 16 and a triangle fills 16 to 18.
            const TESSindex* poly = elements + e * b2_maxPolygonVertices;
            Vector2f gathered[b2_maxPolygonVertices];
            int count = 0;
            for (int k = 0; k < b2_maxPolygonVertices && poly[k] != TESS_UNDEF; ++k)
            {
                Vector2f v(vertices[poly[k] * 2], vertices[poly[k] * 2 + 1]);
                if (count > 0 && DistanceSquared2(v, gathered[count - 1]) <= weldSquared)
                    continue;
                gathered[count++] = v;
            }
            // The check works on its own copies, so Set receives the gathered points and not the
            // hull found there.
            if (count < 3 || !IsValidPolygonPiece(gathered, count, weldSquared))
                continue;
            b2Vec2 piece[b2_maxPolygonVertices];
            for (int k = 0; k < count; ++k)
                piece[k].Set(gathered[k].x, gathered[k].y);
            b2PolygonShape& shape = out.emplace_back();
            shape.m_radius = b2PolygonRadius();
            shape.Set(piece, count);
            made = true;
        }
        return made;
    }
} // namespace PolygonDecomposition2D
