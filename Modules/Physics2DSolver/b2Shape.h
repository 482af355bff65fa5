#pragma once
// Abstract base of the five collision shapes. A fixture owns a clone of its shape made from the
// world's block allocator; the clone is returned to the allocator under the size of its type.
// Shapes are plain values: their operations are pure and may run on job workers.

#include "Modules/Physics2DSolver/b2Collision.h"

class b2BlockAllocator;

class b2Shape
{
  public:
    enum Type : int32_t
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() = default;
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,
                         int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;
    // Circles and capsules: the radius. Polygons, edges and chains: the part of the radius
    // beyond the contact skin when they are rounded, else the radius itself.
    virtual float GetEffectiveRadius() const;

    Type GetType() const { return m_type; }
    // Bytes of the concrete shape, for returning a clone to the block allocator.
    static int32_t GetSizeOfType(Type type);
    // Runs the destructor and returns the memory to the allocator.
    static void DestroyClone(b2Shape* shape, b2BlockAllocator* allocator);

    Type m_type;
    float m_radius;

  protected:
    b2Shape(Type type, float radius) : m_type(type), m_radius(radius) {}
    b2Shape(const b2Shape&) = default;
    b2Shape& operator=(const b2Shape&) = default;
};

// Geometry shared by the shapes whose edges act as capsules when rounded.
bool b2SegmentCapsuleTestPoint(const b2Vec2& p, const b2Vec2& c1, const b2Vec2& c2, float radius);
// Ray against a capsule whose centres are already in the ray's space; a ray starting inside
// reports nothing.
bool b2SegmentCapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& c1, const b2Vec2& c2,
                             float radius);
// Ray against a thin segment; everything in the segment's frame, the normal in that frame.
bool b2ThinSegmentRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& q1, const b2Vec2& q2);
void b2SegmentAABB(b2AABB* aabb, const b2Vec2& v1, const b2Vec2& v2, float radius);
