// Reading a 64 MiB LZ4 bundle archive through the archive file system, beside the LZ4
// library decoding the very same blocks from memory: the difference is what the archive
// layer costs (file reads, block lookup, cache bookkeeping).

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tools/archive/ArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // The size must stay a multiple of kBlockSize: 64 MiB / 128 KiB is exactly 512 blocks, so the
    // loops that step by kBlockSize never meet a partial last block.
    const size_t kArchiveBytes = 64u << 20;
    const uint32_t kBlockSize = 128u << 10;

    struct Fixture
    {
        std::string folder;
        std::string archivePath;
        std::vector<std::vector<uint8_t>> blocks; // the archive's compressed blocks
        ArchiveFileSystem* fs = nullptr;
        size_t archiveSize = 0;

        Fixture()
        {
            CreateFileSystem();
            const char* tmp = getenv("TMPDIR");
            char pattern[512];
            // mkdtemp rewrites the six X characters in place, hence a writable array; the unique
            // folder keeps concurrent runs apart.
            snprintf(pattern, sizeof(pattern), "%s/archive-benchXXXXXX", tmp ? tmp : "/tmp");
            folder = mkdtemp(pattern);
            archivePath = folder + "/data.kolvi3d";

            // Asset-like content: runs, repeated records and noise (about 2.4:1 with LZ4).
            ArchiveWriterNode node{"globalgamemanagers.assets", std::vector<uint8_t>(kArchiveBytes), 4};
            uint32_t x = 12345;
            for (size_t i = 0; i < kArchiveBytes; ++i)
            {
                // The generator steps for every byte, used or not, from a fixed seed, so each run
                // compresses identical data. Noise takes the top byte because the low bits of such
                // a generator repeat quickly.
                x = x * 1103515245u + 12345u;
                const size_t r = i % 256;
                // Each 256-byte record holds 96 bytes of a run, 80 of text and 80 of noise. The
                // run's value changes every 4,096 bytes, so i = 8200 (r = 8) gives 2; the text has
                // 13 characters, so i % 13 never reaches its terminator.
                node.data[i] = r < 96    ? uint8_t(i / 4096)
                               : r < 176 ? uint8_t("record-field-"[i % 13])
                                         : uint8_t(x >> 24);
            }
            ArchiveWriterOptions options;
            options.blockCompression = 2;
            options.blockSize = kBlockSize;
            std::vector<uint8_t> bytes;
            WriteKolviFSArchive({node}, options, bytes);
            WriteWholeFile(archivePath, bytes);
            archiveSize = bytes.size();
            for (size_t at = 0; at < kArchiveBytes; at += kBlockSize)
            {
                blocks.emplace_back();
                // Compression type and block size must match the options given to the archive
                // writer above, or the two benchmarks would decode different blocks.
                CompressArchiveBlock(2, node.data.data() + at, kBlockSize, blocks.back());
            }
            fs = new ArchiveFileSystem(kMemFile, folder.c_str());
            fs->Mount(archivePath.c_str());
        }
        ~Fixture()
        {
            delete fs;
            // rmdir removes only an empty folder, so the archive has to be unlinked first.
            unlink(archivePath.c_str());
            rmdir(folder.c_str());
        }
    };

    Fixture& GetFixture()
    {
        // Built once, by whichever benchmark asks first, then shared; both ask before their timed
        // loops, so generating and compressing the data is not measured.
        static Fixture fixture;
        return fixture;
    }

    void ReadThroughArchiveFileSystem(benchmark::State& state)
    {
        Fixture& f = GetFixture();
        const uint64_t chunk = uint64_t(state.range(0));
        std::vector<uint8_t> buffer(chunk);
        for (auto _ : state)
        {
            // Opening afresh starts every iteration at the beginning of the data, and puts the
            // open and close inside the measured time.
            FileSystemEntry entry;
            strcpy(entry.path, "globalgamemanagers.assets");
            f.fs->InitEntry(entry);
            if (!f.fs->Open(entry, kFileModeRead, 0))
            {
                state.SkipWithError("open failed");
                return;
            }
            uint64_t total = 0, got = 0;
            // A failed read and the end of the data both stop this loop; the total checked after
            // the close tells them apart. With 4 KiB chunks a full pass takes 16,384 data reads,
            // 32 per block.
            while (f.fs->Read(entry, chunk, buffer.data(), &got) && got > 0)
                total += got;
            f.fs->Close(entry);
            if (total != kArchiveBytes)
            {
                state.SkipWithError("short read");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
        // Counts decompressed bytes, as the reference does, so the two throughputs compare
        // directly.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
        state.counters["ratio"] = double(kArchiveBytes) / double(f.archiveSize);
    }

    void Lz4DecompressSafeSameBlocks(benchmark::State& state)
    {
        Fixture& f = GetFixture();
        // Allocated and zero-filled before timing, so the loop does not pay for first touching
        // these pages.
        std::vector<uint8_t> output(kArchiveBytes);
        for (auto _ : state)
        {
            size_t at = 0;
            for (const std::vector<uint8_t>& block : f.blocks)
            {
                int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                            reinterpret_cast<char*>(output.data() + at), int(block.size()),
                                            int(kBlockSize));
                // LZ4 returns the decoded size, or a negative value on malformed input; only a
                // full block is accepted, which keeps the next offset right.
                if (n != int(kBlockSize))
                {
                    state.SkipWithError("decode failed");
                    return;
                }
                at += size_t(n);
            }
            benchmark::DoNotOptimize(output.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
    }
} // namespace

// Reads of whole blocks decode straight into the caller's buffer; 4 KiB reads go through
// the block cache.
BENCHMARK(ReadThroughArchiveFileSystem)->Arg(1 << 20)->Arg(64 << 20)->Arg(4 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(Lz4DecompressSafeSameBlocks)->Unit(benchmark::kMillisecond);
