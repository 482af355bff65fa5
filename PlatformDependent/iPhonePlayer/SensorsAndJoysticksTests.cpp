/*
 * Checks that sensor readings and controller records reach the engine's input state through the
 * shell's entry points. The motion tests inject readings into the shared motion manager, call the
 * update functions and read back the acceleration or the gyroscope record. The joystick tests
 * write evdev records into pipes read as controllers, poll, and look at keys and axes in an input
 * manager of their own. The motion manager, the controller list and the context's managers are
 * shared state, so the fixtures put them back in TearDown.
 */
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"

#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "platform/hostkit/MotionManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace
{
    // Sends one vector and the identity attitude through each orientation, so the expected
    // attitude is the turn itself. Orientation 3 maps (x, y) to (-y, x), which makes (0.1, 0.2)
    // into (-0.2, 0.1); 4 maps it to (y, -x) and 2 negates both. The numbers 0 and 5 lie outside 1
    // to 4 and must change nothing.
    TEST(SensorOrientation, VectorsAndTheAttitudeTurnIntoTheInterfaceFrame)
    {
        struct Case
        {
            int orientation;
            float x, y;
            float q[4];
        } cases[] = {
            {0, 0.1f, 0.2f, {0, 0, 0, 1}},
            {1, 0.1f, 0.2f, {0, 0, 0, 1}},
            {2, -0.1f, -0.2f, {0, 0, 1, 0}},
            {3, -0.2f, 0.1f, {0, 0, 0.70710677f, -0.70710677f}},
            {4, 0.2f, -0.1f, {0, 0, -0.70710677f, -0.70710677f}},
            {5, 0.1f, 0.2f, {0, 0, 0, 1}},
        };
        for (const Case& c : cases)
        {
            float x = 0.1f, y = 0.2f;
            iphone::OrientSensorVector(c.orientation, x, y);
            EXPECT_FLOAT_EQ(x, c.x) << "orientation " << c.orientation;
            EXPECT_FLOAT_EQ(y, c.y) << "orientation " << c.orientation;
            float q[4] = {0, 0, 0, 1};
            iphone::OrientAttitude(c.orientation, q);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(q[i], c.q[i], 1e-6f) << "orientation " << c.orientation << " component " << i;
        }
        // The product is q * r: landscape left twice is upside down (up to the quaternion's sign).
        float q[4] = {0, 0, 0.70710677f, -0.70710677f};
        iphone::OrientAttitude(3, q);
        EXPECT_NEAR(q[0], 0, 1e-6f);
        EXPECT_NEAR(q[1], 0, 1e-6f);
        // With s = 0.7071, z is (-s)(s) + (s)(-s) = -1 and w is (-s)(-s) - (s)(s) = 0. Since q and
        // -q are the same rotation, the sign of z is dropped before it is compared with
        // orientation 2's turn.
        EXPECT_NEAR(std::fabs(q[2]), 1, 1e-6f);
        EXPECT_NEAR(q[3], 0, 1e-6f);
    }

    class MotionSessionTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            hk::MotionManager::Shared().reset();
            iphone::ResetInput();
        }
        void TearDown() override
        {
            // The session ends before the shared manager is reset. The gyroscope switch goes back
            // on because it outlives the session and one test turns it off.
            KolviCoreMotionStop();
            KolviSetGyroUpdatesEnabled(true);
            hk::MotionManager::Shared().reset();
            iphone::ResetInput();
            // The context gets its previous settings back before the test's object is destroyed,
            // so it does not point at freed settings. m_Settings is null in a test that installed
            // none.
            SetManagerInContext(kPlayerSettings, m_PreviousSettings);
            if (m_Settings != nullptr)
                Object::DestroyAndFree(m_Settings);
        }
        // Installs settings of the test's own. Call it before KolviCoreMotionStart, as the first
        // start reads the frequency, and at most once per test, as TearDown destroys the one
        // object m_Settings names.
        void UseAccelerometerFrequency(int frequency)
        {
            RegisterObjectModelClasses();
            m_Settings = Object::Produce<PlayerSettings>();
            m_Settings->accelerometerFrequency = frequency;
            SetManagerInContext(kPlayerSettings, m_Settings);
        }
        static void Acceleration(float out[3]) { iphone::GetAcceleration(out); }

        // Read while the fixture is constructed, before a test can swap the settings, so it holds
        // what TearDown must restore.
        Object* m_PreviousSettings = GetPlayerSettingsOrNull();
        PlayerSettings* m_Settings = nullptr;
    };

    TEST_F(MotionSessionTest, TheFirstStartRunsTheAccelerometerAtTheSettingsFrequencyAndReadingsBecomeTheAcceleration)
    {
        UseAccelerometerFrequency(50);
        hk::MotionManager& motion = hk::MotionManager::Shared();
        EXPECT_FALSE(KolviIsGyroAvailable()) << "no session yet";
        // With no session this update must leave the acceleration alone and queue no event; the
        // event count of 1 further down relies on it.
        KolviUpdateAccelerometerData();
        float a[3];
        Acceleration(a);
        EXPECT_EQ(a[2], 0.0f) << "nothing is read before the start";

        KolviCoreMotionStart();
        EXPECT_TRUE(motion.isAccelerometerActive());
        EXPECT_DOUBLE_EQ(motion.accelerometerUpdateInterval, 1.0 / 50);
        EXPECT_TRUE(KolviIsGyroAvailable());
        motion.injectAcceleration({0.1, 0.2, -1}, 3.0);
        KolviUpdateAccelerometerData();
        Acceleration(a);
        // No engine view here: the orientation is unknown and the reading stays as it is.
        EXPECT_FLOAT_EQ(a[0], 0.1f);
        EXPECT_FLOAT_EQ(a[1], 0.2f);
        EXPECT_FLOAT_EQ(a[2], -1.0f);
        EXPECT_EQ(iphone::GetAccelerationEvents().size(), 1u);

        // A second start leaves the accelerometer as it found it.
        motion.stopAccelerometerUpdates();
        // The accelerometer was stopped directly on the manager, so a start that ran it again
        // would show here as active.
        KolviCoreMotionStart();
        EXPECT_FALSE(motion.isAccelerometerActive());

        KolviCoreMotionStop();
        EXPECT_FALSE(iphone::MotionSessionActive());
        EXPECT_FALSE(motion.isGyroActive());
        EXPECT_FALSE(motion.isDeviceMotionActive());
        EXPECT_FALSE(KolviIsGyroAvailable());
    }

    TEST_F(MotionSessionTest, FrequencyZeroLeavesTheAccelerometerOffAndTheAccelerationZero)
    {
        UseAccelerometerFrequency(0);
        KolviCoreMotionStart();
        EXPECT_FALSE(hk::MotionManager::Shared().isAccelerometerActive());
        hk::MotionManager::Shared().injectAcceleration({0.5, 0.5, 0.5}, 1.0);
        KolviUpdateAccelerometerData();
        float a[3];
        Acceleration(a);
        EXPECT_EQ(a[0], 0.0f);
        EXPECT_EQ(a[1], 0.0f);
        EXPECT_EQ(a[2], 0.0f);
    }

    TEST_F(MotionSessionTest, TheGyroscopeSwitchDecidesWhetherDeviceMotionReachesTheRecord)
    {
        hk::DeviceMotionReading reading;
        reading.gravity = {0, -1, 0};
        reading.userAcceleration = {0.25, 0, 0};
        reading.rotationRate = {0, 0, 2};
        reading.attitude = {0, 0, 0.5, 0.8660254};
        reading.timestamp = 1.0;

        KolviSetGyroUpdatesEnabled(false);
        KolviCoreMotionStart();
        hk::MotionManager::Shared().injectDeviceMotion(reading);
        KolviUpdateGyroData();
        const iphone::GyroscopeRecord& record = iphone::GetGyroscopeRecord();
        EXPECT_EQ(record.gravity[1], 0.0f) << "switch off: no device motion";
        EXPECT_EQ(record.rotationRate[2], 0.0f);
        EXPECT_EQ(record.attitude[3], 1.0f);

        KolviCoreMotionStop();
        KolviSetGyroUpdatesEnabled(true);
        KolviCoreMotionStart();
        EXPECT_EQ(hk::MotionManager::Shared().gyroUpdateInterval, 0.0);
        hk::MotionManager::Shared().injectDeviceMotion(reading);
        KolviUpdateGyroData();
        EXPECT_FLOAT_EQ(record.gravity[1], -1.0f);
        EXPECT_FLOAT_EQ(record.userAcceleration[0], 0.25f);
        // Only device motion was injected, yet its rotation rate is expected in both rotation
        // fields.
        EXPECT_FLOAT_EQ(record.rotationRate[2], 2.0f);
        EXPECT_FLOAT_EQ(record.deviceMotionRotationRate[2], 2.0f);
        EXPECT_FLOAT_EQ(record.attitude[2], 0.5f);

        // Without a session everything reads as the resting identity.
        KolviCoreMotionStop();
        KolviUpdateGyroData();
        EXPECT_EQ(record.gravity[1], 0.0f);
        EXPECT_EQ(record.attitude[2], 0.0f);
        EXPECT_EQ(record.attitude[3], 1.0f);
    }

    class JoystickPollTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterInputAndTimeManagers();
            m_Previous = GetManagerFromContext(kInputManager);
            m_Input = Object::Produce<InputManager>();
            SetManagerInContext(kInputManager, m_Input);
            GetInputEventQueue().Clear();
        }
        void TearDown() override
        {
            // The list is emptied first, so the update that follows finds no controllers and lets
            // go of the keys and axes still held. That has to happen while m_Input is in the
            // context; the events it queues are cleared below.
            iphone::GetGameControllers().Shutdown();
            KolviUpdateJoysticks();
            for (int fd : m_Writers)
                close(fd);
            GetInputEventQueue().Clear();
            SetManagerInContext(kInputManager, m_Previous);
            Object::DestroyAndFree(m_Input);
        }
        // A controller reading a pipe; the result writes its records.
        int Connect(const iphone::GameControllerCapabilities& capabilities)
        {
            int ends[2];
            EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
            // The read end goes to the controller list, which is expected to answer with something
            // other than 0. The fixture keeps, and later closes, just the write end.
            EXPECT_NE(iphone::GetGameControllers().AddController(ends[0], capabilities, "test"), 0);
            m_Writers.push_back(ends[1]);
            return ends[1];
        }
        // Sends one whole input_event with a zeroed time. It returns void because ASSERT_EQ leaves
        // with a plain return, so a failed write ends this helper and not the test that called it.
        static void Write(int fd, uint16_t type, uint16_t code, int32_t value)
        {
            input_event record{};
            record.type = type;
            record.code = code;
            record.value = value;
            ASSERT_EQ(write(fd, &record, sizeof(record)), ssize_t(sizeof(record)));
        }
        // Evdev groups changes into batches ended by SYN_REPORT, so the tests send one after their
        // writes and before the poll.
        static void Report(int fd) { Write(fd, EV_SYN, SYN_REPORT, 0); }
        // One input frame: the frame's key changes are forgotten first.
        void Poll()
        {
            m_Input->EndFrame();
            // The controllers take in their records before the update hands their state on, so
            // what was written before Poll shows right after it.
            iphone::GetGameControllers().Poll();
            KolviUpdateJoysticks();
        }
        bool Key(const char* name) const { return m_Input->GetKey(StringToKey(name)); }
        float Axis(int joystick, int axis) const { return m_Input->GetJoystickPosition(joystick, axis); }

        Object* m_Previous = nullptr;
        InputManager* m_Input = nullptr;
        std::vector<int> m_Writers;
    };

    TEST_F(JoystickPollTest, SticksAndButtonsOfEachControllerReachItsJoystickAndTheAnyJoystickKeys)
    {
        const int first = Connect(iphone::GameControllerCapabilities::TestController());
        const int second = Connect(iphone::GameControllerCapabilities::TestController());
        Write(first, EV_ABS, ABS_Y, -32768); // the left stick pushed up
        Write(first, EV_ABS, ABS_RX, 32767);
        Write(first, EV_KEY, BTN_TL2, 1);
        Report(first);
        Write(second, EV_KEY, BTN_SOUTH, 1);
        Write(second, EV_ABS, ABS_HAT0X, 1);
        Report(second);
        Poll();
        // The raw range -32768 to 32767 becomes -1 to 1, and evdev's y grows downwards like the
        // axis, so -32768 on ABS_Y arrives as -1 without a change of sign.
        EXPECT_FLOAT_EQ(Axis(1, 1), -1.0f) << "up is -1 on axis 1";
        EXPECT_FLOAT_EQ(Axis(1, 2), 1.0f);
        EXPECT_FLOAT_EQ(Axis(1, 10), 1.0f) << "the left trigger's value";
        EXPECT_TRUE(Key("joystick 1 button 10"));
        EXPECT_FALSE(Key("joystick 1 button 14"));
        EXPECT_TRUE(Key("joystick 2 button 14")) << "south is button 14";
        EXPECT_FLOAT_EQ(Axis(2, 14), 1.0f);
        EXPECT_TRUE(Key("joystick 2 button 5")) << "d-pad right is button 5";
        EXPECT_TRUE(Key("joystick button 14"));
        EXPECT_TRUE(Key("joystick button 10"));
        EXPECT_FALSE(Key("joystick button 0"));
        EXPECT_EQ(Axis(2, 1), 0.0f);

        const std::vector<std::string> names = KolviGetJoystickNames();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1], "[extended,wired] joystick 2 by Kolvi Test Controller");

        // Both leave and one comes back: it is joystick 1, and joystick 2 lets go of all it held.
        iphone::GetGameControllers().Shutdown();
        // The new pad has nothing pressed, so the checks below pass only if the poll releases what
        // joystick 2 held although no controller has that number any more.
        Connect(iphone::GameControllerCapabilities::TestController());
        Poll();
        EXPECT_FALSE(Key("joystick 2 button 14"));
        EXPECT_EQ(Axis(2, 14), 0.0f);
        EXPECT_FALSE(Key("joystick button 14"));
    }

    TEST_F(JoystickPollTest, OnePressOfStartHoldsButtonZeroForOnePollAndTwoCancelOut)
    {
        const int pad = Connect(iphone::GameControllerCapabilities::TestController());
        Write(pad, EV_ABS, ABS_X, -32768); // the left stick held left through the press
        // Press and release both arrive before the same poll, when the button is up again; button
        // 0 must come from the press itself.
        Write(pad, EV_KEY, BTN_START, 1);
        Write(pad, EV_KEY, BTN_START, 0);
        Report(pad);
        Poll();
        EXPECT_TRUE(Key("joystick 1 button 0"));
        EXPECT_TRUE(Key("joystick button 0"));
        EXPECT_FLOAT_EQ(Axis(1, 0), -1.0f) << "the pause button is a key: axis 0 stays the stick's";
        Poll();
        EXPECT_FALSE(Key("joystick 1 button 0"));
        // Two presses before one poll toggle the pause state twice, back to where it began, so the
        // poll sees no press.
        for (int press = 0; press < 2; ++press)
        {
            Write(pad, EV_KEY, BTN_START, 1);
            Write(pad, EV_KEY, BTN_START, 0);
        }
        Report(pad);
        Poll();
        EXPECT_FALSE(Key("joystick 1 button 0"));
    }

    TEST_F(JoystickPollTest, AOneStickControllerGivesTheDpadOnTheFirstAxesAndNoTriggers)
    {
        // The axes include no right stick, which makes this a basic controller. BTN_TL2 is among
        // the keys so that the test can press a trigger and see it left out.
        iphone::GameControllerCapabilities basic;
        basic.name = "One Stick";
        basic.wireless = true;
        basic.keys = {BTN_SOUTH, BTN_TL2};
        basic.axes = {{ABS_X, -32768, 32767}, {ABS_Y, -32768, 32767}, {ABS_HAT0X, -1, 1}, {ABS_HAT0Y, -1, 1}};
        const int pad = Connect(basic);
        Write(pad, EV_ABS, ABS_HAT0X, -1);
        Write(pad, EV_ABS, ABS_HAT0Y, -1); // up
        // The stick goes right while the d-pad goes left: axis 0 would read 1 from the stick and
        // reads -1 from the d-pad.
        Write(pad, EV_ABS, ABS_X, 32767);
        Write(pad, EV_KEY, BTN_TL2, 1);
        Report(pad);
        Poll();
        EXPECT_FLOAT_EQ(Axis(1, 0), -1.0f) << "the d-pad, not the stick";
        EXPECT_FLOAT_EQ(Axis(1, 1), -1.0f);
        EXPECT_FALSE(Key("joystick 1 button 10"));
        EXPECT_EQ(Axis(1, 10), 0.0f);
        EXPECT_EQ(KolviGetJoystickNames()[0], "[basic,wireless] joystick 1 by One Stick");
    }

    TEST_F(JoystickPollTest, APollChangingNothingQueuesNoKeyEvents)
    {
        Poll();
        Poll();
        InputEvent e;
        EXPECT_FALSE(GetInputEventQueue().Pop(e)) << "no controller: no key events";
        const int pad = Connect(iphone::GameControllerCapabilities::TestController());
        Write(pad, EV_KEY, BTN_SOUTH, 1);
        Report(pad);
        Poll();
        // South is still held but unchanged, so this poll must add nothing; queuing at each poll
        // would give 4 key-down events instead of 2.
        Poll();
        int events = 0;
        while (GetInputEventQueue().Pop(e))
            events += e.type == InputEvent::kKeyDown ? 1 : 0;
        EXPECT_EQ(events, 2) << "joystick 1 button 14 and joystick button 14, once";
    }
} // namespace
