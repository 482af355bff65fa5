/*
 * Builds a set of small archives in memory, one per supported form, and runs them and a folder of
 * stored inputs through the archive reader. Seeds makes the archives from one shared node list, so
 * the forms differ in layout and compression but not in content. The test can store them on disk,
 * requires each in-memory one to open, then replays whatever files the folder holds.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveFuzzHarness.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
    {
        using ArchiveTest::SampleBytes;
        // The last value of each node uses the ArchiveNodeFlags bits: 4 for a serialized file, 1
        // for a directory, 0 for plain data.
        const std::vector<ArchiveWriterNode> nodes = {{"level0", SampleBytes(1500, 1), 4},
                                                      {"Data/sharedassets0.assets", SampleBytes(700, 2), 4},
                                                      {"dir", {}, 1},
                                                      {"dir/movie.resS", SampleBytes(900, 3), 0}};
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        struct Form
        {
            const char* name;
            uint32_t blocks;
            bool streamed;
            uint32_t blob;
            bool atEnd;
            bool web;
        };
        const Form forms[] = {{"fs-stored", 0, false, 0, false, false},
                              {"fs-lz4", 2, false, 0, false, false},
                              {"fs-lz4hc-blob-lz4", 3, false, 2, false, false},
                              {"fs-lzma-streamed-blob-end", 1, true, 1, true, false},
                              {"fs-web-signature", 2, false, 3, false, true}};
        for (const Form& f : forms)
        {
            ArchiveWriterOptions options;
            options.blockCompression = f.blocks;
            options.streamedBlocks = f.streamed;
            options.blobCompression = f.blob;
            options.blobAtEnd = f.atEnd;
            options.webSignature = f.web;
            // A block of 1024 bytes is smaller than the 1500 bytes of level0, so that node cannot
            // fit in one block.
            options.blockSize = 1024;
            std::vector<uint8_t> bytes;
            WriteKolviFSArchive(nodes, options, bytes);
            // The name becomes the seed's file name under the corpus folder, so it must be unique
            // and usable as a file name.
            seeds.emplace_back(f.name, bytes);
        }
        std::vector<uint8_t> bytes;
        WriteKolviRawArchive(nodes, 3, bytes);
        seeds.emplace_back("raw-v3", bytes);
        WriteKolviWebArchive(nodes, 4, bytes);
        seeds.emplace_back("web-v4", bytes);
        ArchiveWriterOptions options;
        options.blockSize = 1024;
        WriteKolviArchiveForm(nodes, options, bytes);
        seeds.emplace_back("indexed-lz4", bytes);
        return seeds;
    }
} // namespace

// Writes the seed corpus when asked (KOLVI_WRITE_FUZZ_SEEDS=1), then replays every checked-in
// input through the reader: none may crash, and the seeds themselves must open.
TEST(ArchiveFuzzCorpus, SeedsOpenAndTheCorpusReplays)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "archive") + "/ArchiveReader";
    const auto seeds = Seeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
            ASSERT_TRUE(WriteWholeFile(root + "/" + seed.first, seed.second)) << seed.first;
    }
    // This checks the freshly built bytes, not the files on disk, so a stale corpus cannot hide a
    // form that no longer opens.
    for (const auto& seed : seeds)
        EXPECT_EQ(ArchiveFuzz::ReadArchive(seed.second.data(), seed.second.size()), 0) << seed.first;

    ArchiveTest::ErrorCapture quiet;
    size_t replayed = 0;
    for (const std::string& path : FuzzCorpusFiles::ListFiles(root))
    {
        const std::vector<uint8_t> bytes = FuzzCorpusFiles::ReadFile(path);
        // The result is ignored because corpus inputs may be broken archives; it is enough that
        // the call returns.
        ArchiveFuzz::ReadArchive(bytes.data(), bytes.size());
        ++replayed;
    }
    // Seeds yields eight archives, so a missing folder or one with fewer than eight files fails
    // here instead of passing with nothing replayed.
    EXPECT_GE(replayed, seeds.size()) << "no corpus under " << root;
}
