#pragma once
// The engine's screen orientations, as scripts, the player settings' screen set-up and the
// shell exchange them (the numbers are part of those interfaces).

enum ScreenOrientation : int
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,  // the home button on the right
    kLandscapeRight = 4, // the home button on the left
    kAutoRotation = 5,   // a request only: follow the device within the allowed set
};

// The screen manager's allowed-autorotation bit of a fixed orientation (1..4).
constexpr int AutorotationBit(ScreenOrientation orientation)
{
    return 1 << (int(orientation) - 1);
}
