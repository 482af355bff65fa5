/*
 * Supplies what shapes share: the byte size behind each type, the release of clones, and pure
 * geometry on segments and capsules. The capsule ray cast first rejects a start inside, then tries
 * the straight side facing the start, then the two end circles. Ray functions write the output
 * only on a hit and compare scaled values before dividing, so a miss leaves the caller's record as
 * it was.
 */
#include "Modules/Physics2DSolver/b2Shape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2CapsuleShape.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

// With a skin of 0.01, a radius of 0.01 is returned unchanged, while 0.26 gives 0.25.
float b2Shape::GetEffectiveRadius() const
{
    float skin = b2PolygonRadius();
    return m_radius <= skin ? m_radius : m_radius - skin;
}

int32_t b2Shape::GetSizeOfType(Type type)
{
    switch (type)
    {
    case e_circle:
        return sizeof(b2CircleShape);
    case e_edge:
        return sizeof(b2EdgeShape);
    case e_polygon:
        return sizeof(b2PolygonShape);
    case e_chain:
        return sizeof(b2ChainShape);
    case e_capsule:
        return sizeof(b2CapsuleShape);
    default:
        return 0;
    }
}

void b2Shape::DestroyClone(b2Shape* shape, b2BlockAllocator* allocator)
{
    if (shape == nullptr)
        return;
    // Read before the destructor runs, since m_type may not be used once the object's lifetime has
    // ended.
    int32_t size = GetSizeOfType(shape->m_type);
    shape->~b2Shape();
    allocator->Free(shape, size);
}

bool b2SegmentCapsuleTestPoint(const b2Vec2& p, const b2Vec2& c1, const b2Vec2& c2, float radius)
{
    b2Vec2 d = c2 - c1;
    float lengthSq = b2Dot(d, d);
    b2Vec2 closest = c1;
    // Nearly coincident centres would divide by almost zero; c1 then stands for the whole segment
    // and the capsule acts as a circle.
    if (lengthSq >= 1.4210855e-14f)
    {
        float t = b2Clamp(b2Dot(p - c1, d) / lengthSq, 0.0f, 1.0f);
        closest = c1 + t * d;
    }
    return b2DistanceSquared(p, closest) <= radius * radius;
}

namespace
{
    // The side of a capsule facing the ray's start, as a one-sided segment.
    bool CapsuleSideSegmentRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1,
                                   const b2Vec2& s2)
    {
        // Relative slack at both ends of the side, so a ray through the seam between side and cap
        // is not lost to rounding.
        const float k = 1.1920929e-5f;
        const b2Vec2& p1 = input.p1;
        const b2Vec2& p2 = input.p2;
        b2Vec2 e = s2 - s1;
        b2Vec2 n(e.y, -e.x);
        // Equals the ray direction dotted with n, so only a ray running against the outward normal
        // passes. The negated comparisons here also turn NaN into a miss.
        float denominator = b2Cross(p2 - p1, e);
        if (!(denominator < -k))
            return false;
        float a = b2Dot(p1 - s1, n);
        if (!(a >= 0.0f && a <= input.maxFraction * -denominator))
            return false;
        // Position along the segment, scaled by -denominator. For s1 (0,0), s2 (2,0) and a ray
        // from (1,-1) to (1,1), denominator is -4, a is 2 and mu is 2: fraction 0.5, halfway along
        // the side.
        float mu = (p2.y - p1.y) * (p1.x - s1.x) - (p2.x - p1.x) * (p1.y - s1.y);
        if (!(denominator * k <= mu && mu <= -denominator * (1.0f + k)))
            return false;
        output->fraction = a / -denominator;
        if (e.Length() >= b2_epsilon)
            n.Normalize();
        output->normal = n;
        return true;
    }

    // Takes the smaller root of the ray-circle quadratic, the entry point. Centre (0,0), radius 1
    // and a ray from (-3,0) to (1,0) give dd 16, b -12, sigma 16 and a 8, hence fraction 0.5. The
    // caller has already refused rays too short to divide by dd.
    bool CapsuleCapRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& center, float radius)
    {
        b2Vec2 d = input.p2 - input.p1;
        float dd = b2Dot(d, d);
        b2Vec2 m = input.p1 - center;
        float b = b2Dot(m, d);
        float sigma = b * b - dd * (b2Dot(m, m) - radius * radius);
        if (sigma < 0.0f)
            return false;
        float a = -(b + b2Sqrt(sigma));
        if (a >= 0.0f && a <= input.maxFraction * dd)
        {
            output->fraction = a / dd;
            b2Vec2 normal = m + output->fraction * d;
            if (normal.Length() >= b2_epsilon)
                normal.Normalize();
            output->normal = normal;
            return true;
        }
        return false;
    }
} // namespace

bool b2SegmentCapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& c1, const b2Vec2& c2,
                             float radius)
{
    if (b2SegmentCapsuleTestPoint(input.p1, c1, c2, radius))
        return false;
    const b2Vec2& p1 = input.p1;
    b2Vec2 w = c2 - c1;
    float B = b2Cross(w, c1 - p1);
    float ww = b2Dot(w, w);
    // True when the start lies farther than the radius from the line through the centres;
    // otherwise only a cap can be entered. Coincident centres make both sides zero, which also
    // keeps the division below from running.
    if (B * B > ww * radius * radius)
    {
        float scale = radius / b2Sqrt(ww);
        bool hit;
        if (B < 0.0f)
        {
            b2Vec2 offset = scale * b2Vec2(-w.y, w.x);
            // The ends are swapped on this side so that the segment's normal still points away
            // from the capsule.
            hit = CapsuleSideSegmentRayCast(output, input, c2 + offset, c1 + offset);
        }
        else
        {
            b2Vec2 offset = scale * b2Vec2(w.y, -w.x);
            hit = CapsuleSideSegmentRayCast(output, input, c1 + offset, c2 + offset);
        }
        if (hit)
            return true;
    }
    b2Vec2 d = input.p2 - p1;
    if (b2Dot(d, d) < b2_epsilon)
        return false;
    // If the ray crosses both circles, the one centred nearer the start supplies the hit.
    bool firstNearer = b2DistanceSquared(p1, c1) <= b2DistanceSquared(p1, c2);
    const b2Vec2& nearCap = firstNearer ? c1 : c2;
    const b2Vec2& farCap = firstNearer ? c2 : c1;
    if (CapsuleCapRayCast(output, input, nearCap, radius))
        return true;
    return CapsuleCapRayCast(output, input, farCap, radius);
}

bool b2ThinSegmentRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& q1, const b2Vec2& q2)
{
    const b2Vec2& p1 = input.p1;
    const b2Vec2& p2 = input.p2;
    // Signed areas telling on which side of the ray's line q2 and q1 lie; the same sign for both
    // means the line passes the segment by.
    float t1 = b2Cross(p1 - q2, p2 - q2);
    float t2 = b2Cross(p1 - q1, p2 - q1);
    if (!(t1 * t2 <= 0.0f))
        return false;
    float b = (q2.y - p1.y) * (q1.x - p1.x) - (q2.x - p1.x) * (q1.y - p1.y);
    float m = b + t2 - t1;
    // Strict, so a ray that starts or ends exactly on the segment's line, or runs along it,
    // reports nothing.
    if (!(b * m < 0.0f))
        return false;
    // For q1 (0,-1), q2 (0,1) and a ray from (-1,0) to (3,0), b is 2 and m is -6, giving 0.25.
    float fraction = b / (b - m);
    if (!(fraction <= input.maxFraction))
        return false;
    b2Vec2 d = q2 - q1;
    b2Vec2 normal(d.y, -d.x);
    if (normal.Length() >= b2_epsilon)
        normal.Normalize();
    // The segment is two-sided: the normal is turned to face the ray's start.
    if (b2Dot(normal, q1 - p1) > 0.0f)
        normal = -normal;
    output->fraction = fraction;
    output->normal = normal;
    return true;
}

void b2SegmentAABB(b2AABB* aabb, const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}
