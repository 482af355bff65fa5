// Actions driven by timed events on a manager with a controllable clock: every update runs at
// a given "now"; its events carry their own times; timers fire at the end of the first update
// whose now reaches them.
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Layouts/InputTypeDescription.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"
#include "input/Utilities/NaturalOrderComparer.h"
#include "input/Utilities/TypeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace input_action_tests
{
    using namespace KolviEngine::InputSystem;
    using LowLevel::InputEvent;
    using LowLevel::InputEventBuffer;

    // The clock functions that SetUp installs capture nothing, so the time they return has to live
    // outside the fixture. Update moves it, and every installed clock call reads it from here.
    double g_Now = 0.0;
    // The runtime's offset between internal (event) time and the package's time; a row of a
    // table moves it on so that its events, stamped from 1.0 again, are not out of order.
    double g_Offset = 0.0;
    // Points at the running fixture's list of errors, for the same reason: the log sink captures
    // nothing. It is null between tests, so the sink may be in place only from SetUp to TearDown.
    std::vector<std::string>* g_Errors = nullptr;

    // Formats one or two numbers. A format with a single placeholder ignores b, which snprintf
    // allows. Text beyond 63 characters would be cut, and the entries built here are far shorter.
    std::string Format(const char* format, double a, double b = 0.0)
    {
        char text[64];
        std::snprintf(text, sizeof(text), format, a, b);
        return text;
    }

    // One step of a row: a press or release at a time, or an update without events.
    struct Step
    {
        // Down and Up send the south button's state and run an update at the same time. Tick runs
        // an update with no event, which is how a row lets a timer expire.
        enum Kind
        {
            Down,
            Up,
            Tick
        } kind;
        // Counted from the start of the row. Send and Update add g_Offset to it, so a table's rows
        // can all start at 1.0 while the manager's internal time keeps rising.
        double time;
    };

    class ActionsTest : public ::testing::Test
    {
      protected:
        // The clock and the sink are in place before the first device is added, so that the
        // manager works with the test's time, and anything it logs while adding devices lands in
        // errors.
        void SetUp() override
        {
            // These are globals and keep their values from one test to the next. Without the
            // reset, a test would start at the offset the last table had reached.
            g_Now = 0.0;
            g_Offset = 0.0;
            InputRuntimeClock::Install([] { return g_Now; }, [] { return g_Offset; });
            g_Errors = &errors;
            m_PreviousSink = InputLog::SetSink([](const std::string& message) { g_Errors->push_back(message); });
            gamepad = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            keyboard = &dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
        }
        // Runs before the fixture's members are destroyed. Whatever the manager logs while it is
        // being destroyed therefore goes to the earlier sink, and not through g_Errors, which is
        // null by then.
        void TearDown() override
        {
            InputLog::SetSink(m_PreviousSink);
            g_Errors = nullptr;
            InputRuntimeClock::Install(nullptr, nullptr);
        }

        // The device's state as the test last sent it.
        std::vector<uint8_t>& StateOf(InputDevice& device)
        {
            // Any device other than the fixture's gamepad gets the keyboard's buffer, so these
            // helpers serve only the two devices made in SetUp. The resize fills the buffer with
            // zeros the first time and leaves its content alone afterwards, which keeps earlier
            // presses.
            std::vector<uint8_t>& state = device.deviceId() == gamepad->deviceId() ? m_GamepadState : m_KeyboardState;
            state.resize(device.stateBlock().alignedSizeInBytes());
            return state;
        }
        void SetButton(InputDevice& device, InputControl& control, bool pressed)
        {
            std::vector<uint8_t>& state = StateOf(device);
            // Turns the control's place into a bit number counted from the start of the device. A
            // control at byte 4, bit 3 gives 4 * 8 + 3 = 35, which below becomes byte 35 / 8 = 4
            // and mask 1 << 3.
            const uint32_t bit = control.stateOffsetRelativeToDeviceRoot() * 8 + control.stateBlock().bitOffset;
            // A 32-bit control, such as a trigger, holds a float and not a bit, so pressed is
            // written as 1.0 over its four bytes. Setting one bit there would give some other
            // number.
            if (control.stateBlock().sizeInBits == 32)
            {
                const float value = pressed ? 1.0f : 0.0f;
                std::memcpy(state.data() + bit / 8, &value, sizeof(value));
                return;
            }
            // Changes the one bit and keeps its neighbours, because other buttons share the byte
            // and may be held in the same state.
            state[bit / 8] =
                uint8_t(pressed ? state[bit / 8] | (1u << (bit % 8)) : state[bit / 8] & ~(1u << (bit % 8)));
        }
        // Writes four bytes at the control's offset without looking at its format, so it fits only
        // controls that store a float. Nothing is sent yet, and several calls can be gathered into
        // one event.
        void SetFloat(InputDevice& device, InputControl& control, float value)
        {
            std::memcpy(StateOf(device).data() + control.stateOffsetRelativeToDeviceRoot(), &value, sizeof(value));
        }
        // Queues the device's whole state at `time`.
        void Send(InputDevice& device, double time)
        {
            const std::vector<uint8_t>& state = StateOf(device);
            // The event holds the header of a state event followed by the whole state of the
            // device. Sending less would leave out buttons that an earlier call has set.
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(state.size());
            InputEvent* event = m_Pending.AllocateEvent(size);
            *event = InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), time + g_Offset);
            // The buffer hands out raw event memory. The common header is filled in first, and the
            // same memory is then seen as a state event to add the format and the state bytes.
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = device.stateBlock().format;
            std::memcpy(stateEvent->state(), state.data(), state.size());
            // The ids count up from 1 over the whole test, so no two events of a test share one.
            LowLevel::InputEventPtr(event).SetId(++m_NextEventId);
        }
        // One update at `now` with what was queued.
        // Later rows of a table start their times from 1.0 again.
        void NextRow() { g_Offset += 100.0; }
        // Moves the clock first, so that the manager sees the new time while it processes the
        // events, and empties the queue afterwards. Without the reset, the next update would
        // deliver the same events again.
        void Update(double now)
        {
            g_Now = now + g_Offset;
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }
        // The event and the update get the same time, so the event is handled at the very moment
        // it carries. Timers that fall due by then are looked at in that same update.
        void Press(InputDevice& device, InputControl& control, bool pressed, double time)
        {
            SetButton(device, control, pressed);
            Send(device, time);
            Update(time);
        }

        // A row's presses and releases of the south button and its updates without events.
        void RunSteps(const std::vector<Step>& steps);

        // Logs "Phase@time=value" for every callback of the action.
        void Record(InputAction& action, bool withVector = false)
        {
            // The lambda keeps the fixture's pointer and outlives this call, which is fine while
            // the action is local to a test body. The time it logs is the package's: an event at
            // internal time 101 with an offset of 100 is written as "@1.00".
            auto log = [this, withVector](const CallbackContext& context)
            {
                std::string entry = std::string(ToString(context.phase())) + Format("@%.2f", context.time());
                if (withVector)
                {
                    // A typed read of the wrong type throws, so withVector must match what the
                    // action's bindings give. Without it, the value is logged only if it is as
                    // large as a float.
                    const Vector2 value = context.ReadValue<Vector2>();
                    entry += Format("=(%.3f,%.3f)", value.x, value.y);
                }
                else if (context.valueSizeInBytes() == sizeof(float))
                    entry += Format("=%.2f", context.ReadValue<float>());
                log_.push_back(entry);
            };
            // One function serves the three phases, so log_ shows them in the order in which they
            // really came, with no need to merge separate lists.
            action.AddStarted(log);
            action.AddPerformed(log);
            action.AddCanceled(log);
        }

        // Declared ahead of errors and so destroyed after it. The sink must not write to that list
        // any more by then, which is why TearDown puts the earlier sink back.
        InputManager manager;
        Gamepad* gamepad = nullptr;
        Keyboard* keyboard = nullptr;
        std::vector<std::string> log_;
        std::vector<std::string> errors;

      private:
        // Collects the events between two updates. A test may call Send several times, for one
        // device or for both, and deliver the lot with one Update.
        InputEventBuffer m_Pending;
        uint32_t m_NextEventId = 0;
        std::vector<uint8_t> m_GamepadState;
        std::vector<uint8_t> m_KeyboardState;
        // What SetSink returned when the test's sink was installed. TearDown hands it back, so a
        // sink set outside the test stays in force after it.
        InputLog::Sink m_PreviousSink = nullptr;
    };

    void ActionsTest::RunSteps(const std::vector<Step>& steps)
    {
        for (const Step& step : steps)
        {
            if (step.kind == Step::Tick)
                Update(step.time);
            else
                Press(*gamepad, *gamepad->buttonSouth, step.kind == Step::Down, step.time);
        }
    }

    struct InteractionRow
    {
        const char* name;
        const char* interactions;
        // Carried out by RunSteps in order. Every step runs an update, so the times must not go
        // backwards within a row.
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };

    // The rows pin down which callbacks come, in which order, at what time and with what value. A
    // callback raised by a timer carries the time of the update that noticed it, not the moment
    // the timer fell due.
    TEST_F(ActionsTest, InteractionsOnAButtonGiveExactlyTheirPhaseSequences)
    {
        // In the row with a hold of 0.1 s, the press at 1.0 makes the timer due at 1.1. The tick
        // at 1.05 is too early, and the one at 1.15 performs, stamped 1.15. The button is still
        // down, so the value reads 1.00, whereas a tap performs on the release and reads 0.00.
        const InteractionRow rows[] = {
            {"default button",
             "",
             {{Step::Down, 1.0}, {Step::Up, 1.5}},
             {"Started@1.00=1.00", "Performed@1.00=1.00", "Canceled@1.50=0.00"}},
            {"press",
             "press",
             {{Step::Down, 1.0}, {Step::Up, 1.5}},
             {"Started@1.00=1.00", "Performed@1.00=1.00", "Canceled@1.50=0.00"}},
            {"release only",
             "press(behavior=1)",
             {{Step::Down, 1.0}, {Step::Up, 1.5}},
             {"Started@1.00=1.00", "Performed@1.50=0.00", "Canceled@1.50=0.00"}},
            {"press and release",
             "press(behavior=2)",
             {{Step::Down, 1.0}, {Step::Up, 1.5}},
             {"Started@1.00=1.00", "Performed@1.00=1.00", "Performed@1.50=0.00", "Canceled@1.50=0.00"}},
            {"tap", "tap", {{Step::Down, 1.0}, {Step::Up, 1.1}}, {"Started@1.00=1.00", "Performed@1.10=0.00"}},
            // The timer (tap time + 0.00001 s) cancels before the late release, which does nothing.
            // A canceled callback reads 0 although the button is still held.
            {"tap held too long",
             "tap",
             {{Step::Down, 1.0}, {Step::Tick, 1.3}, {Step::Up, 1.4}},
             {"Started@1.00=1.00", "Canceled@1.30=0.00"}},
            {"tap released after its time",
             "tap",
             {{Step::Down, 1.0}, {Step::Up, 1.3}},
             {"Started@1.00=1.00", "Canceled@1.30=0.00"}},
            {"slow tap", "slowTap", {{Step::Down, 1.0}, {Step::Up, 1.6}}, {"Started@1.00=1.00", "Performed@1.60=0.00"}},
            {"slow tap too short",
             "slowTap",
             {{Step::Down, 1.0}, {Step::Up, 1.3}},
             {"Started@1.00=1.00", "Canceled@1.30=0.00"}},
            {"hold by its timer",
             "hold",
             {{Step::Down, 1.0}, {Step::Tick, 1.5}, {Step::Up, 1.7}},
             {"Started@1.00=1.00", "Performed@1.50=1.00", "Canceled@1.70=0.00"}},
            {"hold released early",
             "hold",
             {{Step::Down, 1.0}, {Step::Up, 1.2}},
             {"Started@1.00=1.00", "Canceled@1.20=0.00"}},
            {"hold with its own duration",
             "hold(duration=0.1)",
             {{Step::Down, 1.0}, {Step::Tick, 1.05}, {Step::Tick, 1.15}},
             {"Started@1.00=1.00", "Performed@1.15=1.00"}},
            {"double tap",
             "multiTap",
             {{Step::Down, 1.0}, {Step::Up, 1.1}, {Step::Down, 1.2}, {Step::Up, 1.3}},
             {"Started@1.00=1.00", "Performed@1.30=0.00"}},
            {"triple tap",
             "multiTap(tapCount=3)",
             {{Step::Down, 1.0},
              {Step::Up, 1.1},
              {Step::Down, 1.2},
              {Step::Up, 1.3},
              {Step::Down, 1.4},
              {Step::Up, 1.5}},
             {"Started@1.00=1.00", "Performed@1.50=0.00"}},
            // The delay defaults to twice the tap time: a second press 0.5 s after comes too late.
            {"double tap with a long gap",
             "multiTap",
             {{Step::Down, 1.0}, {Step::Up, 1.1}, {Step::Tick, 1.6}},
             {"Started@1.00=1.00", "Canceled@1.60=0.00"}},
            {"double tap whose second press is held",
             "multiTap",
             {{Step::Down, 1.0}, {Step::Up, 1.1}, {Step::Down, 1.2}, {Step::Tick, 1.5}},
             {"Started@1.00=1.00", "Canceled@1.50=0.00"}},
        };
        for (const InteractionRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            // The log belongs to the fixture, so it has to be emptied for each row.
            log_.clear();
            InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth", row.interactions);
            Record(action);
            action.Enable();
            RunSteps(row.steps);
            // Compared before the action is disabled. Disabling an action that is still in
            // progress logs a cancel of its own, and rows that end with the button held would
            // otherwise show it.
            EXPECT_EQ(log_, row.expected);
            action.Disable();
            // Disabled even when the row ended in the middle of a sequence, for instance after a
            // hold has performed and the button is still down.
            EXPECT_EQ(action.phase(), InputActionPhase::Disabled);
            // Leave the button up for the next row, with no timer behind.
            Press(*gamepad, *gamepad->buttonSouth, false, 5.0);
            // A timer left in the manager would belong to an action that is about to be destroyed,
            // and could fire into the next row. Disabling has to remove it.
            EXPECT_EQ(manager.stateChangeMonitorTimeoutCount(), 0u);
            // The rows begin at 1.0 again, while the last event was sent at 5.0. Moving the offset
            // on by 100 keeps the internal times rising: the next press is at 101 and not at 1.
            NextRow();
        }
        EXPECT_TRUE(errors.empty());
    }

    TEST_F(ActionsTest, ACallbackThatDisablesItsActionEndsTheSequenceWithACancel)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        // The order of registration matters. The recording callback comes first, so the start is
        // logged before the second callback disables the action, and the cancel follows it in the
        // log.
        Record(action);
        action.AddStarted([&](const CallbackContext&) { action.Disable(); });
        action.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        // No "Performed" appears, although a plain button press normally performs right after it
        // starts: the disable inside the started callback has ended the sequence. The cancel has
        // the time 1.00 because the clock still stands at the press.
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Canceled@1.00=0.00"}));
        EXPECT_EQ(action.phase(), InputActionPhase::Disabled);
    }

    // Interactions of the test's own that take two steps in one change of their control.
    struct PerformThenCancel : IInputInteraction
    {
        // Performs without starting first. The action fills in the missing step, so the listeners
        // hear started, performed and canceled from a single change of the control.
        void Process(InputInteractionContext& context) override
        {
            // The release is a change of the control too and calls Process again. Without this
            // return, letting go would raise a second sequence.
            if (!context.ControlIsActuated())
                return;
            context.Performed();
            context.Canceled();
        }
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };
    struct StartThenPerformWhenStarted : IInputInteraction
    {
        void Process(InputInteractionContext& context) override
        {
            if (!context.ControlIsActuated())
                return;
            // The test on the next line works only if the context takes in the new phase at once.
            // With the phase as it was when Process was entered, isStarted() would be false and
            // the perform would be missing.
            context.Started();
            if (context.isStarted())
                context.Performed();
        }
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };

    // Performs once the trigger reads past 0.6 through the context's typed read; a timer's
    // expiry, read and cleared, is taken for a change of the control.
    struct PerformPastSixTenths : IInputInteraction
    {
        // The interaction is made by the manager from its registered type, so the test has no
        // pointer to it. The values it reads go into a static list, which the test has to clear
        // before it starts.
        static inline std::vector<float> s_Read;
        void Process(InputInteractionContext& context) override
        {
            // The timer below would be due 0.5 s after the press at 1.0, which is at 1.5. The
            // test's last update is at 1.2, so it does not get here with an expired timer and
            // checks the flag on a bare context instead.
            if (context.timerHasExpired())
            {
                context.SetTimerHasExpired(false);
                EXPECT_FALSE(context.timerHasExpired());
            }
            const float value = context.ReadValue<float>();
            s_Read.push_back(value);
            // The binding gives a float. The context must refuse to read it as any other type,
            // even a larger one, in place of reinterpreting the bytes.
            EXPECT_THROW(context.ReadValue<Vector2>(), InvalidOperationException);
            // With the test's two events, 0.3 is below the limit and starts the action along with
            // a timeout, and 0.8 is above it and performs. The check for waiting keeps a later low
            // value from starting it twice.
            if (value > 0.6f)
                context.Performed();
            else if (context.isWaiting())
            {
                context.Started();
                context.SetTimeout(0.5f);
            }
        }
        void Reset() override {}
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
    };

    TEST_F(ActionsTest, AnInteractionReadsItsBindingsValueTypedAndCanClearTheTimerFlag)
    {
        // The name has to be registered before the action is enabled, because the binding's text
        // is turned into an interaction when the action resolves.
        manager.interactions().AddTypeRegistration(
            "pastSixTenths", Utilities::TypeOf<IInputInteraction, PerformPastSixTenths>("PerformPastSixTenths"));
        PerformPastSixTenths::s_Read.clear();
        InputAction action("squeeze", InputActionType::Value, "<Gamepad>/rightTrigger", "pastSixTenths");
        Record(action);
        action.Enable();
        SetFloat(*gamepad, *gamepad->rightTrigger, 0.3f);
        Send(*gamepad, 1.0);
        Update(1.0);
        SetFloat(*gamepad, *gamepad->rightTrigger, 0.8f);
        Send(*gamepad, 1.2);
        Update(1.2);
        // Asserted before the elements are read, since a missing call would make the index run
        // past the end. Two events with a change of the trigger give two reads.
        ASSERT_EQ(PerformPastSixTenths::s_Read.size(), 2u);
        EXPECT_FLOAT_EQ(PerformPastSixTenths::s_Read[0], 0.3f);
        EXPECT_FLOAT_EQ(PerformPastSixTenths::s_Read[1], 0.8f);
        EXPECT_EQ(log_.back().substr(0, 9), "Performed");

        // A context with no state behind it is enough here, as the timer flag is a bit of m_Flags.
        // Another bit is set first to show that setting and clearing the timer's leaves it alone.
        InputInteractionContext context;
        context.m_Flags = 1;
        context.SetTimerHasExpired(true);
        EXPECT_TRUE(context.timerHasExpired());
        context.SetTimerHasExpired(false);
        EXPECT_FALSE(context.timerHasExpired());
        EXPECT_EQ(context.m_Flags, 1) << "the other flags are kept";
    }

    // What an interaction's step did to the action shows in its context's phase at once: a
    // perform from waiting already ended in a cancel, and a start is seen as started.
    TEST_F(ActionsTest, AnInteractionReadsThePhaseItsLastStepGaveTheAction)
    {
        // The interaction table belongs to the manager, which is new for every test, so these
        // names are gone again when the fixture is destroyed.
        manager.interactions().AddTypeRegistration(
            "performThenCancel", Utilities::TypeOf<IInputInteraction, PerformThenCancel>("PerformThenCancel"));
        manager.interactions().AddTypeRegistration(
            "startThenPerform",
            Utilities::TypeOf<IInputInteraction, StartThenPerformWhenStarted>("StartThenPerformWhenStarted"));
        const InteractionRow rows[] = {
            {"a cancel after a perform from waiting",
             "performThenCancel",
             {{Step::Down, 1.0}},
             {"Started@1.00=1.00", "Performed@1.00=1.00", "Canceled@1.00=0.00"}},
            {"a perform after a start",
             "startThenPerform",
             {{Step::Down, 1.0}},
             {"Started@1.00=1.00", "Performed@1.00=1.00"}},
        };
        for (const InteractionRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            log_.clear();
            InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth", row.interactions);
            Record(action);
            action.Enable();
            RunSteps(row.steps);
            EXPECT_EQ(log_, row.expected);
            // Both interactions leave the action waiting although the button is still down. The
            // plain Performed() of the second one ends the sequence, so no cancel follows it in
            // the log.
            EXPECT_EQ(action.phase(), InputActionPhase::Waiting);
            action.Disable();
            // Lets go at 5.0, after the action was disabled, so that the next row's press at 1.0
            // is a change of the button's state.
            Press(*gamepad, *gamepad->buttonSouth, false, 5.0);
            NextRow();
        }
        EXPECT_TRUE(errors.empty());
    }

    // An action's callback that throws is logged and the others still run; an action-change
    // listener that throws on a phase change leaves the event processing (the manager logs it)
    // after the action's state changed, before its callbacks and the rest of the sequence.
    TEST_F(ActionsTest, ThrowingCallbacksAreLoggedAndAThrowingListenerEndsItsChange)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        // Added ahead of the recording callbacks. The "Started" entry in the log then shows that
        // the exception stopped neither the callbacks after it nor the perform that follows.
        action.AddStarted([](const CallbackContext&) { throw std::runtime_error("callback"); });
        Record(action);
        action.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00"}));
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(action.triggered());
        // Released before the second half, so that the press at 3.0 starts a new sequence.
        // Clearing the log afterwards drops the cancel that this raises.
        Press(*gamepad, *gamepad->buttonSouth, false, 2.0);
        log_.clear();

        // Listeners of action changes are kept for the whole program and not per action, so the id
        // is needed to take this one out again. Left in place, it would throw in later tests as
        // well.
        const int32_t listener = InputActionChanges::Add(
            [](void*, InputActionChange change)
            {
                if (change == InputActionChange::ActionStarted)
                    throw std::runtime_error("listener");
            });
        Press(*gamepad, *gamepad->buttonSouth, true, 3.0);
        InputActionChanges::Remove(listener);
        EXPECT_EQ(log_, std::vector<std::string>{}) << "no callback of that change ran";
        // The second error is the listener's exception, which the manager caught while processing
        // the event. It does not reach the test as an exception.
        EXPECT_EQ(errors.size(), 2u);
        EXPECT_EQ(action.phase(), InputActionPhase::Started) << "the state changed before the listener";
    }

    // A map's actionTriggered hears every callback of its actions; removing one moves the
    // last added into its place, so the order of those left changes with it.
    TEST_F(ActionsTest, AMapsTriggeredCallbacksTakeTheLastIntoARemovedOnesPlace)
    {
        // The callbacks are added to the map and not to its action, so one registration hears the
        // started, performed and canceled callbacks of whatever actions the map has.
        InputActionMap map("play");
        map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        std::vector<std::string> heard;
        std::vector<int32_t> ids;
        for (const char* name : {"a", "b", "c"})
            ids.push_back(map.AddActionTriggered(
                [&heard, name](const CallbackContext& context)
                {
                    // Counts only the start, so one press gives one entry per callback and the
                    // order is easy to read. The perform of the same press is heard too, but
                    // ignored.
                    if (context.phase() == InputActionPhase::Started)
                        heard.push_back(name);
                }));
        map.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        Press(*gamepad, *gamepad->buttonSouth, false, 2.0);
        EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
        heard.clear();
        // With a, b and c in the list, taking out a moves c into its place and leaves c, b. Code
        // that relies on the order of these callbacks has to expect it to change after a removal.
        map.RemoveActionTriggered(ids[0]);
        map.RemoveActionTriggered(ids[0]);
        Press(*gamepad, *gamepad->buttonSouth, true, 3.0);
        EXPECT_EQ(heard, (std::vector<std::string>{"c", "b"})) << "removing one that is gone does nothing";
        EXPECT_TRUE(errors.empty());
    }

    struct CompositeRow
    {
        // Holds the composite's text with its parameters. The expected result is in x and y;
        // composites that give a single float use x and leave y at 0.
        const char* composite;
        std::vector<std::pair<std::string, std::string>> parts;
        std::vector<Key> pressed;
        float x, y;
    };

    // Each row presses its keys in one event, so the composite is read from the finished
    // combination and not from the steps on the way to it.
    TEST_F(ActionsTest, CompositesCombineTheirParts)
    {
        const std::vector<std::pair<std::string, std::string>> wasd = {
            {"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}};
        const std::vector<std::pair<std::string, std::string>> axis = {{"negative", "<Keyboard>/a"},
                                                                       {"positive", "<Keyboard>/d"}};
        const Key a = Key(15), d = Key(18), s = Key(33), w = Key(37);
        // With w and d held the raw vector is (1, 1). The default mode scales it to length 1,
        // which is 1 / sqrt(2) = 0.707107 on each axis, and mode 1 keeps (1, 1). In the mode 2 row
        // w and s cancel out, so only a counts and gives (-1, 0).
        const CompositeRow rows[] = {
            {"2DVector", wasd, {w, d}, 0.707107f, 0.707107f},
            {"2DVector(mode=1)", wasd, {w, d}, 1.0f, 1.0f},
            {"2DVector(mode=2)", wasd, {w, a, s}, -1.0f, 0.0f},
            {"2DVector", wasd, {a}, -1.0f, 0.0f},
            {"1DAxis", axis, {a, d}, 0.0f, 0.0f},
            {"1DAxis(whichSideWins=1)", axis, {a, d}, 1.0f, 0.0f},
            {"1DAxis(whichSideWins=2)", axis, {a, d}, -1.0f, 0.0f},
            {"1DAxis", axis, {a}, -1.0f, 0.0f},
            {"1DAxis(minValue=0,maxValue=10)", axis, {}, 5.0f, 0.0f},
            {"ButtonWithOneModifier",
             {{"modifier", "<Keyboard>/leftShift"}, {"button", "<Keyboard>/a"}},
             {a},
             0.0f,
             0.0f},
            {"ButtonWithOneModifier",
             {{"modifier", "<Keyboard>/leftShift"}, {"button", "<Keyboard>/a"}},
             {Key(51), a},
             1.0f,
             0.0f},
            {"ButtonWithTwoModifiers",
             {{"modifier1", "<Keyboard>/leftShift"}, {"modifier2", "<Keyboard>/leftCtrl"}, {"button", "<Keyboard>/a"}},
             {Key(51), a},
             0.0f,
             0.0f},
            {"ButtonWithTwoModifiers",
             {{"modifier1", "<Keyboard>/leftShift"}, {"modifier2", "<Keyboard>/leftCtrl"}, {"button", "<Keyboard>/a"}},
             {Key(51), Key(55), a},
             1.0f,
             0.0f},
        };
        // Runs on across the rows, two seconds per row: one update for the press and one for the
        // release. The times keep rising, so NextRow is not needed here.
        double time = 1.0;
        for (const CompositeRow& row : rows)
        {
            SCOPED_TRACE(row.composite);
            InputActionMap map("test");
            // Asks whether the text begins with "2DVector", with or without parameters. The answer
            // decides whether the action is read as a vector or a float, since the wrong type
            // would throw.
            const bool vector = std::string(row.composite).rfind("2DVector", 0) == 0;
            map.AddAction("act", InputActionType::Value);
            map.AddCompositeBinding("act", row.composite, row.parts);
            map.Enable();
            for (Key key : row.pressed)
                SetButton(*keyboard, (*keyboard)[key], true);
            Send(*keyboard, time);
            Update(time);
            time += 1.0;
            InputAction& action = map["act"];
            if (vector)
            {
                const Vector2 value = action.ReadValue<Vector2>();
                EXPECT_NEAR(value.x, row.x, 1e-6f);
                EXPECT_NEAR(value.y, row.y, 1e-6f);
            }
            else if (row.pressed.empty())
            {
                // Nothing actuated: no control drives the action; the composite still reads.
                CallbackContext context{map.state(), 0};
                EXPECT_EQ(context.control(), nullptr);
                // The composite is read straight from the state here. With no keys held, the axis
                // from 0 to 10 rests at its midpoint, (0 + 10) / 2 = 5, a value the action itself
                // could not give without a driving control.
                InputBindingCompositeContext composite{map.state(), 0};
                float value = 0;
                map.state()->composites[0]->ReadValue(composite, &value, sizeof(value));
                EXPECT_FLOAT_EQ(value, row.x);
            }
            else
                EXPECT_FLOAT_EQ(action.ReadValue<float>(), row.x);
            // The keys are let go after the map is disabled. This brings the keyboard back to
            // rest, and the next row's map does not start with keys already held.
            map.Disable();
            for (Key key : row.pressed)
                SetButton(*keyboard, (*keyboard)[key], false);
            Send(*keyboard, time);
            Update(time);
            time += 1.0;
        }
    }

    // Whether a composite's part counts as pressed: a button by its own state and press point,
    // whatever the part binding's processors make of the value; another float control by the
    // value read against the default press point; any other control never.
    TEST_F(ActionsTest, APartIsPressedByItsButtonsOwnStateOrByTheDefaultPressPoint)
    {
        // The modifier path is the part under test. The processors go on its binding, value is
        // written to the device, and defaultPressPoint replaces the global setting while the row
        // runs.
        struct Row
        {
            const char* name;
            const char* modifier;
            const char* processors;
            float value;
            float defaultPressPoint;
            bool pressed;
        };
        // The scaled rows tell the two rules apart. A trigger at 0.6 scaled by 0.5 reads 0.3, yet
        // counts as pressed because the button itself is past 0.5. An axis at 0.4 scaled by 2
        // reads 0.8 and counts as pressed, because for it the processed value decides.
        const Row rows[] = {
            {"a trigger past its press point", "<Gamepad>/rightTrigger", "", 0.6f, 0.5f, true},
            {"a trigger short of it", "<Gamepad>/rightTrigger", "", 0.4f, 0.5f, false},
            {"a pressed trigger read scaled down", "<Gamepad>/rightTrigger", "scale(factor=0.5)", 0.6f, 0.5f, true},
            {"a released trigger read scaled up", "<Gamepad>/rightTrigger", "scale(factor=2)", 0.4f, 0.5f, false},
            {"an axis past the default press point", "<Gamepad>/leftStick/x", "", 0.6f, 0.5f, true},
            {"an axis short of it", "<Gamepad>/leftStick/x", "", 0.4f, 0.5f, false},
            {"an axis past a lower default", "<Gamepad>/leftStick/x", "", 0.4f, 0.3f, true},
            {"an axis read scaled up", "<Gamepad>/leftStick/x", "scale(factor=2)", 0.4f, 0.5f, true},
            {"a stick, which is no float", "<Gamepad>/leftStick", "", 0.9f, 0.0f, false},
        };
        // The default press point is a static setting shared by everything in the program, so it
        // is remembered here and put back after the last row.
        const float settingsPressPoint = ButtonControl::globalDefaultButtonPressPoint;
        double time = 1.0;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            // Set before the map is enabled and before the value is sent, so that everything in
            // the row sees the same default.
            ButtonControl::globalDefaultButtonPressPoint = row.defaultPressPoint;
            EXPECT_EQ(ButtonControl::globalDefaultPressPoint(), row.defaultPressPoint);
            InputActionMap map("test");
            map.AddAction("act", InputActionType::Value);
            map.AddCompositeBinding("act", "ButtonWithOneModifier",
                                    {{"modifier", row.modifier}, {"button", "<Gamepad>/buttonSouth"}});
            // Composite bindings are added without processors per part, so the row's processors
            // reach the part as an override. In the map the composite is binding 0, its modifier 1
            // and the button 2, hence the index 1 below.
            InputBinding processors;
            processors.overrideProcessors = row.processors;
            InputActionRebinding::ApplyBindingOverride(map, 1, processors);
            map.Enable();
            // The row with the whole stick moves its x axis as well. The stick then reads as a
            // vector, which is why it does not count as pressed even with a default press point of
            // 0.
            InputControl& stickX = gamepad->GetChildControl("leftStick/x");
            SetFloat(*gamepad,
                     std::string(row.modifier).find("Trigger") != std::string::npos ? *gamepad->rightTrigger : stickX,
                     row.value);
            Send(*gamepad, time);
            Update(time);
            time += 1.0;
            // The context names the state and the binding of the composite, 0. The part is given
            // by its part number, taken from the modifier's binding, and not by a binding index.
            InputBindingCompositeContext composite{map.state(), 0};
            EXPECT_EQ(composite.ReadValueAsButton(map.state()->bindingStates[1].partIndex), row.pressed);
            map.Disable();
            // Both controls go back to 0 whichever one the row used, so the next row begins with a
            // gamepad at rest.
            SetFloat(*gamepad, *gamepad->rightTrigger, 0.0f);
            SetFloat(*gamepad, stickX, 0.0f);
            Send(*gamepad, time);
            Update(time);
            time += 1.0;
        }
        ButtonControl::globalDefaultButtonPressPoint = settingsPressPoint;
    }

    TEST_F(ActionsTest, WasdAllInOneEventTriggersTheCompositeOnceAndReleasingCancels)
    {
        InputActionMap map("player");
        InputAction& move = map.AddAction("move", InputActionType::Value);
        map.AddCompositeBinding(
            "move", "2DVector",
            {{"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}});
        Record(move, true);
        map.Enable();
        // Both keys change inside one event. The composite is bound to four controls and two of
        // them changed, yet it must trigger the action once, with both keys counted.
        SetButton(*keyboard, (*keyboard)[Key(37)], true);
        SetButton(*keyboard, (*keyboard)[Key(18)], true);
        Send(*keyboard, 1.0);
        Update(1.0);
        // Letting go of w leaves d, and the vector goes from (0.707, 0.707) to (1, 0). That is
        // still actuated, so it performs again. Releasing d brings it to zero, and that cancels.
        SetButton(*keyboard, (*keyboard)[Key(37)], false);
        Send(*keyboard, 1.1);
        Update(1.1);
        SetButton(*keyboard, (*keyboard)[Key(18)], false);
        Send(*keyboard, 1.2);
        Update(1.2);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=(0.707,0.707)", "Performed@1.00=(0.707,0.707)",
                                                  "Performed@1.10=(1.000,0.000)", "Canceled@1.20=(0.000,0.000)"}));
    }

    TEST_F(ActionsTest, TwoButtonsOnOneValueActionHandOverWithoutACancel)
    {
        InputActionMap map("m");
        InputAction& action = map.AddAction("act", InputActionType::Value);
        // Two bindings on one value action make the controls compete. The action follows one
        // control at a time and has to decide what a change of the other one means.
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "act"));
        map.AddBinding(InputBinding("<Gamepad>/buttonEast", "act"));
        Record(action);
        map.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        // Equally strong second input: ignored, but remembered.
        Press(*gamepad, *gamepad->buttonEast, true, 1.1);
        EXPECT_EQ(action.activeControl(), gamepad->buttonSouth);
        // The first lets go: the second takes over, no cancel.
        Press(*gamepad, *gamepad->buttonSouth, false, 1.2);
        EXPECT_EQ(action.activeControl(), gamepad->buttonEast);
        Press(*gamepad, *gamepad->buttonEast, false, 1.3);
        // The press of the second button at 1.1 leaves no trace in the log, as it is no stronger
        // than the first. The hand-over at 1.2 shows as a perform with 1.00 and not as a cancel
        // followed by a new start.
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00", "Performed@1.20=1.00",
                                                  "Canceled@1.30=0.00"}));
    }

    // Conflict resolution on an action bound to two sticks: a change that keeps its magnitude is
    // dropped, from the driving stick as from the other, and only the other's is remembered as a
    // second actuation.
    TEST_F(ActionsTest, AStickMovingAlongItsRimChangesNothingAndAnEquallyStrongOtherStickIsRemembered)
    {
        InputActionMap map("m");
        InputAction& look = map.AddAction("look", InputActionType::Value);
        map.AddBinding(InputBinding("<Gamepad>/leftStick", "look"));
        map.AddBinding(InputBinding("<Gamepad>/rightStick", "look"));
        Record(look, true);
        map.Enable();
        // Writes both axes before it sends anything, so the stick goes from (1, 0) to (0, 1) in
        // one event. Sent one axis at a time, it would pass through a vector of another length and
        // that change would count.
        auto move = [&](StickControl& stick, float x, float y, double time)
        {
            SetFloat(*gamepad, *stick.x, x);
            SetFloat(*gamepad, *stick.y, y);
            Send(*gamepad, time);
            Update(time);
        };
        // A reference into the state's own records, read again after each move. It stays valid
        // because nothing in this test makes the map resolve again.
        const TriggerState& state = map.state()->actionStates[0];
        move(*gamepad->leftStick, 1.0f, 0.0f, 1.0);
        move(*gamepad->leftStick, 0.0f, 1.0f, 1.1);
        EXPECT_FALSE(state.Has(TriggerState::kHasMultipleConcurrentActuations)) << "the driving stick itself";
        // Has the same magnitude as the stick that drives the action, so it cannot take over. It
        // sets the flag instead, which lets the action look for another control when the first one
        // lets go.
        move(*gamepad->rightStick, 1.0f, 0.0f, 1.2);
        EXPECT_TRUE(state.Has(TriggerState::kHasMultipleConcurrentActuations));
        EXPECT_EQ(look.activeControl(), gamepad->leftStick);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=(1.000,0.000)", "Performed@1.00=(1.000,0.000)"}));
    }

    // The same rule lets a composite that already drives the action go on driving it when one
    // part's change leaves its magnitude as it was.
    TEST_F(ActionsTest, ACompositeDrivingAContestedActionKeepsUpdatingItAtAnUnchangedMagnitude)
    {
        InputActionMap map("m");
        InputAction& move = map.AddAction("move", InputActionType::Value);
        map.AddCompositeBinding(
            "move", "2DVector",
            {{"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}});
        map.AddBinding(InputBinding("<Gamepad>/leftStick", "move"));
        Record(move, true);
        map.Enable();
        // The rest of the test would prove little if the action were not contested. The stick's
        // binding beside the composite's parts is what gives it several controls and sets this
        // flag.
        ASSERT_TRUE(map.state()->actionStates[0].Has(TriggerState::kMayNeedConflictResolution));
        SetButton(*keyboard, (*keyboard)[Key(37)], true);
        Send(*keyboard, 1.0);
        Update(1.0);
        // Swaps w for d in one event. The vector turns from (0, 1) to (1, 0) with its length still
        // 1, the kind of change that is dropped for a plain stick but must perform for a composite
        // that is already driving.
        SetButton(*keyboard, (*keyboard)[Key(37)], false);
        SetButton(*keyboard, (*keyboard)[Key(18)], true);
        Send(*keyboard, 1.1);
        Update(1.1);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=(0.000,1.000)", "Performed@1.00=(0.000,1.000)",
                                                  "Performed@1.10=(1.000,0.000)"}));
    }

    // An action with nothing to listen to waits; a binding that names no action of its map
    // reaches no action at all.
    TEST_F(ActionsTest, AnActionWithoutControlsWaitsAndABindingWithoutAnActionMovesNothing)
    {
        InputActionMap map("m");
        // The path names a control that no device has. The action resolves with an empty list of
        // controls, and enabling the map is no error.
        InputAction& lonely = map.AddAction("lonely", InputActionType::Value, "<Gamepad>/noSuchControl");
        InputAction& fire = map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonEast");
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "gone"));
        Record(lonely);
        Record(fire);
        map.Enable();
        EXPECT_EQ(lonely.phase(), InputActionPhase::Waiting);
        // The two actions brought bindings 0 and 1 with them, so the one for "gone" is number 2.
        // An action index of -1 marks a binding whose action was not found, and its control must
        // move neither of the others.
        EXPECT_EQ(map.state()->bindingStates[2].actionIndex, -1);
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        Press(*gamepad, *gamepad->buttonSouth, false, 1.1);
        EXPECT_TRUE(log_.empty());
        EXPECT_EQ(lonely.phase(), InputActionPhase::Waiting);
        EXPECT_EQ(fire.phase(), InputActionPhase::Waiting);
        EXPECT_TRUE(errors.empty());
    }

    // Disabling a started action cancels it at the runtime's time, not at its last event's.
    TEST_F(ActionsTest, DisablingAStartedActionCancelsItAtTheCurrentTime)
    {
        // The long hold keeps the action in its started phase: its timer would be due at 6.0, far
        // beyond the times used here.
        InputAction action("charge", InputActionType::Button, "<Gamepad>/buttonSouth", "hold(duration=5)");
        Record(action);
        action.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        // Moves the clock on without an event. The cancel must then be stamped 1.25, which sets
        // the current time apart from the 1.00 of the last event.
        Update(1.25);
        action.Disable();
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Canceled@1.25=0.00"}));
        // The timer of the five-second hold has to go together with the action, or it would still
        // be waiting in the manager.
        EXPECT_EQ(manager.stateChangeMonitorTimeoutCount(), 0u);
    }

    // A button action starts only while its control reads as actuated. A bare one-bit button or
    // key is read straight from its bit; every other kind of control, a button whose value is
    // changed on the way (its own setting or a processor) and a composite's part must be read
    // the generic way, or these presses would start the action (or, for a trigger, not).
    TEST_F(ActionsTest, WhatAPressActuatesDependsOnHowTheControlReadsItsValue)
    {
        struct Row
        {
            const char* name;
            bool onKeyboard;
            const char* path;
            // Returns the control to press and, in some rows, changes it first. It runs after the
            // map is built but before it is enabled, so the action meets the control already
            // changed.
            std::function<InputControl&()> prepare;
            float pressedValue;
            std::vector<std::string> expected;
        };
        const std::vector<std::string> pressAndRelease = {"Started@1.00=1.00", "Performed@1.00=1.00",
                                                          "Canceled@1.10=0.00"};
        const Row rows[] = {
            {"a plain button", false, "<Gamepad>/buttonSouth",
             [this]() -> InputControl& { return *gamepad->buttonSouth; }, 1.0f, pressAndRelease},
            {"a key", true, "<Keyboard>/a", [this]() -> InputControl& { return (*keyboard)[Key(15)]; }, 1.0f,
             pressAndRelease},
            {"a button inverted by its own setting",
             false,
             "<Gamepad>/buttonNorth",
             [this]() -> InputControl&
             {
                 // Stays in force for the rest of the test, like the processor added in the next
                 // row. The rows that change a button each use one that no other row touches.
                 gamepad->buttonNorth->invert = true;
                 return *gamepad->buttonNorth;
             },
             1.0f,
             {}},
            {"a button with an inverting processor",
             false,
             "<Gamepad>/buttonEast",
             [this]() -> InputControl&
             {
                 // The button takes ownership of the processor, so it lives as long as the control
                 // and needs no cleaning up by the row.
                 gamepad->buttonEast->AddProcessor(std::make_unique<InvertProcessor>());
                 return *gamepad->buttonEast;
             },
             1.0f,
             {}},
            {"a trigger, a button over a float",
             false,
             "<Gamepad>/leftTrigger",
             [this]() -> InputControl& { return *gamepad->leftTrigger; },
             0.5f,
             {"Started@1.00=0.50", "Performed@1.00=0.50", "Canceled@1.10=0.00"}},
            {"a composite's button without its modifier",
             true,
             nullptr,
             [this]() -> InputControl& { return (*keyboard)[Key(15)]; },
             1.0f,
             {}},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            NextRow();
            log_.clear();
            // The cast gives both branches of the conditional a common type. Keyboard and Gamepad
            // are unrelated classes beneath InputDevice, and the expression would not compile
            // without it.
            InputDevice& device = row.onKeyboard ? static_cast<InputDevice&>(*keyboard) : *gamepad;
            InputActionMap map("m");
            InputAction& action = map.AddAction("act", InputActionType::Button);
            // A row without a path is the one for a composite. There the a key alone is pressed
            // while the shift key stays up, so the press must not start the action.
            if (row.path != nullptr)
                map.AddBinding(InputBinding(row.path, "act"));
            else
                map.AddCompositeBinding("act", "ButtonWithOneModifier",
                                        {{"modifier", "<Keyboard>/leftShift"}, {"button", "<Keyboard>/a"}});
            InputControl& control = row.prepare();
            Record(action);
            map.Enable();
            // Runs the press and then the release. For the inverted buttons neither of the two may
            // start the action, and so their expected list is empty.
            for (const float value : {row.pressedValue, 0.0f})
            {
                // The same test as in SetButton, made here because a row may want a value other
                // than 1.0. The trigger row sends 0.5, and the log has to show exactly that.
                if (control.stateBlock().sizeInBits == 32)
                    SetFloat(device, control, value);
                else
                    SetButton(device, control, value != 0.0f);
                const double time = value != 0.0f ? 1.0 : 1.1;
                Send(device, time);
                Update(time);
            }
            // Disabled before the comparison on purpose. An action wrongly left in progress would
            // add a cancel to the log and fail the row.
            map.Disable();
            EXPECT_EQ(log_, row.expected);
        }
    }

    // An action bound to two controls resolves conflicts between them; its interactions must
    // still see the driving control let go and press again.
    TEST_F(ActionsTest, InteractionsOnAnActionWithTwoControlsSeeEveryChangeOfTheDrivingOne)
    {
        const InteractionRow rows[] = {
            {"hold released after its timer",
             "hold",
             {{Step::Down, 1.0}, {Step::Tick, 1.5}, {Step::Up, 1.7}},
             {"Started@1.00=1.00", "Performed@1.50=1.00", "Canceled@1.70=0.00"}},
            {"double tap",
             "multiTap",
             {{Step::Down, 1.0}, {Step::Up, 1.1}, {Step::Down, 1.2}, {Step::Up, 1.3}},
             {"Started@1.00=1.00", "Performed@1.30=0.00"}},
        };
        for (const InteractionRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            NextRow();
            log_.clear();
            InputActionMap map("m");
            // The interactions are given to the action and not to a binding, so they apply to both
            // of the buttons bound below.
            InputAction& action = map.AddAction("fire", InputActionType::Button, {}, row.interactions);
            // RunSteps presses only the south button. The east button's binding is there to make
            // the action a contested one and stays at rest throughout.
            map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire"));
            map.AddBinding(InputBinding("<Gamepad>/buttonEast", "fire"));
            Record(action);
            map.Enable();
            // In the double tap the driving button goes to 0 and back to 1 in the middle of the
            // sequence. If resolving conflicts swallowed either change, the second tap would not
            // be counted and the action would not perform at 1.3.
            RunSteps(row.steps);
            EXPECT_EQ(log_, row.expected);
        }
    }

    TEST_F(ActionsTest, APassThroughActionPerformsOnEveryChangeAndStaysPerformed)
    {
        InputAction action("look", InputActionType::PassThrough, "<Gamepad>/leftTrigger");
        Record(action);
        action.Enable();
        // The three events carry the same time, so it is the change of value and not of time that
        // performs. The last one brings the trigger back to 0 and is still a perform: a
        // pass-through action neither starts nor cancels here.
        for (float value : {0.25f, 0.5f, 0.0f})
        {
            SetFloat(*gamepad, *gamepad->leftTrigger, value);
            Send(*gamepad, 1.0);
            Update(1.0);
        }
        EXPECT_EQ(log_,
                  (std::vector<std::string>{"Performed@1.00=0.25", "Performed@1.00=0.50", "Performed@1.00=0.00"}));
        EXPECT_EQ(action.phase(), InputActionPhase::Performed);
    }

    TEST_F(ActionsTest, AValueActionAlreadyActuatedWhenEnabledTriggersAtTheNextUpdate)
    {
        // Pressed before the action exists and not released. The action therefore gets no event
        // for this press and has to notice the state by itself.
        Press(*gamepad, *gamepad->buttonNorth, true, 1.0);
        InputAction action("act", InputActionType::Value, "<Gamepad>/buttonNorth");
        Record(action);
        action.Enable();
        // Enabling alone raises no callback. The action is triggered by the next update, even
        // though that one brings no events, and the callbacks carry the time of that update, 2.00.
        EXPECT_TRUE(log_.empty());
        Update(2.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@2.00=1.00", "Performed@2.00=1.00"}));
    }

    TEST_F(ActionsTest, BindingsResolveThroughSchemesGroupsMasksAndOverrides)
    {
        InputActionAsset asset;
        asset.AddControlScheme(InputControlScheme("Gamepad", {{"<Gamepad>", 0}}));
        // The separator in the scheme's name cannot stand in a group name, where it would split
        // the text in two. The binding group made from it is "KeyboardMouse", and the bindings
        // have to use that form.
        asset.AddControlScheme(InputControlScheme("Keyboard;Mouse", {{"<Keyboard>", 0}}));
        InputActionMap& map = asset.AddActionMap("player");
        InputAction& jump = map.AddAction("jump", InputActionType::Button);
        InputAction& fire = map.AddAction("fire", InputActionType::Button);
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "jump", "Gamepad"));
        map.AddBinding(InputBinding("<Keyboard>/space", "jump", "KeyboardMouse"));
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire"));
        InputBinding overridden("<Keyboard>/a", "fire");
        // The override replaces the path when the binding is resolved, so the action listens to b,
        // and a is left out of its list of controls.
        overridden.overridePath = "<Keyboard>/b";
        map.AddBinding(overridden);
        InputBinding disabledByOverride("<Keyboard>/c", "fire");
        disabledByOverride.overridePath = "";
        map.AddBinding(disabledByOverride);

        EXPECT_EQ(asset.controlSchemes()[1].bindingGroup, "KeyboardMouse");
        EXPECT_EQ(asset.FindControlSchemeIndex("keyboard;mouse"), 1);
        EXPECT_TRUE(asset.controlSchemes()[0].SupportsDevice(*gamepad));
        EXPECT_FALSE(asset.controlSchemes()[0].SupportsDevice(*keyboard));
        // The controls come in the order of the bindings. For fire, three bindings give two
        // controls, since the last one contributes none.
        EXPECT_EQ(jump.controls(), (std::vector<InputControl*>{gamepad->buttonSouth, &(*keyboard)[Key::Space]}));
        EXPECT_EQ(fire.controls(),
                  (std::vector<InputControl*>{gamepad->buttonSouth, keyboard->TryGetChildControl("b")}));

        // A scheme's group as the asset's mask: bindings without groups still count.
        asset.SetBindingMask(InputBinding::MaskByGroup(asset.controlSchemes()[1].bindingGroup));
        EXPECT_EQ(jump.controls(), (std::vector<InputControl*>{&(*keyboard)[Key::Space]}));
        EXPECT_EQ(fire.controls().size(), 2u);
        // The action's own mask narrows further; the map's too.
        jump.SetBindingMask(InputBinding::MaskByGroup("Gamepad"));
        EXPECT_TRUE(jump.controls().empty());
        asset.SetBindingMask(std::nullopt);
        EXPECT_EQ(jump.controls(), (std::vector<InputControl*>{gamepad->buttonSouth}));
        // The list of devices narrows the result in the same way as a mask. With the keyboard
        // alone, jump loses its gamepad button and fire keeps just the b key. An empty list is
        // still a restriction and leaves no controls at all.
        map.SetDevices(std::vector<InputDevice*>{keyboard});
        EXPECT_TRUE(jump.controls().empty());
        EXPECT_EQ(fire.controls(), (std::vector<InputControl*>{keyboard->TryGetChildControl("b")}));
        map.SetDevices(std::vector<InputDevice*>{});
        EXPECT_TRUE(fire.controls().empty());
    }

    TEST_F(ActionsTest, MaskMatchingTable)
    {
        struct Row
        {
            InputBinding mask;
            InputBinding binding;
            MatchOptions options;
            bool matches;
        };
        // The mask holds the same id as the binding, but with braces and in capitals. Ids are thus
        // compared by what they say and not as text.
        InputBinding withId("<Gamepad>/a");
        withId.id = "0b0b6b36-2e4f-4d4e-9e7e-5c1c1b1a1a1a";
        InputBinding idMask;
        idMask.id = "{0B0B6B36-2E4F-4D4E-9E7E-5C1C1B1A1A1A}";
        // A mask's path may list several alternatives, and one hit is enough: "a;B" matches "b",
        // and it matches "x;A" through a. Groups work the same way, but a binding without groups
        // fails a group mask unless the option lets empty groups match.
        const Row rows[] = {
            {InputBinding("a;B"), InputBinding("b"), MatchOptions::None, true},
            {InputBinding("a;B"), InputBinding("x;A"), MatchOptions::None, true},
            {InputBinding("a;B"), InputBinding("c"), MatchOptions::None, false},
            {InputBinding::MaskByGroup("Gamepad"), InputBinding("p", "", "gamepad;Touch"), MatchOptions::None, true},
            {InputBinding::MaskByGroup("Gamepad"), InputBinding("p"), MatchOptions::None, false},
            {InputBinding::MaskByGroup("Gamepad"), InputBinding("p"), MatchOptions::EmptyGroupsMatchAny, true},
            {InputBinding::MaskByGroups({"A", "", "B"}), InputBinding("p", "", "b"), MatchOptions::None, true},
            {idMask, withId, MatchOptions::None, true},
            {idMask, InputBinding("<Gamepad>/a"), MatchOptions::None, false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.mask.ToString() + " / " + row.binding.ToString());
            EXPECT_EQ(row.mask.Matches(row.binding, row.options), row.matches);
        }
        // The blank entry is left out when the groups are joined. Otherwise the text would be
        // "A;;B", with an empty group in the middle.
        EXPECT_EQ(InputBinding::MaskByGroups({"A", "", "B"}).groups, "A;B");
        // Equality ignores name, id and letter case.
        InputBinding first("<Gamepad>/A", "Fire");
        // The two bindings differ in name, id and letter case, and are still equal. Code that has
        // to tell such bindings apart must compare their ids.
        first.name = "one";
        InputBinding second("<gamepad>/a", "fire");
        second.id = withId.id;
        EXPECT_EQ(first, second);
    }

    TEST_F(ActionsTest, DevicesAddedAndRemovedWhileEnabledReResolve)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        Record(action);
        action.Enable();
        // The binding's path fits any gamepad, so the new device adds a second control to an
        // action that is already running, and the action does not have to be enabled again.
        Gamepad& second = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        EXPECT_EQ(action.controls().size(), 2u);
        EXPECT_TRUE(action.enabled());
        manager.RemoveDevice(*gamepad);
        EXPECT_EQ(action.controls(), (std::vector<InputControl*>{second.buttonSouth}));
        EXPECT_TRUE(action.enabled());
        // A device no binding can use leaves the state as it is.
        const InputActionState* before = action.context().m_State;
        manager.AddDevice("Mouse");
        EXPECT_EQ(action.context().m_State, before);
    }

    TEST_F(ActionsTest, ActionsFollowADeviceBeforeItBecomesAndWhileItStillIsTheCurrentOne)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        action.Enable();
        std::vector<Gamepad*> currentWhenResolved;
        // The callback notes which pad is current at the very moment of each resolution. It keeps
        // a reference to a local list, so it has to be removed before the test ends.
        const int32_t id =
            InputActionChanges::AddControlsChanged([&](void*) { currentWhenResolved.push_back(Gamepad::current()); });
        Gamepad* const first = Gamepad::current();
        ASSERT_NE(first, nullptr);
        Gamepad& second = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        EXPECT_EQ(Gamepad::current(), &second);
        manager.RemoveDevice(second);
        InputActionChanges::RemoveControlsChanged(id);
        // The first entry comes from adding the second pad, while the first pad was still current.
        // The other comes from removing the second pad, which was current until the actions had
        // let go of it.
        EXPECT_EQ(currentWhenResolved, (std::vector<Gamepad*>{first, &second}))
            << "the added pad is not current yet; the removed one still is";
        EXPECT_EQ(action.controls(), (std::vector<InputControl*>{first->buttonSouth}));
    }

    // Resolving again costs time and disturbs actions that are running, so a change of devices
    // must cause it only where it can alter the outcome. The listener counts the resolutions of
    // each change.
    TEST_F(ActionsTest, OnlyDeviceChangesAStateCanSeeResolveItAgain)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        action.Enable();
        int resolved = 0;
        const int32_t id = InputActionChanges::AddControlsChanged([&](void*) { ++resolved; });
        struct Row
        {
            const char* what;
            std::function<void()> change;
            int resolutions;
        };
        // Filled in by the first row and used by the fifth, which removes that same mouse. The
        // rows therefore depend on their order.
        InputDevice* mouse = nullptr;
        const Row rows[] = {
            {"a device no binding finds is added", [&] { mouse = &manager.AddDevice("Mouse"); }, 0},
            {"a device a binding finds is added", [&] { manager.AddDevice("Gamepad"); }, 1},
            {"the usage of a device neither used nor usable changes",
             [&] { manager.SetDeviceUsage(*keyboard, InternedString("Secondary")); }, 0},
            {"the usage of a used device changes",
             [&] { manager.SetDeviceUsage(*gamepad, InternedString("Secondary")); }, 1},
            {"a device no state uses is removed", [&] { manager.RemoveDevice(*mouse); }, 0},
            {"a used device is removed", [&] { manager.RemoveDevice(*gamepad); }, 1},
        };
        for (const Row& row : rows)
        {
            // Reset for every row, so the number compared belongs to that row's change and not to
            // the ones before it.
            resolved = 0;
            row.change();
            EXPECT_EQ(resolved, row.resolutions) << row.what;
        }
        InputActionChanges::RemoveControlsChanged(id);
        // The last row took away the fixture's pad, but the one added in the second row is still
        // there. The action has stayed enabled through every change.
        EXPECT_TRUE(action.enabled());
    }

    TEST_F(ActionsTest, AnActionOutlivingAManagerLetsGoOfItsDevices)
    {
        InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        action.Enable();
        {
            // Current while it lives: the action moves onto its pad.
            InputManager other;
            // The newer manager is the current one while it lives. Adding a pad to it pulls the
            // action over, although the action was enabled under the fixture's manager.
            Gamepad& pad = dynamic_cast<Gamepad&>(other.AddDevice("Gamepad"));
            ASSERT_EQ(action.controls(), (std::vector<InputControl*>{pad.buttonSouth}));
        }
        // Once the inner manager is gone the action holds no controls, since keeping the old ones
        // would leave pointers to destroyed objects. It stays enabled and does not move back to
        // the first manager's pad by itself.
        EXPECT_TRUE(action.controls().empty());
        EXPECT_TRUE(action.enabled());
        // A device change of the manager left reads only live controls.
        manager.RemoveDevice(*gamepad);
        EXPECT_TRUE(action.controls().empty());
    }

    TEST_F(ActionsTest, EnabledActionsAreFoundAndDisabledAcrossStates)
    {
        InputActionMap map("m");
        InputAction& first = map.AddAction("first", InputActionType::Button, "<Gamepad>/buttonSouth");
        map.AddAction("second", InputActionType::Button, "<Gamepad>/buttonEast");
        InputAction& third = map.AddAction("third", InputActionType::Button, "<Gamepad>/buttonWest");
        InputAction alone("alone", InputActionType::Button, "<Keyboard>/space");
        // The second action is left disabled, so the search has to pass over it: three actions are
        // found in two states, and first is followed directly by third.
        first.Enable();
        third.Enable();
        alone.Enable();
        std::vector<InputAction*> enabled;
        EXPECT_EQ(InputActionState::FindAllEnabledActions(enabled), 3);
        EXPECT_NE(std::find(enabled.begin(), enabled.end(), &alone), enabled.end());
        // Within a map, in map order.
        const auto firstAt = std::find(enabled.begin(), enabled.end(), &first);
        // Both positions are asserted before they are used. Reading through an end iterator would
        // be undefined if the search had found too little.
        ASSERT_NE(firstAt, enabled.end());
        ASSERT_NE(firstAt + 1, enabled.end());
        EXPECT_EQ(*(firstAt + 1), &third);
        // A disable from inside a callback of a pressed action ends it with a cancel.
        Record(first);
        // Brings first into a sequence, so that disabling everything has something to cancel. The
        // other two are merely switched off.
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        InputActionState::DisableAllEnabledActions();
        enabled.clear();
        EXPECT_EQ(InputActionState::FindAllEnabledActions(enabled), 0);
        EXPECT_EQ(log_.back().substr(0, 8), "Canceled");
        EXPECT_FALSE(alone.enabled());
    }

    TEST_F(ActionsTest, AContextsTextNamesTheValueAndTheInteractionThatDroveIt)
    {
        struct Row
        {
            const char* interactions;
            const char* text;
        };
        const Row rows[] = {
            {"", "{ action=fire[/Gamepad/buttonSouth] phase=Performed time=1.000000 control=/Gamepad/buttonSouth "
                 "value=1 interaction=<none> }"},
            {"press", "{ action=fire[/Gamepad/buttonSouth] phase=Performed time=1.000000 "
                      "control=/Gamepad/buttonSouth value=1 interaction=Press }"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.interactions);
            NextRow();
            InputAction action("fire", InputActionType::Button, "<Gamepad>/buttonSouth", row.interactions);
            std::string text;
            // The text is taken inside the callback, while the context describes the perform. It
            // names the action, the control, the value and the interaction at that moment.
            action.AddPerformed([&](const CallbackContext& context) { text = context.ToString(); });
            action.Enable();
            Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
            // The time reads 1.000000 in both rows although the second one runs with a larger
            // offset, as the text gives the package's time and not the internal one.
            EXPECT_EQ(text, row.text);
            Press(*gamepad, *gamepad->buttonSouth, false, 2.0);
        }
        EXPECT_EQ(CallbackContext().ToString(),
                  "{ action=<none> phase=Disabled time=0.000000 control=<none> value=<none> interaction=<none> }");
    }

    TEST_F(ActionsTest, ADefaultContextAnswersDefaults)
    {
        // A context without a state behind it. The plain questions get neutral answers, but there
        // is no neutral binding index, so asking for that throws.
        const CallbackContext context;
        EXPECT_EQ(context.phase(), InputActionPhase::Disabled);
        EXPECT_EQ(context.action(), nullptr);
        EXPECT_EQ(context.control(), nullptr);
        EXPECT_EQ(context.time(), 0.0);
        EXPECT_EQ(context.valueType(), nullptr);
        EXPECT_EQ(context.valueSizeInBytes(), 0u);
        EXPECT_FALSE(context.ReadValueAsButton());
        EXPECT_THROW(context.bindingIndex(), InvalidOperationException);
        InputAction action("a", InputActionType::Value, "<Gamepad>/buttonSouth");
        // An action that has not been enabled answers without a control. It has no map to show,
        // since a stand-alone action does not expose its hidden one, yet its single binding is
        // listed.
        EXPECT_EQ(action.activeControl(), nullptr);
        EXPECT_FALSE(action.triggered());
        EXPECT_EQ(action.actionMap(), nullptr);
        EXPECT_EQ(action.bindings().size(), 1u);
        // This has to come before the next line, because id() creates the id when there is none.
        // The 36 characters are 32 hexadecimal digits and four hyphens.
        EXPECT_TRUE(action.idWithoutGenerating().empty());
        EXPECT_EQ(action.id().size(), 36u);
    }
    TEST_F(ActionsTest, APartBoundToSeveralControlsTakesTheGreatestAndNeverKeepsANaN)
    {
        const float nan = std::nanf("");
        struct Row
        {
            float left, right, value;
            bool leftWins; // ties keep the earlier control
        };
        // The greater value wins, and on a tie the earlier control stays. A NaN loses to any
        // number from either side: as the first value it is replaced by 0.7, and as the second it
        // does not replace 0.7. A plain comparison with NaN is false both ways and would not give
        // that.
        const Row rows[] = {
            {0.3f, 0.7f, 0.7f, false}, {0.5f, 0.5f, 0.5f, true}, {nan, 0.7f, 0.7f, false}, {0.7f, nan, 0.7f, true}};
        double time = 1.0;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.left);
            InputActionMap map("test");
            map.AddAction("act", InputActionType::Value);
            // The bindings are the composite at 0, the negative part at 1 and the two positive
            // parts at 2 and 3. The last two carry the same part name and share one part number,
            // so asking for binding 2's part reads both triggers.
            map.AddCompositeBinding("act", "1DAxis",
                                    {{"negative", "<Gamepad>/buttonWest"},
                                     {"positive", "<Gamepad>/leftTrigger"},
                                     {"positive", "<Gamepad>/rightTrigger"}});
            map.Enable();
            SetFloat(*gamepad, *gamepad->leftTrigger, row.left);
            SetFloat(*gamepad, *gamepad->rightTrigger, row.right);
            Send(*gamepad, time);
            Update(time);
            time += 1.0;
            InputBindingCompositeContext composite{map.state(), 0};
            EXPECT_FLOAT_EQ(composite.ReadValue(map.state()->bindingStates[2].partIndex), row.value);
            // Filled in with the index of the winning control in the state's list. It starts at
            // -1, so a call that reports nothing is caught before the value is used as an index.
            int32_t winner = -1;
            map.state()->ReadCompositePartValue(0, map.state()->bindingStates[2].partIndex, nullptr, winner);
            ASSERT_GE(winner, 0);
            EXPECT_EQ(map.state()->controls[size_t(winner)], row.leftWins
                                                                 ? static_cast<InputControl*>(gamepad->leftTrigger)
                                                                 : static_cast<InputControl*>(gamepad->rightTrigger));
            map.Disable();
        }
    }

    TEST_F(ActionsTest, ABindingsRotationProcessorTurnsTheValueItReads)
    {
        InputDevice& sensor = manager.AddDevice("AttitudeSensor");
        InputControl& attitude = sensor.GetChildControl("attitude");
        // Makes the screen report itself as upside down. The function is installed for the whole
        // program, so it is taken out again below, as soon as the last value that depends on it
        // has been read.
        InputScreen::Install([] { return 2; });
        InputActionMap map("test");
        map.AddAction("turn", InputActionType::Value);
        map.AddBinding(InputBinding("<AttitudeSensor>/attitude", "turn", {}, "compensateRotation"));
        map.Enable();

        // The sensor reports no rotation. Anything the reads give beyond that was added by a
        // processor.
        const Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
        // The event is put together by hand, because the fixture's state buffers cover just its
        // gamepad and keyboard. The steps are the same as in Send.
        InputEventBuffer events;
        const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(identity));
        InputEvent* event = events.AllocateEvent(size);
        *event = InputEvent::Make(LowLevel::StateEvent::Type, size, sensor.deviceId(), 1.0);
        auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
        stateEvent->stateFormat = sensor.stateBlock().format;
        std::memcpy(stateEvent->state(), &identity, sizeof(identity));
        manager.Update(InputUpdateType::Dynamic, events);

        // Upside down turns half way about z: once by the control's own processor, once more
        // by the binding's.
        const Quaternion once = dynamic_cast<QuaternionControl&>(attitude).ReadValue();
        // Half a turn about z is the quaternion (0, 0, 1, 0). Applied twice it is a full turn, (0,
        // 0, 0, -1) or (0, 0, 0, 1). Both stand for no rotation, which is why w is compared
        // without its sign.
        EXPECT_FLOAT_EQ(once.z, 1.0f);
        Quaternion twice;
        // Reads binding 0 through control 0 of the state, which runs the binding's processors on
        // top of the value the control gives.
        map.state()->ReadValue(0, 0, &twice, sizeof(twice));
        InputScreen::Install(nullptr);
        EXPECT_FLOAT_EQ(twice.z, 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(twice.w), 1.0f);
        map.Disable();
    }

    // A value goes to the start of any buffer that holds it, processed; the bytes past it stay as
    // they were. A buffer too small for it is the control's or composite's argument error.
    TEST_F(ActionsTest, AContextReadsItsValueIntoAnyBufferThatHoldsIt)
    {
        struct Row
        {
            const char* what;
            const char* interactionsAndBinding;
            bool composite;
        };
        // The two rows reach the same trigger by different paths through the code, as a control of
        // its own and as a part of a composite. The result must be the same in both.
        const Row rows[] = {
            {"a trigger, scaled", "<Gamepad>/rightTrigger", false},
            {"a composite part, scaled", "", true},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            InputActionMap map("test");
            InputAction& action = map.AddAction("aim", InputActionType::Value);
            if (row.composite)
            {
                // Just the positive part is bound. With the trigger at 1 the axis gives 1, and the
                // composite's processor halves it to 0.5, like the plain binding's in the other
                // row.
                map.AddCompositeBinding("aim", "1DAxis", {{"positive", "<Gamepad>/rightTrigger"}}, {}, {},
                                        "scale(factor=0.5)");
            }
            else
                map.AddBinding(InputBinding(row.interactionsAndBinding, "aim", {}, "scale(factor=0.5)"));
            std::vector<std::vector<uint8_t>> reads;
            std::vector<std::string> refusals;
            action.AddPerformed(
                [&](const CallbackContext& context)
                {
                    // Four bytes more than the value needs, filled with a pattern. Any byte
                    // written past the float would break the pattern.
                    std::vector<uint8_t> larger(sizeof(float) + 4, 0xAB);
                    context.ReadValue(larger.data(), larger.size());
                    reads.push_back(larger);
                    uint8_t smaller[sizeof(float) - 1] = {};
                    // The exception is caught inside the callback, because one that leaves it
                    // would be logged and would not reach the test. Noting it in a list lets the
                    // test check it afterwards.
                    try
                    {
                        context.ReadValue(smaller, sizeof(smaller));
                    }
                    catch (const ArgumentException&)
                    {
                        refusals.push_back("argument");
                    }
                });
            map.Enable();
            SetFloat(*gamepad, *gamepad->rightTrigger, 1.0f);
            Send(*gamepad, 1.0);
            Update(1.0);
            SetFloat(*gamepad, *gamepad->rightTrigger, 0.0f);
            Send(*gamepad, 1.1);
            Update(1.1);
            // One read, although there are two updates: returning the trigger to 0 cancels the
            // action and does not perform it.
            ASSERT_EQ(reads.size(), 1u);
            float value = 0.0f;
            std::memcpy(&value, reads[0].data(), sizeof(value));
            EXPECT_FLOAT_EQ(value, 0.5f);
            EXPECT_EQ(std::vector<uint8_t>(reads[0].begin() + sizeof(float), reads[0].end()),
                      std::vector<uint8_t>(4, 0xAB));
            EXPECT_EQ(refusals, std::vector<std::string>{"argument"});
            map.Disable();
            NextRow();
        }
    }

    TEST_F(ActionsTest, AValueReadAtAnIndexPastItsArrayRaisesTheIndexError)
    {
        // A second pad gives the binding a second control, so the list is longer than one and its
        // last valid index is not simply 0.
        manager.AddDevice("Gamepad");
        InputActionMap map("test");
        map.AddAction("fire", InputActionType::Button, "<Gamepad>/rightTrigger");
        map.Enable();
        const InputActionState& state = *map.state();
        ASSERT_EQ(state.bindingStates.size(), 1u);
        const int32_t controls = int32_t(state.controls.size());
        // The last index inside the range still reads, and gives 0 for a trigger at rest. That
        // places the limit exactly between controls - 1 and controls.
        EXPECT_EQ(state.ReadValue<float>(0, controls - 1), 0.0f);
        // One index is wrong in each pair: the control just past the end, below zero or far
        // beyond, or the binding just past the single one there is, or below zero. The typed, the
        // raw, the boxed and the button read must all refuse them alike.
        const std::pair<int32_t, int32_t> outside[] = {{0, controls}, {0, -1}, {1, 0}, {-1, 0}, {0, 65535}};
        for (const auto& [binding, control] : outside)
        {
            SCOPED_TRACE(std::to_string(binding) + "," + std::to_string(control));
            float value = 0.0f;
            EXPECT_THROW(state.ReadValue<float>(binding, control), IndexOutOfRangeException);
            EXPECT_THROW(state.ReadValue(binding, control, &value, sizeof(value)), IndexOutOfRangeException);
            EXPECT_THROW(state.ReadValueAsObject(binding, control), IndexOutOfRangeException);
            EXPECT_THROW(state.ReadValueAsButton(binding, control), IndexOutOfRangeException);
        }
        map.Disable();
    }

    TEST_F(ActionsTest, AStateDestroyedDuringAWalkIsSkippedAndItsEntryGoesAfter)
    {
        auto first = std::make_unique<InputActionMap>("first");
        InputAction& south = first->AddAction("south", InputActionType::Button, "<Gamepad>/buttonSouth");
        auto second = std::make_unique<InputActionMap>("second");
        second->AddAction("east", InputActionType::Button, "<Gamepad>/buttonEast");
        first->Enable();
        second->Enable();
        // Counted while both maps have a state. The check after the walk compares with this number
        // and not with a fixed one, so other states in the list would not matter.
        const size_t listed = InputActionState::globalList().size();
        ASSERT_GE(listed, 2u);
        // The first map's cancel drops the second map while the disable walk is over the list.
        int cancels = 0;
        // Destroys the second map, and its state with it, from inside a callback that the walk
        // over the list of states has itself raised. The walk must not go on to use the pointer it
        // still had before it.
        south.AddCanceled(
            [&](const CallbackContext&)
            {
                ++cancels;
                second.reset();
            });
        // Puts the action in progress, so that disabling it raises the cancel. Without a press
        // there would be no callback, and nothing would be destroyed during the walk.
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        InputActionState::DisableAllEnabledActions();
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(second, nullptr);
        EXPECT_FALSE(first->enabled());
        const std::vector<InputActionState*>& list = InputActionState::globalList();
        EXPECT_EQ(list.size(), listed - 1) << "the walk's null entry is compacted away";
        EXPECT_EQ(std::count(list.begin(), list.end(), nullptr), 0);
        // A state remains listed when its actions are disabled; it leaves the list when it is
        // destroyed.
        EXPECT_NE(std::find(list.begin(), list.end(), first->state()), list.end());
    }

    TEST_F(ActionsTest, AContextGivesTheValueTypeOfTheControlOrOfTheComposite)
    {
        InputActionMap map("test");
        InputAction& fire = map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputAction& move = map.AddAction("move", InputActionType::Value);
        // The south button is bound twice, as the control of fire and as the "down" part of move.
        // A single press therefore performs both actions, one with a float and the other with a
        // vector.
        map.AddCompositeBinding("move", "2DVector",
                                {{"up", "<Gamepad>/buttonNorth"},
                                 {"down", "<Gamepad>/buttonSouth"},
                                 {"left", "<Gamepad>/buttonWest"},
                                 {"right", "<Gamepad>/buttonEast"}});
        // Objects of type std::type_info live as long as the program, so the pointers taken in the
        // callbacks can still be followed after those have returned.
        const std::type_info* fireType = nullptr;
        const std::type_info* moveType = nullptr;
        fire.AddPerformed([&](const CallbackContext& context) { fireType = context.valueType(); });
        move.AddPerformed([&](const CallbackContext& context) { moveType = context.valueType(); });
        map.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        ASSERT_NE(fireType, nullptr);
        EXPECT_EQ(*fireType, typeid(float));
        ASSERT_NE(moveType, nullptr);
        EXPECT_EQ(*moveType, typeid(Vector2));
    }

    TEST_F(ActionsTest, ResettingTheGlobalsDestroysEveryStateAndForgetsTheListeners)
    {
        InputActionMap map("alone");
        InputAction& south = map.AddAction("south", InputActionType::Button, "<Gamepad>/buttonSouth");
        map.Enable();
        int32_t changes = 0;
        int32_t resolutions = 0;
        // The ids are not kept, because nothing removes these listeners one by one. It is the
        // reset that has to forget them, along with the references to local counters that they
        // hold.
        InputActionChanges::Add([&](void*, InputActionChange) { ++changes; });
        InputActionChanges::AddControlsChanged([&](void*) { ++resolutions; });
        InputActionState::ResetGlobals();
        EXPECT_TRUE(InputActionState::globalList().empty());
        // The map outlives its state and knows that it is gone. A pointer left behind here would
        // be used by the next call to Enable.
        EXPECT_EQ(map.state(), nullptr);
        EXPECT_FALSE(map.enabled());

        // The listeners are gone: enabling afresh and pressing reaches none of them.
        changes = 0;
        resolutions = 0;
        Record(south);
        map.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(resolutions, 0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00"}));
    }

    TEST_F(ActionsTest, DestroyingAllStatesStopsTheirActionsAndMapsResolveAfresh)
    {
        InputActionMap standalone("alone");
        InputAction& south = standalone.AddAction("south", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionAsset asset;
        InputActionMap& shared = asset.AddActionMap("player");
        shared.AddAction("space", InputActionType::Button, "<Keyboard>/space");
        standalone.Enable();
        // The two maps get different states, one owned by the stand-alone map and one shared
        // through the asset. Destroying them all has to clear both links.
        asset.Enable();
        ASSERT_NE(standalone.state(), nullptr);
        InputActionState::DestroyAllActionMapStates();
        EXPECT_TRUE(InputActionState::globalList().empty());
        EXPECT_EQ(standalone.state(), nullptr);
        EXPECT_EQ(shared.state(), nullptr);
        EXPECT_FALSE(standalone.enabled());
        EXPECT_FALSE(asset.enabled());

        Record(south);
        // The map makes itself a new state from its definition, and the action's callbacks, which
        // belong to the action and not to the state, work with it.
        standalone.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00"}));
    }

    TEST_F(ActionsTest, BoundControlsListenersHearOnlyThatChangeAndAThrowingOneIsContained)
    {
        std::vector<void*> heard;
        // Registered before the recording listener, so that the recorded call shows the list went
        // on after the exception.
        const int32_t throwing =
            InputActionChanges::AddControlsChanged([](void*) { throw std::runtime_error("listener broke"); });
        const int32_t id = InputActionChanges::AddControlsChanged([&](void* object) { heard.push_back(object); });
        InputActionMap map("m");
        map.AddAction("south", InputActionType::Button, "<Gamepad>/buttonSouth");
        map.Enable();
        map.Disable();
        // Taken out before the second resolution. The message of the throwing listener must
        // therefore appear once in the log, while the other listener hears both resolutions.
        InputActionChanges::RemoveControlsChanged(throwing);
        // The map is disabled when the pad arrives. It counts as resolved again by the time it has
        // been enabled, and the listener hears of it exactly once.
        manager.AddDevice("Gamepad");
        map.Enable();
        InputActionChanges::RemoveControlsChanged(id);
        map.Disable();
        EXPECT_EQ(heard, (std::vector<void*>{&map, &map})) << "the first resolution and the re-resolution";
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& e) { return e.find("listener broke") != std::string::npos; }),
                  1);
    }

    TEST_F(ActionsTest, AReResolutionDisablesAnnouncesAndEnablesAgainAsAWholeMapOrActionByAction)
    {
        std::vector<std::pair<void*, InputActionChange>> heard;
        // Pairs every change with the object it is about. The object is an asset, a map or a
        // stand-alone action, depending on what changed, so it comes as a void pointer.
        const int32_t id = InputActionChanges::Add([&](void* object, InputActionChange change)
                                                   { heard.emplace_back(object, change); });
        InputActionAsset asset;
        InputActionMap& gameplay = asset.AddActionMap("gameplay");
        InputAction& jump = gameplay.AddAction("jump", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputAction& fire = gameplay.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonWest");
        InputActionMap& menu = asset.AddActionMap("menu");
        InputAction& back = menu.AddAction("back", InputActionType::Button, "<Gamepad>/buttonEast");
        InputAction& next = menu.AddAction("next", InputActionType::Button, "<Gamepad>/rightShoulder");
        InputAction alone("alone", InputActionType::Button, "<Gamepad>/buttonNorth");

        gameplay.Enable();
        // Leaves the menu map half enabled: back runs and next does not. The rows below need this
        // to show that a map comes back as it was and not as a whole.
        back.Enable();
        alone.Enable();
        using Change = InputActionChange;
        // The controls of an asset are announced once for the asset, when the first of its maps is
        // enabled. Enabling back afterwards needs no new resolution and adds just its own entry.
        EXPECT_EQ(heard, (std::vector<std::pair<void*, Change>>{{&asset, Change::BoundControlsChanged},
                                                                {&gameplay, Change::ActionMapEnabled},
                                                                {&back, Change::ActionEnabled},
                                                                {&alone, Change::BoundControlsChanged},
                                                                {&alone, Change::ActionEnabled}}))
            << "a first resolution has no bound controls to announce as about to change";

        struct Row
        {
            const char* what;
            std::function<void()> change;
            std::vector<std::pair<void*, Change>> expected;
        };
        // When resolving again, both maps are reported as disabled as a whole. gameplay had all
        // its actions running and returns with a single entry for the map, while menu returns as
        // an entry for back alone. The bound controls are announced between the two halves.
        const std::vector<Row> rows = {
            {"an asset's mask",
             [&] { asset.SetBindingMask(InputBinding::MaskByGroup("Gamepad")); },
             {{&gameplay, Change::ActionMapDisabled},
              {&menu, Change::ActionMapDisabled},
              {&asset, Change::BoundControlsAboutToChange},
              {&asset, Change::BoundControlsChanged},
              {&gameplay, Change::ActionMapEnabled},
              {&back, Change::ActionEnabled}}},
            {"a map's mask in an asset",
             [&] { menu.SetBindingMask(InputBinding::MaskByGroup("Gamepad")); },
             {{&gameplay, Change::ActionMapDisabled},
              {&menu, Change::ActionMapDisabled},
              {&asset, Change::BoundControlsAboutToChange},
              {&asset, Change::BoundControlsChanged},
              {&gameplay, Change::ActionMapEnabled},
              {&back, Change::ActionEnabled}}},
            {"a stand-alone action's mask",
             [&] { alone.SetBindingMask(InputBinding::MaskByGroup("Gamepad")); },
             {{&alone, Change::ActionDisabled},
              {&alone, Change::BoundControlsAboutToChange},
              {&alone, Change::BoundControlsChanged},
              {&alone, Change::ActionEnabled}}},
        };
        // The masks stay in place from row to row. The bindings have no groups and pass them, so
        // the actions keep their controls and nothing but the announcements is compared.
        for (const Row& row : rows)
        {
            heard.clear();
            row.change();
            EXPECT_EQ(heard, row.expected) << row.what;
            // Each row has to end in the state it began with: what was enabled runs again, and
            // next, which was not, has not been switched on by the way.
            EXPECT_TRUE(jump.enabled() && fire.enabled() && back.enabled() && alone.enabled()) << row.what;
            EXPECT_FALSE(next.enabled()) << row.what;
            EXPECT_TRUE(gameplay.enabled()) << row.what;
        }
        InputActionChanges::Remove(id);
    }

    TEST_F(ActionsTest, CompositesAndActionsGiveTheirValuesBoxed)
    {
        InputActionMap map("test");
        InputAction& move = map.AddAction("move", InputActionType::Value);
        map.AddCompositeBinding(
            "move", "2DVector",
            {{"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}}, {},
            {}, "scaleVector2(x=2,y=2)");
        InputAction& fire = map.AddAction("fire", InputActionType::Button);
        map.AddBinding(InputBinding("<Gamepad>/rightTrigger", "fire", {}, "scale(factor=0.5)"));
        map.Enable();
        // With no driving control there is no binding to read from, so the boxed value is empty.
        // It is not a zero of some type.
        EXPECT_FALSE(move.ReadValueAsObject().has_value()) << "no control drives it yet";

        SetButton(*keyboard, (*keyboard)[Key(37)], true);
        SetButton(*keyboard, (*keyboard)[Key(18)], true);
        Send(*keyboard, 1.0);
        SetFloat(*gamepad, *gamepad->rightTrigger, 1.0f);
        Send(*gamepad, 1.0);
        Update(1.0);

        const std::any moved = move.ReadValueAsObject();
        // The pointer form of any_cast gives null for another type, where the value form throws.
        // Asserting on it first turns a wrong type into an ordinary failure.
        ASSERT_NE(std::any_cast<Vector2>(&moved), nullptr);
        EXPECT_NEAR(std::any_cast<Vector2>(moved).x, 2 * 0.707107f, 1e-5f) << "the composite's processor ran";
        EXPECT_NEAR(std::any_cast<Vector2>(moved).x, move.ReadValue<Vector2>().x, 1e-6f);
        const std::any fired = fire.ReadValueAsObject();
        ASSERT_NE(std::any_cast<float>(&fired), nullptr);
        EXPECT_FLOAT_EQ(std::any_cast<float>(fired), 0.5f);
        // The composite is binding 0, its parts are 1 to 4 and the trigger's binding is 5. The
        // controls follow the same order without the composite, keys 0 to 3 and then the trigger
        // at 4, hence the pair (5, 4) on the next line.
        EXPECT_EQ(map.state()->GetValueType(1, 0), typeid(Vector2)) << "a part binding answers for its composite";
        EXPECT_EQ(map.state()->GetValueType(5, 4), typeid(float));

        // The composite's own reads: the buffer checked before it is read, bytes past the value kept.
        InputBindingComposite& composite = *map.state()->composites[0];
        const InputBindingCompositeContext context{map.state(), 0};
        // Room for three floats where the vector needs two. The 9 in the third shows whether the
        // read stays within the value.
        float buffer[3] = {0.0f, 0.0f, 9.0f};
        composite.ReadValue(context, buffer, sizeof(buffer));
        // Read directly from the composite, the value is 0.707 and not the 1.414 of the action.
        // The binding's processors are applied by the state, not by the composite.
        EXPECT_NEAR(buffer[0], 0.707107f, 1e-5f);
        EXPECT_FLOAT_EQ(buffer[2], 9.0f);
        EXPECT_THROW(composite.ReadValue(context, buffer, sizeof(Vector2) - 1), ArgumentException);
        EXPECT_THROW(composite.ReadValue(context, nullptr, sizeof(Vector2)), ArgumentNullException);
        EXPECT_NEAR(std::any_cast<Vector2>(composite.ReadValueAsObject(context)).y, 0.707107f, 1e-5f);

        // Part by part: "up" (w, held) and "down" (s, released), each with the control that gave it.
        for (const auto& [binding, value, held] : {std::tuple{1, 1.0f, true}, std::tuple{2, 0.0f, false}})
        {
            // Starts as the opposite of what is expected, so the comparison passes only if the
            // call really wrote the flag.
            bool pressed = !held;
            int32_t control = -1;
            EXPECT_FLOAT_EQ(map.state()->ReadCompositePartValue(
                                0, map.state()->bindingStates[size_t(binding)].partIndex, &pressed, control),
                            value);
            EXPECT_EQ(pressed, held);
            // Each part is bound to a single key, so the control that gave the value is the first
            // one of that binding.
            EXPECT_EQ(control, map.state()->bindingStates[size_t(binding)].controlStartIndex);
        }
        // A part no control answers for leaves the caller's flag as it was.
        for (const bool before : {true, false})
        {
            bool pressed = before;
            int32_t control = 7;
            // No part has the number 99. The value is 0 and the control index is reset to -1 from
            // the 7 it held, but the pressed flag is not touched, so a caller has to give it a
            // start value.
            EXPECT_FLOAT_EQ(map.state()->ReadCompositePartValue(0, 99, &pressed, control), 0.0f);
            EXPECT_EQ(pressed, before);
            EXPECT_EQ(control, -1);
        }
        map.Disable();
    }

    TEST_F(ActionsTest, AStateMapsBindingIndicesBothWaysAndKnowsWhichControlsItWatches)
    {
        InputActionAsset asset;
        InputActionMap& first = asset.AddActionMap("first");
        first.AddAction("a", InputActionType::Button, "<Gamepad>/buttonSouth");
        first.AddAction("b", InputActionType::Button, "<Gamepad>/buttonEast");
        InputActionMap& second = asset.AddActionMap("second");
        InputAction& c = second.AddAction("c", InputActionType::Button, "<Keyboard>/space");
        c.Enable();
        const InputActionState& state = *second.state();
        // The state numbers the bindings of its maps one after another: a and b of the first map
        // are 0 and 1, and c is 2. Its index within its own map is 0, and the conversions have to
        // add or take off the start of the map.
        const int32_t secondMap = state.bindingStates[2].mapIndex;
        EXPECT_EQ(state.GetBindingIndexInState(secondMap, 0), 2);
        EXPECT_EQ(state.GetBindingIndexInMap(2), 0);
        EXPECT_EQ(state.GetBindingIndexInMap(1), 1);
        // Compared by address. The state refers to the binding in the map itself and does not hold
        // a copy of its own.
        EXPECT_EQ(&state.GetBinding(2), &second.bindings()[0]);
        // Only the enabled action's control is watched.
        EXPECT_FALSE(state.IsControlEnabled(0));
        // The controls are numbered like the bindings here, one for each. Enabling c alone
        // therefore watches control 2 and leaves control 0 alone, though both are in the same
        // state.
        EXPECT_TRUE(state.IsControlEnabled(2));
        c.Disable();
        EXPECT_FALSE(state.IsControlEnabled(2));
        // A trigger state that has not been set refers to no control and no interaction. Both
        // lookups answer null for it.
        EXPECT_EQ(state.GetControl(TriggerState{}), nullptr);
        EXPECT_EQ(state.GetInteractionOrNull(TriggerState{}), nullptr);
    }

    TEST_F(ActionsTest, ResolutionsRequestedInsideDeferralScopesRunWhenAScopeCloses)
    {
        InputActionMap first("first"), second("second");
        first.AddAction("a", InputActionType::Button, "<Gamepad>/buttonSouth");
        second.AddAction("b", InputActionType::Button, "<Keyboard>/space");
        first.Enable();
        second.Enable();
        std::vector<void*> resolved;
        const int32_t id = InputActionChanges::AddControlsChanged([&](void* object) { resolved.push_back(object); });
        {
            // The scope is an object that ends the deferral when it is destroyed. It has to be
            // kept in a variable; a temporary would end at once.
            const auto outer = InputActionMap::BeginDeferredBindingResolution();
            {
                const auto inner = InputActionMap::BeginDeferredBindingResolution();
                // The result tells whether the map was resolved right away. False means that the
                // request is only noted and that the map still has its old controls.
                EXPECT_FALSE(first.RequestResolve());
                EXPECT_FALSE(second.RequestResolve());
                EXPECT_TRUE(resolved.empty()) << "a scope defers while it is open";
            }
            EXPECT_EQ(resolved.size(), 2u) << "the inner scope's close resolved what waited";
            resolved.clear();
            EXPECT_FALSE(first.RequestResolve()) << "the outer scope still defers new requests";
            EXPECT_TRUE(resolved.empty());
        }
        InputActionChanges::RemoveControlsChanged(id);
        // The request made between the two closes was held back until the outer scope ended. It
        // concerned just the first map, so there is one entry.
        EXPECT_EQ(resolved.size(), 1u);
        EXPECT_EQ(resolved[0], &first);
        EXPECT_TRUE(first.enabled()) << "enabled actions stay enabled";
        EXPECT_TRUE(first.RequestResolve()) << "outside a scope it resolves at once";
    }

    TEST_F(ActionsTest, ATypedReadOfAnotherTypeThanTheBindingGivesFailsNamingBoth)
    {
        InputActionMap map("player");
        InputAction& fire = map.AddAction("fire", InputActionType::Button);
        InputAction& move = map.AddAction("move", InputActionType::Value);
        InputAction& walk = map.AddAction("walk", InputActionType::Value);
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire"));
        map.AddBinding(InputBinding("<Gamepad>/leftStick", "move"));
        map.AddCompositeBinding(
            "walk", "2DVector",
            {{"up", "<Keyboard>/w"}, {"down", "<Keyboard>/s"}, {"left", "<Keyboard>/a"}, {"right", "<Keyboard>/d"}});
        map.Enable();
        // Puts one control of each action into play before anything is read, because an action
        // without a driving control has no value whose type could be wrong.
        SetButton(*gamepad, *gamepad->buttonSouth, true);
        SetFloat(*gamepad, *gamepad->leftStick->x, 0.5f);
        Send(*gamepad, 1.0);
        SetButton(*keyboard, (*keyboard)[Key(37)], true);
        Send(*keyboard, 1.0);
        Update(1.0);

        // The reads of the type each binding gives.
        EXPECT_FLOAT_EQ(fire.ReadValue<float>(), 1.0f);
        // The stick's processor changes the raw 0.5, so the test asks only for a value above 0 and
        // does not tie itself to the exact result.
        EXPECT_GT(move.ReadValue<Vector2>().x, 0.0f) << "past the stick's dead zone";
        EXPECT_FLOAT_EQ(walk.ReadValue<Vector2>().y, 1.0f);
        struct Row
        {
            const char* name;
            std::function<void()> read;
            std::vector<std::string> named;
        };
        // Each row lists what the message has to contain: the type asked for, the control or
        // composite, the action, and the type really given. Someone reading the error can then
        // find the read that has to change.
        const Row rows[] = {
            // Of the button's four bytes, an int read would have given the float's bits.
            {"an int from a button",
             [&] { fire.ReadValue<int32_t>(); },
             {"'int'", "'/Gamepad/buttonSouth'", "action 'fire'", "'ButtonControl'", "'float'"}},
            {"a vector from a button", [&] { fire.ReadValue<Vector2>(); }, {"'Vector2'", "'float'"}},
            {"a float from a stick",
             [&] { move.ReadValue<float>(); },
             {"'float'", "'/Gamepad/leftStick'", "action 'move'", "'StickControl'", "'Vector2'"}},
            {"a float from a composite",
             [&] { walk.ReadValue<float>(); },
             {"'float'", "composite 'Vector2Composite'", "action 'walk'", "gives 'Vector2'"}},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            try
            {
                row.read();
                // Reached only if the read did not throw. Without it, a read that wrongly succeeds
                // would pass the row in silence.
                ADD_FAILURE() << "read";
            }
            catch (const InvalidOperationException& error)
            {
                for (const std::string& part : row.named)
                    EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
            }
        }
        EXPECT_EQ(map.state()->GetActionOfBinding(0), &fire);
        // An index beyond the bindings gives null here, unlike the value reads of the state, which
        // throw for it.
        EXPECT_EQ(map.state()->GetActionOfBinding(99), nullptr);
    }

    // Bindings of two actions that alternate in their map still give each action its own
    // bindings and controls, in their order in the map.
    TEST_F(ActionsTest, AlternatingBindingsGiveEachActionItsOwnInMapOrder)
    {
        InputActionMap map("game");
        InputAction& jump = map.AddAction("jump", InputActionType::Button);
        InputAction& fire = map.AddAction("fire", InputActionType::Button);
        // The two actions take turns: jump has bindings 0, 2 and 4 of the map and fire has 1, 3
        // and 5. Neither has a single unbroken run, so their bindings have to be gathered.
        map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "jump"));
        map.AddBinding(InputBinding("<Gamepad>/buttonWest", "fire"));
        map.AddBinding(InputBinding("<Keyboard>/space", "jump"));
        map.AddBinding(InputBinding("<Gamepad>/rightTrigger", "fire"));
        map.AddBinding(InputBinding("<Keyboard>/w", "jump"));
        // An action named by its id in braces, as the resolver reads it.
        map.AddBinding(InputBinding("<Keyboard>/f", "{" + fire.id() + "}"));
        map.Enable();
        auto paths = [](InputAction& action)
        {
            std::vector<std::string> out;
            for (const InputBinding& binding : action.bindings())
                out.push_back(binding.path);
            return out;
        };
        EXPECT_EQ(paths(jump), (std::vector<std::string>{"<Gamepad>/buttonSouth", "<Keyboard>/space", "<Keyboard>/w"}));
        EXPECT_EQ(paths(fire),
                  (std::vector<std::string>{"<Gamepad>/buttonWest", "<Gamepad>/rightTrigger", "<Keyboard>/f"}));
        // The controls have to follow the same order as the bindings gathered for the action. A
        // list that merely took a stretch of the state's controls would mix in the other action's.
        EXPECT_EQ(jump.controls(),
                  (std::vector<InputControl*>{gamepad->buttonSouth, &keyboard->GetChildControl("space"),
                                              &keyboard->GetChildControl("w")}));
        EXPECT_EQ(fire.controls(), (std::vector<InputControl*>{gamepad->buttonWest, gamepad->rightTrigger,
                                                               &keyboard->GetChildControl("f")}));
        EXPECT_EQ(map.bindings().size(), 6u) << "the map keeps its own order";
        EXPECT_EQ(map.bindings()[1].path, "<Gamepad>/buttonWest");
    }

    // A binding's wrong data fails the whole resolution; the report names the binding and its map.
    // An error that shows a fault of the code goes on unreported. Either way the map is left
    // unresolved, and enabling it tries again.
    TEST_F(ActionsTest, ABindingThatCannotResolveFailsItsMapAndWrongDataIsReportedWithTheBinding)
    {
        // Builds a type whose factory throws a copy of the given error. It stands for an
        // interaction that is registered properly but cannot be created.
        auto failWith = [](auto error)
        {
            return Utilities::MakeType<IInputInteraction>(
                "Failing", [error]() -> std::unique_ptr<IInputInteraction> { throw error; });
        };
        manager.interactions().AddTypeRegistration("runsOut", failWith(std::runtime_error("out of parts")));
        manager.interactions().AddTypeRegistration("missesItsTarget", failWith(NullReferenceException("no target")));
        enum class Seen
        {
            Reported,
            Passed
        };
        struct Row
        {
            const char* name;
            std::function<void(InputActionMap&)> bind;
            // Looks at the stored exception and answers whether it is of the row's kind. The kinds
            // differ from row to row, so the check is part of the row.
            std::function<bool(const std::exception_ptr&)> isKind;
            Seen seen;
            const char* reportNames; // besides the map's name
        };
        // Note the order of the two texts: processors first, then interactions, as in the
        // binding's constructor. A row that swapped them would test the wrong list.
        auto bindSouth = [](std::string processors, std::string interactions)
        {
            return [processors, interactions](InputActionMap& map)
            { map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire", {}, processors, interactions)); };
        };
        // The argument is there only for its type, which decltype takes up in the catch clause.
        // Its message plays no part, and a class derived from that type is accepted as well.
        auto is = [](auto kind)
        {
            return [](const std::exception_ptr& error)
            {
                try
                {
                    // An exception pointer cannot be asked for its type directly, so it is thrown
                    // again and the matching catch clause gives the answer.
                    std::rethrow_exception(error);
                }
                catch (const decltype(kind)&)
                {
                    return true;
                }
                catch (...)
                {
                    return false;
                }
            };
        };
        const Row rows[] = {
            {"an interaction nobody registered", bindSouth("", "wobble"), is(InvalidOperationException("")),
             Seen::Reported, "wobble"},
            {"a processor nobody registered", bindSouth("wobble", ""), is(InvalidOperationException("")),
             Seen::Reported, "<Gamepad>/buttonSouth"},
            {"a composite nobody registered",
             [](InputActionMap& map) {
                 map.AddCompositeBinding("fire", "Sideways", {{"up", "<Gamepad>/buttonNorth"}});
             },
             is(InvalidOperationException("")), Seen::Reported, "Sideways"},
            {"a part its composite does not have",
             [](InputActionMap& map) {
                 map.AddCompositeBinding("fire", "2DVector", {{"sideways", "<Gamepad>/buttonNorth"}});
             },
             is(InvalidOperationException("")), Seen::Reported, "sideways"},
            {"an interaction that cannot be made", bindSouth("", "runsOut"), is(std::runtime_error("")), Seen::Reported,
             "runtime_error: out of parts"},
            {"an interaction list that does not parse", bindSouth("", "press(pressPoint=0.5"),
             is(ArgumentException("")), Seen::Passed, ""},
            {"a parameter the interaction does not have", bindSouth("", "press(speed=2)"), is(ArgumentException("")),
             Seen::Passed, ""},
            {"an interaction whose making runs into a null", bindSouth("", "missesItsTarget"),
             is(NullReferenceException("")), Seen::Passed, ""},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            errors.clear();
            InputActionMap map("broken");
            InputAction& fire = map.AddAction("fire", InputActionType::Button);
            row.bind(map);
            // Goes through the failure twice. The second attempt shows that a failed resolution is
            // not remembered as done: it fails again with the same kind of error, and the map is
            // left without a state as before.
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                std::exception_ptr error;
                try
                {
                    map.Enable();
                }
                catch (...)
                {
                    error = std::current_exception();
                }
                // Asserted, because the lines below look into the exception and there would be
                // nothing to look into.
                ASSERT_TRUE(error != nullptr) << "enabling after a failed resolution resolves again";
                EXPECT_TRUE(row.isKind(error)) << ExceptionHelpers::Describe(error);
                EXPECT_EQ(map.state(), nullptr);
                EXPECT_FALSE(map.enabled());
                EXPECT_FALSE(fire.enabled());
            }
            // The errors that point to a fault in the code reach the caller without a line in the
            // log, so the checks of the report do not apply to them.
            if (row.seen == Seen::Passed)
            {
                EXPECT_TRUE(errors.empty()) << errors.front();
                continue;
            }
            ASSERT_EQ(errors.size(), 2u) << "one report per attempt";
            // One report has to name both the map and the piece of data that is wrong, as the
            // exception on its own may not say which binding it came from.
            EXPECT_NE(errors[0].find("'broken'"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(row.reportNames), std::string::npos) << errors[0];
        }
    }

    // A change that breaks a resolved, enabled map leaves it unresolved, not with records that no
    // longer exist: enabling fails again until the binding is mended, then the action works.
    TEST_F(ActionsTest, AMapWhoseBindingsBreakAfterResolvingEnablesAgainOnceMended)
    {
        InputActionMap map("game");
        InputAction& fire = map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        Record(fire);
        map.Enable();
        InputBinding broken;
        broken.overrideProcessors = "wobble";
        // The map is enabled, so the override is put to use at once, and the failure comes out of
        // this very call and not out of a later one.
        EXPECT_THROW(InputActionRebinding::ApplyBindingOverride(map, 0, broken), InvalidOperationException);
        EXPECT_EQ(map.state(), nullptr);
        EXPECT_FALSE(fire.enabled());
        EXPECT_THROW(map.Enable(), InvalidOperationException);
        EXPECT_THROW(fire.controls(), InvalidOperationException) << "reading the controls resolves too";
        // The button changes while the map has no state. Nothing may be logged, and no record of
        // the old state may be reached through the device.
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_TRUE(log_.empty());

        InputActionRebinding::RemoveAllBindingOverrides(map);
        map.Enable();
        // The button has been down since 1.0. It is let go first, so that the press at 3.0 is a
        // fresh one and the log holds exactly one sequence.
        Press(*gamepad, *gamepad->buttonSouth, false, 2.0);
        Press(*gamepad, *gamepad->buttonSouth, true, 3.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@3.00=1.00", "Performed@3.00=1.00"}));
    }

    TEST_F(ActionsTest, ACloneCopiesTheDefinitionAndNothingThatRuns)
    {
        InputActionMap map("player");
        InputAction& fire = map.AddAction("fire", InputActionType::Button, {}, {}, {}, "Button");
        InputBinding south("<Gamepad>/buttonSouth", "fire", {}, "invert", "press");
        // A binding made by hand has no id until one is generated. The clone's id can be compared
        // with it only if there is one to copy.
        south.GenerateId();
        const std::string bindingId = map.AddBinding(south).id;
        const std::string fireId = fire.id();
        // The mask and the callbacks added on the next line are settings of the running action and
        // not parts of its definition, so the clone must come without them.
        fire.SetBindingMask(InputBinding::MaskByGroup("Gamepad"));
        Record(fire);
        std::unique_ptr<InputAction> clone = fire.Clone();
        EXPECT_EQ(clone->name(), "fire");
        EXPECT_EQ(clone->type(), InputActionType::Button);
        EXPECT_FALSE(clone->isValueAction());
        EXPECT_EQ(clone->expectedControlType(), "Button");
        EXPECT_TRUE(clone->idWithoutGenerating().empty());
        EXPECT_TRUE(clone->isStandalone());
        EXPECT_EQ(clone->actionMap(), nullptr);
        EXPECT_FALSE(clone->bindingMask().has_value());
        const std::vector<InputBinding> bindings = clone->bindings();
        ASSERT_EQ(bindings.size(), 1u);
        // The binding keeps its id while the action does not: the clone's own id is empty until it
        // is asked for, and then differs from the source's.
        EXPECT_EQ(bindings[0].id, bindingId);
        EXPECT_EQ(bindings[0].action, "fire") << "the binding still names the source action";
        EXPECT_EQ(bindings[0].interactions, "press");
        EXPECT_EQ(bindings[0].processors, "invert");
        EXPECT_NE(clone->id(), fireId);

        // The clone runs on its own: the source's callbacks hear nothing of it.
        int heard = 0;
        clone->AddPerformed([&](const CallbackContext&) { ++heard; });
        // The clone gets a state of its own from the copied binding. One press performs it and
        // leaves the source disabled and silent.
        clone->Enable();
        EXPECT_FALSE(fire.enabled());
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_EQ(heard, 1);
        EXPECT_TRUE(log_.empty());
    }

    TEST_F(ActionsTest, AClonedMapHasTheActionsAndBindingsWithoutIds)
    {
        InputActionAsset asset;
        InputActionMap& map = asset.AddActionMap("player");
        // Given processors, interactions and an expected type but no path, so that the copy of
        // each text can be checked. Having no path, it adds no binding to the map.
        InputAction& move = map.AddAction("move", InputActionType::Value, {}, "hold", "scale", "Vector2");
        map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        map.AddBinding(InputBinding("<Keyboard>/space", "fire"));
        (void)map.id();
        (void)move.id();
        // The ids of the map and of move were generated just before, which makes the empty ids of
        // the clone meaningful. Copied ids would leave two maps answering to the same one.
        std::unique_ptr<InputActionMap> clone = map.Clone();
        EXPECT_EQ(clone->name(), "player");
        EXPECT_EQ(clone->asset(), nullptr);
        EXPECT_TRUE(clone->idWithoutGenerating().empty());
        ASSERT_EQ(clone->actions().size(), 2u);
        const InputAction& moveCopy = *clone->actions()[0];
        EXPECT_EQ(moveCopy.name(), "move");
        EXPECT_TRUE(moveCopy.isValueAction());
        EXPECT_EQ(moveCopy.interactions(), "hold");
        EXPECT_EQ(moveCopy.processors(), "scale");
        EXPECT_EQ(moveCopy.expectedControlType(), "Vector2");
        EXPECT_TRUE(moveCopy.idWithoutGenerating().empty());
        // The copied action has to point to the copied map. A link to the source would send its
        // bindings and its enabling to the wrong place.
        EXPECT_EQ(moveCopy.actionMap(), clone.get());
        ASSERT_EQ(clone->bindings().size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(clone->bindings()[i].id.empty()) << i;
            EXPECT_EQ(clone->bindings()[i].path, map.bindings()[i].path) << i;
            EXPECT_EQ(clone->bindings()[i].action, "fire") << i;
        }

        InputAction& fireCopy = (*clone)["fire"];
        Record(fireCopy);
        clone->Enable();
        EXPECT_FALSE(map.enabled());
        // Runs the second binding of the copy, the keyboard's, which shows that the copied
        // bindings work as well as read the same.
        Press(*keyboard, keyboard->spaceKey(), true, 1.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00"}));
    }

    TEST_F(ActionsTest, DisposingAnActionLetsGoOfItsMapsStateAndTheNextEnableResolvesAfresh)
    {
        InputActionAsset asset;
        InputActionMap& player = asset.AddActionMap("player");
        InputAction& fire = player.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionMap& menu = asset.AddActionMap("menu");
        menu.AddAction("back", InputActionType::Button, "<Keyboard>/escape");
        InputAction alone("alone", InputActionType::Button, "<Gamepad>/buttonEast");
        asset.Enable();
        alone.Enable();
        // Counts one state for the asset and one for the stand-alone action, whatever else may be
        // listed. Each disposal below takes one off.
        const size_t listed = InputActionState::globalList().size();
        ASSERT_NE(player.state(), nullptr);

        // The asset's state serves both maps: they stop together; the stand-alone action keeps going.
        fire.Dispose();
        EXPECT_EQ(player.state(), nullptr);
        EXPECT_EQ(menu.state(), nullptr);
        EXPECT_FALSE(fire.enabled());
        EXPECT_FALSE(asset.enabled());
        EXPECT_TRUE(alone.enabled());
        EXPECT_EQ(InputActionState::globalList().size(), listed - 1);
        // Calling it again without a state is allowed and changes nothing.
        fire.Dispose(); // nothing left to let go of

        alone.Dispose();
        EXPECT_FALSE(alone.enabled());
        EXPECT_EQ(InputActionState::globalList().size(), listed - 2);

        Record(fire);
        // Disposing gives up what runs and not what is defined. The action still has its map and
        // its binding, so enabling it builds a new state, and the callbacks work as before.
        fire.Enable();
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        EXPECT_EQ(log_, (std::vector<std::string>{"Started@1.00=1.00", "Performed@1.00=1.00"}));
    }

    TEST_F(ActionsTest, AMapKnowsItsActionsTheDevicesItsBindingsReachAndItsAssetsSchemes)
    {
        InputActionAsset asset;
        InputActionMap& map = asset.AddActionMap("player");
        InputAction& fire = map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionMap other("other");
        // Has the same name as an action of the first map. Contains goes by the object and not by
        // the name, so the first map must not take it for its own.
        InputAction& elsewhere = other.AddAction("fire", InputActionType::Button);
        InputAction alone("alone", InputActionType::Button, "<Gamepad>/buttonSouth");
        (void)alone.bindings(); // makes its hidden map
        EXPECT_TRUE(map.Contains(&fire));
        EXPECT_FALSE(map.Contains(&elsewhere));
        EXPECT_FALSE(map.Contains(nullptr));
        EXPECT_FALSE(other.Contains(&alone));

        struct Row
        {
            const char* what;
            std::vector<InputBinding> bindings;
            bool gamepad;
            bool keyboard;
        };
        InputBinding overridden("<Gamepad>/buttonSouth", "fire");
        overridden.overridePath = "<Keyboard>/space";
        InputBinding composite("2DVector", "fire");
        composite.SetIsComposite(true);
        // The table gives the answer for both devices in every row. An override replaces the path,
        // so a gamepad path with a keyboard override reaches the keyboard alone. A composite's
        // text is a name and not a path, and reaches no device.
        const std::vector<Row> rows = {
            {"no bindings", {}, false, false},
            {"a gamepad path", {InputBinding("<Gamepad>/buttonSouth", "fire")}, true, false},
            {"an override wins over the path", {overridden}, false, true},
            {"any device", {InputBinding("*/{Submit}", "fire")}, true, true},
            {"an empty path", {InputBinding("", "fire")}, false, false},
            {"a composite's name", {composite}, false, false},
        };
        for (const Row& row : rows)
        {
            // The probe map is not enabled. The question is answered from the paths of its
            // bindings, so it can be asked before there is any state.
            InputActionMap probe("probe");
            probe.AddAction("fire", InputActionType::Button);
            for (const InputBinding& binding : row.bindings)
                probe.AddBinding(binding);
            EXPECT_EQ(probe.CanUseDevice(gamepad), row.gamepad) << row.what;
            EXPECT_EQ(probe.CanUseDevice(keyboard), row.keyboard) << row.what;
        }
        EXPECT_THROW(map.CanUseDevice(nullptr), ArgumentNullException);

        // The schemes belong to the asset. A map outside one has an empty list, and a map inside
        // one shows what is added to the asset later.
        EXPECT_TRUE(other.controlSchemes().empty());
        InputControlScheme scheme;
        scheme.name = "Gamepad";
        asset.AddControlScheme(scheme);
        ASSERT_EQ(map.controlSchemes().size(), 1u);
        EXPECT_EQ(map.controlSchemes()[0].name, "Gamepad");
    }

    TEST(TypeNames, NumbersAndCharactersHaveShortNamesAndOtherTypesTheirOwn)
    {
        // The short names follow the width and sign of the type: an unsigned 8-bit number is
        // "byte" and a signed one "sbyte". A 16-bit character is "char", while the 16-bit integers
        // are "short" and "ushort".
        const std::pair<const std::type_info*, const char*> rows[] = {
            {&typeid(int32_t), "int"},     {&typeid(float), "float"},
            {&typeid(char16_t), "char"},   {&typeid(uint8_t), "byte"},
            {&typeid(int16_t), "short"},   {&typeid(int64_t), "long"},
            {&typeid(double), "double"},   {&typeid(uint32_t), "uint"},
            {&typeid(int8_t), "sbyte"},    {&typeid(uint16_t), "ushort"},
            {&typeid(uint64_t), "ulong"},  {&typeid(bool), "bool"},
            {&typeid(Vector2), "Vector2"}, {&typeid(ButtonControl), "ButtonControl"},
        };
        for (const auto& [type, name] : rows)
            EXPECT_EQ(Layouts::TypeHelpers::GetNiceTypeName(*type), name);
    }

    // The integer codes are the eight from signed bytes to unsigned 64-bit numbers.
    TEST(TypeNames, OnlyTheEightIntegerCodesAreInts)
    {
        using Utilities::TypeCode;
        for (const TypeCode code : {TypeCode::SByte, TypeCode::Byte, TypeCode::Int16, TypeCode::UInt16, TypeCode::Int32,
                                    TypeCode::UInt32, TypeCode::Int64, TypeCode::UInt64})
            EXPECT_TRUE(Layouts::TypeHelpers::IsInt(code)) << int32_t(code);
        // Characters and truth values are stored as whole numbers too, but do not count as
        // integers here, and neither do the two floating-point codes or the empty one.
        for (const TypeCode code :
             {TypeCode::Empty, TypeCode::Boolean, TypeCode::Char, TypeCode::Single, TypeCode::Double})
            EXPECT_FALSE(Layouts::TypeHelpers::IsInt(code)) << int32_t(code);
        Layouts::InputMemberDescription field;
        field.valueType = &Layouts::InputTypeDescription::Primitive(LowLevel::PrimitiveType::Single);
        EXPECT_EQ(Layouts::TypeHelpers::GetValueType(field), field.valueType);
        // A member that has not been given a type yields null. The caller has to expect that
        // instead of a default type.
        EXPECT_EQ(Layouts::TypeHelpers::GetValueType(Layouts::InputMemberDescription()), nullptr);
    }

    // A list of four callbacks named a-d; a row's callback `actor` does `deed` on its first call.
    struct CallbackListRow
    {
        const char* name;
        char actor;
        // May be null for a row in which nothing happens. It gets the list, the ids in the order a
        // to d, and the record of calls, so it can both change the list and leave marks in the
        // text.
        std::function<void(CallbackList<int>&, std::vector<int32_t>& ids, std::vector<std::string>& calls)> deed;
        const char* firstWalk;
        const char* secondWalk;
        size_t errors;
    };

    TEST(CallbackLists, EveryCallbackRunsOnceInOrderWhateverTheOthersAddOrRemove)
    {
        std::vector<std::string> errors;
        // Static, so that the sink can use it without capturing anything. It has to be set before
        // the sink is installed and cleared after the earlier one is back.
        static std::vector<std::string>* s_Errors = nullptr;
        s_Errors = &errors;
        const InputLog::Sink previous = InputLog::SetSink([](const std::string& line) { s_Errors->push_back(line); });
        // In each row the first text is the walk during which the deed is done and the second is a
        // plain walk after it. When a removes itself and walks the list again, the inner walk
        // gives "bcd" in brackets and the outer one then goes on, so the text is "a(bcd)bcd".
        const std::vector<CallbackListRow> rows = {
            {"nothing happens", 'a', nullptr, "abcd", "abcd", 0},
            {"a callback removes itself", 'b',
             [](CallbackList<int>& list, std::vector<int32_t>& ids, std::vector<std::string>&) { list.Remove(ids[1]); },
             "abcd", "acd", 0},
            {"a callback removes one that ran before it", 'c',
             [](CallbackList<int>& list, std::vector<int32_t>& ids, std::vector<std::string>&) { list.Remove(ids[0]); },
             "abcd", "bcd", 0},
            {"a callback removes one still to come", 'a',
             [](CallbackList<int>& list, std::vector<int32_t>& ids, std::vector<std::string>&) { list.Remove(ids[2]); },
             "abd", "abd", 0},
            {"a callback adds one, which this walk reaches", 'b',
             [](CallbackList<int>& list, std::vector<int32_t>&, std::vector<std::string>& calls)
             { list.Add([&calls](int) { calls.back() += 'e'; }); },
             "abcde", "abcde", 0},
            {"a callback clears the list", 'b',
             [](CallbackList<int>& list, std::vector<int32_t>&, std::vector<std::string>&) { list.Clear(); }, "ab", "",
             0},
            {"a callback walks the list again after removing itself", 'a',
             [](CallbackList<int>& list, std::vector<int32_t>& ids, std::vector<std::string>& calls)
             {
                 list.Remove(ids[0]);
                 calls.back() += '(';
                 list.InvokeCallbacksSafe("test callback", 0);
                 calls.back() += ')';
             },
             "a(bcd)bcd", "bcd", 0},
            {"a callback throws", 'b',
             [](CallbackList<int>&, std::vector<int32_t>&, std::vector<std::string>&)
             { throw InvalidOperationException("broken"); },
             "abcd", "abcd", 1},
        };
        for (const CallbackListRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            errors.clear();
            CallbackList<int> list;
            std::vector<int32_t> ids;
            // One string for each walk, with the first in place already. The callbacks write to
            // the last one, so adding a string moves them on to the next walk.
            std::vector<std::string> calls(1);
            bool acted = false;
            for (char name = 'a'; name <= 'd'; ++name)
            {
                // A long capture, on the heap: read after the deed, it shows whether the callback's
                // function object outlived a removal of itself.
                const std::string label = std::string(1, name) + std::string(40, ' ');
                ids.push_back(list.Add(
                    [&, label](int)
                    {
                        if (label[0] == row.actor && !acted && row.deed)
                        {
                            // Set before the deed, because a deed may walk the list again and must
                            // not set itself off a second time. It also keeps the second walk free
                            // of deeds.
                            acted = true;
                            calls.back() += label[0];
                            row.deed(list, ids, calls);
                            // The label is part of the function object. If removing a callback
                            // destroyed that object while it runs, this read would touch freed
                            // memory, and the long text makes that likely to show.
                            EXPECT_EQ(label, std::string(1, row.actor) + std::string(40, ' '));
                            return;
                        }
                        calls.back() += label[0];
                    }));
            }
            list.InvokeCallbacksSafe("test callback", 0);
            calls.emplace_back();
            list.InvokeCallbacksSafe("test callback", 0);
            EXPECT_EQ(calls[0], row.firstWalk);
            EXPECT_EQ(calls[1], row.secondWalk);
            // The list has to call itself empty exactly when the second walk calls nobody, which
            // is the case after Clear.
            EXPECT_EQ(list.empty(), std::string(row.secondWalk).empty());
            ASSERT_EQ(errors.size(), row.errors);
            if (row.errors > 0)
            {
                // The report has to give the label passed to the walk, then the type of the
                // exception and its message.
                EXPECT_NE(errors[0].find("test callback failed: InvalidOperationException: broken"), std::string::npos)
                    << errors[0];
            }
        }
        InputLog::SetSink(previous);
        s_Errors = nullptr;
    }

    // The first subscriber lives in the list itself; whichever entry goes, the next one takes
    // the first place, so a list that is down to one again allocates nothing for it.
    TEST(CallbackLists, TheFirstEntryLivesInTheListAndTheNextTakesItsPlace)
    {
        struct Row
        {
            const char* what;
            std::function<void(CallbackList<int>&, const std::vector<int32_t>& ids)> removal;
            const char* calls;
            size_t additional;
        };
        // The count of additional entries is always one less than the number of callbacks left. In
        // the last row the fourth callback removes a while the walk is on: the first walk gives
        // "abc" and the second "bc". b, c and the remover are left, which makes 2.
        const Row rows[] = {
            {"none removed", nullptr, "abc", 2},
            {"the first removed", [](CallbackList<int>& l, const std::vector<int32_t>& ids) { l.Remove(ids[0]); }, "bc",
             1},
            {"the first removed, the last moving in",
             [](CallbackList<int>& l, const std::vector<int32_t>& ids) { l.RemoveMovingLast(ids[0]); }, "cb", 1},
            {"a later one removed", [](CallbackList<int>& l, const std::vector<int32_t>& ids) { l.Remove(ids[1]); },
             "ac", 1},
            {"all but the last removed",
             [](CallbackList<int>& l, const std::vector<int32_t>& ids)
             {
                 l.Remove(ids[0]);
                 l.RemoveMovingLast(ids[1]);
             },
             "c", 0},
            {"the first removed during a walk",
             [](CallbackList<int>& l, const std::vector<int32_t>& ids)
             {
                 l.Add([&l, first = ids[0]](int) { l.Remove(first); });
                 l.InvokeCallbacksSafe("test callback", 0);
             },
             "abcbc", 2},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            CallbackList<int> list;
            std::string calls;
            std::vector<int32_t> ids;
            ids.push_back(list.Add([&](int) { calls += 'a'; }));
            // A list with one subscriber keeps it in the list object itself, so there is nothing
            // additional yet. The next two go into the separate storage.
            EXPECT_EQ(list.additionalEntries(), 0u) << "one subscriber";
            ids.push_back(list.Add([&](int) { calls += 'b'; }));
            ids.push_back(list.Add([&](int) { calls += 'c'; }));
            if (row.removal)
                row.removal(list, ids);
            list.InvokeCallbacksSafe("test callback", 0);
            EXPECT_EQ(calls, row.calls);
            EXPECT_EQ(list.additionalEntries(), row.additional);
        }
    }

    TEST(NaturalOrder, FloatsOrderWithNaNFirstAndSignedZerosEqual)
    {
        const Utilities::NaturalOrderComparer<float> comparer;
        const float nan = std::nanf("");
        // NaN is ordered below every number and equal to itself, which gives a complete order.
        // With the built-in operators all comparisons with NaN are false, and a search for the
        // greatest value would depend on the order of the values.
        EXPECT_EQ(comparer.Compare(1.0f, nan), 1);
        EXPECT_EQ(comparer.Compare(nan, 1.0f), -1);
        EXPECT_EQ(comparer.Compare(nan, nan), 0);
        EXPECT_EQ(comparer.Compare(-0.0f, 0.0f), 0);
        EXPECT_EQ(comparer.Compare(0.3f, 0.7f), -1);
        EXPECT_EQ(Utilities::NaturalOrderComparer<std::string>().Compare("b", "a"), 1);
    }

    // A snapshot of a state holds its phases and the same objects; it is detached, so it going
    // leaves the original's actions enabled and monitored, and it refuses to enable or resolve.
    TEST_F(ActionsTest, AClonedStateIsADetachedSnapshotThatLeavesTheOriginalRunning)
    {
        InputActionMap map("m");
        InputAction& fire =
            map.AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth", {}, "scale(factor=1)");
        int performed = 0;
        fire.AddPerformed([&](const CallbackContext&) { ++performed; });
        map.Enable();
        // The button is pressed and held, so the state to be copied is in the middle of something.
        // A snapshot of an idle state would look the same as a new one.
        Press(*gamepad, *gamepad->buttonSouth, true, 1.0);
        ASSERT_EQ(performed, 1);
        InputActionState& state = *map.state();

        std::unique_ptr<InputActionState> clone = state.Clone();
        EXPECT_TRUE(clone->isClone());
        EXPECT_FALSE(state.isClone());
        // Makes sure that the comparison on the next line means something: had the phase been
        // Waiting, a clone that copied nothing could have matched by chance.
        EXPECT_NE(state.actionStates[0].phase, InputActionPhase::Waiting);
        EXPECT_EQ(clone->actionStates[0].phase, state.actionStates[0].phase);
        EXPECT_EQ(clone->controls, state.controls);
        ASSERT_EQ(clone->processors.size(), 1u);
        // The processor is shared between the two states and not copied, so it has to stay alive
        // for the state that remains when either one goes.
        EXPECT_EQ(clone->processors[0].get(), state.processors[0].get()) << "the same processor";
        const auto& live = InputActionState::globalList();
        EXPECT_EQ(std::count(live.begin(), live.end(), clone.get()), 0) << "not a live state";
        EXPECT_THROW(clone->EnableMap(map), InvalidOperationException);
        EXPECT_THROW(clone->Resolve({&map}, std::nullopt), InvalidOperationException);

        // The dangerous moment for a copy: if it took itself for the owner of the actions,
        // destroying it would disable them or take their controls off the manager's watch.
        clone.reset();
        EXPECT_EQ(map.state(), &state);
        EXPECT_TRUE(fire.enabled());
        Press(*gamepad, *gamepad->buttonSouth, false, 1.1);
        // A release and a new press after the clone is gone raise the second perform, so the
        // control is still being watched for the state that is left.
        Press(*gamepad, *gamepad->buttonSouth, true, 1.2);
        EXPECT_EQ(performed, 2) << "the original still hears its control";
        map.Disable();
    }

    // The state's records keep indices in 16 bits and counts in 8: a resolution past a limit is
    // refused, naming it, and one just below passes.
    TEST_F(ActionsTest, AResolutionPastARecordsLimitIsRefused)
    {
        // Joins the entry with commas: three times "press" gives "press,press,press". The rows use
        // it to reach a given number of interactions or processors on one binding.
        const auto repeated = [](const char* entry, int count)
        {
            std::string list;
            for (int i = 0; i < count; ++i)
                list += (i == 0 ? "" : ",") + std::string(entry);
            return list;
        };
        struct Row
        {
            std::string name, interactions, processors;
            bool refused;
        };
        // Each limit is tried from both sides. 254 entries still fit the 8-bit count and 255 are
        // refused, so a limit moved by one in either direction would fail a row.
        const Row rows[] = {
            {"254 interactions", repeated("press", 254), {}, false},
            {"255 interactions", repeated("press", 255), {}, true},
            {"254 processors", {}, repeated("scale", 254), false},
            {"255 processors", {}, repeated("scale", 255), true},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            InputActionMap map("m");
            map.AddAction("fire", InputActionType::Button);
            map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "fire", {}, row.processors, row.interactions));
            if (row.refused)
                EXPECT_THROW(map.Enable(), NotSupportedException);
            else
            {
                // The row below the limit has to resolve fully, since the refusal must not come
                // too early either.
                EXPECT_NO_THROW(map.Enable());
                map.Disable();
            }
        }

        // Each part finds fewer than 255 keys; their composite counts them all.
        std::vector<InputControl*> keys;
        InputControlPath::TryFindControls(*keyboard, "<Keyboard>/*", 0, keys);
        // These two checks keep the case honest. One part alone must stay below the limit, and
        // three parts together must reach it, or the refusal would come from the wrong count.
        ASSERT_LT(keys.size(), 255u);
        ASSERT_GE(keys.size() * 3, 255u);
        InputActionMap axis("axis");
        axis.AddAction("scroll", InputActionType::Value);
        axis.AddCompositeBinding(
            "scroll", "1DAxis",
            {{"negative", "<Keyboard>/*"}, {"positive", "<Keyboard>/*"}, {"negative", "<Keyboard>/*"}});
        EXPECT_THROW(axis.Enable(), NotSupportedException);

        // Map indices of bindings stop at 254.
        for (const int mapCount : {255, 256})
        {
            SCOPED_TRACE(std::to_string(mapCount) + " maps");
            InputActionAsset asset;
            // Every map has an action with a binding, because it is the binding's record that
            // holds the map index. 255 maps use the indices 0 to 254 and pass, and the 256th would
            // need 255.
            for (int i = 0; i < mapCount; ++i)
                asset.AddActionMap("map" + std::to_string(i)).AddAction("a", InputActionType::Button, "<Keyboard>/a");
            if (mapCount == 256)
                EXPECT_THROW(asset.Enable(), NotSupportedException);
            else
            {
                EXPECT_NO_THROW(asset.Enable());
                asset.Disable();
            }
        }
    }

    // A typed composite that counts its reads and may report a size of its own.
    class CountedThrottleComposite : public TypedBindingComposite<float>
    {
      public:
        using TypedBindingComposite<float>::ReadValue;
        // The using line above it is needed because this override would otherwise hide the base
        // class's other ReadValue, the one that fills a buffer.
        float ReadValue(const InputBindingCompositeContext&) override
        {
            ++reads;
            return 0.25f;
        }
        // Can be changed by a test, so that the reported size may be smaller or larger than the
        // float really given. The buffer read has to cope with both.
        size_t valueSizeInBytes() const override { return reportedSize; }
        bool SetParameter(std::string_view, const Utilities::PrimitiveValue&) override { return false; }
        // Offers neither parts nor parameters. The tests read it directly, without a map or a
        // state behind it.
        int32_t* PartField(std::string_view) override { return nullptr; }
        int32_t reads = 0;
        size_t reportedSize = sizeof(float);
    };

    // Reads through the buffer in its own way; the boxed read must come through it.
    class HalvedBufferComposite final : public CountedThrottleComposite
    {
      public:
        using CountedThrottleComposite::ReadValue;
        void ReadValue(const InputBindingCompositeContext& context, void* buffer, size_t bufferSize) override
        {
            // The base does the checks and writes the value, and the result is then halved in
            // place. A read that goes round this function gives 0.25, and one that passes through
            // it gives 0.125.
            CountedThrottleComposite::ReadValue(context, buffer, bufferSize);
            *static_cast<float*>(buffer) *= 0.5f;
        }
    };

    TEST(TypedComposites, TheBufferReadChecksItsBufferBeforeTheCompositeIsRead)
    {
        CountedThrottleComposite composite;
        // The buffer reads go through a reference to the base class, as the state holds its
        // composites, so the virtual call is what gets tested.
        InputBindingComposite& untyped = composite;
        const InputBindingCompositeContext context{};
        EXPECT_EQ(untyped.valueType(), typeid(float));
        EXPECT_EQ(untyped.valueSizeInBytes(), sizeof(float));

        unsigned char buffer[8];
        // Every byte is set to a pattern first. The float fills bytes 0 to 3, so byte 4 is the
        // first one that must be unchanged.
        std::memset(buffer, 0xAB, sizeof(buffer));
        untyped.ReadValue(context, buffer, sizeof(float));
        float read = 0.0f;
        std::memcpy(&read, buffer, sizeof(read));
        EXPECT_FLOAT_EQ(read, 0.25f) << "a buffer of exactly the value's size";
        EXPECT_EQ(buffer[4], 0xAB) << "bytes past the value stay";
        EXPECT_EQ(composite.reads, 1);

        std::memset(buffer, 0xAB, sizeof(buffer));
        try
        {
            untyped.ReadValue(context, buffer, sizeof(float) - 1);
            ADD_FAILURE() << "a buffer one byte short was taken";
        }
        catch (const ArgumentException& error)
        {
            const std::string message = error.what();
            // The message has to name the parameter and give both sizes, and the order matters to
            // the reader: 4 bytes needed, 3 offered.
            EXPECT_NE(message.find("bufferSize"), std::string::npos) << message;
            EXPECT_LT(message.find('4'), message.find('3')) << "the value's size, then the buffer's: " << message;
        }
        EXPECT_THROW(untyped.ReadValue(context, nullptr, sizeof(buffer)), ArgumentNullException);
        // The count is still 1 from the good read above. Both refusals came before the composite
        // was asked, so a bad buffer costs no read and has no side effect.
        EXPECT_EQ(composite.reads, 1) << "neither failure read the composite";
        EXPECT_EQ(buffer[0], 0xAB) << "nor wrote the buffer";

        // The size is asked of the composite, so one that reports less copies less.
        composite.reportedSize = 2;
        // With a reported size of 2, a buffer of 2 bytes is large enough. Two bytes of the float
        // are written, and the pattern from the third byte on is left.
        untyped.ReadValue(context, buffer, 2);
        EXPECT_EQ(buffer[2], 0xAB);
        EXPECT_EQ(composite.reads, 2);

        // One that reports more than its value holds gives only the value's bytes.
        composite.reportedSize = sizeof(buffer);
        // The composite now claims 8 bytes while its value has 4. Copying 8 would read past the
        // float, so the copy has to stop at the smaller of the two sizes.
        std::memset(buffer, 0xAB, sizeof(buffer));
        untyped.ReadValue(context, buffer, sizeof(buffer));
        std::memcpy(&read, buffer, sizeof(read));
        EXPECT_FLOAT_EQ(read, 0.25f);
        for (size_t i = sizeof(float); i < sizeof(buffer); ++i)
            EXPECT_EQ(buffer[i], 0xAB) << "byte " << i << " lies past the value";
        EXPECT_EQ(composite.reads, 3);
    }

    TEST(TypedComposites, TheBoxedReadGoesThroughTheBufferRead)
    {
        CountedThrottleComposite plain;
        const InputBindingCompositeContext context{};
        // Read through the base class again, because the boxed form is asked for by code that does
        // not know the type. It has to hold a float, the type the composite reports.
        const std::any boxed = static_cast<InputBindingComposite&>(plain).ReadValueAsObject(context);
        ASSERT_NE(std::any_cast<float>(&boxed), nullptr);
        EXPECT_FLOAT_EQ(std::any_cast<float>(boxed), plain.ReadValue(context));

        HalvedBufferComposite halved;
        // The halved composite changes only its buffer read. Getting 0.25 * 0.5 = 0.125 in the box
        // shows that the boxed read fills a buffer through that function and does not call the
        // typed read directly.
        EXPECT_FLOAT_EQ(std::any_cast<float>(static_cast<InputBindingComposite&>(halved).ReadValueAsObject(context)),
                        0.125f);
    }
} // namespace input_action_tests
