#pragma once
// The object probe behind input scripts' `tap-object PATH`: where the UI element at a
// hierarchy path lies on screen, so that a tap goes the whole road of a touch (view,
// touch slots, input module, raycast, click) at an object a test names instead of at
// coordinates that a layout change would break.
//
// Thread: main thread, between frames (it reads the loaded scenes' transforms).

#include <string>
#include <vector>

// The centre of the rectangle of the active UI element at `path` (as the engine's find by
// path reads it), in view points of a view `viewWidth` x `viewHeight` points over the
// engine's screen: overlay canvases place rectangles in screen pixels, other canvases
// through their camera. False with a one-line reason when there is no such element, it is
// on no canvas, its canvas has no camera or its centre lies off the screen.
bool ProbeUIElementCentre(const std::string& path, double viewWidth, double viewHeight, double& x, double& y,
                          std::string& error);

// Every control (UI selectable) of the loaded scenes, active or not, as "PATH: what it
// shows": "sprite NAME" when its image's sprite has a visible pixel, "icon CHILD sprite
// NAME" for a child image's, "text \"...\"" for a non-empty text below it, "picture" or
// "text beside it" for a clear button over a tile, "text entry" for an input field, "slider
// handle" for a slider with a handle graphic; "nothing" otherwise. A shown control's line ends
// with its screen rectangle in pixels, " at LEFT,BOTTOM-RIGHT,TOP". False with the blank
// controls named in `error` when one shows nothing, and with those that lie partly outside the
// screen when one does.
bool ProbeControlsShown(std::vector<std::string>& lines, std::string& error);
