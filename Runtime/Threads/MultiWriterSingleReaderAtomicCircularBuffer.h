#pragma once
// Message ring for many writing threads and one reading thread (input events
// from platform threads, for example). Each message takes a 4-byte length
// prefix and its bytes padded to 4.
//
// A writer reserves room with Reserve (lock-free; an empty reservation when
// the ring is full), then Commit copies the message in and publishes it once
// every earlier reservation is published, so messages are read in reservation
// order. Commit must follow every successful Reserve, or later messages are
// never published. Read copies the next message out on the single reading
// thread. The ring is allocated under memory label Thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

class MultiWriterSingleReaderAtomicCircularBuffer
{
  public:
    struct Reservation
    {
        uint64_t offset = 0;
        uint32_t length = 0;
        bool valid = false;
        explicit operator bool() const { return valid; }
    };

    // `size` is rounded up to a power of two (at least 64 bytes).
    explicit MultiWriterSingleReaderAtomicCircularBuffer(size_t size);
    ~MultiWriterSingleReaderAtomicCircularBuffer();
    MultiWriterSingleReaderAtomicCircularBuffer(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;
    MultiWriterSingleReaderAtomicCircularBuffer& operator=(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;

    // Room for a message of `length` bytes; empty when the ring lacks room.
    Reservation Reserve(size_t length);
    // Copies `length` bytes (at most the reserved length) and publishes.
    void Commit(const Reservation& reservation, const void* data, size_t length);
    // Copies the next message into `destination` (at most maxLength bytes; a
    // longer message is cut and its full length still reported) and consumes
    // it. False when no message is published.
    bool Read(void* destination, size_t maxLength, size_t* outLength = nullptr);

    size_t GetSize() const { return m_Size; }

  private:
    void CopyIn(uint64_t offset, const void* data, size_t length);
    void CopyOut(uint64_t offset, void* data, size_t length) const;

    uint8_t* m_Data;
    size_t m_Size;
    alignas(64) std::atomic<uint64_t> m_ReserveOffset{0};
    alignas(64) std::atomic<uint64_t> m_CommitOffset{0};
    alignas(64) std::atomic<uint64_t> m_ReadOffset{0};
};
