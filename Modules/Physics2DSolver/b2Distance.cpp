/*
 * Finds the closest points of two convex proxies with the GJK algorithm, working on the
 * differences wB - wA, whose nearest point to the origin gives the distance. The simplex starts
 * from the caller's cache; each pass of the loop reduces it to the feature nearest the origin,
 * searches from there towards the origin and adds the support point found. Overlap, a repeated
 * support point, a vanishing direction or the iteration cap ends the loop. The final simplex goes
 * back into the cache so that a later call can start near its answer, and radii are applied last.
 */
#include "Modules/Physics2DSolver/b2Collision.h"

namespace
{
    struct SimplexVertex
    {
        b2Vec2 wA; // support point in proxy A
        b2Vec2 wB; // support point in proxy B
        b2Vec2 w;  // wB - wA
        float a;   // barycentric coordinate of the closest point
        int32_t indexA;
        int32_t indexB;
    };

    // The vertices are addressed as an array starting at m_v1, so the three must stay adjacent and
    // in this order. Slots at or past m_count hold leftovers.
    struct Simplex
    {
        SimplexVertex m_v1, m_v2, m_v3;
        int32_t m_count;

        // Takes just the vertex indices from the cache and recomputes the points, as the
        // transforms may have changed since. A count of 0 is a valid cold start; cached indices
        // must exist in the proxies passed in.
        void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA,
                       const b2DistanceProxy* proxyB, const b2Transform& transformB)
        {
            m_count = cache->count;
            SimplexVertex* vertices = &m_v1;
            for (int32_t i = 0; i < m_count; ++i)
            {
                SimplexVertex* v = vertices + i;
                v->indexA = cache->indexA[i];
                v->indexB = cache->indexB[i];
                v->wA = b2Mul(transformA, proxyA->GetVertex(v->indexA));
                v->wB = b2Mul(transformB, proxyB->GetVertex(v->indexB));
                v->w = v->wB - v->wA;
                v->a = 0.0f;
            }
            // Flush the cache when the metric changed a lot since it was written.
            if (m_count > 1)
            {
                // With a cached metric of 4, the simplex is kept while the new metric lies between
                // 2 and 8.
                float metric1 = cache->metric;
                float metric2 = GetMetric();
                if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                    m_count = 0;
            }
            if (m_count == 0)
            {
                SimplexVertex* v = vertices + 0;
                v->indexA = 0;
                v->indexB = 0;
                v->wA = b2Mul(transformA, proxyA->GetVertex(0));
                v->wB = b2Mul(transformB, proxyB->GetVertex(0));
                v->w = v->wB - v->wA;
                v->a = 1.0f;
                m_count = 1;
            }
        }

        // Indices are narrowed to 8 bits, so proxy vertex indices must not exceed 255.
        void WriteCache(b2SimplexCache* cache) const
        {
            cache->metric = GetMetric();
            cache->count = static_cast<uint16_t>(m_count);
            const SimplexVertex* vertices = &m_v1;
            for (int32_t i = 0; i < m_count; ++i)
            {
                cache->indexA[i] = static_cast<uint8_t>(vertices[i].indexA);
                cache->indexB[i] = static_cast<uint8_t>(vertices[i].indexB);
            }
        }

        // The result is not normalised. For an edge it is the perpendicular on the origin's side:
        // w1 = (1, -1) and w2 = (1, 1) give e12 = (0, 2) and sgn = 2, hence (-2, 0).
        b2Vec2 GetSearchDirection() const
        {
            if (m_count == 1)
                return -m_v1.w;
            b2Vec2 e12 = m_v2.w - m_v1.w;
            float sgn = b2Cross(e12, -m_v1.w);
            if (sgn > 0.0f)
                return b2Cross(1.0f, e12);
            return b2Cross(e12, 1.0f);
        }

        void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
        {
            switch (m_count)
            {
            case 1:
                *pA = m_v1.wA;
                *pB = m_v1.wB;
                break;
            case 2:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
                *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
                break;
            // A triangle kept by Solve3 contains the origin, so both witness points coincide;
            // copying one makes the distance exactly 0.
            case 3:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
                *pB = *pA;
                break;
            default:
                break;
            }
        }

        // Edge length for two vertices, twice the signed area for three.
        float GetMetric() const
        {
            switch (m_count)
            {
            case 2:
                return b2Distance(m_v1.w, m_v2.w);
            case 3:
                return b2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
            default:
                return 0.0f;
            }
        }

        // Closest point of a segment to the origin, by barycentric coordinates.
        void Solve2()
        {
            // For w1 = (-1, 1) and w2 = (3, 1), d12_2 is 4 and d12_1 is 12, so the weights are
            // 0.75 and 0.25 and the closest point is (0, 1).
            b2Vec2 w1 = m_v1.w;
            b2Vec2 w2 = m_v2.w;
            b2Vec2 e12 = w2 - w1;
            float d12_2 = -b2Dot(w1, e12);
            // A zero-length edge gives 0 and ends here, so the division further down has a
            // positive divisor.
            if (d12_2 <= 0.0f)
            {
                m_v1.a = 1.0f;
                m_count = 1;
                return;
            }
            float d12_1 = b2Dot(w2, e12);
            if (d12_1 <= 0.0f)
            {
                m_v2.a = 1.0f;
                m_count = 1;
                m_v1 = m_v2;
                return;
            }
            float inv = 1.0f / (d12_1 + d12_2);
            m_v1.a = d12_1 * inv;
            m_v2.a = d12_2 * inv;
            m_count = 2;
        }

        // Closest point of a triangle to the origin: vertex, edge or interior region.
        void Solve3()
        {
            b2Vec2 w1 = m_v1.w;
            b2Vec2 w2 = m_v2.w;
            b2Vec2 w3 = m_v3.w;

            b2Vec2 e12 = w2 - w1;
            float d12_1 = b2Dot(w2, e12);
            float d12_2 = -b2Dot(w1, e12);

            b2Vec2 e13 = w3 - w1;
            float d13_1 = b2Dot(w3, e13);
            float d13_2 = -b2Dot(w1, e13);

            b2Vec2 e23 = w3 - w2;
            float d23_1 = b2Dot(w3, e23);
            float d23_2 = -b2Dot(w2, e23);

            // Multiplying each sub-area by n123 cancels the winding, so a product is positive when
            // the origin is on the inner side of the opposite edge, for clockwise and
            // counter-clockwise triangles alike.
            float n123 = b2Cross(e12, e13);
            float d123_1 = n123 * b2Cross(w2, w3);
            float d123_2 = n123 * b2Cross(w3, w1);
            float d123_3 = n123 * b2Cross(w1, w2);

            if (d12_2 <= 0.0f && d13_2 <= 0.0f)
            {
                m_v1.a = 1.0f;
                m_count = 1;
                return;
            }
            // An edge wins only if the origin projects between its ends and does not lie on the
            // inner side.
            if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
            {
                float inv = 1.0f / (d12_1 + d12_2);
                m_v1.a = d12_1 * inv;
                m_v2.a = d12_2 * inv;
                m_count = 2;
                return;
            }
            if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
            {
                float inv = 1.0f / (d13_1 + d13_2);
                m_v1.a = d13_1 * inv;
                m_v3.a = d13_2 * inv;
                m_count = 2;
                // Survivors are packed into the first slots, because the other methods read just
                // the first m_count vertices.
                m_v2 = m_v3;
                return;
            }
            if (d12_1 <= 0.0f && d23_2 <= 0.0f)
            {
                m_v2.a = 1.0f;
                m_count = 1;
                m_v1 = m_v2;
                return;
            }
            if (d13_1 <= 0.0f && d23_1 <= 0.0f)
            {
                m_v3.a = 1.0f;
                m_count = 1;
                m_v1 = m_v3;
                return;
            }
            if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
            {
                float inv = 1.0f / (d23_1 + d23_2);
                m_v2.a = d23_1 * inv;
                m_v3.a = d23_2 * inv;
                m_count = 2;
                m_v1 = m_v3;
                return;
            }
            // Interior case: (-1, -1), (1, -1) and (0, 1) give products 4, 4 and 8, so the weights
            // are 0.25, 0.25 and 0.5, which sum to 1 and reproduce the origin.
            float inv = 1.0f / (d123_1 + d123_2 + d123_3);
            m_v1.a = d123_1 * inv;
            m_v2.a = d123_2 * inv;
            m_v3.a = d123_3 * inv;
            m_count = 3;
        }
    };
} // namespace

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Transform transformA = input->transformA;
    b2Transform transformB = input->transformB;

    Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    SimplexVertex* vertices = &simplex.m_v1;
    const int32_t kMaxIters = 20;

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < kMaxIters)
    {
        // The indices are saved before solving, since the solver may drop vertices that the
        // duplicate test must still recognise.
        int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }
        switch (simplex.m_count)
        {
        case 2:
            simplex.Solve2();
            break;
        case 3:
            simplex.Solve3();
            break;
        default:
            break;
        }
        if (simplex.m_count == 3)
            break;

        b2Vec2 d = simplex.GetSearchDirection();
        // With one vertex d is -w, so a tiny d means the proxies touch at that point; with two its
        // length is that of the edge. Either way it is no usable direction.
        if (d.LengthSquared() < 1.4210855e-14f)
            break;

        SimplexVertex* vertex = vertices + simplex.m_count;
        // The farthest point of wB - wA along d pairs B's support along d with A's along -d.
        // Directions are rotated into each proxy's local frame, where its vertices are stored.
        // After solving at most two vertices remain, so this slot is at most the third.
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;
        ++iter;

        // Meeting a known index pair means no further progress towards the origin. The count is
        // left alone, so the repeated vertex never joins the simplex.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        // The search ignored the radii. At distance 5 with radii 1 and 0.5 the result is 3.5, each
        // point moving to its own rounded surface. The epsilon test keeps Normalize away from a
        // zero vector; touching or overlapping shapes share the midpoint at distance 0.
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}
