/*
 * Circle geometry for the generic shape interface. The world-space queries first move the local
 * centre m_p through the body transform and then need just m_radius, because rotation leaves a
 * circle unchanged. Mass data stays in the body's local frame.
 */
#include "Modules/Physics2DSolver/b2CircleShape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"

#include <new>

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    // The copy is built in allocator memory, so plain delete must not be used on it.
    void* mem = allocator->Allocate(sizeof(b2CircleShape));
    return new (mem) b2CircleShape(*this);
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 center = b2Mul(xf, m_p);
    b2Vec2 d = p - center;
    return b2Dot(d, d) <= m_radius * m_radius;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                            int32_t) const
{
    b2Vec2 position = b2Mul(transform, m_p);
    b2Vec2 s = input.p1 - position;
    float b = b2Dot(s, s) - m_radius * m_radius;
    b2Vec2 r = input.p2 - input.p1;
    float c = b2Dot(s, r);
    float rr = b2Dot(r, r);
    float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;
    // This is the nearer root scaled by rr. Radius 1 at the origin, ray (-3,0) to (1,0): c=-12,
    // sigma=16, a=8, fraction 8/16=0.5. A start inside gives a negative a, hence no hit.
    float a = -(c + b2Sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        a /= rr;
        output->fraction = a;
        output->normal = s + a * r;
        output->normal.Normalize();
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    massData->area = b2_pi * m_radius * m_radius;
    massData->mass = density * massData->area;
    massData->center = m_p;
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
}
