#pragma once
// The object probe behind input scripts' `tap-object PATH`: where the UI element at a
// hierarchy path lies on screen, so that a tap goes the whole road of a touch (view,
// touch slots, input module, raycast, click) at an object a test names instead of at
// coordinates that a layout change would break.
//
// Thread: main thread, between frames (it reads the loaded scenes' transforms).

#include <string>

// The centre of the rectangle of the active UI element at `path` (as the engine's find by
// path reads it), in view points of a view `viewWidth` x `viewHeight` points over the
// engine's screen: overlay canvases place rectangles in screen pixels, other canvases
// through their camera. False with a one-line reason when there is no such element, it is
// on no canvas, its canvas has no camera or its centre lies off the screen.
bool ProbeUIElementCentre(const std::string& path, double viewWidth, double viewHeight, double& x, double& y,
                          std::string& error);
