/*
 * Reads game controllers from the Linux event nodes and turns their records into state events for
 * the input package, while keeping a copy of the buttons, sticks and triggers for snapshots.
 * Refresh finds and opens new pads and hands them to AddController, which gives each a slot and,
 * once device registration is on, registers an input device. Poll drains the nodes into each
 * entry's fields and calls Report when a packet of changes ends; Report builds the package's state
 * and queues it if it differs from the last one sent. A pad whose node ends is removed by Poll,
 * and its path then becomes free for Refresh to open again.
 */
#include "PlatformDependent/iPhonePlayer/NewInputGameControllers.h"

#include "Modules/Input/InputEventRecord.h"
#include "Modules/Input/InputSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace iphone
{
    namespace
    {
        // The controller state of the input package's iOS controller layouts: button bits, a
        // value per button, then both sticks.
        constexpr uint32_t kControllerFormat = MakeFourCC('I', 'G', 'C', ' ');
        // Four bytes of button bits, fifteen floats at 4 to 63, four bytes that stay zero, then
        // four stick floats from 68: 68 + 16 = 84.
        constexpr uint16_t kControllerStateSize = 84;
        constexpr uint16_t kControllerEventSize = InputEventRecord::kStateOffset + kControllerStateSize;
        // Also the highest slot number, since slots run from 1 to this.
        constexpr int32_t kMaxControllers = 16;

        // Where each control lands in the controller state.
        enum class ControllerButton : int32_t
        {
            // Each number is both the control's bit in the first word and its index among the
            // floats. kA is 12, so it sets bit 0x1000 and has its float at 4 + 4 * 12 = 52.
            kDpadUp = 0,
            kDpadDown = 1,
            kDpadLeft = 2,
            kDpadRight = 3,
            kLeftThumbstick = 4,
            kRightThumbstick = 5,
            kLeftShoulder = 6,
            kRightShoulder = 7,
            kLeftTrigger = 8,
            kRightTrigger = 9,
            kX = 10,
            kY = 11,
            kA = 12,
            kB = 13,
            kPause = 14,
        };
        constexpr uint32_t kControllerValuesOffset = 4;
        constexpr uint32_t kControllerSticksOffset = 68;

        // The bits a controller keeps of its held buttons (the generic gamepad layout's order,
        // which the legacy joystick poll reads); the controller state is made from them.
        enum class GamepadStateBit : int32_t
        {
            // The hat branch of Poll writes the four pad bits as plain shifts 0 to 3, so these
            // values must not move without it.
            kDpadUp = 0,
            kDpadDown = 1,
            kDpadLeft = 2,
            kDpadRight = 3,
            kNorth = 4,
            kEast = 5,
            kSouth = 6,
            kWest = 7,
            kLeftStickPress = 8,
            kRightStickPress = 9,
            kLeftShoulder = 10,
            kRightShoulder = 11,
            kStart = 12,
            kSelect = 13,
            // The triggers set their floats instead.
            kLeftTrigger = -1,
            kRightTrigger = -2,
        };
        struct ButtonMapping
        {
            int32_t code;
            GamepadStateBit bit;
        };
        // Serves three purposes: translating key records in Poll, choosing which key bits Refresh
        // keeps, and filling the test controller. A key missing here is dropped by all three. Each
        // code stands here once, so a record matches at most one row.
        constexpr ButtonMapping kButtons[] = {
            {BTN_SOUTH, GamepadStateBit::kSouth},
            {BTN_EAST, GamepadStateBit::kEast},
            {BTN_WEST, GamepadStateBit::kWest},
            {BTN_NORTH, GamepadStateBit::kNorth},
            {BTN_TL, GamepadStateBit::kLeftShoulder},
            {BTN_TR, GamepadStateBit::kRightShoulder},
            {BTN_SELECT, GamepadStateBit::kSelect},
            {BTN_START, GamepadStateBit::kStart},
            {BTN_THUMBL, GamepadStateBit::kLeftStickPress},
            {BTN_THUMBR, GamepadStateBit::kRightStickPress},
            {BTN_DPAD_UP, GamepadStateBit::kDpadUp},
            {BTN_DPAD_DOWN, GamepadStateBit::kDpadDown},
            {BTN_DPAD_LEFT, GamepadStateBit::kDpadLeft},
            {BTN_DPAD_RIGHT, GamepadStateBit::kDpadRight},
            {BTN_TL2, GamepadStateBit::kLeftTrigger},
            {BTN_TR2, GamepadStateBit::kRightTrigger},
        };

        // Pads with analog triggers report them as axes (left on ABS_Z or ABS_BRAKE, right on
        // ABS_RZ or ABS_GAS), how far each is pulled from its range's minimum; -1 for others.
        int32_t AnalogTriggerOf(int32_t code)
        {
            // The result indexes the triggers array directly, 0 for left and 1 for right.
            return code == ABS_Z || code == ABS_BRAKE ? 0 : code == ABS_RZ || code == ABS_GAS ? 1 : -1;
        }

        // Tests one bit of a kernel capability mask, lowest bit of each byte first. BTN_SOUTH is
        // 304, so it is bit 0 of byte 38. A bit past the end of the mask counts as unset.
        bool TestEvdevBit(const std::vector<uint8_t>& bits, int32_t bit)
        {
            return size_t(bit / 8) < bits.size() && (bits[size_t(bit / 8)] & (1u << (bit % 8))) != 0;
        }

        // With no input system running the event is dropped.
        void QueueControllerEvent(void* event)
        {
            if (InputSystemState* input = GetInputSystemState())
                input->QueueEvent(event);
        }
    } // namespace

    // Owns its event node: closed when the entry goes.
    struct GameControllers::GameControllerEntry
    {
        explicit GameControllerEntry(int descriptor) : fd(descriptor) {}
        ~GameControllerEntry() { close(fd); }
        // Copying is barred because two entries with one descriptor would close it twice.
        GameControllerEntry(const GameControllerEntry&) = delete;
        GameControllerEntry& operator=(const GameControllerEntry&) = delete;

        int fd = -1;
        // The key by which Refresh knows that a node is already open.
        std::string path;
        GameControllerCapabilities capabilities;
        // 1 to kMaxControllers once added; unique among the connected controllers and kept until
        // the entry goes.
        int32_t slot = 0;
        // 0 while no input device is registered; Report sends nothing then.
        int32_t deviceId = 0;
        // Both sticks, so the extended profile: sticks, triggers and stick presses count.
        bool extended = false;
        // The controller state as last sent; every event carries all of it.
        uint8_t state[kControllerStateSize] = {};
        // Start presses not yet sent as pause events. Counted rather than flagged, so two quick
        // presses within one packet or poll are not merged.
        uint32_t pausePresses = 0;
        // Held buttons by GamepadStateBit, not by the bit order of the state that is sent.
        uint32_t buttons = 0;
        // Left x, left y, right x, right y, each from -1 to 1, with y still pointing down as evdev
        // reports it.
        float sticks[4] = {0, 0, 0, 0};
        // Left and right pull from 0 to 1; a pad with trigger keys instead of axes gives just the
        // two ends.
        float triggers[2] = {0, 0};
        // The same presses as pausePresses, but taken by TakeSnapshot. The counts are separate so
        // that neither reader uses up the other's presses.
        uint32_t startPresses = 0;
        // Something was updated since the last packet end. It lives in the entry because one
        // packet's records may be split over two calls of Poll.
        bool changed = false;
    };

    // Describes a pad with both sticks, so it gets the extended profile. Its triggers are keys
    // without axes and therefore read 0 or 1. The ranges matter to whoever feeds it records:
    // sticks take -32768 to 32767, the hats -1 to 1.
    GameControllerCapabilities GameControllerCapabilities::TestController()
    {
        GameControllerCapabilities capabilities;
        capabilities.name = "Kolvi Test Controller";
        for (const ButtonMapping& button : kButtons)
            capabilities.keys.push_back(button.code);
        for (int32_t code : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
            capabilities.axes.push_back({code, -32768, 32767});
        capabilities.axes.push_back({ABS_HAT0X, -1, 1});
        capabilities.axes.push_back({ABS_HAT0Y, -1, 1});
        return capabilities;
    }

    // Needs the south face button and both axes of the left stick, which keeps keyboards and mice
    // out. The count relies on an axis code being listed at most once, as Refresh does.
    bool GameControllerCapabilities::IsGamepad() const
    {
        const bool south = std::find(keys.begin(), keys.end(), BTN_SOUTH) != keys.end();
        int32_t sticks = 0;
        for (const GameControllerAxis& axis : axes)
            sticks += axis.code == ABS_X || axis.code == ABS_Y ? 1 : 0;
        return south && sticks == 2;
    }

    // Each of the four stick axes adds one, so a pad that lacks just one of them gets the standard
    // profile.
    bool GameControllerCapabilities::HasBothSticks() const
    {
        int32_t sticks = 0;
        for (const GameControllerAxis& axis : axes)
            sticks += axis.code == ABS_X || axis.code == ABS_Y || axis.code == ABS_RX || axis.code == ABS_RY ? 1 : 0;
        return sticks == 4;
    }

    const GameControllerCapabilities& GameControllers::CapabilitiesAt(size_t index) const
    {
        return m_Controllers[index]->capabilities;
    }

    // Copies the current values and takes the start presses: the count goes back to 0, so a press
    // is told to one caller once. The index must be below the number of controllers, as it is not
    // checked. Stick y still points down here, since Report flips it only in its own state.
    GameControllerSnapshot GameControllers::TakeSnapshot(size_t index)
    {
        GameControllerEntry& controller = *m_Controllers[index];
        GameControllerSnapshot snapshot;
        snapshot.bothSticks = controller.capabilities.HasBothSticks();
        snapshot.buttons = controller.buttons;
        std::copy(std::begin(controller.sticks), std::end(controller.sticks), snapshot.sticks);
        std::copy(std::begin(controller.triggers), std::end(controller.triggers), snapshot.triggers);
        snapshot.startPresses = controller.startPresses;
        controller.startPresses = 0;
        return snapshot;
    }

    // The constructor and destructor are defined here because GameControllerEntry is complete only
    // in this place, and destroying the list of owned entries needs its full type.
    GameControllers::GameControllers() = default;

    GameControllers::~GameControllers()
    {
        Shutdown();
    }

    // Takes ownership of the descriptor in every case: it is closed here when there is no room,
    // otherwise by the entry. Returns the slot, or 0 when all are taken. Callers must not close
    // the descriptor afterwards.
    int32_t GameControllers::AddController(int fd, const GameControllerCapabilities& capabilities,
                                           const std::string& path)
    {
        // The lowest free slot wins. With 1, 2 and 3 in use and 2 unplugged, the next pad becomes
        // 2 while 1 and 3 keep their numbers.
        int32_t slot = 1;
        while (slot <= kMaxControllers &&
               std::any_of(m_Controllers.begin(), m_Controllers.end(),
                           [&](const std::unique_ptr<GameControllerEntry>& c) { return c->slot == slot; }))
            ++slot;
        if (slot > kMaxControllers)
        {
            close(fd);
            return 0;
        }
        // Poll reads until nothing is left, so a blocking descriptor would stall it there. Refresh
        // opens its nodes this way already; this covers descriptors that come from elsewhere.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto controller = std::make_unique<GameControllerEntry>(fd);
        controller->path = path;
        controller->capabilities = capabilities;
        controller->slot = slot;
        // Fixed here for the entry's life, so the profile told to the input system in Register and
        // the fields Report fills stay in step.
        controller->extended = capabilities.HasBothSticks();
        if (m_RegistersDevices)
            Register(*controller);
        m_Controllers.push_back(std::move(controller));
        return slot;
    }

    // Does nothing for a controller that already has a device, so it may be called repeatedly.
    // Without an input system the id stays 0 and a later call can try again.
    void GameControllers::Register(GameControllerEntry& controller)
    {
        InputSystemState* input = GetInputSystemState();
        if (input == nullptr || controller.deviceId != 0)
            return;
        InputDeviceDescription description;
        description.interfaceName = "iOS";
        description.type = "iOSGameController";
        description.product = controller.capabilities.name.empty() ? "Unknown" : controller.capabilities.name;
        description.capabilities = controller.extended ? "{\"controllerType\":1}" : "{\"controllerType\":0}";
        controller.deviceId = int32_t(input->RegisterDeviceWithCapabilities(description, nullptr));
    }

    // Turning this on also registers the pads that were added before. Turning it off affects later
    // additions only: devices already registered stay and keep reporting.
    void GameControllers::SetRegistersDevices(bool value)
    {
        m_RegistersDevices = value;
        if (value)
            for (const std::unique_ptr<GameControllerEntry>& controller : m_Controllers)
                Register(*controller);
    }

    // The device goes first because its id is read from the entry, which the erase destroys
    // together with its descriptor. Later controllers move down one index, so indexes held by a
    // caller shift, while slots do not.
    void GameControllers::Remove(size_t index)
    {
        const GameControllerEntry& controller = *m_Controllers[index];
        if (controller.deviceId != 0)
            if (InputSystemState* input = GetInputSystemState())
                input->RemoveDevice(controller.deviceId, -1.0);
        m_Controllers.erase(m_Controllers.begin() + long(index));
    }

    // Builds a fresh state from the held buttons, sticks and triggers, sends it if it differs from
    // the last one, then sends the waiting pause presses. Without a device it returns at once, yet
    // the entry's fields stay current for TakeSnapshot.
    void GameControllers::Report(GameControllerEntry& controller)
    {
        if (controller.deviceId == 0)
            return;
        uint8_t state[kControllerStateSize] = {};
        // Sets a control's bit and its float together, so that the two never disagree. The state
        // starts zeroed, so an unpressed control needs no bit cleared.
        auto button = [&](ControllerButton index, bool pressed, float value)
        {
            if (pressed)
                InputEventRecord::Write<uint32_t>(state, 0,
                                                  InputEventRecord::Read<uint32_t>(state, 0) | (1u << uint32_t(index)));
            InputEventRecord::Write<float>(state, kControllerValuesOffset + 4 * uint32_t(index),
                                           pressed ? value : 0.0f);
        };
        auto held = [&](GamepadStateBit bit) { return (controller.buttons & (1u << uint32_t(bit))) != 0; };
        button(ControllerButton::kDpadUp, held(GamepadStateBit::kDpadUp), 1.0f);
        button(ControllerButton::kDpadDown, held(GamepadStateBit::kDpadDown), 1.0f);
        button(ControllerButton::kDpadLeft, held(GamepadStateBit::kDpadLeft), 1.0f);
        button(ControllerButton::kDpadRight, held(GamepadStateBit::kDpadRight), 1.0f);
        button(ControllerButton::kLeftShoulder, held(GamepadStateBit::kLeftShoulder), 1.0f);
        button(ControllerButton::kRightShoulder, held(GamepadStateBit::kRightShoulder), 1.0f);
        // The face buttons go from compass names to letters: west is X, north Y, south A and east
        // B.
        button(ControllerButton::kX, held(GamepadStateBit::kWest), 1.0f);
        button(ControllerButton::kY, held(GamepadStateBit::kNorth), 1.0f);
        button(ControllerButton::kA, held(GamepadStateBit::kSouth), 1.0f);
        button(ControllerButton::kB, held(GamepadStateBit::kEast), 1.0f);
        // The standard profile has the face buttons, shoulders and pad only.
        if (controller.extended)
        {
            const std::vector<int32_t>& keys = controller.capabilities.keys;
            if (std::find(keys.begin(), keys.end(), BTN_THUMBL) != keys.end())
                button(ControllerButton::kLeftThumbstick, held(GamepadStateBit::kLeftStickPress), 1.0f);
            if (std::find(keys.begin(), keys.end(), BTN_THUMBR) != keys.end())
                button(ControllerButton::kRightThumbstick, held(GamepadStateBit::kRightStickPress), 1.0f);
            // Any pull above zero counts as pressed, and the float carries how far. A left trigger
            // at 0.2 sets bit 8 and writes 0.2 at offset 36.
            button(ControllerButton::kLeftTrigger, controller.triggers[0] > 0.0f, controller.triggers[0]);
            button(ControllerButton::kRightTrigger, controller.triggers[1] > 0.0f, controller.triggers[1]);
            // The sticks' y axes point up; evdev's point down.
            InputEventRecord::Write<float>(state, kControllerSticksOffset, controller.sticks[0]);
            // Negating a centred 0 gives -0, whose bytes differ from those of 0. Adding 0 turns it
            // back, so a stick at rest matches the zeroed state in the byte comparison below.
            InputEventRecord::Write<float>(state, kControllerSticksOffset + 4, -controller.sticks[1] + 0.0f);
            InputEventRecord::Write<float>(state, kControllerSticksOffset + 8, controller.sticks[2]);
            InputEventRecord::Write<float>(state, kControllerSticksOffset + 12, -controller.sticks[3] + 0.0f);
        }
        // Read once, so the events sent by one call share a time.
        const double time = InputSystemGetCurrentTime();
        auto send = [&]()
        {
            uint8_t event[kControllerEventSize] = {};
            InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), kControllerEventSize,
                                          uint16_t(controller.deviceId), time);
            InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset, kControllerFormat);
            std::memcpy(event + InputEventRecord::kStateOffset, controller.state, kControllerStateSize);
            QueueControllerEvent(event);
        };
        // Changes that leave the state's bytes alone send nothing. Select, for instance, has no
        // place in this state: pressing it changes the held buttons but queues no event here.
        if (std::memcmp(state, controller.state, kControllerStateSize) != 0)
        {
            std::memcpy(controller.state, state, kControllerStateSize);
            send();
        }
        // Pause is a momentary press: down and up again in two events at one time.
        const uint32_t pauseBit = 1u << uint32_t(ControllerButton::kPause);
        const uint32_t pauseValue = kControllerValuesOffset + 4 * uint32_t(ControllerButton::kPause);
        // Each waiting press edits the last sent state in place, so the other held controls stay
        // as they are in both events. The bit and float end at zero, as in a freshly built state,
        // so the comparison above does not see a leftover pause next time.
        for (; controller.pausePresses > 0; --controller.pausePresses)
        {
            InputEventRecord::Write<uint32_t>(controller.state, 0,
                                              InputEventRecord::Read<uint32_t>(controller.state, 0) | pauseBit);
            InputEventRecord::Write<float>(controller.state, pauseValue, 1.0f);
            send();
            InputEventRecord::Write<uint32_t>(controller.state, 0,
                                              InputEventRecord::Read<uint32_t>(controller.state, 0) & ~pauseBit);
            InputEventRecord::Write<float>(controller.state, pauseValue, 0.0f);
            send();
        }
    }

    // Drains each node record by record and reports at the end of each packet. The index advances
    // only when the controller stays, because Remove moves the next one into the same place.
    void GameControllers::Poll()
    {
        for (size_t i = 0; i < m_Controllers.size();)
        {
            GameControllerEntry& controller = *m_Controllers[i];
            bool ended = false;
            input_event record;
            while (true)
            {
                const ssize_t got = read(controller.fd, &record, sizeof(record));
                if (got == ssize_t(sizeof(record)))
                {
                    if (record.type == EV_KEY)
                    {
                        for (const ButtonMapping& button : kButtons)
                            if (button.code == record.code)
                            {
                                // Evdev sends 1 for a press, 2 for a repeat and 0 for a release,
                                // so repeats keep the button held.
                                const bool down = record.value != 0;
                                const int32_t bit = int32_t(button.bit);
                                if (bit >= 0)
                                    controller.buttons =
                                        down ? (controller.buttons | (1u << bit)) : (controller.buttons & ~(1u << bit));
                                else
                                    controller.triggers[button.bit == GamepadStateBit::kLeftTrigger ? 0 : 1] =
                                        down ? 1.0f : 0.0f;
                                // A press, not the key's repeats.
                                if (record.code == BTN_START && record.value == 1)
                                {
                                    ++controller.startPresses;
                                    ++controller.pausePresses;
                                }
                                controller.changed = true;
                            }
                    }
                    else if (record.type == EV_ABS)
                    {
                        for (const GameControllerAxis& axis : controller.capabilities.axes)
                        {
                            // An axis with an empty range would divide by zero below, so its
                            // records are ignored.
                            if (axis.code != record.code || axis.maximum <= axis.minimum)
                                continue;
                            // Maps the axis range onto -1 to 1 and clamps values outside it. On a
                            // range of 0 to 255, 255 gives 1 and 0 gives -1. The sums are done in
                            // double so that extreme integer ranges cannot overflow.
                            const float value = std::clamp(float(2.0 * (double(record.value) - axis.minimum) /
                                                                     (double(axis.maximum) - axis.minimum) -
                                                                 1.0),
                                                           -1.0f, 1.0f);
                            const int32_t stick = record.code == ABS_X    ? 0
                                                  : record.code == ABS_Y  ? 1
                                                  : record.code == ABS_RX ? 2
                                                  : record.code == ABS_RY ? 3
                                                                          : -1;
                            const int32_t trigger = AnalogTriggerOf(record.code);
                            if (stick >= 0)
                                controller.sticks[stick] = std::fabs(value) < 1e-4f ? 0.0f : value;
                            else if (trigger >= 0)
                                controller.triggers[trigger] = std::clamp(float((double(record.value) - axis.minimum) /
                                                                                (double(axis.maximum) - axis.minimum)),
                                                                          0.0f, 1.0f);
                            else if (record.code == ABS_HAT0X || record.code == ABS_HAT0Y)
                            {
                                // The shifts are GamepadStateBit's pad directions: left and right
                                // for the x hat, up and down for the y hat.
                                const uint32_t negative = record.code == ABS_HAT0X ? 1u << 2 : 1u << 0;
                                const uint32_t positive = record.code == ABS_HAT0X ? 1u << 3 : 1u << 1;
                                // Both directions of this hat are cleared first, so a jump from
                                // left straight to right leaves no left behind, and 0 releases
                                // both. The other hat's bits are untouched, which allows
                                // diagonals.
                                controller.buttons &= ~(negative | positive);
                                if (record.value < 0)
                                    controller.buttons |= negative;
                                else if (record.value > 0)
                                    controller.buttons |= positive;
                            }
                            controller.changed = true;
                        }
                    }
                    else if (record.type == EV_SYN && record.code == SYN_REPORT && controller.changed)
                    {
                        controller.changed = false;
                        Report(controller);
                    }
                    continue;
                }
                // End of file, the node gone, or a torn record: the controller is gone.
                ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) || got > 0;
                break;
            }
            if (ended)
                Remove(i);
            else
                ++i;
        }
    }

    // Looks through the event nodes for pads not yet open. It only adds: pads that are gone are
    // dropped by Poll. A new pad that reuses an old one's path is therefore seen only after Poll
    // has removed the old entry.
    void GameControllers::Refresh()
    {
        DIR* directory = opendir("/dev/input");
        if (directory == nullptr)
            return;
        // Every path that skips a node after opening it must close the descriptor, as ownership
        // passes on only at AddController.
        while (dirent* entry = readdir(directory))
        {
            if (std::strncmp(entry->d_name, "event", 5) != 0)
                continue;
            const std::string path = std::string("/dev/input/") + entry->d_name;
            if (std::any_of(m_Controllers.begin(), m_Controllers.end(),
                            [&](const std::unique_ptr<GameControllerEntry>& c) { return c->path == path; }))
                continue;
            // A node that cannot be opened, for example for lack of permission, is passed over and
            // tried again at the next Refresh. Close on exec keeps child processes from inheriting
            // it.
            const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            GameControllerCapabilities capabilities;
            // One bit per code, rounded up to whole bytes: the highest code needs byte KEY_MAX /
            // 8, hence the one added.
            std::vector<uint8_t> keyBits(KEY_MAX / 8 + 1);
            std::vector<uint8_t> absBits(ABS_MAX / 8 + 1);
            char name[256] = {};
            if (ioctl(fd, EVIOCGBIT(EV_KEY, int(keyBits.size())), keyBits.data()) < 0 ||
                ioctl(fd, EVIOCGBIT(EV_ABS, int(absBits.size())), absBits.data()) < 0)
            {
                close(fd);
                continue;
            }
            // One byte less than the buffer is offered, so the name always ends in a zero. If the
            // call fails the name stays empty and Register uses "Unknown".
            if (ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name) >= 0)
                capabilities.name = name;
            input_id id{};
            capabilities.wireless = ioctl(fd, EVIOCGID, &id) >= 0 && id.bustype == BUS_BLUETOOTH;
            for (const ButtonMapping& button : kButtons)
                if (TestEvdevBit(keyBits, button.code))
                    capabilities.keys.push_back(button.code);
            // The order does not matter, as Poll looks axes up by code. The range is stored with
            // the code because Poll needs it to scale raw values; an axis whose range cannot be
            // read is left out and its records are ignored.
            for (int32_t code : {ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_HAT0X, ABS_HAT0Y, ABS_Z, ABS_RZ, ABS_BRAKE, ABS_GAS})
            {
                input_absinfo info{};
                if (TestEvdevBit(absBits, code) && ioctl(fd, EVIOCGABS(code), &info) >= 0)
                    capabilities.axes.push_back({code, info.minimum, info.maximum});
            }
            // Checked only after keys and axes are filled in, since the test reads those lists.
            if (!capabilities.IsGamepad())
            {
                close(fd);
                continue;
            }
            AddController(fd, capabilities, path);
        }
        closedir(directory);
    }

    // Destroying the entries closes their nodes. It does not touch the input system, so it can
    // also run from the destructor of the static instance at exit, and a second call finds an
    // empty list.
    void GameControllers::Shutdown()
    {
        m_Controllers.clear();
    }

    // Built on the first call and kept until the process exits.
    GameControllers& GetGameControllers()
    {
        static GameControllers controllers;
        return controllers;
    }

    void InstallGameControllers()
    {
        // The service is given a plain pointer, which stays good because the instance is static.
        GameControllersService::Set(&GetGameControllers());
    }
} // namespace iphone
