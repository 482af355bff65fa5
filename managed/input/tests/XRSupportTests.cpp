// XR devices from the XR bridge's descriptions: a layout built from the feature list (offsets
// as the bridge writes the state, names cleaned and matched to the base layout's aliases) on the
// headset or controller layout the device's role gives.
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"
#include "input/XRSupport/XRSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::XR;

namespace
{
    // The usages are taken by value so that each string can be moved into its hint. In these tests
    // customSize is set just for Custom features; the other types leave it at 0 and take their
    // size from the type.
    XRFeatureDescriptor Feature(const char* name, FeatureType type, std::vector<std::string> usages = {},
                                uint32_t customSize = 0)
    {
        XRFeatureDescriptor feature;
        feature.name = name;
        feature.featureType = type;
        feature.customSize = customSize;
        for (std::string& usage : usages)
            feature.usageHints.push_back(UsageHint{std::move(usage)});
        return feature;
    }

    // Wraps the descriptor the way a discovered device reports it: product and manufacturer are
    // repeated as plain fields, and the descriptor itself travels as JSON text inside the
    // capabilities string, so it is encoded twice in the result.
    std::string Description(const XRDeviceDescriptor& descriptor, const char* interface = "XRInputV1")
    {
        InputDeviceDescription description;
        description.interfaceName = interface;
        description.product = descriptor.deviceName;
        description.manufacturer = descriptor.manufacturer;
        description.capabilities = descriptor.ToJson();
        return description.ToJson();
    }

    class XRSupportTest : public ::testing::Test
    {
      protected:
        // googletest makes a new fixture for every test, so each one starts with its own manager,
        // and the XR layouts are registered before the test body adds a device or looks up a
        // layout.
        void SetUp() override { XRSupport::Initialize(manager); }
        // Runs the builder without any device: the feature list goes straight into a registered
        // layout builder, and looking the layout up makes it run. The name depends on the
        // interface alone, so a second call with the same interface has to replace the earlier
        // layout; the table of offsets below relies on that.
        std::shared_ptr<Layouts::InputControlLayout> Built(const std::vector<XRFeatureDescriptor>& features,
                                                           const char* interface = "XRInputV1", const char* parent = "")
        {
            XRLayoutBuilder builder{parent, interface, {}};
            builder.descriptor.inputFeatures = features;
            const std::string name = std::string("Test") + interface;
            // The lambda holds copies of the builder and the name, so it stays valid if the layout
            // collection keeps it after this function has returned.
            manager.layouts().RegisterLayoutBuilder(Utilities::InternedString(name), Utilities::InternedString(parent),
                                                    [builder, name] { return builder.Build(name, nullptr); });
            return manager.layouts().FindOrLoadLayout(Utilities::InternedString(name));
        }
        static uint32_t OffsetOf(const Layouts::InputControlLayout& layout, const char* name)
        {
            const Layouts::ControlItem* item = layout.FindControl(Utilities::InternedString(name));
            // A missing control gives the invalid offset instead of a null dereference, so the
            // comparison in the calling test fails with a readable message.
            return item != nullptr ? item->offset : Layouts::ControlItem::kInvalidOffset;
        }

        InputManager manager;
    };

    // The same features are laid out under both interface names. XRInputV1 aligns four-byte values
    // to four bytes, while XRInput packs each feature directly behind the one before it.
    TEST_F(XRSupportTest, FeaturesSitWhereTheBridgeWritesThem)
    {
        struct Row
        {
            const char* interface;
            std::vector<XRFeatureDescriptor> features;
            std::vector<std::pair<const char*, uint32_t>> offsets;
        };
        // The button takes one byte and the trigger four. Aligned, the trigger moves up to 4 and
        // the 2D axis to 8; packed, they sit at 1 and at 1 + 4 = 5.
        const std::vector<XRFeatureDescriptor> mixed = {Feature("TriggerButton", FeatureType::Boolean),
                                                        Feature("Trigger", FeatureType::Axis1D),
                                                        Feature("Primary2DAxis", FeatureType::Axis2D)};
        // Custom features still take up room although they get no control. With three bytes each,
        // the packed grip starts at 3 + 3 = 6; aligned, the second one starts at 4 and ends at 7,
        // which puts the grip at 8.
        const std::vector<XRFeatureDescriptor> customs = {Feature("a", FeatureType::Custom, {}, 3),
                                                          Feature("b", FeatureType::Custom, {}, 3),
                                                          Feature("Grip", FeatureType::Axis1D)};
        // A hand fills 104 bytes, so the one-byte menu button lands at 104 and the rotation after
        // it is aligned from 105 up to 108.
        const std::vector<XRFeatureDescriptor> hand = {Feature("Hand", FeatureType::Hand),
                                                       Feature("Menu", FeatureType::Boolean),
                                                       Feature("Pose", FeatureType::Rotation)};
        const Row rows[] = {
            {"XRInputV1", mixed, {{"triggerbutton", 0}, {"trigger", 4}, {"primary2daxis", 8}}},
            {"XRInput", mixed, {{"triggerbutton", 0}, {"trigger", 1}, {"primary2daxis", 5}}},
            {"XRInputV1", customs, {{"grip", 8}}},
            {"XRInput", customs, {{"grip", 6}}},
            {"XRInputV1", hand, {{"menu", 104}, {"pose", 108}}},
        };
        for (const Row& row : rows)
        {
            const auto layout = Built(row.features, row.interface);
            for (const auto& [name, offset] : row.offsets)
                EXPECT_EQ(OffsetOf(*layout, name), offset) << row.interface << " " << name;
            EXPECT_EQ(layout->FindControl(Utilities::InternedString("a")), nullptr)
                << "custom features make no control";
            // State events carry this same format code, as the tests that queue events below show,
            // so a layout with another code would not fit the bridge's events.
            EXPECT_EQ(layout->stateFormat, Utilities::FourCC('X', 'R', 'S', '0'));
        }
    }

    // Covers the cleaning function by itself first, then the names and usages that come out of a
    // built layout.
    TEST_F(XRSupportTest, NamesAreCleanedAndUsageHintsWithoutContentSkipped)
    {
        // The flag decides just about the slash, which separates a parent from its child in a
        // control path. The space and the exclamation mark go either way.
        EXPECT_EQ(SanitizeString("Grip Button/pressed!", true), "GripButton/pressed");
        EXPECT_EQ(SanitizeString("Grip Button/pressed!", false), "GripButtonpressed");
        // Letters of any script stay, as upper- and lower-case letters; other symbols go, and
        // so do bytes that are no UTF-8. "Gâchette №2 ✓" keeps "Gâchette2".
        EXPECT_EQ(SanitizeString("G\xC3\xA2"
                                 "chette \xE2\x84\x96"
                                 "2 \xE2\x9C\x93",
                                 false),
                  "G\xC3\xA2"
                  "chette2");
        // The byte FF cannot occur in UTF-8. It is dropped alone, and the text on both sides of it
        // stays.
        EXPECT_EQ(SanitizeString("Pad\xFF/1", true), "Pad/1");
        // Kept by general category: upper- and lower-case letters and decimal digits of every
        // script; title-case, modifier and other letters, letter-like numbers and symbols go.
        struct Row
        {
            const char* name;
            const char* character;
            bool kept;
        } const rows[] = {
            {"sharp s, a lower-case letter", "\xC3\x9F", true},
            {"Greek capital omega", "\xCE\xA9", true},
            {"Arabic-Indic digit three", "\xD9\xA3", true},
            {"fullwidth digit three", "\xEF\xBC\x93", true},
            {"title-case Dz", "\xC7\x85", false},
            {"modifier letter small h", "\xCA\xB0", false},
            {"a CJK ideograph, another letter", "\xE4\xB8\xAD", false},
            {"Roman numeral twelve", "\xE2\x85\xAB", false},
            {"circled capital A", "\xE2\x92\xB6", false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            // The leading x shows that a dropped character leaves its neighbour in place, and that
            // an empty result is not mistaken for a correct one.
            EXPECT_EQ(SanitizeString(std::string("x") + row.character, false),
                      row.kept ? std::string("x") + row.character : std::string("x"));
        }
        // The capital letter U+00C2 is the bytes C3 82 and its lower-case form U+00E2 is C3 A2, so
        // lower-casing has to work on whole characters rather than on single bytes.
        const auto accented = Built({Feature("G\xC3\x82"
                                             "chette",
                                             FeatureType::Boolean, {})});
        EXPECT_NE(accented->FindControl(Utilities::InternedString("g\xC3\xA2"
                                                                  "chette")),
                  nullptr)
            << "the name is lower-cased letter by letter";
        // The first usage hint is empty and must not become a usage, which leaves one entry, and
        // that one keeps its capitals. The control name is lower-cased and keeps its slash.
        const auto layout = Built({Feature("Grip Button/pressed!", FeatureType::Boolean, {"", "GripButton"})});
        const Layouts::ControlItem* item = layout->FindControl(Utilities::InternedString("gripbutton/pressed"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name.ToString(), "gripbutton/pressed");
        ASSERT_EQ(item->usages.size(), 1u);
        EXPECT_EQ(item->usages[0].ToString(), "GripButton");
    }

    // The hook is first called directly with descriptions it has to turn down, then reached
    // through device discovery, where the resulting layout name and base layout can be checked.
    TEST_F(XRSupportTest, TheHookOffersLayoutsOnlyForXRDescriptionsAndBasesThemOnTheRole)
    {
        InputDeviceDescription other;
        other.interfaceName = "HID";
        other.capabilities = "{}";
        EXPECT_FALSE(XRLayoutBuilder::OnFindLayoutForDevice(manager, other, ""));
        InputDeviceDescription empty;
        // The interface is now an XR one, so the two refusals that follow come from the
        // capabilities: first empty, then text that does not parse as JSON.
        empty.interfaceName = "XRInputV1";
        EXPECT_FALSE(XRLayoutBuilder::OnFindLayoutForDevice(manager, empty, "")) << "no capabilities";
        empty.capabilities = "[not json";
        EXPECT_FALSE(XRLayoutBuilder::OnFindLayoutForDevice(manager, empty, "")) << "no descriptor";

        XRDeviceDescriptor headset;
        headset.deviceName = "Test Headset";
        headset.manufacturer = "Acme";
        headset.deviceRole = XRDeviceRole::Generic;
        headset.inputFeatures = {Feature("CenterEyePosition", FeatureType::Axis3D)};
        InputDevice* hmd = manager.OnNativeDeviceDiscovered(3, Description(headset));
        ASSERT_NE(hmd, nullptr);
        // The layout name joins interface, manufacturer and product with double colons, each part
        // cleaned, which is why the space in the product is gone.
        EXPECT_EQ(hmd->layout(), "XRInputV1::Acme::TestHeadset");
        EXPECT_EQ(manager.layouts().GetBaseLayoutName(hmd->internedLayout()).ToString(), "XRHMD");
        EXPECT_NE(dynamic_cast<XRHMD*>(hmd), nullptr);

        // Copies the headset, feature list included, so that the differences in the result come
        // from the product, the manufacturer and the role.
        XRDeviceDescriptor tracker = headset;
        tracker.deviceName = "Puck";
        tracker.manufacturer.clear();
        tracker.deviceRole = XRDeviceRole::GameController;
        InputDevice* puck = manager.OnNativeDeviceDiscovered(4, Description(tracker));
        ASSERT_NE(puck, nullptr);
        // An empty manufacturer drops out of the name together with its separator.
        EXPECT_EQ(puck->layout(), "XRInputV1::Puck");
        EXPECT_TRUE(manager.layouts().GetBaseLayoutName(puck->internedLayout()).isEmpty()) << "no base for role 4";
    }

    // A feature whose cleaned name equals an alias in the base layout must take over the base's
    // control under the base's name, instead of adding a second control beside it.
    TEST_F(XRSupportTest, AFeatureNamedLikeABaseAliasFeedsThatControl)
    {
        // Layout and matcher have to be registered before the device is discovered, because
        // discovery picks the base layout. The match on interface and product wins here over the
        // plain controller layout that the left-handed role would give.
        manager.layouts().RegisterLayout(R"({"name":"AliasedController","extend":"XRController","controls":[
        {"name":"trigger","layout":"Axis","aliases":["triggerValue"]}]})");
        manager.RegisterLayoutMatcher(Utilities::InternedString("AliasedController"),
                                      InputDeviceMatcher().WithInterface("XRInputV1").WithProduct("Aliased"));
        XRDeviceDescriptor controller;
        controller.deviceName = "Aliased";
        controller.deviceRole = XRDeviceRole::LeftHanded;
        controller.inputFeatures = {Feature("DevicePosition", FeatureType::Axis3D),
                                    Feature("TriggerValue", FeatureType::Axis1D)};
        InputDevice* device = manager.OnNativeDeviceDiscovered(5, Description(controller));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(manager.layouts().GetBaseLayoutName(device->internedLayout()).ToString(), "AliasedController");
        const auto layout = manager.layouts().FindOrLoadLayout(device->internedLayout());
        // The position before it takes three floats, so the trigger is at 12. The offset belongs
        // to the base's name "trigger", and the feature's own name finds nothing.
        EXPECT_EQ(OffsetOf(*layout, "trigger"), 12u);
        EXPECT_EQ(layout->FindControl(Utilities::InternedString("triggervalue")), nullptr);
    }

    // Follows a controller the whole way: description to layout, layout to device, a state event
    // to control values, and last a haptic command back out through the command handler.
    TEST_F(XRSupportTest, AControllerFromItsDescriptionReadsTheBridgesState)
    {
        int32_t sentSize = 0;
        Utilities::FourCC sentType;
        // Starts at -1 because 0 is the channel expected later; a handler that never saw the
        // impulse would otherwise pass.
        int32_t sentChannel = -1;
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                // Not answered: the device counts as enabled.
                if (command.type == Utilities::FourCC('Q', 'E', 'N', 'B'))
                    return -1;
                sentType = command.type;
                sentSize = command.sizeInBytes;
                // The channel is the first four bytes of the payload, copied out so that no
                // alignment is assumed.
                if (command.type == SendHapticImpulseCommand::Type)
                    std::memcpy(&sentChannel, command.payloadPtr(), 4);
                return 1;
            });
        XRDeviceDescriptor controller;
        controller.deviceName = "Wand";
        controller.manufacturer = "Acme";
        controller.deviceRole = XRDeviceRole::RightHanded;
        // The order of this list fixes the state's layout: 12 bytes of position, 16 of rotation, 4
        // of trigger, 1 of button. Reordering it means changing the offsets used for the state
        // below.
        controller.inputFeatures = {Feature("DevicePosition", FeatureType::Axis3D, {"DevicePosition"}),
                                    Feature("DeviceRotation", FeatureType::Rotation),
                                    Feature("Trigger", FeatureType::Axis1D, {"Trigger"}),
                                    Feature("PrimaryButton", FeatureType::Boolean, {"PrimaryButton"})};
        InputDevice* device = manager.OnNativeDeviceDiscovered(9, Description(controller));
        ASSERT_NE(device, nullptr);
        auto* wand = dynamic_cast<XRController*>(device);
        ASSERT_NE(wand, nullptr);
        EXPECT_EQ(XRController::rightHand(manager), wand) << "role 3 is the right hand";
        EXPECT_EQ(XRController::leftHand(manager), nullptr);

        // The bridge's state: position, rotation, trigger, button, at 0, 12, 28 and 32.
        uint8_t state[36] = {};
        const float position[3] = {1, 2, 3};
        // A quarter turn about the y axis in x, y, z, w order: sine and cosine of 45 degrees are
        // both about 0.7071.
        const float rotation[4] = {0, 0.70710677f, 0, 0.70710677f};
        const float trigger = 0.75f;
        std::memcpy(state, position, 12);
        std::memcpy(state + 12, rotation, 16);
        std::memcpy(state + 28, &trigger, 4);
        state[32] = 1;
        LowLevel::InputEventBuffer events;
        // The event's size covers its header as well as the state, so the state's length alone
        // would cut the event short.
        const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(state));
        // The space is reserved first and filled afterwards: the common header, then the state
        // format, then the state bytes. The device id in the header is what directs the event to
        // this device.
        LowLevel::InputEvent* event = events.AllocateEvent(size);
        *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device->deviceId(), 1.0);
        reinterpret_cast<LowLevel::StateEvent*>(event)->stateFormat = Utilities::FourCC('X', 'R', 'S', '0');
        std::memcpy(reinterpret_cast<LowLevel::StateEvent*>(event)->state(), state, sizeof(state));
        // The values can be read back only after the update has processed the queued event.
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_FLOAT_EQ(wand->devicePosition->ReadValue().z, 3.0f);
        EXPECT_FLOAT_EQ(wand->deviceRotation->ReadValue().y, 0.70710677f);
        // The trigger and the button come from the feature list, so they are looked up by their
        // lower-cased names; the casts also check which control type each feature type was given.
        auto* axis = dynamic_cast<AxisControl*>(InputControlPath::TryFindChild(*device, "trigger"));
        ASSERT_NE(axis, nullptr);
        EXPECT_FLOAT_EQ(axis->ReadValue(), 0.75f);
        auto* button = dynamic_cast<ButtonControl*>(InputControlPath::TryFindChild(*device, "primarybutton"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isPressed());

        // A controller with rumble sends its impulse as a 20-byte record on channel 0.
        auto& rumble = dynamic_cast<XRControllerWithRumble&>(manager.AddDevice("XRControllerWithRumble"));
        // The handler's return value of 1 comes back as the result of the call. The 20 bytes are
        // an 8-byte command header, the channel and the two floats.
        EXPECT_EQ(rumble.SendImpulse(0.5f, 0.2f), 1);
        EXPECT_EQ(sentType, SendHapticImpulseCommand::Type);
        EXPECT_EQ(sentSize, 20);
        EXPECT_EQ(sentChannel, 0);
    }

    // Bone and Eyes are composite features, so the test checks where their bytes lie, a write and
    // read through a separate block, and a read from the device's state after an event.
    TEST_F(XRSupportTest, BoneAndEyesFeaturesReadAndWriteTheirRecordsThroughTheirChildren)
    {
        XRDeviceDescriptor tracker;
        tracker.deviceName = "Tracker";
        tracker.deviceRole = XRDeviceRole::Generic;
        tracker.inputFeatures = {Feature("Tracked", FeatureType::Boolean), Feature("Wrist", FeatureType::Bone),
                                 Feature("Eyes Data", FeatureType::Eyes)};
        InputDevice* device = manager.OnNativeDeviceDiscovered(11, Description(tracker));
        ASSERT_NE(device, nullptr);
        auto* wrist = dynamic_cast<BoneControl*>(InputControlPath::TryFindChild(*device, "wrist"));
        auto* eyes = dynamic_cast<EyesControl*>(InputControlPath::TryFindChild(*device, "eyesdata"));
        ASSERT_NE(wrist, nullptr);
        ASSERT_NE(eyes, nullptr);
        // Aligned after the one-byte feature; the eyes follow the bone's 32 bytes.
        EXPECT_EQ(wrist->stateBlock().byteOffset - device->stateBlock().byteOffset, 4u);
        EXPECT_EQ(eyes->stateBlock().byteOffset - device->stateBlock().byteOffset, 36u);
        const auto boneLayout = manager.layouts().FindOrLoadLayout(Utilities::InternedString("Bone"));
        const auto eyesLayout = manager.layouts().FindOrLoadLayout(Utilities::InternedString("Eyes"));
        // The display name is the control's name with its first letter raised; no space is put
        // between the words of fixationPoint.
        EXPECT_EQ(boneLayout->FindControl(Utilities::InternedString("position"))->displayName, "Position");
        EXPECT_EQ(eyesLayout->FindControl(Utilities::InternedString("fixationPoint"))->displayName, "FixationPoint");

        // A bone written into a state block lands at 0, 4 and 16 of the control's bytes.
        std::vector<uint8_t> block(device->stateBlock().alignedSizeInBytes() + device->stateBlock().byteOffset);
        BoneRecord bone;
        bone.parentBoneIndex = 7;
        bone.position = {1, 2, 3};
        // A unit quaternion, as 0.36 + 0.64 = 1, with y and w different so that swapped components
        // would show.
        bone.rotation = {0, 0.6f, 0, 0.8f};
        wrist->WriteValueIntoState(bone, block.data());
        const uint8_t* at = block.data() + wrist->stateBlock().byteOffset;
        int32_t parent = 0;
        float z = 0, w = 0;
        std::memcpy(&parent, at, 4);
        // The position starts at 4 and z is its third float, at 4 + 8 = 12. In the same way w, the
        // fourth float of the rotation, is at 16 + 12 = 28.
        std::memcpy(&z, at + 4 + 8, 4);
        std::memcpy(&w, at + 16 + 12, 4);
        EXPECT_EQ(parent, 7);
        EXPECT_FLOAT_EQ(z, 3.0f);
        EXPECT_FLOAT_EQ(w, 0.8f);
        const BoneRecord back = wrist->ReadUnprocessedValueFromState(block.data());
        EXPECT_EQ(back.parentBoneIndex, 7);
        EXPECT_FLOAT_EQ(back.position.y, 2.0f);
        EXPECT_FLOAT_EQ(back.rotation.y, 0.6f);

        // The bridge's state: the eyes' open amounts at their bytes 68 to 75.
        uint8_t state[4 + 32 + 76] = {};
        const float open[2] = {0.25f, 0.75f};
        const float fixation[3] = {0, 0, 2};
        std::memcpy(state + 36 + 56, fixation, 12);
        std::memcpy(state + 36 + 68, open, 8);
        LowLevel::InputEventBuffer events;
        const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(state));
        LowLevel::InputEvent* event = events.AllocateEvent(size);
        *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device->deviceId(), 1.0);
        reinterpret_cast<LowLevel::StateEvent*>(event)->stateFormat = Utilities::FourCC('X', 'R', 'S', '0');
        std::memcpy(reinterpret_cast<LowLevel::StateEvent*>(event)->state(), state, sizeof(state));
        manager.Update(InputUpdateType::Dynamic, events);
        const EyesRecord read = eyes->ReadValue();
        EXPECT_FLOAT_EQ(read.leftEyeOpenAmount, 0.25f);
        EXPECT_FLOAT_EQ(read.rightEyeOpenAmount, 0.75f);
        EXPECT_FLOAT_EQ(read.fixationPoint.z, 2.0f);
        // The child reads the second of the two amounts, at byte 72 of the eyes' record, and must
        // agree with the value read through the parent.
        EXPECT_FLOAT_EQ(eyes->rightEyeOpenAmount->ReadValue(), 0.75f);
    }

    // The handler plays the device and keeps a copy of each command, so the test can count the
    // commands and check their bytes.
    TEST_F(XRSupportTest, BufferedHapticsAskTheCapabilitiesOnceAndSendAtMost1024Samples)
    {
        // The handler captures this by reference, so setting it to false later changes the answers
        // without installing another handler.
        bool answer = true;
        std::vector<std::pair<Utilities::FourCC, std::vector<uint8_t>>> sent;
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                // Returned before anything is recorded, so these queries do not disturb the counts
                // of haptic commands.
                if (command.type == Utilities::FourCC('Q', 'E', 'N', 'B'))
                    return -1;
                const auto* bytes = reinterpret_cast<const uint8_t*>(&command);
                // Copies the full record, header included, so the offsets checked below count from
                // the start of the command and stay readable once the command itself is gone.
                sent.emplace_back(command.type, std::vector<uint8_t>(bytes, bytes + command.sizeInBytes));
                if (command.type == GetHapticCapabilitiesCommand::Type && answer)
                {
                    const HapticCapabilities capabilities{1, 320, 1024};
                    std::memcpy(command.payloadPtr(), &capabilities, sizeof(capabilities));
                }
                return answer ? 1 : -1;
            });
        InputDevice& device = manager.AddDevice("XRControllerWithRumble");
        BufferedRumble rumble(&device);
        // Constructing the rumble sends the one capabilities query. The loop below expects a
        // single command per call, so the answer must be stored and not asked for again.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, GetHapticCapabilitiesCommand::Type);
        EXPECT_EQ(sent[0].second.size(), 20u);
        EXPECT_EQ(rumble.capabilities.frequencyHz, 320u);
        EXPECT_EQ(rumble.device, &device);

        struct Row
        {
            size_t samples;
            int32_t bufferSize;
        };
        // More samples than fit are cut to 1024, a short buffer keeps its length, and an empty one
        // still sends a record, with size 0.
        for (const Row row : {Row{2000, 1024}, Row{10, 10}, Row{0, 0}})
        {
            sent.clear();
            rumble.EnqueueRumble(std::vector<uint8_t>(row.samples, 0xAB));
            ASSERT_EQ(sent.size(), 1u) << row.samples;
            const std::vector<uint8_t>& record = sent[0].second;
            // The record has a fixed size whatever the sample count: 8 bytes of header, 4 of
            // channel, 4 of buffer size and 1024 of samples make 1040.
            ASSERT_EQ(record.size(), 1040u);
            EXPECT_EQ(sent[0].first, SendBufferedHapticCommand::Type);
            int32_t channel = -1, bufferSize = -1;
            std::memcpy(&channel, record.data() + 8, 4);
            std::memcpy(&bufferSize, record.data() + 12, 4);
            EXPECT_EQ(channel, 0);
            EXPECT_EQ(bufferSize, row.bufferSize) << row.samples;
            // Samples start at byte 16. The fill value differs from zero, so the loop can tell the
            // copied samples from the tail, which must be zero.
            for (size_t i = 0; i < 1024; ++i)
                ASSERT_EQ(record[16 + i], i < size_t(row.bufferSize) ? 0xAB : 0) << row.samples << " byte " << i;
        }

        // A device that does not answer has no capabilities; none is an error.
        answer = false;
        EXPECT_EQ(BufferedRumble(&device).capabilities.maxBufferSize, 0u);
        EXPECT_THROW(BufferedRumble(nullptr), ArgumentNullException);
        EXPECT_THROW(SendBufferedHapticCommand::Create(nullptr, 4), ArgumentNullException);
    }

    // The eye texture size comes from the capabilities text, and values that cannot be used read
    // as 0. The last part shows what happens when the text is not a JSON object.
    TEST_F(XRSupportTest, AHeadsetWithCapabilitiesReadsItsEyeTextureSizeOnce)
    {
        struct Row
        {
            const char* capabilities;
            int32_t width;
            int32_t height;
        };
        const Row rows[] = {
            {R"({"version":1,"eyeTextureWidth":1440,"eyeTextureHeight":1600})", 1440, 1600},
            {"", 0, 0},
            {R"({"version":1,"eyeTextureWidth":"wide","eyeTextureHeight":99999999999})", 0, 0},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.capabilities);
            InputDeviceDescription description;
            description.capabilities = row.capabilities;
            auto& headset =
                dynamic_cast<XRDeviceWithCapabilities&>(manager.AddDevice("XRDeviceWithCapabilities", description));
            // Pointer comparison: the head controls are the very same objects as the centre-eye
            // ones, not separate controls with equal values.
            EXPECT_EQ(headset.headPosition, headset.centerEyePosition);
            EXPECT_EQ(headset.headRotation, headset.centerEyeRotation);
            EXPECT_EQ(headset.eyeTextureWidth(), row.width);
            EXPECT_EQ(headset.eyeTextureHeight(), row.height);
            manager.RemoveDevice(headset);
        }
        InputDeviceDescription broken;
        // This is well-formed JSON, but an array where an object is needed. The first size asked
        // for throws, and the second returns 0 because the text is not parsed again, so the order
        // of the two checks matters.
        broken.capabilities = "[1, 2, 3]";
        auto& headset = dynamic_cast<XRDeviceWithCapabilities&>(manager.AddDevice("XRDeviceWithCapabilities", broken));
        EXPECT_THROW(headset.eyeTextureWidth(), ArgumentException);
        EXPECT_EQ(headset.eyeTextureHeight(), 0) << "the text is read once";
    }

} // namespace
