#pragma once
// Control IDs of immediate-mode controls, keyboard focus order and the event
// type a control sees. Controls have no objects: a behaviour's ControlIDList
// hands out IDs that stay the same from one event to the next as long as the
// same controls are requested in the same order, and while a KeyDown passes it
// records the focusable controls around the focused one so that Tab and
// Shift+Tab can move focus.

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

// Managed focus type: 1 is keyboard focus, 0 and 2 are passive; any other odd
// value or value above 2 is focusable as well.
inline bool IsFocusableFocusType(int32_t focusType)
{
    return (focusType & 1) != 0 || focusType > 2;
}

class ControlIDList
{
  public:
    enum TabState : int32_t
    {
        kBeforeKeyboardControl = 1,
        kKeyboardControlSeen = 2,
        kSuccessorRecorded = 3,
    };

    struct Entry
    {
        int32_t hint = 0;
        int32_t id = 0;
        bool focusable = false;
        Rectf rect = Rectf(-1.0f, -1.0f, -1.0f, -1.0f);
    };

    // At the start of every OnGUI call; the entries survive.
    void BeginOnGUI();
    // The ID of the next control with this hint, searched from the cursor.
    int32_t NextID(SharedGUIState& shared, int32_t hint, bool focusable);

    TabState tabState = kBeforeKeyboardControl;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardControl = false;
    std::vector<Entry> entries;
    int32_t cursor = 0;
};

// The ID of a control of the state's current behaviour; -1 during a Used event.
int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect);

// The control that Tab (forward) or Shift+Tab moves focus to, over the lists in
// depth order; 0 when no list issued a focusable control.
int32_t NextKeyboardControl(const std::vector<ControlIDList*>& lists, bool forward);

// The event type as the GUI sees it: mouse presses outside the clip and every
// input event while the GUI is disabled become Ignore.
InputEvent::Type GetEventTypeForGUI(const GUIState& state);
// As a control sees it: while a control holds the mouse, mouse events outside
// the clip reach only that control and key events only it or the focused one.
InputEvent::Type GetEventTypeForControl(const GUIState& state, int32_t controlID);
