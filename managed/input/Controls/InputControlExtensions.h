#pragma once
// Queries any control answers without knowing its value type: pressed or actuated, at its
// default state, changed in a state or an event, and where its state lies inside an event.
// State pointers point at the start of a buffer laid out like all devices' state (the control
// adds its own byte offset), as the current, default and noise-mask buffers are.
//
// ArgumentNullException for null pointers and invalid events, ArgumentException for events of
// another kind than "STAT" and "DLTA" and for copy sizes of 0 or less. Thread of the input
// updates.
#include "input/Controls/InputControlTypes.h"
#include "input/Events/InputEvent.h"
#include "input/Utilities/InputErrors.h"

#include <any>
#include <typeinfo>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;

    namespace InputControlExtensions
    {
        // A press point of about 0 stands for the button's own (or the global default).
        bool IsPressed(const InputControl& control, float buttonPressPoint = 0.0f);
        // Never at the default state; a control without magnitude counts as actuated.
        bool IsActuated(const InputControl& control, float threshold = 0.0f);

        // True when the control's bits are equal in the two states (only bits set in the mask).
        bool CompareState(const InputControl& control, const void* firstStatePtr, const void* secondStatePtr,
                          const void* maskPtr = nullptr);
        bool CompareState(const InputControl& control, const void* statePtr, const void* maskPtr);
        bool CheckStateIsAtDefault(const InputControl& control);
        bool CheckStateIsAtDefault(const InputControl& control, const void* statePtr, const void* maskPtr = nullptr);
        bool CheckStateIsAtDefaultIgnoringNoise(const InputControl& control);
        bool CheckStateIsAtDefaultIgnoringNoise(const InputControl& control, const void* statePtr);
        bool CompareStateIgnoringNoise(const InputControl& control, const void* statePtr);

        bool HasValueChangeInState(const InputControl& control, const void* statePtr);
        bool HasValueChangeInEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr);

        // The processed value as an object, from the current or the default state.
        std::any ReadValueAsObject(const InputControl& control);
        std::any ReadDefaultValueAsObject(const InputControl& control);
        void ReadValueIntoBuffer(const InputControl& control, void* buffer, size_t bufferSize);
        // The control's current value written into another state (the default state, an event).
        void WriteValueIntoState(const InputControl& control, void* statePtr);
        // At most the device's state size; the bytes copied.
        size_t CopyState(const InputDevice& device, void* buffer, int64_t bufferSizeInBytes);

        // The event's state as a pointer laid out like the state buffers, so that adding the
        // control's byte offset addresses the control's data in it; null when the event does
        // not hold the control wholly.
        uint8_t* GetStatePtrFromStateEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr);
        // Writes the value into the control's state inside the event; nothing when the event
        // does not hold it wholly. The control's errors for a value it cannot take.
        void WriteValueFromObjectIntoEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr,
                                           const std::any& value);
        // Adds the control's unprocessed value in `currentStatePtr` to the value the event
        // carries for it (nothing when the event does not hold it): deltas that arrive in
        // several events of one update add up.
        void AccumulateValueInEvent(const AxisControl& control, const void* currentStatePtr,
                                    LowLevel::InputEventPtr eventPtr);

        // The value the control would have after the event, its processors run: true when the
        // event holds the control's state; false, with the control's default value, when it
        // does not. The errors of GetStatePtrFromStateEvent (an event that is no state event).
        template <class TValue>
        bool TryReadValueFromEvent(const TypedInputControl<TValue>& control, LowLevel::InputEventPtr eventPtr,
                                   TValue& value)
        {
            if (const uint8_t* statePtr = GetStatePtrFromStateEvent(control, eventPtr))
            {
                value = control.ReadValueFromState(statePtr);
                return true;
            }
            value = control.ReadDefaultValue();
            return false;
        }
        // As TryReadValueFromEvent, the processors not run on the event's value (the default
        // value given otherwise is still processed).
        template <class TValue>
        bool TryReadUnprocessedValueFromEvent(const TypedInputControl<TValue>& control,
                                              LowLevel::InputEventPtr eventPtr, TValue& value)
        {
            if (const uint8_t* statePtr = GetStatePtrFromStateEvent(control, eventPtr))
            {
                value = control.ReadUnprocessedValueFromState(statePtr);
                return true;
            }
            value = control.ReadDefaultValue();
            return false;
        }
        // The value written where the event holds the control's state (processors are not run);
        // nothing when it does not hold it (an event of another device, a delta elsewhere).
        // ArgumentNullException for no event.
        template <class TValue>
        void WriteValueIntoEvent(const TypedInputControl<TValue>& control, TValue value,
                                 LowLevel::InputEventPtr eventPtr)
        {
            if (!eventPtr.valid())
                throw ArgumentNullException("eventPtr");
            if (uint8_t* statePtr = GetStatePtrFromStateEvent(control, eventPtr))
                control.WriteValueIntoState(value, statePtr);
        }
        // Depth first, a control before its children: each control of the class TControl that
        // the predicate accepts, the parent included.
        template <class TControl, class Predicate>
        void CollectControlsRecursive(InputControl& parent, std::vector<TControl*>& controls, Predicate&& predicate)
        {
            if (auto* typed = dynamic_cast<TControl*>(&parent); typed != nullptr && predicate(*typed))
                controls.push_back(typed);
            for (InputControl* child : parent.children())
                CollectControlsRecursive<TControl>(*child, controls, predicate);
        }

        // The value after the event; TValue's zero (not the control's default) when the event
        // does not hold the control.
        template <class TValue>
        TValue ReadValueFromEvent(const TypedInputControl<TValue>& control, LowLevel::InputEventPtr eventPtr)
        {
            TValue value{};
            return TryReadValueFromEvent(control, eventPtr, value) ? value : TValue{};
        }

        // The control itself or its nearest ancestor of the class TControl, walking the parent
        // links; null when none is. ArgumentNullException for no control.
        template <class TControl> TControl* FindAncestorOfType(InputControl* control)
        {
            if (control == nullptr)
                throw ArgumentNullException("control");
            for (InputControl* current = control; current != nullptr; current = current->parent())
                if (auto* typed = dynamic_cast<TControl*>(current))
                    return typed;
            return nullptr;
        }
        [[noreturn]] void ThrowNotOfClass(const std::type_info& actual, const std::type_info& wanted);
        // The object as a T (null stays null); InvalidCastException for an object of another
        // class, where a plain cast would answer null and hide the caller's mistake.
        template <class T, class U> T* CheckedCast(U* object)
        {
            if (object == nullptr)
                return nullptr;
            if (T* typed = dynamic_cast<T*>(object))
                return typed;
            ThrowNotOfClass(typeid(*object), typeid(T));
        }
    } // namespace InputControlExtensions
} // namespace KolviEngine::InputSystem
