// Editing actions, bindings and schemes in code: where new bindings land, how list texts
// grow, renames that bindings follow, actions that leave a map with their bindings, and
// control schemes built requirement by requirement.
#include "input/Actions/InputActionSetup.h"
#include "input/Actions/InputActionState.h"
#include "input/Devices/InputManager.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace input_action_setup_tests
{
    using namespace KolviEngine::InputSystem;

    // Writes one string per binding, in list order, so comparing the result also checks the order.
    // A binding with a name, such as a composite's part, becomes "negative=<Keyboard>/a"; one
    // without a name is its bare path, which for a composite is the composite's own name,
    // "1DAxis".
    std::vector<std::string> Paths(const std::vector<InputBinding>& bindings)
    {
        std::vector<std::string> paths;
        for (const InputBinding& binding : bindings)
            paths.push_back(binding.name.empty() ? binding.path : binding.name + "=" + binding.path);
        return paths;
    }

    // A processor class of the test's own, and an interaction.
    struct Doubled : TypedInputProcessor<float>
    {
        // The value arithmetic of this class does not run in the test that uses it. What matters
        // there is its type, which is looked up in the processor table to find a name for the
        // binding's text.
        ProcessorValueType valueType() const override { return ProcessorValueType::Float; }
        float Process(float value, const InputControl*) const override { return 2.0f * value; }
    };
    struct Nudge : IInputInteraction
    {
        void Process(InputInteractionContext&) override {}
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };
    // Derives from a class that the test registers, to show that the lookup goes by the exact
    // class. A match through the base would have written "zeta" a second time instead of
    // "NeverRegistered".
    struct NeverRegistered : Doubled
    {
    };

    TEST(ActionSetup, ProcessorsAndInteractionsGivenByClassTakeTheFirstNameTheyAreRegisteredUnderElseTheirClassName)
    {
        // The setup calls below are not handed the manager, yet the names they write come from its
        // tables. It therefore has to exist, with its registrations made, before a class is named
        // in WithProcessor or WithInteraction.
        InputManager manager;
        // The two names are registered against alphabetical order on purpose. If the lookup picked
        // the alphabetically first name, the expected text would be "invert;alpha" and not
        // "invert;zeta".
        manager.processors().AddTypeRegistration("zeta", Utilities::TypeOf<InputProcessor, Doubled>("Doubled"));
        manager.processors().AddTypeRegistration("alpha", Utilities::TypeOf<InputProcessor, Doubled>("Doubled"));
        manager.interactions().AddTypeRegistration("nudge", Utilities::TypeOf<IInputInteraction, Nudge>("Nudge"));
        InputActionMap map("Player");
        InputAction& jump = InputActionSetup::AddAction(map, "Jump", InputActionType::Button, "<Keyboard>/space");
        // The syntax object stands for the binding inside the map. Every later call through it
        // changes that binding, and binding() shows the text as it has grown so far.
        BindingSyntax space = InputActionSetup::ChangeBindingWithPath(jump, "<Keyboard>/space");
        space.WithProcessor<InvertProcessor>().WithProcessor<Doubled>().WithInteraction<Nudge>();
        EXPECT_EQ(space.binding().processors, "invert;zeta") << "the built-in's name, then the first of two";
        EXPECT_EQ(space.binding().interactions, "nudge");
        // A class registered under no name in the table asked is named by its own class name.
        struct Fallback
        {
            const char* name;
            std::function<void()> add;
            const char* processors;
            const char* interactions;
        };
        // The rows build on one another and must stay in this order. Each one adds a single item
        // to what the rows before it left, so the processors run from "invert;zeta" to
        // "invert;zeta;NeverRegistered" and then to "invert;zeta;NeverRegistered;Nudge".
        const Fallback fallbacks[] = {
            {"a processor registered nowhere", [&] { space.WithProcessor<NeverRegistered>(); },
             "invert;zeta;NeverRegistered", "nudge"},
            {"a processor is no interaction", [&] { space.WithInteraction<Doubled>(); }, "invert;zeta;NeverRegistered",
             "nudge;Doubled"},
            {"an interaction is no processor", [&] { space.WithProcessor<Nudge>(); },
             "invert;zeta;NeverRegistered;Nudge", "nudge;Doubled"},
        };
        for (const Fallback& fallback : fallbacks)
        {
            SCOPED_TRACE(fallback.name);
            fallback.add();
            // Both lists are compared after every row, so an item that landed in the wrong list,
            // or in both of them, would show as well as a wrong name would.
            EXPECT_EQ(space.binding().processors, fallback.processors);
            EXPECT_EQ(space.binding().interactions, fallback.interactions);
        }
    }

    TEST(ActionSetup, BindingsLandAtTheEndAndCompositesTakeTheirParts)
    {
        InputManager manager;
        InputActionMap map("Player");
        // Move is added first but without a binding, so Jump's binding takes index 0 of the map.
        // Move's composite and its two parts then land at 1, 2 and 3, which makes an action's own
        // index differ from the map's.
        InputAction& move = InputActionSetup::AddAction(map, "Move", InputActionType::Value);
        InputAction& jump =
            InputActionSetup::AddAction(map, "Jump", InputActionType::Button, "<Keyboard>/space", {}, {}, "Keyboard");
        EXPECT_EQ(jump.bindings()[0].groups, "Keyboard") << "groups go with the new binding";
        EXPECT_THROW(InputActionSetup::AddAction(map, "Fire", InputActionType::Button, {}, {}, {}, "Keyboard"),
                     ArgumentException)
            << "groups without a binding";
        // Names are compared without regard to letter case, so "jump" collides with the Jump
        // already there. The id in braces is refused in the same way, because a map lookup would
        // find Jump by it.
        EXPECT_THROW(InputActionSetup::AddAction(map, "jump"), InvalidOperationException);
        // A name the map finds as another action's id is taken too.
        EXPECT_THROW(InputActionSetup::AddAction(map, "{" + jump.id() + "}"), InvalidOperationException);
        EXPECT_EQ(map.actions().size(), 3u) << "Move, Jump, and Fire, added before its groups were refused";

        // The parts have to follow their composite directly, because a part belongs to the
        // composite that stands before it in the list. AddPart hands back a syntax object, which
        // lets the calls chain.
        InputActionSetup::AddCompositeBinding(move, "1DAxis")
            .AddPart("negative", "<Keyboard>/a")
            .AddPart("positive", "<Keyboard>/d");
        EXPECT_EQ(Paths(move.bindings()),
                  (std::vector<std::string>{"1DAxis", "negative=<Keyboard>/a", "positive=<Keyboard>/d"}));
        // Parts are bindings in their own right: each carries the action's name and an id of its
        // own, just as the composite's entry does, although the caller gave neither.
        for (const InputBinding& binding : move.bindings())
        {
            EXPECT_EQ(binding.action, "Move");
            EXPECT_FALSE(binding.id.empty());
        }
        EXPECT_TRUE(move.bindings()[0].isComposite());
        EXPECT_TRUE(move.bindings()[2].isPartOfComposite());

        // List texts grow with ';'; a single item may not hold one.
        BindingSyntax space = InputActionSetup::ChangeBindingWithPath(jump, "<Keyboard>/space");
        // AddGroups, AddInteraction and AddProcessors append to what is there. "Keyboard" joined
        // with "Gamepad;Touch" gives "Keyboard;Gamepad;Touch", while an empty list takes the new
        // item without a leading separator, as "tap" shows.
        space.AddGroups("Gamepad;Touch").AddInteraction("tap").AddProcessors("invert;scale(factor=2)");
        EXPECT_EQ(space.binding().groups, "Keyboard;Gamepad;Touch");
        EXPECT_EQ(space.binding().interactions, "tap");
        EXPECT_EQ(space.binding().processors, "invert;scale(factor=2)");
        // AddGroup takes one name, so a text with the separator in it is refused; AddGroups above
        // is the call that takes several. Asking for a binding by a group that no binding of the
        // action has is an argument error too, not an empty result.
        EXPECT_THROW(space.AddGroup("A;B"), ArgumentException);
        EXPECT_THROW(InputActionSetup::ChangeBindingWithGroup(jump, "Joystick"), ArgumentException);
        // A search for a binding the map does not hold answers -1, whereas the ChangeBinding calls
        // throw when they find nothing. A caller that uses FindBinding has to check the result
        // before using it as an index.
        InputBinding mouse;
        mouse.path = "<Mouse>/leftButton";
        EXPECT_EQ(map.FindBinding(mouse), -1);
        EXPECT_EQ(map.FindBinding(space.binding()), space.bindingIndex());
        // The index given counts within the action and the index returned counts within the map.
        // Move's bindings are at 1, 2 and 3 of the map, so its binding number 1 is number 2 there.
        EXPECT_EQ(InputActionSetup::ChangeBinding(move, 1).bindingIndex(), 2) << "the map index of the negative part";
        // Jump has a single binding, so 1 is the first index out of range for it, even though the
        // map as a whole holds four bindings.
        EXPECT_THROW(InputActionSetup::ChangeBinding(jump, 1), ArgumentOutOfRangeException);

        // A stand-alone action gets its hidden map.
        InputAction alone("Alone", InputActionType::Button);
        InputActionSetup::AddBinding(alone, "<Gamepad>/buttonSouth");
        EXPECT_EQ(Paths(alone.bindings()), (std::vector<std::string>{"<Gamepad>/buttonSouth"}));
        InputActionSetup::ChangeBinding(alone, 0).Erase();
        EXPECT_TRUE(alone.bindings().empty());
    }

    TEST(ActionSetup, RenamesCarryBindingsAndRemovedActionsTakeTheirs)
    {
        InputManager manager;
        InputActionMap map("Player");
        InputAction& jump = InputActionSetup::AddAction(map, "Jump", InputActionType::Button, "<Keyboard>/space");
        InputActionSetup::AddBinding(jump, "<Gamepad>/buttonSouth");
        InputAction& fire = InputActionSetup::AddAction(map, "Fire", InputActionType::Button, "<Keyboard>/enter");
        InputActionSetup::AddBinding(fire, "<Mouse>/leftButton");
        // The map now holds five bindings: Jump's at 0 and 1, Fire's at 2, 3 and 4. Removing Jump
        // later has to take exactly the first two, which leaves three.
        InputActionSetup::AddBinding(fire, "<Gamepad>/rightTrigger");

        // Giving an action the very name it has is accepted and changes nothing. The check is on
        // the exact text, so the same name in other letters goes on to the lookup, finds the
        // action itself and is refused.
        InputActionSetup::Rename(jump, "Jump");
        EXPECT_THROW(InputActionSetup::Rename(jump, "JUMP"), InvalidOperationException)
            << "its own name in other letters counts as taken";
        EXPECT_THROW(InputActionSetup::Rename(jump, "fire"), InvalidOperationException);
        InputActionSetup::Rename(jump, "Leap");
        EXPECT_EQ(map.FindAction("Leap"), &jump);
        EXPECT_EQ(jump.bindings().size(), 2u) << "the bindings follow the new name";

        // Ownership passes to the caller, and it is the same object. The reference jump stays
        // usable below only as long as removed holds the action.
        std::unique_ptr<InputAction> removed = InputActionSetup::RemoveAction(jump);
        ASSERT_EQ(removed.get(), &jump);
        EXPECT_EQ(map.actions(), (std::vector<InputAction*>{&fire}));
        EXPECT_EQ(map.bindings().size(), 3u);
        // Without its map the action counts as stand-alone, and it still lists its two bindings in
        // the order they had. A second removal has no map to take it from and is an argument
        // error.
        EXPECT_TRUE(jump.isStandalone());
        EXPECT_EQ(Paths(jump.bindings()), (std::vector<std::string>{"<Keyboard>/space", "<Gamepad>/buttonSouth"}));
        EXPECT_THROW(InputActionSetup::RemoveAction(jump), ArgumentException) << "no map any more";
    }

    TEST(ActionSetup, ARemovedMapLeavesItsAssetAndTheEnabledMapsKeepTheirControls)
    {
        InputManager manager;
        // The devices have to be there for the paths to resolve to controls. Without them the
        // lists of controls checked below would be empty.
        manager.AddDevice("Keyboard");
        manager.AddDevice("Gamepad");
        InputActionAsset asset;
        asset.SetName("Controls");
        InputActionMap& menu = asset.AddActionMap("menu");
        InputAction& open = InputActionSetup::AddAction(menu, "open", InputActionType::Button, "<Keyboard>/escape");
        InputActionMap& player = asset.AddActionMap("player");
        InputAction& jump =
            InputActionSetup::AddAction(player, "jump", InputActionType::Button, "<Gamepad>/buttonSouth");
        asset.AddActionMap("vehicle");
        // One of the three maps runs while the others are idle. That gives the test both cases: an
        // enabled map that may not be removed, and idle neighbours that may be removed while it
        // runs.
        player.Enable();
        ASSERT_EQ(jump.controls().size(), 1u);

        EXPECT_THROW(InputActionSetup::RemoveActionMap(asset, player), InvalidOperationException);
        InputActionAsset other;
        // It has the same name as a map of the first asset, so the null result shows that a map
        // passed as an object is matched by identity. A match by name would have removed the wrong
        // one.
        InputActionMap& foreign = other.AddActionMap("menu");
        EXPECT_EQ(InputActionSetup::RemoveActionMap(asset, foreign), nullptr) << "another asset's map is left alone";
        EXPECT_EQ(InputActionSetup::RemoveActionMap(asset, "boat"), nullptr);

        // The menu map comes first in the asset, so taking it out moves player to the front while
        // player is enabled. The checks after it make sure that jump still reaches its own control
        // and did not slip onto another.
        std::unique_ptr<InputActionMap> removed = InputActionSetup::RemoveActionMap(asset, menu);
        ASSERT_EQ(removed.get(), &menu);
        EXPECT_EQ(asset.actionMaps().size(), 2u);
        EXPECT_EQ(asset.FindAction("open"), nullptr);
        EXPECT_TRUE(player.enabled()) << "the asset's enabled map stays enabled";
        ASSERT_EQ(jump.controls().size(), 1u);
        EXPECT_EQ(jump.controls()[0]->path(), "/Gamepad/buttonSouth");
        // The removed map goes on by itself.
        removed->Enable();
        ASSERT_EQ(open.controls().size(), 1u);
        EXPECT_EQ(open.controls()[0]->path(), "/Keyboard/escape");
        removed->Disable();

        // By name, ignoring case; with nothing enabled the asset resolves afresh when used.
        player.Disable();
        // The returned owner is a temporary, so the vehicle map is destroyed at the end of this
        // statement. The lookup by name ignores letter case.
        EXPECT_NE(InputActionSetup::RemoveActionMap(asset, "VEHICLE"), nullptr);
        EXPECT_EQ(asset.actionMaps(), (std::vector<InputActionMap*>{&player}));
        // Destroying the map that was taken out must not disturb the asset it came from: player is
        // enabled again afterwards and finds its control.
        removed.reset();
        player.Enable();
        EXPECT_EQ(jump.controls().size(), 1u);
    }

    TEST(ActionSetup, MapsJoinAnAssetOnceAndBindingsNameActionsByIdOrControl)
    {
        InputManager manager;
        auto& gamepad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        InputActionAsset asset;
        asset.SetName("Controls");
        InputActionMap& player = InputActionSetup::AddActionMap(asset, "player");
        // The id is read without generating one, because a call to id() would create it and so
        // hide whether AddActionMap had done so.
        EXPECT_FALSE(player.idWithoutGenerating().empty()) << "a new map has an id at once";
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, "PLAYER"), InvalidOperationException);
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, player.idWithoutGenerating()), InvalidOperationException)
            << "the id names the map too";
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, std::string()), ArgumentNullException);

        // A map made alone joins the asset; the asset's state then serves it.
        InputAction& jump = InputActionSetup::AddAction(player, "jump", InputActionType::Button);
        // Given a control, the binding stores that control's own path, "/Gamepad/buttonSouth", and
        // not a layout path such as "<Gamepad>/buttonSouth" that would match other gamepads as
        // well.
        InputActionSetup::AddBinding(jump, *gamepad.buttonSouth);
        EXPECT_EQ(jump.bindings().at(0).path, "/Gamepad/buttonSouth");
        player.Enable();
        auto menu = std::make_unique<InputActionMap>("menu");
        InputAction& back = InputActionSetup::AddAction(*menu, "back", InputActionType::Button, "<Gamepad>/buttonEast");
        menu->Enable();
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, std::move(menu)), InvalidOperationException)
            << "an enabled map runs on a state of its own";
        // This holds because the pointer is taken only once the map is accepted. If the callee
        // received it by value, the failed call would already have destroyed the map, along with
        // back.
        ASSERT_NE(menu, nullptr) << "a refused map stays the caller's";
        menu->Disable();
        // From here on menu is empty and the asset owns the map, so the test goes on through the
        // returned reference.
        InputActionMap* joined = &InputActionSetup::AddActionMap(asset, std::move(menu));
        EXPECT_EQ(joined->asset(), &asset);
        EXPECT_EQ(asset.FindAction("menu/back"), &back);
        EXPECT_EQ(joined->state(), player.state()) << "one state for the asset's maps";
        EXPECT_TRUE(player.enabled()) << "joining re-resolves without disabling";
        joined->Enable();
        EXPECT_EQ(back.controls().size(), 1u);
        joined->Disable();

        // Three refusals with two kinds of error: a null pointer is a null argument, while a map
        // without a name, or with a name taken in other letters, is an invalid operation. None of
        // them changes the count of maps.
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, std::unique_ptr<InputActionMap>()), ArgumentNullException);
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, std::make_unique<InputActionMap>()),
                     InvalidOperationException);
        EXPECT_THROW(InputActionSetup::AddActionMap(asset, std::make_unique<InputActionMap>("Menu")),
                     InvalidOperationException);
        EXPECT_EQ(asset.actionMaps().size(), 2u);

        // A binding given the action itself names it by id, so a rename keeps it.
        InputActionSetup::AddBinding(player, "<Gamepad>/buttonNorth", &jump);
        EXPECT_EQ(player.bindings().back().action, jump.id());
        // The action back belongs to another map of the same asset. A binding can name an action
        // of its own map, so this is refused even though the asset could find it.
        EXPECT_THROW(InputActionSetup::AddBinding(player, "<Gamepad>/buttonWest", &back), ArgumentException);
        EXPECT_TRUE(InputActionSetup::AddBinding(player, "<Gamepad>/start", nullptr).binding().action.empty());
        // Given as text, the action is named as written; the all-zero id names none.
        struct Row
        {
            std::string action;
            std::string stored;
        };
        for (const Row& row : std::vector<Row>{{"jump", "jump"},
                                               {jump.id(), jump.id()},
                                               {"", ""},
                                               {"00000000-0000-0000-0000-000000000000", ""},
                                               {"{00000000000000000000000000000000}", ""}})
        {
            // The reference points into the map's list, so it is read before the binding is erased
            // at the end of the row.
            const InputBinding& added =
                InputActionSetup::AddBinding(player, "<Gamepad>/select", "press", "Gamepad", row.action).binding();
            EXPECT_EQ(added.action, row.stored) << row.action;
            EXPECT_EQ(added.interactions, "press");
            EXPECT_EQ(added.groups, "Gamepad");
            // The binding is found by its id, even in rows where it names no action. Erasing it
            // keeps the rows apart and leaves jump with just the two bindings that the check after
            // the rename expects.
            InputActionSetup::ChangeBindingWithId(jump, added.id).Erase();
        }
        EXPECT_THROW(InputActionSetup::AddBinding(player, "", "", "", "jump"), ArgumentException);
        // One binding of jump was added through the action and the other was stored with its id.
        // After the rename both must still be listed, in map order.
        InputActionSetup::Rename(jump, "leap");
        EXPECT_EQ(Paths(jump.bindings()), (std::vector<std::string>{"/Gamepad/buttonSouth", "<Gamepad>/buttonNorth"}));

        player.Disable();
        EXPECT_EQ(InputActionSetup::RemoveAction(asset, "menu/none"), nullptr);
        // A name without a map part is looked for across the asset, ignoring case. A name that
        // finds nothing gives null instead of an error, as the line before shows.
        std::unique_ptr<InputAction> leap = InputActionSetup::RemoveAction(asset, "LEAP");
        ASSERT_EQ(leap.get(), &jump);
        EXPECT_TRUE(leap->isStandalone());
        EXPECT_EQ(leap->bindings().size(), 2u) << "it takes its bindings along";
        EXPECT_EQ(asset.FindAction("leap"), nullptr);
    }

    TEST(ActionSetup, ControlSchemesAreBuiltRequirementByRequirement)
    {
        InputActionAsset asset;
        asset.SetName("Controls");
        // The chain edits the record that the asset already holds, so no closing call is needed. A
        // scheme that belongs to no asset has to be fetched with Finish() instead, as further
        // down.
        InputActionSetup::AddControlScheme(asset, "Keyboard")
            .AddRequiredDevice("<Keyboard>")
            .AddOptionalDeviceOr("<Mouse>")
            .SetBindingGroup("KeyboardMouse");
        ASSERT_EQ(asset.controlSchemes().size(), 1u);
        const InputControlScheme& scheme = asset.controlSchemes()[0];
        EXPECT_EQ(scheme.bindingGroup, "KeyboardMouse");
        ASSERT_EQ(scheme.deviceRequirements.size(), 2u);
        // The flags are two bits: 1 for optional and 2 for an alternative to the requirement
        // before it. A plain required device is 0, and an optional alternative is 1 + 2 = 3.
        EXPECT_EQ(scheme.deviceRequirements[0].m_Flags, 0);
        EXPECT_EQ(scheme.deviceRequirements[1].m_Flags, 3);
        EXPECT_THROW(InputActionSetup::AddControlScheme(asset, "keyboard"), InvalidOperationException);
        EXPECT_THROW(InputActionSetup::AddControlScheme(asset, InputControlScheme()), ArgumentException);
        // A free-standing scheme: the edits stay in the record.
        const InputControlScheme pad =
            ControlSchemeSyntax(InputControlScheme("Gamepad")).AddRequiredDevice("<Gamepad>").Finish();
        EXPECT_EQ(pad.deviceRequirements.size(), 1u);
        // The static forms hand back the edited copy and leave the given scheme as it was.
        const InputControlScheme plain("Touch");
        // Each static call returns a changed copy, so the result has to be passed on to the next
        // call. Dropping a result would lose that edit, because plain itself stays empty.
        InputControlScheme edited = InputActionSetup::SetBindingGroup(plain, "Touchscreen");
        edited = InputActionSetup::AddRequiredDevice(edited, "<Touchscreen>");
        edited = InputActionSetup::AddOptionalDevice(edited, "<Pen>");
        edited = InputActionSetup::AddRequiredDeviceOr(edited, "<Mouse>");
        edited = InputActionSetup::AddOptionalDeviceOr(edited, "<Keyboard>");
        EXPECT_TRUE(plain.deviceRequirements.empty());
        EXPECT_EQ(edited.bindingGroup, "Touchscreen");
        std::vector<std::pair<std::string, int32_t>> requirements;
        for (const auto& requirement : edited.deviceRequirements)
            requirements.emplace_back(requirement.controlPath, requirement.m_Flags);
        EXPECT_EQ(requirements, (std::vector<std::pair<std::string, int32_t>>{
                                    {"<Touchscreen>", 0}, {"<Pen>", 1}, {"<Mouse>", 2}, {"<Keyboard>", 3}}));
        EXPECT_THROW(InputActionSetup::SetBindingGroup(plain, ""), ArgumentNullException);
        EXPECT_THROW(InputActionSetup::AddRequiredDevice(plain, ""), ArgumentNullException);
        InputActionSetup::RemoveControlScheme(asset, "KEYBOARD");
        EXPECT_TRUE(asset.controlSchemes().empty());
    }

    TEST(ActionSetup, ASchemesDeviceRequirementsCanNameTheDeviceByItsClass)
    {
        // This has to run before the manager below exists. A device class is turned into a path
        // such as "<Gamepad>" through the layouts that the manager knows, and without one there is
        // nothing to ask.
        const auto noManager = [] { ControlSchemeSyntax(InputControlScheme("Pad")).AddRequiredDevice<Gamepad>(); };
        EXPECT_THROW(noManager(), InvalidOperationException) << "only a running manager knows the layouts";
        InputManager manager;
        const InputControlScheme scheme = ControlSchemeSyntax(InputControlScheme("Everything"))
                                              .AddRequiredDevice<Gamepad>()
                                              .AddOptionalDevice<Keyboard>()
                                              .AddRequiredDeviceOr<Mouse>()
                                              .AddOptionalDeviceOr<Touchscreen>()
                                              .Finish();
        std::vector<std::pair<std::string, int32_t>> requirements;
        for (const auto& requirement : scheme.deviceRequirements)
            requirements.emplace_back(requirement.controlPath, requirement.m_Flags);
        // The class forms store the same text and flags as the path forms do, so a scheme built
        // from classes cannot be told apart from one built from strings.
        EXPECT_EQ(requirements, (std::vector<std::pair<std::string, int32_t>>{
                                    {"<Gamepad>", 0}, {"<Keyboard>", 1}, {"<Mouse>", 2}, {"<Touchscreen>", 3}}));
        struct NoLayout : InputDevice
        {
        };
        // A named syntax object is used here so that the scheme can be looked at after the refused
        // call. The class derives from InputDevice but has no layout, which is an argument error
        // and leaves the list of requirements empty.
        ControlSchemeSyntax syntax(InputControlScheme("Odd"));
        EXPECT_THROW(syntax.AddRequiredDevice<NoLayout>(), ArgumentException);
        EXPECT_TRUE(syntax.Finish().deviceRequirements.empty()) << "a refused class adds nothing";
    }
} // namespace input_action_setup_tests
