#pragma once
// Device commands: what the package asks of a device that is not an event. A record starts
// with an 8-byte header (type, size of the whole record), then a payload of its kind that the
// handler may fill in; the runtime hands the handler exactly the payload, with the type as the
// control code. Records are plain values laid out byte for byte (little-endian), built on the
// caller's stack and read back as soon as the command returns.
//
// Results: negative is failure (-1 the generic one), zero or more success. Answers are read
// only after a success. Text answers use the string-buffer format of StringHelpers.h with 256
// bytes as the buffer's size (at most 126 units).

#include "input/Processors/InputProcessors.h"
#include "input/Utilities/FourCC.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    struct InputDeviceCommand;

    // A hook of the input manager: asked in order for every command a device executes, the
    // first that answers decides the result; when none does, the runtime answers.
    using InputDeviceCommandDelegate = std::function<std::optional<int64_t>(InputDevice&, InputDeviceCommand&)>;

#pragma pack(push, 4)
    struct InputDeviceCommand
    {
        static constexpr uint32_t kBaseCommandSize = 8;
        static constexpr int64_t kGenericFailure = -1;
        static constexpr int64_t kGenericSuccess = 1;
        Utilities::FourCC type;
        int32_t sizeInBytes = kBaseCommandSize;

        uint8_t* payloadPtr() { return reinterpret_cast<uint8_t*>(this) + kBaseCommandSize; }
        int32_t payloadSizeInBytes() const { return sizeInBytes - int32_t(kBaseCommandSize); }
        // A cleared record of `payloadSize` bytes after its header, the header written.
        static std::unique_ptr<uint8_t[]> AllocateNative(Utilities::FourCC type, int32_t payloadSize);
    };

    // The text buffers of the answers: 256 bytes read and written as string buffers.
    struct CommandTextBuffer
    {
        static constexpr int32_t kSize = 256;
        static std::optional<std::u16string> Read(const uint8_t* buffer);
        // False (the buffer unchanged) when the text does not fit.
        static bool Write(uint8_t* buffer, std::u16string_view text);
    };

    struct DisableDeviceCommand
    {
        static constexpr Utilities::FourCC Type{'D', 'S', 'B', 'L'};
        InputDeviceCommand baseCommand{Type, 8};
    };
    struct EnableDeviceCommand
    {
        static constexpr Utilities::FourCC Type{'E', 'N', 'B', 'L'};
        InputDeviceCommand baseCommand{Type, 8};
    };
    struct DualMotorRumbleCommand
    {
        static constexpr Utilities::FourCC Type{'R', 'M', 'B', 'L'};
        InputDeviceCommand baseCommand{Type, 16};
        float lowFrequencyMotorSpeed = 0;
        float highFrequencyMotorSpeed = 0;
        static DualMotorRumbleCommand Create(float lowFrequency, float highFrequency)
        {
            DualMotorRumbleCommand command;
            command.lowFrequencyMotorSpeed = lowFrequency;
            command.highFrequencyMotorSpeed = highFrequency;
            return command;
        }
    };
    struct EnableIMECompositionCommand
    {
        static constexpr Utilities::FourCC Type{'I', 'M', 'E', 'M'};
        InputDeviceCommand baseCommand{Type, 9};
        uint8_t imeEnabled = 0;
        static EnableIMECompositionCommand Create(bool enabled)
        {
            EnableIMECompositionCommand command;
            command.imeEnabled = enabled ? 0xFF : 0x00;
            return command;
        }
    };
    struct SetIMECursorPositionCommand
    {
        static constexpr Utilities::FourCC Type{'I', 'M', 'E', 'P'};
        InputDeviceCommand baseCommand{Type, 16};
        Vector2 position;
        static SetIMECursorPositionCommand Create(Vector2 cursorPosition)
        {
            SetIMECursorPositionCommand command;
            command.position = cursorPosition;
            return command;
        }
    };
    struct InitiateUserAccountPairingCommand
    {
        static constexpr Utilities::FourCC Type{'P', 'A', 'I', 'R'};
        InputDeviceCommand baseCommand{Type, 8};
    };
    struct QueryPairedUserAccountCommand
    {
        static constexpr Utilities::FourCC Type{'P', 'A', 'C', 'C'};
        // Bit 1 of the result: the account fields were filled in.
        static constexpr int64_t kDevicePairedToUserAccount = 2;
        static constexpr size_t kTextBufferBytes = 512;
        InputDeviceCommand baseCommand{Type, 1040};
        uint64_t handle = 0;
        uint8_t idBuffer[kTextBufferBytes] = {};
        uint8_t nameBuffer[kTextBufferBytes] = {};
        std::optional<std::u16string> id() const { return CommandTextBuffer::Read(idBuffer); }
        std::optional<std::u16string> name() const { return CommandTextBuffer::Read(nameBuffer); }
        // ArgumentException past 256 units; false when the text does not fit its buffer.
        bool SetId(std::u16string_view text);
        bool SetName(std::u16string_view text);
        // A handler may hand over a text it never got: ArgumentNullException, nothing written.
        bool SetId(const char16_t* text);
        bool SetName(const char16_t* text);
    };
    struct QueryUserIdCommand
    {
        static constexpr Utilities::FourCC Type{'U', 'S', 'E', 'R'};
        InputDeviceCommand baseCommand{Type, 520};
        uint8_t idBuffer[512] = {};
        std::optional<std::u16string> ReadId() const { return CommandTextBuffer::Read(idBuffer); }
    };
    struct QueryCanRunInBackground
    {
        static constexpr Utilities::FourCC Type{'Q', 'R', 'I', 'B'};
        InputDeviceCommand baseCommand{Type, 9};
        uint8_t canRunInBackground = 0;
    };
    struct QueryEnabledStateCommand
    {
        static constexpr Utilities::FourCC Type{'Q', 'E', 'N', 'B'};
        InputDeviceCommand baseCommand{Type, 9};
        uint8_t isEnabled = 0;
    };
    struct QueryDimensionsCommand
    {
        static constexpr Utilities::FourCC Type{'D', 'I', 'M', 'S'};
        InputDeviceCommand baseCommand{Type, 16};
        Vector2 outDimensions;
    };
    struct QueryKeyNameCommand
    {
        static constexpr Utilities::FourCC Type{'K', 'Y', 'C', 'F'};
        InputDeviceCommand baseCommand{Type, 268};
        int32_t scanOrKeyCode = 0; // the key code in, the scan code out
        uint8_t nameBuffer[CommandTextBuffer::kSize] = {};
        static QueryKeyNameCommand Create(int32_t keyCode)
        {
            QueryKeyNameCommand command;
            command.scanOrKeyCode = keyCode;
            return command;
        }
        std::optional<std::u16string> ReadKeyName() const { return CommandTextBuffer::Read(nameBuffer); }
    };
    struct QueryKeyboardLayoutCommand
    {
        static constexpr Utilities::FourCC Type{'K', 'B', 'L', 'T'};
        InputDeviceCommand baseCommand{Type, 264};
        uint8_t nameBuffer[CommandTextBuffer::kSize] = {};
        std::optional<std::u16string> ReadLayoutName() const { return CommandTextBuffer::Read(nameBuffer); }
        bool WriteLayoutName(std::u16string_view name) { return CommandTextBuffer::Write(nameBuffer, name); }
    };
    struct QuerySamplingFrequencyCommand
    {
        static constexpr Utilities::FourCC Type{'S', 'M', 'P', 'L'};
        InputDeviceCommand baseCommand{Type, 12};
        float frequency = 0;
    };
    struct SetSamplingFrequencyCommand
    {
        static constexpr Utilities::FourCC Type{'S', 'S', 'P', 'L'};
        InputDeviceCommand baseCommand{Type, 12};
        float frequency = 0;
        static SetSamplingFrequencyCommand Create(float hertz)
        {
            SetSamplingFrequencyCommand command;
            command.frequency = hertz;
            return command;
        }
    };
    struct RequestResetCommand
    {
        static constexpr Utilities::FourCC Type{'R', 'S', 'E', 'T'};
        InputDeviceCommand baseCommand{Type, 8};
    };
    struct RequestSyncCommand
    {
        static constexpr Utilities::FourCC Type{'S', 'Y', 'N', 'C'};
        InputDeviceCommand baseCommand{Type, 8};
    };
    struct WarpMousePositionCommand
    {
        static constexpr Utilities::FourCC Type{'W', 'P', 'M', 'S'};
        InputDeviceCommand baseCommand{Type, 16};
        Vector2 warpPositionInPlayerDisplaySpace;
        static WarpMousePositionCommand Create(Vector2 position)
        {
            WarpMousePositionCommand command;
            command.warpPositionInPlayerDisplaySpace = position;
            return command;
        }
    };
#pragma pack(pop)
} // namespace KolviEngine::InputSystem
