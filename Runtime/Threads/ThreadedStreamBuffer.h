#pragma once
// Stream of 4-byte-aligned items between one writing and one reading thread
// (the command stream from the main thread to the render thread), or a
// buffer written and read back later.
//
// Modes:
// - kModeThreaded: a ring of fixed size. The writer waits for room and the
//   reader for data: first spinning (10000 rounds), then sleeping on its
//   semaphore. Items larger than the inline limit (half the ring) must be
//   streamed in chunks (WriteStreamingData / ReadReleaseData).
// - kModeReadOnly: reads caller memory of a given size (not copied, not freed).
// - kModeGrowable: a buffer that grows on demand (to the largest of the
//   requested end, 4096 bytes and twice its capacity), for recording.
//
// Both sides place every item at the next multiple of its alignment (at least
// 4) and round its size up to 4, so a reader that reads the same item sizes
// and alignments the writer wrote finds them. An item that would cross the end
// of a ring starts at position 0 on both sides; the skipped tail is not used.
//
// Publishing: the writer makes its items visible with WriteSubmitData and then
// wakes a sleeping reader with WakeReader; the reader returns consumed room
// with ReadSubmitData (which also wakes a waiting writer). A side about to
// sleep publishes its own position first, so the two can never wait for each
// other.
//
// Threading: one writing thread and one reading thread at a time. Only the
// counters, the waiting flags and the semaphores are shared. The object is
// created under one memory label (KOLVI_NEW) and its data kept under another;
// it is destroyed through its virtual destructor. Misuse that cannot be
// recovered (an item larger than the ring, writing a read-only stream, reading
// past the data of a non-ring stream) ends the process with a message.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/PlatformSemaphore.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ThreadedStreamBuffer
{
  public:
    enum BufferMode : int
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    // Called with true before the thread sleeps and false after it wakes.
    typedef void (*WaitCallback)(bool waiting);
    // Called on every spin round of a waiting reader; an odd result restarts
    // the spin count.
    typedef int (*SpinCallback)();

    // A ring (size rounded up to a multiple of 64, at least 64) or a growable
    // buffer (size may be 0), with its data under `dataLabel`.
    ThreadedStreamBuffer(MemLabelId dataLabel, BufferMode mode, size_t size);
    // Read-only over `size` bytes of caller memory.
    ThreadedStreamBuffer(const void* data, size_t size);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    BufferMode GetMode() const { return m_Mode; }
    size_t GetBufferSize() const { return m_BufferSize; }
    // Largest item written in one piece: half a ring, unlimited otherwise.
    size_t GetInlineLimit() const { return m_InlineLimit; }

    void SetWriterWaitCallback(WaitCallback callback) { m_WriterWaitCallback = callback; }
    void SetReaderWaitCallback(WaitCallback callback) { m_ReaderWaitCallback = callback; }
    void SetReadSpinCallback(SpinCallback callback) { m_ReadSpinCallback = callback; }

    // --- Writer side ---------------------------------------------------------
    // Room for an item of `size` bytes at the next multiple of `alignment`.
    void* GetWriteDataPointer(size_t size, size_t alignment = 4);
    template <class T> T* GetWritePointer(size_t alignment = 4)
    {
        return static_cast<T*>(GetWriteDataPointer(sizeof(T), alignment));
    }
    template <class T> void WriteValueType(const T& value, size_t alignment = 4)
    {
        std::memcpy(GetWriteDataPointer(sizeof(T), alignment), &value, sizeof(T));
    }
    // Publishes everything written so far.
    void WriteSubmitData();
    // Writes the 32-bit size, then the data in chunks of at most `chunkSize`
    // bytes, each aligned and padded, publishing after every chunk and waking
    // the reader when `wakeReader` is set.
    void WriteStreamingData(const void* data, size_t size, bool wakeReader = true, size_t alignment = 4,
                            size_t chunkSize = 4096);
    void WakeReader();
    // Empties the stream: write position and written counter back to 0. For
    // recording buffers; never while a reader works on the stream.
    void Clear();
    // A growable buffer's bytes from position 0 up to the write position (valid
    // until the next write, which may move them).
    const uint8_t* GetWrittenData() const { return m_Data; }
    size_t GetWritePosition() const { return m_WritePos; }

    // --- Reader side ---------------------------------------------------------
    // The next item of `size` bytes at the next multiple of `alignment`; on a
    // ring it waits until the writer has published it. A growable buffer is
    // read up to what was published with WriteSubmitData. The pointer stays
    // valid until the read position is published.
    const void* GetReadDataPointer(size_t size, size_t alignment = 4);
    template <class T> T ReadValueType(size_t alignment = 4)
    {
        T value;
        std::memcpy(&value, GetReadDataPointer(sizeof(T), alignment), sizeof(T));
        return value;
    }
    // Publishes the read position (returning room to the writer) and wakes a
    // waiting writer.
    void ReadSubmitData();
    // Reads what WriteStreamingData wrote: the 32-bit size, then the chunks,
    // copied into `destination` up to `size` bytes (skipped when null),
    // publishing the read position after every chunk.
    void ReadReleaseData(void* destination, size_t size, size_t alignment = 4, size_t chunkSize = 4096);
    void WakeWriter();
    // True when the writer has published beyond the read position.
    bool HasDataToRead() const;
    // Starts reading from the beginning again (replaying a recorded buffer).
    void ResetReadPosition();

    // --- Overflow handling (called by the item functions) ------------------
    // Start and end of an item packed as start | end << 32; returns the
    // position to use, packed the same way.
    uint64_t HandleWriteOverflow(uint64_t startAndEnd);
    uint64_t HandleReadOverflow(uint64_t startAndEnd);

    static constexpr int kSpinRounds = 10000;

  private:
    void PublishWritten();
    void PublishRead();

    uint8_t* m_Data = nullptr;
    BufferMode m_Mode;
    MemLabelId m_DataLabel;
    uint32_t m_BufferSize = 0;
    uint32_t m_InlineLimit = 0;
    WaitCallback m_WriterWaitCallback = nullptr;
    WaitCallback m_ReaderWaitCallback = nullptr;
    SpinCallback m_ReadSpinCallback = nullptr;

    // Writer's own state.
    alignas(64) uint32_t m_WritePos = 0;
    uint32_t m_WriteEnd = 0;
    // Bytes of the earlier passes over the ring, on the writer's side.
    uint32_t m_WriterWrapBase = 0;

    // Reader's own state.
    alignas(64) uint32_t m_ReadPos = 0;
    uint32_t m_ReadEnd = 0;
    uint32_t m_ReaderWrapBase = 0;

    // Shared: absolute positions (modulo 2^32) and waiting flags.
    alignas(64) std::atomic<uint32_t> m_WrittenCounter{0};
    alignas(64) std::atomic<uint32_t> m_ReadCounter{0};
    std::atomic<bool> m_WriterWaiting{false};
    std::atomic<bool> m_ReaderWaiting{false};
    PlatformSemaphore m_WriterSemaphore;
    PlatformSemaphore m_ReaderSemaphore;
};
