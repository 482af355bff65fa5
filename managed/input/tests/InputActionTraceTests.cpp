// Action traces over a manager with a gamepad whose south button is pressed and released by
// state events: what each trigger records and how subscriptions pick the actions.
#include "input/Actions/InputActionSetup.h"
#include "input/Actions/InputActionState.h"
#include "input/Actions/InputActionTrace.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace input_action_trace_tests
{
    using namespace KolviEngine::InputSystem;

    // Each test drives actions through South, which sends one gamepad state event and runs one
    // update, so the trace already holds the resulting triggers when South returns. Phases then
    // turns the trace into strings that compare easily. The manager, the clock and the button's
    // last state carry over between calls within a test, so a test that loops has to leave the
    // button released.
    class ActionTraceTest : public ::testing::Test
    {
      protected:
        // The cast is to a reference, so a device of another type throws std::bad_cast here and no
        // test body starts with a null pad. The pad is borrowed: the manager owns it.
        void SetUp() override { pad = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad")); }

        void South(bool pressed)
        {
            GamepadState state;
            // The enum value is a bit position, not a mask, hence the shift. A release is sent as
            // a whole state with no button bits set, not as a separate kind of event.
            state.buttons = pressed ? 1u << uint32_t(GamepadButton::South) : 0u;
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(state));
            // The size covers the state event's header up to the payload plus the whole
            // GamepadState, so the memcpy below stays within the allocated bytes.
            LowLevel::InputEvent* event = m_Pending.AllocateEvent(size);
            // Each call moves the clock on, so the first event is stamped 1.1 and the second 1.2.
            // A test below relies on that gap of 0.1 between press and release.
            m_Time += 0.1;
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, pad->deviceId(), m_Time);
            // Assigning an InputEvent fills only the common header. The state format and the
            // payload come after it and have to be written separately before the update reads
            // them.
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = GamepadState::kFormat;
            std::memcpy(stateEvent->state(), &state, sizeof(state));
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            // The buffer is reused by the next call. Without the reset, that call's update would
            // process this event again before its own.
            m_Pending.Reset();
        }
        // Gives one line per event, such as "fire Started 1". The value is cut to an integer,
        // which is enough for a button that reads exactly 1 or 0.
        static std::vector<std::string> Phases(const InputActionTrace& trace)
        {
            std::vector<std::string> phases;
            for (const InputActionTrace::ActionEventPtr& event : trace.events())
                phases.push_back(event.action()->name() + " " + ToString(event.phase()) + " " +
                                 std::to_string(int32_t(event.ReadValue<float>())));
            return phases;
        }

        InputManager manager;
        Gamepad* pad = nullptr;

      private:
        LowLevel::InputEventBuffer m_Pending;
        double m_Time = 1.0;
    };

    // The table calls each setter through a member pointer with values on both sides of its limit,
    // so one loop checks that fitting values are written and the others leave the event as it was.
    TEST(ActionNotificationEvents, IndexSettersRefuseWhatTheirFieldCannotHoldAndKeepTheField)
    {
        using Setter = void (ActionNotificationEvent::*)(int32_t);
        struct Case
        {
            const char* name;
            Setter set;
            int32_t value;
            bool fits;
        };
        // The limits follow the field widths: 255 is the last value of one byte and 65535 the last
        // of two. The interaction index stops one earlier, at 65534, because its top value is
        // taken as a mark.
        const std::vector<Case> cases = {
            {"state index 255", &ActionNotificationEvent::SetStateIndex, 255, true},
            {"state index 256", &ActionNotificationEvent::SetStateIndex, 256, false},
            {"negative state index", &ActionNotificationEvent::SetStateIndex, -1, false},
            {"control index 65535", &ActionNotificationEvent::SetControlIndex, 65535, true},
            {"control index 65536", &ActionNotificationEvent::SetControlIndex, 65536, false},
            {"binding index 65535", &ActionNotificationEvent::SetBindingIndex, 65535, true},
            {"binding index 65536", &ActionNotificationEvent::SetBindingIndex, 65536, false},
            {"interaction index 65534", &ActionNotificationEvent::SetInteractionIndex, 65534, true},
            {"interaction index 65535, the mark of none", &ActionNotificationEvent::SetInteractionIndex, 65535, false},
            {"interaction index -2", &ActionNotificationEvent::SetInteractionIndex, -2, false},
        };
        for (const Case& row : cases)
        {
            SCOPED_TRACE(row.name);
            ActionNotificationEvent event{};
            // No value in the table is 7, so an accepted value has to change the bytes. Comparing
            // the whole event also shows whether a refused call touched some other field.
            event.stateIndex = 7;
            event.controlIndex = 7;
            event.bindingIndex = 7;
            event.interactionIndex = 7;
            const ActionNotificationEvent before = event;
            if (row.fits)
            {
                (event.*row.set)(row.value);
                EXPECT_NE(std::memcmp(&event, &before, sizeof(event)), 0) << "the field took the value";
            }
            else
            {
                // A refusal has two parts: the exception, and an event identical byte for byte to
                // the copy taken before the call.
                EXPECT_THROW((event.*row.set)(row.value), NotSupportedException);
                EXPECT_EQ(std::memcmp(&event, &before, sizeof(event)), 0) << "a refused value changed the event";
            }
        }
        ActionNotificationEvent event{};
        // Unlike the -2 in the table, -1 is accepted: it means no interaction and has to survive
        // the round trip through the unsigned field as -1, not come back as 65535.
        event.SetInteractionIndex(-1);
        EXPECT_EQ(event.interactionIndex, 0xFFFF) << "no interaction is stored as 0xFFFF";
        EXPECT_EQ(event.GetInteractionIndex(), -1);
        event.SetInteractionIndex(3);
        EXPECT_EQ(event.GetInteractionIndex(), 3);
        event.SetPhase(InputActionPhase::Canceled);
        EXPECT_EQ(event.phase, uint8_t(InputActionPhase::Canceled));
        // Only the event's total size is set here. The value size is worked out from it, so the
        // two functions have to agree on how many bytes come before the value.
        event.baseEvent.sizeInBytes = uint16_t(InputActionTrace::GetEventSizeWithValueSize(8));
        EXPECT_EQ(event.valueSizeInBytes(), 8u);
    }

    TEST_F(ActionTraceTest, EachTriggerOfASubscribedActionIsOneEvent)
    {
        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        // The trace subscribes before the action is enabled and the button pressed, so the very
        // first trigger is already recorded.
        InputActionTrace trace(&fire);
        fire.Enable();
        South(true);
        South(false);
        // The press gives two events in a single update, started and performed, both with value 1.
        // The release gives the cancel, whose recorded value is already 0.
        EXPECT_EQ(Phases(trace), (std::vector<std::string>{"fire Started 1", "fire Performed 1", "fire Canceled 0"}));
        const std::vector<InputActionTrace::ActionEventPtr> events = trace.events();
        EXPECT_EQ(events[1].control(), pad->buttonSouth);
        EXPECT_EQ(events[1].valueSizeInBytes(), sizeof(float));
        EXPECT_EQ(trace.buffer().bufferPtr()->sizeInBytes, InputActionTrace::GetEventSizeWithValueSize(sizeof(float)));
        // With a four-byte float the total is 40, which leaves 36 bytes for everything before the
        // value.
        EXPECT_EQ(InputActionTrace::GetEventSizeWithValueSize(sizeof(float)), 40u);
        // The started event carries the time of the press and the canceled one that of the
        // release, one step of South apart. The tolerance absorbs floating-point rounding.
        EXPECT_NEAR(events[2].time() - events[0].time(), 0.1, 1e-6);
        // The start time of a performed event is the moment the action started, so here it equals
        // the time of the first event.
        EXPECT_DOUBLE_EQ(events[1].startTime(), events[0].time());
        // One byte short of a float: the read has to refuse a buffer that is too small instead of
        // copying part of the value.
        uint8_t small[3];
        EXPECT_THROW(events[0].ReadValue(small, sizeof(small)), ArgumentException);
        // Each is an action notification event to whoever walks the trace's buffer.
        std::vector<int32_t> phases;
        for (const LowLevel::InputEventPtr eventPtr : trace.buffer())
        {
            EXPECT_TRUE(eventPtr.IsA<ActionNotificationEvent>());
            EXPECT_FALSE(eventPtr.IsA<LowLevel::StateEvent>());
            phases.push_back(ActionNotificationEvent::From(eventPtr)->phase);
        }
        // From tells its two failures apart: a null pointer is a missing argument, while a real
        // event of another type, like the text event below, is a failed cast.
        EXPECT_THROW(ActionNotificationEvent::From(LowLevel::InputEventPtr()), ArgumentNullException);
        LowLevel::TextEvent text = LowLevel::TextEvent::Create(pad->deviceId(), U'a', 1.0);
        EXPECT_THROW(ActionNotificationEvent::From(&text.baseEvent), InvalidCastException);
        EXPECT_EQ(phases,
                  (std::vector<int32_t>{int32_t(InputActionPhase::Started), int32_t(InputActionPhase::Performed),
                                        int32_t(InputActionPhase::Canceled)}));
        // On a null pointer IsA answers false where From throws, so it can be asked before
        // converting.
        EXPECT_FALSE(LowLevel::InputEventPtr().IsA<ActionNotificationEvent>());

        // The bindings change: the old events still name what they recorded.
        fire.Disable();
        fire.AddBinding(InputBinding("<Gamepad>/buttonEast"));
        fire.Enable();
        EXPECT_EQ(trace.events()[1].control(), pad->buttonSouth);

        trace.Clear();
        EXPECT_EQ(trace.count(), 0);
        EXPECT_EQ(trace.ToString(), "[]");
    }

    // An event's text names the recorded value and the interaction that drove the trigger.
    TEST_F(ActionTraceTest, AnEventsTextHoldsItsValueAndInteraction)
    {
        struct Case
        {
            const char* interactions;
            const char* performed; // the text of the performed event, less its times
        };
        const Case cases[] = {
            {"", "{ action=fire phase=Performed control=/Gamepad/buttonSouth value=1 interaction=<null> }"},
            {"press", "{ action=fire phase=Performed control=/Gamepad/buttonSouth value=1 interaction=Press }"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.interactions);
            // With an empty interaction string no interaction drives the trigger and the text says
            // <null>. With "press" the same control and value are reported, but the interaction is
            // named.
            InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth", c.interactions);
            InputActionTrace trace(&fire);
            fire.Enable();
            South(true);
            South(false);
            std::string performed;
            for (const InputActionTrace::ActionEventPtr& event : trace.events())
                if (event.phase() == InputActionPhase::Performed)
                    performed = event.ToString();
            // The times, which depend on the updates, are left out.
            for (const char* field : {" time=", " duration="})
            {
                // The search text includes the leading space, and the end is looked for from one
                // character later so that this space is not found again. Thus " time=1.1 control="
                // becomes " control=", with one space left between the fields.
                const size_t at = performed.find(field);
                ASSERT_NE(at, std::string::npos) << performed;
                performed.erase(at, performed.find(' ', at + 1) - at);
            }
            EXPECT_EQ(performed, c.performed);
            // The any_cast also checks the type: if the boxed value were anything but a float, it
            // would throw std::bad_any_cast.
            EXPECT_EQ(std::any_cast<float>(trace.events()[0].ReadValueAsObject()), 1.0f);
            South(true);
            South(false);
            // The button is up again and the action disabled before the next row builds its own.
            // The trace is declared after the action, so it is destroyed first.
            fire.Disable();
        }
    }

    // The enumerator walks the events there were when it was made, in recording order, and
    // survives events recorded meanwhile and a clear.
    TEST_F(ActionTraceTest, TheEnumeratorWalksTheEventsInRecordingOrder)
    {
        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionTrace trace(&fire);
        fire.Enable();
        // This enumerator is made while the trace is empty. It has no first event, and asking for
        // the current one is an error, not a null result.
        InputActionTrace::Enumerator empty = trace.GetEnumerator();
        EXPECT_FALSE(empty.MoveNext());
        EXPECT_THROW(empty.Current(), InvalidOperationException);

        South(true);
        South(false);
        InputActionTrace::Enumerator walk = trace.GetEnumerator();
        // The lambda advances the one shared enumerator by reference, so a second call returns an
        // empty list unless Reset is called in between.
        const auto walked = [&walk]
        {
            std::vector<std::string> phases;
            while (walk.MoveNext())
                phases.push_back(std::string(ToString(walk.Current().phase())) + " " +
                                 std::to_string(int32_t(walk.Current().ReadValue<float>())));
            return phases;
        };
        const std::vector<std::string> recorded{"Started 1", "Performed 1", "Canceled 0"};
        // Enough triggers meanwhile to grow the buffer past its first block.
        for (int i = 0; i < 40; ++i)
        {
            // Forty rounds of three events add 120 more, which is 4800 bytes at 40 bytes each.
            South(true);
            South(false);
        }
        // The walk was made when three events were recorded, so it yields these three and none of
        // the later 120.
        EXPECT_EQ(walked(), recorded);
        EXPECT_FALSE(walk.MoveNext()) << "it stays at the end";
        walk.Reset();
        EXPECT_EQ(walked(), recorded);
        // Rewinding first matters: the enumerator would otherwise stand at its end and return
        // false even if the clear had no effect on it.
        walk.Reset();
        trace.Clear();
        EXPECT_FALSE(walk.MoveNext());
    }

    TEST_F(ActionTraceTest, SubscribingToAllRecordsEveryActionOnce)
    {
        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputAction other("other", InputActionType::Button, "<Gamepad>/buttonSouth");
        // The trace is subscribed to fire directly and then to all actions as well. A trigger of
        // fire that arrived by both ways would be counted twice below.
        InputActionTrace trace(&fire);
        trace.SubscribeToAll();
        fire.Enable();
        other.Enable();
        South(true);
        const std::vector<std::string> phases = Phases(trace);
        EXPECT_EQ(std::count(phases.begin(), phases.end(), "fire Performed 1"), 1);
        EXPECT_EQ(std::count(phases.begin(), phases.end(), "other Performed 1"), 1);
        // This ends the direct subscription to fire too. Releasing the button cancels both
        // actions, so a subscription still in place would add to the count.
        trace.UnsubscribeFromAll();
        South(false);
        EXPECT_EQ(Phases(trace).size(), phases.size()) << "nothing after unsubscribing";
        // The cast picks the overload: a plain nullptr would fit both the action and the map
        // pointer and would not compile.
        EXPECT_THROW(trace.SubscribeTo(static_cast<InputAction*>(nullptr)), ArgumentNullException);
    }
    // Unsubscribing from an action or a map stops its events and leaves the others; what was
    // never subscribed, or is unsubscribed twice, changes nothing.
    TEST_F(ActionTraceTest, UnsubscribingFromAnActionOrAMapStopsOnlyItsEvents)
    {
        InputAction fire("fire", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputAction never("never", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionMap map("player");
        map.AddAction("jump", InputActionType::Button, "<Gamepad>/buttonSouth");
        InputActionTrace trace(&fire);
        // The map is subscribed as a whole, so jump is traced without being named to the trace.
        trace.SubscribeTo(&map);
        trace.UnsubscribeFrom(&never);
        fire.Enable();
        map.Enable();
        South(true);
        South(false);
        // Counts the lines that begin with the name and a space. The space keeps a name from
        // matching a longer one that starts the same way, and the search at position 0 ignores
        // later matches.
        const auto named = [&trace](const std::string& name)
        {
            const std::vector<std::string> phases = Phases(trace);
            return std::count_if(phases.begin(), phases.end(),
                                 [&name](const std::string& p) { return p.rfind(name + " ", 0) == 0; });
        };
        EXPECT_EQ(named("fire"), 3);
        EXPECT_EQ(named("jump"), 3);

        trace.UnsubscribeFrom(&map);
        // The second call finds no subscription left. It must neither throw nor disturb the one to
        // fire.
        trace.UnsubscribeFrom(&map);
        South(true);
        South(false);
        // The map is still enabled, so jump goes on triggering. Only its recording has stopped,
        // while fire goes from 3 to 6 events.
        EXPECT_EQ(named("fire"), 6);
        EXPECT_EQ(named("jump"), 3) << "the map's actions are no longer traced";

        trace.UnsubscribeFrom(&fire);
        South(true);
        South(false);
        EXPECT_EQ(named("fire"), 6);
        EXPECT_THROW(trace.UnsubscribeFrom(static_cast<InputAction*>(nullptr)), ArgumentNullException);
        EXPECT_THROW(trace.UnsubscribeFrom(static_cast<InputActionMap*>(nullptr)), ArgumentNullException);
        EXPECT_THROW(trace.SubscribeTo(static_cast<InputActionMap*>(nullptr)), ArgumentNullException);
        EXPECT_THROW(InputActionTrace(static_cast<InputAction*>(nullptr)), ArgumentNullException);
        map.Disable();
        fire.Disable();
    }

    // An event keeps its action state's index in one byte: the triggers of a 257th state are
    // refused (the action system logs the callback's error) instead of being recorded under a
    // wrapped index that names another state.
    TEST_F(ActionTraceTest, ATriggerOfTheTwoHundredAndFiftySeventhStateIsRefused)
    {
        // The trace and the checks below use the actions' addresses. Holding them by pointer keeps
        // these fixed while the vector grows.
        std::vector<std::unique_ptr<InputAction>> actions;
        InputActionTrace trace;
        for (int i = 0; i < 257; ++i)
        {
            actions.push_back(std::make_unique<InputAction>("fire" + std::to_string(i), InputActionType::Button,
                                                            "<Gamepad>/buttonSouth"));
            // Every action here stands alone, so each brings a state of its own. One byte numbers
            // 256 of them, 0 to 255, and the loop makes one more.
            trace.SubscribeTo(actions.back().get());
            actions.back()->Enable();
        }
        South(true);
        // The button is only pressed, not released, so each accepted action adds two events: 512
        // in all.
        EXPECT_EQ(trace.count(), 256 * 2) << "started and performed of the first 256 actions";
        // The count alone would not show which action was refused. It has to be the last one
        // enabled, and it must not appear under any event.
        for (const InputActionTrace::ActionEventPtr& event : trace.events())
            EXPECT_NE(event.action(), actions.back().get());
        for (const std::unique_ptr<InputAction>& action : actions)
            action->Disable();
    }

    // Events outlive what they recorded: the action reads as gone, the interaction stays, and the
    // text still names what was recorded.
    TEST_F(ActionTraceTest, EventsStayReadableAfterTheirActionIsGone)
    {
        enum class Gone
        {
            StandaloneActionFreed,
            ActionRemovedFromItsMapAndFreed,
            MapFreed,
        };
        struct Case
        {
            Gone gone;
            const char* name;
            const char* text; // the recorded action in the events' text
        };
        const Case cases[] = {
            {Gone::StandaloneActionFreed, "stand-alone action freed", "fire"},
            {Gone::ActionRemovedFromItsMapAndFreed, "action removed from its map, then freed", "player/fire"},
            {Gone::MapFreed, "map freed", "player/fire"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Only one of the two owners is filled in each row. The plain pointer borrows the
            // action from whichever it is and must not be used once that owner has let go.
            std::unique_ptr<InputAction> standalone;
            std::unique_ptr<InputActionMap> map;
            InputAction* fire = nullptr;
            if (c.gone == Gone::StandaloneActionFreed)
            {
                standalone =
                    std::make_unique<InputAction>("fire", InputActionType::Button, "<Gamepad>/buttonSouth", "press");
                fire = standalone.get();
            }
            else
            {
                map = std::make_unique<InputActionMap>("player");
                fire = &map->AddAction("fire", InputActionType::Button, "<Gamepad>/buttonSouth", "press");
            }
            // In the map row the trace subscribes to the map, so freeing it also takes away the
            // very object the subscription was made on.
            auto trace = c.gone == Gone::MapFreed ? std::make_unique<InputActionTrace>(map.get())
                                                  : std::make_unique<InputActionTrace>(fire);
            fire->Enable();
            South(true);
            South(false);
            ASSERT_GT(trace->count(), 0);
            ASSERT_EQ(trace->events()[0].action(), fire);
            ASSERT_NE(trace->events()[0].interaction(), nullptr) << "the press interaction drives the action";
            // The text is taken while the action still exists, to be compared with what the same
            // events give after it is gone.
            const std::string text = trace->ToString();
            const std::string path = pad->buttonSouth->path();
            EXPECT_NE(text.find(std::string("action=") + c.text + " "), std::string::npos) << text;

            switch (c.gone)
            {
            case Gone::StandaloneActionFreed:
                // The action is freed while it is still enabled and subscribed. Neither Disable
                // nor UnsubscribeFrom comes first, so the trace has to cope without them.
                standalone.reset();
                break;
            case Gone::ActionRemovedFromItsMapAndFreed:
                fire->Disable();
                // The removed action is handed back by an owning pointer, and the reset frees it
                // at once. The map itself lives on until the end of the row.
                InputActionSetup::RemoveAction(*fire).reset();
                break;
            case Gone::MapFreed:
                map.reset();
                break;
            }
            for (const InputActionTrace::ActionEventPtr& event : trace->events())
            {
                // The event must answer null here and not the old address, which would now point
                // to freed memory.
                EXPECT_EQ(event.action(), nullptr);
                EXPECT_EQ(event.control(), pad->buttonSouth) << "controls live as long as their manager";
                // Calling Reset touches the interaction object itself, so this does more than
                // compare a pointer: the object has to be alive after its action is gone.
                if (IInputInteraction* interaction = event.interaction())
                    interaction->Reset();
                EXPECT_GE(event.ReadValue<float>(), 0.0f);
            }
            EXPECT_EQ(trace->ToString(), text) << "the text names what was recorded";
            EXPECT_NE(text.find("control=" + path), std::string::npos) << text;
            trace.reset();
            map.reset();
        }
    }
} // namespace input_action_trace_tests
