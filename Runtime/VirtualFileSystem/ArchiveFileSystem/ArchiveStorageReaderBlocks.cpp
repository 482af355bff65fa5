// The read side of ArchiveStorageReader: locating blocks, reading and decoding them, and
// the cache of decoded blocks shared by the threads that read one archive.

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Compression/Decompressor.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Marks an entry bound to no block. ResetCacheEntry tests for it before indexing m_Blocks, and
    // a waiting reader takes the changed block number as the sign that a fill failed.
    const uint32_t kNoBlock = 0xFFFFFFFFu;
    // Upper limit on the decoded bytes one StreamBlockStep call produces for a cached streamed
    // block, and on the stored bytes it fetches at a time.
    const uint32_t kStreamStep = 65536;
    // Compression types below this have a slot in m_Decompressors. Anything that indexes that
    // array must check the type against it first, as GetDecompressor and IsBatchable do.
    const uint32_t kDecompressorSlots = 5;

    // The sign carries meaning: callers turn a status into success with "status >= 0". Short data
    // is therefore a successful read that delivers fewer bytes, while the negative values make the
    // whole read fail.
    enum FillStatus
    {
        kFillDone = 0,
        kFillShortData = 1,
        kFillDecodeFailed = -1,
        kFillReadFailed = -2,
    };

    // Hands back null when memory runs out, so a large size taken from an archive ends in a failed
    // read through EnsureCapacity.
    void* AllocateOrNull(size_t size, MemLabelId label)
    {
        return MemAlloc(size, kDefaultMemoryAlignment, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                        __LINE__);
    }
} // namespace

// A decoded window of one block. Free: unlocked, no users. Filling: locked. Shared (a whole
// decoded block): unlocked, users > 0, read-only. Held (a streamed block): locked, one user.
struct BlockCacheEntry
{
    // Changed only by ResetCacheEntry. For entries in the cache this happens under m_CacheLock,
    // which is why FindCachedBlock can compare it while holding that lock.
    uint32_t block = kNoBlock;
    // Offset in the decoded block of output[0]. It stays 0 for a whole block and only grows for a
    // streamed one until the entry is reset.
    uint32_t windowStart = 0;
    uint8_t* output = nullptr;
    uint32_t outputLength = 0; // the window length
    uint32_t outputCapacity = 0;
    bool outputExternal = false; // the caller's buffer, not ours
    // Readers that count on this entry, including those still waiting for its fill.
    // AcquireCacheEntry recycles an entry only when this is 0.
    std::atomic<uint32_t> users{0};
    // Starts at 1 so that a new entry already belongs to the thread that creates it, before it is
    // put in the list where others can see it.
    std::atomic<uint32_t> lock{1};
    // Stamp of the last use; among free entries the one with the smallest value is recycled first.
    uint32_t age = 0;
    void* decoderState = nullptr;
    // Meaningful only while decoderState is set: it selects the decompressor that has to release
    // that state.
    uint32_t decoderType = 0;
    // Allocated under kMemFile, unlike output, because ReadWholeBlock passes this buffer back and
    // forth between an entry and the per-thread scratch buffer.
    uint8_t* input = nullptr;
    uint32_t inputSize = 0;
    uint32_t inputCapacity = 0;
    // Bytes of input already given to the decoder; inputSize - consumed are still waiting.
    uint32_t consumed = 0;
    // Stored bytes of the block fetched so far, over all refills of input. It gives the position
    // of the next refill.
    uint32_t storedRead = 0;
};

namespace
{
    // Stored bytes of whole-block reads; larger inputs are not kept between reads.
    const uint32_t kMaxScratchBytes = 4u << 20;
    // Stored bytes of consecutive whole blocks fetched with one file read.
    const uint32_t kMaxRunBytes = 1u << 20;
    // An owning buffer for one thread. The destructor frees it when the thread ends, so no reader
    // has to clean up.
    struct ScratchBuffer
    {
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        void Release()
        {
            MemFree(data, kMemFile);
            data = nullptr;
            capacity = 0;
        }
        ~ScratchBuffer() { Release(); }
    };
    // Kept apart from t_RunInput, since ReadWholeBlock moves this one into a temporary entry and
    // may give it up if it grew too large, while the run buffer stays in place.
    thread_local ScratchBuffer t_WholeBlockInput;
    thread_local ScratchBuffer t_RunInput;

    // Grows a buffer without keeping its contents, so it may be called only when the old bytes are
    // no longer needed. The old buffer is freed before the new one is requested. If that request
    // fails, the pointer is null and the capacity 0, which leaves the pair consistent for a later
    // attempt.
    bool EnsureCapacity(uint8_t*& buffer, uint32_t& capacity, uint32_t needed, MemLabelId label)
    {
        if (capacity >= needed)
            return true;
        MemFree(buffer, label);
        buffer = static_cast<uint8_t*>(AllocateOrNull(needed, label));
        capacity = buffer ? needed : 0;
        return buffer != nullptr;
    }
} // namespace

void ArchiveStorageReader::StampAge(BlockCacheEntry& entry)
{
    entry.age = m_AgeCounter.fetch_add(1);
}

// Creates the decompressor for a type on first use, without a lock. Threads may race to create
// one; the first to store its pointer wins, and all of them then share that instance. Null means
// no compression, an unsupported type or a failed creation, so callers must check.
IDecompressor* ArchiveStorageReader::GetDecompressor(uint32_t type)
{
    if (type == kCompressionNone)
        return nullptr;
    if (type >= kDecompressorSlots)
        return CreateDecompressor(int32_t(type), GetMemoryLabel()); // logs; gives none
    IDecompressor* decompressor = m_Decompressors[type].load(std::memory_order_acquire);
    if (decompressor)
        return decompressor;
    decompressor = CreateDecompressor(int32_t(type), GetMemoryLabel());
    if (decompressor == nullptr)
        return nullptr;
    IDecompressor* expected = nullptr;
    // On failure the exchange writes the pointer that is already in the slot into expected. The
    // loser destroys its own instance, which no other thread has seen, and goes on with the stored
    // one.
    if (!m_Decompressors[type].compare_exchange_strong(expected, decompressor))
    {
        DestroyDecompressor(decompressor, GetMemoryLabel());
        decompressor = expected;
    }
    return decompressor;
}

// Finds the block that holds a decoded offset by binary search over the block starts, with the
// total size as one extra last element. With offsets {0, 100, 250} for two blocks, 40 gives block
// 0, 100 gives block 1, and 250 is past the end and fails.
bool ArchiveStorageReader::FindBlockIndex(uint64_t offset, uint32_t& outIndex) const
{
    const size_t count = m_Blocks.size();
    if (count == 0 || m_UncompressedOffsets.size() != count + 1)
        return false;
    const uint64_t* begin = m_UncompressedOffsets.begin();
    // Taking the first start greater than the offset and stepping back one passes over empty
    // blocks: with starts {0, 100, 100, 250}, offset 100 lands in block 2, not in the empty block
    // 1.
    size_t k = size_t(std::upper_bound(begin, begin + count + 1, offset) - begin);
    if (k < count)
    {
        outIndex = uint32_t(k - 1);
        return true;
    }
    // Reached when no block start lies beyond the offset, so only the last block or the end of the
    // data remains.
    if (m_UncompressedOffsets[count - 1] <= offset && offset < m_UncompressedOffsets[count])
    {
        outIndex = uint32_t(count - 1);
        return true;
    }
    return false;
}

// Copies decoded bytes block by block into the caller's buffer. Whole blocks are decoded in place,
// the cut ones at either end go through the cache. Success may still mean fewer bytes than asked,
// so callers must look at outRead. On failure outRead stays 0, although part of the buffer may
// have been written.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead)
        *outRead = 0;
    uint32_t first = 0;
    if (m_Blocks.empty() || !FindBlockIndex(offset, first))
        return false;
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    for (uint32_t b = first; b < m_Blocks.size() && total < size; ++b)
    {
        const uint32_t blockLength = m_Blocks[b].uncompressedSize;
        // Only the first block can start in the middle. With blocks of 100 and 150 bytes, a read
        // of 70 bytes at offset 80 takes 20 bytes of block 0 with skip 80, then 50 bytes of block
        // 1 with skip 0.
        const uint32_t skip = b == first ? uint32_t(offset - m_UncompressedOffsets[b]) : 0;
        const uint64_t wanted = size - total;
        const uint32_t n = uint32_t(std::min<uint64_t>(wanted, blockLength - skip));
        if (skip == 0 && n == blockLength)
        {
            uint64_t runCount = 0;
            bool failed = false;
            // A run may stop early or decode nothing. In the latter case the same block b falls
            // through to the single-block path below, so progress does not depend on batching.
            const uint32_t decoded = ReadWholeBlockRun(b, wanted, destination + total, runCount, failed);
            if (failed)
                return false;
            total += runCount;
            b += decoded;
            if (decoded > 0)
            {
                --b; // the loop steps past the run's last block
                continue;
            }
        }
        uint64_t got = 0;
        bool ok = (skip == 0 && n == blockLength) ? ReadWholeBlock(b, destination + total, got)
                                                  : ReadPartOfBlock(b, skip, n, destination + total, got);
        if (!ok)
            return false;
        total += got;
        // A block that delivers less than asked ends the read: bytes of later blocks must
        // not be placed where the missing ones belong.
        if (got < n || got == 0)
            break;
    }
    // Each successful read offers its bytes as a possible start of the directory until the
    // directory is known. The acquire load pairs with the release store in DiscoverDirectory and
    // spares later reads the lock.
    if (total > 0 && !m_DirectoryKnown.load(std::memory_order_acquire))
        DiscoverDirectory(destination, total, offset);
    if (outRead)
        *outRead = total;
    return true;
}

// Uses a temporary entry on the stack, so the fill code shared with the cache can write to the
// caller's memory. The entry is not in m_CacheEntries, so no other thread can reach it and its
// lock and users fields play no part. The destination must have room for the whole decoded block.
bool ArchiveStorageReader::ReadWholeBlock(uint32_t block, uint8_t* destination, uint64_t& outCount)
{
    const StorageBlock& info = m_Blocks[block];
    if (info.GetCompressionType() == kCompressionNone)
        return ReadStored(m_StoredOffsets[block], info.uncompressedSize, destination, outCount);

    // Decoded straight into the caller's buffer, without a cached copy. The stored bytes go
    // through a per-thread buffer that is kept for the next whole block.
    ScratchBuffer& scratch = t_WholeBlockInput;
    BlockCacheEntry entry;
    entry.output = destination;
    entry.outputCapacity = info.uncompressedSize;
    // Keeps the fill code from freeing or regrowing a buffer that belongs to the caller.
    entry.outputExternal = true;
    entry.input = scratch.data;
    entry.inputCapacity = scratch.capacity;
    // The entry owns the buffer from here on. Clearing the scratch matters because EnsureCapacity
    // may free that memory, which would leave the scratch with a stale pointer.
    scratch.data = nullptr;
    scratch.capacity = 0;
    ResetCacheEntry(entry, block);
    // Asking a streamed block for its full size makes one step decode all of it, so no window has
    // to be copied.
    int status = info.IsStreamed() ? StreamBlockStep(entry, info.uncompressedSize) : FillWholeBlock(entry);
    outCount = status == kFillDone ? info.uncompressedSize : 0;
    if (entry.decoderState)
    {
        if (IDecompressor* decompressor = GetDecompressor(entry.decoderType))
            decompressor->ReleaseState(entry.decoderState);
    }
    // The entry may have replaced the input buffer, so ownership goes back with its current
    // pointer and capacity. A buffer of up to 4 MiB is kept for the next block; a larger one is
    // freed, so that one huge block does not tie up memory in the thread.
    if (entry.inputCapacity <= kMaxScratchBytes)
    {
        scratch.Release();
        scratch.data = entry.input;
        scratch.capacity = entry.inputCapacity;
    }
    else
    {
        MemFree(entry.input, kMemFile);
    }
    return status >= 0;
}

// Accepts only blocks that one Decompress call can finish. Blocks with equal stored and decoded
// size are left to FillWholeBlock, which reads them without decoding. The slot must already be
// filled, so the first compressed block of a type takes the single path, which creates the
// decompressor, and later ones can be batched.
bool ArchiveStorageReader::IsBatchable(uint32_t block)
{
    const StorageBlock& info = m_Blocks[block];
    const uint32_t type = info.GetCompressionType();
    return type != kCompressionNone && type < kDecompressorSlots && !info.IsStreamed() &&
           info.compressedSize != info.uncompressedSize && info.compressedSize <= kMaxRunBytes &&
           m_Decompressors[type].load(std::memory_order_acquire) != nullptr;
}

uint32_t ArchiveStorageReader::ReadWholeBlockRun(uint32_t first, uint64_t wanted, uint8_t* destination,
                                                 uint64_t& outCount, bool& outFailed)
{
    // Consecutive whole compressed blocks whose stored bytes follow each other are fetched
    // with one file read and decoded from there; a run of one block, or a block whose bytes
    // did not all arrive, takes the single-block path, which tells short data from failure.
    outCount = 0;
    outFailed = false;
    if (m_WebSkip || !IsBatchable(first))
        return 0;
    const uint64_t runStart = m_StoredOffsets[first];
    uint64_t runBytes = 0;
    uint64_t runDecoded = 0;
    uint32_t end = first;
    // The offset test keeps the run free of gaps, so that one read covers it and each block sits
    // at its stored offset minus runStart.
    while (end < m_Blocks.size() && IsBatchable(end) && m_StoredOffsets[end] == runStart + runBytes)
    {
        const StorageBlock& info = m_Blocks[end];
        // The first limit keeps the decoded run inside the caller's buffer, the second bounds the
        // scratch buffer. With three blocks of 400 KiB stored each, the run takes two (800 KiB),
        // since the third would reach 1200 KiB and pass the 1 MiB limit.
        if (runDecoded + info.uncompressedSize > wanted || runBytes + info.compressedSize > kMaxRunBytes)
            break;
        runBytes += info.compressedSize;
        runDecoded += info.uncompressedSize;
        ++end;
    }
    if (end - first < 2)
        return 0;
    // Clamping to the file end before allocating means a cut-off file costs no more memory than it
    // can fill. The result is at most kMaxRunBytes, so the narrowing cast below loses nothing.
    runBytes = StoredBytesAvailable(runStart, runBytes);
    ScratchBuffer& scratch = t_RunInput;
    if (runBytes == 0 || !EnsureCapacity(scratch.data, scratch.capacity, uint32_t(runBytes), kMemFile))
        return 0;
    uint64_t got = 0;
    if (!ReadStored(runStart, runBytes, scratch.data, got))
    {
        outFailed = true;
        return 0;
    }
    uint32_t decoded = 0;
    for (uint32_t b = first; b < end; ++b)
    {
        const StorageBlock& info = m_Blocks[b];
        const uint64_t at = m_StoredOffsets[b] - runStart;
        // Blocks decoded before this point still count. The caller resumes at the first incomplete
        // one.
        if (at + info.compressedSize > got)
            break;
        size_t sourceCount = info.compressedSize;
        size_t decodedCount = info.uncompressedSize;
        // Needs no null check, because IsBatchable saw this slot filled before it let the block
        // into the run.
        IDecompressor* decompressor = m_Decompressors[info.GetCompressionType()].load(std::memory_order_acquire);
        if (!decompressor->Decompress(scratch.data + at, &sourceCount, destination + outCount, &decodedCount) ||
            decodedCount != info.uncompressedSize)
        {
            outFailed = true;
            return decoded;
        }
        outCount += info.uncompressedSize;
        ++decoded;
    }
    return decoded;
}

// Serves a range inside one block. Uncompressed blocks are read straight from storage, compressed
// ones through a cache entry that is held for the duration of the copy. The range must lie within
// the block, as Read ensures; a streamed window then reaches the position before the block runs
// out.
bool ArchiveStorageReader::ReadPartOfBlock(uint32_t block, uint32_t skip, uint32_t count, uint8_t* destination,
                                           uint64_t& outCount)
{
    outCount = 0;
    const StorageBlock& info = m_Blocks[block];
    if (info.GetCompressionType() == kCompressionNone)
        return ReadStored(m_StoredOffsets[block] + skip, count, destination, outCount);
    if (count == 0)
        return true;

    int status = kFillDone;
    BlockCacheEntry* entry = FindCachedBlock(block, skip);
    if (entry == nullptr)
        entry = AcquireCacheEntry(block, status);
    // Short data in a whole block also gives no entry, but a status of 1; the call then succeeds
    // with outCount 0, and Read ends there.
    if (entry == nullptr)
        return status >= 0;

    uint32_t copied = 0;
    // In a streamed block of 200000 bytes, a request for 40000 bytes at 100000 steps past the
    // window 0-65536, copies 31072 bytes from 65536-131072, steps again and copies the last 8928.
    while (copied < count)
    {
        const uint32_t position = skip + copied;
        const uint64_t windowEnd = uint64_t(entry->windowStart) + entry->outputLength;
        if (entry->windowStart <= position && position < windowEnd)
        {
            uint32_t n = uint32_t(std::min<uint64_t>(windowEnd - position, count - copied));
            memcpy(destination + copied, entry->output + (position - entry->windowStart), n);
            copied += n;
        }
        else if (!info.IsStreamed())
        {
            status = kFillShortData; // a shared whole block never moves its window
            break;
        }
        else
        {
            status = StreamBlockStep(*entry, kStreamStep);
            if (status != kFillDone)
                break;
        }
    }
    // Runs on every way out of the loop, failures included. Without it a streamed entry would stay
    // locked and a shared one could never be recycled.
    ReleaseCacheEntry(entry);
    outCount = copied;
    return status >= 0;
}

// Looks for an entry that can serve the position and returns it with a user counted, or null so
// that the caller acquires one. Whole blocks are shared, and a reader waits for a fill in
// progress. Streamed entries are exclusive, so a busy or unsuitable one is passed over; several
// entries may hold the same streamed block at different windows.
BlockCacheEntry* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t position)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    m_CacheLock.Lock();
    for (size_t i = 0; i < m_CacheEntries.size(); ++i)
    {
        BlockCacheEntry* entry = m_CacheEntries[i];
        if (entry->block != block)
            continue;
        if (!streamed)
        {
            // Counting the user before looking at the lock keeps AcquireCacheEntry from recycling
            // the entry while this thread waits for the fill.
            entry->users.fetch_add(1);
            if (entry->lock.load() == 0)
            {
                // Already decoded: nobody can rebind it while we hold the cache lock.
                StampAge(*entry);
                m_CacheLock.Unlock();
                return entry;
            }
            // The wait must happen without the cache lock: a filler whose fill fails needs that
            // lock to reset the entry before it opens the entry's own lock, and would otherwise
            // never finish.
            m_CacheLock.Unlock();
            while (entry->lock.load() != 0)
                Thread::Sleep(0.01);
            m_CacheLock.Lock();
            if (entry->block != block)
            {
                // Its fill failed meanwhile.
                entry->users.fetch_sub(1);
                m_CacheLock.Unlock();
                return nullptr;
            }
            StampAge(*entry);
            m_CacheLock.Unlock();
            return entry;
        }
        uint32_t expected = 0;
        if (entry->lock.compare_exchange_strong(expected, 1))
        {
            // A stream only moves forward, so a position before the window is of no use. The end
            // itself is accepted, because the next step starts exactly there, which lets
            // sequential reads continue one decoder.
            if (entry->windowStart <= position &&
                uint64_t(position) <= uint64_t(entry->windowStart) + entry->outputLength)
            {
                entry->users.fetch_add(1);
                StampAge(*entry);
                m_CacheLock.Unlock();
                return entry;
            }
            // The lock was taken only to look at the window safely; it goes back so another reader
            // can use the entry.
            entry->lock.store(0);
        }
    }
    m_CacheLock.Unlock();
    return nullptr;
}

// Binds a free entry, or a new one, to the block and fills it. Choosing and binding happen under
// m_CacheLock, reading and decoding outside it, so other blocks stay available meanwhile. Two
// threads that miss the same block at once may each bind an entry to it. The result is shared and
// unlocked for a whole block, locked for a streamed one.
BlockCacheEntry* ArchiveStorageReader::AcquireCacheEntry(uint32_t block, int& outStatus)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    BlockCacheEntry* entry = nullptr;
    {
        Mutex::AutoLock lock(m_CacheLock);
        for (BlockCacheEntry* candidate : m_CacheEntries)
        {
            uint32_t expected = 0;
            if (!candidate->lock.compare_exchange_strong(expected, 1))
                continue;
            // Keeps the oldest free entry locked and unlocks the rest. With free entries of ages 7
            // and 3, the first is held until the second turns out older, then released in its
            // favour. An unlocked entry with users is a shared block still being copied from and
            // must not be touched.
            if (candidate->users.load() == 0 && (entry == nullptr || candidate->age < entry->age))
            {
                if (entry)
                    entry->lock.store(0);
                entry = candidate;
            }
            else
            {
                candidate->lock.store(0);
            }
        }
        // The cache grows when all entries are in use, so a reader does not wait for one to become
        // free.
        if (entry == nullptr)
        {
            entry = KOLVI_NEW(BlockCacheEntry, GetMemoryLabel())();
            StampAge(*entry);
            m_CacheEntries.push_back(entry);
        }
        // Binding the block before m_CacheLock is released lets other readers of a whole block
        // find this entry and wait for it.
        ResetCacheEntry(*entry, block);
        entry->users.store(1);
    }

    outStatus = streamed ? StreamBlockStep(*entry, kStreamStep) : FillWholeBlock(*entry);
    // A streamed block with short data keeps its entry, because the bytes decoded so far are valid
    // and can be served. A partly read whole block has nothing usable.
    if (outStatus < 0 || (outStatus == kFillShortData && !streamed))
    {
        // A failed fill leaves nothing behind.
        Mutex::AutoLock lock(m_CacheLock);
        // The block number must be cleared before the lock opens, since waiting readers then
        // compare it to learn whether the fill succeeded.
        ResetCacheEntry(*entry, kNoBlock);
        entry->users.fetch_sub(1);
        entry->lock.store(0);
        return nullptr;
    }
    // Publishes the decoded block: from here on readers may share the output, and nobody may write
    // it until users is back to 0.
    if (!streamed)
        entry->lock.store(0);
    return entry;
}

void ArchiveStorageReader::ReleaseCacheEntry(BlockCacheEntry* entry)
{
    // Read before the user count drops. After that another thread may rebind a whole-block entry,
    // and its block number would no longer describe what was held.
    const bool streamed = entry->block != kNoBlock && m_Blocks[entry->block].IsStreamed();
    // For a streamed entry the count must fall before the lock opens, so that whoever takes the
    // lock next finds it truly free.
    entry->users.fetch_sub(1);
    if (streamed)
        entry->lock.store(0);
}

// Rebinds an entry and rewinds it to the start of the block, or unbinds it for kNoBlock. The input
// and output buffers stay with their capacities for reuse. The caller must have the entry to
// itself.
void ArchiveStorageReader::ResetCacheEntry(BlockCacheEntry& entry, uint32_t block)
{
    const StorageBlock* info = block != kNoBlock ? &m_Blocks[block] : nullptr;
    const bool streamedCompressed = info && info->IsStreamed() && info->GetCompressionType() != kCompressionNone;
    // A decoder state survives only if the next block is streamed with the same compression type;
    // otherwise it is released by the decompressor type that made it.
    if (entry.decoderState && !(streamedCompressed && info->GetCompressionType() == entry.decoderType))
    {
        if (IDecompressor* decompressor = GetDecompressor(entry.decoderType))
            decompressor->ReleaseState(entry.decoderState);
        entry.decoderState = nullptr;
    }
    entry.block = block;
    entry.windowStart = 0;
    entry.outputLength = 0;
    if (streamedCompressed)
    {
        IDecompressor* decompressor = GetDecompressor(info->GetCompressionType());
        // A failure here is not reported. StreamBlockStep finds the missing decompressor or state
        // and returns kFillDecodeFailed.
        if (decompressor && decompressor->CreateState(&entry.decoderState))
        {
            entry.decoderType = info->GetCompressionType();
            decompressor->SetStreamSize(entry.decoderState, info->uncompressedSize);
        }
    }
    entry.inputSize = 0;
    entry.consumed = 0;
    entry.storedRead = 0;
    StampAge(entry);
}

// Reads and decodes a block in one go. outputLength is set only at the end, so an entry whose fill
// stopped early has an empty window.
int ArchiveStorageReader::FillWholeBlock(BlockCacheEntry& entry)
{
    const StorageBlock& info = m_Blocks[entry.block];
    const MemLabelId label = GetMemoryLabel();
    entry.outputLength = 0;
    entry.windowStart = 0;
    const uint64_t storedPosition = m_StoredOffsets[entry.block];
    const uint32_t type = info.GetCompressionType();
    // Equal sizes mean the bytes are stored as they are, whatever the type says, so they go
    // directly into the output without an input buffer.
    if (type == kCompressionNone || info.compressedSize == info.uncompressedSize)
    {
        if (!entry.outputExternal && !EnsureCapacity(entry.output, entry.outputCapacity, info.uncompressedSize, label))
            return kFillDecodeFailed;
        uint64_t got = 0;
        if (!ReadStored(storedPosition, info.uncompressedSize, entry.output, got))
            return kFillReadFailed;
        if (got < info.uncompressedSize)
            return kFillShortData;
        entry.outputLength = info.uncompressedSize;
        return kFillDone;
    }
    IDecompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr)
        return kFillDecodeFailed;
    // A lying block table must not make us allocate what the file cannot hold.
    if (StoredBytesAvailable(storedPosition, info.compressedSize) < info.compressedSize)
        return kFillShortData;
    if (!EnsureCapacity(entry.input, entry.inputCapacity, info.compressedSize, kMemFile))
        return kFillDecodeFailed;
    uint64_t got = 0;
    if (!ReadStored(storedPosition, info.compressedSize, entry.input, got))
        return kFillReadFailed;
    if (got < info.compressedSize)
        return kFillShortData;
    // A decoded size the stored bytes cannot reach fails as the decode would, unallocated.
    if (info.uncompressedSize > GetMaxDecodedSize(int32_t(type), info.compressedSize) ||
        (!entry.outputExternal && !EnsureCapacity(entry.output, entry.outputCapacity, info.uncompressedSize, label)))
        return kFillDecodeFailed;
    size_t sourceCount = info.compressedSize;
    size_t decodedCount = info.uncompressedSize;
    // A decoder that succeeds with a different length is also a failure, because the offsets of
    // all later bytes rest on the size in the block table.
    if (!decompressor->Decompress(entry.input, &sourceCount, entry.output, &decodedCount) ||
        decodedCount != info.uncompressedSize)
        return kFillDecodeFailed;
    entry.outputLength = info.uncompressedSize;
    return kFillDone;
}

// Replaces the window with the next one of up to want bytes and continues the decoder where it
// stopped. The old window is lost, so the caller must have copied what it needs and must hold the
// entry alone.
int ArchiveStorageReader::StreamBlockStep(BlockCacheEntry& entry, uint32_t want)
{
    const StorageBlock& info = m_Blocks[entry.block];
    const MemLabelId label = GetMemoryLabel();
    // With a block of 150000 bytes and the window 65536-131072, the new start is 131072, 18928
    // bytes are left and n becomes 18928. The following call finds nothing left and returns
    // kFillDone with an empty window.
    entry.windowStart += entry.outputLength;
    entry.outputLength = 0;
    const uint32_t left = info.uncompressedSize - std::min(entry.windowStart, info.uncompressedSize);
    const uint32_t n = std::min(want, left);
    if (n == 0)
        return kFillDone;
    // The caller's buffer cannot be regrown, so it must already be large enough; our own may grow,
    // as its previous window is finished with.
    if (entry.outputExternal ? entry.outputCapacity < n : !EnsureCapacity(entry.output, entry.outputCapacity, n, label))
        return kFillDecodeFailed;
    const uint32_t type = info.GetCompressionType();
    IDecompressor* decompressor = GetDecompressor(type);
    if (type != kCompressionNone && (decompressor == nullptr || entry.decoderState == nullptr))
        return kFillDecodeFailed;

    uint32_t produced = 0;
    int status = kFillDone;
    while (produced < n)
    {
        // Refills only once all input is consumed, since a refill overwrites the buffer from its
        // start.
        if (entry.consumed >= entry.inputSize && entry.storedRead < info.compressedSize)
        {
            const uint64_t position = m_StoredOffsets[entry.block] + entry.storedRead;
            uint32_t toRead = std::min(want, info.compressedSize - entry.storedRead);
            // At the end of the file this becomes 0, which leaves no input and leads to the
            // short-data result below.
            toRead = uint32_t(StoredBytesAvailable(position, toRead));
            entry.inputSize = 0;
            entry.consumed = 0;
            if (toRead > 0)
            {
                if (!EnsureCapacity(entry.input, entry.inputCapacity, toRead, kMemFile))
                {
                    status = kFillDecodeFailed;
                    break;
                }
                uint64_t got = 0;
                if (!ReadStored(position, toRead, entry.input, got))
                {
                    status = kFillReadFailed;
                    break;
                }
                entry.inputSize = uint32_t(got);
                entry.storedRead += uint32_t(got);
            }
        }
        const uint32_t available = entry.inputSize - entry.consumed;
        // True only when all stored bytes have been fetched and this window reaches the end of the
        // block. The decoder may then be called without input, to hand out bytes it still holds.
        const bool final = entry.storedRead >= info.compressedSize && entry.windowStart + n == info.uncompressedSize;
        if (available == 0 && (type == kCompressionNone || !final))
        {
            status = kFillShortData;
            break;
        }
        if (type == kCompressionNone)
        {
            const uint32_t c = std::min(available, n - produced);
            memcpy(entry.output + produced, entry.input + entry.consumed, c);
            entry.consumed += c;
            produced += c;
            continue;
        }
        // Both counts go in as limits and come back as the bytes really used and written, which
        // may be less; the loop goes on until the window is full.
        size_t inCount = available;
        size_t outCount = n - produced;
        if (!decompressor->DecompressStream(entry.decoderState, entry.input + entry.consumed, &inCount,
                                            entry.output + produced, &outCount, final))
        {
            status = kFillDecodeFailed;
            break;
        }
        // A call that neither reads nor writes would repeat forever, so it is taken as missing
        // data.
        if (inCount == 0 && outCount == 0)
        {
            status = kFillShortData;
            break;
        }
        entry.consumed += uint32_t(inCount);
        produced += uint32_t(outCount);
    }
    // Set on failure as well, so the window describes exactly the bytes that were produced and the
    // next step starts behind them.
    entry.outputLength = produced;
    return status;
}

// Clamps a stored range to what the file can hold, for use before memory is allocated. With
// m_DataStart 100, position 5 lies at 105, or at 113 in a web stream. A sum that wraps around
// falls below m_DataStart and gives 0.
uint64_t ArchiveStorageReader::StoredBytesAvailable(uint64_t position, uint64_t count) const
{
    // Stored positions from 5 on lie 8 bytes further in a "KolviWeb" stream.
    uint64_t physical = m_DataStart + position + ((m_WebSkip && position >= 5) ? 8 : 0);
    if (physical < m_DataStart || physical >= m_FileSize)
        return 0;
    uint64_t left = m_FileSize - physical;
    return count < left ? count : left;
}

// The one place where file bytes are fetched. m_FileLock lets one thread read at a time from
// whichever source is open. The position is relative to the archive, so a direct read adds
// m_DirectBase.
bool ArchiveStorageReader::ReadFileAt(uint64_t position, uint64_t count, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    if (position >= m_FileSize || count == 0)
        return true; // past the end: a short read, not a failure
    // Written as a subtraction because position + count could overflow; position is already known
    // to be below m_FileSize.
    if (count > m_FileSize - position)
        count = m_FileSize - position;
    Mutex::AutoLock lock(m_FileLock);
    if (m_Direct.IsOpen())
        return m_Direct.ReadAt(m_DirectBase + position, count, buffer, &outRead);
    return m_Accessor.ReadAt(position, count, buffer, &outRead);
}

// Tries to bypass the accessor and read the device file itself. m_FileLock is not taken, so no
// reads may be running while this changes m_Direct.
void ArchiveStorageReader::OpenDirectReads()
{
    // Only where the archive's bytes lie plainly in a device file of the expected size;
    // anything else (memory files, compressed nodes of another archive) keeps the accessor.
    core::string path;
    uint64_t base = 0, size = 0;
    m_Direct.Close();
    // The archive must fit behind its base: with a device file of 1000 bytes and base 200, a size
    // of 800 passes and 801 does not. Comparing with the difference avoids an overflow in base +
    // m_FileSize.
    if (!m_Entry.GetFileLocation(path, base, size) || size != m_FileSize || !m_Direct.Open(path.c_str()) ||
        base > m_Direct.GetSize() || m_FileSize > m_Direct.GetSize() - base)
    {
        // Open may have succeeded before a size check failed, and an open m_Direct would be used
        // by ReadFileAt.
        m_Direct.Close();
        return;
    }
    m_DirectBase = base;
}

// Reads by stored position and hides the 8-byte gap of a web stream by splitting the read at
// position 5. A request for 10 bytes at position 3 reads 2 bytes at m_DataStart + 3 and then 8
// bytes at m_DataStart + 13. Data that ends early is a success with a smaller outRead.
bool ArchiveStorageReader::ReadStored(uint64_t position, uint64_t count, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    if (m_WebSkip && position < 5)
    {
        const uint64_t first = std::min<uint64_t>(count, 5 - position);
        uint64_t got = 0;
        if (m_DataStart + position < m_DataStart || !ReadFileAt(m_DataStart + position, first, destination, got))
            return false;
        outRead += got;
        // Reading on after a short first part would put later bytes behind a hole in the
        // destination.
        if (got < first)
            return true;
        position += first;
        count -= first;
        destination += first;
    }
    if (count == 0)
        return true;
    const uint64_t physical = m_DataStart + position + (m_WebSkip ? 8 : 0);
    if (physical < m_DataStart)
        return true; // wrapped: nothing of the file lies there
    uint64_t got = 0;
    if (!ReadFileAt(physical, count, destination, got))
        return false;
    outRead += got;
    return true;
}

// Parses a big-endian 32-bit node count, then for each node a zero-terminated path, a 32-bit
// offset and a 32-bit size. False may simply mean that the bytes do not reach far enough yet.
// outNodes can then be half filled, so callers pass a temporary list.
bool ArchiveStorageReader::ParseStreamDirectory(const uint8_t* bytes, uint64_t count,
                                                std::vector<ArchiveNode>& outNodes)
{
    if (count < 4)
        return false;
    auto load32 = [bytes](uint64_t at)
    {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    const uint32_t nodeCount = load32(0);
    uint64_t at = 4;
    // A node takes at least 9 bytes: an empty path's terminator and two 32-bit values. With 30
    // bytes in all, 26 remain after the count, room for at most 2 nodes, so a count of 3 is
    // refused before the list is resized.
    if (nodeCount > (count - at) / 9)
        return false;
    outNodes.clear();
    outNodes.resize(nodeCount);
    for (ArchiveNode& node : outNodes)
    {
        // The search is limited to the bytes present; at never passes count, so the difference
        // cannot wrap.
        const void* nul = memchr(bytes + at, 0, size_t(count - at));
        if (nul == nullptr)
            return false;
        const uint64_t length = static_cast<const uint8_t*>(nul) - (bytes + at);
        node.path.assign(reinterpret_cast<const char*>(bytes + at), size_t(length));
        at += length + 1;
        if (count - at < 8)
            return false;
        node.offset = load32(at);
        node.size = load32(at + 4);
        at += 8;
        core::string_ref extension = GetPathNameExtension(node.path);
        node.flags = (extension.empty() || extension == "assets" || extension == "sharedAssets")
                         ? uint32_t(kArchiveNodeSerializedFile)
                         : 0u;
    }
    return true;
}

// Builds the node list from decoded bytes that readers happen to fetch. The state is guarded by
// m_FileLock, which ReadFileAt also takes, so this runs after the read has let it go.
void ArchiveStorageReader::DiscoverDirectory(const uint8_t* bytes, uint64_t count, uint64_t offset)
{
    Mutex::AutoLock lock(m_FileLock);
    // Checked again under the lock, as another thread may have finished the directory since Read
    // looked.
    if (m_DirectoryKnown.load(std::memory_order_acquire))
        return;
    std::vector<ArchiveNode> nodes;
    // When the first read already covers the whole directory, it is parsed in place and nothing is
    // copied.
    if (offset == 0 && m_DirectoryAccumulator.empty() && ParseStreamDirectory(bytes, count, nodes))
    {
        m_Nodes.swap(nodes);
        m_DirectoryKnown.store(true, std::memory_order_release);
        return;
    }
    // Only bytes that continue the accumulated start of the stream are added: a gap would
    // read as zeros and parse as a wrong directory.
    if (offset != m_DirectoryAccumulator.size())
        return;
    m_DirectoryAccumulator.insert(m_DirectoryAccumulator.end(), bytes, bytes + count);
    if (ParseStreamDirectory(m_DirectoryAccumulator.data(), m_DirectoryAccumulator.size(), nodes))
    {
        m_Nodes.swap(nodes);
        m_DirectoryAccumulator.clear_dealloc();
        // Stored after the swap, with release order, so a thread that sees true also sees the
        // complete m_Nodes.
        m_DirectoryKnown.store(true, std::memory_order_release);
    }
}

// Gives the place of a node in the underlying file, for reading it without this class. This works
// only if no block it touches is compressed. The outputs are written only on success.
bool ArchiveStorageReader::GetPhysicalRange(const ArchiveNode& node, core::string& outPath, uint64_t& outOffset,
                                            uint64_t& outSize)
{
    core::string path;
    uint64_t baseOffset = 0, baseSize = 0;
    if (!m_Entry.GetFileLocation(path, baseOffset, baseSize))
        return false;
    uint32_t first = 0, last = 0;
    // An empty node is checked as if it had one byte, so its offset must still lie inside a block.
    // A sum that wraps gives a last byte below the offset and is refused.
    const uint64_t lastByte = node.size > 0 ? node.offset + node.size - 1 : node.offset;
    if (lastByte < node.offset || !FindBlockIndex(node.offset, first) || !FindBlockIndex(lastByte, last))
        return false;
    for (uint32_t b = first; b <= last; ++b)
        if (m_Blocks[b].GetCompressionType() != kCompressionNone)
            return false;
    outPath = path;
    // The distance into the first block is added to that block's stored offset. A node at 1100 in
    // a block that starts at 1000 decoded and 600 stored, with m_DataStart 50 and base 0, lies at
    // 750.
    outOffset = baseOffset + m_DataStart + node.offset + m_StoredOffsets[first] - m_UncompressedOffsets[first];
    outSize = node.size;
    return true;
}

// Frees an entry that nobody uses any more. The decoder state goes back through its decompressor,
// so the entries have to be destroyed before the decompressors.
void ArchiveStorageReader::DestroyCacheEntry(BlockCacheEntry* entry)
{
    if (entry->decoderState)
    {
        if (IDecompressor* decompressor = GetDecompressor(entry->decoderType))
            decompressor->ReleaseState(entry->decoderState);
    }
    const MemLabelId label = GetMemoryLabel();
    if (!entry->outputExternal)
        MemFree(entry->output, label);
    MemFree(entry->input, kMemFile); // stored bytes are always under File
    KOLVI_DELETE(entry, label);
}

// Neither users nor entry locks are checked, so all reads must have ended; m_CacheLock protects
// only the list.
void ArchiveStorageReader::DestroyAllCacheEntries()
{
    Mutex::AutoLock lock(m_CacheLock);
    for (BlockCacheEntry* entry : m_CacheEntries)
        DestroyCacheEntry(entry);
    m_CacheEntries.clear_dealloc();
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    Mutex::AutoLock lock(m_CacheLock);
    return m_CacheEntries.size();
}
