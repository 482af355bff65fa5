#pragma once
// platform/physics3d: the 3D physics kit's roles over Bullet.
//
// Implemented:
//   [x] Scene: one discrete dynamics world; simulate hands one task (one fixed step) to the
//       caller's CPU dispatcher and runs the completion task after it; fetchResults waits
//       and delivers the step's reports; gravity; actor counts; pair filter; event callback;
//       kinematic-kinematic and kinematic-static pairs on request
//   [x] Actors (static mass 0, dynamic, kinematic) and shapes (box, sphere, convex hull,
//       triangle mesh on static and kinematic actors), materials with combine modes
//   [x] Fixed joints with break force and torque (Joint.h), reported when they break
//   [x] Cooking in the project's own format (Mesh.h), its reader checking every byte
//   [x] Queries: ray (closest, all), sphere sweep (closest, all), sphere and box overlaps,
//       all filtered by layer mask and trigger choice, their arguments checked here
//   [x] Contact reports from the manifolds after each step (touch found, persists, lost,
//       with points), trigger reports (found, lost), trigger against trigger too;
//       a pair touches within the larger contact offset of its shapes
//   [x] Body tuning: centre-of-mass frame (the body sits at its centre of mass, its shapes
//       around it), inertia tensor (set, or from the shapes), locked axes, continuous
//       detection (a swept sphere inside the body), solver counts per actor, a maximum
//       angular velocity per actor (applied by the world after its solve)
//   [ ] Multithreaded steps (the packaged Bullet is built without thread safety), solver
//       counts per actor as such (the world solves with the largest position count of its
//       dynamic actors; Bullet has no velocity count), the maximum depenetration velocity
//       (Bullet has none per body or world), friction per contact patch, speculative
//       contacts apart from the sweep (both continuous flags sweep), height fields,
//       joint kinds other than the fixed one, character controllers, a debugger connection,
//       contact offsets beyond Bullet's breaking threshold (about 2% of a shape's size; its
//       box-box test finds no points at all while boxes are apart), a rest offset
//
// The calls keep the kit's names where they do its work (getGlobalPose, setKinematicTarget,
// getShapes, getNbActors, setSimulationEventCallback, getSimulationFilterData, ...); the
// foundation, physics, cooking and debugger objects have no counterpart over Bullet.
//
// Threads: a scene is used from one thread; its step task runs wherever the dispatcher
// runs it. Nothing may touch the scene, its actors or shapes between simulate and
// fetchResults.
#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Common.h"
#include "platform/physics3d/Joint.h"
#include "platform/physics3d/Mesh.h"
#include "platform/physics3d/Shape.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace p3
{
    // A unit of work handed to the dispatcher, which must run it and then release it.
    class Task
    {
      public:
        virtual ~Task() = default;
        virtual void run() = 0;
        virtual void release() {}
    };

    class CpuDispatcher
    {
      public:
        virtual ~CpuDispatcher() = default;
        virtual void submitTask(Task& task) = 0;
        virtual uint32_t getWorkerCount() const = 0;
    };

    // Runs every task at once on the submitting thread.
    class InlineDispatcher final : public CpuDispatcher
    {
      public:
        void submitTask(Task& task) override;
        uint32_t getWorkerCount() const override { return 0; }
    };

    // What the filter answers for a pair of shapes whose bounds meet.
    enum class PairAction : uint8_t
    {
        Kill,    // never collide, never reported
        Collide, // touch and report
    };
    using FilterShader =
        std::function<PairAction(const FilterData& a, bool triggerA, const FilterData& b, bool triggerB)>;

    struct ContactPoint
    {
        Vec3 position;
        Vec3 normal; // from the pair's second shape towards the first
        float separation = 0.0f;
        Vec3 impulse;
        int32_t faceIndex0 = -1; // triangle of a mesh shape, else -1
        int32_t faceIndex1 = -1;
    };

    enum class TouchEvent : uint8_t
    {
        Found,
        Persists,
        Lost,
    };

    struct ContactPair
    {
        Shape* shapes[2] = {nullptr, nullptr};
        TouchEvent event = TouchEvent::Found;
        std::vector<ContactPoint> points; // empty for Lost
    };

    struct TriggerPair
    {
        Shape* trigger = nullptr;
        Shape* other = nullptr;
        TouchEvent event = TouchEvent::Found; // Found or Lost
    };

    // Called from fetchResults on the fetching thread, reports in a stable order (pairs as
    // first made). Shapes named are alive; a shape detached or destroyed since the step
    // ends its pairs silently.
    class SimulationEventCallback
    {
      public:
        virtual ~SimulationEventCallback() = default;
        virtual void onContact(const std::vector<ContactPair>& pairs) = 0;
        virtual void onTrigger(const std::vector<TriggerPair>& pairs) = 0;
        // The joints that broke in the step, each once (Joint::isBroken holds from then on).
        virtual void onConstraintBreak(const std::vector<Joint*>& joints) { (void)joints; }
        // Whether a touching pair of shapes (no trigger) is reported this step at all: asked
        // once per pair and step, so a pair nobody listens to costs no points and no report.
        virtual bool wantsContact(const Shape& a, const Shape& b)
        {
            (void)a;
            (void)b;
            return true;
        }
    };

    // Which shapes a query sees: those whose filter word0 meets the mask, triggers only
    // when asked for, never a disabled shape.
    struct QueryFilter
    {
        uint32_t layerMask = 0xFFFFFFFFu;
        bool hitTriggers = true;
        // Rays report triangle-mesh faces met from behind only when this is set; convex shapes are unaffected.
        bool hitBackfaces = false;
    };

    struct QueryHit
    {
        Shape* shape = nullptr;
        Vec3 point;
        Vec3 normal;
        float distance = 0.0f;
        int32_t faceIndex = -1; // triangle of a mesh shape, else -1
        // Where a ray meets a mesh shape's triangle, as weights of its second and third corners
        // (the point is (1 - u - v) a + u b + v c); 0 for other shapes and for sweeps.
        float u = 0.0f;
        float v = 0.0f;
    };

    // A shape a query volume touches or starts in: how far in the volume reaches (0 when the
    // two only touch) and the way out, from the shape towards the volume.
    struct OverlapDepth
    {
        Shape* shape = nullptr;
        float depth = 0.0f;
        Vec3 normal;
    };

    // How friction acts at a contact. Bullet has no friction per contact patch: a patch gets
    // its points' one direction each, as with OneDirectional.
    enum class FrictionType : int32_t
    {
        Patch = 0,
        OneDirectional = 1,
        TwoDirectional = 2,
    };

    struct SceneDesc
    {
        Vec3 gravity{0.0f, -9.81f, 0.0f};
        uint32_t solverIterations = 10;
        CpuDispatcher* dispatcher = nullptr; // none: InlineDispatcher
        FilterShader filter;                 // none: every pair collides
        // Pairs of two actors that forces do not move, which meet only when asked for: two
        // kinematic ones, and a kinematic one with a static one (a trigger on either side
        // meets a static actor anyway). Two static actors never meet.
        bool kinematicKinematicPairs = false;
        bool kinematicStaticPairs = false;
        // Below this speed along the normal (m/s) a contact does not bounce.
        float bounceThreshold = 2.0f;
        FrictionType frictionType = FrictionType::Patch;
    };

    struct SceneBackend;
    // Frees a backend where the layer is built (see ActorBackendDelete).
    struct SceneBackendDelete
    {
        void operator()(SceneBackend* backend) const;
    };

    class Scene
    {
      public:
        explicit Scene(const SceneDesc& desc) { init(desc); }
        ~Scene() { release(); }
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        void addActor(Actor& actor);
        void removeActor(Actor& actor);
        uint32_t getNbActors(ActorKind kind) const;

        Vec3 gravity() const;
        bool setGravity(const Vec3& gravity);
        void setSimulationEventCallback(SimulationEventCallback* callback) { m_Callback = callback; }
        void setFilterShader(FilterShader filter);
        // As SceneDesc's fields; the pairs of every actor are filtered again.
        void setStillPairs(bool kinematicKinematic, bool kinematicStatic);
        float getBounceThresholdVelocity() const;
        // False (unchanged) unless finite and not negative.
        bool setBounceThresholdVelocity(float velocity);
        FrictionType getFrictionType() const;
        void setFrictionType(FrictionType type);
        // Pairs of the actor are filtered again at the next step (after a filter change).
        void resetFiltering(Actor& actor);

        // One step of `dt` seconds (finite and above 0, else false and nothing runs) on the
        // dispatcher; `completion` runs after it, on the thread that ran the step.
        bool simulate(float dt, Task* completion = nullptr);
        // Waits for the step, then calls the event callback. False when no step was begun.
        bool fetchResults();
        bool isSimulating() const { return m_Simulating; }

        // The queries check their arguments: a non-finite origin or direction, a zero
        // direction, a negative distance or radius find nothing; an infinite distance is
        // clipped to the world's bounds. The direction need not be normalised.
        bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, const QueryFilter& filter,
                     QueryHit& hit) const;
        // One hit per shape (its nearest), nearest first.
        void raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, const QueryFilter& filter,
                        std::vector<QueryHit>& hits) const;
        bool sweepSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                         const QueryFilter& filter, QueryHit& hit) const;
        void sweepSphereAll(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                            const QueryFilter& filter, std::vector<QueryHit>& hits) const;
        // Shapes overlapping the volume, each once.
        void overlapSphere(const Vec3& center, float radius, const QueryFilter& filter,
                           std::vector<Shape*>& shapes) const;
        // The same shapes, each with its deepest point.
        void overlapSphereDepths(const Vec3& center, float radius, const QueryFilter& filter,
                                 std::vector<OverlapDepth>& depths) const;
        void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, const QueryFilter& filter,
                        std::vector<Shape*>& shapes) const;

        SceneBackend& backend() const { return *m_Backend; }

      private:
        friend class Actor;
        friend struct ModuleFunctions;
        class StepTask;
        // The constructor's and the destructor's work (the world; the step, the actors and
        // the joints let go).
        void init(const SceneDesc& desc);
        void release();
        void deliverReports();

        std::unique_ptr<SceneBackend, SceneBackendDelete> m_Backend;
        SimulationEventCallback* m_Callback = nullptr;
        bool m_Simulating = false;
    };
} // namespace p3
