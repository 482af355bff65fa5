/*
 * Intersection tests for rays, spheres and 2D lines, each a stateless function that returns false
 * on a miss without touching its output. Ray distances are multiples of ray.direction, which need
 * not be unit length, and outT may be null.
 */
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    Vector3f e1 = b - a, e2 = c - a;
    Vector3f p = Cross(ray.direction, e2);
    float det = Dot(e1, p);
    // Near zero when the ray is parallel to the triangle or the triangle has almost no area. The
    // sign is ignored, so both faces are hit.
    if (Abs(det) < 1e-12f)
        return false;
    float invDet = 1.0f / det;
    Vector3f s = ray.origin - a;
    // u and v are the hit's weights along e1 and e2; inside means both are at least 0 and their
    // sum at most 1.
    float u = Dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f q = Cross(s, e1);
    float v = Dot(ray.direction, q) * invDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(e2, q) * invDet;
    if (t < 0.0f)
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT)
{
    float vdot = Dot(ray.direction, plane.normal);
    if (Abs(vdot) < 1e-12f)
        return false;
    float t = -plane.GetDistanceToPoint(ray.origin) / vdot;
    // Written negated so that a NaN distance is rejected too.
    if (!(t >= 0.0f))
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outT)
{
    // Starting at 0 makes an origin inside the box report 0 and rejects boxes behind the ray.
    float tMin = 0.0f, tMax = INFINITY;
    Vector3f mn = box.GetMin(), mx = box.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        float o = ray.origin[i], d = ray.direction[i];
        // No division for an axis the ray hardly moves along: the origin must already lie between
        // the two faces.
        if (Abs(d) < 1e-12f)
        {
            if (o < mn[i] || o > mx[i])
                return false;
            continue;
        }
        float inv = 1.0f / d;
        float t0 = (mn[i] - o) * inv, t1 = (mx[i] - o) * inv;
        // A negative direction meets the far face first: origin 5, direction -1 and faces 0 and 2
        // give 5 and 3, swapped to 3 and 5.
        if (t0 > t1)
        {
            float tmp = t0;
            t0 = t1;
            t1 = tmp;
        }
        tMin = t0 > tMin ? t0 : tMin;
        tMax = t1 < tMax ? t1 : tMax;
        if (tMin > tMax)
            return false;
    }
    if (outT)
        *outT = tMin;
    return true;
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float* outT)
{
    Vector3f m = ray.origin - sphere.center;
    float b = Dot(m, ray.direction);
    float c = SqrMagnitude(m) - sphere.radius * sphere.radius;
    // Outside the sphere and heading away from it.
    if (c > 0.0f && b > 0.0f)
        return false;
    float dd = SqrMagnitude(ray.direction);
    if (dd == 0.0f)
        return c <= 0.0f;
    float disc = b * b - dd * c;
    if (disc < 0.0f)
        return false;
    // The nearer root; it is negative when the origin is inside, and is then reported as 0.
    float t = (-b - std::sqrt(disc)) / dd;
    if (outT)
        *outT = t < 0.0f ? 0.0f : t;
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    float r = a.radius + b.radius;
    // Compares squares to avoid a square root; touching spheres count.
    return SqrMagnitude(a.center - b.center) <= r * r;
}

bool LineSegmentIntersection(const Vector2f& p1, const Vector2f& p2, const Vector2f& q1, const Vector2f& q2,
                             Vector2f& outPoint)
{
    Vector2f r = p2 - p1;
    Vector2f s = q2 - q1;
    float cross = Cross(r, s);
    // Parallel lines give no point, even when they overlap.
    if (Abs(cross) <= 1e-6f)
        return false;
    float t = Cross(q1 - p1, s) / cross;
    if (t < -0.00001f || t > 1.00001f)
        return false;
    outPoint = p1 + r * t;
    return true;
}
