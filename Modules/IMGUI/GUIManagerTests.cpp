/*
 * Drives GUIManager with scripted behaviours and checks who gets called, with which event type and
 * in what order. ScriptedGUIBehaviour appends each call to a shared list, and its public fields
 * make it use an event, fail, die or run a hook in the middle of a dispatch. The fixture creates
 * the GUI states, clears both lists and captures log messages; Send dispatches one event and
 * returns the type it ended with. Tests compare the whole call list, so an extra call fails them
 * as well as a missing one.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string>& GUIManagerTestCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    std::vector<std::string>& GUIManagerTestLog()
    {
        // Kept in a function static, because the log callback is a free function and has no
        // fixture to write to.
        static std::vector<std::string> messages;
        return messages;
    }
    void CaptureGUIManagerTestLog(const LogEntry& entry, LogType, bool)
    {
        GUIManagerTestLog().emplace_back(entry.message);
    }

    // Logs "<name>:<event type>" for every OnGUI call; issues two focusable controls.
    class ScriptedGUIBehaviour : public GUIBehaviour
    {
      public:
        ScriptedGUIBehaviour(std::string name, bool layout) : m_Name(std::move(name)), m_Layout(layout) {}
        bool UsesGUILayout() const override { return m_Layout; }
        uint32_t GetDisplayMask() const override { return mask; }
        bool IsAlive() const override { return alive; }
        ControlIDList& GetControlIDList() override { return m_IDs; }
        CallResult CallOnGUI(GUIState& state, int32_t) override
        {
            // Taken before anything else, since the type in the state may be changed to Used
            // further down.
            const int64_t type = state.event->type;
            GUIManagerTestCalls().push_back(m_Name + ":" + std::to_string(type));
            // Both requests use focus type 1, so each behaviour offers two Tab stops. Their IDs
            // are kept for the focus checks.
            controls[0] = GetControlID(state, 1, 1, Rectf(0, 0, 1, 1));
            controls[1] = GetControlID(state, 2, 1, Rectf(0, 0, 1, 1));
            if (type == usesType)
                state.event->type = InputEvent::kUsed;
            if (onCall)
                onCall();
            if (throws)
            {
                Vector2f scroll(0, 0);
                // Leaves a clip pushed, as an OnGUI interrupted halfway would. The failure is
                // reported by the return value; no C++ exception is thrown.
                GUIClip::Push(state, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0), false);
                return CallResult::kThrew;
            }
            return CallResult::kReturned;
        }

        uint32_t mask = 0xff;
        bool alive = true;
        bool throws = false;
        // -1 matches none of the event types sent here, so by default a behaviour uses nothing.
        int64_t usesType = -1;
        int32_t controls[2] = {0, 0};
        std::function<void()> onCall;

      private:
        std::string m_Name;
        bool m_Layout;
        ControlIDList m_IDs;
    };

    class GUIManagerTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            CreateGUIStates();
            GUIManagerTestCalls().clear();
            GUIManagerTestLog().clear();
            RegisterLogCallback(&CaptureGUIManagerTestLog);
        }
        void TearDown() override
        {
            // The callback is removed before the states are destroyed, so nothing logged during
            // the teardown is captured.
            UnregisterLogCallback(&CaptureGUIManagerTestLog);
            DestroyGUIStates();
        }
        static InputEvent Event(int64_t type, int32_t display = 0)
        {
            InputEvent e(display);
            e.type = type;
            return e;
        }
        int64_t Send(int64_t type, bool input = true, int32_t display = 0)
        {
            InputEvent e = Event(type, display);
            manager.DoGUIEvent(e, input);
            return e.type;
        }
        static std::vector<std::string>& Calls() { return GUIManagerTestCalls(); }

        GUIManager manager;
    };

    const std::string kLayoutTag = std::to_string(InputEvent::kLayout);
    const std::string kDownTag = std::to_string(InputEvent::kMouseDown);
    const std::string kRepaintTag = std::to_string(InputEvent::kRepaint);

    TEST_F(GUIManagerTest, LayoutPassThenInputFromTheLowestDepthUntilUsed)
    {
        ScriptedGUIBehaviour plain("plain", false), a("a", true), b("b", true);
        manager.AddBehaviour(&a);
        manager.AddBehaviour(&plain);
        manager.AddBehaviour(&b);
        a.usesType = InputEvent::kMouseDown;
        GetGUIStateForDisplay(0).keyboardControl = 0;

        EXPECT_EQ(Send(InputEvent::kMouseDown), InputEvent::kUsed);
        // plain was added second but is called first, as it has no layout. a and b share depth 1
        // and keep the order they were added in; a uses the press, so b sees only its Layout.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"plain:" + kDownTag, "a:" + kLayoutTag, "b:" + kLayoutTag,
                                                     "a:" + kDownTag}));

        Calls().clear();
        // Sent as a non-input event, so the depth list is walked from its end and b now comes
        // before a. a only uses MouseDown, so the type comes back unchanged.
        EXPECT_EQ(Send(InputEvent::kRepaint, false), InputEvent::kRepaint);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"plain:" + kRepaintTag, "a:" + kLayoutTag, "b:" + kLayoutTag,
                                                     "b:" + kRepaintTag, "a:" + kRepaintTag}));
    }

    TEST_F(GUIManagerTest, APlainBehaviourThatUsesTheEventStopsTheRest)
    {
        ScriptedGUIBehaviour first("first", false), second("second", false), layout("layout", true);
        first.usesType = InputEvent::kMouseDown;
        manager.AddBehaviour(&first);
        manager.AddBehaviour(&second);
        manager.AddBehaviour(&layout);
        EXPECT_EQ(Send(InputEvent::kMouseDown), InputEvent::kUsed);
        // second is passed over once first has used the press, while layout still gets its Layout
        // call but no MouseDown.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"first:" + kDownTag, "layout:" + kLayoutTag}));
    }

    TEST_F(GUIManagerTest, KeyboardFocusSurvivesUsedClicksAndIsClearedByUnusedOnes)
    {
        ScriptedGUIBehaviour a("a", true);
        manager.AddBehaviour(&a);
        Send(InputEvent::kLayout, false);
        // Give focus through a key-down's Tab.
        InputEvent tab = Event(InputEvent::kKeyDown);
        tab.character = 9;
        // Nothing has the focus yet, so Tab takes the first focusable control.
        manager.DoGUIEvent(tab, true);
        EXPECT_EQ(GetGUIStateForDisplay(0).keyboardControl, a.controls[0]);
        // The same event can be sent again because nobody used it and its type is still KeyDown.
        // With focus on controls[0], the pass records controls[1] as next.
        manager.DoGUIEvent(tab, true);
        EXPECT_EQ(GetGUIStateForDisplay(0).keyboardControl, a.controls[1]);
        InputEvent backTab = tab;
        backTab.flags = 1; // Shift
        manager.DoGUIEvent(backTab, true);
        EXPECT_EQ(GetGUIStateForDisplay(0).keyboardControl, a.controls[0]);

        a.usesType = InputEvent::kMouseDown;
        Send(InputEvent::kMouseDown);
        EXPECT_EQ(GetGUIStateForDisplay(0).keyboardControl, a.controls[0]);
        a.usesType = -1;
        // The same press with nobody using it clears the focus that the used one had kept.
        Send(InputEvent::kMouseDown);
        EXPECT_EQ(GetGUIStateForDisplay(0).keyboardControl, 0);
    }

    TEST_F(GUIManagerTest, DisplayMasksAndDestroyedBehavioursAreSkipped)
    {
        ScriptedGUIBehaviour onlyZero("zero", true), both("both", true), dying("dying", true);
        // Only bit 0 is set, so an event for display 1 does not reach this behaviour, not even its
        // Layout.
        onlyZero.mask = 1;
        manager.AddBehaviour(&onlyZero);
        manager.AddBehaviour(&dying);
        manager.AddBehaviour(&both);
        // The behaviour dies inside its own Layout call, so it is still put on the depth list. The
        // check before the MouseDown call then skips it, which is why the log shows only its
        // Layout.
        dying.onCall = [&]
        {
            if (GetGUIState().event->type == InputEvent::kLayout)
                dying.alive = false;
        };
        Send(InputEvent::kMouseDown, true, 1);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"dying:" + kLayoutTag, "both:" + kLayoutTag, "both:" + kDownTag}));
    }

    TEST_F(GUIManagerTest, AThrowingOnGUILeavesTheOthersWorkingWithoutABalanceError)
    {
        ScriptedGUIBehaviour thrower("thrower", true), after("after", true);
        thrower.throws = true;
        manager.AddBehaviour(&thrower);
        manager.AddBehaviour(&after);
        // The Layout pass fails too, yet thrower stays on the depth list and is called again for
        // the Repaint, last because the order is reversed.
        Send(InputEvent::kRepaint, false);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"thrower:" + kLayoutTag, "after:" + kLayoutTag,
                                                     "after:" + kRepaintTag, "thrower:" + kRepaintTag}));
        // A failed call drops its clips and returns before the clip end, so no imbalance is
        // reported. The OnGUI depth is still back at 0, as it is lowered before the result is
        // looked at.
        EXPECT_TRUE(GUIManagerTestLog().empty());
        EXPECT_TRUE(GetGUIStateForDisplay(0).clipState.clips.empty());
        EXPECT_EQ(GetGUIStateForDisplay(0).onGUIDepth, 0);
    }

    TEST_F(GUIManagerTest, ABehaviourRemovedDuringTheWalkIsNotCalled)
    {
        ScriptedGUIBehaviour first("first", false), second("second", false);
        // second is still in the copy being walked, but it is looked up in the current list before
        // its turn and is not found.
        first.onCall = [&] { manager.RemoveBehaviour(&second); };
        manager.AddBehaviour(&first);
        manager.AddBehaviour(&second);
        Send(InputEvent::kMouseDown);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"first:" + kDownTag}));
    }

    TEST_F(GUIManagerTest, ARepaintReplaysTheDisplaysLastEventAndSuspensionSkipsOnGUI)
    {
        ScriptedGUIBehaviour a("a", false);
        manager.AddBehaviour(&a);
        // Stored as a drag on display 2. Repaint should change only the type, so the position of
        // 42 has to arrive in OnGUI.
        InputEvent last = Event(InputEvent::kMouseDrag, 2);
        last.mousePosition[0] = 42;
        manager.SetLastEvent(last);
        float seenX = -1;
        a.onCall = [&] { seenX = GetGUIState().event->mousePosition[0]; };
        manager.Repaint(2);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"a:" + kRepaintTag}));
        EXPECT_FLOAT_EQ(seenX, 42);

        Calls().clear();
        // The dispatch still runs, but each behaviour call returns before OnGUI, so nothing is
        // logged.
        GetSharedGUIState().suspended = 1;
        manager.Repaint(2);
        EXPECT_TRUE(Calls().empty());
    }

} // namespace
