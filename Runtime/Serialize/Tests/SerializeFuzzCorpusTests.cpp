#include "Runtime/Serialize/Tests/SerializeFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace
{
    // The repository's fuzz/serialize/corpus folder, found from this source file's path.
    std::string CorpusFolder()
    {
        std::string here = __FILE__;
        size_t at = here.rfind("/Runtime/Serialize/");
        return (at == std::string::npos ? std::string(".") : here.substr(0, at)) + "/fuzz/serialize/corpus";
    }

    std::vector<std::string> ListFiles(const std::string& folder)
    {
        std::vector<std::string> files;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* d = readdir(dir))
                if (d->d_name[0] != '.')
                    files.push_back(folder + "/" + d->d_name);
            closedir(dir);
        }
        return files;
    }

    std::vector<uint8_t> ReadAll(const std::string& path)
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

// Writes the seed corpus when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every checked-in
// input through the readers: none may crash, and the seeds themselves must open.
TEST(SerializeFuzzCorpus, SeedsOpenAndTheCorpusReplays)
{
    std::string root = CorpusFolder();
    auto fileSeeds = SerializeFuzz::SerializedFileSeeds();
    auto treeSeeds = SerializeFuzz::TypeTreeSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (auto& [folder, seeds] :
             {std::make_pair("SerializedFile", &fileSeeds), std::make_pair("TypeTree", &treeSeeds)})
            for (auto& seed : *seeds)
            {
                std::string path = root + "/" + folder + "/" + seed.first;
                FILE* f = fopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr) << path;
                fwrite(seed.second.data(), 1, seed.second.size(), f);
                fclose(f);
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
    for (const std::string& path : ListFiles(root + "/SerializedFile"))
    {
        std::vector<uint8_t> bytes = ReadAll(path);
        SerializeFuzz::ReadSerializedFile(bytes.data(), bytes.size());
        ++replayed;
    }
    for (const std::string& path : ListFiles(root + "/TypeTree"))
    {
        std::vector<uint8_t> bytes = ReadAll(path);
        SerializeFuzz::ReadTypeTree(bytes.data(), bytes.size());
        ++replayed;
    }
    SetLogConsoleOutputEnabled(true);
    EXPECT_GT(replayed, 0u) << "no corpus under " << root;
}
