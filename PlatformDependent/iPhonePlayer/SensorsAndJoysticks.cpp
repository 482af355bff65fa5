/*
 * Polls the device's motion sensors and game controllers and passes what they hold to the engine's
 * legacy input. Motion readings are taken only between a start and a stop; each is turned from the
 * device's frame to the interface's orientation, then queued as an acceleration event or stored in
 * one gyroscope record. Controllers are polled as numbered joysticks, whose buttons become key
 * states and axis values, and a second set of keys tells whether any joystick holds a button. The
 * shared state is plain file-level data without locks, so these calls must not overlap on
 * different threads.
 */
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"

#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Input/InputManager.h"
#include "platform/hostkit/MotionManager.h"

#include <cstdio>

namespace
{
    enum InterfaceOrientation
    {
        kOrientationPortrait = 1,
        kOrientationPortraitUpsideDown = 2,
        kOrientationLandscapeLeft = 3,
        kOrientationLandscapeRight = 4,
    };

    // Joystick buttons of the legacy layout.
    enum JoystickButton
    {
        kButtonPause = 0,
        kButtonDpadUp = 4,
        kButtonDpadRight = 5,
        kButtonDpadDown = 6,
        kButtonDpadLeft = 7,
        kButtonLeftShoulder = 8,
        kButtonRightShoulder = 9,
        kButtonLeftTrigger = 10,
        kButtonRightTrigger = 11,
        kButtonNorth = 12,
        kButtonEast = 13,
        kButtonSouth = 14,
        kButtonWest = 15,
        // A count, not a button: it covers numbers 0 to 16 and sizes s_AnyJoystick, so a button
        // number passed to ReportButton must stay below it.
        kAnyJoystickButtons = 17,
    };

    // Bits of a controller's held buttons (GameControllerSnapshot::buttons).
    enum GamepadBit
    {
        // These are shift counts, not masks: south, 6, is tested as 1u << 6, or 0x40.
        kBitDpadUp = 0,
        kBitDpadDown = 1,
        kBitDpadLeft = 2,
        kBitDpadRight = 3,
        kBitNorth = 4,
        kBitEast = 5,
        kBitSouth = 6,
        kBitWest = 7,
        kBitLeftShoulder = 10,
        kBitRightShoulder = 11,
    };

    constexpr int32_t kMaxQueuedAccelerationEvents = 120;
    // Controllers at index 0 to 3, joysticks 1 to 4, can raise the pause button; later ones never
    // do.
    constexpr int32_t kPauseFlagControllers = 4;

    bool s_GyroUpdatesEnabled = true;
    bool s_RotateToOrientation = true;
    // True from KolviCoreMotionStart to KolviCoreMotionStop. The update functions read no sensor
    // while it is false.
    bool s_MotionSession = false;

    iphone::GyroscopeRecord s_Gyroscope;

    // State of one button number across the controllers. The key code is looked up once, while
    // pressed is built anew in each poll.
    struct AnyJoystickButton
    {
        int32_t keyCode = 0;
        bool pressed = false;
    };
    bool s_JoysticksLoaded = false;
    AnyJoystickButton s_AnyJoystick[kAnyJoystickButtons];
    // Controller count of the previous poll, from which the next one works out which joystick
    // numbers have disappeared.
    int32_t s_LastJoystickCount = 0;

    void Store(float destination[3], float x, float y, float z)
    {
        destination[0] = x;
        destination[1] = y;
        destination[2] = z;
    }

    // Keys go to the legacy input only when they change: each key event is also a GUI event.
    void ReportKey(InputManager* input, int32_t code, bool down)
    {
        // Code 0 is treated as no key. Comparing with the input manager's own state, not a copy
        // kept here, lets callers report every button on every poll.
        if (code == 0 || input == nullptr || input->GetKey(code) == down)
            return;
        KolviSetKeyState(code, down);
    }

    void ReportKey(int32_t code, bool down)
    {
        ReportKey(GetInputManagerPtr(), code, down);
    }

    // Joystick numbers start at 1. Joystick 2 and button 14 give the key name "joystick 2 button
    // 14", which is looked up on each call.
    int32_t JoystickKey(int32_t joystick, int32_t button)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "joystick %d button %d", int(joystick), int(button));
        return KolviStringToKey(name);
    }

    // Fills in the keys whose names carry no joystick number. Done at the first poll, before
    // s_AnyJoystick is used.
    void LoadJoysticks()
    {
        for (int32_t n = 0; n < kAnyJoystickButtons; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "joystick button %d", int(n));
            s_AnyJoystick[n] = {KolviStringToKey(name), false};
        }
        s_JoysticksLoaded = true;
    }

    void ReportButton(int32_t joystick, int32_t button, bool pressed, float value)
    {
        ReportKey(JoystickKey(joystick, button), pressed);
        // Combined with OR, so an idle controller polled later cannot clear a button that an
        // earlier one holds. This relies on the flags being cleared at the start of the poll.
        s_AnyJoystick[button].pressed = s_AnyJoystick[button].pressed || pressed;
        // The button's value also goes to the axis with the same number: south pressed sets axis
        // 14 to 1.
        KolviSetJoystickPosition(joystick, button, value);
    }

    void PollController(iphone::GameControllers& controllers, size_t index)
    {
        const int32_t j = int32_t(index) + 1;
        // One snapshot serves the whole poll, so sticks, buttons and triggers belong to the same
        // reading.
        const iphone::GameControllerSnapshot pad = controllers.TakeSnapshot(index);
        auto bit = [&](GamepadBit b) { return (pad.buttons & (1u << b)) != 0; };
        auto button = [&](int32_t number, bool pressed) { ReportButton(j, number, pressed, pressed ? 1.0f : 0.0f); };
        if (pad.bothSticks)
        {
            KolviSetJoystickPosition(j, 0, pad.sticks[0]);
            KolviSetJoystickPosition(j, 1, pad.sticks[1]);
            KolviSetJoystickPosition(j, 2, pad.sticks[2]);
            KolviSetJoystickPosition(j, 3, pad.sticks[3]);
        }
        else
        {
            // Without two sticks the D-pad drives axes 0 and 1. Right wins over left and up over
            // down if both are held.
            const float x = bit(kBitDpadRight) ? 1.0f : bit(kBitDpadLeft) ? -1.0f : 0.0f;
            const float y = bit(kBitDpadUp) ? 1.0f : bit(kBitDpadDown) ? -1.0f : 0.0f;
            KolviSetJoystickPosition(j, 0, x);
            // Negated, so up gives -1 on axis 1 and down gives 1.
            KolviSetJoystickPosition(j, 1, -y);
        }
        button(kButtonDpadUp, bit(kBitDpadUp));
        button(kButtonDpadRight, bit(kBitDpadRight));
        button(kButtonDpadDown, bit(kBitDpadDown));
        button(kButtonDpadLeft, bit(kBitDpadLeft));
        button(kButtonLeftShoulder, bit(kBitLeftShoulder));
        button(kButtonRightShoulder, bit(kBitRightShoulder));
        if (pad.bothSticks)
        {
            // Any travel above 0 counts as pressed, while the axis keeps the analog value: a
            // trigger at 0.25 holds its key down and sets axis 10 to 0.25.
            ReportButton(j, kButtonLeftTrigger, pad.triggers[0] > 0, pad.triggers[0]);
            ReportButton(j, kButtonRightTrigger, pad.triggers[1] > 0, pad.triggers[1]);
        }
        button(kButtonNorth, bit(kBitNorth));
        button(kButtonEast, bit(kBitEast));
        button(kButtonSouth, bit(kBitSouth));
        button(kButtonWest, bit(kBitWest));
        // Each press of start toggles the pause flag; the flag shows for one poll. It is a key
        // only: axis 0 is the stick's.
        const bool paused = int32_t(index) < kPauseFlagControllers && (pad.startPresses % 2) == 1;
        ReportKey(JoystickKey(j, kButtonPause), paused);
        s_AnyJoystick[kButtonPause].pressed = s_AnyJoystick[kButtonPause].pressed || paused;
    }

    // A joystick number the list no longer reaches lets go of everything it held.
    void ReleaseJoystick(int32_t joystick)
    {
        for (int32_t axis = 0; axis < InputManager::kJoystickAxisCount; ++axis)
            KolviSetJoystickPosition(joystick, axis, 0.0f);
        // Includes the pause key. ReportKey skips keys that are already up, so an idle joystick
        // causes no key events here.
        for (int32_t button = 0; button < kAnyJoystickButtons; ++button)
            ReportKey(JoystickKey(joystick, button), false);
    }
} // namespace

// Takes effect at the next KolviCoreMotionStart; gyro updates already running go on until
// KolviCoreMotionStop.
void KolviSetGyroUpdatesEnabled(bool enabled)
{
    s_GyroUpdatesEnabled = enabled;
}

int32_t KolviMaxQueuedAccelerationEvents()
{
    return kMaxQueuedAccelerationEvents;
}

void KolviCoreMotionStart()
{
    hk::MotionManager& motion = hk::MotionManager::Shared();
    // Remembered before the flag is set, to tell a first start from a repeated one.
    const bool existed = s_MotionSession;
    s_MotionSession = true;
    if (s_GyroUpdatesEnabled)
    {
        if (motion.gyroAvailable())
        {
            motion.startGyroUpdates();
            motion.gyroUpdateInterval = 0;
        }
        if (s_GyroUpdatesEnabled && motion.deviceMotionAvailable())
        {
            motion.deviceMotionUpdateInterval = 0;
            motion.startDeviceMotionUpdates();
        }
    }
    // A repeated start may add the gyro updates but leaves the accelerometer as it is. A changed
    // frequency therefore needs a stop before the next start.
    if (existed)
        return;
    const int frequency = iphone::GetAccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off, which also keeps zero out of the division:
    // 60 gives an interval of 1/60 second.
    if (motion.accelerometerAvailable() && frequency >= 1)
    {
        motion.accelerometerUpdateInterval = 1.0 / frequency;
        motion.startAccelerometerUpdates();
    }
}

// Stops the three kinds of update whichever were started, and ends the session so that the next
// start sets up the accelerometer again.
void KolviCoreMotionStop()
{
    if (!s_MotionSession)
        return;
    hk::MotionManager& motion = hk::MotionManager::Shared();
    motion.stopGyroUpdates();
    motion.stopDeviceMotionUpdates();
    motion.stopAccelerometerUpdates();
    s_MotionSession = false;
}

void KolviUpdateAccelerometerData()
{
    hk::MotionReading reading;
    // Without a session or a reading nothing is queued, so no zero sample reaches the input.
    if (!s_MotionSession || !hk::MotionManager::Shared().accelerometerData(reading))
        return;
    float x = float(reading.value.x), y = float(reading.value.y);
    if (s_RotateToOrientation)
        iphone::OrientSensorVector(KolviCurrentOrientation(), x, y);
    KolviQueueAccelerationEvent(x, y, float(reading.value.z), reading.timestamp);
}

void KolviUpdateGyroData()
{
    // The values start at rest, zero vectors and the identity attitude. Whatever has no reading is
    // then overwritten with these, so old motion does not linger in the record after a stop.
    float rate[3] = {0, 0, 0}, motionRate[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
    if (s_MotionSession)
    {
        const hk::MotionManager& motion = hk::MotionManager::Shared();
        hk::MotionReading gyro;
        if (motion.gyroData(gyro))
            Store(rate, float(gyro.value.x), float(gyro.value.y), float(gyro.value.z));
        hk::DeviceMotionReading sample;
        if (motion.deviceMotion(sample))
        {
            Store(motionRate, float(sample.rotationRate.x), float(sample.rotationRate.y), float(sample.rotationRate.z));
            Store(user, float(sample.userAcceleration.x), float(sample.userAcceleration.y),
                  float(sample.userAcceleration.z));
            Store(gravity, float(sample.gravity.x), float(sample.gravity.y), float(sample.gravity.z));
            attitude[0] = float(sample.attitude.x);
            attitude[1] = float(sample.attitude.y);
            attitude[2] = float(sample.attitude.z);
            attitude[3] = float(sample.attitude.w);
        }
        if (s_RotateToOrientation)
        {
            const int orientation = KolviCurrentOrientation();
            // The interface turns about the z axis, so x and y change and z stays as read.
            for (float* v : {rate, motionRate, user, gravity})
                iphone::OrientSensorVector(orientation, v[0], v[1]);
            iphone::OrientAttitude(orientation, attitude);
        }
    }
    KolviSetGyroRotationRate(rate[0], rate[1], rate[2]);
    KolviSetDeviceMotionRotationRate(motionRate[0], motionRate[1], motionRate[2]);
    KolviSetUserAcceleration(user[0], user[1], user[2]);
    KolviSetGravity(gravity[0], gravity[1], gravity[2]);
    KolviSetAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);
}

bool KolviIsGyroAvailable()
{
    // False outside a motion session, even on a device that has a gyro.
    return s_MotionSession && hk::MotionManager::Shared().gyroAvailable();
}

bool KolviCapabilityStubFalse()
{
    return false;
}

void KolviUpdateJoysticks()
{
    if (!s_JoysticksLoaded)
        LoadJoysticks();
    // Needed because polling only ever sets these flags; without it a released button would stay
    // down.
    for (AnyJoystickButton& entry : s_AnyJoystick)
        entry.pressed = false;
    iphone::GameControllers& controllers = iphone::GetGameControllers();
    const int32_t count = int32_t(controllers.count());
    for (int32_t i = 0; i < count; ++i)
        PollController(controllers, size_t(i));
    // If the last poll saw 3 controllers and this one sees 1, joysticks 2 and 3 are released.
    // Otherwise their last keys and axes would stay held.
    for (int32_t j = count + 1; j <= s_LastJoystickCount; ++j)
        ReleaseJoystick(j);
    s_LastJoystickCount = count;
    InputManager* input = GetInputManagerPtr();
    // Without a controller no button went down, so the reports below could only let go of
    // held keys: with no key held they would all do nothing.
    if (count == 0 && (input == nullptr || !input->AnyKeyHeld()))
        return;
    // Runs after the last controller has been polled, so a key stays down while at least one of
    // them holds it and does not flicker between controllers.
    for (const AnyJoystickButton& entry : s_AnyJoystick)
        ReportKey(input, entry.keyCode, entry.pressed);
}

// Entry i describes joystick i + 1, for example "[extended,wireless] joystick 1 by Pad". A name
// containing "Forwarded" gives "unknown" whatever the wireless flag says, and snprintf cuts an
// entry that would exceed the buffer.
std::vector<std::string> KolviGetJoystickNames()
{
    std::vector<std::string> names;
    iphone::GameControllers& controllers = iphone::GetGameControllers();
    for (size_t i = 0; i < controllers.count(); ++i)
    {
        const iphone::GameControllerCapabilities& pad = controllers.CapabilitiesAt(i);
        const bool forwarded = pad.name.find("Forwarded") != std::string::npos;
        char text[320];
        std::snprintf(text, sizeof(text), "[%s,%s] joystick %d by %s", pad.HasBothSticks() ? "extended" : "basic",
                      forwarded      ? "unknown"
                      : pad.wireless ? "wireless"
                                     : "wired",
                      int(i + 1), pad.name.c_str());
        names.emplace_back(text);
    }
    return names;
}

void KolviQueueAccelerationEvent(float x, float y, float z, double timestamp)
{
    iphone::AddAccelerationEvent(x, y, z, timestamp);
}

void KolviSetGyroRotationRate(float x, float y, float z)
{
    Store(s_Gyroscope.rotationRate, x, y, z);
}

void KolviSetDeviceMotionRotationRate(float x, float y, float z)
{
    Store(s_Gyroscope.deviceMotionRotationRate, x, y, z);
}

void KolviSetUserAcceleration(float x, float y, float z)
{
    Store(s_Gyroscope.userAcceleration, x, y, z);
}

void KolviSetGravity(float x, float y, float z)
{
    Store(s_Gyroscope.gravity, x, y, z);
}

void KolviSetAttitude(float x, float y, float z, float w)
{
    s_Gyroscope.attitude[0] = x;
    s_Gyroscope.attitude[1] = y;
    s_Gyroscope.attitude[2] = z;
    s_Gyroscope.attitude[3] = w;
}

void KolviSetJoystickPosition(int32_t joystick, int32_t axis, float value)
{
    iphone::SetJoystickAxis(joystick, axis, value);
}

namespace iphone
{
    // Refers to the live record, so its contents change with the next KolviUpdateGyroData; copy it
    // to keep a reading.
    const GyroscopeRecord& GetGyroscopeRecord()
    {
        return s_Gyroscope;
    }

    void SetJoystickAxis(int32_t joystick, int32_t axis, float value)
    {
        // With no input manager the value is dropped, not kept for later.
        if (InputManager* input = GetInputManagerPtr())
            input->SetJoystickPosition(joystick, axis, value);
    }

    void GetJoystickNames(std::vector<core::string>& names)
    {
        names.clear();
        for (const std::string& name : KolviGetJoystickNames())
            names.emplace_back(name.c_str());
    }

    void OrientSensorVector(int orientation, float& x, float& y)
    {
        // Both results need the original pair, so it is copied before x is overwritten. Landscape
        // left takes (1, 0) to (0, 1), landscape right to (0, -1). Portrait and unknown values
        // change nothing.
        const float ox = x, oy = y;
        switch (orientation)
        {
        case kOrientationPortraitUpsideDown:
            x = -ox;
            y = -oy;
            break;
        case kOrientationLandscapeLeft:
            x = -oy;
            y = ox;
            break;
        case kOrientationLandscapeRight:
            x = oy;
            y = -ox;
            break;
        default:
            break;
        }
    }

    // Quaternions are stored x, y, z, w, and the result replaces q in place.
    void OrientAttitude(int orientation, float q[4])
    {
        // q * r, r the rotation about z that turns the device into the interface's frame.
        float r[4];
        switch (orientation)
        {
        case kOrientationPortraitUpsideDown:
            r[0] = 0, r[1] = 0, r[2] = 1, r[3] = 0;
            break;
        case kOrientationLandscapeLeft:
            // A quarter turn has half-angle parts of 0.7071. Since r and -r are the same rotation,
            // this is -90 degrees about z and the landscape right value is +90. The identity
            // attitude (0, 0, 0, 1) becomes r itself.
            r[0] = 0, r[1] = 0, r[2] = 0.70710677f, r[3] = -0.70710677f;
            break;
        case kOrientationLandscapeRight:
            r[0] = 0, r[1] = 0, r[2] = -0.70710677f, r[3] = -0.70710677f;
            break;
        default:
            // Has to leave here: r holds no values on this path, and q stays as it was.
            return;
        }
        // Each component of the product uses all four old values, so they are copied before the
        // first one is replaced.
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        q[0] = w * r[0] + x * r[3] + y * r[2] - z * r[1];
        q[1] = w * r[1] - x * r[2] + y * r[3] + z * r[0];
        q[2] = w * r[2] + x * r[1] - y * r[0] + z * r[3];
        q[3] = w * r[3] - x * r[0] - y * r[1] - z * r[2];
    }

    bool MotionSessionActive()
    {
        return s_MotionSession;
    }
} // namespace iphone
