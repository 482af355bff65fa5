/*
 * Declares a line segment as a single-child collision shape with a polygon's radius. Its queries
 * go through the overrides of the base shape interface, so a fixture can hold an edge without
 * knowing its concrete type.
 */
#pragma once
#include "Modules/Physics2DSolver/b2Shape.h"

// A segment with optional adjacent (ghost) vertices that smooth collisions across chains.
class b2EdgeShape : public b2Shape
{
  public:
    b2EdgeShape() : b2Shape(e_edge, b2PolygonRadius()) {}
    void Set(const b2Vec2& v1, const b2Vec2& v2);
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_vertex1, m_vertex2;
    b2Vec2 m_vertex0, m_vertex3;
    // Both flags start false, so a new edge has no ghost vertices.
    bool m_hasVertex0 = false, m_hasVertex3 = false;
};
