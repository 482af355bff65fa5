#pragma once
// Recursive mutex of the engine.
//
// Thread safety: any thread may lock; the holding thread may lock again and must
// unlock as many times as it locked. Unlocking from a thread that does not hold
// the mutex is a programming error.

#include <cstdint>

class Mutex
{
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the mutex was taken without blocking (also when the calling
    // thread already holds it).
    bool TryLock();
    // Waits for a current holder to let go, without keeping the mutex.
    void BlockUntilUnlocked();

    // Scoped lock: locks on construction, unlocks on destruction.
    class AutoLock
    {
      public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

      private:
        Mutex& m_Mutex;
    };

  private:
    // Storage of the platform mutex, kept opaque so this header stays light.
    alignas(8) unsigned char m_Platform[48];
};
