/*
 * Checks how layouts become device trees and how control paths are read against those trees. Most
 * builder tests register the control classes, the built-in layouts and then their own JSON in a
 * collection, build a device from it, and compare the offsets, sizes and names of its controls
 * with a table. The path tests create an InputManager first, because path look-ups read its
 * layouts, and then search by name, alias, usage, layout or display name. Further tests cover
 * failed builds, the shared builder with its layout cache, and the bounds of the array view that
 * lists controls and names.
 */
#include "input/Controls/InputControlExtensions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputDeviceBuilder.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace input_builder_tests
{
    using namespace KolviEngine::InputSystem;
    using Layouts::InputControlLayoutCollection;
    using LowLevel::InputStateBlock;

    // Keeps the order of the names, so a table entry such as "PrimaryAction,Submit" checks the
    // order of the usages as well as their presence. No names give an empty text.
    std::string Joined(ReadOnlyArrayView<InternedString> names)
    {
        std::string text;
        for (const InternedString& name : names)
            text += (text.empty() ? "" : ",") + name.ToString();
        return text;
    }

    // One control as the built tree must show it. Offsets count from the start of the device's
    // state and not from the parent: the left stick starts at byte 4 and its y at byte 8.
    struct ExpectedControl
    {
        const char* path;
        const char* layout;
        uint32_t byteOffset;
        uint32_t bitOffset;
        uint32_t sizeInBits;
        const char* usages;
        const char* aliases;
        const char* displayName;
    };

    // Looks at the listed controls only, so a control left out of the table goes unchecked. The
    // ASSERT on a missing control returns from this helper and skips its remaining rows, but the
    // calling test carries on.
    void ExpectControls(InputDevice& device, const std::vector<ExpectedControl>& table)
    {
        for (const ExpectedControl& row : table)
        {
            SCOPED_TRACE(row.path);
            InputControl* control = device.TryGetChildControl(row.path);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->layout(), row.layout);
            EXPECT_EQ(control->stateBlock().byteOffset, row.byteOffset);
            EXPECT_EQ(control->stateBlock().bitOffset, row.bitOffset);
            EXPECT_EQ(control->stateBlock().sizeInBits, row.sizeInBits);
            EXPECT_EQ(Joined(control->usages()), row.usages);
            EXPECT_EQ(Joined(control->aliases()), row.aliases);
            EXPECT_EQ(control->displayName(), row.displayName);
        }
    }

    // Prepares the caller's collection and builds one device from it. The keyboard, mouse and
    // touchscreen test calls this three times with one collection, so registering the same classes
    // and layouts again has to work. The collection stays with the caller for further builds.
    std::unique_ptr<InputDevice> BuildBuiltIn(const char* layout, InputControlLayoutCollection& layouts)
    {
        RegisterBuiltInControlClasses();
        BuiltInLayouts::RegisterAll(layouts);
        // The builder is a temporary that is gone when the function returns. The device comes out
        // as an owning pointer and does not need the builder any more.
        return InputDeviceBuilder(layouts).Build(InternedString(layout));
    }

    TEST(BuiltInLayouts, GamepadBuildsItsControlTree)
    {
        InputControlLayoutCollection layouts;
        std::unique_ptr<InputDevice> device = BuildBuiltIn("Gamepad", layouts);
        // The cast checks that the layout's own class was created, not a plain InputDevice, and
        // gives access to the typed members used below.
        auto* gamepad = dynamic_cast<Gamepad*>(device.get());
        ASSERT_NE(gamepad, nullptr);
        EXPECT_EQ(device->stateBlock().format, GamepadState::kFormat);
        // The last control is the right trigger at byte 24 with 32 bits, so the state ends at 24 +
        // 4 = 28 bytes.
        EXPECT_EQ(device->stateBlock().alignedSizeInBytes(), 28u);
        EXPECT_EQ(device->path(), "/Gamepad");
        // Bit offsets may run past 7: select is bit 13 counted from byte 0. Several controls share
        // state on purpose. The dpad's x reads the same four bits as the whole dpad, and the
        // stick's up button reads the same float at byte 8 as the stick's y.
        ExpectControls(*device,
                       {
                           {"dpad", "Dpad", 0, 0, 4, "Hatswitch", "", "D-Pad"},
                           {"dpad/left", "Button", 0, 2, 1, "", "", "D-Pad Left"},
                           {"dpad/x", "DpadAxis", 0, 0, 4, "", "", "D-Pad X"},
                           {"buttonSouth", "Button", 0, 6, 1, "PrimaryAction,Submit", "a,cross", "Button South"},
                           {"buttonNorth", "Button", 0, 4, 1, "", "y,triangle", "Button North"},
                           {"select", "Button", 0, 13, 1, "", "", "Select"},
                           {"leftStick", "Stick", 4, 0, 64, "Primary2DMotion", "", "Left Stick"},
                           {"leftStick/y", "Axis", 8, 0, 32, "", "", "Left Stick Y"},
                           {"leftStick/up", "Button", 8, 0, 32, "", "", "Left Stick Up"},
                           {"rightStick/left", "Button", 12, 0, 32, "", "", "Right Stick Left"},
                           {"leftTrigger", "Button", 20, 0, 32, "SecondaryTrigger", "", "Left Trigger"},
                           {"rightTrigger", "Button", 24, 0, 32, "SecondaryTrigger", "", "Right Trigger"},
                       });
        EXPECT_EQ(gamepad->leftStick->processorCount(), 1);
        EXPECT_EQ(gamepad->leftStick->x->processorCount(), 1) << "the stick's axes carry the axis dead zone";
        // Up and down are both buttons made from the vertical axis. Clamping on up and inverting
        // on down let one signed value serve two opposite directions.
        EXPECT_EQ(gamepad->leftStick->up->clamp, AxisControl::ClampMode::AfterNormalize);
        EXPECT_TRUE(gamepad->leftStick->down->invert);
        EXPECT_TRUE(gamepad->leftStick->up->synthetic());
        EXPECT_EQ(gamepad->leftStick->shortDisplayName(), "LS");
        EXPECT_EQ(gamepad->leftStick->up->shortDisplayName(), "LS Up");
        // The addresses are compared, so the indexer must return the very control that the member
        // points to and not an equal one.
        EXPECT_EQ(&(*gamepad)[GamepadButton::DpadLeft], gamepad->dpad->left);
        EXPECT_EQ(&(*gamepad)[GamepadButton::RightTrigger], gamepad->rightTrigger);
        // The value 14 is cast in because no control answers to it. The indexer has to raise for
        // such a value instead of returning a reference to nothing.
        EXPECT_THROW((*gamepad)[GamepadButton(14)], InvalidEnumArgumentException);
        EXPECT_TRUE(gamepad->leftStick->minValue().isEmpty()) << "a stick has no range of its own";
        EXPECT_EQ(gamepad->leftStick->x->minValue().ToSingle(), -1.0f);
    }

    // Noisy reaches down a tree when set and leaves it when cleared from the top only; a
    // control type without a magnitude answers -1; a device no manager added has no state.
    TEST(BuiltInLayouts, NoisyFlowsDownTheTreeAndAControlOfADeviceNotAddedHasNoState)
    {
        InputControlLayoutCollection layouts;
        std::unique_ptr<InputDevice> device = BuildBuiltIn("Gamepad", layouts);
        auto& pad = dynamic_cast<Gamepad&>(*device);
        pad.leftStick->SetNoisy(true);
        // The casts give both list elements one type. The axis and the button are different
        // classes, and the braced list could not be deduced from two pointer types.
        for (InputControl* part :
             {static_cast<InputControl*>(pad.leftStick->x), static_cast<InputControl*>(pad.leftStick->up)})
            EXPECT_TRUE(part->noisy()) << part->path();
        EXPECT_FALSE(pad.rightStick->noisy());
        pad.leftStick->SetNoisy(false);
        EXPECT_FALSE(pad.leftStick->noisy());
        // Setting and clearing are not mirror images. Code that wants a whole subtree quiet again
        // has to clear the flag on its controls one by one.
        EXPECT_TRUE(pad.leftStick->x->noisy()) << "clearing touches the stick alone";

        EXPECT_EQ(device->EvaluateMagnitude(nullptr), -1.0f) << "a device has no magnitude";
        // A try block stands in for EXPECT_THROW because the message is checked as well. It must
        // name the control by its path and the device as layout and path joined by a colon.
        try
        {
            pad.buttonSouth->ReadValue();
            ADD_FAILURE() << "read a device that was never added";
        }
        catch (const InvalidOperationException& error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find("'/Gamepad/buttonSouth'"), std::string::npos) << message;
            EXPECT_NE(message.find("'Gamepad:/Gamepad'"), std::string::npos) << "names the device: " << message;
        }
        EXPECT_THROW(pad.buttonSouth->ReadValueFromPreviousFrame(), InvalidOperationException);
        // Reading from a state passed in fails on the null argument, with another exception type
        // than the reads above, which fail because the device was never added.
        EXPECT_THROW(pad.buttonSouth->ReadValueFromState(nullptr), ArgumentNullException);
        EXPECT_EQ(pad.leftStick->x->path(), "/Gamepad/leftStick/x");
    }

    TEST(BuiltInLayouts, TheDualShockGamepadKeepsTheGamepadsTreeUnderItsOwnNames)
    {
        InputManager manager;
        // The cast is to a reference, so a device of the wrong class raises std::bad_cast here
        // instead of giving a null pointer to check.
        auto& pad = dynamic_cast<DualShockGamepad&>(manager.AddDevice("DualShockGamepad"));
        EXPECT_EQ(pad.stateBlock().format, GamepadState::kFormat);
        EXPECT_EQ(pad.displayName(), "PS4 Controller");
        // The offsets and aliases stay as on the plain gamepad while the display names change:
        // buttonSouth is still bit 6 with "a,cross" but is shown as "Cross". The touchpad button
        // is placed at byte 28, straight after the 28 bytes of the gamepad's state.
        ExpectControls(pad, {
                                {"buttonWest", "Button", 0, 7, 1, "SecondaryAction", "x,square", "Square"},
                                {"buttonSouth", "Button", 0, 6, 1, "PrimaryAction,Submit", "a,cross", "Cross"},
                                {"start", "Button", 0, 12, 1, "Menu", "", "Options"},
                                {"leftTrigger", "Button", 20, 0, 32, "SecondaryTrigger", "", "L2"},
                                {"rightStickPress", "Button", 0, 9, 1, "", "", "R3"},
                                {"touchpadButton", "Button", 28, 0, 1, "", "", "Touchpad Press"},
                            });
        EXPECT_EQ(pad.buttonWest->shortDisplayName(), "Square");
        EXPECT_EQ(pad.startButton->shortDisplayName(), "") << "the options button has no short name";
        EXPECT_EQ(pad.extraButton, pad.TryGetChildControl("touchpadButton"));
        // The second names are further pointers to the same controls and not controls of their
        // own, so they add nothing to the tree or to the state.
        EXPECT_EQ(pad.optionsButton, pad.startButton);
        EXPECT_EQ(pad.shareButton, pad.selectButton);
        EXPECT_EQ(pad.L1, pad.leftShoulder);
        EXPECT_EQ(pad.R2, pad.rightTrigger);
        EXPECT_EQ(pad.L3, pad.leftStickButton);

        // Its own current beside the gamepad's: a plain gamepad made current leaves it.
        EXPECT_EQ(DualShockGamepad::current(), &pad);
        // Adding the one pad made it current for its own class and for the base class at once. The
        // two are kept apart from then on, as adding the plain gamepad shows.
        EXPECT_EQ(Gamepad::current(), &pad);
        InputDevice& plain = manager.AddDevice("Gamepad");
        EXPECT_EQ(Gamepad::current(), &plain);
        EXPECT_EQ(DualShockGamepad::current(), &pad);
        manager.RemoveDevice(pad);
        // Removing the device clears the pointer, so current() does not go on naming a device the
        // manager has let go.
        EXPECT_EQ(DualShockGamepad::current(), nullptr);
        manager.RemoveDevice(plain);
    }

    TEST(BuiltInLayouts, KeyboardMouseAndTouchscreenBuildTheirControlTrees)
    {
        InputControlLayoutCollection layouts;
        std::unique_ptr<InputDevice> keyboard = BuildBuiltIn("Keyboard", layouts);
        // The highest bit in the table below is 111, which makes 112 bits or 14 bytes.
        EXPECT_EQ(keyboard->stateBlock().alignedSizeInBytes(), 14u);
        // A key's bit offset equals its key code: a is bit 15, and board[Key::A] has keyCode 15.
        // The anyKey control covers 109 bits, 0 to 108, so OEM5 at 110 and IMESelected at 111 lie
        // outside it. The shift control spans two bits from 51, the code of the left shift.
        ExpectControls(*keyboard, {
                                      {"anyKey", "AnyKey", 0, 0, 109, "", "", "Any Key"},
                                      {"space", "Key", 0, 1, 1, "", "", "Space"},
                                      {"enter", "Key", 0, 2, 1, "Submit", "", "Enter"},
                                      {"a", "Key", 0, 15, 1, "", "", "A"},
                                      {"0", "Key", 0, 50, 1, "", "", "0"},
                                      {"rightAlt", "Key", 0, 54, 1, "Modifier", "AltGr", "Right Alt"},
                                      {"escape", "Key", 0, 60, 1, "Back,Cancel", "", "Escape"},
                                      {"f12", "Key", 0, 105, 1, "", "", "F12"},
                                      {"OEM5", "Key", 0, 110, 1, "", "", "OEM5"},
                                      {"shift", "DiscreteButton", 0, 51, 2, "Modifier", "", "Shift"},
                                      {"IMESelected", "Button", 0, 111, 1, "", "", "IMESelected"},
                                  });
        auto& board = dynamic_cast<Keyboard&>(*keyboard);
        EXPECT_EQ(board[Key::A].keyCode, 15);
        // Names are found without regard to letter case. An unknown name gives 0 and no exception,
        // so callers have to test for it.
        EXPECT_EQ(Keyboard::KeyFromName("LEFTSHIFT"), 51);
        EXPECT_EQ(Keyboard::KeyFromName("nothing"), 0);

        std::unique_ptr<InputDevice> mouse = BuildBuiltIn("Mouse", layouts);
        EXPECT_EQ(mouse->stateBlock().format, MouseState::kFormat);
        // Child offsets are sums again: scroll starts at byte 16, so its y is at 20. The press and
        // back buttons are single bits sharing byte 24.
        ExpectControls(*mouse, {
                                   {"position", "Vector2", 0, 0, 64, "Point", "", "Position"},
                                   {"delta", "Vector2", 8, 0, 64, "Secondary2DMotion", "", "Delta"},
                                   {"scroll/y", "Axis", 20, 0, 32, "ScrollVertical", "vertical", "Scroll Up/Down"},
                                   {"press", "Button", 24, 0, 1, "", "", "Press"},
                                   {"backButton", "Button", 24, 4, 1, "Back", "", "Back"},
                                   {"clickCount", "Integer", 28, 0, 32, "", "", "Click Count"},
                                   {"pressure", "Axis", 32, 0, 32, "Pressure", "", "Pressure"},
                                   {"radius", "Vector2", 36, 0, 64, "Radius", "", "Radius"},
                                   {"pointerId", "Digital", 44, 0, 1, "", "", "pointerId"},
                               });
        // An alias works below a child control too, and leads to the same control object as the
        // name.
        EXPECT_EQ(mouse->TryGetChildControl("scroll/vertical"), mouse->TryGetChildControl("scroll/y"));

        std::unique_ptr<InputDevice> touchscreen = BuildBuiltIn("Touchscreen", layouts);
        // The primary touch and ten further touches take 56 bytes each: 11 * 56 = 616.
        EXPECT_EQ(touchscreen->stateBlock().alignedSizeInBytes(), 616u);
        // Touch n starts at 56 + n * 56, behind the primary touch at 0. For touch3 the phase is at
        // 56 + 168 + 32 = 256, and for touch9 the start position's y is at 56 + 504 + 52 = 612,
        // the last four bytes of the state. The device's own position and press lie inside the
        // primary touch, at bytes 4 and 32, so they follow it without any copying.
        ExpectControls(
            *touchscreen,
            {
                {"primaryTouch", "Touch", 0, 0, 448, "", "", "Primary Touch"},
                {"primaryTouch/tap", "Button", 35, 5, 1, "PrimaryAction", "", "Primary Touch Tap"},
                {"position", "Vector2", 4, 0, 64, "Point", "", "Position"},
                {"position/x", "Axis", 4, 0, 32, "", "", "Position X"},
                {"press", "TouchPress", 32, 0, 8, "", "", "Press"},
                {"touch0", "Touch", 56, 0, 448, "", "", "Touch"},
                {"touch3/phase", "TouchPhase", 56 + 3 * 56 + 32, 0, 8, "", "", "Touch Touch Phase"},
                {"touch9/startPosition/y", "Axis", 56 + 9 * 56 + 52, 0, 32, "", "", "Touch Start Position Y"},
            });
        auto& screen = dynamic_cast<Touchscreen&>(*touchscreen);
        // The list holds the numbered touches and leaves the primary one out, so index 0 is
        // touch0.
        EXPECT_EQ(screen.touches().Count(), 10);
        EXPECT_EQ(screen.touches()[0]->name(), "touch0");
    }

    TEST(DeviceBuilder, AJsonLayoutExtendingTheGamepadKeepsItsTreeAndAddsItsOwn)
    {
        InputControlLayoutCollection layouts;
        RegisterBuiltInControlClasses();
        BuiltInLayouts::RegisterAll(layouts);
        // The J in the raw string's delimiter is needed. The text contains a closing parenthesis
        // followed by a quote, after factor=2, which would end a string with the plain delimiter.
        // An item named like an inherited control changes just what it mentions, and a name with a
        // slash reaches a control further down.
        layouts.RegisterLayout(R"J({"name":"TestPad","extend":"Gamepad","displayName":"Test Pad","controls":[
            {"name":"buttonSouth","displayName":"Cross"},
            {"name":"extraButton","layout":"Button","offset":0,"bit":14,"usage":"Extra"},
            {"name":"leftTrigger","processors":"scale(factor=2)"},
            {"name":"dpad/up","alias":"north"}]})J");
        std::unique_ptr<InputDevice> device = InputDeviceBuilder(layouts).Build(InternedString("TestPad"));
        auto* pad = dynamic_cast<Gamepad*>(device.get());
        ASSERT_NE(pad, nullptr) << "the class comes from the base layout";
        EXPECT_EQ(device->displayName(), "Test Pad");
        // The renamed buttonSouth keeps its bit, usages and aliases from the base layout. The
        // extra button has no display name, so its name is shown in its place.
        ExpectControls(*device, {
                                    {"buttonSouth", "Button", 0, 6, 1, "PrimaryAction,Submit", "a,cross", "Cross"},
                                    {"extraButton", "Button", 0, 14, 1, "Extra", "", "extraButton"},
                                    {"dpad/up", "Button", 0, 0, 1, "", "north", "D-Pad Up"},
                                });
        EXPECT_EQ(pad->leftTrigger->processorCount(), 1);
        // The extra button uses bit 14 of the button bits already there, so the state does not
        // grow beyond the gamepad's 28 bytes.
        EXPECT_EQ(device->stateBlock().alignedSizeInBytes(), 28u);
    }

    // One set of JSON layouts and the state they must produce. The layout that gets built is the
    // one named D.
    struct BuilderCase
    {
        const char* name;
        std::vector<const char*> layouts;
        // path, byte offset, bit offset, size; or the error kind when `error` is set
        std::vector<std::tuple<const char*, uint32_t, uint32_t, uint32_t>> controls;
        // The size of the whole device in bits, which the cases give in full bytes even when the
        // last control ends inside one.
        uint32_t deviceBits;
    };

    TEST(DeviceBuilder, StateLayoutPacksAutomaticChildren)
    {
        // Traced for the first case: a and b take bits 0 and 1 of byte 0, c needs a whole byte and
        // moves to byte 1, so the device has 16 bits. In the third, the fixed control ends at byte
        // 8, the automatic one takes bytes 8 and 9, and the device has 80 bits. A control that
        // takes its state from a sibling adds nothing: y ends at byte 12 and the device stays at
        // 96 bits.
        const std::vector<BuilderCase> cases = {
            {"bit fields share a byte, a byte-sized child starts the next",
             {R"J({"name":"D","controls":[{"name":"a","layout":"Button","format":"BIT"},
                 {"name":"b","layout":"Button","format":"BIT"},{"name":"c","layout":"Integer","format":"BYTE"}]})J"},
             {{"a", 0, 0, 1}, {"b", 0, 1, 1}, {"c", 1, 0, 8}},
             16},
            {"a bit run restarts after a byte-sized child",
             {R"J({"name":"D","controls":[{"name":"a","layout":"Button","format":"BIT"},
                 {"name":"b","layout":"Integer","format":"BYTE"},{"name":"c","layout":"Button","format":"BIT"}]})J"},
             {{"a", 0, 0, 1}, {"b", 1, 0, 8}, {"c", 2, 0, 1}},
             24},
            {"automatic children follow the fixed ones",
             {R"J({"name":"D","controls":[{"name":"fixed","layout":"Integer","offset":4,"format":"INT"},
                 {"name":"auto","layout":"Integer","format":"SHRT"}]})J"},
             {{"fixed", 4, 0, 32}, {"auto", 8, 0, 16}},
             80},
            {"an array with an offset steps by its element size",
             {R"J({"name":"D","controls":[{"name":"touch","layout":"Touch","offset":0,"arraySize":3}]})J"},
             {{"touch0", 0, 0, 448}, {"touch2", 112, 0, 448}, {"touch2/position", 116, 0, 64}},
             3 * 448},
            {"an array without an offset stays automatic and is packed",
             {R"J({"name":"D","controls":[{"name":"head","layout":"Integer","offset":0,"format":"INT"},
                 {"name":"v","layout":"Integer","format":"SHRT","arraySize":3}]})J"},
             {{"v0", 4, 0, 16}, {"v1", 6, 0, 16}, {"v2", 8, 0, 16}},
             80},
            {"a modifying item inserts a missing child",
             {R"J({"name":"D","controls":[{"name":"pad","layout":"Dpad","offset":0},
                 {"name":"pad/extra","layout":"Button","offset":0,"bit":5}]})J"},
             {{"pad/extra", 0, 5, 1}, {"pad/up", 0, 0, 1}},
             8},
            {"state from a sibling",
             {R"J({"name":"D","controls":[{"name":"y","layout":"Axis","offset":8,"format":"FLT"},
                 {"name":"alsoY","layout":"Axis","useStateFrom":"y"}]})J"},
             {{"alsoY", 8, 0, 32}},
             96},
        };
        RegisterBuiltInControlClasses();
        for (const BuilderCase& row : cases)
        {
            SCOPED_TRACE(row.name);
            // Each case gets its own collection because the cases all name their layout D. The
            // control classes are registered once before the loop, since they do not depend on a
            // collection.
            InputControlLayoutCollection layouts;
            BuiltInLayouts::RegisterAll(layouts);
            for (const char* json : row.layouts)
                layouts.RegisterLayout(json);
            std::unique_ptr<InputDevice> device = InputDeviceBuilder(layouts).Build(InternedString("D"));
            for (const auto& [path, byteOffset, bitOffset, size] : row.controls)
            {
                SCOPED_TRACE(path);
                InputControl* control = device->TryGetChildControl(path);
                // This ASSERT stands in the test body itself, so a missing control ends the whole
                // test and the later cases do not run.
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(control->stateBlock().byteOffset, byteOffset);
                EXPECT_EQ(control->stateBlock().bitOffset, bitOffset);
                EXPECT_EQ(control->stateBlock().sizeInBits, size);
            }
            EXPECT_EQ(device->stateBlock().sizeInBits, row.deviceBits);
        }
    }

    TEST(DeviceBuilder, BadLayoutsAreRefusedInsteadOfBuilt)
    {
        // EXPECT_THROW needs the exception type at compile time, so the table stores a kind and
        // the switch below turns it into a type.
        enum class Kind
        {
            InvalidOperation,
            NotSupported,
            LayoutNotFound,
        };
        // Layouts that contain or extend themselves must end in an exception and not in endless
        // recursion. The size cases approach the state bound in different ways: one huge offset
        // just 296 below 2 to the 32nd, an offset with a long array behind it, and three automatic
        // children of 8000000 bits, a million bytes each, where it is the sum that goes too far.
        const std::vector<std::tuple<const char*, std::vector<const char*>, Kind>> cases = {
            {"a layout that contains itself",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Nest"}]})J",
              R"J({"name":"Nest","type":"Vector2Control","controls":[{"name":"x","layout":"Nest"}]})J"},
             Kind::InvalidOperation},
            {"a device layout that contains itself",
             {R"J({"name":"D","controls":[{"name":"c","layout":"D"}]})J"},
             Kind::InvalidOperation},
            {"a base chain that returns to itself",
             {R"J({"name":"D","extend":"E"})J", R"J({"name":"E","extend":"D"})J"},
             Kind::InvalidOperation},
            {"a control larger than the size its item gives",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Vector2","offset":0,"sizeInBits":32}]})J"},
             Kind::InvalidOperation},
            {"a grandchild inserted past its parents",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Vector2","offset":0},
                 {"name":"v/x/far","layout":"Integer","offset":100,"format":"INT"}]})J"},
             Kind::InvalidOperation},
            {"a negative array size",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Axis","arraySize":-3}]})J"},
             Kind::InvalidOperation},
            {"more controls than a device may have",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Axis","arraySize":5000}]})J"},
             Kind::InvalidOperation},
            {"an array reaching past the state bound",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Touch","offset":1000000,"arraySize":4000}]})J"},
             Kind::InvalidOperation},
            {"an offset past the state bound",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Axis","offset":4294967000}]})J"},
             Kind::InvalidOperation},
            {"automatic children adding up past the state bound",
             {R"J({"name":"D","controls":[{"name":"v","layout":"Integer","format":"BIT","sizeInBits":8000000,"arraySize":3}]})J"},
             Kind::InvalidOperation},
            {"a leaf without size",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Sizeless"}]})J",
              R"J({"name":"Sizeless","type":"TouchControl"})J"},
             Kind::InvalidOperation},
            {"an item without layout", {R"J({"name":"D","controls":[{"name":"c"}]})J"}, Kind::InvalidOperation},
            {"an unknown processor",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Axis","processors":"wobble"}]})J"},
             Kind::InvalidOperation},
            {"a missing state source",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Axis","useStateFrom":"nothing"}]})J"},
             Kind::InvalidOperation},
            {"a modifying item whose parent is missing",
             {R"J({"name":"D","controls":[{"name":"a","layout":"Axis"},{"name":"none/x","layout":"Axis"}]})J"},
             Kind::InvalidOperation},
            {"a class that is no control", {R"J({"name":"D","type":"Nothing"})J"}, Kind::InvalidOperation},
            {"a device below a control",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Gamepad"}]})J"},
             Kind::InvalidOperation},
            {"an array that modifies a control",
             {R"J({"name":"D","controls":[{"name":"pad","layout":"Dpad"},{"name":"pad/x","layout":"Axis","arraySize":2}]})J"},
             Kind::NotSupported},
            {"a missing child layout",
             {R"J({"name":"D","controls":[{"name":"c","layout":"Missing"}]})J"},
             Kind::LayoutNotFound},
        };
        RegisterBuiltInControlClasses();
        for (const auto& [name, jsons, kind] : cases)
        {
            SCOPED_TRACE(name);
            InputControlLayoutCollection layouts;
            BuiltInLayouts::RegisterAll(layouts);
            // Registration stands outside the expected exceptions: these layouts are accepted as
            // they are, and the fault shows up when the device is built. Code that loads layouts
            // cannot take a successful registration as proof that they can be built.
            for (const char* json : jsons)
                layouts.RegisterLayout(json);
            InputDeviceBuilder builder(layouts);
            // The kinds matter to callers. A missing child layout and an unsupported array are
            // told apart from the other faults, which share InvalidOperationException.
            switch (kind)
            {
            case Kind::InvalidOperation:
                EXPECT_THROW(builder.Build(InternedString("D")), InvalidOperationException);
                break;
            case Kind::NotSupported:
                EXPECT_THROW(builder.Build(InternedString("D")), NotSupportedException);
                break;
            case Kind::LayoutNotFound:
                EXPECT_THROW(builder.Build(InternedString("D")), Layouts::LayoutNotFoundException);
                break;
            }
        }
    }

    TEST(DeviceBuilder, AMissingChildLayoutIsReportedWithTheFailedLookUpNestedInside)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        layouts.RegisterLayout(R"J({"name":"D","controls":[{"name":"c","layout":"Missing"}]})J");
        try
        {
            InputDeviceBuilder(layouts).Build(InternedString("D"));
            FAIL() << "built a device with a missing layout";
        }
        catch (const Layouts::LayoutNotFoundException& error)
        {
            EXPECT_NE(std::string(error.what()).find("control 'c' of layout 'D'"), std::string::npos) << error.what();
            // An exception thrown with another nested inside derives from std::nested_exception as
            // well, so a cast across to that class finds it. A null result means that the inner
            // exception was dropped on the way.
            const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
            ASSERT_NE(nested, nullptr) << "the failed look-up is lost";
            // The inner exception is the failed look-up itself, of the same type as the outer one.
            // The outer one adds which control of which layout asked for it.
            EXPECT_THROW(nested->rethrow_nested(), Layouts::LayoutNotFoundException);
        }
    }

    TEST(DeviceBuilder, SetupHoldsTheDeviceUntilFinishAndAFailedSetupLeavesNone)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        layouts.RegisterLayout(R"J({"name":"Bad","controls":[{"name":"c","layout":"Missing"}]})J");
        InputDeviceBuilder builder(layouts);
        // Setup builds the device and keeps it inside the builder. Finish then passes the
        // ownership on, which is why a second Finish has nothing left and returns null.
        builder.Setup(InternedString("Gamepad"), InternedString(), InputDeviceDescription());
        std::unique_ptr<InputDevice> gamepad = builder.Finish();
        ASSERT_NE(gamepad, nullptr);
        EXPECT_EQ(gamepad->layout(), "Gamepad");
        EXPECT_EQ(builder.Finish(), nullptr) << "Finish hands a device out once";

        builder.Setup(InternedString("Gamepad"), InternedString(), InputDeviceDescription());
        builder.Reset();
        EXPECT_EQ(builder.Finish(), nullptr) << "Reset drops the device being built";

        // The gamepad layout worked just before on this same builder, so the failure comes from
        // the missing child alone. It strikes in the middle of the build, after the device has
        // been begun.
        EXPECT_THROW(builder.Setup(InternedString("Bad"), InternedString(), InputDeviceDescription()),
                     Layouts::LayoutNotFoundException);
        EXPECT_EQ(builder.Finish(), nullptr) << "a partly built device is never handed out";
        // The builder serves the next build after a failed one.
        EXPECT_NE(builder.Build(InternedString("Gamepad")), nullptr);
    }

    TEST(DeviceBuilder, HoldersOfTheSharedBuilderShareOneLayoutCacheUntilTheLastLetsGo)
    {
        RegisterBuiltInControlClasses();
        InputControlLayoutCollection layouts;
        BuiltInLayouts::RegisterAll(layouts);
        const InternedString gamepad("Gamepad");
        {
            // The token is a hold on one builder shared through static functions, and it lasts
            // until the end of this block. While it lives, builds reuse the builder and the
            // layouts it has cached, which pays off when many devices are made in a row.
            const InputDeviceBuilder::RefInstanceToken batch = InputDeviceBuilder::RefInstance(layouts);
            EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 1);
            // BuildDevice takes a hold of its own for the time of the build, so the count goes
            // from 1 to 2 and back to 1.
            std::unique_ptr<InputDevice> first = InputDevice::BuildDevice<InputDevice>(layouts, "Gamepad", "", {});
            EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 1) << "the build gave its own hold back";
            EXPECT_EQ(layouts.cacheRefCount(), 1) << "the cache reference stays with the builder while it is held";
            EXPECT_TRUE(layouts.isCached(gamepad));
            EXPECT_EQ(batch.builder().Finish(), nullptr) << "between builds the builder holds no device";
            std::unique_ptr<InputDevice> second = InputDevice::BuildDevice<InputDevice>(layouts, "Gamepad", "", {});
            EXPECT_EQ(layouts.cacheRefCount(), 1) << "the second build shares the first one's reference";
            ASSERT_NE(second, nullptr);
            // Two builds share cached layouts but not devices. Each call gives a new object.
            EXPECT_NE(second.get(), first.get());

            // The hold has to be released while the exception passes through. Otherwise the count
            // would stay at 2 and the cache would outlive the last token.
            EXPECT_THROW(InputDevice::BuildDevice<InputDevice>(layouts, "NoSuchLayout", "", {}),
                         Layouts::LayoutNotFoundException);
            EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 1) << "a failed build gives its hold back too";

            // The shared builder belongs to one collection while it is held. Asking for it with
            // another one is refused, and the refused request leaves no hold behind.
            InputControlLayoutCollection other;
            EXPECT_THROW(InputDeviceBuilder::RefInstance(other), InvalidOperationException);
            EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 1);
        }
        EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 0);
        EXPECT_EQ(layouts.cacheRefCount(), 0) << "the last holder released the cache";
        // The cached layout goes with the last hold, so a later build has to load it anew.
        EXPECT_FALSE(layouts.isCached(gamepad));

        // Unheld, a build takes the cache and gives it back itself.
        EXPECT_NE(InputDevice::BuildDevice<InputDevice>(layouts, "Gamepad", "", {}), nullptr);
        EXPECT_EQ(InputDeviceBuilder::sharedRefCount(), 0);
        EXPECT_EQ(layouts.cacheRefCount(), 0);
    }

    TEST(ControlPaths, MatchComponentTable)
    {
        using InputControlPath::MatchPathComponent;
        using InputControlPath::PathComponentType;
        // Each row is a name, a component and whether they match. Letter case is ignored, a star
        // may stand for any run of characters, and the whole name has to be used up: "left" does
        // not match "leftStick". A backslash, doubled here for C++, makes the star an ordinary
        // character, so "axb" fails.
        const std::vector<std::tuple<const char*, const char*, bool>> cases = {
            {"leftStick", "leftstick", true},   {"leftStick", "left*", true}, {"leftStick", "*Stick", true},
            {"leftStick", "*", true},           {"leftStick", "l*t*k", true}, {"leftStick", "left", false},
            {"leftStick", "leftStickX", false}, {"a*b", "a\\*b", true},       {"axb", "a\\*b", false},
        };
        for (const auto& [text, path, expected] : cases)
        {
            SCOPED_TRACE(std::string(text) + " against " + path);
            // The index is both input and output, so it starts afresh for each row. A match moves
            // it past the component, and a failed one must leave it so that the caller can try
            // something else from the same place.
            size_t index = 0;
            EXPECT_EQ(MatchPathComponent(text, path, index, PathComponentType::Name), expected);
            if (!expected)
            {
                EXPECT_EQ(index, 0u) << "a failed match leaves the index";
            }
        }
        // Starts at 1, behind the opening brace. The closing brace is at 7, and the match goes
        // past it to 8, where the slash and the next component begin.
        size_t index = 1;
        EXPECT_TRUE(MatchPathComponent("Submit", "{submit}/x", index, PathComponentType::Usage));
        EXPECT_EQ(index, 8u);
        // Index 10 is the b after "<Gamepad>/", so the component examined is "button*". The check
        // below looks at "abc" alone and is not swayed by the layout element after the slash.
        EXPECT_TRUE(InputControlPath::PathComponentCanYieldMultipleMatches("<Gamepad>/button*", 10));
        EXPECT_FALSE(InputControlPath::PathComponentCanYieldMultipleMatches("abc/<x>", 0));
        EXPECT_EQ(InputControlPath::TryGetDeviceLayout("<Gamepad>/leftStick").value_or(""), "Gamepad");
        EXPECT_EQ(InputControlPath::TryGetDeviceLayout("*/x").value_or(""), "*");
        // A path that starts with a device's name tells nothing about its layout, so the answer is
        // empty. That differs from the "*" above, which is returned as it stands.
        EXPECT_FALSE(InputControlPath::TryGetDeviceLayout("/gamepad1/x").has_value());
        EXPECT_EQ(InputControlPath::TryGetDeviceUsages("<XRController>{LeftHand}/trigger"),
                  std::vector<std::string>{"LeftHand"});
    }

    // Display texts from the layouts alone and from a control; display-name elements match a
    // control's display name with wildcards; a usage element below a control other than the
    // device is not supported.
    TEST(ControlPaths, DisplayTextsAndDisplayNameElementsReadTheControlsNames)
    {
        InputManager manager; // its layouts are the ones paths look in
        InputDevice& device = manager.AddDevice("Gamepad");
        auto& pad = dynamic_cast<Gamepad&>(device);
        using Options = InputControlPath::HumanReadableStringOptions;
        EXPECT_EQ(InputControlPath::ToHumanReadableString("<Gamepad>/buttonSouth", Options::OmitDevice),
                  pad.buttonSouth->displayName())
            << "the gamepad layout's own name for its south button";
        // This overload hands the two parts back through its arguments, the device's layout and
        // the path below it, so the returned text is ignored here.
        std::optional<std::string> layout, controlPath;
        InputControlPath::ToHumanReadableString("<Gamepad>/leftStick/x", layout, controlPath);
        EXPECT_EQ(layout.value_or(""), "Gamepad");
        EXPECT_EQ(controlPath.value_or(""), "leftStick/x");
        EXPECT_EQ(InputControlPath::ToHumanReadableString("<Gamepad>/buttonSouth", Options::UseShortNames, &device),
                  "A [Gamepad]")
            << "the control's short name and its device's";

        // Pins the display name that the next search relies on. An element written as #(...)
        // compares display names and not control names, which is how "Button North" with its space
        // can be found.
        EXPECT_EQ(pad.buttonSouth->displayName(), "Button South");
        EXPECT_EQ(InputControlPath::TryFindControl(device, "<Gamepad>/#(button*)"), pad.buttonSouth);
        EXPECT_EQ(InputControlPath::TryFindControl(device, "<Gamepad>/#(Button North)"), pad.buttonNorth);
        // A usage may follow the device directly, as in the search table further down, but here it
        // stands below the stick and raises instead of finding nothing.
        EXPECT_THROW(InputControlPath::TryFindControl(device, "<Gamepad>/leftStick/{Submit}"), NotImplementedException);
    }

    TEST(ControlPaths, APathsControlLayoutComesFromTheLayoutsAlone)
    {
        InputManager manager; // its layouts are the ones paths look in
        // An empty layout means that no single answer exists, which is not the same as the text
        // "*" that a bare wildcard gives.
        struct Row
        {
            const char* path;
            std::optional<std::string> layout;
        };
        // No device has been added, so the answers come from layouts alone. A wildcard gives a
        // layout only when the controls it matches agree: "button*" meets buttons alone, while
        // "left*" meets a stick as well as buttons and so gives nothing.
        const Row rows[] = {
            {"<Gamepad>/leftStick/<Vector2>", "Vector2"},
            {"<Nothing>/x/<Button>", "Button"}, // a closing layout element is the answer, loaded or not
            {"/x", std::nullopt},
            {"<Gamepad>", std::nullopt},
            {"<Gamepad>/", std::nullopt},
            {"/gamepad1/buttonSouth", std::nullopt},
            {"<Gamepad>/*", "*"},
            {"<Gamepad>/buttonSouth", "Button"},
            {"<gamepad>/LEFTSTICK/x", "Axis"},
            {"<Gamepad>/leftStick/up", "Button"},
            {"<Gamepad>/dpad/x", "DpadAxis"},
            {"<Gamepad>/button*", "Button"},
            {"<Gamepad>/*Stick", "Stick"},
            {"<Gamepad>/left*", std::nullopt}, // a stick and buttons disagree
            {"<Gamepad>/{PrimaryAction}", "Button"},
            {"<Gamepad>/<Stick>/x", "Axis"},
            {"<Gamepad>/<Button>", "Button"},
            {"<Touchscreen>/primaryTouch/position", "Vector2"},
            {"<Gamepad>/nothing", std::nullopt},
            {"<Unregistered>/x", std::nullopt},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.path);
            EXPECT_EQ(InputControlPath::TryGetControlLayout(row.path), row.layout);
        }
        // A wildcard in place of the device's layout raises, unlike an unregistered layout, which
        // gives an empty result.
        EXPECT_THROW(InputControlPath::TryGetControlLayout("*/x"), NotImplementedException);
        EXPECT_THROW(InputControlPath::TryGetControlLayout(""), ArgumentNullException);
        // Two calls just above ended in exceptions, so this also shows that a failing search does
        // not keep a reference to the cache.
        EXPECT_EQ(manager.layouts().cacheRefCount(), 0) << "the cache is held for the search only";

        // In the last row the star runs to the first t, at index 3 of "leftStickRight". The
        // element is then used up while "StickRight" is left over, and the later t at the end is
        // not tried. In "left" the first t is also the last character, so the same element
        // matches.
        const std::vector<std::tuple<const char*, const char*, bool>> elements = {
            {"button*", "buttonSouth", true},
            {"*Stick", "leftstick", true},
            {"l*t", "left", true},
            {"a*c", "abd", false},
            {"", "", true},
            {"", "x", false},
            {"x", "", false},
            {"*", "", true},
            // A star takes the text up to the first following match only, without going back.
            {"l*t", "leftStickRight", false},
        };
        for (const auto& [element, text, expected] : elements)
        {
            SCOPED_TRACE(std::string(element) + " against " + text);
            EXPECT_EQ(InputControlPath::ComparePathElementToString(element, text), expected);
        }
    }

    TEST(ControlPaths, ABuiltPathNamesTheLayoutTheDevicesUsagesAndThePathBelowIt)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // The layout in the result is the one passed in and not the device's own: the second call
        // below writes "<Pad>" for the same gamepad.
        EXPECT_EQ(InputControlPath::BuildPath(pad.leftStick->x, "Gamepad"), "<Gamepad>/leftStick/x");
        manager.SetDeviceUsage(pad, InternedString("LeftHand"));
        manager.AddDeviceUsage(pad, InternedString("Player2"));
        EXPECT_EQ(InputControlPath::BuildPath(pad.buttonSouth, "Pad"), "<Pad>{LeftHand}{Player2}/buttonSouth");
        // For the device itself there is no path below it, and the slash stays at the end.
        EXPECT_EQ(InputControlPath::BuildPath(&pad, "Gamepad"), "<Gamepad>{LeftHand}{Player2}/");
        EXPECT_THROW(InputControlPath::BuildPath(nullptr, "Gamepad"), ArgumentNullException);
        EXPECT_THROW(InputControlPath::BuildPath(pad.buttonSouth, ""), ArgumentNullException);
    }

    TEST(ControlPaths, SearchesFindControlsByNameAliasUsageLayoutAndWildcard)
    {
        InputManager manager;
        InputDevice& device = manager.AddDevice("Gamepad");
        auto& pad = dynamic_cast<Gamepad&>(device);
        const std::vector<std::pair<const char*, InputControl*>> cases = {
            {"<Gamepad>/leftStick/x", pad.leftStick->x},
            {"/Gamepad/buttonSouth", pad.buttonSouth},
            {"<Gamepad>/a", pad.buttonSouth},
            {"<Gamepad>/{Submit}", pad.buttonSouth},
            {"<Gamepad>/{Primary2DMotion}/up", pad.leftStick->up},
            {"<Gamepad>/<Stick>", pad.leftStick},
            // The dpad and the sticks are vectors: their layouts are based on the vector's.
            {"<Gamepad>/<Vector2>", pad.dpad},
            {"<Gamepad>/#(Button North)", pad.buttonNorth},
            {"<Gamepad>/dpad/*", pad.dpad->up},
            {"<Keyboard>/a", nullptr},
            {"<Gamepad>/nothing", nullptr},
        };
        for (const auto& [path, expected] : cases)
        {
            SCOPED_TRACE(path);
            EXPECT_EQ(InputControlPath::TryFindControl(device, path), expected);
        }
        std::vector<InputControl*> buttons;
        // The search starts at index 0 of the path, adds what it finds to the vector and returns
        // how many controls matched, here the four buttons whose names begin with "button".
        EXPECT_EQ(InputControlPath::TryFindControls(device, "<Gamepad>/button*", 0, buttons), 4u);
        std::vector<InputControl*> vectors;
        InputControlPath::TryFindControls(device, "<Gamepad>/<Vector2>", 0, vectors);
        // A layout element also accepts controls whose layout is based on the one named. The order
        // is that of the tree, which is why the search for one control above gives the dpad.
        EXPECT_EQ(vectors, (std::vector<InputControl*>{pad.dpad, pad.leftStick, pad.rightStick}));
        EXPECT_EQ(&device["leftStick/y"], pad.leftStick->y);
        // The ways to look up a child differ in what a miss raises: KeyNotFoundException from the
        // index operator, ArgumentException from GetChildControl. TryGetChildControl answers with
        // null.
        EXPECT_THROW(device["leftStick/z"], KeyNotFoundException);
        // A control outside any device has no tree to slice.
        ButtonControl loose;
        EXPECT_THROW(loose.children(), NullReferenceException);
        EXPECT_THROW(loose.usages(), NullReferenceException);
        EXPECT_THROW(loose.aliases(), NullReferenceException);
        EXPECT_THROW(device.GetChildControl(""), ArgumentNullException);
        EXPECT_THROW(pad.leftStick->GetChildControl("z"), ArgumentException);
        try
        {
            device.GetChildControl<StickControl>("buttonSouth");
            ADD_FAILURE() << "a child of another class is no stick";
        }
        catch (const ArgumentException& error)
        {
            // The message gives the path, the class found and the class asked for, so a wrong type
            // can be traced without a debugger.
            EXPECT_STREQ(error.what(), "control '/Gamepad/buttonSouth' is a ButtonControl, not a StickControl");
        }

        // Matches accepts the stick for a path that goes on below it. MatchesPrefix wants the path
        // to be used up at the control or above it, so it refuses the stick for "leftStick/x" but
        // accepts x for both "leftStick/x" and "leftStick".
        EXPECT_TRUE(InputControlPath::Matches("<Gamepad>/leftStick/x", *pad.leftStick));
        EXPECT_FALSE(InputControlPath::MatchesPrefix("<Gamepad>/leftStick/x", *pad.leftStick));
        EXPECT_TRUE(InputControlPath::MatchesPrefix("<Gamepad>/leftStick/x", *pad.leftStick->x));
        EXPECT_TRUE(InputControlPath::MatchesPrefix("<Gamepad>/leftStick", *pad.leftStick->x));
        EXPECT_EQ(InputControlPath::FindControls(pad, "<Gamepad>/*Stick"),
                  (std::vector<InputControl*>{pad.leftStick, pad.rightStick}));
        EXPECT_TRUE(InputControlPath::FindControls(pad, "<Keyboard>/*").empty());
        EXPECT_FALSE(InputControlPath::Matches("<Mouse>/leftStick", *pad.leftStick));
        EXPECT_THROW(InputControlPath::Matches("", *pad.leftStick), ArgumentNullException);
    }

    TEST(ControlPaths, TheFirstComponentIsTheStartControlAndWhatFollowsItsChildren)
    {
        InputManager manager;
        InputDevice& device = manager.AddDevice("Gamepad");
        auto& pad = dynamic_cast<Gamepad&>(device);
        // The device itself has to satisfy the first component. A bare "buttonSouth" is therefore
        // compared with the gamepad and finds nothing, while "*" gives the device. A slash at the
        // end changes nothing, and a display name without its parentheses is not found.
        const std::vector<std::pair<const char*, InputControl*>> cases = {
            {"*", &device},
            {"Gamepad/buttonSouth/", pad.buttonSouth},
            {"Gamepad/", &device},
            {"buttonSouth", nullptr},
            {"Gamepad/cross", pad.buttonSouth},
            {"Gamepad/#buttonSouth", nullptr},
            {"<Button>/leftStick", nullptr},
        };
        for (const auto& [path, expected] : cases)
        {
            SCOPED_TRACE(path);
            EXPECT_EQ(InputControlPath::TryFindControl(device, path), expected);
        }
        // Usage tests in a row on one component must all hold.
        EXPECT_EQ(InputControlPath::TryFindControl(*pad.buttonSouth, "{PrimaryAction}{Submit}"), pad.buttonSouth);
        EXPECT_EQ(InputControlPath::TryFindControl(*pad.buttonSouth, "{PrimaryAction}{Cancel}"), nullptr);
        std::vector<InputControl*> children;
        InputControlPath::TryFindControls(device, "Gamepad/*", 0, children);
        // The star stands for one level. The result has as many controls as the device has direct
        // children and leaves out those further down, such as the stick's axes.
        EXPECT_EQ(children.size(), size_t(device.children().Count()));
        EXPECT_EQ(InputControlPath::TryFindControl(device, "Gamepad/*"), device.children()[0]);
        // A brace that is never closed is a malformed path and raises, where a well-formed path
        // that fits nothing gives null.
        EXPECT_THROW(InputControlPath::TryFindControl(device, "Gamepad/{"), ArgumentException);
        EXPECT_THROW(InputControlPath::TryFindControl(device, "Gamepad/leftStick/{Primary2DMotion}"),
                     NotImplementedException);
        EXPECT_THROW(InputControlExtensions::FindAncestorOfType<StickControl>(nullptr), ArgumentNullException);
        EXPECT_EQ(InputControlExtensions::FindAncestorOfType<StickControl>(pad.leftStick->x), pad.leftStick);
        // CheckedCast passes a null pointer through as null and raises for a control of another
        // class. A bare dynamic_cast would give null for both and hide the difference.
        EXPECT_EQ(InputControlExtensions::CheckedCast<StickControl>(static_cast<InputControl*>(pad.leftStick)),
                  pad.leftStick);
        EXPECT_EQ(InputControlExtensions::CheckedCast<StickControl>(static_cast<InputControl*>(nullptr)), nullptr);
        EXPECT_THROW(InputControlExtensions::CheckedCast<StickControl>(static_cast<InputControl*>(pad.buttonSouth)),
                     InvalidCastException);
    }

    TEST(ControlPaths, TypedTryLookupAnswersNullForAMissAndRaisesForAnotherClass)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // One look-up for a stick, with three possible ends: the stick, null for a path that finds
        // nothing, or an exception for a control of another class.
        struct Case
        {
            const char* path;
            InputControl* expected;
            const char* error; // InvalidOperationException text, or null
        };
        const std::vector<Case> cases = {
            {"leftStick", pad.leftStick, nullptr},
            {"dpad", nullptr, "control '/Gamepad/dpad' is a DpadControl, not a StickControl"},
            {"buttonSouth", nullptr, "control '/Gamepad/buttonSouth' is a ButtonControl, not a StickControl"},
            {"nothing", nullptr, nullptr},
            {"leftStick/z", nullptr, nullptr},
            // A leading slash is skipped at each child, as when the path is matched from it;
            // it does not reach past the children to their own controls.
            {"/leftStick", pad.leftStick, nullptr},
            {"/up", nullptr, nullptr},
        };
        for (const Case& row : cases)
        {
            SCOPED_TRACE(row.path);
            try
            {
                StickControl* found = pad.TryGetChildControl<StickControl>(row.path);
                // Reached only when the look-up returned, so a row that expects an error fails
                // here. The catch block covers the opposite case, an exception in a row that
                // expects none.
                EXPECT_EQ(row.error, nullptr) << "no failure raised";
                EXPECT_EQ(static_cast<InputControl*>(found), row.expected);
            }
            catch (const InvalidOperationException& error)
            {
                // Has to be an ASSERT, because the comparison after it reads the expected text.
                ASSERT_NE(row.error, nullptr) << error.what();
                EXPECT_STREQ(error.what(), row.error);
            }
        }
        // The typed look-up accepts aliases as well, a being an alias of buttonSouth.
        EXPECT_EQ(pad.TryGetChildControl<ButtonControl>("a"), pad.buttonSouth);
        EXPECT_THROW(pad.TryGetChildControl<StickControl>(""), ArgumentNullException);
    }

    TEST(ReadOnlyArrayViews, CopyAndSearchSeeOnlyTheWindow)
    {
        const int values[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        // The window starts at the fourth value and holds 30, 40, 50 and 60. The array goes on at
        // both ends, so a step outside the window would find real values and show up as a wrong
        // result.
        const ReadOnlyArrayView<int> window(values + 3, 4);
        EXPECT_EQ(window.ToArray(), (std::vector<int>{30, 40, 50, 60}));
        EXPECT_TRUE(ReadOnlyArrayView<int>().ToArray().empty());
        EXPECT_TRUE(ReadOnlyArrayView<int>(values, 0).ToArray().empty());

        struct Case
        {
            int wanted;
            int32_t index;
        };
        // The values 20 and 70 lie directly before and behind the window and must not be found.
        // Indexes count from the start of the window: 30 is at 0 although it is at 3 in the array.
        const std::vector<Case> cases = {{30, 0}, {60, 3}, {20, -1}, {70, -1}};
        for (const Case& row : cases)
        {
            SCOPED_TRACE(row.wanted);
            EXPECT_EQ(window.IndexOf([&](const int& value) { return value == row.wanted; }), row.index);
        }
        // Four values in the window exceed 35 or come close, and the first that does is 40 at
        // index 1. The search stops there.
        EXPECT_EQ(window.IndexOf([](const int& value) { return value > 35; }), 1);
        EXPECT_EQ(ReadOnlyArrayView<int>().IndexOf([](const int&) { return true; }), -1);
        EXPECT_THROW(window.IndexOf(nullptr), ArgumentNullException);

        // A length without an array behind it. The operations fail with different exception types,
        // and each of them has to notice the null before reading through it.
        const ReadOnlyArrayView<int> noArray(nullptr, 2);
        EXPECT_THROW(noArray.IndexOf([](const int&) { return true; }), NullReferenceException);
        EXPECT_THROW(noArray.ToArray(), ArgumentNullException);
        EXPECT_THROW(noArray[0], InvalidOperationException) << "not a read through a null array";
        EXPECT_THROW(noArray[2], ArgumentOutOfRangeException) << "the index is checked first";
        EXPECT_THROW(noArray.Contains(1), NullReferenceException);
        EXPECT_THROW(
            {
                for (int value : noArray)
                    (void)value;
            },
            NullReferenceException)
            << "nor an enumeration";
        // One is added to each value so that an element of 0, if the loop wrongly ran, would still
        // change the sum.
        int seen = 0;
        for (int value : ReadOnlyArrayView<int>(nullptr, 0))
            seen += value + 1;
        EXPECT_EQ(seen, 0) << "an empty view over no array enumerates nothing";

        EXPECT_TRUE(window.Contains(60));
        EXPECT_FALSE(window.Contains(20)) << "only the window is searched";
        EXPECT_FALSE(window.Contains(70));
        EXPECT_FALSE(ReadOnlyArrayView<int>().Contains(0));
        const InternedString usages[] = {InternedString("LeftHand"), InternedString("Player2")};
        EXPECT_TRUE(ReadOnlyArrayView<InternedString>(usages, 2).Contains(InternedString("lefthand")))
            << "interned names ignore letter case";
        // Two strings with the same text at different addresses. ContainsSame compares the
        // pointers, so it finds the first and not its twin.
        std::string first = "a", twin = "a";
        std::string* const pointers[] = {&first};
        EXPECT_TRUE(ReadOnlyArrayView<std::string*>(pointers, 1).ContainsSame(&first));
        EXPECT_FALSE(ReadOnlyArrayView<std::string*>(pointers, 1).ContainsSame(&twin));
    }
} // namespace input_builder_tests
