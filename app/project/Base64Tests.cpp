/*
 * Checks known base64 pairs in both directions, then texts that decoding must refuse.
 */
#include "app/project/Base64.h"

#include <gtest/gtest.h>

using namespace studio;

TEST(Base64, EncodesTheStandardAlphabetWithPadding)
{
    // Lengths 0 to 4 reach each kind of tail; 0xFB 0xFF gives the indexes 62, 63 and 60, so '+'
    // and '/' both appear.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, coded] : cases)
    {
        EXPECT_EQ(EncodeBase64(plain.data(), plain.size()), coded);
        std::vector<uint8_t> back;
        ASSERT_TRUE(DecodeBase64(coded, back)) << coded;
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
}

TEST(Base64, DecodingRefusesAnythingButStrictText)
{
    const char* bad[] = {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9-", "Zh==", "Zm9=", "=Zm9"};
    for (const char* text : bad)
    {
        // Starts non-empty to show that a refusal clears it.
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(DecodeBase64(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}
