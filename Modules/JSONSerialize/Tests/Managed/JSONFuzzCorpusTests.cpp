#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"
#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <cstdlib>
#include <string>
#include <vector>

// Writes the seed corpus when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every
// checked-in input through the JSON utility into the test records: none may crash.
TEST_F(ManagedJSONTest, FuzzCorpusReplays)
{
    const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "json") + "/ManagedRecord";
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (const auto& seed : JSONManagedHarness::Seeds())
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(folder + "/" + seed.first, seed.second.data(), seed.second.size()));
    SetLogConsoleOutputEnabled(false);
    size_t replayed = 0;
    for (const std::string& path : FuzzCorpusFiles::ListFiles(folder))
    {
        std::vector<uint8_t> bytes = FuzzCorpusFiles::ReadFile(path);
        JSONManagedHarness::ReadRecords(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GE(replayed, JSONManagedHarness::Seeds().size()) << "no corpus under " << folder;
}
