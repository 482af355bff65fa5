#pragma once
// Reader/writer lock: any number of readers or one writer. Writers are
// preferred: once a writer waits, new readers queue behind it.
//
// State is one 64-bit atomic word: bits 0-20 count active readers, bits 21-41
// waiting readers and bits 42 and up writers (the active one plus those
// waiting). Waiting readers sleep on one semaphore, waiting writers on another.
//
// Not recursive: a thread holding the lock (for reading or writing) must not
// acquire it again. Any thread may use it.

#include "Runtime/Threads/PlatformSemaphore.h"

#include <atomic>
#include <cstdint>

class ReadWriteLock
{
  public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void AcquireRead();
    void ReleaseRead();
    void AcquireWrite();
    void ReleaseWrite();

    class AutoReadLock
    {
      public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.AcquireRead(); }
        ~AutoReadLock() { m_Lock.ReleaseRead(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

      private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
      public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.AcquireWrite(); }
        ~AutoWriteLock() { m_Lock.ReleaseWrite(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

      private:
        ReadWriteLock& m_Lock;
    };

    static constexpr int kReaderBits = 21;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << kReaderBits) - 1;
    static constexpr int kWaitingReaderShift = kReaderBits;
    static constexpr int kWriterShift = 2 * kReaderBits;

  private:
    std::atomic<uint64_t> m_Counter{0};
    PlatformSemaphore m_ReadSemaphore;
    PlatformSemaphore m_WriteSemaphore;
};
