#pragma once
// The host clock: the one time source of the run loop, the display link, touch and
// motion timestamps and (through HostTimeSeconds) the engine's process clock.
//
// Virtual mode (default): time only moves when the run loop advances it to the next
// tick; nothing sleeps and every run produces the same timestamps.
// Real mode: time is CLOCK_MONOTONIC since the clock was created; advancing to a tick
// sleeps until that tick is due (or returns at once when it is already late).
//
// Thread: reads (now) are safe from any thread; advancing and mode changes are main
// thread only.
#include <atomic>
#include <cstdint>

namespace hk
{
    enum class ClockMode
    {
        Virtual,
        Real,
    };

    class HostClock
    {
      public:
        explicit HostClock(ClockMode mode = ClockMode::Virtual);

        ClockMode mode() const { return m_Mode; }

        // Time since the clock started, in nanoseconds / seconds.
        int64_t nowNanoseconds() const;
        double now() const { return double(nowNanoseconds()) * 1e-9; }

        // Moves to the tick `intervalNs` after the previous tick (the start for the first)
        // and returns its time. Virtual: jumps. Real: sleeps until due; a late tick is not
        // made up, the next one is counted from now.
        int64_t advanceToNextTick(int64_t intervalNs);

        // Moves to the next tick of a `fps` per second grid: tick k after the grid started
        // (at the previous tick, whenever the rate changes) is at exactly k / fps seconds,
        // so no rounding drift builds up. Real mode sleeps as above; when more than a tick
        // late it starts a new grid at the current time.
        int64_t advanceToNextFrame(int fps);

        // Virtual mode: moves the time forward by `ns` (no effect on real clocks).
        void advanceBy(int64_t ns);

        // The time of the last tick that advanceToNextTick returned (0 before the first).
        int64_t lastTickNanoseconds() const { return m_LastTick; }

      private:
        int64_t monotonicNs() const;

        ClockMode m_Mode;
        int64_t m_Start = 0;               // Real: CLOCK_MONOTONIC at creation.
        std::atomic<int64_t> m_Virtual{0}; // Virtual: current time.
        int64_t m_LastTick = 0;
        int m_GridFps = 0;
        int64_t m_GridBase = 0;
        int64_t m_GridIndex = 0;
    };

    // The process clock: the clock the application runs on (set by Application), or a
    // virtual clock at 0 before one is installed. Never null.
    HostClock& MainClock();
    // Installs `clock` as the process clock (not owned; null restores the built-in one).
    void SetMainClock(HostClock* clock);
    // Seconds on the process clock; the engine's time-since-startup source.
    double HostTimeSeconds();
} // namespace hk
