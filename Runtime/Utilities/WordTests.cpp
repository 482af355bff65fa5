#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Word, StringToIntOnBlanksSignsAndJunk)
{
    struct Case
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {" \t\n\v\f\r42", 42},
        {"+17", 17},
        {"-17", -17},
        {"--5", 0},
        {"+-5", 0},
        {"- 5", 0},
        {"12abc", 12},
        {"abc12", 0},
        {"007", 7},
        {"3.9", 3},
        {"2147483647", 2147483647},
        {"-2147483648", (int32_t)0x80000000u},
        {"4294967297", 1}, // keeps the low 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringToInt(c.text, std::strlen(c.text)), c.value) << "'" << c.text << "'";
}

TEST(Word, StringToIntStopsAtTheGivenLength)
{
    EXPECT_EQ(StringToInt("12345", 3), 123);
    EXPECT_EQ(StringToInt(core::string_ref("-9", 1)), 0);
}

TEST(Word, StringToInt64AndUnsignedForms)
{
    EXPECT_EQ(StringToInt64(" -9000000000"), -9000000000LL);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(StringToUInt64("-1"), 0u);
    EXPECT_EQ(StringToUInt32("-1"), 0u);
    EXPECT_EQ(StringToUInt32("4000000000"), 4000000000u);
}

TEST(Word, SimpleStringToDoubleTable)
{
    struct Case
    {
        const char* text;
        float value;
        size_t end;
    } cases[] = {
        {"", 0.0f, 0},
        {"1.5", 1.5f, 3},
        {"-2.25x", -2.25f, 5},
        {"+3", 3.0f, 2},
        {".5", 0.5f, 2},
        {"7.", 7.0f, 2},
        {" 1", 0.0f, 0},  // no blanks skipped
        {"1e5", 1.0f, 1}, // no exponent
        {"--1", 0.0f, 1},
        {"0.1", 0.1f, 3}, // rounded to float
        {"123456789", 123456792.0f, 9},
    };
    for (const Case& c : cases)
    {
        size_t end = 999;
        EXPECT_EQ(SimpleStringToDouble(c.text, &end), c.value) << "'" << c.text << "'";
        EXPECT_EQ(end, c.end) << "'" << c.text << "'";
        EXPECT_EQ(SimpleStringToFloat(c.text), c.value) << "'" << c.text << "'";
    }
    EXPECT_EQ(SimpleStringToDouble("4.5"), 4.5f);
}

TEST(Word, HexStringToBytesUsesLetterValues)
{
    unsigned char out[6] = {};
    HexStringToBytes("0aFf7Gzz", 4, out);
    EXPECT_EQ(out[0], 0x0a);
    EXPECT_EQ(out[1], 0xff);
    // 'G' is 71 - 55 = 16, so "7G" is 7 * 16 + 16; 'z' is 122 - 87 = 35.
    EXPECT_EQ(out[2], (unsigned char)(7 * 16 + 16));
    EXPECT_EQ(out[3], (unsigned char)(35 * 16 + 35));
    EXPECT_EQ(out[4], 0);
}

TEST(Word, HexStringToBytesStopsAtTheEndOfAShortText)
{
    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    HexStringToBytes("12a", 4, out);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0xa0) << "the missing low digit counts as 0";
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
}

TEST(Word, BytesToHexStringIsLowercaseWithoutTerminator)
{
    const unsigned char bytes[] = {0x00, 0x9f, 0xA0, 0xff};
    char out[9];
    std::memset(out, '#', sizeof(out));
    BytesToHexString(bytes, 4, out);
    EXPECT_EQ(std::string(out, 9), "009fa0ff#");
    EXPECT_EQ(BytesToHexString(bytes, 2), "009f");
}

TEST(Word, FormatBytesThresholds)
{
    struct Case
    {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1024 * 1024 - 1, "1024.0 KB"},
        {1024 * 1024, "1.0 MB"},
        {1024LL * 1024 * 1024 - 1, "1024.0 MB"},
        {1024LL * 1024 * 1024, "1.00 GB"},
        {5LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024, "5.50 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(c.size), c.text) << c.size;
}

TEST(Word, NumberToText)
{
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(UIntToString(4000000000u), "4000000000");
    EXPECT_EQ(Int64ToString(-9000000000LL), "-9000000000");
    EXPECT_EQ(UInt64ToString(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(DoubleToString(1.5), "1.500000");
}

TEST(Word, FormatCutsAtItsBuffer)
{
    std::string big(20000, 'x');
    core::string formatted = Format("%s", big.c_str());
    EXPECT_EQ(formatted.size(), (size_t)kFormatBufferSize - 1);
    EXPECT_EQ(Format("%d-%s", 7, "a"), "7-a");
}

TEST(Word, CaseInsensitiveComparisons)
{
    EXPECT_EQ(StrICmp("Hello", "hELLO"), 0);
    EXPECT_LT(StrICmp("abc", "ABD"), 0);
    EXPECT_GT(StrICmp("abcd", "ABC"), 0);
    EXPECT_EQ(StrNICmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(StrNICmp("abcX", "ABCy", 4), 0);
    EXPECT_TRUE(EndsWith("file.PNG", 8, ".PNG", 4));
    EXPECT_FALSE(EndsWith("file.PNG", 8, ".png", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.PNG", 8, ".png", 4));
    EXPECT_FALSE(EndsWith("g", 1, ".png", 4));
    EXPECT_TRUE(BeginsWith("prefix-rest", "prefix"));
    EXPECT_TRUE(BeginsWith("x", ""));
    EXPECT_TRUE(BeginsWithCaseInsensitive("HTTP://x", "http:"));
    EXPECT_EQ(ToLower("MiXeD 1"), "mixed 1");
    EXPECT_EQ(ToUpper("MiXeD 1"), "MIXED 1");
}

TEST(Word, TrimAndSplit)
{
    EXPECT_EQ(Trim("  \n a b \t"), "a b");
    EXPECT_EQ(Trim("xxaxx", "x"), "a");
    EXPECT_EQ(Trim("xxxx", "x"), "");

    dynamic_array<core::string> parts;
    Split("a,,b,", ',', parts);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1], "");
    EXPECT_EQ(parts[3], "");

    parts.clear();
    Split("OpenGL ES  3.2 Mesa 23.0 extra", ' ', parts, 4, kSplitSkipEmpty);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2], "3.2");
    EXPECT_EQ(parts[3], "Mesa 23.0 extra");

    dynamic_array<core::string_ref> views = SplitStringRef(" a  b ", ' ');
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], "a");
    EXPECT_EQ(views[1], "b");
}

TEST(Word, BoundedStrStr)
{
    const char* text = "one two three";
    EXPECT_EQ(BoundedStrStr(text, "two", 13), text + 4);
    EXPECT_EQ(BoundedStrStr(text, "two", 6), nullptr);
    EXPECT_EQ(BoundedStrStr(text, "", 0), text);
    EXPECT_EQ(BoundedStrStr("ab\0cd", "cd", 5), nullptr);
}

TEST(Word, Base64Decode)
{
    struct Case
    {
        const char* text;
        const char* decoded;
        size_t outSize;
    } cases[] = {
        {"aGVsbG8=", "hello", 16}, {"aGVs\nbG8=", "hello", 16},
        {"aGk=", "hi", 16},        {"aA==", "h", 16},
        {"aGVsbG8=", "", 4}, // output too small
        {"aGV*bG8=", "", 16},      {"", "", 16},
    };
    for (const Case& c : cases)
    {
        char out[16] = {};
        size_t n = Base64Decode(c.text, std::strlen(c.text), out, c.outSize);
        EXPECT_EQ(std::string(out, n), c.decoded) << c.text;
    }
}

TEST(Word, IsUrl)
{
    EXPECT_TRUE(IsUrl("https://example.org/a"));
    EXPECT_TRUE(IsUrl("file:///tmp/x"));
    EXPECT_FALSE(IsUrl("/var/mobile/x.mp4"));
    EXPECT_FALSE(IsUrl("C:/x"));
    EXPECT_FALSE(IsUrl("://x"));
    EXPECT_FALSE(IsUrl("http:"));
}
