/*
 * Stores a run of vertices and serves each neighbouring pair as an edge child. The vertex array is
 * owned by the chain and comes from b2Alloc, not from the block allocator that holds a cloned
 * shape object. Queries by child index work on one segment, while the point test tries them all.
 */
#include "Modules/Physics2DSolver/b2ChainShape.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"

#include <cstring>
#include <new>

b2ChainShape::~b2ChainShape()
{
    b2Free(m_vertices, kMemPhysics2D);
    m_vertices = nullptr;
    m_count = 0;
}

// Replaces the vertices with a copy. The old array is freed first, so the input must not point
// into it. Neighbour vertices are reset and have to be set again afterwards.
void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    b2Free(m_vertices, kMemPhysics2D);
    m_count = count;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(count * sizeof(b2Vec2), kMemPhysics2D));
    std::memcpy(m_vertices, vertices, count * sizeof(b2Vec2));
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    // CreateChain clears the neighbour vertices, so they are copied after it.
    clone->CreateChain(m_vertices, m_count);
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

// Fills an edge together with its neighbours. In a chain of 4 vertices, child 1 gets vertices 1
// and 2 with neighbours 0 and 3; child 0 takes the chain's own previous vertex, if there is one.
void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index + 0];
    edge->m_vertex2 = m_vertices[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    // The skin does not count as solid: a chain whose radius is just b2PolygonRadius() is tested
    // with radius 0.
    float radius = b2Max(0.0f, m_radius - b2PolygonRadius());
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        if (b2SegmentCapsuleTestPoint(local, m_vertices[i], m_vertices[i + 1], radius))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32_t childIndex) const
{
    // The neighbour vertices are left out; only the segment and radius are filled in.
    b2EdgeShape edge;
    int32_t i1 = childIndex;
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    edge.m_radius = m_radius;
    edge.m_vertex1 = m_vertices[i1];
    edge.m_vertex2 = m_vertices[i2];
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    int32_t i1 = childIndex;
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    b2SegmentAABB(aabb, b2Mul(xf, m_vertices[i1]), b2Mul(xf, m_vertices[i2]),
                  includeRadius ? GetEffectiveRadius() : 0.0f);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    // A chain has no area, so it adds no mass at any density.
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
