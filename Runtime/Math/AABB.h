#pragma once
// Axis-aligned boxes in two forms: AABB (centre and half extents, the
// serialized form "m_Center"/"m_Extent") and MinMaxAABB (corners). A
// MinMaxAABB starts empty (min +infinity, max -infinity) so that the first
// Encapsulate sets it.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Plane;
class MinMaxAABB;

class AABB
{
  public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e)
    {
        m_Center = c;
        m_Extent = e;
    }
    void FromMinMax(const Vector3f& mn, const Vector3f& mx)
    {
        m_Center = (mn + mx) * 0.5f;
        m_Extent = (mx - mn) * 0.5f;
    }

    // Grows the box to hold the point.
    void Encapsulate(const Vector3f& p);
    void Expand(float amount) { m_Extent += Vector3f(amount, amount, amount); }
    bool IsInside(const Vector3f& p) const;
    bool IsFinite() const { return ::IsFinite(m_Center) && ::IsFinite(m_Extent); }
    // The point inside the box closest to p (p itself when inside).
    Vector3f ClosestPoint(const Vector3f& p) const;
    // Corners in the order (-,-,-), (+,-,-), (-,+,-), (+,+,-), (-,-,+), ...
    void GetVertices(Vector3f outVertices[8]) const;

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const AABB zero;
};

class MinMaxAABB
{
  public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& mn, const Vector3f& mx) : m_Min(mn), m_Max(mx) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    // Empty: min +infinity, max -infinity.
    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    Vector3f GetSize() const { return m_Max - m_Min; }
    // False for an empty box.
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    void Encapsulate(const Vector3f& p)
    {
        m_Min = min(m_Min, p);
        m_Max = max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& b)
    {
        m_Min = min(m_Min, b.m_Min);
        m_Max = max(m_Max, b.m_Max);
    }
    void Expand(float amount);
    bool IsInside(const Vector3f& p) const;
    void GetVertices(Vector3f outVertices[8]) const;
};

inline AABB::AABB(const MinMaxAABB& box)
{
    FromMinMax(box.m_Min, box.m_Max);
}

// The smallest box holding the eight corners of in after the affine transform m
// (translation included); out starts empty.
void TransformAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
// Centre through m, extents through the absolute values of m's 3x3 rows (the
// same box as TransformAABB, computed without corners).
void TransformAABBByExtents(const AABB& in, const Matrix4x4f& m, AABB& out);
AABB TransformAABBByExtents(const AABB& in, const Matrix4x4f& m);

// Squared distance from the point to the box, 0 inside.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
// Strict overlap on every axis (touching boxes do not intersect).
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// True when the squared distance from the centre to the box is strictly below
// the squared radius (a radius of 0 never overlaps).
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);
