#pragma once
// One open bundle archive: its header, block list and directory, and reads of its
// uncompressed address space through a small cache of decoded blocks.
//
// Lifetime: reference counted (ThreadSharedObject); create it with
// KOLVI_NEW(ArchiveStorageReader, label)(label). After a failed Open the reader is unusable
// and is dropped by its caller.
//
// Failure: Open answers 0 (success), 1 (the file is shorter than its fields, never logged)
// or -1 (invalid or unsupported archive, or the file cannot be opened; logged with the
// archive's path when asked). Every length and offset read from the file is checked
// against what exists before it is used; reads never touch memory outside their buffers.
//
// Threads: the header is parsed once, before the reader is shared. After that Read,
// AcquireFile, ReleaseFile and GetPhysicalRange may be called from any thread: positioned
// file reads are serialised under the file lock (recursive), the cache list under the
// cache lock, and decoded blocks are shared through atomic per-entry locks and user counts.
// The node list does not change after Open, except for a "KolviWeb" archive whose
// directory is discovered by its first reads (IsDirectoryKnown turns true once).

#include "Runtime/VirtualFileSystem/PositionedFileReader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <atomic>
#include <vector>

class IDecompressor;
class ArchiveParseSource;
struct BlockCacheEntry;

class ArchiveStorageReader : public ThreadSharedObject
{
  public:
    explicit ArchiveStorageReader(MemLabelId label);

    // Binds the entry, takes the file and parses everything. On success the file stays
    // taken; give it back with ReleaseFile. On failure the file is given back.
    int Open(const FileSystemEntry& entry, uint64_t archiveStart, bool closeWhenUnused, bool logErrors);

    // Counts users of the archive file; the first one opens it. A failed open logs "Unable
    // to open archive file: %s" when asked and answers false; the count stays taken until
    // ReleaseFile. Only with close-when-unused does ReleaseFile count down; the last one
    // closes the file and frees every cached block.
    bool AcquireFile(bool logErrors);
    void ReleaseFile();

    // Bytes [offset, offset + size) of the uncompressed address space. False when no block
    // holds offset or a block cannot be read or decoded; otherwise true with the count
    // read, which is short when the read runs past the end of the data or the file.
    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* outRead);
    bool FindBlockIndex(uint64_t offset, uint32_t& outIndex) const;
    // Where the node's bytes lie in a plain file, for reads that bypass the reader; false
    // when any block under the node is compressed or the archive file has no plain location.
    bool GetPhysicalRange(const ArchiveNode& node, core::string& outPath, uint64_t& outOffset, uint64_t& outSize);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const uint8_t* GetHash() const { return m_Hash; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    const std::vector<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    uint64_t GetDataStart() const { return m_DataStart; }
    const FileSystemEntry& GetEntry() const { return m_Entry; }

    const core::string& GetNodeKeyPrefix() const { return m_NodeKeyPrefix; }
    void SetNodeKeyPrefix(const char* prefix) { m_NodeKeyPrefix = prefix ? prefix : ""; }
    const core::string& GetMountAlias() const { return m_MountAlias; }
    void SetMountAlias(const core::string& alias) { m_MountAlias = alias; }

    // For tests and diagnostics.
    size_t GetCacheEntryCount();
    int GetOpenCount() const { return m_OpenCount; }

  protected:
    ~ArchiveStorageReader() override;

  private:
    friend class ArchiveParseSource;

    int ParseHeaders(uint64_t archiveStart);
    int ParseKolviFS(ArchiveParseSource& source, uint64_t archiveStart);
    int ParseWebOrRaw(ArchiveParseSource& source, uint64_t archiveStart, bool raw);
    int ParseKolviArchive(ArchiveParseSource& source, uint64_t archiveStart);
    int ReadBlocksAndDirectory(ArchiveParseSource& source);
    void BuildOffsetTables();

    // Read side.
    bool ReadWholeBlock(uint32_t block, uint8_t* destination, uint64_t& outCount);
    uint32_t ReadWholeBlockRun(uint32_t first, uint64_t wanted, uint8_t* destination, uint64_t& outCount,
                               bool& outFailed);
    bool IsBatchable(uint32_t block);
    void OpenDirectReads();
    bool ReadPartOfBlock(uint32_t block, uint32_t skip, uint32_t count, uint8_t* destination, uint64_t& outCount);
    BlockCacheEntry* FindCachedBlock(uint32_t block, uint32_t position);
    BlockCacheEntry* AcquireCacheEntry(uint32_t block, int& outStatus);
    void ReleaseCacheEntry(BlockCacheEntry* entry);
    void ResetCacheEntry(BlockCacheEntry& entry, uint32_t block);
    int FillWholeBlock(BlockCacheEntry& entry);
    int StreamBlockStep(BlockCacheEntry& entry, uint32_t want);
    bool ReadStored(uint64_t position, uint64_t count, void* buffer, uint64_t& outRead);
    uint64_t StoredBytesAvailable(uint64_t position, uint64_t count) const;
    bool ReadFileAt(uint64_t position, uint64_t count, void* buffer, uint64_t& outRead);
    void DiscoverDirectory(const uint8_t* bytes, uint64_t count, uint64_t offset);
    bool ParseStreamDirectory(const uint8_t* bytes, uint64_t count, std::vector<ArchiveNode>& outNodes);
    IDecompressor* GetDecompressor(uint32_t type);
    void DestroyCacheEntry(BlockCacheEntry* entry);
    void DestroyAllCacheEntries();
    void StampAge(BlockCacheEntry& entry);

    ArchiveHeader m_Header;
    uint8_t m_Hash[16] = {};
    dynamic_array<StorageBlock> m_Blocks;
    std::vector<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets; // U: block count + 1 entries
    dynamic_array<uint64_t> m_StoredOffsets;       // S: relative to the data start

    std::atomic<bool> m_DirectoryKnown{false};
    dynamic_array<uint8_t> m_DirectoryAccumulator;

    FileSystemEntry m_Entry;
    FileAccessor m_Accessor;
    // The same bytes as the accessor, read with pread when the archive lies in a plain file.
    PositionedFileReader m_Direct;
    uint64_t m_DirectBase = 0;
    bool m_CloseWhenUnused = false;
    uint64_t m_DataStart = 0;
    uint64_t m_FileSize = 0;
    int m_OpenCount = 0;
    Mutex m_FileLock;

    core::string m_NodeKeyPrefix;
    core::string m_MountAlias;
    bool m_WebSkip = false;

    dynamic_array<BlockCacheEntry*> m_CacheEntries;
    Mutex m_CacheLock;
    std::atomic<uint32_t> m_AgeCounter{0};
    std::atomic<IDecompressor*> m_Decompressors[5] = {};
};
