/*
 * Turns the performed values of two input actions into writes to the object's local transform. The
 * action callbacks only store the newest position and rotation; the listener on the input manager
 * then picks the regular or the before-render path, and PerformUpdate writes the stored pose if
 * the update type allows it. Pose and bound flags live in fields of the managed class, while
 * actions, callback ids and the manager sit in a Native record found by the object's address.
 * OnEnable attaches the listener and binds the actions, OnDisable undoes both, and OnDestroy drops
 * the record that OnDisable still needs.
 */
#include "input/XR/TrackedPoseDriver.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/XRDevice.h"
#include "KolviEngine/XRInput.h"
#include "input/Actions/InputActionSetup.h"
#include "input/Actions/InputActions.h"
#include "input/Devices/InputManager.h"
#include "input/Processors/InputProcessors.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/ObjectParts.h"
#include "ui/ClassTables.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <memory>
#include <string>

namespace kxr = KolviEngine::InputSystem::XR;

// clang-format off
XK_BEGIN_ENUM(kxr::TrackedPoseDriver::TrackingType, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.XR", "TrackedPoseDriver/TrackingType", xk::TA_Public)
    XK_ENUM_VALUE(RotationAndPosition) XK_ENUM_VALUE(RotationOnly) XK_ENUM_VALUE(PositionOnly)
XK_END_CLASS()
XK_BEGIN_ENUM(kxr::TrackedPoseDriver::UpdateType, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.XR", "TrackedPoseDriver/UpdateType", xk::TA_Public)
    XK_ENUM_VALUE(UpdateAndBeforeRender) XK_ENUM_VALUE(Update) XK_ENUM_VALUE(BeforeRender)
XK_END_CLASS()
XK_BEGIN_CLASS(kxr::TrackedPoseDriver, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.XR", "TrackedPoseDriver", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"XR/Tracked Pose Driver (New Input System)"_s))
    XK_FIELD(m_TrackingType, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_UpdateType, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CurrentPosition, xk::FA_Private)
    XK_FIELD(m_CurrentRotation, xk::FA_Private)
    XK_FIELD(m_RotationBound, xk::FA_Private)
    XK_FIELD(m_PositionBound, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_trackingType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_trackingType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_updateType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_updateType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(PerformUpdate, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetLocalTransform, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Awake, xk::MA_Family)
    XK_METHOD(OnEnable, xk::MA_Family)
    XK_METHOD(OnDisable, xk::MA_Family)
    XK_METHOD(OnDestroy, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem::XR
{
    // A callback id counts only while its bound flag is set, and afterUpdate only while manager is
    // not null; the stale numbers are left in place after release.
    struct TrackedPoseDriver::Native
    {
        InputAction* m_PositionAction = nullptr;
        InputAction* m_RotationAction = nullptr;
        int32_t positionCallback = 0;
        int32_t rotationCallback = 0;
        InputManager* manager = nullptr;
        int32_t afterUpdate = 0;
    };

    namespace
    {
        using TrackedPoseDriverParts = Utilities::ObjectParts<TrackedPoseDriver, TrackedPoseDriver::Native>;
        TrackedPoseDriverParts& DriverParts()
        {
            // One table serves every driver, built at the first call.
            static TrackedPoseDriverParts parts;
            return parts;
        }

        // Bound actions carry the object's name so that two drivers' actions, and the two
        // actions of one driver, tell apart in the action map and in debugging views.
        constexpr const char* kPositionSuffix = " tracked position";
        constexpr const char* kRotationSuffix = " tracked rotation";

        // An object named Head gives "Head tracked position" and "Head tracked rotation". A null
        // object gives an empty name, leaving just the suffix with its leading space.
        std::string ObjectName(const Ref<KolviEngine::GameObject>& object)
        {
            if (object.raw() == nullptr)
                return {};
            return xk::Utf8Of(object->get_name());
        }
    } // namespace

    void TrackedPoseDriver::ctor()
    {
        MonoBehaviour::ctor();
        // Four zeros are not a valid rotation, and an update may write the pose before the
        // rotation action has performed, so the field starts as the identity.
        m_CurrentRotation = KolviEngine::Quaternion(0, 0, 0, 1);
    }

    TrackedPoseDriver::Native& TrackedPoseDriver::native()
    {
        return DriverParts().Of(this);
    }

    InputAction* TrackedPoseDriver::positionAction()
    {
        return native().m_PositionAction;
    }

    InputAction* TrackedPoseDriver::rotationAction()
    {
        return native().m_RotationAction;
    }

    // The old action must be released while the record still points to it, since UnbindPosition
    // disables it and removes the callback through that pointer. Passing null just releases.
    // BindActions also tries the rotation, which its bound flag turns into a no-op when already
    // bound.
    void TrackedPoseDriver::SetPositionAction(InputAction * action)
    {
        UnbindPosition();
        native().m_PositionAction = action;
        BindActions();
    }

    void TrackedPoseDriver::SetRotationAction(InputAction * action)
    {
        UnbindRotation();
        native().m_RotationAction = action;
        BindActions();
    }

    void TrackedPoseDriver::BindActions()
    {
        // If renaming the position action throws, the rotation is not tried; if renaming the
        // rotation action throws, the position stays bound.
        BindPosition();
        BindRotation();
    }

    void TrackedPoseDriver::BindPosition()
    {
        Native& own = native();
        // The flag keeps a repeated call, such as one from SetRotationAction, from adding a second
        // callback to the same action.
        if (m_PositionBound || own.m_PositionAction == nullptr)
            return;
        // A clashing name throws here, before the callback is added, so the action stays unbound.
        InputActionSetup::Rename(*own.m_PositionAction, ObjectName(get_gameObject()) + kPositionSuffix);
        // The lambda holds a bare pointer to this driver, so the id is kept for UnbindPosition to
        // remove it before the driver goes away.
        own.positionCallback =
            own.m_PositionAction->AddPerformed([this](const CallbackContext& context) { OnPositionUpdate(context); });
        // Set before Enable, so that if enabling throws, UnbindPosition still finds the callback
        // and removes it.
        m_PositionBound = true;
        own.m_PositionAction->Enable();
    }

    void TrackedPoseDriver::BindRotation()
    {
        Native& own = native();
        if (m_RotationBound || own.m_RotationAction == nullptr)
            return;
        // A clashing name throws here, before the callback is added, so the action stays unbound.
        InputActionSetup::Rename(*own.m_RotationAction, ObjectName(get_gameObject()) + kRotationSuffix);
        // As for the position, the id is the only handle by which UnbindRotation can take this
        // callback off again.
        own.rotationCallback =
            own.m_RotationAction->AddPerformed([this](const CallbackContext& context) { OnRotationUpdate(context); });
        m_RotationBound = true;
        own.m_RotationAction->Enable();
    }

    void TrackedPoseDriver::OnPositionUpdate(const CallbackContext& context)
    {
        const Vector3 value = context.ReadValue<Vector3>();
        // Only stored here; when the action performs several times before the next write, the last
        // value wins.
        m_CurrentPosition = KolviEngine::Vector3(value.x, value.y, value.z);
    }

    void TrackedPoseDriver::OnRotationUpdate(const CallbackContext& context)
    {
        const Quaternion value = context.ReadValue<Quaternion>();
        // The component order is x, y, z, w, with w last as in the identity set by ctor.
        m_CurrentRotation = KolviEngine::Quaternion(value.x, value.y, value.z, value.w);
    }

    void TrackedPoseDriver::UnbindPosition()
    {
        Native& own = native();
        // Makes a second release harmless, for example OnDisable after SetPositionAction(nullptr).
        if (own.m_PositionAction == nullptr || !m_PositionBound)
            return;
        own.m_PositionAction->Disable();
        own.m_PositionAction->RemovePerformed(own.positionCallback);
        // The stored position is not reset, so a driver that is still listening, or is enabled
        // again, writes the last one until an action performs.
        m_PositionBound = false;
    }

    void TrackedPoseDriver::UnbindRotation()
    {
        Native& own = native();
        if (own.m_RotationAction == nullptr || !m_RotationBound)
            return;
        own.m_RotationAction->Disable();
        own.m_RotationAction->RemovePerformed(own.rotationCallback);
        m_RotationBound = false;
    }

    void TrackedPoseDriver::UpdateCallback()
    {
        // The manager is asked during its own callback, while its current update type still tells
        // which update has just run. Without a manager the call counts as a regular update.
        InputManager* manager = native().manager;
        if (manager != nullptr && manager->currentUpdateType() == InputUpdateType::BeforeRender)
            OnBeforeRender();
        else
            OnUpdate();
    }

    void TrackedPoseDriver::OnUpdate()
    {
        // With UpdateAndBeforeRender this path and OnBeforeRender both write, so the before-render
        // pass can replace the pose with later values.
        if (m_UpdateType == UpdateType::UpdateAndBeforeRender || m_UpdateType == UpdateType::Update)
            PerformUpdate();
    }

    void TrackedPoseDriver::OnBeforeRender()
    {
        if (m_UpdateType == UpdateType::UpdateAndBeforeRender || m_UpdateType == UpdateType::BeforeRender)
            PerformUpdate();
    }

    // Hands over both values whatever the tracking type is; SetLocalTransform does the choosing.
    // An override can thus change the pose or the way it is written separately.
    void TrackedPoseDriver::PerformUpdate()
    {
        SetLocalTransform(m_CurrentPosition, m_CurrentRotation);
    }

    void TrackedPoseDriver::SetLocalTransform(KolviEngine::Vector3 position, KolviEngine::Quaternion rotation)
    {
        Ref<Transform> transform = get_transform();
        // RotationOnly passes this test and fails the next, so the local position keeps whatever
        // other code gave it; PositionOnly does the reverse.
        if (m_TrackingType == TrackingType::RotationAndPosition || m_TrackingType == TrackingType::RotationOnly)
            transform->set_localRotation(rotation);
        if (m_TrackingType == TrackingType::RotationAndPosition || m_TrackingType == TrackingType::PositionOnly)
            transform->set_localPosition(position);
    }

    void TrackedPoseDriver::OnEnable()
    {
        Native& own = native();
        // Falls back to the package's manager when none is current. The choice is remembered
        // because the current manager may be another one by the time OnDisable runs.
        own.manager = InputManager::current() != nullptr ? InputManager::current() : &InputPackage::manager();
        // Added before the actions are bound, so the driver listens even if a rename in
        // BindActions throws. OnDisable has to remove it, as the lambda holds a bare pointer to
        // the driver.
        own.afterUpdate = own.manager->AddAfterUpdateListener([this] { UpdateCallback(); });
        BindActions();
    }

    void TrackedPoseDriver::OnDisable()
    {
        UnbindPosition();
        UnbindRotation();
        Native& own = native();
        // The manager it listened to, whichever is current now: left there, the listener would
        // reach a disabled or destroyed driver at that manager's next update.
        if (InputManager::IsLive(own.manager))
            own.manager->RemoveUpdateListener(own.afterUpdate);
        // From here until the next OnEnable, afterUpdate refers to no listener.
        own.manager = nullptr;
    }

    bool TrackedPoseDriver::HasStereoCamera()
    {
        // An object without a camera yields a null reference, which is tested before the stereo
        // flag is read.
        const Ref<Camera> camera = GetComponent<Camera>();
        return camera.raw() != nullptr && camera->get_stereoEnabled();
    }

    void TrackedPoseDriver::Awake()
    {
        // The driver moves a stereo camera itself: the engine's own tracking would fight it.
        if (HasStereoCamera())
            KolviEngine::XR::XRDevice::DisableAutoXRCameraTracking(GetComponent<Camera>(), true);
    }

    void TrackedPoseDriver::OnDestroy()
    {
        // The counterpart of Awake: passing false gives the camera back to the engine's tracking.
        if (HasStereoCamera())
            KolviEngine::XR::XRDevice::DisableAutoXRCameraTracking(GetComponent<Camera>(), false);
        // Comes last because the record holds the ids and the manager that OnDisable uses to
        // detach.
        DriverParts().Erase(this);
    }

    void TrackedPoseDriver::Finalize()
    {
        // One that never woke heard no OnDestroy; its record must not pass to a new one made
        // at the same address.
        TrackedPoseDriverParts::Forget(this);
    }
} // namespace KolviEngine::InputSystem::XR
