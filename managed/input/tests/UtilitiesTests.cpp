/*
 * Checks the small value types and text, number and error helpers that the input code builds on.
 * The tests are independent of one another: they share no state and can run in any order. Many
 * walk a table of inputs with expected results, naming the row in a trace so that a failure points
 * at it. Small local types stand in for real classes where a helper is generic, as with the type
 * table and the single-or-list value. Bounds, empty and null input and values near overflow get as
 * much room as the plain cases, since callers rely on which of them throw and which give a
 * default.
 */
#include "input/Controls/InputControl.h"
#include "input/Utilities/CodeIdentifierHelpers.h"
#include "input/Utilities/DynamicBitfield.h"
#include "input/Utilities/FourCC.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/TypeTable.h"
#include "input/Utilities/InternedString.h"
#include "input/Utilities/MagnitudeComparers.h"
#include "input/Utilities/NumberHelpers.h"
#include "input/Utilities/SingleOrList.h"
#include "input/Utilities/StringHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <optional>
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
        // The first letter takes the top byte and spaces (0x20) fill the rest: "AB" becomes 0x41,
        // 0x42, 0x20, 0x20. The padding is part of the code, so the text form always has four
        // characters and "A" comes back as "A" with three spaces.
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
        // A code has one to four characters; none and five are both refused, not padded or cut.
        EXPECT_THROW(FourCC::FromText(""), KolviEngine::InputSystem::ArgumentException);
        EXPECT_THROW(FourCC::FromText("ABCDE"), KolviEngine::InputSystem::ArgumentException);
    }

    // Texts are UTF-8 here while a code's characters are 16-bit: the length counts characters,
    // not bytes, and the text form writes bytes of 0x80 and above as the characters they are,
    // so that a layout's JSON stays valid and reads back as the same code.
    TEST(FourCC, TextsCountCharactersAndTheTextFormIsUtf8)
    {
        struct Case
        {
            const char* text;
            uint32_t code;
        };
        const Case cases[] = {
            {"\xC3\xA9", 0xE9202020u},                         // one letter of two bytes
            {"\xC3\x89TAT", 0xC9544154u},                      // four letters in five bytes
            {"\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF", 0xFFFFFFFFu}, // eight bytes
            {"\xE9", 0xE9202020u},                             // a stray byte stands for itself
            {"\xF0\x9F\x98\x80"
             "AB",
             uint32_t(FourCC(u'\xD83D', u'\xDE00', u'A', u'B').ToInt32())},
        };
        // The letter C3 A9 is one character, U+00E9, and so fills just the top byte with E9,
        // followed by three spaces. The last row counts as four characters, two for the letter
        // past U+FFFF plus A and B, and must equal the code built from those same four 16-bit
        // units.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(uint32_t(FourCC::FromText(c.text).ToInt32()), c.code);
        }
        // Six bytes but five characters, one too many. The next text has nine bytes and also five
        // characters: two letters of two units each and an A.
        EXPECT_THROW(FourCC::FromText("ABCD\xC3\xA9"), KolviEngine::InputSystem::ArgumentException);
        EXPECT_THROW(FourCC::FromText("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                                      "A"),
                     KolviEngine::InputSystem::ArgumentException)
            << "a letter past U+FFFF is two characters";

        // The top byte E9 is written as the two bytes C3 A9, so the text form can be longer than
        // four bytes.
        EXPECT_EQ(FourCC(int32_t(0xE9544154u)).ToString(), "\xC3\xA9TAT");
        // Puts each of the 256 byte values at each of the four places, with 'A' in the others:
        // byte 0x20 at shift 8 gives 0x41412041. Byte 0 is among them, so a text must not end at a
        // NUL on the way. ASSERT stops at the first mismatch instead of reporting up to 1024.
        for (uint32_t byte = 0; byte < 256; ++byte)
            for (int shift = 0; shift < 32; shift += 8)
            {
                const FourCC code(int32_t((0x41414141u & ~(0xFFu << shift)) | (byte << shift)));
                ASSERT_EQ(FourCC::FromText(code.ToString()), code) << "byte " << byte << " at " << shift;
            }
    }

    TEST(FourCC, IsStoredLittleEndianSoTheTextReadsBackwardsInMemory)
    {
        const FourCC stat('S', 'T', 'A', 'T');
        // 1398030676 is 0x53544154, the letters S, T, A, T from the top byte down.
        EXPECT_EQ(stat.ToInt32(), 1398030676);
        uint8_t bytes[4];
        std::memcpy(bytes, &stat, 4);
        // The lowest byte, the last T, comes first in memory. Event code that copies a FourCC with
        // memcpy depends on this layout, and the check holds on little-endian machines.
        EXPECT_EQ(bytes[0], 0x54);
        EXPECT_EQ(bytes[1], 0x41);
        EXPECT_EQ(bytes[2], 0x54);
        EXPECT_EQ(bytes[3], 0x53);
        EXPECT_EQ(FourCC::FromInt32(0x53544154), stat);
        EXPECT_NE(FourCC(), stat);
    }

    // Type tables find classes by name ignoring case; a second class under the same name in
    // other letters replaces the first, and a class registered nowhere has no name.
    struct TableBase
    {
        virtual ~TableBase() = default;
    };
    // Two empty classes under one base; the table needs them just as distinct types.
    struct FirstKind : TableBase
    {
    };
    struct SecondKind : TableBase
    {
    };
    TEST(TypeTables, NamesIgnoreCaseAndAReRegistrationReplaces)
    {
        KolviEngine::InputSystem::Utilities::TypeTable<TableBase> table;
        // TypeOf ties a class to its base and gives a handle that can be compared, which is what
        // the table stores and hands back.
        const auto first = KolviEngine::InputSystem::Utilities::TypeOf<TableBase, FirstKind>("FirstKind");
        const auto second = KolviEngine::InputSystem::Utilities::TypeOf<TableBase, SecondKind>("SecondKind");
        table.AddTypeRegistration("Wobble", first);
        EXPECT_EQ(table.LookupTypeRegistration("WOBBLE"), first);
        EXPECT_TRUE(table.FindNameForType(second).isEmpty()) << "registered nowhere";
        // The same name in other letters, so this must land on the existing entry and not beside
        // it.
        table.AddTypeRegistration("wobble", second);
        EXPECT_EQ(table.LookupTypeRegistration("Wobble"), second) << "replaced";
        // The replaced class loses its name as well: looking up a name by type must not find an
        // entry that no longer leads to that type.
        EXPECT_TRUE(table.FindNameForType(first).isEmpty());
        // This comparison ignores case, so it does not tell which of the two spellings the table
        // kept.
        EXPECT_EQ(table.FindNameForType(second), InternedString("wobble"));
    }

    TEST(InternedString, NamesEqualIgnoringCaseShareOneLowerText)
    {
        const InternedString upper("LeftStick");
        const InternedString lower("leftstick");
        EXPECT_TRUE(upper == lower);
        EXPECT_EQ(upper.ToLower(), lower.ToLower()) << "one interned instance";
        EXPECT_EQ(upper.Hash(), lower.Hash());
        // Equality and hash ignore case, but each name still returns the spelling it was made
        // from, so equal names may print differently.
        EXPECT_EQ(upper.ToString(), "LeftStick");
        EXPECT_EQ(lower.ToString(), "leftstick");
        EXPECT_TRUE(upper == std::string_view("LEFTSTICK"));
        // One letter short, so a shared beginning is not enough.
        EXPECT_FALSE(upper == std::string_view("LeftStic"));
        EXPECT_NE(InternedString("RightStick"), upper);
    }

    // Letters beyond ASCII fold too (device and product names come from the hardware), each
    // name keeping its own text; bytes that are no UTF-8 stay as they are.
    TEST(InternedString, LettersOfEveryScriptFoldWhateverTheLocale)
    {
        struct Row
        {
            const char* text;
            const char* lower;
        };
        // Folding can change the length in bytes: the Kelvin sign has three and its lower case k
        // has one, so a text cannot be folded in place byte by byte. The row with the stray FF and
        // the cut C3 shows that such bytes pass through while the letters around them still fold.
        const Row rows[] = {
            {"\xC3\x84rger", "\xC3\xA4rger"},                                                         // Ärger
            {"\xCE\xA3\xCE\x99\xCE\x93\xCE\x9C\xCE\x91", "\xCF\x83\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1"}, // ΣΙΓΜΑ
            {"\xD0\x9F\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82", "\xD0\xBF\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82"}, // Пульт
            {"\xE2\x84\xAA", "k"},                                                                    // the Kelvin sign
            {"Pad\xFF\xC3", "pad\xFF\xC3"}, // a stray byte, a cut sequence
            {"\xE3\x83\x91\xE3\x83\x83\xE3\x83\x89", "\xE3\x83\x91\xE3\x83\x83\xE3\x83\x89"}, // no case
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.lower);
            EXPECT_EQ(InternedString::ToLowerInvariant(row.text), row.lower);
            // Besides the folding function itself, the name is compared with a name and with a
            // plain text, as the two comparisons must agree on what equal means.
            const InternedString name(row.text);
            EXPECT_EQ(name, InternedString(row.lower));
            EXPECT_EQ(name.ToString(), row.text);
            EXPECT_TRUE(name == std::string_view(row.lower));
        }
        // Lengths count characters, as the names' users do, not UTF-8 bytes.
        EXPECT_EQ(InternedString("\xC3\x84rger").length(), 5u);
        EXPECT_EQ(InternedString("\xE2\x84\xAA").length(), 1u);
        EXPECT_EQ(InternedString("\xF0\x9F\x98\x80").length(), 2u) << "past U+FFFF: two";
        // A byte that is no valid UTF-8 counts as one character: three letters and the stray byte
        // make 4.
        EXPECT_EQ(InternedString("Pad\xFF").length(), 4u);
        EXPECT_EQ(InternedString().length(), 0u);
    }

    TEST(InternedString, TheEmptyNameEqualsOnlyEmptyThingsAndOrdersFirst)
    {
        const InternedString empty;
        const InternedString fromEmptyText("");
        // The cast selects the constructor for C strings; a null text gives the same empty name as
        // "".
        const InternedString fromNull(static_cast<const char*>(nullptr));
        EXPECT_TRUE(empty == fromEmptyText);
        EXPECT_TRUE(empty == fromNull);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.length(), 0u);
        // The empty name hashes to a fixed 0.
        EXPECT_EQ(empty.Hash(), 0u);
        EXPECT_EQ(empty.ToString(), "");
        const std::string emptyText;
        // A null object equals the empty name, and so does an empty string passed as an object, in
        // contrast to the plain string comparison below.
        EXPECT_TRUE(empty.EqualsObject(nullptr));
        EXPECT_TRUE(empty.EqualsObject(&emptyText));
        EXPECT_FALSE(empty == std::string_view("")) << "against a plain string the empty name is unequal";
        EXPECT_LT(empty, InternedString("a"));
        EXPECT_GT(InternedString("b"), InternedString("A"));
        // Order and equality agree: names that differ in case alone compare as 0.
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
        // A number at the end is raised and otherwise 1 is appended, until the name is free: "Pad"
        // tries Pad1, which is taken, and gets Pad2. A free name comes back unchanged, number
        // included. The number counts if it fits a signed 32-bit integer: 2147483647 is raised to
        // 2147483648, while a base already ending in 2147483648 gets a 1 behind it.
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
            // Letters of every script compare by their lower case.
            {"\xC3\x84rm", {"\xC3\xA4RM"}, "\xC3\x84rm1"},
            {"\xCE\xA3tick", {"\xCF\x83TICK", "\xCE\xA3tick1"}, "\xCE\xA3tick2"},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.base);
            EXPECT_EQ(StringHelpers::MakeUniqueName(row.base, row.existing), row.unique);
        }
    }
    TEST(StringHelpers, JoinedTextsPassOverMissingAndEmptyOnes)
    {
        // A local type shows that joining needs no more than a ToString method; pointers to such
        // values work too, and null ones are skipped.
        struct Named
        {
            std::string text;
            std::string ToString() const { return text; }
        };
        const Named a{"a"}, empty{""}, b{"b"};
        struct Row
        {
            std::vector<const Named*> values;
            std::optional<std::string> joined;
        };
        // The separator goes between the texts that remain, so a, empty, b gives "a/b" and not
        // "a//b". With nothing left the result is nullopt and not an empty string, and callers
        // have to tell the two apart.
        const Row rows[] = {
            {{nullptr, &empty, &a}, "a"},      {{}, std::nullopt},
            {{&empty, nullptr}, std::nullopt}, {{&a, &empty, &b}, "a/b"},
            {{&a, &b, nullptr, &a}, "a/b/a"},
        };
        for (const Row& row : rows)
            EXPECT_EQ(StringHelpers::JoinTexts(row.values, "/"), row.joined) << row.values.size();
        // The separator may come first or second, depending on the overload. Plain strings follow
        // the same rule of skipping empty ones.
        EXPECT_EQ(StringHelpers::JoinTexts(", ", std::vector<std::string>{"x", "", "y"}), "x, y");
        EXPECT_EQ(StringHelpers::JoinTexts(std::vector<Named>{a, b}, "+"), "a+b");
    }

    TEST(StringHelpers, EscapingRoundTripsAndUnescapingKeepsUnknownCharacters)
    {
        // The two strings belong together by position: the line break pairs with n, the tab with
        // t, and quote and backslash with themselves.
        const std::string chars = "\n\t\"\\";
        const std::string replacements = "nt\"\\";
        for (const char* text : {"plain", "ends with a line\n", "\"quoted\"\ttab \\ slash", ""})
        {
            SCOPED_TRACE(text);
            const std::string escaped = StringHelpers::Escape(text, chars, replacements);
            // Unescaping takes the same pair of strings in swapped order. The backslash has to be
            // among the characters, or a text that already has one would not survive the round
            // trip.
            EXPECT_EQ(StringHelpers::Unescape(escaped, replacements, chars), text);
        }
        EXPECT_EQ(StringHelpers::Escape("a\nb", chars, replacements), "a\\nb");
        EXPECT_EQ(StringHelpers::Unescape("a\\qb\\", replacements, chars), "aqb\\")
            << "an unknown escape keeps its character; a trailing backslash stays";
        // Two characters with one replacement leave b without a partner, so the call is refused
        // even though the text has no b in it.
        EXPECT_THROW(StringHelpers::Escape("a", "ab", "a"), KolviEngine::InputSystem::ArgumentException);
    }

    TEST(StringHelpers, TokensAndSplitsAreTheRunsBetweenSeparators)
    {
        // A quote opens a token that runs to the next quote without a backslash, so spaces inside
        // stay. The backslash before the inner quote is kept in the token; Tokenize does not
        // unescape.
        const std::string text = R"(  set "a \" b" last)";
        std::vector<std::string> tokens;
        // The tokens are views, so they are copied into strings for the comparison.
        for (const Substring& token : StringHelpers::Tokenize(text))
            tokens.push_back(token.ToString());
        EXPECT_EQ(tokens, (std::vector<std::string>{"set", R"(a \" b)", "last"}));
        // Without a closing quote the token takes the rest of the text; it is not an error.
        EXPECT_EQ(StringHelpers::Tokenize(R"("open to the end)").front().ToString(), "open to the end");
        EXPECT_TRUE(StringHelpers::Tokenize("   ").empty());

        const auto isSeparator = [](char c) { return c == ',' || c == ';'; };
        // Separators at the ends and side by side yield no empty parts, so the number of parts can
        // be smaller than the number of separators plus one.
        EXPECT_EQ(StringHelpers::Split(",a,,b;c;", isSeparator), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_TRUE(StringHelpers::Split("", isSeparator).empty());
    }

    TEST(StringHelpers, ListsNumbersAndCaseTable)
    {
        struct Row
        {
            const char* first;
            const char* second;
            bool common;
        };
        // Elements compare as a whole and without case: "b" does not match "ab", but "Default"
        // matches "default". Empty elements never match, so ";" against ";" has nothing in common,
        // while "a;;b" and ";b" share b.
        for (const Row& row : {Row{"Lefty;Default", "RIGHTY;default", true}, Row{"a;b", "c;ab", false},
                               Row{"", "a", false}, Row{"a;;b", ";b", true}, Row{";", ";", false}})
        {
            SCOPED_TRACE(std::string(row.first) + " | " + row.second);
            EXPECT_EQ(StringHelpers::CharacterSeparatedListsHaveAtLeastOneCommonElement(row.first, row.second, ';'),
                      row.common);
        }
        // The second argument is where reading starts, and the digits end at the first other
        // character: from index 5 of "touch123a" that is 123. No digits there gives 0, which looks
        // the same as a real 0.
        EXPECT_EQ(StringHelpers::ParseInt("touch123a", 5), 123);
        EXPECT_EQ(StringHelpers::ParseInt("touch", 5), 0);
        EXPECT_EQ(StringHelpers::ParseInt("99999999999", 0), INT32_MAX) << "no wrap to a negative count";
        EXPECT_EQ(StringHelpers::CountOccurrences("a/b/c", '/'), 2);
        EXPECT_TRUE(StringHelpers::Contains("Gamepad", "PAD", StringHelpers::StringComparison::OrdinalIgnoreCase));
        EXPECT_FALSE(StringHelpers::Contains("Gamepad", "PAD", StringHelpers::StringComparison::Ordinal));
        EXPECT_TRUE(StringHelpers::InvariantEqualsIgnoreCase("", ""));
        EXPECT_TRUE(StringHelpers::InvariantEqualsIgnoreCase("LeftHand", "lefthand"));
        EXPECT_FALSE(StringHelpers::InvariantEqualsIgnoreCase("", "a"));
        EXPECT_EQ(StringHelpers::WithAllWhitespaceStripped(" a b\tc\n"), "abc");
        EXPECT_TRUE(StringHelpers::IsPrintable(U'a'));
        // The space counts as not printable, along with control characters such as escape.
        EXPECT_FALSE(StringHelpers::IsPrintable(U' '));
        EXPECT_FALSE(StringHelpers::IsPrintable(U'\x1b'));
        EXPECT_EQ(StringHelpers::GetPlural("Axis"), "Axes");
        EXPECT_EQ(StringHelpers::GetPlural("Binding"), "Bindings");
        // A closed {name} is replaced by what the callback returns. An opening brace that is never
        // closed stays in the text as it is, and the callback is not asked for it.
        EXPECT_EQ(StringHelpers::ExpandTemplateString("<{device}>/{control", [](std::string_view key)
                                                      { return "[" + std::string(key) + "]"; }),
                  "<[device]>/[control]");
        EXPECT_THROW(StringHelpers::ExpandTemplateString("", [](std::string_view) { return std::string(); }),
                     KolviEngine::InputSystem::ArgumentNullException);
    }

    TEST(StringHelpers, MemorySizesReadBackWhatTheyWrite)
    {
        struct Row
        {
            int64_t bytes;
            const char* text;
        };
        // A unit is used above 1024, not from it: 1024 stays in Bytes, while 1536 becomes 1536 /
        // 1024 = 1.5 KB. The gigabyte row computes 9 * 1073741824 / 4, and the cast to 64 bits
        // comes first because the product does not fit 32.
        for (const Row& row : {Row{1024, "1024 Bytes"}, Row{1536, "1.5 KB"}, Row{3 * 1048576, "3 MB"},
                               Row{int64_t(9) * 1073741824 / 4, "2.25 GB"}, Row{0, "0 Bytes"}})
        {
            SCOPED_TRACE(row.text);
            EXPECT_EQ(StringHelpers::NicifyMemorySize(row.bytes), row.text);
        }
        // Case and spaces around the unit do not matter, but the number must be whole, so "1.5 KB"
        // is refused. The largest 64-bit number times 1024 does not fit either, and the parse
        // reports failure and not a wrapped size.
        struct Parse
        {
            const char* text;
            bool parsed;
            int64_t bytes;
        };
        for (const Parse& row :
             {Parse{"3 MB", true, 3 * 1048576}, Parse{" 2kb ", true, 2048}, Parse{"4gb", true, int64_t(4) << 30},
              Parse{"1024 Bytes", true, 1024}, Parse{"7", true, 70}, Parse{"1.5 KB", false, 0}, Parse{"MB", false, 0},
              Parse{"9223372036854775807 KB", false, 0}})
        {
            SCOPED_TRACE(row.text);
            // The -1 shows that a failed parse writes 0 into the output and does not leave it
            // alone.
            int64_t bytes = -1;
            // The last argument is the multiplier for a number without a unit, which is why "7"
            // gives 70.
            EXPECT_EQ(StringHelpers::FromNicifiedMemorySize(row.text, bytes, 10), row.parsed);
            EXPECT_EQ(bytes, row.bytes);
        }
    }

    // Which errors tell of a fault in the code and which of wrong data.
    TEST(ExceptionHelpers, NullReferencesExactIndexErrorsAndArgumentErrorsIndicateBugs)
    {
        namespace is = KolviEngine::InputSystem;
        // Inherits its constructors and adds nothing: what counts is that its type is no longer
        // exactly the index error, so the helper must not treat it as one. For the null reference
        // error the rule is looser, and the class derived from it below still indicates a bug.
        class PastTheLastRow : public is::IndexOutOfRangeException
        {
          public:
            using is::IndexOutOfRangeException::IndexOutOfRangeException;
        };
        class NoTarget : public is::NullReferenceException
        {
          public:
            using is::NullReferenceException::NullReferenceException;
        };
        struct Row
        {
            const char* kind;
            std::exception_ptr error;
            bool bug;
        };
        // The pointers keep the concrete class of each error, which the exact check needs. The
        // first row has no error at all, and that case must be caught before a rethrow, because
        // rethrowing a null exception_ptr is not allowed. The standard out_of_range is not the
        // input library's own index error and so does not count, and the int shows that something
        // outside any exception class is tolerated.
        const Row rows[] = {
            {"none", nullptr, false},
            {"null reference", std::make_exception_ptr(is::NullReferenceException("x")), true},
            {"derived from null reference", std::make_exception_ptr(NoTarget("x")), true},
            {"index out of range", std::make_exception_ptr(is::IndexOutOfRangeException("x")), true},
            {"derived from index out of range", std::make_exception_ptr(PastTheLastRow("x")), false},
            {"argument", std::make_exception_ptr(is::ArgumentException("x")), true},
            {"argument null", std::make_exception_ptr(is::ArgumentNullException("x")), true},
            {"argument out of range", std::make_exception_ptr(is::ArgumentOutOfRangeException("x")), true},
            {"invalid operation", std::make_exception_ptr(is::InvalidOperationException("x")), false},
            {"not supported", std::make_exception_ptr(is::NotSupportedException("x")), false},
            {"key not found", std::make_exception_ptr(is::KeyNotFoundException("x")), false},
            {"a standard out of range", std::make_exception_ptr(std::out_of_range("x")), false},
            {"a standard runtime error", std::make_exception_ptr(std::runtime_error("x")), false},
            {"not even an exception class", std::make_exception_ptr(42), false},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.kind);
            EXPECT_EQ(is::ExceptionHelpers::IsExceptionIndicatingBugInCode(row.error), row.bug);
        }
        // The description is the class name without its namespace, a colon and the message. A
        // thrown int has neither a name nor a message, so it gets a fixed text.
        EXPECT_EQ(is::ExceptionHelpers::Describe(std::make_exception_ptr(is::InvalidOperationException("no press"))),
                  "InvalidOperationException: no press");
        EXPECT_EQ(is::ExceptionHelpers::Describe(std::make_exception_ptr(42)), "an exception of an unknown kind");
    }

    TEST(NumberHelpers, AligningRoundsUpToTheNextMultipleInBothForms)
    {
        struct Unsigned
        {
            uint32_t number, alignment, aligned;
        };
        // Powers of two take the mask, the rest the remainder: both must give the same rounding,
        // also where the sum wraps.
        for (const Unsigned& row : {Unsigned{0, 4, 0}, Unsigned{1, 4, 4}, Unsigned{4, 4, 4}, Unsigned{21, 4, 24},
                                    Unsigned{7, 1, 7}, Unsigned{7, 3, 9}, Unsigned{9, 3, 9}, Unsigned{10, 6, 12},
                                    Unsigned{0xFFFFFFFDu, 4, 0}, Unsigned{0xFFFFFFFEu, 3, 0xFFFFFFFFu},
                                    Unsigned{0xFFFFFFFDu, 7, 3}, Unsigned{1, 0x80000000u, 0x80000000u}})
        {
            // 21 by 4 leaves 1, so 3 is added to reach 24. The sums wrap at 2^32 without an error:
            // 0xFFFFFFFD by 4 would be 2^32 and becomes 0, and by 7 it would be 2^32 + 3 and
            // becomes 3. A caller near the upper end can thus get a result smaller than its
            // number.
            SCOPED_TRACE(std::to_string(row.number) + " by " + std::to_string(row.alignment));
            EXPECT_EQ(NumberHelpers::AlignToMultipleOf(row.number, row.alignment), row.aligned);
        }
        struct Signed
        {
            int32_t number, alignment, aligned;
        };
        // The remainder has the number's sign: -5 by 4 leaves -1, so 4 + 1 is added.
        for (const Signed& row :
             {Signed{5, 4, 8}, Signed{8, 4, 8}, Signed{-8, 4, -8}, Signed{-5, 4, 0}, Signed{-1, 4, 4}, Signed{5, -4, 0},
              Signed{7, -1, 7}, Signed{INT_MIN, -1, INT_MIN}, Signed{INT_MAX, 4, INT_MIN}, Signed{0, 3, 0}})
        {
            // A negative alignment moves the other way: 5 by -4 leaves 1, and -4 - 1 is added,
            // which gives 0. INT_MIN by -1 needs care, since that division overflows in C++, and
            // INT_MAX by 4 wraps round to INT_MIN.
            SCOPED_TRACE(std::to_string(row.number) + " by " + std::to_string(row.alignment));
            EXPECT_EQ(NumberHelpers::AlignToMultipleOf(row.number, row.alignment), row.aligned);
        }
        // An alignment of 0 has no multiples to round to, and a plain remainder by it would be
        // undefined.
        EXPECT_THROW(NumberHelpers::AlignToMultipleOf(5u, 0u), KolviEngine::InputSystem::ArgumentException);
        EXPECT_THROW(NumberHelpers::AlignToMultipleOf(5, 0), KolviEngine::InputSystem::ArgumentException);
        // Evaluated while compiling, so the function must stay constexpr even though it can throw.
        static_assert(NumberHelpers::AlignToMultipleOf(21u, 4u) == 24u, "usable in constant expressions");
    }

    TEST(MagnitudeComparers, VectorsOrderByLengthAndANaNLengthEqualsAnything)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Row
        {
            const char* name;
            KolviEngine::InputSystem::Vector3 a, b;
            int32_t order;
        };
        // The 2D rows drop z; each row is also tried with a and b swapped.
        const Row rows[] = {
            {"shorter", {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, -1},
            {"same length, other direction", {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0},
            {"a negative component counts by its size", {0.0f, -3.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, 1},
            {"an infinite component is longest", {inf, 0.0f, 0.0f}, {1e10f, 0.0f, 0.0f}, 1},
            {"a NaN component", {nan, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 0},
            {"NaN against NaN", {0.0f, nan, 0.0f}, {nan, 1.0f, 0.0f}, 0},
        };
        // The third row compares 3 with the square root of 8, so signs and single components must
        // not decide. With a NaN length neither smaller nor greater is true, which leaves 0.
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            const KolviEngine::InputSystem::Vector2 a2{row.a.x, row.a.y};
            const KolviEngine::InputSystem::Vector2 b2{row.b.x, row.b.y};
            EXPECT_EQ(Vector2MagnitudeComparer().Compare(a2, b2), row.order);
            // Swapping the sides must flip the sign and nothing else; a comparer without that
            // property would make a sort depend on the order of its input.
            EXPECT_EQ(Vector2MagnitudeComparer().Compare(b2, a2), -row.order);
            EXPECT_EQ(Vector3MagnitudeComparer().Compare(row.a, row.b), row.order);
            EXPECT_EQ(Vector3MagnitudeComparer().Compare(row.b, row.a), -row.order);
        }
        // Only z differs: the 3D comparer must look at it.
        EXPECT_EQ(Vector3MagnitudeComparer().Compare({1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.5f}), -1);
    }

    TEST(Substring, ViewsCompareWithoutCopying)
    {
        const std::string text = "<Gamepad>/leftStick";
        // The numbers are a start and a length: seven characters from index 1 of text. The view
        // points into text, so text has to live as long as the view does.
        const Substring device(text, 1, 7);
        EXPECT_EQ(device, std::string_view("Gamepad"));
        EXPECT_TRUE(device == InternedString("GAMEPAD"));
        EXPECT_FALSE(device == InternedString("Gamepa"));
        // The literal is split because the e would otherwise be read as another hex digit of the
        // escape before it. The two sides differ in byte length, so a comparison that checks the
        // lengths first would miss this match.
        EXPECT_TRUE(Substring("\xE2\x84\xAA"
                              "ey") == InternedString("KEY"))
            << "the Kelvin sign is a k";
        EXPECT_TRUE(Substring("") == InternedString());
        EXPECT_FALSE(Substring("") == InternedString("a"));
        EXPECT_EQ(device[0], 'G');
        // Index 7 is the > in the text behind the view. The bound is the view's length, not the
        // text's.
        EXPECT_THROW(device[7], KolviEngine::InputSystem::ArgumentOutOfRangeException);
        EXPECT_EQ(device.Substr(4), "pad");
        EXPECT_EQ(device.Substr(0, 4), "Game");
        EXPECT_TRUE(device.StartsWith("Game"));
        // The asked text is one longer than the view, so it must give false and not read past the
        // end.
        EXPECT_FALSE(Substring(text, 10).StartsWith("leftStickX"));
        EXPECT_LT(Substring("zzz"), Substring("aaaa")) << "the shorter view orders first";
        // Two views over different memory are equal and hash alike, so either can serve as a key
        // for the other.
        EXPECT_EQ(Substring(text, 10), Substring("leftStick"));
        EXPECT_EQ(Substring(text, 10).GetHashCode(), Substring("leftStick").GetHashCode());
        // A null text gives an empty view with a fixed hash of 0.
        const Substring none(static_cast<const char*>(nullptr));
        EXPECT_TRUE(none.isEmpty());
        EXPECT_EQ(none.ToString(), "");
        EXPECT_EQ(none.GetHashCode(), 0u);
        EXPECT_EQ(none, std::string_view(""));

        // A comparison kind decides how views of one length compare; length still comes first.
        const Substring upper("GAMEPAD");
        EXPECT_NE(Substring::Compare(device, upper, StringComparison::Ordinal), 0);
        EXPECT_EQ(Substring::Compare(device, upper, StringComparison::OrdinalIgnoreCase), 0);
        // By character code B (0x42) comes before a (0x61); ignoring case, b follows a, hence 1.
        EXPECT_EQ(Substring::Compare(Substring("B"), Substring("a"), StringComparison::OrdinalIgnoreCase), 1);
        EXPECT_EQ(Substring::Compare(Substring("zzz"), Substring("AAAA"), StringComparison::OrdinalIgnoreCase), -1);
    }

    TEST(CodeIdentifierHelpers, IdentifiersAndTypeNamesFromFreeText)
    {
        namespace ids = KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers;
        struct Row
        {
            const char* name;
            bool proper;
            bool namespaceName;
            const char* typeName;
        };
        // Characters that cannot stand in an identifier are dropped, and the first letter is
        // raised: "Look Around" gives LookAround. A digit in front gets an underscore, so "2nd
        // fire" becomes _2ndfire, but in "Kolvi.2D" the 2 ends up inside the name and needs none.
        // For a namespace name each part between dots must be an identifier, which rules out
        // "Kolvi..Input" with its empty part and "Kolvi.2D".
        const Row rows[] = {
            {"fire", true, true, "Fire"},
            {"_move2", true, true, "_move2"},
            {"Look Around", false, false, "LookAround"},
            {"2nd fire", false, false, "_2ndfire"},
            {"Kolvi.Input", false, true, "KolviInput"},
            {"Kolvi..Input", false, false, "KolviInput"},
            {"Kolvi.2D", false, false, "Kolvi2D"},
            // Letters and digits of every script count; only a lower-case first letter is raised.
            {"\xC3\xA9t\xC3\xA9", true, true, "\xC3\x89t\xC3\xA9"},               // été: Été
            {"spr\xC3\xBCnge 2", false, false, "Spr\xC3\xBCnge2"},                // sprünge 2
            {"\xE8\xB7\xB3\xE8\xB7\x83", true, true, "\xE8\xB7\xB3\xE8\xB7\x83"}, // a caseless name
            {"\xC7\x85x", true, true, "\xC7\x85x"},                               // title case stays
            {"\xC7\x86x", true, true, "\xC7\x84x"},                               // its lower case rises
            {"\xD9\xA3"
             "d",
             false, false,
             "_\xD9\xA3"
             "d"},                                // another script's digit leads
            {"x\xE2\x85\xAB", false, false, "X"}, // a Roman numeral is no letter
            {"a\xFF\xC3"
             "b",
             false, false, "Ab"}, // malformed bytes are dropped
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(ids::IsProperIdentifier(row.name), row.proper);
            EXPECT_EQ(ids::IsEmptyOrProperNamespaceName(row.name), row.namespaceName);
            EXPECT_EQ(ids::MakeTypeName(row.name), row.typeName);
        }
        // MakeIdentifier leaves the case of the first letter alone; raising it is what
        // MakeTypeName adds.
        EXPECT_EQ(ids::MakeIdentifier("look around", "Action"), "lookaroundAction") << "the suffix is kept as given";
        EXPECT_FALSE(ids::IsProperIdentifier(""));
        // The variants with Empty in their name accept "", while the strict test refuses it and
        // MakeIdentifier throws, having nothing to build from.
        EXPECT_TRUE(ids::IsEmptyOrProperIdentifier(""));
        EXPECT_TRUE(ids::IsEmptyOrProperNamespaceName(""));
        EXPECT_THROW(ids::MakeIdentifier(""), KolviEngine::InputSystem::ArgumentNullException);
    }

    TEST(DynamicBitfieldTest, WordsGrowOnlyAndIndicesAreBoundedByThem)
    {
        DynamicBitfield bits;
        // Bits are kept in words of 64, and the count of words rounds up: 64 bits fit one word, 65
        // need two.
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(0), 0);
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(64), 1);
        EXPECT_EQ(DynamicBitfield::LengthInUlongs(65), 2);
        bits.SetLength(1);
        EXPECT_FALSE(bits.TestBit(5));
        EXPECT_FALSE(bits.array.extraValues) << "the first word needs no heap";
        // Any bit of the last word, past the length.
        bits.SetBit(63);
        EXPECT_TRUE(bits.TestBit(63));
        // Bit 64 is the first bit of a second word, which a length of 1 did not allocate. Setting
        // a bit does not grow the field; SetLength has to come first.
        EXPECT_THROW(bits.SetBit(64), KolviEngine::InputSystem::ArgumentOutOfRangeException);

        bits.SetLength(65);
        ASSERT_EQ(bits.array.Count(), 2);
        bits.SetBit(64);
        // Index 64 falls on the lowest bit of the second word, 64 - 64 = 0, so that word is 1.
        EXPECT_EQ(bits.array[1], 1u);
        // 200 bits need four words, so indices up to 255 are usable from here on.
        bits.SetLength(200);
        bits.SetBit(199);
        // Shrinking changes length but gives back no words and clears no bits: the count stays 4
        // and bit 199 is still set. Growing again later would bring the old bits back into the
        // length.
        bits.SetLength(10);
        EXPECT_EQ(bits.length, 10);
        EXPECT_EQ(bits.array.Count(), 4);
        EXPECT_TRUE(bits.TestBit(63) && bits.TestBit(64) && bits.TestBit(199));
        bits.ClearBit(64);
        EXPECT_FALSE(bits.TestBit(64));
        // 256 is 4 * 64, the first index past the last word. Reading is bounded in the same way as
        // writing.
        EXPECT_THROW(bits.TestBit(256), KolviEngine::InputSystem::ArgumentOutOfRangeException);
        EXPECT_THROW(bits.ClearBit(-1), KolviEngine::InputSystem::ArgumentOutOfRangeException);
    }
    namespace
    {
        struct Thing
        {
            int id;
        };
        using ThingView = KolviEngine::InputSystem::ReadOnlyArrayView<const Thing*>;
        using OneOrView = KolviEngine::InputSystem::SingleOrList<const Thing*, ThingView>;

        // Walks a value through its begin and end, so the tests also cover the range-based loop
        // and not just the indexer and the enumerator.
        std::vector<int> Walked(const OneOrView& value)
        {
            std::vector<int> ids;
            for (const Thing* thing : value)
                ids.push_back(thing->id);
            return ids;
        }
    } // namespace

    TEST(SingleOrList, OneElementReadsAsAListOfOne)
    {
        using KolviEngine::InputSystem::ArgumentOutOfRangeException;
        const Thing pad{7};
        const OneOrView one = &pad; // taken where a list is, without one made for it
        EXPECT_TRUE(one.isSingle());
        EXPECT_EQ(one.Count(), 1);
        EXPECT_EQ(one[0], &pad);
        // Index 1 is refused as it would be in a real list of one, and a negative index is refused
        // too.
        EXPECT_THROW(one[1], ArgumentOutOfRangeException);
        EXPECT_THROW(one[-1], ArgumentOutOfRangeException);
        EXPECT_EQ(Walked(one), std::vector<int>{7});
        EXPECT_EQ(Walked(OneOrView::FromValue(&pad)), std::vector<int>{7});

        // The enumerator begins in front of the first element, so MoveNext must be called before
        // Current.
        OneOrView::Enumerator steps = one.GetEnumerator();
        EXPECT_THROW(steps.Current(), ArgumentOutOfRangeException); // before the first step
        ASSERT_TRUE(steps.MoveNext());
        EXPECT_EQ(steps.Current(), &pad);
        EXPECT_FALSE(steps.MoveNext());
        // A second call past the end still answers false; the position must not run on or come
        // round to the element again.
        EXPECT_FALSE(steps.MoveNext());
        EXPECT_THROW(steps.Current(), ArgumentOutOfRangeException); // past the end
        // Reset goes back to before the first element, so MoveNext is needed again before reading.
        steps.Reset();
        ASSERT_TRUE(steps.MoveNext());
        EXPECT_EQ(steps.Current(), &pad);
        steps.Dispose();
    }

    TEST(SingleOrList, AViewIsReadThroughWithItsOwnChecks)
    {
        using KolviEngine::InputSystem::ArgumentOutOfRangeException;
        const Thing a{1}, b{2}, c{3};
        const std::vector<const Thing*> things = {&a, &b, &c};
        // The view is a pointer and a count over the vector's memory, so the vector must stay
        // alive and unchanged in size while three is used.
        const OneOrView three = ThingView(things.data(), 3);
        EXPECT_FALSE(three.isSingle());
        EXPECT_EQ(three.Count(), 3);
        EXPECT_EQ(three[2], &c);
        EXPECT_THROW(three[3], ArgumentOutOfRangeException);
        EXPECT_EQ(Walked(three), (std::vector<int>{1, 2, 3}));
        // FromList says outright which form is meant, as FromValue does above for a single
        // element. The view starts at the second element, so the walk gives 2 and 3.
        EXPECT_EQ(Walked(OneOrView::FromList(ThingView(things.data() + 1, 2))), (std::vector<int>{2, 3}));
        OneOrView::Enumerator steps = three.GetEnumerator();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(steps.MoveNext());
        EXPECT_FALSE(steps.MoveNext());
        // Here too a step after the end stays false, as with the single element.
        EXPECT_FALSE(steps.MoveNext());

        // The default value holds the empty view: nothing to read, nothing raised.
        const OneOrView none;
        EXPECT_EQ(none.Count(), 0);
        EXPECT_TRUE(Walked(none).empty());
        // An enumerator over nothing ends at the first step.
        EXPECT_FALSE(none.GetEnumerator().MoveNext());
    }

    TEST(SingleOrList, AListObjectIsSharedAndItsCountReadAtEveryStep)
    {
        using KolviEngine::InputSystem::NullReferenceException;
        using OneOrList = KolviEngine::InputSystem::SingleOrList<const Thing*, const ThingView*>;
        // The cast makes clear that the null is a missing list and not a single null element.
        // Creating the value does not throw; the first use does, be it the count, an index or a
        // step.
        const OneOrList missing = static_cast<const ThingView*>(nullptr);
        EXPECT_THROW(missing.Count(), NullReferenceException);
        EXPECT_THROW(missing[0], NullReferenceException);
        EXPECT_THROW(missing.GetEnumerator().MoveNext(), NullReferenceException);

        const Thing a{1}, b{2}, c{3};
        const std::vector<const Thing*> things = {&a, &b, &c};
        ThingView list(things.data(), 3);
        // This form keeps the address of the list, so changes to list are seen through shared, and
        // list has to outlive it.
        const OneOrList shared = &list;
        OneOrList::Enumerator steps = shared.GetEnumerator();
        ASSERT_TRUE(steps.MoveNext());
        EXPECT_EQ(steps.Current(), &a);
        list = ThingView(things.data(), 1); // the list shrinks under the walk
        // After the first step the next index is 1, and the count, read afresh, is now 1 as well,
        // so the walk ends. A count remembered from the start would have gone on to the second
        // element.
        EXPECT_FALSE(steps.MoveNext());
        EXPECT_EQ(shared.Count(), 1);
    }
} // namespace input_utilities_tests
