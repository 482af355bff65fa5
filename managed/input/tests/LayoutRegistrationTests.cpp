// Layouts registered through the manager while devices exist: the devices built from a changed
// layout are built again, a matcher gives reported devices without a layout their device, a
// removed layout takes its devices along, and the layout-change listeners hear each step.
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputManager.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace layout_registration_tests
{
    using namespace KolviEngine::InputSystem;

    // Several tests register this same text. The name is what ties a registration to its devices,
    // so registering another text called Throttle replaces this one instead of adding a second
    // layout.
    const char* const kThrottle = R"({"name": "Throttle", "extend": "Joystick", "controls": [
        {"name": "lever", "layout": "Axis", "offset": 12, "format": "FLT"}]})";

    // GoogleTest builds a new fixture for each test, so a test starts with a manager that holds
    // its built-in layouts and no devices, and with empty logs of back-end commands and layout
    // changes.
    class LayoutRegistrationTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Stands in for the device back end. It answers 0 to whatever it is sent and logs the
            // command's type code with the device id, so enabling device 7 reads "ENBL 7".
            manager.SetCommandHandler(
                [this](int32_t deviceId, InputDeviceCommand& command) -> int64_t
                {
                    commands.push_back(command.type.ToString() + " " + std::to_string(deviceId));
                    return 0;
                });
            // The listener is attached after the manager was constructed, so the built-in
            // registrations never show up in the change log and a test sees only the steps it
            // causes itself.
            manager.AddLayoutChangeListener(
                [this](const std::string& name, InputControlLayoutChange change)
                {
                    // Indexed by the enum's integer value, so the order of these words has to
                    // follow the order of the InputControlLayoutChange values.
                    static const char* const kinds[] = {"Added", "Removed", "Replaced"};
                    changes.push_back(name + " " + kinds[int32_t(change)]);
                });
        }
        // Reports a device as the platform would. The product is pasted into the JSON unescaped,
        // so it must hold no quotes or backslashes. Interface and manufacturer are the same for
        // each report, which leaves the product to tell them apart. The result is null when no
        // layout is found.
        InputDevice* Report(int32_t id, const char* product)
        {
            return manager.OnNativeDeviceDiscovered(
                id, std::string(R"({"interface":"HID","manufacturer":"Acme","product":")") + product + R"("})");
        }

        InputManager manager;
        std::vector<std::string> commands;
        std::vector<std::string> changes;
    };

    // Every built-in layout is a registration, so a new manager's version already counts them.
    TEST_F(LayoutRegistrationTest, ANewManagersVersionCountsItsBuiltInLayouts)
    {
        // Without this check the equality below would also hold for a manager that registered
        // nothing, as 0 equals 0.
        ASSERT_GT(manager.metrics().currentLayoutCount, 0);
        EXPECT_EQ(manager.layoutRegistrationVersion(), manager.metrics().currentLayoutCount);
    }

    TEST_F(LayoutRegistrationTest, RegisteringALayoutAgainRebuildsItsDevicesAndSaysReplaced)
    {
        // Read after construction, so the later check measures only this test's own registrations.
        // The first text and its replacement each add one, which gives version + 2; adding devices
        // does not count.
        const int32_t version = manager.layoutRegistrationVersion();
        manager.RegisterControlLayout(kThrottle);
        InputDevice* first = &manager.AddDevice("Throttle");
        // The id is kept because it survives the rebuild while the object does not, so it is the
        // way to find the successor.
        const int32_t id = first->deviceId();
        InputDevice& pad = manager.AddDevice("Gamepad");
        // The same name again, now with a second control.
        manager.RegisterControlLayout(R"({"name": "Throttle", "extend": "Joystick", "controls": [
            {"name": "lever", "layout": "Axis", "offset": 12, "format": "FLT"},
            {"name": "trim", "layout": "Axis", "offset": 16, "format": "FLT"}]})");
        EXPECT_EQ(manager.layoutRegistrationVersion(), version + 2);
        EXPECT_EQ(changes, (std::vector<std::string>{"Throttle Added", "Throttle Replaced"}));
        InputDevice* second = manager.TryGetDeviceById(id);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_NE(second->TryGetChildControl("trim"), nullptr);
        // This reads the object that was replaced, so the test relies on it still existing after
        // the manager has dropped it from its devices.
        EXPECT_FALSE(first->added());
        // Devices of other layouts stay the objects they were.
        EXPECT_EQ(manager.TryGetDeviceById(pad.deviceId()), &pad);
        // Two and not three: the rebuilt throttle takes the place of the old one beside the
        // gamepad.
        EXPECT_EQ(manager.devices().size(), 2u);
    }

    TEST_F(LayoutRegistrationTest, AnOverrideRebuildsTheDevicesOfItsBaseAndLeavesTheBaseTableAlone)
    {
        InputDevice& pad = manager.AddDevice("Gamepad");
        const int32_t id = pad.deviceId();
        // Taken before the override is registered, so that the same query afterwards can be
        // compared with it.
        const std::vector<std::string> basedOnGamepad = manager.ListControlLayouts("Gamepad");
        manager.RegisterControlLayout(R"({"name": "JumpAlias", "extend": "Gamepad", "controls": [
            {"name": "buttonSouth", "alias": "jump"}]})",
                                      {}, true);
        InputDevice* rebuilt = manager.TryGetDeviceById(id);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_NE(rebuilt, &pad);
        InputControl* jump = rebuilt->TryGetChildControl("jump");
        ASSERT_NE(jump, nullptr);
        // The override names an existing control and gives it an alias. Looking up "jump"
        // therefore finds buttonSouth under its own name, not a new control.
        EXPECT_EQ(jump->name(), "buttonSouth");
        // Listed among the texts, but nothing is based on it and the base list is unchanged.
        const std::vector<std::string> all = manager.ListControlLayouts();
        EXPECT_NE(std::find(all.begin(), all.end(), "JumpAlias"), all.end());
        // The text does say it extends Gamepad, but an override is not entered in the base table,
        // so asking for its base gives an empty name.
        EXPECT_TRUE(manager.layouts().GetBaseLayoutName(InternedString("JumpAlias")).isEmpty());
        EXPECT_EQ(manager.ListControlLayouts("Gamepad"), basedOnGamepad);
        // One entry only: Gamepad's devices were rebuilt, yet the listeners hear of the override's
        // name and get no "Gamepad Replaced".
        EXPECT_EQ(changes, std::vector<std::string>{"JumpAlias Added"});
    }

    TEST_F(LayoutRegistrationTest, AMatcherGivesReportedDevicesTheirDeviceAndReplacesWorseFits)
    {
        // A report no layout fits makes no device (the back end is told to disable it).
        EXPECT_EQ(Report(7, "Throttle One"), nullptr);
        // Drops what the unmatched report sent, so the search for an enable command further down
        // sees only later traffic.
        commands.clear();
        manager.RegisterControlLayout(kThrottle);
        // Registering the layout alone is not enough, because nothing yet connects the report's
        // product to it; the matcher below does that.
        EXPECT_EQ(manager.TryGetDeviceById(7), nullptr);
        // The product is given as a pattern, so "Throttle.*" accepts the reported "Throttle One".
        manager.RegisterControlLayoutMatcher(InternedString("Throttle"),
                                             InputDeviceMatcher().WithInterface("HID").WithProduct("Throttle.*"));
        InputDevice* throttle = manager.TryGetDeviceById(7);
        ASSERT_NE(throttle, nullptr);
        EXPECT_EQ(throttle->layout(), "Throttle");
        // The device was disabled when nothing recognised it, so it has to be enabled again once
        // it gets a layout.
        EXPECT_NE(std::find(commands.begin(), commands.end(), "ENBL 7"), commands.end());

        // A better fit for a live device replaces it: a new object with the same id.
        manager.RegisterControlLayout(R"({"name": "ThrottleOne", "extend": "Throttle"})");
        // Report 7 now agrees on interface, product and manufacturer, against two properties for
        // the earlier matcher, which makes ThrottleOne the better fit.
        manager.RegisterControlLayoutMatcher(
            InternedString("ThrottleOne"),
            InputDeviceMatcher().WithInterface("HID").WithProduct("Throttle One").WithManufacturer("Acme"));
        InputDevice* better = manager.TryGetDeviceById(7);
        ASSERT_NE(better, nullptr);
        EXPECT_NE(better, throttle);
        EXPECT_EQ(better->layout(), "ThrottleOne");
        // The replacement must still count as a device of the back end, unlike one made through
        // AddDevice.
        EXPECT_TRUE(better->native());
        EXPECT_EQ(manager.devices().size(), 1u);

        // The matcher given here has a property, so the empty layout name is the sole reason to
        // refuse. The next check turns this round: a good name with a matcher that has nothing to
        // match.
        EXPECT_THROW(manager.RegisterControlLayoutMatcher(InternedString(), InputDeviceMatcher().WithProduct("x")),
                     ArgumentNullException);
        EXPECT_THROW(manager.RegisterControlLayoutMatcher(InternedString("Throttle"), InputDeviceMatcher()),
                     ArgumentException);
    }

    TEST_F(LayoutRegistrationTest, RemovingALayoutTakesTheDevicesUsingItAndKeepsTheirReports)
    {
        manager.RegisterControlLayout(R"({"name": "Lever", "extend": "Axis"})");
        manager.RegisterControlLayout(R"({"name": "LeverBox", "extend": "Joystick", "controls": [
            {"name": "lever", "layout": "Lever", "offset": 12, "format": "FLT"}]})");
        manager.RegisterControlLayoutMatcher(InternedString("LeverBox"), InputDeviceMatcher().WithProduct("Box"));
        ASSERT_NE(Report(9, "Box"), nullptr);
        InputDevice& pad = manager.AddDevice("Gamepad");
        // Forgets the two registrations above, so that the log compared below holds the removal
        // alone.
        changes.clear();
        // Used by a child control only: the whole device goes.
        manager.RemoveControlLayout("Lever");
        EXPECT_EQ(manager.TryGetDeviceById(9), nullptr);
        EXPECT_EQ(manager.devices(), std::vector<InputDevice*>{&pad});
        // The report outlives its device and is marked as removed. The gamepad is not in this
        // list, since it was added by name and never reported.
        ASSERT_EQ(manager.availableDevices().size(), 1u);
        EXPECT_TRUE(manager.availableDevices()[0].isRemoved);
        EXPECT_FALSE(manager.layouts().HasLayout(InternedString("Lever")));
        // LeverBox lost its device but was not itself removed, so no entry is logged for it.
        EXPECT_EQ(changes, std::vector<std::string>{"Lever Removed"});
        EXPECT_THROW(manager.RemoveControlLayout(""), ArgumentNullException);
        // The namespace is joined before the name.
        manager.RemoveControlLayout("Box", "Acme");
        // No layout called Acme::Box was registered in this test; the listeners are told of the
        // removal all the same.
        EXPECT_EQ(changes.back(), "Acme::Box Removed");
    }

    TEST_F(LayoutRegistrationTest, ListingByBaseNamesTheLayoutsDerivedFromItButNotItself)
    {
        // Sets up a chain of two steps, Pad3 to Pad2 to Gamepad, so that listing by Gamepad has to
        // find an indirect descendant as well as a direct one.
        manager.RegisterControlLayout(R"({"name": "Pad2", "extend": "Gamepad"})");
        manager.RegisterControlLayout(R"({"name": "Pad3", "extend": "Pad2"})");
        const std::vector<std::string> fromPad2 = manager.ListControlLayouts("Pad2");
        EXPECT_EQ(fromPad2, std::vector<std::string>{"Pad3"});
        const std::vector<std::string> fromGamepad = manager.ListControlLayouts("Gamepad");
        EXPECT_NE(std::find(fromGamepad.begin(), fromGamepad.end(), "Pad2"), fromGamepad.end());
        EXPECT_NE(std::find(fromGamepad.begin(), fromGamepad.end(), "Pad3"), fromGamepad.end());
        EXPECT_EQ(std::find(fromGamepad.begin(), fromGamepad.end(), "Gamepad"), fromGamepad.end());
        // The walk along the bases: the child itself is not based on itself, nor a base on its
        // child, and a chain that comes back to itself ends.
        const auto& layouts = manager.layouts();
        // The base comes first and the child second. Starting at Pad3, the walk passes Pad2 and
        // reaches Gamepad.
        EXPECT_TRUE(layouts.IsBasedOn(InternedString("Gamepad"), InternedString("Pad3")));
        EXPECT_FALSE(layouts.IsBasedOn(InternedString("Pad3"), InternedString("Pad3")));
        EXPECT_FALSE(layouts.IsBasedOn(InternedString("Pad3"), InternedString("Gamepad")));
        // LoopB does not exist yet at this point. Registration accepts an unknown base, which is
        // what makes a circular chain possible at all.
        manager.RegisterControlLayout(R"({"name": "LoopA", "extend": "LoopB"})");
        manager.RegisterControlLayout(R"({"name": "LoopB", "extend": "LoopA"})");
        // The walk goes from LoopA to LoopB and back to LoopA without meeting Gamepad; it has to
        // stop there and answer false instead of running on.
        EXPECT_FALSE(layouts.IsBasedOn(InternedString("Gamepad"), InternedString("LoopA")));
        // LoopB is the first step from LoopA, so it is found before the chain closes.
        EXPECT_TRUE(layouts.IsBasedOn(InternedString("LoopB"), InternedString("LoopA")));
        EXPECT_NE(manager.TryLoadControlLayout(InternedString("Pad3")), nullptr);
        // An unknown name gives null here, not an exception.
        EXPECT_EQ(manager.TryLoadControlLayout(InternedString("NoSuchLayout")), nullptr);
    }

    // A layout asked for by name is the caller's own: changing it changes neither the next one
    // asked for nor the devices built from the cache.
    TEST_F(LayoutRegistrationTest, ALoadedLayoutIsTheCallersOwnAndChangesNoDevice)
    {
        manager.RegisterControlLayout(R"({"name": "Pad2", "extend": "Gamepad", "displayName": "Second Pad"})");
        const std::shared_ptr<Layouts::InputControlLayout> mine = manager.TryLoadControlLayout(InternedString("Pad2"));
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->displayName(), "Second Pad");
        // Changes a plain value and also drops the whole control list, so sharing of either one
        // with the manager would show in the checks below.
        mine->storedDisplayName = "Changed";
        mine->controls = nullptr;
        const std::shared_ptr<Layouts::InputControlLayout> again = manager.TryLoadControlLayout(InternedString("Pad2"));
        EXPECT_NE(again, mine);
        EXPECT_EQ(again->displayName(), "Second Pad");
        EXPECT_NE(again->controls, nullptr);
        // Added after the caller's copy was spoiled: had the manager built from that copy, the
        // device would carry the changed name and have no controls. buttonSouth comes from the
        // Gamepad base.
        InputDevice& pad = manager.AddDevice("Pad2");
        EXPECT_EQ(pad.displayName(), "Second Pad");
        EXPECT_NE(pad.TryGetChildControl("buttonSouth"), nullptr);
    }

    TEST_F(LayoutRegistrationTest, EveryFindLayoutHookRunsTheFirstNameDecidesAndANewHookRevisitsReports)
    {
        manager.RegisterControlLayout(kThrottle);
        EXPECT_EQ(Report(12, "Lever"), nullptr) << "no matcher and no hook knows it";
        // A report that nobody recognises is answered with a disable command.
        EXPECT_EQ(commands, std::vector<std::string>{"DSBL 12"});
        commands.clear();

        // A hook that names nothing: the report is looked at again and stays disabled.
        std::vector<std::string> seen;
        // A hook receives the layout name found so far, empty when there is none, and returns
        // nullopt to leave the choice to others. Adding it runs it at once over the reports that
        // have no device.
        manager.AddFindLayoutHook(
            [&](InputDeviceDescription&, const std::string& found,
                const std::function<int64_t(InputDeviceCommand&)>&) -> std::optional<std::string>
            {
                seen.push_back("first:" + found);
                return std::nullopt;
            });
        EXPECT_EQ(seen, std::vector<std::string>{"first:"});
        EXPECT_EQ(commands, std::vector<std::string>{"DSBL 12"}) << "still unrecognised: disabled again";
        EXPECT_EQ(manager.TryGetDeviceById(12), nullptr);

        // The first hook that names a layout decides; the later ones still run and see it.
        manager.AddFindLayoutHook(
            [&](InputDeviceDescription&, const std::string& found,
                const std::function<int64_t(InputDeviceCommand&)>&) -> std::optional<std::string>
            {
                seen.push_back("second:" + found);
                return std::string("Throttle");
            });
        // Cleared before the third hook is added, so that anything logged by the next check would
        // have to come from that adding.
        seen.clear();
        manager.AddFindLayoutHook(
            [&](InputDeviceDescription&, const std::string& found,
                const std::function<int64_t(InputDeviceCommand&)>&) -> std::optional<std::string>
            {
                seen.push_back("third:" + found);
                return std::string("Gamepad");
            });
        // Report 12 already has its device, so the revisit has nothing to ask the hooks about.
        EXPECT_TRUE(seen.empty()) << "the second hook's adding already made the device";
        InputDevice* lever = manager.TryGetDeviceById(12);
        ASSERT_NE(lever, nullptr);
        EXPECT_EQ(lever->layout(), "Throttle");

        seen.clear();
        InputDevice* other = Report(13, "Lever Two");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->layout(), "Throttle");
        // The hooks run in the order they were added. The first names nothing, so the second still
        // sees an empty name; the third sees Throttle, and its own answer of Gamepad is ignored.
        EXPECT_EQ(seen, (std::vector<std::string>{"first:", "second:", "third:Throttle"}));
    }

    // The log sinks below are captureless lambdas turned into plain function pointers by the unary
    // plus, so they need a list they can reach without a capture. It is shared between tests,
    // hence the clear before each use.
    std::vector<std::string>& LoggedErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }

    // Applying settings or adding a hook revisits every report; a layout that fails to build
    // there leaves the report without a device, silently, and the rest still get theirs.
    TEST_F(LayoutRegistrationTest, ARevisitedReportWhoseLayoutFailsToBuildIsPassedOverSilently)
    {
        manager.RegisterControlLayout(kThrottle);
        // The missing base does not stop the registration; it makes the layout fail when a device
        // is built from it.
        manager.RegisterControlLayout(R"({"name": "Broken", "extend": "NoSuchBase"})");
        EXPECT_EQ(Report(12, "Lever"), nullptr);
        EXPECT_EQ(Report(13, "Lever Two"), nullptr);
        // Installed before the hook is added, because the revisit happens inside that call. The
        // earlier sink is put back afterwards so that later tests log as before.
        const InputLog::Sink previous = InputLog::SetSink(+[](const std::string& m) { LoggedErrors().push_back(m); });
        LoggedErrors().clear();
        // The comparison is exact, so "Lever" gets the broken layout and "Lever Two" gets
        // Throttle. One report fails and the other succeeds within the same revisit.
        manager.AddFindLayoutHook([](InputDeviceDescription& description, const std::string&,
                                     const std::function<int64_t(InputDeviceCommand&)>&) -> std::optional<std::string>
                                  { return std::string(description.product == "Lever" ? "Broken" : "Throttle"); });
        InputLog::SetSink(previous);
        EXPECT_EQ(manager.TryGetDeviceById(12), nullptr);
        ASSERT_NE(manager.TryGetDeviceById(13), nullptr);
        EXPECT_EQ(manager.TryGetDeviceById(13)->layout(), "Throttle");
        EXPECT_EQ(LoggedErrors(), std::vector<std::string>{});
    }

    // A matcher's layout that cannot build a reported device: each matching report is tried,
    // its failure logged with what it was about and then the exception itself, and none is
    // told to resume.
    TEST_F(LayoutRegistrationTest, AMatchersLayoutThatCannotBuildLogsEachReportAndGoesOn)
    {
        manager.RegisterControlLayout(R"({"name": "Broken", "extend": "NoSuchBase"})");
        EXPECT_EQ(Report(20, "Broken Lever"), nullptr);
        EXPECT_EQ(Report(21, "Broken Pedal"), nullptr);
        // Forgets the disable commands of the two reports, leaving only what the matcher's
        // registration sends.
        commands.clear();
        const InputLog::Sink previous = InputLog::SetSink(+[](const std::string& m) { LoggedErrors().push_back(m); });
        LoggedErrors().clear();
        manager.RegisterControlLayoutMatcher(InternedString("Broken"), InputDeviceMatcher().WithProduct("Broken.*"));
        InputLog::SetSink(previous);
        EXPECT_EQ(manager.TryGetDeviceById(20), nullptr);
        EXPECT_EQ(manager.TryGetDeviceById(21), nullptr);
        // Two reports with two messages each. This is an assertion that ends the test because the
        // loop below indexes up to entry 3.
        ASSERT_EQ(LoggedErrors().size(), 4u);
        // Entries 0 and 2 say which device failed, in the order the reports came in; entries 1 and
        // 3, read as i + 1, hold the exception that belongs to each.
        for (size_t i : {size_t(0), size_t(2)})
        {
            EXPECT_NE(LoggedErrors()[i].find("could not add input device of layout 'Broken'"), std::string::npos)
                << LoggedErrors()[i];
            EXPECT_NE(LoggedErrors()[i].find(i == 0 ? "Broken Lever" : "Broken Pedal"), std::string::npos)
                << LoggedErrors()[i];
            EXPECT_EQ(LoggedErrors()[i + 1].find("could not add"), std::string::npos) << LoggedErrors()[i + 1];
            EXPECT_NE(LoggedErrors()[i + 1].find("Exception"), std::string::npos) << LoggedErrors()[i + 1];
        }
        // Searching backwards from position 0 can match only at the start, so this counts the
        // entries that begin with ENBL, such as "ENBL 20".
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [](const std::string& c) { return c.rfind("ENBL", 0) == 0; }),
                  0);
    }

    TEST_F(LayoutRegistrationTest, LayoutsAreListedTypesFirstThenTextsThenBuilders)
    {
        manager.RegisterControlLayout(R"({"name": "ZText", "extend": "Gamepad"})");
        // A builder that returns null is enough, because the test lists the name and never builds
        // a device from it.
        manager.RegisterControlLayoutBuilder([] { return std::shared_ptr<Layouts::InputControlLayout>(); }, "ZBuilt",
                                             "Gamepad");
        const std::vector<std::string> all = manager.ListControlLayouts();
        // Gives the position in the list, or the list's size when the name is absent. The three
        // assertions below must therefore come first: a missing ZBuilt would otherwise pass as
        // coming after ZText.
        const auto at = [&](const char* name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
        // Made signed to match the iterator difference that it is compared with.
        const auto end = std::ptrdiff_t(all.size());
        ASSERT_LT(at("Gamepad"), end);
        ASSERT_LT(at("ZText"), end);
        ASSERT_LT(at("ZBuilt"), end);
        EXPECT_LT(at("Gamepad"), at("ZText")) << "a class's layout comes before every text";
        EXPECT_LT(at("ZText"), at("ZBuilt")) << "texts before builders";
        EXPECT_EQ(all.back(), "ZBuilt");
    }
} // namespace layout_registration_tests
