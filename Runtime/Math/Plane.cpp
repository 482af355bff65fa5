#include "Runtime/Math/Plane.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

void Plane::Set3Points(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    normal = NormalizeSafe(Cross(b - a, c - a));
    distance = -Dot(normal, a);
}

void Plane::Normalize()
{
    float len = Magnitude(normal);
    if (len == 0.0f)
        return;
    float inv = 1.0f / len;
    normal *= inv;
    distance *= inv;
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[6])
{
    Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    const Vector4f p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i)
    {
        outPlanes[i].SetABCD(p[i].x, p[i].y, p[i].z, p[i].w);
        outPlanes[i].Normalize();
    }
}

void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane outPlanes[6])
{
    ExtractProjectionPlanes(m, outPlanes);
    // The far row of a projection with a very distant far plane has tiny components whose
    // squares underflow: scale by the largest one before taking the length.
    const Vector4f r2 = m.GetRow(2), r3 = m.GetRow(3);
    float far[4] = {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w};
    for (float& v : far)
        if (std::fabs(v) < 1e-16f)
            v = 0.0f;
    const float largest = std::max(std::fabs(far[0]), std::max(std::fabs(far[1]), std::fabs(far[2])));
    if (largest == 0.0f)
    {
        outPlanes[kPlaneFrustumFar].SetABCD(far[0], far[1], far[2], far[3]);
        return;
    }
    const float x = far[0] / largest, y = far[1] / largest, z = far[2] / largest;
    const float length = std::sqrt(x * x + y * y + z * z) * largest;
    outPlanes[kPlaneFrustumFar].SetABCD(far[0] / length, far[1] / length, far[2] / length, far[3] / length);
}

namespace
{
    inline bool AABBOutsidePlane(const AABB& box, const Plane& p)
    {
        float d = Dot(p.normal, box.m_Center) + p.distance;
        float r = Dot(Abs(p.normal), box.m_Extent);
        return d + r < 0.0f;
    }
} // namespace

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (AABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBFrustumMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1u) && AABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool IsAABBInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float d = Dot(planes[i].normal, box.m_Center) + planes[i].distance;
        float r = Dot(Abs(planes[i].normal), box.m_Extent);
        if (d - r < 0.0f)
            return false;
    }
    return true;
}
