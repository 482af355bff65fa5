#pragma once
// The immediate-mode GUI module: runs the OnGUI methods of script behaviours. Register
// (before the managed runtime starts) adds the internal calls of the managed GUI classes;
// Initialize creates the per-display GUI states and the GUIManager, fills the behaviour
// hooks (linking OnGUI behaviours, calling them), the player loop's GUI step (queued input
// events, then a Repaint of the display), the serialized style class query, the GUI clip
// device over the graphics device and the managed GUI calls, and holds OnGUI calls from the
// managed domain's unload until its reload; Cleanup undoes that and drops the materials and
// the clip texture.
//
// Main thread.

#include <cstdint>

class GUIManager;

namespace IMGUIModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // Null while the module is not initialised.
    GUIManager* GetGUIManager();
    // The queued input events of this frame, then a Repaint of `display` (the player loop's
    // GUI step).
    void DisplayGUI(int32_t display);
} // namespace IMGUIModule

// Real time since start-up of the display's last press, release or key press.
float GetGUICursorFlashOffset(int32_t display);

// The internal calls of Event, GUIStyleState, GUIStyle, GUISettings, GUI, GUIClip,
// GUILayoutUtility and GUIUtility.
void RegisterIMGUIInternalCalls();
