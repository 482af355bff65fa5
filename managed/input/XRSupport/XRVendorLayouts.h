#pragma once
// Device classes of known XR vendors' headsets, controllers, trackers and base stations. Their
// layouts give the controls stable names, common usages and aliases under the names the
// vendors' plug-ins give their features; a device one of them matches gets its layout from
// the XR layout builder on top of it, each reported feature landing in the control whose name
// or alias it carries. Thread of the input system.

#include "input/Controls/InputControlTypes.h"
#include "input/XRSupport/XRSupport.h"

namespace KolviEngine::InputSystem::XR
{
    class OpenVRHeadset : public XRHMD
    {
      public:
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        Vector3Control* leftEyeVelocity = nullptr;
        Vector3Control* leftEyeAngularVelocity = nullptr;
        Vector3Control* rightEyeVelocity = nullptr;
        Vector3Control* rightEyeAngularVelocity = nullptr;
        Vector3Control* centerEyeVelocity = nullptr;
        Vector3Control* centerEyeAngularVelocity = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OpenVRWindowsMRController : public XRControllerWithRumble
    {
      public:
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        ButtonControl* primaryAxisClicked = nullptr;
        ButtonControl* primaryAxisTouched = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* triggerPressed = nullptr;
        ButtonControl* menu = nullptr;
        AxisControl* trigger = nullptr;
        AxisControl* grip = nullptr;
        Vector2Control* touchpad = nullptr;
        Vector2Control* joystick = nullptr;

      protected:
        void FinishSetup() override;
    };

    class ViveWand : public XRControllerWithRumble
    {
      public:
        AxisControl* grip = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* primaryPressed = nullptr;
        ButtonControl* trackpadPressed = nullptr;
        ButtonControl* trackpadTouched = nullptr;
        Vector2Control* trackpad = nullptr;
        AxisControl* trigger = nullptr;
        ButtonControl* triggerPressed = nullptr;
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;

      protected:
        void FinishSetup() override;
    };

    class ViveLighthouse : public TrackedDevice
    {
      public:
      protected:
        void FinishSetup() override;
    };

    class ViveTracker : public TrackedDevice
    {
      public:
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;

      protected:
        void FinishSetup() override;
    };

    class HandedViveTracker : public ViveTracker
    {
      public:
        AxisControl* grip = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* primaryPressed = nullptr;
        ButtonControl* trackpadPressed = nullptr;
        ButtonControl* triggerPressed = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OpenVROculusTouchController : public XRControllerWithRumble
    {
      public:
        Vector2Control* thumbstick = nullptr;
        AxisControl* trigger = nullptr;
        AxisControl* grip = nullptr;
        ButtonControl* primaryButton = nullptr;
        ButtonControl* secondaryButton = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* triggerPressed = nullptr;
        ButtonControl* thumbstickClicked = nullptr;
        ButtonControl* thumbstickTouched = nullptr;
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OculusHeadset : public XRHMD
    {
      public:
        ButtonControl* headsetButton = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        Vector3Control* deviceAcceleration = nullptr;
        Vector3Control* deviceAngularAcceleration = nullptr;
        Vector3Control* leftEyeAngularVelocity = nullptr;
        Vector3Control* leftEyeAcceleration = nullptr;
        Vector3Control* leftEyeAngularAcceleration = nullptr;
        Vector3Control* rightEyeAngularVelocity = nullptr;
        Vector3Control* rightEyeAcceleration = nullptr;
        Vector3Control* rightEyeAngularAcceleration = nullptr;
        Vector3Control* centerEyeAngularVelocity = nullptr;
        Vector3Control* centerEyeAcceleration = nullptr;
        Vector3Control* centerEyeAngularAcceleration = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OculusTouchController : public XRControllerWithRumble
    {
      public:
        Vector2Control* thumbstick = nullptr;
        AxisControl* trigger = nullptr;
        AxisControl* grip = nullptr;
        ButtonControl* primaryButton = nullptr;
        ButtonControl* secondaryButton = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* start = nullptr;
        ButtonControl* thumbstickClicked = nullptr;
        ButtonControl* primaryTouched = nullptr;
        ButtonControl* secondaryTouched = nullptr;
        AxisControl* triggerTouch = nullptr;
        ButtonControl* triggerPressed = nullptr;
        ButtonControl* thumbstickTouched = nullptr;
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        Vector3Control* deviceAcceleration = nullptr;
        Vector3Control* deviceAngularAcceleration = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OculusTrackingReference : public TrackedDevice
    {
      public:
        IntegerControl* trackingState = nullptr;
        ButtonControl* isTracked = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OculusRemote : public InputDevice
    {
      public:
        ButtonControl* back = nullptr;
        ButtonControl* start = nullptr;
        Vector2Control* touchpad = nullptr;

      protected:
        void FinishSetup() override;
    };

    class OculusHeadsetWithControls : public OculusHeadset
    {
      public:
        ButtonControl* back = nullptr;
        Vector2Control* touchpad = nullptr;

      protected:
        void FinishSetup() override;
    };

    class GearVRController : public XRController
    {
      public:
        Vector2Control* touchpad = nullptr;
        AxisControl* trigger = nullptr;
        ButtonControl* back = nullptr;
        ButtonControl* triggerPressed = nullptr;
        ButtonControl* padClicked = nullptr;
        ButtonControl* padTouched = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        Vector3Control* deviceAcceleration = nullptr;
        Vector3Control* deviceAngularAcceleration = nullptr;

      protected:
        void FinishSetup() override;
    };

    class DaydreamHeadset : public XRHMD
    {
      public:
      protected:
        void FinishSetup() override;
    };

    class DaydreamController : public XRController
    {
      public:
        Vector2Control* touchpad = nullptr;
        ButtonControl* button1 = nullptr;
        ButtonControl* button2 = nullptr;
        ButtonControl* button3 = nullptr;
        ButtonControl* button4 = nullptr;
        ButtonControl* button5 = nullptr;
        ButtonControl* button6 = nullptr;
        ButtonControl* padClicked = nullptr;
        ButtonControl* padTouched = nullptr;
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAcceleration = nullptr;

      protected:
        void FinishSetup() override;
    };

    class WindowsMRHeadset : public XRHMD
    {
      public:
        ButtonControl* headsetButton = nullptr;

      protected:
        void FinishSetup() override;
    };

    class HoloLensHand : public XRController
    {
      public:
        Vector3Control* deviceVelocity = nullptr;
        ButtonControl* selectPressed = nullptr;
        AxisControl* auxiliaryAxis = nullptr;
        Vector3Control* auxiliaryVector = nullptr;

      protected:
        void FinishSetup() override;
    };

    class WindowsMRController : public XRControllerWithRumble
    {
      public:
        Vector2Control* joystick = nullptr;
        Vector2Control* touchpad = nullptr;
        AxisControl* grip = nullptr;
        ButtonControl* gripPressed = nullptr;
        ButtonControl* menu = nullptr;
        AxisControl* trigger = nullptr;
        ButtonControl* triggerPressed = nullptr;
        ButtonControl* joystickClicked = nullptr;
        ButtonControl* padClicked = nullptr;
        ButtonControl* touchpadTouched = nullptr;
        Vector3Control* deviceVelocity = nullptr;
        Vector3Control* deviceAngularVelocity = nullptr;
        AxisControl* levelAxis = nullptr;
        AxisControl* auxiliaryAxis = nullptr;
        Vector3Control* auxiliaryVector = nullptr;
        Vector3Control* pointerPosition = nullptr;
        QuaternionControl* pointerRotation = nullptr;

      protected:
        void FinishSetup() override;
    };

    // The classes, their layouts and their matchers (interface "XRInput..." and the product; the
    // Oculus runtime's devices also by their manufacturer).
    void RegisterVendorLayouts(InputManager& manager);
} // namespace KolviEngine::InputSystem::XR
