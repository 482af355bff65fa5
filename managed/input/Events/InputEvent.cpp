/*
 * Builds, edits, compares and describes input event records directly in their raw bytes. The
 * Create functions and the two state snapshots fill the header through InputEvent::Make with the
 * size of the whole record, then write their payload behind it. In the other direction, a typed
 * From checks the kind through ThrowUnlessEventOfType and reinterprets the same memory, so its
 * result aliases the event and lives no longer than it. InputEventPtr's setters pass through
 * Required, which throws for a null pointer before anything is written.
 */
#include "input/Events/InputEvent.h"

#include "input/Devices/InputDevice.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Utilities/InputErrors.h"

#include <cstring>

namespace KolviEngine::InputSystem::LowLevel
{
    // The time given is stored as internalTime unchanged, without the offset that SetTime adds.
    // The header keeps only the low 16 bits of deviceId.
    InputEvent InputEvent::Make(FourCC type, uint32_t sizeInBytes, int32_t deviceId, double time)
    {
        InputEvent event{};
        event.type = type;
        event.SetSizeInBytes(sizeInBytes);
        event.deviceId = uint16_t(deviceId);
        event.internalTime = time < 0.0 ? InputRuntimeClock::currentTime() : time;
        event.eventIdAndHandled = 0;
        return event;
    }

    void InputEvent::SetSizeInBytes(uint32_t size)
    {
        // Tested before the cast: narrowed to 16 bits, 65536 would become 0.
        if (size > kMaxEventSize)
            throw ArgumentException("an event's size cannot be more than 65535 bytes, not " + std::to_string(size));
        sizeInBytes = uint16_t(size);
    }

    double InputEvent::time() const
    {
        return internalTime - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
    }

    // Inverse of time(): with an offset of 2.5, SetTime(10) stores 12.5 and time() gives 10 again.
    void InputEvent::SetTime(double time)
    {
        internalTime = time + InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
    }

    // Steps by the rounded size: a 21-byte event is followed 24 bytes on. A size of 0 gives the
    // same event back, so a walk must stop at such a size before stepping.
    InputEvent* InputEvent::GetNextInMemory(InputEvent* event)
    {
        return reinterpret_cast<InputEvent*>(reinterpret_cast<uint8_t*>(event) + AlignTo4(event->sizeInBytes));
    }

    bool InputEvent::Equals(const InputEvent* a, const InputEvent* b)
    {
        if (a == b)
            return true;
        // Sizes must agree first, as memcmp reads that many bytes from both. The header is
        // included, so equal payloads with another id, time or handled flag are unequal.
        if (a == nullptr || b == nullptr || a->sizeInBytes != b->sizeInBytes)
            return false;
        return std::memcmp(a, b, a->sizeInBytes) == 0;
    }

    std::string InputEvent::ToString() const
    {
        return "id=" + std::to_string(eventId()) + " type=" + type.ToString() + " device=" + std::to_string(deviceId) +
               " size=" + std::to_string(sizeInBytes) + " time=" + std::to_string(time());
    }

    // ---- InputEventPtr ----

    InputEvent* InputEventPtr::Required(const char* what) const
    {
        if (m_Event == nullptr)
            throw InvalidOperationException(std::string("cannot set the ") + what + " of a null event");
        return m_Event;
    }

    void InputEventPtr::SetDeviceId(int32_t deviceId)
    {
        Required("device id")->deviceId = uint16_t(deviceId);
    }
    void InputEventPtr::SetId(uint32_t id)
    {
        Required("id")->SetEventId(id);
    }
    void InputEventPtr::SetHandled(bool handled)
    {
        Required("handled flag")->SetHandled(handled);
    }
    void InputEventPtr::SetTime(double time)
    {
        Required("time")->SetTime(time);
    }
    void InputEventPtr::SetInternalTime(double time)
    {
        Required("internal time")->internalTime = time;
    }

    FourCC InputEventPtr::stateFormat() const
    {
        if (IsA(StateEvent::Type))
            return reinterpret_cast<const StateEvent*>(m_Event)->stateFormat;
        if (IsA(DeltaStateEvent::Type))
            return reinterpret_cast<const DeltaStateEvent*>(m_Event)->stateFormat;
        // A null pointer is of no kind, so it ends here too, and the message then shows "null".
        throw InvalidOperationException("not a state or delta state event: " + ToString());
    }

    uint32_t InputEventPtr::stateSizeInBytes() const
    {
        if (IsA(StateEvent::Type))
            return reinterpret_cast<const StateEvent*>(m_Event)->stateSizeInBytes();
        if (IsA(DeltaStateEvent::Type))
            return reinterpret_cast<const DeltaStateEvent*>(m_Event)->deltaStateSizeInBytes();
        throw InvalidOperationException("not a state or delta state event: " + ToString());
    }

    uint32_t InputEventPtr::stateOffset() const
    {
        if (IsA(DeltaStateEvent::Type))
            return reinterpret_cast<const DeltaStateEvent*>(m_Event)->stateOffset;
        throw InvalidOperationException("not a delta state event: " + ToString());
    }

    std::string InputEventPtr::ToString() const
    {
        return m_Event != nullptr ? m_Event->ToString() : "null";
    }

    // ---- Event kinds ----

    void ThrowUnlessEventOfType(InputEventPtr event, FourCC type)
    {
        // Must come first: type() of a null event is a default code, which would be reported as a
        // wrong kind instead of a missing event.
        if (!event.valid())
            throw ArgumentNullException("event");
        if (event.type() != type)
            throw InvalidCastException("cannot read an event of type " + event.type().ToString() + " as " +
                                       type.ToString());
    }

    namespace
    {
        template <class T> T* CastEvent(InputEventPtr event)
        {
            ThrowUnlessEventOfType(event, T::Type);
            return reinterpret_cast<T*>(event.data());
        }
    } // namespace

    StateEvent* StateEvent::From(InputEventPtr event)
    {
        return CastEvent<StateEvent>(event);
    }
    DeltaStateEvent* DeltaStateEvent::From(InputEventPtr event)
    {
        return CastEvent<DeltaStateEvent>(event);
    }
    TextEvent* TextEvent::From(InputEventPtr event)
    {
        return CastEvent<TextEvent>(event);
    }

    TextEvent TextEvent::Create(int32_t deviceId, char32_t character, double time)
    {
        TextEvent event{};
        event.baseEvent = InputEvent::Make(Type, sizeof(TextEvent), deviceId, time);
        event.character = int32_t(character);
        return event;
    }

    IMECompositionString::IMECompositionString(std::u16string_view text) : size(0), buffer{}
    {
        // The record has room for 64 units: a longer composition is cut, never written past.
        size = int32_t(std::min<size_t>(text.size(), size_t(kMaxLength)));
        // Counts bytes: 64 units fill all 128. After a shorter text the rest of the buffer stays
        // zero from the initializer.
        std::memcpy(buffer, text.data(), size_t(size) * sizeof(char16_t));
    }

    char16_t IMECompositionString::operator[](int32_t index) const
    {
        // The test against kMaxLength matters when size comes from raw event memory and claims
        // more than 64 units.
        if (index < 0 || index >= size || index >= kMaxLength)
            throw ArgumentOutOfRangeException("index " + std::to_string(index));
        return buffer[index];
    }

    IMECompositionEvent IMECompositionEvent::Create(int32_t deviceId, std::u16string_view text, double time)
    {
        IMECompositionEvent event{};
        // The record has its full 152 bytes however short the text is: 20 for the header, 4 for
        // the length and 128 for the units.
        event.baseEvent = InputEvent::Make(Type, sizeof(IMECompositionEvent), deviceId, time);
        event.compositionString = IMECompositionString(text);
        return event;
    }

    DeviceConfigurationEvent DeviceConfigurationEvent::Create(int32_t deviceId, double time)
    {
        return DeviceConfigurationEvent{InputEvent::Make(Type, sizeof(DeviceConfigurationEvent), deviceId, time)};
    }

    DeviceRemoveEvent DeviceRemoveEvent::Create(int32_t deviceId, double time)
    {
        return DeviceRemoveEvent{InputEvent::Make(Type, sizeof(DeviceRemoveEvent), deviceId, time)};
    }

    namespace
    {
        // A null device counts as not added, so a control without a device gets the same
        // ArgumentException.
        const InputDevice& AddedDeviceOf(const InputDevice* device, const std::string& what)
        {
            if (device == nullptr || !device->added())
                throw ArgumentException(what + " has not been added");
            return *device;
        }
    } // namespace

    std::vector<uint8_t> StateEvent::From(const InputDevice* device, InputEventPtr& eventPtr)
    {
        // Tested here because building the message for the next check already calls name() on the
        // device.
        if (device == nullptr)
            throw ArgumentNullException("device");
        const InputDevice& added = AddedDeviceOf(device, "device '" + device->name() + "'");
        const InputStateBlock& block = added.stateBlock();
        const uint32_t stateSize = block.alignedSizeInBytes();
        // One block holds header, format and state: 12 bytes of state make 24 + 12 = 36. Past
        // 65535 in all, Make throws.
        std::vector<uint8_t> bytes(kStateOffset + stateSize, 0);
        auto* event = reinterpret_cast<StateEvent*>(bytes.data());
        event->baseEvent = InputEvent::Make(Type, uint32_t(bytes.size()), added.deviceId());
        event->stateFormat = block.format;
        std::memcpy(event->state(), static_cast<const uint8_t*>(added.currentStatePtr()) + block.byteOffset, stateSize);
        // Points into the vector's heap memory, which stays put when the vector is returned or
        // moved. A copy of the vector has other memory, and the pointer dies with the original.
        eventPtr = InputEventPtr(&event->baseEvent);
        return bytes;
    }

    std::vector<uint8_t> DeltaStateEvent::From(const InputControl* control, InputEventPtr& eventPtr)
    {
        if (control == nullptr)
            throw ArgumentNullException("control");
        const InputDevice& device = AddedDeviceOf(
            control->device(), "the device of control '" + const_cast<InputControl*>(control)->path() + "'");
        const InputStateBlock& block = control->stateBlock();
        const uint32_t deltaSize = block.bitOffset / 8 + (block.sizeInBits + 7) / 8;
        std::vector<uint8_t> bytes(kDeltaOffset + deltaSize, 0);
        auto* event = reinterpret_cast<DeltaStateEvent*>(bytes.data());
        event->baseEvent = InputEvent::Make(Type, uint32_t(bytes.size()), device.deviceId());
        // The format is the device's, not the control's, because stateOffset counts within the
        // device's state.
        event->stateFormat = device.stateBlock().format;
        // Both offsets count from the same base, so the difference is the place inside the device:
        // a control at byte 112 of a device at byte 100 gets 12.
        event->stateOffset = block.byteOffset - device.stateBlock().byteOffset;
        std::memcpy(event->deltaState(), static_cast<const uint8_t*>(device.currentStatePtr()) + block.byteOffset,
                    deltaSize);
        eventPtr = InputEventPtr(&event->baseEvent);
        return bytes;
    }
} // namespace KolviEngine::InputSystem::LowLevel
