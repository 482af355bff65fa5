#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldsFuzzHarness.h"

#include <cstdlib>
#include <string>

// Writes the seed corpus of fuzz_managed_ManagedFieldsTypeTree when asked
// (KOLVI_WRITE_FUZZ_SEEDS=1); the seeds go through the fuzz entry's read without failing (the
// checked-in corpus is replayed by the fuzz target's own replay program).
TEST_F(FieldTransferTest, FuzzSeedsReadAndAreWrittenWhenAsked)
{
    const std::string folder = FuzzCorpusFiles::CorpusFolder(__FILE__, "managed") + "/ManagedFieldsTypeTree";
    const auto seeds = ManagedFieldsFuzz::Seeds();
    ASSERT_FALSE(seeds.empty());
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& [name, bytes] : seeds)
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(folder + "/seed-" + name, bytes.data(), bytes.size()));
    }
    for (const auto& [name, bytes] : seeds)
        ManagedFieldsFuzz::ReadManagedFields(bytes.data(), bytes.size());
    EXPECT_GE(FuzzCorpusFiles::ListFiles(folder).size(), seeds.size()) << folder;
}
