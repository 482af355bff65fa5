// The manager's life beyond single events: fixed updates holding back events stamped at or
// after their time, the statistics it keeps, devices the back end reports, removes and
// reports again (available and disconnected lists, supported-device settings), and focus
// loss putting devices back to their defaults.
#include "input/Controls/InputControlPath.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"

#include "input/Utilities/InputLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace input_manager_lifecycle_tests
{
    using namespace KolviEngine::InputSystem;
    using LowLevel::InputEvent;
    using LowLevel::InputEventBuffer;
    using LowLevel::InputEventPtr;
    using Utilities::FourCC;

    // The time the installed clock reports. It is a global because the clock's functions capture
    // nothing; a test moves time by assigning to it.
    double g_Now = 0.0;
    // The fixed-step time, kept apart from g_Now so that a test can let the two clocks disagree.
    double g_FixedTime = 0.0;

    // A manager on a test clock, with every device command recorded; the settings go back
    // to their defaults afterwards.
    class ManagerLifecycle : public ::testing::Test
    {
      protected:
        // Runs before each test on a newly built fixture, so the manager already exists when the
        // clock and the command handler are installed.
        void SetUp() override
        {
            // Globals outlive the fixture, so the times a former test left behind have to be
            // cleared.
            g_Now = 0.0;
            g_FixedTime = 0.0;
            InputRuntimeClock::Install([] { return g_Now; }, [] { return 0.0; }, [] { return g_FixedTime; });
            manager.SetCommandHandler(
                [this](int32_t deviceId, InputDeviceCommand& command) -> int64_t
                {
                    // Recorded before it is answered, so Count also finds commands that are then
                    // turned down with -1.
                    commands.emplace_back(deviceId, command.type.ToString());
                    // The answer to this query is one byte directly behind the command header, and
                    // the return value 0 tells the manager that it was filled in.
                    if (command.type == FourCC('Q', 'R', 'I', 'B'))
                    {
                        // The device of id 7 can run in the background.
                        reinterpret_cast<uint8_t*>(&command)[sizeof(InputDeviceCommand)] = deviceId == 7 ? 1 : 0;
                        return 0;
                    }
                    // A reset succeeds and every other command is reported as not handled. Tests
                    // that need other answers install their own handler.
                    return command.type == FourCC('R', 'S', 'E', 'T') ? 0 : -1;
                });
        }
        void TearDown() override
        {
            // The settings object is shared by all managers in the process, so a changed update
            // mode or device list would otherwise reach the next test. Replacing the object
            // applies nothing; a test that changed values copied elsewhere must apply the old ones
            // itself.
            InputSettings::current() = InputSettings();
            InputRuntimeClock::Install(nullptr, nullptr);
        }

        // Puts one full gamepad state event behind what the buffer already holds. Events are
        // applied in the order they are appended, so callers control the sequence by the order of
        // their calls.
        static void AppendState(InputEventBuffer& buffer, const InputDevice& device, const GamepadState& state,
                                double time)
        {
            // The record is the event header and the format code, up to kStateOffset, followed by
            // the state bytes.
            const uint32_t size = LowLevel::StateEvent::kStateOffset + sizeof(GamepadState);
            InputEvent* event = buffer.AllocateEvent(size);
            *event = InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), time);
            // Make fills in the common header alone; the format and the state behind it are
            // written through the wider type.
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = GamepadState::kFormat;
            std::memcpy(stateEvent->state(), &state, sizeof(state));
        }
        // Lists the time stamps of the events still in the buffer, which shows both what an update
        // held back and in which order.
        static std::vector<double> Times(const InputEventBuffer& buffer)
        {
            std::vector<double> times;
            for (LowLevel::InputEventPtr event : buffer)
                times.push_back(event.internalTime());
            return times;
        }
        // Tells how many recorded commands carry this four-letter code, whichever device they went
        // to.
        int32_t Count(const std::string& command) const
        {
            int32_t count = 0;
            for (const auto& sent : commands)
                count += sent.second == command ? 1 : 0;
            return count;
        }

        InputManager manager;
        // Device id and command code, in the order the manager sent them.
        std::vector<std::pair<int32_t, std::string>> commands;
    };

    TEST(ManagerCurrency, ManagersGoingInAnyOrderLeaveTheLatestLiveOneCurrent)
    {
        // Other tests may have left a manager, or none, so the starting value is remembered and
        // compared with at the end.
        InputManager* const before = InputManager::current();
        auto first = std::make_unique<InputManager>();
        auto second = std::make_unique<InputManager>();
        EXPECT_EQ(InputManager::current(), second.get());
        // The older one goes first: the one made before the younger is gone by then.
        first.reset();
        EXPECT_EQ(InputManager::current(), second.get());
        // Paths still resolve layouts through the live manager's bases.
        InputDevice& pad = second->AddDevice("DualShockGamepad");
        EXPECT_TRUE(InputControlPath::Matches("<Gamepad>", pad));
        // With both managers gone the current one must be what it was at the start. It must not be
        // the first manager, which second found when it was made and which has been destroyed
        // since.
        second.reset();
        EXPECT_EQ(InputManager::current(), before);
    }

    // A manager current again after a later one went reads its own devices' state at once, before
    // any update of its own.
    TEST(ManagerCurrency, AManagerCurrentAgainReadsItsOwnDevicesState)
    {
        InputManager first;
        // The cast to a reference throws if the layout built some other class, so a wrong device
        // ends the test instead of being read as a gamepad.
        auto& pad = dynamic_cast<Gamepad&>(first.AddDevice("Gamepad"));
        InputEventBuffer events;
        const uint32_t size = LowLevel::StateEvent::kStateOffset + sizeof(GamepadState);
        InputEvent* event = events.AllocateEvent(size);
        *event = InputEvent::Make(LowLevel::StateEvent::Type, size, pad.deviceId(), 0.0);
        auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
        stateEvent->stateFormat = GamepadState::kFormat;
        const GamepadState pressed({GamepadButton::South});
        std::memcpy(stateEvent->state(), &pressed, sizeof(pressed));
        first.Update(InputUpdateType::Dynamic, events);
        // The press must be in place before the second manager appears, or the reads at the end
        // would prove nothing.
        ASSERT_TRUE(pad.buttonSouth->isPressed());
        {
            // The second manager lives just inside this block. While it lives it is the current
            // one, and the static buffer pointers that controls read through are then its own.
            InputManager second;
            second.AddDevice("Keyboard");
        }
        ASSERT_EQ(InputManager::current(), &first);
        // These are fatal checks because the reads below go through the static pointers; going on
        // without valid buffers would crash the test program.
        ASSERT_TRUE(LowLevel::InputStateBuffers::s_CurrentBuffers.valid()) << "no buffers to read through";
        ASSERT_NE(LowLevel::InputStateBuffers::s_DefaultStateBuffer, nullptr);
        EXPECT_EQ(pad.currentStatePtr(), LowLevel::InputStateBuffers::GetFrontBuffer(pad.deviceIndex()));
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        // A second button that must be up shows that the pointer leads to the real state and not
        // to memory that happens to have bits set.
        EXPECT_FALSE(pad.buttonNorth->isPressed());
    }

    // A new update mask lays the devices' state memory out again, their current state kept; the
    // same mask leaves the memory where it is.
    TEST_F(ManagerLifecycle, ANewUpdateMaskLaysTheStateOutAgainKeepingWhatDevicesRead)
    {
        // Applying the settings first gives the manager its mask from them, so the later change of
        // mode is a real change.
        manager.ApplySettings();
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 0.5);
        manager.Update(InputUpdateType::Dynamic, events);
        // The address is kept for comparison alone. After a new layout the old memory may be gone,
        // so nothing reads through it.
        const void* before = pad.currentStatePtr();
        manager.set_updateMask(manager.updateMask());
        EXPECT_EQ(pad.currentStatePtr(), before) << "the same mask: nothing";
        InputSettings::current().updateMode = EventProcessingMode::InFixedUpdate;
        manager.ApplySettings();
        // Fixed mode also keeps editor updates in the mask. The expected value joins both bits, so
        // a mask with Fixed alone would fail.
        EXPECT_EQ(manager.updateMask(), int32_t(InputUpdateType::Fixed) | int32_t(InputUpdateType::Editor));
        EXPECT_NE(pad.currentStatePtr(), before) << "laid out again";
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        // Setting the mask directly goes round the settings. With one update type left, that type
        // also becomes the default, and the press survives this second move as well.
        manager.set_updateMask(int32_t(InputUpdateType::Dynamic));
        EXPECT_EQ(manager.defaultUpdateType(), InputUpdateType::Dynamic);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
    }

    TEST_F(ManagerLifecycle, AFixedUpdateHoldsBackEventsStampedAtOrAfterItsTime)
    {
        // The mode has to be applied before the update, since a manager in dynamic mode does not
        // run fixed updates at all.
        InputSettings::current().updateMode = EventProcessingMode::InFixedUpdate;
        manager.ApplySettings();
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 0.5);
        AppendState(events, pad, GamepadState({GamepadButton::East}), 1.0);
        AppendState(events, pad, GamepadState({GamepadButton::North}), 1.5);
        // At fixed time 1.0 the event at 0.5 is earlier and applies. The one at exactly 1.0 is not
        // earlier, so it waits together with the one at 1.5.
        g_FixedTime = 1.0;
        g_Now = 3.0; // the dynamic clock is ahead: only the fixed time counts
        // The same buffer goes in and comes out: applied events are taken from it and held ones
        // remain for the next step.
        manager.Update(InputUpdateType::Fixed, events);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_FALSE(pad.buttonEast->isPressed());
        EXPECT_EQ(Times(events), (std::vector<double>{1.0, 1.5})) << "held back, packed at the start, in order";
        EXPECT_EQ(LowLevel::InputUpdate::lastUpdateRetainedEventCount, 2);
        // All three events count on arrival, including the two that were held back.
        EXPECT_EQ(manager.metrics().totalEventCount, 3);

        // The back end puts new events behind the held ones; the next fixed step reaches 1.5.
        AppendState(events, pad, GamepadState({GamepadButton::West}), 2.0);
        // The buffer now holds 1.0, 1.5 and 2.0. The first applies, the other two wait, and the
        // total grows by the one new event from 3 to 4.
        g_FixedTime = 1.5;
        manager.Update(InputUpdateType::Fixed, events);
        EXPECT_TRUE(pad.buttonEast->isPressed());
        EXPECT_FALSE(pad.buttonNorth->isPressed()) << "1.5 is not before the fixed time 1.5";
        EXPECT_EQ(Times(events), (std::vector<double>{1.5, 2.0}));
        EXPECT_EQ(manager.metrics().totalEventCount, 4) << "held events are not counted twice";

        // Far past both stamps, so 1.5 and then 2.0 apply in one step. The later state replaces
        // the earlier one and West is the button that stays pressed.
        g_FixedTime = 10.0;
        manager.Update(InputUpdateType::Fixed, events);
        EXPECT_TRUE(pad.buttonWest->isPressed());
        EXPECT_EQ(events.eventCount(), 0);
        // The byte size has to fall to zero with the count, because new events are placed behind
        // the bytes in use.
        EXPECT_EQ(events.sizeInBytes(), 0);
        EXPECT_EQ(LowLevel::InputUpdate::lastUpdateRetainedEventCount, 0);
        const InputMetrics metrics = manager.metrics();
        EXPECT_EQ(metrics.totalEventCount, 4);
        EXPECT_EQ(metrics.totalUpdateCount, 3);
    }

    // Holding back belongs to fixed updates. A skipped update must not consume events either, or
    // input would be lost before the update that should apply it.
    TEST_F(ManagerLifecycle, DynamicUpdatesAndUpdatesOutsideTheMaskHoldNothingBack)
    {
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        InputEventBuffer events;
        // The clock stands at 0.0, so this event lies five seconds ahead.
        AppendState(events, pad, GamepadState({GamepadButton::South}), 5.0);
        // Dynamic mode: a fixed update does not run and leaves buffer and statistics alone.
        manager.Update(InputUpdateType::Fixed, events);
        EXPECT_EQ(events.eventCount(), 1);
        EXPECT_EQ(manager.metrics().totalUpdateCount, 0);
        // An event stamped after the clock still applies in a dynamic update.
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
        EXPECT_EQ(events.eventCount(), 0);
        const InputMetrics metrics = manager.metrics();
        EXPECT_EQ(metrics.totalUpdateCount, 1);
        EXPECT_EQ(metrics.totalEventCount, 1);
        // The bytes are those of the one event applied, header and state together; the skipped
        // fixed update added nothing.
        EXPECT_EQ(metrics.totalEventBytes, int32_t(LowLevel::StateEvent::kStateOffset + sizeof(GamepadState)));
        EXPECT_DOUBLE_EQ(metrics.totalEventLagTime, 0.0) << "an event from the future adds no lag";
    }

    TEST_F(ManagerLifecycle, TheStatisticsSnapshotCountsDevicesControlsAndMaxima)
    {
        InputDevice& pad = manager.AddDevice("Gamepad");
        InputDevice& keyboard = manager.AddDevice("Keyboard");
        InputMetrics metrics = manager.metrics();
        EXPECT_EQ(metrics.currentNumDevices, 2);
        EXPECT_EQ(metrics.maxNumDevices, 2);
        // Each device counts as a control itself, hence the 2 on top of the controls below the two
        // devices.
        EXPECT_EQ(metrics.currentControlCount, 2 + pad.allControls().Count() + keyboard.allControls().Count());
        EXPECT_EQ(metrics.currentStateSizeInBytes, int32_t(manager.stateBuffers().totalSize()));
        EXPECT_EQ(metrics.maxStateSizeInBytes, metrics.currentStateSizeInBytes);
        // The built-in layouts make up this number, so the checks below compare with it instead of
        // naming a fixed total.
        const int32_t layouts = metrics.currentLayoutCount;
        EXPECT_GT(layouts, 0);
        manager.layouts().RegisterLayout(R"({"name": "TestStick", "extend": "Joystick"})");
        EXPECT_EQ(manager.metrics().currentLayoutCount, layouts + 1);
        // An override adds its text and, for a base without overrides yet, that base's entry.
        manager.RegisterControlLayout(R"({"name": "PadTweak", "extend": "Gamepad"})", {}, true);
        // One for the stick above, one for the override's text and one for Gamepad's first entry
        // in the list of overrides, which gives 3. The second override of Gamepad finds that entry
        // present and adds 1.
        EXPECT_EQ(manager.metrics().currentLayoutCount, layouts + 3);
        manager.RegisterControlLayout(R"({"name": "PadTweak2", "extend": "Gamepad"})", {}, true);
        EXPECT_EQ(manager.metrics().currentLayoutCount, layouts + 4);
        manager.RemoveDevice(keyboard);
        metrics = manager.metrics();
        EXPECT_EQ(metrics.currentNumDevices, 1);
        EXPECT_EQ(metrics.maxNumDevices, 2) << "maxima stay";
        // The removed keyboard gives its state memory back, while the maximum still tells of the
        // time with both devices.
        EXPECT_LT(metrics.currentStateSizeInBytes, metrics.maxStateSizeInBytes);
    }

    TEST_F(ManagerLifecycle, AnEventAListenerHandledNeverReachesItsDevice)
    {
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // Listeners run before the state is written, so marking the event here is enough to keep
        // it from the device. The mark is set on the event itself, through the pointer wrapper.
        manager.AddEventListener([](LowLevel::InputEventPtr event, InputDevice*) { event.SetHandled(true); });
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 0.0);
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_FALSE(pad.buttonSouth->isPressed());
    }

    TEST_F(ManagerLifecycle, ReportedDevicesComeGoAndComeBack)
    {
        // Holds the device name and the number of the change, so one comparison checks order,
        // device and kind together.
        std::vector<std::string> changes;
        manager.AddDeviceChangeListener([&](InputDevice& device, InputDeviceChange change)
                                        { changes.push_back(device.name() + " " + std::to_string(int32_t(change))); });
        // The text is used for both reports. The manager recognises the returning device by its
        // description, since the id will be different.
        const char* const padJson = R"({"interface": "Test", "type": "Gamepad", "product": "Pad One"})";
        // No layout: recorded, listed as unsupported, disabled in the back end once.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(3, R"({"interface": "Test", "type": "Toaster"})"), nullptr);
        ASSERT_EQ(manager.availableDevices().size(), 1u);
        EXPECT_FALSE(manager.availableDevices()[0].isRemoved);
        EXPECT_EQ(Count("DSBL"), 1);
        // The list is filled through the argument and the return value is its count. An
        // unsupported device is found by its description because no device object exists.
        std::vector<InputDeviceDescription> unsupported;
        EXPECT_EQ(manager.GetUnsupportedDevices(unsupported), 1);
        EXPECT_EQ(unsupported[0].deviceClass, "Toaster");

        InputDevice* pad = manager.OnNativeDeviceDiscovered(4, padJson);
        ASSERT_NE(pad, nullptr);
        EXPECT_TRUE(pad->native());
        EXPECT_EQ(manager.availableDevices().size(), 2u);

        // The back end removes it: gone, on the disconnected list, the record dropped.
        InputEventBuffer events;
        // A removal has no data behind the header. The device id 4 in the header is all the
        // manager needs.
        InputEvent* removal = events.AllocateEvent(sizeof(InputEvent));
        *removal = InputEvent::Make(LowLevel::EventType::kDeviceRemove, sizeof(InputEvent), 4, 0.0);
        manager.Update(InputUpdateType::Dynamic, events);
        // The pointer stays usable after the removal because the manager keeps the object on its
        // disconnected list.
        EXPECT_FALSE(pad->added());
        ASSERT_EQ(manager.disconnectedDevices().size(), 1u);
        EXPECT_EQ(manager.disconnectedDevices()[0], pad);
        // The record that remains is the one without a layout, reported under id 3.
        EXPECT_EQ(manager.availableDevices().size(), 1u);

        // Reported again under a new id: the same object, reconnected.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(9, padJson), pad);
        EXPECT_TRUE(pad->added());
        EXPECT_EQ(pad->deviceId(), 9);
        EXPECT_EQ(manager.TryGetDeviceById(9), pad);
        EXPECT_TRUE(manager.disconnectedDevices().empty());
        // The first add gives 0, the removal gives 1 and then 2, and the return gives 0 followed
        // by 3. A listener that watches for added devices therefore hears of a returning one too.
        EXPECT_EQ(changes, (std::vector<std::string>{"Gamepad 0", "Gamepad 1", "Gamepad 2", "Gamepad 0", "Gamepad 3"}));

        // Its state works again where the buffers put it.
        InputEventBuffer press;
        // AppendState takes the device's present id, 9, so the event also shows that lookups
        // follow the new id.
        AppendState(press, *pad, GamepadState({GamepadButton::South}), 1.0);
        manager.Update(InputUpdateType::Dynamic, press);
        EXPECT_TRUE(dynamic_cast<Gamepad*>(pad)->buttonSouth->isPressed());
    }

    TEST_F(ManagerLifecycle, SupportedDevicesDecideWhichReportedDevicesExist)
    {
        // The list is read when settings are applied, so it must be applied before the first
        // device is reported.
        InputSettings::current().supportedDevices = {"Keyboard"};
        manager.ApplySettings();
        // A layout outside the list: no device, no disable command, the record marked removed.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(5, R"({"interface": "Test", "type": "Gamepad"})"), nullptr);
        // The refused device keeps its record, marked as removed. That record is what lets a later
        // change of the list create the device without a second report.
        ASSERT_EQ(manager.availableDevices().size(), 1u);
        EXPECT_TRUE(manager.availableDevices()[0].isRemoved);
        EXPECT_EQ(Count("DSBL"), 0);
        InputDevice* keyboard = manager.OnNativeDeviceDiscovered(6, R"({"interface": "Test", "type": "Keyboard"})");
        ASSERT_NE(keyboard, nullptr);
        // A device added by a script has no record: settings never remove it.
        manager.AddDevice("Mouse");

        // Counts the times the listener is told. It stays at 1 through the rest of the test, which
        // proves both the removal of the listener and the stop after a throw.
        int applied = 0;
        const int32_t listener = manager.AddSettingsChangeListener([&] { ++applied; });
        // Every device supported again: the reported pad is made now.
        InputSettings::current().supportedDevices = {"gamepad"};
        manager.ApplySettings();
        EXPECT_EQ(applied, 1);
        ASSERT_NE(manager.TryGetDeviceById(5), nullptr) << "names compare ignoring case";
        EXPECT_FALSE(manager.availableDevices()[0].isRemoved);
        EXPECT_EQ(manager.TryGetDeviceById(6), nullptr) << "the keyboard left";
        EXPECT_TRUE(manager.availableDevices()[1].isRemoved) << "but stays reported";
        // The reported gamepad and the script's mouse are left. The mouse is not on the list
        // either, but has no record to be judged by.
        EXPECT_EQ(manager.devices().size(), 2u);

        manager.RemoveSettingsChangeListener(listener);
        InputSettings::current().supportedDevices.clear();
        manager.ApplySettings();
        // The listener was removed before this application, so the count has not moved.
        EXPECT_EQ(applied, 1);

        // A listener's error reaches the caller once the settings are applied; later listeners
        // are not told.
        const int32_t broken = manager.AddSettingsChangeListener([] { throw std::runtime_error("listener broke"); });
        const int32_t after = manager.AddSettingsChangeListener([&] { ++applied; });
        const float pressPoint = InputSettings::current().defaultPressPoint;
        InputSettings::current().defaultPressPoint = 0.75f;
        EXPECT_THROW(manager.ApplySettings(), std::runtime_error);
        // The new press point has reached the buttons although the call threw, so settings are in
        // force before the first listener is told.
        EXPECT_FLOAT_EQ(ButtonControl::globalDefaultButtonPressPoint, 0.75f);
        EXPECT_EQ(applied, 1);
        // The throwing listener has to go before settings are applied again, or that call would
        // throw as well.
        manager.RemoveSettingsChangeListener(broken);
        manager.RemoveSettingsChangeListener(after);
        // The press point the buttons use is a static value. TearDown replaces the settings object
        // without applying it, so the old value is put back here by applying it.
        InputSettings::current().defaultPressPoint = pressPoint;
        manager.ApplySettings();
        EXPECT_NE(manager.TryGetDeviceById(6), nullptr) << "an empty list supports every device";
        // The keyboard is made again from its record and joins the gamepad and the mouse.
        EXPECT_EQ(manager.devices().size(), 3u);
    }

    TEST_F(ManagerLifecycle, LosingFocusPutsDevicesBackToTheirDefaults)
    {
        // One way of losing focus, with what the South buttons of the two pads should read
        // afterwards.
        struct Row
        {
            bool runInBackground;
            bool firstKept;
            bool secondKept;
        };
        // Without running in the background both pads are reset. With it, the pad of id 7 says
        // that it can run in the background and keeps its press, while the pad of id 6 is reset.
        const Row rows[] = {{false, false, false}, {true, false, true}};
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.runInBackground);
            // A manager for each row, so devices, listeners and focus start afresh. It does not
            // have the fixture's handler and needs its own.
            InputManager local;
            // The list belongs to the fixture and not to the local manager, so the first row's
            // commands would be counted again in the second.
            commands.clear();
            local.SetCommandHandler(
                [this](int32_t deviceId, InputDeviceCommand& command) -> int64_t
                {
                    commands.emplace_back(deviceId, command.type.ToString());
                    if (command.type == FourCC('Q', 'R', 'I', 'B'))
                        reinterpret_cast<uint8_t*>(&command)[sizeof(InputDeviceCommand)] = deviceId == 7 ? 1 : 0;
                    // Other queries unanswered: the devices count as enabled.
                    return command.type == FourCC('Q', 'E', 'N', 'B') ? -1 : 0;
                });
            // The ids are given explicitly because the handler tells the two pads apart by them.
            auto& first = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad", {}, 6));
            auto& second = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad", {}, 7));
            InputEventBuffer events;
            AppendState(events, first, GamepadState({GamepadButton::South}), 0.0);
            AppendState(events, second, GamepadState({GamepadButton::South}), 0.0);
            // Both buttons must be down before focus is lost; a reset of a button that is up would
            // not show.
            local.Update(InputUpdateType::Dynamic, events);
            // Each reset reaches state-change listeners as a state event of the device's format,
            // its event id all ones.
            std::vector<std::string> resets;
            // Added after the presses were applied, so the list holds resets and none of the
            // ordinary events.
            local.AddDeviceStateChangeListener(
                [&resets](InputDevice& device, InputEventPtr eventPtr)
                {
                    // A failed ASSERT leaves just this lambda, which protects the reads below from
                    // a null event; the test itself goes on.
                    ASSERT_NE(eventPtr.data(), nullptr);
                    // Eight hex digits and the closing zero fit well within 16 characters.
                    char id[16];
                    std::snprintf(id, sizeof(id), "%08x", eventPtr.data()->eventIdAndHandled);
                    // The suffix stays empty when the event names the device it was delivered for,
                    // so a mix-up shows as a difference in the text.
                    resets.push_back(eventPtr.type().ToString() + " " + std::to_string(eventPtr.deviceId()) + " " +
                                     eventPtr.stateFormat().ToString() + " " +
                                     std::to_string(eventPtr.stateSizeInBytes()) + " " + id +
                                     (device.deviceId() == eventPtr.deviceId() ? "" : " other device"));
                });
            local.OnFocusChanged(false, row.runInBackground);
            const std::string gamepadSize = std::to_string(first.stateBlock().alignedSizeInBytes());
            std::vector<std::string> expected;
            // The expected texts follow device order: 6 alone in background mode, otherwise 6 and
            // then 7.
            for (int32_t id : row.runInBackground ? std::vector<int32_t>{6} : std::vector<int32_t>{6, 7})
                expected.push_back("STAT " + std::to_string(id) + " GPAD " + gamepadSize + " ffffffff");
            EXPECT_EQ(resets, expected);
            EXPECT_FALSE(local.hasFocus());
            EXPECT_EQ(first.buttonSouth->isPressed(), row.firstKept);
            EXPECT_EQ(second.buttonSouth->isPressed(), row.secondKept);
            // The reset command goes to just those devices whose state was reset, one in
            // background mode and two without it.
            EXPECT_EQ(Count("RSET"), row.runInBackground ? 1 : 2);
            local.OnFocusChanged(true);
            EXPECT_TRUE(local.hasFocus());
            // The pad that was reset does not get its old press back; it stays up until a new
            // event arrives.
            EXPECT_EQ(second.buttonSouth->isPressed(), row.secondKept) << "gaining focus changes nothing";
        }
    }

    // A device that beats by itself: each update it is told of, it flips its button.
    class Metronome final : public InputDevice, public IInputUpdateCallbackReceiver
    {
      public:
        // Called by the manager at the start of an update. The write goes straight into the state
        // and needs no event, so the button changes even when the event buffer is empty.
        void OnDeviceUpdate() override
        {
            ++beats;
            // Odd beats press and even beats release: the first update writes 1, the second 0.
            const uint8_t state = beats % 2 == 1 ? 1 : 0;
            manager()->WriteState(*this, 0, &state, sizeof(state), -1.0);
        }
        // Public, so the test can read how often the device was told, also after its removal.
        int32_t beats = 0;
    };

    TEST_F(ManagerLifecycle, ADeviceThatUpdatesItselfIsToldBeforeEachUpdateWhileItIsAdded)
    {
        // The class has to be registered before a device is made, because the layout names it as
        // its type and the factory is looked up by that name.
        InputControlClasses::Register("Metronome", [] { return std::unique_ptr<InputControl>(new Metronome); });
        manager.layouts().RegisterLayout(
            R"({"name":"Metronome","type":"Metronome","controls":[{"name":"beat","layout":"Button","format":"BIT"}]})");
        auto& first = dynamic_cast<Metronome&>(manager.AddDevice("Metronome"));
        auto& beat = dynamic_cast<ButtonControl&>(*first.TryGetChildControl("beat"));
        // Stays empty throughout, so whatever the button does comes from the device's own writes.
        InputEventBuffer events;
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_EQ(first.beats, 1);
        EXPECT_TRUE(beat.isPressed()) << "its own write is the update's state";
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_EQ(first.beats, 2);
        EXPECT_FALSE(beat.isPressed());

        // Removed, it is told nothing more; another of its class is told from its first update.
        manager.RemoveDevice(first);
        manager.Update(InputUpdateType::Dynamic, events);
        // The count is read through the old reference after the removal; a device still on the
        // manager's update list would have reached 3.
        EXPECT_EQ(first.beats, 2);
        // A second device of the class starts its own count at 0. The check on the first device
        // afterwards shows that the new one did not bring the old one back.
        auto& second = dynamic_cast<Metronome&>(manager.AddDevice("Metronome"));
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_EQ(second.beats, 1);
        EXPECT_EQ(first.beats, 2);
    }

    // Covers lookup while the id table grows, after entries are taken out, and through events as
    // well as through direct calls.
    TEST_F(ManagerLifecycle, DevicesAreFoundByTheirIdsAsTheyComeAndGo)
    {
        // Runtime ids from the bottom, local ones from the top, enough to grow the table
        // several times; every third device leaves again.
        std::vector<InputDevice*> pads;
        for (int32_t id = 1; id <= 40; ++id)
            pads.push_back(&manager.AddDevice("Gamepad", {}, id));
        // Without an id the manager picks one itself. The test reads it back from the device and
        // assumes nothing about its value.
        pads.push_back(&manager.AddDevice("Gamepad"));
        for (InputDevice* pad : pads)
            EXPECT_EQ(manager.TryGetDeviceById(pad->deviceId()), pad) << pad->deviceId();
        // Takes out indexes 0, 3, 6 and so on to 39, 14 of the 41 devices, scattered so that the
        // remaining entries must still be found around the gaps.
        for (size_t i = 0; i < pads.size(); i += 3)
            manager.RemoveDevice(*pads[i]);
        // The removed pads' ids are still readable through the kept pointers, and looking them up
        // must now give null, not a neighbour's device.
        for (size_t i = 0; i < pads.size(); ++i)
            EXPECT_EQ(manager.TryGetDeviceById(pads[i]->deviceId()), i % 3 == 0 ? nullptr : pads[i])
                << pads[i]->deviceId();
        // One id that was not given to any device here, and zero; both must come back as null.
        EXPECT_EQ(manager.TryGetDeviceById(1000), nullptr);
        EXPECT_EQ(manager.TryGetDeviceById(0), nullptr);

        // Events find their devices through the same table.
        InputEventBuffer events;
        AppendState(events, *pads[1], GamepadState({GamepadButton::South}), 0.0);
        // This one is addressed to a removed device. The update has to pass over it without
        // failing.
        AppendState(events, *pads[0], GamepadState({GamepadButton::South}), 0.0);
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_TRUE(dynamic_cast<Gamepad&>(*pads[1]).buttonSouth->isPressed());
    }

    // A delta is cut to its device's state: what lies past the end never reaches the device whose
    // state follows in the buffers, and one that starts at the end changes nothing.
    TEST_F(ManagerLifecycle, ADeltaIsCutToItsDevicesState)
    {
        auto& first = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        auto& second = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // The whole test rests on this. If the second state did not start where the first ends,
        // bytes running over would land elsewhere and the checks on the second pad would prove
        // nothing.
        ASSERT_EQ(second.stateBlock().byteOffset, first.stateBlock().byteOffset + sizeof(GamepadState))
            << "the second pad's state follows the first's";
        struct Row
        {
            const char* what;
            // Where the delta starts, in bytes from the beginning of the first pad's state.
            uint32_t offset;
            std::vector<float> values;
            // What the first pad's right trigger should read after the row. The rows share the
            // device, so a delta that changes nothing leaves the value of the row before.
            float rightTrigger;
        };
        // The state is 28 bytes long and the right trigger is its last float, at 24. The second
        // row sends 12 bytes from there: 0.75 fits, and the two values of 1.0 would fall on the
        // second pad's buttons and on the float behind them. Deltas from 28 or 40 have nothing
        // inside the state, so the trigger stays at 0.75.
        const Row rows[] = {
            {"inside", 24, {0.25f}, 0.25f},
            {"running past the end", 24, {0.75f, 1.0f, 1.0f}, 0.75f},
            {"starting at the end", 28, {1.0f}, 0.75f},
            {"starting past the end", 40, {1.0f}, 0.75f},
        };
        // Every row gets a later time than the one before, so no event is older than the state it
        // changes.
        double time = 1.0;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            const uint32_t bytes = uint32_t(row.values.size() * sizeof(float));
            // The record is made as long as its data demands. The cut must come from the device's
            // state size, since the event itself is complete.
            const uint32_t size = LowLevel::DeltaStateEvent::kDeltaOffset + bytes;
            InputEventBuffer events;
            InputEvent* event = events.AllocateEvent(size);
            *event = InputEvent::Make(LowLevel::DeltaStateEvent::Type, size, first.deviceId(), time);
            auto* delta = reinterpret_cast<LowLevel::DeltaStateEvent*>(event);
            delta->stateFormat = GamepadState::kFormat;
            delta->stateOffset = row.offset;
            std::memcpy(delta->deltaState(), row.values.data(), bytes);
            g_Now = time;
            manager.Update(InputUpdateType::Dynamic, events);
            time += 1.0;
            // The unprocessed value is compared so that a processor on the trigger cannot alter
            // the number that was written.
            EXPECT_FLOAT_EQ(first.rightTrigger->ReadUnprocessedValue(), row.rightTrigger);
            EXPECT_FALSE(second.buttonSouth->isPressed());
            EXPECT_FLOAT_EQ(second.leftStick->x->ReadUnprocessedValue(), 0.0f) << "nothing spills over";
        }
    }

    // A state write is told to the device's state-change listeners first, then to the monitors
    // on its controls (behind which the actions run).
    TEST_F(ManagerLifecycle, StateChangeListenersHearAWriteBeforeTheMonitors)
    {
        // Writes a mark into the same list as the listener, so the list shows which of the two was
        // called first.
        struct Monitor final : IInputStateChangeMonitor
        {
            // Must be set before the monitor is added, because the notification writes through it
            // without a check.
            std::vector<std::string>* heard = nullptr;
            void NotifyControlStateChanged(InputControl&, double, LowLevel::InputEventPtr, int64_t) override
            {
                heard->push_back("monitor");
            }
            // The interface requires it, but this test starts no timers.
            void NotifyTimerExpired(InputControl&, double, int64_t, int32_t) override {}
        };
        InputManager local;
        auto& pad = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad"));
        std::vector<std::string> heard;
        Monitor monitor;
        monitor.heard = &heard;
        local.AddStateChangeMonitor(*pad.buttonSouth, monitor, 0);
        local.AddDeviceStateChangeListener([&](InputDevice&, LowLevel::InputEventPtr) { heard.push_back("listener"); });
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 0.0);
        local.Update(InputUpdateType::Dynamic, events);
        EXPECT_EQ(heard, (std::vector<std::string>{"listener", "monitor"}));
        // The manager refers to the monitor and does not own it. The monitor is declared later
        // than the manager and so is destroyed earlier, which is why it is taken off first.
        local.RemoveStateChangeMonitor(*pad.buttonSouth, monitor, 0);
    }

    // A listener of any kind that throws is logged, the listeners after it are still told, and
    // the rest of the update's events are still applied.
    TEST_F(ManagerLifecycle, AThrowingListenerOfAnyKindIsLoggedAndTheUpdateGoesOn)
    {
        // Static, so that the sink can reach it without capturing anything.
        static std::vector<std::string> errors;
        // The sink is shared by the whole process. The former one is kept and put back at the end,
        // so later tests log where they did before.
        const InputLog::Sink previous =
            InputLog::SetSink([](const std::string& message) { errors.push_back(message); });
        // One kind of listener, the way to add a throwing and a counting one, and what should
        // follow.
        struct Row
        {
            const char* kind;
            // Adds a listener that throws, then one that counts what it hears.
            std::function<void(InputManager&, int32_t& heard)> listen;
            // How often the second listener should be told: 2 where each of the two events counts,
            // 1 where the single update or the single new device does.
            int32_t heard;
            // The start of the expected message. The rest may differ, so it is compared as a
            // prefix.
            const char* logged;
        };
        auto broken = [] { throw std::runtime_error("listener broke"); };
        const Row rows[] = {
            {"event",
             [broken](InputManager& m, int32_t& heard)
             {
                 m.AddEventListener([broken](LowLevel::InputEventPtr, InputDevice*) { broken(); });
                 m.AddEventListener([&heard](LowLevel::InputEventPtr, InputDevice*) { ++heard; });
             },
             2, "event listener failed: listener broke"},
            {"device state change",
             [broken](InputManager& m, int32_t& heard)
             {
                 m.AddDeviceStateChangeListener([broken](InputDevice&, LowLevel::InputEventPtr) { broken(); });
                 m.AddDeviceStateChangeListener([&heard](InputDevice&, LowLevel::InputEventPtr) { ++heard; });
             },
             2, "device state-change listener failed for '/Gamepad': listener broke"},
            {"device change",
             [broken](InputManager& m, int32_t& heard)
             {
                 m.AddDeviceChangeListener([broken](InputDevice&, InputDeviceChange) { broken(); });
                 m.AddDeviceChangeListener([&heard](InputDevice&, InputDeviceChange) { ++heard; });
             },
             1, "device-change listener failed for '/Gamepad'"},
            {"before update",
             [broken](InputManager& m, int32_t& heard)
             {
                 m.AddBeforeUpdateListener(broken);
                 m.AddBeforeUpdateListener([&heard] { ++heard; });
             },
             1, "before-update listener failed: listener broke"},
            {"after update",
             [broken](InputManager& m, int32_t& heard)
             {
                 m.AddAfterUpdateListener(broken);
                 m.AddAfterUpdateListener([&heard] { ++heard; });
             },
             1, "after-update listener failed: listener broke"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.kind);
            // The list is static and shared by the rows, and the check below looks at its first
            // entry.
            errors.clear();
            InputManager local;
            int32_t heard = 0;
            // Listeners come before the device, because the device-change row is provoked by
            // adding it.
            row.listen(local, heard);
            auto& pad = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad"));
            InputEventBuffer events;
            AppendState(events, pad, GamepadState({GamepadButton::South}), 0.0);
            AppendState(events, pad, GamepadState({GamepadButton::North}), 0.0);
            local.Update(InputUpdateType::Dynamic, events);
            EXPECT_TRUE(pad.buttonNorth->isPressed()) << "the event after the throw still applies";
            // Each event carries the whole state, so the second one, with North alone, releases
            // South. That is further proof that it was applied.
            EXPECT_FALSE(pad.buttonSouth->isPressed());
            EXPECT_EQ(heard, row.heard) << "the listener after the throwing one is told";
            ASSERT_FALSE(errors.empty());
            // A search backwards from position 0 can match at the very start or not at all, which
            // makes this a test for the prefix.
            EXPECT_EQ(errors[0].rfind(row.logged, 0), 0u) << errors[0];
        }
        InputLog::SetSink(previous);
    }

    // The event, update and settings lists keep an equal listener once (same plain function,
    // same target and operation) and give its id again; the device lists take duplicates.
    // Closures are never equal, and the same operation on another target is another listener.
    TEST_F(ManagerLifecycle, EqualListenersAreKeptOnceOnlyByTheListsThatSaySo)
    {
        // A plain function has no object to count into, so its calls are counted in a static,
        // cleared for every list.
        static int32_t plainHeard = 0;
        // A target for bound listeners, with one method for each signature the lists use. All of
        // them raise the same counter, so the checks are the same for every list.
        struct Hearer
        {
            int32_t heard = 0;
            void OnEvent(LowLevel::InputEventPtr, InputDevice*) { ++heard; }
            void OnUpdate() { ++heard; }
            void OnDeviceChange(InputDevice&, InputDeviceChange) { ++heard; }
            void OnStateChange(InputDevice&, LowLevel::InputEventPtr) { ++heard; }
        };
        // The ways of passing a listener. The first three can be compared with one another; a
        // closure cannot.
        enum class Form
        {
            Plain,
            Bound,
            OtherTarget,
            Closure,
        };
        struct Row
        {
            const char* list;
            // Adds a listener of the form (closures count into the first hearer) and gives its id.
            std::function<int32_t(InputManager&, Form, Hearer&, Hearer&)> add;
            // Separate for each list because the lists have different remove methods, except that
            // the two update lists share one.
            std::function<void(InputManager&, int32_t id)> remove;
            // Makes the list's listeners hear once: one state event, one update, one settings
            // application, one added device.
            std::function<void(InputManager&, Gamepad&)> provoke;
            // True for lists that give an equal listener its old id again, false for those that
            // store it twice.
            bool keptOnce;
        };
        // One update with one event makes the event, state-change and both update lists call their
        // listeners exactly once.
        const auto update = [](InputManager& m, Gamepad& pad)
        {
            InputEventBuffer events;
            AppendState(events, pad, GamepadState({GamepadButton::South}), 0.0);
            m.Update(InputUpdateType::Dynamic, events);
        };
        const auto addDevice = [](InputManager& m, Gamepad&) { m.AddDevice("Gamepad"); };
        // Three lists take listeners without arguments, so one adapter serves them all. It is
        // given the manager's add method and returns a function that fits the row.
        const auto updateListener = [](auto addCall)
        {
            return [addCall](InputManager& m, Form form, Hearer& a, Hearer& b) -> int32_t
            {
                switch (form)
                {
                case Form::Plain:
                    // The cast turns the lambda into a plain function pointer. Both calls for this
                    // form pass through the same expression and so give the same pointer, which is
                    // what makes the listeners equal.
                    return (m.*addCall)(static_cast<void (*)()>([] { ++plainHeard; }));
                case Form::Bound:
                    return (m.*addCall)(BoundListener<void()>::Of<&Hearer::OnUpdate>(a));
                case Form::OtherTarget:
                    // Same method as above on the other object; the target is part of the
                    // comparison.
                    return (m.*addCall)(BoundListener<void()>::Of<&Hearer::OnUpdate>(b));
                case Form::Closure:
                    // The closure holds a reference, so it cannot become a function pointer, and
                    // two of them count as different even with the same content.
                    return (m.*addCall)([&a] { a.OnUpdate(); });
                }
                // Not reached for the four forms. It gives the function a value on every path.
                return 0;
            };
        };
        const Row rows[] = {
            {"event",
             [](InputManager& m, Form form, Hearer& a, Hearer& b) -> int32_t
             {
                 using Bound = BoundListener<void(LowLevel::InputEventPtr, InputDevice*)>;
                 switch (form)
                 {
                 case Form::Plain:
                     return m.AddEventListener(static_cast<void (*)(LowLevel::InputEventPtr, InputDevice*)>(
                         [](LowLevel::InputEventPtr, InputDevice*) { ++plainHeard; }));
                 case Form::Bound:
                     return m.AddEventListener(Bound::Of<&Hearer::OnEvent>(a));
                 case Form::OtherTarget:
                     return m.AddEventListener(Bound::Of<&Hearer::OnEvent>(b));
                 case Form::Closure:
                     return m.AddEventListener([&a](LowLevel::InputEventPtr e, InputDevice* d) { a.OnEvent(e, d); });
                 }
                 return 0;
             },
             [](InputManager& m, int32_t id) { m.RemoveEventListener(id); }, update, true},
            {"before update", updateListener(&InputManager::AddBeforeUpdateListener),
             [](InputManager& m, int32_t id) { m.RemoveUpdateListener(id); }, update, true},
            {"after update", updateListener(&InputManager::AddAfterUpdateListener),
             [](InputManager& m, int32_t id) { m.RemoveUpdateListener(id); }, update, true},
            {"settings", updateListener(&InputManager::AddSettingsChangeListener),
             [](InputManager& m, int32_t id) { m.RemoveSettingsChangeListener(id); },
             [](InputManager& m, Gamepad&) { m.ApplySettings(); }, true},
            {"device change",
             [](InputManager& m, Form form, Hearer& a, Hearer& b) -> int32_t
             {
                 using Bound = BoundListener<void(InputDevice&, InputDeviceChange)>;
                 switch (form)
                 {
                 case Form::Plain:
                     return m.AddDeviceChangeListener(static_cast<void (*)(InputDevice&, InputDeviceChange)>(
                         [](InputDevice&, InputDeviceChange) { ++plainHeard; }));
                 case Form::Bound:
                     return m.AddDeviceChangeListener(Bound::Of<&Hearer::OnDeviceChange>(a));
                 case Form::OtherTarget:
                     return m.AddDeviceChangeListener(Bound::Of<&Hearer::OnDeviceChange>(b));
                 case Form::Closure:
                     return m.AddDeviceChangeListener([&a](InputDevice& d, InputDeviceChange c)
                                                      { a.OnDeviceChange(d, c); });
                 }
                 return 0;
             },
             [](InputManager& m, int32_t id) { m.RemoveDeviceChangeListener(id); }, addDevice, false},
            {"device state change",
             [](InputManager& m, Form form, Hearer& a, Hearer& b) -> int32_t
             {
                 using Bound = BoundListener<void(InputDevice&, LowLevel::InputEventPtr)>;
                 switch (form)
                 {
                 case Form::Plain:
                     return m.AddDeviceStateChangeListener(static_cast<void (*)(InputDevice&, LowLevel::InputEventPtr)>(
                         [](InputDevice&, LowLevel::InputEventPtr) { ++plainHeard; }));
                 case Form::Bound:
                     return m.AddDeviceStateChangeListener(Bound::Of<&Hearer::OnStateChange>(a));
                 case Form::OtherTarget:
                     return m.AddDeviceStateChangeListener(Bound::Of<&Hearer::OnStateChange>(b));
                 case Form::Closure:
                     return m.AddDeviceStateChangeListener([&a](InputDevice& d, LowLevel::InputEventPtr e)
                                                           { a.OnStateChange(d, e); });
                 }
                 return 0;
             },
             [](InputManager& m, int32_t id) { m.RemoveDeviceStateChangeListener(id); }, update, false},
        };
        // Each list goes through the same steps: add every form, check the ids, provoke once,
        // remove by the first ids, and provoke again.
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.list);
            InputManager local;
            // Added before the listeners, so the device-change list does not count this device.
            auto& pad = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad"));
            Hearer a;
            Hearer b;
            // Kept apart from the other two hearers, so that closure calls do not blur the counts
            // of the bound listeners.
            Hearer closures;
            plainHeard = 0;
            const int32_t plain = row.add(local, Form::Plain, a, b);
            const int32_t plainAgain = row.add(local, Form::Plain, a, b);
            const int32_t bound = row.add(local, Form::Bound, a, b);
            const int32_t boundAgain = row.add(local, Form::Bound, a, b);
            row.add(local, Form::OtherTarget, a, b);
            row.add(local, Form::Closure, closures, b);
            row.add(local, Form::Closure, closures, b);
            // Equal ids are the visible sign that the second listener was not stored.
            EXPECT_EQ(plain == plainAgain, row.keptOnce);
            EXPECT_EQ(bound == boundAgain, row.keptOnce);
            EXPECT_NE(plain, bound);

            // The calls expected from a listener added twice: 1 where the list keeps it once, 2
            // where it keeps both.
            const int32_t copies = row.keptOnce ? 1 : 2;
            row.provoke(local, pad);
            EXPECT_EQ(plainHeard, copies);
            EXPECT_EQ(a.heard, copies);
            EXPECT_EQ(b.heard, 1) << "the same operation on another target";
            EXPECT_EQ(closures.heard, 2) << "closures are never equal";

            // Removing by the first id takes one entry: the kept one, or the first of two.
            row.remove(local, plain);
            row.remove(local, bound);
            plainHeard = a.heard = b.heard = 0;
            row.provoke(local, pad);
            EXPECT_EQ(plainHeard, copies - 1);
            EXPECT_EQ(a.heard, copies - 1);
            // Removing the listener bound to the first object must leave the one bound to the
            // second alone.
            EXPECT_EQ(b.heard, 1);
        }
    }

    TEST_F(ManagerLifecycle, StateChangeListenersHearEveryWriteAndOneThatThrowsStopsNothing)
    {
        static std::vector<std::string> errors;
        // The static list keeps its content if the test is run again in one process, and the check
        // below counts entries exactly.
        errors.clear();
        const InputLog::Sink previous =
            InputLog::SetSink([](const std::string& message) { errors.push_back(message); });
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        std::vector<std::string> heard;
        // Added first, so every call the recording listener receives comes after a throw.
        manager.AddDeviceStateChangeListener([](InputDevice&, LowLevel::InputEventPtr)
                                             { throw std::runtime_error("listener broke"); });
        const int32_t id = manager.AddDeviceStateChangeListener(
            [&heard](InputDevice& device, LowLevel::InputEventPtr event)
            {
                // The event may be empty, since a direct state change has none. The button is read
                // inside the callback, which shows that the new state is already in place by then.
                heard.push_back(device.name() + " " + (event.valid() ? event.type().ToString() : "none") + " " +
                                (dynamic_cast<Gamepad&>(device).buttonSouth->isPressed() ? "pressed" : "up"));
            });
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 0.0);
        const float x = 0.5f;
        // The second event changes a single float, so the buttons from the first event must
        // survive it.
        const uint32_t size = LowLevel::DeltaStateEvent::kDeltaOffset + sizeof(x);
        InputEvent* event = events.AllocateEvent(size);
        *event = InputEvent::Make(LowLevel::DeltaStateEvent::Type, size, pad.deviceId(), 0.0);
        auto* delta = reinterpret_cast<LowLevel::DeltaStateEvent*>(event);
        delta->stateFormat = GamepadState::kFormat;
        // Offset 4 is behind the button bits, at the float that leftStick->x reads below.
        delta->stateOffset = 4;
        std::memcpy(delta->deltaState(), &x, sizeof(x));
        manager.Update(InputUpdateType::Dynamic, events);
        // Four zero bytes for the start of the state release the buttons and end before the stick,
        // so its 0.5 is still there at the check below.
        const uint32_t released = 0;
        manager.ChangeControlState(pad, &released, sizeof(released), 1.0);
        EXPECT_EQ(heard, (std::vector<std::string>{"Gamepad STAT pressed", "Gamepad DLTA pressed", "Gamepad none up"}))
            << "after each write, with the event that caused it";
        EXPECT_FLOAT_EQ(pad.leftStick->x->ReadUnprocessedValue(), 0.5f) << "a throwing listener stops no write";
        // Three writes, each of them with one throw from the first listener.
        EXPECT_EQ(errors.size(), 3u);
        manager.RemoveDeviceStateChangeListener(id);
        manager.ChangeControlState(pad, &released, sizeof(released), 2.0);
        // The fourth write came after the removal, so the number of entries is unchanged.
        EXPECT_EQ(heard.size(), 3u);
        InputLog::SetSink(previous);
    }

    TEST_F(ManagerLifecycle, ADisabledDeviceIgnoresItsStateEvents)
    {
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        // The state event is dropped while the device is disabled and is not kept for later, so
        // the press has to be sent again after enabling.
        manager.EnableOrDisableDevice(pad, false);
        InputEventBuffer events;
        AppendState(events, pad, GamepadState({GamepadButton::South}), 1.0);
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_FALSE(pad.buttonSouth->isPressed());
        manager.EnableOrDisableDevice(pad, true);
        // The buffer can be used again because the update emptied it, dropped event included.
        AppendState(events, pad, GamepadState({GamepadButton::South}), 1.0);
        manager.Update(InputUpdateType::Dynamic, events);
        EXPECT_TRUE(pad.buttonSouth->isPressed());
    }

    TEST_F(ManagerLifecycle, StateRecordsTooShortForTheirOwnFieldsChangeNothing)
    {
        struct Row
        {
            // Together with the size this decides where the record ends: 20 is the bare header and
            // 23 stops inside the format. A delta of 24 has its format but no offset, and one of
            // 27 stops inside the offset.
            FourCC type;
            uint32_t size;
        };
        // Headers only, or cut inside the format or the offset.
        const Row rows[] = {{LowLevel::StateEvent::Type, 20},
                            {LowLevel::StateEvent::Type, 23},
                            {LowLevel::DeltaStateEvent::Type, 24},
                            {LowLevel::DeltaStateEvent::Type, 27}};
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.type.ToString() + " of " + std::to_string(row.size));
            InputManager local;
            auto& pad = dynamic_cast<Gamepad&>(local.AddDevice("Gamepad"));
            InputEventBuffer events;
            InputEvent* event = events.AllocateEvent(row.size);
            *event = InputEvent::Make(row.type, row.size, pad.deviceId(), 1.0);
            // As much of the device's format and a zero offset as fits: read whole, the
            // record would take the bytes behind it (the next event's header) as state.
            const uint8_t tail[8] = {'G', 'P', 'A', 'D', 0, 0, 0, 0};
            // Copies just what the record has room for: nothing for size 20, 3 bytes for 23, 4 for
            // 24 and 7 for 27.
            std::memcpy(reinterpret_cast<uint8_t*>(event) + InputEvent::kBaseEventSize, tail,
                        row.size - InputEvent::kBaseEventSize);
            // A complete event directly behind the short one. It shows that the walk through the
            // buffer goes on at the right place.
            AppendState(events, pad, GamepadState({GamepadButton::East}), 1.0);
            local.Update(InputUpdateType::Dynamic, events);
            EXPECT_FALSE(pad.buttonSouth->isPressed());
            EXPECT_FLOAT_EQ(pad.leftStick->x->ReadValue(), 0.0f);
            EXPECT_TRUE(pad.buttonEast->isPressed()) << "the next event still applies";
            // The direct call does not pass through Update, so the length has to be checked on
            // this path too. East must stay pressed, as the short record may not overwrite it.
            local.ApplyStateEvent(pad, LowLevel::InputEventPtr(event));
            EXPECT_TRUE(pad.buttonEast->isPressed()) << "applied directly, it writes nothing either";
            EXPECT_FALSE(pad.buttonSouth->isPressed());
        }
    }

    TEST_F(ManagerLifecycle, EnablingOrDisablingTellsTheListenersOnlyOfAChange)
    {
        auto& pad = dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
        std::vector<InputDeviceChange> changes;
        manager.AddDeviceChangeListener([&changes](InputDevice&, InputDeviceChange change)
                                        { changes.push_back(change); });
        // A new device is enabled from the start, so this asks for the state it already has.
        manager.EnableOrDisableDevice(pad, true);
        EXPECT_TRUE(changes.empty()) << "already enabled";
        EXPECT_EQ(Count("ENBL"), 0);
        manager.EnableOrDisableDevice(pad, false);
        // The repeated disable is deliberate: it must produce neither a second change nor a second
        // command.
        manager.EnableOrDisableDevice(pad, false);
        EXPECT_FALSE(pad.enabled());
        manager.EnableOrDisableDevice(pad, true);
        EXPECT_EQ(changes, (std::vector<InputDeviceChange>{InputDeviceChange::Disabled, InputDeviceChange::Enabled}));
        EXPECT_EQ(Count("DSBL"), 1);
        EXPECT_EQ(Count("ENBL"), 1);
    }

    TEST_F(ManagerLifecycle, AnIdAnotherDeviceHasIsRefused)
    {
        InputDevice& first = manager.AddDevice("Gamepad", {}, 5);
        EXPECT_THROW(manager.AddDevice("Keyboard", {}, 5), InvalidOperationException);
        // A fatal check on the count, because a half-added keyboard could otherwise take part in
        // the lookups that follow.
        ASSERT_EQ(manager.devices().size(), 1u) << "nothing of the refused device stays";
        EXPECT_EQ(manager.TryGetDeviceById(5), &first);
        // A report from the back end under a taken id gives null, whereas the script's call above
        // throws for the same clash.
        EXPECT_EQ(manager.OnNativeDeviceDiscovered(5, R"({"interface":"HID","type":"Keyboard"})"), nullptr)
            << "a report under a taken id adds nothing";
        EXPECT_EQ(manager.devices().size(), 1u);
        // Once the id is free again it may be used.
        manager.RemoveDevice(first);
        // Removing the first device has to free its id as well, or this would be refused like the
        // attempt above.
        EXPECT_NO_THROW(manager.AddDevice("Keyboard", {}, 5));
    }

    TEST_F(ManagerLifecycle, DevicesAreLookedUpByNameOrLayoutIgnoringCaseFirstInIndexOrder)
    {
        InputDevice& pad = manager.AddDevice("Gamepad");
        InputDevice& second = manager.AddDevice("Gamepad");
        manager.RenameDevice(second, "Keyboard");
        // The name "Keyboard" already belongs to the renamed gamepad, so the test reads this
        // device's name back instead of assuming it.
        InputDevice& keyboard = manager.AddDevice("Keyboard");
        EXPECT_EQ(manager.TryGetDevice("gamepad"), &pad);
        // Both devices answer to this word, the gamepad by its name and the keyboard by its
        // layout; the gamepad also has the lower index.
        EXPECT_EQ(manager.TryGetDevice("KEYBOARD"), &second) << "a name before a layout";
        EXPECT_EQ(&manager.GetDevice(keyboard.name()), &keyboard);
        EXPECT_EQ(manager.TryGetDevice("Mouse"), nullptr);
        EXPECT_THROW(manager.GetDevice("Mouse"), ArgumentException);
        // An empty name is an error even for the variant that returns null when nothing is found.
        EXPECT_THROW(manager.TryGetDevice(""), ArgumentException);
        // The first device in index order that answers by its name or by its layout: a
        // keyboard named otherwise, added before a gamepad named "Keyboard", is the one found.
        manager.RemoveDevice(pad);
        manager.RemoveDevice(second);
        // From here on the keyboard answers to "Keyboard" through its layout alone, while its own
        // name is another one.
        manager.RenameDevice(keyboard, "Typist");
        InputDevice& named = manager.AddDevice("Gamepad");
        manager.RenameDevice(named, "Keyboard");
        EXPECT_EQ(manager.TryGetDevice("keyboard"), &keyboard);
        EXPECT_EQ(manager.TryGetDevice("typist"), &keyboard);
        manager.RemoveDevice(keyboard);
        // With the keyboard gone, the gamepad that has the name is the next to answer.
        EXPECT_EQ(manager.TryGetDevice("keyboard"), &named);
    }
} // namespace input_manager_lifecycle_tests
