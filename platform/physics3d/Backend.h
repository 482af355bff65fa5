#pragma once
// The layer's Bullet side, for the layer's own .cpp files only.
#include "platform/physics3d/Joint.h"
#include "platform/physics3d/Scene.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace p3
{
    // The world's bodies live side by side in blocks of this layer's own, not wherever the
    // heap puts them among the engine's objects: each step sorts the contact manifolds by the
    // islands of their bodies, and bodies spread through the heap make that sort miss the
    // caches (a plain world with bodies scattered the same way steps about twice as slowly).
    // A freed slot is the next one taken, so a rebuilt actor keeps its place. Main thread, as
    // the actors.
    struct PooledBodyDelete
    {
        void operator()(btRigidBody* body) const;
    };
    using BodyPtr = std::unique_ptr<btRigidBody, PooledBodyDelete>;
    BodyPtr MakePooledBody(const btRigidBody::btRigidBodyConstructionInfo& info);

    // Bullet is given masses in tonnes, not in the kit's kilograms (and forces, impulses and
    // inertia in the same unit): its solver takes a body whose inverse mass vector is shorter
    // than its float epsilon for one that does not move, and makes no contact response at
    // all between two such bodies or such a body and static ground. In kilograms that is
    // every body above about 1.4e7 (8.4e6 with two linear axes locked), well inside the
    // kit's legal masses of 1e-7 to 1e9, so heavy bodies fell through the ground and
    // through each other. In tonnes the heaviest legal body is 1e6 for Bullet, and the
    // lightest (1e-10) is still far from what a float cannot hold. Motion does not depend
    // on the unit: every mass, force and impulse the solver sees is scaled alike.
    constexpr float kBulletMassPerKilogram = 1e-3f;

    inline btVector3 ToBt(const Vec3& v)
    {
        return btVector3(v.x, v.y, v.z);
    }
    inline btQuaternion ToBt(const Quat& q)
    {
        return btQuaternion(q.x, q.y, q.z, q.w);
    }
    inline btTransform ToBt(const Pose& p)
    {
        return btTransform(ToBt(p.q), ToBt(p.p));
    }
    inline Vec3 FromBt(const btVector3& v)
    {
        return Vec3{v.x(), v.y(), v.z()};
    }
    inline Quat FromBt(const btQuaternion& q)
    {
        return Quat{q.x(), q.y(), q.z(), q.w()};
    }
    inline Pose FromBt(const btTransform& t)
    {
        return Pose{FromBt(t.getOrigin()), FromBt(t.getRotation())};
    }

    struct MeshBackend
    {
        std::unique_ptr<btTriangleIndexVertexArray> triangles;
        std::unique_ptr<btBvhTriangleMeshShape> bvh;
    };

    // What each of the world's collision objects carries as its user pointer: the actor and
    // either its one shape or, for a compound, the shapes by child index.
    struct ObjectTag
    {
        Actor* actor = nullptr;
        Shape* shape = nullptr;
        std::vector<Shape*> children;

        // The shape behind a child or triangle index the kit reports for this object.
        Shape* resolve(int index) const
        {
            if (shape)
                return shape;
            return index >= 0 && static_cast<size_t>(index) < children.size() ? children[index] : nullptr;
        }
        // A triangle index the kit reports, -1 for a compound's child index.
        int32_t faceIndex(int index) const;
    };

    struct ActorBackend
    {
        Pose pose;    // static and kinematic actors; dynamic ones read their body
        BodyPtr body; // dynamic actors
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btEmptyShape> empty;
        std::vector<std::unique_ptr<btCollisionShape>> ownedShapes;
        // One object per shape not in the body: every shape of a static or kinematic actor,
        // the triggers of a dynamic one (following its pose).
        std::vector<BodyPtr> followers;
        std::vector<std::unique_ptr<ObjectTag>> tags;
        btVector3 linearVelocity{0, 0, 0};
        btVector3 angularVelocity{0, 0, 0};
        // The centre-of-mass frame the body was built with: the kit moves a body by its
        // centre of mass, so the body's transform is the actor's pose times this.
        btTransform massFrame = btTransform::getIdentity();

        // The actor's pose from a dynamic body's transform.
        btTransform actorPose() const { return body->getWorldTransform() * massFrame.inverse(); }
    };

    struct PairKey
    {
        Shape* a;
        Shape* b;
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct PairKeyHash
    {
        size_t operator()(const PairKey& k) const
        {
            return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
        }
    };
    struct TrackedPair
    {
        PairKey key;
        bool trigger = false;
        // What the event callback answered for this pair in its seen step.
        bool wanted = true;
        uint32_t seenStep = 0;
        uint32_t firstStep = 0;
    };

    struct JointBackend
    {
        // Body B for a joint to the world or to a static or kinematic actor: a fixed body of
        // the joint's own, never in a world (the kit's shared one would collect the
        // constraints of every scene on every thread). It outlives the constraint.
        std::unique_ptr<btRigidBody> anchor;
        // Made at a step's start while the joint holds, gone whenever one of its bodies leaves
        // the world (the body may be built anew).
        std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
        btJointFeedback feedback;
        btRigidBody* bodies[2] = {nullptr, nullptr};
        bool swapped = false; // body A is the second actor's
    };

    struct SceneBackend
    {
        Scene* owner = nullptr;
        std::unique_ptr<btDefaultCollisionConfiguration> configuration;
        std::unique_ptr<btCollisionDispatcher> dispatcher;
        std::unique_ptr<btBroadphaseInterface> broadphase;
        std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
        std::unique_ptr<btDiscreteDynamicsWorld> world;
        std::unique_ptr<btOverlapFilterCallback> filterCallback;
        FilterShader filter;
        bool kinematicKinematicPairs = false;
        bool kinematicStaticPairs = false;
        FrictionType frictionType = FrictionType::Patch;
        CpuDispatcher* cpu = nullptr;
        InlineDispatcher inlineCpu;
        uint32_t solverIterations = 10; // when no dynamic actor asks for a count
        std::vector<Actor*> actors;
        bool boundsDirty = true;

        std::mutex stepMutex;
        std::condition_variable stepDone;
        bool stepFinished = true;

        std::vector<TrackedPair> pairs;
        std::unordered_map<PairKey, size_t, PairKeyHash> pairIndex;
        uint32_t step = 0;
        // The report buffers, kept between steps so that a steady scene allocates nothing:
        // each pair's points of this step, and the contact reports handed to the callback.
        std::vector<std::vector<ContactPoint>> pairPoints;
        std::vector<ContactPair> contactReports;

        // The joints whose actors were last put in this scene.
        std::vector<Joint*> joints;

        void addObjects(Actor& actor);
        void removeObjects(Actor& actor);
        void forgetShape(const Shape* shape);
        void updateBounds() const;

        void listJoint(Joint& joint);
        void unlistJoint(Joint& joint);
        void dropConstraint(Joint& joint);
        void dropConstraintsOf(const Actor& actor);
        // Before a step: every joint that holds has its constraint on its current bodies.
        void syncJoints();
        // After a step: the joints' forces, and those that broke.
        void checkJoints(std::vector<Joint*>& broken);
    };

    int CombineIndex(CombineMode a, CombineMode b);
    float Combine(CombineMode mode, float a, float b);
} // namespace p3
