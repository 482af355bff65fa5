/*
 * Collides a single edge segment, which may know its neighbouring vertices, with a circle or a
 * convex polygon. The circle case sorts the centre into the region of one end or of the interior.
 * The polygon case works in the edge's frame: it decides which side the polygon is on, compares
 * the edge axis with the polygon's axes, then clips the incident segment against the chosen
 * reference face. The neighbour vertices serve to suppress contacts that belong to an adjoining
 * segment, so that shapes can slide over joints without catching. Both functions clear pointCount
 * first and leave it at zero when there is no contact.
 */
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1, B = edgeA->m_vertex2;
    b2Vec2 e = B - A;
    // u and v are unnormalised weights of A and B, with u + v = |e|^2. For A=(0,0), B=(4,0),
    // Q=(1,1): u=12, v=4, den=16, and the closest point is (12*A + 4*B)/16 = (1,0). A weight at or
    // below zero puts Q beyond the opposite end.
    float u = b2Dot(e, B - Q);
    float v = b2Dot(e, Q - A);
    float radius = edgeA->m_radius + circleB->m_radius;

    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2_featureVertex;

    if (v <= 0.0f)
    {
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        if (edgeA->m_hasVertex0)
        {
            // The previous edge owns the circle when it lies in that edge's region.
            if (b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
                return;
        }
        cf.indexA = 0;
        cf.typeA = b2_featureVertex;
        manifold->pointCount = 1;
        manifold->type = b2_manifoldCircles;
        manifold->localNormal.SetZero();
        manifold->localPoint = A;
        manifold->points[0].id.key = 0;
        manifold->points[0].id.cf = cf;
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }
    if (u <= 0.0f)
    {
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3)
        {
            // Mirror of the test at A: a positive dot product means Q lies forward along the next
            // segment, so this edge leaves the contact to it.
            if (b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
                return;
        }
        cf.indexA = 1;
        cf.typeA = b2_featureVertex;
        manifold->pointCount = 1;
        manifold->type = b2_manifoldCircles;
        manifold->localNormal.SetZero();
        manifold->localPoint = B;
        manifold->points[0].id.key = 0;
        manifold->points[0].id.cf = cf;
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }

    // den cannot be zero here, because u and v are both positive and sum to it. A zero-length edge
    // has v = 0 and was handled as vertex A.
    float den = b2Dot(e, e);
    b2Vec2 P = (1.0f / den) * (u * A + v * B);
    if (b2DistanceSquared(Q, P) > radius * radius)
        return;
    // The edge collides from both sides, so the normal is turned towards the circle's centre.
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n.Set(-n.x, -n.y);
    n.Normalize();
    cf.indexA = 0;
    cf.typeA = b2_featureFace;
    manifold->pointCount = 1;
    manifold->type = b2_manifoldFaceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id.key = 0;
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circleB->m_p;
}

namespace
{
    // The face that the other shape's segment is clipped against. v1 to v2 runs so that normal is
    // on its right, and the two side normals point outwards past v1 and v2. i1 and i2 are the
    // vertex indices recorded in the contact ids.
    struct EdgeReferenceFace
    {
        int32_t i1, i2;
        b2Vec2 v1, v2;
        b2Vec2 normal;
        b2Vec2 sideNormal1;
        float sideOffset1;
        b2Vec2 sideNormal2;
        float sideOffset2;
    };

    // The outcome of the side decision. normal is the edge normal turned to the chosen side;
    // lowerLimit and upperLimit bound the polygon axes on either side of it, and front tells
    // whether normal was left unflipped.
    struct EdgeAdjacency
    {
        b2Vec2 normal;
        b2Vec2 lowerLimit;
        b2Vec2 upperLimit;
        bool front;
    };

    // Which side of the edge the polygon's centroid is on, and the range of normals that the
    // polygon axes may take without pointing into a neighbouring segment.
    EdgeAdjacency ClassifyEdgeSide(const b2EdgeShape* edgeA, const b2Vec2& centroidB)
    {
        b2Vec2 v0 = edgeA->m_vertex0, v1 = edgeA->m_vertex1, v2 = edgeA->m_vertex2, v3 = edgeA->m_vertex3;
        bool hasVertex0 = edgeA->m_hasVertex0, hasVertex3 = edgeA->m_hasVertex3;

        b2Vec2 edge1 = v2 - v1;
        edge1.Normalize();
        // This is the right-hand perpendicular: an edge running along +x has normal1 = (0,-1), so
        // its front is below it.
        b2Vec2 normal1(edge1.y, -edge1.x);
        float offset1 = b2Dot(normal1, centroidB - v1);
        float offset0 = 0.0f, offset2 = 0.0f;
        b2Vec2 normal0, normal2;
        bool convex1 = false, convex2 = false;
        if (hasVertex0)
        {
            b2Vec2 edge0 = v1 - v0;
            edge0.Normalize();
            normal0.Set(edge0.y, -edge0.x);
            convex1 = b2Cross(edge0, edge1) >= 0.0f;
            offset0 = b2Dot(normal0, centroidB - v0);
        }
        if (hasVertex3)
        {
            b2Vec2 edge2 = v3 - v2;
            edge2.Normalize();
            normal2.Set(edge2.y, -edge2.x);
            convex2 = b2Cross(edge1, edge2) > 0.0f;
            offset2 = b2Dot(normal2, centroidB - v2);
        }
        // An absent neighbour leaves its offset at zero and its flag true, so the branches below
        // read a flag just when that neighbour exists.
        bool o0 = offset0 >= 0.0f, o1 = offset1 >= 0.0f, o2 = offset2 >= 0.0f;

        EdgeAdjacency r;
        r.normal = normal1;
        // Lower and upper are relative to the chosen normal, so flipping to the back swaps which
        // end they refer to. In front, lower belongs to the v1 side and upper to the v2 side; at
        // the back it is the reverse.
        auto set = [&](bool front, b2Vec2 fLower, b2Vec2 fUpper, b2Vec2 bLower, b2Vec2 bUpper)
        {
            r.front = front;
            if (front)
            {
                r.normal = normal1;
                r.lowerLimit = fLower;
                r.upperLimit = fUpper;
            }
            else
            {
                r.normal = -normal1;
                r.lowerLimit = bLower;
                r.upperLimit = bUpper;
            }
        };
        if (hasVertex0 && hasVertex3)
        {
            // At a convex joint, being in front of either face is enough to count as front, and
            // the front limit opens up to the neighbour's normal. At a concave joint the centroid
            // must be in front of both, and the limit closes to this edge's own normal.
            if (convex1 && convex2)
                set(o0 || o1 || o2, normal0, normal2, -normal1, -normal1);
            else if (convex1)
                set(o0 || (o1 && o2), normal0, normal1, -normal2, -normal1);
            else if (convex2)
                set(o2 || (o0 && o1), normal1, normal2, -normal1, -normal0);
            else
                set(o0 && o1 && o2, normal1, normal1, -normal2, -normal0);
        }
        else if (hasVertex0)
        {
            // A limit opposite to the chosen normal marks a free end. For a unit axis n the later
            // test becomes dot(n, normal) + 1, which is not negative, so nothing is rejected
            // there. A limit equal to the normal gives dot(n, normal) - 1 and admits almost
            // nothing but the normal itself.
            if (convex1)
                set(o0 || o1, normal0, -normal1, normal1, -normal1);
            else
                set(o0 && o1, normal1, -normal1, normal1, -normal0);
        }
        else if (hasVertex3)
        {
            if (convex2)
                set(o1 || o2, -normal1, normal2, -normal1, normal1);
            else
                set(o1 && o2, -normal1, normal1, -normal2, normal1);
        }
        else
        {
            set(o1, -normal1, -normal1, normal1, normal1);
        }
        return r;
    }
} // namespace

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    // From here on all geometry is in the edge's frame; xf takes points of B into it.
    b2Transform xf = b2MulT(xfA, xfB);
    b2Vec2 centroidB = b2Mul(xf, polygonB->m_centroid);
    EdgeAdjacency side = ClassifyEdgeSide(edgeA, centroidB);
    b2Vec2 v1 = edgeA->m_vertex1, v2 = edgeA->m_vertex2;
    b2Vec2 normal1 = side.front ? side.normal : -side.normal;

    int32_t count = polygonB->m_count;
    if (count <= 0)
        return;
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i)
    {
        vertices[i] = b2Mul(xf, polygonB->m_vertices[i]);
        normals[i] = b2Mul(xf.q, polygonB->m_normals[i]);
    }
    float radius = edgeA->m_radius + polygonB->m_radius;

    // Edge axis.
    float edgeSeparation = FLT_MAX;
    // The deepest polygon vertex along the edge normal decides the separation on this axis.
    for (int32_t i = 0; i < count; ++i)
    {
        float s = b2Dot(side.normal, vertices[i] - v1);
        if (s < edgeSeparation)
            edgeSeparation = s;
    }
    if (edgeSeparation > radius)
        return;

    // Polygon axes.
    int32_t polygonIndex = -1;
    float polygonSeparation = -FLT_MAX;
    b2Vec2 perp(-side.normal.y, side.normal.x);
    for (int32_t i = 0; i < count; ++i)
    {
        // The negated normal makes s the distance of the nearer edge end outside polygon face i,
        // comparable with edgeSeparation.
        b2Vec2 n = -normals[i];
        float s1 = b2Dot(n, vertices[i] - v1);
        float s2 = b2Dot(n, vertices[i] - v2);
        float s = b2Min(s1, s2);
        // A real gap is checked before the neighbour limits, since it rules out contact even on an
        // axis that those limits would reject. The test after the loop then returns.
        if (s > radius)
        {
            polygonIndex = i;
            polygonSeparation = s;
            break;
        }
        // perp tells to which side of the edge normal the axis leans, and so which limit applies.
        // An axis tilted past its limit by more than the slop would push into the neighbouring
        // segment, so it may not become the reference.
        if (b2Dot(n, perp) >= 0.0f)
        {
            if (b2Dot(n - side.upperLimit, side.normal) < -b2_angularSlop)
                continue;
        }
        else
        {
            if (b2Dot(n - side.lowerLimit, side.normal) < -b2_angularSlop)
                continue;
        }
        if (s > polygonSeparation)
        {
            polygonIndex = i;
            polygonSeparation = s;
        }
    }
    if (polygonIndex >= 0 && polygonSeparation > radius)
        return;

    const float kRelativeTol = 0.98f;
    const float kAbsoluteTol = 0.001f;
    // The edge is favoured unless a polygon axis is clearly better, which keeps the reference face
    // from alternating between nearly equal axes. With edgeSeparation -0.01 the threshold is
    // -0.0088: a polygon axis at -0.009 loses, one at -0.005 wins. With no admissible polygon axis
    // the edge is used.
    bool edgePrimary = !(polygonIndex >= 0 && polygonSeparation > kRelativeTol * edgeSeparation + kAbsoluteTol);

    b2ClipVertex ie[2];
    EdgeReferenceFace rf;
    if (edgePrimary)
    {
        manifold->type = b2_manifoldFaceA;
        // The incident face is the polygon face whose normal most opposes the edge normal.
        int32_t bestIndex = 0;
        float bestValue = b2Dot(side.normal, normals[0]);
        for (int32_t i = 1; i < count; ++i)
        {
            float value = b2Dot(side.normal, normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t i1 = bestIndex;
        int32_t i2 = i1 + 1 < count ? i1 + 1 : 0;
        ie[0].v = vertices[i1];
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8_t>(i1);
        ie[0].id.cf.typeA = b2_featureFace;
        ie[0].id.cf.typeB = b2_featureVertex;
        ie[1].v = vertices[i2];
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8_t>(i2);
        ie[1].id.cf.typeA = b2_featureFace;
        ie[1].id.cf.typeB = b2_featureVertex;
        // On the back side the ends are swapped together with the normal, so the side planes
        // computed below still point outwards.
        if (side.front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = v1;
            rf.v2 = v2;
            rf.normal = normal1;
        }
        else
        {
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = v2;
            rf.v2 = v1;
            rf.normal = -normal1;
        }
    }
    else
    {
        manifold->type = b2_manifoldFaceB;
        ie[0].v = v1;
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = static_cast<uint8_t>(polygonIndex);
        ie[0].id.cf.typeA = b2_featureVertex;
        ie[0].id.cf.typeB = b2_featureFace;
        ie[1].v = v2;
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = static_cast<uint8_t>(polygonIndex);
        ie[1].id.cf.typeA = b2_featureVertex;
        ie[1].id.cf.typeB = b2_featureFace;
        rf.i1 = polygonIndex;
        rf.i2 = rf.i1 + 1 < count ? rf.i1 + 1 : 0;
        rf.v1 = vertices[rf.i1];
        rf.v2 = vertices[rf.i2];
        rf.normal = normals[rf.i1];
    }

    // For normal (0,-1) this gives (-1,0), pointing from v2 towards v1 and out past v1.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Anything short of two surviving points means that the incident segment lies beyond this side
    // plane, so there is no face contact.
    if (b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    if (edgePrimary)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // The reference data is read from the polygon again because the local vertices and normals
        // arrays are in the edge's frame, while a face-B manifold is expressed in B's.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation <= radius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            if (edgePrimary)
            {
                // Manifold points belong to the non-reference shape, so they go back into B's
                // frame here. In the other branch they are edge points and already in A's frame.
                cp->localPoint = b2MulT(xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
                cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
                cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
                cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
            }
            ++pointCount;
        }
    }
    // Points beyond the radius were dropped, so this may be 0, 1 or 2.
    manifold->pointCount = pointCount;
}
