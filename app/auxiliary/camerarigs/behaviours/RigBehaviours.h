#pragma once
// The camera rigs as scene behaviours over their logic (CameraRigs.h): the chase and orbit
// cameras on a rig with a pivot, the aim-at-target rotator and its hand-held sway, and the
// field-of-view framer. Each step reads the rig's transform and its target's (position,
// rotation, active state, rigid body and renderers' bounds) into the logic, steps it and
// writes the rig's pose (and the pivot's or the lens's) back. The rigs sit at the top of the
// hierarchy: their local and world rotations are one.
//
// Each behaviour keeps its logic in a table keyed by the behaviour from its wake-up to its
// destruction (managed objects run no destructors); the serialized settings are copied into
// the logic at wake-up and the state the logic keeps is copied back after every step.
//
// RigPoseLog, for the end-to-end test, logs "[CameraRigs] <object> frame <n> position=(x, y, z)
// rotation=(x, y, z, w)" at the frames it lists.
// Thread: main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"

namespace RigBehaviours
{
    using xk::Ref;

    class FollowRigBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FollowRigBase, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> trackedObject;
        bool seekPlayer = true;
        int32_t updatePhase = 0;
        Ref<KolviEngine::Component> trackedBody;

        void Awake();
        void Start();
        void FixedUpdate();
        void LateUpdate();
        void ManualStep();
        void FindPlayer();
        virtual void Retarget(Ref<KolviEngine::Transform> target);
        Ref<KolviEngine::Transform> Tracked() { return trackedObject; }
        void OnDestroy();

      protected:
        // Copies between the behaviour's fields and its logic.
        virtual void SettingsToLogic() {}
        virtual void StateFromLogic() {}
        void Step(int32_t phase);
    };

    class PivotRigBase : public FollowRigBase
    {
        XK_CLASS(PivotRigBase, FollowRigBase)
      public:
        Ref<KolviEngine::Transform> swivel;
    };

    class ChaseCam : public PivotRigBase
    {
        XK_CLASS(ChaseCam, PivotRigBase)
      public:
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
        KolviEngine::Vector3 bankUp{0.0f, 1.0f, 0.0f};

      protected:
        void SettingsToLogic() override;
        void StateFromLogic() override;
    };

    class OrbitLookCam : public PivotRigBase
    {
        XK_CLASS(OrbitLookCam, PivotRigBase)
      public:
        float positionRate = 1.0f;
        float rotationRate = 1.5f;
        float rotationSmoothing = 0.0f;
        float pitchCeiling = 75.0f;
        float pitchFloor = 45.0f;
        bool hideCursor = false;
        bool pitchSpringBack = false;
        float yawAngle = 0.0f;
        float pitchAngle = 0.0f;
        KolviEngine::Vector3 swivelStartEulers;
        KolviEngine::Quaternion swivelGoal;
        KolviEngine::Quaternion rigGoal;

        void Update();
        void OnDisable();

      protected:
        void SettingsToLogic() override;
        void StateFromLogic() override;
    };

    class AimAtTarget : public FollowRigBase
    {
        XK_CLASS(AimAtTarget, FollowRigBase)
      public:
        KolviEngine::Vector2 aimLimits;
        float aimSmoothTime = 1.0f;
        KolviEngine::Vector3 aimAngles;
        KolviEngine::Quaternion restRotation;
        KolviEngine::Vector3 aimVelocity;

      protected:
        void SettingsToLogic() override;
        void StateFromLogic() override;
    };

    class SwayCam : public AimAtTarget
    {
        XK_CLASS(SwayCam, AimAtTarget)
      public:
        // Past the base's padding: the runtime lays a class's fields after its base's whole size.
        alignas(8) float wobbleRate = 0.5f;
        float idleWobble = 0.5f;
        float motionWobble = 0.5f;
        float motionWobbleBias = 0.0f;

      protected:
        void SettingsToLogic() override;
    };

    class FramingZoom : public FollowRigBase
    {
        XK_CLASS(FramingZoom, FollowRigBase)
      public:
        float zoomSmoothTime = 1.0f;
        float framingFactor = 2.0f;
        float subjectRadius = 0.0f;
        float zoomVelocity = 0.0f;
        Ref<KolviEngine::Camera> lens;

        void Retarget(Ref<KolviEngine::Transform> target) override;
        static float LargestHalfExtent(Ref<KolviEngine::Transform> target);

      protected:
        void SettingsToLogic() override;
        void StateFromLogic() override;
    };

    // Pulls the first camera among its children in front of whatever lies between that camera
    // and its parent, the pivot, after every update; eases it back out to where it started once
    // the way is clear. A collider on a rigid body tagged ignoreTag (the player) never counts.
    class ClipGuard : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ClipGuard, KolviEngine::MonoBehaviour)
      public:
        float pullInTime = 0.05f;
        float easeOutTime = 0.4f;
        float probeRadius = 0.1f;
        float minDistance = 0.5f;
        // Whether the last step found the way blocked; other scripts may read and write it.
        bool obstructed = false;
        Ref<System::String> ignoreTag;
        Ref<KolviEngine::Transform> guardedCamera;
        Ref<KolviEngine::Transform> guardPivot;
        void ctor();
        void Start();
        void LateUpdate();
        void OnDestroy();
    };

    // For the end-to-end test: moves its object along a circle about the origin in the x-z
    // plane (radius, degrees a second), facing along it.
    class RigPathMover : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RigPathMover, KolviEngine::MonoBehaviour)
      public:
        float radius = 3.0f;
        float degreesPerSecond = 45.0f;
        float travelled = 0.0f;
        void Update();
    };

    class RigPoseLog : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RigPoseLog, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<Ref<KolviEngine::Transform>>> watched;
        Ref<xk::Array<int32_t>> frames;
        int32_t framesSeen = 0;
        void LateUpdate();
    };
} // namespace RigBehaviours
