#include "input/Utilities/DynamicBitfield.h"
#include "input/Utilities/FourCC.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"
#include "input/Utilities/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace input_utilities_tests
{
    using namespace KolviEngine::InputSystem::Utilities;

    TEST(FourCC, ShortTextsArePaddedWithSpacesFromTheTop)
    {
        struct Case
        {
            const char* text;
            uint32_t code;
            const char* form;
        };
        const Case cases[] = {
            {"A", 0x41202020u, "A   "},
            {"AB", 0x41422020u, "AB  "},
            {"ABC", 0x41424320u, "ABC "},
            {"STAT", 0x53544154u, "STAT"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            const FourCC code = FourCC::FromText(c.text);
            EXPECT_EQ(uint32_t(code.ToInt32()), c.code);
            EXPECT_EQ(code.ToString(), c.form);
        }
        EXPECT_THROW(FourCC::FromText(""), std::invalid_argument);
        EXPECT_THROW(FourCC::FromText("ABCDE"), std::invalid_argument);
    }

    TEST(FourCC, IsStoredLittleEndianSoTheTextReadsBackwardsInMemory)
    {
        const FourCC stat('S', 'T', 'A', 'T');
        EXPECT_EQ(stat.ToInt32(), 1398030676);
        uint8_t bytes[4];
        std::memcpy(bytes, &stat, 4);
        EXPECT_EQ(bytes[0], 0x54);
        EXPECT_EQ(bytes[1], 0x41);
        EXPECT_EQ(bytes[2], 0x54);
        EXPECT_EQ(bytes[3], 0x53);
        EXPECT_EQ(FourCC::FromInt32(0x53544154), stat);
        EXPECT_NE(FourCC(), stat);
    }

    TEST(InternedString, NamesEqualIgnoringCaseShareOneLowerText)
    {
        const InternedString upper("LeftStick");
        const InternedString lower("leftstick");
        EXPECT_TRUE(upper == lower);
        EXPECT_EQ(upper.ToLower(), lower.ToLower()) << "one interned instance";
        EXPECT_EQ(upper.Hash(), lower.Hash());
        EXPECT_EQ(upper.ToString(), "LeftStick");
        EXPECT_EQ(lower.ToString(), "leftstick");
        EXPECT_TRUE(upper == std::string_view("LEFTSTICK"));
        EXPECT_FALSE(upper == std::string_view("LeftStic"));
        EXPECT_NE(InternedString("RightStick"), upper);
    }

    TEST(InternedString, TheEmptyNameEqualsOnlyEmptyThingsAndOrdersFirst)
    {
        const InternedString empty;
        const InternedString fromEmptyText("");
        const InternedString fromNull(static_cast<const char*>(nullptr));
        EXPECT_TRUE(empty == fromEmptyText);
        EXPECT_TRUE(empty == fromNull);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.length(), 0u);
        EXPECT_EQ(empty.Hash(), 0u);
        EXPECT_EQ(empty.ToString(), "");
        const std::string emptyText;
        EXPECT_TRUE(empty.EqualsObject(nullptr));
        EXPECT_TRUE(empty.EqualsObject(&emptyText));
        EXPECT_FALSE(empty == std::string_view("")) << "against a plain string the empty name is unequal";
        EXPECT_LT(empty, InternedString("a"));
        EXPECT_GT(InternedString("b"), InternedString("A"));
        EXPECT_EQ(InternedString("Abc").CompareTo(InternedString("aBC")), 0);
    }

    TEST(StringHelpers, MakeUniqueNameRaisesOrAppendsATrailingNumber)
    {
        struct Row
        {
            const char* base;
            std::vector<std::string> existing;
            const char* unique;
        };
        const Row rows[] = {
            {"Pad", {"pad", "Pad1"}, "Pad2"},
            {"Stick3", {"stick3"}, "Stick4"},
            {"Gamepad7", {"Mouse"}, "Gamepad7"},
            {"", {""}, "1"},
            {"42", {"42"}, "43"},
            // A digit run too long for 32 bits is part of the stem.
            {"Pad99999999999", {"pad99999999999"}, "Pad999999999991"},
            {"Pad2147483648", {"Pad2147483648"}, "Pad21474836481"},
            {"Pad2147483647", {"Pad2147483647"}, "Pad2147483648"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.base);
            EXPECT_EQ(StringHelpers::MakeUniqueName(row.base, row.existing), row.unique);
        }
    }
    TEST(DynamicBitfieldTest, WordsGrowOnlyAndIndicesAreBoundedByThem)
    {
        DynamicBitfield bits;
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(0), 0);
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(64), 1);
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(65), 2);
        bits.SetLength(1);
        EXPECT_FALSE(bits.TestBit(5));
        // Any bit of the last word, past the length.
        bits.SetBit(63);
        EXPECT_TRUE(bits.TestBit(63));
        EXPECT_THROW(bits.SetBit(64), KolviEngine::InputSystem::ArgumentOutOfRangeException);

        bits.SetLength(65);
        ASSERT_EQ(bits.array.size(), 2u);
        bits.SetBit(64);
        EXPECT_EQ(bits.array[1], 1u);
        bits.SetLength(200);
        bits.SetBit(199);
        bits.SetLength(10);
        EXPECT_EQ(bits.length, 10);
        EXPECT_EQ(bits.array.size(), 4u);
        EXPECT_TRUE(bits.TestBit(63) && bits.TestBit(64) && bits.TestBit(199));
        bits.ClearBit(64);
        EXPECT_FALSE(bits.TestBit(64));
        EXPECT_THROW(bits.TestBit(256), KolviEngine::InputSystem::ArgumentOutOfRangeException);
        EXPECT_THROW(bits.ClearBit(-1), KolviEngine::InputSystem::ArgumentOutOfRangeException);
    }
} // namespace input_utilities_tests
