#pragma once
// Hands each GUI event to the behaviours with an OnGUI method, in the order
// their layout pass left them, with the right per-display state: behaviours
// without GUI layout see the event first, the layout pass (a Layout event)
// orders the others by depth, input events go from the lowest depth upward until
// one uses the event, repaints from the highest depth down. Keyboard focus of
// each display survives between its events; Tab and Shift+Tab move it.
//
// Main thread only; the GUI states (GUIState.h) must exist.

#include "Modules/IMGUI/GUIControlIDs.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"

#include <array>
#include <cstdint>
#include <vector>

// One behaviour with an OnGUI method, as the dispatch sees it.
class GUIBehaviour
{
  public:
    enum class CallResult
    {
        kReturned,
        // OnGUI threw; the managed side has ended the GUI frame itself.
        kThrew,
    };

    virtual ~GUIBehaviour() = default;
    virtual bool UsesGUILayout() const = 0;
    // Bit d set: the behaviour receives display d's events.
    virtual uint32_t GetDisplayMask() const = 0;
    // False once the behaviour's object is destroyed.
    virtual bool IsAlive() const = 0;
    virtual ControlIDList& GetControlIDList() = 0;
    // Runs OnGUI between the managed frame's begin and end (layoutType 0 without
    // GUI layout, 1 with it).
    virtual CallResult CallOnGUI(GUIState& state, int32_t layoutType) = 0;
};

// One OnGUI call on display `display`'s state: resets the per-call values,
// runs the clip begin and end around it (a throwing OnGUI drops its clips
// without the balance check). True when the event ended as Used.
bool DoBehaviourOnGUI(int32_t display, GUIBehaviour& behaviour, int32_t layoutType);

class GUIManager
{
  public:
    // Appended at the end; adding one already present moves it there.
    void AddBehaviour(GUIBehaviour* behaviour);
    void RemoveBehaviour(GUIBehaviour* behaviour);

    // Dispatches `event` (display from its displayIndex, 0..7); afterwards its
    // type is the final one (Used when a control used it). isInputEvent: a
    // queued input event, else a repaint or other non-input event.
    void DoGUIEvent(InputEvent& event, bool isInputEvent);
    // A Repaint of the display's most recent event.
    void Repaint(int32_t display);
    // Remembers a queued event as its display's most recent one.
    void SetLastEvent(const InputEvent& event);

    bool GetMouseUsed() const { return m_MouseUsed; }

  private:
    struct Snapshot
    {
        int32_t keyboardControl = 0;
        int32_t keyboardFocusAllowed = 1;
    };
    struct DepthNode
    {
        int32_t depth;
        GUIBehaviour* behaviour;
    };

    std::vector<GUIBehaviour*> m_Behaviours;
    std::vector<DepthNode> m_DepthList;
    std::array<Snapshot, kGUIDisplayCount> m_Snapshots{};
    std::array<InputEvent, kGUIDisplayCount> m_LastEvents;
    bool m_MouseUsed = false;
};
