#pragma once
// The package's process-wide entry: one input manager (made on first use) that the engine's
// native bridge feeds. The bridge reports devices with their JSON descriptions; a device that
// a layout's matcher fits, or whose description's "type" names a registered layout, is built
// from that layout and added under the runtime's id; others are logged and left out. Each update's events go to the
// manager. Device commands go to the runtime the bridge installed (none: every command fails).
//
// Main thread, as the manager.
#include "input/Devices/InputManager.h"

#include <string_view>

namespace KolviEngine::InputSystem
{
    namespace InputPackage
    {
        InputManager& manager();
        // True while a manager exists (without making one).
        bool exists();
        void SetCommandHandler(InputDevice::CommandHandler handler);
        // Null when no device was added for the description (logged with the reason).
        InputDevice* OnDeviceDiscovered(int32_t deviceId, std::string_view descriptionJson);
        void OnUpdate(InputUpdateType updateType, const LowLevel::InputEventBuffer& events);
        // Drops the manager and its devices (player shutdown, tests).
        void Shutdown();
    } // namespace InputPackage
} // namespace KolviEngine::InputSystem
