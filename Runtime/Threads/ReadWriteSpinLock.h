#pragma once
// Spin lock over one 64-bit counter: 0 free, n > 0 held by n readers, the
// writer value held by one writer. Meant for short critical sections; waiting
// spins with a processor yield and gives up the time slice every 100th try.
//
// Not recursive; a reader must not take the write lock. Any thread may use it.

#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
  public:
    static constexpr int64_t kWriterValue = 0xFFFFFFF1;

    ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock();
    void ReadUnlock() { m_Counter.fetch_sub(1, std::memory_order_release); }
    void WriteLock();
    bool TryWriteLock()
    {
        int64_t expected = 0;
        return m_Counter.compare_exchange_strong(expected, kWriterValue, std::memory_order_acquire,
                                                 std::memory_order_relaxed);
    }
    void WriteUnlock() { m_Counter.store(0, std::memory_order_release); }

    class AutoReadLock
    {
      public:
        explicit AutoReadLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

      private:
        ReadWriteSpinLock& m_Lock;
    };

    class AutoWriteLock
    {
      public:
        explicit AutoWriteLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

      private:
        ReadWriteSpinLock& m_Lock;
    };

  private:
    std::atomic<int64_t> m_Counter{0};
};
