#pragma once
// Clocks that stamp a recording's frames and samples, in microseconds since the clock
// started. Thread: NowUs may be called from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace media
{
    class Clock
    {
      public:
        virtual ~Clock() = default;
        virtual int64_t NowUs() const = 0;
    };

    // The stopwatch clock: real time since construction.
    class RealtimeClock final : public Clock
    {
      public:
        RealtimeClock() : m_Start(std::chrono::steady_clock::now()) {}
        int64_t NowUs() const override
        {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_Start)
                .count();
        }

      private:
        std::chrono::steady_clock::time_point m_Start;
    };

    // A clock its owner moves: offline export stamps frame k at k / frame rate.
    class ManualClock final : public Clock
    {
      public:
        int64_t NowUs() const override { return m_Now.load(std::memory_order_relaxed); }
        void SetUs(int64_t us) { m_Now.store(us, std::memory_order_relaxed); }

      private:
        std::atomic<int64_t> m_Now{0};
    };
} // namespace media
