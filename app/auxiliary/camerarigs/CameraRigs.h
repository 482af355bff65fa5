#pragma once
// CameraRigs: behaviours that move a camera (or any object) after a target. A family of
// followers with a common base (FollowRigBase): a chase camera and an orbit camera on a rig
// with a pivot (PivotRigBase), an aim-at-target rotator with a hand-held sway variant, and a
// field-of-view framer. Angles are degrees, times seconds.
//
// Contract:
// - Threads: main thread only, inside the engine's per-frame callbacks.
// - Scene objects are the rigs' own RigNode values (a world pose; the rigs sit at the top of
//   the hierarchy, so local and world rotation are one) and RigTarget pointers the caller owns
//   and keeps alive while a rig tracks them.
// - A step that has nothing to act on is skipped: no target (every rig), or a target without a
//   rigid body while ChaseCam steers by velocity. The camera stays where it was.
// - Followers act only in the callback their updatePhase names; Follow always receives the
//   engine's frame time (the fixed step inside the fixed-step callback).

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace auxiliary
{
    enum class FollowPhase : int32_t
    {
        FixedStep = 0,
        AfterUpdate = 1,
        ByCaller = 2,
    };

    // A transform as the rigs see it.
    struct RigNode
    {
        Vector3f position;
        Quaternionf rotation = Quaternionf::identity();

        Vector3f Forward() const { return rotation * Vector3f(0.0f, 0.0f, 1.0f); }
        Vector3f Up() const { return rotation * Vector3f(0.0f, 1.0f, 0.0f); }
        // p in this node's space (unit scale).
        Vector3f InverseTransformPoint(const Vector3f& p) const { return Inverse(rotation) * (p - position); }
    };

    enum class RendererKind : int32_t
    {
        Mesh = 0,
        SkinnedMesh = 1,
        Trail = 2,
        ParticleSystem = 3,
        Other = 4,
    };

    // One renderer of a target or its children, with its world bounds.
    struct RigRenderer
    {
        RendererKind kind = RendererKind::Mesh;
        Vector3f boundsCenter;
        Vector3f boundsExtents;
    };

    struct RigTarget
    {
        RigNode node;
        bool active = true;
        bool hasRigidBody = false;
        Vector3f velocity;
        std::vector<RigRenderer> renderers;
    };

    // The camera a FramingZoom drives.
    struct RigLens
    {
        float fieldOfView = 60.0f;
    };

    // What the rigs ask of the engine. The behaviours give the engine's own calls; tests give
    // a scripted clock.
    class CameraRigHost
    {
      public:
        virtual ~CameraRigHost() = default;
        virtual float DeltaTime() = 0;
        virtual float TimeScale() = 0;
        // Seconds since the run started.
        virtual float Time() = 0;
        virtual bool IsPlaying() = 0;
        // The object tagged kPlayerTag, or null.
        virtual RigTarget* FindPlayerTagged() = 0;
        // The named axis of the virtual input registry.
        virtual float AxisValue(const std::string& name) = 0;
        virtual bool MouseButtonReleased(int32_t button) = 0;
        virtual void SetCursor(bool locked, bool visible) = 0;
        // About 0..1.
        virtual float PerlinNoise(float x, float y) = 0;
    };

    // The engine's scalar and vector smoothing, as the scripts call them.
    namespace rigmath
    {
        float Clamp01(float v);
        float LerpClamped(float a, float b, float t);
        float InverseLerp(float a, float b, float value);
        float DeltaAngle(float current, float target);
        float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
        Vector3f SmoothDamp(const Vector3f& current, const Vector3f& target, Vector3f& velocity, float smoothTime,
                            float deltaTime);
        Vector3f LerpClamped(const Vector3f& a, const Vector3f& b, float t);
        // Degrees, applied z, then x, then y.
        Quaternionf Euler(float x, float y, float z);
        // Identity when forward is zero or parallel to up.
        Quaternionf LookRotation(const Vector3f& forward, const Vector3f& up);
    } // namespace rigmath

    class FollowRigBase
    {
      public:
        static const char* const kPlayerTag;

        FollowRigBase(CameraRigHost& host, RigNode& rig) : host(host), rig(rig) {}
        virtual ~FollowRigBase() = default;

        virtual void Start();
        void FixedStepCallback() { Step(FollowPhase::FixedStep); }
        void AfterUpdateCallback() { Step(FollowPhase::AfterUpdate); }
        void ManualStep() { Step(FollowPhase::ByCaller); }
        void FindPlayer();
        virtual void Retarget(RigTarget* target) { trackedObject = target; }
        RigTarget* Tracked() const { return trackedObject; }

        RigTarget* trackedObject = nullptr;
        bool seekPlayer = true;
        FollowPhase updatePhase = FollowPhase::FixedStep;
        // The target's rigid body at start (its velocity lives on the target).
        RigTarget* trackedBody = nullptr;

      protected:
        virtual void Follow(float dt) = 0;
        void Step(FollowPhase phase);

        CameraRigHost& host;
        RigNode& rig;
    };

    class PivotRigBase : public FollowRigBase
    {
      public:
        // swivel's pose is local to the rig.
        PivotRigBase(CameraRigHost& host, RigNode& rig, RigNode& swivel) : FollowRigBase(host, rig), swivel(swivel)
        {
            seekPlayer = true;
        }

        RigNode& swivel;
    };

    class ChaseCam : public PivotRigBase
    {
      public:
        using PivotRigBase::PivotRigBase;

        float positionRate = 3.0f;
        float rotationRate = 1.0f;
        float bankRate = 0.2f;
        bool steerByVelocity = false;
        bool keepPitch = true;
        float spinCutoff = 90.0f;
        float minSteerSpeed = 4.0f;
        float steerSmoothTime = 0.2f;
        float prevHeading = 0.0f;
        float turnWeight = 0.0f;
        float turnWeightVelocity = 0.0f;
        Vector3f bankUp = Vector3f(0.0f, 1.0f, 0.0f);

      protected:
        void Follow(float dt) override;
    };

    class OrbitLookCam : public PivotRigBase
    {
      public:
        static const char* const kLookHorizontalAxis;
        static const char* const kLookVerticalAxis;

        using PivotRigBase::PivotRigBase;

        void Awake();
        void Update();
        void OnDisable();

        float positionRate = 1.0f;
        float rotationRate = 1.5f;
        float rotationSmoothing = 0.0f;
        float pitchCeiling = 75.0f;
        float pitchFloor = 45.0f;
        bool hideCursor = false;
        bool pitchSpringBack = false;
        float yawAngle = 0.0f;
        float pitchAngle = 0.0f;
        // Degrees.
        Vector3f swivelStartEulers;
        Quaternionf swivelGoal = Quaternionf::identity();
        Quaternionf rigGoal = Quaternionf::identity();

      protected:
        void Follow(float dt) override;

      private:
        void Rotate();
    };

    class AimAtTarget : public FollowRigBase
    {
      public:
        using FollowRigBase::FollowRigBase;

        void Start() override;

        // The x and y ranges, degrees.
        Vector2f aimLimits;
        float aimSmoothTime = 1.0f;
        Vector3f aimAngles;
        Quaternionf restRotation = Quaternionf::identity();
        Vector3f aimVelocity;

      protected:
        void Follow(float dt) override;
    };

    class SwayCam : public AimAtTarget
    {
      public:
        using AimAtTarget::AimAtTarget;

        float wobbleRate = 0.5f;
        float idleWobble = 0.5f;
        float motionWobble = 0.5f;
        float motionWobbleBias = 0.0f;

      protected:
        void Follow(float dt) override;
    };

    class FramingZoom : public FollowRigBase
    {
      public:
        // lens may be null (no camera among the rig's children): the zoom then does nothing.
        FramingZoom(CameraRigHost& host, RigNode& rig, RigLens* lens) : FollowRigBase(host, rig), lens(lens) {}

        void Start() override;
        void Retarget(RigTarget* target) override;
        // The largest half-extent of the united world bounds of the object's renderers, trail
        // and particle renderers left out; 0 when none is left.
        static float LargestHalfExtent(const RigTarget* target);

        float zoomSmoothTime = 1.0f;
        float framingFactor = 2.0f;
        float subjectRadius = 0.0f;
        float zoomVelocity = 0.0f;
        RigLens* lens = nullptr;

      protected:
        void Follow(float dt) override;
    };

    // A collider as the wall guard sees it.
    struct RigCollider
    {
        bool isTrigger = false;
        bool hasRigidBody = false;
        // The tag of the rigid body's game object.
        std::string bodyTag;
    };

    struct RigHit
    {
        float distance = 0.0f;
        Vector3f point;
        RigCollider collider;
    };

    struct RigRay
    {
        Vector3f origin;
        Vector3f direction;
    };

    // The physics queries the wall guard makes, on all layers for the overlap and the default
    // ray-cast layers for the casts.
    class ClipGuardPhysics
    {
      public:
        virtual ~ClipGuardPhysics() = default;
        virtual float DeltaTime() = 0;
        virtual std::vector<RigCollider> OverlapSphere(const Vector3f& centre, float radius) = 0;
        virtual std::vector<RigHit> RaycastAll(const RigRay& ray, float maxDistance) = 0;
        virtual std::vector<RigHit> SphereCastAll(const RigRay& ray, float radius, float maxDistance) = 0;
        virtual void DrawRedRay(const Vector3f& origin, const Vector3f& direction) = 0;
    };

    // Orders hits by distance; an undefined distance orders first.
    class HitDistanceOrder
    {
      public:
        int32_t Compare(const RigHit& a, const RigHit& b) const;
    };

    // Pulls a camera in front of whatever lies between it and its pivot.
    class ClipGuard
    {
      public:
        // camera's position is local to pivot; pivot's pose is in the world.
        ClipGuard(ClipGuardPhysics& physics, RigNode& pivot, RigNode& camera)
            : physics(physics), guardPivot(pivot), guardedCamera(camera)
        {
        }

        void Start();
        void LateUpdate();

        float pullInTime = 0.05f;
        float easeOutTime = 0.4f;
        float probeRadius = 0.1f;
        float minDistance = 0.5f;
        // Readable and writable by other scripts.
        bool obstructed = false;
        std::string ignoreTag = FollowRigBase::kPlayerTag;
        float restDistance = 0.0f;
        float distanceVelocity = 0.0f;
        float distance = 0.0f;
        RigRay probeRay;
        std::vector<RigHit> probeHits;
        HitDistanceOrder hitSorter;

      private:
        bool Ignored(const RigCollider& c) const { return c.hasRigidBody && c.bodyTag == ignoreTag; }

        ClipGuardPhysics& physics;
        RigNode& guardPivot;
        RigNode& guardedCamera;
    };
} // namespace auxiliary
