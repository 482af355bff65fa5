#pragma once
// The state system's facade: the current time of the state system, and state-change monitors
// on a control's state region registered through the input manager of the control's device
// (InputManager::AddStateChangeMonitor). Thread of the input updates.
#include "input/Devices/InputManager.h"
#include "input/State/InputStateBlock.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace KolviEngine::InputSystem
{
    // A monitor made of two callbacks: a change calls the first; a timer calls the second
    // when there is one.
    class StateChangeMonitorDelegate final : public IInputStateChangeMonitor
    {
      public:
        using ValueChangeCallback = std::function<void(InputControl&, double, LowLevel::InputEventPtr, int64_t)>;
        using TimerExpiredCallback = std::function<void(InputControl&, double, int64_t, int32_t)>;
        ValueChangeCallback valueChangeCallback;
        TimerExpiredCallback timerExpiredCallback;

        void NotifyControlStateChanged(InputControl& control, double time, LowLevel::InputEventPtr eventPtr,
                                       int64_t monitorIndex) override
        {
            valueChangeCallback(control, time, eventPtr, monitorIndex);
        }
        void NotifyTimerExpired(InputControl& control, double time, int64_t monitorIndex, int32_t timerIndex) override
        {
            if (timerExpiredCallback)
                timerExpiredCallback(control, time, monitorIndex, timerIndex);
        }
    };
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::LowLevel::InputState
{
    // In the time base of event times (Events/InputEvent.h): the runtime's clock less its
    // offset, so a time stamped now and an event's `time` stamped now agree.
    double currentTime();
    // The latest update's type, and the update steps (dynamic, fixed and manual updates) so far.
    InputUpdateType currentUpdateType();
    uint32_t updateCount();
    // Whether a state format holds an integer (bits, bytes, shorts, ints, longs, signed or not).
    inline bool IsIntegerFormat(Utilities::FourCC format)
    {
        return InputStateBlock::IsIntegerFormat(format);
    }

    // Applies a "STAT" or "DLTA" event to the device as an update would (monitors and change
    // listeners hear it); other events change nothing. ArgumentNullException for no device or
    // event, ArgumentException for a device not added or an event of another state format.
    // The update type (the manager's default for None) decides whether the device's current
    // and previous state are exchanged first, as in an update of that type.
    void Change(InputDevice* device, LowLevel::InputEventPtr eventPtr,
                InputUpdateType updateType = InputUpdateType::None);
    // Writes a state record over the control's part of its device's state, as an update
    // would (monitors and change listeners hear it): the record's bytes, at most the
    // control's, at the control's place. The update type (the manager's default when none)
    // must be one that has state buffers. An event's time moves the device's time; without an
    // event the device keeps its time, so that a write of the package's own (a pointer's
    // per-update reset) does not make the update's queued events look old.
    // ArgumentNullException for no control; ArgumentException for a control whose state does
    // not start and end on whole bytes, or of a device that is not added.
    void ChangeDeviceState(InputControl* control, const void* state, uint32_t size,
                           std::optional<InputUpdateType> updateType = std::nullopt,
                           LowLevel::InputEventPtr eventPtr = {});
    template <class TState>
    void ChangeDeviceState(InputControl* control, const TState& state,
                           std::optional<InputUpdateType> updateType = std::nullopt,
                           LowLevel::InputEventPtr eventPtr = {})
    {
        ChangeDeviceState(control, &state, uint32_t(sizeof(TState)), updateType, eventPtr);
    }
    // Listeners of the package's manager, told of every write of a device's state with the
    // event that wrote it; the id removes one. ArgumentNullException for an empty listener.
    int32_t AddChangeListener(InputManager::DeviceStateChangeListener listener);
    void RemoveChangeListener(int32_t id);

    // ArgumentNullException for a null control or monitor; ArgumentException for a control
    // of a device that is not added.
    void AddChangeMonitor(InputControl* control, IInputStateChangeMonitor* monitor, int64_t monitorIndex = -1);
    // The callbacks wrapped in a StateChangeMonitorDelegate that the facade keeps for the life
    // of the process (a timer may name it after its removal); ArgumentNullException without a
    // change callback.
    IInputStateChangeMonitor&
    AddChangeMonitor(InputControl* control, StateChangeMonitorDelegate::ValueChangeCallback valueChangeCallback,
                     int64_t monitorIndex = -1,
                     StateChangeMonitorDelegate::TimerExpiredCallback timerExpiredCallback = {});
    void RemoveChangeMonitor(InputControl* control, IInputStateChangeMonitor* monitor, int64_t monitorIndex = -1);
    // Timers of the control's device's manager; removal goes to the package's manager (none:
    // nothing to remove).
    void AddChangeMonitorTimeout(InputControl* control, IInputStateChangeMonitor* monitor, double time,
                                 int64_t monitorIndex = -1, int32_t timerIndex = -1);
    void RemoveChangeMonitorTimeout(IInputStateChangeMonitor* monitor, int64_t monitorIndex = -1,
                                    int32_t timerIndex = -1);
} // namespace KolviEngine::InputSystem::LowLevel::InputState
