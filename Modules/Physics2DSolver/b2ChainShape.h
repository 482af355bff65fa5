#pragma once
#include "Modules/Physics2DSolver/b2Shape.h"

class b2EdgeShape;

// Open chain of segments (count - 1 children) with optional neighbours at both ends. Owns a
// heap copy of its vertices.
class b2ChainShape : public b2Shape
{
  public:
    b2ChainShape() : b2Shape(e_chain, b2PolygonRadius()) {}
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Callers pass at least two vertices; nothing is validated.
    void CreateChain(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& v)
    {
        m_prevVertex = v;
        m_hasPrevVertex = true;
    }
    void SetNextVertex(const b2Vec2& v)
    {
        m_nextVertex = v;
        m_hasNextVertex = true;
    }
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return m_count - 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex = false, m_hasNextVertex = false;
};
