#pragma once
#include "Modules/Physics2DSolver/b2Shape.h"

// Convex polygon of at most 8 vertices, counter-clockwise. Degenerate input becomes the
// 2 x 2 box centred at the origin.
class b2PolygonShape : public b2Shape
{
  public:
    b2PolygonShape() : b2Shape(e_polygon, b2PolygonRadius()) {}
    // The convex hull of the first eight points, welded and without collinear vertices.
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-vertex polygon: the segment form used by the capsule pairs.
    void SetAsSegment(const b2Vec2& p1, const b2Vec2& p2);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count = 0;

  private:
    void SetBoxFallback();
};
