/*
 * Finds the contact manifold between two convex polygons by separating axes and clipping. Both
 * public functions choose a reference face, take the most opposed edge of the other polygon as the
 * incident edge, clip it to the sides of the reference face and keep the points close enough to
 * that face. They differ in the side planes: the sharp version widens them by the combined radius,
 * while the rounded one clips exactly at the face ends and falls back to a corner-to-corner
 * contact. The helpers call the reference polygon poly1 whichever shape it is, and the flip flag
 * restores the A/B order when points are stored.
 */
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

namespace
{
    // The edge of poly1 with the largest separation from poly2, first on ties.
    float FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                            const b2PolygonShape* poly2, const b2Transform& xf2)
    {
        int32_t count1 = poly1->m_count;
        int32_t count2 = poly2->m_count;
        const b2Vec2* n1s = poly1->m_normals;
        const b2Vec2* v1s = poly1->m_vertices;
        const b2Vec2* v2s = poly2->m_vertices;
        // Moving poly1's normals and vertices into poly2's frame lets the inner loop read poly2's
        // vertices untransformed.
        b2Transform xf = b2MulT(xf2, xf1);

        int32_t bestIndex = 0;
        float maxSeparation = -FLT_MAX;
        for (int32_t i = 0; i < count1; ++i)
        {
            b2Vec2 n = b2Mul(xf.q, n1s[i]);
            b2Vec2 v1 = b2Mul(xf, v1s[i]);
            float si = FLT_MAX;
            // The lowest projection is the gap in front of this face, and the largest such gap
            // wins. For two axis-aligned boxes of half-width 1 with centres 2.5 apart along x, the
            // facing side gives 1.5 - 1 = 0.5 and the other faces are negative.
            for (int32_t j = 0; j < count2; ++j)
            {
                float sij = b2Dot(n, v2s[j] - v1);
                if (sij < si)
                    si = sij;
            }
            if (si > maxSeparation)
            {
                maxSeparation = si;
                bestIndex = i;
            }
        }
        *edgeIndex = bestIndex;
        return maxSeparation;
    }

    // The incident edge of poly2 against reference edge edge1 of poly1, in world space.
    void FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                          const b2PolygonShape* poly2, const b2Transform& xf2)
    {
        const b2Vec2* normals1 = poly1->m_normals;
        int32_t count2 = poly2->m_count;
        const b2Vec2* vertices2 = poly2->m_vertices;
        const b2Vec2* normals2 = poly2->m_normals;

        // The reference normal is rotated into poly2's frame so that it can be compared with the
        // stored normals directly.
        b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, normals1[edge1]));
        int32_t index = 0;
        float minDot = FLT_MAX;
        for (int32_t i = 0; i < count2; ++i)
        {
            float dot = b2Dot(normal1, normals2[i]);
            // On an exact tie the later edge wins, unlike in FindMaxSeparation. Changing the
            // comparison would change the contact ids in symmetric poses.
            if (dot <= minDot)
            {
                minDot = dot;
                index = i;
            }
        }
        int32_t i1 = index;
        int32_t i2 = i1 + 1 < count2 ? i1 + 1 : 0;

        c[0].v = b2Mul(xf2, vertices2[i1]);
        // The A slots hold the reference polygon and the B slots the incident one, even when the
        // reference is really shape B; StoreClipPoint swaps them back.
        c[0].id.cf.indexA = static_cast<uint8_t>(edge1);
        c[0].id.cf.indexB = static_cast<uint8_t>(i1);
        c[0].id.cf.typeA = b2_featureFace;
        c[0].id.cf.typeB = b2_featureVertex;

        c[1].v = b2Mul(xf2, vertices2[i2]);
        c[1].id.cf.indexA = static_cast<uint8_t>(edge1);
        c[1].id.cf.indexB = static_cast<uint8_t>(i2);
        c[1].id.cf.typeA = b2_featureFace;
        c[1].id.cf.typeB = b2_featureVertex;
    }

    // Carries the chosen roles to the later steps: poly1 with xf1 is the reference, poly2 with xf2
    // the incident polygon, and edge1 indexes poly1. flip is true when poly1 is shape B. The
    // polygons are borrowed, not owned.
    struct ReferenceChoice
    {
        const b2PolygonShape* poly1;
        const b2PolygonShape* poly2;
        b2Transform xf1, xf2;
        int32_t edge1;
        bool flip;
    };

    // Steps shared by the sharp and the rounded polygon manifolds: both separating axes and
    // the reference face with its 0.0005 tie-break. False when the polygons are apart.
    bool ChooseReferenceFace(ReferenceChoice* choice, b2Manifold* manifold, const b2PolygonShape* polyA,
                             const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB,
                             float totalRadius)
    {
        int32_t edgeA = 0;
        float separationA = FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
        if (separationA > totalRadius)
            return false;
        // The second search runs just when A's faces show no gap; a gap on either polygon's faces
        // is enough to reject.
        int32_t edgeB = 0;
        float separationB = FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
        if (separationB > totalRadius)
            return false;

        const float kTol = 0.1f * b2_linearSlop;
        // B must win by more than the margin, so nearly equal separations keep A as the reference
        // and the contact ids stay steady. With A at -0.0100, B at -0.0097 is not enough, while
        // -0.0090 is.
        if (separationB > separationA + kTol)
        {
            choice->poly1 = polyB;
            choice->poly2 = polyA;
            choice->xf1 = xfB;
            choice->xf2 = xfA;
            choice->edge1 = edgeB;
            // The type is written before clipping has confirmed a contact, so it means nothing
            // while pointCount is 0.
            manifold->type = b2_manifoldFaceB;
            choice->flip = true;
        }
        else
        {
            choice->poly1 = polyA;
            choice->poly2 = polyB;
            choice->xf1 = xfA;
            choice->xf2 = xfB;
            choice->edge1 = edgeA;
            manifold->type = b2_manifoldFaceA;
            choice->flip = false;
        }
        return true;
    }

    // Stores a world-space clip point in the incident polygon's frame and puts its feature id into
    // A/B order.
    void StoreClipPoint(b2ManifoldPoint* cp, const b2ClipVertex& clip, const b2Transform& xf2, bool flip)
    {
        cp->localPoint = b2MulT(xf2, clip.v);
        cp->id = clip.id;
        if (flip)
        {
            // The swap reads from a copy, because writing indexA in place would destroy the value
            // needed for indexB.
            b2ContactFeature cf = cp->id.cf;
            cp->id.cf.indexA = cf.indexB;
            cp->id.cf.indexB = cf.indexA;
            cp->id.cf.typeA = cf.typeB;
            cp->id.cf.typeB = cf.typeA;
        }
    }

    // The reference face of the chosen polygon, in its own frame and in world space.
    struct ReferenceFace
    {
        int32_t iv1, iv2;
        b2Vec2 localNormal, localMidpoint;
        b2Vec2 tangent, normal;
        b2Vec2 v11, v12;
    };

    ReferenceFace MakeReferenceFace(const ReferenceChoice& ref)
    {
        ReferenceFace face;
        int32_t count1 = ref.poly1->m_count;
        face.iv1 = ref.edge1;
        // The last face closes the polygon, so its second vertex wraps to 0.
        face.iv2 = ref.edge1 + 1 < count1 ? ref.edge1 + 1 : 0;
        b2Vec2 localV11 = ref.poly1->m_vertices[face.iv1];
        b2Vec2 localV12 = ref.poly1->m_vertices[face.iv2];
        b2Vec2 localTangent = localV12 - localV11;
        localTangent.Normalize();
        // Crossing with 1 turns the tangent clockwise, (x,y) to (y,-x), which points outwards when
        // the vertices run counter-clockwise.
        face.localNormal = b2Cross(localTangent, 1.0f);
        face.localMidpoint = 0.5f * (localV11 + localV12);
        face.tangent = b2Mul(ref.xf1.q, localTangent);
        face.normal = b2Cross(face.tangent, 1.0f);
        face.v11 = b2Mul(ref.xf1, localV11);
        face.v12 = b2Mul(ref.xf1, localV12);
        return face;
    }

    // The clipped incident points within reach of the reference face become manifold points.
    int32_t StoreClippedPoints(b2Manifold* manifold, const b2ClipVertex clipPoints[2], const ReferenceFace& face,
                               const ReferenceChoice& ref, float totalRadius)
    {
        // The reference plane is written even if no point survives; the caller has to look at the
        // returned count.
        manifold->localNormal = face.localNormal;
        manifold->localPoint = face.localMidpoint;
        float frontOffset = b2Dot(face.normal, face.v11);
        int32_t pointCount = 0;
        for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
        {
            // Signed distance from the reference face, without the radii. Points may lie in front
            // of the face by up to totalRadius and still count.
            float separation = b2Dot(face.normal, clipPoints[i].v) - frontOffset;
            if (separation <= totalRadius)
            {
                StoreClipPoint(manifold->points + pointCount, clipPoints[i], ref.xf2, ref.flip);
                ++pointCount;
            }
        }
        manifold->pointCount = pointCount;
        return pointCount;
    }
} // namespace

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                       const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;
    ReferenceChoice ref;
    if (!ChooseReferenceFace(&ref, manifold, polyA, xfA, polyB, xfB, totalRadius))
        return;

    b2ClipVertex incidentEdge[2];
    FindIncidentEdge(incidentEdge, ref.poly1, ref.xf1, ref.edge1, ref.poly2, ref.xf2);

    ReferenceFace face = MakeReferenceFace(ref);
    // Both side planes are moved outwards by the combined radius. With tangent (1,0), ends at x=-1
    // and x=1 and totalRadius 0.02, the offsets are both 1.02, which keeps -1.02 <= x <= 1.02.
    float sideOffset1 = -b2Dot(face.tangent, face.v11) + totalRadius;
    float sideOffset2 = b2Dot(face.tangent, face.v12) + totalRadius;

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, incidentEdge, -face.tangent, sideOffset1, face.iv1) < 2)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, face.tangent, sideOffset2, face.iv2) < 2)
        return;
    StoreClippedPoints(manifold, clipPoints2, face, ref, totalRadius);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                              const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;
    ReferenceChoice ref;
    if (!ChooseReferenceFace(&ref, manifold, polyA, xfA, polyB, xfB, totalRadius))
        return;

    b2ClipVertex incidentEdge[2];
    FindIncidentEdge(incidentEdge, ref.poly1, ref.xf1, ref.edge1, ref.poly2, ref.xf2);

    ReferenceFace face = MakeReferenceFace(ref);
    const b2Vec2& v11 = face.v11;
    const b2Vec2& v12 = face.v12;
    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Here the planes pass exactly through the face ends, so a contact past a corner is left to
    // the fallback below. The second clip reads clipPoints1 and therefore must run only after the
    // first has filled both entries.
    bool clipped =
        b2ClipSegmentToLine(clipPoints1, incidentEdge, -face.tangent, -b2Dot(face.tangent, v11), face.iv1) == 2 &&
        b2ClipSegmentToLine(clipPoints2, clipPoints1, face.tangent, b2Dot(face.tangent, v12), face.iv2) == 2;
    // Zero stored points also falls through, since the nearest corners may still touch.
    if (clipped && StoreClippedPoints(manifold, clipPoints2, face, ref, totalRadius) > 0)
        return;

    // Corner case: the closest pair of an incident vertex and a reference-face end.
    const b2Vec2& i1 = incidentEdge[0].v;
    const b2Vec2& i2 = incidentEdge[1].v;
    float d11 = b2DistanceSquared(i1, v11);
    float d21 = b2DistanceSquared(i2, v11);
    const b2Vec2& nearest1 = d11 <= d21 ? i1 : i2;
    float best1 = b2Min(d11, d21);
    float d12 = b2DistanceSquared(i1, v12);
    float d22 = b2DistanceSquared(i2, v12);
    const b2Vec2& nearest2 = d12 <= d22 ? i1 : i2;
    float best2 = b2Min(d12, d22);

    b2Vec2 referencePoint, incidentPoint;
    float bestSquared;
    if (best1 < best2)
    {
        referencePoint = v11;
        incidentPoint = nearest1;
        bestSquared = best1;
    }
    else
    {
        referencePoint = v12;
        incidentPoint = nearest2;
        bestSquared = best2;
    }
    manifold->pointCount = 0;
    // Passing the axis tests does not prove that rounded corners touch. With totalRadius 1 and
    // corners 0.8 apart in both x and y, each axis gap is below 1, but the squared distance is
    // 1.28, so there is no contact.
    if (bestSquared > totalRadius * totalRadius)
        return;

    // The reference polygon is poly1; it is shape A unless the roles were flipped.
    b2Vec2 pointOnA = ref.flip ? incidentPoint : referencePoint;
    b2Vec2 pointOnB = ref.flip ? referencePoint : incidentPoint;
    // A circles manifold gets its normal from the two points, so the normal runs along the line
    // between the corners. It also replaces the face type set earlier, and each point must be in
    // its own shape's frame.
    manifold->type = b2_manifoldCircles;
    manifold->localNormal.SetZero();
    manifold->localPoint = b2MulT(xfA, pointOnA);
    manifold->pointCount = 1;
    manifold->points[0].localPoint = b2MulT(xfB, pointOnB);
    manifold->points[0].id.key = 0;
}
