/*
 * Builds the harness's seeds, writes them to the corpus folder on request, checks the stored
 * fields of two of them, then runs every seed through the harness's read path.
 */
#include "Modules/UI/UIFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed by
// the fuzz.replay test. The seeds must read back whole.
TEST(UIFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "ui");
    // This call also registers the classes, so it must come before the Produce calls below.
    const UIFuzz::Seeds seeds = UIFuzz::UIComponentSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredCanvas/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // An assertion that stops the test, because seeds 0 and 3 are indexed next.
    ASSERT_EQ(seeds.size(), 4u);
    {
        UI::Canvas* canvas = Object::Produce<UI::Canvas>();
        // The first byte is the class picker, not part of the stored form, so reading starts one
        // byte later.
        ReadObjectFromVector(*canvas, std::vector<uint8_t>(seeds[0].second.begin() + 1, seeds[0].second.end()));
        EXPECT_EQ(canvas->GetRenderMode(), UI::kRenderModeOverlay);
        EXPECT_EQ(canvas->GetSortingOrder(), -7);
        EXPECT_EQ(canvas->GetAdditionalShaderChannels(), 25u);
        Object::DestroyAndFree(canvas);
    }
    {
        UI::CanvasGroup* group = Object::Produce<UI::CanvasGroup>();
        ReadObjectFromVector(*group, std::vector<uint8_t>(seeds[3].second.begin() + 1, seeds[3].second.end()));
        EXPECT_EQ(group->GetAlpha(), 0.25f);
        EXPECT_TRUE(group->GetIgnoreParentGroups());
        Object::DestroyAndFree(group);
    }
    for (const auto& seed : seeds)
        UIFuzz::ReadStoredUIComponent(seed.second.data(), seed.second.size());
}
