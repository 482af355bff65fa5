#pragma once
// The displays as scripts see them: the native side of the managed Display's internal
// calls (system and rendering sizes of a display's screen, relative mouse positions) and
// the hand-over of the engine's display table to the managed display list.
//
// A display's handle is the address of its screen; a handle the display manager does not
// know (zero included) reads no size, so scripts cannot make the shell touch anything but
// its own screens.
// Thread: main thread.

namespace iphone
{
    // Adds the internal calls' registrar (before the managed runtime starts).
    void InstallDisplayScriptBindings();
    // Display.RecreateDisplayList with one handle per slot of the display table.
    void SendDisplayTableToScripts();
    // Display.FireDisplaysUpdated.
    void SendDisplaysUpdatedToScripts();
} // namespace iphone
