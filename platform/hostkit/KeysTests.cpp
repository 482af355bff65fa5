#include "platform/hostkit/Keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
    struct KeyRow
    {
        const char* name;
        int32_t code;
        const char* script;
        unsigned long keysym;
    };
    constexpr KeyRow kRows[] = {
#define KOLVI_KEY(Name, code, engine, script, keysym) {#Name, code, script, keysym},
#define KOLVI_KEY_ALIAS(code, script, keysym) {"alias", code, script, keysym},
#include "platform/hostkit/KeyCodes.inc"
    };
} // namespace

// A code, script name or key symbol given twice would leave one of its rows unreachable
// (the first match wins), so every row must round-trip through the host's lookups.
TEST(KeysTest, EveryRowOfTheKeyTableIsReachable)
{
    std::set<int32_t> codes;
    for (const KeyRow& row : kRows)
    {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) != "alias")
        {
            EXPECT_TRUE(codes.insert(row.code).second) << "code given twice";
        }
        if (row.script != nullptr)
        {
            EXPECT_EQ(hk::KeyCodeFromName(row.script), row.code);
        }
        if (row.keysym != 0)
        {
            EXPECT_EQ(hk::KeyCodeFromKeysym(row.keysym), row.code);
        }
    }
}

TEST(KeysTest, LettersReadAsTheirKeyWhicheverCaseTheyType)
{
    EXPECT_EQ(hk::KeyCodeFromKeysym('Z'), 'z');
    EXPECT_EQ(hk::KeyCodeFromKeysym('z'), 'z');
    EXPECT_EQ(hk::KeyCodeFromKeysym(0xff8d), 13); // keypad Enter confirms like Return
    EXPECT_EQ(hk::KeyCodeFromKeysym(0), 0);
    EXPECT_EQ(hk::KeyCodeFromKeysym('!'), 0); // no key of its own here
    EXPECT_EQ(hk::KeyCodeFromName("kp10"), 0);
    EXPECT_EQ(hk::KeyCodeFromName("Return"), 0);
}
