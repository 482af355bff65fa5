#pragma once
// Game controllers over the Linux event nodes (/dev/input/event*: a node that reports a
// gamepad's south button and two stick axes; analog triggers on ABS_Z/ABS_RZ or
// ABS_BRAKE/ABS_GAS report how far they are pulled), and the test controller: any descriptor that
// delivers input_event records (linux/input.h), with a capability table of its own instead
// of the node's ioctls. Each controller is an "iOSGameController" device of the input package
// (interface "iOS", capabilities {"controllerType":1} with both sticks, the extended profile,
// else 0): after a report that changes it, its whole 84-byte "IGC " controller state is sent;
// a press of start is the momentary pause button, sent pressed and released in two events. The
// legacy input's poll reads the list in order (SensorsAndJoysticks.h). A descriptor that ends
// (read end of file, the node gone) removes the controller.
//
// Main thread: Refresh, Poll, AddController and Shutdown. Installed as the engine's
// GameControllersService at input start-up; a machine without event nodes, or without
// access to them, has no controllers and says nothing.
#include "Runtime/Core/Services/GameControllersService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iphone
{
    struct GameControllerAxis
    {
        int32_t code = 0;
        int32_t minimum = -32768;
        int32_t maximum = 32767;
    };

    // What a controller offers: the evdev key codes of its buttons and its axes' ranges.
    struct GameControllerCapabilities
    {
        std::string name;
        std::vector<int32_t> keys;
        std::vector<GameControllerAxis> axes;
        bool wireless = false; // on a Bluetooth bus
        // The test controller's table: the sixteen buttons of `pad button`, both sticks
        // (-32768..32767) and the hat.
        static GameControllerCapabilities TestController();
        bool IsGamepad() const;
        // Left and right stick (the legacy input's extended layout).
        bool HasBothSticks() const;
    };

    // A controller as the legacy input's poll sees it.
    struct GameControllerSnapshot
    {
        bool bothSticks = false;
        uint32_t buttons = 0;   // the held buttons in the generic gamepad layout's bit order
        float sticks[4] = {};   // left x, y, right x, y, each y down as evdev reports it
        float triggers[2] = {}; // 0..1
        uint32_t startPresses = 0;
    };

    class GameControllers final : public GameControllersService
    {
      public:
        GameControllers();
        ~GameControllers() override;
        // Opens the event nodes that are gamepads and not open yet.
        void Refresh() override;
        void Shutdown() override;
        // Reads what every controller reported since the last poll; once per frame.
        void Poll();
        // Takes `fd` (non-blocking from here on); the controller's slot (1..16), 0 when all
        // are taken (the descriptor is closed).
        int32_t AddController(int fd, const GameControllerCapabilities& capabilities, const std::string& path);
        size_t count() const { return m_Controllers.size(); }
        const GameControllerCapabilities& CapabilitiesAt(size_t index) const;
        // Controller `index` in list order; its presses of start since the previous snapshot
        // are taken.
        GameControllerSnapshot TakeSnapshot(size_t index);
        // While on (the input package's platform back end runs), controllers are devices of the
        // native input back end: those already open when it is turned on, and those added from
        // then on. Turned off, the devices stay registered until their controllers go.
        void SetRegistersDevices(bool value);

      private:
        struct GameControllerEntry;
        void Remove(size_t index);
        void Register(GameControllerEntry& controller);
        void Report(GameControllerEntry& controller);
        std::vector<std::unique_ptr<GameControllerEntry>> m_Controllers;
        bool m_RegistersDevices = false;
    };

    GameControllers& GetGameControllers();
    void InstallGameControllers();
} // namespace iphone
