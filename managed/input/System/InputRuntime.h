#pragma once
// The package's back end as the package sees it: the package queues events, sends device
// commands, allocates device ids, asks for updates and reads the clocks through an
// IInputRuntime, and hears the back end's updates, device reports, quitting and focus changes
// through the callbacks it sets on it. In the player that is the native runtime over the
// engine's NativeInputSystem (Scripting/NativeInputRuntime.h); InputRuntime holds whichever
// runtime the package installed.
//
// Main thread: every callback arrives on the thread that runs the package's updates.
#include "input/Events/InputEventBuffer.h"
#include "input/State/InputStateBuffers.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace KolviEngine::InputSystem
{
    struct InputDeviceCommand;
}

namespace KolviEngine::InputSystem::LowLevel
{
    // An update's events, borrowed from the back end; what the callee leaves in the buffer
    // stays queued for the next update.
    using InputUpdateDelegate = std::function<void(InputUpdateType, InputEventBuffer&)>;

    class IInputRuntime
    {
      public:
        using BeforeUpdateCallback = std::function<void(InputUpdateType)>;
        using ShouldRunUpdateCallback = std::function<bool(InputUpdateType)>;
        using DeviceDiscoveredCallback = std::function<void(int32_t deviceId, std::string_view description)>;
        using ShutdownCallback = std::function<void()>;
        using FocusChangedCallback = std::function<void(bool focus)>;

        virtual ~IInputRuntime() = default;

        virtual int32_t AllocateDeviceId() = 0;
        virtual void Update(InputUpdateType updateType) = 0;
        // The back end copies the event into its queue.
        virtual void QueueEvent(const InputEvent* eventPtr) = 0;
        // The back end's result (negative: failure); ArgumentNullException for a null command.
        virtual int64_t DeviceCommand(int32_t deviceId, InputDeviceCommand* command) = 0;

        virtual const InputUpdateDelegate& onUpdate() const = 0;
        virtual void set_onUpdate(InputUpdateDelegate callback) = 0;
        virtual const BeforeUpdateCallback& onBeforeUpdate() const = 0;
        virtual void set_onBeforeUpdate(BeforeUpdateCallback callback) = 0;
        virtual const ShouldRunUpdateCallback& onShouldRunUpdate() const = 0;
        virtual void set_onShouldRunUpdate(ShouldRunUpdateCallback callback) = 0;
        virtual const DeviceDiscoveredCallback& onDeviceDiscovered() const = 0;
        virtual void set_onDeviceDiscovered(DeviceDiscoveredCallback callback) = 0;
        virtual const ShutdownCallback& onShutdown() const = 0;
        virtual void set_onShutdown(ShutdownCallback callback) = 0;
        virtual const FocusChangedCallback& onPlayerFocusChanged() const = 0;
        virtual void set_onPlayerFocusChanged(FocusChangedCallback callback) = 0;
        virtual float pollingFrequency() const = 0;
        virtual void set_pollingFrequency(float hertz) = 0;

        // Seconds on the back end's input clock.
        virtual double currentTime() const = 0;
        virtual double currentTimeForFixedUpdate() const = 0;
        virtual float unscaledGameTime() const = 0;
        virtual double currentTimeOffsetToRealtimeSinceStartup() const = 0;
        virtual bool runInBackground() const = 0;
        // The engine's screen orientation value.
        virtual int32_t screenOrientation() const = 0;
        virtual bool isInBatchMode() const = 0;
    };

    // The runtime the package installed (none: the package's clock reads 0 and commands go to
    // the manager's own handler), and the offset between its input clock and the engine's time
    // since start-up as the latest update read it.
    struct InputRuntime
    {
        static IInputRuntime* instance;
        static double currentTimeOffsetToRealtimeSinceStartup;
        // Makes `runtime` the instance and the package's clock (null: neither).
        static void Install(IInputRuntime* runtime);
    };
} // namespace KolviEngine::InputSystem::LowLevel
