#pragma once
// The package's process-wide entry: one input manager (made on first use) that the engine's
// native bridge feeds. The bridge reports devices with their JSON descriptions; a device that
// a layout's matcher fits, or whose description's "type" names a registered layout, is built
// from that layout and added under the runtime's id; others are logged and left out. Each update's events go to the
// manager. Device commands go to the runtime the bridge installed (none: every command fails).
//
// Main thread, as the manager.
#include "input/Devices/InputManager.h"

#include <functional>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem
{
    namespace InputPackage
    {
        InputManager& manager();
        // The manager's start, run once when manager() makes it: the built-in device support
        // (the iOS game controllers, HID, XR) registers its layouts and lookups, then one update
        // of the default type processes what that queued.
        void StartDeviceSupport(InputManager& input);
        void RunInitialUpdate(InputManager& input);
        // True while a manager exists (without making one).
        bool exists();
        // The host's start of application: makes the manager as manager() does when there is
        // none, and leaves one that exists as it is.
        void EnsureInitialized();
        void SetCommandHandler(InputDevice::CommandHandler handler);
        // Null when no device was added for the description (logged with the reason).
        InputDevice* OnDeviceDiscovered(int32_t deviceId, std::string_view descriptionJson);
        // `events` keeps what the update holds back (see InputManager::Update).
        void OnUpdate(InputUpdateType updateType, LowLevel::InputEventBuffer& events);
        // Drops the manager and its devices (player shutdown, tests).
        void Shutdown();

        // The player's traces (its script's trace-start, trace-stop and trace-play): a
        // recording of what the manager processes, written to `path` when it stops; and a
        // trace file played back one recorded frame per update (each event as far from its
        // update's time as it was recorded, so the actions' timers fire in the frames they
        // did), its recorded devices mapped
        // to the manager's devices of the same layout (the same id first) or to devices added
        // for them. False with a one-line reason: no manager yet, a recording already running
        // or none to stop, a file that cannot be written or read (a file is outside input:
        // refused as the trace's reader refuses it). `finished` is called once a replay ends
        // with the number of events it played.
        bool StartTrace(const std::string& path, std::string& error);
        bool StopTrace(std::string& error);
        bool PlayTrace(const std::string& path, std::function<void(int32_t)> finished, std::string& error);
    } // namespace InputPackage
} // namespace KolviEngine::InputSystem
