/*
 * Checks that control IDs stay stable between passes, that a KeyDown records the right neighbours
 * for Tab, and that event types are filtered by clip, enabled state and hot control. The fixture
 * creates the GUI states around each test; Begin starts a pass on a list and Id requests controls
 * from it, so a test replays a pass by calling Begin and then the same Ids again. The larger tests
 * run tables of cases, with SCOPED_TRACE naming the one that failed.
 */
#include "Modules/IMGUI/GUIControlIDs.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr int32_t kGUIPassiveFocus = 2;
    constexpr int32_t kGUIKeyboardFocus = 1;

    class GUIControlIDsTest : public ::testing::Test
    {
      protected:
        void SetUp() override { CreateGUIStates(); }
        void TearDown() override { DestroyGUIStates(); }

        GUIState& State() { return GetGUIState(); }
        // One OnGUI pass of `list` under an event of `type`.
        void Begin(ControlIDList& list, int64_t type)
        {
            // Does by hand the part of a dispatch that GetControlID depends on. Without a current
            // list it would hand out numbers that no later pass could find again.
            State().event->type = type;
            State().currentObjectState = &list;
            list.BeginOnGUI();
        }
        int32_t Id(int32_t hint, int32_t focus = kGUIPassiveFocus, Rectf rect = Rectf(1, 2, 3, 4))
        {
            return GetControlID(State(), hint, focus, rect);
        }
    };

    TEST_F(GUIControlIDsTest, TheSameControlsInTheSameOrderKeepTheirIDs)
    {
        ControlIDList list;
        Begin(list, InputEvent::kLayout);
        // Declarators in one declaration are evaluated from left to right, so the controls are
        // requested in the order a, b, c.
        int32_t a = Id(5), b = Id(5), c = Id(9);
        EXPECT_NE(a, b);
        EXPECT_NE(b, c);
        Begin(list, InputEvent::kMouseDown);
        EXPECT_EQ(Id(5), a);
        EXPECT_EQ(Id(5), b);
        EXPECT_EQ(Id(9), c);
        // A pass that skips the first two finds the third from the cursor and keeps every ID.
        Begin(list, InputEvent::kRepaint);
        EXPECT_EQ(Id(9), c);
        Begin(list, InputEvent::kRepaint);
        // The entries passed over in the previous pass were not dropped, so the full sequence
        // still matches.
        EXPECT_EQ(Id(5), a);
        EXPECT_EQ(Id(5), b);
        EXPECT_EQ(Id(9), c);
        // Four passes leave three entries, which shows that no request after the first pass fell
        // through to the append.
        EXPECT_EQ(list.entries.size(), 3u);
    }

    TEST_F(GUIControlIDsTest, UsedEventsGetNoIDAndNoListHandsOutFreshOnes)
    {
        ControlIDList list;
        // A Used event returns before the list is searched, so even a list that starts out empty
        // gains no entry.
        Begin(list, InputEvent::kUsed);
        EXPECT_EQ(Id(5), -1);
        EXPECT_EQ(Id(6), -1);
        EXPECT_TRUE(list.entries.empty());

        State().currentObjectState = nullptr;
        // Read before the requests, because each request without a list advances the shared
        // counter by one.
        int32_t next = State().shared->nextControlID;
        EXPECT_EQ(Id(5), next);
        EXPECT_EQ(Id(5), next + 1);
    }

    TEST_F(GUIControlIDsTest, FocusableRectsAreStoredOutsideLayout)
    {
        ControlIDList list;
        Begin(list, InputEvent::kLayout);
        Id(1, kGUIKeyboardFocus, Rectf(10, 10, 10, 10));
        Id(2, kGUIPassiveFocus, Rectf(20, 20, 20, 20));
        // The Layout pass created the entry but did not store the rectangle, so the default of -1
        // is still there.
        EXPECT_FLOAT_EQ(list.entries[0].rect.x, -1);
        Begin(list, InputEvent::kRepaint);
        Id(1, kGUIKeyboardFocus, Rectf(10, 10, 10, 10));
        Id(2, kGUIPassiveFocus, Rectf(20, 20, 20, 20));
        EXPECT_FLOAT_EQ(list.entries[0].rect.x, 10);
        // The passive control was given a rectangle in the same Repaint, but only focusable ones
        // keep it.
        EXPECT_FLOAT_EQ(list.entries[1].rect.x, -1);
    }

    TEST_F(GUIControlIDsTest, FocusTypesThatAreFocusable)
    {
        // 4 is even but above 2, so it counts as focusable. -1 has its lowest bit set and counts
        // as odd, while -2 is neither odd nor above 2.
        const struct
        {
            int32_t type;
            bool focusable;
        } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}, {-1, true}, {-2, false}};
        for (const auto& c : cases)
            EXPECT_EQ(IsFocusableFocusType(c.type), c.focusable) << c.type;
    }

    TEST_F(GUIControlIDsTest, AKeyDownRecordsTheFocusableControlsAroundTheFocusedOne)
    {
        // IDs of three focusable controls and a passive one between them.
        ControlIDList list;
        // This pass fills the list first, because the case table below needs the real IDs as focus
        // targets and expected values.
        Begin(list, InputEvent::kLayout);
        int32_t f1 = Id(1, kGUIKeyboardFocus), p = Id(2), f2 = Id(3, kGUIKeyboardFocus), f3 = Id(4, kGUIKeyboardFocus);

        struct Case
        {
            const char* name;
            int32_t keyboardControl;
            int32_t enabled;
            int32_t first, last, previous, next;
            bool has;
        };
        // With focus on p, f1 has already been noted as previous when p matches, and f2 is the
        // first focusable control after it. With focus on 999 nothing matches, so previous is
        // overwritten up to f3 and next stays -1.
        const Case cases[] = {
            {"focus on the middle", f2, 1, f1, f3, f1, f3, true},
            {"focus on the first", f1, 1, f1, f3, -1, f2, true},
            {"focus on the last", f3, 1, f1, f3, f2, -1, true},
            {"focus on a passive control", p, 1, f1, f3, f1, f2, true},
            {"focus elsewhere", 999, 1, f1, f3, f3, -1, false},
            {"disabled GUI records nothing", f2, 0, -1, -1, -1, -1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            State().keyboardControl = c.keyboardControl;
            State().enabled = c.enabled;
            // Begin resets the recorded fields, so a case cannot pass on what the one before it
            // left behind.
            Begin(list, InputEvent::kKeyDown);
            Id(1, kGUIKeyboardFocus);
            Id(2);
            Id(3, kGUIKeyboardFocus);
            Id(4, kGUIKeyboardFocus);
            EXPECT_EQ(list.firstFocusable, c.first);
            EXPECT_EQ(list.lastFocusable, c.last);
            EXPECT_EQ(list.previousFocusable, c.previous);
            EXPECT_EQ(list.nextFocusable, c.next);
            EXPECT_EQ(list.hasKeyboardControl, c.has);
        }
    }

    TEST_F(GUIControlIDsTest, TabWrapsAcrossBehavioursInDepthOrder)
    {
        // Behaviour A issues a1, a2; B issues nothing focusable; C issues c1.
        ControlIDList a, b, c;
        Begin(a, InputEvent::kLayout);
        int32_t a1 = Id(1, kGUIKeyboardFocus), a2 = Id(2, kGUIKeyboardFocus);
        Begin(b, InputEvent::kLayout);
        // Hints are matched within one list only. Reusing 1 in three lists still gives different
        // IDs, because the counter behind them is shared.
        Id(1);
        Begin(c, InputEvent::kLayout);
        int32_t c1 = Id(1, kGUIKeyboardFocus);
        const std::vector<ControlIDList*> lists = {&a, &b, &c};

        // Runs the KeyDown over the three lists, since NextKeyboardControl reads the fields of
        // each; a list left out would still hold the records of an earlier focus.
        auto keyDownPass = [&](int32_t focused)
        {
            State().keyboardControl = focused;
            Begin(a, InputEvent::kKeyDown);
            Id(1, kGUIKeyboardFocus);
            Id(2, kGUIKeyboardFocus);
            Begin(b, InputEvent::kKeyDown);
            Id(1);
            Begin(c, InputEvent::kKeyDown);
            Id(1, kGUIKeyboardFocus);
        };
        struct Case
        {
            const char* name;
            int32_t focused;
            bool forward;
            int32_t expected;
        };
        // From a2 forward, list a has no next control, b is tried and has no first one, and c
        // gives c1. From a1 backward, the start is (0 - 1 + 3) % 3 = 2, which is c again. A focus
        // of 0 matches no control here, so the search begins at either end of the lists.
        const Case cases[] = {
            {"forward inside a behaviour", a1, true, a2},
            {"forward skips a behaviour without focusables", a2, true, c1},
            {"forward from the last wraps to the first", c1, true, a1},
            {"backward from the first wraps to the last", a1, false, c1},
            {"backward across behaviours", c1, false, a2},
            {"forward without focus starts at the first", 0, true, a1},
            {"backward without focus starts at the last", 0, false, c1},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            keyDownPass(k.focused);
            EXPECT_EQ(NextKeyboardControl(lists, k.forward), k.expected);
        }

        ControlIDList empty;
        EXPECT_EQ(NextKeyboardControl({&empty, &empty}, true), 0);
        EXPECT_EQ(NextKeyboardControl({&empty}, false), 0);
        // No lists at all returns before the modulo by the list count, which would otherwise
        // divide by zero.
        EXPECT_EQ(NextKeyboardControl({}, true), 0);
    }

    TEST_F(GUIControlIDsTest, EventTypesSeenByTheGUIAndByControls)
    {
        constexpr int32_t kHot = 10, kFocused = 20, kOther = 30;
        struct Case
        {
            const char* name;
            int64_t type;
            int32_t enabled;
            bool insideClip;
            int32_t hot;
            int32_t control;
            int64_t forGUI;
            int64_t forControl;
        };
        const int64_t I = InputEvent::kIgnore;
        // The last two columns are the results for the GUI and for the control. They differ where
        // a control is hot: a release outside the clip is Ignore for the GUI but still reaches
        // control 10, while an outside drag passes the GUI filter and is Ignore for control 30.
        const Case cases[] = {
            {"press inside", InputEvent::kMouseDown, 1, true, 0, kOther, InputEvent::kMouseDown,
             InputEvent::kMouseDown},
            {"press outside the clip", InputEvent::kMouseDown, 1, false, 0, kOther, I, I},
            {"drag outside reaches the hot control", InputEvent::kMouseDrag, 1, false, kHot, kHot,
             InputEvent::kMouseDrag, InputEvent::kMouseDrag},
            {"drag outside skips the others", InputEvent::kMouseDrag, 1, false, kHot, kOther, InputEvent::kMouseDrag,
             I},
            {"release outside reaches the hot control", InputEvent::kMouseUp, 1, false, kHot, kHot, I,
             InputEvent::kMouseUp},
            {"disabled press", InputEvent::kMouseDown, 0, true, 0, kOther, I, I},
            {"disabled press with a hot control", InputEvent::kMouseDown, 0, true, kHot, kHot, I, I},
            {"disabled repaint still draws", InputEvent::kRepaint, 0, false, 0, kOther, InputEvent::kRepaint,
             InputEvent::kRepaint},
            {"disabled layout", InputEvent::kLayout, 0, false, kHot, kOther, InputEvent::kLayout, InputEvent::kLayout},
            {"disabled key", InputEvent::kKeyDown, 0, true, 0, kOther, I, I},
            {"key outside reaches the focused control", InputEvent::kKeyDown, 1, false, kHot, kFocused,
             InputEvent::kKeyDown, InputEvent::kKeyDown},
            {"key outside skips the others", InputEvent::kKeyDown, 1, false, kHot, kOther, InputEvent::kKeyDown, I},
            {"scroll inside", InputEvent::kScrollWheel, 1, true, kHot, kOther, InputEvent::kScrollWheel,
             InputEvent::kScrollWheel},
            {"type 16 outside", 16, 1, false, 0, kOther, I, I},
            {"type 20 outside with a hot control", 20, 1, false, kHot, kOther, 20, I},
            {"types above 21 pass", 22, 1, false, kHot, kOther, 22, 22},
            {"drag update outside with a hot control passes", InputEvent::kDragUpdated, 1, false, kHot, kOther, I,
             InputEvent::kDragUpdated},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GUIState& s = State();
            s.event->type = c.type;
            s.enabled = c.enabled;
            // The filters compare the field with zero, so -1 counts as inside just as 1 would.
            s.clipState.mouseInsideVisibleRect = c.insideClip ? -1 : 0;
            s.shared->hotControl = c.hot;
            s.keyboardControl = kFocused;
            EXPECT_EQ(GetEventTypeForGUI(s), c.forGUI);
            EXPECT_EQ(GetEventTypeForControl(s, c.control), c.forControl);
        }
    }

} // namespace
