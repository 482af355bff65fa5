#pragma once
// Input events: variable-length records in unmanaged memory that start with a 20-byte header
// (type, size, device, native time, id with the handled flag in bit 31), followed by a
// payload of their kind. Events lie back to back, each on a 4-byte boundary; sizeInBytes
// keeps the unrounded size. Offsets are bytes from the event's start, fields little-endian.
//
// InputEventPtr is the one handle through which events are read and edited in place; it
// owns nothing. Thread of the input updates.

#include "input/Utilities/FourCC.h"
#include "input/Utilities/NumberHelpers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::LowLevel
{
    using Utilities::FourCC;

#pragma pack(push, 4)
    struct InputEvent
    {
        static constexpr uint32_t kBaseEventSize = 20;
        static constexpr uint32_t kMaxEventSize = 65535;

        FourCC type;
        uint16_t sizeInBytes;
        uint16_t deviceId;
        double internalTime;
        uint32_t eventIdAndHandled;

        // A negative time stands for now (the runtime's current time).
        static InputEvent Make(FourCC type, uint32_t sizeInBytes, int32_t deviceId, double time = -1.0);

        // ArgumentException (and no change) past 65535.
        void SetSizeInBytes(uint32_t size);
        uint32_t eventId() const { return eventIdAndHandled & 0x7FFFFFFFu; }
        void SetEventId(uint32_t id) { eventIdAndHandled = (eventIdAndHandled & 0x80000000u) | (id & 0x7FFFFFFFu); }
        bool handled() const { return (eventIdAndHandled & 0x80000000u) != 0; }
        void SetHandled(bool value)
        {
            eventIdAndHandled = (eventIdAndHandled & 0x7FFFFFFFu) | (value ? 0x80000000u : 0u);
        }
        // The package's time base: internalTime less the runtime's offset.
        double time() const;
        void SetTime(double time);

        static InputEvent* GetNextInMemory(InputEvent* event);
        // Equal addresses, or equal sizes and bytes; a null on either side is unequal.
        static bool Equals(const InputEvent* a, const InputEvent* b);
        std::string ToString() const;
    };
#pragma pack(pop)
    static_assert(sizeof(InputEvent) == 20, "the header is 20 bytes");
    // The record is every event's 20-byte header; the kinds below follow it with their bodies.
    using InputEventHeader = InputEvent;

    constexpr uint32_t AlignTo4(uint32_t size)
    {
        return Utilities::NumberHelpers::AlignToMultipleOf(size, 4u);
    }

    class InputEventPtr
    {
      public:
        InputEventPtr() = default;
        InputEventPtr(InputEvent* event) : m_Event(event) {}
        InputEventPtr(void* event) : m_Event(static_cast<InputEvent*>(event)) {}

        bool valid() const { return m_Event != nullptr; }
        InputEvent* data() const { return m_Event; }
        InputEvent* operator->() const { return m_Event; }
        operator InputEvent*() const { return m_Event; }

        FourCC type() const { return m_Event != nullptr ? m_Event->type : FourCC(); }
        uint32_t sizeInBytes() const { return m_Event != nullptr ? m_Event->sizeInBytes : 0; }
        int32_t deviceId() const { return m_Event != nullptr ? m_Event->deviceId : 0; }
        uint32_t id() const { return m_Event != nullptr ? m_Event->eventId() : 0; }
        bool handled() const { return m_Event != nullptr && m_Event->handled(); }
        double time() const { return m_Event != nullptr ? m_Event->time() : 0.0; }
        double internalTime() const { return m_Event != nullptr ? m_Event->internalTime : 0.0; }

        // InvalidOperationException on a null pointer.
        void SetDeviceId(int32_t deviceId);
        void SetId(uint32_t id);
        void SetHandled(bool handled);
        void SetTime(double time);
        void SetInternalTime(double time);

        // "STAT" and "DLTA" only; InvalidOperationException otherwise.
        FourCC stateFormat() const;
        uint32_t stateSizeInBytes() const;
        // "DLTA" only.
        uint32_t stateOffset() const;

        InputEventPtr Next() const { return m_Event != nullptr ? InputEvent::GetNextInMemory(m_Event) : nullptr; }
        bool IsA(FourCC kind) const { return m_Event != nullptr && m_Event->type == kind; }
        // Of the record type's kind (StateEvent, DeltaStateEvent, TextEvent...): the type code
        // alone decides, no size or validity is tested. False for a null pointer.
        template <class TEvent> bool IsA() const { return IsA(TEvent::Type); }
        std::string ToString() const;

        friend bool operator==(InputEventPtr a, InputEventPtr b) { return a.m_Event == b.m_Event; }
        friend bool operator!=(InputEventPtr a, InputEventPtr b) { return a.m_Event != b.m_Event; }
        bool Equals(InputEventPtr other) const { return InputEvent::Equals(m_Event, other.m_Event); }
        size_t Hash() const { return size_t(uint32_t(reinterpret_cast<uintptr_t>(m_Event))); }

      private:
        InputEvent* Required(const char* what) const;
        InputEvent* m_Event = nullptr;
    };

    // The typed views of an event check its kind through this: ArgumentNullException for a null
    // event, InvalidCastException naming the type found for another kind.
    void ThrowUnlessEventOfType(InputEventPtr event, FourCC type);

    // ---- Event kinds ----

    namespace EventType
    {
        constexpr FourCC kState('S', 'T', 'A', 'T');
        constexpr FourCC kDelta('D', 'L', 'T', 'A');
        constexpr FourCC kText('T', 'E', 'X', 'T');
        constexpr FourCC kIMEComposition('I', 'M', 'E', 'S');
        constexpr FourCC kDeviceConfiguration('D', 'C', 'F', 'G');
        constexpr FourCC kDeviceRemove('D', 'R', 'E', 'M');
        constexpr FourCC kAction('A', 'C', 'T', 'N');
        constexpr FourCC kFrameBegin('F', 'R', 'M', 'E');
    } // namespace EventType

#pragma pack(push, 4)
    struct StateEvent
    {
        static constexpr FourCC Type = EventType::kState;
        static constexpr uint32_t kStateOffset = 24;
        InputEvent baseEvent;
        FourCC stateFormat;

        uint32_t stateSizeInBytes() const { return baseEvent.sizeInBytes - kStateOffset; }
        void* state() { return reinterpret_cast<uint8_t*>(this) + kStateOffset; }
        const void* state() const { return reinterpret_cast<const uint8_t*>(this) + kStateOffset; }
        // ArgumentNullException on null, InvalidCastException on another type.
        static StateEvent* From(InputEventPtr event);
        // A snapshot of the device's current state, stamped now, in bytes the caller keeps;
        // `eventPtr` points into them. ArgumentNullException for no device, ArgumentException
        // for one not added.
        static std::vector<uint8_t> From(const InputDevice* device, InputEventPtr& eventPtr);
    };

    struct DeltaStateEvent
    {
        static constexpr FourCC Type = EventType::kDelta;
        static constexpr uint32_t kDeltaOffset = 28;
        InputEvent baseEvent;
        FourCC stateFormat;
        uint32_t stateOffset;

        uint32_t deltaStateSizeInBytes() const { return baseEvent.sizeInBytes - kDeltaOffset; }
        void* deltaState() { return reinterpret_cast<uint8_t*>(this) + kDeltaOffset; }
        const void* deltaState() const { return reinterpret_cast<const uint8_t*>(this) + kDeltaOffset; }
        static DeltaStateEvent* From(InputEventPtr event);
        // The current state of the bytes the control's bits touch (from the start of its byte,
        // whole bytes), stamped now, in bytes the caller keeps; `eventPtr` points into them.
        // ArgumentNullException for no control, ArgumentException when its device is not added.
        static std::vector<uint8_t> From(const InputControl* control, InputEventPtr& eventPtr);
    };

    struct TextEvent
    {
        static constexpr FourCC Type = EventType::kText;
        InputEvent baseEvent;
        int32_t character;

        static TextEvent Create(int32_t deviceId, char32_t character, double time = -1.0);
        static TextEvent* From(InputEventPtr event);
    };

    // A length and room for exactly 64 UTF-16 code units; longer texts are cut at 64.
    struct IMECompositionString
    {
        static constexpr int32_t kMaxLength = 64;
        int32_t size;
        char16_t buffer[kMaxLength];

        IMECompositionString() : size(0), buffer{} {}
        explicit IMECompositionString(std::u16string_view text);
        int32_t Count() const { return size; }
        // ArgumentOutOfRangeException outside [0, Count()).
        char16_t operator[](int32_t index) const;
        std::u16string ToString() const { return std::u16string(buffer, size_t(size)); }
        // The characters in order (a range-for over the composition).
        const char16_t* begin() const { return buffer; }
        const char16_t* end() const { return buffer + size; }
    };

    struct IMECompositionEvent
    {
        static constexpr FourCC Type = EventType::kIMEComposition;
        InputEvent baseEvent;
        IMECompositionString compositionString;

        static IMECompositionEvent Create(int32_t deviceId, std::u16string_view text, double time = -1.0);
    };

    struct DeviceConfigurationEvent
    {
        static constexpr FourCC Type = EventType::kDeviceConfiguration;
        InputEvent baseEvent;
        static DeviceConfigurationEvent Create(int32_t deviceId, double time = -1.0);
    };

    struct DeviceRemoveEvent
    {
        static constexpr FourCC Type = EventType::kDeviceRemove;
        InputEvent baseEvent;
        static DeviceRemoveEvent Create(int32_t deviceId, double time = -1.0);
    };
#pragma pack(pop)
    static_assert(sizeof(StateEvent) == 24 && sizeof(DeltaStateEvent) == 28 && sizeof(TextEvent) == 24 &&
                      sizeof(IMECompositionEvent) == 152 && sizeof(DeviceRemoveEvent) == 20,
                  "event records have their memory sizes");
} // namespace KolviEngine::InputSystem::LowLevel
