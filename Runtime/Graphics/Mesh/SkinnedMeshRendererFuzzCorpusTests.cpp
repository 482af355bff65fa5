#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds read back whole and deform their mesh, but for the one
// whose bone list is shorter than the bind poses.
TEST(SkinnedMeshFuzzCorpus, SeedsReadBackAndDeform)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "renderers");
    const SkinnedMeshRendererFuzz::Seeds seeds = SkinnedMeshRendererFuzz::SkinnedMeshSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredSkinnedMesh/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    ASSERT_EQ(seeds.size(), 4u);
    for (const auto& seed : seeds)
    {
        const bool deformed = SkinnedMeshRendererFuzz::ReadAndDeform(seed.second.data(), seed.second.size());
        EXPECT_EQ(deformed, seed.first != "bones-missing") << seed.first;
    }
    // Cut inputs are refused before anything is read.
    const std::vector<uint8_t>& whole = seeds[0].second;
    EXPECT_FALSE(SkinnedMeshRendererFuzz::ReadAndDeform(whole.data(), 4));
    std::vector<uint8_t> longLength = whole;
    longLength[1] = longLength[2] = longLength[3] = longLength[4] = 0xFF;
    EXPECT_FALSE(SkinnedMeshRendererFuzz::ReadAndDeform(longLength.data(), longLength.size()));
}
