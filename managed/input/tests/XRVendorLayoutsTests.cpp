// The vendors' XR layouts: each class builds with its controls resolved, a reported feature
// lands in the control whose name or alias it carries, and the matchers pick a vendor layout
// only for the XR interfaces and (for the Oculus runtime's devices) its manufacturer.
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/XRSupport/XRSupport.h"
#include "input/XRSupport/XRVendorLayouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::XR;

namespace
{
    XRFeatureDescriptor VendorFeature(const char* name, FeatureType type)
    {
        XRFeatureDescriptor feature;
        feature.name = name;
        feature.featureType = type;
        return feature;
    }

    class XRVendorLayoutsTest : public ::testing::Test
    {
      protected:
        void SetUp() override { XRSupport::Initialize(manager); }

        InputDevice* Discover(const char* product, const char* manufacturer, XRDeviceRole role,
                              std::vector<XRFeatureDescriptor> features, const char* interface = "XRInputV1")
        {
            XRDeviceDescriptor descriptor;
            descriptor.deviceName = product;
            descriptor.manufacturer = manufacturer;
            descriptor.deviceRole = role;
            descriptor.inputFeatures = std::move(features);
            InputDeviceDescription description;
            description.interfaceName = interface;
            description.product = product;
            description.manufacturer = manufacturer;
            description.capabilities = descriptor.ToJson();
            return manager.OnNativeDeviceDiscovered(m_NextId++, description.ToJson());
        }

        void SendState(InputDevice& device, const std::vector<uint8_t>& state, double time = 1.0)
        {
            LowLevel::InputEventBuffer events;
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(state.size());
            LowLevel::InputEvent* event = events.AllocateEvent(size);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), time);
            reinterpret_cast<LowLevel::StateEvent*>(event)->stateFormat = Utilities::FourCC('X', 'R', 'S', '0');
            std::memcpy(reinterpret_cast<LowLevel::StateEvent*>(event)->state(), state.data(), state.size());
            manager.Update(InputUpdateType::Dynamic, events);
        }

        std::string BaseOf(const InputDevice& device)
        {
            return manager.layouts().GetBaseLayoutName(device.internedLayout()).ToString();
        }

        InputManager manager;
        int32_t m_NextId = 20;
    };

    TEST_F(XRVendorLayoutsTest, EveryClassBuildsWithItsControlsResolved)
    {
        struct Row
        {
            const char* layout;
            // None where the layout names none of its own.
            const char* displayName;
            bool hands;
            std::vector<const char*> controls;
        };
        const Row rows[] = {
            {"OpenVRHeadset", "OpenVR Headset", false, {"centerEyeAngularVelocity", "leftEyePosition"}},
            {"OpenVRWindowsMRController", "Windows MR Controller (OpenVR)", true, {"primaryAxisClicked", "joystick"}},
            {"ViveWand", "Vive Wand", true, {"trackpadTouched", "deviceAngularVelocity"}},
            {"ViveLighthouse", "Vive Lighthouse", false, {"trackingState", "deviceRotation"}},
            {"ViveTracker", "Vive Tracker", false, {"devicePosition", "deviceVelocity", "deviceAngularVelocity"}},
            {"HandedViveTracker", "Handed Vive Tracker", true, {"deviceVelocity", "grip", "trackpadPressed"}},
            {"OpenVROculusTouchController", "Oculus Touch Controller (OpenVR)", true, {"thumbstickTouched"}},
            {"OculusHeadset", "Oculus Headset", false, {"headsetButton", "centerEyeAngularAcceleration"}},
            {"OculusTouchController", "Oculus Touch Controller", true, {"triggerTouch", "deviceAngularAcceleration"}},
            {"OculusTrackingReference", nullptr, false, {"trackingState", "isTracked"}},
            {"OculusRemote", "Oculus Remote", false, {"back", "start", "touchpad"}},
            {"GearVRHeadset", "Oculus Headset (w/ on-headset controls)", false, {"back", "headsetButton"}},
            {"GearVRController", "GearVR Controller", true, {"padTouched", "deviceAngularAcceleration"}},
            {"DaydreamHeadset", "Daydream Headset", false, {"rightEyeRotation"}},
            {"DaydreamController", "Daydream Controller", true, {"button1", "button6", "deviceAcceleration"}},
            {"WindowsMRHeadset", "Windows MR Headset", false, {"headsetButton", "centerEyePosition"}},
            {"HoloLensHand", "HoloLens Hand", true, {"selectPressed", "auxiliaryVector"}},
            {"WindowsMRController", "Windows MR Controller", true, {"pointerRotation", "levelAxis", "padClicked"}},
        };
        for (const Row& row : rows)
        {
            const auto layout = manager.layouts().FindOrLoadLayout(Utilities::InternedString(row.layout));
            ASSERT_NE(layout, nullptr) << row.layout;
            if (row.displayName != nullptr)
            {
                EXPECT_EQ(layout->displayName(), row.displayName) << row.layout;
            }
            const bool hands = layout->commonUsages.size() == 2 && layout->commonUsages[0].ToString() == "LeftHand" &&
                               layout->commonUsages[1].ToString() == "RightHand";
            EXPECT_EQ(hands, row.hands) << row.layout;
            // Building runs the class's setup, whose typed lookups throw for a missing or mistyped control.
            InputDevice& device = manager.AddDevice(row.layout);
            for (const char* control : row.controls)
                EXPECT_NE(InputControlPath::TryFindChild(device, control), nullptr) << row.layout << " " << control;
        }
    }

    TEST_F(XRVendorLayoutsTest, ReportedFeaturesLandInTheControlTheirNameOrAliasGives)
    {
        // "triggerbutton" is an alias of the Windows MR controller's triggerPressed (any case).
        InputDevice* mr = Discover(
            "Windows MR Controller Left", "Microsoft", XRDeviceRole::LeftHanded,
            {VendorFeature("TriggerButton", FeatureType::Boolean), VendorFeature("GripAxis", FeatureType::Axis1D)});
        ASSERT_NE(mr, nullptr);
        EXPECT_EQ(BaseOf(*mr), "WindowsMRController");
        auto* controller = dynamic_cast<WindowsMRController*>(mr);
        ASSERT_NE(controller, nullptr);
        std::vector<uint8_t> state(8);
        state[0] = 1;
        const float grip = 0.5f;
        std::memcpy(state.data() + 4, &grip, 4);
        SendState(*mr, state);
        EXPECT_TRUE(controller->triggerPressed->isPressed());
        EXPECT_FLOAT_EQ(controller->grip->ReadValue(), 0.5f);
        EXPECT_EQ(controller->triggerPressed->stateBlock().byteOffset - mr->stateBlock().byteOffset, 0u);
        EXPECT_EQ(XRController::leftHand(manager), controller);
        // Of two left hands, the one updated last.
        InputDevice* other = Discover(
            "Windows MR Controller Left", "Microsoft", XRDeviceRole::LeftHanded,
            {VendorFeature("TriggerButton", FeatureType::Boolean), VendorFeature("GripAxis", FeatureType::Axis1D)});
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(XRController::leftHand(manager), controller);
        SendState(*other, state, 2.0);
        EXPECT_EQ(XRController::leftHand(manager), other);

        // The Oculus touch controller's "thumbstickClick" is its thumbstickClicked.
        InputDevice* touch = Discover("Oculus Touch Controller - Right", "Oculus", XRDeviceRole::RightHanded,
                                      {VendorFeature("thumbstickClick", FeatureType::Boolean)});
        ASSERT_NE(touch, nullptr);
        auto* oculus = dynamic_cast<OculusTouchController*>(touch);
        ASSERT_NE(oculus, nullptr);
        SendState(*touch, {1, 0, 0, 0});
        EXPECT_TRUE(oculus->thumbstickClicked->isPressed());
        EXPECT_FALSE(oculus->primaryButton->isPressed());
        EXPECT_EQ(oculus->SendImpulse(0.5f, 0.1f), InputDeviceCommand::kGenericFailure) << "no bridge answers";
    }

    TEST_F(XRVendorLayoutsTest, TrackersAndTheHeadsetWithControlsResolveTheirBasesControlsToo)
    {
        InputDevice* plain = Discover("Vive Tracker", "HTC", XRDeviceRole::HardwareTracker,
                                      {VendorFeature("DevicePosition", FeatureType::Axis3D)});
        ASSERT_NE(plain, nullptr);
        auto* tracker = dynamic_cast<ViveTracker*>(plain);
        ASSERT_NE(tracker, nullptr);
        EXPECT_EQ(dynamic_cast<HandedViveTracker*>(plain), nullptr) << "a plain tracker is not a handed one";
        EXPECT_NE(tracker->devicePosition, nullptr);
        EXPECT_NE(tracker->deviceVelocity, nullptr);
        EXPECT_NE(tracker->deviceAngularVelocity, nullptr);

        InputDevice* handed = Discover("Vive Tracker Left", "HTC", XRDeviceRole::LeftHanded,
                                       {VendorFeature("JoystickOrPadPressed", FeatureType::Boolean)});
        ASSERT_NE(handed, nullptr);
        auto* hand = dynamic_cast<HandedViveTracker*>(handed);
        ASSERT_NE(hand, nullptr);
        for (InputControl* control : std::vector<InputControl*>{
                 hand->grip, hand->gripPressed, hand->primaryPressed, hand->trackpadPressed, hand->triggerPressed,
                 hand->deviceVelocity, hand->deviceAngularVelocity, hand->isTracked})
            EXPECT_NE(control, nullptr);
        SendState(*handed, {1});
        EXPECT_TRUE(hand->trackpadPressed->isPressed());

        auto& withControls = dynamic_cast<OculusHeadsetWithControls&>(manager.AddDevice("GearVRHeadset"));
        EXPECT_NE(withControls.back, nullptr);
        EXPECT_NE(withControls.touchpad, nullptr);
        EXPECT_NE(withControls.headsetButton, nullptr);
        EXPECT_NE(withControls.centerEyeAngularAcceleration, nullptr);
        EXPECT_NE(withControls.centerEyeRotation, nullptr);
    }

    TEST_F(XRVendorLayoutsTest, VendorLayoutsMatchOnlyXRInterfacesAndTheirManufacturer)
    {
        struct Row
        {
            const char* interface;
            const char* product;
            const char* manufacturer;
            const char* base;
        };
        const Row rows[] = {
            {"XRInputV1", "Oculus Headset", "Oculus", "OculusHeadset"},
            {"XRInput", "Oculus Headset", "Oculus", "OculusHeadset"},
            {"XRInputV1", "Oculus Headset", "Acme", "XRHMD"},
            {"XRInputV1", "Oculus Headset With Controls", "Samsung", "GearVRHeadset"},
            {"XRInputV1", "Daydream Headset", "Google", "DaydreamHeadset"},
            {"XRInputV1", "Windows MR Headset", "", "WindowsMRHeadset"},
        };
        for (const Row& row : rows)
        {
            InputDevice* device = Discover(row.product, row.manufacturer, XRDeviceRole::Generic,
                                           {VendorFeature("CenterEyePosition", FeatureType::Axis3D)}, row.interface);
            ASSERT_NE(device, nullptr) << row.product << " " << row.manufacturer;
            EXPECT_EQ(BaseOf(*device), row.base) << row.interface << " " << row.product << " " << row.manufacturer;
            manager.RemoveDevice(*device);
        }
        // Another interface gets no XR layout at all, a vendor's product name notwithstanding.
        InputDeviceDescription hid;
        hid.interfaceName = "HID";
        hid.product = "Oculus Remote";
        hid.manufacturer = "Oculus";
        EXPECT_TRUE(manager.FindLayoutForDevice(hid).isEmpty());
    }

} // namespace
