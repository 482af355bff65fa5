#include "input/XRSupport/XRVendorLayouts.h"

#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputControlLayout.h"

#include <memory>

namespace KolviEngine::InputSystem::XR
{
    void OpenVRHeadset::FinishSetup()
    {
        XRHMD::FinishSetup();
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        leftEyeVelocity = &GetChildControl<Vector3Control>("leftEyeVelocity");
        leftEyeAngularVelocity = &GetChildControl<Vector3Control>("leftEyeAngularVelocity");
        rightEyeVelocity = &GetChildControl<Vector3Control>("rightEyeVelocity");
        rightEyeAngularVelocity = &GetChildControl<Vector3Control>("rightEyeAngularVelocity");
        centerEyeVelocity = &GetChildControl<Vector3Control>("centerEyeVelocity");
        centerEyeAngularVelocity = &GetChildControl<Vector3Control>("centerEyeAngularVelocity");
    }

    void OpenVRWindowsMRController::FinishSetup()
    {
        XRControllerWithRumble::FinishSetup();
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        primaryAxisClicked = &GetChildControl<ButtonControl>("primaryAxisClicked");
        primaryAxisTouched = &GetChildControl<ButtonControl>("primaryAxisTouched");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        menu = &GetChildControl<ButtonControl>("menu");
        trigger = &GetChildControl<AxisControl>("trigger");
        grip = &GetChildControl<AxisControl>("grip");
        touchpad = &GetChildControl<Vector2Control>("touchpad");
        joystick = &GetChildControl<Vector2Control>("joystick");
    }

    void ViveWand::FinishSetup()
    {
        XRControllerWithRumble::FinishSetup();
        grip = &GetChildControl<AxisControl>("grip");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        primaryPressed = &GetChildControl<ButtonControl>("primaryPressed");
        trackpadPressed = &GetChildControl<ButtonControl>("trackpadPressed");
        trackpadTouched = &GetChildControl<ButtonControl>("trackpadTouched");
        trackpad = &GetChildControl<Vector2Control>("trackpad");
        trigger = &GetChildControl<AxisControl>("trigger");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
    }

    void ViveLighthouse::FinishSetup()
    {
        TrackedDevice::FinishSetup();
    }

    void ViveTracker::FinishSetup()
    {
        TrackedDevice::FinishSetup();
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
    }

    // Its own controls first, the tracker's after them.
    void HandedViveTracker::FinishSetup()
    {
        grip = &GetChildControl<AxisControl>("grip");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        primaryPressed = &GetChildControl<ButtonControl>("primaryPressed");
        trackpadPressed = &GetChildControl<ButtonControl>("trackpadPressed");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        ViveTracker::FinishSetup();
    }

    void OpenVROculusTouchController::FinishSetup()
    {
        XRControllerWithRumble::FinishSetup();
        thumbstick = &GetChildControl<Vector2Control>("thumbstick");
        trigger = &GetChildControl<AxisControl>("trigger");
        grip = &GetChildControl<AxisControl>("grip");
        primaryButton = &GetChildControl<ButtonControl>("primaryButton");
        secondaryButton = &GetChildControl<ButtonControl>("secondaryButton");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        thumbstickClicked = &GetChildControl<ButtonControl>("thumbstickClicked");
        thumbstickTouched = &GetChildControl<ButtonControl>("thumbstickTouched");
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
    }

    void OculusHeadset::FinishSetup()
    {
        XRHMD::FinishSetup();
        headsetButton = &GetChildControl<ButtonControl>("headsetButton");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        deviceAcceleration = &GetChildControl<Vector3Control>("deviceAcceleration");
        deviceAngularAcceleration = &GetChildControl<Vector3Control>("deviceAngularAcceleration");
        leftEyeAngularVelocity = &GetChildControl<Vector3Control>("leftEyeAngularVelocity");
        leftEyeAcceleration = &GetChildControl<Vector3Control>("leftEyeAcceleration");
        leftEyeAngularAcceleration = &GetChildControl<Vector3Control>("leftEyeAngularAcceleration");
        rightEyeAngularVelocity = &GetChildControl<Vector3Control>("rightEyeAngularVelocity");
        rightEyeAcceleration = &GetChildControl<Vector3Control>("rightEyeAcceleration");
        rightEyeAngularAcceleration = &GetChildControl<Vector3Control>("rightEyeAngularAcceleration");
        centerEyeAngularVelocity = &GetChildControl<Vector3Control>("centerEyeAngularVelocity");
        centerEyeAcceleration = &GetChildControl<Vector3Control>("centerEyeAcceleration");
        centerEyeAngularAcceleration = &GetChildControl<Vector3Control>("centerEyeAngularAcceleration");
    }

    void OculusTouchController::FinishSetup()
    {
        XRControllerWithRumble::FinishSetup();
        thumbstick = &GetChildControl<Vector2Control>("thumbstick");
        trigger = &GetChildControl<AxisControl>("trigger");
        grip = &GetChildControl<AxisControl>("grip");
        primaryButton = &GetChildControl<ButtonControl>("primaryButton");
        secondaryButton = &GetChildControl<ButtonControl>("secondaryButton");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        start = &GetChildControl<ButtonControl>("start");
        thumbstickClicked = &GetChildControl<ButtonControl>("thumbstickClicked");
        primaryTouched = &GetChildControl<ButtonControl>("primaryTouched");
        secondaryTouched = &GetChildControl<ButtonControl>("secondaryTouched");
        triggerTouch = &GetChildControl<AxisControl>("triggerTouch");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        thumbstickTouched = &GetChildControl<ButtonControl>("thumbstickTouched");
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        deviceAcceleration = &GetChildControl<Vector3Control>("deviceAcceleration");
        deviceAngularAcceleration = &GetChildControl<Vector3Control>("deviceAngularAcceleration");
    }

    void OculusTrackingReference::FinishSetup()
    {
        TrackedDevice::FinishSetup();
        trackingState = &GetChildControl<IntegerControl>("trackingState");
        isTracked = &GetChildControl<ButtonControl>("isTracked");
    }

    void OculusRemote::FinishSetup()
    {
        InputDevice::FinishSetup();
        back = &GetChildControl<ButtonControl>("back");
        start = &GetChildControl<ButtonControl>("start");
        touchpad = &GetChildControl<Vector2Control>("touchpad");
    }

    void OculusHeadsetWithControls::FinishSetup()
    {
        OculusHeadset::FinishSetup();
        back = &GetChildControl<ButtonControl>("back");
        touchpad = &GetChildControl<Vector2Control>("touchpad");
    }

    void GearVRController::FinishSetup()
    {
        XRController::FinishSetup();
        touchpad = &GetChildControl<Vector2Control>("touchpad");
        trigger = &GetChildControl<AxisControl>("trigger");
        back = &GetChildControl<ButtonControl>("back");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        padClicked = &GetChildControl<ButtonControl>("padClicked");
        padTouched = &GetChildControl<ButtonControl>("padTouched");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        deviceAcceleration = &GetChildControl<Vector3Control>("deviceAcceleration");
        deviceAngularAcceleration = &GetChildControl<Vector3Control>("deviceAngularAcceleration");
    }

    void DaydreamHeadset::FinishSetup()
    {
        XRHMD::FinishSetup();
    }

    void DaydreamController::FinishSetup()
    {
        XRController::FinishSetup();
        touchpad = &GetChildControl<Vector2Control>("touchpad");
        button1 = &GetChildControl<ButtonControl>("button1");
        button2 = &GetChildControl<ButtonControl>("button2");
        button3 = &GetChildControl<ButtonControl>("button3");
        button4 = &GetChildControl<ButtonControl>("button4");
        button5 = &GetChildControl<ButtonControl>("button5");
        button6 = &GetChildControl<ButtonControl>("button6");
        padClicked = &GetChildControl<ButtonControl>("padClicked");
        padTouched = &GetChildControl<ButtonControl>("padTouched");
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAcceleration = &GetChildControl<Vector3Control>("deviceAcceleration");
    }

    void WindowsMRHeadset::FinishSetup()
    {
        XRHMD::FinishSetup();
        headsetButton = &GetChildControl<ButtonControl>("headsetButton");
    }

    void HoloLensHand::FinishSetup()
    {
        XRController::FinishSetup();
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        selectPressed = &GetChildControl<ButtonControl>("selectPressed");
        auxiliaryAxis = &GetChildControl<AxisControl>("auxiliaryAxis");
        auxiliaryVector = &GetChildControl<Vector3Control>("auxiliaryVector");
    }

    void WindowsMRController::FinishSetup()
    {
        XRControllerWithRumble::FinishSetup();
        joystick = &GetChildControl<Vector2Control>("joystick");
        touchpad = &GetChildControl<Vector2Control>("touchpad");
        grip = &GetChildControl<AxisControl>("grip");
        gripPressed = &GetChildControl<ButtonControl>("gripPressed");
        menu = &GetChildControl<ButtonControl>("menu");
        trigger = &GetChildControl<AxisControl>("trigger");
        triggerPressed = &GetChildControl<ButtonControl>("triggerPressed");
        joystickClicked = &GetChildControl<ButtonControl>("joystickClicked");
        padClicked = &GetChildControl<ButtonControl>("padClicked");
        touchpadTouched = &GetChildControl<ButtonControl>("touchpadTouched");
        deviceVelocity = &GetChildControl<Vector3Control>("deviceVelocity");
        deviceAngularVelocity = &GetChildControl<Vector3Control>("deviceAngularVelocity");
        levelAxis = &GetChildControl<AxisControl>("levelAxis");
        auxiliaryAxis = &GetChildControl<AxisControl>("auxiliaryAxis");
        auxiliaryVector = &GetChildControl<Vector3Control>("auxiliaryVector");
        pointerPosition = &GetChildControl<Vector3Control>("pointerPosition");
        pointerRotation = &GetChildControl<QuaternionControl>("pointerRotation");
    }

    namespace
    {
        // Both the aligned and the packed interface.
        constexpr const char* kXRInterfacePattern = "^(XRInput)";
        constexpr const char* kOculusManufacturerPattern = "Oculus";

        template <class T> void Register(const char* name)
        {
            InputControlClasses::Register(name,
                                          []() -> std::unique_ptr<InputControl> { return std::make_unique<T>(); });
        }

        struct VendorMatcher
        {
            const char* layout;
            const char* product;
            bool byOculusManufacturer;
        };
    } // namespace

    void RegisterVendorLayouts(InputManager& manager)
    {
        Register<OpenVRHeadset>("OpenVRHeadset");
        Register<OpenVRWindowsMRController>("OpenVRWindowsMRController");
        Register<ViveWand>("ViveWand");
        Register<ViveLighthouse>("ViveLighthouse");
        Register<ViveTracker>("ViveTracker");
        Register<HandedViveTracker>("HandedViveTracker");
        Register<OpenVROculusTouchController>("OpenVROculusTouchController");
        Register<OculusHeadset>("OculusHeadset");
        Register<OculusTouchController>("OculusTouchController");
        Register<OculusTrackingReference>("OculusTrackingReference");
        Register<OculusRemote>("OculusRemote");
        Register<OculusHeadsetWithControls>("OculusHeadsetWithControls");
        Register<GearVRController>("GearVRController");
        Register<DaydreamHeadset>("DaydreamHeadset");
        Register<DaydreamController>("DaydreamController");
        Register<WindowsMRHeadset>("WindowsMRHeadset");
        Register<HoloLensHand>("HoloLensHand");
        Register<WindowsMRController>("WindowsMRController");
        const char* const kLayouts[] = {
            R"json({"name":"OpenVRHeadset","extend":"XRHMD","type":"OpenVRHeadset","displayName":"OpenVR Headset","controls":[
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"leftEyeVelocity","layout":"Vector3","noisy":true},
                    {"name":"leftEyeAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"rightEyeVelocity","layout":"Vector3","noisy":true},
                    {"name":"rightEyeAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"centerEyeVelocity","layout":"Vector3","noisy":true},
                    {"name":"centerEyeAngularVelocity","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"OpenVRWindowsMRController","extend":"XRControllerWithRumble","type":"OpenVRWindowsMRController","displayName":"Windows MR Controller (OpenVR)","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"primaryAxisClicked","layout":"Button","aliases":["primary2DAxisClick","joystickOrPadPressed"]},
                    {"name":"primaryAxisTouched","layout":"Button","aliases":["primary2DAxisTouch","joystickOrPadTouched"]},
                    {"name":"gripPressed","layout":"Button"},
                    {"name":"triggerPressed","layout":"Button"},
                    {"name":"menu","layout":"Button","aliases":["primary"]},
                    {"name":"trigger","layout":"Axis"},
                    {"name":"grip","layout":"Axis"},
                    {"name":"touchpad","layout":"Vector2","aliases":["secondary2DAxis"]},
                    {"name":"joystick","layout":"Vector2","aliases":["primary2DAxis"]}]})json",
            R"json({"name":"ViveWand","extend":"XRControllerWithRumble","type":"ViveWand","displayName":"Vive Wand","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"grip","layout":"Axis"},
                    {"name":"gripPressed","layout":"Button"},
                    {"name":"primaryPressed","layout":"Button"},
                    {"name":"trackpadPressed","layout":"Button","aliases":["primary2DAxisClick","joystickOrPadPressed"]},
                    {"name":"trackpadTouched","layout":"Button","aliases":["primary2DAxisTouch","joystickOrPadTouched"]},
                    {"name":"trackpad","layout":"Vector2","aliases":["Primary2DAxis"]},
                    {"name":"trigger","layout":"Axis"},
                    {"name":"triggerPressed","layout":"Button"},
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"ViveLighthouse","extend":"TrackedDevice","type":"ViveLighthouse","displayName":"Vive Lighthouse"})json",
            R"json({"name":"ViveTracker","extend":"TrackedDevice","type":"ViveTracker","displayName":"Vive Tracker","controls":[
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"HandedViveTracker","extend":"ViveTracker","type":"HandedViveTracker","displayName":"Handed Vive Tracker","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"grip","layout":"Axis"},
                    {"name":"gripPressed","layout":"Button"},
                    {"name":"primaryPressed","layout":"Button"},
                    {"name":"trackpadPressed","layout":"Button","aliases":["JoystickOrPadPressed"]},
                    {"name":"triggerPressed","layout":"Button"}]})json",
            R"json({"name":"OpenVROculusTouchController","extend":"XRControllerWithRumble","type":"OpenVROculusTouchController","displayName":"Oculus Touch Controller (OpenVR)","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"thumbstick","layout":"Vector2"},
                    {"name":"trigger","layout":"Axis"},
                    {"name":"grip","layout":"Axis"},
                    {"name":"primaryButton","layout":"Button","aliases":["Alternate"]},
                    {"name":"secondaryButton","layout":"Button","aliases":["Primary"]},
                    {"name":"gripPressed","layout":"Button"},
                    {"name":"triggerPressed","layout":"Button"},
                    {"name":"thumbstickClicked","layout":"Button","aliases":["primary2DAxisClicked"]},
                    {"name":"thumbstickTouched","layout":"Button","aliases":["primary2DAxisTouch"]},
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"OculusHeadset","extend":"XRHMD","type":"OculusHeadset","displayName":"Oculus Headset","controls":[
                    {"name":"trackingState","layout":"Integer","aliases":["devicetrackingstate"]},
                    {"name":"isTracked","layout":"Button","aliases":["deviceistracked"]},
                    {"name":"headsetButton","layout":"Button"},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAcceleration","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularAcceleration","layout":"Vector3","noisy":true},
                    {"name":"leftEyeAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"leftEyeAcceleration","layout":"Vector3","noisy":true},
                    {"name":"leftEyeAngularAcceleration","layout":"Vector3","noisy":true},
                    {"name":"rightEyeAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"rightEyeAcceleration","layout":"Vector3","noisy":true},
                    {"name":"rightEyeAngularAcceleration","layout":"Vector3","noisy":true},
                    {"name":"centerEyeAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"centerEyeAcceleration","layout":"Vector3","noisy":true},
                    {"name":"centerEyeAngularAcceleration","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"OculusTouchController","extend":"XRControllerWithRumble","type":"OculusTouchController","displayName":"Oculus Touch Controller","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"trackingState","layout":"Integer","aliases":["controllerTrackingState"]},
                    {"name":"isTracked","layout":"Button","aliases":["ControllerIsTracked"]},
                    {"name":"devicePosition","layout":"Vector3","aliases":["controllerPosition"]},
                    {"name":"deviceRotation","layout":"Quaternion","aliases":["controllerRotation"]},
                    {"name":"thumbstick","layout":"Vector2","aliases":["Primary2DAxis","Joystick"]},
                    {"name":"trigger","layout":"Axis"},
                    {"name":"grip","layout":"Axis"},
                    {"name":"primaryButton","layout":"Button","aliases":["A","X","Alternate"]},
                    {"name":"secondaryButton","layout":"Button","aliases":["B","Y","Primary"]},
                    {"name":"gripPressed","layout":"Button","aliases":["GripButton"]},
                    {"name":"start","layout":"Button"},
                    {"name":"thumbstickClicked","layout":"Button","aliases":["JoystickOrPadPressed","thumbstickClick"]},
                    {"name":"primaryTouched","layout":"Button","aliases":["ATouched","XTouched","ATouch","XTouch"]},
                    {"name":"secondaryTouched","layout":"Button","aliases":["BTouched","YTouched","BTouch","YTouch"]},
                    {"name":"triggerTouch","layout":"Axis","aliases":["indexTouch","indexNearTouched"]},
                    {"name":"triggerPressed","layout":"Button","aliases":["indexButton","indexTouched"]},
                    {"name":"thumbstickTouched","layout":"Button","aliases":["JoystickOrPadTouched","thumbstickTouch"]},
                    {"name":"deviceVelocity","layout":"Vector3","aliases":["controllerVelocity"],"noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","aliases":["controllerAngularVelocity"],"noisy":true},
                    {"name":"deviceAcceleration","layout":"Vector3","aliases":["controllerAcceleration"],"noisy":true},
                    {"name":"deviceAngularAcceleration","layout":"Vector3","aliases":["controllerAngularAcceleration"],"noisy":true}]})json",
            R"json({"name":"OculusTrackingReference","extend":"TrackedDevice","type":"OculusTrackingReference","controls":[
                    {"name":"trackingState","layout":"Integer","aliases":["trackingReferenceTrackingState"]},
                    {"name":"isTracked","layout":"Button","aliases":["trackingReferenceIsTracked"]}]})json",
            R"json({"name":"OculusRemote","type":"OculusRemote","displayName":"Oculus Remote","controls":[
                    {"name":"back","layout":"Button"},
                    {"name":"start","layout":"Button"},
                    {"name":"touchpad","layout":"Vector2"}]})json",
            R"json({"name":"GearVRHeadset","extend":"OculusHeadset","type":"OculusHeadsetWithControls","displayName":"Oculus Headset (w/ on-headset controls)","controls":[
                    {"name":"back","layout":"Button"},
                    {"name":"touchpad","layout":"Vector2"}]})json",
            R"json({"name":"GearVRController","extend":"XRController","type":"GearVRController","displayName":"GearVR Controller","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"touchpad","layout":"Vector2"},
                    {"name":"trigger","layout":"Axis"},
                    {"name":"back","layout":"Button"},
                    {"name":"triggerPressed","layout":"Button"},
                    {"name":"padClicked","layout":"Button"},
                    {"name":"padTouched","layout":"Button"},
                    {"name":"deviceAngularVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAcceleration","layout":"Vector3","noisy":true},
                    {"name":"deviceAngularAcceleration","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"DaydreamHeadset","extend":"XRHMD","type":"DaydreamHeadset","displayName":"Daydream Headset"})json",
            R"json({"name":"DaydreamController","extend":"XRController","type":"DaydreamController","displayName":"Daydream Controller","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"touchpad","layout":"Vector2"},
                    {"name":"button1","layout":"Button"},
                    {"name":"button2","layout":"Button"},
                    {"name":"button3","layout":"Button"},
                    {"name":"button4","layout":"Button"},
                    {"name":"button5","layout":"Button"},
                    {"name":"button6","layout":"Button"},
                    {"name":"padClicked","layout":"Button"},
                    {"name":"padTouched","layout":"Button"},
                    {"name":"deviceVelocity","layout":"Vector3","noisy":true},
                    {"name":"deviceAcceleration","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"WindowsMRHeadset","extend":"XRHMD","type":"WindowsMRHeadset","displayName":"Windows MR Headset","controls":[
                    {"name":"devicePosition","layout":"Vector3","aliases":["HeadPosition"]},
                    {"name":"deviceRotation","layout":"Quaternion","aliases":["HeadRotation"]},
                    {"name":"headsetButton","layout":"Button"}]})json",
            R"json({"name":"HoloLensHand","extend":"XRController","type":"HoloLensHand","displayName":"HoloLens Hand","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"deviceVelocity","layout":"Vector3","aliases":["gripVelocity"],"noisy":true},
                    {"name":"selectPressed","layout":"Button","aliases":["triggerbutton"]},
                    {"name":"auxiliaryAxis","layout":"Axis","noisy":true},
                    {"name":"auxiliaryVector","layout":"Vector3","noisy":true}]})json",
            R"json({"name":"WindowsMRController","extend":"XRControllerWithRumble","type":"WindowsMRController","displayName":"Windows MR Controller","commonUsages":["LeftHand","RightHand"],"controls":[
                    {"name":"joystick","layout":"Vector2","aliases":["Primary2DAxis","thumbstickaxes"]},
                    {"name":"touchpad","layout":"Vector2","aliases":["Secondary2DAxis","touchpadaxes"]},
                    {"name":"grip","layout":"Axis","aliases":["gripaxis"]},
                    {"name":"gripPressed","layout":"Button","aliases":["gripbutton"]},
                    {"name":"menu","layout":"Button","aliases":["Primary","menubutton"]},
                    {"name":"trigger","layout":"Axis","aliases":["triggeraxis"]},
                    {"name":"triggerPressed","layout":"Button","aliases":["triggerbutton"]},
                    {"name":"joystickClicked","layout":"Button","aliases":["thumbstickpressed"]},
                    {"name":"padClicked","layout":"Button","aliases":["joystickorpadpressed","touchpadpressed"]},
                    {"name":"touchpadTouched","layout":"Button","aliases":["joystickorpadtouched","touchpadtouched"]},
                    {"name":"deviceVelocity","layout":"Vector3","aliases":["gripVelocity"],"noisy":true},
                    {"name":"deviceAngularVelocity","layout":"Vector3","aliases":["gripAngularVelocity"],"noisy":true},
                    {"name":"levelAxis","layout":"Axis","noisy":true},
                    {"name":"auxiliaryAxis","layout":"Axis","noisy":true},
                    {"name":"auxiliaryVector","layout":"Vector3","noisy":true},
                    {"name":"pointerPosition","layout":"Vector3","noisy":true},
                    {"name":"pointerRotation","layout":"Quaternion","aliases":["PointerOrientation"],"noisy":true}]})json",
        };
        Layouts::InputControlLayoutCollection& layouts = manager.layouts();
        for (const char* json : kLayouts)
            layouts.RegisterLayout(json);
        const VendorMatcher kMatchers[] = {
            {"OpenVRHeadset", "^(OpenVR Headset)", false},
            {"OpenVRWindowsMRController", "^(OpenVR Windows MR Controller)", false},
            {"ViveWand", "^(Vive Wand)", false},
            {"ViveLighthouse", "^(Vive Lighthouse)", false},
            {"ViveTracker", "^(Vive Tracker)$", false},
            {"HandedViveTracker", "^(Vive Tracker) (Left|Right)", false},
            {"OpenVROculusTouchController", "^(OpenVR Oculus Touch Controller)", false},
            {"OculusHeadset", "^(Oculus Headset)$", true},
            {"OculusTouchController", "^(Oculus Touch Controller)", true},
            {"OculusTrackingReference", "^(Oculus Tracking Reference)", true},
            {"OculusRemote", "^(Oculus Remote)", true},
            {"GearVRHeadset", "^(Oculus Headset With Controls)|^(GearVR Headset)", false},
            {"GearVRController", "^(GearVR Controller)", false},
            {"DaydreamHeadset", "^(Daydream Headset)", false},
            {"DaydreamController", "^(Daydream Controller)", false},
            {"WindowsMRHeadset", "^(Windows MR Headset)", false},
            {"HoloLensHand", "^(HoloLens Hand)", false},
            {"WindowsMRController", "^(Windows MR Controller)", false},
        };
        for (const VendorMatcher& entry : kMatchers)
        {
            InputDeviceMatcher matcher =
                InputDeviceMatcher().WithInterface(kXRInterfacePattern).WithProduct(entry.product);
            if (entry.byOculusManufacturer)
                matcher = matcher.WithManufacturer(kOculusManufacturerPattern);
            manager.RegisterLayoutMatcher(Utilities::InternedString(entry.layout), matcher);
        }
    }
} // namespace KolviEngine::InputSystem::XR
