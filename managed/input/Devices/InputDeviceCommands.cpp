/*
 * Builds raw command records and moves text in and out of them. The account setters check their
 * input here and leave the writing to CommandTextBuffer, which leaves the format to the string
 * helpers. The assertion at the end pins the byte layout of the records, which are passed on as
 * plain memory.
 */
#include "input/Devices/InputDeviceCommands.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

#include <cstring>

namespace KolviEngine::InputSystem
{
    namespace
    {
        // Counted in char16_t units, not bytes, and wider than what Write takes: a text of 200
        // units passes this limit, and Write then returns false.
        constexpr size_t kMaxAccountTextUnits = 256;
    } // namespace

    std::unique_ptr<uint8_t[]> InputDeviceCommand::AllocateNative(Utilities::FourCC type, int32_t payloadSize)
    {
        if (payloadSize < 0)
            throw ArgumentOutOfRangeException("a command's payload cannot be negative");
        // make_unique clears the array, so a payload nobody fills in reads as zeros. A payload of
        // 4 gives 12 bytes and a header that says 12; a payload of 0 gives the header alone.
        auto record = std::make_unique<uint8_t[]>(size_t(payloadSize) + kBaseCommandSize);
        const InputDeviceCommand header{type, payloadSize + int32_t(kBaseCommandSize)};
        std::memcpy(record.get(), &header, sizeof(header));
        return record;
    }

    std::optional<std::u16string> CommandTextBuffer::Read(const uint8_t* buffer)
    {
        return Utilities::StringHelpers::ReadStringFromBuffer(buffer, kSize);
    }

    bool CommandTextBuffer::Write(uint8_t* buffer, std::u16string_view text)
    {
        return Utilities::StringHelpers::WriteStringToBuffer(text, buffer, kSize);
    }

    bool QueryPairedUserAccountCommand::SetId(std::u16string_view text)
    {
        if (text.size() > kMaxAccountTextUnits)
            throw ArgumentException("an account id holds at most 256 characters");
        return CommandTextBuffer::Write(idBuffer, text);
    }

    bool QueryPairedUserAccountCommand::SetName(std::u16string_view text)
    {
        if (text.size() > kMaxAccountTextUnits)
            throw ArgumentException("an account name holds at most 256 characters");
        return CommandTextBuffer::Write(nameBuffer, text);
    }

    bool QueryPairedUserAccountCommand::SetId(const char16_t* text)
    {
        // Checked before the view is built, because the view's constructor reads through the
        // pointer to find the terminator.
        if (text == nullptr)
            throw ArgumentNullException("id");
        return SetId(std::u16string_view(text));
    }

    bool QueryPairedUserAccountCommand::SetName(const char16_t* text)
    {
        if (text == nullptr)
            throw ArgumentNullException("name");
        return SetName(std::u16string_view(text));
    }

    // sizeof can exceed the size in the header: the IME composition record states 9 bytes but
    // occupies 12, since its end is padded to a multiple of 4. The account query is 8 + 8 + 512 +
    // 512 = 1040.
    static_assert(sizeof(InputDeviceCommand) == 8 && sizeof(DisableDeviceCommand) == 8 &&
                      sizeof(EnableDeviceCommand) == 8 && sizeof(DualMotorRumbleCommand) == 16 &&
                      sizeof(EnableIMECompositionCommand) == 12 && sizeof(SetIMECursorPositionCommand) == 16 &&
                      sizeof(InitiateUserAccountPairingCommand) == 8 && sizeof(QueryPairedUserAccountCommand) == 1040 &&
                      sizeof(QueryUserIdCommand) == 520 && sizeof(QueryDimensionsCommand) == 16 &&
                      sizeof(QueryKeyNameCommand) == 268 && sizeof(QueryKeyboardLayoutCommand) == 264 &&
                      sizeof(QuerySamplingFrequencyCommand) == 12 && sizeof(SetSamplingFrequencyCommand) == 12 &&
                      sizeof(RequestResetCommand) == 8 && sizeof(RequestSyncCommand) == 8 &&
                      sizeof(WarpMousePositionCommand) == 16,
                  "command records keep their sizes");
} // namespace KolviEngine::InputSystem
