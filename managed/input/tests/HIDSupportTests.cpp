// HID devices without a layout: a reported device answers the descriptor commands (its raw
// report descriptor, or the runtime's parsed JSON), and gets a generated layout whose controls
// read the fields of its input report.
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/HID/HIDSupport.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Traces/InputEventReplay.h"
#include "input/Traces/InputEventTrace.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::HID;

namespace
{
    // A joystick: report 1 holds X and Y (8 bits, 0..255), a hat switch (4 bits, 0..7 with a
    // null state) and four buttons: 4 bytes with the id byte.
    const std::vector<uint8_t> kJoystickDescriptor = {
        0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01,                         // joystick, report 1
        0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, // X, Y 0..255
        0x02, 0x81, 0x02,                                                       // 2 x 8 bits
        0x09, 0x39, 0x15, 0x00, 0x25, 0x07, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42, // hat, null state
        0x05, 0x09, 0x19, 0x01, 0x29, 0x04, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, // buttons 1-4
        0x95, 0x04, 0x81, 0x02, 0xC0};

    // Fills in one input field by hand, without going through the parser. Offsets and sizes are in
    // bits, and the offset counts the report id byte where there is one, so 8 is the first bit
    // after it.
    HIDElementDescriptor Element(UsagePage page, int32_t usage, int32_t offset, int32_t size, int32_t lo, int32_t hi,
                                 int32_t flags = 2)
    {
        HIDElementDescriptor e;
        e.usagePage = page;
        e.usage = usage;
        e.reportOffsetInBits = offset;
        e.reportSizeInBits = size;
        e.logicalMin = lo;
        e.logicalMax = hi;
        e.reportType = HIDReportType::kInput;
        e.flags = flags;
        return e;
    }
    // The same for the Generic Desktop page, where the axes, the hat switch and the start button
    // have their usages.
    HIDElementDescriptor Desktop(GenericDesktop usage, int32_t offset, int32_t size, int32_t lo, int32_t hi,
                                 int32_t flags = 2)
    {
        return Element(UsagePage::kGenericDesktop, int32_t(usage), offset, size, lo, hi, flags);
    }

    // A parameter's value by name; NaN when the item has none of that name.
    double Param(const Layouts::ControlItem& item, const char* name)
    {
        for (const Utilities::NamedValue& value : item.parameters)
            if (value.name == name)
                return value.value.ToDouble();
        // NaN is unequal to every number, so an EXPECT_EQ on a missing parameter fails instead of
        // passing by chance. Tests for absence use isnan.
        return std::nan("");
    }

    // Plays the part of the runtime: a test sets raw or parsed, reports a device, and the
    // manager's command handler answers the HID support's queries from those fields. Log messages
    // are collected in Errors() so that tests can look at them.
    class HIDSupportTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Comes before a test reports its first device, so the HID support is already there to
            // be asked for a layout.
            HIDSupport::Initialize(manager);
            // The handler captures this and reads the fields when a command arrives, so a test may
            // change raw or parsed between two reports. It ignores the device id: whichever device
            // asks gets the present contents. A non-negative result is a byte count, -1 a refusal.
            manager.SetCommandHandler(
                [this](int32_t, InputDeviceCommand& command) -> int64_t
                {
                    ++commands;
                    // Gives the length without copying anything. With raw empty the answer is 0.
                    if (command.type == QueryHIDReportDescriptorSizeCommand::Type)
                        return int64_t(raw.size());
                    // The payload must hold the whole descriptor, or the copy would run past its
                    // end. One that is too small falls through to the -1 below.
                    if (command.type == QueryHIDReportDescriptorCommand::Type &&
                        command.payloadSizeInBytes() >= int32_t(raw.size()))
                    {
                        std::memcpy(command.payloadPtr(), raw.data(), raw.size());
                        return int64_t(raw.size());
                    }
                    if (command.type == QueryHIDParsedReportDescriptorCommand::Type)
                    {
                        // Tests that leave parsed empty get a refusal here, so their devices are
                        // described by the raw bytes alone.
                        if (parsed.empty() || command.payloadSizeInBytes() < int32_t(parsed.size()))
                            return -1;
                        std::memcpy(command.payloadPtr(), parsed.data(), parsed.size());
                        return int64_t(parsed.size());
                    }
                    return -1;
                });
            // The unary plus turns the lambda into a plain function pointer. Such a lambda cannot
            // capture this, which is why the messages go to a static list.
            m_PreviousSink = InputLog::SetSink(+[](const std::string& message) { Errors().push_back(message); });
            // The list outlives the fixture, so messages of an earlier test would still be in it.
            Errors().clear();
        }
        void TearDown() override
        {
            // The sink is process-wide as well, so the one found in SetUp is put back.
            InputLog::SetSink(m_PreviousSink);
            // The supported usages are the process's: back to the defaults for the next test.
            HIDSupport::Initialize(manager);
        }
        static std::vector<std::string>& Errors()
        {
            static std::vector<std::string> errors;
            return errors;
        }
        // Reports a HID device by its description, as the runtime would, and returns null when it
        // gets no layout. The names are pasted into the JSON unescaped, so they must hold no
        // quotes or backslashes. With the defaults the generated layout is named "HID::Acme
        // Stick".
        InputDevice* Report(int32_t id, const char* manufacturer = "Acme", const char* product = "Stick")
        {
            const std::string json = std::string(R"({"interface":"HID","manufacturer":")") + manufacturer +
                                     R"(","product":")" + product + R"("})";
            return manager.OnNativeDeviceDiscovered(id, json);
        }
        // One update in which the device reports these bytes.
        void Send(InputDevice& device, const std::vector<uint8_t>& report)
        {
            // The report must begin with its id byte when the descriptor uses report ids, since
            // the control offsets count that byte. Each call moves time on by 1, so a later report
            // has a later time stamp.
            LowLevel::InputEventBuffer events;
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(report.size());
            LowLevel::InputEvent* event = events.AllocateEvent(size);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), ++time);
            reinterpret_cast<LowLevel::StateEvent*>(event)->stateFormat = device.stateBlock().format;
            std::memcpy(reinterpret_cast<LowLevel::StateEvent*>(event)->state(), report.data(), report.size());
            manager.Update(InputUpdateType::Dynamic, events);
        }
        // Finds a control by its path below the device. A control of another type than T makes the
        // cast throw std::bad_cast.
        template <class T> T& Control(InputDevice& device, const char* path)
        {
            InputControl* control = InputControlPath::TryFindChild(device, path);
            EXPECT_NE(control, nullptr) << path;
            return dynamic_cast<T&>(*control);
        }
        // The generated layout's JSON for a descriptor, through the builder alone.
        static std::string Built(const HIDDeviceDescriptor& descriptor, const char* parent = "HID")
        {
            // Gives the JSON text only; registering it under "HID::Test" is left to the caller.
            return HIDLayoutBuilder{"Test", descriptor, parent, parent}.Build("HID::Test");
        }

        InputManager manager;
        // The bytes answered as the raw report descriptor; set them before calling Report.
        std::vector<uint8_t> raw;
        // The JSON answered as the runtime's own parsed descriptor; empty means the runtime has
        // none.
        std::string parsed;
        int32_t commands = 0;
        double time = 1;

      private:
        InputLog::Sink m_PreviousSink = nullptr;
    };

    // Follows one joystick the whole way: descriptor bytes, parsed capabilities, generated layout,
    // and control values read from reports. A second device then shows that the layout is shared
    // and not made again.
    TEST_F(HIDSupportTest, AJoystickFromItsReportDescriptorGetsAGeneratedJoystickLayout)
    {
        raw = kJoystickDescriptor;
        std::vector<std::string> changes;
        const int32_t listener =
            manager.AddLayoutChangeListener([&](const std::string& name, InputControlLayoutChange change)
                                            { changes.push_back(name + " " + std::to_string(int(change))); });
        // Taken before the report, so the check below sees exactly one registration.
        const int32_t version = manager.layoutRegistrationVersion();
        InputDevice* device = Report(7);
        ASSERT_NE(device, nullptr) << (Errors().empty() ? "" : Errors().front());
        EXPECT_EQ(device->layout(), "HID::Acme Stick");
        EXPECT_EQ(changes, std::vector<std::string>{"HID::Acme Stick 0"}) << "registered as a layout is: Added";
        EXPECT_EQ(manager.layoutRegistrationVersion(), version + 1);
        auto* joystick = dynamic_cast<Joystick*>(device);
        ASSERT_NE(joystick, nullptr) << "joysticks get the joystick class";
        EXPECT_EQ(manager.layouts().GetBaseLayoutName(device->internedLayout()).ToString(), "Joystick");
        EXPECT_FALSE(device->description().capabilities.empty()) << "the parsed descriptor joins the description";
        // X, Y, the hat and four buttons: 2 + 1 + 4 = 7.
        EXPECT_EQ(FromJson(device->description().capabilities).elements.size(), 7u);

        // The stick spans both axes; y is inverted, both normalised; the axes rest at 127.
        const std::shared_ptr<Layouts::InputControlLayout> layout =
            manager.layouts().FindOrLoadLayout(device->internedLayout());
        const Layouts::ControlItem& x = (*layout)["stick/x"];
        // The middle of 0..255 in whole numbers: 255 / 2 = 127. Without it an axis that has not
        // reported yet would start at 0, one end of its range.
        EXPECT_EQ(x.defaultState.ToInt32(), 127);
        EXPECT_EQ(Param(x, "normalize"), 1.0);
        EXPECT_EQ(Param(x, "normalizeMin"), 0.0);
        EXPECT_EQ(Param(x, "normalizeMax"), 1.0);
        // The raw byte is first scaled to 0..1, so 0.5 is the point that reads as centred.
        EXPECT_EQ(Param(x, "normalizeZero"), 0.5);
        EXPECT_TRUE(std::isnan(Param(x, "invert")));
        const Layouts::ControlItem& y = (*layout)["stick/y"];
        EXPECT_EQ(Param(y, "invert"), 1.0);
        EXPECT_EQ(Param(y, "normalizeZero"), 0.5);
        // Offsets in a layout are in bytes: byte 0 is the report id, so the stick starts at 1. Its
        // two 8-bit axes make the 16 bits.
        EXPECT_EQ((*layout)["stick"].offset, 1u);
        EXPECT_EQ((*layout)["stick"].sizeInBits, 16u);
        EXPECT_EQ((*layout)["hat"].layout.ToString(), "Dpad");
        // The hat's positions are 0 to 7, so 8 lies outside them and means that no direction is
        // held. A default of 0 would show up as pressed at the start.
        EXPECT_EQ((*layout)["hat"].defaultState.ToInt32(), 8);

        // Read through the device: x full right, y at its top (inverted: up), the hat and buttons.
        Send(*device, {1, 255, 0, uint8_t(0x0 | (0x5 << 4))}); // hat 0 (up), buttons 1 and 3
        EXPECT_GT(joystick->stick->x->ReadValue(), 0.9f);
        // The y byte is 0, which normalises to -1 and is then inverted to 1. HID's Y grows
        // downwards, while the stick's y is positive upwards.
        EXPECT_GT(joystick->stick->y->ReadValue(), 0.9f);
        ASSERT_NE(joystick->hatswitch, nullptr);
        EXPECT_TRUE(joystick->hatswitch->up->isPressed());
        EXPECT_FALSE(joystick->hatswitch->right->isPressed());
        // Button 1 appears as the trigger. The upper half of the last byte is 5, binary 0101, so
        // buttons 1 and 3 are down while 2 and 4 are up.
        EXPECT_TRUE(joystick->trigger->isPressed());
        EXPECT_FALSE(Control<ButtonControl>(*device, "button2").isPressed());
        EXPECT_TRUE(Control<ButtonControl>(*device, "button3").isPressed());
        EXPECT_FALSE(Control<ButtonControl>(*device, "button4").isPressed());
        // Positions run clockwise from up in steps of 45 degrees, so the odd ones press two
        // neighbours: 7 is up and left, 1 is up and right. The value 8 is the null state and must
        // release all four.
        struct Hat
        {
            uint8_t value;
            bool up, right, down, left;
        } hats[] = {{7, true, false, false, true},
                    {1, true, true, false, false},
                    {2, false, true, false, false},
                    {4, false, false, true, false},
                    {8, false, false, false, false}};
        for (const Hat& hat : hats)
        {
            // The axes stay at their resting value 127, and the upper half of the last byte is 0,
            // so only the hat varies between rows.
            Send(*device, {1, 127, 127, hat.value});
            EXPECT_EQ(joystick->hatswitch->up->isPressed(), hat.up) << int(hat.value);
            EXPECT_EQ(joystick->hatswitch->right->isPressed(), hat.right) << int(hat.value);
            EXPECT_EQ(joystick->hatswitch->down->isPressed(), hat.down) << int(hat.value);
            EXPECT_EQ(joystick->hatswitch->left->isPressed(), hat.left) << int(hat.value);
        }

        // A second device of the same kind takes the layout registered for the first.
        const int32_t layouts = manager.layouts().layoutCount();
        InputDevice* second = Report(8);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->layout(), device->layout());
        EXPECT_EQ(manager.layouts().layoutCount(), layouts);
        EXPECT_EQ(changes.size(), 1u) << "the layout is not registered again, so the first device is not rebuilt";
        EXPECT_EQ(manager.TryGetDeviceById(7), device);
        // With the first device's description (its capabilities filled in) the matcher finds it.
        EXPECT_EQ(manager.FindLayoutForDevice(device->description()), device->internedLayout());
        // The listener writes to the local changes through a reference, so it must not stay
        // registered once the test is over.
        manager.RemoveLayoutChangeListener(listener);
    }

    // Checks, without a device, how one field is turned into a control: its layout, name, state
    // format, parameters, usages and resting value.
    TEST_F(HIDSupportTest, ElementsDecideTheirControls)
    {
        struct Row
        {
            const char* what;
            HIDElementDescriptor element;
            const char* layout; // none: ""
            const char* name;
            const char* format;
            const char* parameters;
            std::vector<std::string> usages;
            std::optional<int32_t> defaultState;
        };
        // The numbers for the signed X: the extents become -32768 / 32768 = -1 and 32767 / 32768 =
        // 0.9999695, and their midpoint is -1.5258789e-05. An unsigned 8-bit axis spans 0 to 1
        // with its middle at 0.5. Ry has no logical extents (0 and 0), so it is not normalised,
        // only inverted. The hat from 1 to 8 rests at 0, the value outside its range, and a hat
        // with only four positions gets no control.
        const Row rows[] = {
            {"signed 16-bit X",
             Desktop(GenericDesktop::kX, 8, 16, -32768, 32767),
             "Axis",
             "x",
             "SHRT",
             "normalize,normalizeMin=-1,normalizeMax=0.9999695,normalizeZero=-1.5258789e-05",
             {},
             std::nullopt},
            {"8-bit Rz",
             Desktop(GenericDesktop::kRz, 8, 8, 0, 255),
             "Axis",
             "rz",
             "BYTE",
             "normalize,normalizeMin=0,normalizeMax=1,normalizeZero=0.5",
             {"Twist"},
             127},
            {"slider",
             Desktop(GenericDesktop::kSlider, 8, 8, 0, 255),
             "Axis",
             "slider",
             "BYTE",
             "normalize,normalizeMin=0,normalizeMax=1,normalizeZero=0.5",
             {},
             127},
            {"32-bit unsigned Ry",
             Desktop(GenericDesktop::kRy, 0, 32, 0, 0),
             "Axis",
             "ry",
             "UINT",
             "invert",
             {},
             std::nullopt},
            {"hat 1..8", Desktop(GenericDesktop::kHatSwitch, 8, 4, 1, 8, 0x42), "Dpad", "hat", "BIT ", "", {}, 0},
            {"hat 0..3", Desktop(GenericDesktop::kHatSwitch, 8, 4, 0, 3, 0x42), "", "", "", "", {}, std::nullopt},
            {"start", Desktop(GenericDesktop::kStart, 8, 1, 0, 1), "Button", "start", "BIT ", "", {}, std::nullopt},
            {"button 1",
             Element(UsagePage::kButton, 1, 8, 1, 0, 1),
             "Button",
             "trigger",
             "BIT ",
             "",
             {"PrimaryTrigger", "PrimaryAction"},
             std::nullopt},
            {"button 2",
             Element(UsagePage::kButton, 2, 9, 1, 0, 1),
             "Button",
             "button2",
             "BIT ",
             "",
             {"SecondaryTrigger", "SecondaryAction"},
             std::nullopt},
            {"button 12",
             Element(UsagePage::kButton, 12, 9, 1, 0, 1),
             "Button",
             "button12",
             "BIT ",
             "",
             {},
             std::nullopt},
            {"a vendor field", Element(UsagePage::kVendorDefined, 1, 8, 8, 0, 255), "", "", "", "", {}, std::nullopt},
        };
        for (const Row& row : rows)
        {
            const std::optional<std::string> layout = DetermineLayout(row.element);
            EXPECT_EQ(layout.value_or(""), row.layout) << row.what;
            // A field without a layout becomes no control, so the row's other columns have nothing
            // to be compared with.
            if (!layout)
                continue;
            EXPECT_EQ(DetermineName(row.element), row.name) << row.what;
            EXPECT_EQ(DetermineFormat(row.element).ToString(), row.format) << row.what;
            EXPECT_EQ(DetermineParameters(row.element), row.parameters) << row.what;
            EXPECT_EQ(DetermineUsages(row.element), row.usages) << row.what;
            EXPECT_EQ(DetermineDefaultState(row.element), row.defaultState) << row.what;
        }
        // An output field is never a control; X and Y are usable on their own.
        HIDElementDescriptor output = Desktop(GenericDesktop::kZ, 0, 8, 0, 255);
        // The same kind of field would be an axis as an input; only the report type rules it out.
        output.reportType = HIDReportType::kOutput;
        EXPECT_FALSE(DetermineLayout(output));
        // Holds even with logical extents of 0 and 0.
        EXPECT_TRUE(IsUsableElement(Desktop(GenericDesktop::kY, 0, 8, 0, 0)));
    }

    // Y comes before X here and the two differ in size, so the stick cannot simply start at X or
    // be twice as wide as one axis.
    TEST_F(HIDSupportTest, TheBuilderPlacesTheStickFromTheEarlierAxisAndNamesDuplicatesApart)
    {
        HIDDeviceDescriptor descriptor;
        descriptor.usagePage = UsagePage::kGenericDesktop;
        descriptor.usage = int32_t(GenericDesktop::kMultiAxisController);
        descriptor.elements = {Desktop(GenericDesktop::kY, 8, 8, 0, 255), Desktop(GenericDesktop::kX, 16, 16, 0, 65535),
                               Desktop(GenericDesktop::kZ, 32, 8, 0, 255), Desktop(GenericDesktop::kZ, 40, 8, 0, 255)};
        // The lambda holds descriptor by reference and builds the JSON when the layout is loaded,
        // so descriptor must still be alive at the FindOrLoadLayout below.
        manager.layouts().RegisterLayoutBuilder(Utilities::InternedString("HID::Test"),
                                                Utilities::InternedString("HID"), [&] { return Built(descriptor); });
        const auto layout = manager.layouts().FindOrLoadLayout(Utilities::InternedString("HID::Test"));
        EXPECT_EQ(layout->stateFormat, HID::HID::kStateFormat);
        EXPECT_EQ((*layout)["stick"].offset, 1u) << "from Y's byte";
        // Y starts at bit 8 and X ends at 16 + 16 = 32, so the stick covers 32 - 8 = 24 bits.
        EXPECT_EQ((*layout)["stick"].sizeInBits, 24u) << "to the end of X";
        // X is at byte 2 of the report and the stick at byte 1, so 2 - 1 = 1.
        EXPECT_EQ((*layout)["stick/x"].offset, 1u) << "relative to the stick";
        EXPECT_EQ((*layout)["stick/x"].format.ToString(), "USHT");
        EXPECT_NE(layout->FindControl(Utilities::InternedString("z")), nullptr);
        EXPECT_NE(layout->FindControl(Utilities::InternedString("z1")), nullptr) << "the second Z is renamed";
        EXPECT_EQ(layout->typeName, "HID");
    }

    // Goes through the reasons for a device to be turned down, then changes the supported usages
    // back and forth to see devices come and go with them.
    TEST_F(HIDSupportTest, DevicesWithoutAUsableDescriptorGetNoLayout)
    {
        // A keyboard's usage is not supported by default.
        raw = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
               0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};
        EXPECT_EQ(Report(3), nullptr);
        // Descriptor bytes the parser refuses (an End Collection with none open).
        raw = {0xC0};
        // The parser's refusal ends as a null device here and not as an exception.
        EXPECT_EQ(Report(4), nullptr);
        // No product and no vendor id.
        raw = kJoystickDescriptor;
        // The descriptor is a good one this time; what is lacking is anything to name the layout
        // by. A manufacturer alone is not enough.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(5, R"({"interface":"HID","manufacturer":"Acme"})"), nullptr);
        // Another interface is not the HID support's.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(6, R"({"interface":"Other","product":"Stick"})"), nullptr);
        InputDeviceDescription other;
        other.interfaceName = "Other";
        EXPECT_THROW(HID::HID::ReadHIDDeviceDescriptor(other, nullptr), ArgumentException);
        EXPECT_TRUE(manager.devices().empty());

        // Once the keyboard's usage is supported, the reported keyboard appears.
        HIDSupport::SetSupportedHIDUsages(manager, {{UsagePage::kGenericDesktop, 6}});
        // Still a keyboard by its application usage (page 1, usage 6), but its one field is an
        // 8-bit X from 0 to 127, which can become a control.
        raw = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x01, 0x09, 0x30, 0x15,
               0x00, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
        InputDevice* keyboardLike = Report(9, "Acme", "Keys");
        ASSERT_NE(keyboardLike, nullptr);
        // The usage number 6 is appended to the product name.
        EXPECT_EQ(keyboardLike->layout(), "HID::Acme Keys-6");
        EXPECT_NE(dynamic_cast<HID::HID*>(keyboardLike), nullptr);
        // Leaving the list again removes it, and its generated layout (the listeners hear of
        // it), so the same keyboard reported again gets no device.
        std::vector<std::string> changes;
        const int32_t listener =
            manager.AddLayoutChangeListener([&](const std::string& name, InputControlLayoutChange change)
                                            { changes.push_back(name + " " + std::to_string(int(change))); });
        // Removes more than the device: the layout generated for it goes too, and the listener is
        // told of it as change 1, a removal.
        HIDSupport::SetSupportedHIDUsages(manager, {});
        EXPECT_TRUE(manager.devices().empty());
        EXPECT_FALSE(manager.layouts().HasLayout(Utilities::InternedString("HID::Acme Keys-6")));
        EXPECT_EQ(changes, std::vector<std::string>{"HID::Acme Keys-6 1"});
        EXPECT_EQ(Report(10, "Acme", "Keys"), nullptr);
        // Supported once more, both reported keyboards get devices: the first one's report was kept.
        HIDSupport::SetSupportedHIDUsages(manager, {{UsagePage::kGenericDesktop, 6}});
        // Device 10 was turned down when it was reported, yet it appears now without another
        // report: descriptions are remembered even when they lead to no device.
        ASSERT_EQ(manager.devices().size(), 2u);
        EXPECT_NE(manager.TryGetDeviceById(9), nullptr);
        EXPECT_NE(manager.TryGetDeviceById(10), nullptr);
        manager.RemoveLayoutChangeListener(listener);
    }

    // raw stays empty here, so the device can only come from the JSON in parsed.
    TEST_F(HIDSupportTest, AParsedDescriptorFromTheRuntimeIsStoredVerbatimAsTheCapabilities)
    {
        HIDDeviceDescriptor descriptor;
        descriptor.vendorId = 0x1234;
        descriptor.productId = 0x0042;
        descriptor.usagePage = UsagePage::kGenericDesktop;
        descriptor.usage = int32_t(GenericDesktop::kGamepad);
        descriptor.elements = {Desktop(GenericDesktop::kX, 0, 8, 0, 255), Desktop(GenericDesktop::kY, 8, 8, 0, 255),
                               Element(UsagePage::kButton, 1, 16, 1, 0, 1)};
        parsed = ToJson(descriptor);
        // The description has neither product nor ids. The name has to come from the ids inside
        // the parsed descriptor, written as four hex digits each.
        InputDevice* device = manager.OnNativeDeviceDiscovered(11, R"({"interface":"HID"})");
        ASSERT_NE(device, nullptr);
        // Compares the whole text: parsing the JSON and writing it again could change it, and that
        // would fail here.
        EXPECT_EQ(device->description().capabilities, parsed);
        EXPECT_EQ(device->layout(), "HID::0x1234-0x0042") << "named by its ids";
        const HIDDeviceDescriptor back = FromJson(parsed);
        EXPECT_EQ(back.vendorId, 0x1234);
        ASSERT_EQ(back.elements.size(), 3u);
        EXPECT_EQ(back.elements[2].usagePage, UsagePage::kButton);
        // An optional value that was never set must come back unset from the JSON, not as 0.
        EXPECT_FALSE(back.elements[0].usageMin.has_value());

        // Broken JSON from the runtime is logged and gives no device.
        parsed = "{\"elements\": [";
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(12, R"({"interface":"HID","product":"Broken"})"), nullptr);
        EXPECT_FALSE(Errors().empty());
    }

    // Records a device whose layout exists only in the manager that generated it, then replays the
    // trace into a manager without that layout. This works only if the trace carries the layout's
    // JSON along.
    TEST_F(HIDSupportTest, ATraceCarriesAGeneratedLayoutSoAReplayElsewhereCanBuildTheDevice)
    {
        raw = kJoystickDescriptor;
        InputDevice* device = Report(7);
        ASSERT_NE(device, nullptr);
        LowLevel::InputEventTrace trace;
        trace.Enable(manager, false);
        // Sent while the trace is enabled, so the event is recorded: x at 255, y at rest and the
        // hat at its null value 8.
        Send(*device, {1, 255, 127, 8});
        trace.Disable();
        ASSERT_EQ(trace.deviceInfos().size(), 1u);
        const std::string& json = trace.deviceInfos()[0].m_FullLayoutJson;
        EXPECT_NE(json.find("\"HID::Acme Stick\""), std::string::npos) << json;

        // Another manager that never saw the device (no HID support) builds it from the trace.
        InputManager other;
        LowLevel::ReplayController replay(trace, other);
        // Has the replay create its own device in the other manager, since no device there matches
        // the recorded one.
        replay.MapAllDevicesToNewInstances().PlayAll();
        ASSERT_EQ(replay.createdDevices().size(), 1u);
        InputDevice* created = replay.createdDevices()[0];
        EXPECT_EQ(created->layout(), "HID::Acme Stick");
        EXPECT_NE(dynamic_cast<Joystick*>(created), nullptr);
        // The buffer passed in is empty, so the x value read next can only come from the replayed
        // event.
        other.Update(InputUpdateType::Dynamic, LowLevel::InputEventBuffer());
        EXPECT_GT(dynamic_cast<Joystick&>(*created).stick->x->ReadValue(), 0.9f);
        replay.Dispose();
    }

} // namespace
