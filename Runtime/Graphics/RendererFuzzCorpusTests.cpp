/*
 * Takes the harness's seeds, optionally stores them as corpus files, then reads each one back
 * twice: into a fresh MeshRenderer to compare fields, and through the same function the fuzz
 * target runs.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/RendererFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds must read back whole.
TEST(RendererFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "renderers");
    const RendererFuzz::Seeds seeds = RendererFuzz::MeshRendererSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredMeshRenderer/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Expected slot counts, matched to the seeds by position: one-slot gives 1 and
    // batched-three-slots gives 3. A seed added to MeshRendererSeeds needs its count here, because
    // the loop runs to seeds.size().
    const int slots[] = {1, 3};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        MeshRenderer* renderer = Object::Produce<MeshRenderer>();
        ReadObjectFromVector(*renderer, seeds[i].second);
        EXPECT_EQ(renderer->GetMaterialCount(), slots[i]) << seeds[i].first;
        EXPECT_EQ(renderer->GetCastShadows(), 2u) << seeds[i].first;
        Object::DestroyAndFree(renderer);
        RendererFuzz::ReadStoredMeshRenderer(seeds[i].second.data(), seeds[i].second.size());
    }
}
