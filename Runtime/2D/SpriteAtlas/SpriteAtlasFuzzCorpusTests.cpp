/*
 * Rebuilds the sprite-atlas fuzz seeds in memory, writes them to the corpus folder on request, and
 * checks that each one loads through the same reader the fuzz target uses.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlasFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test.
TEST(SpriteAtlasFuzzCorpus, SeedsReadBackWithTheirRecords)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "sprites");
    const SpriteAtlasFuzz::Seeds seeds = SpriteAtlasFuzz::AtlasSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredSpriteAtlas/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    ASSERT_EQ(seeds.size(), 2u);
    // Seeds come in the order of the kinds table: the empty atlas first, then the one whose three
    // keys differ, so none of its records merge.
    EXPECT_EQ(SpriteAtlasFuzz::ReadStoredAtlas(seeds[0].second.data(), seeds[0].second.size()), 0u);
    EXPECT_EQ(SpriteAtlasFuzz::ReadStoredAtlas(seeds[1].second.data(), seeds[1].second.size()), 3u);
}
