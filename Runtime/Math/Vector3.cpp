/*
 * Holds the longer Vector3f routines: slerp, perpendicular vectors, tolerant normalising, bounded
 * steps and barycentric weights. Slerp separates direction from length, turns the direction with
 * the Rodrigues helper and rescales it, taking its axis from OrthoNormalVector when the inputs are
 * opposite.
 */
#include "Runtime/Math/Vector3.h"

namespace
{
    // Rodrigues' rotation of v about a unit axis.
    Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
    {
        float s = std::sin(angle);
        float c = std::cos(angle);
        return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
    }
} // namespace

Vector3f Vector3f::Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    if (la < 0.00001f || lb < 0.00001f)
        return a * (1.0f - t) + b * t;

    float cosine = Dot(a, b) / (la * lb);
    // Below about 0.26 degrees the cross product is too small to give a reliable axis.
    if (cosine > 0.99999f)
        return a * (1.0f - t) + b * t;

    Vector3f from = a / la;
    Vector3f axis;
    float angle;
    // The cross product vanishes here too, but any perpendicular axis gives a valid half turn.
    if (cosine < -0.99999f)
    {
        axis = OrthoNormalVector(from);
        angle = t * 3.1415927f;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(cosine) * t;
    }
    return RotateAboutAxis(from, axis, angle) * ((1.0f - t) * la + t * lb);
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    // The threshold is sqrt(1/2). For a unit n, either branch then has at least about 0.5 under
    // its square root, so k stays bounded.
    if (Abs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f NormalizeRobust(const Vector3f& v, float& outInvLength, float tolerance)
{
    Vector3f c(Abs(v.x) <= tolerance ? 0.0f : v.x, Abs(v.y) <= tolerance ? 0.0f : v.y,
               Abs(v.z) <= tolerance ? 0.0f : v.z);
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
    {
        outInvLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Scale by the largest component first so that tiny or huge vectors do not
    // underflow or overflow when squared.
    float largest = Abs(c.x) > Abs(c.y) ? Abs(c.x) : Abs(c.y);
    largest = largest > Abs(c.z) ? largest : Abs(c.z);
    Vector3f s = c / largest;
    float invLen = 1.0f / Magnitude(s);
    // Undoes the prescale. For (0, 3, 4), s is (0, 0.75, 1) with length 1.25, and 0.8 / 4 = 0.2,
    // which is 1/5.
    outInvLength = invLen / largest;
    return s * invLen;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float inv;
    return NormalizeRobust(v, inv);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float dist = Magnitude(delta);
    // Returning target itself makes repeated steps end exactly on it instead of overshooting.
    if (dist <= maxDistance || dist < kEpsilon)
        return target;
    return current + delta * (maxDistance / dist);
}

bool BarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p,
                            Vector3f& outWeights)
{
    Vector3f v0 = b - a, v1 = c - a, v2 = p - a;
    float d00 = Dot(v0, v0);
    float d01 = Dot(v0, v1);
    float d11 = Dot(v1, v1);
    float d20 = Dot(v2, v0);
    float d21 = Dot(v2, v1);
    float denom = d00 * d11 - d01 * d01;
    // denom is the squared length of v0 x v1, four times the squared area, so it is 0 for
    // collinear corners.
    if (Abs(denom) <= 1e-12f)
    {
        outWeights = Vector3f(1.0f, 0.0f, 0.0f);
        return false;
    }
    float v = (d11 * d20 - d01 * d21) / denom;
    float w = (d00 * d21 - d01 * d20) / denom;
    // The weights sum to 1. A point outside the triangle gets a negative weight, and one off the
    // plane gets the weights of its projection.
    outWeights = Vector3f(1.0f - v - w, v, w);
    return true;
}
