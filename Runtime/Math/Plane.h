#pragma once
// Plane n . p + d = 0 with a (usually unit) normal; points with n . p + d > 0
// are in front. Frustum planes point inwards.

#include "Runtime/Math/Vector3.h"

class AABB;
class Matrix4x4f;

struct Plane
{
    Vector3f normal;
    float distance;

    Plane() : normal(0.0f, 0.0f, 0.0f), distance(0.0f) {}
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    void SetABCD(float a, float b, float c, float d)
    {
        normal.Set(a, b, c);
        distance = d;
    }
    // Through the point with the unit normal.
    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        distance = -Dot(n, p);
    }
    // Through three points, normal (b - a) x (c - a) normalised; a degenerate
    // triangle gives a zero normal.
    void Set3Points(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    bool GetSide(const Vector3f& p) const { return GetDistanceToPoint(p) > 0.0f; }
    // Scales normal and distance so that the normal has unit length (no
    // change for a zero normal).
    void Normalize();
};

enum
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumNum
};

// The six inward-facing, normalised planes (left, right, bottom, top, near,
// far) of a clip-space matrix (projection x view) with clip z in [-1, 1].
void ExtractProjectionPlanes(const Matrix4x4f& clip, Plane outPlanes[6]);
// The same, with the far plane normalised without underflow for projections whose far plane
// is very distant (components below 1e-16 count as zero).
void ExtractProjectionPlanesRobust(const Matrix4x4f& clip, Plane outPlanes[6]);

// The box is outside a plane when n . c + d + |n| . e < 0.
// True unless the box lies wholly outside one of the count planes.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
// The six planes of a frustum.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Only the planes whose bit is set in mask take part.
bool IntersectAABBFrustumMasked(const AABB& box, const Plane* planes, uint32_t mask);
// True when the box lies wholly inside (in front of) every plane.
bool IsAABBInsidePlanes(const AABB& box, const Plane* planes, int count);
