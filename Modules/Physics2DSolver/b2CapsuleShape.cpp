/*
 * Answers geometry queries for a capsule by handing its segment and radius to shared segment
 * helpers, and computes its mass directly.
 */
#include "Modules/Physics2DSolver/b2CapsuleShape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"

#include <new>

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CapsuleShape));
    return new (mem) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // The point is brought into shape space here, while the ray cast and the box move the centres
    // to world space instead.
    return b2SegmentCapsuleTestPoint(b2MulT(xf, p), m_center1, m_center2, m_radius);
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    return b2SegmentCapsuleRayCast(output, input, b2Mul(xf, m_center1), b2Mul(xf, m_center2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    // The radius is part of the solid, so it is included whatever the caller asks.
    b2SegmentAABB(aabb, b2Mul(xf, m_center1), b2Mul(xf, m_center2), m_radius);
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    float r = m_radius;
    float length = (m_center2 - m_center1).Length();
    // A rectangle plus two half discs, which make one full disc. Radius 1 and length 2 give 4 +
    // 3.14 = 7.14.
    float boxArea = 2.0f * r * length;
    float discArea = b2_pi * r * r;
    float boxMass = density * boxArea;
    float discMass = density * discArea;
    massData->mass = boxMass + discMass;
    massData->area = boxArea + discArea;
    massData->center = 0.5f * (m_center1 + m_center2);
    massData->I = boxMass * (length * length + r * r) / 12.0f + discMass * (0.25f * length * length + 0.5f * r * r) +
                  massData->mass * b2Dot(massData->center, massData->center);
}
