/*
 * Implements a line segment shape with an optional thickness: queries bring the point or ray into
 * the segment's frame, or the segment into world space, and leave the geometry to shared segment
 * and capsule helpers.
 */
#include "Modules/Physics2DSolver/b2EdgeShape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"

#include <new>

// Clears both neighbour flags, so set neighbours after this call.
void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

// The copy lives in the allocator's memory and must be returned there.
b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2EdgeShape));
    return new (mem) b2EdgeShape(*this);
}

bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    return b2SegmentCapsuleTestPoint(local, m_vertex1, m_vertex2, m_radius);
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    // Only thickness beyond the skin counts: with a skin of 0.01, radius 0.5 is cast as 0.49.
    float skin = b2PolygonRadius();
    if (m_radius > skin)
        return b2SegmentCapsuleRayCast(output, input, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius - skin);

    b2RayCastInput local;
    local.p1 = b2MulT(xf.q, input.p1 - xf.p);
    local.p2 = b2MulT(xf.q, input.p2 - xf.p);
    local.maxFraction = input.maxFraction;
    if (!b2ThinSegmentRayCast(output, local, m_vertex1, m_vertex2))
        return false;
    // The fraction is the same in both frames; only the normal needs rotating back.
    output->normal = b2Mul(xf.q, output->normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    b2SegmentAABB(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), includeRadius ? GetEffectiveRadius() : 0.0f);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
