#pragma once
// KolviEngine.InputSystem.XR.TrackedPoseDriver ("XR/Tracked Pose Driver (New Input System)"):
// moves its object's local transform with a tracked device's pose. It keeps the latest values
// of a position action (3-D vector) and a rotation action (quaternion) and writes them after
// each regular input update, each before-render update, or both. Until an action performs, the
// object is held at the local origin without rotation (for the parts the tracking type applies).
//
// The actions are the caller's (native InputAction objects it keeps alive while set); the
// driver enables the ones it binds and disables them when it lets go. A stereo camera on the
// object has the engine's own XR camera tracking switched off while the driver lives. Main
// thread.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine::InputSystem
{
    class InputAction;
    struct CallbackContext;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::XR
{
    class TrackedPoseDriver : public MonoBehaviour
    {
        XK_CLASS(TrackedPoseDriver, MonoBehaviour)
      public:
        enum class TrackingType : int32_t
        {
            RotationAndPosition = 0,
            RotationOnly = 1,
            PositionOnly = 2,
        };
        enum class UpdateType : int32_t
        {
            UpdateAndBeforeRender = 0,
            Update = 1,
            BeforeRender = 2,
        };

        TrackingType m_TrackingType;
        UpdateType m_UpdateType;
        KolviEngine::Vector3 m_CurrentPosition;
        KolviEngine::Quaternion m_CurrentRotation;
        bool m_RotationBound;
        bool m_PositionBound;

        void ctor();
        TrackingType get_trackingType() { return m_TrackingType; }
        void set_trackingType(TrackingType value) { m_TrackingType = value; }
        UpdateType get_updateType() { return m_UpdateType; }
        void set_updateType(UpdateType value) { m_UpdateType = value; }
        InputAction* positionAction();
        InputAction* rotationAction();
        // Releases the old action and binds both again.
        void SetPositionAction(InputAction* action);
        void SetRotationAction(InputAction* action);

        virtual void PerformUpdate();
        virtual void SetLocalTransform(KolviEngine::Vector3 position, KolviEngine::Quaternion rotation);

        // A stereo camera on the object stops following the headset by itself while the driver
        // lives (its automatic XR tracking is off from awake to destroy).
        void Awake();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void Finalize() override;

        // What the component keeps outside the managed heap (its .cpp's), until destroy.
        struct Native;
        Native& native();

      private:
        // The object has a camera and it renders in stereo.
        bool HasStereoCamera();
        // Position first, then rotation.
        void BindActions();
        // Each listens to its action's performed values and enables it; nothing when bound
        // already or when there is no action.
        void BindPosition();
        void BindRotation();
        void UnbindPosition();
        void UnbindRotation();
        void OnPositionUpdate(const CallbackContext& context);
        void OnRotationUpdate(const CallbackContext& context);
        // After each input update: a before-render update's pose for the before-render update
        // types, any other's for the regular ones.
        void UpdateCallback();
        void OnUpdate();
        void OnBeforeRender();
    };
} // namespace KolviEngine::InputSystem::XR

XK_ENUM_DECL(KolviEngine::InputSystem::XR::TrackedPoseDriver::TrackingType)
XK_ENUM_DECL(KolviEngine::InputSystem::XR::TrackedPoseDriver::UpdateType)
