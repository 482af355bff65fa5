#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"
#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <cstdlib>
#include <string>

// Writes the seed corpus of fuzz_json_ManagedRecord when asked (KOLVI_WRITE_FUZZ_SEEDS=1);
// the seeds go through the fuzz entry's reads without failing (the checked-in corpus is
// replayed by the fuzz target's own replay program).
TEST_F(ManagedJSONTest, FuzzSeedsReadAndAreWrittenWhenAsked)
{
    const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "json") + "/ManagedRecord";
    const auto seeds = JSONManagedHarness::Seeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(folder + "/" + seed.first, seed.second.data(), seed.second.size()));
    }
    SetLogConsoleOutputEnabled(false);
    for (const auto& seed : seeds)
        JSONManagedHarness::ReadRecords(reinterpret_cast<const uint8_t*>(seed.second.data()), seed.second.size());
    SetLogConsoleOutputEnabled(true);
    EXPECT_GE(FuzzCorpusFiles::ListFiles(folder).size(), seeds.size()) << folder;
}
