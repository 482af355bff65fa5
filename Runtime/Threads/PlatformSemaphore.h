#pragma once
// Counting semaphore over the platform's semaphore, created with count 0.
//
// Lifetime is explicit (Create/Destroy) so the object can live in plain
// structures; `Semaphore` (Semaphore.h) wraps it with construction and
// destruction. Signal and WaitForSignal may be called from any thread between
// Create and Destroy; Destroy must not race with a waiter.

#include <cstdint>

class PlatformSemaphore
{
  public:
    PlatformSemaphore() = default;
    ~PlatformSemaphore() = default;
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // Creates the semaphore with count 0. Creating twice keeps the first one.
    void Create();
    // Releases the semaphore; a destroyed or never created one does nothing.
    void Destroy();
    // Releases and recreates it with count 0 (pending signals are dropped).
    void Reset();

    // Raises the count by `count` (at least 1), waking as many waiters.
    void Signal(int count = 1);
    // Waits for one signal: forever when `timeoutMs` is negative, otherwise at
    // most that many milliseconds (0 only polls). True when a signal was taken.
    bool WaitForSignal(int timeoutMs = -1);

    bool IsCreated() const { return m_Created; }

  private:
    alignas(8) unsigned char m_Platform[32];
    bool m_Created = false;
};
