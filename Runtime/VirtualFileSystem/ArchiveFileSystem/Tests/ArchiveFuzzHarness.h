#pragma once
// Shared by the libFuzzer target in fuzz/archive and the runtime test that replays its
// checked-in corpus: opens arbitrary bytes as an archive held in memory and, when that
// succeeds, reads a little of every node. Header-only so nothing of it lands in the engine.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include <cstring>
#include <vector>

namespace ArchiveFuzz
{
    // The result of Open (0, 1 or -1).
    inline int ReadArchive(const uint8_t* data, size_t size)
    {
        // An empty file is a short read (the tests cover it on disk); a memory file over no
        // bytes does not take ownership of its block.
        if (size == 0)
            return 1;
        uint8_t* copy = static_cast<uint8_t*>(KOLVI_MALLOC(kMemFile, size));
        memcpy(copy, data, size);
        FileSystemEntry entry;
        CreateMemoryFileEntry(entry, kMemFile, kFileModeRead, copy, size, true);
        ArchiveStorageReader* reader = KOLVI_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        const int result = reader->Open(entry, 0, false, false);
        if (result == 0)
        {
            // Decoded blocks are allocated whole; keep the harness to sizes a real archive uses.
            bool sane = true;
            for (const StorageBlock& block : reader->GetBlocks())
                sane = sane && block.uncompressedSize <= (1u << 20);
            if (sane)
            {
                std::vector<uint8_t> buffer(65536);
                uint64_t got = 0;
                reader->Read(0, buffer.size(), buffer.data(), &got); // finds a "KolviWeb" directory
                size_t visited = 0;
                for (const ArchiveNode& node : reader->GetNodes())
                {
                    if (++visited > 32)
                        break;
                    const uint64_t n = node.size < buffer.size() ? node.size : buffer.size();
                    reader->Read(node.offset, n, buffer.data(), &got);
                    reader->Read(node.offset + node.size / 2, 100, buffer.data(), &got);
                    core::string path;
                    uint64_t offset = 0, length = 0;
                    reader->GetPhysicalRange(node, path, offset, length);
                }
                uint32_t index = 0;
                reader->FindBlockIndex(~0ull, index);
            }
        }
        reader->Release();
        return result;
    }
} // namespace ArchiveFuzz
