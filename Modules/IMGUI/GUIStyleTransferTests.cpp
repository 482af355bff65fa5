// The stored form of a GUI style: a written style reads back equal, bytes that end early
// are refused, and the fuzz corpus seeds read as they were written.
#include "Modules/IMGUI/GUIStyleFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(GUIStyleTransfer, AWrittenStyleReadsBackEqual)
{
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    GUIStyle read;
    ASSERT_TRUE(ReadGUIStyle(seeds[1].second, read));
    EXPECT_EQ("button", std::string(read.m_Name.c_str()));
    EXPECT_EQ(11003, read.m_Hover.m_Background);
    EXPECT_EQ(RectOffset(6, 6, 3, 3), read.m_Padding);
    EXPECT_EQ(4, read.m_Alignment);
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_EQ(Vector2f(1, -2), read.m_ContentOffset);
    EXPECT_EQ(24.0f, read.m_FixedHeight);
    std::vector<uint8_t> again;
    WriteGUIStyle(read, again);
    EXPECT_EQ(seeds[1].second, again);
}

TEST(GUIStyleTransfer, BytesThatEndEarlyAreRefused)
{
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    const std::vector<uint8_t>& whole = seeds[1].second;
    for (size_t cut : {size_t(0), size_t(3), size_t(40), whole.size() - 1})
    {
        GUIStyle style;
        EXPECT_FALSE(ReadGUIStyle(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)), style))
            << cut;
    }
    // A name length past the end is refused, not read.
    std::vector<uint8_t> huge = whole;
    huge[0] = huge[1] = huge[2] = 0xff;
    huge[3] = 0x7f;
    GUIStyle style;
    EXPECT_FALSE(ReadGUIStyle(huge, style));
}

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed by
// the fuzz.replay test.
TEST(GUIStyleFuzzCorpus, SeedsReplay)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "imgui");
    const GUIStyleFuzz::Seeds seeds = GUIStyleFuzz::StyleSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredGUIStyle/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    ASSERT_EQ(3u, seeds.size());
    for (const auto& seed : seeds)
        GUIStyleFuzz::ReadStoredStyle(seed.second.data(), seed.second.size());
}
