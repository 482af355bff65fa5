#include "Modules/JSONSerialize/Tests/JSONManagedHarness.h"
#include "Modules/JSONSerialize/Tests/Managed/ManagedJSONTestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace
{
    // The repository's fuzz/json/corpus/ManagedRecord folder, found from this source file's path.
    std::string JSONCorpusFolder()
    {
        std::string here = __FILE__;
        size_t at = here.rfind("/Modules/JSONSerialize/");
        return (at == std::string::npos ? std::string(".") : here.substr(0, at)) + "/fuzz/json/corpus/ManagedRecord";
    }

    std::vector<uint8_t> ReadFileBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* f = fopen(path.c_str(), "rb"))
        {
            uint8_t buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            fclose(f);
        }
        return bytes;
    }
} // namespace

// Writes the seed corpus when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every
// checked-in input through the JSON utility into the test records: none may crash.
TEST_F(ManagedJSONTest, FuzzCorpusReplays)
{
    const std::string folder = JSONCorpusFolder();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (const auto& seed : JSONManagedHarness::Seeds())
        {
            FILE* f = fopen((folder + "/" + seed.first).c_str(), "wb");
            ASSERT_NE(f, nullptr) << folder;
            fwrite(seed.second.data(), 1, seed.second.size(), f);
            fclose(f);
        }
    SetLogConsoleOutputEnabled(false);
    size_t replayed = 0;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::vector<uint8_t> bytes = ReadFileBytes(folder + "/" + entry->d_name);
            JSONManagedHarness::ReadRecords(bytes.data(), bytes.size());
            ++replayed;
        }
        closedir(dir);
    }
    EXPECT_GT(replayed, 0u) << "no corpus under " << folder;
}
