/*
 * Drives the game controllers and the input package's back end without real devices and checks the
 * bytes that come out. Input enters through pipes that stand in for event nodes, injected motion
 * samples and touches, key commands or direct calls. Update on the current InputSystemState then
 * hands the waiting descriptors and events to KeepingManagedSide, which copies them for the tests
 * to read. A test therefore polls first, updates second and looks at the copies last. The input
 * state, motion manager, main clock and player settings are shared by the whole process, so
 * scopes, fixture and tests set them back before the objects behind them go.
 */
#include "PlatformDependent/iPhonePlayer/NewInput.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "Modules/Input/InputEventRecord.h"
#include "Modules/Input/InputSystem.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/HostClock.h"
#include "platform/hostkit/MotionManager.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
    // Keeps what the back end hands over: discovered descriptors and the events' bytes.
    class KeepingManagedSide : public InputSystemManagedSide
    {
      public:
        // Both lists grow across updates and are cleared by no method here, so the tests count
        // from the start of their own scope, or clear a list themselves.
        std::vector<std::string> discovered;
        std::vector<std::vector<uint8_t>> events;
        // Agrees to each update, so the tests see the events of any update they ask for.
        bool ShouldRunUpdate(NativeInputUpdateType) override { return true; }
        void NotifyDeviceDiscovered(int32_t, const core::string& descriptor) override
        {
            discovered.emplace_back(descriptor.c_str());
        }
        void NotifyBeforeUpdate(NativeInputUpdateType) override {}
        void NotifyUpdate(NativeInputUpdateType, NativeInputEventBuffer* buffer) override
        {
            // The buffer holds records back to back. Each record states its own size, so the walk
            // has to read one record's header to find the next.
            const uint8_t* data = static_cast<const uint8_t*>(buffer->eventBuffer);
            int32_t offset = 0;
            for (int32_t i = 0; i < buffer->eventCount; ++i)
            {
                const uint16_t size = InputEventRecord::Size(data + offset);
                // Copies exactly the record's own bytes, without the padding after it. The tests
                // compare these lengths (108 for a controller state, 36 for an acceleration), and
                // the copy outlives the buffer.
                events.emplace_back(data + offset, data + offset + size);
                // Records start on 4-byte boundaries, so the end is rounded up: a 38-byte record
                // at offset 0 puts the next one at 40, and a 108-byte one leaves it at 108.
                offset = (offset + size + 3) & ~3;
            }
            // Leaves the buffer empty, marking all its events as consumed. The loop above reads
            // eventCount, so this has to come after it.
            buffer->eventCount = 0;
            buffer->sizeInBytes = 0;
        }
    };

    // The managed side and input state a back-end test delivers into, current for the scope's
    // life; the motion manager starts and ends clean so a test's sensors never reach the next.
    struct InputStateScope
    {
        // The flag decides whether descriptors reach `managed.discovered`. Tests that look at
        // descriptors pass true; with the default they see events alone.
        explicit InputStateScope(bool reportsDiscoveredDevices = false)
        {
            state.SetManagedSide(&managed);
            state.SetHasDeviceDiscoveredCallback(reportsDiscoveredDevices);
            // The state becomes current only after its managed side and callback flag are set, so
            // whatever uses the current state finds it complete.
            SetInputSystemState(&state);
            hk::MotionManager::Shared().reset();
        }
        // Takes the state out of use before the members are destroyed, so the process-wide pointer
        // is not left on a dead object. A back end under test must be gone by then, which is why
        // the tests keep it in an inner block or stop it first.
        ~InputStateScope()
        {
            hk::MotionManager::Shared().reset();
            SetInputSystemState(nullptr);
        }
        // The current-state pointer and the state's managed-side pointer both lead into this very
        // object, so a copy would share pointers that end with the original.
        InputStateScope(const InputStateScope&) = delete;
        InputStateScope& operator=(const InputStateScope&) = delete;

        // Declared before `state`, which holds a pointer to it: members are destroyed in reverse
        // order, so the managed side outlives the state.
        KeepingManagedSide managed;
        InputSystemState state;
    };

    // Feeds a controller through a pipe: the test writes input_event records into ends[1], and
    // ends[0] goes to AddController, which owns it from then on. The fixture therefore closes the
    // write end alone.
    class GameControllersTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            state.SetManagedSide(&managed);
            state.SetHasDeviceDiscoveredCallback(true);
            SetInputSystemState(&state);
            // Turned on before any controller is added, so AddController registers a device at
            // once. The one test that needs the other order turns it off again.
            controllers.SetRegistersDevices(true);
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        }
        void TearDown() override
        {
            // The controllers go while the input state is still current, and before the write end
            // is closed.
            controllers.Shutdown();
            // A test that has closed the write end itself sets it to -1. A second close of the
            // same number could hit an unrelated descriptor opened in the meantime.
            if (ends[1] >= 0)
                close(ends[1]);
            SetInputSystemState(nullptr);
        }
        // Puts one whole record into the pipe, with its time left at zero. A controller acts on
        // key and axis records when an EV_SYN/SYN_REPORT record ends the report, so tests write
        // that one last. A failed ASSERT here returns from this helper only; the test itself runs
        // on.
        void Write(uint16_t type, uint16_t code, int32_t value)
        {
            input_event record{};
            record.type = type;
            record.code = code;
            record.value = value;
            ASSERT_EQ(write(ends[1], &record, sizeof(record)), ssize_t(sizeof(record)));
        }
        // Poll turns what is in the pipe into input events, then Update passes them to the managed
        // side. In the other order, each report would show up one call late.
        void Deliver()
        {
            controllers.Poll();
            state.Update(NativeInputUpdateType::kDynamic);
        }

        // The declaration order matters here too: `controllers` is destroyed first, then `state`,
        // then the managed side that `state` points to.
        KeepingManagedSide managed;
        InputSystemState state;
        iphone::GameControllers controllers;
        int ends[2] = {-1, -1};
    };

    // The controller state's fields (after the event's 24-byte header).
    uint32_t ControllerButtons(const std::vector<uint8_t>& event)
    {
        // The button mask is the first field of the state, one bit per button.
        return InputEventRecord::Read<uint32_t>(event.data() + 24, 0);
    }
    // `offset` counts from the start of the 84-byte state: the mask at 0, one float per button at
    // 4 + 4 * bit, then the left stick at 68 and 72 and the right stick at 76 and 80. Sixteen
    // button floats fill 4 to 67, and bit 12, for example, has its float at 52.
    float ControllerValue(const std::vector<uint8_t>& event, uint32_t offset)
    {
        return InputEventRecord::Read<float>(event.data() + 24, offset);
    }

    // Follows one controller from its registration to its end. Each stage counts all events since
    // the start, so an extra or a lost event at one stage also fails the later ones.
    TEST_F(GameControllersTest, TheTestControllerSendsItsWholeControllerStateAfterEachReportAndLeavesAtEndOfFile)
    {
        // Slots are numbered from 1, and 0 means that none was free, so the first controller gets
        // 1.
        ASSERT_EQ(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 1);
        Deliver();
        ASSERT_EQ(managed.discovered.size(), 1u);
        const std::string& descriptor = managed.discovered[0];
        EXPECT_NE(descriptor.find("\"interface\":\"iOS\""), std::string::npos) << descriptor;
        EXPECT_NE(descriptor.find("\"type\":\"iOSGameController\""), std::string::npos) << descriptor;
        EXPECT_NE(descriptor.find("\"product\":\"Kolvi Test Controller\""), std::string::npos) << descriptor;
        // The capabilities are JSON held as a string inside the descriptor's JSON, which is why
        // the quotes are searched for with their backslashes.
        EXPECT_NE(descriptor.find(R"({\"controllerType\":1})"), std::string::npos) << "both sticks: " << descriptor;

        // Nothing is sent before the report ends.
        Write(EV_KEY, BTN_SOUTH, 1);
        Write(EV_ABS, ABS_X, 32767);
        Write(EV_ABS, ABS_Y, -32768);
        // This poll empties the pipe in the middle of a report. The controller has to keep the
        // three changes until the SYN_REPORT of the next poll, which is what the event checked
        // below proves.
        Deliver();
        EXPECT_TRUE(managed.events.empty());
        Write(EV_KEY, BTN_TL2, 1);
        Write(EV_ABS, ABS_HAT0X, -1);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 1u);
        // A copy and not a reference: the next event makes `managed.events` grow, which may move
        // its elements, and this state is compared again further down.
        const std::vector<uint8_t> event = managed.events[0];
        ASSERT_EQ(event.size(), 24u + 84u);
        EXPECT_EQ(InputEventRecord::Type(event.data()), uint32_t(InputEventType::kState));
        EXPECT_EQ(InputEventRecord::Read<uint32_t>(event.data(), 20), MakeFourCC('I', 'G', 'C', ' '));
        // The mask is 4096 + 256 + 4 = 4356. The hat is an axis, but its -1 becomes a button bit,
        // and the digital trigger key counts as a full pull, so its float below is 1 as well.
        EXPECT_EQ(ControllerButtons(event), (1u << 12) | (1u << 8) | (1u << 2)) << "A, left trigger, pad left";
        EXPECT_FLOAT_EQ(ControllerValue(event, 4 + 4 * 12), 1.0f);
        EXPECT_FLOAT_EQ(ControllerValue(event, 4 + 4 * 8), 1.0f);
        EXPECT_FLOAT_EQ(ControllerValue(event, 4 + 4 * 2), 1.0f);
        EXPECT_FLOAT_EQ(ControllerValue(event, 68), 1.0f);
        // The written -32768 is the top of evdev's y range, where y grows downwards, so the sign
        // is turned and the result is exactly 1 and not a little more.
        EXPECT_FLOAT_EQ(ControllerValue(event, 72), 1.0f) << "evdev's y down is the controller's y up";

        // The right stick moves the floats at 76 and 80 only.
        Write(EV_ABS, ABS_RX, -32768);
        Write(EV_ABS, ABS_RY, 32767);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 2u);
        const std::vector<uint8_t> moved = managed.events[1];
        EXPECT_FLOAT_EQ(ControllerValue(moved, 76), -1.0f);
        // The y value is turned here as well: 32767, fully down for evdev, becomes -1.
        EXPECT_FLOAT_EQ(ControllerValue(moved, 80), -1.0f);
        // Compares the first 76 bytes of the state, which are the mask, the sixteen button floats
        // and the left stick.
        EXPECT_TRUE(std::equal(event.begin() + 24, event.begin() + 24 + 76, moved.begin() + 24));

        // A report that changes nothing of the state sends nothing; releasing A clears bit 12.
        Write(EV_KEY, BTN_SELECT, 1);
        // Two reports wait for a single poll. The select report leaves the state as it was and
        // sends nothing, so the count rises by one, from 2 to 3.
        Write(EV_SYN, SYN_REPORT, 0);
        Write(EV_KEY, BTN_SOUTH, 0);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 3u);
        EXPECT_EQ(ControllerButtons(managed.events[2]), (1u << 8) | (1u << 2));
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[2], 4 + 4 * 12), 0.0f);

        // With its one write end closed, the pipe reads as end of file, just as a node that ends
        // does.
        close(ends[1]);
        ends[1] = -1;
        Deliver();
        EXPECT_EQ(controllers.count(), 0u);
        // The removal is an event of its own, the fourth, and arrives through the same update as
        // the states.
        ASSERT_EQ(managed.events.size(), 4u);
        EXPECT_EQ(InputEventRecord::Type(managed.events[3].data()), uint32_t(InputEventType::kDeviceRemoved));
    }

    // Start is the controller's pause button: each press is pressed and released at once, in two
    // events of one time; its release sends nothing.
    TEST_F(GameControllersTest, APausePressSendsThePressAndTheReleaseTogether)
    {
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        Write(EV_KEY, BTN_START, 1);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        // One report gives two whole states: the first with bit 14 set and its float, at 4 + 4 *
        // 14 = 60, at 1, the second with both back at zero.
        ASSERT_EQ(managed.events.size(), 2u);
        EXPECT_EQ(ControllerButtons(managed.events[0]), 1u << 14);
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[0], 4 + 4 * 14), 1.0f);
        EXPECT_EQ(ControllerButtons(managed.events[1]), 0u);
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[1], 4 + 4 * 14), 0.0f);
        EXPECT_EQ(InputEventRecord::Time(managed.events[0].data()), InputEventRecord::Time(managed.events[1].data()));
        Write(EV_KEY, BTN_START, 0);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        // Still the two events from before: the release of the key adds none.
        EXPECT_EQ(managed.events.size(), 2u);
    }

    // A controller with one stick has the standard profile: face buttons, shoulders and the pad
    // only; its stick, triggers and stick press never change the state.
    TEST_F(GameControllersTest, AControllerWithOneStickHasTheStandardProfile)
    {
        // The name stays empty on purpose, which the descriptor must show as "Unknown". With just
        // ABS_X and ABS_Y there is no right stick, so the controller type is 0.
        iphone::GameControllerCapabilities oneStick;
        oneStick.keys = {BTN_SOUTH, BTN_TL, BTN_TL2, BTN_THUMBL};
        oneStick.axes = {{ABS_X, -32768, 32767}, {ABS_Y, -32768, 32767}};
        ASSERT_NE(controllers.AddController(ends[0], oneStick, "test"), 0);
        Deliver();
        ASSERT_EQ(managed.discovered.size(), 1u);
        EXPECT_NE(managed.discovered[0].find(R"({\"controllerType\":0})"), std::string::npos) << managed.discovered[0];
        EXPECT_NE(managed.discovered[0].find("\"product\":\"Unknown\""), std::string::npos) << "no name";
        Write(EV_ABS, ABS_X, 32767);
        Write(EV_KEY, BTN_TL2, 1);
        Write(EV_KEY, BTN_THUMBL, 1);
        // The report is complete, so the lack of an event comes from the profile and not from a
        // missing SYN_REPORT.
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        EXPECT_TRUE(managed.events.empty());
        Write(EV_KEY, BTN_TL, 1);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 1u);
        // The state is sent whole, so the stick, trigger and stick press written earlier would
        // show up here if they had been kept: the mask would hold more than 64 and the float at 68
        // would not be 0.
        EXPECT_EQ(ControllerButtons(managed.events[0]), 1u << 6) << "the left shoulder alone";
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[0], 68), 0.0f);
    }

    // Analog triggers (axes, as most pads report them) set the trigger's bit while pulled at
    // all and its value to how far, on either axis pair.
    TEST_F(GameControllersTest, AnalogTriggersReportHowFarTheyArePulled)
    {
        iphone::GameControllerCapabilities pad = iphone::GameControllerCapabilities::TestController();
        // One axis from each pair: ABS_Z drives the left trigger (bit 8) and ABS_GAS the right one
        // (bit 9). The pairs can therefore be mixed on one controller.
        pad.axes.push_back({ABS_Z, 0, 255});
        pad.axes.push_back({ABS_GAS, 0, 1023});
        ASSERT_NE(controllers.AddController(ends[0], pad, "test"), 0);
        // The pull is the share of the axis's own range: 51 of 0..255 is 0.2, and 1023 of 0..1023
        // is 1. A fixed divisor for both axes would get one of them wrong.
        Write(EV_ABS, ABS_Z, 51);
        Write(EV_ABS, ABS_GAS, 1023);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 1u);
        EXPECT_EQ(ControllerButtons(managed.events[0]), (1u << 8) | (1u << 9));
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[0], 4 + 4 * 8), 0.2f);
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[0], 4 + 4 * 9), 1.0f);
        Write(EV_ABS, ABS_Z, 0);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 2u);
        // The right trigger is not part of this report, so its bit stays from the one before: the
        // mask goes from 768 to 512.
        EXPECT_EQ(ControllerButtons(managed.events[1]), 1u << 9) << "the left trigger let go";
        EXPECT_FLOAT_EQ(ControllerValue(managed.events[1], 4 + 4 * 8), 0.0f);
        EXPECT_FLOAT_EQ(controllers.TakeSnapshot(0).triggers[1], 1.0f) << "the legacy poll reads it too";
    }

    // Plugged in again, a controller is a new device.
    TEST_F(GameControllersTest, AReconnectedControllerIsANewDevice)
    {
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        // ends[1] needs no -1 here because pipe2 below fills both ends again. The old read end
        // belongs to the controllers, so the test leaves it alone.
        close(ends[1]);
        Deliver();
        ASSERT_EQ(controllers.count(), 0u);
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        Deliver();
        ASSERT_EQ(managed.discovered.size(), 2u);
        // The one event so far is the removal of the first device, and its device id is kept to
        // compare with the new one.
        ASSERT_EQ(managed.events.size(), 1u);
        const uint16_t first = InputEventRecord::DeviceId(managed.events[0].data());
        Write(EV_KEY, BTN_SOUTH, 1);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 2u);
        EXPECT_NE(InputEventRecord::DeviceId(managed.events[1].data()), first);
    }

    // A controller opened before the input package's back end started (the legacy input polls
    // it already) becomes a device when the back end starts, once; its reports follow.
    TEST_F(GameControllersTest, AControllerOpenBeforeTheBackEndStartsBecomesADeviceThen)
    {
        // Undoes the fixture's setting before the controller is added; otherwise AddController
        // would register it straight away.
        controllers.SetRegistersDevices(false);
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        Deliver();
        EXPECT_TRUE(managed.discovered.empty());
        controllers.SetRegistersDevices(true);
        // Turning it on a second time must not register the same controller again. The check for
        // exactly one descriptor below would then find two.
        controllers.SetRegistersDevices(true);
        Deliver();
        ASSERT_EQ(managed.discovered.size(), 1u);
        Write(EV_KEY, BTN_SOUTH, 1);
        Write(EV_SYN, SYN_REPORT, 0);
        Deliver();
        ASSERT_EQ(managed.events.size(), 1u);
        EXPECT_EQ(ControllerButtons(managed.events[0]), 1u << 12);
    }

    // A read that ends inside a record leaves no way to tell where the next one starts, so the
    // controller is removed and nothing is made of the bytes. Five bytes are less than one
    // input_event. Poll is enough here, since only the list is looked at.
    TEST_F(GameControllersTest, ATornRecordEndsTheController)
    {
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        const char half[5] = {1, 2, 3, 4, 5};
        ASSERT_EQ(write(ends[1], half, sizeof(half)), ssize_t(sizeof(half)));
        controllers.Poll();
        EXPECT_EQ(controllers.count(), 0u);
    }

    // Both conditions are needed. The mouse-like device has two axes but no south button, and the
    // pad that loses one axis still has the button; each fails.
    TEST(GameControllerCapabilities, AGamepadHasTheSouthButtonAndTwoStickAxes)
    {
        iphone::GameControllerCapabilities pad = iphone::GameControllerCapabilities::TestController();
        EXPECT_TRUE(pad.IsGamepad());
        iphone::GameControllerCapabilities mouseLike;
        mouseLike.keys = {BTN_LEFT};
        mouseLike.axes = {{ABS_X, 0, 100}, {ABS_Y, 0, 100}};
        EXPECT_FALSE(mouseLike.IsGamepad());
        pad.axes.erase(pad.axes.begin() + 1);
        EXPECT_FALSE(pad.IsGamepad());
    }

    TEST(NewInputBackend, SensorCommandsStartTheMotionManagerAndSamplesBecomeEvents)
    {
        InputStateScope scope(true);
        KeepingManagedSide& managed = scope.managed;
        InputSystemState& state = scope.state;
        {
            iphone::NewInputBackend backend;
            ASSERT_TRUE(backend.Initialize());
            // Descriptors are handed over during an update, so `discovered` is still empty before
            // this one.
            state.Update(NativeInputUpdateType::kDynamic);
            std::vector<std::string> types;
            // Cuts the value out of "type":"...". The searched text is 8 characters long, so the
            // value starts 8 after the match and ends before the next quote. With a match at p,
            // Gyroscope runs from p + 8 to the quote at p + 17, which gives a length of 9.
            for (const std::string& descriptor : managed.discovered)
                types.push_back(descriptor.substr(descriptor.find("\"type\":\"") + 8,
                                                  descriptor.find('"', descriptor.find("\"type\":\"") + 8) -
                                                      descriptor.find("\"type\":\"") - 8));
            // The sensors first, then the keyboard, the touch screen, the on-screen keyboard
            // and last the host's mouse.
            const std::vector<std::string> expected = {"Accelerometer", "Gyroscope",          "Gravity",
                                                       "Attitude",      "LinearAcceleration", "Keyboard",
                                                       "Touchscreen",   "Keyboard",           "Mouse"};
            EXPECT_EQ(types, expected);

            // Idle until enabled: no sample is sent.
            backend.PollSensors();
            state.Update(NativeInputUpdateType::kDynamic);
            EXPECT_TRUE(managed.events.empty());
            // A handler gets a command's payload, without its header: each size is the payload's.
            const int32_t accelerometer = 1;
            // Commands are named by four-character codes: two for enabling and asking whether a
            // device is enabled, two for reading and setting its sampling frequency.
            const uint32_t enable = MakeFourCC('E', 'N', 'B', 'L'), queryEnabled = MakeFourCC('Q', 'E', 'N', 'B'),
                           getFrequency = MakeFourCC('S', 'M', 'P', 'L'), setFrequency = MakeFourCC('S', 'S', 'P', 'L');
            // One command and what must come of it. A result of 1 means accepted and -1 refused;
            // `size` is the payload length passed with it, which the handler checks.
            struct Command
            {
                uint32_t code;
                int32_t size;
                float written; // put in the payload first (0: nothing)
                int64_t result;
                float answer; // read from the payload after a success (0: nothing)
            };
            // The rows run in order on the same device, so later ones depend on earlier ones.
            // Wrong sizes are refused: the enabled query takes 1 byte, the frequency commands take
            // 4. Setting 100 is read back as 100; setting -5 is accepted with 1 but leaves 100 in
            // place, as the next row shows. A code the sensor does not handle gives -1.
            const Command commands[] = {
                {queryEnabled, 1, 0.0f, 1, 0.0f},
                {enable, 0, 0.0f, 1, 0.0f},
                {queryEnabled, 4, 0.0f, -1, 0.0f},
                {getFrequency, 1, 0.0f, -1, 0.0f},
                {getFrequency, 0, 0.0f, -1, 0.0f},
                {setFrequency, 1, 50.0f, -1, 0.0f},
                {setFrequency, 4, 100.0f, 1, 0.0f},
                {getFrequency, 4, 0.0f, 1, 100.0f},
                {setFrequency, 4, -5.0f, 1, 0.0f},
                {getFrequency, 4, 0.0f, 1, 100.0f},
                {MakeFourCC('R', 'S', 'E', 'T'), 0, 0.0f, -1, 0.0f},
            };
            for (const Command& command : commands)
            {
                // Cleared for each row, so an answer cannot be left over from the row before.
                uint8_t payload[4] = {};
                if (command.written != 0.0f)
                    InputEventRecord::Write<float>(payload, 0, command.written);
                EXPECT_EQ(state.DeviceIOCTL(accelerometer, command.code, payload, command.size), command.result)
                    << std::hex << command.code << std::dec << " of " << command.size;
                if (command.answer != 0.0f)
                {
                    EXPECT_FLOAT_EQ(InputEventRecord::Read<float>(payload, 0), command.answer);
                }
            }
            // Asked apart from the table because this answer is a single byte, while the table
            // compares floats.
            uint8_t enabled = 0;
            EXPECT_EQ(state.DeviceIOCTL(accelerometer, queryEnabled, &enabled, 1), 1);
            EXPECT_EQ(enabled, 1) << "on after ENBL";
            hk::MotionManager::Shared().injectAcceleration({0.0, -1.0, 0.5}, 3.0);
            // Polled twice for one sample: the second poll finds nothing newer and must not send
            // the sample again.
            backend.PollSensors();
            backend.PollSensors();
            state.Update(NativeInputUpdateType::kDynamic);
            ASSERT_EQ(managed.events.size(), 1u) << "one event a sample";
            const std::vector<uint8_t>& event = managed.events[0];
            // The 24-byte header and three floats: x at 24, y at 28 and z at 32.
            ASSERT_EQ(event.size(), 36u);
            EXPECT_EQ(InputEventRecord::Read<uint32_t>(event.data(), 20), MakeFourCC('A', 'C', 'C', 'L'));
            EXPECT_FLOAT_EQ(InputEventRecord::Read<float>(event.data(), 28), -1.0f);
            EXPECT_FLOAT_EQ(InputEventRecord::Read<float>(event.data(), 32), 0.5f);

            // A sample taken half a second before it is polled is an event of half a second ago.
            managed.events.clear();
            hk::MotionManager::Shared().injectAcceleration({0.0, 1.0, 0.0}, hk::HostTimeSeconds() - 0.5);
            backend.PollSensors();
            state.Update(NativeInputUpdateType::kDynamic);
            ASSERT_EQ(managed.events.size(), 1u);
            // The sample carries host time and the event input system time, so this checks the
            // conversion between them. The tolerance of 0.05 s covers the time that passes between
            // injecting, polling and this line.
            EXPECT_NEAR(InputEventRecord::Read<double>(managed.events[0].data(), InputEventRecord::kTimeOffset),
                        InputSystemGetCurrentTime() - 0.5, 0.05);
        }
    }

    // A controller plugged in before the back end starts is its first device, ahead of the
    // sensors; once the back end has stopped, a controller plugged in registers nothing.
    TEST(NewInputBackend, AControllerPresentAtStartRegistersBeforeTheBackEndsOwnDevices)
    {
        InputStateScope scope(true);
        KeepingManagedSide& managed = scope.managed;
        InputSystemState& state = scope.state;
        int ends[2] = {-1, -1};
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // This is the process-wide list that the back end works with, not an object of the test's
        // own, so the test has to empty it at the end.
        iphone::GameControllers& controllers = iphone::GetGameControllers();
        ASSERT_NE(controllers.AddController(ends[0], iphone::GameControllerCapabilities::TestController(), "test"), 0);
        {
            iphone::NewInputBackend backend;
            // The controller was added while no back end ran. Initialize registers it before its
            // own sensors, hence indexes 0 and 1 below.
            ASSERT_TRUE(backend.Initialize());
            state.Update(NativeInputUpdateType::kDynamic);
            ASSERT_GE(managed.discovered.size(), 2u);
            EXPECT_NE(managed.discovered[0].find("\"type\":\"iOSGameController\""), std::string::npos)
                << managed.discovered[0];
            EXPECT_NE(managed.discovered[1].find("\"type\":\"Accelerometer\""), std::string::npos)
                << managed.discovered[1];
            backend.Shutdown();
        }
        // The back end is stopped but the input state is still current, so a descriptor registered
        // by mistake would be delivered and change this count.
        const size_t discovered = managed.discovered.size();
        int later[2] = {-1, -1};
        ASSERT_EQ(pipe2(later, O_CLOEXEC), 0);
        ASSERT_NE(controllers.AddController(later[0], iphone::GameControllerCapabilities::TestController(), "later"),
                  0);
        state.Update(NativeInputUpdateType::kDynamic);
        EXPECT_EQ(managed.discovered.size(), discovered);
        // Empties the shared list and closes both read ends, so the next test starts without
        // controllers. The write ends are the test's own and are closed after it.
        controllers.Shutdown();
        close(ends[1]);
        close(later[1]);
    }

    // A script may send a sensor command after the back end has stopped (while the player tears
    // down): the sensors' devices leave with their handlers, and the command finds no device.
    TEST(NewInputBackend, SensorDevicesLeaveWithTheBackEndAndTheirCommandsThenFail)
    {
        enum class Ending
        {
            Shutdown,  // the shell's input shutdown, then the back end freed
            Destroyed, // the back end freed without a shutdown
        };
        for (const Ending ending : {Ending::Shutdown, Ending::Destroyed})
        {
            SCOPED_TRACE(ending == Ending::Shutdown ? "shut down" : "destroyed");
            // A new state for each ending, so device ids start from 1 again and the ids below hold
            // for both rounds.
            InputStateScope scope;
            KeepingManagedSide& managed = scope.managed;
            InputSystemState& state = scope.state;
            const uint32_t enable = MakeFourCC('E', 'N', 'B', 'L');
            // The sensors come first: accelerometer, gyroscope, gravity, attitude, linear acceleration.
            const int32_t accelerometer = 1, gyroscope = 2, linearAcceleration = 5;
            // In ascending order, because the sorted list of removed ids is compared with it at
            // the end.
            const std::vector<int32_t> sensors = {accelerometer, gyroscope, 3, 4, linearAcceleration};
            {
                // Held by pointer so that the test chooses the moment of its destruction. The
                // input state stays current past that moment, and the commands below can still be
                // sent.
                auto backend = std::make_unique<iphone::NewInputBackend>();
                ASSERT_TRUE(backend->Initialize());
                for (const int32_t sensor : sensors)
                    EXPECT_EQ(state.DeviceIOCTL(sensor, enable, nullptr, 0), 1) << sensor;
                // Shows that updates really run first; without it, the check that they have
                // stopped could pass for sensors that had not started.
                EXPECT_TRUE(hk::MotionManager::Shared().isAccelerometerActive());
                if (ending == Ending::Shutdown)
                    backend->Shutdown();
                backend.reset();
            }
            // The same command that gave 1 above now gives -1, whichever way the back end ended.
            for (const int32_t sensor : sensors)
                EXPECT_EQ(state.DeviceIOCTL(sensor, enable, nullptr, 0), -1) << sensor;
            const hk::MotionManager& motion = hk::MotionManager::Shared();
            EXPECT_FALSE(motion.isAccelerometerActive() || motion.isGyroActive() || motion.isDeviceMotionActive())
                << "the sensors' updates stop with them";

            // The first update of this round, so it delivers everything queued since the back end
            // started, the removals among it.
            state.Update(NativeInputUpdateType::kDynamic);
            std::vector<int32_t> removed;
            for (const std::vector<uint8_t>& event : managed.events)
            {
                if (InputEventRecord::Type(event.data()) == uint32_t(InputEventType::kDeviceRemoved))
                    removed.push_back(InputEventRecord::DeviceId(event.data()));
            }
            // The order in which the sensors leave is not part of the rule, so the ids are sorted
            // before the comparison.
            std::sort(removed.begin(), removed.end());
            EXPECT_EQ(removed, sensors) << "each sensor's device is removed, the others stay";
        }
    }

    // Status 0 opens the editing, 1 finishes it and 2 cancels it. Each text change in between
    // sends the whole text so far as a composition; finishing sends the last text as one text
    // event for each character.
    TEST(NewInputBackend, TheOnScreenKeyboardComposesWhileEditingAndTypesItsTextWhenDone)
    {
        InputStateScope scope;
        KeepingManagedSide& managed = scope.managed;
        InputSystemState& state = scope.state;
        {
            iphone::NewInputBackend backend;
            ASSERT_TRUE(backend.Initialize());
            // After the five sensors, the keyboard and the touch screen.
            const int32_t onScreenKeyboard = 8;
            backend.OnOnScreenKeyboardStatus(0);
            // Three bytes of UTF-8 but two UTF-16 units, so the record must count 2.
            backend.OnOnScreenKeyboardTextChanged("h\xC3\xA9");
            // 70 units: the record keeps 64.
            backend.OnOnScreenKeyboardTextChanged(std::string(70, 'x'));
            backend.OnOnScreenKeyboardTextChanged("ok");
            backend.OnOnScreenKeyboardStatus(1);
            // A cancel forgets the text: a later done types nothing.
            backend.OnOnScreenKeyboardStatus(2);
            backend.OnOnScreenKeyboardStatus(1);
            state.Update(NativeInputUpdateType::kDynamic);
            // Three compositions and the two characters of "ok". The status calls add no events of
            // their own, and the done after the cancel adds none either.
            ASSERT_EQ(managed.events.size(), 5u);
            for (const std::vector<uint8_t>& event : managed.events)
                EXPECT_EQ(InputEventRecord::DeviceId(event.data()), onScreenKeyboard);
            const std::vector<uint8_t>& first = managed.events[0];
            // The record has a fixed size whatever the text: a 20-byte header, the 4-byte count at
            // 20, and room for 64 two-byte units from 24, so 24 + 128 = 152. The second unit is
            // therefore at 26.
            ASSERT_EQ(first.size(), 152u);
            EXPECT_EQ(InputEventRecord::Type(first.data()), uint32_t(InputEventType::kImeComposition));
            EXPECT_EQ(InputEventRecord::Read<int32_t>(first.data(), 20), 2);
            EXPECT_EQ(InputEventRecord::Read<char16_t>(first.data(), 26), u'\u00e9');
            EXPECT_EQ(InputEventRecord::Read<int32_t>(managed.events[1].data(), 20), 64);
            EXPECT_EQ(InputEventRecord::Type(managed.events[3].data()), uint32_t(InputEventType::kText));
            EXPECT_EQ(InputEventRecord::Read<int32_t>(managed.events[3].data(), 20), int32_t('o'));
            EXPECT_EQ(InputEventRecord::Read<int32_t>(managed.events[4].data(), 20), int32_t('k'));
        }
    }

    // Only a force-sensing screen's touches carry how hard they press into the touch screen's
    // state; on any other every press is a full one, even from a touch that brings a force.
    TEST(NewInputBackend, ATouchsPressureIsItsForceOnlyOnAForceSensingScreen)
    {
        // Answers the force question from a flag, so each case can play another kind of screen. It
        // is declared before `installed`, which therefore takes it out of service before it is
        // destroyed.
        class Shell : public NullTouchInputShellService
        {
          public:
            bool forceTouch = false;
            bool ForceTouchAvailable() override { return forceTouch; }
        } shell;
        ScopedService<TouchInputShellService> installed(&shell);
        // Stands in for the player's view: it hands the touches of each phase to the back end.
        // `backend` has to be set before the first touch arrives.
        struct Forwarding : hk::View
        {
            using hk::View::View;
            iphone::NewInputBackend* backend = nullptr;
            void touchesBegan(const hk::TouchSet& t, const hk::TouchEvent&) override { backend->ProcessTouches(t); }
            void touchesMoved(const hk::TouchSet& t, const hk::TouchEvent&) override { backend->ProcessTouches(t); }
            void touchesEnded(const hk::TouchSet& t, const hk::TouchEvent&) override { backend->ProcessTouches(t); }
        };
        // With force touch and a force of 0.25, the three phases give 0.25, 0.25 and 0. Without
        // force touch the same samples give 1, 1 and 1, the lift included.
        struct Case
        {
            bool forceTouch;
            double force; // the sample's own (0: none, a plain finger)
            float pressed, lifted;
        };
        // The host's screen senses force, so the touch itself reports 1 for a plain press, the
        // sample's force otherwise, and 0 once lifted.
        const Case cases[] = {
            {true, 0.25, 0.25f, 0.0f},
            {true, 0, 1.0f, 0.0f},
            {false, 0.25, 1.0f, 1.0f},
            {false, 0, 1.0f, 1.0f},
        };
        for (const Case& c : cases)
        {
            // The answer about force is remembered once asked, so it has to be forgotten after
            // each change of the flag; otherwise all the cases would run with the first one's
            // screen.
            shell.forceTouch = c.forceTouch;
            iphone::ForgetTouchCapabilityAnswers(); // another device
            InputStateScope scope;
            KeepingManagedSide& managed = scope.managed;
            InputSystemState& state = scope.state;
            {
                hk::Application app(hk::ApplicationConfig{}, nullptr);
                hk::Window window(hk::Rect{{0, 0}, {100, 100}});
                Forwarding view(hk::Rect{{0, 0}, {100, 100}});
                iphone::NewInputBackend backend;
                ASSERT_TRUE(backend.Initialize());
                view.backend = &backend;
                window.addSubview(&view);
                window.makeKeyAndVisible();
                for (hk::TouchPhase phase : {hk::TouchPhase::Began, hk::TouchPhase::Moved, hk::TouchPhase::Ended})
                {
                    hk::TouchSample s;
                    s.finger = 1;
                    s.phase = phase;
                    s.location = {10, 10};
                    // The lifted sample carries no force, and neither does a plain finger.
                    if (c.force > 0 && phase != hk::TouchPhase::Ended)
                    {
                        s.force = c.force;
                        s.maximumPossibleForce = hk::kForceTouchMaximumForce;
                    }
                    app.injectTouch(s);
                    // One turn for each phase delivers it to the view before the next is injected,
                    // so three separate touch states result.
                    app.runTurns(1);
                }
                state.Update(NativeInputUpdateType::kDynamic);
                std::vector<float> pressures;
                // Takes only the touch states, told by their format code at 20. The pressure is at
                // 20 inside the state, which itself starts after the 24-byte header.
                for (const std::vector<uint8_t>& event : managed.events)
                    if (InputEventRecord::Read<uint32_t>(event.data(), 20) == MakeFourCC('T', 'O', 'U', 'C'))
                        pressures.push_back(InputEventRecord::Read<float>(event.data(), 24 + 20));
                const std::vector<float> expected = {c.pressed, c.pressed, c.lifted};
                EXPECT_EQ(pressures, expected) << "force touch " << c.forceTouch << ", force " << c.force;
                backend.Shutdown();
            }
        }
    }

    // Letters run on from 'a' at 15 to 'z' at 40. The digits start with '1' at 41, so '0' comes
    // after '9', at 50. The codes 300 and 127 both give 0, while the lowest bit of the others is
    // 1.
    TEST(NewInputBackend, KeyCodesMapToKeyboardStateBits)
    {
        const std::vector<std::pair<int32_t, int32_t>> cases = {
            {'a', 15}, {'z', 40}, {'0', 50}, {'1', 41}, {'9', 49}, {8, 65},   {13, 2},   {32, 1},  {27, 60},
            {256, 84}, {265, 93}, {271, 77}, {273, 63}, {276, 61}, {304, 51}, {310, 57}, {300, 0}, {127, 0},
        };
        for (const auto& [code, bit] : cases)
            EXPECT_EQ(iphone::NewInputBackend::KeyboardBitOfKeyCode(code), bit) << code;
    }

    // A hardware keyboard's key commands reach the running back end as the keyboard's state and
    // as typed text, as the window's keys and text do: the command's text first, then its key
    // down, and the key up at the first repaint half a second after its last command.
    TEST(NewInputBackend, AHardwareKeyCommandGivesTheKeyboardItsTextAndItsKey)
    {
        InputStateScope scope;
        // Remembers whether the settings existed before, since GetPlayerSettings makes them when
        // there are none. Only settings made here may be destroyed at the end.
        const bool madeSettings = GetPlayerSettingsOrNull() == nullptr;
        PlayerSettings& settings = GetPlayerSettings();
        settings.enableNativePlatformBackendsForNewInputSystem = true;
        // A virtual clock moves only when told to, so the half second can be tested exactly and
        // without waiting.
        hk::HostClock clock{hk::ClockMode::Virtual};
        hk::SetMainClock(&clock);
        iphone::StartNewInputBackend();
        ASSERT_NE(iphone::GetNewInputBackend(), nullptr);
        const int32_t keyboard = iphone::GetNewInputBackend()->keyboardDeviceId();

        // The first command sends the text and the key down. At 0.3 s the key is still held, so
        // the repaint releases nothing, and the second command adds its text but no second key
        // down. The repaint 0.6 s after that command is past the half second and sends the key up.
        KolviView::handleCommand(hk::KeyCommand(u"a", hk::kKeyModifierNone));
        clock.advanceBy(300'000'000);
        KolviView::processKeyboard();
        KolviView::handleCommand(hk::KeyCommand(u"a", hk::kKeyModifierNone));
        clock.advanceBy(600'000'000);
        KolviView::processKeyboard();
        scope.state.Update(NativeInputUpdateType::kDynamic);

        // Everything shared is put back before the results are checked, so a failed ASSERT on the
        // events cannot leave a running back end or changed settings to the next test. The events
        // were copied by the update above and stay readable.
        iphone::StopNewInputBackend();
        // The clock is a local object, so the process-wide pointer to it has to be cleared before
        // the test returns.
        hk::SetMainClock(nullptr);
        GetInputEventQueue().Clear();
        settings.enableNativePlatformBackendsForNewInputSystem = false;
        if (madeSettings)
        {
            // The manager's entry is cleared before the object is freed, so the entry does not
            // point to freed memory.
            SetManagerInContext(kPlayerSettings, nullptr);
            Object::DestroyAndFree(&settings);
        }

        const std::vector<std::vector<uint8_t>>& events = scope.managed.events;
        const uint32_t text = uint32_t(InputEventType::kText);
        ASSERT_EQ(events.size(), 4u) << "text, down, the repeat's text, up";
        const int32_t bit = iphone::NewInputBackend::KeyboardBitOfKeyCode('a');
        // The expected order of events. `down` counts for the key events alone; the loop leaves
        // text events before it gets there.
        const struct
        {
            bool isText, down;
        } expected[] = {{true, false}, {false, true}, {true, false}, {false, false}};
        for (size_t i = 0; i < events.size(); ++i)
        {
            SCOPED_TRACE(i);
            const uint8_t* event = events[i].data();
            EXPECT_EQ(InputEventRecord::DeviceId(event), keyboard);
            EXPECT_EQ(InputEventRecord::Type(event) == text, expected[i].isText);
            if (expected[i].isText)
            {
                EXPECT_EQ(InputEventRecord::Read<int32_t>(event, 20), int32_t('a'));
                continue;
            }
            const uint8_t* state = event + InputEventRecord::kStateOffset;
            // The keyboard state is a bit field with the lowest bit first in each byte. For 'a',
            // bit 15 is found in byte 15 / 8 = 1, shifted by 15 % 8 = 7.
            EXPECT_EQ((state[bit / 8] >> (bit % 8)) & 1, expected[i].down ? 1 : 0);
        }
    }
} // namespace
