/*
 * Hands out control IDs during an OnGUI pass, picks the control that Tab moves to and filters
 * event types. BeginOnGUI has to run first: it rewinds the cursor from which NextID matches hints
 * against the entries of earlier passes. On a KeyDown, GetControlID also advances the list's
 * tabState and notes the neighbours of the focused control, which NextKeyboardControl reads once
 * the pass is over. The event type functions only read the state.
 */
#include "Modules/IMGUI/GUIControlIDs.h"

namespace
{
    // Further mouse-related event types that the filters name by number.
    constexpr int64_t kGUIMouseRelatedType16 = 16;
    constexpr int64_t kGUIMouseRelatedType20 = 20;
    constexpr int64_t kGUIMouseRelatedType21 = 21;
} // namespace

void ControlIDList::BeginOnGUI()
{
    cursor = 0;
    firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
    hasKeyboardControl = false;
    tabState = kBeforeKeyboardControl;
}

int32_t ControlIDList::NextID(SharedGUIState& shared, int32_t hint, bool focusable)
{
    // Entries before the cursor are out of reach, so equal hints still get separate IDs: with
    // hints 5, 5, 9 stored, the second request for 5 starts at index 1.
    for (size_t i = static_cast<size_t>(cursor); i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        cursor = static_cast<int32_t>(i) + 1;
        if (entries[i].id != 0)
            return entries[i].id;
        break;
    }
    Entry e;
    e.hint = hint;
    e.id = shared.nextControlID++;
    e.focusable = focusable;
    entries.push_back(e);
    // A miss moves the cursor past everything, so later requests in this pass get new IDs too:
    // with 5, 9 stored, asking for 7 and then 9 appends both.
    cursor = static_cast<int32_t>(entries.size());
    return e.id;
}

int32_t GetControlID(GUIState& state, int32_t hint, int32_t focusType, const Rectf& rect)
{
    ControlIDList* list = state.currentObjectState;
    if (!list)
        return state.shared->nextControlID++;
    const int64_t type = state.event->type;
    // Leaving before NextID keeps the cursor and the entries as they were.
    if (type == InputEvent::kUsed)
        return -1;

    const bool focusable = IsFocusableFocusType(focusType);
    const int32_t id = list->NextID(*state.shared, hint, focusable);

    if (type == InputEvent::kKeyDown && state.enabled)
    {
        if (focusable)
        {
            // With focusable controls 11, 12, 13 and focus on 12, 11 becomes first and previous,
            // 12 changes the state, 13 becomes next, and last ends as 13.
            if (list->tabState == ControlIDList::kKeyboardControlSeen)
            {
                list->nextFocusable = id;
                list->tabState = ControlIDList::kSuccessorRecorded;
            }
            else if (list->tabState == ControlIDList::kBeforeKeyboardControl)
            {
                if (list->firstFocusable == -1)
                    list->firstFocusable = id;
                if (id == state.keyboardControl)
                {
                    list->tabState = ControlIDList::kKeyboardControlSeen;
                    list->hasKeyboardControl = true;
                }
                else
                    list->previousFocusable = id;
            }
            list->lastFocusable = id;
        }
        else if (id == state.keyboardControl)
        {
            // A passive control can hold the focus; it splits the order without being recorded as
            // first or last.
            list->tabState = ControlIDList::kKeyboardControlSeen;
            list->hasKeyboardControl = true;
        }
    }

    if (focusable && type != InputEvent::kLayout)
    {
        // The entry the ID came from: the one just before the cursor.
        if (list->cursor > 0 && static_cast<size_t>(list->cursor) <= list->entries.size())
            list->entries[list->cursor - 1].rect = rect;
    }
    return id;
}

int32_t NextKeyboardControl(const std::vector<ControlIDList*>& lists, bool forward)
{
    const int n = static_cast<int>(lists.size());
    if (n == 0)
        return 0;
    int q = -1;
    for (int i = 0; i < n; ++i)
        if (lists[i]->hasKeyboardControl)
        {
            q = i;
            break;
        }

    if (forward)
    {
        if (q >= 0 && lists[q]->nextFocusable != -1)
            return lists[q]->nextFocusable;
        // The focused list comes up again as the last try, so a lone list wraps to its own first
        // control.
        const int start = q >= 0 ? (q + 1) % n : 0;
        for (int k = 0; k < n; ++k)
        {
            const ControlIDList* l = lists[(start + k) % n];
            if (l->firstFocusable != -1)
                return l->firstFocusable;
        }
        return 0;
    }

    if (q >= 0 && lists[q]->previousFocusable != -1)
        return lists[q]->previousFocusable;
    // Adding n keeps the left operand of % from going negative. With n = 3 and q = 0 the lists are
    // tried as 2, 1, 0, the focused one last.
    const int start = q >= 0 ? (q - 1 + n) % n : n - 1;
    for (int k = 0; k < n; ++k)
    {
        const ControlIDList* l = lists[(start - k + n) % n];
        if (l->lastFocusable != -1)
            return l->lastFocusable;
    }
    return 0;
}

InputEvent::Type GetEventTypeForGUI(const GUIState& state)
{
    const int64_t t = state.event->type;
    if (state.enabled)
    {
        if (state.clipState.mouseInsideVisibleRect == 0 &&
            (t == InputEvent::kMouseDown || t == InputEvent::kMouseUp || t == InputEvent::kDragUpdated ||
             t == InputEvent::kDragPerform || t == kGUIMouseRelatedType16))
            return InputEvent::kIgnore;
        return static_cast<InputEvent::Type>(t);
    }
    if (t == InputEvent::kRepaint || t == InputEvent::kLayout || t == InputEvent::kUsed)
        return static_cast<InputEvent::Type>(t);
    return InputEvent::kIgnore;
}

InputEvent::Type GetEventTypeForControl(const GUIState& state, int32_t controlID)
{
    const int32_t hot = state.shared->hotControl;
    if (hot == 0)
        return GetEventTypeForGUI(state);

    const int64_t t = state.event->type;
    const auto pass = static_cast<InputEvent::Type>(t);
    if (t > kGUIMouseRelatedType21)
        return pass;
    const bool inside = state.clipState.mouseInsideVisibleRect != 0;
    switch (t)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
    case kGUIMouseRelatedType20:
    case kGUIMouseRelatedType21:
        if (!state.enabled)
            return InputEvent::kIgnore;
        // The hot control keeps getting mouse events outside the clip, so it can see the release
        // that ends a drag.
        return inside || controlID == hot ? pass : InputEvent::kIgnore;
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp:
    case InputEvent::kScrollWheel:
        if (!state.enabled)
            return InputEvent::kIgnore;
        return controlID == hot || inside || controlID == state.keyboardControl ? pass : InputEvent::kIgnore;
    // Drag updates land here and pass even outside the clip, where GetEventTypeForGUI would turn
    // them into Ignore.
    default:
        return pass;
    }
}
