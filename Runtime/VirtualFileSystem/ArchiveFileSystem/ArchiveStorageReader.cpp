/*
 * Parses four archive forms into one shape (header, block list, node list and data start) and
 * counts the users of the underlying file. Open takes the file, ParseHeaders picks a parser by
 * signature, and BuildOffsetTables turns block sizes into running offsets. The parsers pull bytes
 * through a cursor that refuses seeks past the end, and they compare counts with the bytes left
 * before sizing storage by them. The first non-zero result ends the parse and is passed up. The
 * offsets must be summed last, since ParseHeaders may still shrink the first block's stored size.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Compression/Decompressor.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>
#include <limits>

namespace
{
    const uint64_t kInvalidPosition = std::numeric_limits<uint64_t>::max();
    // Buffers of a compressed block-info blob up to this size live on the stack.
    const uint32_t kMaxStackBlobBuffer = 1999;
    // Smallest on-disk sizes, used to refuse counts that the remaining bytes cannot hold.
    const uint64_t kStorageBlockSize = 10;
    // Offset, size and flags plus at least one byte of path make 21 bytes, so 100 remaining bytes
    // can hold at most 4 nodes.
    const uint64_t kArchiveNodeMinSize = 8 + 8 + 4 + 1;
    const uint64_t kStreamNodeMinSize = 1 + 4 + 4;

    uint32_t LoadBigEndian32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    uint64_t LoadBigEndian64(const uint8_t* p)
    {
        return (uint64_t(LoadBigEndian32(p)) << 32) | LoadBigEndian32(p + 4);
    }

    // A heap block that is freed when it goes out of scope.
    struct ScopedBlock
    {
        // The allocation may come back null instead of aborting, so users must test data before
        // touching it.
        ScopedBlock(size_t size, MemLabelId l)
            : label(l), data(MemAlloc(size, kDefaultMemoryAlignment, l, kAllocateOptionReturnNullIfOutOfMemory,
                                      __FILE__, __LINE__))
        {
        }
        ~ScopedBlock() { MemFree(data, label); }
        MemLabelId label;
        void* data;
    };
} // namespace

// A read cursor over the archive file or over a decoded block-info blob. It keeps its own
// position; a seek past the end fails, reads past the end are short.
class ArchiveParseSource
{
  public:
    ArchiveParseSource(FileAccessor& accessor, uint64_t size) : m_Accessor(&accessor), m_Size(size) {}
    ArchiveParseSource(const uint8_t* bytes, uint64_t size) : m_Bytes(bytes), m_Size(size) {}

    uint64_t Position() const { return m_Position; }
    uint64_t Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }

    bool Seek(uint64_t position)
    {
        if (position > m_Size)
            return false;
        m_Position = position;
        return true;
    }
    // Comparing with Remaining first keeps the addition from wrapping for a huge count taken from
    // the file.
    bool Skip(uint64_t count) { return count <= Remaining() && Seek(m_Position + count); }

    // Up to count bytes; the number read.
    uint64_t ReadSome(void* buffer, uint64_t count)
    {
        // Clamping to what remains makes a read at the end return 0, which ReadString uses as its
        // stop signal.
        uint64_t n = count < Remaining() ? count : Remaining();
        if (n == 0)
            return 0;
        if (m_Bytes)
        {
            memcpy(buffer, m_Bytes + m_Position, size_t(n));
        }
        else
        {
            uint64_t got = 0;
            if (!m_Accessor->ReadAt(m_Position, n, buffer, &got))
                return 0;
            // The accessor may deliver less than asked; the cursor moves only by what arrived and
            // never beyond the clamped count.
            n = got < n ? got : n;
        }
        m_Position += n;
        return n;
    }
    // A short read returns false but has still moved the cursor, so a caller that wants to retry
    // must seek back first.
    bool Read(void* buffer, uint64_t count) { return ReadSome(buffer, count) == count; }
    bool ReadU16(uint16_t& out)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        out = uint16_t((b[0] << 8) | b[1]);
        return true;
    }
    bool ReadU32(uint32_t& out)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        out = LoadBigEndian32(b);
        return true;
    }
    bool ReadU64(uint64_t& out)
    {
        uint8_t b[8];
        if (!Read(b, 8))
            return false;
        out = LoadBigEndian64(b);
        return true;
    }

    // Filled from 64-byte chunks up to the NUL, then positioned just after it. A string
    // cut by the end of the data is taken as read so far; nothing at all is a failure.
    bool ReadString(core::string& out)
    {
        out.clear();
        char chunk[64];
        bool any = false;
        for (;;)
        {
            uint64_t start = m_Position;
            uint64_t got = ReadSome(chunk, sizeof(chunk));
            // On a later pass, running out of data ends an unterminated string whose length is an
            // exact multiple of 64; on the first pass it means there was no string at all.
            if (got == 0)
                return any;
            any = true;
            const void* nul = memchr(chunk, 0, size_t(got));
            if (nul)
            {
                size_t length = static_cast<const char*>(nul) - chunk;
                out.append(chunk, length);
                // ReadSome has already moved past the whole chunk, so the cursor is set back: a
                // string starting at 100 with its NUL at chunk index 5 leaves it at 106.
                m_Position = start + length + 1;
                return true;
            }
            out.append(chunk, size_t(got));
            if (got < sizeof(chunk))
                return true;
        }
    }

  private:
    FileAccessor* m_Accessor = nullptr;
    const uint8_t* m_Bytes = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Position = 0;
};

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject(label), m_Blocks(label), m_UncompressedOffsets(label), m_StoredOffsets(label),
      m_DirectoryAccumulator(label), m_CacheEntries(label)
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    m_DirectoryAccumulator.clear_dealloc();
    DestroyAllCacheEntries();
    for (auto& slot : m_Decompressors)
    {
        // The exchange empties the slot as it takes the pointer, so each decompressor is destroyed
        // once.
        IDecompressor* decompressor = slot.exchange(nullptr);
        if (decompressor)
            DestroyDecompressor(decompressor, GetMemoryLabel());
    }
    // Without close-when-unused ReleaseFile never counts down, so the file is still open at this
    // point and gets closed here.
    if (m_OpenCount > 0)
        m_Accessor.Close();
}

int ArchiveStorageReader::Open(const FileSystemEntry& entry, uint64_t archiveStart, bool closeWhenUnused,
                               bool logErrors)
{
    m_Entry = entry;
    m_CloseWhenUnused = closeWhenUnused;
    if (!AcquireFile(logErrors))
        return -1;
    // The result is kept apart from the log call below: 1 means the data ended too early and stays
    // silent, while -1 is reported when asked.
    int result = ParseHeaders(archiveStart);
    if (result != 0)
    {
        if (result < 0 && logErrors)
            ErrorStringFormat("Unable to read header from archive file: %s", m_Entry.path);
        ReleaseFile();
        return result;
    }
    BuildOffsetTables();
    return 0;
}

bool ArchiveStorageReader::AcquireFile(bool logErrors)
{
    Mutex::AutoLock lock(m_FileLock);
    // Only the step from 0 to 1 opens the file; later users share the open accessor.
    if (++m_OpenCount != 1)
        return true;
    if (!m_Accessor.Open(m_Entry, kFileModeRead))
    {
        m_Accessor.Close();
        if (logErrors)
            ErrorStringFormat("Unable to open archive file: %s", m_Entry.path);
        return false;
    }
    // The size bounds the parse cursor, so it has to be known before ParseHeaders runs.
    m_FileSize = m_Accessor.Size();
    OpenDirectReads();
    return true;
}

void ArchiveStorageReader::ReleaseFile()
{
    if (!m_CloseWhenUnused)
        return;
    Mutex::AutoLock lock(m_FileLock);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount == 0)
    {
        m_Direct.Close();
        m_Accessor.Close();
        // Cached blocks go with the last user, so an idle archive holds neither a file handle nor
        // decoded data.
        DestroyAllCacheEntries();
    }
}

int ArchiveStorageReader::ParseHeaders(uint64_t archiveStart)
{
    ArchiveParseSource source(m_Accessor, m_FileSize);
    if (!source.Seek(archiveStart))
        return 1;
    core::string signature;
    if (!source.ReadString(signature))
        return 1;

    int result;
    if (signature == kArchiveSignatureFS)
    {
        m_Header.signature = kArchiveSignatureFS;
        result = ParseKolviFS(source, archiveStart);
    }
    else if (signature == kArchiveSignatureWeb)
    {
        // A "KolviWeb" signature with format version 6 is the current form written with
        // the old signature.
        uint64_t afterSignature = source.Position();
        uint32_t version = 0;
        bool isCurrentForm = source.ReadU32(version) && version == 6;
        // The version was only peeked at. Both parsers read it again themselves, so the cursor
        // must return to just after the signature, even when the peek failed.
        source.Seek(afterSignature);
        if (isCurrentForm)
        {
            // Storing the current signature also keeps the property-byte adjustment at the end of
            // ParseHeaders from applying to this form.
            m_Header.signature = kArchiveSignatureFS;
            result = ParseKolviFS(source, archiveStart);
        }
        else
        {
            result = ParseWebOrRaw(source, archiveStart, false);
        }
    }
    else if (signature == kArchiveSignatureRaw)
        result = ParseWebOrRaw(source, archiveStart, true);
    else if (signature == kArchiveSignatureArchive)
        result = ParseKolviArchive(source, archiveStart);
    else
        return -1;
    if (result != 0)
        return result;

    // Proves that the computed data start lies inside the file, whichever parser produced it; a
    // start exactly at the end is accepted.
    if (!source.Seek(m_DataStart))
        return 1;
    if (m_Header.signature == kArchiveSignatureWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize >= 9)
    {
        // The stream's 5 property bytes are followed by 8 bytes the decoder must not see.
        m_WebSkip = true;
        // The limit of 9 keeps the reduced size at 1 or more. This must happen before
        // BuildOffsetTables, which sums the stored sizes.
        m_Blocks[0].compressedSize -= 8;
    }
    return 0;
}

int ArchiveStorageReader::ParseKolviFS(ArchiveParseSource& source, uint64_t archiveStart)
{
    ArchiveHeader& h = m_Header;
    if (!source.ReadU32(h.formatVersion))
        return 1;
    if (h.formatVersion > kArchiveMaxFormatVersion)
        return -1;
    if (!source.ReadString(h.playerVersion) || !source.ReadString(h.engineVersion) || !source.ReadU64(h.totalSize) ||
        !source.ReadU32(h.blockInfoCompressedSize) || !source.ReadU32(h.blockInfoUncompressedSize) ||
        !source.ReadU32(h.flags))
        return 1;
    // A blob that claims to decode to less than its stored size is treated as invalid, not as
    // truncated.
    if (h.blockInfoUncompressedSize < h.blockInfoCompressedSize)
        return -1;

    // The constant 27 covers the four NULs' worth of fixed parts: three string terminators, the
    // 4-byte version, the 8-byte total size and three 4-byte fields. With "KolviFS", "5.x.x" and
    // "2019.2.17r1" the header takes 7 + 5 + 11 + 27 = 50 bytes.
    uint64_t headerLength = (h.flags & kArchiveOldWebPluginCompatibility)
                                ? h.playerVersion.size() + h.engineVersion.size() + 36
                                : h.signature.size() + h.playerVersion.size() + h.engineVersion.size() + 27;
    uint64_t blobPosition = headerLength;
    // A total size of 0 says nothing about where the end is, so it places the blob nowhere
    // (otherwise an empty blob would be read from the archive's own signature).
    if (h.flags & kArchiveBlocksInfoAtTheEnd)
        blobPosition = h.totalSize != 0 && h.totalSize >= h.blockInfoCompressedSize
                           ? h.totalSize - h.blockInfoCompressedSize
                           : kInvalidPosition;
    // The sum is tested for wrap-around first, since a wrapped position could look like a valid
    // place near the start of the file.
    if (blobPosition == kInvalidPosition || archiveStart + blobPosition < archiveStart ||
        !source.Seek(archiveStart + blobPosition))
        return 1;

    uint32_t blobType = h.flags & kArchiveCompressionTypeMask;
    int result;
    if (blobType == kCompressionNone)
    {
        // An uncompressed blob is parsed straight from the archive file, without a copy.
        result = ReadBlocksAndDirectory(source);
    }
    else
    {
        IDecompressor* decompressor = CreateDecompressor(int32_t(blobType), kMemTempAlloc);
        // A compression type without a decompressor makes the archive unsupported, hence -1 and
        // not 1.
        if (decompressor == nullptr)
            return -1;
        const uint32_t compressedSize = h.blockInfoCompressedSize;
        const uint32_t uncompressedSize = h.blockInfoUncompressedSize;
        // Every failure inside the block below leaves this value in place, so all of them reach
        // the single DestroyDecompressor call.
        result = 1;
        // A claimed size its bytes cannot decode to fails like the decode would, without
        // allocating it first.
        if (compressedSize <= source.Remaining() &&
            uncompressedSize <= GetMaxDecodedSize(int32_t(blobType), compressedSize))
        {
            uint8_t stackCompressed[kMaxStackBlobBuffer];
            uint8_t stackDecoded[kMaxStackBlobBuffer];
            // A blob of 1999 bytes still uses the stack buffer and one of 2000 goes to the heap.
            // The two sizes are judged separately, so one buffer may be on the stack and the other
            // on the heap.
            ScopedBlock heapCompressed(compressedSize > kMaxStackBlobBuffer ? compressedSize : 0, kMemTempAlloc);
            ScopedBlock heapDecoded(uncompressedSize > kMaxStackBlobBuffer ? uncompressedSize : 0, kMemTempAlloc);
            uint8_t* compressed =
                compressedSize > kMaxStackBlobBuffer ? static_cast<uint8_t*>(heapCompressed.data) : stackCompressed;
            uint8_t* decoded =
                uncompressedSize > kMaxStackBlobBuffer ? static_cast<uint8_t*>(heapDecoded.data) : stackDecoded;
            // A null pointer here means that a heap allocation failed, which ends as an ordinary
            // parse failure.
            if (compressed && decoded && source.Read(compressed, compressedSize))
            {
                size_t sourceCount = compressedSize;
                size_t decodedCount = uncompressedSize;
                // The decoder must produce exactly the size the header claims; a shorter result
                // would leave unwritten bytes in the buffer that is parsed next.
                if (decompressor->Decompress(compressed, &sourceCount, decoded, &decodedCount) &&
                    decodedCount == uncompressedSize)
                {
                    ArchiveParseSource blob(decoded, uncompressedSize);
                    result = ReadBlocksAndDirectory(blob);
                }
            }
        }
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
    if (result != 0)
        return result;
    // Pairs with the acquire load in IsDirectoryKnown: a thread that sees true also sees the
    // finished node list.
    m_DirectoryKnown.store(true, std::memory_order_release);

    // Data follows the blob, or the header itself when the blob sits at the end: a 50-byte header
    // and a 120-byte blob give 170 in the first case and 50 in the second.
    uint64_t dataOffset = headerLength + ((h.flags & kArchiveBlocksInfoAtTheEnd) ? 0 : h.blockInfoCompressedSize);
    m_DataStart = archiveStart + dataOffset;
    return m_DataStart < archiveStart ? 1 : 0;
}

int ArchiveStorageReader::ReadBlocksAndDirectory(ArchiveParseSource& source)
{
    uint32_t blockCount = 0;
    if (!source.Read(m_Hash, sizeof(m_Hash)) || !source.ReadU32(blockCount))
        return 1;
    // Dividing what remains avoids an overflowing product and refuses a false count before the
    // list is allocated: 25 bytes left allow at most 2 blocks.
    if (blockCount > source.Remaining() / kStorageBlockSize)
        return 1;
    m_Blocks.resize_initialized(blockCount);
    for (StorageBlock& block : m_Blocks)
        if (!source.ReadU32(block.uncompressedSize) || !source.ReadU32(block.compressedSize) ||
            !source.ReadU16(block.flags))
            return 1;

    // Without the combined flag the node list stays empty and the parse still succeeds.
    if ((m_Header.flags & kArchiveBlocksAndDirectoryInfoCombined) == 0)
        return 0;
    uint32_t nodeCount = 0;
    if (!source.ReadU32(nodeCount) || nodeCount > source.Remaining() / kArchiveNodeMinSize)
        return 1;
    m_Nodes.resize(nodeCount);
    for (ArchiveNode& node : m_Nodes)
        if (!source.ReadU64(node.offset) || !source.ReadU64(node.size) || !source.ReadU32(node.flags) ||
            !source.ReadString(node.path))
            return 1;
    return 0;
}

namespace
{
    // Old forms carry no node flags; serialized object files are recognised by name.
    uint32_t OldFormNodeFlags(const core::string& path)
    {
        core::string_ref extension = GetPathNameExtension(path);
        // A name without an extension counts as a serialized file, so "level0" gets the flag while
        // "movie.resS" does not.
        if (extension.empty() || extension == "assets" || extension == "sharedAssets")
            return kArchiveNodeSerializedFile;
        return 0;
    }
} // namespace

int ArchiveStorageReader::ParseWebOrRaw(ArchiveParseSource& source, uint64_t archiveStart, bool raw)
{
    ArchiveHeader& h = m_Header;
    h.signature = raw ? kArchiveSignatureRaw : kArchiveSignatureWeb;
    uint32_t headerSize = 0, lowerCount = 0, pairCount = 0;
    if (!source.ReadU32(h.formatVersion) || !source.ReadString(h.playerVersion) || !source.ReadString(h.engineVersion))
        return 1;
    if (h.formatVersion >= 4 && !source.Skip(16 + 4))
        return 1;
    if (!source.Skip(4) || !source.ReadU32(headerSize) || !source.ReadU32(lowerCount) || !source.ReadU32(pairCount))
        return 1;
    // The product is taken in 64 bits; in 32 bits a count of 0x20000000 would wrap to 0 and pass.
    if (lowerCount > pairCount || uint64_t(pairCount) * 8 > source.Remaining())
        return 1;
    StorageBlock block;
    if (pairCount > 0)
    {
        // Only the last size pair is used, so the ones before it are skipped. The compressed size
        // comes first here, the reverse of the order in ReadBlocksAndDirectory.
        if (!source.Skip(uint64_t(pairCount - 1) * 8) || !source.ReadU32(block.compressedSize) ||
            !source.ReadU32(block.uncompressedSize))
            return 1;
    }
    uint32_t totalFileSize = 0;
    // The trailing fields depend on the version: 2 adds the total size and 3 adds four more bytes,
    // which are skipped. For version 1 the total size stays 0.
    if (h.formatVersion >= 2 && !source.ReadU32(totalFileSize))
        return 1;
    if (h.formatVersion >= 3 && !source.Skip(4))
        return 1;
    h.totalSize = totalFileSize;
    h.blockInfoCompressedSize = headerSize;
    h.flags = 0;
    block.flags = uint16_t(uint32_t(raw ? kCompressionNone : kCompressionLzma) | uint32_t(kStorageBlockStreamed));
    m_Blocks.clear();
    // These forms become a single streamed block, pushed even when there are no size pairs, in
    // which case both its sizes are 0.
    m_Blocks.push_back(block);
    m_DataStart = archiveStart + headerSize;

    if (raw)
    {
        // The directory opens the stored stream.
        uint32_t nodeCount = 0;
        // The node count is read at the data start, not where the header fields ended.
        if (!source.Seek(m_DataStart) || !source.ReadU32(nodeCount) ||
            nodeCount > source.Remaining() / kStreamNodeMinSize)
            return 1;
        m_Nodes.resize(nodeCount);
        for (ArchiveNode& node : m_Nodes)
        {
            uint32_t offset = 0, size = 0;
            if (!source.ReadString(node.path) || !source.ReadU32(offset) || !source.ReadU32(size))
                return 1;
            node.offset = offset;
            node.size = size;
            node.flags = OldFormNodeFlags(node.path);
        }
        m_DirectoryKnown.store(true, std::memory_order_release);
    }
    return 0;
}

int ArchiveStorageReader::ParseKolviArchive(ArchiveParseSource& source, uint64_t archiveStart)
{
    ArchiveHeader& h = m_Header;
    h.signature = kArchiveSignatureArchive;
    uint64_t headerPosition = 0;
    if (!source.ReadU64(headerPosition) || !source.Seek(headerPosition) || !source.ReadU32(h.formatVersion))
        return 1;
    // Other versions are reported as unsupported and not as truncated.
    if (h.formatVersion != 5)
        return -1;
    uint32_t directoryOffset = 0, dataOffset = 0, nodeCount = 0, blockCount = 0;
    if (!source.ReadString(h.playerVersion) || !source.ReadString(h.engineVersion) || !source.Skip(16 + 8) ||
        !source.ReadU32(directoryOffset))
        return 1;
    // The sum is checked for wrap-around because the 64-bit header position comes from the file.
    if (headerPosition + directoryOffset < headerPosition || !source.Seek(headerPosition + directoryOffset))
        return 1;
    if (!source.ReadU32(dataOffset) || !source.ReadU32(nodeCount) ||
        nodeCount > source.Remaining() / kArchiveNodeMinSize)
        return 1;
    m_Nodes.resize(nodeCount);
    for (ArchiveNode& node : m_Nodes)
        if (!source.ReadU64(node.offset) || !source.ReadU64(node.size) || !source.ReadU32(node.flags) ||
            !source.ReadString(node.path))
            return 1;
    if (!source.ReadU32(blockCount))
        return 1;
    h.blockInfoCompressedSize = dataOffset;
    h.blockInfoUncompressedSize = dataOffset;
    // Set to describe what this parser does: blocks and nodes are read together from one
    // directory.
    h.flags = kArchiveBlocksAndDirectoryInfoCombined;
    m_DataStart = archiveStart + dataOffset;
    if (blockCount > 0)
    {
        // N blocks are stored as N + 1 boundaries. Widening before the addition keeps the largest
        // 32-bit count from wrapping to 0.
        const uint64_t entries = uint64_t(blockCount) + 1;
        // Each boundary takes 8 bytes in the uncompressed list and 16 in the stored list, which
        // holds an offset, a type and a streamed value.
        if (entries * (8 + 16) > source.Remaining())
            return 1;
        dynamic_array<uint64_t> uncompressed(kMemTempAlloc);
        uncompressed.resize_uninitialized(size_t(entries));
        for (uint64_t& value : uncompressed)
            if (!source.ReadU64(value))
                return 1;
        m_Blocks.resize_initialized(blockCount);
        uint32_t previousStored = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t stored = 0;
            uint32_t type = 0, streamed = 0;
            if (!source.ReadU64(stored) || !source.ReadU32(type) || !source.ReadU32(streamed))
                return 1;
            // A stored size is known only once the next boundary has been read, so each pass
            // completes the block before it. Stored offsets 0, 600 and 900 give sizes 600 and 300.
            if (i > 0)
                m_Blocks[i - 1].compressedSize = uint32_t(stored) - previousStored;
            if (i < blockCount)
            {
                StorageBlock& block = m_Blocks[i];
                // Subtracting the low 32 bits still works when offsets cross 4 GiB, as long as the
                // block itself is smaller: 0x100000100 minus 0xFFFFFF00 gives 0x200.
                block.uncompressedSize = uint32_t(uncompressed[i + 1]) - uint32_t(uncompressed[i]);
                block.flags =
                    uint16_t((type & kStorageBlockCompressionTypeMask) + (streamed & 1) * kStorageBlockStreamed);
            }
            previousStored = uint32_t(stored);
        }
    }
    m_DirectoryKnown.store(true, std::memory_order_release);
    return 0;
}

void ArchiveStorageReader::BuildOffsetTables()
{
    const size_t count = m_Blocks.size();
    // One entry more than there are blocks, so block i spans entries i to i + 1 and the last entry
    // is the total. Uncompressed sizes 1024 and 476 give 0, 1024 and 1500; an empty block list
    // gives a single 0.
    m_UncompressedOffsets.resize_uninitialized(count + 1);
    m_StoredOffsets.resize_uninitialized(count + 1);
    m_UncompressedOffsets[0] = 0;
    m_StoredOffsets[0] = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The 32-bit sizes are added to 64-bit running offsets, so the total may exceed 4 GiB.
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_Blocks[i].uncompressedSize;
        m_StoredOffsets[i + 1] = m_StoredOffsets[i] + m_Blocks[i].compressedSize;
    }
}
