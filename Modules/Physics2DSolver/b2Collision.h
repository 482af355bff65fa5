/*
 * Carries the data that flows through the narrow phase. A shape-pair function fills a b2Manifold,
 * and b2WorldManifold::Initialize combines it with two transforms and the shape radii to give
 * world points. Distance and time-of-impact queries take another path: a shape child becomes a
 * b2DistanceProxy, and two proxies go into an input struct together with transforms or sweeps.
 * Most of the structs have no default values, so whoever creates one must fill it before it is
 * read.
 */
#pragma once
// Narrow-phase geometry of the 2D solver: boxes, ray casts, contact manifolds and their world
// form, the convex distance between two shapes, the overlap test and the time of impact of two
// moving shapes. Every function here is pure, allocates nothing and may run on any thread.

#include "Modules/Physics2DSolver/b2Settings.h"

#include <cstdint>

class b2Shape;
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

enum b2ContactFeatureType : uint8_t
{
    b2_featureVertex = 0,
    b2_featureFace = 1,
};

// Identifies the geometric features that produced a contact point, so impulses can be
// matched between steps.
struct b2ContactFeature
{
    // Each index is a single byte, so a feature number has to fit in 0 to 255.
    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

// Two views of the same four bytes. One comparison of key tests both indices and both types, which
// is how b2Contact pairs new points with old ones.
union b2ContactID
{
    b2ContactFeature cf;
    uint32_t key;
};

struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    // The impulses are history, not geometry: for a non-sensor pair, b2Contact overwrites both
    // after an evaluation, with the values of the old point of the same id or with zero.
    float normalImpulse;
    float tangentImpulse;
    b2ContactID id;
};

enum b2ManifoldType : int32_t
{
    b2_manifoldCircles = 0,
    b2_manifoldFaceA = 1,
    b2_manifoldFaceB = 2,
};

// Only the first pointCount entries of points mean anything, so readers must check the count
// before they use the rest.
struct b2Manifold
{
    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    b2ManifoldType type;
    int32_t pointCount;
};

struct b2WorldManifold
{
    // Nothing is written when the manifold has no points.
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB,
                    float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints];
};

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction;
};

struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction;
};

struct b2AABB
{
    b2Vec2 lowerBound;
    b2Vec2 upperBound;

    bool IsValid() const;
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    // Half the size, not the full size: a box from (0, 0) to (4, 2) gives (2, 1).
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    // A box from (1, 1) to (4, 3) has wx 3 and wy 2, which gives 10.
    float GetPerimeter() const
    {
        float wx = upperBound.x - lowerBound.x;
        float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const b2AABB& aabb)
    {
        lowerBound = b2Min(lowerBound, aabb.lowerBound);
        upperBound = b2Max(upperBound, aabb.upperBound);
    }
    // Replaces this box and ignores its former bounds. Either argument may be this box itself,
    // because each new bound is computed only from bounds of the same kind.
    void Combine(const b2AABB& a, const b2AABB& b)
    {
        lowerBound = b2Min(a.lowerBound, b.lowerBound);
        upperBound = b2Max(a.upperBound, b.upperBound);
    }
    // Shared borders count as inside, so a box contains itself.
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }
    // Slab test of a ray against the box.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const;
};

// Touching boxes overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    // Each component is the gap along one axis, and a single positive gap separates the boxes.
    // With a spanning x from 0 to 2 and b from 3 to 5, d1.x is 1 and the result is false.
    b2Vec2 d1 = b.lowerBound - a.upperBound;
    b2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

struct b2MassData
{
    float mass;
    b2Vec2 center;
    float I;
    float area;
};

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB);
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                              const b2PolygonShape* polygonB, const b2Transform& xfB);
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB);

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA);

// Convex vertex set of one shape child, for distance and time-of-impact.
struct b2DistanceProxy
{
    void Set(const b2Shape* shape, int32_t index);
    int32_t GetSupport(const b2Vec2& d) const;
    // The index is not checked; it must lie between 0 and m_count - 1.
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    b2Vec2 m_buffer[2];
    // A plain pointer that the struct does not free. Copying a proxy copies the address, so the
    // vertices it refers to must outlive the copy as well.
    const b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    float m_radius = 0.0f;
};

// Holds vertex indices, one byte each, for up to three vertex pairs, the most a simplex in the
// plane can have.
struct b2SimplexCache
{
    float metric;
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance;
    int32_t iterations;
};

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB);

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax;
};

enum b2TOIState : int32_t
{
    b2_toiUnknown = 0,
    b2_toiFailed = 1,
    b2_toiOverlapped = 2,
    b2_toiTouching = 3,
    b2_toiSeparated = 4,
};

struct b2TOIOutput
{
    b2TOIState state;
    float t;
};

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
