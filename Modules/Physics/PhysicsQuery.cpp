/*
 * Answers ray, sphere sweep and overlap queries on a physics scene named by a handle, and runs
 * particles, packed four to a block, against colliders. The plain queries resolve the handle, let
 * pending transform changes in, build a filter, call the kit scene and turn its hits and shapes
 * back into engine ones through the shape's userData. The particle functions first narrow the work
 * with boxes, around the whole call, then a block and, for collisions, a single particle, so that
 * sweeps run only near candidate shapes. Collision forces are merely recorded during a batch;
 * ApplyParticleCollisionForces puts them on the bodies in a separate call.
 */
#include "Modules/Physics/PhysicsQuery.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Shape.h"

#include <algorithm>
#include <cfloat>

namespace
{
    // Larger radii are queried as this one.
    constexpr float kMaxOverlapRadius = 1.5811388e16f;

    p3::Vec3 QueryVec(const Vector3f& v)
    {
        return p3::Vec3{v.x, v.y, v.z};
    }

    // An explicit Ignore or Collide overrides the manager's trigger setting; any other value
    // defers to it. With no manager, triggers are hit and backfaces are not.
    p3::QueryFilter QueryFilterOf(uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        p3::QueryFilter filter;
        filter.layerMask = layerMask;
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        filter.hitBackfaces = manager != nullptr && manager->GetQueriesHitBackfaces();
        if (triggers == QueryTriggerInteraction::Ignore)
            filter.hitTriggers = false;
        else if (triggers == QueryTriggerInteraction::Collide)
            filter.hitTriggers = true;
        else
            filter.hitTriggers = manager == nullptr || manager->GetQueriesHitTriggers();
        return filter;
    }

    // When the pending transform changes go in, against a handle that names no scene: the
    // single raycasts and the box overlap look the scene up first, the gathering queries sync
    // before they look.
    enum class QuerySync
    {
        OnlyWithScene,
        Always,
    };

    // The scene of the handle after the pending transform changes went in; null for none.
    p3::Scene* QueryScene(int handle, QuerySync sync = QuerySync::OnlyWithScene)
    {
        // Runs even if the handle then names no scene: OverlapSphere on such a handle returns
        // nothing but has still synced, while OverlapBox on the same handle returns without
        // syncing.
        if (sync == QuerySync::Always)
            PhysicsManager::SyncTransformsIfAuto();
        PhysicsScene* scene = PhysicsManager::GetPhysicsScene(handle);
        if (scene == nullptr)
            return nullptr;
        // Has to come before the scene is handed out, or the query would see colliders at their
        // old places.
        if (sync == QuerySync::OnlyWithScene)
            PhysicsManager::SyncTransformsIfAuto();
        return &scene->GetKitScene();
    }

    // Relies on userData holding a Collider pointer, since the cast is unchecked. A hit without a
    // shape, or on a shape without a collider, gets collider id 0.
    RaycastHit ConvertHit(const p3::QueryHit& in)
    {
        RaycastHit hit;
        hit.point = Vector3f(in.point.x, in.point.y, in.point.z);
        hit.normal = Vector3f(in.normal.x, in.normal.y, in.normal.z);
        hit.distance = in.distance;
        hit.faceID = in.faceIndex;
        hit.uv[0] = in.u;
        hit.uv[1] = in.v;
        const Collider* collider = in.shape != nullptr ? static_cast<const Collider*>(in.shape->userData) : nullptr;
        hit.collider = collider != nullptr ? collider->GetInstanceID() : 0;
        return hit;
    }

    // Ray hits past the origin (a shape the ray starts in is no hit), nearest first.
    std::vector<p3::QueryHit> RayHits(p3::Scene& scene, const Vector3f& origin, const Vector3f& direction,
                                      float maxDistance, const p3::QueryFilter& filter)
    {
        std::vector<p3::QueryHit> hits;
        // Asking for all hits lets one at distance zero be dropped without losing those behind it.
        // Nothing here sorts: the order is the one raycastAll delivers, and remove_if keeps it,
        // which Raycast depends on when it takes the front hit.
        scene.raycastAll(QueryVec(origin), QueryVec(direction), maxDistance, filter, hits);
        // The negated comparison also removes a NaN distance, which "distance <= 0" would let
        // through.
        hits.erase(std::remove_if(hits.begin(), hits.end(), [](const p3::QueryHit& h) { return !(h.distance > 0.0f); }),
                   hits.end());
        return hits;
    }

    // Unlike RayHits, keeps shapes the sphere already touches at its origin. Such a hit has no
    // positive distance, and its contact point is replaced by (0, 0, 0), so callers must look at
    // the distance before using the point.
    std::vector<RaycastHit> SweepHits(int handle, const Vector3f& origin, float radius, const Vector3f& direction,
                                      float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        std::vector<RaycastHit> result;
        p3::Scene* scene = QueryScene(handle, QuerySync::Always);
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

    // Keeps the order of the shapes and skips those without a collider, so the result can be
    // shorter than the input. Nothing removes duplicates: two shapes with the same userData give
    // the same collider twice.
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
    // Shares RayHits with Raycast, so both agree on what counts: a ray whose only hit is the shape
    // it starts in yields false.
    bool RaycastTest(int handle, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                     uint32_t layerMask, QueryTriggerInteraction triggers)
    {
        p3::Scene* scene = QueryScene(handle);
        return scene != nullptr &&
               !RayHits(*scene, origin, direction, maxDistance, QueryFilterOf(layerMask, triggers)).empty();
    }

    // Writes the hit only when returning true; on false the caller's value stays as it was.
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

    // Differs from Raycast in syncing transforms before the scene lookup, so a handle without a
    // scene still triggers the sync.
    std::vector<RaycastHit> RaycastAll(int handle, const Vector3f& origin, const Vector3f& direction,
                                       uint32_t layerMask, QueryTriggerInteraction triggers, float maxDistance)
    {
        std::vector<RaycastHit> result;
        p3::Scene* scene = QueryScene(handle, QuerySync::Always);
        if (scene == nullptr)
            return result;
        const std::vector<p3::QueryHit> hits =
            RayHits(*scene, origin, direction, maxDistance, QueryFilterOf(layerMask, triggers));
        result.reserve(hits.size());
        for (const p3::QueryHit& in : hits)
            result.push_back(ConvertHit(in));
        return result;
    }

    // Gathers the full list through RaycastAll and copies its front part: with 5 hits and a
    // capacity of 3, the first three are copied and 3 is returned. Entries past the returned count
    // are not touched. A null buffer or a capacity below one returns before any sync or query.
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

    // Takes the first hit of the sweep, which may be a shape the sphere starts in, with distance
    // zero and point (0, 0, 0). The hit is left untouched when false is returned.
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
        p3::Scene* scene = QueryScene(handle, QuerySync::Always);
        if (scene == nullptr)
            return {};
        std::vector<p3::Shape*> shapes;
        // Only the upper end is limited: a radius of 1e20 is queried as kMaxOverlapRadius, while a
        // smaller one, even a negative one, goes through unchanged.
        scene->overlapSphere(QueryVec(center), std::min(radius, kMaxOverlapRadius), QueryFilterOf(layerMask, triggers),
                             shapes);
        return CollidersOf(shapes);
    }

    // Prefers the object that carries the rigid body over the collider's own, so a hit on a child
    // collider of a compound body reports the body's object. Returns null when the stored id
    // resolves to no collider.
    GameObject* GetHitGameObject(const RaycastHit& hit)
    {
        const Collider* collider = PPtr<Collider>(hit.collider);
        if (collider == nullptr)
            return nullptr;
        if (const Rigidbody* body = collider->GetRigidbody())
            return body->GetGameObjectPtr();
        return collider->GetGameObjectPtr();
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

namespace
{
    // Fraction of a particle's radius taken off the swept sphere and added to the sweep length
    // instead. BatchParticleCollide later moves the contact back by the same amount.
    constexpr float kParticleSweepInset = 0.151f;
    // Absolute widening in world units, added to the largest radius on each side of a blocks box,
    // so the box keeps some thickness even for resting particles of radius zero.
    constexpr float kParticlePathMargin = 0.00001f;

    struct ParticleBox3D
    {
        Vector3f min, max;
    };

    // Every start and end of the blocks, widened by the largest radius.
    ParticleBox3D ParticleBlocksBox(const ParticleCollisionBlock* blocks, int blockCount, size_t stride)
    {
        // Starts inverted, so the first point sets both corners. With no blocks the box would stay
        // inverted; the batch functions return on a block count below one before calling this.
        ParticleBox3D box{Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
        float largest = 0.0f;
        for (int b = 0; b < blockCount; ++b)
        {
            // Steps by bytes, because the blocks may sit inside larger structures:
            // TestParticleTriggers passes the address of the first particles member with the size
            // of a whole ParticleTriggerBlock.
            const ParticleCollisionBlock& block =
                *reinterpret_cast<const ParticleCollisionBlock*>(reinterpret_cast<const char*>(blocks) + b * stride);
            // Takes in all four lanes without looking at the particle index. Unused lanes
            // therefore shape the box as well, and a far-off value in one widens the search for
            // the whole call.
            for (int k = 0; k < 4; ++k)
            {
                box.min = min(box.min, min(Vector3f(block.startX[k], block.startY[k], block.startZ[k]),
                                           Vector3f(block.endX[k], block.endY[k], block.endZ[k])));
                box.max = max(box.max, max(Vector3f(block.startX[k], block.startY[k], block.startZ[k]),
                                           Vector3f(block.endX[k], block.endY[k], block.endZ[k])));
                largest = std::max(largest, block.radius[k]);
            }
        }
        const Vector3f widen(largest + kParticlePathMargin, largest + kParticlePathMargin,
                             largest + kParticlePathMargin);
        box.min -= widen;
        box.max += widen;
        return box;
    }

    // One infinite coordinate in a block makes the box of the whole call unusable, and both batch
    // functions then return without testing any particle.
    bool ParticleBoxUsable(const ParticleBox3D& box)
    {
        return IsFinite(box.min) && IsFinite(box.max);
    }

    // A shape the particles of one call may reach, with its world box (centre, extents).
    struct ParticleCandidate
    {
        p3::Shape* shape = nullptr;
        Vector3f centre, extents;
    };

    // Returns false for a shape without an actor, without bounds or with bounds that are not
    // finite. The outputs may already be written by then, so they count only when true is
    // returned.
    bool ComputeCandidateBounds(const p3::Shape& shape, Vector3f& centre, Vector3f& extents)
    {
        p3::Vec3 lo, hi;
        if (shape.actor() == nullptr || !shape.actor()->shapeBounds(shape, lo, hi))
            return false;
        const Vector3f min(lo.x, lo.y, lo.z), max(hi.x, hi.y, hi.z);
        centre = (min + max) * 0.5f;
        // The padding gives flat shapes some thickness: a plane with lo.y = hi.y = 2 gets an
        // extent of 0.00001 in y rather than zero.
        extents = (max - min) * 0.5f + Vector3f(0.00001f, 0.00001f, 0.00001f);
        return IsFinite(centre) && IsFinite(extents);
    }

    // One overlap of the box gathers the colliders (no triggers) the call's particles may
    // reach, rigid bodies' only when they count, at most `maximum`.
    void GatherCandidates(p3::Scene& scene, const ParticleBox3D& box, int maximum, const p3::QueryFilter& filter,
                          bool collidesWithDynamic, std::vector<ParticleCandidate>& candidates)
    {
        std::vector<p3::Shape*> found;
        scene.overlapBox(QueryVec((box.min + box.max) * 0.5f), QueryVec((box.max - box.min) * 0.5f), p3::Quat{}, filter,
                         found);
        for (p3::Shape* shape : found)
        {
            // The limit counts accepted candidates, not shapes found, so skipped triggers and
            // bodies use up none of it. When more shapes qualify, the order in which overlapBox
            // lists them decides which are kept.
            if (int32_t(candidates.size()) >= maximum)
                break;
            // Kinematic bodies are rigid bodies too: without collides-with-dynamic only static colliders remain.
            const bool onBody = shape->actor() != nullptr && shape->actor()->kind() != p3::ActorKind::Static;
            // Dropping shapes without userData here is what lets BatchParticleCollide use the
            // collider of a met candidate without a null check.
            if (shape->isTrigger() || (onBody && !collidesWithDynamic) || shape->userData == nullptr)
                continue;
            ParticleCandidate candidate;
            candidate.shape = shape;
            if (ComputeCandidateBounds(*shape, candidate.centre, candidate.extents))
                candidates.push_back(candidate);
        }
    }

    // Boxes that merely touch count as meeting. A NaN on either side fails the comparison and
    // counts as apart.
    bool ParticleBoxMeetsCandidate(const ParticleBox3D& box, const ParticleCandidate& candidate)
    {
        const Vector3f lo = candidate.centre - candidate.extents, hi = candidate.centre + candidate.extents;
        return box.min.x <= hi.x && box.max.x >= lo.x && box.min.y <= hi.y && box.max.y >= lo.y && box.min.z <= hi.z &&
               box.max.z >= lo.z;
    }

    // Box tests alone decide which blocks and particles are swept: a sweep can only hit a
    // candidate whose box meets the particle's travel box (start to end, widened by its radius).
    bool ParticleBoxTouches(const ParticleBox3D& box, const std::vector<ParticleCandidate>& candidates)
    {
        return std::any_of(candidates.begin(), candidates.end(),
                           [&box](const ParticleCandidate& c) { return ParticleBoxMeetsCandidate(box, c); });
    }

    // Compares shape pointers. TestParticleTriggers needs this because its scene queries can
    // return shapes that are not among the listed colliders.
    bool ParticleIsCandidate(const std::vector<ParticleCandidate>& candidates, const p3::Shape* shape)
    {
        return std::any_of(candidates.begin(), candidates.end(),
                           [shape](const ParticleCandidate& c) { return c.shape == shape; });
    }

    ParticleBox3D ParticleBlockBox(const ParticleCollisionBlock& block)
    {
        return ParticleBlocksBox(&block, 1, sizeof(block));
    }

    // Adds no margin beyond the radius. It still covers the shortened sphere of
    // BatchParticleCollide: that one travels the inset further but is smaller by the same inset,
    // so both reach one radius past the end.
    ParticleBox3D ParticleTravelBox(const Vector3f& start, const Vector3f& end, float radius)
    {
        const Vector3f widen(radius, radius, radius);
        return ParticleBox3D{min(start, end) - widen, max(start, end) + widen};
    }

    // The unit vector from a candidate's box centre to a point, or (0, 0, 1) when they meet.
    Vector3f ParticleAwayFrom(const Vector3f& centre, const Vector3f& point)
    {
        const Vector3f away = point - centre;
        const float length = Magnitude(away);
        // The threshold keeps a near-zero length out of the division, so the result stays a usable
        // normal even for a point on the centre.
        return length > 0.00001f ? away / length : Vector3f(0, 0, 1);
    }
} // namespace

namespace PhysicsQuery
{
    // Appends to collisions and forces without clearing them, so results of several calls can pile
    // up in the same arrays. stepTimes belongs to the lanes: entry k is the time step for lane k
    // of each block.
    void BatchParticleCollide(int handle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                              int blockCount, int particleCount, const ParticleWorldCollision& settings,
                              dynamic_array<ParticleCollisionRecord>& collisions,
                              dynamic_array<ParticleCollisionForce>& forces)
    {
        p3::Scene* scene = QueryScene(handle);
        if (scene == nullptr || settings.maxCollisionShapes <= 0 || blocks == nullptr || blockCount <= 0)
            return;
        const ParticleBox3D all = ParticleBlocksBox(blocks, blockCount, sizeof(ParticleCollisionBlock));
        if (!ParticleBoxUsable(all))
            return;
        p3::QueryFilter filter;
        filter.layerMask = settings.collidesWith;
        filter.hitTriggers = false;
        std::vector<ParticleCandidate> candidates;
        // The candidates are chosen once for the whole call, so maxCollisionShapes is shared by
        // all its particles rather than granted to each.
        GatherCandidates(*scene, all, settings.maxCollisionShapes, filter, settings.collidesWithDynamic, candidates);
        if (candidates.empty())
            return;

        std::vector<p3::QueryHit> hits;
        std::vector<p3::OverlapDepth> inside;
        for (int b = 0; b < blockCount; ++b)
        {
            const ParticleCollisionBlock& block = blocks[b];
            if (!ParticleBoxTouches(ParticleBlockBox(block), candidates))
                continue;
            for (int k = 0; k < 4; ++k)
            {
                // Skips lanes beyond the particle count and steps that are zero, negative, tiny or
                // NaN. The force code below divides by the step time and relies on this.
                if (!(stepTimes[k] >= 0.000001f) || block.index[k] >= particleCount)
                    continue;
                const float r = block.radius[k];
                const Vector3f start(block.startX[k], block.startY[k], block.startZ[k]);
                const Vector3f end(block.endX[k], block.endY[k], block.endZ[k]);
                if (!ParticleBoxTouches(ParticleTravelBox(start, end, r), candidates))
                    continue;
                const Vector3f travel = end - start;
                const float length = Magnitude(travel);
                const Vector3f direction = length > 0.000001f ? travel / length : Vector3f(0, 0, 0);
                // For a radius of 1 the inset is 0.151 and the swept sphere 0.849. With a wall 3
                // ahead, that sphere hits at distance 2.151; less the inset this is 2.0, where the
                // full sphere just rests on the wall. A particle that starts resting on a surface
                // thus does not overlap it with its smaller sphere.
                const float inset = kParticleSweepInset * r;
                // The floor keeps the query sphere above zero size for particles of radius zero.
                const float sweepRadius = std::max(r - inset, 0.000001f);

                // The candidates in their order: one the particle starts in ends the search,
                // pushed out (or, merely touching it, with no collision); otherwise the
                // nearest on the path.
                const ParticleBox3D travelBox = ParticleTravelBox(start, end, r);
                scene->overlapSphereDepths(QueryVec(start), sweepRadius, filter, inside);
                // A particle that does not move gets no sweep, so without this the hits of the
                // previous lane would be matched against its candidates.
                hits.clear();
                // The added inset makes up for the smaller sphere, whose front would otherwise
                // stop short of the particle's full reach at its end point.
                if (length > 0.000001f)
                    scene->sweepSphereAll(QueryVec(start), sweepRadius, QueryVec(direction), length + inset, filter,
                                          hits);
                const ParticleCandidate* met = nullptr;
                Vector3f normal, position;
                float nearest = FLT_MAX;
                for (const ParticleCandidate& candidate : candidates)
                {
                    if (!ParticleBoxMeetsCandidate(travelBox, candidate))
                        continue;
                    const auto in = std::find_if(inside.begin(), inside.end(),
                                                 [&](const p3::OverlapDepth& o) { return o.shape == candidate.shape; });
                    if (in != inside.end())
                    {
                        // Discards a path hit that an earlier candidate may have set: being inside
                        // a shape outranks hits on the way. With a depth of zero nothing replaces
                        // it, and the particle records no collision.
                        met = nullptr;
                        if (in->depth > 0.0f)
                        {
                            met = &candidate;
                            normal = Vector3f(in->normal.x, in->normal.y, in->normal.z);
                            // A missing or degenerate normal is replaced by the direction from the
                            // candidate's box centre to the start. The contact position cannot
                            // serve here, as it is computed from this normal.
                            if (!IsFinite(normal) || SqrMagnitude(normal) < 1e-12f)
                                normal = ParticleAwayFrom(candidate.centre, start);
                            else
                                normal = Normalize(normal);
                            // The depth frees the smaller sphere and the inset makes room for the
                            // full radius: radius 1 with depth 0.2 moves the centre by 0.351 along
                            // the normal.
                            position = start + normal * (in->depth + inset);
                        }
                        break;
                    }
                    const auto hit = std::find_if(hits.begin(), hits.end(),
                                                  [&](const p3::QueryHit& h) { return h.shape == candidate.shape; });
                    // Uses the first hit listed for the shape. A tie keeps the earlier candidate,
                    // and distances of zero are left to the overlap test above.
                    if (hit == hits.end() || !(hit->distance > 0.0f) || !(hit->distance - inset < nearest))
                        continue;
                    met = &candidate;
                    nearest = hit->distance - inset;
                    // A hit nearer than the inset puts the contact behind the start: a radius
                    // off the surface, where the particle rests, not inside it.
                    position = start + direction * nearest;
                    normal = Vector3f(hit->normal.x, hit->normal.y, hit->normal.z);
                    // The fallback reads position, so position has to be set before the normal.
                    if (!IsFinite(normal) || SqrMagnitude(normal) == 0.0f)
                        normal = ParticleAwayFrom(candidate.centre, position);
                }
                if (met == nullptr)
                    continue;

                const Collider* collider = static_cast<const Collider*>(met->shape->userData);
                Rigidbody* body = collider->GetRigidbody();
                ParticleCollisionRecord record;
                record.particleIndex = block.index[k];
                record.start = start;
                record.direction = direction;
                record.normal = normal;
                record.position = position;
                record.collider = collider->GetInstanceID();
                // Without a rigid body the collider's own id goes in here, so a reader must not
                // take this field as proof that a body was hit.
                record.rigidbody = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
                collisions.push_back(record);

                // The collision record above is kept in any case; only the force depends on play
                // mode, a positive colliderForce and a body that is not kinematic.
                if (!IsPlaying() || !(settings.colliderForce > 0.0f) || body == nullptr || body->GetIsKinematic())
                    continue;
                const Vector3f velocity = travel * (1.0f / stepTimes[k]);
                const float speed = Magnitude(velocity);
                // A particle at rest gets a zero heading and so a zero force, instead of a
                // division by zero.
                const Vector3f heading = speed > 0.0f ? velocity / speed : Vector3f(0, 0, 0);
                float magnitude = settings.colliderForce;
                // The heading points into the surface and the normal out of it, so a head-on hit
                // gives 1 and a glancing one nearly 0. A particle moving away from the surface is
                // held at 0; its force is still recorded, with no effect.
                if (settings.multiplyColliderForceByCollisionAngle)
                    magnitude *= std::max(0.0f, -Dot(heading, normal));
                if (settings.multiplyColliderForceByParticleSpeed)
                    magnitude *= speed;
                // Scales by the volume of the particle's sphere. With colliderForce 10, a cosine
                // of 0.5, speed 4 and radius 0.5, all three options together give 10 * 0.5 * 4 *
                // 0.5236, about 10.47.
                if (settings.multiplyColliderForceByParticleSize)
                    magnitude *= r * r * r * 4.1887903f;
                ParticleCollisionForce push;
                push.force = heading * magnitude;
                push.position = position;
                push.rigidbody = body;
                forces.push_back(push);
            }
        }
    }

    // Entries whose rigidbody no longer casts to a Rigidbody are skipped. The list is not emptied,
    // so passing it again applies the forces again.
    void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce>& forces)
    {
        for (const ParticleCollisionForce& push : forces)
            if (Rigidbody* body = dynamic_kolvi_object_cast<Rigidbody>(push.rigidbody))
                body->AddForceAtPosition(push.force, push.position, Rigidbody::ForceMode::Force);
    }

    // Sets a lane's inside flag to 1 when the particle starts in, or passes through, one of the
    // given colliders. Early returns, and blocks near none of the colliders, leave the flags as
    // the caller filled them.
    void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Collider* const* colliders,
                              int colliderCount)
    {
        if (blocks == nullptr || blockCount <= 0)
            return;
        const ParticleBox3D all = ParticleBlocksBox(&blocks[0].particles, blockCount, sizeof(ParticleTriggerBlock));
        if (!ParticleBoxUsable(all))
            return;
        // One scene at a time: the colliders' shapes near the particles grouped by the scene
        // they are in.
        PhysicsManager::SyncTransformsIfAuto();
        std::vector<std::pair<p3::Scene*, std::vector<ParticleCandidate>>> scenes;
        for (int c = 0; c < colliderCount; ++c)
        {
            const Collider* collider = colliders[c];
            p3::Shape* shape = collider != nullptr ? collider->GetShape() : nullptr;
            // Null, shapeless and inactive colliders are passed over, so the caller may hand in a
            // list with gaps.
            if (shape == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObject().IsActive())
                continue;
            PhysicsScene* owner = PhysicsManager::GetSceneOfGameObject(collider->GetGameObject());
            ParticleCandidate candidate;
            candidate.shape = shape;
            // The bounds are read from the actor, which is why the transform sync has to come
            // before this loop.
            if (owner == nullptr || !ComputeCandidateBounds(*shape, candidate.centre, candidate.extents) ||
                !ParticleBoxMeetsCandidate(all, candidate))
                continue;
            p3::Scene* scene = &owner->GetKitScene();
            auto at = std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.first == scene; });
            // The iterator is taken anew from insert, since growing the vector can invalidate the
            // old one.
            if (at == scenes.end())
                at = scenes.insert(scenes.end(), {scene, {}});
            at->second.push_back(candidate);
        }
        if (scenes.empty())
            return;
        p3::QueryFilter filter;
        std::vector<p3::QueryHit> hits;
        std::vector<p3::Shape*> inside;
        for (int b = 0; b < blockCount; ++b)
        {
            ParticleTriggerBlock& block = blocks[b];
            const ParticleCollisionBlock& particles = block.particles;
            for (const auto& entry : scenes)
            {
                p3::Scene* scene = entry.first;
                const std::vector<ParticleCandidate>& shapes = entry.second;
                // Shapes are compared scene by scene, so a block near the colliders of one scene
                // costs no queries in the others.
                if (!ParticleBoxTouches(ParticleBlockBox(particles), shapes))
                    continue;
                for (int k = 0; k < 4; ++k)
                {
                    const Vector3f start(particles.startX[k], particles.startY[k], particles.startZ[k]);
                    const Vector3f travel = Vector3f(particles.endX[k], particles.endY[k], particles.endZ[k]) - start;
                    const float length = Magnitude(travel);
                    const Vector3f direction = length > 0.000001f ? travel / length : Vector3f(0, 1, 0);
                    // A structured binding cannot be captured by every compiler the build uses.
                    const auto& sceneShapes = shapes;
                    const auto listed = [&sceneShapes](p3::Shape* shape)
                    { return ParticleIsCandidate(sceneShapes, shape); };
                    bool hit = false;
                    inside.clear();
                    // Uses the full radius, without the inset of the collision sweep, as nothing
                    // here has to be pushed out or placed. The filter keeps its defaults; listed
                    // decides which shapes count.
                    scene->overlapSphere(QueryVec(start), particles.radius[k], filter, inside);
                    hit = std::any_of(inside.begin(), inside.end(), listed);
                    // The sweep runs only if the start overlap found none of the listed shapes. It
                    // catches particles that cross a collider within the step, and a hit at any
                    // distance counts.
                    if (!hit && length > 0.000001f)
                    {
                        hits.clear();
                        scene->sweepSphereAll(QueryVec(start), particles.radius[k], QueryVec(direction), length, filter,
                                              hits);
                        hit = std::any_of(hits.begin(), hits.end(),
                                          [&](const p3::QueryHit& h) { return listed(h.shape); });
                    }
                    // Reads as (hit or already 1) ? 1 : 0. The old value is kept because the block
                    // is visited once per scene: a hit in the first scene must survive a miss in
                    // the second. A 1 set by the caller survives too, so flags have to be reset
                    // before a fresh test.
                    block.inside[k] = hit || block.inside[k] == 1 ? 1 : 0;
                }
            }
        }
    }
} // namespace PhysicsQuery
