// The joystick: its 12-byte record read through the trigger and the stick, its list of all
// joysticks and its current one, and the optional controls of layouts based on it.
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace joystick_tests
{
    using namespace KolviEngine::InputSystem;

    // One manager serves the whole test and the steps build on each other: the base joystick stays
    // registered while a second one, from an extending layout, is added, made current and removed.
    // The final count of zero holds only because both devices are taken out again.
    TEST(Joystick, TheRecordDrivesTriggerAndStickAndTheListFollowsTheDevices)
    {
        InputManager manager;
        // The cast is to a reference, so a device of another type throws std::bad_cast here
        // instead of yielding a null pointer.
        auto& stick = dynamic_cast<Joystick&>(manager.AddDevice("Joystick"));
        // With the plain layout the optional controls stay null, so code that uses them has to
        // check first.
        EXPECT_EQ(stick.twist, nullptr);
        EXPECT_EQ(stick.hatswitch, nullptr);
        double time = 1.0;
        // Wraps one whole record in a state event, alone in a fresh buffer, and runs an update on
        // it. The post-increment gives each event a later time than the one before: 1.0, then 2.0.
        auto send = [&](uint32_t buttons, Vector2 value)
        {
            JoystickState state;
            state.buttons = buttons;
            state.stick = value;
            LowLevel::InputEventBuffer events;
            // The size covers everything before the state plus the record itself, so the copy
            // below stays inside the allocation.
            const uint32_t total = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(state));
            LowLevel::InputEvent* event = events.AllocateEvent(total);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, total, stick.deviceId(), time++);
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = JoystickState::kFormat;
            std::memcpy(stateEvent->state(), &state, sizeof(state));
            manager.Update(InputUpdateType::Dynamic, events);
        };
        send(1u << 4, {0.0f, 1.0f});
        EXPECT_TRUE(stick.trigger->isPressed());
        EXPECT_GT(stick.stick->ReadValue().y, 0.9f);
        // Bits 0 to 3 belong to no control of this record.
        send(0x0Fu, {0.0f, 0.0f});
        // The buttons went from 0x10 to 0x0F, which share no bit, so the trigger has to release
        // although the field is not zero.
        EXPECT_FALSE(stick.trigger->isPressed());
        // At most zero, not equal to zero, so a control that answers with a negative magnitude
        // passes too.
        for (InputControl* control : stick.allControls())
            EXPECT_LE(control->EvaluateMagnitude(), 0.0f) << control->path();

        // The base record fills bytes 0 to 11, so offset 12 puts the twist value directly behind
        // it.
        manager.layouts().RegisterLayout(R"({"name":"TwistStick","extend":"Joystick","controls":[
            {"name":"twist","layout":"Axis","offset":12,"format":"FLT"}]})");
        auto& twisting = dynamic_cast<Joystick&>(manager.AddDevice("TwistStick"));
        EXPECT_NE(twisting.twist, nullptr);
        EXPECT_EQ(Joystick::all().Count(), 2);
        twisting.MakeCurrent();
        EXPECT_EQ(Joystick::current(), &twisting);
        manager.RemoveDevice(twisting);
        // Removing the current joystick leaves none current, even though the first one is still
        // listed.
        EXPECT_EQ(Joystick::current(), nullptr);
        EXPECT_EQ(Joystick::all().ToArray(), std::vector<Joystick*>{&stick});
        manager.RemoveDevice(stick);
        EXPECT_EQ(Joystick::all().Count(), 0);
    }

    TEST(Joystick, TheListKeepsEveryJoystickInTheOrderAddedAndARemovalKeepsTheOthersInOrder)
    {
        struct Row
        {
            size_t count;
            size_t removed;
        } rows[] = {
            {2, 0},
            // Past the list's first ten places; the third goes.
            {11, 2},
            {11, 10},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::to_string(row.count) + " joysticks, removing #" + std::to_string(row.removed));
            InputManager manager;
            std::vector<Joystick*> added;
            for (size_t i = 0; i < row.count; ++i)
                added.push_back(&dynamic_cast<Joystick&>(manager.AddDevice("Joystick")));
            // The whole list is compared, so it must be empty when a row starts; the removals at
            // the end of each row see to that.
            EXPECT_EQ(Joystick::all().ToArray(), added);
            // The view holds the filled part only, however far the list grew.
            EXPECT_THROW(Joystick::all()[int32_t(row.count)], ArgumentOutOfRangeException);
            manager.RemoveDevice(*added[row.removed]);
            // Erasing shifts the later entries down, which is the order the list must show. For
            // {11, 2} a removal that moved the last entry into the gap would give 0, 1, 10, 3 and
            // fail.
            added.erase(added.begin() + std::ptrdiff_t(row.removed));
            EXPECT_EQ(Joystick::all().ToArray(), added);
            // The removed joystick has already left this vector, so no device is removed twice.
            for (Joystick* stick : added)
                manager.RemoveDevice(*stick);
            EXPECT_EQ(Joystick::all().Count(), 0);
        }
    }

    TEST(Gamepad, TheListKeepsEveryGamepadInTheOrderAddedAndARemovalClosesTheGap)
    {
        const size_t rows[][2] = {{2, 0}, {11, 2}, {11, 10}}; // count, the one removed
        for (const auto& [count, removed] : rows)
        {
            SCOPED_TRACE(std::to_string(count) + " gamepads, removing #" + std::to_string(removed));
            InputManager manager;
            std::vector<Gamepad*> added;
            for (size_t i = 0; i < count; ++i)
                added.push_back(&dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad")));
            EXPECT_EQ(Gamepad::all().ToArray(), added);
            // The view holds the filled part only, however far the list grew.
            EXPECT_THROW(Gamepad::all()[int32_t(count)], ArgumentOutOfRangeException);
            // The rows take out the first of two, one from the middle and the last of eleven, so
            // both shifting and plain shortening are covered.
            manager.RemoveDevice(*added[removed]);
            added.erase(added.begin() + std::ptrdiff_t(removed));
            EXPECT_EQ(Gamepad::all().ToArray(), added);
            for (Gamepad* pad : added)
                manager.RemoveDevice(*pad);
            EXPECT_EQ(Gamepad::all().Count(), 0);
        }
    }
} // namespace joystick_tests
