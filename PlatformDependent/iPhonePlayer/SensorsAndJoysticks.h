#pragma once
// The shell side of the legacy input's motion sensors and game controllers. Once per frame
// the accelerometer reading (and, when the gyroscope switch is on, the gyroscope and device
// motion) is turned into the interface orientation's frame and handed to the engine: the
// acceleration becomes the touch back end's last acceleration (Input.acceleration), the rest
// goes into the engine's gyroscope record. The game controllers (NewInputGameControllers.h)
// are polled at the end of each input frame into the legacy joystick axes and keys: joystick
// j is the controller at position j - 1 of the current list, so numbers follow the list.
//
// Joystick layout of a controller with both sticks (the extended profile): axes 0 and 1 the
// left stick (y down), 2 and 3 the right stick (y down); buttons 4-7 the d-pad up, right,
// down, left, 8 and 9 the shoulders, 10 and 11 the triggers, 12-15 north, east, south and
// west; axis b of a button carries its value. A controller with one stick (the basic
// profile) gives the d-pad on axes 0 and 1 and no triggers. Button 0 is held for one poll
// after a press of the controller's start button (two presses between polls cancel out).
//
// Keys are handed to the legacy input only when their state changes: a poll with nothing
// pressed queues no key events.
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <string>
#include <vector>

// Shell entry points.
void KolviSetGyroUpdatesEnabled(bool enabled);
int32_t KolviMaxQueuedAccelerationEvents();
// Creates the motion manager's session; the first start also starts the accelerometer at
// the player setting "accelerometerFrequency" (0: left off). A later start keeps it as it is.
void KolviCoreMotionStart();
void KolviCoreMotionStop();
void KolviUpdateAccelerometerData();
void KolviUpdateGyroData();
bool KolviIsGyroAvailable();
bool KolviCapabilityStubFalse();
void KolviUpdateJoysticks();
// "[extended|basic,wired|wireless|unknown] joystick N by NAME" per controller, in list order.
std::vector<std::string> KolviGetJoystickNames();

// Engine entry points the shell calls.
void KolviQueueAccelerationEvent(float x, float y, float z, double timestamp);
void KolviSetGyroRotationRate(float x, float y, float z);
void KolviSetDeviceMotionRotationRate(float x, float y, float z);
void KolviSetUserAcceleration(float x, float y, float z);
void KolviSetGravity(float x, float y, float z);
void KolviSetAttitude(float x, float y, float z, float w);
// 1-based joystick number; the input manager ignores numbers past its 16 joysticks.
void KolviSetJoystickPosition(int32_t joystick, int32_t axis, float value);

namespace iphone
{
    // What the shell last reported of the gyroscope and device motion.
    struct GyroscopeRecord
    {
        float rotationRate[3] = {0, 0, 0};
        float deviceMotionRotationRate[3] = {0, 0, 0};
        float userAcceleration[3] = {0, 0, 0};
        float gravity[3] = {0, 0, 0};
        float attitude[4] = {0, 0, 0, 1};
    };
    const GyroscopeRecord& GetGyroscopeRecord();

    void SetJoystickAxis(int32_t joystick, int32_t axis, float value);
    void GetJoystickNames(std::vector<core::string>& names);

    // A sensor vector's (x, y) turned into the frame of interface orientation
    // `orientation` (1 portrait, 2 upside down, 3 landscape left, 4 landscape right).
    void OrientSensorVector(int orientation, float& x, float& y);
    // The attitude (x, y, z, w) turned the same way.
    void OrientAttitude(int orientation, float q[4]);
    // Whether the motion session exists (between KolviCoreMotionStart and KolviCoreMotionStop).
    bool MotionSessionActive();
} // namespace iphone
