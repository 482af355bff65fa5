/*
 * Checks how control state is packed into raw bytes and read back, from single bit runs up to
 * whole typed values. The tests climb in layers: bit helpers first, then blocks that apply a
 * format, an offset and a width to a buffer, then primitive values and their texts, and last the
 * time base of the runtime clock. A block only describes a place, so the tests supply small
 * buffers and often look at the bytes as well as the values. Only the clock test changes shared
 * state, and it uninstalls its clocks at the end.
 */
#include "input/Events/InputEvent.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/State/InputState.h"
#include "input/State/InputStateBlock.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/MemoryHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace input_state_block_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::LowLevel;
    using namespace KolviEngine::InputSystem::Utilities;

    // The bit offset counts from the byte offset and may exceed 7, so a field can start inside a
    // byte or even in a later word, as the read at bit 40 further down does.
    InputStateBlock Block(FourCC format, uint32_t byteOffset, uint32_t bitOffset, uint32_t sizeInBits)
    {
        InputStateBlock block;
        block.format = format;
        block.byteOffset = byteOffset;
        block.bitOffset = bitOffset;
        block.sizeInBits = sizeInBits;
        return block;
    }

    TEST(MemoryHelpers, BitRunsAreReadThroughTheirContainingWord)
    {
        // Bits count from the lowest bit of the first byte. 0xC0 sets bits 6 and 7 and the next
        // 0x01 sets bit 8, so the run of three crosses a byte border and still reads as 7.
        uint8_t bytes[8] = {0xC0, 0x01, 0, 0, 0x01, 0x01, 0, 0};
        EXPECT_EQ(MemoryHelpers::ReadMultipleBitsAsUInt(bytes, 6, 3), 7u) << "bits 6 to 8";
        EXPECT_EQ(MemoryHelpers::ReadMultipleBitsAsUInt(bytes, 32, 1), 1u) << "bit 0 of the fifth byte";
        EXPECT_EQ(MemoryHelpers::ReadMultipleBitsAsUInt(bytes, 40, 1), 1u) << "bit 0 of the sixth byte";
        // 31 bits is the widest run these helpers could take: a count of 32 is an argument error
        // for reading and writing alike, even at offset 0.
        EXPECT_THROW(MemoryHelpers::ReadMultipleBitsAsUInt(bytes, 0, 32), ArgumentException);
        EXPECT_THROW(MemoryHelpers::WriteMultipleBitsAsUInt(bytes, 0, 32, 1), ArgumentException);
        // Bits 28 to 35 would span two 32-bit words, which the writer refuses with a different
        // kind than a bad count.
        EXPECT_THROW(MemoryHelpers::WriteMultipleBitsAsUInt(bytes, 28, 8, 1), NotImplementedException);
        // Every offset of 32 or more, also one whose sum with the count wraps round to a small number.
        for (const uint32_t offset : {32u, 0xFFFFFFF0u})
        {
            // 0xFFFFFFF0 + 20 wraps to 4 in 32 bits, so a check of the sum alone would take it for
            // a run inside the first word. The fresh buffer shows that the refusal comes before
            // any write.
            uint8_t written[8] = {};
            EXPECT_THROW(MemoryHelpers::WriteMultipleBitsAsUInt(written, offset, 20, 1), NotImplementedException)
                << offset;
            for (const uint8_t byte : written)
                EXPECT_EQ(byte, 0) << "nothing written at offset " << offset;
        }
        EXPECT_THROW(MemoryHelpers::ReadMultipleBitsAsUInt(nullptr, 0, 1), ArgumentNullException);
        // Bits round up to whole bytes: 9 bits from byte 4 need two bytes and end at 6, while 8
        // bits fill exactly one and end at 5.
        EXPECT_EQ(MemoryHelpers::ComputeFollowingByteOffset(4, 9), 6u);
        EXPECT_EQ(MemoryHelpers::ComputeFollowingByteOffset(4, 8), 5u);
    }

    TEST(MemoryHelpers, RegionComparisonsLookOnlyAtTheirBits)
    {
        const uint8_t a[2] = {0x1F, 0x00};
        const uint8_t b[2] = {0x00, 0x00};
        EXPECT_TRUE(MemoryHelpers::MemCmpBitRegion(a, b, 5, 3)) << "bits 5-7 of the first byte only";
        EXPECT_FALSE(MemoryHelpers::MemCmpBitRegion(a, b, 4, 12)) << "bit 4 differs";
        const uint8_t c[2] = {0x0F, 0xFF};
        const uint8_t d[2] = {0x0F, 0x00};
        // The region starts halfway through the first byte, where both agree, and the difference
        // lies wholly in the second byte. The comparison must therefore go on past the partial
        // first byte.
        EXPECT_FALSE(MemoryHelpers::MemCmpBitRegion(c, d, 4, 12));
        const uint8_t mask[2] = {0xFF, 0x00};
        EXPECT_TRUE(MemoryHelpers::MemCmpBitRegion(c, d, 4, 12, mask)) << "a zero mask byte hides its differences";
        // Regions are half-open: bits 0 to 7 and bits 8 to 15 touch but share nothing. Stretching
        // the first to 10 bits leaves bits 8 and 9 in common.
        EXPECT_TRUE(BitRegion::Overlap(BitRegion(0, 8), BitRegion(8, 8)).isEmpty());
        const BitRegion overlap = BitRegion::Overlap(BitRegion(0, 10), BitRegion(8, 8));
        EXPECT_EQ(overlap.bitOffset, 8u);
        EXPECT_EQ(overlap.sizeInBits, 2u);

        uint8_t bits[2] = {0, 0};
        // A width of zero must leave the buffer alone, whatever the offset.
        MemoryHelpers::SetBitsInBuffer(bits, 0, 3, 0, true);
        EXPECT_EQ(bits[0], 0);
        MemoryHelpers::SetBitsInBuffer(bits, 0, 3, 2, true);
        EXPECT_EQ(bits[0], 0x18);
        EXPECT_EQ(bits[1], 0);
        // Ten bits from bit 4 cover bits 4 to 13: 0xF0 joins the 0x18 already there to give 0xF8,
        // and the low six bits of the second byte give 0x3F.
        MemoryHelpers::SetBitsInBuffer(bits, 0, 4, 10, true);
        EXPECT_EQ(bits[0], 0xF8);
        EXPECT_EQ(bits[1], 0x3F);
    }

    TEST(InputStateBlock, FormatsReadAndWriteTheirScaledValues)
    {
        // Each row stores raw bits and states what the float, double and int readers make of them,
        // so a change of scaling in one reader shows up against the others.
        struct Case
        {
            const char* what;
            InputStateBlock block;
            uint32_t raw; // the stored bits (little-endian from byte 0)
            float asFloat;
            int32_t asInt;
        };
        // Unsigned bit fields divide by 2^width, so 3 in two bits is 3/4, while USHT and BYTE
        // reach exactly 1 at their maximum. Signed bit fields subtract half the range, so 8 in
        // four bits is 0 and 0 is -8. A single signed bit is a case of its own: it reads as -1 or
        // 1, not as -1 or 0.
        const Case cases[] = {
            {"2-bit BIT holding 3", Block(InputStateBlock::FormatBit, 0, 0, 2), 3, 0.75f, 3},
            {"1-bit SBIT clear", Block(InputStateBlock::FormatSBit, 0, 0, 1), 0, -1.0f, -1},
            {"1-bit SBIT set", Block(InputStateBlock::FormatSBit, 0, 0, 1), 1, 1.0f, 1},
            {"4-bit SBIT holding 8", Block(InputStateBlock::FormatSBit, 0, 0, 4), 8, 0.0f, 0},
            {"4-bit SBIT holding 0", Block(InputStateBlock::FormatSBit, 0, 0, 4), 0, -1.0f, -8},
            {"SHRT 0x8000", Block(InputStateBlock::FormatShort, 0, 0, 16), 0x8000, -1.0f, -32768},
            {"USHT 65535", Block(InputStateBlock::FormatUShort, 0, 0, 16), 65535, 1.0f, 65535},
            {"BYTE 255", Block(InputStateBlock::FormatByte, 0, 0, 8), 255, 1.0f, 255},
            {"SBYT -128", Block(InputStateBlock::FormatSByte, 0, 0, 8), 0x80, -1.0f, -128},
            {"INT 2^30", Block(InputStateBlock::FormatInt, 0, 0, 32), 1u << 30, 0.5f, 1 << 30},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            uint8_t state[8] = {};
            // The copy uses the host's byte order, so the rows hold on a little-endian machine,
            // where the low byte of the raw value lands in byte 0.
            std::memcpy(state, &c.raw, 4);
            EXPECT_FLOAT_EQ(c.block.ReadFloat(state), c.asFloat);
            EXPECT_DOUBLE_EQ(c.block.ReadDouble(state), double(c.asFloat));
            EXPECT_EQ(c.block.ReadInt(state), c.asInt);
        }
    }

    TEST(InputStateBlock, WritesStoreWhatTheFormatHolds)
    {
        uint8_t state[8] = {};
        const InputStateBlock twoBits = Block(InputStateBlock::FormatBit, 0, 0, 2);
        // Writing 1.0 fills the field with 3, which reads back as 0.75 by the table above: full
        // scale does not survive a round trip through a bit field.
        twoBits.WriteFloat(state, 1.0f);
        EXPECT_EQ(state[0], 3);

        const InputStateBlock shortBlock = Block(InputStateBlock::FormatShort, 2, 0, 16);
        // 1.0 scales to 32768, one more than a signed short can hold, so the stored bits are those
        // of -32768 and the value comes back with its sign flipped. 0.5 gives 16384 and fits.
        shortBlock.WriteFloat(state, 1.0f);
        EXPECT_EQ(state[2] | (state[3] << 8), 0x8000) << "no clamping";
        EXPECT_FLOAT_EQ(shortBlock.ReadFloat(state), -1.0f);
        shortBlock.WriteFloat(state, 0.5f);
        EXPECT_EQ(state[2] | (state[3] << 8), 16384);

        // 5 into a 2-bit field at bit 3 keeps the neighbouring bits.
        uint8_t bits[8] = {0xE7, 0, 0, 0, 0, 0, 0, 0};
        // 5 is binary 101 and only its low two bits, 01, fit. They set bit 3 and leave bit 4
        // clear, turning 0xE7 into 0xEF.
        Block(InputStateBlock::FormatBit, 0, 3, 2).WriteInt(bits, 5);
        EXPECT_EQ(bits[0], 0xEF);
        EXPECT_THROW(Block(InputStateBlock::FormatBit, 0, 31, 2).WriteInt(bits, 5), NotImplementedException);
        // A field as wide as the value is refused by the bit writer, whole, for either bit format.
        for (const FourCC format : {InputStateBlock::FormatBit, InputStateBlock::FormatSBit})
        {
            EXPECT_THROW(Block(format, 0, 0, 32).WriteInt(bits, 5), ArgumentException) << format.ToString();
            EXPECT_EQ(bits[0], 0xEF) << format.ToString();
        }
        // The signed offset of a bit field does not overflow near the top of the int range.
        const InputStateBlock signedBits = Block(InputStateBlock::FormatSBit, 0, 0, 4);
        // Writing adds 8, half the range of four bits, to the value. The sum 2^31 + 7 does not fit
        // an int32, so it has to be formed without signed overflow; its low bits are 0111.
        signedBits.WriteInt(bits, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(bits[0] & 0x0F, 0x07) << "the low four bits of 2^31 - 1 + 8";
        signedBits.WriteInt(bits, -8);
        EXPECT_EQ(signedBits.ReadInt(bits), -8);
        uint8_t wide[8] = {0, 0, 0, 0, 0, 0x03, 0, 0};
        EXPECT_EQ(Block(InputStateBlock::FormatBit, 0, 40, 2).ReadInt(wide), 3) << "bits 8-9 of the second word";
    }

    TEST(InputStateBlock, UnsupportedFormatsAndWidthsRaiseTheirOwnKinds)
    {
        uint8_t state[16] = {};
        EXPECT_THROW(Block(InputStateBlock::FormatLong, 0, 0, 64).ReadFloat(state), InvalidOperationException);
        EXPECT_THROW(Block(InputStateBlock::FormatInt, 0, 0, 32).WriteFloat(state, 1.0f), std::runtime_error);
        EXPECT_THROW(Block(InputStateBlock::FormatBit, 0, 0, 31).ReadFloat(state), NotImplementedException);
        EXPECT_THROW(Block(InputStateBlock::FormatBit, 0, 0, 31).ReadDouble(state), NotImplementedException);
        // At 32 bits the two readers part ways: the float reader raises the same kind as for 31
        // bits, while the double reader raises the kind that the bit helper uses for too large a
        // count.
        EXPECT_THROW(Block(InputStateBlock::FormatBit, 0, 0, 32).ReadFloat(state), NotImplementedException);
        EXPECT_THROW(Block(InputStateBlock::FormatBit, 0, 0, 32).ReadDouble(state), ArgumentException);
        EXPECT_THROW(Block(InputStateBlock::FormatSBit, 0, 0, 4).WriteDouble(state, 1.0), InvalidOperationException);
        EXPECT_THROW(
            Block(InputStateBlock::FormatVector2, 0, 0, 64).WritePrimitiveValue(state, PrimitiveValue::FromInt32(1)),
            NotImplementedException);
        // Copies work on whole bytes, so a block that begins at bit 3 is refused even though its
        // width is a full byte.
        EXPECT_THROW(Block(InputStateBlock::FormatByte, 0, 3, 8).CopyBlock(state, state), NotImplementedException);

        EXPECT_EQ(InputStateBlock::GetPrimitiveFormatFromType(PrimitiveType::Boolean), FourCC());
        EXPECT_EQ(InputStateBlock::GetPrimitiveFormatFromType(PrimitiveType::Single), InputStateBlock::FormatFloat);
        // An unknown format answers -1 instead of throwing, so a caller has to test the sign
        // before using the size. Three shorts make the 48 below.
        EXPECT_EQ(InputStateBlock::GetSizeOfPrimitiveFormatInBits(FourCC('G', 'P', 'A', 'D')), -1);
        EXPECT_EQ(InputStateBlock::GetSizeOfPrimitiveFormatInBits(InputStateBlock::FormatVector3Short), 48);
        EXPECT_TRUE(InputStateBlock::IsIntegerFormat(InputStateBlock::FormatSBit));
        EXPECT_FALSE(InputStateBlock::IsIntegerFormat(InputStateBlock::FormatFloat));
        // The state facade answers the same question.
        EXPECT_TRUE(LowLevel::InputState::IsIntegerFormat(InputStateBlock::FormatUShort));
        EXPECT_FALSE(LowLevel::InputState::IsIntegerFormat(InputStateBlock::FormatVector2));
    }

    TEST(InputStateBlock, PrimitiveValuesAndCopiesTouchOnlyTheBlock)
    {
        uint8_t from[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t to[8] = {};
        // The block's byte offset applies to source and target alike: bytes 6 and 7 arrive at the
        // same place and the other six stay zero.
        Block(InputStateBlock::FormatShort, 6, 0, 16).CopyBlock(to, from);
        const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 7, 8};
        EXPECT_EQ(std::memcmp(to, expected, 8), 0);

        uint8_t state[8] = {};
        // The fraction is cut off, not rounded: 513.9 is stored as 513, which is 0x0201, or the
        // bytes 1 and 2.
        Block(InputStateBlock::FormatUShort, 0, 0, 16).WritePrimitiveValue(state, PrimitiveValue::FromDouble(513.9));
        EXPECT_EQ(state[0] | (state[1] << 8), 513);
        EXPECT_EQ(Block(InputStateBlock::FormatBit, 0, 0, 1).FloatToPrimitiveValue(0.5f),
                  PrimitiveValue::FromBoolean(true));
        EXPECT_EQ(Block(InputStateBlock::FormatSByte, 0, 0, 8).FloatToPrimitiveValue(-1.0f),
                  PrimitiveValue::FromSByte(-128));
        // Converting clamps a float beyond full scale to the largest int, unlike the short write
        // above, which wraps.
        EXPECT_EQ(Block(InputStateBlock::FormatInt, 0, 0, 32).FloatToPrimitiveValue(2.0f),
                  PrimitiveValue::FromInt32(2147483647))
            << "saturated";
    }

    TEST(PrimitiveValue, TextsBecomeTheirKinds)
    {
        EXPECT_TRUE(PrimitiveValue::FromString("").isEmpty());
        EXPECT_EQ(PrimitiveValue::FromString("TRUE"), PrimitiveValue::FromBoolean(true));
        // A decimal point or an exponent makes a double and plain digits a 64-bit integer.
        // Surrounding spaces, tabs and line breaks are ignored.
        EXPECT_EQ(PrimitiveValue::FromString("0.25"), PrimitiveValue::FromDouble(0.25));
        EXPECT_EQ(PrimitiveValue::FromString("1e3"), PrimitiveValue::FromDouble(1000.0));
        EXPECT_EQ(PrimitiveValue::FromString(" -12 "), PrimitiveValue::FromInt64(-12));
        EXPECT_EQ(PrimitiveValue::FromString("\n7\r"), PrimitiveValue::FromInt64(7));
        EXPECT_EQ(PrimitiveValue::FromString("\t2.5\n"), PrimitiveValue::FromDouble(2.5));
        EXPECT_EQ(PrimitiveValue::FromString("0x1F"), PrimitiveValue::FromInt64(31));
        EXPECT_THROW(PrimitiveValue::FromString("pad"), NotImplementedException);
        // Hex digits are the bits of a signed 64-bit value; a sign among them is no number.
        EXPECT_EQ(PrimitiveValue::FromString("0xFFFFFFFFFFFFFFFF"), PrimitiveValue::FromInt64(-1));
        EXPECT_EQ(PrimitiveValue::FromString(" 0x8000000000000000 "),
                  PrimitiveValue::FromInt64(std::numeric_limits<int64_t>::min()));
        EXPECT_THROW(PrimitiveValue::FromString("0x-5"), NotImplementedException);
        // Seventeen hex digits need 65 bits, so the text is refused rather than cut down to its
        // low 64 bits.
        EXPECT_THROW(PrimitiveValue::FromString("0x10000000000000000"), NotImplementedException);
        // A character's text is the character itself, whatever its plane.
        EXPECT_EQ(PrimitiveValue::FromChar(u'\u00e9').ToString(), "'\xC3\xA9'");
        EXPECT_EQ(PrimitiveValue::FromChar(u'\u20ac').ToString(), "'\xE2\x82\xAC'");
        // Narrowing keeps the low byte, 300 - 256 = 44, and a float loses its fraction towards
        // zero, so -2.7 becomes -2 and not -3.
        EXPECT_EQ(PrimitiveValue::FromInt64(300).ConvertTo(TypeCode::Byte), PrimitiveValue::FromByte(44));
        EXPECT_EQ(PrimitiveValue::FromSingle(-2.7f).ConvertTo(TypeCode::Int32), PrimitiveValue::FromInt32(-2));
        EXPECT_THROW(PrimitiveValue().ConvertTo(TypeCode(15)), ArgumentException);
        EXPECT_FALSE(PrimitiveValue::FromDouble(0.0).ToBoolean());
        EXPECT_TRUE(PrimitiveValue::FromDouble(0.5).ToBoolean());
    }

    // These live at namespace scope because the lambdas given to the clock capture nothing and can
    // read only variables with static storage.
    double g_Clock = 0.0;
    double g_Offset = 0.0;

    TEST(InputState, CurrentTimeIsInTheTimeBaseOfEventTimes)
    {
        g_Clock = 12.0;
        g_Offset = 2.0;
        InputRuntimeClock::Install([] { return g_Clock; }, [] { return g_Offset; });
        // A negative time asks for the current one. The event and the state facade must both give
        // clock minus offset, 12 - 2 = 10, or event times could not be compared with the current
        // time.
        const DeviceRemoveEvent stampedNow = DeviceRemoveEvent::Create(1, -1.0);
        EXPECT_DOUBLE_EQ(InputState::currentTime(), stampedNow.baseEvent.time());
        EXPECT_DOUBLE_EQ(InputState::currentTime(), 10.0);
        InputRuntimeClock::Install(nullptr, nullptr);
    }
} // namespace input_state_block_tests
