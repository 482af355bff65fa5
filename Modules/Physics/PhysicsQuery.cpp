#include "Modules/Physics/PhysicsQuery.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Public/PhysicsScene.h"

#include <algorithm>

namespace
{
    // Larger radii are queried as this one.
    constexpr float kMaxOverlapRadius = 1.5811388e16f;

    p3::Vec3 QueryVec(const Vector3f& v)
    {
        return p3::Vec3{v.x, v.y, v.z};
    }

    p3::QueryFilter QueryFilterOf(uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        p3::QueryFilter filter;
        filter.layerMask = layerMask;
        if (triggers == QueryTriggerInteraction::Ignore)
            filter.hitTriggers = false;
        else if (triggers == QueryTriggerInteraction::Collide)
            filter.hitTriggers = true;
        else
        {
            const PhysicsManager* manager = GetPhysicsManagerPtr();
            filter.hitTriggers = manager == nullptr || manager->GetQueriesHitTriggers();
        }
        return filter;
    }

    // The scene of the handle after the pending transform changes went in; null for none.
    p3::Scene* QueryScene(int handle)
    {
        PhysicsScene* scene = PhysicsManager::GetPhysicsScene(handle);
        if (scene == nullptr)
            return nullptr;
        PhysicsManager::SyncTransformsIfAuto();
        return &scene->GetKitScene();
    }

    RaycastHit ConvertHit(const p3::QueryHit& in)
    {
        RaycastHit hit;
        hit.point = Vector3f(in.point.x, in.point.y, in.point.z);
        hit.normal = Vector3f(in.normal.x, in.normal.y, in.normal.z);
        hit.distance = in.distance;
        hit.faceID = in.faceIndex;
        const Collider* collider = in.shape != nullptr ? static_cast<const Collider*>(in.shape->userData) : nullptr;
        hit.collider = collider != nullptr ? collider->GetInstanceID() : 0;
        return hit;
    }

    // Ray hits past the origin (a shape the ray starts in is no hit), nearest first.
    std::vector<p3::QueryHit> RayHits(p3::Scene& scene, const Vector3f& origin, const Vector3f& direction,
                                      float maxDistance, const p3::QueryFilter& filter)
    {
        std::vector<p3::QueryHit> hits;
        scene.raycastAll(QueryVec(origin), QueryVec(direction), maxDistance, filter, hits);
        hits.erase(std::remove_if(hits.begin(), hits.end(), [](const p3::QueryHit& h) { return !(h.distance > 0.0f); }),
                   hits.end());
        return hits;
    }

    std::vector<RaycastHit> SweepHits(int handle, const Vector3f& origin, float radius, const Vector3f& direction,
                                      float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        std::vector<RaycastHit> result;
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr)
            return result;
        std::vector<p3::QueryHit> hits;
        scene->sweepSphereAll(QueryVec(origin), radius, QueryVec(direction), maxDistance,
                              QueryFilterOf(layerMask, triggers), hits);
        result.reserve(hits.size());
        for (const p3::QueryHit& in : hits)
        {
            RaycastHit hit = ConvertHit(in);
            if (!(hit.distance > 0.0f))
                hit.point = Vector3f(0.0f, 0.0f, 0.0f);
            result.push_back(hit);
        }
        return result;
    }

    std::vector<Collider*> CollidersOf(const std::vector<p3::Shape*>& shapes)
    {
        std::vector<Collider*> colliders;
        colliders.reserve(shapes.size());
        for (const p3::Shape* shape : shapes)
            if (Collider* collider = static_cast<Collider*>(shape->userData))
                colliders.push_back(collider);
        return colliders;
    }
} // namespace

namespace PhysicsQuery
{
    bool RaycastTest(int handle, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                     uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        p3::Scene* scene = QueryScene(handle);
        return scene != nullptr &&
               !RayHits(*scene, origin, direction, maxDistance, QueryFilterOf(layerMask, triggers)).empty();
    }

    bool Raycast(int handle, const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction triggers, float maxDistance)
    {
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr)
            return false;
        const std::vector<p3::QueryHit> hits =
            RayHits(*scene, origin, direction, maxDistance, QueryFilterOf(layerMask, triggers));
        if (hits.empty())
            return false;
        hit = ConvertHit(hits.front());
        return true;
    }

    std::vector<RaycastHit> RaycastAll(int handle, const Vector3f& origin, const Vector3f& direction,
                                       uint32_t layerMask, QueryTriggerInteraction triggers, float maxDistance)
    {
        std::vector<RaycastHit> result;
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr)
            return result;
        const std::vector<p3::QueryHit> hits =
            RayHits(*scene, origin, direction, maxDistance, QueryFilterOf(layerMask, triggers));
        result.reserve(hits.size());
        for (const p3::QueryHit& in : hits)
            result.push_back(ConvertHit(in));
        return result;
    }

    int RaycastNonAlloc(int handle, const Vector3f& origin, const Vector3f& direction, RaycastHit* hits, int capacity,
                        uint32_t layerMask, QueryTriggerInteraction triggers, float maxDistance)
    {
        if (hits == nullptr || capacity <= 0)
            return 0;
        const std::vector<RaycastHit> all = RaycastAll(handle, origin, direction, layerMask, triggers, maxDistance);
        const int count = std::min(capacity, int(all.size()));
        std::copy(all.begin(), all.begin() + count, hits);
        return count;
    }

    std::vector<RaycastHit> SphereCastAll(int handle, const Vector3f& origin, float radius, const Vector3f& direction,
                                          float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        return SweepHits(handle, origin, radius, direction, maxDistance, layerMask, triggers);
    }

    bool SphereCast(int handle, const Vector3f& origin, float radius, const Vector3f& direction, RaycastHit& hit,
                    float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        const std::vector<RaycastHit> hits =
            SweepHits(handle, origin, radius, direction, maxDistance, layerMask, triggers);
        if (hits.empty())
            return false;
        hit = hits.front();
        return true;
    }

    std::vector<Collider*> OverlapSphere(int handle, const Vector3f& center, float radius, uint32_t layerMask,
                                         QueryTriggerInteraction triggers)
    {
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr)
            return {};
        std::vector<p3::Shape*> shapes;
        scene->overlapSphere(QueryVec(center), std::min(radius, kMaxOverlapRadius), QueryFilterOf(layerMask, triggers),
                             shapes);
        return CollidersOf(shapes);
    }

    std::vector<Collider*> OverlapBox(int handle, const Vector3f& center, const Vector3f& halfExtents,
                                      const Quaternionf& rotation, uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr)
            return {};
        std::vector<p3::Shape*> shapes;
        scene->overlapBox(QueryVec(center), QueryVec(halfExtents),
                          p3::Quat{rotation.x, rotation.y, rotation.z, rotation.w}, QueryFilterOf(layerMask, triggers),
                          shapes);
        return CollidersOf(shapes);
    }
} // namespace PhysicsQuery
