/*
 * Drives an InputManager with hand-built event buffers and direct writes, and checks what reaches
 * the controls of gamepads, keyboards, mice, pens, touchscreens and sensors. The usual path is to
 * add a device by its layout, chain events, run an update and read the controls, whose current and
 * previous values come from a pair of buffers exchanged at most once per device and step. Other
 * tests follow state-change monitors with their timers, and commands on their way through
 * listeners to the back end. The settings, the clock, the log sink, the tap limits and the current
 * devices are shared by the whole process, so tests that depend on them set them first.
 */
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputDeviceBuilder.h"
#include "input/State/InputState.h"
#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace input_device_state_tests
{
    using namespace KolviEngine::InputSystem;
    using LowLevel::InputEvent;
    using LowLevel::InputEventBuffer;
    using LowLevel::InputStateBuffers;
    using Utilities::FourCC;

    // Events of one update, built in an owning buffer.
    struct Events
    {
        // The manager works on this buffer in place. After an update it holds only the events kept
        // for a later one, so the same object can be passed to the next update.
        InputEventBuffer buffer;

        // The record's bytes go into the event as they are, so T must be laid out exactly like the
        // device's state for that format.
        template <class T> Events& State(const InputDevice& device, FourCC format, const T& state, double time = 1.0)
        {
            return Raw(device, format, &state, sizeof(T), time);
        }
        // Takes the size from the caller so that records longer or shorter than the format's own
        // can be sent. The device's id is read here, when the event is built, so the device must
        // have been added before.
        Events& Raw(const InputDevice& device, FourCC format, const void* state, uint32_t size, double time = 1.0)
        {
            // The same sum sizes the allocation and goes into the header, so the size the event
            // states covers exactly the bytes copied behind it. A different number in either place
            // would misplace the next event or cut this one short.
            InputEvent* event = buffer.AllocateEvent(LowLevel::StateEvent::kStateOffset + size);
            *event = InputEvent::Make(LowLevel::StateEvent::Type, LowLevel::StateEvent::kStateOffset + size,
                                      device.deviceId(), time);
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = format;
            std::memcpy(stateEvent->state(), state, size);
            return *this;
        }
        // The offset counts from the start of the device's own state, not of the whole buffer, and
        // the format is that of the full record even though only a part is sent. For a gamepad,
        // offset 4 with 4 bytes covers the left stick's first axis.
        Events& Delta(const InputDevice& device, FourCC format, uint32_t offset, const void* state, uint32_t size)
        {
            InputEvent* event = buffer.AllocateEvent(LowLevel::DeltaStateEvent::kDeltaOffset + size);
            *event = InputEvent::Make(LowLevel::DeltaStateEvent::Type, LowLevel::DeltaStateEvent::kDeltaOffset + size,
                                      device.deviceId(), 1.0);
            auto* delta = reinterpret_cast<LowLevel::DeltaStateEvent*>(event);
            delta->stateFormat = format;
            delta->stateOffset = offset;
            std::memcpy(delta->deltaState(), state, size);
            return *this;
        }
        // One event carries a whole code point. The keyboard's listeners hear it as UTF-16 units,
        // so a character beyond the basic plane reaches them as two calls.
        Events& Text(const InputDevice& device, char32_t character)
        {
            const LowLevel::TextEvent event = LowLevel::TextEvent::Create(device.deviceId(), character, 1.0);
            buffer.AppendEvent(&event.baseEvent);
            return *this;
        }
        Events& Composition(const InputDevice& device, std::u16string_view text)
        {
            const LowLevel::IMECompositionEvent event =
                LowLevel::IMECompositionEvent::Create(device.deviceId(), text, 1.0);
            buffer.AppendEvent(&event.baseEvent);
            return *this;
        }
        Events& Remove(const InputDevice& device)
        {
            const LowLevel::DeviceRemoveEvent event = LowLevel::DeviceRemoveEvent::Create(device.deviceId(), 1.0);
            buffer.AppendEvent(&event.baseEvent);
            return *this;
        }
    };

    // The chained calls return an lvalue reference, so a temporary Events() can be passed here. It
    // lives until the end of the calling expression, by which time the update is over.
    void RunUpdate(InputManager& manager, Events& events)
    {
        manager.Update(InputUpdateType::Dynamic, events.buffer);
    }
    // An update without events is still a step: pointers reset their deltas, due timers fire, and
    // "this frame" queries about untouched devices turn false.
    void RunUpdate(InputManager& manager)
    {
        Events none;
        RunUpdate(manager, none);
    }

    TEST(DeviceState, WithTheNoiseFilterAChangeOfNoisyControlsAloneIsWrittenButDoesNotMakeTheDeviceCurrent)
    {
        InputManager manager;
        // The layout inherits the gamepad's controls and only marks the stick as noisy. One noisy
        // control is enough to make the device itself report noisy.
        manager.layouts().RegisterLayout(
            R"J({"name":"NoisyPad","extend":"Gamepad","controls":[{"name":"leftStick","noisy":true}]})J");
        auto& noisy = dynamic_cast<Gamepad&>(manager.AddDevice("NoisyPad"));
        auto& quiet = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        ASSERT_TRUE(noisy.noisy());
        // The settings object is shared by all managers, so the filter's value is kept here and
        // put back at the end of the test.
        const bool filterBefore = InputSettings::current().noiseFilterEnabled;
        struct Row
        {
            const char* what;
            bool filter;
            GamepadState state;
            bool current;
        };
        GamepadState stick;
        // The first record moves the noisy stick alone. The second is made from it by pressing a
        // button, so the rows differ only in whether a quiet control changes too.
        stick.leftStick = {0.5f, 0.25f};
        GamepadState pressed = stick.WithButton(GamepadButton::South);
        const Row rows[] = {
            {"noise alone, filter off", false, stick, true},
            {"noise alone, filter on", true, stick, false},
            {"a quiet control too, filter on", true, pressed, true},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            InputSettings::current().noiseFilterEnabled = row.filter;
            // Each row starts from the same point. Zeroing the noisy pad makes the row's record a
            // real change again, and the quiet pad's press, sent last, makes that pad the current
            // one.
            RunUpdate(manager, Events().State(quiet, GamepadState::kFormat, GamepadState()));
            RunUpdate(manager, Events().State(noisy, GamepadState::kFormat, GamepadState()));
            RunUpdate(manager, Events().State(quiet, GamepadState::kFormat, GamepadState({GamepadButton::North})));
            // If the quiet pad were not current here, the check after the row's event could not
            // tell whether the event took the place over.
            ASSERT_EQ(Gamepad::current(), &quiet);
            RunUpdate(manager, Events().State(noisy, GamepadState::kFormat, row.state));
            EXPECT_EQ(Gamepad::current() == &noisy, row.current);
            // Written and readable whether or not it counted.
            EXPECT_FLOAT_EQ(noisy.leftStick->ReadUnprocessedValue().x, 0.5f);
        }
        // A delta confined to the stick counts no more than a whole state.
        InputSettings::current().noiseFilterEnabled = true;
        RunUpdate(manager, Events().State(quiet, GamepadState::kFormat, GamepadState({GamepadButton::West})));
        const Vector2 moved{-0.5f, 0.75f};
        // Only the stick's eight bytes are sent. The device must judge the noise of those bytes
        // alone, and the value still has to land, as the second axis reading 0.75 shows.
        RunUpdate(manager, Events().Delta(noisy, GamepadState::kFormat, uint32_t(offsetof(GamepadState, leftStick)),
                                          &moved, sizeof(moved)));
        EXPECT_EQ(Gamepad::current(), &quiet);
        EXPECT_FLOAT_EQ(noisy.leftStick->ReadUnprocessedValue().y, 0.75f);
        InputSettings::current().noiseFilterEnabled = filterBefore;
    }

    TEST(DeviceState, GamepadStateEventsMoveItsControls)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        EXPECT_TRUE(pad.added());
        // Being added is enough to become the current gamepad; no input is needed.
        EXPECT_EQ(Gamepad::current(), &pad);

        GamepadState state = GamepadState({GamepadButton::South, GamepadButton::DpadUp, GamepadButton::DpadRight});
        state.leftStick = {0.5f, -0.8f};
        state.leftTrigger = 0.75f;
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, state));
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_TRUE(pad.buttonSouth->wasPressedThisFrame());
        EXPECT_FALSE(pad.buttonNorth->isPressed());
        EXPECT_FLOAT_EQ(pad.leftTrigger->ReadValue(), 0.75f);
        EXPECT_TRUE(pad.leftTrigger->isPressed());
        // Up and right are both down, so the raw direction is (1, 1). The control scales it to
        // length one, which makes each part 1 / sqrt(2), or 0.707107.
        const Vector2 dpad = pad.dpad->ReadValue();
        EXPECT_FLOAT_EQ(dpad.x, 0.707107f);
        EXPECT_FLOAT_EQ(dpad.y, 0.707107f);
        const Vector2 stick = pad.leftStick->ReadUnprocessedValue();
        EXPECT_FLOAT_EQ(stick.x, 0.5f);
        EXPECT_FLOAT_EQ(stick.y, -0.8f);
        // The half-axis controls each show one side of the stick as a positive number: -0.8 on the
        // vertical axis reads as 0.8 on down and as 0 on up.
        EXPECT_FLOAT_EQ(pad.leftStick->down->ReadUnprocessedValue(), 0.8f);
        EXPECT_FLOAT_EQ(pad.leftStick->up->ReadUnprocessedValue(), 0.0f);
        EXPECT_FLOAT_EQ(pad.leftStick->right->ReadUnprocessedValue(), 0.5f);
        EXPECT_NEAR(pad.leftStick->x->EvaluateMagnitude(), pad.leftStick->x->ReadValue(), 1e-6f);

        // The next update without events: the previous frame now equals the current one.
        RunUpdate(manager);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_FALSE(pad.buttonSouth->wasPressedThisFrame()) << "not updated in this step";
        // The zeroed record releases the button. The release is seen because the frame before this
        // update still had it down.
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, GamepadState()));
        EXPECT_TRUE(pad.buttonSouth->wasReleasedThisFrame());
    }

    TEST(DeviceState, ABeforeRenderUpdateTakesOnlyItsDevicesStateAndHoldsTheRestBack)
    {
        InputManager manager;
        // The "beforeRender" entry of the layout is what makes devices built from it take part in
        // the before-render update; the plain gamepad beside it does not.
        manager.layouts().RegisterLayout(R"({"name": "RenderPad", "extend": "Gamepad", "beforeRender": "Update"})");
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& renderPad = dynamic_cast<Gamepad&>(manager.AddDevice("RenderPad"));
        ASSERT_TRUE(renderPad.updateBeforeRender());
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        const GamepadState south({GamepadButton::South});
        Events events;
        // The render pad's event comes last on purpose. The update has to step over the two events
        // it does not take and still find the third behind them.
        events.State(pad, GamepadState::kFormat, south)
            .Text(keyboard, U'x')
            .State(renderPad, GamepadState::kFormat, south);
        std::u16string typed;
        keyboard.AddTextInputListener([&](char16_t c) { typed += c; });
        manager.Update(InputUpdateType::BeforeRender, events.buffer);
        EXPECT_TRUE(renderPad.buttonSouth->isPressed());
        EXPECT_FALSE(pad.buttonSouth->isPressed()) << "not a device that updates before rendering";
        EXPECT_TRUE(typed.empty());
        EXPECT_EQ(events.buffer.eventCount(), 2) << "the gamepad's state and the text wait";
        // The same buffer goes in again. The ordinary update now takes the two events that waited,
        // and nothing is left in it.
        manager.Update(InputUpdateType::Dynamic, events.buffer);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_EQ(typed, u"x");
        EXPECT_EQ(events.buffer.eventCount(), 0);
    }

    TEST(DeviceState, TriggersInWithButtonSetTheTriggersNotTheDpad)
    {
        const GamepadState state =
            GamepadState().WithButton(GamepadButton::LeftTrigger).WithButton(GamepadButton::RightTrigger);
        // The trigger names are members of the button enum, but the triggers are stored as floats.
        // Setting one writes 1.0 to its float and leaves the button word at zero.
        EXPECT_EQ(state.buttons, 0u);
        EXPECT_EQ(state.leftTrigger, 1.0f);
        EXPECT_EQ(state.rightTrigger, 1.0f);
        // South is bit 6 (0x40) and Start bit 12 (0x1000), together 0x1040. Taking South away
        // again leaves 0x1000.
        EXPECT_EQ(GamepadState({GamepadButton::South, GamepadButton::Start}).buttons, 0x1040u);
        EXPECT_EQ(
            GamepadState({GamepadButton::South, GamepadButton::Start}).WithButton(GamepadButton::South, false).buttons,
            0x1000u);
    }

    // The runtime names the layout and relabels "a" as "Q"; the keys are found by their labels.
    TEST(DeviceState, KeyboardLayoutLabelsAccessorsAndListenerRemoval)
    {
        InputManager manager;
        bool answerLayout = true;
        // The handler stands at the end of the command path. Here a result of 1 means answered and
        // -1 means no answer, and the text itself is written into the record that was passed in.
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                // The header is the first member of each record, so its address is also the
                // record's. The type has to be checked before the cast, as it alone tells which
                // record lies behind the header.
                if (command.type == QueryKeyboardLayoutCommand::Type && answerLayout)
                    return reinterpret_cast<QueryKeyboardLayoutCommand&>(command).WriteLayoutName(u"fr-CH") ? 1 : -1;
                if (command.type == QueryKeyNameCommand::Type)
                {
                    auto& query = reinterpret_cast<QueryKeyNameCommand&>(command);
                    // Only one key gets an answer. For the others the query fails, which shows
                    // that the search copes with keys whose label was not given by the back end.
                    if (query.scanOrKeyCode != int32_t(Key::A))
                        return -1;
                    CommandTextBuffer::Write(query.nameBuffer, u"Q");
                    return 1;
                }
                return -1;
            });
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        EXPECT_EQ(keyboard.keyboardLayout(), std::optional<std::string>("fr-CH"));
        // The label was given as "Q" and is looked up as "q", so labels are compared without
        // regard to case.
        EXPECT_EQ(keyboard.FindKeyOnCurrentKeyboardLayout("q"), &keyboard.aKey());
        EXPECT_EQ(keyboard.FindKeyOnCurrentKeyboardLayout("no such label"), nullptr);
        // The layout's name is kept between reads. The notification makes the keyboard ask again,
        // and the failed answer then clears the name instead of leaving the old one.
        answerLayout = false;
        keyboard.NotifyConfigurationChanged();
        EXPECT_FALSE(keyboard.keyboardLayout()) << "no answer after a change: no layout";

        struct Accessor
        {
            KeyControl& control;
            Key key;
        } accessors[] = {
            {keyboard.spaceKey(), Key::Space},
            {keyboard.digit0Key(), Key::Digit0},
            {keyboard.numpad0Key(), Key::Numpad0},
            {keyboard.f12Key(), Key::F12},
            {keyboard.oem5Key(), Key::OEM5},
            {keyboard.leftWindowsKey(), Key::LeftMeta},
            {keyboard.rightCommandKey(), Key::RightMeta},
        };
        // Comparing addresses shows that the named accessor and the index give the same control
        // object, not just two controls that look alike.
        for (const Accessor& accessor : accessors)
            EXPECT_EQ(&accessor.control, &keyboard[accessor.key]) << int32_t(accessor.key);
        EXPECT_EQ(int32_t(Key::OEM5), 110);
        EXPECT_EQ(keyboard.numpad0Key().name(), "numpad0");

        std::u16string typed;
        const int32_t first = keyboard.AddTextInputListener([&](char16_t c) { typed += c; });
        // The second listener records the next character, so the final text tells which of the two
        // was called: 'a' gives "a" from the first and "b" from the second.
        keyboard.AddTextInputListener([&](char16_t c) { typed += char16_t(c + 1); });
        EXPECT_THROW(keyboard.AddTextInputListener(nullptr), ArgumentNullException);
        keyboard.RemoveTextInputListener(first);
        // Removing an id that was never given out is ignored.
        keyboard.RemoveTextInputListener(999);
        // Calling the keyboard directly reaches the listeners at once, without an event or an
        // update.
        keyboard.OnTextInput(u'a');
        EXPECT_EQ(typed, u"b") << "only the second listener is left";
    }

    TEST(DeviceState, KeyboardTakesDeltaEventsTextAndCompositions)
    {
        InputManager manager;
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        std::u16string typed;
        std::u16string composition;
        keyboard.AddTextInputListener([&](char16_t c) { typed += c; });
        keyboard.AddIMECompositionListener([&](const LowLevel::IMECompositionString& text)
                                           { composition = text.ToString(); });

        // Bits 15 ("a") and 51 ("leftShift"): byte 1 bit 7 and byte 6 bit 3.
        const uint8_t a = 0x80;
        const uint8_t shift = 0x08;
        // Both deltas belong to one update and touch different bytes, so each must leave the
        // other's key as it was. The text and composition events travel in the same buffer but do
        // not change the state.
        RunUpdate(manager, Events()
                               .Delta(keyboard, Keyboard::kFormat, 1, &a, 1)
                               .Delta(keyboard, Keyboard::kFormat, 6, &shift, 1)
                               .Text(keyboard, U'a')
                               .Text(keyboard, U'\U0001F600')
                               .Composition(keyboard, u"\u304B\u306A"));
        EXPECT_TRUE(keyboard[Key::A].isPressed());
        EXPECT_TRUE(keyboard[Key::LeftShift].isPressed());
        EXPECT_TRUE(keyboard.shiftKey->isPressed()) << "the shift composite reads both shift bits";
        EXPECT_FALSE(keyboard.ctrlKey->isPressed());
        EXPECT_TRUE(keyboard.anyKey->isPressed());
        // The second character arrives as a surrogate pair, two calls in order, and appending the
        // units one by one rebuilds it.
        EXPECT_EQ(typed, std::u16string(u"a\U0001F600"));
        EXPECT_EQ(composition, u"\u304B\u306A");

        const uint8_t none = 0;
        // Both bytes have to be cleared before the any-key control goes up, since either key alone
        // would hold it down.
        RunUpdate(
            manager,
            Events().Delta(keyboard, Keyboard::kFormat, 1, &none, 1).Delta(keyboard, Keyboard::kFormat, 6, &none, 1));
        EXPECT_FALSE(keyboard.anyKey->isPressed());
        EXPECT_TRUE(keyboard[Key::A].wasReleasedThisFrame());
    }

    TEST(DeviceState, AKeyboardRecordOfKeysDrivesTheirControls)
    {
        const KeyboardState state{Key::A, Key::LeftShift};
        // A key's number gives its place: number / 8 is the byte and number % 8 the bit. The 14
        // bytes therefore have room for 112 keys, and OEM5, number 110, sits in byte 13 at bit 6.
        const uint8_t expected[KeyboardState::kSizeInBytes] = {0, 0x80, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(state.keys, expected, sizeof(expected)), 0);

        InputManager manager;
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        EXPECT_EQ(keyboard.stateBlock().format, KeyboardState::kFormat);
        // The IME flag and the last two keys lie outside the any-key span.
        RunUpdate(manager,
                  Events().State(keyboard, KeyboardState::kFormat, KeyboardState{Key::OEM5, Key::IMESelected}));
        EXPECT_TRUE(keyboard.oem5Key().isPressed());
        EXPECT_TRUE(keyboard.imeSelected->isPressed());
        EXPECT_FALSE(keyboard.anyKey->isPressed());
        // A state event replaces the whole record, so the key that was down before is released
        // without being mentioned. A delta would have left it pressed.
        RunUpdate(manager, Events().State(keyboard, KeyboardState::kFormat, state));
        EXPECT_TRUE(keyboard.aKey().isPressed());
        EXPECT_TRUE(keyboard.shiftKey->isPressed());
        EXPECT_TRUE(keyboard.anyKey->isPressed());
        EXPECT_FALSE(keyboard.oem5Key().isPressed());
    }

    TEST(DeviceState, PenButtonsTiltAndTwistReadFromItsRecordAndItsPressFollowsTheTip)
    {
        InputManager manager;
        auto& pen = dynamic_cast<Pen&>(manager.AddDevice("Pen"));
        // The record and the automatic controls behind it.
        EXPECT_EQ(pen.stateBlock().format, PenState::kFormat);
        // The button bits occupy the four bytes from 32, so the radius follows at 36.
        EXPECT_EQ(pen.radius->stateBlock().byteOffset, 36u);
        EXPECT_EQ(pen.TryGetChildControl("pointerId")->stateBlock().sizeInBits, 32u);
        EXPECT_EQ(pen.TryGetChildControl("barrelSecond"), pen.secondBarrelButton);
        EXPECT_EQ(pen.tilt->usages().Count(), 1);

        // Ties each enum value to its control and its bit. The in-range bit, 4, lies between the
        // second and the third barrel button, so the numbers do not simply follow the barrel
        // buttons.
        const std::tuple<PenButton, ButtonControl*, uint32_t> bits[] = {
            {PenButton::Tip, pen.tip, 0},
            {PenButton::Eraser, pen.eraser, 1},
            {PenButton::BarrelFirst, pen.firstBarrelButton, 2},
            {PenButton::BarrelSecond, pen.secondBarrelButton, 3},
            {PenButton::InRange, pen.inRange, 4},
            {PenButton::BarrelThird, pen.thirdBarrelButton, 5},
            {PenButton::BarrelFourth, pen.fourthBarrelButton, 6},
        };
        // The seven buttons share one byte offset and differ only in the bit. A control at a wrong
        // bit would report another button's state.
        for (const auto& [button, control, bit] : bits)
        {
            SCOPED_TRACE(bit);
            EXPECT_EQ(&pen[button], control);
            EXPECT_EQ(control->stateBlock().byteOffset, 32u);
            EXPECT_EQ(control->stateBlock().bitOffset, bit);
        }
        // Seven is the first value past the last button, and it is refused instead of being mapped
        // to some control.
        EXPECT_THROW(pen[PenButton(7)], ArgumentException);

        PenState state;
        state.position = {5, 6};
        state.delta = {1, 1};
        state.tilt = {0.25f, -0.5f};
        state.pressure = 0.75f;
        state.twist = 0.5f;
        // Bits 0 and 4 are the tip and the in-range button of the table above. The press the pen
        // inherits as a pointer follows the tip bit; no separate bit is set for it.
        state.buttons = (1u << 0) | (1u << 4);
        // The same record is sent twice in one update. The delta adds up to 1 + 1 = 2, while tilt,
        // twist and pressure simply hold the latest value.
        RunUpdate(manager, Events().State(pen, PenState::kFormat, state).State(pen, PenState::kFormat, state));
        EXPECT_TRUE(pen.tip->isPressed());
        EXPECT_TRUE(pen.press->isPressed());
        EXPECT_TRUE(pen.inRange->isPressed());
        EXPECT_FALSE(pen.fourthBarrelButton->isPressed());
        EXPECT_FLOAT_EQ(pen.tilt->ReadValue().y, -0.5f);
        EXPECT_FLOAT_EQ(pen.twist->ReadValue(), 0.5f);
        EXPECT_FLOAT_EQ(pen.pressure->ReadValue(), 0.75f);
        // The pen keeps the pointer's delta accumulation.
        EXPECT_FLOAT_EQ(pen.delta->ReadValue().x, 2.0f);
        // A pen is also a pointer, so one event makes it current under both types.
        EXPECT_EQ(Pen::current(), &pen);
        EXPECT_EQ(Pointer::current(), &pen);

        manager.RemoveDevice(pen);
        // Removal must clear the current pen, or the static would go on naming a device that has
        // no state.
        EXPECT_EQ(Pen::current(), nullptr);
    }

    TEST(DeviceState, MouseDeltaAndScrollAddUpWithinAnUpdateAndResetAtTheNext)
    {
        InputManager manager;
        auto& mouse = dynamic_cast<Mouse&>(manager.AddDevice("Mouse"));
        MouseState first;
        first.position = {10, 20};
        first.delta = {1, 2};
        first.scroll = {0, 120};
        // Bit 0 is the left button. The pointer's general press control follows it as well.
        first.buttons = 1;
        MouseState second = first;
        second.position = {13, 25};
        second.delta = {3, 3};
        second.scroll = {0, -40};
        // Within one update the movement adds up, 1 + 3 = 4 and 2 + 3 = 5, and so does the scroll,
        // 120 - 40 = 80. The position is absolute, so the later event simply wins with 13.
        RunUpdate(manager, Events().State(mouse, MouseState::kFormat, first).State(mouse, MouseState::kFormat, second));
        EXPECT_FLOAT_EQ(mouse.delta->ReadValue().x, 4.0f);
        EXPECT_FLOAT_EQ(mouse.delta->ReadValue().y, 5.0f);
        EXPECT_FLOAT_EQ(mouse.scroll->ReadValue().y, 80.0f);
        EXPECT_FLOAT_EQ(mouse.position->ReadValue().x, 13.0f);
        EXPECT_TRUE(mouse.leftButton->isPressed());
        EXPECT_TRUE(mouse.press->isPressed());
        EXPECT_EQ(Mouse::current(), &mouse);
        EXPECT_EQ(Pointer::current(), &mouse);

        // The empty update starts a new step, in which the accumulated values go back to zero.
        // Without that reset the old movement would be read again in each following frame.
        RunUpdate(manager);
        EXPECT_FLOAT_EQ(mouse.delta->ReadValue().x, 0.0f);
        EXPECT_FLOAT_EQ(mouse.scroll->ReadValue().y, 0.0f);
        EXPECT_FLOAT_EQ(mouse.position->ReadValue().x, 13.0f) << "position is kept";
        EXPECT_TRUE(mouse.leftButton->isPressed());
    }

    // The per-update reset is a state write of the package's own even for a pointer at rest:
    // delta, then the mouse's scroll, each heard by the state-change listeners with no event, and
    // the device counts as written this update. A pen resets its delta alone.
    TEST(DeviceState, APointersResetIsAStateWriteAtEveryUpdateEvenAtRest)
    {
        InputManager manager;
        auto& mouse = dynamic_cast<Mouse&>(manager.AddDevice("Mouse"));
        auto& pen = dynamic_cast<Pen&>(manager.AddDevice("Pen"));
        std::vector<std::string> writes;
        // A write caused by an event would be recorded with " event" after the layout's name. The
        // expected list has no such entry, so all the writes heard are the devices' own.
        manager.AddDeviceStateChangeListener([&writes](InputDevice& device, LowLevel::InputEventPtr event)
                                             { writes.push_back(device.layout() + (event.valid() ? " event" : "")); });
        // The second round starts with deltas that are already zero, so a reset that was skipped
        // as no change would leave the list short.
        for (int update = 0; update < 2; ++update)
        {
            writes.clear();
            RunUpdate(manager);
            EXPECT_EQ(writes, (std::vector<std::string>{"Mouse", "Mouse", "Pen"})) << "update " << update;
            EXPECT_TRUE(mouse.wasUpdatedThisFrame());
            EXPECT_TRUE(pen.wasUpdatedThisFrame());
            EXPECT_FLOAT_EQ(mouse.delta->ReadValue().x, 0.0f);
            EXPECT_FALSE(mouse.leftButton->wasPressedThisFrame());
        }
    }

    // Leaves the delta and the other fields at their defaults. For a moved touch with no delta of
    // its own, the screen works the delta out from the position the slot held before.
    TouchState Touch(int32_t id, TouchPhase phase, Vector2 position)
    {
        TouchState touch;
        touch.touchId = id;
        touch.SetPhase(phase);
        touch.position = position;
        return touch;
    }

    TEST(DeviceState, TouchesTakeSlotsAndTheFirstIsThePrimaryTouch)
    {
        InputManager manager;
        auto& screen = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        // Each new touch takes the next free slot in the order of arrival, and the first one down
        // also becomes the primary touch, whose values the pointer controls of the screen show.
        RunUpdate(manager, Events()
                               .State(screen, TouchState::kFormat, Touch(7, TouchPhase::Began, {100, 100}), 1.0)
                               .State(screen, TouchState::kFormat, Touch(8, TouchPhase::Began, {300, 50}), 1.0));
        EXPECT_EQ(screen.touches()[0]->touchId->ReadValue(), 7);
        EXPECT_EQ(screen.touches()[1]->touchId->ReadValue(), 8);
        EXPECT_EQ(screen.primaryTouch->touchId->ReadValue(), 7);
        EXPECT_TRUE(screen.primaryTouch->isInProgress());
        EXPECT_TRUE(screen.press->isPressed());
        EXPECT_FLOAT_EQ(screen.position->ReadValue().x, 100.0f);

        // The event states no delta, so it comes from the positions: 110 - 100 = 10 across and 104
        // - 100 = 4 up. The start position stays where the touch began.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(7, TouchPhase::Moved, {110, 104}), 1.05));
        EXPECT_FLOAT_EQ(screen.primaryTouch->delta->ReadValue().x, 10.0f) << "delta from the slot's position";
        EXPECT_FLOAT_EQ(screen.delta->ReadValue().y, 4.0f);
        EXPECT_FLOAT_EQ(screen.primaryTouch->startPosition->ReadValue().x, 100.0f);

        // The primary touch ends while the other is down: it stays in progress, orphaned.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(7, TouchPhase::Ended, {110, 104}), 1.5));
        EXPECT_FLOAT_EQ(screen.primaryTouch->delta->ReadValue().x, 0.0f) << "the delta was reset by the update";
        // The primary touch has data of its own apart from the slot. The slot already says the
        // finger is up while the primary touch goes on, because another finger still touches the
        // screen.
        EXPECT_EQ(screen.primaryTouch->phase->ReadValue(), TouchPhase::Moved);
        EXPECT_EQ(screen.touches()[0]->phase->ReadValue(), TouchPhase::Ended);
        // With the last finger gone the primary touch is let go too, and only then is the press
        // released.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(8, TouchPhase::Ended, {300, 50}), 1.6));
        EXPECT_EQ(screen.primaryTouch->phase->ReadValue(), TouchPhase::Ended);
        EXPECT_FALSE(screen.press->isPressed());

        // A new touch takes the first free slot and becomes primary.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(9, TouchPhase::Began, {5, 5}), 2.0));
        // An ended touch gives its slot back, so the new id lands in slot 0 again rather than in
        // the next one.
        EXPECT_EQ(screen.touches()[0]->touchId->ReadValue(), 9);
        EXPECT_EQ(screen.primaryTouch->touchId->ReadValue(), 9);
        // A quick release in place is a tap.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(9, TouchPhase::Ended, {6, 5}), 2.1));
        // The finger was down for 0.1 s and moved by one unit. The tap is counted in the slot and
        // in the primary touch alike.
        EXPECT_EQ(screen.primaryTouch->tapCount->ReadValue(), 1);
        EXPECT_EQ(screen.touches()[0]->tapCount->ReadValue(), 1);
        EXPECT_FALSE(screen.primaryTouch->tap->isPressed()) << "the tap went down and up within the event";
    }

    // Lives at namespace scope so that the clock function, a lambda without captures, can read it
    // while the test moves it.
    double g_TouchClock = 0.0;

    TEST(DeviceState, TapsOnOneSlotCountUpWithinTheWindowAndTheCountExpiresAfterIt)
    {
        InputRuntimeClock::Install([] { return g_TouchClock; }, [] { return 0.0; });
        struct RestoreClock
        {
            // Putting the clock back in a destructor covers each way out of the test. The object
            // is declared before the manager, so the manager is destroyed first and never sees the
            // clock change back.
            ~RestoreClock() { InputRuntimeClock::Install(nullptr, nullptr); }
        } restore;
        InputManager manager;
        auto& screen = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        // Fixed limits make the times below exact: a tap lasts at most 0.2 s, the next may follow
        // within 0.75 s, and the finger may stray 5 units, compared as 25 to avoid a square root.
        Touchscreen::s_TapTime = 0.2f;
        Touchscreen::s_TapDelayTime = 0.75f;
        Touchscreen::s_TapRadiusSquared = 25.0f;
        const auto at = [&](double time, TouchState touch)
        {
            // The clock and the event carry the same time. The count depends on the events' times
            // and its expiry on the clock, so letting them drift apart would blur what the test
            // shows.
            g_TouchClock = time;
            RunUpdate(manager, Events().State(screen, TouchState::kFormat, touch, time));
        };
        TouchControl& slot = *screen.touches()[0];

        at(1.0, Touch(1, TouchPhase::Began, {10, 10}));
        // Held for 0.1 s and moved by (2, 1), a squared distance of 5, so both limits are kept and
        // the tap counts.
        at(1.1, Touch(1, TouchPhase::Ended, {12, 11}));
        EXPECT_EQ(slot.tapCount->ReadValue(), 1);
        EXPECT_EQ(screen.primaryTouch->tapCount->ReadValue(), 1);
        // Another finger on the freed slot within the window counts on.
        at(1.3, Touch(2, TouchPhase::Began, {11, 10}));
        EXPECT_EQ(slot.tapCount->ReadValue(), 1) << "a new touch keeps its slot's count";
        // The second tap lasts 0.05 s. The slot does the counting and not the finger, so a
        // different touch id continues the count to 2.
        at(1.35, Touch(2, TouchPhase::Ended, {11, 11}));
        EXPECT_EQ(slot.tapCount->ReadValue(), 2);
        EXPECT_EQ(screen.primaryTouch->tapCount->ReadValue(), 2);

        // The count lasts until the start time plus the tap time and the tap delay (2.25).
        g_TouchClock = 2.24;
        // The start meant here is the second touch's, 1.3, and 1.3 + 0.2 + 0.75 = 2.25. The check
        // runs in the update itself and needs no event: 2.24 is still inside the window and 2.26
        // is past it.
        RunUpdate(manager);
        EXPECT_EQ(slot.tapCount->ReadValue(), 2);
        g_TouchClock = 2.26;
        RunUpdate(manager);
        EXPECT_EQ(slot.tapCount->ReadValue(), 0);
        EXPECT_EQ(screen.primaryTouch->tapCount->ReadValue(), 0);

        // Held too long, or moved too far, is no tap.
        at(3.0, Touch(3, TouchPhase::Began, {10, 10}));
        // Half a second is over the 0.2 s limit, although the finger did not move at all.
        at(3.5, Touch(3, TouchPhase::Ended, {10, 10}));
        EXPECT_EQ(slot.tapCount->ReadValue(), 0);
        at(4.0, Touch(4, TouchPhase::Began, {10, 10}));
        // This one is quick enough, but 6 units give a squared distance of 36, over the limit of
        // 25.
        at(4.1, Touch(4, TouchPhase::Ended, {16, 10}));
        EXPECT_EQ(slot.tapCount->ReadValue(), 0);
    }

    TEST(DeviceState, TouchDeltasOfOneUpdateAddUpAndReportsNoSlotTakesAreDropped)
    {
        InputManager manager;
        auto& screen = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        TouchControl& slot = *screen.touches()[0];
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(5, TouchPhase::Began, {0, 0})));
        TouchState right = Touch(5, TouchPhase::Moved, {1, 0});
        // These touches state their own deltas. The two reports of one update have to add up to
        // (1, 2); keeping only the later one would lose the step to the right.
        right.delta = {1, 0};
        TouchState up = Touch(5, TouchPhase::Moved, {1, 2});
        up.delta = {0, 2};
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, right).State(screen, TouchState::kFormat, up));
        EXPECT_FLOAT_EQ(slot.delta->ReadValue().x, 1.0f);
        EXPECT_FLOAT_EQ(slot.delta->ReadValue().y, 2.0f);
        EXPECT_FLOAT_EQ(screen.delta->ReadValue().y, 2.0f) << "the pointer's delta is the primary touch's";
        // As with the mouse, an update without events clears the movement, here in the slot of
        // each touch.
        RunUpdate(manager);
        EXPECT_FLOAT_EQ(slot.delta->ReadValue().x, 0.0f);
        EXPECT_FLOAT_EQ(slot.delta->ReadValue().y, 0.0f);

        // No slot holds the id; a delta event of a touch record: both dropped.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(99, TouchPhase::Moved, {50, 50})));
        const TouchState moved = Touch(5, TouchPhase::Moved, {70, 70});
        // The touch record is known to the screen only as a whole state event. The id belongs to a
        // finger that is down, so it is the kind of event that gets it dropped.
        RunUpdate(manager, Events().Delta(screen, TouchState::kFormat, 0, &moved, sizeof(moved)));
        // The position is still that of the last accepted report. A 50 or a 70 would mean that one
        // of the two dropped events had been written.
        EXPECT_FLOAT_EQ(screen.position->ReadValue().x, 1.0f);
        for (TouchControl* touch : screen.touches())
            EXPECT_NE(touch->touchId->ReadValue(), 99);

        // Ten fingers down: an eleventh takes nothing and the primary touch stays.
        Events nine;
        // Touch 5 still holds slot 0, so these nine fill slots 1 to 9 and the last of them, 19,
        // ends up at index 9.
        for (int32_t id = 11; id <= 19; ++id)
            nine.State(screen, TouchState::kFormat, Touch(id, TouchPhase::Began, {float(id), 0}));
        RunUpdate(manager, nine);
        ASSERT_EQ(screen.touches()[9]->touchId->ReadValue(), 19);
        // With all ten slots in use the new touch has nowhere to go. It must not push out an older
        // touch or take over as the primary one.
        RunUpdate(manager, Events().State(screen, TouchState::kFormat, Touch(20, TouchPhase::Began, {20, 20})));
        for (TouchControl* touch : screen.touches())
            EXPECT_NE(touch->touchId->ReadValue(), 20);
        EXPECT_EQ(screen.primaryTouch->touchId->ReadValue(), 5);

        // A whole screen record is written as it comes.
        TouchscreenState whole{};
        whole.primaryTouchData = Touch(77, TouchPhase::Moved, {4, 4});
        whole.touchData[3] = Touch(78, TouchPhase::Stationary, {8, 8});
        // The format tells the two records apart. This one covers the primary touch and all slots
        // at once, so it skips the search for a slot and overwrites everything, including slot 0,
        // which now reads id 0.
        RunUpdate(manager, Events().State(screen, TouchscreenState::kFormat, whole));
        EXPECT_EQ(screen.primaryTouch->touchId->ReadValue(), 77);
        EXPECT_FLOAT_EQ(screen.position->ReadValue().x, 4.0f);
        EXPECT_EQ(screen.touches()[3]->touchId->ReadValue(), 78);
        EXPECT_EQ(screen.touches()[0]->touchId->ReadValue(), 0);
    }

    TEST(DeviceState, TouchEventsOfOddSizesCopyNoMoreThanTheRecord)
    {
        InputManager manager;
        auto& screen = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        // A record longer than 56 bytes: the tail is not read as part of the touch.
        std::vector<uint8_t> longRecord(200, 0xEE);
        TouchState touch = Touch(3, TouchPhase::Began, {1, 2});
        std::memcpy(longRecord.data(), &touch, sizeof(touch));
        // A short record: the missing fields are zero.
        TouchState other = Touch(4, TouchPhase::Began, {9, 9});
        // The flag is set in the source record on purpose. The copy of 33 bytes ends before it, so
        // it must read as not set.
        other.flags = uint8_t(TouchFlags::IndirectTouch);
        RunUpdate(manager, Events()
                               .Raw(screen, TouchState::kFormat, longRecord.data(), uint32_t(longRecord.size()))
                               .Raw(screen, TouchState::kFormat, &other, 33));
        EXPECT_EQ(screen.touches()[0]->touchId->ReadValue(), 3);
        EXPECT_EQ(screen.touches()[1]->touchId->ReadValue(), 4);
        EXPECT_FLOAT_EQ(screen.touches()[1]->position->ReadValue().x, 9.0f);
        EXPECT_FALSE(screen.touches()[1]->indirectTouch->isPressed()) << "cut before the flags";
        // The 200 bytes are enough for more than three touch records. Only one slot may be taken,
        // or the surplus would have become further touches.
        EXPECT_EQ(screen.touches()[2]->touchId->ReadValue(), 0);
    }

    TEST(DeviceState, DevicesComingAndGoingKeepTheOthersState)
    {
        InputManager manager;
        std::vector<std::pair<InputDevice*, InputDeviceChange>> changes;
        // Records each change with the device it concerns, in order: three additions and then the
        // removal.
        manager.AddDeviceChangeListener([&](InputDevice& d, InputDeviceChange c) { changes.emplace_back(&d, c); });
        InputDevice& first = manager.AddDevice("Gamepad");
        auto& second = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        // A gamepad takes 28 bytes, so the second starts at 28 and the keyboard at 56. The
        // keyboard's 14 bytes round up to 16, which makes 72 per buffer.
        EXPECT_EQ(second.stateBlock().byteOffset, 28u);
        EXPECT_EQ(keyboard.stateBlock().byteOffset, 56u);
        EXPECT_EQ(manager.stateBuffers().sizePerBuffer(), 72u);
        // The total is four buffers of 72 bytes and 16 bytes for each of the three devices, 288 +
        // 48 = 336.
        EXPECT_EQ(manager.stateBuffers().totalSize(), 4u * 72u + 16u * 3u);
        EXPECT_EQ(Gamepad::all().Count(), 2);

        // Two updates leave the pad with different frames: the current one has North and South
        // down, the previous one North alone. With equal frames the test could not tell whether
        // both were moved or one was copied twice.
        RunUpdate(manager, Events().State(second, GamepadState::kFormat, GamepadState({GamepadButton::North})));
        RunUpdate(manager, Events().State(second, GamepadState::kFormat,
                                          GamepadState({GamepadButton::North, GamepadButton::South})));
        const uint8_t a = 0x80;
        RunUpdate(manager, Events().Delta(keyboard, Keyboard::kFormat, 1, &a, 1));
        // Taking the first pad away closes its gap of 28 bytes, so the second pad moves to 0 and
        // the keyboard to 28.
        RunUpdate(manager, Events().Remove(first));
        EXPECT_EQ(second.stateBlock().byteOffset, 0u);
        EXPECT_EQ(second.buttonNorth->stateBlock().byteOffset, 0u);
        // The controls' offsets have to follow the device's. One still pointing at the old place
        // would read the keyboard's bytes or memory past the state.
        EXPECT_EQ(second.leftStick->x->stateBlock().byteOffset, 4u);
        EXPECT_EQ(keyboard.stateBlock().byteOffset, 28u);
        EXPECT_TRUE(second.buttonSouth->isPressed()) << "front state moved";
        EXPECT_TRUE(second.buttonNorth->ReadValueFromPreviousFrame() > 0.5f) << "back state moved";
        // The keyboard's update and the removal did not write this pad, so its previous frame is
        // still the one from its own last update.
        EXPECT_FALSE(second.buttonSouth->ReadValueFromPreviousFrame() > 0.5f);
        EXPECT_TRUE(keyboard[Key::A].isPressed());
        EXPECT_EQ(Gamepad::all().Count(), 1);
        EXPECT_EQ(manager.TryGetDeviceById(first.deviceId()), nullptr);
        ASSERT_EQ(changes.size(), 4u);
        EXPECT_EQ(changes[3].second, InputDeviceChange::Removed);
        EXPECT_THROW(first.currentStatePtr(), InvalidOperationException) << "a removed device has no state";
    }

    TEST(DeviceState, StateBuffersLayOutDevicesAndRefuseUnsupportedUpdates)
    {
        InputManager manager;
        // The sizes are chosen to show the rounding: 56 bits are 7 bytes and take 8, 96 bits are
        // 12 and take 12, so the second device starts at 8 and the buffer is 20 bytes long.
        manager.layouts().RegisterLayout(
            R"({"name":"Seven","controls":[{"name":"v","layout":"Integer","offset":0,"format":"BIT","sizeInBits":56}]})");
        manager.layouts().RegisterLayout(
            R"({"name":"Twelve","controls":[{"name":"v","layout":"Integer","offset":0,"format":"BIT","sizeInBits":96}]})");
        manager.AddDevice("Seven");
        InputDevice& twelve = manager.AddDevice("Twelve");
        EXPECT_EQ(twelve.stateBlock().byteOffset, 8u);
        EXPECT_EQ(manager.stateBuffers().sizePerBuffer(), 20u);
        // The same sum as for the gamepads: 4 * 20 for the buffers and 2 * 16 for the devices.
        EXPECT_EQ(manager.stateBuffers().totalSize(), 112u);
        for (InputUpdateType bad : {InputUpdateType(8), InputUpdateType(3), InputUpdateType(0)})
            EXPECT_THROW(manager.stateBuffers().GetDoubleBuffersFor(bad), ArgumentException);
        const auto dynamic = manager.stateBuffers().GetDoubleBuffersFor(InputUpdateType::Dynamic);
        // The runtime's updates share one pair of buffers, so a value written in a fixed update is
        // the one a dynamic update reads.
        for (InputUpdateType good : {InputUpdateType::Fixed, InputUpdateType::BeforeRender, InputUpdateType::Manual})
            EXPECT_EQ(manager.stateBuffers().GetDoubleBuffersFor(good).deviceToBufferMapping,
                      dynamic.deviceToBufferMapping);
        LowLevel::DoubleBuffers buffers = dynamic;
        // The index names a device, here the second. Exchanging twice has to bring back the same
        // front buffer, which means the two are swapped and not copied over each other.
        void* front = buffers.GetFrontBuffer(1);
        buffers.SwapBuffers(1);
        buffers.SwapBuffers(1);
        EXPECT_EQ(buffers.GetFrontBuffer(1), front);
    }

    TEST(InputUpdateRecord, TheLatestUpdateIsSavedAndRestoredAsOneRecordAndANewManagerStartsItAtZero)
    {
        using LowLevel::InputUpdate;
        // The values go in through Restore so that each field holds a known number that differs
        // from the others; two fields exchanged would show at once.
        InputUpdate::Restore({int32_t(InputUpdateType::Fixed), 41, 24, 2});
        EXPECT_EQ(InputUpdate::latestUpdateType, InputUpdateType::Fixed);
        EXPECT_EQ(InputUpdate::s_UpdateStepCount, 41u);
        EXPECT_EQ(InputUpdate::lastUpdateRetainedEventBytes, 24);
        EXPECT_EQ(InputUpdate::lastUpdateRetainedEventCount, 2);
        const InputUpdate::SerializedState saved = InputUpdate::Save();
        // Looks at the saved record as raw memory, to fix its size at 16 bytes and the order of
        // its four 32-bit fields. Saved data would be misread if either changed.
        uint8_t bytes[16];
        std::memcpy(bytes, &saved, sizeof(bytes));
        int32_t fields[4];
        std::memcpy(fields, bytes, sizeof(fields));
        EXPECT_EQ(fields[0], int32_t(InputUpdateType::Fixed)) << "type, steps, retained bytes, retained events";
        EXPECT_EQ(uint32_t(fields[1]), 41u);
        EXPECT_EQ(fields[2], 24);
        EXPECT_EQ(fields[3], 2);

        // Constructing a manager resets these statics. A saved record therefore has to be restored
        // after the manager is made, or it is lost.
        InputManager manager;
        EXPECT_EQ(InputUpdate::s_UpdateStepCount, 0u) << "a new manager counts its updates from the start";
        EXPECT_EQ(InputUpdate::latestUpdateType, InputUpdateType::None);
        EXPECT_EQ(InputUpdate::lastUpdateRetainedEventBytes, 0);
        EXPECT_EQ(InputUpdate::lastUpdateRetainedEventCount, 0);
    }

    // Removing a device lays the others out again with their state kept; a device added after
    // starts from zeros.
    TEST(DeviceState, RemovingADeviceKeepsTheOthersStateAndANewOneStartsZeroed)
    {
        InputManager manager;
        auto& first = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& second = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& third = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        const auto press = [](Gamepad& pad, ButtonControl& button)
        {
            LowLevel::InputEventPtr eventPtr;
            // Takes a full copy of the pad's present state as an event. The vector owns that
            // memory and the pointer only refers to it, so the vector has to live until the change
            // has been made.
            std::vector<uint8_t> bytes = LowLevel::StateEvent::From(&pad, eventPtr);
            auto* state = static_cast<uint8_t*>(LowLevel::StateEvent::From(eventPtr)->state());
            // The button's place within the device, counted in bits. South gives 0 * 8 + 6 = 6,
            // which is byte 0 with mask 0x40; the right trigger gives 24 * 8 = 192, which is byte
            // 24.
            const uint32_t bit = button.stateOffsetRelativeToDeviceRoot() * 8 + button.stateBlock().bitOffset;
            // A control of 32 bits is a float, and setting a single bit would not give it a useful
            // value, so a whole 1.0 is copied in.
            if (button.stateBlock().sizeInBits == 32)
            {
                const float one = 1.0f;
                std::memcpy(state + bit / 8, &one, sizeof(one));
            }
            else
                state[bit / 8] |= uint8_t(1u << (bit % 8));
            // Writes the state directly, outside an update. The event began as a copy, so the
            // controls that were not pressed keep their values.
            LowLevel::InputState::Change(&pad, eventPtr);
        };
        // The two pads get different controls pressed. If their states were exchanged or one
        // copied over the other in the move, the crossed checks below would fail.
        press(second, *second.buttonSouth);
        press(third, *third.rightTrigger);
        ASSERT_TRUE(second.buttonSouth->isPressed());
        ASSERT_TRUE(third.rightTrigger->isPressed());
        const uint32_t thirdOffset = third.stateBlock().byteOffset;

        manager.RemoveDevice(first);
        // The gap left by the first pad closes from the front, so both others move down by one
        // record.
        EXPECT_EQ(second.stateBlock().byteOffset, 0u) << "moved to the front";
        EXPECT_LT(third.stateBlock().byteOffset, thirdOffset);
        EXPECT_TRUE(second.buttonSouth->isPressed()) << "its state moved with it";
        EXPECT_FALSE(second.rightTrigger->isPressed());
        EXPECT_TRUE(third.rightTrigger->isPressed());
        EXPECT_FALSE(third.buttonSouth->isPressed());

        // The new pad comes to lie at the offset the third one held before it moved. Its state
        // must start cleared and must not show that pad's pressed trigger.
        auto& fourth = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        EXPECT_FALSE(fourth.buttonSouth->isPressed());
        EXPECT_FALSE(fourth.rightTrigger->isPressed());
        EXPECT_EQ(fourth.leftStick->ReadValue().x, 0.0f);
    }

    TEST(DeviceState, ConfigurationChangesRefreshNamesAndEnabledOnce)
    {
        InputManager manager;
        int queries = 0;
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                if (command.type == FourCC('Q', 'E', 'N', 'B'))
                {
                    // Counts the query but does not answer it, so the test can tell asking from
                    // remembering.
                    ++queries;
                    return -1;
                }
                if (command.type == FourCC('K', 'Y', 'C', 'F'))
                {
                    auto& query = reinterpret_cast<QueryKeyNameCommand&>(command);
                    // The scan code goes back in the same field that carried the key in. Each key
                    // gets this same answer here, and only one of them is looked at.
                    query.scanOrKeyCode = 0x26;
                    EXPECT_TRUE(CommandTextBuffer::Write(query.nameBuffer, u"Q"));
                    return 1;
                }
                return -1;
            });
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        EXPECT_TRUE(keyboard.enabled()) << "no answer counts as enabled";
        EXPECT_TRUE(keyboard.enabled());
        // Two reads cost one query. The result is remembered even though the query failed, since
        // asking again at each read would send a command per access.
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(keyboard[Key::A].displayName(), "Q") << "the key's name follows the keyboard layout";
        EXPECT_EQ(keyboard[Key::A].scanCode(), 0x26);
        // The notification drops both what is known of the names and the enabled flag. The next
        // read asks once more, which makes the second query.
        keyboard.NotifyConfigurationChanged();
        EXPECT_TRUE(keyboard.enabled());
        EXPECT_EQ(queries, 2);
    }

    // A device's value is its state block: compared and copied only within it, and read as
    // none once the device is no longer added.
    TEST(DeviceState, ADevicesValueIsItsStateBlockWhileItIsAdded)
    {
        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        const uint32_t offset = pad.stateBlock().byteOffset;
        const uint32_t size = pad.stateBlock().alignedSizeInBytes();
        // The buffers extend 8 bytes past the pad's block, so the test can change a byte that
        // belongs to no part of it.
        std::vector<uint8_t> first(offset + size + 8, 0), second(offset + size + 8, 0);
        // The comparison returns true when the values differ, so false means equal.
        EXPECT_FALSE(pad.CompareValue(first.data(), second.data()));
        second[offset + size + 2] = 1;
        EXPECT_FALSE(pad.CompareValue(first.data(), second.data())) << "past the block";
        // The last byte of the block. Together with the change two bytes past its end it pins down
        // where the comparison stops.
        second[offset + size - 1] = 1;
        EXPECT_TRUE(pad.CompareValue(first.data(), second.data())) << "inside the block";
        EXPECT_THROW(pad.CompareValue(nullptr, second.data()), ArgumentNullException);

        const std::any value = pad.ReadValueFromStateAsObject(second.data());
        // The boxed value is a plain byte vector of the aligned block size, and its last byte is
        // the one set above, so the copy takes in the whole block.
        ASSERT_NE(std::any_cast<std::vector<uint8_t>>(&value), nullptr);
        EXPECT_EQ(std::any_cast<std::vector<uint8_t>>(value).size(), size);
        EXPECT_EQ(std::any_cast<std::vector<uint8_t>>(value).back(), 1);
        // One byte too few is refused outright instead of giving a value that is cut off.
        std::vector<uint8_t> small(size - 1);
        EXPECT_THROW(pad.ReadValueFromStateIntoBuffer(second.data(), small.data(), small.size()), ArgumentException);

        manager.RemoveDevice(pad);
        EXPECT_FALSE(pad.added());
        // The bytes passed in are still there, but without being added the device has no block to
        // read them by, so the result is empty.
        EXPECT_FALSE(pad.ReadValueFromStateAsObject(second.data()).has_value()) << "no longer added";
    }

    TEST(DeviceState, DeviceUsagesFollowTheControlUsages)
    {
        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        EXPECT_EQ(InputDevice::all().ToArray(), manager.devices());
        // The control usages fill the array from its start, one slice per control; the device's
        // own come right after the last of them. (Offsets: the array moves as it grows.)
        auto offsets = [&]
        {
            const InternedString* first = nullptr;
            const InternedString* end = nullptr;
            for (InputControl* control : pad.allControls())
                if (control->usages().Count() > 0)
                {
                    // Takes the lowest start and the highest end over the controls that have
                    // usages. Controls without usages are left out, because their empty ranges
                    // need not point into the used part of the array.
                    if (first == nullptr || control->usages().begin() < first)
                        first = control->usages().begin();
                    end = std::max(end, control->usages().end());
                }
            // Gives two numbers: how many entries the controls' usages take up, and the entry at
            // which the device's own begin. Entries stay comparable after the array has moved,
            // which pointers do not.
            return std::pair{end - first, pad.usages().begin() - first};
        };
        const ptrdiff_t controlUsages = offsets().first;
        ASSERT_GT(controlUsages, 0);
        pad.AddDeviceUsage(InternedString("LeftHand"));
        pad.AddDeviceUsage(InternedString("RightHand"));
        ASSERT_EQ(pad.usages().Count(), 2);
        // The device's usages have to start right behind those of the controls. A gap or an
        // overlap would mean that one of the two lists shows entries of the other.
        EXPECT_EQ(offsets().second, controlUsages);
        // Interned strings compare without regard to case, so the lower-case name finds the usage
        // and the upper-case one below removes it.
        EXPECT_EQ(pad.usages()[0], InternedString("lefthand"));
        pad.RemoveDeviceUsage(InternedString("LEFTHAND"));
        ASSERT_EQ(pad.usages().Count(), 1);
        EXPECT_EQ(offsets().second, controlUsages) << "the second moved down into the first's place";
        EXPECT_EQ(pad.usages()[0], InternedString("RightHand"));
        pad.RemoveDeviceUsage(InternedString("RightHand"));
        EXPECT_EQ(pad.usages().Count(), 0);
        EXPECT_EQ(offsets().second, 0) << "no usages start at entry 0";
        // Past ten at a time, every one kept in order.
        std::vector<InternedString> added;
        for (int32_t i = 0; i < 23; ++i)
        {
            added.emplace_back("Hand" + std::to_string(i));
            pad.AddDeviceUsage(added.back());
        }
        // Adding one by one forces the array to grow under usages that already exist. Order and
        // content have to survive each move.
        EXPECT_EQ(pad.usages().ToArray(), added);
        // The controls' part must come through the growth unchanged as well, as its slices lie in
        // the same array.
        EXPECT_EQ(offsets().first, controlUsages);
        pad.ClearDeviceUsages();
        EXPECT_EQ(pad.usages().Count(), 0);
        pad.AddDeviceUsage(InternedString("Again"));
        EXPECT_EQ(offsets().second, controlUsages) << "cleared slots are used again";
    }
    TEST(DeviceState, SensorsFindTheirLayoutsReadTheirRecordAndAskForTheirFrequency)
    {
        InputManager manager;
        std::vector<std::string> commands;
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                commands.push_back(command.type.ToString());
                // Idle until enabled, as the back end's sensors answer.
                if (command.type == FourCC('Q', 'E', 'N', 'B'))
                {
                    // Answers the enabled query with "off". Otherwise the sensor would count as
                    // enabled already, and there would be no reason to send it an enable command.
                    command.payloadPtr()[0] = 0;
                    return 1;
                }
                if (command.type == FourCC('S', 'M', 'P', 'L'))
                {
                    const float hertz = 60.0f;
                    // The payload is a single float right behind the header. Copying its bytes
                    // avoids assumptions about alignment.
                    std::memcpy(command.payloadPtr(), &hertz, 4);
                    return 1;
                }
                // Setting the frequency succeeds and the enable command gets -1. The sensor still
                // counts as enabled afterwards, so the test does not rest on that result.
                return command.type == FourCC('S', 'S', 'P', 'L') ? 1 : -1;
            });
        const std::vector<std::pair<const char*, const char*>> layouts = {
            {"Accelerometer", "Accelerometer"},
            {"Gyroscope", "Gyroscope"},
            {"Gravity", "GravitySensor"},
            {"Attitude", "AttitudeSensor"},
            {"LinearAcceleration", "LinearAccelerationSensor"},
            {"Thermometer", ""},
        };
        // The reported class and the layout's name are not always the same word, as with "Gravity"
        // and "GravitySensor". A class no layout claims gives an empty name instead of a near
        // match.
        for (const auto& [type, layout] : layouts)
        {
            InputDeviceDescription description;
            description.interfaceName = "iOS";
            description.deviceClass = type;
            EXPECT_EQ(manager.FindLayoutForDevice(description).ToString(), layout) << type;
        }
        auto& accelerometer = dynamic_cast<Accelerometer&>(manager.AddDevice("Accelerometer"));
        EXPECT_EQ(Accelerometer::current(), &accelerometer);
        // A sensor's reading changes all the time, so its control is marked noisy by the layout.
        EXPECT_TRUE(accelerometer.acceleration->noisy());
        manager.EnableOrDisableDevice(accelerometer, true);
        EXPECT_TRUE(accelerometer.enabled()) << "the answer is kept, not asked again";
        const Vector3 sample{0.0f, -9.81f, 0.0f};
        Events events;
        events.State(accelerometer, Accelerometer::kFormat, sample);
        RunUpdate(manager, events);
        EXPECT_FLOAT_EQ(accelerometer.acceleration->ReadValue().y, -9.81f);
        EXPECT_FLOAT_EQ(accelerometer.samplingFrequency(), 60.0f);
        accelerometer.SetSamplingFrequency(30.0f);
        // The list fixes order and number: enabling first asks for the present state, then sends
        // the command, and the read of enabled() after it adds no second query.
        EXPECT_EQ(commands, (std::vector<std::string>{"QENB", "ENBL", "SMPL", "SSPL"}));

        auto& attitude = dynamic_cast<AttitudeSensor&>(manager.AddDevice("AttitudeSensor"));
        // Four floats of 4 bytes each, so the record needs no padding.
        EXPECT_EQ(attitude.stateBlock().alignedSizeInBytes(), 16u);
        manager.SetCommandHandler([](int32_t, InputDeviceCommand&) { return InputDeviceCommand::kGenericFailure; });
        // A refused query raises. A made-up number could not be told from a real frequency.
        EXPECT_THROW(attitude.samplingFrequency(), NotSupportedException);
        manager.RemoveDevice(accelerometer);
        EXPECT_EQ(Accelerometer::current(), nullptr);
    }
    TEST(DeviceState, KeyKindsAndDeviceCommandsOfKeyboardMouseAndGamepad)
    {
        // Key number, modifier, printable. The numbers sit on both sides of the borders: printable
        // keys run from 4 to 50 and from 78 to 93, modifiers from 51 to 58, and 3, 59, 77 and 94
        // are the neighbours that are neither.
        const std::vector<std::tuple<int32_t, bool, bool>> keys = {
            {1, false, false}, {3, false, false}, {4, false, true},   {50, false, true},
            {51, true, false}, {58, true, false}, {59, false, false}, {77, false, false},
            {78, false, true}, {93, false, true}, {94, false, false}, {110, false, false},
        };
        for (const auto& [key, modifier, printable] : keys)
        {
            EXPECT_EQ(Keyboard::IsModifierKey(Key(key)), modifier) << key;
            EXPECT_EQ(Keyboard::IsPrintableKey(Key(key)), printable) << key;
        }
        InputManager manager;
        std::vector<std::string> sent;
        manager.SetCommandHandler(
            [&](int32_t, InputDeviceCommand& command) -> int64_t
            {
                std::string line = command.type.ToString() + " " + std::to_string(command.sizeInBytes);
                // The record's size tells how to print it. Nine bytes mean one payload byte and
                // sixteen mean two floats, which are cut to whole numbers to keep the expected
                // lines short.
                if (command.sizeInBytes == 9)
                    line += " " + std::to_string(command.payloadPtr()[0]);
                if (command.sizeInBytes == 16)
                {
                    float xy[2];
                    std::memcpy(xy, command.payloadPtr(), 8);
                    line += " " + std::to_string(int(xy[0])) + "," + std::to_string(int(xy[1]));
                }
                sent.push_back(line);
                return 1;
            });
        auto& keyboard = dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        auto& mouse = dynamic_cast<Mouse&>(manager.AddDevice("Mouse"));
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        keyboard.SetIMEEnabled(true);
        keyboard.SetIMEEnabled(false);
        keyboard.SetIMECursorPosition({12, 34});
        mouse.WarpCursorPosition({5, 6});
        // Both speeds are out of range and are clamped to 0..1, giving 1 and 0. The command
        // carries the clamped values as well.
        pad.SetMotorSpeeds(1.5f, -0.2f);
        EXPECT_EQ(pad.lowFrequencyMotorSpeed(), 1.0f);
        EXPECT_EQ(pad.highFrequencyMotorSpeed(), 0.0f);
        // Sends zero speeds to stop the motors but keeps the set ones, so a later resume can bring
        // them back.
        pad.PauseHaptics();
        EXPECT_EQ(pad.lowFrequencyMotorSpeed(), 1.0f) << "paused, not forgotten";
        // Sends zeros again and also forgets the speeds. The pause after it finds nothing rumbling
        // and stays silent, which is why no further line appears for it.
        pad.ResetHaptics();
        pad.PauseHaptics();
        // A resume after a pause sends the kept speeds again.
        pad.SetMotorSpeeds(1.0f, 1.0f);
        pad.PauseHaptics();
        pad.ResumeHaptics();
        // The six rumble lines are, in order, the clamped set, the pause, the reset, the new set,
        // its pause and the resume that repeats 1,1.
        const std::vector<std::string> expected = {"IMEM 9 255",  "IMEM 9 0",    "IMEP 16 12,34", "WPMS 16 5,6",
                                                   "RMBL 16 1,0", "RMBL 16 0,0", "RMBL 16 0,0",   "RMBL 16 1,1",
                                                   "RMBL 16 0,0", "RMBL 16 1,1"};
        EXPECT_EQ(sent, expected) << "the pause with nothing rumbling sends nothing";
        DualMotorRumble rumble;
        // The device is checked before the speeds are stored. In the other order the object would
        // think it was rumbling although no device had received anything.
        EXPECT_THROW(rumble.SetMotorSpeeds(nullptr, 1.0f, 1.0f), ArgumentNullException);
        EXPECT_FALSE(rumble.isRumbling()) << "nothing is kept for no device";
        // Goes through the three operations by member pointer, so each is called with a null
        // device in the same way.
        for (void (DualMotorRumble::*operation)(InputDevice*) :
             {&DualMotorRumble::PauseHaptics, &DualMotorRumble::ResumeHaptics, &DualMotorRumble::ResetHaptics})
            EXPECT_THROW((rumble.*operation)(nullptr), ArgumentNullException);
        // These names are aliases for the same control objects, not controls of their own, so a
        // press seen through one is seen through the other.
        EXPECT_EQ(pad.aButton(), pad.buttonSouth);
        EXPECT_EQ(pad.triangleButton(), pad.buttonNorth);
    }

    // Records what it hears; throws for the indices it is told to.
    struct RecordingMonitor final : IInputStateChangeMonitor
    {
        // One line per call: the control's name, the monitor's index and the time in tenths, cut
        // to a whole number. An event at 1.0 for index 2 on the control x reads "change x 2 @10".
        std::vector<std::string> heard;
        std::vector<int64_t> throwFor;
        std::function<void()> onTimer;
        void NotifyControlStateChanged(InputControl& control, double time, LowLevel::InputEventPtr,
                                       int64_t monitorIndex) override
        {
            // Recording comes before the throw, so a call that fails still shows up in the list.
            heard.push_back("change " + control.name() + " " + std::to_string(monitorIndex) + " @" +
                            std::to_string(int(time * 10)));
            if (std::find(throwFor.begin(), throwFor.end(), monitorIndex) != throwFor.end())
                throw std::runtime_error("monitor");
        }
        void NotifyTimerExpired(InputControl& control, double time, int64_t monitorIndex, int32_t timerIndex) override
        {
            heard.push_back("timer " + control.name() + " " + std::to_string(monitorIndex) + "/" +
                            std::to_string(timerIndex) + " @" + std::to_string(int(time * 10)));
            // Runs before the possible throw, so one notification can both add a timer and fail.
            // The timeout test needs exactly that combination.
            if (onTimer)
                onTimer();
            if (std::find(throwFor.begin(), throwFor.end(), monitorIndex) != throwFor.end())
                throw std::runtime_error("timer");
        }
    };

    // The clock and the log sink are plain functions without captures, so what they read and write
    // has to live at namespace scope. Both values outlast a single test and are reset in SetUp.
    double g_MonitorClock = 0.0;
    std::vector<std::string> g_MonitorErrors;

    struct MonitorFixture : ::testing::Test
    {
        void SetUp() override
        {
            g_MonitorClock = 0.0;
            g_MonitorErrors.clear();
            InputRuntimeClock::Install([] { return g_MonitorClock; }, [] { return 0.0; });
            // The sink returned here is the one that was active before. It is kept so TearDown can
            // hand it back.
            previous = InputLog::SetSink([](const std::string& message) { g_MonitorErrors.push_back(message); });
        }
        // Runs after the test body has ended, also when an assertion cut it short. The managers
        // are locals of the body and are gone by then, so none of them meets the restored clock.
        void TearDown() override
        {
            InputLog::SetSink(previous);
            InputRuntimeClock::Install(nullptr, nullptr);
        }
        InputLog::Sink previous = nullptr;
    };

    TEST_F(MonitorFixture, OnlyTheBitsAnEventCarriesAndChangesSignalTheirMonitors)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        // The index is the monitor's own number for a registration. One object can watch several
        // controls and tell by it which of them a call is about.
        manager.AddStateChangeMonitor(*pad.buttonSouth, monitor, 1);
        manager.AddStateChangeMonitor(*pad.leftStick->x, monitor, 2);
        manager.AddStateChangeMonitor(*pad.leftStick->y, monitor, 3);
        const float x = 0.5f;
        // A delta over bytes 4-7 (the stick's x) reaches neither the buttons nor y.
        RunUpdate(manager, Events().Delta(pad, GamepadState::kFormat, 4, &x, sizeof(x)));
        // The same value again is no change.
        RunUpdate(manager, Events().Delta(pad, GamepadState::kFormat, 4, &x, sizeof(x)));
        // Two updates and three registrations give a single call: the first delta for its own
        // control, and nothing for the repeated value.
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"change x 2 @10"}));

        // Two registrations of one monitor and index: a removal takes the first only, and the
        // second, added behind the others, is heard last.
        manager.AddStateChangeMonitor(*pad.buttonSouth, monitor, 1);
        manager.RemoveStateChangeMonitor(*pad.buttonSouth, monitor, 1);
        monitor.heard.clear();
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South})));
        // The new state presses South and also puts the stick back from 0.5 to 0, so both are
        // heard. The second axis was zero all along and stays silent.
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"change x 2 @10", "change buttonSouth 1 @10"}));
    }

    // One step: a change of the registrations, then a delta of bytes at an offset.
    struct CoveredBitsStep
    {
        const char* what;
        // May be empty, in which case the registrations stay as the step before left them. The
        // state carries on from step to step as well.
        std::function<void(InputManager&, Gamepad&, RecordingMonitor&)> change;
        uint32_t offset;
        std::vector<uint8_t> bytes;
        std::vector<std::string> heard;
    };

    // The steps probe the edges of the watched range as it grows and shrinks. Bytes 6 to 10 take
    // in the end of the first axis and three bytes of the second, and only the second is watched;
    // bytes 12 and 13 start just past it. Each delta differs from what the state holds, because
    // silence after a write of equal bytes would prove nothing.
    TEST_F(MonitorFixture, AWriteBesideEveryRegistrationSignalsNothingAsTheRegistrationsComeAndGo)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        // The gamepad's state: buttons in bytes 0-3, the left stick's x in 4-7 and y in 8-11,
        // the right stick in 12-19, the triggers in 20-27. Each delta changes what it covers.
        const std::vector<CoveredBitsStep> steps = {
            {"the south button watched, the stick's x written",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r) { m.AddStateChangeMonitor(*p.buttonSouth, r, 1); },
             4,
             {1, 2, 3, 4},
             {}},
            {"y watched as well, written by its last byte only",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r) { m.AddStateChangeMonitor(*p.leftStick->y, r, 2); },
             11,
             {0x3f},
             {"change y 2 @10"}},
            {"a write across x and y ends on y", nullptr, 6, {0, 0, 7, 7, 7}, {"change y 2 @10"}},
            {"a write just past y", nullptr, 12, {9, 9}, {}},
            {"y no longer watched",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r)
             { m.RemoveStateChangeMonitor(*p.leftStick->y, r, 2); },
             8,
             {5, 6, 7, 8},
             {}},
            {"the right trigger watched after y went",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r) { m.AddStateChangeMonitor(*p.rightTrigger, r, 3); },
             24,
             {0, 0, 0x80, 0x3f},
             {"change rightTrigger 3 @10"}},
            {"the buttons still heard", nullptr, 0, {0x40}, {"change buttonSouth 1 @10"}},
            {"every registration taken away",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r)
             {
                 // With these two gone no control is watched, and the delta that releases the
                 // button changes the byte from 0x40 to 0 unheard. The next step then registers
                 // into an empty list.
                 m.RemoveStateChangeMonitor(*p.buttonSouth, r, 1);
                 m.RemoveStateChangeMonitor(*p.rightTrigger, r, 3);
             },
             0,
             {0},
             {}},
            {"the stick's x watched afresh",
             [](InputManager& m, Gamepad& p, RecordingMonitor& r) { m.AddStateChangeMonitor(*p.leftStick->x, r, 4); },
             4,
             {9, 9, 9, 9},
             {"change x 4 @10"}},
        };
        for (const CoveredBitsStep& step : steps)
        {
            SCOPED_TRACE(step.what);
            if (step.change)
                step.change(manager, pad, monitor);
            // Cleared after the registration and before the update, so the list holds only what
            // the delta caused.
            monitor.heard.clear();
            RunUpdate(manager, Events().Delta(pad, GamepadState::kFormat, step.offset, step.bytes.data(),
                                              uint32_t(step.bytes.size())));
            EXPECT_EQ(monitor.heard, step.heard);
        }
    }

    TEST_F(MonitorFixture, TheStateFacadeRegistersMonitorsAndCallbacksThroughTheControlsManager)
    {
        namespace InputState = LowLevel::InputState;
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        EXPECT_THROW(InputState::AddChangeMonitor(nullptr, &monitor), ArgumentNullException);
        EXPECT_THROW(InputState::AddChangeMonitor(pad.buttonSouth, nullptr), ArgumentNullException);
        // A callback without a target counts as missing in the same way as a null monitor.
        EXPECT_THROW(InputState::AddChangeMonitor(pad.buttonSouth, StateChangeMonitorDelegate::ValueChangeCallback()),
                     ArgumentNullException);
        EXPECT_THROW(InputState::RemoveChangeMonitorTimeout(nullptr), ArgumentNullException);
        // Building a device does not add it. It has controls but no manager to register with,
        // which is refused as a bad argument and not as a null one.
        std::unique_ptr<InputDevice> notAdded =
            InputDeviceBuilder(manager.layouts()).Build(Utilities::InternedString("Gamepad"));
        EXPECT_THROW(InputState::AddChangeMonitor(notAdded.get(), &monitor), ArgumentException);

        InputState::AddChangeMonitor(pad.buttonSouth, &monitor, 4);
        std::vector<std::string> heard;
        // The two callbacks are wrapped in a monitor object, and the reference to it is the only
        // handle on the registration. The timeout and the removal below both need it.
        IInputStateChangeMonitor& callbacks = InputState::AddChangeMonitor(
            pad.buttonSouth,
            [&](InputControl& control, double, LowLevel::InputEventPtr, int64_t index)
            { heard.push_back(control.name() + " " + std::to_string(index)); },
            7,
            [&](InputControl& control, double, int64_t, int32_t timer)
            { heard.push_back("timer " + control.name() + " " + std::to_string(timer)); });
        // Due at 0.5 under monitor index 7 and timer index 3. The clock is moved to 1.0 before the
        // update, so the timer is overdue when that update runs.
        InputState::AddChangeMonitorTimeout(pad.buttonSouth, &callbacks, 0.5, 7, 3);
        g_MonitorClock = 1.0;
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South})));
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"change buttonSouth 4 @10"}));
        // In one update the change is heard first and the expired timer after it.
        EXPECT_EQ(heard, (std::vector<std::string>{"buttonSouth 7", "timer buttonSouth 3"}));

        // A removal names the control, the monitor and the index, since the same control carries
        // two registrations here.
        InputState::RemoveChangeMonitor(pad.buttonSouth, &monitor, 4);
        InputState::RemoveChangeMonitor(pad.buttonSouth, &callbacks, 7);
        // Releasing the button would have been a change for both. The unchanged counts show that
        // neither is registered any more.
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, GamepadState()));
        EXPECT_EQ(monitor.heard.size(), 1u);
        EXPECT_EQ(heard.size(), 2u);
    }

    TEST_F(MonitorFixture, AThrowingMonitorIsLoggedAndTheRestOfTheBufferStillApplies)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        monitor.throwFor = {1};
        manager.AddStateChangeMonitor(*pad.buttonSouth, monitor, 1);
        manager.AddStateChangeMonitor(*pad.buttonEast, monitor, 2);
        // Added before the second pad, so it throws on that pad's addition as well. The addition
        // still goes through and returns the device.
        manager.AddDeviceChangeListener([](InputDevice&, InputDeviceChange) { throw std::runtime_error("listener"); });
        InputDevice& second = manager.AddDevice("Gamepad");
        RunUpdate(manager,
                  Events()
                      .State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South, GamepadButton::East}))
                      .Remove(second)
                      .State(pad, GamepadState::kFormat, GamepadState({GamepadButton::North})));
        // The first record presses both watched buttons and the last releases both, which makes
        // four calls. The second monitor is told each time although the first one threw just
        // before it.
        EXPECT_EQ(monitor.heard.size(), 4u);
        EXPECT_TRUE(pad.buttonNorth->isPressed());
        // The removal takes effect although its listener threw, and the event behind it is still
        // processed.
        EXPECT_FALSE(second.added());
        // The throw of the monitor twice, the listener at the add and at the removal.
        ASSERT_EQ(g_MonitorErrors.size(), 4u);
        // The monitor's message names what was thrown, by whom, and about which control.
        EXPECT_NE(std::find(g_MonitorErrors.begin(), g_MonitorErrors.end(),
                            "runtime_error while state-change monitor RecordingMonitor was told of "
                            "'/Gamepad/buttonSouth': monitor"),
                  g_MonitorErrors.end())
            << g_MonitorErrors[0];
    }

    TEST_F(MonitorFixture, TimeoutsFireOnceAtTheFirstUpdateThatReachesThemEvenWhenOneThrows)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        monitor.throwFor = {7};
        manager.AddStateChangeMonitorTimeout(*pad.buttonSouth, monitor, 1.0, 7, 0);
        manager.AddStateChangeMonitorTimeout(*pad.buttonEast, monitor, 2.0, 8, 1);
        manager.AddStateChangeMonitorTimeout(*pad.buttonWest, monitor, 1.0, 9, 2);
        manager.AddStateChangeMonitorTimeout(*pad.buttonNorth, monitor, 1.5, 10, 3);
        // Taken away before it is due. The timer is identified by the monitor, the index and the
        // timer index together.
        manager.RemoveStateChangeMonitorTimeout(monitor, 10, 3);
        // A handler adding a timer that is already due sees it fire in the same sweep.
        bool added = false;
        monitor.onTimer = [&]
        {
            // The flag is needed because the added timer runs this handler too. Without it each
            // call would add another timer that is already due, and the sweep would not come to an
            // end.
            if (!added)
            {
                added = true;
                manager.AddStateChangeMonitorTimeout(*pad.buttonNorth, monitor, 0.5, 11, 4);
            }
        };
        g_MonitorClock = 0.9;
        RunUpdate(manager);
        EXPECT_TRUE(monitor.heard.empty());
        g_MonitorClock = 1.2;
        RunUpdate(manager);
        // The two timers for 1.0 fire in the order they were added, the throw of the first does
        // not keep the second from running, and the one added during the sweep comes last. The
        // time given is the clock's, 1.2, and not the time they were due.
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"timer buttonSouth 7/0 @12", "timer buttonWest 9/2 @12",
                                                           "timer buttonNorth 11/4 @12"}));
        EXPECT_EQ(g_MonitorErrors.size(), 1u);
        // Only the timer for 2.0 is left. The one that threw was taken off like the others and
        // will not fire again.
        EXPECT_EQ(manager.stateChangeMonitorTimeoutCount(), 1u);
        // The clock stands exactly at the due time, which is enough to fire. The update at 3.0
        // must then add nothing.
        g_MonitorClock = 2.0;
        RunUpdate(manager);
        g_MonitorClock = 3.0;
        RunUpdate(manager);
        EXPECT_EQ(monitor.heard.size(), 4u);
        EXPECT_EQ(monitor.heard.back(), "timer buttonEast 8/1 @20");
        EXPECT_EQ(manager.stateChangeMonitorTimeoutCount(), 0u);
    }

    TEST_F(MonitorFixture, ARemovedDeviceTakesItsMonitorsAndTimersAlong)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        RecordingMonitor monitor;
        manager.AddStateChangeMonitor(*pad.buttonSouth, monitor, 1);
        manager.AddStateChangeMonitorTimeout(*pad.buttonSouth, monitor, 1.0, 1, 0);
        // The monitor itself lives on. Only what was registered for this device's controls goes
        // away, and that includes the timer not yet due.
        manager.RemoveDevice(pad);
        EXPECT_EQ(manager.stateChangeMonitorTimeoutCount(), 0u);
        // The control still exists, but its device no longer takes registrations.
        EXPECT_THROW(manager.AddStateChangeMonitor(*pad.buttonSouth, monitor, 1), InvalidOperationException);
        // Moves well past the time the timer was due, so a forgotten one would be heard now.
        g_MonitorClock = 2.0;
        RunUpdate(manager);
        EXPECT_TRUE(monitor.heard.empty());
    }

    // Takes its own registration away and writes a region nobody watches, from inside its
    // notification.
    struct LeavingMonitor final : IInputStateChangeMonitor
    {
        InputManager* manager = nullptr;
        Gamepad* pad = nullptr;
        int calls = 0;
        void NotifyControlStateChanged(InputControl& control, double, LowLevel::InputEventPtr,
                                       int64_t monitorIndex) override
        {
            ++calls;
            // Shortens the list of registrations while the manager is still working through it.
            manager->RemoveStateChangeMonitor(control, *this, monitorIndex);
            const float trigger = 0.5f;
            // Byte 20 is the left trigger. Nobody watches it, but the write passes through the
            // same checking of monitors as the outer one, in the middle of that one's delivery.
            manager->WriteState(*pad, 20, &trigger, sizeof(trigger), -1.0, LowLevel::InputEventPtr());
        }
        void NotifyTimerExpired(InputControl&, double, int64_t, int32_t) override {}
    };

    TEST_F(MonitorFixture, AWriteFromInsideANotificationKeepsEachSignalWithItsRegistration)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        LeavingMonitor leaving;
        leaving.manager = &manager;
        leaving.pad = &pad;
        RecordingMonitor monitor;
        // The order of registration matters. When the first leaves, the other two each move up one
        // place, so a pending signal kept only by position would no longer point at its own
        // registration.
        manager.AddStateChangeMonitor(*pad.buttonSouth, leaving, 1);
        manager.AddStateChangeMonitor(*pad.buttonEast, monitor, 2);
        manager.AddStateChangeMonitor(*pad.buttonNorth, monitor, 3);
        // South and north change, east does not; the inner write comes while north's signal is
        // still pending, and that signal must reach north, not east.
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat,
                                          GamepadState({GamepadButton::South, GamepadButton::North})));
        EXPECT_EQ(leaving.calls, 1);
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"change buttonNorth 3 @10"}));
        // The inner write has to last as well; the outer change must not put the old trigger value
        // back.
        EXPECT_FLOAT_EQ(pad.leftTrigger->ReadValue(), 0.5f);

        monitor.heard.clear();
        // East goes down and North comes up, so both are heard in the order they were registered.
        // South comes up too, but nobody watches it now.
        RunUpdate(manager, Events().State(pad, GamepadState::kFormat, GamepadState({GamepadButton::East})));
        EXPECT_EQ(leaving.calls, 1) << "the registration that left hears nothing more";
        EXPECT_EQ(monitor.heard, (std::vector<std::string>{"change buttonEast 2 @10", "change buttonNorth 3 @10"}));
    }

    TEST(DeviceState, AddedDevicesGetUniqueNamesAndPathsFollowThem)
    {
        InputManager manager;
        InputDevice& first = manager.AddDevice("Gamepad");
        InputDevice& second = manager.AddDevice("Gamepad");
        InputDeviceDescription longDigits;
        longDigits.product = "Pad99999999999";
        EXPECT_EQ(first.name(), "Gamepad");
        // The second device of a layout gets a number behind the name, because paths start with
        // the device's name and have to lead to one device only.
        EXPECT_EQ(second.name(), "Gamepad1");
        EXPECT_EQ(second.TryGetChildControl("buttonSouth")->path(), "/Gamepad1/buttonSouth");
        std::vector<InputControl*> found;
        InputControlPath::TryFindControls(second, "/Gamepad1/buttonSouth", 0, found);
        // One match is expected and not two: the path names the second pad, and the first has a
        // button of the same name.
        EXPECT_EQ(found.size(), 1u);
        // A path that is only a separator, or nothing, finds nothing.
        for (const char* path : {"/", ""})
        {
            SCOPED_TRACE(path);
            found.clear();
            EXPECT_EQ(InputControlPath::TryFindControls(first, path, 0, found), 0u);
            EXPECT_EQ(InputControlPath::TryFindControl(first, path), nullptr);
        }
        EXPECT_FALSE(InputControlPath::Matches("/", *first.TryGetChildControl("buttonSouth")));
        manager.RemoveDevice(first);
        // The plain name is free again once its holder has been removed, so the next device takes
        // it and not a higher number.
        EXPECT_EQ(manager.AddDevice("Gamepad").name(), "Gamepad");
    }

    TEST(DeviceState, OutOfOrderAndForeignFormatStateEventsAreDropped)
    {
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& mouse = dynamic_cast<Mouse&>(manager.AddDevice("Mouse"));
        MouseState moved;
        moved.position = {5, 5};
        MouseState older;
        older.position = {9, 9};
        // The second pad event is older than the first and the third has a foreign format. The
        // third is also the newest, so accepting it would show in the button as well as in the
        // device's time.
        RunUpdate(manager, Events()
                               .State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South}), 2.0)
                               .State(pad, GamepadState::kFormat, GamepadState({GamepadButton::East}), 1.5)
                               .State(pad, FourCC('J', 'O', 'Y', ' '), GamepadState({GamepadButton::North}), 3.0)
                               .State(mouse, MouseState::kFormat, moved, 2.0)
                               .State(mouse, MouseState::kFormat, older, 1.0));
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_FALSE(pad.buttonEast->isPressed());
        EXPECT_FALSE(pad.buttonNorth->isPressed());
        // The dropped event at 3.0 must not move the time on, or genuine events between 2.0 and
        // 3.0 would then be refused as too old.
        EXPECT_EQ(pad.lastUpdateTimeInternal(), 2.0);
        EXPECT_FLOAT_EQ(mouse.position->ReadValue().x, 5.0f);
        // The pointer's own reset between updates does not age the next update's events.
        RunUpdate(manager, Events().State(mouse, MouseState::kFormat, older, 2.5));
        EXPECT_FLOAT_EQ(mouse.position->ReadValue().x, 9.0f);
    }

    TEST(DeviceState, TheUpdateModeChoosesTheUpdatesThatRun)
    {
        struct Row
        {
            EventProcessingMode mode;
            // The update types the manager runs, one bit for each. Mode 0 gives the same mask and
            // the same default update as InDynamicUpdate.
            int32_t mask;
            InputUpdateType runs;
            InputUpdateType skipped;
        };
        const Row rows[] = {
            {EventProcessingMode(0), 9, InputUpdateType::Dynamic, InputUpdateType::Fixed},
            {EventProcessingMode::InDynamicUpdate, 9, InputUpdateType::Dynamic, InputUpdateType::Manual},
            {EventProcessingMode::InFixedUpdate, 10, InputUpdateType::Fixed, InputUpdateType::Dynamic},
            {EventProcessingMode::Manually, 24, InputUpdateType::Manual, InputUpdateType::Dynamic},
        };
        InputSettings& settings = InputSettings::current();
        // The fixed update's time is past the events' (a fixed update holds back later ones).
        InputRuntimeClock::Install([] { return 5.0; }, [] { return 0.0; });
        for (const Row& row : rows)
        {
            SCOPED_TRACE(int32_t(row.mode));
            // The mode has to be set before the manager is made, since the constructor is what
            // takes it up.
            settings.updateMode = row.mode;
            InputManager manager;
            auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            EXPECT_EQ(manager.updateMask(), row.mask);
            EXPECT_EQ(manager.defaultUpdateType(), row.runs);
            EXPECT_TRUE(manager.ShouldRunUpdate(row.runs));
            EXPECT_FALSE(manager.ShouldRunUpdate(row.skipped));
            // None names no particular update and is let through in each mode.
            EXPECT_TRUE(manager.ShouldRunUpdate(InputUpdateType::None));
            Events skipped;
            skipped.State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South}));
            // An update the mode leaves out must not apply the event, or the same input could take
            // effect in two kinds of update.
            manager.Update(row.skipped, skipped.buffer);
            EXPECT_FALSE(pad.buttonSouth->isPressed());
            // Uses a buffer of its own, so the result does not depend on what the skipped update
            // did with the first one.
            Events runs;
            runs.State(pad, GamepadState::kFormat, GamepadState({GamepadButton::South}));
            manager.Update(row.runs, runs.buffer);
            EXPECT_TRUE(pad.buttonSouth->isPressed());
        }
        InputRuntimeClock::Install(nullptr, nullptr);
        // No such mode exists. The constructor raises instead of falling back to another mode,
        // unlike for 0.
        settings.updateMode = EventProcessingMode(7);
        // Kept before the attempt, as the failing constructor must leave both the current manager
        // and the installed processor table as they were. The value may be null when no manager is
        // alive.
        InputManager* const before = InputManager::current();
        EXPECT_THROW(InputManager{}, NotSupportedException);
        EXPECT_EQ(InputManager::current(), before) << "a manager that failed to start is not current";
        EXPECT_EQ(InputProcessorRegistry::installed(), before != nullptr ? &before->processors() : nullptr)
            << "nor are its tables the ones names resolve against";
        // The settings outlive this test, and a bad mode left behind would make the next manager
        // fail to start.
        settings.updateMode = EventProcessingMode::InDynamicUpdate;
    }

    TEST(DeviceState, ACommandWithoutADeviceIsRefusedBeforeAnyListenerHearsIt)
    {
        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        int asked = 0;
        manager.AddDeviceCommandListener(
            [&](InputDevice&, InputDeviceCommand&) -> std::optional<int64_t>
            {
                ++asked;
                // The listener answers each command, so 42 can only come from here and the back
                // end's own code would be a different number.
                return 42;
            });
        InputDeviceCommand command{FourCC('E', 'N', 'B', 'L'), 8};
        // The cast picks the overload that takes a device. The check comes before the listeners
        // are called, so none of them is handed a device that is not there.
        EXPECT_THROW(manager.ExecuteCommand(static_cast<InputDevice*>(nullptr), command), ArgumentNullException);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(manager.ExecuteCommand(&pad, command), 42);
        EXPECT_EQ(asked, 1);
    }

    TEST(DeviceState, WithoutARuntimeACommandRaisesWhereNoListenerAnswers)
    {
        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        RequestResetCommand reset;
        EXPECT_EQ(pad.ExecuteCommand(reset.baseCommand), InputDeviceCommand::kGenericFailure)
            << "a new manager's runtime refuses commands";
        std::vector<int32_t> sent;
        manager.SetCommandHandler(
            [&](int32_t deviceId, InputDeviceCommand&)
            {
                sent.push_back(deviceId);
                return int64_t(-7);
            });
        EXPECT_EQ(pad.ExecuteCommand(reset.baseCommand), -7) << "a failure code comes back unchanged";
        // This call takes a bare id and needs no device for it: 9 belongs to none, and the back
        // end receives it as given.
        EXPECT_EQ(manager.DeviceCommandForRecord(9, reset.baseCommand), -7);
        EXPECT_EQ(sent, (std::vector<int32_t>{pad.deviceId(), 9}));
        // Enabling and disabling take the device's command path: its listeners hear them first.
        std::vector<std::string> heard;
        const int32_t recorder = manager.AddDeviceCommandListener(
            [&](InputDevice&, InputDeviceCommand& command) -> std::optional<int64_t>
            {
                heard.push_back(command.type.ToString());
                // Returning no value means the listener only looks on, and the command goes
                // further down the path.
                return std::nullopt;
            });
        manager.EnableOrDisableDevice(pad, false);
        manager.EnableOrDisableDevice(pad, true);
        // The first disable asks for the present state, since it is not known yet; the failed
        // answer counts as enabled, so the disable is sent. The enable after it knows the state
        // and sends its command alone.
        EXPECT_EQ(heard, (std::vector<std::string>{"QENB", "DSBL", "ENBL"}));
        manager.RemoveDeviceCommandListener(recorder);

        manager.SetCommandHandler(nullptr);
        // With the handler taken away there is nothing left to answer. A missing back end raises,
        // in contrast to one that returns a failure code.
        EXPECT_THROW(pad.ExecuteCommand(reset.baseCommand), ArgumentNullException);
        EXPECT_THROW(manager.DeviceCommandForRecord(9, reset.baseCommand), ArgumentNullException);
        EXPECT_THROW(manager.EnableOrDisableDevice(pad, false), ArgumentNullException)
            << "a disable that cannot reach the back end is not reported as done";
        // Answers one kind of command and passes on the others. With the handler still missing,
        // the call can only succeed if the search ends at this listener.
        const int32_t listener = manager.AddDeviceCommandListener(
            [](InputDevice&, InputDeviceCommand& command) -> std::optional<int64_t>
            { return command.type == RequestResetCommand::Type ? std::optional<int64_t>(3) : std::nullopt; });
        EXPECT_EQ(pad.ExecuteCommand(reset.baseCommand), 3) << "a listener's answer never reaches the runtime";
        manager.RemoveDeviceCommandListener(listener);
    }

    // The first listener with an answer ends a command, whatever the answer (0 and -1 too):
    // later listeners and the back end are not asked. A query the back end fills is in the
    // caller's record when the call returns.
    TEST(DeviceState, TheFirstListenerAnswerEndsACommand)
    {
        struct Case
        {
            const char* name;
            // The answers in the order the listeners are added. The 9 of the first row sits behind
            // the 5 and must not be reached.
            std::vector<std::optional<int64_t>> answers;
            int64_t result;
            size_t listenersAsked;
            bool backendAsked;
        };
        const Case cases[] = {
            {"none, then 5", {std::nullopt, 5, 9}, 5, 2, false},
            {"a present 0", {0, 5}, 0, 1, false},
            {"a present -1", {-1, 5}, -1, 1, false},
            {"no answer", {std::nullopt, std::nullopt}, -7, 2, true},
            {"no listeners", {}, -7, 0, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            InputManager manager;
            InputDevice& pad = manager.AddDevice("Gamepad");
            bool backendAsked = false;
            manager.SetCommandHandler(
                [&](int32_t, InputDeviceCommand&)
                {
                    backendAsked = true;
                    return int64_t(-7);
                });
            size_t asked = 0;
            std::vector<int32_t> ids;
            // Each listener holds its own answer by value and shares only the counter, so the
            // counter tells how far the command went. The ids are kept for the removal at the end
            // of the row.
            for (const std::optional<int64_t>& answer : c.answers)
                ids.push_back(manager.AddDeviceCommandListener(
                    [&asked, answer](InputDevice&, InputDeviceCommand&) -> std::optional<int64_t>
                    {
                        ++asked;
                        return answer;
                    }));
            RequestResetCommand reset;
            EXPECT_EQ(pad.ExecuteCommand(reset.baseCommand), c.result);
            EXPECT_EQ(asked, c.listenersAsked);
            EXPECT_EQ(backendAsked, c.backendAsked);
            // The listeners count into a variable of this row and are removed while it still
            // exists.
            for (int32_t id : ids)
                manager.RemoveDeviceCommandListener(id);
        }

        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        manager.SetCommandHandler(
            [](int32_t, InputDeviceCommand& command)
            {
                if (command.type != QueryEnabledStateCommand::Type)
                    return int64_t(-1);
                // Only the header is passed by reference. It lies at the front of the caller's own
                // record, so writing through the cast changes that record and no copy.
                reinterpret_cast<QueryEnabledStateCommand&>(command).isEnabled = 1;
                return int64_t(0);
            });
        QueryEnabledStateCommand query;
        // Starts at zero, so the 1 read after the call can only be the back end's.
        ASSERT_EQ(query.isEnabled, 0);
        EXPECT_EQ(pad.ExecuteCommand(query.baseCommand), 0);
        EXPECT_EQ(query.isEnabled, 1) << "the back end's answer is in the caller's record";
    }

    TEST(DeviceState, ATypedStateRecordChangesOnlyItsControlsBytes)
    {
        namespace InputState = LowLevel::InputState;
        InputManager manager;
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // Twelve bytes against the stick's eight. If the third float were written as well, it
        // would land at byte 12, where the right stick begins.
        struct Wide
        {
            Vector2 value;
            float beyond;
        };
        struct Row
        {
            const char* what;
            // The write is held as a function because each row uses another record type, which is
            // a template argument and cannot be stored as data.
            std::function<void()> write;
            Vector2 left, right;
        };
        // Each row writes over what the rows before it left.
        const Row rows[] = {
            {"a 2-D vector",
             [&] {
                 InputState::ChangeDeviceState(pad.leftStick, Vector2{0.5f, -0.25f});
             },
             {0.5f, -0.25f},
             {0.0f, 0.0f}},
            {"a record larger than the control stops at its end",
             [&] {
                 InputState::ChangeDeviceState(pad.leftStick, Wide{{0.125f, 0.375f}, 7.0f});
             },
             {0.125f, 0.375f},
             {0.0f, 0.0f}},
            {"a smaller record writes only its own bytes",
             [&] { InputState::ChangeDeviceState(pad.leftStick, 0.75f); },
             {0.75f, 0.375f},
             {0.0f, 0.0f}},
            {"a given update type",
             [&] {
                 InputState::ChangeDeviceState(pad.rightStick, Vector2{1.0f, 1.0f}, InputUpdateType::Fixed);
             },
             {0.75f, 0.375f},
             {1.0f, 1.0f}},
        };
        // Both sticks are read after each row, so a write that spills over its control is noticed
        // at once. The single float of the third row replaces 0.125 and leaves the 0.375 behind it
        // alone.
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            row.write();
            EXPECT_FLOAT_EQ(pad.leftStick->x->ReadUnprocessedValue(), row.left.x);
            EXPECT_FLOAT_EQ(pad.leftStick->y->ReadUnprocessedValue(), row.left.y);
            EXPECT_FLOAT_EQ(pad.rightStick->x->ReadUnprocessedValue(), row.right.x);
            EXPECT_FLOAT_EQ(pad.rightStick->y->ReadUnprocessedValue(), row.right.y);
        }
        // Only an event moves the device's time.
        const double before = pad.lastUpdateTimeInternal();
        // A direct write has no time of its own. Moving the device's time here could make later
        // events look too old.
        InputState::ChangeDeviceState(pad.leftStick, Vector2{});
        EXPECT_EQ(pad.lastUpdateTimeInternal(), before);
        Events cause;
        cause.State(pad, GamepadState::kFormat, GamepadState(), 5.0);
        // The event is only named as the cause of the write. The device takes its time, 5.0, while
        // the value still comes from the record passed in.
        InputState::ChangeDeviceState(pad.leftStick, Vector2{}, std::nullopt,
                                      LowLevel::InputEventPtr(cause.buffer.bufferPtr()));
        EXPECT_EQ(pad.lastUpdateTimeInternal(), 5.0);
    }

    // The update type a state change names decides the exchange of front and back: a change
    // for the before-render update keeps the device's current state where it is, so the next
    // write of the step moves it to the previous frame; any other update exchanges at once.
    // Both the typed write of one control and the change by a state event follow it.
    TEST(DeviceState, AStateChangeExchangesBuffersAsItsUpdateTypeSays)
    {
        namespace InputState = LowLevel::InputState;
        struct Row
        {
            const char* what;
            bool byEvent;
            std::optional<InputUpdateType> first;
            // The left stick as the previous frame shows it after both writes. With the default
            // twice, the first write exchanges and the second does not, so the old frame stays at
            // 0. With before-render first, the 0.5 is written in place and the second write's
            // exchange moves it to the old frame.
            float previousLeftX;
        };
        const Row rows[] = {
            {"typed, before render, then the default", false, InputUpdateType::BeforeRender, 0.5f},
            {"typed, the default twice", false, std::nullopt, 0.0f},
            {"typed, fixed, then the default", false, InputUpdateType::Fixed, 0.0f},
            {"event, before render, then the default", true, InputUpdateType::BeforeRender, 0.5f},
            {"event, the default twice", true, std::nullopt, 0.0f},
            {"event, fixed, then the default", true, InputUpdateType::Fixed, 0.0f},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            InputManager manager;
            auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            if (row.byEvent)
            {
                GamepadState state;
                state.leftStick = {0.5f, 0.0f};
                Events events;
                events.State(pad, GamepadState::kFormat, state);
                // None stands for the default here, as the missing value does in the typed call.
                InputState::Change(&pad, LowLevel::InputEventPtr(events.buffer.bufferPtr()),
                                   row.first.value_or(InputUpdateType::None));
            }
            else
                InputState::ChangeDeviceState(pad.leftStick, Vector2{0.5f, 0.0f}, row.first);
            // The second write uses the default and goes to the other stick, so the left stick's
            // previous value shows only what the exchange did.
            InputState::ChangeDeviceState(pad.rightStick, Vector2{1.0f, 0.0f});
            // The exchange carries the present state along, so the left stick must still read 0.5
            // after a write that did not mention it.
            EXPECT_FLOAT_EQ(pad.leftStick->x->ReadUnprocessedValue(), 0.5f);
            EXPECT_FLOAT_EQ(pad.rightStick->x->ReadUnprocessedValue(), 1.0f);
            const AxisControl& leftX = *pad.leftStick->x;
            EXPECT_FLOAT_EQ(leftX.ReadUnprocessedValueFromState(leftX.previousFrameStatePtr()), row.previousLeftX);
        }
    }

    // A device exchanges its buffers once per update step; the device list changing between two
    // writes of one step must not make the second write exchange again, or the press of the
    // first write would become the previous frame's state.
    TEST(DeviceState, ADeviceListChangeBetweenTwoWritesOfOneStepKeepsThePreviousFrame)
    {
        enum class Between
        {
            Nothing,
            AddAKeyboard,
            RemoveTheKeyboardByEvent,
        };
        const std::pair<const char*, Between> rows[] = {
            {"nothing between", Between::Nothing},
            {"a device added between", Between::AddAKeyboard},
            {"a removal event between, in the same buffer", Between::RemoveTheKeyboardByEvent},
        };
        for (const auto& [what, between] : rows)
        {
            SCOPED_TRACE(what);
            InputManager manager;
            auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            InputDevice& keyboard = manager.AddDevice("Keyboard");
            // Starts from a step in which nothing is pressed, so the previous frame is known to be
            // empty before the writes under test.
            RunUpdate(manager);
            GamepadState pressed({GamepadButton::South});
            GamepadState moved = pressed;
            moved.leftStick = {0.5f, 0.0f};
            Events events;
            events.State(pad, GamepadState::kFormat, pressed);
            // The two pad events surround the removal, so the devices are laid out anew while the
            // buffer is still being worked through.
            if (between == Between::RemoveTheKeyboardByEvent)
                events.Remove(keyboard).State(pad, GamepadState::kFormat, moved);
            RunUpdate(manager, events);
            if (between != Between::RemoveTheKeyboardByEvent)
            {
                if (between == Between::AddAKeyboard)
                    manager.AddDevice("Keyboard");
                Events second;
                second.State(pad, GamepadState::kFormat, moved);
                // Made after the update has returned but before the next begins, so it still
                // belongs to the same step.
                LowLevel::InputState::Change(&pad, LowLevel::InputEventPtr(second.buffer.bufferPtr()));
            }
            EXPECT_FLOAT_EQ(pad.leftStick->x->ReadUnprocessedValue(), 0.5f);
            EXPECT_TRUE(pad.buttonSouth->wasPressedThisFrame());
            // A second exchange would have moved the pressed state into the previous frame. This
            // would then read 1, and the press would no longer count as one of this frame.
            EXPECT_EQ(pad.buttonSouth->ReadValueFromPreviousFrame(), 0.0f);
        }
    }

    TEST(DeviceState, ATypedStateRecordIsRefusedWhereItCannotLand)
    {
        namespace InputState = LowLevel::InputState;
        InputManager manager;
        manager.layouts().RegisterLayout(
            R"({"name":"Odd","controls":[{"name":"shifted","layout":"Integer","offset":0,"bit":3,"format":"BIT","sizeInBits":5},)"
            R"({"name":"twelve","layout":"Integer","offset":4,"format":"BIT","sizeInBits":12}]})");
        InputDevice& odd = manager.AddDevice("Odd");
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // Built but never added, so its controls have no state memory behind them.
        std::unique_ptr<InputDevice> notAdded =
            InputDeviceBuilder(manager.layouts()).Build(Utilities::InternedString("Gamepad"));
        const uint8_t byte = 0xFF;
        struct Row
        {
            const char* what;
            std::function<void()> write;
            // Tells which exception a row expects: a missing control is reported as null, the
            // others as arguments that do not fit.
            bool argumentNull;
        };
        const Row rows[] = {
            {"no control", [&] { InputState::ChangeDeviceState(nullptr, byte); }, true},
            {"a control three bits in",
             [&] { InputState::ChangeDeviceState(InputControlPath::TryFindControl(odd, "shifted"), byte); }, false},
            {"a control of twelve bits",
             [&] { InputState::ChangeDeviceState(InputControlPath::TryFindControl(odd, "twelve"), byte); }, false},
            {"a device not added",
             [&] { InputState::ChangeDeviceState(dynamic_cast<Gamepad&>(*notAdded).leftStick, Vector2{}); }, false},
            {"an update type without buffers",
             [&] {
                 // The control and the record are both fine here, so the update type alone is the
                 // reason for the refusal.
                 InputState::ChangeDeviceState(pad.leftStick, Vector2{1.0f, 1.0f}, InputUpdateType::Editor);
             },
             false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            if (row.argumentNull)
                EXPECT_THROW(row.write(), ArgumentNullException);
            else
                EXPECT_THROW(row.write(), ArgumentException);
        }
        // The last row tried to write ones to this stick. Still reading zero means the check came
        // before the first byte was copied.
        EXPECT_EQ(pad.leftStick->x->ReadUnprocessedValue(), 0.0f) << "a refused write changes nothing";
    }
} // namespace input_device_state_tests
