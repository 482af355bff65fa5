/*
 * Dispatches one GUI event to the registered behaviours and keeps each display's focus between
 * events. DoGUIEvent copies the event into the display's state, restores the focus snapshot, calls
 * the behaviours without layout, runs a Layout pass that builds m_DepthList, and then walks that
 * list with the real event. Each call goes through DoBehaviourOnGUI, which resets the per-call
 * state and reports whether the event was used. Tab is handled after the walk, and the snapshot is
 * saved last.
 */
#include "Modules/IMGUI/GUIManager.h"

#include <algorithm>

namespace
{
    constexpr int32_t kGUINoLayout = 0;
    constexpr int32_t kGUIWithLayout = 1;
    constexpr uint8_t kGUIShiftModifier = 1;

    // +1 for Tab, -1 for Shift+Tab (also the back-tab character), 0 for anything else.
    int32_t GUITabDirection(const InputEvent& e)
    {
        if (e.type != InputEvent::kKeyDown || (e.character != 9 && e.character != 25))
            return 0;
        return (e.flags & kGUIShiftModifier) ? -1 : 1;
    }

    bool GUIBehaviourOnDisplay(const GUIBehaviour& b, int32_t display)
    {
        // The shift needs a display below 32, and DoGUIEvent has limited it by then. Display 1
        // tests bit value 2, so a mask of 1 skips it.
        return (b.GetDisplayMask() & (1u << static_cast<uint32_t>(display))) != 0;
    }
} // namespace

bool DoBehaviourOnGUI(int32_t display, GUIBehaviour& behaviour, int32_t layoutType)
{
    GUIState& state = GetGUIStateForDisplay(display);
    // While suspended, nothing is reset and OnGUI does not run, so the event keeps its type.
    if (state.shared->suspended)
        return false;

    ControlIDList& list = behaviour.GetControlIDList();
    GUIClip::BeginOnGUI(state);
    state.currentObjectState = &list;
    // Colours, enabled and depth are reset for each call, so what one OnGUI sets does not carry
    // over into the next behaviour.
    state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1, 1, 1, 1);
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    list.BeginOnGUI();
    ++state.onGUIDepth;

    const GUIBehaviour::CallResult result = behaviour.CallOnGUI(state, layoutType);

    state.mouseTooltip.reset();
    state.keyTooltip.reset();
    // With no current list, a GetControlID call outside OnGUI cannot add entries to this
    // behaviour.
    state.currentObjectState = nullptr;
    --state.onGUIDepth;
    if (result == GUIBehaviour::CallResult::kThrew)
    {
        // The clips a throwing OnGUI left pushed are no imbalance of its making.
        state.clipState.clips.clear();
        return false;
    }
    GUIClip::EndOnGUI(state);
    return state.event->type == InputEvent::kUsed;
}

void GUIManager::AddBehaviour(GUIBehaviour* behaviour)
{
    // Removing first keeps a behaviour from being listed, and so called, twice.
    RemoveBehaviour(behaviour);
    m_Behaviours.push_back(behaviour);
}

void GUIManager::RemoveBehaviour(GUIBehaviour* behaviour)
{
    m_Behaviours.erase(std::remove(m_Behaviours.begin(), m_Behaviours.end(), behaviour), m_Behaviours.end());
    m_DepthList.erase(std::remove_if(m_DepthList.begin(), m_DepthList.end(),
                                     [behaviour](const DepthNode& n) { return n.behaviour == behaviour; }),
                      m_DepthList.end());
}

void GUIManager::SetLastEvent(const InputEvent& event)
{
    if (event.displayIndex >= 0 && event.displayIndex < kGUIDisplayCount)
        m_LastEvents[event.displayIndex] = event;
}

void GUIManager::Repaint(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return;
    // Works on a copy, so the remembered event keeps its own type while its other fields, such as
    // the mouse position, are replayed.
    InputEvent e = m_LastEvents[display];
    e.type = InputEvent::kRepaint;
    e.displayIndex = display;
    DoGUIEvent(e, false);
}

void GUIManager::DoGUIEvent(InputEvent& event, bool isInputEvent)
{
    const int32_t d = event.displayIndex;
    if (d < 0 || d >= kGUIDisplayCount)
        return;
    GUIState& state = GetGUIStateForDisplay(d);
    state.pixelsPerPoint = 1.0f;
    if (GUIManagedCalls* calls = GetGUIManagedCalls())
        calls->MakeMasterEventCurrent(d);
    *state.event = event;
    // The early return lies above this line, so the pop at the end matches each push.
    PushGUIDisplay(d);
    state.SetKeyboardControl(m_Snapshots[d].keyboardControl);
    state.keyboardFocusAllowed = m_Snapshots[d].keyboardFocusAllowed;

    if (m_Behaviours.empty())
        m_MouseUsed = false;
    else
    {
        // Type and Tab direction are taken now, because the Layout pass overwrites the type and an
        // OnGUI may change it to Used.
        const int64_t savedType = state.event->type;
        const int32_t tab = GUITabDirection(*state.event);

        // A private copy: behaviours may join or leave while OnGUI runs.
        const std::vector<GUIBehaviour*> walk = m_Behaviours;
        std::vector<GUIBehaviour*> layoutBehaviours;
        bool used = false;
        for (GUIBehaviour* b : walk)
        {
            // One that left during an earlier OnGUI of this walk is gone.
            if (std::find(m_Behaviours.begin(), m_Behaviours.end(), b) == m_Behaviours.end())
                continue;
            if (!GUIBehaviourOnDisplay(*b, d))
                continue;
            // Behaviours with layout are collected even after the event was used, so they still
            // get their Layout pass.
            if (b->UsesGUILayout())
                layoutBehaviours.push_back(b);
            else if (!used)
                used = DoBehaviourOnGUI(d, *b, kGUINoLayout);
        }

        if (!layoutBehaviours.empty())
        {
            m_DepthList.clear();
            state.event->type = InputEvent::kLayout;
            for (GUIBehaviour* b : layoutBehaviours)
            {
                if (!b->IsAlive())
                    continue;
                DoBehaviourOnGUI(d, *b, kGUIWithLayout);
                // The depth has to be read straight after the call, since the next one resets it
                // to 1.
                m_DepthList.push_back({state.depth, b});
            }
            // Stable, so equal depths keep the order of registration: a and b both at 1 stay a, b,
            // but if a sets its depth to 5 the order is b, a.
            std::stable_sort(m_DepthList.begin(), m_DepthList.end(),
                             [](const DepthNode& a, const DepthNode& b) { return a.depth < b.depth; });
            // An event a plain behaviour already used stays used.
            state.event->type = used ? InputEvent::kUsed : savedType;
        }

        if (isInputEvent)
        {
            state.isMouseUsed = m_MouseUsed ? 1 : 0;
            if (!used)
                for (size_t i = 0; i < m_DepthList.size() && !used; ++i)
                    if (m_DepthList[i].behaviour->IsAlive())
                        used = DoBehaviourOnGUI(d, *m_DepthList[i].behaviour, kGUIWithLayout);
            // A press that nobody used takes the keyboard focus away.
            if (savedType == InputEvent::kMouseDown && !used)
                state.keyboardControl = 0;
            if (savedType == InputEvent::kMouseDown || savedType == InputEvent::kMouseUp)
                state.isMouseUsed |= used ? 1 : 0;
        }
        else
        {
            m_MouseUsed = false;
            state.isMouseUsed = 0;
            for (size_t i = m_DepthList.size(); i-- > 0;)
                if (m_DepthList[i].behaviour->IsAlive())
                    DoBehaviourOnGUI(d, *m_DepthList[i].behaviour, kGUIWithLayout);
        }

        // Has to follow the walk, because the KeyDown pass is what records the controls around the
        // focused one. A KeyDown that a behaviour used does not move the focus.
        if (tab != 0 && !used && !m_DepthList.empty())
        {
            std::vector<ControlIDList*> lists;
            for (const DepthNode& n : m_DepthList)
                lists.push_back(&n.behaviour->GetControlIDList());
            const int32_t next = NextKeyboardControl(lists, tab > 0);
            state.keyboardControl = next == -1 ? 0 : next;
        }
        m_MouseUsed = state.isMouseUsed != 0;
        if (m_MouseUsed)
            if (GUIManagedCalls* calls = GetGUIManagedCalls())
                calls->SetMouseMoved();
    }

    event.type = state.event->type;
    // Saved after the click and Tab handling, so the next event on this display starts from the
    // focus they left.
    m_Snapshots[d].keyboardControl = state.keyboardControl;
    m_Snapshots[d].keyboardFocusAllowed = state.keyboardFocusAllowed;
    PopGUIDisplay();
}
