#include "Modules/Physics2D/PhysicsQuery2D.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2World.h"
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
        const Physics2DSettings* settings = GetPhysics2DSettings();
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

    // The overlap queries' common filtering: triggers, the collider and body to ignore, layer
    // and depth, each collider once; the query's own test decides the rest.
    class Overlap2DQueryBase : public b2QueryCallback
    {
      public:
        Overlap2DQueryBase(const ContactFilter2D& filter, const Collider2D* ignore, const b2Body* ignoreBody,
                           dynamic_array<Collider2D*>& out)
            : m_Filter(filter), m_Ignore(ignore), m_IgnoreBody(ignoreBody), m_Out(out)
        {
        }

        bool ReportFixture(b2Fixture* fixture) override
        {
            if (fixture->IsSensor() && !Query2DHitsTriggers(m_Filter))
                return true;
            Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
            if (collider == nullptr || collider == m_Ignore ||
                (m_IgnoreBody != nullptr && fixture->GetBody() == m_IgnoreBody) ||
                !Query2DPassesLayerAndDepth(m_Filter, *collider))
                return true;
            if (std::find(m_Out.begin(), m_Out.end(), collider) != m_Out.end())
                return true;
            if (TestFixture(*fixture))
                m_Out.push_back(collider);
            return true;
        }
        virtual b2AABB GetAABB() const = 0;
        virtual bool TestFixture(const b2Fixture& fixture) const = 0;

      protected:
        ~Overlap2DQueryBase() = default;

      private:
        const ContactFilter2D& m_Filter;
        const Collider2D* m_Ignore;
        const b2Body* m_IgnoreBody;
        dynamic_array<Collider2D*>& m_Out;
    };

    class OverlapPointQuery2D final : public Overlap2DQueryBase
    {
      public:
        OverlapPointQuery2D(const ContactFilter2D& filter, const Collider2D* ignore, const Vector2f& point,
                            dynamic_array<Collider2D*>& out)
            : Overlap2DQueryBase(filter, ignore, nullptr, out), m_Point(point.x, point.y)
        {
        }

        b2AABB GetAABB() const override
        {
            b2AABB box;
            box.lowerBound = box.upperBound = m_Point;
            return box;
        }
        bool TestFixture(const b2Fixture& fixture) const override { return fixture.TestPoint(m_Point); }

      private:
        b2Vec2 m_Point;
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
        const Physics2DSettings* settings = GetPhysics2DSettings();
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
        scene->GetWorld()->QueryAABB(&query, query.GetAABB());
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
        const Physics2DSettings* settings = GetPhysics2DSettings();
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

namespace
{
    constexpr float kParticle2DPathMargin = 0.00001f;
    constexpr float kParticle2DMinStep = 0.000001f;
    constexpr float kParticle2DMinRadius = 0.0001f;
    constexpr float kParticle2DSeparationLimit = 0.0000011920929f;

    struct ParticleCandidate2D
    {
        b2AABB box;
        b2Fixture* fixture;
        int32_t childIndex;
        uint32_t columns[4];
    };

    // Every broad-phase proxy around the paths that a particle may hit, until the cap.
    class FindParticleCollisionsQuery final : public b2QueryProxyCallback
    {
      public:
        FindParticleCollisionsQuery(const ParticleWorldCollision& settings, const b2BroadPhase& broadPhase,
                                    dynamic_array<ParticleCandidate2D>& candidates)
            : m_Settings(settings), m_BroadPhase(broadPhase), m_Candidates(candidates)
        {
        }

        bool ReportProxy(b2FixtureProxy* proxy) override
        {
            b2Fixture* fixture = proxy->fixture;
            if (fixture->IsSensor())
                return true;
            if (fixture->GetBody()->GetType() == b2_dynamicBody && !m_Settings.collidesWithDynamic)
                return true;
            const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
            if (collider == nullptr || (m_Settings.collidesWith & collider->GetGameObject().GetLayerMask()) == 0)
                return true;
            m_Candidates.push_back(
                ParticleCandidate2D{m_BroadPhase.GetFatAABB(proxy->proxyId), fixture, proxy->childIndex, {0, 0, 0, 0}});
            return int32_t(m_Candidates.size()) < m_Settings.maxCollisionShapes;
        }

      private:
        const ParticleWorldCollision& m_Settings;
        const b2BroadPhase& m_BroadPhase;
        dynamic_array<ParticleCandidate2D>& m_Candidates;
    };

    b2AABB Particle2DColumnBox(const ParticleCollisionBlock& block, int column, float radius)
    {
        b2AABB box;
        box.lowerBound.Set(std::min(block.startX[column], block.endX[column]) - radius,
                           std::min(block.startY[column], block.endY[column]) - radius);
        box.upperBound.Set(std::max(block.startX[column], block.endX[column]) + radius,
                           std::max(block.startY[column], block.endY[column]) + radius);
        return box;
    }

    bool Particle2DBoxesTouch(const b2AABB& a, const b2AABB& b)
    {
        return a.lowerBound.x <= b.upperBound.x && b.lowerBound.x <= a.upperBound.x &&
               a.lowerBound.y <= b.upperBound.y && b.lowerBound.y <= a.upperBound.y;
    }

    b2Sweep Particle2DResting(const b2Transform& xf)
    {
        b2Sweep sweep;
        sweep.localCenter.SetZero();
        sweep.c0 = sweep.c = xf.p;
        sweep.a0 = sweep.a = xf.q.GetAngle();
        sweep.alpha0 = 0.0f;
        return sweep;
    }

    int32_t Particle2DIDOf(const Object* object)
    {
        return object != nullptr ? object->GetInstanceID() : 0;
    }
} // namespace

namespace PhysicsQuery2D
{
    void FindParticleCollisions(PhysicsScene2D* scene, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                dynamic_array<ParticleCollisionRecord>& collisions,
                                dynamic_array<ParticleCollisionForce>& forces)
    {
        if (!Query2DSceneUsable(scene) || settings.maxCollisionShapes <= 0 || blocks == nullptr || blockCount <= 0)
            return;
        b2World* world = scene->GetWorld();

        // One box around every path, widened by the largest radius.
        b2AABB all;
        all.lowerBound.Set(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        all.upperBound.Set(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
        float largest = 0.0f;
        for (int b = 0; b < blockCount; ++b)
            for (int k = 0; k < 4; ++k)
            {
                const ParticleCollisionBlock& block = blocks[b];
                all.lowerBound.x = std::min({all.lowerBound.x, block.startX[k], block.endX[k]});
                all.lowerBound.y = std::min({all.lowerBound.y, block.startY[k], block.endY[k]});
                all.upperBound.x = std::max({all.upperBound.x, block.startX[k], block.endX[k]});
                all.upperBound.y = std::max({all.upperBound.y, block.startY[k], block.endY[k]});
                largest = std::max(largest, block.radius[k]);
            }
        const float widen = largest + kParticle2DPathMargin;
        all.lowerBound -= b2Vec2(widen, widen);
        all.upperBound += b2Vec2(widen, widen);
        if (!std::isfinite(all.lowerBound.x) || !std::isfinite(all.lowerBound.y) || !std::isfinite(all.upperBound.x) ||
            !std::isfinite(all.upperBound.y))
            return;

        dynamic_array<ParticleCandidate2D> candidates(kMemTempAlloc);
        FindParticleCollisionsQuery query(settings, world->GetContactManager().m_broadPhase, candidates);
        world->QueryAABB(&query, all);
        if (candidates.empty())
            return;

        // The particle as a circle on a fixture of no body, in an allocator of this call.
        b2BlockAllocator allocator(kMemTempAlloc);
        b2CircleShape circle;
        b2Fixture particle;
        particle.m_shape = &circle;
        const float baumgarte = b2GetRuntimeSettings().baumgarte;
        const float maxCorrection = b2GetRuntimeSettings().maxLinearCorrection;

        for (int b = 0; b < blockCount; ++b)
        {
            const ParticleCollisionBlock& block = blocks[b];
            const float r = std::max({block.radius[0], block.radius[1], block.radius[2], block.radius[3]});
            bool any = false;
            for (ParticleCandidate2D& candidate : candidates)
                for (int k = 0; k < 4; ++k)
                {
                    candidate.columns[k] =
                        Particle2DBoxesTouch(Particle2DColumnBox(block, k, r), candidate.box) ? ~0u : 0u;
                    any = any || candidate.columns[k] != 0;
                }
            if (!any)
                continue;
            for (int k = 0; k < 4; ++k)
            {
                const float radius = block.radius[k];
                if (stepTimes[k] < kParticle2DMinStep || block.index[k] >= particleCount ||
                    !(radius > kParticle2DMinRadius))
                    continue;
                const b2Vec2 start(block.startX[k], block.startY[k]);
                const b2Vec2 end(block.endX[k], block.endY[k]);

                // The earliest time of impact; on equal times the later candidate.
                b2TOIInput input;
                input.proxyA.m_buffer[0].SetZero();
                input.proxyA.m_vertices = input.proxyA.m_buffer;
                input.proxyA.m_count = 1;
                input.proxyA.m_radius = radius;
                input.sweepA.localCenter.SetZero();
                input.sweepA.c0 = start;
                input.sweepA.c = end;
                input.sweepA.a0 = input.sweepA.a = 0.0f;
                input.sweepA.alpha0 = 0.0f;
                input.tMax = 1.0f;
                const ParticleCandidate2D* winner = nullptr;
                float best = 1.0f;
                for (const ParticleCandidate2D& candidate : candidates)
                {
                    if (candidate.columns[k] == 0)
                        continue;
                    input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
                    input.sweepB = Particle2DResting(candidate.fixture->GetBody()->GetTransform());
                    b2TOIOutput output;
                    b2TimeOfImpact(&output, &input);
                    if ((output.state == b2_toiOverlapped || output.state == b2_toiTouching) && output.t <= best)
                    {
                        best = output.t;
                        input.tMax = best;
                        winner = &candidate;
                    }
                }
                if (winner == nullptr)
                    continue;

                const b2Vec2 position = (1.0f - best) * start + best * end;
                circle.m_radius = radius;
                b2Contact* contact = b2Contact::Create(&particle, 0, winner->fixture, winner->childIndex, &allocator);
                if (contact == nullptr)
                    continue;
                const bool particleFirst = contact->GetFixtureA() == &particle;
                b2Transform particleXf;
                particleXf.Set(position, 0.0f);
                const b2Transform& colliderXf = winner->fixture->GetBody()->GetTransform();
                const b2Transform& xfA = particleFirst ? particleXf : colliderXf;
                const b2Transform& xfB = particleFirst ? colliderXf : particleXf;
                b2Manifold manifold;
                manifold.pointCount = 0;
                contact->Evaluate(&manifold, xfA, xfB);
                if (manifold.pointCount > 0)
                {
                    b2WorldManifold worldManifold;
                    worldManifold.Initialize(&manifold, xfA, contact->GetFixtureA()->GetShape()->m_radius, xfB,
                                             contact->GetFixtureB()->GetShape()->m_radius);
                    // From the collider towards the particle.
                    const b2Vec2 normal = particleFirst ? -worldManifold.normal : worldManifold.normal;
                    b2Vec2 contactPosition = position;
                    const float separation = worldManifold.separations[0];
                    if (separation < kParticle2DSeparationLimit)
                    {
                        const float c = b2Clamp((separation + b2_linearSlop) * baumgarte, -maxCorrection, 0.0f);
                        contactPosition = position - c * normal;
                    }
                    const b2Vec2 travel = end - start;
                    const float length = travel.Length();
                    const b2Vec2 direction = length > 0.00001f ? (1.0f / length) * travel : b2Vec2(0.0f, 0.0f);
                    const Collider2D* collider = static_cast<const Collider2D*>(winner->fixture->GetUserData());
                    Rigidbody2D* body = collider->GetAttachedRigidbody(false);
                    ParticleCollisionRecord record;
                    record.particleIndex = block.index[k];
                    record.start = Vector3f(start.x, start.y, block.startZ[k]);
                    record.direction = Vector3f(direction.x, direction.y, 0.0f);
                    record.normal = Vector3f(normal.x, normal.y, 0.0f);
                    record.position = Vector3f(contactPosition.x, contactPosition.y, block.startZ[k]);
                    record.collider = collider->GetInstanceID();
                    record.rigidbody = body != nullptr ? Particle2DIDOf(body) : collider->GetInstanceID();
                    collisions.push_back(record);

                    if (IsPlaying() && body != nullptr && body->GetBodyType() == Rigidbody2D::BodyType::Dynamic &&
                        settings.colliderForce > 0.0f)
                    {
                        const b2Vec2 velocity = (1.0f / stepTimes[k]) * travel;
                        const float speed = velocity.Length();
                        const b2Vec2 heading = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
                        float force = settings.colliderForce;
                        if (settings.multiplyColliderForceByCollisionAngle)
                            force *= std::max(0.0f, -b2Dot(heading, normal));
                        if (settings.multiplyColliderForceByParticleSpeed)
                            force *= speed;
                        if (settings.multiplyColliderForceByParticleSize)
                            force *= 3.14159265f * radius * radius;
                        const b2Vec2 at = position - radius * normal;
                        ParticleCollisionForce push;
                        push.force = Vector3f(heading.x * force, heading.y * force, 0.0f);
                        push.position = Vector3f(at.x, at.y, 0.0f);
                        push.rigidbody = body;
                        forces.push_back(push);
                    }
                }
                contact->GetManifold()->pointCount = 0;
                b2Contact::Destroy(contact, &allocator);
            }
        }
    }

    void TestParticlesInsideColliders(ParticleTriggerBlock* blocks, int blockCount, Collider2D* const* colliders,
                                      int colliderCount)
    {
        for (int b = 0; b < blockCount; ++b)
        {
            ParticleTriggerBlock& block = blocks[b];
            for (int k = 0; k < 4; ++k)
            {
                const b2Vec2 start(block.particles.startX[k], block.particles.startY[k]);
                b2RayCastInput ray;
                ray.p1 = start;
                ray.p2.Set(block.particles.endX[k], block.particles.endY[k]);
                ray.maxFraction = 1.0f;
                for (int c = 0; c < colliderCount; ++c)
                {
                    const Collider2D* collider = colliders[c];
                    if (collider == nullptr || collider->GetIsTrigger())
                        continue;
                    bool inside = false;
                    for (b2Fixture* fixture : collider->GetFixtures())
                    {
                        b2RayCastOutput hit;
                        if (fixture->TestPoint(start) || fixture->RayCast(&hit, ray, 0))
                        {
                            inside = true;
                            break;
                        }
                    }
                    if (inside)
                    {
                        block.inside[k] = 1;
                        break;
                    }
                }
            }
        }
    }
} // namespace PhysicsQuery2D
