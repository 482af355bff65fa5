#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldTransferTestFixture.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ManagedFieldsFuzzHarness.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

namespace
{
    // The repository's fuzz/managed/corpus folder, found from this source file's path.
    std::string ManagedCorpusFolder()
    {
        std::string here = __FILE__;
        size_t at = here.rfind("/Runtime/Mono/");
        return (at == std::string::npos ? std::string(".") : here.substr(0, at)) +
               "/fuzz/managed/corpus/ManagedFieldsTypeTree";
    }

    std::vector<std::vector<uint8_t>> ReadCorpus(const std::string& folder)
    {
        std::vector<std::vector<uint8_t>> inputs;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* d = readdir(dir))
            {
                if (d->d_name[0] == '.')
                    continue;
                std::vector<uint8_t> bytes;
                if (FILE* f = fopen((folder + "/" + d->d_name).c_str(), "rb"))
                {
                    uint8_t buffer[4096];
                    size_t n;
                    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                        bytes.insert(bytes.end(), buffer, buffer + n);
                    fclose(f);
                }
                inputs.push_back(std::move(bytes));
            }
            closedir(dir);
        }
        return inputs;
    }
} // namespace

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every checked-in input
// through the checked reader of managed fields: none may crash.
TEST_F(FieldTransferTest, FuzzCorpus_ManagedFieldsTypeTreeReplays)
{
    const std::string folder = ManagedCorpusFolder();
    auto seeds = ManagedFieldsFuzz::Seeds();
    ASSERT_FALSE(seeds.empty());
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (auto& [name, bytes] : seeds)
            if (FILE* f = fopen((folder + "/seed-" + name).c_str(), "wb"))
            {
                fwrite(bytes.data(), 1, bytes.size(), f);
                fclose(f);
            }
    for (auto& [name, bytes] : seeds)
        ManagedFieldsFuzz::ReadManagedFields(bytes.data(), bytes.size());
    size_t replayed = 0;
    for (const std::vector<uint8_t>& input : ReadCorpus(folder))
    {
        ManagedFieldsFuzz::ReadManagedFields(input.data(), input.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no corpus under " << folder;
}
