/*
 * Declares a capsule as one convex child whose radius is real size rather than a thin skin.
 */
#pragma once
#include "Modules/Physics2DSolver/b2Shape.h"

// Segment between two centres, surface at the radius around it.
class b2CapsuleShape : public b2Shape
{
  public:
    // The radius starts at the polygon skin value; the creator sets the real radius and both
    // centres.
    b2CapsuleShape() : b2Shape(e_capsule, b2PolygonRadius()) {}
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEffectiveRadius() const override { return m_radius; }

    // In shape space; the transform passed to each query places them.
    b2Vec2 m_center1, m_center2;
};
