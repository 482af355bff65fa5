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
        constexpr uint32_t kGamepadFormat = MakeFourCC('G', 'P', 'A', 'D');
        constexpr uint16_t kGamepadEventSize = 24 + 28;
        constexpr int32_t kMaxControllers = 16;

        // Gamepad state bits of the evdev buttons; the triggers set their floats instead.
        struct ButtonMapping
        {
            int32_t code;
            int32_t bit;
        };
        constexpr ButtonMapping kButtons[] = {
            {BTN_SOUTH, 6},     {BTN_EAST, 5},       {BTN_WEST, 7},    {BTN_NORTH, 4},
            {BTN_TL, 10},       {BTN_TR, 11},        {BTN_SELECT, 13}, {BTN_START, 12},
            {BTN_THUMBL, 8},    {BTN_THUMBR, 9},     {BTN_DPAD_UP, 0}, {BTN_DPAD_DOWN, 1},
            {BTN_DPAD_LEFT, 2}, {BTN_DPAD_RIGHT, 3}, {BTN_TL2, -1},    {BTN_TR2, -2},
        };

        bool TestEvdevBit(const std::vector<uint8_t>& bits, int32_t bit)
        {
            return size_t(bit / 8) < bits.size() && (bits[size_t(bit / 8)] & (1u << (bit % 8))) != 0;
        }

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
        GameControllerEntry(const GameControllerEntry&) = delete;
        GameControllerEntry& operator=(const GameControllerEntry&) = delete;

        int fd = -1;
        std::string path;
        GameControllerCapabilities capabilities;
        int32_t slot = 0;
        int32_t deviceId = 0;
        uint32_t buttons = 0;
        float sticks[4] = {0, 0, 0, 0};
        float triggers[2] = {0, 0};
        uint32_t startPresses = 0;
        bool changed = false;
    };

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

    bool GameControllerCapabilities::IsGamepad() const
    {
        const bool south = std::find(keys.begin(), keys.end(), BTN_SOUTH) != keys.end();
        int32_t sticks = 0;
        for (const GameControllerAxis& axis : axes)
            sticks += axis.code == ABS_X || axis.code == ABS_Y ? 1 : 0;
        return south && sticks == 2;
    }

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

    GameControllers::GameControllers() = default;

    GameControllers::~GameControllers()
    {
        Shutdown();
    }

    int32_t GameControllers::AddController(int fd, const GameControllerCapabilities& capabilities,
                                           const std::string& path)
    {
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
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto controller = std::make_unique<GameControllerEntry>(fd);
        controller->path = path;
        controller->capabilities = capabilities;
        controller->slot = slot;
        if (InputSystemState* input = GetInputSystemState(); input != nullptr && m_RegistersDevices)
        {
            InputDeviceDescription description;
            description.interfaceName = "Linux";
            description.type = "Gamepad";
            description.product = capabilities.name.empty() ? "Unknown" : capabilities.name;
            controller->deviceId = int32_t(input->RegisterDeviceDescription(description, nullptr));
        }
        m_Controllers.push_back(std::move(controller));
        return slot;
    }

    void GameControllers::Remove(size_t index)
    {
        const GameControllerEntry& controller = *m_Controllers[index];
        if (controller.deviceId != 0)
            if (InputSystemState* input = GetInputSystemState())
                input->RemoveDevice(controller.deviceId, -1.0);
        m_Controllers.erase(m_Controllers.begin() + long(index));
    }

    void GameControllers::Report(GameControllerEntry& controller)
    {
        if (controller.deviceId == 0)
            return;
        uint8_t event[kGamepadEventSize] = {};
        InputEventRecord::WriteHeader(event, uint32_t(InputEventType::kState), kGamepadEventSize,
                                      uint16_t(controller.deviceId), InputSystemGetCurrentTime());
        InputEventRecord::Write<uint32_t>(event, InputEventRecord::kStateFormatOffset, kGamepadFormat);
        uint8_t* state = event + InputEventRecord::kStateOffset;
        InputEventRecord::Write<uint32_t>(state, 0, controller.buttons);
        // The gamepad's y axes point up; evdev's point down.
        InputEventRecord::Write<float>(state, 4, controller.sticks[0]);
        InputEventRecord::Write<float>(state, 8, -controller.sticks[1]);
        InputEventRecord::Write<float>(state, 12, controller.sticks[2]);
        InputEventRecord::Write<float>(state, 16, -controller.sticks[3]);
        InputEventRecord::Write<float>(state, 20, controller.triggers[0]);
        InputEventRecord::Write<float>(state, 24, controller.triggers[1]);
        QueueControllerEvent(event);
    }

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
                                const bool down = record.value != 0;
                                if (button.bit >= 0)
                                    controller.buttons = down ? (controller.buttons | (1u << button.bit))
                                                              : (controller.buttons & ~(1u << button.bit));
                                else
                                    controller.triggers[button.bit == -1 ? 0 : 1] = down ? 1.0f : 0.0f;
                                // A press, not the key's repeats.
                                if (record.code == BTN_START && record.value == 1)
                                    ++controller.startPresses;
                                controller.changed = true;
                            }
                    }
                    else if (record.type == EV_ABS)
                    {
                        for (const GameControllerAxis& axis : controller.capabilities.axes)
                        {
                            if (axis.code != record.code || axis.maximum <= axis.minimum)
                                continue;
                            const float value = std::clamp(float(2.0 * (double(record.value) - axis.minimum) /
                                                                     (double(axis.maximum) - axis.minimum) -
                                                                 1.0),
                                                           -1.0f, 1.0f);
                            const int32_t stick = record.code == ABS_X    ? 0
                                                  : record.code == ABS_Y  ? 1
                                                  : record.code == ABS_RX ? 2
                                                  : record.code == ABS_RY ? 3
                                                                          : -1;
                            if (stick >= 0)
                                controller.sticks[stick] = std::fabs(value) < 1e-4f ? 0.0f : value;
                            else if (record.code == ABS_HAT0X || record.code == ABS_HAT0Y)
                            {
                                const uint32_t negative = record.code == ABS_HAT0X ? 1u << 2 : 1u << 0;
                                const uint32_t positive = record.code == ABS_HAT0X ? 1u << 3 : 1u << 1;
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

    void GameControllers::Refresh()
    {
        DIR* directory = opendir("/dev/input");
        if (directory == nullptr)
            return;
        while (dirent* entry = readdir(directory))
        {
            if (std::strncmp(entry->d_name, "event", 5) != 0)
                continue;
            const std::string path = std::string("/dev/input/") + entry->d_name;
            if (std::any_of(m_Controllers.begin(), m_Controllers.end(),
                            [&](const std::unique_ptr<GameControllerEntry>& c) { return c->path == path; }))
                continue;
            const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            GameControllerCapabilities capabilities;
            std::vector<uint8_t> keyBits(KEY_MAX / 8 + 1);
            std::vector<uint8_t> absBits(ABS_MAX / 8 + 1);
            char name[256] = {};
            if (ioctl(fd, EVIOCGBIT(EV_KEY, int(keyBits.size())), keyBits.data()) < 0 ||
                ioctl(fd, EVIOCGBIT(EV_ABS, int(absBits.size())), absBits.data()) < 0)
            {
                close(fd);
                continue;
            }
            if (ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name) >= 0)
                capabilities.name = name;
            input_id id{};
            capabilities.wireless = ioctl(fd, EVIOCGID, &id) >= 0 && id.bustype == BUS_BLUETOOTH;
            for (const ButtonMapping& button : kButtons)
                if (TestEvdevBit(keyBits, button.code))
                    capabilities.keys.push_back(button.code);
            for (int32_t code : {ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_HAT0X, ABS_HAT0Y})
            {
                input_absinfo info{};
                if (TestEvdevBit(absBits, code) && ioctl(fd, EVIOCGABS(code), &info) >= 0)
                    capabilities.axes.push_back({code, info.minimum, info.maximum});
            }
            if (!capabilities.IsGamepad())
            {
                close(fd);
                continue;
            }
            AddController(fd, capabilities, path);
        }
        closedir(directory);
    }

    void GameControllers::Shutdown()
    {
        m_Controllers.clear();
    }

    GameControllers& GetGameControllers()
    {
        static GameControllers controllers;
        return controllers;
    }

    void InstallGameControllers()
    {
        GameControllersService::Set(&GetGameControllers());
    }
} // namespace iphone
