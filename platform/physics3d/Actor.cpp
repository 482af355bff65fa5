/*
 * Puts actors with shapes, mass and motion on top of Bullet bodies. A dynamic actor has one body
 * at its centre of mass that holds its simulation shapes, plus a follower object for each trigger;
 * static and kinematic actors have followers only. Changes to kind, shapes or mass frame go
 * through rebuild, which saves the state, takes the objects out of the scene, makes them anew and
 * puts them back. Other setters keep their value in the actor and pass it to the body if there is
 * one, so that rebuild can apply it again. Masses are kept in kilograms and scaled by
 * kBulletMassPerKilogram on the way to Bullet.
 */
#include "platform/physics3d/Actor.h"

#include "platform/physics3d/Backend.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace p3
{
    namespace
    {
        // Raw storage for one body. The alignment is fixed here because the body is built in place
        // inside the bytes.
        struct alignas(16) BodySlot
        {
            unsigned char bytes[sizeof(btRigidBody)];
        };
        static_assert(alignof(btRigidBody) <= alignof(BodySlot), "a slot holds a body's alignment");

        // Hands out slots from blocks of 512 and does not give blocks back. Growing the vector
        // moves only the block pointers, so live bodies keep their addresses. It has no lock of
        // its own, so bodies must not be made and freed on two threads at once.
        struct BodyPool
        {
            static constexpr size_t kSlotsPerBlock = 512;
            std::vector<std::unique_ptr<BodySlot[]>> blocks;
            std::vector<BodySlot*> free; // the last freed is taken first
            // Starts as if a last block were full, so the first body opens a block. With no freed
            // slots, the 513th body opens the second block and takes its slot 0.
            size_t usedInLast = kSlotsPerBlock;
        };

        // Never destroyed: a body let go during the program's exit still has its pool.
        BodyPool& Bodies()
        {
            static BodyPool* s_Pool = new BodyPool();
            return *s_Pool;
        }
    } // namespace

    BodyPtr MakePooledBody(const btRigidBody::btRigidBodyConstructionInfo& info)
    {
        BodyPool& pool = Bodies();
        BodySlot* slot;
        if (!pool.free.empty())
        {
            slot = pool.free.back();
            pool.free.pop_back();
        }
        else
        {
            if (pool.usedInLast == BodyPool::kSlotsPerBlock)
            {
                pool.blocks.push_back(std::make_unique<BodySlot[]>(BodyPool::kSlotsPerBlock));
                pool.usedInLast = 0;
            }
            slot = &pool.blocks.back()[pool.usedInLast++];
        }
        // Builds the body in the slot's bytes. The returned pointer's deleter must hand the slot
        // back to the pool; a plain delete would free memory that is part of a block.
        return BodyPtr(new (slot->bytes) btRigidBody(info));
    }

    // Runs the destructor by hand and keeps the memory. The cast back is valid because the bytes
    // are the slot's first member and the body was built at their start.
    void PooledBodyDelete::operator()(btRigidBody* body) const
    {
        body->~btRigidBody();
        Bodies().free.push_back(reinterpret_cast<BodySlot*>(body));
    }

    namespace
    {
        // An exact comparison. A quaternion of (0, 0, 0, -1) is the same rotation but answers
        // false, which merely sends a single shape down the compound path in rebuild.
        bool IsIdentity(const Pose& pose)
        {
            return pose.p.x == 0 && pose.p.y == 0 && pose.p.z == 0 && pose.q.x == 0 && pose.q.y == 0 && pose.q.z == 0 &&
                   pose.q.w == 1;
        }

        // What one simulation shape weighs in its actor, all shapes of one density: its
        // volume, its centre and its tensor per unit of mass about that centre, both in the
        // actor's frame. A convex mesh counts as its bounding box.
        struct Lump
        {
            float volume = 0;
            btVector3 centre{0, 0, 0};
            btMatrix3x3 unitTensor;
        };

        // Disabled shapes, triggers, meshes without points and shapes without volume add no lump,
        // so the result may be empty and callers must test for that before they divide by the
        // volume.
        std::vector<Lump> LumpsOf(const std::vector<Shape*>& shapes)
        {
            std::vector<Lump> lumps;
            for (const Shape* shape : shapes)
            {
                if (!shape->isEnabled() || shape->isTrigger())
                    continue;
                const Geometry& g = shape->getGeometry();
                btVector3 centre(0, 0, 0), diagonal;
                Lump lump;
                if (g.kind == GeometryKind::Sphere)
                {
                    // A solid sphere has 2/5 r² per unit of mass on each axis. A radius of 0.5
                    // gives 0.1 and a volume of about 0.524.
                    lump.volume = 4.0f / 3.0f * SIMD_PI * g.radius * g.radius * g.radius;
                    const float i = 0.4f * g.radius * g.radius;
                    diagonal.setValue(i, i, i);
                }
                else
                {
                    btVector3 half = ToBt(g.halfExtents);
                    if (g.kind == GeometryKind::ConvexMesh || g.kind == GeometryKind::TriangleMesh)
                    {
                        const std::vector<Vec3>& points = g.mesh->vertices();
                        if (points.empty())
                            continue;
                        // The box grows from the first scaled point. Scaling before the comparison
                        // keeps lo below hi even when a scale component is negative.
                        btVector3 lo = ToBt(points[0]) * ToBt(g.scale), hi = lo;
                        for (const Vec3& point : points)
                        {
                            lo.setMin(ToBt(point) * ToBt(g.scale));
                            hi.setMax(ToBt(point) * ToBt(g.scale));
                        }
                        centre = (lo + hi) * 0.5f;
                        half = (hi - lo) * 0.5f;
                    }
                    lump.volume = 8.0f * half.x() * half.y() * half.z();
                    const btVector3 h2 = half * half;
                    // A solid box has a third of the other two squared half extents per unit of
                    // mass. Half extents of (1, 2, 3) give a volume of 48 and a diagonal of 13/3,
                    // 10/3 and 5/3.
                    diagonal.setValue((h2.y() + h2.z()) / 3.0f, (h2.x() + h2.z()) / 3.0f, (h2.x() + h2.y()) / 3.0f);
                }
                // Written as a negated test so that a NaN volume is dropped along with zero. A
                // flat mesh, whose box has no thickness, therefore weighs nothing.
                if (!(lump.volume > 0))
                    continue;
                const btTransform local = ToBt(shape->getLocalPose());
                lump.centre = local * centre;
                const btMatrix3x3& r = local.getBasis();
                // Turns the diagonal from the shape's axes into the actor's as R D Rᵀ; scaled
                // multiplies the columns of R by the diagonal.
                lump.unitTensor = r.scaled(diagonal) * r.transpose();
                lumps.push_back(lump);
            }
            return lumps;
        }

        // The mean of the centres weighted by volume; the list must not be empty. Volumes 1 at x =
        // 0 and 3 at x = 4 put the centre at x = 3.
        btVector3 CentreOf(const std::vector<Lump>& lumps)
        {
            btVector3 sum(0, 0, 0);
            float volume = 0;
            for (const Lump& lump : lumps)
            {
                sum += lump.centre * lump.volume;
                volume += lump.volume;
            }
            return sum / volume;
        }

        // The lumps' tensor about `point` for a body of `mass`, along the actor's axes.
        btMatrix3x3 TensorAbout(const std::vector<Lump>& lumps, float mass, const btVector3& point)
        {
            float volume = 0;
            for (const Lump& lump : lumps)
                volume += lump.volume;
            btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
            for (const Lump& lump : lumps)
            {
                // One density for all, so each lump's share of the mass is its share of the
                // volume. Two equal lumps at x = 1 and x = -1 with mass 2 get 1 each, and their
                // levers about the origin add 2 to the y and z diagonal and nothing to x.
                const float m = mass * lump.volume / volume;
                const btVector3 d = lump.centre - point;
                // The lever about the point: m (|d|^2 E - d d^T).
                const btMatrix3x3 lever(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                        d.dot(d) - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                        d.dot(d) - d.z() * d.z());
                for (int row = 0; row < 3; ++row)
                    tensor[row] += (lump.unitTensor[row] + lever[row]) * m;
            }
            return tensor;
        }

        // The kit's shape for one of ours; what it makes goes into `owned`.
        btCollisionShape* MakeKitShape(const Shape& shape, std::vector<std::unique_ptr<btCollisionShape>>& owned)
        {
            const Geometry& g = shape.getGeometry();
            std::unique_ptr<btCollisionShape> made;
            switch (g.kind)
            {
            case GeometryKind::Box:
                made = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
                break;
            case GeometryKind::Sphere:
                made = std::make_unique<btSphereShape>(g.radius);
                break;
            case GeometryKind::ConvexMesh:
            {
                const std::vector<Vec3>& points = g.mesh->vertices();
                // The stride makes Bullet step from one Vec3 to the next while it reads three
                // floats from each.
                auto hull = std::make_unique<btConvexHullShape>(&points[0].x, static_cast<int>(points.size()),
                                                                static_cast<int>(sizeof(Vec3)));
                hull->setLocalScaling(ToBt(g.scale));
                hull->setMargin(kHullMargin);
                made = std::move(hull);
                break;
            }
            case GeometryKind::TriangleMesh:
            {
                // An unscaled triangle mesh uses the mesh's own shape, which stays out of `owned`
                // because the mesh keeps it. The scaled wrapper is owned here but still points at
                // that shape, so the mesh must outlive both uses.
                btBvhTriangleMeshShape* bvh = g.mesh->backend().bvh.get();
                if (g.scale.x == 1 && g.scale.y == 1 && g.scale.z == 1)
                    return bvh;
                made = std::make_unique<btScaledBvhTriangleMeshShape>(bvh, ToBt(g.scale));
                break;
            }
            }
            owned.push_back(std::move(made));
            // The raw pointer stays valid when the vector grows, since only the unique_ptr moves
            // and not the shape.
            return owned.back().get();
        }

        void ApplyMaterial(btCollisionObject& object, const Material& material)
        {
            object.setFriction(material.dynamicFriction);
            object.setRestitution(material.restitution);
            object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        }

        // A force or impulse of the kit as Bullet takes it, in its mass unit.
        btVector3 ForceOf(const Vec3& v, Actor::ForceMode mode, float mass)
        {
            // Force and impulse get the mass unit's factor. Acceleration and velocity change are
            // multiplied by the mass too, so that Bullet's division by mass cancels it: an
            // acceleration of 10 on 2 kg becomes a force of 20 times the factor.
            const btVector3 f = ToBt(v) * kBulletMassPerKilogram;
            return mode == Actor::ForceMode::Acceleration || mode == Actor::ForceMode::VelocityChange ? f * mass : f;
        }

        bool IsImpulse(Actor::ForceMode mode)
        {
            return mode == Actor::ForceMode::Impulse || mode == Actor::ForceMode::VelocityChange;
        }
    } // namespace

    std::unique_ptr<Actor> Actor::create(ActorKind kind, const Pose& pose)
    {
        if (!IsFinite(pose.p) || !IsFinite(pose.q))
            return nullptr;
        return std::unique_ptr<Actor>(new Actor(kind, pose));
    }

    void ActorBackendDelete::operator()(ActorBackend* backend) const
    {
        delete backend;
    }

    Actor::Actor(ActorKind kind, const Pose& pose) : m_Kind(kind), m_Backend(new ActorBackend)
    {
        m_Backend->pose = pose;
        rebuild();
    }

    void Actor::release()
    {
        if (m_Scene)
            m_Scene->removeActor(*this);
        // Walks a copy of the list, so the loop stays valid if forgetActor takes entries out of
        // m_Joints.
        for (Joint* joint : std::vector<Joint*>(m_Joints))
            joint->forgetActor(*this);
        for (Shape* shape : m_Shapes)
            shape->m_Actor = nullptr;
        m_Shapes.clear();
    }

    // A triangle mesh can be carried by a static or kinematic actor but not by a dynamic one. Both
    // attachShape and setKind ask here, which keeps that rule true for every actor.
    bool Actor::canCarry(const Shape& shape, ActorKind kind) const
    {
        return !(kind == ActorKind::Dynamic && shape.getGeometry().kind == GeometryKind::TriangleMesh);
    }

    bool Actor::setKind(ActorKind kind)
    {
        if (kind == m_Kind)
            return true;
        // All shapes are checked before anything changes, so a refusal leaves the actor as it was.
        for (Shape* shape : m_Shapes)
            if (!canCarry(*shape, kind))
                return false;
        // Read while the old body still exists, because a dynamic actor's current pose is in the
        // body and not in the stored field.
        const Pose pose = getGlobalPose();
        m_Backend->pose = pose;
        m_Kind = kind;
        rebuild();
        return true;
    }

    // A shape belongs to one actor at a time: attaching it again to the same actor succeeds
    // without work, and one held by another actor is refused.
    bool Actor::attachShape(Shape& shape)
    {
        if (shape.m_Actor == this)
            return true;
        if (shape.m_Actor || !canCarry(shape, m_Kind))
            return false;
        shape.m_Actor = this;
        m_Shapes.push_back(&shape);
        rebuild();
        return true;
    }

    void Actor::detachShape(Shape& shape)
    {
        if (shape.m_Actor != this)
            return;
        // The scene backend is told while the shape still belongs to this actor and the objects
        // that refer to it still exist.
        if (m_Scene)
            m_Scene->backend().forgetShape(&shape);
        shape.m_Actor = nullptr;
        // The find cannot miss, because m_Actor is set to this actor only together with the entry
        // in m_Shapes.
        m_Shapes.erase(std::find(m_Shapes.begin(), m_Shapes.end(), &shape));
        rebuild();
    }

    // Makes all Bullet objects of the actor again from its stored fields. It may run at any time,
    // with or without a scene or shapes; pointers to the old bodies, shapes and tags are invalid
    // afterwards.
    void Actor::rebuild()
    {
        ActorBackend& b = *m_Backend;
        if (b.body)
        {
            // The simulation moves the body, so its pose and velocities are saved before it goes
            // and are given to the new one below.
            b.pose = FromBt(b.actorPose());
            b.linearVelocity = b.body->getLinearVelocity();
            b.angularVelocity = b.body->getAngularVelocity();
        }
        // The scene must let go of the objects before they are destroyed, since Bullet's world
        // holds plain pointers to them.
        if (m_Scene)
            m_Scene->backend().removeObjects(*this);
        // Bodies go before the shapes and tags they point to.
        b.followers.clear();
        b.body.reset();
        b.compound.reset();
        b.empty.reset();
        b.ownedShapes.clear();
        b.tags.clear();

        const btTransform pose = ToBt(b.pose);
        const auto addFollower = [&](Shape& shape)
        {
            btCollisionShape* kitShape = MakeKitShape(shape, b.ownedShapes);
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, kitShape);
            BodyPtr object = MakePooledBody(info);
            object->setWorldTransform(pose * ToBt(shape.getLocalPose()));
            // Both transforms are set alike, so Bullet sees no movement between them and derives
            // no speed from the placement.
            object->setInterpolationWorldTransform(object->getWorldTransform());
            int flags = object->getCollisionFlags();
            if (m_Kind != ActorKind::Static)
            {
                // Followers of a dynamic actor, which are its triggers, are kinematic too: they
                // are placed by hand and not by the solver. Without deactivation they cannot fall
                // asleep while their actor moves.
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
                object->setActivationState(DISABLE_DEACTIVATION);
            }
            if (shape.isTrigger())
                flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            // This replaces all flags, so it must come before ApplyMaterial, which adds its own
            // flag to what is there.
            object->setCollisionFlags(flags);
            ApplyMaterial(*object, shape.material());
            auto tag = std::make_unique<ObjectTag>();
            tag->actor = this;
            tag->shape = &shape;
            // The user pointer leads from a Bullet object back to the actor and shape. The tag is
            // on the heap, so it keeps its address when the unique_ptr moves into the list.
            object->setUserPointer(tag.get());
            b.tags.push_back(std::move(tag));
            b.followers.push_back(std::move(object));
        };

        if (m_Kind != ActorKind::Dynamic)
        {
            for (Shape* shape : m_Shapes)
                if (shape->isEnabled())
                    addFollower(*shape);
        }
        else
        {
            std::vector<Shape*> simulation;
            for (Shape* shape : m_Shapes)
            {
                if (!shape->isEnabled())
                    continue;
                if (shape->isTrigger())
                    addFollower(*shape);
                else
                    simulation.push_back(shape);
            }
            auto tag = std::make_unique<ObjectTag>();
            tag->actor = this;
            btCollisionShape* bodyShape = nullptr;
            // The kit's body sits at the centre of mass, its shapes around it.
            b.massFrame = ToBt(m_CMassLocalPose);
            // Moves shapes from the actor's frame into the body's. With the centre of mass at (0,
            // 1, 0), a shape at the actor's origin becomes a child at (0, -1, 0), and the body
            // placed at pose times mass frame brings it back to its place.
            const btTransform aroundMass = b.massFrame.inverse();
            // A single shape with no offset of its own or of the mass frame can be the body's
            // shape directly. The tag then names that shape; otherwise it lists the compound's
            // children.
            if (simulation.size() == 1 && IsIdentity(simulation[0]->getLocalPose()) && IsIdentity(m_CMassLocalPose))
            {
                bodyShape = MakeKitShape(*simulation[0], b.ownedShapes);
                tag->shape = simulation[0];
            }
            else if (!simulation.empty())
            {
                b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(simulation.size()));
                for (Shape* shape : simulation)
                {
                    // Child and tag entry are added together, so index i means the same shape in
                    // both. shapeBounds relies on this.
                    b.compound->addChildShape(aroundMass * ToBt(shape->getLocalPose()),
                                              MakeKitShape(*shape, b.ownedShapes));
                    tag->children.push_back(shape);
                }
                bodyShape = b.compound.get();
            }
            else
            {
                // Bullet needs a shape even for a body without simulation shapes. Such a body
                // still moves and takes forces, but the flag set below keeps it from pushing
                // anything.
                b.empty = std::make_unique<btEmptyShape>();
                bodyShape = b.empty.get();
            }
            // Only a start: applyMassProps below sets the mass and tensor the actor keeps.
            const float massForBullet = m_Mass * kBulletMassPerKilogram;
            // One sixth of the mass on each axis is the inertia of a solid cube with sides of 1.
            // It stands when there is no shape to calculate from.
            btVector3 inertia(massForBullet / 6.0f, massForBullet / 6.0f, massForBullet / 6.0f);
            if (!simulation.empty())
                bodyShape->calculateLocalInertia(massForBullet, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(massForBullet, nullptr, bodyShape, inertia);
            info.m_linearDamping = m_LinearDamping;
            info.m_angularDamping = m_AngularDamping;
            b.body = MakePooledBody(info);
            b.body->setWorldTransform(pose * b.massFrame);
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            b.body->setLinearVelocity(b.linearVelocity);
            b.body->setAngularVelocity(b.angularVelocity);
            // A body has one friction and one restitution of its own, so the first simulation
            // shape's material is used for the whole body.
            if (simulation.empty())
                b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            else
                ApplyMaterial(*b.body, simulation[0]->material());
            // Must be set before addObjects, because Bullet's world gives its gravity to a body on
            // adding it unless this flag is on.
            if (!m_Gravity)
                b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.body->setUserPointer(tag.get());
            b.tags.push_back(std::move(tag));
            // These three put the actor's stored settings on the new body, which knows none of
            // them yet. They run after the flags above because continuous detection looks at the
            // contact response flag.
            applyMassProps();
            applyContinuousDetection();
            applySleepThreshold();
        }
        if (m_Scene)
            m_Scene->backend().addObjects(*this);
    }

    // A dynamic actor is wherever the simulation has moved its body; the others are where they
    // were last put.
    Pose Actor::getGlobalPose() const
    {
        if (m_Backend->body)
            return FromBt(m_Backend->actorPose());
        return m_Backend->pose;
    }

    bool Actor::setGlobalPose(const Pose& pose)
    {
        if (!IsFinite(pose.p) || !IsFinite(pose.q))
            return false;
        ActorBackend& b = *m_Backend;
        b.pose = pose;
        const btTransform t = ToBt(pose);
        if (b.body)
        {
            b.body->setWorldTransform(t * b.massFrame);
            // A jump and not a movement: the interpolation transform follows at once, so Bullet
            // derives no speed from the distance. Velocities the body already had are kept.
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            b.body->activate(true);
        }
        for (size_t i = 0; i < b.followers.size(); ++i)
        {
            const Shape* shape = static_cast<ObjectTag*>(b.followers[i]->getUserPointer())->shape;
            b.followers[i]->setWorldTransform(t * ToBt(shape->getLocalPose()));
            b.followers[i]->setInterpolationWorldTransform(b.followers[i]->getWorldTransform());
        }
        if (m_Scene)
            m_Scene->backend().boundsDirty = true;
        return true;
    }

    // Moves the followers' world transforms but leaves their interpolation transforms behind.
    // Bullet works out a kinematic object's speed from the difference between the two, so contacts
    // feel the movement; setting both would make it a jump as in setGlobalPose.
    bool Actor::setKinematicTarget(const Pose& pose)
    {
        if (m_Kind != ActorKind::Kinematic || !IsFinite(pose.p) || !IsFinite(pose.q))
            return false;
        ActorBackend& b = *m_Backend;
        b.pose = pose;
        const btTransform t = ToBt(pose);
        for (const BodyPtr& follower : b.followers)
        {
            const Shape* shape = static_cast<ObjectTag*>(follower->getUserPointer())->shape;
            follower->setWorldTransform(t * ToBt(shape->getLocalPose()));
        }
        if (m_Scene)
            m_Scene->backend().boundsDirty = true;
        return true;
    }

    bool Actor::getKinematicTarget(Pose& target) const
    {
        if (m_Kind != ActorKind::Kinematic)
            return false;
        // This is the last pose given by either setter, or the pose from creation when none has
        // been given.
        target = m_Backend->pose;
        return true;
    }

    // Looks among the followers first, then at the body's single shape, then at the compound's
    // children. A disabled shape has no Bullet object, so the answer is false and min and max stay
    // untouched.
    bool Actor::shapeBounds(const Shape& shape, Vec3& min, Vec3& max) const
    {
        const ActorBackend& b = *m_Backend;
        btVector3 lo, hi;
        const auto answer = [&]()
        {
            min = FromBt(lo);
            max = FromBt(hi);
            return true;
        };
        for (const BodyPtr& follower : b.followers)
            if (static_cast<const ObjectTag*>(follower->getUserPointer())->shape == &shape)
            {
                follower->getCollisionShape()->getAabb(follower->getWorldTransform(), lo, hi);
                return answer();
            }
        if (!b.body)
            return false;
        const ObjectTag& tag = *static_cast<const ObjectTag*>(b.body->getUserPointer());
        const btTransform& pose = b.body->getWorldTransform();
        if (tag.shape == &shape)
        {
            b.body->getCollisionShape()->getAabb(pose, lo, hi);
            return answer();
        }
        for (size_t i = 0; i < tag.children.size() && b.compound; ++i)
            if (tag.children[i] == &shape)
            {
                const int child = static_cast<int>(i);
                // A child's transform is relative to the body, so the two are multiplied to get
                // bounds in world axes.
                b.compound->getChildShape(child)->getAabb(pose * b.compound->getChildTransform(child), lo, hi);
                return answer();
            }
        return false;
    }

    Vec3 Actor::getLinearVelocity() const
    {
        return m_Backend->body ? FromBt(m_Backend->body->getLinearVelocity()) : Vec3{};
    }

    bool Actor::setLinearVelocity(const Vec3& v)
    {
        if (!IsFinite(v))
            return false;
        // Without a body the value is dropped and the call still succeeds; false is kept for input
        // that is not finite. A sleeping body must be woken or the new speed would not move it.
        if (m_Backend->body)
        {
            m_Backend->body->setLinearVelocity(ToBt(v));
            m_Backend->body->activate(true);
        }
        return true;
    }

    Vec3 Actor::getAngularVelocity() const
    {
        return m_Backend->body ? FromBt(m_Backend->body->getAngularVelocity()) : Vec3{};
    }

    bool Actor::setAngularVelocity(const Vec3& v)
    {
        if (!IsFinite(v))
            return false;
        if (m_Backend->body)
        {
            m_Backend->body->setAngularVelocity(ToBt(v));
            m_Backend->body->activate(true);
        }
        return true;
    }

    bool Actor::setMaxAngularVelocity(float limit)
    {
        // The negated test refuses NaN as well as negative numbers, while infinity passes.
        if (!(limit >= 0.0f))
            return false;
        m_MaxAngularVelocity = limit;
        return true;
    }

    // The inertia follows the new mass while it comes from the shapes. A tensor set by hand stays
    // as it is.
    bool Actor::setMass(float mass)
    {
        if (!std::isfinite(mass) || mass <= 0)
            return false;
        m_Mass = mass;
        applyMassProps();
        return true;
    }

    // Passes mass, inertia and axis locks to the body together. With inertia taken from shapes it
    // also refreshes m_Inertia, and without a body it does nothing, so m_Inertia then keeps its
    // old value.
    void Actor::applyMassProps()
    {
        btRigidBody* body = m_Backend->body.get();
        if (!body)
            return;
        if (m_InertiaFromShapes)
        {
            // About the centre of mass, along the mass frame's axes (the principal axes when
            // the frame came from the shapes).
            btVector3 inertia(m_Mass / 6.0f, m_Mass / 6.0f, m_Mass / 6.0f);
            const std::vector<Lump> lumps = LumpsOf(m_Shapes);
            if (!lumps.empty())
            {
                const btMatrix3x3 axes(ToBt(m_CMassLocalPose.q));
                // Turns the tensor from the actor's axes into the mass frame's. Bullet takes three
                // numbers and no full matrix, so the diagonal alone is kept, which loses nothing
                // when the axes are principal ones.
                const btMatrix3x3 t = axes.transpose() * TensorAbout(lumps, m_Mass, ToBt(m_CMassLocalPose.p)) * axes;
                inertia.setValue(t[0][0], t[1][1], t[2][2]);
            }
            m_Inertia = FromBt(inertia);
        }
        // Locks are applied to a copy, so m_Inertia keeps its values and unlocking an axis brings
        // them back.
        btVector3 inertia = ToBt(m_Inertia) * kBulletMassPerKilogram;
        btVector3 linear(1, 1, 1);
        for (int axis = 0; axis < 3; ++axis)
        {
            if (m_AngularLock & (1u << axis))
                inertia[axis] = 0; // the kit reads no inertia as infinite
            if (m_LinearLock & (1u << axis))
                linear[axis] = 0;
        }
        body->setMassProps(m_Mass * kBulletMassPerKilogram, inertia);
        body->setLinearFactor(linear);
        // Bullet keeps the inverse inertia in world axes separately, so it must be worked out
        // again from the new local values.
        body->updateInertiaTensor();
    }

    void Actor::applyContinuousDetection()
    {
        btRigidBody* body = m_Backend->body.get();
        if (!body)
            return;
        // Any flag bit turns the sweep on. A body without contact response has nothing to hit, and
        // a threshold of 0 switches the sweep off in Bullet.
        if (m_RigidBodyFlags == 0 || (body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
        {
            body->setCcdMotionThreshold(0);
            body->setCcdSweptSphereRadius(0);
            return;
        }
        // A body moving more than a quarter of its smallest size in a step sweeps a sphere
        // well inside it along the way.
        btVector3 lo, hi;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        // The floor of 0.001 keeps the threshold above 0 for a very thin shape, since 0 would mean
        // off. A smallest half extent of 0.5 gives a threshold of 0.25 and a sphere radius of 0.4.
        const float smallest = std::max(1e-3f, std::min({half.x(), half.y(), half.z()}));
        body->setCcdMotionThreshold(smallest * 0.5f);
        body->setCcdSweptSphereRadius(smallest * 0.8f);
    }

    bool Actor::setCMassLocalPose(const Pose& pose)
    {
        if (!IsFinite(pose.p) || !IsFinite(pose.q))
            return false;
        const float length =
            std::sqrt(pose.q.x * pose.q.x + pose.q.y * pose.q.y + pose.q.z * pose.q.z + pose.q.w * pose.q.w);
        // A quaternion close to zero has no direction and cannot be normalised, so it is refused;
        // (0, 0, 0, 2) is accepted and becomes (0, 0, 0, 1).
        if (!(length > 1e-6f))
            return false;
        Pose unit = pose;
        unit.q = Quat{pose.q.x / length, pose.q.y / length, pose.q.z / length, pose.q.w / length};
        btVector3 shift(0, 0, 0);
        if (btRigidBody* body = m_Backend->body.get())
        {
            // The kit's linear velocity is the centre of mass's: a moved centre on a turning
            // body moves at another speed.
            const btVector3 offset = ToBt(unit.p) - ToBt(m_CMassLocalPose.p);
            // The change is ω × r, with r turned into world axes. Turning at 2 about z with the
            // centre moved by 1 along x adds 2 along y. It must be worked out before
            // m_CMassLocalPose is replaced.
            shift = body->getAngularVelocity().cross(quatRotate(ToBt(getGlobalPose().q), offset));
        }
        m_CMassLocalPose = unit;
        // The body sits at the centre of mass with its shapes around it, so a new centre means new
        // child transforms. Rebuild restores the old velocity, and the shift is added on top.
        rebuild();
        if (btRigidBody* body = m_Backend->body.get())
            body->setLinearVelocity(body->getLinearVelocity() + shift);
        return true;
    }

    // Reports a locked axis as 0, the same value the body gets, while m_Inertia keeps the real
    // one.
    Vec3 Actor::getMassSpaceInertiaTensor() const
    {
        Vec3 inertia = m_Inertia;
        float* axes[3] = {&inertia.x, &inertia.y, &inertia.z};
        for (int axis = 0; axis < 3; ++axis)
            if (m_AngularLock & (1u << axis))
                *axes[axis] = 0;
        return inertia;
    }

    bool Actor::setMassSpaceInertiaTensor(const Vec3& inertia)
    {
        if (!IsFinite(inertia) || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
            return false;
        m_Inertia = inertia;
        // From here on setMass and shape changes leave the tensor alone, until
        // setMassAndUpdateInertia hands it back to the shapes.
        m_InertiaFromShapes = false;
        applyMassProps();
        return true;
    }

    bool Actor::setMassAndUpdateInertia(float mass, const Vec3* centerOfMass)
    {
        if (!std::isfinite(mass) || mass <= 0 || (centerOfMass != nullptr && !IsFinite(*centerOfMass)))
            return false;
        m_Mass = mass;
        m_InertiaFromShapes = true;
        // The kit's rule: the centre of mass of the simulation shapes unless one is given, and
        // the principal axes of their tensor about it.
        Pose wanted{centerOfMass != nullptr ? *centerOfMass : Vec3{}, Quat{}};
        const std::vector<Lump> lumps = LumpsOf(m_Shapes);
        if (!lumps.empty())
        {
            if (centerOfMass == nullptr)
                wanted.p = FromBt(CentreOf(lumps));
            btMatrix3x3 tensor = TensorAbout(lumps, mass, ToBt(wanted.p));
            btMatrix3x3 axes;
            // Finds the rotation that makes the tensor diagonal, in at most 20 steps. That
            // rotation becomes the mass frame's, so the diagonal kept by applyMassProps is the
            // whole tensor.
            tensor.diagonalize(axes, 1e-5f, 20);
            btQuaternion q;
            axes.getRotation(q);
            wanted.q = FromBt(q.normalized());
        }
        const Pose& now = m_CMassLocalPose;
        // A changed frame needs the rebuild in setCMassLocalPose, which applies the mass on the
        // way. With the same frame the cheaper applyMassProps is enough and the objects stay in
        // the scene.
        if (wanted.p.x != now.p.x || wanted.p.y != now.p.y || wanted.p.z != now.p.z || wanted.q.x != now.q.x ||
            wanted.q.y != now.q.y || wanted.q.z != now.q.z || wanted.q.w != now.q.w)
            return setCMassLocalPose(wanted);
        applyMassProps();
        return true;
    }

    void Actor::setAxesLocked(bool linearX, bool linearY, bool linearZ, bool angularX, bool angularY, bool angularZ)
    {
        // Bit 0 is x, bit 1 is y and bit 2 is z, as applyMassProps tests them: locking x and z
        // gives 5. Each call replaces all six locks.
        m_LinearLock = uint8_t((linearX ? 1 : 0) | (linearY ? 2 : 0) | (linearZ ? 4 : 0));
        m_AngularLock = uint8_t((angularX ? 1 : 0) | (angularY ? 2 : 0) | (angularZ ? 4 : 0));
        applyMassProps();
    }

    void Actor::setSolverIterationCounts(uint32_t position, uint32_t velocity)
    {
        m_PositionIterations = position;
        m_VelocityIterations = velocity;
    }

    void Actor::getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
    {
        position = m_PositionIterations;
        velocity = m_VelocityIterations;
    }

    void Actor::setRigidBodyFlag(RigidBodyFlag flag, bool value)
    {
        const uint8_t bit = static_cast<uint8_t>(flag);
        // The complement is an int, so the result is cut back to eight bits. Clearing bit 2 from
        // flags 3 leaves 1.
        m_RigidBodyFlags = uint8_t(value ? (m_RigidBodyFlags | bit) : (m_RigidBodyFlags & ~bit));
        applyContinuousDetection();
    }

    bool Actor::setSleepThreshold(float threshold)
    {
        if (!std::isfinite(threshold) || threshold < 0)
            return false;
        m_SleepThreshold = threshold;
        applySleepThreshold();
        return true;
    }

    void Actor::applySleepThreshold()
    {
        if (!m_Backend->body || m_SleepThreshold < 0)
            return;
        // The threshold is kinetic energy per unit of mass, v²/2, while Bullet wants a speed: 0.02
        // gives 0.2. The same number serves as the angular limit. A negative threshold, which the
        // setter refuses, leaves Bullet's own limits in place.
        const float speed = std::sqrt(2.0f * m_SleepThreshold);
        m_Backend->body->setSleepingThresholds(speed, speed);
    }

    bool Actor::setLinearDamping(float damping)
    {
        if (!std::isfinite(damping) || damping < 0)
            return false;
        // Bullet sets both dampings in one call, so the stored angular value goes along unchanged.
        // Rebuild passes the stored pair to a new body.
        m_LinearDamping = damping;
        if (m_Backend->body)
            m_Backend->body->setDamping(m_LinearDamping, m_AngularDamping);
        return true;
    }

    bool Actor::setAngularDamping(float damping)
    {
        if (!std::isfinite(damping) || damping < 0)
            return false;
        m_AngularDamping = damping;
        if (m_Backend->body)
            m_Backend->body->setDamping(m_LinearDamping, m_AngularDamping);
        return true;
    }

    void Actor::setGravityEnabled(bool enabled)
    {
        m_Gravity = enabled;
        if (btRigidBody* body = m_Backend->body.get())
        {
            if (enabled)
            {
                // Changing the flag does not change the gravity the body already has, so that is
                // set here as well. Without a scene a default of 9.81 downwards is used.
                body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
                body->setGravity(m_Scene ? ToBt(m_Scene->gravity()) : btVector3(0, -9.81f, 0));
            }
            else
            {
                body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                body->setGravity(btVector3(0, 0, 0));
            }
            // A sleeping body would otherwise stay where it is and not start to fall.
            body->activate(true);
        }
    }

    bool Actor::addForce(const Vec3& force, ForceMode mode)
    {
        btRigidBody* body = m_Backend->body.get();
        if (!IsFinite(force))
            return false;
        // An actor without a body takes no force, yet this counts as success; only a force that is
        // not finite is refused.
        if (!body)
            return true;
        const btVector3 f = ForceOf(force, mode, m_Mass);
        if (IsImpulse(mode))
            body->applyCentralImpulse(f);
        else
            body->applyCentralForce(f);
        body->activate(true);
        return true;
    }

    bool Actor::addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode)
    {
        btRigidBody* body = m_Backend->body.get();
        if (!IsFinite(force) || !IsFinite(position))
            return false;
        if (!body)
            return true;
        const btVector3 f = ForceOf(force, mode, m_Mass);
        // Bullet wants the point relative to the centre of mass, in world axes. At the centre
        // itself the offset is zero and no turning results.
        const btVector3 relative = ToBt(position) - body->getCenterOfMassPosition();
        if (IsImpulse(mode))
            body->applyImpulse(f, relative);
        else
            body->applyForce(f, relative);
        body->activate(true);
        return true;
    }

    bool Actor::addTorque(const Vec3& torque, ForceMode mode)
    {
        btRigidBody* body = m_Backend->body.get();
        if (!IsFinite(torque))
            return false;
        if (!body)
            return true;
        btVector3 t = ToBt(torque);
        if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange)
        {
            // Through the tensor itself, not the inverse of its inverse: a locked axis has no
            // inverse inertia, and the inverse of that matrix does not exist.
            const btMatrix3x3& basis = body->getWorldTransform().getBasis();
            // Torque is the world tensor times the angular acceleration, R I Rᵀ t. The local
            // inertia is already in Bullet's mass unit, so no factor is applied here: 2 about x
            // with an acceleration of 3 gives 6. A locked axis has inertia 0 and gets no torque.
            t = basis.scaled(body->getLocalInertia()) * basis.transpose() * t;
        }
        else
            t *= kBulletMassPerKilogram;
        if (IsImpulse(mode))
            body->applyTorqueImpulse(t);
        else
            body->applyTorque(t);
        body->activate(true);
        return true;
    }

    // Static and kinematic actors have no body and so never count as sleeping.
    bool Actor::isSleeping() const
    {
        return m_Backend->body && m_Backend->body->getActivationState() == ISLAND_SLEEPING;
    }

    void Actor::wakeUp()
    {
        if (m_Backend->body)
            m_Backend->body->activate(true);
    }

    void Actor::putToSleep()
    {
        if (btRigidBody* body = m_Backend->body.get())
        {
            // The speeds are cleared first, or the body would carry on with them when it is next
            // woken.
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->setActivationState(ISLAND_SLEEPING);
        }
    }
} // namespace p3
