/*
 * Checks that each trail seed reads back into a fresh TrailRenderer with its expected time and a
 * two-key width curve, then passes the same bytes to the fuzz harness's reader; on request it
 * first writes the seeds out as corpus files.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/TrailRendererFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds must read back whole.
TEST(TrailRendererFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "renderers");
    const TrailRendererFuzz::Seeds seeds = TrailRendererFuzz::TrailRendererSeeds();
    // Only the first character counts, so "10" also writes; an unset variable skips the block.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredTrailRenderer/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Paired with the seeds by index: adding or reordering seeds means editing this list too.
    const float times[] = {5.0f, 1.5f, 2.0f};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        TrailRenderer* trail = Object::Produce<TrailRenderer>();
        ReadObjectFromVector(*trail, seeds[i].second);
        EXPECT_EQ(trail->GetTime(), times[i]) << seeds[i].first;
        EXPECT_EQ(trail->GetParameters().widthCurve.GetKeyCount(), 2) << seeds[i].first;
        Object::DestroyAndFree(trail);
        TrailRendererFuzz::ReadStoredTrailRenderer(seeds[i].second.data(), seeds[i].second.size());
    }
}
