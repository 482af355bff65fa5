/*
 * Answers questions about a control by reading or comparing raw state memory at the offsets its
 * state block gives. The bitwise checks end in the masked CompareState: the default and noise
 * variants choose which buffers go in, and IsPressed and IsActuated build on the default check.
 * The functions that take an event go through GetStatePtrFromStateEvent, which turns the event's
 * payload into a pointer usable like a state buffer, or null. Nothing is kept between calls.
 */
#include "input/Controls/InputControlExtensions.h"

#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/MemoryHelpers.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace KolviEngine::InputSystem::InputControlExtensions
{
    namespace
    {
        // The engine's approximate comparison with 0 (its epsilon the smallest normal float, eight
        // times): only a press point or threshold of about 0 means "none given"; a small one is
        // the caller's own.
        bool NearlyZero(float value)
        {
            constexpr float kEngineEpsilon = 1.17549435e-38f;
            return std::fabs(value) < kEngineEpsilon * 8.0f;
        }

        // Hands the pointer back so that the check can sit inside a larger expression, before any
        // offset is added; after that a null would no longer compare equal to null.
        const void* Required(const void* pointer, const char* name)
        {
            if (pointer == nullptr)
                throw ArgumentNullException(name);
            return pointer;
        }
    } // namespace

    bool IsPressed(const InputControl& control, float buttonPressPoint)
    {
        // The press point must be settled before IsActuated, where about 0 means something else:
        // any magnitude above 0. With 0 passed in, a button is tested against its own press point
        // and another control against the global default; 0.3 passed in is used as it is.
        if (NearlyZero(buttonPressPoint))
        {
            const auto* button = dynamic_cast<const ButtonControl*>(&control);
            buttonPressPoint =
                button != nullptr ? button->pressPointOrDefault() : ButtonControl::globalDefaultButtonPressPoint;
        }
        return IsActuated(control, buttonPressPoint);
    }

    bool IsActuated(const InputControl& control, float threshold)
    {
        // Comes before the magnitude, so a control whose bits equal its default state is not
        // actuated whatever its magnitude or the threshold.
        if (CheckStateIsAtDefault(control))
            return false;
        const float magnitude = control.EvaluateMagnitude();
        // A negative magnitude means the control has none to compare, so differing from the
        // default state is enough and the threshold is ignored.
        if (magnitude < 0.0f)
            return true;
        // Without a threshold the test is strict, because magnitude >= 0 would accept a magnitude
        // of 0. With a threshold it is inclusive: 0.5 against 0.5 counts as actuated.
        if (NearlyZero(threshold))
            return magnitude > 0.0f;
        return magnitude >= threshold;
    }

    bool CompareState(const InputControl& control, const void* firstStatePtr, const void* secondStatePtr,
                      const void* maskPtr)
    {
        const LowLevel::InputStateBlock& block = control.stateBlock();
        // All three buffers get the same byte offset, so the mask too must start where a whole
        // state buffer starts, not at the control's own bits.
        const auto* first = static_cast<const uint8_t*>(Required(firstStatePtr, "firstStatePtr")) + block.byteOffset;
        const auto* second = static_cast<const uint8_t*>(Required(secondStatePtr, "secondStatePtr")) + block.byteOffset;
        const auto* mask = maskPtr != nullptr ? static_cast<const uint8_t*>(maskPtr) + block.byteOffset : nullptr;
        if (block.sizeInBits == 1)
        {
            // A bit the mask leaves out cannot differ, so the states count as equal without being
            // read.
            if (mask != nullptr && !Utilities::MemoryHelpers::ReadSingleBit(mask, block.bitOffset))
                return true;
            return Utilities::MemoryHelpers::ReadSingleBit(first, block.bitOffset) ==
                   Utilities::MemoryHelpers::ReadSingleBit(second, block.bitOffset);
        }
        return Utilities::MemoryHelpers::MemCmpBitRegion(first, second, block.bitOffset, block.sizeInBits, mask);
    }

    bool CompareState(const InputControl& control, const void* statePtr, const void* maskPtr)
    {
        // The current state goes in first, so a null statePtr is reported under the name
        // secondStatePtr.
        return CompareState(control, control.currentStatePtr(), statePtr, maskPtr);
    }

    bool CheckStateIsAtDefault(const InputControl& control)
    {
        return CheckStateIsAtDefault(control, control.currentStatePtr());
    }

    bool CheckStateIsAtDefault(const InputControl& control, const void* statePtr, const void* maskPtr)
    {
        // Checked here so that the exception names statePtr; CompareState would call it
        // firstStatePtr.
        Required(statePtr, "statePtr");
        return CompareState(control, statePtr, control.defaultStatePtr(), maskPtr);
    }

    bool CheckStateIsAtDefaultIgnoringNoise(const InputControl& control)
    {
        return CheckStateIsAtDefaultIgnoringNoise(control, control.currentStatePtr());
    }

    bool CheckStateIsAtDefaultIgnoringNoise(const InputControl& control, const void* statePtr)
    {
        return CheckStateIsAtDefault(control, statePtr, control.noiseMaskPtr());
    }

    bool CompareStateIgnoringNoise(const InputControl& control, const void* statePtr)
    {
        return CompareState(control, control.currentStatePtr(), statePtr, control.noiseMaskPtr());
    }

    bool HasValueChangeInState(const InputControl& control, const void* statePtr)
    {
        Required(statePtr, "statePtr");
        return control.CompareValue(control.currentStatePtr(), statePtr);
    }

    bool HasValueChangeInEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr)
    {
        if (!eventPtr.valid())
            throw ArgumentNullException("eventPtr");
        // A valid event that does not hold the control wholly gives null here, and Required turns
        // that into an ArgumentNullException instead of an answer of false.
        const uint8_t* state = GetStatePtrFromStateEvent(control, eventPtr);
        return control.CompareValue(control.currentStatePtr(), Required(state, "statePtr"));
    }

    std::any ReadValueAsObject(const InputControl& control)
    {
        return control.ReadValueFromStateAsObject(control.currentStatePtr());
    }

    std::any ReadDefaultValueAsObject(const InputControl& control)
    {
        return control.ReadValueFromStateAsObject(control.defaultStatePtr());
    }

    void WriteValueFromObjectIntoEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr,
                                       const std::any& value)
    {
        // An event that does not hold the control is skipped silently, but an invalid one or one
        // of another kind still throws from the lookup.
        if (uint8_t* statePtr = GetStatePtrFromStateEvent(control, eventPtr))
            control.WriteValueFromObjectIntoState(value, statePtr);
    }

    void ReadValueIntoBuffer(const InputControl& control, void* buffer, size_t bufferSize)
    {
        Required(buffer, "buffer");
        control.ReadValueFromStateIntoBuffer(control.currentStatePtr(), buffer, bufferSize);
    }

    void WriteValueIntoState(const InputControl& control, void* statePtr)
    {
        Required(statePtr, "statePtr");
        // Whole 8-byte words keep the buffer aligned for 64-bit values, and the extra word keeps
        // it non-empty even for a value size of 0. A 12-byte value gives (12 + 7) / 8 + 1 = 3
        // words, and both calls below are told 24 bytes.
        std::vector<uint64_t> buffer((control.valueSizeInBytes() + 7) / 8 + 1);
        control.ReadValueFromStateIntoBuffer(control.currentStatePtr(), buffer.data(), buffer.size() * 8);
        control.WriteValueFromBufferIntoState(buffer.data(), buffer.size() * 8, statePtr);
    }

    size_t CopyState(const InputDevice& device, void* buffer, int64_t bufferSizeInBytes)
    {
        Required(buffer, "buffer");
        // Must precede the cast to size_t: -1 would become a huge size, and the minimum would then
        // pick the full device state.
        if (bufferSizeInBytes <= 0)
            throw ArgumentException("bufferSizeInBytes must be positive");
        const size_t size = std::min<size_t>(size_t(bufferSizeInBytes), device.stateBlock().alignedSizeInBytes());
        std::memcpy(buffer, static_cast<const uint8_t*>(device.currentStatePtr()) + device.stateBlock().byteOffset,
                    size);
        return size;
    }

    uint8_t* GetStatePtrFromStateEvent(const InputControl& control, LowLevel::InputEventPtr eventPtr)
    {
        if (!eventPtr.valid())
            throw ArgumentNullException("eventPtr");
        uint8_t* data = nullptr;
        uint32_t offset = 0;
        uint32_t size = 0;
        Utilities::FourCC format;
        if (eventPtr.IsA(LowLevel::StateEvent::Type))
        {
            auto* stateEvent = LowLevel::StateEvent::From(eventPtr);
            format = stateEvent->stateFormat;
            data = static_cast<uint8_t*>(stateEvent->state());
            // An event too short to reach its state counts as carrying 0 bytes, so the size test
            // further down turns it away.
            size = eventPtr.sizeInBytes() >= LowLevel::StateEvent::kStateOffset ? stateEvent->stateSizeInBytes() : 0;
        }
        else if (eventPtr.IsA(LowLevel::DeltaStateEvent::Type))
        {
            auto* delta = LowLevel::DeltaStateEvent::From(eventPtr);
            format = delta->stateFormat;
            data = static_cast<uint8_t*>(delta->deltaState());
            // A delta covers only part of the device state, starting this many bytes into it; for
            // a full state event the offset stays 0.
            offset = delta->stateOffset;
            size =
                eventPtr.sizeInBytes() >= LowLevel::DeltaStateEvent::kDeltaOffset ? delta->deltaStateSizeInBytes() : 0;
        }
        else
            throw ArgumentException("event " + eventPtr.ToString() + " is neither a state nor a delta event");
        InputDevice* device = control.device();
        // Offsets in an event of another format do not match the device's layout. Only a device
        // that is a state callback receiver can still place the control in it, through offset;
        // otherwise the answer is null.
        if (format != device->stateBlock().format)
        {
            auto* receiver = dynamic_cast<IInputStateCallbackReceiver*>(device);
            if (receiver == nullptr ||
                !receiver->GetStateOffsetForEvent(const_cast<InputControl&>(control), eventPtr, offset))
                return nullptr;
        }
        // Widened to 64 bits so that neither this sum nor the size test below can wrap around.
        const uint64_t base = uint64_t(offset) + device->stateBlock().byteOffset;
        if (uint64_t(control.stateBlock().byteOffset) < base)
            return nullptr;
        const uint64_t relative = control.stateBlock().byteOffset - base;
        // Being partly covered is not enough. With the device at byte 100, a delta offset of 8 and
        // a 4-byte control at byte 112, base is 108 and relative is 4, so the delta must carry at
        // least 8 bytes.
        if (uint64_t(size) < relative + control.stateBlock().alignedSizeInBytes())
            return nullptr;
        // Shifted back so that adding the control's byte offset lands in the payload: in the
        // example above, data - 108 + 112 is data + 4. The result itself must not be dereferenced,
        // and it is checked for this control only.
        return data - base;
    }

    void AccumulateValueInEvent(const AxisControl& control, const void* currentStatePtr,
                                LowLevel::InputEventPtr eventPtr)
    {
        uint8_t* eventState = GetStatePtrFromStateEvent(control, eventPtr);
        // Returns before currentStatePtr is looked at, so a null one is reported only when the
        // event holds the control.
        if (eventState == nullptr)
            return;
        // Both deltas as stored: the sum is stored too, and the axis's scale, clamp or
        // normalisation applies once, when the sum is read. Adding a preprocessed value to a
        // stored one (or two preprocessed values, stored again) would scale an axis with
        // parameters twice.
        const float sum = control.stateBlock().ReadFloat(eventState) +
                          control.stateBlock().ReadFloat(Required(currentStatePtr, "currentStatePtr"));
        // Only the event changes: 3 in the event and 2 in the current state leave 5 in the event
        // and the 2 untouched.
        control.stateBlock().WriteFloat(eventState, sum);
    }
    // Has to throw on every path, since CheckedCast has no return after calling it.
    void ThrowNotOfClass(const std::type_info& actual, const std::type_info& wanted)
    {
        throw InvalidCastException("a " + Layouts::TypeHelpers::SimpleClassName(actual) + " is not a " +
                                   Layouts::TypeHelpers::SimpleClassName(wanted));
    }
} // namespace KolviEngine::InputSystem::InputControlExtensions
