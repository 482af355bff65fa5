/*
 * Finds when two moving convex proxies first come within a target distance, by conservative
 * advancement over the sweep from 0 to tMax. Each outer pass measures the distance at t1 and fixes
 * a separating axis from the closest features. The inner loop then works back from tMax to a time
 * at which the deepest points along that axis are at the target, and t1 moves there. Passes repeat
 * until the pair is found touching, separated or overlapped, or an iteration limit ends the search
 * as failed.
 */
#include "Modules/Physics2DSolver/b2Collision.h"

namespace
{
    // Separation of the two proxies along one axis, as a function of the sweep fraction.
    struct SeparationFunction
    {
        enum Type
        {
            e_points,
            e_faceA,
            e_faceB
        };

        // Chooses the axis from the features b2Distance left in the cache, so the cache must come
        // from the same proxies and sweeps at the same t1. Each branch orients the axis so that
        // the separation at t1 is not negative.
        float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                         const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
        {
            m_proxyA = proxyA;
            m_proxyB = proxyB;
            int32_t count = cache->count;
            m_sweepA = sweepA;
            m_sweepB = sweepB;

            b2Transform xfA, xfB;
            m_sweepA.GetTransform(&xfA, t1);
            m_sweepB.GetTransform(&xfB, t1);

            // One vertex on each proxy: the axis is the world direction from A to B and stays
            // fixed as the bodies turn.
            if (count == 1)
            {
                m_type = e_points;
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
                m_axis = pointB - pointA;
                float s = m_axis.Normalize();
                return s;
            }
            // A repeated vertex of A means the closest feature of B is an edge. Its normal is kept
            // in B's frame and so rotates with B.
            if (cache->indexA[0] == cache->indexA[1])
            {
                m_type = e_faceB;
                b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
                b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
                m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
                m_axis.Normalize();
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                m_localPoint = 0.5f * (localPointB1 + localPointB2);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
                float s = b2Dot(pointA - pointB, normal);
                // The cached vertex order decides which way the normal points. For B's edge (0,0)
                // to (2,0) the normal is (0,-1); a vertex of A at (1,3) gives -3, so the axis
                // flips to (0,1) and s becomes 3.
                if (s < 0.0f)
                {
                    m_axis = -m_axis;
                    s = -s;
                }
                return s;
            }
            // Two different vertices of A, whether B offers a vertex or an edge: A's edge supplies
            // the axis.
            m_type = e_faceA;
            b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
            b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
            m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
            m_axis.Normalize();
            b2Vec2 normal = b2Mul(xfA.q, m_axis);
            m_localPoint = 0.5f * (localPointA1 + localPointA2);
            b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            float s = b2Dot(pointB - pointA, normal);
            if (s < 0.0f)
            {
                m_axis = -m_axis;
                s = -s;
            }
            return s;
        }

        // Picks the deepest vertices afresh at time t through the support points along the axis.
        // An index of -1 marks the proxy represented by its face point m_localPoint instead of a
        // vertex.
        float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
        {
            b2Transform xfA, xfB;
            m_sweepA.GetTransform(&xfA, t);
            m_sweepB.GetTransform(&xfB, t);
            switch (m_type)
            {
            case e_points:
            {
                b2Vec2 axisA = b2MulT(xfA.q, m_axis);
                b2Vec2 axisB = b2MulT(xfB.q, -m_axis);
                *indexA = m_proxyA->GetSupport(axisA);
                *indexB = m_proxyB->GetSupport(axisB);
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                b2Vec2 normal = b2Mul(xfA.q, m_axis);
                b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                b2Vec2 axisB = b2MulT(xfB.q, -normal);
                *indexA = -1;
                *indexB = m_proxyB->GetSupport(axisB);
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
                return b2Dot(pointB - pointA, normal);
            }
            case e_faceB:
            {
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                b2Vec2 axisA = b2MulT(xfA.q, -normal);
                *indexB = -1;
                *indexA = m_proxyA->GetSupport(axisA);
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
                return b2Dot(pointA - pointB, normal);
            }
            }
            *indexA = -1;
            *indexB = -1;
            return 0.0f;
        }

        // Measures the same separation for a fixed pair, so root finding follows one function of
        // time rather than switching vertices between samples. The indices must come from
        // FindMinSeparation on this object: the one left at -1 is not read for that type.
        float Evaluate(int32_t indexA, int32_t indexB, float t) const
        {
            b2Transform xfA, xfB;
            m_sweepA.GetTransform(&xfA, t);
            m_sweepB.GetTransform(&xfB, t);
            switch (m_type)
            {
            case e_points:
            {
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, m_axis);
            }
            case e_faceA:
            {
                b2Vec2 normal = b2Mul(xfA.q, m_axis);
                b2Vec2 pointA = b2Mul(xfA, m_localPoint);
                b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
                return b2Dot(pointB - pointA, normal);
            }
            case e_faceB:
            {
                b2Vec2 normal = b2Mul(xfB.q, m_axis);
                b2Vec2 pointB = b2Mul(xfB, m_localPoint);
                b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
                return b2Dot(pointA - pointB, normal);
            }
            }
            return 0.0f;
        }

        // Borrowed pointers; the proxies must outlive this object, while the sweeps are copied.
        const b2DistanceProxy* m_proxyA;
        const b2DistanceProxy* m_proxyB;
        b2Sweep m_sweepA, m_sweepB;
        Type m_type;
        // Set only for the face types, as the midpoint of the edge in its owner's frame.
        b2Vec2 m_localPoint;
        // World space for e_points, A's frame for e_faceA, B's frame for e_faceB.
        b2Vec2 m_axis;
    };
} // namespace

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    output->state = b2_toiUnknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    // Copies, because Normalize changes the sweep and the input is const.
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    sweepA.Normalize();
    sweepB.Normalize();

    float tMax = input->tMax;
    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // Aims slightly inside the summed radii so the rounded shapes overlap a little at the time
    // found, but never below one slop. Radii summing to 1.0 give 0.985; two default skins sum to
    // 0.02 and give 0.005.
    float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    const int32_t kMaxIterations = 20;
    int32_t iter = 0;

    b2SimplexCache cache;
    // An empty cache starts the first distance query cold; later passes reuse the features of the
    // previous one.
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // Distances are between the unrounded cores, since the radii are already part of target.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Overlapping cores give no usable separating axis, so the search stops and reports time
        // 0.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2_toiOverlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2_toiTouching;
            output->t = t1;
            break;
        }

        SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        bool done = false;
        // Each new axis is tested from the end of the sweep again; within the loop t2 only moves
        // back towards t1.
        float t2 = tMax;
        int32_t pushBackIter = 0;
        for (;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
            // Even the deepest points at t2 are clear of the target along this axis.
            if (s2 > target + tolerance)
            {
                output->state = b2_toiSeparated;
                output->t = tMax;
                done = true;
                break;
            }
            // The true distance is at least the separation along one axis, so reaching the target
            // here only advances t1; the outer loop measures again before it reports touching.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            // The same pair at t1 gives the near end of the bracket. If it is already below the
            // target, there is no crossing to search for between t1 and t2.
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                output->state = b2_toiFailed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2_toiTouching;
                output->t = t1;
                done = true;
                break;
            }

            // From here s1 is above the target at a1 and s2 below it at a2; each update keeps that
            // bracket, so s2 - s1 cannot be zero.
            int32_t rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                // Bisection on even counts guarantees the bracket shrinks, and the secant step on
                // odd ones converges faster. With a bracket of 0 to 1, s1 0.305, s2 -0.095 and
                // target 0.005, bisection tries 0.5 and the secant 0.75.
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIterCount;
                float s = fcn.Evaluate(indexA, indexB, t);
                if (b2Abs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
                // Bounds the search when rounding keeps s outside the tolerance; t2 then keeps its
                // value.
                if (rootIterCount == 50)
                    break;
            }
            // The root holds for one vertex pair only. Another vertex may be deeper at the new t2,
            // so the loop picks again, for at most as many rounds as a polygon has vertices.
            ++pushBackIter;
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        if (done)
            break;
        // The time reported on failure is the last one the search advanced to.
        if (iter == kMaxIterations)
        {
            output->state = b2_toiFailed;
            output->t = t1;
            break;
        }
    }
}
