/*
 * Optionally writes the sprite renderer seeds into the corpus folder, then loads the bytes of each
 * seed into a fresh renderer and compares the draw mode, size and mask setting. The same bytes
 * then go through the fuzz routine, so a seed that reads back correctly must also survive waking
 * and drawing preparation.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/2D/Renderer/SpriteRendererFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds must read back whole.
TEST(SpriteRendererFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "renderers");
    const SpriteRendererFuzz::Seeds seeds = SpriteRendererFuzz::SpriteRendererSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredSpriteRenderer/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Matched to the seeds by index, so the order must follow the kinds table in
    // SpriteRendererSeeds. The mask check leans on that order too.
    const int32_t modes[] = {kSpriteDrawModeSimple, kSpriteDrawModeSliced, kSpriteDrawModeTiled};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        SpriteRenderer* renderer = Object::Produce<SpriteRenderer>();
        ReadObjectFromVector(*renderer, seeds[i].second);
        EXPECT_EQ(renderer->GetDrawMode(), modes[i]) << seeds[i].first;
        EXPECT_EQ(renderer->GetSize(), Vector2f(3.0f, 1.5f)) << seeds[i].first;
        EXPECT_EQ(renderer->GetMaskInteraction(), int32_t(i)) << seeds[i].first;
        Object::DestroyAndFree(renderer);
        SpriteRendererFuzz::ReadStoredSpriteRenderer(seeds[i].second.data(), seeds[i].second.size());
    }
}
