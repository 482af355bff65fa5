// Binding overrides, display texts and interactive rebinding on a manager with a test clock:
// overrides select bindings as masks and reach resolution, display texts read layouts'
// names and composites' formats, and a rebinding takes the next key pressed (after its match
// wait) while the events it matched never reach the actions.
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace input_rebinding_tests
{
    using namespace KolviEngine::InputSystem;
    using LowLevel::InputEvent;

    // Read by the clock function that SetUp installs. It has namespace scope so that the lambda
    // can read it without a capture. It keeps its value from one test to the next, which is why
    // SetUp sets it again.
    double g_Now = 0.0;

    // Tests address bindings by their index within an action, so the order here matters. Jump has
    // 0 space and 1 buttonSouth. Fire has 0 enter, 1 the Shifted composite, 2 modifier and 3
    // button. Move has 0 the WASD composite, then 1 up, 2 left, 3 down and 4 right. Moving or
    // inserting an entry shifts the numbers used further down.
    constexpr const char* kActions = R"({"name": "Controls", "maps": [{"name": "Player", "actions": [
        {"name": "Jump", "type": "Button"},
        {"name": "Fire", "type": "Button", "interactions": "hold"},
        {"name": "Move", "type": "Value", "expectedControlType": "Vector2"}],
      "bindings": [
        {"path": "<Keyboard>/space", "action": "Jump", "groups": "Keyboard"},
        {"path": "<Gamepad>/buttonSouth", "action": "Jump", "groups": "Gamepad"},
        {"path": "<Keyboard>/enter", "action": "Fire", "groups": "Keyboard", "interactions": "tap"},
        {"name": "WASD", "path": "2DVector", "action": "Move", "isComposite": true},
        {"name": "up", "path": "<Keyboard>/w", "action": "Move", "isPartOfComposite": true},
        {"name": "left", "path": "<Keyboard>/a", "action": "Move", "isPartOfComposite": true},
        {"name": "down", "path": "<Keyboard>/s", "action": "Move", "isPartOfComposite": true},
        {"name": "right", "path": "<Keyboard>/d", "action": "Move", "isPartOfComposite": true},
        {"name": "Shifted", "path": "ButtonWithOneModifier", "action": "Fire", "isComposite": true},
        {"name": "modifier", "path": "<Keyboard>/leftShift", "action": "Fire", "isPartOfComposite": true},
        {"name": "button", "path": "<Keyboard>/f", "action": "Fire", "isPartOfComposite": true}]}],
      "controlSchemes": [
        {"name": "Keyboard", "bindingGroup": "Keyboard", "devices": [{"devicePath": "<Keyboard>"}]},
        {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"devicePath": "<Gamepad>"}]}]})";

    // Gives each test a fresh manager, one keyboard, one gamepad and the asset above. SetUp
    // enables no action, so a test enables the ones it wants to see performed.
    class Rebinding : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            g_Now = 1.0;
            // The manager is a member and is already constructed here, but the devices are added
            // after the test clock is in place. The second function stays at zero throughout.
            InputRuntimeClock::Install([] { return g_Now; }, [] { return 0.0; });
            // Casting to a reference throws std::bad_cast if the layout yields another device
            // class, so SetUp fails here instead of leaving a null pointer for a test to trip
            // over.
            keyboard = &dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
            gamepad = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            // The three action pointers below are borrowed from the asset and are valid only as
            // long as it lives.
            asset = InputActionAsset::FromJson(kActions);
            jump = asset->FindAction("Jump");
            fire = asset->FindAction("Fire");
            move = asset->FindAction("Move");
        }
        // gtest runs TearDown before the fixture's destructor, so the asset and the manager are
        // destroyed after the test clock has been taken out.
        void TearDown() override { InputRuntimeClock::Install(nullptr, nullptr); }

        // The keyboard with these keys down, in one update at `time`.
        void Keys(std::vector<Key> down, double time)
        {
            // The event carries the whole keyboard state, so a key left out of `down` is reported
            // as released. Keys({}, t) therefore lets go of everything, and holding a key across
            // two calls means naming it in both.
            uint8_t state[Keyboard::kStateSizeInBytes] = {};
            // A key's enum value is its bit number in the state: value / 8 picks the byte and
            // value % 8 the bit. A key with value 19 would set bit 3 of byte 2.
            for (Key key : down)
                state[int32_t(key) / 8] |= uint8_t(1u << (int32_t(key) % 8));
            LowLevel::InputEventBuffer events;
            // The event must have room for the header up to where the state begins plus the full
            // key bit array, as the memcpy below writes that many bytes behind the offset.
            const uint32_t size = LowLevel::StateEvent::kStateOffset + sizeof(state);
            InputEvent* event = events.AllocateEvent(size);
            *event = InputEvent::Make(LowLevel::StateEvent::Type, size, keyboard->deviceId(), time);
            // The assignment above fills the common event header alone. The state format and the
            // state bytes belong to the larger StateEvent and are written through this second view
            // of the same memory.
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = Keyboard::kFormat;
            std::memcpy(stateEvent->state(), state, sizeof(state));
            // The clock moves to the event's time before the update runs, so code that reads the
            // clock during the update sees the same time as the event carries. The match wait and
            // timeout tests count on this.
            g_Now = time;
            manager.Update(InputUpdateType::Dynamic, events);
        }
        // Takes lower-case letters and relies on the letter keys having consecutive enum values:
        // 'd' gives Key::A + 3.
        static Key Letter(char c) { return Key(int32_t(Key::A) + (c - 'a')); }

        // Declared first and so destroyed last: members go in reverse order, which means the asset
        // and its actions are gone before the manager and its devices.
        InputManager manager;
        Keyboard* keyboard = nullptr;
        Gamepad* gamepad = nullptr;
        std::unique_ptr<InputActionAsset> asset;
        InputAction* jump = nullptr;
        InputAction* fire = nullptr;
        InputAction* move = nullptr;
    };

    TEST(BindingIndices, AnActionsIndicesAndItsMapsConvertBothWays)
    {
        // Bindings of fire at 0, 2, 4 and 5 of the map; jump's between them. A binding that names
        // fire by id (in braces or not) belongs to it as well as one naming it in other letter case.
        InputActionMap map("player");
        // This reference is used after another action and six bindings have been added, so it has
        // to stay valid while the map grows.
        InputAction& fire = map.AddAction("fire", InputActionType::Button);
        map.AddAction("jump", InputActionType::Button);
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire"));
        map.AddBinding(InputBinding("<Gamepad>/buttonNorth", "jump"));
        map.AddBinding(InputBinding("<Keyboard>/space", "FIRE"));
        map.AddBinding(InputBinding("<Keyboard>/j", "jump"));
        map.AddBinding(InputBinding("<Mouse>/leftButton", fire.id()));
        map.AddBinding(InputBinding("<Keyboard>/f", "{" + fire.id() + "}"));
        ASSERT_EQ(fire.bindings().size(), 4u) << "the id in braces names it too";
        struct Row
        {
            int32_t mapIndex;
            int32_t actionIndex;
        };
        // Every place of the map: fire's own give their index, the others where one would go.
        const Row rows[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 4}};
        // The expected answer is the number of fire's bindings that lie before the map index. Map
        // index 3 is jump's, and fire's bindings at 0 and 2 come before it, so the answer is 2.
        // Index 6 is one past the end and gives 4, and -1 gives 0 without an error.
        for (const Row& row : rows)
            EXPECT_EQ(InputActionRebinding::MapBindingIndexToActionIndex(fire, row.mapIndex), row.actionIndex)
                << row.mapIndex;
        const int32_t mapIndices[] = {0, 2, 4, 5};
        // Going back, each of fire's four indices yields the place in the map where that binding
        // really sits, so jump's places 1 and 3 never come out.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(InputActionRebinding::ActionBindingIndexToMapIndex(fire, i), mapIndices[i]) << i;
        // This direction is strict: where the other one answers even for -1 and 6, an index
        // outside 0 to 3 throws.
        EXPECT_THROW(InputActionRebinding::ActionBindingIndexToMapIndex(fire, 4), ArgumentOutOfRangeException)
            << "an index equal to the number of the action's bindings";
        EXPECT_THROW(InputActionRebinding::ActionBindingIndexToMapIndex(fire, -1), ArgumentOutOfRangeException);
    }

    TEST_F(Rebinding, OverridesSelectBindingsAndReachResolution)
    {
        // The steps below build on each other: every override stays until a later step replaces or
        // removes it, so the order of the blocks matters.
        InputActionMap& map = *asset->FindActionMap("Player");
        // A record with only a new path, through an action: that action's bindings only.
        InputActionRebinding::ApplyBindingOverride(*jump, "<Keyboard>/j");
        EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/j");
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Keyboard>/j");
        EXPECT_EQ(fire->bindings()[0].effectivePath(), "<Keyboard>/enter");
        // The expected vector holds the same pointer twice. controls() lists a control once for
        // each binding that resolved to it and does not merge duplicates.
        EXPECT_EQ(jump->controls(), (std::vector<InputControl*>(2, &(*keyboard)[Letter('j')])))
            << "both bindings found the same key";

        // By group, on the map: only the gamepad binding; a record matching nothing changes nothing.
        InputBinding byGroup = InputBinding::MaskByGroup("Gamepad");
        // The group is what the record selects by, and the override fields are what it writes.
        // Here they replace the "<Keyboard>/j" that the previous step had put on the same binding.
        byGroup.overridePath = "<Gamepad>/buttonNorth";
        byGroup.overrideInteractions = "tap";
        // The return value counts the bindings that were changed. Only Jump's second binding is in
        // the Gamepad group, hence 1.
        EXPECT_EQ(InputActionRebinding::ApplyBindingOverride(map, byGroup), 1);
        InputBinding none = InputBinding::MaskByGroup("Touch");
        none.overridePath = "<Touchscreen>/press";
        // A record that selects nothing is no error; it returns 0 and leaves the overrides of the
        // previous step in place.
        EXPECT_EQ(InputActionRebinding::ApplyBindingOverride(map, none), 0);
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Gamepad>/buttonNorth");
        // One control per binding again, but now two different ones: the J key from binding 0 and
        // the north button from binding 1.
        EXPECT_EQ(jump->controls().size(), 2u);

        // Removing by record clears interactions too; by index only that binding.
        InputBinding clear = InputBinding::MaskByGroup("Gamepad");
        // The record carries just the group, so it picks binding 1 and removes both its path and
        // its interactions override. Binding 0 is in another group and keeps "<Keyboard>/j" until
        // it is removed by index below.
        InputActionRebinding::RemoveBindingOverride(*jump, clear);
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Gamepad>/buttonSouth");
        EXPECT_FALSE(jump->bindings()[1].overrideInteractions.has_value());
        InputActionRebinding::RemoveBindingOverride(*jump, 0);
        EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/space");
        // Jump has two bindings, so 2 is the first index out of range.
        EXPECT_THROW(InputActionRebinding::ApplyBindingOverride(*jump, 2, std::string("<Keyboard>/x")),
                     ArgumentOutOfRangeException);

        // Lookups by control resolve through the action's own bindings only.
        EXPECT_EQ(InputActionRebinding::GetBindingIndexForControl(*jump, *gamepad->buttonSouth), 1);
        EXPECT_EQ(InputActionRebinding::GetBindingIndexForControl(*jump, (*keyboard)[Key::Enter]), -1) << "Fire's key";
        EXPECT_EQ(InputActionRebinding::GetBindingIndex(*jump, "Gamepad"), 1);
        // A part's control answers with its composite, the first binding whose controls hold it.
        EXPECT_EQ(InputActionRebinding::GetBindingIndexForControl(*move, (*keyboard)[Letter('s')]), 0);
        // Overrides from a control: the gamepad's own south button.
        EXPECT_EQ(InputActionRebinding::OverrideBindingsMatchingControl(map, *gamepad), 1);
        EXPECT_EQ(jump->bindings()[1].effectivePath(), gamepad->buttonSouth->path());
        InputActionRebinding::RemoveAllBindingOverrides(map);
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Gamepad>/buttonSouth");
    }

    TEST_F(Rebinding, RemovingAllOfAnActionsOverridesGoesByItsName)
    {
        // Both bindings belong to the same action: the first by its name in lower case, the second
        // by its id in braces. Removal through the action compares names alone, so the two end up
        // differently.
        std::unique_ptr<InputActionAsset> named = InputActionAsset::FromJson(R"({"maps": [{"name": "M",
          "actions": [{"name": "Jump", "type": "Button", "id": "0b6e1f2a-3c4d-4e5f-8a9b-0c1d2e3f4a5b"}],
          "bindings": [{"path": "<Keyboard>/space", "action": "jump"},
                       {"path": "<Keyboard>/enter", "action": "{0b6e1f2a-3c4d-4e5f-8a9b-0c1d2e3f4a5b}"}]}]})");
        InputActionMap& map = *named->FindActionMap("M");
        InputAction& action = *named->FindAction("Jump");
        // The overrides are applied by index on the map, so this step does not depend on how a
        // binding names its action. Both bindings start out overridden.
        for (const auto& [index, path] : {std::pair{0, "<Keyboard>/j"}, std::pair{1, "<Keyboard>/k"}})
        {
            InputBinding record;
            record.overridePath = path;
            InputActionRebinding::ApplyBindingOverride(map, index, record);
        }
        InputActionRebinding::RemoveAllBindingOverrides(action);
        EXPECT_EQ(map.bindings()[0].effectivePath(), "<Keyboard>/space") << "its name, in any case";
        EXPECT_EQ(map.bindings()[1].effectivePath(), "<Keyboard>/k") << "named by its id: left alone";
    }

    // A game's own composite: one part, on an axis, with a display template of its own.
    class Throttle final : public TypedBindingComposite<float>
    {
      public:
        // Holds the number that identifies the part. PartField gives out the address of this field
        // so that the number can be stored here, and ReadValue passes it to the context to read
        // the part's value.
        int32_t lever = 0;
        // Overriding ReadValue here would hide any other overloads the base class has under that
        // name; the using declaration after it keeps them visible.
        float ReadValue(const InputBindingCompositeContext& context) override { return context.ReadValue(lever); }
        using TypedBindingComposite::ReadValue;
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
        // Null means that the name is no part of this composite.
        int32_t* PartField(std::string_view name) override { return name == "lever" ? &lever : nullptr; }
    };

    TEST_F(Rebinding, CompositesAnswerTheirPartsLayoutsAndFormatsFromTheirClasses)
    {
        // Stands in for what the class cannot tell about itself. The control attribute on the
        // "lever" field is what makes it a part and gives its layout, "Axis"; the format attribute
        // gives the display template.
        Layouts::InputTypeDescription throttle;
        throttle.name = "Throttle";
        Layouts::InputControlAttribute axis;
        axis.layout = "Axis";
        throttle.fields = {{"lever",
                            &Layouts::InputTypeDescription::Primitive(LowLevel::PrimitiveType::Int32),
                            Layouts::InputMemberKind::Field,
                            0,
                            {axis},
                            false}};
        throttle.displayStringFormat = Layouts::DisplayStringFormatAttribute{"{lever} throttle"};
        manager.composites().AddTypeRegistration(
            "Throttle", Utilities::TypeOf<InputBindingComposite, Throttle>("Throttle", &throttle));
        // The same class again, but without a description. Its parts, layout and format then all
        // come back empty, which shows that the answers are taken from the description and not
        // from PartField.
        manager.composites().AddTypeRegistration("Bare", Utilities::TypeOf<InputBindingComposite, Throttle>("Bare"));
        struct Row
        {
            const char* composite;
            std::vector<std::string> parts;
            const char* part;
            const char* layout;
            const char* format;
        };
        // Composite and part names match in any letter case ("axis", "Positive"). Parts come in
        // the order up, down, left, right, while the display format has its own order, up, left,
        // down, right. A name nobody registered gives empty answers and no exception.
        const Row rows[] = {
            {"1DAxis", {"negative", "positive"}, "Positive", "Button", "{negative}/{positive}"},
            {"axis", {"negative", "positive"}, "negative", "Button", "{negative}/{positive}"},
            {"2DVector", {"up", "down", "left", "right"}, "left", "Button", "{up}/{left}/{down}/{right}"},
            {"Dpad", {"up", "down", "left", "right"}, "up", "Button", "{up}/{left}/{down}/{right}"},
            {"ButtonWithOneModifier", {"modifier", "button"}, "modifier", "Button", "{modifier}+{button}"},
            {"ButtonWithTwoModifiers",
             {"modifier1", "modifier2", "button"},
             "modifier2",
             "Button",
             "{modifier1}+{modifier2}+{button}"},
            {"1DAxis", {"negative", "positive"}, "minValue", "", "{negative}/{positive}"}, // a parameter, no part
            {"Throttle", {"lever"}, "lever", "Axis", "{lever} throttle"},
            {"Bare", {}, "lever", "", ""}, // registered without a description
            {"Unknown", {}, "up", "", ""},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.composite) + "/" + row.part);
            EXPECT_EQ(InputBindingComposite::GetPartNames(row.composite), row.parts);
            EXPECT_EQ(InputBindingComposite::GetExpectedControlLayoutName(row.composite, row.part), row.layout);
            EXPECT_EQ(InputBindingComposite::GetDisplayFormatString(row.composite), row.format);
        }
        // An empty name is treated as a missing argument and throws, unlike an unknown name, which
        // gives an empty answer.
        EXPECT_THROW(InputBindingComposite::GetPartNames(""), ArgumentNullException);
        EXPECT_THROW(InputBindingComposite::GetExpectedControlLayoutName("1DAxis", ""), ArgumentNullException);

        // The game's composite reaches rebinding and display texts as the built-ins do.
        std::unique_ptr<InputActionAsset> own = InputActionAsset::FromJson(R"({"name": "Flight", "maps": [
            {"name": "Pilot", "actions": [{"name": "Speed", "type": "Value"}], "bindings": [
                {"name": "Lever", "path": "Throttle", "action": "Speed", "isComposite": true},
                {"name": "lever", "path": "<Gamepad>/leftTrigger", "action": "Speed", "isPartOfComposite": true}]}]})");
        InputAction& speed = *own->FindAction("Speed");
        // Index 1 is the lever part. The action declares no expected control type, so "Axis" can
        // only come from the attribute on the composite's field.
        EXPECT_EQ(InputActionRebinding::CreateInteractiveRebinding(speed, 1)->expectedControlType(), "Axis");
        // Index 0 is the composite, so its format is filled in: "{lever} throttle" with the
        // trigger's text "LT" in place of {lever} gives "LT throttle".
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(speed, 0, DisplayStringOptions::None), "LT throttle");
    }

    // Derives from the interface directly and so names no value type. It is registered under two
    // class names below to show how display names are formed.
    class WiggleInteraction final : public IInputInteraction
    {
      public:
        void Process(InputInteractionContext&) override {}
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };

    // An interaction tied to stick values.
    struct Flick final : TypedInputInteraction<Vector2>
    {
        void Process(InputInteractionContext&) override {}
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };

    TEST(InteractionValueTypes, ATypedInteractionNamesItsValueTypeAndTheOthersNone)
    {
        // The result is a pointer to the type's type_info, or null for an interaction that is not
        // tied to a value type. An empty table entry is an error and does not count as "no value
        // type".
        EXPECT_EQ(InputInteraction::GetValueType(Utilities::TypeOf<IInputInteraction, Flick>("Flick")),
                  &typeid(Vector2));
        EXPECT_EQ(InputInteraction::GetValueType(Utilities::TypeOf<IInputInteraction, WiggleInteraction>("Wiggle")),
                  nullptr);
        EXPECT_THROW(InputInteraction::GetValueType(InteractionTable::Type()), ArgumentNullException);
    }

    TEST_F(Rebinding, InteractionsShowByTheirDisplayNames)
    {
        // The second argument of the pair is the class name, and the display text comes from it:
        // "WiggleInteraction" loses its ending and shows as "Wiggle", while "Shake" has no ending
        // to lose and stays whole.
        manager.interactions().AddTypeRegistration(
            "Wiggle", Utilities::TypeOf<IInputInteraction, WiggleInteraction>("WiggleInteraction"));
        manager.interactions().AddTypeRegistration("Shake",
                                                   Utilities::TypeOf<IInputInteraction, WiggleInteraction>("Shake"));
        // Lookup ignores letter case, and the text comes from the registration: "TAP" shows as
        // "Tap" and "shake" as "Shake". "slowTap" shows as "Long Tap", so a display name need not
        // follow from the registered one. A name that is not registered is returned as it was
        // written.
        const std::pair<const char*, const char*> rows[] = {
            {"hold", "Hold"},        {"TAP", "Tap"},       {"press", "Press"}, {"multiTap", "MultiTap"},
            {"slowTap", "Long Tap"}, {"Wiggle", "Wiggle"}, {"shake", "Shake"}, // a class name without the ending
            {"unknown", "unknown"},
        };
        for (const auto& [name, display] : rows)
        {
            SCOPED_TRACE(name);
            EXPECT_EQ(InputInteraction::GetDisplayName(name), display);
        }
        EXPECT_THROW(InputInteraction::GetDisplayName(std::string_view()), ArgumentNullException);
        EXPECT_THROW(InputInteraction::GetDisplayName(InteractionTable::Type()), ArgumentNullException);

        InputBinding binding("<Keyboard>/enter");
        // Each entry of the list is shown by its display name without its parameters, so
        // "(tapCount=3)" drops out. The names are joined with " or " and set before the control's
        // text with a colon.
        binding.interactions = "slowTap,multiTap(tapCount=3)";
        std::optional<std::string> layout;
        std::optional<std::string> control;
        EXPECT_EQ(InputActionRebinding::ToDisplayString(binding, DisplayStringOptions::None, nullptr, layout, control),
                  "Long Tap or MultiTap: Enter");
    }

    TEST_F(Rebinding, DisplayTextsReadLayoutsAndCompositeFormats)
    {
        struct Row
        {
            const char* action;
            int32_t index;
            DisplayStringOptions options;
            const char* text;
        };
        // "Tap or Hold" puts the binding's own interaction before the action's. Composite texts
        // fill in their format with the parts: "{up}/{left}/{down}/{right}" becomes "W/A/S/D", and
        // "{modifier}+{button}" becomes "Left Shift+F".
        const Row rows[] = {
            {"Jump", 0, DisplayStringOptions::None, "Space"},
            {"Jump", 0, DisplayStringOptions::DontOmitDevice, "Space [Keyboard]"},
            {"Fire", 0, DisplayStringOptions::None, "Tap or Hold: Enter"},
            {"Fire", 0, DisplayStringOptions::DontIncludeInteractions, "Enter"},
            {"Move", 0, DisplayStringOptions::None, "W/A/S/D"},
            {"Fire", 1, DisplayStringOptions::DontIncludeInteractions, "Left Shift+F"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.text);
            EXPECT_EQ(
                InputActionRebinding::GetBindingDisplayString(*asset->FindAction(row.action), row.index, row.options),
                row.text);
        }
        // All of an action's bindings, or those of one group.
        const std::string south = gamepad->buttonSouth->shortDisplayName().empty()
                                      ? gamepad->buttonSouth->displayName()
                                      : gamepad->buttonSouth->shortDisplayName();
        // The bindings are joined with " | " in their order. The gamepad's half uses the short
        // display name where the control has one, and the full name otherwise, as worked out just
        // above.
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(*jump), "Space | " + south);
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(*jump, DisplayStringOptions::None, "Keyboard"),
                  "Space");
        // A composite's parts read once, through their composite.
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(*move), "W/A/S/D");
        // The outputs name the device's layout and the control below it.
        std::optional<std::string> layout;
        std::optional<std::string> control;
        // The two outputs split "<Keyboard>/space" into "Keyboard" and "space": raw names from the
        // path, not display names.
        InputActionRebinding::GetBindingDisplayString(*jump, 0, layout, control);
        EXPECT_EQ(layout, "Keyboard");
        EXPECT_EQ(control, "space");
        // An override shows unless told otherwise; paths without a device known to the
        // layouts still read.
        InputActionRebinding::ApplyBindingOverride(*jump, 0, std::string("<Keyboard>/j"));
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(*jump, 0), "J");
        // The flag reads the binding's own path and leaves the override in place.
        EXPECT_EQ(InputActionRebinding::GetBindingDisplayString(*jump, 0, DisplayStringOptions::IgnoreBindingOverrides),
                  "Space");
        EXPECT_EQ(InputControlPath::ToHumanReadableString("<Keyboard>/space"), "Space [Keyboard]");
        // With no layout to ask for a display name, the control's name is taken from the path
        // unchanged, which is why "thing" stays in lower case.
        EXPECT_EQ(InputControlPath::ToHumanReadableString("<Nothing>/thing"), "thing [Nothing]");
        EXPECT_EQ(InputControlPath::ToHumanReadableString(""), "");
    }

    TEST_F(Rebinding, TheNextKeyPressedBecomesTheBindingAfterTheMatchWait)
    {
        int performed = 0;
        jump->AddPerformed([&](const CallbackContext&) { ++performed; });
        // The exception already comes from creating the rebinding, not from starting it. Enable
        // succeeds before that, so the action is left enabled and has to be disabled before the
        // next attempt.
        EXPECT_THROW(
            {
                jump->Enable();
                InputActionRebinding::CreateInteractiveRebinding(*jump, 0);
            },
            InvalidOperationException)
            << "an enabled action cannot be rebound";
        jump->Disable();
        std::unique_ptr<InteractiveRebinding> rebinding = InputActionRebinding::CreateInteractiveRebinding(*jump, 0);
        EXPECT_EQ(rebinding->expectedControlType(), "Button");
        int completed = 0;
        rebinding->SetCompleteCallback([&](InteractiveRebinding&) { ++completed; });
        // Settings such as the threshold must be made before Start; from here until the rebinding
        // ends they throw.
        rebinding->Start();
        EXPECT_THROW(rebinding->SetMagnitudeThreshold(0.5f), InvalidOperationException) << "locked while running";

        // The gamepad is no device of the binding's scheme; the key is, and waits 0.05 s.
        Keys({Letter('t')}, 1.0);
        EXPECT_EQ(rebinding->selectedControl(), &(*keyboard)[Letter('t')]);
        ASSERT_EQ(rebinding->scores().size(), 2u) << "the key and the synthetic any-key";
        // Candidates are kept with the best score first, and selectedControl is the first of them.
        // The real key scores 2 and the synthetic any-key 1, so the key wins although one press
        // moved both.
        EXPECT_FLOAT_EQ(rebinding->scores()[0], 2.0f);
        EXPECT_FLOAT_EQ(rebinding->scores()[1], 1.0f);
        EXPECT_FALSE(rebinding->completed());
        // Only 0.04 s have passed since the key was matched at 1.0, less than the wait of 0.05 s.
        Keys({Letter('t')}, 1.04);
        EXPECT_FALSE(rebinding->completed());
        // At 1.06 the wait is over. The key is released in this same update and still becomes the
        // binding, so a candidate does not have to be held until the end.
        Keys({}, 1.06);
        EXPECT_TRUE(rebinding->completed());
        EXPECT_EQ(completed, 1);
        // The override names the key through its layout, "<Keyboard>/t", although the control's
        // own path is "/Keyboard/t".
        EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/t");
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Gamepad>/buttonSouth") << "only the target binding";

        jump->Enable();
        Keys({Letter('t')}, 2.0);
        EXPECT_EQ(performed, 1);
        // T is let go before space goes down, so the next check sees a press of the old key alone.
        Keys({}, 2.1);
        Keys({Key::Space}, 2.2);
        EXPECT_EQ(performed, 1) << "the old key no longer triggers";
    }

    TEST_F(Rebinding, AnExpectedControlClassLeavesOnlyItsCandidates)
    {
        // `expect` sets up the rebinding before it starts. `candidates` are the controls' own
        // paths with the best first, and `path` is the override expected in the end.
        struct Row
        {
            const char* what;
            std::function<void(InteractiveRebinding&)> expect;
            std::vector<std::string> candidates;
            const char* path;
        };
        // Every row presses the same T key, which also moves the any-key, so differences come from
        // the expected class alone. KeyControl does not admit the any-key, while ButtonControl
        // admits both.
        const Row rows[] = {
            {"any class", [](InteractiveRebinding&) {}, {"/Keyboard/t", "/Keyboard/anyKey"}, "<Keyboard>/t"},
            {"keys",
             [](InteractiveRebinding& r) { r.WithExpectedControlType<KeyControl>(); },
             {"/Keyboard/t"},
             "<Keyboard>/t"},
            {"the any-key",
             [](InteractiveRebinding& r) { r.WithExpectedControlType<AnyKeyControl>(); },
             {"/Keyboard/anyKey"},
             "<Keyboard>/anyKey"},
            {"buttons take both",
             [](InteractiveRebinding& r) { r.WithExpectedControlType<ButtonControl>(); },
             {"/Keyboard/t", "/Keyboard/anyKey"},
             "<Keyboard>/t"},
            {"a class cleared again",
             [](InteractiveRebinding& r)
             {
                 // Passing null after a class was set lifts the restriction, so the result equals
                 // that of the first row.
                 r.WithExpectedControlType<AnyKeyControl>();
                 r.SetExpectedControlClass(nullptr);
             },
             {"/Keyboard/t", "/Keyboard/anyKey"},
             "<Keyboard>/t"},
        };
        // Time must only move forward over the rows. The first row presses at 1.0, completes at
        // 1.1 and has an empty update at 1.2; the next one starts at 2.0.
        double time = 1.0;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            // The previous row has left its override on the binding. Without removing it, a row
            // whose rebinding did nothing could still pass on the old path.
            InputActionRebinding::RemoveAllBindingOverrides(*jump);
            std::unique_ptr<InteractiveRebinding> rebinding =
                InputActionRebinding::CreateInteractiveRebinding(*jump, 0);
            row.expect(*rebinding);
            rebinding->Start();
            EXPECT_THROW(rebinding->WithExpectedControlType<KeyControl>(), InvalidOperationException)
                << "locked while running";
            Keys({Letter('t')}, time);
            std::vector<std::string> candidates;
            for (InputControl* control : rebinding->candidates())
                candidates.push_back(control->path());
            EXPECT_EQ(candidates, row.candidates);
            // 0.1 s after the press is beyond the 0.05 s match wait, so this update completes the
            // rebinding.
            Keys({}, time + 0.1);
            EXPECT_TRUE(rebinding->completed());
            EXPECT_EQ(jump->bindings()[0].effectivePath(), row.path);
            // One more update with no key down, now that the rebinding is over, so that the next
            // row begins with a new press.
            Keys({}, time + 0.2);
            time += 1.0;
        }
    }

    TEST_F(Rebinding, AMatchedEventIsSuppressedAndEscapeOrTheTimeoutCancels)
    {
        move->Disable();
        // A part of a composite expects a button; a value action cancels on escape.
        std::unique_ptr<InteractiveRebinding> part = InputActionRebinding::CreateInteractiveRebinding(*move, 1);
        EXPECT_EQ(part->expectedControlType(), "Button");
        EXPECT_THROW(InputActionRebinding::CreateInteractiveRebinding(*move, 0), InvalidOperationException)
            << "a composite is rebound part by part";
        int canceled = 0;
        part->SetCancelCallback([&](InteractiveRebinding&) { ++canceled; });
        part->Start();
        Keys({Key::Escape}, 1.0);
        EXPECT_TRUE(part->canceled());
        EXPECT_EQ(canceled, 1);
        // Canceling writes no override, so the part keeps its W key.
        EXPECT_EQ(move->bindings()[1].effectivePath(), "<Keyboard>/w");

        // Suppressed: the key a running rebinding matched never reaches an enabled action.
        int jumped = 0;
        jump->AddPerformed([&](const CallbackContext&) { ++jumped; });
        // Jump is enabled and listens to space while the rebinding below is for Fire. That makes
        // it the witness for whether the matched key got through.
        jump->Enable();
        fire->Disable();
        std::unique_ptr<InteractiveRebinding> other = InputActionRebinding::CreateInteractiveRebinding(*fire);
        other->SetTimeout(5.0f);
        other->Start();
        Keys({Key::Space}, 2.0);
        EXPECT_EQ(jumped, 0);
        other->Cancel();
        // Space is released before it is pressed again, so the press at 2.2 is a new one and the
        // action can perform on it.
        Keys({}, 2.1);
        Keys({Key::Space}, 2.2);
        EXPECT_EQ(jumped, 1);

        // Nothing pressed: the timeout cancels after 5 s.
        InteractiveRebinding& waiting = *other;
        // The timeout counts from the clock's value at Start, so the clock is set first. At 14.0
        // only 4 s have passed and the rebinding still waits; at 15.5 it is 5.5 s and it cancels.
        g_Now = 10.0;
        // The same object as `other`, started again after its cancel. The 5 s timeout set earlier
        // still holds.
        waiting.Start();
        Keys({}, 14.0);
        EXPECT_TRUE(waiting.started());
        Keys({}, 15.5);
        EXPECT_TRUE(waiting.canceled());
        EXPECT_FALSE(waiting.started());
    }
    // The escape that cancels a suppressing rebinding goes with the controls its event matched:
    // the event is suppressed, so no action sees the escape that ended the rebinding.
    TEST_F(Rebinding, TheEventThatCancelsIsSuppressedWhenItMatched)
    {
        // Jump is moved onto escape so that a single key both cancels the rebinding and would
        // perform an action.
        InputActionRebinding::ApplyBindingOverride(*jump, 0, "<Keyboard>/escape");
        int jumped = 0;
        jump->AddPerformed([&](const CallbackContext&) { ++jumped; });
        jump->Enable();
        move->Disable();
        std::unique_ptr<InteractiveRebinding> part = InputActionRebinding::CreateInteractiveRebinding(*move, 1);
        part->Start();
        Keys({Key::Escape}, 1.0);
        EXPECT_TRUE(part->canceled());
        EXPECT_EQ(jumped, 0);
        // The release makes the press at 1.2 a fresh one, this time with no rebinding running to
        // suppress it.
        Keys({}, 1.1);
        Keys({Key::Escape}, 1.2);
        EXPECT_EQ(jumped, 1) << "with the rebinding over, escape reaches the action";
    }

    TEST_F(Rebinding, CandidatesKeepTheirOwnScoresResetKeepsTheCallbacksAndSuppressionFollowsTheFilters)
    {
        std::unique_ptr<InteractiveRebinding> listed = InputActionRebinding::CreateInteractiveRebinding(*jump);
        InputControl& a = (*keyboard)[Letter('a')];
        InputControl& b = (*keyboard)[Letter('b')];
        InputControl& c = (*keyboard)[Letter('c')];
        // Candidates can be added by hand without starting the rebinding. The two numbers are the
        // score and the magnitude.
        listed->AddCandidate(a, 3.0f, 0.3f);
        listed->AddCandidate(b, 2.0f, 0.2f);
        listed->AddCandidate(c, 1.0f, 0.1f);
        listed->RemoveCandidate(b);
        // Removing a control that is no longer a candidate does nothing. In particular it must not
        // take another entry's score or magnitude with it.
        listed->RemoveCandidate(b);
        // Controls, scores and magnitudes are three lists that share their indices. Taking out b,
        // the middle one, has to drop the same place from each of them, which leaves a with 3.0
        // and 0.3, and c with 1.0 and 0.1.
        EXPECT_EQ(listed->candidates(), (std::vector<InputControl*>{&a, &c}));
        EXPECT_EQ(listed->scores(), (std::vector<float>{3.0f, 1.0f}));
        EXPECT_EQ(listed->magnitudes(), (std::vector<float>{0.3f, 0.1f}));
        // C is already listed, so no second entry is made. Its score rises from 1.0 to 5.0, which
        // beats the 3.0 of a and puts it first; the new magnitude 0.9 is ignored.
        listed->AddCandidate(c, 5.0f, 0.9f);
        EXPECT_EQ(listed->selectedControl(), &c) << "a better score moves it first";
        EXPECT_FLOAT_EQ(listed->magnitudes()[0], 0.1f) << "its magnitude stays";

        // Reset keeps the callbacks and drops the rest: the action must be set again.
        std::unique_ptr<InteractiveRebinding> reused = InputActionRebinding::CreateInteractiveRebinding(*jump, 0);
        int completed = 0;
        reused->SetCompleteCallback([&](InteractiveRebinding&) { ++completed; });
        reused->Reset();
        EXPECT_EQ(reused->action(), nullptr);
        EXPECT_THROW(reused->Start(), InvalidOperationException);
        // The target index 0 was dropped by Reset along with the action. Setting the action alone
        // makes the rebinding apply to all of its bindings. With a wait of zero, it completes in
        // the very update that brings the key.
        reused->SetAction(*jump).SetMatchWaitTime(0.0f);
        reused->Start();
        Keys({Letter('k')}, 1.0);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(jump->bindings()[1].effectivePath(), "<Keyboard>/k") << "no index: every binding of the action";
        Keys({}, 1.1);
        // Puts Jump back on space, which the suppression checks below press.
        InputActionRebinding::RemoveAllBindingOverrides(*jump);

        // An event whose controls only the include paths turned away is still suppressed; one
        // whose controls were all excluded is not. The cancel path cancels even when excluded.
        int jumped = 0;
        jump->AddPerformed([&](const CallbackContext&) { ++jumped; });
        jump->Enable();
        std::unique_ptr<InteractiveRebinding> gamepadOnly = InputActionRebinding::CreateInteractiveRebinding(*fire);
        // The space key fails this filter and never becomes a candidate, yet its event is held
        // back from the actions all the same.
        gamepadOnly->AddIncludePath("<Gamepad>");
        gamepadOnly->Start();
        Keys({Key::Space}, 2.0);
        EXPECT_EQ(jumped, 0);
        EXPECT_TRUE(gamepadOnly->candidates().empty());
        // The rebinding is ended and space released, so that the press at 2.2 is a new one that
        // meets the second rebinding alone.
        gamepadOnly->Cancel();
        Keys({}, 2.1);
        std::unique_ptr<InteractiveRebinding> noKeyboard = InputActionRebinding::CreateInteractiveRebinding(*fire);
        noKeyboard->AddExcludePath("<Keyboard>");
        noKeyboard->SetCancelPath(keyboard->escapeKey()); // by the control's own path
        noKeyboard->Start();
        // An excluded control does not count as matched, so the event goes on to Jump while the
        // rebinding keeps waiting.
        Keys({Key::Space}, 2.2);
        EXPECT_EQ(jumped, 1);
        EXPECT_TRUE(noKeyboard->started());
        Keys({Key::Escape}, 2.3);
        EXPECT_TRUE(noKeyboard->canceled());
    }

    TEST_F(Rebinding, AddingANewBindingKeepsTheOldOnes)
    {
        jump->Disable();
        std::unique_ptr<InteractiveRebinding> rebinding = InputActionRebinding::CreateInteractiveRebinding(*jump);
        // With this setting a finished rebinding appends a binding in the given group and
        // overrides none of the existing ones.
        rebinding->AddNewBindingOnComplete("Keyboard").SetMatchWaitTime(0.0f);
        rebinding->Start();
        Keys({Letter('k')}, 1.0);
        EXPECT_TRUE(rebinding->completed()) << "no wait: at once";
        const std::vector<InputBinding> bindings = jump->bindings();
        ASSERT_EQ(bindings.size(), 3u);
        EXPECT_EQ(bindings[0].effectivePath(), "<Keyboard>/space");
        // The key is the new binding's own path, not an override, so `path` is checked here where
        // the old binding is checked by its effective path.
        EXPECT_EQ(bindings[2].path, "<Keyboard>/k");
        EXPECT_EQ(bindings[2].groups, "Keyboard");
    }
} // namespace input_rebinding_tests
