/*
 * Implements the box operations that are too long for the header: growing, containment, corners,
 * transforms, distance and overlap. Work that needs corners or a moving centre goes through the
 * min/max form and is converted back to centre and extents at the end. The sphere test builds on
 * the squared point distance, so no square root is taken.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

const AABB AABB::zero = AABB(Vector3f::zero, Vector3f::zero);

void AABB::Encapsulate(const Vector3f& p)
{
    // A new point moves the centre as well as the extent. With x from -1 to 1 and a point at 3,
    // the range becomes -1 to 3, so centre 1 and extent 2.
    MinMaxAABB mm(*this);
    mm.Encapsulate(p);
    FromMinMax(mm.m_Min, mm.m_Max);
}

bool AABB::IsInside(const Vector3f& p) const
{
    Vector3f d = Abs(p - m_Center);
    return d.x <= m_Extent.x && d.y <= m_Extent.y && d.z <= m_Extent.z;
}

Vector3f AABB::ClosestPoint(const Vector3f& p) const
{
    Vector3f mn = GetMin(), mx = GetMax();
    return Vector3f(Clamp(p.x, mn.x, mx.x), Clamp(p.y, mn.y, mx.y), Clamp(p.z, mn.z, mx.z));
}

namespace
{
    void WriteBoxCorners(const Vector3f& mn, const Vector3f& mx, Vector3f out[8])
    {
        // Bits 0, 1 and 2 of i choose the maximum for x, y and z. Corner 5 (binary 101) is max x,
        // min y, max z.
        for (int i = 0; i < 8; ++i)
            out[i] = Vector3f((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
    }
} // namespace

void AABB::GetVertices(Vector3f outVertices[8]) const
{
    WriteBoxCorners(GetMin(), GetMax(), outVertices);
}

void MinMaxAABB::Expand(float amount)
{
    Vector3f a(amount, amount, amount);
    m_Min -= a;
    m_Max += a;
}

bool MinMaxAABB::IsInside(const Vector3f& p) const
{
    return p.x >= m_Min.x && p.x <= m_Max.x && p.y >= m_Min.y && p.y <= m_Max.y && p.z >= m_Min.z && p.z <= m_Max.z;
}

void MinMaxAABB::GetVertices(Vector3f outVertices[8]) const
{
    WriteBoxCorners(m_Min, m_Max, outVertices);
}

void TransformAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    in.GetVertices(corners);
    // Collecting into a local keeps the old contents of out from widening the result and lets in
    // and out be the same box.
    MinMaxAABB result;
    for (const Vector3f& c : corners)
        result.Encapsulate(m.MultiplyPoint3(c));
    out = result;
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    MinMaxAABB r;
    TransformAABB(MinMaxAABB(in), m, r);
    out = AABB(r);
}

void TransformAABBByExtents(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f c = m.MultiplyPoint3(in.m_Center);
    const Vector3f& e = in.m_Extent;
    Vector3f ext;
    for (int r = 0; r < 3; ++r)
        ext[r] = Abs(m.Get(r, 0)) * e.x + Abs(m.Get(r, 1)) * e.y + Abs(m.Get(r, 2)) * e.z;
    out = AABB(c, ext);
}

AABB TransformAABBByExtents(const AABB& in, const Matrix4x4f& m)
{
    AABB out;
    TransformAABBByExtents(in, m, out);
    return out;
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sq = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Negative when the point lies within the slab of this axis, which then adds nothing to
        // the sum.
        float d = Abs(p[i] - box.m_Center[i]) - box.m_Extent[i];
        if (d > 0.0f)
            sq += d * d;
    }
    return sq;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // The negated comparison also makes a NaN on any axis count as no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Min[i] < b.m_Max[i] && b.m_Min[i] < a.m_Max[i]))
            return false;
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return SqrDistancePointAABB(center, box) < radius * radius;
}
