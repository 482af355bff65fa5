/*
 * Builds convex polygons and answers point, ray, bounds and mass queries on them. Each setter
 * fills count, vertices, normals and centroid together and leaves m_radius alone. Vertices run
 * counter-clockwise, and normal i points out of the edge from vertex i to the next one, wrapping
 * to 0; the queries depend on that pairing. Point and ray queries treat a radius up to
 * b2PolygonRadius() as a sharp outline, and a larger one as capsules laid along the edges. A
 * segment is stored as a polygon of two vertices.
 */
#include "Modules/Physics2DSolver/b2PolygonShape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"

#include <new>

namespace
{
    // Area-weighted mean of the centroids of a triangle fan. Needs counter-clockwise vertices that
    // enclose some area, since the sum is divided by the area.
    b2Vec2 PolygonCentroid(const b2Vec2* vs, int32_t count)
    {
        // The fan starts from the vertex average rather than the origin, which keeps the products
        // small and precise for a polygon far from the origin.
        b2Vec2 reference(0.0f, 0.0f);
        for (int32_t i = 0; i < count; ++i)
            reference += vs[i];
        reference *= 1.0f / static_cast<float>(count);

        b2Vec2 c(0.0f, 0.0f);
        float area = 0.0f;
        const float inv3 = 1.0f / 3.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            const b2Vec2& p2 = vs[i];
            const b2Vec2& p3 = i + 1 < count ? vs[i + 1] : vs[0];
            float triangleArea = 0.5f * b2Cross(p2 - reference, p3 - reference);
            area += triangleArea;
            c += triangleArea * inv3 * (reference + p2 + p3);
        }
        c *= 1.0f / b2Abs(area);
        return c;
    }
} // namespace

// The 2 by 2 box that replaces input from which no polygon can be built, so that Set leaves a
// usable shape in every case.
void b2PolygonShape::SetBoxFallback()
{
    m_count = 4;
    m_vertices[0].Set(-1.0f, -1.0f);
    m_vertices[1].Set(1.0f, -1.0f);
    m_vertices[2].Set(1.0f, 1.0f);
    m_vertices[3].Set(-1.0f, 1.0f);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

// Takes half extents, which must be positive to keep the winding counter-clockwise.
void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    // Has to follow the call above, which resets the centroid to zero.
    m_centroid = center;
    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        // Normals are directions, so they get the rotation without the shift.
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

// The second normal is the opposite of the first because edge 1 runs back from p2 to p1. Example:
// (0, 0) to (2, 0) gives normals (0, -1) and (0, 1). For coinciding points the normals stay close
// to zero length.
void b2PolygonShape::SetAsSegment(const b2Vec2& p1, const b2Vec2& p2)
{
    m_count = 2;
    m_vertices[0] = p1;
    m_vertices[1] = p2;
    m_centroid = 0.5f * (p1 + p2);
    b2Vec2 d = p2 - p1;
    b2Vec2 n(d.y, -d.x);
    if (n.Length() >= b2_epsilon)
        n.Normalize();
    m_normals[0] = n;
    m_normals[1] = -n;
}

// Accepts points in any order: welds near duplicates, wraps the convex hull, drops flat corners,
// then derives normals and centroid. Interior points disappear in the wrap. The members are
// written only once the hull has passed every test, or by the fallback box.
void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    if (count < 3)
    {
        SetBoxFallback();
        return;
    }
    // Points beyond the maximum are ignored, which keeps the fixed-size arrays below within
    // bounds.
    int32_t n = b2Min(count, b2_maxPolygonVertices);

    // Weld points closer than half the linear slop.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t tempCount = 0;
    // Compared against squared distances, so no square root is needed. The first point of a close
    // group is the one kept.
    const float weldSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32_t i = 0; i < n; ++i)
    {
        b2Vec2 v = points[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j)
        {
            if (b2DistanceSquared(v, ps[j]) < weldSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    if (tempCount < 3)
    {
        SetBoxFallback();
        return;
    }

    // Gift wrapping from the right-most point (lowest on ties).
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < tempCount; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Non-finite points can keep the wrap from closing: such input is degenerate.
        if (m >= tempCount)
        {
            SetBoxFallback();
            return;
        }
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < tempCount; ++j)
        {
            // The candidate may not be the current corner itself, as its zero offset would make
            // every cross product zero.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            // Negative means ps[j] lies clockwise of the candidate. The most clockwise point has
            // all others on its left, so the hull comes out counter-clockwise. Example: from (1,
            // -1) with candidate (-1, -1), the point (1, 1) gives (-2)(2) - (0)(0) = -4 and takes
            // over.
            float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of points in one line the farthest wins, so those in between do not become corners.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }

    b2Vec2 vs[b2_maxPolygonVertices];
    int32_t vertexCount = m;
    for (int32_t i = 0; i < m; ++i)
        vs[i] = ps[hull[i]];

    // Drop vertices that span no area with their neighbours.
    int32_t i = 0;
    while (i < vertexCount && vertexCount >= 3)
    {
        const b2Vec2& prev = vs[i == 0 ? vertexCount - 1 : i - 1];
        const b2Vec2& next = vs[i + 1 < vertexCount ? i + 1 : 0];
        // The area of the triangle formed with both neighbours: (0, 0), (1, 0), (2, 0) gives 0, so
        // the middle vertex goes.
        float area = 0.5f * b2Cross(vs[i] - prev, next - prev);
        // The validity test is needed because NaN compares false with any limit. After a removal i
        // stays put, since the next vertex has moved into its slot.
        if (area < 1e-5f || !b2IsValid(area))
        {
            for (int32_t k = i; k + 1 < vertexCount; ++k)
                vs[k] = vs[k + 1];
            --vertexCount;
            continue;
        }
        ++i;
    }
    if (vertexCount < 3)
    {
        SetBoxFallback();
        return;
    }

    m_count = vertexCount;
    for (int32_t k = 0; k < vertexCount; ++k)
        m_vertices[k] = vs[k];
    for (int32_t k = 0; k < vertexCount; ++k)
    {
        b2Vec2 edge = m_vertices[k + 1 < vertexCount ? k + 1 : 0] - m_vertices[k];
        // The edge turned clockwise, which points outwards for counter-clockwise winding: the
        // bottom edge (2, 0) gives (0, -2), then (0, -1).
        b2Vec2 normal(edge.y, -edge.x);
        normal.Normalize();
        m_normals[k] = normal;
    }
    m_centroid = PolygonCentroid(m_vertices, m_count);
}

// The copy is constructed inside memory from the allocator, so it must not be released with
// delete.
b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2PolygonShape));
    return new (mem) b2PolygonShape(*this);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // Moving the point into local space once is cheaper than transforming every vertex and normal.
    b2Vec2 pLocal = b2MulT(xf.q, p - xf.p);
    float skin = b2PolygonRadius();
    if (m_radius <= skin)
    {
        for (int32_t i = 0; i < m_count; ++i)
        {
            // Being in front of a single edge is enough to be outside a convex shape; a point
            // exactly on an edge counts as inside.
            if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
                return false;
        }
        return true;
    }
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
        {
            const b2Vec2& v2 = m_vertices[i + 1 < m_count ? i + 1 : 0];
            // The skin is taken off the radius, so only the rounding beyond it widens the shape.
            return b2SegmentCapsuleTestPoint(pLocal, m_vertices[i], v2, m_radius - skin);
        }
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    float skin = b2PolygonRadius();
    if (m_radius > skin)
    {
        bool hit = false;
        for (int32_t i = 0; i < m_count; ++i)
        {
            b2RayCastOutput edgeOutput;
            b2Vec2 c1 = b2Mul(xf, m_vertices[i]);
            b2Vec2 c2 = b2Mul(xf, m_vertices[i + 1 < m_count ? i + 1 : 0]);
            // Keeps the smallest fraction over all edges, because the first edge hit in index
            // order need not be the nearest along the ray. The output is written only on a hit.
            if (b2SegmentCapsuleRayCast(&edgeOutput, input, c1, c2, m_radius - skin) &&
                (!hit || edgeOutput.fraction < output->fraction))
            {
                *output = edgeOutput;
                hit = true;
            }
        }
        return hit;
    }

    // Clips the ray against each edge's half-plane, in local space. The part still inside all of
    // them is [lower, upper], and index remembers the edge that set lower.
    b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    b2Vec2 d = p2 - p1;
    float lower = 0.0f, upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        float denominator = b2Dot(m_normals[i], d);
        // A ray parallel to an edge never crosses it: it misses if it starts in front and is
        // otherwise unaffected by that edge.
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else
        {
            // A negative denominator means the ray enters the half-plane. Comparing products
            // avoids a division, and the sign of the denominator reverses the inequality. Example:
            // a box with half extents 1 and a ray from (-3, 0) to (1, 0) give -2 and -4 at the
            // left edge, so lower becomes 0.5, at x = -1.
            if (denominator < 0.0f && numerator < lower * denominator)
            {
                lower = numerator / denominator;
                index = i;
            }
            else if (denominator > 0.0f && numerator < upper * denominator)
            {
                upper = numerator / denominator;
            }
        }
        if (upper < lower)
            return false;
    }
    // No edge was entered when the ray starts inside the polygon, so that case reports no hit.
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    // Starting from the first vertex instead of zero keeps the origin out of the box; at least one
    // vertex is required.
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    float radius = includeRadius ? GetEffectiveRadius() : 0.0f;
    b2Vec2 r(radius, radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / static_cast<float>(m_count);

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = (i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0]) - s;
        float D = b2Cross(e1, e2);
        area += 0.5f * D;
        // D / 6 is a third of the triangle's area D / 2; the third corner is s itself and adds
        // nothing.
        center += (D / 6.0f) * (e1 + e2);
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (D / 12.0f) * (intx2 + inty2);
    }
    area = b2Abs(area);
    massData->mass = density * area;
    // A segment has no area: the factor 0 leaves its centre at the midpoint s, with zero mass.
    center *= area > 0.0f ? 1.0f / area : 0.0f;
    massData->center = center + s;
    // Parallel axis rule: subtracting the centre's offset from s and adding its offset from the
    // origin gives inertia about the body origin, not the centre of mass. Example: a centred box
    // with half extents 1 and density 1 has mass 4 and I = 8/3, with no shift.
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = area;
}
