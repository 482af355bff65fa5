/*
 * Checks the preference functions against the in-memory store: strict kinds, key mapping and the
 * callbacks around a full delete. The fixture gives each test an empty store.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <gtest/gtest.h>

namespace
{
    class PlayerPrefsFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Null selects the memory store, which lives as long as the process, so it must also
            // be emptied or values from an earlier test would remain.
            SetPlayerPrefsStore(nullptr);
            PlayerPrefsDeleteAll();
        }
        void TearDown() override { PlayerPrefsDeleteAll(); }
    };

    // Keeps one analytics-like identifier across a delete-all.
    core::string g_KeptId;
    // Runs twice per delete: with false it saves the identifier, with true it writes it back. An
    // empty identifier is not written, so no key appears that was not there before.
    void KeepIdentifier(bool after)
    {
        if (!after)
            g_KeptId = PlayerPrefsGetString("kolvi.player_sessionid", "");
        else if (!g_KeptId.empty())
            PlayerPrefsSetString("kolvi.player_sessionid", g_KeptId);
    }

    TEST_F(PlayerPrefsFixture, TypedValuesDoNotConvertBetweenKinds)
    {
        PlayerPrefsSetInt("count", 7);
        PlayerPrefsSetFloat("volume", 0.25f);
        PlayerPrefsSetString("name", "Kolvi");
        struct Case
        {
            const char* key;
            int32_t asInt;
            float asFloat;
            const char* asString;
        };
        // The defaults (-1, -1.0f, "default") differ from every stored value, so a conversion
        // between kinds would show up. For example, "count" holds 7 but must read -1.0f as a
        // float.
        const Case cases[] = {
            {"count", 7, -1.0f, "default"},
            {"volume", -1, 0.25f, "default"},
            {"name", -1, -1.0f, "Kolvi"},
            {"missing", -1, -1.0f, "default"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(PlayerPrefsGetInt(c.key, -1), c.asInt);
            EXPECT_EQ(PlayerPrefsGetFloat(c.key, -1.0f), c.asFloat);
            EXPECT_EQ(PlayerPrefsGetString(c.key, "default"), c.asString);
        }
        EXPECT_TRUE(PlayerPrefsHasKey("count"));
        EXPECT_FALSE(PlayerPrefsHasKey("missing"));
        // A later set of another kind replaces the value.
        PlayerPrefsSetString("count", "seven");
        EXPECT_EQ(PlayerPrefsGetInt("count", -1), -1);
    }

    TEST_F(PlayerPrefsFixture, AtSignAndUnderscoreNameTheSameValue)
    {
        // Written under one spelling and read under the other, in both directions, to show that
        // reads and writes map keys alike.
        PlayerPrefsSetInt("user@mail", 3);
        EXPECT_EQ(PlayerPrefsGetInt("user_mail", 0), 3);
        PlayerPrefsSetInt("user_mail", 4);
        EXPECT_EQ(PlayerPrefsGetInt("user@mail", 0), 4);
        EXPECT_EQ(PlayerPrefsKey("@a@"), "_a_");
        EXPECT_EQ(PlayerPrefsKey(""), "");
    }

    TEST_F(PlayerPrefsFixture, DeleteAllRunsCallbacksAroundTheClear)
    {
        PlayerPrefsSetString("kolvi.player_sessionid", "abc");
        PlayerPrefsSetInt("other", 1);
        PlayerPrefsDeleteAllCallbacks().Register(&KeepIdentifier);
        PlayerPrefsDeleteAllWithCallbacks();
        // The list is shared by the whole process, so the callback is removed before later tests
        // can trigger it.
        PlayerPrefsDeleteAllCallbacks().Unregister(&KeepIdentifier);
        EXPECT_EQ(PlayerPrefsGetString("kolvi.player_sessionid", ""), "abc");
        EXPECT_FALSE(PlayerPrefsHasKey("other"));
    }

} // namespace
