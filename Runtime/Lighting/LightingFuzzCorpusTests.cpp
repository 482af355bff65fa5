/*
 * Checks that every seed survives a read and a write byte for byte, then runs it through the fuzz
 * target itself. Building the seeds also registers the classes, so that has to come before the
 * first Produce.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Lighting/LightingFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. Every seed reads back into its class.
TEST(LightingFuzzCorpus, SeedsReadBackIntoTheirClasses)
{
    std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "lighting");
    auto seeds = LightingFuzz::StoredLightingSeeds();
    // Without the variable nothing is written to disk, and the checks below run either way.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (auto& seed : seeds)
        {
            std::string path = root + "/StoredLighting/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    for (auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        Object* object = Object::Produce(LightingFuzz::KindType(seed.second[0]));
        object->Reset();
        // The kind byte belongs to the harness and not to the stored object, so it is dropped.
        std::vector<uint8_t> bytes(seed.second.begin() + 1, seed.second.end());
        ReadObjectFromVector(*object, bytes);
        std::vector<uint8_t> again;
        WriteObjectToVector(*object, again);
        EXPECT_EQ(again, bytes);
        Object::DestroyAndFree(object);
        LightingFuzz::ReadStoredLighting(seed.second.data(), seed.second.size());
    }
}
