/*
 * Builds contact manifolds of at most one point for a circle against another circle or a polygon.
 * Both functions reset pointCount first, so an early return means no contact. Results are kept in
 * the shapes' local frames, which lets world positions be recomputed later from new transforms.
 */
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    float distSqr = b2DistanceSquared(pA, pB);
    float radius = circleA->m_radius + circleB->m_radius;
    if (distSqr > radius * radius)
        return;
    manifold->type = b2_manifoldCircles;
    manifold->localPoint = circleA->m_p;
    // A circles manifold has no stored normal; b2WorldManifold::Initialize derives it from the two
    // centres.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 c = b2Mul(xfB, circleB->m_p);
    b2Vec2 cLocal = b2MulT(xfA, c);

    int32_t normalIndex = 0;
    float separation = -FLT_MAX;
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        float s = b2Dot(normals[i], cLocal - vertices[i]);
        // One face further away than the combined radius is a separating axis, so the remaining
        // faces need no test.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    int32_t vertIndex1 = normalIndex;
    int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    b2Vec2 v1 = vertices[vertIndex1];
    b2Vec2 v2 = vertices[vertIndex2];

    // The centre is inside the polygon or on its boundary, so no corner can be closer than the
    // face of least penetration.
    if (separation < b2_epsilon)
    {
        manifold->pointCount = 1;
        manifold->type = b2_manifoldFaceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        manifold->points[0].localPoint = circleB->m_p;
        manifold->points[0].id.key = 0;
        return;
    }

    // The signs of u1 and u2 pick the region along the face. With v1=(0,0), v2=(2,0) and centre
    // (-1,-0.5), u1=-2, so corner v1 is tested by true distance.
    float u1 = b2Dot(cLocal - v1, v2 - v1);
    float u2 = b2Dot(cLocal - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (b2DistanceSquared(cLocal, v1) > radius * radius)
            return;
        manifold->localNormal = cLocal - v1;
        manifold->localNormal.Normalize();
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (b2DistanceSquared(cLocal, v2) > radius * radius)
            return;
        manifold->localNormal = cLocal - v2;
        manifold->localNormal.Normalize();
        manifold->localPoint = v2;
    }
    else
    {
        b2Vec2 faceCenter = 0.5f * (v1 + v2);
        if (b2Dot(cLocal - faceCenter, normals[vertIndex1]) > radius)
            return;
        manifold->localNormal = normals[vertIndex1];
        manifold->localPoint = faceCenter;
    }
    manifold->pointCount = 1;
    // Corner hits are also stored as a face of A: the plane passes through the corner and its
    // normal points at the circle's centre.
    manifold->type = b2_manifoldFaceA;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}
