/*
 * Checks that each generated seed survives a read into a LineRenderer and then runs it through the
 * fuzz harness. Seeds are written to the corpus folder only on request, before the same in-memory
 * bytes are checked.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/LineRendererFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds must read back whole.
TEST(LineRendererFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "renderers");
    const LineRendererFuzz::Seeds seeds = LineRendererFuzz::LineRendererSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredLineRenderer/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Same order as the seed table: stroke 5, rounded-loop 4, capped 3. A seed added there needs
    // its point count here, or the index runs past this array.
    const int points[] = {5, 4, 3};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        LineRenderer* line = Object::Produce<LineRenderer>();
        ReadObjectFromVector(*line, seeds[i].second);
        EXPECT_EQ(line->GetPositionsCount(), points[i]) << seeds[i].first;
        // Reset leaves one width key at time 0 and SetEndWidth adds the second at time 1.
        EXPECT_EQ(line->GetParameters().widthCurve.GetKeyCount(), 2) << seeds[i].first;
        Object::DestroyAndFree(line);
        LineRendererFuzz::ReadStoredLineRenderer(seeds[i].second.data(), seeds[i].second.size());
    }
}
