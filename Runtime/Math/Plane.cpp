#include "Runtime/Math/Plane.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

#if defined(__SSE2__)
namespace
{
    // What Plane::Normalize does, in each lane of four planes given by their components.
    // The steps are the scalar ones in the same order, each an IEEE operation the lanes round
    // the same way, so every plane comes out bit for bit as Normalize leaves it.
    template <int count>
    inline __attribute__((always_inline)) void NormalizeFourPlanes(__m128 x, __m128 y, __m128 z, __m128 w, Plane* out)
    {
        const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), length);
        // A plane of zero length is left as it is.
        const __m128 keep = _mm_cmpeq_ps(length, _mm_setzero_ps());
        auto scaled = [&](__m128 v) { return _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, _mm_mul_ps(v, inv))); };
        x = scaled(x);
        y = scaled(y);
        z = scaled(z);
        w = scaled(w);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 planes[4] = {x, y, z, w};
        for (int i = 0; i < count; ++i)
            _mm_storeu_ps(reinterpret_cast<float*>(out + i), planes[i]);
    }
} // namespace
#endif

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[6])
{
#if defined(__SSE2__)
    static_assert(sizeof(Plane) == 4 * sizeof(float), "a plane is its four components");
    // Column c holds component c of every row; row 3 plus and minus rows 0, 1 and 2 give the
    // six planes' component c, interleaved as left, right, bottom, top and then near, far.
    __m128 first[4], second[4];
    for (int c = 0; c < 4; ++c)
    {
        const __m128 column = _mm_loadu_ps(&m.m_Data[c * 4]);
        const __m128 row3 = _mm_shuffle_ps(column, column, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 sum = _mm_add_ps(row3, column);
        const __m128 difference = _mm_sub_ps(row3, column);
        first[c] = _mm_unpacklo_ps(sum, difference);
        // Its last two lanes (row 3 with itself) are computed and dropped.
        second[c] = _mm_unpackhi_ps(sum, difference);
    }
    NormalizeFourPlanes<4>(first[0], first[1], first[2], first[3], outPlanes);
    NormalizeFourPlanes<2>(second[0], second[1], second[2], second[3], outPlanes + 4);
#else
    Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    const Vector4f p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i)
    {
        outPlanes[i].SetABCD(p[i].x, p[i].y, p[i].z, p[i].w);
        outPlanes[i].Normalize();
    }
#endif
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
