#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Serialize/Tests/SerializeFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Writes the seed corpus when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every checked-in
// input through the readers: none may crash, and the seeds themselves must open.
TEST(SerializeFuzzCorpus, SeedsOpenAndTheCorpusReplays)
{
    std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "serialize");
    auto fileSeeds = SerializeFuzz::SerializedFileSeeds();
    auto treeSeeds = SerializeFuzz::TypeTreeSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (auto& [folder, seeds] :
             {std::make_pair("SerializedFile", &fileSeeds), std::make_pair("TypeTree", &treeSeeds)})
            for (auto& seed : *seeds)
            {
                std::string path = root + "/" + folder + "/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
    }
    for (auto& seed : fileSeeds)
    {
        std::vector<uint8_t> bytes = seed.second;
        SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
        EXPECT_EQ(file->OpenForReading(KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes), "seed", 0),
                  kOpenSucceeded)
            << seed.first;
        file->Release();
    }
    SetLogConsoleOutputEnabled(false);
    size_t replayed = 0;
    for (const std::string& path : FuzzCorpusFiles::ListFiles(root + "/SerializedFile"))
    {
        std::vector<uint8_t> bytes = FuzzCorpusFiles::ReadFile(path);
        SerializeFuzz::ReadSerializedFile(bytes.data(), bytes.size());
        ++replayed;
    }
    for (const std::string& path : FuzzCorpusFiles::ListFiles(root + "/TypeTree"))
    {
        std::vector<uint8_t> bytes = FuzzCorpusFiles::ReadFile(path);
        SerializeFuzz::ReadTypeTree(bytes.data(), bytes.size());
        ++replayed;
    }
    SetLogConsoleOutputEnabled(true);
    EXPECT_GT(replayed, 0u) << "no corpus under " << root;
}
