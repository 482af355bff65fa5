/*
 * Checks the arguments of state changes, change listeners and change monitors, then hands the work
 * to an input manager, which does the actual writing and notifying. A call that names a control or
 * device to act on goes to that device's own manager, while listeners and the removal of timeouts
 * go to the package's manager. The checks made here run before the manager is asked to change
 * anything. The only state held here is the list of delegates built from callbacks.
 */
#include "input/State/InputState.h"

#include "input/Events/InputRuntimeClock.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputErrors.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem::LowLevel::InputState
{
    namespace
    {
        // The delegates the facade made, kept for the process: a timer may still name one after
        // its monitor is removed.
        std::vector<std::unique_ptr<StateChangeMonitorDelegate>>& KeptDelegates()
        {
            // Holding each delegate by pointer keeps its address fixed when the vector grows, so
            // references already handed out and registered with a manager stay valid. Entries are
            // only ever added.
            static std::vector<std::unique_ptr<StateChangeMonitorDelegate>> delegates;
            return delegates;
        }

        // The null checks come first because the device is read through the control. The monitor
        // is only compared with null, so an untyped pointer is enough.
        InputManager& ManagerOfAddedControl(InputControl* control, const void* monitor)
        {
            if (control == nullptr)
                throw ArgumentNullException("control");
            if (monitor == nullptr)
                throw ArgumentNullException("monitor");
            InputDevice* device = control->device();
            if (device == nullptr || !device->added() || device->manager() == nullptr)
                throw ArgumentException("device of control '" + control->path() + "' has not been added");
            return *device->manager();
        }
    } // namespace

    double currentTime()
    {
        return InputRuntimeClock::currentTime() - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
    }

    InputUpdateType currentUpdateType()
    {
        return InputUpdate::latestUpdateType;
    }

    uint32_t updateCount()
    {
        return InputUpdate::s_UpdateStepCount;
    }

    // None is swapped for the manager's default type before the call. The event's own type and
    // state format are not examined here; the event is passed on as it came.
    void Change(InputDevice* device, InputEventPtr eventPtr, InputUpdateType updateType)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        if (!eventPtr.valid())
            throw ArgumentNullException("eventPtr");
        if (!device->added() || device->manager() == nullptr)
            throw ArgumentException("device '" + device->path() + "' has not been added");
        InputManager& manager = *device->manager();
        manager.ApplyStateEvent(*device, eventPtr,
                                updateType == InputUpdateType::None ? manager.defaultUpdateType() : updateType);
    }

    // Only an absent update type takes the manager's default; an explicit None is passed on as it
    // is, unlike in Change.
    void ChangeDeviceState(InputControl* control, const void* state, uint32_t size,
                           std::optional<InputUpdateType> updateType, InputEventPtr eventPtr)
    {
        if (control == nullptr)
            throw ArgumentNullException("control");
        const InputStateBlock& block = control->stateBlock();
        // The record is written as whole bytes, so a control sharing a byte with others is
        // refused. A 32-bit control at bit offset 0 passes; a 1-bit button fails since 1 % 8 is 1,
        // and 16 bits at bit offset 4 fail on the offset.
        if (block.bitOffset != 0 || block.sizeInBits % 8 != 0)
            throw ArgumentException("control '" + control->path() + "' does not take whole bytes of state");
        InputDevice* device = control->device();
        if (device == nullptr || !device->added() || device->manager() == nullptr)
            throw ArgumentException("control '" + control->path() + "' belongs to no added device");
        InputManager& manager = *device->manager();
        // Raises for a type without buffers; every type the player runs writes the same ones,
        // and the type decides whether the device's front and back are exchanged first.
        const InputUpdateType type = updateType.value_or(manager.defaultUpdateType());
        // Called only for its exception, so it has to stay ahead of the write: a type without
        // buffers then leaves the state untouched.
        static_cast<void>(manager.stateBuffers().GetDoubleBuffersFor(type));
        // The time of -1.0 stands for "no event", in which case the device's time is not moved.
        manager.ChangeControlState(*control, state, size, eventPtr.valid() ? eventPtr.internalTime() : -1.0, eventPtr,
                                   type);
    }

    int32_t AddChangeListener(InputManager::DeviceStateChangeListener listener)
    {
        // An empty function is refused at registration; calling one later would throw in the
        // middle of a state write.
        if (!listener)
            throw ArgumentNullException("listener");
        return InputPackage::manager().AddDeviceStateChangeListener(std::move(listener));
    }

    void RemoveChangeListener(int32_t id)
    {
        if (InputPackage::exists())
            InputPackage::manager().RemoveDeviceStateChangeListener(id);
    }

    // The monitor is passed by reference and not kept here, so the caller has to keep it alive
    // while it is registered.
    void AddChangeMonitor(InputControl* control, IInputStateChangeMonitor* monitor, int64_t monitorIndex)
    {
        ManagerOfAddedControl(control, monitor).AddStateChangeMonitor(*control, *monitor, monitorIndex);
    }

    // The returned reference is the handle for removing the monitor or adding timeouts to it. Only
    // the change callback is required, because the delegate calls it unchecked but tests the timer
    // callback first.
    IInputStateChangeMonitor& AddChangeMonitor(InputControl* control,
                                               StateChangeMonitorDelegate::ValueChangeCallback valueChangeCallback,
                                               int64_t monitorIndex,
                                               StateChangeMonitorDelegate::TimerExpiredCallback timerExpiredCallback)
    {
        if (!valueChangeCallback)
            throw ArgumentNullException("valueChangeCallback");
        auto monitor = std::make_unique<StateChangeMonitorDelegate>();
        monitor->valueChangeCallback = std::move(valueChangeCallback);
        monitor->timerExpiredCallback = std::move(timerExpiredCallback);
        // Registering comes before keeping: if the control is refused, the exception frees the
        // delegate and the list does not grow.
        AddChangeMonitor(control, monitor.get(), monitorIndex);
        KeptDelegates().push_back(std::move(monitor));
        return *KeptDelegates().back();
    }

    // Goes through the same check as adding, so it throws once the device has been removed. Remove
    // monitors while their device is still added.
    void RemoveChangeMonitor(InputControl* control, IInputStateChangeMonitor* monitor, int64_t monitorIndex)
    {
        ManagerOfAddedControl(control, monitor).RemoveStateChangeMonitor(*control, *monitor, monitorIndex);
    }

    void AddChangeMonitorTimeout(InputControl* control, IInputStateChangeMonitor* monitor, double time,
                                 int64_t monitorIndex, int32_t timerIndex)
    {
        ManagerOfAddedControl(control, monitor)
            .AddStateChangeMonitorTimeout(*control, *monitor, time, monitorIndex, timerIndex);
    }

    // A null monitor throws even when no package exists, since that check comes first.
    void RemoveChangeMonitorTimeout(IInputStateChangeMonitor* monitor, int64_t monitorIndex, int32_t timerIndex)
    {
        if (monitor == nullptr)
            throw ArgumentNullException("monitor");
        if (InputPackage::exists())
            InputPackage::manager().RemoveStateChangeMonitorTimeout(*monitor, monitorIndex, timerIndex);
    }
} // namespace KolviEngine::InputSystem::LowLevel::InputState
