/*
 * Puts actors into a Bullet world, steps that world and answers ray, sweep and overlap queries
 * against it. simulate hands one step to a dispatcher as a task, and fetchResults waits for it,
 * moves the followers and delivers the reports, so the two must be called in turn. Bullet's
 * objects lead back to the layer through the ObjectTag in their user pointer, which the pair
 * filter, the material callback, the collectors and the reports all read. Queries share
 * boundsDirty with the step and with adding or removing actors: whichever query comes first
 * afterwards refreshes the boxes.
 */
#include "platform/physics3d/Scene.h"

#include "platform/physics3d/Backend.h"
#include "platform/physics3d/Mesh.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace p3
{
    namespace
    {
        // Touching pairs a world holds without a heap allocation each.
        constexpr int kContactPoolSize = 256;

        // Null for a missing object and for one whose user pointer was never set, such as the
        // probe that Overlap builds on the stack. Callers have to test the result.
        const ObjectTag* TagOf(const btCollisionObject* object)
        {
            return object ? static_cast<const ObjectTag*>(object->getUserPointer()) : nullptr;
        }

        // Whether two shapes neither of them a trigger, on actors forces do not move, meet.
        bool StillPairMeets(const SceneBackend& scene, const ObjectTag& a, const ObjectTag& b)
        {
            const ActorKind ka = a.actor->kind(), kb = b.actor->kind();
            if (ka == ActorKind::Dynamic || kb == ActorKind::Dynamic)
                return true;
            if (ka == ActorKind::Kinematic && kb == ActorKind::Kinematic)
                return scene.kinematicKinematicPairs;
            if (ka == ActorKind::Kinematic || kb == ActorKind::Kinematic)
                return scene.kinematicStaticPairs;
            // Only static against static is left here, and such a pair has nothing to do.
            return false;
        }

        // The shapes of an object the filter is asked about: its own or its compound's.
        template <typename Fn> bool AnyShape(const ObjectTag& tag, Fn&& fn)
        {
            if (tag.shape)
                return fn(*tag.shape);
            // A compound has no shape of its own, so its children are asked in order until one
            // says yes. With no children the answer is no.
            for (Shape* shape : tag.children)
                if (fn(*shape))
                    return true;
            return false;
        }

        // Asked by the broadphase when the boxes of two objects begin to overlap; a pair refused
        // here gets no narrow phase and no contacts. The answer is kept for as long as the overlap
        // lasts, which is why changed rules need resetFiltering.
        class PairFilter final : public btOverlapFilterCallback
        {
          public:
            explicit PairFilter(const SceneBackend& scene) : m_Scene(scene) {}

            bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
            {
                // Each side's group must be in the other's mask. This is the kit's own default
                // test, repeated here because installing a callback replaces it; the groups that
                // GroupOf hands out work only through these lines.
                if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
                    !(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask))
                    return false;
                const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
                const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
                if (!a || !b)
                    return true; // a query's own object
                // One actor can own several objects, its body and its followers, and these overlap
                // by design.
                if (a->actor == b->actor)
                    return false;
                // The kit pairs whole objects, so the pair is kept as soon as one combination of
                // shapes wants it. A compound of two shapes against one of three asks up to six
                // times, and stops at the first yes.
                return AnyShape(*a,
                                [&](const Shape& sa)
                                {
                                    return AnyShape(
                                        *b,
                                        [&](const Shape& sb)
                                        {
                                            // The rule for still actors depends on the actors
                                            // alone, but it is tested per combination because a
                                            // trigger is exempt from it: one compound can hold a
                                            // trigger and a solid shape, with different answers.
                                            if (!sa.isTrigger() && !sb.isTrigger() && !StillPairMeets(m_Scene, *a, *b))
                                                return false;
                                            // Without a filter function every combination that got
                                            // this far collides.
                                            return !m_Scene.filter ||
                                                   m_Scene.filter(sa.getSimulationFilterData(), sa.isTrigger(),
                                                                  sb.getSimulationFilterData(),
                                                                  sb.isTrigger()) == PairAction::Collide;
                                        });
                                });
            }

          private:
            // A reference, not a copy: the filter function and the two still-pair flags are read
            // at the time of each question, so the setters on the scene need not install a new
            // callback.
            const SceneBackend& m_Scene;
        };

        // The index is the one the kit gives with a contact; resolve turns it into the shape of a
        // plain object or one child of a compound. Null when the object has no tag or the index
        // leads to no shape.
        const Material* MaterialOf(const btCollisionObjectWrapper* wrapper, int index)
        {
            const ObjectTag* tag = TagOf(wrapper->getCollisionObject());
            if (!tag)
                return nullptr;
            const Shape* shape = tag->resolve(index);
            return shape ? &shape->material() : nullptr;
        }

        // Runs when the kit adds a contact point, and overwrites the friction and restitution the
        // kit worked out from the two bodies with values from the two shapes touched, so the
        // children of one compound can differ in material. If either side has no material, the
        // point keeps the kit's values.
        bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int index0,
                              const btCollisionObjectWrapper* wrapper1, int, int index1)
        {
            const Material* a = MaterialOf(wrapper0, index0);
            const Material* b = MaterialOf(wrapper1, index1);
            if (!a || !b)
                return false;
            // Friction and restitution choose their modes separately, so one contact may average
            // its friction and multiply its restitution.
            const CombineMode friction = CombineMode(CombineIndex(a->frictionCombine, b->frictionCombine));
            const CombineMode restitution = CombineMode(CombineIndex(a->restitutionCombine, b->restitutionCombine));
            point.m_combinedFriction = Combine(friction, a->dynamicFriction, b->dynamicFriction);
            point.m_combinedRestitution = Combine(restitution, a->restitution, b->restitution);
            return true;
        }

        // Short groups by kind, so that static against static never becomes a pair, nor
        // kinematic against kinematic unless the scene asks for those.
        void GroupOf(const Actor& actor, bool kinematicKinematicPairs, int& group, int& mask)
        {
            // AllFilter has every bit set, so the exclusive or clears a single one. For a static
            // actor the group is 2 and the mask is everything but 2, so two static actors fail the
            // first test of PairFilter. A kinematic actor has group 4, which the static mask still
            // lets through; whether such a pair meets is left to StillPairMeets.
            switch (actor.kind())
            {
            case ActorKind::Static:
                group = btBroadphaseProxy::StaticFilter;
                mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
                return;
            case ActorKind::Kinematic:
                group = btBroadphaseProxy::KinematicFilter;
                mask = kinematicKinematicPairs ? btBroadphaseProxy::AllFilter
                                               : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::KinematicFilter;
                return;
            case ActorKind::Dynamic:
                group = btBroadphaseProxy::DefaultFilter;
                mask = btBroadphaseProxy::AllFilter;
                return;
            }
        }

        // The layer test takes word0 of the shape's filter data as bits: word0 of 8 passes a mask
        // of 12 and fails a mask of 4, and a word0 of 0 passes no mask. Null is accepted and
        // refused here, so collectors can pass on what resolve gave them.
        bool Passes(const Shape* shape, const QueryFilter& filter)
        {
            return shape && shape->isEnabled() && (shape->getSimulationFilterData().word0 & filter.layerMask) &&
                   (filter.hitTriggers || !shape->isTrigger());
        }

        float Length(const Vec3& v)
        {
            return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        }

        // The query's direction normalised and its distance, or false when it finds nothing.
        bool CheckRay(const SceneBackend& scene, const Vec3& origin, const Vec3& direction, float maxDistance,
                      btVector3& unit, float& distance)
        {
            // NaN is tested by itself because it compares false with everything and would slip
            // past the test for a negative distance. Infinity is allowed and handled below.
            if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance < 0)
                return false;
            const float length = Length(direction);
            // A direction this short has no usable heading, and dividing by its length would give
            // infinities or NaN. Written as a negated comparison so that a NaN length is refused
            // too.
            if (!(length > 1e-12f))
                return false;
            unit = ToBt(direction) / length;
            distance = maxDistance;
            // The kit's tests run between two points and need a finite end. An endless query is
            // cut at the farthest corner of the box around everything in the broadphase, measured
            // from the origin. With corners at -10 and 10 on each axis and the origin in the
            // middle, that is about 17.32, and the query runs 18.32.
            if (std::isinf(distance))
            {
                // The broadphase box is only as good as the boxes in it, so they are refreshed
                // before it is read.
                scene.updateBounds();
                btVector3 lo, hi;
                scene.broadphase->getBroadphaseAabb(lo, hi);
                const btVector3 o = ToBt(origin);
                float farthest = 0;
                for (int corner = 0; corner < 8; ++corner)
                {
                    // The three low bits of the counter choose the high or low side for x, y and
                    // z: corner 5 is high x, low y, high z.
                    const btVector3 c(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(),
                                      corner & 4 ? hi.z() : lo.z());
                    farthest = std::max(farthest, (c - o).length());
                }
                // The extra 1 puts the end beyond the last surface instead of on it. When the
                // boxes are so large that the length overflows, a fixed long distance stands in.
                distance = std::isfinite(farthest) ? farthest + 1.0f : 1e6f;
            }
            return true;
        }

        // The hit's weights on the corners of its triangle, found in the object's own frame,
        // where the triangle is the mesh's scaled corners. A triangle the mesh does not have, or
        // one without area, leaves them 0.
        void TriangleWeights(const btCollisionObject& object, const Shape& shape, QueryHit& hit)
        {
            const Geometry& geometry = shape.getGeometry();
            if (!geometry.mesh)
                return;
            const std::vector<uint32_t>& indices = geometry.mesh->indices();
            const std::vector<Vec3>& vertices = geometry.mesh->vertices();
            // Three indices per triangle, so face 2 uses indices 6 to 8. The face index must not
            // be negative; the ray collector checks that before it calls.
            const size_t first = static_cast<size_t>(hit.faceIndex) * 3;
            if (first + 2 >= indices.size())
                return;
            btVector3 corner[3];
            for (size_t k = 0; k < 3; ++k)
            {
                const uint32_t at = indices[first + k];
                if (at >= vertices.size())
                    return;
                corner[k] = ToBt(vertices[at]) * ToBt(geometry.scale);
            }
            // The point goes back into the object's frame because the corners are in that frame.
            // Moving three corners to the world instead would cost more and change nothing.
            const btVector3 p = object.getWorldTransform().invXform(ToBt(hit.point));
            const btVector3 e0 = corner[1] - corner[0], e1 = corner[2] - corner[0], e2 = p - corner[0];
            const btScalar d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1);
            const btScalar d20 = e2.dot(e0), d21 = e2.dot(e1);
            // Solves p = corner0 + u * e0 + v * e1 through dot products. For corners (0,0,0),
            // (4,0,0), (0,2,0) and p = (1,1,0): d00 = 16, d01 = 0, d11 = 4, d20 = 4, d21 = 2, the
            // denominator is 64, u = 16 / 64 = 0.25 and v = 32 / 64 = 0.5. The first corner's
            // weight is the rest, 0.25.
            const btScalar denominator = d00 * d11 - d01 * d01;
            if (!(std::fabs(denominator) > 0.0f))
                return;
            hit.u = static_cast<float>((d11 * d20 - d01 * d21) / denominator);
            hit.v = static_cast<float>((d00 * d21 - d01 * d20) / denominator);
        }

        // Gathers what a ray meets, at most one hit per shape. In the closest mode the list never
        // holds more than one entry; in the other mode it is in the order the kit reports, and
        // raycastAll sorts it.
        struct RayCollector final : btCollisionWorld::RayResultCallback
        {
            RayCollector(const QueryFilter& filter, bool all, const btVector3& from, const btVector3& to)
                : filter(filter), all(all), from(from), to(to)
            {
                // Makes the kit's triangle test skip triangles struck from behind; solid shapes do
                // not look at this flag.
                if (!filter.hitBackfaces)
                    m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
            }

            btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
            {
                const ObjectTag* tag = TagOf(result.m_collisionObject);
                // The kit gives a triangle number for a mesh and a child number for a compound in
                // the same field, and no info at all for a plain convex shape, which becomes -1.
                const int index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
                Shape* shape = tag ? tag->resolve(index) : nullptr;
                // The returned fraction is where the ray ends from now on. Handing back the
                // current one leaves the ray as it was, so a shape the filter refuses cannot hide
                // one behind it.
                if (!Passes(shape, filter))
                    return m_closestHitFraction;
                QueryHit hit;
                hit.shape = shape;
                // Fractions run from 0 at the start to 1 at the end: 0.25 on a ray 40 long is a
                // distance of 10.
                hit.distance = result.m_hitFraction * (to - from).length();
                hit.point = FromBt(from.lerp(to, result.m_hitFraction));
                // The kit says with each hit which frame the normal is in; a local one needs only
                // the object's rotation, since a direction has no position.
                const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                            : result.m_collisionObject->getWorldTransform().getBasis() *
                                                                  result.m_hitNormalLocal;
                hit.normal = FromBt(normal.normalized());
                hit.faceIndex = tag->faceIndex(index);
                if (hit.faceIndex >= 0)
                    TriangleWeights(*result.m_collisionObject, *shape, hit);
                // A ray can go through many triangles of one mesh, or in at one side and out at
                // the other. The shape is listed once, with its nearest hit.
                auto same = std::find_if(hits.begin(), hits.end(), [&](const QueryHit& h) { return h.shape == shape; });
                if (same == hits.end())
                    hits.push_back(hit);
                else if (hit.distance < same->distance)
                    *same = hit;
                // Collecting everything keeps the ray at full length, so that shapes behind this
                // one are still tested.
                if (all)
                    return m_closestHitFraction;
                // The closest mode shortens the ray to this hit, and from here on the kit reports
                // only nearer ones. That is why the newest hit may simply replace the list.
                m_closestHitFraction = result.m_hitFraction;
                m_collisionObject = result.m_collisionObject;
                hits.assign(1, hit);
                return result.m_hitFraction;
            }

            QueryFilter filter;
            bool all;
            btVector3 from, to;
            std::vector<QueryHit> hits;
        };

        // The sweep's counterpart of RayCollector, with the same rules for filtering, one hit per
        // shape and shortening. It fills no corner weights, so u and v of its hits stay at their
        // defaults.
        struct SweepCollector final : btCollisionWorld::ConvexResultCallback
        {
            SweepCollector(const QueryFilter& filter, bool all, float distance)
                : filter(filter), all(all), length(distance)
            {
            }

            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
            {
                const ObjectTag* tag = TagOf(result.m_hitCollisionObject);
                const int index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
                Shape* shape = tag ? tag->resolve(index) : nullptr;
                if (!Passes(shape, filter))
                    return m_closestHitFraction;
                QueryHit hit;
                hit.shape = shape;
                hit.distance = result.m_hitFraction * length;
                // In spite of the field's name this point is in world space, as the kit's own
                // closest-hit callback for sweeps also takes it, so no transform is applied.
                hit.point = FromBt(result.m_hitPointLocal);
                const btVector3 normal =
                    normalInWorldSpace
                        ? result.m_hitNormalLocal
                        : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
                hit.normal = FromBt(normal.normalized());
                hit.faceIndex = tag->faceIndex(index);
                auto same = std::find_if(hits.begin(), hits.end(), [&](const QueryHit& h) { return h.shape == shape; });
                if (same == hits.end())
                    hits.push_back(hit);
                else if (hit.distance < same->distance)
                    *same = hit;
                // As for rays: the unchanged fraction keeps the sweep going, while the hit's own
                // fraction ends it there.
                if (all)
                    return m_closestHitFraction;
                m_closestHitFraction = result.m_hitFraction;
                hits.assign(1, hit);
                return result.m_hitFraction;
            }

            QueryFilter filter;
            bool all;
            float length;
            std::vector<QueryHit> hits;
        };

        // Collects the shapes a probe volume touches. A pair of objects may give several contact
        // points, for several children or triangles, so each shape is listed once and its deepest
        // point is kept beside it at the same position in the second list.
        struct OverlapCollector final : btCollisionWorld::ContactResultCallback
        {
            OverlapCollector(const QueryFilter& filter, const btCollisionObject* probe) : filter(filter), probe(probe)
            {
            }

            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int index0,
                                     const btCollisionObjectWrapper* wrapper1, int, int index1) override
            {
                // The kit also reports points where the surfaces are merely close. A positive
                // distance is a gap, so the shapes do not overlap there; exactly 0 counts as
                // touching.
                if (point.getDistance() > 0)
                    return 0;
                // The kit may put the probe on either side of the pair, so the side is found by
                // address, and the index and the normal are chosen to match.
                const bool first = wrapper0->getCollisionObject() == probe;
                const ObjectTag* tag = TagOf(first ? wrapper1->getCollisionObject() : wrapper0->getCollisionObject());
                Shape* shape = tag ? tag->resolve(first ? index1 : index0) : nullptr;
                if (!Passes(shape, filter))
                    return 0;
                // The point's normal points from the second object to the first.
                const btVector3 out = first ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
                // Distance is negative inside: -0.3 is a depth of 0.3. The normal kept with it
                // points from the shape found towards the probe, the way the probe would move to
                // get out.
                const float depth = -point.getDistance();
                auto same = std::find(shapes.begin(), shapes.end(), shape);
                if (same == shapes.end())
                {
                    shapes.push_back(shape);
                    depths.push_back(OverlapDepth{shape, depth, FromBt(out)});
                }
                else if (depth > depths[size_t(same - shapes.begin())].depth)
                    depths[size_t(same - shapes.begin())] = OverlapDepth{shape, depth, FromBt(out)};
                // The kit makes no use of the value returned for contact tests; it neither
                // shortens nor stops anything.
                return 0;
            }

            QueryFilter filter;
            const btCollisionObject* probe;
            std::vector<Shape*> shapes;
            std::vector<OverlapDepth> depths; // the deepest point of each of `shapes`
        };

        // Tests a volume that is not part of the world against everything in it. The probe lives
        // on the stack and only borrows the volume, so nothing has to be removed afterwards. Both
        // lists are replaced rather than added to, and the depths are handed over only when asked
        // for.
        void Overlap(const SceneBackend& scene, btCollisionShape& volume, const btTransform& pose,
                     const QueryFilter& filter, std::vector<Shape*>& shapes,
                     std::vector<OverlapDepth>* depths = nullptr)
        {
            // The contact test finds its candidates by their boxes, so stale boxes would miss
            // shapes that have just moved.
            scene.updateBounds();
            btCollisionObject probe;
            probe.setCollisionShape(&volume);
            probe.setWorldTransform(pose);
            OverlapCollector collector(filter, &probe);
            scene.world->contactTest(&probe, collector);
            shapes = std::move(collector.shapes);
            if (depths)
                *depths = std::move(collector.depths);
        }
    } // namespace

    // The kit's index is a triangle number only when the object is a single triangle mesh. For a
    // compound it names a child and for a plain convex shape it means nothing, so both answer -1.
    int32_t ObjectTag::faceIndex(int index) const
    {
        return shape && shape->getGeometry().kind == GeometryKind::TriangleMesh ? index : -1;
    }

    // The mode with the larger enum value wins, whichever shape brings it. Taking the larger makes
    // the result the same for both orders of the pair; the order of the enum's values is therefore
    // part of the behaviour.
    int CombineIndex(CombineMode a, CombineMode b)
    {
        return std::max(static_cast<int>(a), static_cast<int>(b));
    }

    // For 0.2 and 0.6: Average gives 0.4, Min 0.2, Multiply 0.12 and Max 0.6. A value outside the
    // enum falls through to the average.
    float Combine(CombineMode mode, float a, float b)
    {
        switch (mode)
        {
        case CombineMode::Average:
            return 0.5f * (a + b);
        case CombineMode::Min:
            return std::min(a, b);
        case CombineMode::Multiply:
            return a * b;
        case CombineMode::Max:
            return std::max(a, b);
        }
        return 0.5f * (a + b);
    }

    // Runs the task on the calling thread, so with this dispatcher the whole step is over when
    // simulate returns and fetchResults does not wait. The task may delete itself in release, so
    // it must not be touched after that.
    void InlineDispatcher::submitTask(Task& task)
    {
        task.run();
        task.release();
    }

    // Puts the actor's body and its followers into the world under one group and mask. Those are
    // read from the actor's kind and the scene's flags at this moment; a later change of either
    // reaches the broadphase only when the objects are taken out and added again.
    void SceneBackend::addObjects(Actor& actor)
    {
        int group = btBroadphaseProxy::DefaultFilter, mask = btBroadphaseProxy::AllFilter;
        GroupOf(actor, kinematicKinematicPairs, group, mask);
        ActorBackend& b = actor.backend();
        if (b.body)
            world->addRigidBody(b.body.get(), group, mask);
        for (const BodyPtr& follower : b.followers)
            world->addRigidBody(follower.get(), group, mask);
        boundsDirty = true;
    }

    void SceneBackend::removeObjects(Actor& actor)
    {
        // A constraint must leave the world before the body it names.
        dropConstraintsOf(actor);
        ActorBackend& b = actor.backend();
        if (b.body)
            world->removeRigidBody(b.body.get());
        for (const BodyPtr& follower : b.followers)
            world->removeRigidBody(follower.get());
        boundsDirty = true;
    }

    // Drops each tracked touch of a shape, so that no pair keeps a pointer to a shape that has
    // left. Dropped pairs get no Lost report, because deliverReports works from the list that
    // remains.
    void SceneBackend::forgetShape(const Shape* shape)
    {
        auto gone = [&](const TrackedPair& p) { return p.key.a == shape || p.key.b == shape; };
        if (std::none_of(pairs.begin(), pairs.end(), gone))
            return;
        // A shape leaving the world ends its touches: the bodies on either side wake, so that
        // one resting on it falls instead of hovering where it slept.
        for (const TrackedPair& pair : pairs)
            if (!pair.trigger && gone(pair))
                for (const Shape* side : {pair.key.a, pair.key.b})
                    if (Actor* actor = side->actor())
                        actor->wakeUp();
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), gone), pairs.end());
        // Erasing moved the later pairs forward, so the stored positions are wrong: with the first
        // of three gone, the pair at 2 is now at 1. The index is built anew from the list.
        pairIndex.clear();
        for (size_t i = 0; i < pairs.size(); ++i)
            pairIndex[pairs[i].key] = i;
    }

    // Recomputes the boxes only if something moved, entered or left since the last time, so a run
    // of queries between two steps pays once. It is const for the sake of the queries, but it
    // writes to the world and to the flag.
    void SceneBackend::updateBounds() const
    {
        if (!boundsDirty)
            return;
        world->updateAabbs();
        const_cast<SceneBackend*>(this)->boundsDirty = false;
    }

    // The kit's world with each actor's limit on how fast it turns, applied where the solver
    // has made the step's velocities and before they carry the bodies to their new poses.
    class TurnLimitedWorld final : public btDiscreteDynamicsWorld
    {
      public:
        using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

      protected:
        void integrateTransforms(btScalar timeStep) override
        {
            for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            {
                btRigidBody* body = m_nonStaticRigidBodies[i];
                // Sleeping bodies are not moved this step, and static and kinematic ones do not
                // turn by the solver's velocities.
                if (!body->isActive() || body->isStaticOrKinematicObject())
                    continue;
                const auto* tag = static_cast<const ObjectTag*>(body->getUserPointer());
                if (tag == nullptr || tag->actor == nullptr)
                    continue;
                const btScalar limit = tag->actor->getMaxAngularVelocity();
                const btVector3 w = body->getAngularVelocity();
                const btScalar speed2 = w.length2();
                // Compared as squares, so the root is taken only for a body over its limit. The
                // axis is kept and only the speed is cut: a limit of 7 and a speed of 14 scale the
                // vector by 0.5.
                if (speed2 > limit * limit)
                    body->setAngularVelocity(w * (limit / btSqrt(speed2)));
            }
            // The kit's own integration must come last, as it is what turns the velocities just
            // limited into poses.
            btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        }
    };

    // One step as a task for a dispatcher, which must call run and then release, once each. It is
    // made with new by simulate and deletes itself in release, so neither the scene nor the
    // dispatcher owns it.
    class Scene::StepTask final : public Task
    {
      public:
        StepTask(Scene& scene, float dt, Task* completion) : m_Scene(scene), m_Dt(dt), m_Completion(completion) {}

        void run() override
        {
            SceneBackend& b = *m_Scene.m_Backend;
            // With 0 sub-steps allowed the kit makes exactly one step of the length given, instead
            // of cutting the time into fixed steps and carrying a remainder over.
            b.world->stepSimulation(m_Dt, 0, m_Dt);
            // The completion task runs on the thread that made the step, before the step is marked
            // finished. It must not call fetchResults, which would wait for the release that comes
            // only after it.
            if (m_Completion)
            {
                m_Completion->run();
                m_Completion->release();
            }
        }

        void release() override
        {
            SceneBackend& b = *m_Scene.m_Backend;
            {
                // Notified under the lock: once the flag is seen, fetchResults may return and the
                // scene destroy the condition variable, which a broadcast after the unlock would
                // still be using.
                std::lock_guard<std::mutex> lock(b.stepMutex);
                b.stepFinished = true;
                b.stepDone.notify_all();
            }
            // Comes after the lock is gone and touches only the task itself; from the unlock on,
            // the scene may no longer exist.
            delete this;
        }

      private:
        Scene& m_Scene;
        float m_Dt;
        Task* m_Completion;
    };

    // Defined where SceneBackend is a complete type, which deleting it requires.
    void SceneBackendDelete::operator()(SceneBackend* backend) const
    {
        delete backend;
    }

    // Builds the world from the bottom up. Each part is handed as a plain pointer to the next,
    // while the backend owns them all, so the configuration, dispatcher, broadphase and solver
    // have to outlive the world that uses them.
    void Scene::init(const SceneDesc& desc)
    {
        m_Backend.reset(new SceneBackend);
        // One function for every world of the process: it reads only the shapes' materials.
        gContactAddedCallback = &CombineMaterials;
        SceneBackend& b = *m_Backend;
        b.owner = this;
        // The default pools hold 4,096 contact manifolds and collision algorithms each, built
        // and linked up front: 4.4 MB resident for every world, also for a scene without a
        // single body. Pairs past the pools come from the heap, as they do past any size.
        btDefaultCollisionConstructionInfo construction;
        construction.m_defaultMaxPersistentManifoldPoolSize = kContactPoolSize;
        construction.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolSize;
        b.configuration = std::make_unique<btDefaultCollisionConfiguration>(construction);
        b.dispatcher = std::make_unique<btCollisionDispatcher>(b.configuration.get());
        b.broadphase = std::make_unique<btDbvtBroadphase>();
        b.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        b.world = std::make_unique<TurnLimitedWorld>(b.dispatcher.get(), b.broadphase.get(), b.solver.get(),
                                                     b.configuration.get());
        b.world->setGravity(ToBt(desc.gravity));
        // A count of 0 would leave contacts unsolved, so at least one pass is made. The count is
        // kept apart from the solver's own, which simulate overwrites at each step.
        b.solverIterations = std::max<uint32_t>(1, desc.solverIterations);
        b.world->getSolverInfo().m_numIterations = static_cast<int>(b.solverIterations);
        b.filter = desc.filter;
        b.kinematicKinematicPairs = desc.kinematicKinematicPairs;
        b.kinematicStaticPairs = desc.kinematicStaticPairs;
        // A threshold that is negative or not finite is refused by the setter, and the default of
        // a fresh description is used in its place.
        if (!setBounceThresholdVelocity(desc.bounceThreshold))
            setBounceThresholdVelocity(SceneDesc().bounceThreshold);
        setFrictionType(desc.frictionType);
        // The callback is set before any actor can be added, so no pair enters the cache without
        // having been asked about.
        b.filterCallback = std::make_unique<PairFilter>(b);
        b.world->getPairCache()->setOverlapFilterCallback(b.filterCallback.get());
        // A dispatcher from the description is borrowed, not owned: it has to stay alive for as
        // long as the scene is simulated.
        b.cpu = desc.dispatcher ? desc.dispatcher : &b.inlineCpu;
    }

    // Empties the scene but keeps its world. A step still running is waited for first, because it
    // reads the actors about to leave; its reports are delivered as usual. A second call finds
    // nothing left to do.
    void Scene::release()
    {
        if (m_Simulating)
            fetchResults();
        // Takes the last actor again and again, since removeActor changes the list while this goes
        // through it.
        while (!m_Backend->actors.empty())
            removeActor(*m_Backend->actors.back());
        while (!m_Backend->joints.empty())
            m_Backend->unlistJoint(*m_Backend->joints.back());
    }

    // Adding an actor to the scene it is already in does nothing, so it is never listed twice; one
    // from another scene leaves that scene first. The scene stores a pointer and takes no
    // ownership here.
    void Scene::addActor(Actor& actor)
    {
        if (actor.m_Scene == this)
            return;
        if (actor.m_Scene)
            actor.m_Scene->removeActor(actor);
        actor.m_Scene = this;
        m_Backend->actors.push_back(&actor);
        m_Backend->addObjects(actor);
        // The scene's gravity is set on the body itself, as bodies carry their own, and only if
        // the actor has gravity switched on.
        if (actor.m_Backend->body && actor.gravityEnabled())
            actor.m_Backend->body->setGravity(m_Backend->world->getGravity());
        // Joints made on the actor before it came here are unknown to this scene until now.
        for (Joint* joint : actor.m_Joints)
            m_Backend->listJoint(*joint);
    }

    // Objects go out of the world first, then the touches of the actor's shapes are forgotten, and
    // the link to the scene is cut last. An actor of another scene, or of none, is left alone.
    void Scene::removeActor(Actor& actor)
    {
        if (actor.m_Scene != this)
            return;
        m_Backend->removeObjects(actor);
        for (Shape* shape : actor.getShapes())
            m_Backend->forgetShape(shape);
        std::vector<Actor*>& actors = m_Backend->actors;
        // The search always finds the actor, because m_Scene names this scene only while the actor
        // is in the list. That has to stay so: erasing at the end of the list is undefined.
        actors.erase(std::find(actors.begin(), actors.end(), &actor));
        actor.m_Scene = nullptr;
    }

    uint32_t Scene::getNbActors(ActorKind kind) const
    {
        return static_cast<uint32_t>(std::count_if(m_Backend->actors.begin(), m_Backend->actors.end(),
                                                   [&](const Actor* a) { return a->kind() == kind; }));
    }

    Vec3 Scene::gravity() const
    {
        return FromBt(m_Backend->world->getGravity());
    }

    bool Scene::setGravity(const Vec3& gravity)
    {
        // A non-finite gravity would spread into every velocity and pose, so it is refused and the
        // old value stays.
        if (!IsFinite(gravity))
            return false;
        m_Backend->world->setGravity(ToBt(gravity));
        return true;
    }

    void Scene::setFilterShader(FilterShader filter)
    {
        m_Backend->filter = std::move(filter);
        // Pairs settled under the old function have to be asked about again. The list can be
        // walked meanwhile, because resetFiltering changes the world's objects and not the list of
        // actors.
        for (Actor* actor : m_Backend->actors)
            resetFiltering(*actor);
    }

    float Scene::getBounceThresholdVelocity() const
    {
        return m_Backend->world->getSolverInfo().m_restitutionVelocityThreshold;
    }

    bool Scene::setBounceThresholdVelocity(float velocity)
    {
        // Zero is allowed and lets the slightest impact bounce. A refusal leaves the old threshold
        // in place, and init relies on the returned false.
        if (!std::isfinite(velocity) || velocity < 0.0f)
            return false;
        m_Backend->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
        return true;
    }

    FrictionType Scene::getFrictionType() const
    {
        return m_Backend->frictionType;
    }

    void Scene::setFrictionType(FrictionType type)
    {
        m_Backend->frictionType = type;
        // A reference into the solver's settings: one bit is switched and the other mode bits stay
        // as they were.
        int& mode = m_Backend->world->getSolverInfo().m_solverMode;
        if (type == FrictionType::TwoDirectional)
            mode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
        else
            mode &= ~SOLVER_USE_2_FRICTION_DIRECTIONS;
    }

    void Scene::setStillPairs(bool kinematicKinematic, bool kinematicStatic)
    {
        // Nothing changed means nothing to rebuild; the loop below takes every object out of the
        // world and puts it back.
        if (m_Backend->kinematicKinematicPairs == kinematicKinematic &&
            m_Backend->kinematicStaticPairs == kinematicStatic)
            return;
        // The flags are stored before the loop because adding the objects again reads them, both
        // for the groups and in the pair filter.
        m_Backend->kinematicKinematicPairs = kinematicKinematic;
        m_Backend->kinematicStaticPairs = kinematicStatic;
        for (Actor* actor : m_Backend->actors)
            resetFiltering(*actor);
    }

    // Only the world's objects are renewed; the tracked touches stay. A pair that still collides
    // is therefore reported as Persists after the next step, not as Found, and one that the filter
    // now refuses gets its Lost.
    void Scene::resetFiltering(Actor& actor)
    {
        if (actor.m_Scene != this)
            return;
        // A pair the filter turned away never comes back by itself: making the objects anew
        // asks the filter about every overlap again.
        m_Backend->removeObjects(actor);
        m_Backend->addObjects(actor);
    }

    // Starts one step and returns without waiting for it. Refused while an earlier step has not
    // been fetched, and for a time that is zero, negative or not finite. With a dispatcher of
    // several threads the world belongs to the step until fetchResults returns.
    bool Scene::simulate(float dt, Task* completion)
    {
        if (m_Simulating || !std::isfinite(dt) || dt <= 0)
            return false;
        m_Simulating = true;
        // The kit solves the whole world with one count: the largest any dynamic actor asks
        // for, else the scene's own.
        uint32_t iterations = 0;
        for (const Actor* actor : m_Backend->actors)
            if (actor->kind() == ActorKind::Dynamic)
                iterations = std::max(iterations, actor->m_PositionIterations);
        // If two dynamic actors ask for 4 and 8, everything is solved with 8. The scene's own
        // count is used when no dynamic actor asks, so it is a fallback and not a lower bound.
        m_Backend->world->getSolverInfo().m_numIterations =
            static_cast<int>(iterations != 0 ? iterations : m_Backend->solverIterations);
        // Done on the caller's thread before the task is handed over, so that the step finds the
        // joints as they were set up to now.
        m_Backend->syncJoints();
        {
            std::lock_guard<std::mutex> lock(m_Backend->stepMutex);
            // Must come before the task is submitted. The task may finish inside submitTask, and
            // clearing the flag after that would wipe out its result and leave fetchResults
            // waiting for ever.
            m_Backend->stepFinished = false;
        }
        m_Backend->cpu->submitTask(*new StepTask(*this, dt, completion));
        return true;
    }

    // Ends the step begun by simulate, waiting as long as it takes. False without a step to fetch,
    // so a second call in a row delivers nothing twice.
    bool Scene::fetchResults()
    {
        if (!m_Simulating)
            return false;
        SceneBackend& b = *m_Backend;
        {
            std::unique_lock<std::mutex> lock(b.stepMutex);
            // The condition looks at the flag, not just at the signal, so a step that finished
            // before this call does not wait, and neither does a stray wake-up count as the end.
            b.stepDone.wait(lock, [&] { return b.stepFinished; });
        }
        // Cleared before the callbacks below are made, so they find the scene no longer
        // simulating.
        m_Simulating = false;
        b.boundsDirty = true;
        // Triggers of dynamic actors follow their bodies.
        for (Actor* actor : b.actors)
        {
            ActorBackend& ab = actor->backend();
            if (!ab.body || ab.followers.empty())
                continue;
            // A follower is a body of its own, so the step does not carry it along with the actor.
            // Its pose is the actor's times the shape's local one: an unturned actor at (1,0,0)
            // with a trigger at (0,2,0) puts it at (1,2,0).
            const btTransform t = ab.actorPose();
            for (const BodyPtr& follower : ab.followers)
            {
                const Shape* shape = static_cast<ObjectTag*>(follower->getUserPointer())->shape;
                follower->setWorldTransform(t * ToBt(shape->getLocalPose()));
            }
        }
        std::vector<Joint*> broken;
        // Broken joints are gathered before the contact reports, but told of after them.
        b.checkJoints(broken);
        deliverReports();
        if (m_Callback && !broken.empty())
            m_Callback->onConstraintBreak(broken);
        return true;
    }

    // Turns the kit's contact points into Found, Persists and Lost per pair of shapes. The first
    // part marks each touching pair with this step's number; the second goes through the tracked
    // pairs, where one without the mark has come apart, builds the reports and closes the gaps in
    // the list.
    void Scene::deliverReports()
    {
        SceneBackend& b = *m_Backend;
        const uint32_t step = ++b.step;
        for (std::vector<ContactPoint>& points : b.pairPoints)
            points.clear();
        // The point lists run parallel to the pairs by position. forgetShape shortens only the
        // pairs, so the lengths are brought together here; the lists have just been cleared, so it
        // does not matter which of them belonged to whom.
        b.pairPoints.resize(b.pairs.size());
        btDispatcher& dispatcher = *b.dispatcher;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
            const ObjectTag* tag0 = TagOf(manifold.getBody0());
            const ObjectTag* tag1 = TagOf(manifold.getBody1());
            if (!tag0 || !tag1)
                continue;
            for (int i = 0; i < manifold.getNumContacts(); ++i)
            {
                const btManifoldPoint& point = manifold.getContactPoint(i);
                Shape* s0 = tag0->resolve(point.m_index0);
                Shape* s1 = tag1->resolve(point.m_index1);
                // Points that cannot be traced to two different shapes are dropped; an index may
                // lead to no shape.
                if (!s0 || !s1 || s0 == s1)
                    continue;
                const bool trigger = s0->isTrigger() || s1->isTrigger();
                // The kit keeps points a little beyond the offsets, to keep resting contacts
                // stable; those do not count as touching.
                const float offset = trigger ? 0.0f : std::max(s0->getContactOffset(), s1->getContactOffset());
                // For offsets of 0.02 and 0.05 a gap of 0.04 still counts as touching and one of
                // 0.06 does not. A trigger has to be really reached, at a gap of 0 or less.
                if (point.getDistance() > offset)
                    continue;
                // The kit may give the two shapes in either order from step to step. Ordering them
                // by address gives one key per pair, so a touch is not taken for a new one when
                // the order flips.
                const bool swapped = s1 < s0;
                const PairKey key{swapped ? s1 : s0, swapped ? s0 : s1};
                auto found = b.pairIndex.find(key);
                size_t index;
                if (found == b.pairIndex.end())
                {
                    index = b.pairs.size();
                    // The new pair remembers this step as its first, which is what makes the
                    // second part call it Found.
                    b.pairs.push_back(TrackedPair{key, trigger, true, 0, step});
                    b.pairIndex.emplace(key, index);
                    b.pairPoints.emplace_back();
                }
                else
                    index = found->second;
                TrackedPair& pair = b.pairs[index];
                // The callback is asked once per pair and step, at the first touching point,
                // however many points follow. A pair that comes apart is no longer asked about and
                // keeps its last answer, so its Lost is reported if its last contact was wanted.
                if (pair.seenStep != step)
                {
                    pair.seenStep = step;
                    pair.wanted = trigger || m_Callback == nullptr || m_Callback->wantsContact(*key.a, *key.b);
                }
                // Trigger pairs need only the mark above, since their reports carry no points.
                if (trigger || !pair.wanted)
                    continue;
                ContactPoint cp;
                cp.position = FromBt(point.getPositionWorldOnB());
                // The kit's normal points from its second object to its first. Turned round for a
                // swapped pair, it always points from the second shape of the report to the first.
                const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                cp.normal = FromBt(normal);
                cp.separation = point.getDistance();
                // The solver works with scaled masses, so its impulses carry the same factor;
                // dividing by it gives the impulse for masses in kilograms.
                cp.impulse = FromBt(normal * (point.getAppliedImpulse() / kBulletMassPerKilogram));
                // The face belongs to the first shape of the report, so tag and index are swapped
                // together, as they are for the second.
                cp.faceIndex0 = (swapped ? tag1 : tag0)->faceIndex(swapped ? point.m_index1 : point.m_index0);
                cp.faceIndex1 = (swapped ? tag0 : tag1)->faceIndex(swapped ? point.m_index0 : point.m_index1);
                b.pairPoints[index].push_back(cp);
            }
        }

        // The reports reuse last step's elements and trade point buffers with the pairs, so
        // their capacity carries over.
        std::vector<ContactPair>& contacts = b.contactReports;
        size_t contactCount = 0;
        std::vector<TriggerPair> triggers;
        size_t keptCount = 0;
        for (size_t i = 0; i < b.pairs.size(); ++i)
        {
            // A copy, because closing the gaps below writes into the same list.
            const TrackedPair pair = b.pairs[i];
            const bool seen = pair.seenStep == step;
            // A pair not marked this step is Lost. One marked is Found if this is also its first
            // step, and otherwise Persists.
            const TouchEvent event = !seen                    ? TouchEvent::Lost
                                     : pair.firstStep == step ? TouchEvent::Found
                                                              : TouchEvent::Persists;
            if (pair.trigger)
            {
                // Triggers report only entering and leaving; staying inside is silent.
                if (event != TouchEvent::Persists)
                {
                    // The trigger always comes first in the report. When both shapes are triggers,
                    // the first of the key takes that place.
                    const bool firstIsTrigger = pair.key.a->isTrigger();
                    triggers.push_back(TriggerPair{firstIsTrigger ? pair.key.a : pair.key.b,
                                                   firstIsTrigger ? pair.key.b : pair.key.a, event});
                }
            }
            else if (pair.wanted)
            {
                // Elements are added only when last step's run out; the surplus is cut off after
                // the loop.
                if (contactCount == contacts.size())
                    contacts.emplace_back();
                ContactPair& report = contacts[contactCount++];
                report.shapes[0] = pair.key.a;
                report.shapes[1] = pair.key.b;
                report.event = event;
                // The pair gets the report's old buffer in exchange, with old points still in it;
                // they are cleared at the start of the next delivery.
                report.points.swap(b.pairPoints[i]);
                if (event == TouchEvent::Lost)
                    report.points.clear();
            }
            if (!seen)
            {
                b.pairIndex.erase(pair.key);
                continue;
            }
            // Closes the gaps of lost pairs in one pass and keeps the order. With the second of
            // three lost, the third moves from position 2 to 1, taking its point buffer along, and
            // its index entry is set to 1.
            if (keptCount != i)
            {
                b.pairs[keptCount] = pair;
                b.pairPoints[keptCount].swap(b.pairPoints[i]);
                b.pairIndex.find(pair.key)->second = keptCount;
            }
            ++keptCount;
        }
        b.pairs.resize(keptCount);
        b.pairPoints.resize(keptCount);
        contacts.resize(contactCount);
        // The tracking above is done without a callback too, so one set later does not get
        // long-standing touches as Found.
        if (!m_Callback)
            return;
        // By now the pairs, their points and the index agree again, which matters if a callback
        // makes the scene forget a shape. Contacts are told before triggers, and neither call is
        // made with an empty list.
        if (!contacts.empty())
            m_Callback->onContact(contacts);
        if (!triggers.empty())
            m_Callback->onTrigger(triggers);
    }

    // The nearest hit, or false with `hit` left as it was.
    bool Scene::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, const QueryFilter& filter,
                        QueryHit& hit) const
    {
        btVector3 unit;
        float distance;
        if (!CheckRay(*m_Backend, origin, direction, maxDistance, unit, distance))
            return false;
        // Does nothing when CheckRay has already refreshed the boxes for an endless ray.
        m_Backend->updateBounds();
        const btVector3 from = ToBt(origin), to = from + unit * distance;
        RayCollector collector(filter, false, from, to);
        m_Backend->world->rayTest(from, to, collector);
        if (collector.hits.empty())
            return false;
        hit = collector.hits.front();
        return true;
    }

    void Scene::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, const QueryFilter& filter,
                           std::vector<QueryHit>& hits) const
    {
        // Cleared first, so a refused query gives an empty list and not the hits of an earlier
        // one.
        hits.clear();
        btVector3 unit;
        float distance;
        if (!CheckRay(*m_Backend, origin, direction, maxDistance, unit, distance))
            return;
        m_Backend->updateBounds();
        const btVector3 from = ToBt(origin), to = from + unit * distance;
        RayCollector collector(filter, true, from, to);
        m_Backend->world->rayTest(from, to, collector);
        hits = std::move(collector.hits);
        // The kit reports in the order of its tree, not by distance. The stable sort leaves hits
        // at equal distance in the order they came.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const QueryHit& a, const QueryHit& b) { return a.distance < b.distance; });
    }

    namespace
    {
        // Sphere sweeps for both the nearest hit and all hits, in two parts: an overlap where the
        // sphere starts, then the kit's sweep from there to the end. Hits from both parts are
        // joined with each shape once and sorted by distance.
        void Sweep(const SceneBackend& scene, const Vec3& origin, float radius, const Vec3& direction,
                   float maxDistance, const QueryFilter& filter, bool all, std::vector<QueryHit>& hits)
        {
            hits.clear();
            btVector3 unit;
            float distance;
            if (!std::isfinite(radius) || radius < 0 ||
                !CheckRay(scene, origin, direction, maxDistance, unit, distance))
                return;
            scene.updateBounds();
            // Shapes the sphere starts in are hits at distance 0 facing back along the sweep
            // (the kit's sweep would pass through them).
            btSphereShape sphere(std::max(radius, 1e-4f));
            std::vector<Shape*> inside;
            Overlap(scene, sphere, btTransform(btQuaternion::getIdentity(), ToBt(origin)), filter, inside);
            // There is no single surface point to give for a shape already overlapped, so the
            // sphere's centre is the point, and the face is -1 even for a mesh.
            for (Shape* shape : inside)
                hits.push_back(QueryHit{shape, origin, FromBt(-unit), 0.0f, -1});
            // Nothing can be nearer than distance 0, so the nearest mode is done. When several
            // shapes overlap the start, the first one reported is taken.
            if (!all && !hits.empty())
            {
                hits.resize(1);
                return;
            }
            const btVector3 from = ToBt(origin), to = from + unit * distance;
            SweepCollector collector(filter, all, distance);
            scene.world->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                         btTransform(btQuaternion::getIdentity(), to), collector);
            // A shape found at the start keeps its hit at distance 0; whatever the sweep says of
            // it as well is dropped.
            for (const QueryHit& hit : collector.hits)
                if (std::none_of(hits.begin(), hits.end(), [&](const QueryHit& h) { return h.shape == hit.shape; }))
                    hits.push_back(hit);
            std::stable_sort(hits.begin(), hits.end(),
                             [](const QueryHit& a, const QueryHit& b) { return a.distance < b.distance; });
        }
    } // namespace

    bool Scene::sweepSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                            const QueryFilter& filter, QueryHit& hit) const
    {
        std::vector<QueryHit> hits;
        Sweep(*m_Backend, origin, radius, direction, maxDistance, filter, false, hits);
        if (hits.empty())
            return false;
        // Sweep has sorted the list, so the first entry is the nearest.
        hit = hits.front();
        return true;
    }

    void Scene::sweepSphereAll(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                               const QueryFilter& filter, std::vector<QueryHit>& hits) const
    {
        Sweep(*m_Backend, origin, radius, direction, maxDistance, filter, true, hits);
    }

    void Scene::overlapSphere(const Vec3& center, float radius, const QueryFilter& filter,
                              std::vector<Shape*>& shapes) const
    {
        shapes.clear();
        if (!IsFinite(center) || !std::isfinite(radius) || radius < 0)
            return;
        // A radius of 0 is a valid question about a point. It is asked with a tiny sphere, because
        // the kit's collision tests need a volume.
        btSphereShape sphere(std::max(radius, 1e-4f));
        Overlap(*m_Backend, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), filter, shapes);
    }

    void Scene::overlapSphereDepths(const Vec3& center, float radius, const QueryFilter& filter,
                                    std::vector<OverlapDepth>& depths) const
    {
        depths.clear();
        if (!IsFinite(center) || !std::isfinite(radius) || radius < 0)
            return;
        // The same test as overlapSphere; the list of shapes is thrown away because each depth
        // entry names its shape itself.
        btSphereShape sphere(std::max(radius, 1e-4f));
        std::vector<Shape*> shapes;
        Overlap(*m_Backend, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)), filter, shapes, &depths);
    }

    void Scene::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, const QueryFilter& filter,
                           std::vector<Shape*>& shapes) const
    {
        shapes.clear();
        if (!IsFinite(center) || !IsFinite(halfExtents) || !IsFinite(rotation) || halfExtents.x < 0 ||
            halfExtents.y < 0 || halfExtents.z < 0)
            return;
        // Each half extent is raised by itself, so a flat box such as (2, 0, 2) becomes a very
        // thin plate and keeps its other two sizes.
        btBoxShape box(
            btVector3(std::max(halfExtents.x, 1e-4f), std::max(halfExtents.y, 1e-4f), std::max(halfExtents.z, 1e-4f)));
        btQuaternion q = ToBt(rotation);
        // A rotation of all zeros has no direction, and normalising it would divide by zero, so it
        // counts as no rotation. Others are normalised, so the caller need not pass a unit
        // quaternion.
        if (q.length2() < 1e-12f)
            q = btQuaternion::getIdentity();
        Overlap(*m_Backend, box, btTransform(q.normalized(), ToBt(center)), filter, shapes);
    }
} // namespace p3
