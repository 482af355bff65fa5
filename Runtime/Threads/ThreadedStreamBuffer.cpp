/*
 * Passes items through one byte buffer, used as a ring between a writer and a reader thread, as a
 * growing block, or as a view of caller data. Each side takes items on a fast path while they end
 * within its cached limit; beyond it, the overflow methods wrap, grow, wait or abort. The sides
 * meet in two published counters, and in a waiting flag and a semaphore for each side that sleeps.
 * Item bounds are not recorded, so the reader must ask for the same sizes and alignments in the
 * same order as the writer.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The alignment must be a power of two; with 4, a value of 13 becomes 16.
    inline uint32_t StreamAlignUp(uint32_t value, uint32_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Rounds up to a power of two from 4 to 4096, as StreamAlignUp needs: 1 gives 4 and 24 gives
    // 32.
    inline uint32_t StreamItemAlignment(size_t alignment)
    {
        uint32_t a = 4;
        while (a < alignment && a < 4096)
            a <<= 1;
        return a;
    }

    // Lets an overflow method return both offsets in one value, start in the low half and end in
    // the high half.
    inline uint64_t StreamPack(uint32_t start, uint32_t end)
    {
        return static_cast<uint64_t>(start) | (static_cast<uint64_t>(end) << 32);
    }

    inline uint32_t StreamStartOf(uint64_t packed)
    {
        return static_cast<uint32_t>(packed);
    }

    inline uint32_t StreamEndOf(uint64_t packed)
    {
        return static_cast<uint32_t>(packed >> 32);
    }

    // Room or data available in the current pass: the other side's absolute
    // position relative to this side's pass, kept within 0..bufferSize.
    inline uint32_t StreamClamp(int64_t value, uint32_t bufferSize)
    {
        if (value < 0)
            return 0;
        if (value > bufferSize)
            return bufferSize;
        return static_cast<uint32_t>(value);
    }
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId dataLabel, BufferMode mode, size_t size)
    : m_Mode(mode), m_DataLabel(dataLabel)
{
    if (mode == kModeReadOnly)
        AbortProcess("ThreadedStreamBuffer: a read-only stream needs its data");
    // Together with the same limit on items, this keeps an aligned start plus an item size near 2
    // GiB at most, within 32 bits.
    if (size > 0x40000000u)
        AbortProcess("ThreadedStreamBuffer: a stream is limited to 1 GiB");
    if (mode == kModeThreaded)
    {
        // A size of 100 gives a ring of 128 bytes, and so an inline limit of 64.
        uint32_t ringSize = StreamAlignUp(static_cast<uint32_t>(size < 64 ? 64 : size), 64);
        m_BufferSize = ringSize;
        m_InlineLimit = ringSize / 2;
        m_Data = static_cast<uint8_t*>(MemAlloc(ringSize, 64, m_DataLabel, kAllocateOptionNone, __FILE__, __LINE__));
        m_WriteEnd = ringSize;
        m_WriterSemaphore.Create();
        m_ReaderSemaphore.Create();
    }
    else
    {
        m_BufferSize = static_cast<uint32_t>(size);
        m_InlineLimit = UINT32_MAX;
        if (size > 0)
            m_Data = static_cast<uint8_t*>(MemAlloc(size, 64, m_DataLabel, kAllocateOptionNone, __FILE__, __LINE__));
        m_WriteEnd = m_BufferSize;
    }
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, size_t size)
    : m_Mode(kModeReadOnly), m_DataLabel(kMemDefault)
{
    if (size > 0x40000000u)
        AbortProcess("ThreadedStreamBuffer: a stream is limited to 1 GiB");
    // The data is borrowed: the destructor does not free it, so it must outlive the stream.
    m_Data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_BufferSize = static_cast<uint32_t>(size);
    m_InlineLimit = UINT32_MAX;
    m_ReadEnd = m_BufferSize;
    m_WrittenCounter.store(m_BufferSize);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    if (m_Mode != kModeReadOnly)
        MemFree(m_Data, m_DataLabel);
    m_WriterSemaphore.Destroy();
    m_ReaderSemaphore.Destroy();
}

// ---------------------------------------------------------------------------
// Writer

void* ThreadedStreamBuffer::GetWriteDataPointer(size_t size, size_t alignment)
{
    if (size > 0x40000000u)
        AbortProcess("ThreadedStreamBuffer: item larger than 1 GiB");
    uint32_t itemSize = StreamAlignUp(static_cast<uint32_t>(size), 4);
    uint32_t start = StreamAlignUp(m_WritePos, StreamItemAlignment(alignment));
    uint32_t end = start + itemSize;
    if (end > m_WriteEnd)
    {
        uint64_t moved = HandleWriteOverflow(StreamPack(start, end));
        start = StreamStartOf(moved);
        end = StreamEndOf(moved);
    }
    // The position moves before the caller has filled the bytes. They must be filled before the
    // next submit or item request, because a request that has to wait publishes everything up to
    // here.
    m_WritePos = end;
    return m_Data + start;
}

uint64_t ThreadedStreamBuffer::HandleWriteOverflow(uint64_t startAndEnd)
{
    uint32_t start = StreamStartOf(startAndEnd);
    uint32_t end = StreamEndOf(startAndEnd);

    if (m_Mode == kModeReadOnly)
        AbortProcess("ThreadedStreamBuffer: write to a read-only stream");

    if (m_Mode == kModeGrowable)
    {
        // With 4096 bytes and an item ending at 10000, doubling gives 8192, so the capacity
        // becomes 10000.
        uint64_t capacity = static_cast<uint64_t>(m_BufferSize) * 2;
        if (capacity < 4096)
            capacity = 4096;
        if (capacity < end)
            capacity = end;
        if (capacity > 0x40000000u)
            AbortProcess("ThreadedStreamBuffer: a stream is limited to 1 GiB");
        // The block may move, so pointers handed out earlier are no longer valid; offsets are, and
        // the item keeps its own.
        m_Data = static_cast<uint8_t*>(
            MemRealloc(m_Data, static_cast<size_t>(capacity), 64, m_DataLabel, __FILE__, __LINE__));
        m_BufferSize = static_cast<uint32_t>(capacity);
        m_WriteEnd = m_BufferSize;
        return StreamPack(start, end);
    }

    uint32_t itemSize = end - start;
    if (itemSize > m_BufferSize)
        AbortProcess("ThreadedStreamBuffer: item larger than the ring; stream it instead");
    // In a ring of 64, an item of 32 at position 48 would end at 80, so it takes 0 to 32 of the
    // next pass.
    if (end > m_BufferSize)
    {
        // Continue at the start of the ring; the tail stays unused.
        m_WriterWrapBase += m_BufferSize;
        m_WritePos = 0;
        start = 0;
        end = itemSize;
    }

    int spins = 0;
    for (;;)
    {
        uint32_t readAbsolute = m_ReadCounter.load(std::memory_order_seq_cst);
        // The signed difference stays right when the 32-bit counters wrap. In a ring of 256, with
        // the writer in its second pass (base 256) and the reader at 100, 100 - 256 + 256 leaves
        // room up to offset 100.
        int64_t room = static_cast<int64_t>(static_cast<int32_t>(readAbsolute - m_WriterWrapBase)) + m_BufferSize;
        m_WriteEnd = StreamClamp(room, m_BufferSize);
        if (end <= m_WriteEnd)
            return StreamPack(start, end);

        if (spins < kSpinRounds)
        {
            ++spins;
            Thread::YieldProcessor();
            continue;
        }
        spins = 0;

        // Let the reader have what is written so far, or both could wait.
        PublishWritten();
        WakeReader();
        // The flag is raised before the counter is read again, while the reader stores its counter
        // before it tests the flag, so at least one side sees the other. In another order the
        // writer could sleep although room is free.
        m_WriterWaiting.store(true, std::memory_order_seq_cst);
        readAbsolute = m_ReadCounter.load(std::memory_order_seq_cst);
        room = static_cast<int64_t>(static_cast<int32_t>(readAbsolute - m_WriterWrapBase)) + m_BufferSize;
        if (end <= StreamClamp(room, m_BufferSize))
        {
            // The reader may have cleared the flag and signalled meanwhile;
            // take that signal so the semaphore stays balanced.
            if (!m_WriterWaiting.exchange(false, std::memory_order_seq_cst))
                m_WriterSemaphore.WaitForSignal(-1);
            continue;
        }
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(true);
        // After the signal the loop checks again, since one release may free less than this item
        // needs.
        m_WriterSemaphore.WaitForSignal(-1);
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(false);
    }
}

void ThreadedStreamBuffer::PublishWritten()
{
    m_WrittenCounter.store(m_WriterWrapBase + m_WritePos, std::memory_order_seq_cst);
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    // Makes the data visible but signals nobody; a reader that already sleeps also needs
    // WakeReader.
    PublishWritten();
}

void ThreadedStreamBuffer::WakeReader()
{
    if (m_Mode != kModeThreaded)
        return;
    // The exchange lets one call claim the flag, so a wait gets one signal and not several.
    if (m_ReaderWaiting.exchange(false, std::memory_order_seq_cst))
        m_ReaderSemaphore.Signal();
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, size_t size, bool wakeReader, size_t alignment,
                                              size_t chunkSize)
{
    if (size > 0x40000000u)
        AbortProcess("ThreadedStreamBuffer: streamed block larger than 1 GiB");
    if (chunkSize < 4)
        chunkSize = 4;
    // Keeps a chunk at half the ring or less; an item larger than the ring would abort.
    if (chunkSize > m_InlineLimit)
        chunkSize = m_InlineLimit;
    // The length goes first, because ReadReleaseData takes its loop bound from it.
    WriteValueType<uint32_t>(static_cast<uint32_t>(size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t offset = 0; offset < size;)
    {
        size_t chunk = size - offset < chunkSize ? size - offset : chunkSize;
        void* target = GetWriteDataPointer(chunk, alignment);
        if (bytes != nullptr)
            std::memcpy(target, bytes + offset, chunk);
        else
            std::memset(target, 0, chunk);
        offset += chunk;
        // Submitting each chunk lets the reader free its space meanwhile, so a block may be larger
        // than the ring.
        WriteSubmitData();
        if (wakeReader)
            WakeReader();
    }
}

void ThreadedStreamBuffer::Clear()
{
    // Resets the writer's side only. In a ring, ResetReadPosition must go with it while neither
    // thread uses the stream, or the two positions no longer match.
    m_WritePos = 0;
    m_WriterWrapBase = 0;
    m_WriteEnd = m_BufferSize;
    m_WrittenCounter.store(0, std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------
// Reader

const void* ThreadedStreamBuffer::GetReadDataPointer(size_t size, size_t alignment)
{
    if (size > 0x40000000u)
        AbortProcess("ThreadedStreamBuffer: item larger than 1 GiB");
    uint32_t itemSize = StreamAlignUp(static_cast<uint32_t>(size), 4);
    uint32_t start = StreamAlignUp(m_ReadPos, StreamItemAlignment(alignment));
    uint32_t end = start + itemSize;
    if (end > m_ReadEnd)
    {
        uint64_t moved = HandleReadOverflow(StreamPack(start, end));
        start = StreamStartOf(moved);
        end = StreamEndOf(moved);
    }
    // In a ring the returned bytes stay valid until the next submit, or until a later request that
    // has to wait, since that publishes this position and lets the writer reuse the space.
    m_ReadPos = end;
    return m_Data + start;
}

uint64_t ThreadedStreamBuffer::HandleReadOverflow(uint64_t startAndEnd)
{
    uint32_t start = StreamStartOf(startAndEnd);
    uint32_t end = StreamEndOf(startAndEnd);

    if (m_Mode != kModeThreaded)
    {
        // A growable stream shows only submitted data, so reading an item that was written but not
        // submitted aborts.
        m_ReadEnd = m_Mode == kModeReadOnly ? m_BufferSize : m_WrittenCounter.load(std::memory_order_acquire);
        if (end > m_ReadEnd)
            AbortProcess("ThreadedStreamBuffer: read past the end of the data");
        return StreamPack(start, end);
    }

    uint32_t itemSize = end - start;
    if (itemSize > m_BufferSize)
        AbortProcess("ThreadedStreamBuffer: item larger than the ring");
    // Makes the same decision from the same numbers as the writer, so both skip the same tail.
    if (end > m_BufferSize)
    {
        m_ReaderWrapBase += m_BufferSize;
        m_ReadPos = 0;
        start = 0;
        end = itemSize;
    }

    int spins = 0;
    for (;;)
    {
        uint32_t written = m_WrittenCounter.load(std::memory_order_seq_cst);
        // Negative when the reader has wrapped first: base 256 and 240 written give -16, which the
        // clamp turns into nothing available.
        int64_t available = static_cast<int32_t>(written - m_ReaderWrapBase);
        m_ReadEnd = StreamClamp(available, m_BufferSize);
        if (end <= m_ReadEnd)
            return StreamPack(start, end);

        if (spins < kSpinRounds)
        {
            ++spins;
            if (m_ReadSpinCallback != nullptr)
            {
                // An odd result restarts the count, so the reader does not go to sleep while the
                // callback keeps returning one.
                if (m_ReadSpinCallback() & 1)
                    spins = 0;
            }
            else
            {
                Thread::YieldProcessor();
            }
            continue;
        }
        spins = 0;

        m_ReaderWaiting.store(true, std::memory_order_seq_cst);
        written = m_WrittenCounter.load(std::memory_order_seq_cst);
        available = static_cast<int32_t>(written - m_ReaderWrapBase);
        if (end <= StreamClamp(available, m_BufferSize))
        {
            if (!m_ReaderWaiting.exchange(false, std::memory_order_seq_cst))
                m_ReaderSemaphore.WaitForSignal(-1);
            continue;
        }
        // Give the writer the room read so far, or both could wait.
        PublishRead();
        WakeWriter();
        if (m_ReaderWaitCallback != nullptr)
            m_ReaderWaitCallback(true);
        m_ReaderSemaphore.WaitForSignal(-1);
        if (m_ReaderWaitCallback != nullptr)
            m_ReaderWaitCallback(false);
    }
}

void ThreadedStreamBuffer::PublishRead()
{
    m_ReadCounter.store(m_ReaderWrapBase + m_ReadPos, std::memory_order_seq_cst);
}

void ThreadedStreamBuffer::ReadSubmitData()
{
    // Publishing comes before waking, so a woken writer finds the new room.
    PublishRead();
    WakeWriter();
}

void ThreadedStreamBuffer::WakeWriter()
{
    if (m_Mode != kModeThreaded)
        return;
    if (m_WriterWaiting.exchange(false, std::memory_order_seq_cst))
        m_WriterSemaphore.Signal();
}

void ThreadedStreamBuffer::ReadReleaseData(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    if (chunkSize < 4)
        chunkSize = 4;
    // Chunk size and alignment must match those of the writer, because each chunk is aligned and
    // wrapped on its own.
    if (chunkSize > m_InlineLimit)
        chunkSize = m_InlineLimit;
    uint32_t total = ReadValueType<uint32_t>();
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t offset = 0; offset < total;)
    {
        size_t chunk = total - offset < chunkSize ? total - offset : chunkSize;
        const void* source = GetReadDataPointer(chunk, alignment);
        if (bytes != nullptr && offset < size)
        {
            // Copies no more than the destination holds but consumes the whole block: with 10
            // bytes sent, size 6 and chunks of 4, it copies 4, then 2, then none.
            size_t copy = size - offset < chunk ? size - offset : chunk;
            std::memcpy(bytes + offset, source, copy);
        }
        offset += chunk;
        ReadSubmitData();
    }
}

bool ThreadedStreamBuffer::HasDataToRead() const
{
    // Tests for inequality instead of order, so the result holds when the counters wrap.
    return m_WrittenCounter.load(std::memory_order_acquire) != m_ReaderWrapBase + m_ReadPos;
}

void ThreadedStreamBuffer::ResetReadPosition()
{
    m_ReadPos = 0;
    m_ReaderWrapBase = 0;
    // A limit of 0 sends the next read through HandleReadOverflow, which loads the written counter
    // afresh.
    m_ReadEnd = m_Mode == kModeReadOnly ? m_BufferSize : 0;
    m_ReadCounter.store(0, std::memory_order_seq_cst);
}
