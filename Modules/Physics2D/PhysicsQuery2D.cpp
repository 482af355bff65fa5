#include "Modules/Physics2D/PhysicsQuery2D.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float kQuery2DMaxAngle = 359.9999f;
    constexpr float kQuery2DInfiniteLength = 100000.0f;
    constexpr float kQuery2DTinySquared = 1.4210855e-14f;

    bool Query2DHitsTriggers(const ContactFilter2D& filter)
    {
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        return filter.useTriggers != 0 && (settings == nullptr || settings->GetQueriesHitTriggers());
    }

    float Query2DDepthOf(const Collider2D& collider)
    {
        return collider.GetGameObject().QueryComponent<Transform>()->GetPosition().z;
    }

    // Layer mask and depth range; false when the collider is filtered out.
    bool Query2DPassesLayerAndDepth(const ContactFilter2D& filter, const Collider2D& collider)
    {
        if (filter.useLayerMask != 0 && (uint32_t(filter.layerMask) & collider.GetGameObject().GetLayerMask()) == 0)
            return false;
        if (filter.useDepth != 0)
        {
            const float z = Query2DDepthOf(collider);
            if (!std::isnan(z))
            {
                const bool outside = z < filter.minDepth || z > filter.maxDepth;
                if (outside != (filter.useOutsideDepth != 0))
                    return false;
            }
        }
        return true;
    }

    class Raycast2DQuery final : public b2RayCastCallback
    {
      public:
        Raycast2DQuery(const ContactFilter2D& filter, const Collider2D* ignore, const Vector2f& start,
                       PhysicsQuery2D::HitList& hits)
            : m_Filter(filter), m_Ignore(ignore), m_Start(start), m_Hits(hits)
        {
        }

        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
        {
            if (fixture->IsSensor() && !Query2DHitsTriggers(m_Filter))
                return -1.0f;
            const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
            if (collider == nullptr)
                return -1.0f;
            if (collider == m_Ignore)
                return 1.0f;
            if (!Query2DPassesLayerAndDepth(m_Filter, *collider))
                return -1.0f;
            if (m_Filter.useNormalAngle != 0)
            {
                float angle = std::atan2(normal.y, normal.x) * 57.29578f;
                angle -= kQuery2DMaxAngle * std::floor(angle / kQuery2DMaxAngle);
                const bool outside = angle < m_Filter.minNormalAngle || angle > m_Filter.maxNormalAngle;
                if (outside != (m_Filter.useOutsideNormalAngle != 0))
                    return -1.0f;
            }
            RaycastHit2D hit;
            hit.centroid = hit.point = Vector2f(point.x, point.y);
            hit.normal = Vector2f(normal.x, normal.y);
            hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
            hit.fraction = fraction;
            hit.collider = collider->GetInstanceID();
            for (RaycastHit2D& existing : m_Hits)
                if (existing.collider == hit.collider)
                {
                    if (fraction < existing.fraction)
                        existing = hit;
                    return 1.0f;
                }
            m_Hits.push_back(hit);
            return 1.0f;
        }

      private:
        const ContactFilter2D& m_Filter;
        const Collider2D* m_Ignore;
        Vector2f m_Start;
        PhysicsQuery2D::HitList& m_Hits;
    };

    class OverlapPointQuery2D final : public b2QueryCallback
    {
      public:
        OverlapPointQuery2D(const ContactFilter2D& filter, const Collider2D* ignore, const Vector2f& point,
                            dynamic_array<Collider2D*>& out)
            : m_Filter(filter), m_Ignore(ignore), m_Point(point), m_Out(out)
        {
        }

        bool ReportFixture(b2Fixture* fixture) override
        {
            if (fixture->IsSensor() && !Query2DHitsTriggers(m_Filter))
                return true;
            Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
            if (collider == nullptr || collider == m_Ignore || !Query2DPassesLayerAndDepth(m_Filter, *collider))
                return true;
            if (std::find(m_Out.begin(), m_Out.end(), collider) != m_Out.end())
                return true;
            if (fixture->TestPoint(b2Vec2(m_Point.x, m_Point.y)))
                m_Out.push_back(collider);
            return true;
        }

      private:
        const ContactFilter2D& m_Filter;
        const Collider2D* m_Ignore;
        Vector2f m_Point;
        dynamic_array<Collider2D*>& m_Out;
    };

    bool Query2DSceneUsable(const PhysicsScene2D* scene)
    {
        return scene != nullptr && !scene->IsEmpty();
    }

    // The segment of a ray: +inf and non-finite ends become a ray of 100000.
    Vector2f Query2DRayEnd(const Vector2f& origin, Vector2f& direction, float distance)
    {
        const float length = Magnitude(direction);
        if (length > 0.0f && std::isfinite(length))
            direction = direction / length;
        else if (!(length > 0.0f))
            direction = Vector2f(0.0f, 0.0f);
        const float reach = distance == std::numeric_limits<float>::infinity() ? kQuery2DInfiniteLength : distance;
        Vector2f end = origin + direction * reach;
        const Vector2f span = end - origin;
        if (!std::isfinite(span.x) || !std::isfinite(span.y))
            end = origin + direction * kQuery2DInfiniteLength;
        return end;
    }
} // namespace

ContactFilter2D ContactFilter2D::Normalized() const
{
    ContactFilter2D f = *this;
    const float big = std::numeric_limits<float>::max();
    if (std::isinf(f.minDepth))
        f.minDepth = -big;
    if (std::isinf(f.maxDepth))
        f.maxDepth = big;
    if (f.minDepth > f.maxDepth)
        std::swap(f.minDepth, f.maxDepth);
    f.minNormalAngle = !std::isfinite(f.minNormalAngle) || f.minNormalAngle < 0.0f
                           ? 0.0f
                           : std::min(f.minNormalAngle, kQuery2DMaxAngle);
    f.maxNormalAngle = !std::isfinite(f.maxNormalAngle) ? kQuery2DMaxAngle
                       : f.maxNormalAngle < 0.0f        ? 0.0f
                                                        : std::min(f.maxNormalAngle, kQuery2DMaxAngle);
    if (f.minNormalAngle > f.maxNormalAngle)
        std::swap(f.minNormalAngle, f.maxNormalAngle);
    return f;
}

namespace PhysicsQuery2D
{
    int RaycastSegment(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end,
                       const ContactFilter2D& inFilter, const Collider2D* ignore, bool checkStartInside, HitList& hits)
    {
        if (!Query2DSceneUsable(scene))
            return 0;
        const ContactFilter2D filter = inFilter.Normalized();
        const Vector2f span = end - start;
        const float s = SqrMagnitude(span);
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (checkStartInside || settings == nullptr || settings->GetQueriesStartInColliders())
        {
            dynamic_array<Collider2D*> inside(kMemTempAlloc);
            OverlapPoint(scene, start, filter, ignore, inside);
            const Vector2f back = s > kQuery2DTinySquared ? -span / std::sqrt(s) : Vector2f(0.0f, 0.0f);
            for (Collider2D* collider : inside)
            {
                RaycastHit2D hit;
                hit.centroid = hit.point = start;
                hit.normal = back;
                hit.collider = collider->GetInstanceID();
                hits.push_back(hit);
            }
        }
        if (s > kQuery2DTinySquared)
        {
            Raycast2DQuery query(filter, ignore, start, hits);
            scene->GetWorld()->RayCast(&query, b2Vec2(start.x, start.y), b2Vec2(end.x, end.y));
            std::stable_sort(hits.begin(), hits.end(),
                             [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        }
        return int(hits.size());
    }

    int RaycastAll(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& inDirection,
                   const ContactFilter2D& filter, const Collider2D* ignore, bool checkStartInside, HitList& hits,
                   float distance)
    {
        if (!Query2DSceneUsable(scene))
            return 0;
        PhysicsManager2D::AutoSyncTransforms();
        Vector2f direction = inDirection;
        const Vector2f end = Query2DRayEnd(origin, direction, distance);
        const size_t first = hits.size();
        HitList found(kMemTempAlloc);
        RaycastSegment(scene, origin, end, filter, ignore, checkStartInside, found);
        const bool infinite = distance == std::numeric_limits<float>::infinity();
        for (RaycastHit2D hit : found)
        {
            if (infinite)
                hit.fraction *= kQuery2DInfiniteLength;
            hits.push_back(hit);
        }
        return int(hits.size() - first);
    }

    int Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter,
                const Collider2D* ignore, bool checkStartInside, RaycastHit2D* hits, int capacity, float distance)
    {
        if (capacity <= 0 || hits == nullptr)
            return 0;
        HitList all(kMemTempAlloc);
        const int count =
            std::min(capacity, RaycastAll(scene, origin, direction, filter, ignore, checkStartInside, all, distance));
        std::copy(all.begin(), all.begin() + count, hits);
        return count;
    }

    int OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& inFilter,
                     const Collider2D* ignore, dynamic_array<Collider2D*>& out)
    {
        PhysicsManager2D::AutoSyncTransforms();
        if (!Query2DSceneUsable(scene) || !std::isfinite(point.x) || !std::isfinite(point.y))
            return 0;
        const ContactFilter2D filter = inFilter.Normalized();
        const size_t first = out.size();
        OverlapPointQuery2D query(filter, ignore, point, out);
        b2AABB box;
        box.lowerBound = box.upperBound = b2Vec2(point.x, point.y);
        scene->GetWorld()->QueryAABB(&query, box);
        std::stable_sort(out.begin() + first, out.end(),
                         [](const Collider2D* a, const Collider2D* b)
                         { return Query2DDepthOf(*a) < Query2DDepthOf(*b); });
        return int(out.size() - first);
    }

    int GetRayIntersectionAll(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& inDirection,
                              uint32_t layerMask, const Collider2D* ignore, HitList& hits, float distance)
    {
        hits.clear();
        if (!Query2DSceneUsable(scene))
            return 0;
        Vector3f direction = inDirection;
        const float length = Magnitude(direction);
        if (length > 0.0f && std::isfinite(length))
            direction = direction / length;
        const bool infinite = distance == std::numeric_limits<float>::infinity();
        const float reach = infinite ? kQuery2DInfiniteLength : distance;
        const float endDepth = origin.z + direction.z * reach;
        if (!(std::fabs(origin.z - endDepth) > 0.000001f))
            return 0;
        const float k = infinite ? 1.0f : 1.0f / distance;
        PhysicsManager2D::AutoSyncTransforms();
        ContactFilter2D filter;
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        filter.useTriggers = settings == nullptr || settings->GetQueriesHitTriggers();
        filter.useLayerMask = 1;
        filter.layerMask = int32_t(layerMask);
        filter.useDepth = 1;
        filter.minDepth = origin.z;
        filter.maxDepth = endDepth;
        filter.maxNormalAngle = 360.0f;
        HitList found(kMemTempAlloc);
        const Vector2f start(origin.x, origin.y);
        RaycastSegment(scene, start, start + Vector2f(direction.x, direction.y) * reach, filter, ignore, true, found);
        struct Candidate
        {
            RaycastHit2D hit;
            const Collider2D* collider;
            float depth;
        };
        std::vector<Candidate> candidates;
        for (const RaycastHit2D& hit : found)
        {
            const Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(Object::IDToPointer(hit.collider));
            if (collider != nullptr)
                candidates.push_back(Candidate{hit, collider, Query2DDepthOf(*collider)});
        }
        const bool forward = endDepth > origin.z;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [forward](const Candidate& a, const Candidate& b)
                         { return forward ? a.depth < b.depth : a.depth > b.depth; });
        for (Candidate& c : candidates)
        {
            if (!(std::fabs(direction.z) > 0.000001f))
                continue;
            const float t = (c.depth - origin.z) / direction.z;
            if (!(t > 0.0f))
                continue;
            const Vector2f p(origin.x + direction.x * t, origin.y + direction.y * t);
            if (!c.collider->OverlapPoint(p))
                continue;
            c.hit.point = p;
            c.hit.distance = t;
            c.hit.fraction = t * k;
            hits.push_back(c.hit);
        }
        return int(hits.size());
    }

    int GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                           const Collider2D* ignore, RaycastHit2D* hits, int capacity, float distance)
    {
        if (capacity <= 0 || hits == nullptr)
            return 0;
        HitList all(kMemTempAlloc);
        const int count =
            std::min(capacity, GetRayIntersectionAll(scene, origin, direction, layerMask, ignore, all, distance));
        std::copy(all.begin(), all.begin() + count, hits);
        return count;
    }
} // namespace PhysicsQuery2D
