#pragma once
// Orientation conversions shared by the shell's views, controllers and splash screen.
//
// Orientation values: 1 portrait, 2 portrait upside down, 3 landscape with the home
// button on the right, 4 landscape with the home button on the left. The engine's and
// the kit's interface orientations agree for 1..4; anything else converts to 1. Masks
// have bit n for orientation n (30 = all four).
//
// Thread: main thread (reads view and screen state). Misuse (an angle that is not a
// quarter turn) is an assertion failure; an orientation outside 1..4 only prints.
#include "platform/hostkit/Geometry.h"

namespace hk
{
    class View;
    class ViewController;
} // namespace hk

// Engine orientation -> kit interface orientation and back (identity for 1..4, else 1).
int ConvertToIosScreenOrientation(int orientation);
int ConvertToKolviScreenOrientation(int interfaceOrientation);

// Rotation by pi for 2, pi/2 for 3, -pi/2 for 4, identity otherwise.
hk::AffineTransform KolviRotationTransform(int orientation);
// The inverse of `from`'s rotation followed by `to`'s.
hk::AffineTransform KolviTransformBetweenOrientations(int from, int to);
// The interface orientation `controller` is actually shown in, found from where its
// window's screen puts the origin in the fixed (portrait) space. 1 when the controller
// has no view, window or screen.
int KolviOrientationOfViewController(hk::ViewController* controller);
// The orientation reached from `orientation` by `transform` (a quarter-turn rotation).
int OrientationAfterTransform(int orientation, const hk::AffineTransform& transform);
// Turns `view` from `controller`'s actual orientation to `orientation`: sets its
// transform and swaps its bounds' size as the rotation requires.
void KolviApplyTransformToView(hk::ViewController* controller, hk::View* view, int orientation);
