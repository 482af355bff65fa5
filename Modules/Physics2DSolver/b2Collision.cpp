/*
 * Shared collision helpers: turning local manifolds into world-space contact data, ray and
 * validity tests on boxes, segment clipping, and a vertex-list view of shapes for distance
 * queries. The manifold functions store points in local frames, and b2WorldManifold::Initialize
 * rebuilds the world normal, points and separations from the current transforms. b2TestOverlap
 * wraps two shape children in proxies and lets b2Distance decide.
 */
#include "Modules/Physics2DSolver/b2Collision.h"

#include "Modules/Physics2DSolver/b2CapsuleShape.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA,
                                 const b2Transform& xfB, float radiusB)
{
    // Returning here leaves normal, points and separations as they were, so callers must check
    // pointCount before reading them.
    if (manifold->pointCount == 0)
        return;
    switch (manifold->type)
    {
    case b2_manifoldCircles:
    {
        // Fallback direction for coinciding centres, where the difference vector has no usable
        // length to normalise.
        normal.Set(1.0f, 0.0f);
        b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > 1.4210855e-14f)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        b2Vec2 cA = pointA + radiusA * normal;
        b2Vec2 cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }
    case b2_manifoldFaceA:
    {
        normal = b2Mul(xfA.q, manifold->localNormal);
        b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
            // cA is A's surface under the clip point and cB is B's surface. For a clip point 0.05
            // above the plane and both radii 0.1, cA is at 0.1 and cB at -0.05, so the separation
            // is -0.15 and the contact point sits midway at 0.025.
            b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cB - cA, normal);
        }
        break;
    }
    case b2_manifoldFaceB:
    {
        normal = b2Mul(xfB.q, manifold->localNormal);
        b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
            b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cA - cB, normal);
        }
        // Work above used B's outward normal. Flipping it last makes the result point from A to B,
        // as in the other cases.
        normal = -normal;
        break;
    }
    }
}

bool b2AABB::IsValid() const
{
    b2Vec2 d = upperBound - lowerBound;
    return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
}

bool b2AABB::RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const
{
    float tmin = -FLT_MAX;
    float tmax = FLT_MAX;
    b2Vec2 p = input.p1;
    b2Vec2 d = input.p2 - input.p1;
    b2Vec2 absD = b2Abs(d);
    b2Vec2 normal;
    for (int32_t i = 0; i < 2; ++i)
    {
        float pi = i == 0 ? p.x : p.y;
        float di = i == 0 ? d.x : d.y;
        float lo = i == 0 ? lowerBound.x : lowerBound.y;
        float hi = i == 0 ? upperBound.x : upperBound.y;
        // A ray nearly parallel to this pair of sides cannot be divided by its component; it
        // misses unless it starts between them.
        if ((i == 0 ? absD.x : absD.y) < b2_epsilon)
        {
            if (pi < lo || hi < pi)
                return false;
        }
        else
        {
            float inv = 1.0f / di;
            float t1 = (lo - pi) * inv;
            float t2 = (hi - pi) * inv;
            // The entry side is the low one with normal -1, unless the ray runs backwards along
            // this axis and the two hits are swapped.
            float s = -1.0f;
            if (t1 > t2)
            {
                b2Swap(t1, t2);
                s = 1.0f;
            }
            // The ray is inside the box only after entering both slabs, so the latest entry gives
            // the hit and its normal.
            if (t1 > tmin)
            {
                normal.SetZero();
                if (i == 0)
                    normal.x = s;
                else
                    normal.y = s;
                tmin = t1;
            }
            tmax = b2Min(tmax, t2);
            if (tmin > tmax)
                return false;
        }
    }
    // For a box from 0 to 2 on both axes, a ray from (-2,1) to (2,1) enters at (0+2)/4 = 0.5.
    // Starting inside makes tmin negative, which is reported as a miss.
    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal = normal;
    return true;
}

// Keeps the part of the segment where dot(normal, v) <= offset and returns how many points were
// written.
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA)
{
    int32_t count = 0;
    float distance0 = b2Dot(normal, vIn[0].v) - offset;
    float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // Strictly opposite signs mean that one end was kept and one was cut. An end exactly on the
    // plane gives a product of 0, so it is not added twice.
    if (distance0 * distance1 < 0.0f && count < 2)
    {
        // Distances of -1 and 3 give -1 / -4 = 0.25, the crossing point a quarter of the way
        // along.
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        // The new point is identified by the reference vertex that made the cut, not by an
        // incident vertex.
        vOut[count].id.cf.indexA = static_cast<uint8_t>(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2_featureVertex;
        vOut[count].id.cf.typeB = b2_featureFace;
        ++count;
    }
    return count;
}

// The proxy borrows vertex storage from the shape in most cases, so the shape must stay alive and
// in place while the proxy is used.
void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        // The child's ends are copied into the proxy's own buffer, and m_vertices then points into
        // the proxy itself.
        m_buffer[0] = chain->m_vertices[index];
        m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = chain->m_radius;
        break;
    }
    case b2Shape::e_edge:
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        // The two end points are read as a two-element array, so m_vertex1 and m_vertex2 must stay
        // adjacent and in this order. The capsule centres below rely on the same layout.
        m_vertices = &edge->m_vertex1;
        m_count = 2;
        m_radius = edge->m_radius;
        break;
    }
    case b2Shape::e_capsule:
    {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
        m_vertices = &capsule->m_center1;
        m_count = 2;
        m_radius = capsule->m_radius;
        break;
    }
    default:
        break;
    }
}

// Returns the index of the vertex furthest along d, the lowest index on ties. At least one vertex
// must be set; d need not be normalised.
int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    // A zero count tells b2Distance that there is no earlier simplex to start from.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    // With radii included, touching shapes have a distance near zero, so a small tolerance
    // replaces an exact comparison.
    return output.distance < 10.0f * b2_epsilon;
}
