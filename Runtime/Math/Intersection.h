#pragma once
// Ray, sphere and segment intersection tests. All are pure functions; a
// degenerate input (zero direction, zero-area triangle) reports no hit.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class AABB;
struct Plane;

struct Ray
{
    Vector3f origin;
    Vector3f direction; // unit length expected

    Ray() {}
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() : radius(0.0f) {}
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};

// Two-sided ray/triangle test (Moller-Trumbore); outT is the distance along
// the ray (t >= 0) on a hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                          float* outT = nullptr);
// Hit with t >= 0; false for a ray parallel to the plane.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT = nullptr);
// Slab test; outT is the entry distance (0 when the origin is inside).
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outT = nullptr);
// outT is the first distance >= 0 at which the ray is on the sphere (0 from inside).
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float* outT = nullptr);
bool IntersectSphereSphere(const Sphere& a, const Sphere& b);

// Intersection of the segment [p1, p2] with the infinite line through q1 and
// q2: false when the two are parallel (|cross| <= 1e-6) or the segment
// parameter lies outside [-1e-5, 1.00001].
bool LineSegmentIntersection(const Vector2f& p1, const Vector2f& p2, const Vector2f& q1, const Vector2f& q2,
                             Vector2f& outPoint);
