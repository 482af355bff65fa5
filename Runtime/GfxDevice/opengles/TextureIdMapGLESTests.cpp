/*
 * Tests the ID map's range and page limits on local maps, and the record functions on the
 * process-wide one. The fixture routes log entries into two global vectors, so tests can check the
 * exact errors or that there were none.
 */
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texture_id_map_tests
{
    std::vector<std::string> s_Messages;
    std::vector<std::string> s_Files;

    // Plain function, since it is registered by address; it keeps message and file in step, so
    // equal indices belong to the same entry.
    void Record(const LogEntry& entry, LogType, bool)
    {
        s_Messages.push_back(entry.message);
        s_Files.push_back(entry.file);
    }

    class TextureIdMapTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The vectors are globals that outlive a test, so entries from an earlier one are
            // dropped before the callback starts adding new ones.
            s_Messages.clear();
            s_Files.clear();
            RegisterLogCallback(&Record);
        }
        void TearDown() override
        {
            UnregisterLogCallback(&Record);
            // The records live in process-wide state; without this, IDs such as 8 would still be
            // present in the next test.
            TextureIdMapGLES::ClearAll();
        }
    };

    TEST_F(TextureIdMapTest, OutOfRangeIdsAreLoggedAndLeaveTheMapAlone)
    {
        GfxResourceIDMap<int> map;
        int value = 7;
        // 1048576 is 0x100000, one past the largest valid ID, so this is the smallest ID that must
        // fail.
        EXPECT_FALSE(map.SetResource(1048576, &value));
        EXPECT_EQ(map.GetResource(1048576), nullptr);
        ASSERT_EQ(s_Messages.size(), 2u);
        EXPECT_EQ(s_Messages[0], "Resource ID out of range in SetResource: 1048576 (max is 1048575)");
        EXPECT_EQ(s_Messages[1], "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
        EXPECT_EQ(s_Files[0], "Runtime/GfxDevice/GfxResourceIDMap");
        // Pages span 1024 IDs, so this stride probes each of the 1024 pages once and shows that
        // the failed store allocated none.
        for (uint32_t id = 0; id < 1048576; id += 1024)
            EXPECT_FALSE(map.HasPageFor(id));
    }

    TEST_F(TextureIdMapTest, LastIdLandsInTheLastEntryOfTheLastPage)
    {
        GfxResourceIDMap<int> map;
        int last = 1, first = 2;
        EXPECT_TRUE(map.SetResource(1048575, &last));
        // 1048575 = 1023 * 1024 + 1023, the last slot of page 1023. That page starts at 1047552,
        // so 1047551 belongs to page 1022, which stays unallocated.
        EXPECT_TRUE(map.HasPageFor(1047552));
        EXPECT_FALSE(map.HasPageFor(1047551));
        EXPECT_EQ(map.GetResource(1048575), &last);
        // Same page as the stored ID but an empty slot; 1024 further down covers the other case,
        // an ID whose page does not exist. Both give null without a log entry.
        EXPECT_EQ(map.GetResource(1047552), nullptr);
        EXPECT_TRUE(map.SetResource(0, &first));
        EXPECT_EQ(map.GetResource(0), &first);
        EXPECT_EQ(map.GetResource(1024), nullptr);
        EXPECT_TRUE(s_Messages.empty());
    }

    TEST_F(TextureIdMapTest, RecordsAreMadeOnceAsPlainTwoDimensionalTextures)
    {
        TextureGLES* a = TextureIdMapGLES::GetOrCreate(42);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->name, 0u);
        EXPECT_EQ(a->target, 0x0DE1u);
        EXPECT_EQ(a->format, 8u);
        EXPECT_EQ(a->mipCount, 1u);
        EXPECT_EQ(TextureIdMapGLES::GetOrCreate(42), a);
        EXPECT_EQ(TextureIdMapGLES::Query(42), a);
        TextureIdMapGLES::Remove(42);
        EXPECT_EQ(TextureIdMapGLES::Query(42), nullptr);
        EXPECT_TRUE(s_Messages.empty());
    }

    TEST_F(TextureIdMapTest, OutOfRangeIdsGetNoRecordHoweverOftenTheyAreAskedFor)
    {
        // Compared with a starting count rather than zero, so the check holds whatever the map
        // already owns.
        const size_t before = TextureIdMapGLES::OwnedCount();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(TextureIdMapGLES::GetOrCreate(0x100000), nullptr);
        EXPECT_EQ(before, TextureIdMapGLES::OwnedCount());
        // Each request says both that the look-up and that the store were out of range.
        ASSERT_EQ(s_Messages.size(), 6u);
        // Three requests log two messages each, look-up first, so even indices hold GetResource
        // and odd ones SetResource.
        for (size_t i = 0; i < s_Messages.size(); i += 2)
        {
            EXPECT_EQ(s_Messages[i], "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
            EXPECT_EQ(s_Messages[i + 1], "Resource ID out of range in SetResource: 1048576 (max is 1048575)");
        }
    }

    TEST_F(TextureIdMapTest, AliasesCopyTheRecordAndRemoveFreesOnlyTheirOwn)
    {
        TextureGLES* source = TextureIdMapGLES::GetOrCreate(7);
        source->name = 99;
        source->width = 16;
        TextureGLES* alias = TextureIdMapGLES::Alias(8, *source);
        ASSERT_NE(alias, nullptr);
        EXPECT_NE(alias, source);
        EXPECT_EQ(99u, alias->name);
        EXPECT_EQ(16u, alias->width);
        TextureIdMapGLES::Remove(7);
        // The alias holds its own copy of the fields, so the name 99 is still readable after the
        // source record has been freed.
        EXPECT_EQ(99u, TextureIdMapGLES::Query(8)->name);
    }
} // namespace texture_id_map_tests
