/*
 * Stores the contents of memory files in two ways: as a table of equal blocks that may have holes,
 * or as one contiguous buffer that a caller may have lent. Reads, writes, length changes and
 * clones hold the object's mutex from start to end, while LockData leaves it held until the
 * matching UnlockData, which must come from the same thread. The content length is kept apart from
 * the storage, so the table or buffer may be larger than what can be read.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Unlocks when the scope ends, so the early returns below cannot leave the mutex held.
    struct MemoryDataLock
    {
        explicit MemoryDataLock(Mutex& m) : mutex(m) { mutex.Lock(); }
        ~MemoryDataLock() { mutex.Unlock(); }
        Mutex& mutex;
    };
} // namespace

void MemoryFileData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did before their own Release visible to
    // the destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied first because m_Label is a member and is gone once the destructor has run. The
        // destructor is virtual, so the blocks or buffer of the derived class are freed before the
        // object's own memory.
        MemLabelId label = m_Label;
        this->~MemoryFileData();
        MemFree(this, label);
    }
}

// --- Multi-block data ---------------------------------------------------------------------

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_BlockSize(blockSize ? blockSize : 8192)
{
    // Reserves room for pointers only: 64 of them cover 512 KiB at 8192 bytes a block, and no
    // block is allocated yet.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        if (block)
            KOLVI_FREE(m_BlockLabel, block);
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MemoryDataLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    // The return above guarantees position < m_Size, so this subtraction cannot wrap.
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t p = position + done;
        size_t block = size_t(p / m_BlockSize);
        uint64_t offset = p % m_BlockSize;
        // Each step stops at a block border. With 8192-byte blocks, 500 bytes from position 8000
        // are taken as 192 from block 0 at offset 8000, then 308 from block 1 at offset 0.
        uint64_t count = std::min(size - done, m_BlockSize - offset);
        if (block < m_Blocks.size() && m_Blocks[block])
            memcpy(out + done, m_Blocks[block] + offset, size_t(count));
        else
            memset(out + done, 0, size_t(count));
        done += count;
    }
    return size;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    MemoryDataLock lock(m_Mutex);
    // A range that ends on a border gets one entry more than it fills: ending at 8192 gives two
    // entries, and the second stays null until something is written there.
    size_t needed = size_t((position + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t p = position + done;
        size_t block = size_t(p / m_BlockSize);
        uint64_t offset = p % m_BlockSize;
        uint64_t count = std::min(size - done, m_BlockSize - offset);
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_BlockLabel, size_t(m_BlockSize), 16));
            // Only part of the block may be overwritten below, and the rest must read as zeros.
            memset(m_Blocks[block], 0, size_t(m_BlockSize));
        }
        memcpy(m_Blocks[block] + offset, in + done, size_t(count));
        done += count;
    }
    m_Size = std::max(m_Size, position + size);
    return size;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    MemoryDataLock lock(m_Mutex);
    // At least one entry is kept, even for length 0. Blocks past the kept ones are freed before
    // resize drops their pointers; growing only adds null entries.
    size_t keep = size_t(length / m_BlockSize + 1);
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            KOLVI_FREE(m_BlockLabel, m_Blocks[i]);
    m_Blocks.resize(keep, nullptr);
    m_Size = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    MemoryDataLock lock(m_Mutex);
    return m_Size;
}

bool MultiBlocksMemoryFileData::LockData(uint8_t** outPointer)
{
    m_Mutex.Lock();
    // Content inside an allocated first block is handed out in place. Otherwise it is gathered
    // into a temporary buffer, and Read locks the mutex a second time, which works because it is
    // recursive. UnlockData frees that buffer without copying anything back.
    if (m_Size == 0)
        *outPointer = nullptr;
    else if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0])
        *outPointer = m_Blocks[0];
    else
    {
        *outPointer = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_BlockLabel, size_t(m_Size), 16));
        Read(0, m_Size, *outPointer);
    }
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(uint8_t* pointer)
{
    // Any non-null pointer other than block 0 is taken for LockData's temporary buffer, so callers
    // must pass back exactly the pointer they were given.
    if (pointer && (m_Blocks.empty() || pointer != m_Blocks[0]))
        KOLVI_FREE(m_BlockLabel, pointer);
    m_Mutex.Unlock();
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    MemoryDataLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = KOLVI_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    // Using the same block size lets blocks be copied one to one, and holes remain holes in the
    // copy.
    copy->m_Blocks.resize(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
        {
            copy->m_Blocks[i] = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemFile, size_t(m_BlockSize), 16));
            memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
        }
    copy->m_Size = m_Size;
    return copy;
}

// --- Single-block data --------------------------------------------------------------------

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* data, uint64_t length, bool takeOwnership)
    : MemoryFileData(label), m_BlockLabel(label)
{
    // An empty block handed over with ownership is still ours to free.
    if (data != nullptr && (length != 0 || takeOwnership))
    {
        // Memory taken with ownership is later freed under m_BlockLabel, so it must have been
        // allocated to match.
        m_Bytes = static_cast<uint8_t*>(data);
        m_Length = length;
        m_Capacity = length;
        m_External = !takeOwnership;
    }
    else if (length != 0)
        Reserve(length);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (!m_External && m_Bytes)
        KOLVI_FREE(m_BlockLabel, m_Bytes);
}

// Moves the content into an owned buffer of the given capacity. It does not lock, so SetLength and
// Write call it with the mutex held. Lent memory is replaced even if it is large enough, and it is
// left for its owner to free.
void SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity && !m_External)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(KOLVI_MALLOC(m_BlockLabel, size_t(capacity ? capacity : 1)));
    if (m_Length)
        memcpy(bytes, m_Bytes, size_t(std::min(m_Length, capacity)));
    if (!m_External && m_Bytes)
        KOLVI_FREE(m_BlockLabel, m_Bytes);
    m_Bytes = bytes;
    m_Capacity = capacity;
    m_External = false;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    MemoryDataLock lock(m_Mutex);
    if (position > m_Length)
        return 0;
    uint64_t count = std::min(size, m_Length - position);
    if (count)
        memcpy(buffer, m_Bytes + position, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    MemoryDataLock lock(m_Mutex);
    uint64_t count = size;
    if (m_External)
    {
        // Lent memory is not grown by a write: with capacity 16, writing 10 bytes at position 10
        // stores 6 and returns 6.
        if (position >= m_Capacity)
            return 0;
        count = std::min(size, m_Capacity - position);
    }
    else if (position + size > m_Capacity)
    {
        // Doubling keeps repeated appends from copying each time: at capacity 100, adding 10 bytes
        // at position 100 reserves 200, not 110.
        uint64_t capacity = std::max(position + size, m_Capacity * 2);
        Reserve(capacity);
    }
    // Reserve does not clear new memory, and an earlier cut can leave old bytes behind, so the gap
    // is zeroed here.
    if (position > m_Length)
        memset(m_Bytes + m_Length, 0, size_t(position - m_Length));
    if (count)
        memcpy(m_Bytes + position, data, size_t(count));
    m_Length = std::max(m_Length, position + count);
    return count;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    MemoryDataLock lock(m_Mutex);
    if (length > m_Capacity || (m_External && length > m_Capacity))
        Reserve(length);
    // Shrinking keeps the buffer and its old bytes, so growing again has to clear them.
    if (length > m_Length)
        memset(m_Bytes + m_Length, 0, size_t(length - m_Length));
    m_Length = length;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    MemoryDataLock lock(m_Mutex);
    return m_Length;
}

bool SingleBlockMemoryFileData::LockData(uint8_t** outPointer)
{
    m_Mutex.Lock();
    *outPointer = m_Length ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(uint8_t*)
{
    m_Mutex.Unlock();
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    MemoryDataLock lock(m_Mutex);
    // With null data the constructor reserves m_Length bytes but leaves the copy's length at 0, so
    // it is set after the bytes are copied. The clone owns its buffer even if this one is lent.
    SingleBlockMemoryFileData* copy =
        KOLVI_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, m_Length, false);
    if (m_Length)
        memcpy(copy->m_Bytes, m_Bytes, size_t(m_Length));
    copy->m_Length = m_Length;
    return copy;
}
