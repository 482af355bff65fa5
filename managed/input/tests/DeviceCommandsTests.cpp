/*
 * Checks the byte-level form of device commands: how strings are framed in a caller's buffer,
 * where each record keeps its header and payload, and how text fields accept or refuse what is put
 * in them. Strings share one running offset, which moves on only when a string was handled, so
 * several can follow each other in one buffer. The record tests build commands by default or
 * through Create and then look at raw bytes, because the other side of a command sees memory and
 * not typed fields. A refused write must leave the earlier content in place.
 */
#include "input/Devices/InputDeviceCommands.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace input_device_commands_tests
{
    using namespace KolviEngine::InputSystem;
    namespace StringHelpers = KolviEngine::InputSystem::Utilities::StringHelpers;

    TEST(StringBuffers, StringsFollowEachOtherAndNothingIsWrittenOrReadPastTheSize)
    {
        uint8_t buffer[16];
        // The fill makes untouched bytes recognisable: byte 12 must still hold it after the
        // refused write, and bytes 12 and 13 later act as an impossible count for the reader.
        std::memset(buffer, 0xAB, sizeof(buffer));
        int32_t offset = 0;
        ASSERT_TRUE(StringHelpers::WriteStringToBuffer(u"hi", buffer, sizeof(buffer), offset));
        EXPECT_EQ(offset, 8) << "count, two units, two reserved bytes";
        // The count is 16 bits wide with the low byte first, so 2 is stored as 2 then 0.
        EXPECT_EQ(buffer[0], 2);
        EXPECT_EQ(buffer[1], 0);
        EXPECT_EQ(buffer[2], 'h');
        // An empty string still takes its count and its reserved bytes, 4 in all, which moves the
        // offset from 8 to 12.
        ASSERT_TRUE(StringHelpers::WriteStringToBuffer(u"", buffer, sizeof(buffer), offset));
        EXPECT_EQ(offset, 12);
        // Two more units need 8 bytes; 4 are left.
        EXPECT_FALSE(StringHelpers::WriteStringToBuffer(u"ok", buffer, sizeof(buffer), offset));
        EXPECT_EQ(offset, 12);
        EXPECT_EQ(buffer[12], 0xAB) << "a string that does not fit writes nothing";

        offset = 0;
        EXPECT_EQ(StringHelpers::ReadStringFromBuffer(buffer, sizeof(buffer), offset), std::u16string(u"hi"));
        EXPECT_EQ(offset, 8);
        // The result has no value for an empty string and for a failed read alike; only the offset
        // tells them apart, since it moves on for the empty string and stays for the failure.
        EXPECT_FALSE(StringHelpers::ReadStringFromBuffer(buffer, sizeof(buffer), offset)) << "an empty string";
        EXPECT_EQ(offset, 12);
        // 0xABAB units claimed at 12: past the size, nothing is read and the offset stays.
        EXPECT_FALSE(StringHelpers::ReadStringFromBuffer(buffer, sizeof(buffer), offset));
        EXPECT_EQ(offset, 12);
        // Two bytes are left at 14, less than the four that even an empty string takes.
        offset = 14;
        EXPECT_FALSE(StringHelpers::ReadStringFromBuffer(buffer, sizeof(buffer), offset)) << "no room for a count";

        EXPECT_THROW(StringHelpers::WriteStringToBuffer(u"x", nullptr, 16), ArgumentNullException);
        EXPECT_THROW(StringHelpers::ReadStringFromBuffer(nullptr, 16), ArgumentNullException);
        // One unit more than a 16-bit count can state (65535). Such a length raises, while a
        // string that is merely too long for the space left returns false.
        const std::u16string tooLong(65536, u'x');
        EXPECT_THROW(StringHelpers::WriteStringToBuffer(tooLong, buffer, sizeof(buffer)), ArgumentException);
        // The three characters take one, two and four bytes. The last is a surrogate pair in
        // UTF-16, and both halves must join into one four-byte sequence.
        EXPECT_EQ(StringHelpers::Utf8FromUtf16(u"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    }

    // A value at a byte offset of a command record.
    template <class T, class Record> T ReadAt(const Record& record, size_t offset)
    {
        // Copying the bytes keeps the read valid at an unaligned offset and clear of the aliasing
        // rules. The caller must keep offset plus sizeof(T) within the record, and T must be
        // trivially copyable.
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(T));
        return value;
    }

    TEST(DeviceCommands, RecordsCarryTheirTypeSizeAndPayloadOffsets)
    {
        struct Case
        {
            const char* type;
            // Only the header is copied out of each temporary record, so the checks below can use
            // what the header states but not the payload behind it.
            InputDeviceCommand header;
            // The stated size includes the 8-byte header, which is why the payload size is
            // expected to be 8 less: 1040 gives 1032, and 8 gives an empty payload.
            int32_t size;
        } cases[] = {
            {"DSBL", DisableDeviceCommand().baseCommand, 8},
            {"ENBL", EnableDeviceCommand().baseCommand, 8},
            {"RMBL", DualMotorRumbleCommand().baseCommand, 16},
            {"IMEM", EnableIMECompositionCommand().baseCommand, 9},
            {"IMEP", SetIMECursorPositionCommand().baseCommand, 16},
            {"PAIR", InitiateUserAccountPairingCommand().baseCommand, 8},
            {"PACC", QueryPairedUserAccountCommand().baseCommand, 1040},
            {"USER", QueryUserIdCommand().baseCommand, 520},
            {"QRIB", QueryCanRunInBackground().baseCommand, 9},
            {"QENB", QueryEnabledStateCommand().baseCommand, 9},
            {"DIMS", QueryDimensionsCommand().baseCommand, 16},
            {"KYCF", QueryKeyNameCommand().baseCommand, 268},
            {"KBLT", QueryKeyboardLayoutCommand().baseCommand, 264},
            {"SMPL", QuerySamplingFrequencyCommand().baseCommand, 12},
            {"SSPL", SetSamplingFrequencyCommand().baseCommand, 12},
            {"RSET", RequestResetCommand().baseCommand, 8},
            {"SYNC", RequestSyncCommand().baseCommand, 8},
            {"WPMS", WarpMousePositionCommand().baseCommand, 16},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.header.type, Utilities::FourCC(c.type[0], c.type[1], c.type[2], c.type[3])) << c.type;
            EXPECT_EQ(c.header.sizeInBytes, c.size) << c.type;
            EXPECT_EQ(c.header.payloadSizeInBytes(), c.size - 8) << c.type;
        }
        // A one-byte answer sits in a 12-byte record (the header and a padded payload) while its
        // header states 9: the back ends take exactly the one byte, and whatever they write
        // stays inside the caller's record.
        const std::pair<const char*, size_t> records[] = {
            {"IMEM", sizeof(EnableIMECompositionCommand)},
            {"QRIB", sizeof(QueryCanRunInBackground)},
            {"QENB", sizeof(QueryEnabledStateCommand)},
            {"SMPL", sizeof(QuerySamplingFrequencyCommand)},
        };
        for (const auto& [type, size] : records)
            EXPECT_EQ(size, 12u) << type;
        EXPECT_EQ(offsetof(QueryPairedUserAccountCommand, handle), 8u);
        // The id takes 16 to 528 and the name 528 to 1040, 512 bytes each, which ends exactly at
        // the record's stated size.
        EXPECT_EQ(offsetof(QueryPairedUserAccountCommand, idBuffer), 16u);
        EXPECT_EQ(offsetof(QueryPairedUserAccountCommand, nameBuffer), 528u);
        EXPECT_EQ(offsetof(QueryKeyNameCommand, nameBuffer), 12u);
        EXPECT_EQ(offsetof(WarpMousePositionCommand, warpPositionInPlayerDisplaySpace), 8u);
        // A true flag is stored as 0xFF and not as 1, so a reader has to test for nonzero.
        EXPECT_EQ(EnableIMECompositionCommand::Create(true).imeEnabled, 0xFF);
        EXPECT_EQ(QueryKeyNameCommand::Create(42).scanOrKeyCode, 42);
        // The records made from their values carry them where the payload says.
        const DualMotorRumbleCommand rumble = DualMotorRumbleCommand::Create(0.25f, 0.75f);
        EXPECT_EQ(rumble.baseCommand.sizeInBytes, 16);
        EXPECT_EQ(ReadAt<float>(rumble, 8), 0.25f);
        EXPECT_EQ(ReadAt<float>(rumble, 12), 0.75f);
        // The position's two floats start right after the header, the first at 8 and the second at
        // 12, so reading at 12 gives 4.
        EXPECT_EQ(ReadAt<float>(SetIMECursorPositionCommand::Create({3.0f, 4.0f}), 12), 4.0f);
        EXPECT_EQ(ReadAt<float>(SetSamplingFrequencyCommand::Create(120.0f), 8), 120.0f);
        EXPECT_EQ(ReadAt<float>(WarpMousePositionCommand::Create({5.0f, 6.0f}), 8), 5.0f);

        // The second argument is the payload size alone; the header's 8 bytes are added to it, so
        // 4 gives a record of 12. The returned owner must outlive the header pointer taken from
        // it.
        auto record = InputDeviceCommand::AllocateNative(Utilities::FourCC('T', 'E', 'S', 'T'), 4);
        const auto* header = reinterpret_cast<const InputDeviceCommand*>(record.get());
        EXPECT_EQ(header->sizeInBytes, 12);
        EXPECT_EQ(header->type, Utilities::FourCC('T', 'E', 'S', 'T'));
        EXPECT_EQ(record[8] | record[9] | record[10] | record[11], 0) << "the payload is cleared";
    }

    TEST(DeviceCommands, TextAnswersFitTheirBufferOrAreLeftAlone)
    {
        QueryKeyboardLayoutCommand layout;
        EXPECT_FALSE(layout.ReadLayoutName()) << "no answer, no name";
        ASSERT_TRUE(layout.WriteLayoutName(u"de-CH"));
        EXPECT_EQ(layout.ReadLayoutName(), std::u16string(u"de-CH"));
        // 126 units fit the 256 bytes, 127 do not.
        EXPECT_TRUE(layout.WriteLayoutName(std::u16string(126, u'k')));
        // The count and the reserved bytes take 4, so 126 units need 4 + 252 = 256 bytes and 127
        // need 258. The refused text must not disturb the 126 units written before it.
        EXPECT_FALSE(layout.WriteLayoutName(std::u16string(127, u'x')));
        EXPECT_EQ(layout.ReadLayoutName(), std::u16string(126, u'k'));

        QueryPairedUserAccountCommand account;
        EXPECT_TRUE(account.SetId(u"id-7"));
        EXPECT_TRUE(account.SetName(u"Ada"));
        EXPECT_EQ(account.id(), std::u16string(u"id-7"));
        EXPECT_EQ(account.name(), std::u16string(u"Ada"));
        // Two limits apply. 200 units need 404 bytes and are refused with false, while the 257
        // units below are over the length limit itself and raise.
        EXPECT_FALSE(account.SetName(std::u16string(200, u'n'))) << "200 units are within the limit but do not fit";
        EXPECT_EQ(account.name(), std::u16string(u"Ada"));
        EXPECT_THROW(account.SetId(std::u16string(257, u'i')), ArgumentException);
        EXPECT_TRUE(account.SetName(std::u16string(126, u'n')));
        EXPECT_FALSE(account.SetName(std::u16string(127, u'm'))) << "within the limit, past the 256 bytes";
        EXPECT_EQ(account.name(), std::u16string(126, u'n'));

        // A missing text is refused as missing, not written as an empty one.
        const char16_t* none = nullptr;
        // The typed null pointer picks the overload for pointers. The exception has to come before
        // anything is written, as the unchanged id and name below show.
        EXPECT_THROW(account.SetId(none), ArgumentNullException);
        EXPECT_THROW(account.SetName(none), ArgumentNullException);
        EXPECT_EQ(account.id(), std::u16string(u"id-7"));
        EXPECT_EQ(account.name(), std::u16string(126, u'n'));
    }
} // namespace input_device_commands_tests
