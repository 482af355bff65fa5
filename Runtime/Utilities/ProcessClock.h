#pragma once
// The engine's process clock: monotonic ticks and seconds since start-up.
//
// By default it reads the system's monotonic clock. A host may replace it with
// a clock of its own (headless runs use a virtual fixed-step clock so every run
// sees the same times): SetProcessClock installs it for every reader in the
// process. The start-up value is captured at the first read after a clock is
// installed, so GetTimeSinceStartup starts near 0 for the new clock too.
//
// Thread safety: readers may call from any thread; SetProcessClock belongs to
// start-up (or tests) while no other thread reads the clock. The clock object
// must outlive its installation.

#include <atomic>
#include <cstdint>

class ProcessClock
{
  public:
    virtual ~ProcessClock() {}
    // Monotonic tick count; never decreases.
    virtual uint64_t GetTicks() = 0;
    // Nanoseconds per tick of GetTicks.
    virtual double GetNanosecondsPerTick() = 0;
};

// A clock that only moves when told to (fixed steps or explicit advances).
class VirtualProcessClock : public ProcessClock
{
  public:
    // Ticks are nanoseconds.
    explicit VirtualProcessClock(uint64_t startNanoseconds = 0) : m_Now(startNanoseconds) {}
    uint64_t GetTicks() override;
    double GetNanosecondsPerTick() override { return 1.0; }

    void AdvanceNanoseconds(uint64_t nanoseconds);
    void AdvanceSeconds(double seconds);
    void SetNanoseconds(uint64_t nanoseconds);

  private:
    uint64_t m_Now;
};

// Null restores the system clock.
void SetProcessClock(ProcessClock* clock);
ProcessClock* GetProcessClock();

uint64_t GetTicks();
// The tick-to-nanosecond factor of the current clock.
double GetNanosecondsPerTick();
double TicksToSeconds(uint64_t ticks);
double TicksToMilliseconds(uint64_t ticks);

namespace process_clock_detail
{
    // This thread's last reading: scripts ask for the time many times a frame, and a stepped
    // clock (headless runs) gives the same ticks all frame long, so the same seconds follow.
    // Kept with the installation it was taken under and that installation's clock, so that a
    // reading kept from one clock is never taken for another's (a new clock may sit where an
    // old one was).
    struct LastReading
    {
        uint32_t installation = ~0u;
        ProcessClock* clock = nullptr;
        uint64_t ticks = 0;
        double seconds = 0.0;
    };
    inline thread_local LastReading t_Last;
    // Counts installations.
    extern std::atomic<uint32_t> g_Installation;
    // A reading under a clock this thread has not read yet.
    double FirstReading();
    // The seconds of `now`, ticks of the clock of this thread's last reading.
    double NewReading(uint64_t now);
} // namespace process_clock_detail

// Seconds since the first read of the current clock. Inline, as scripts read it many times a
// frame: while the installation stands, the clock's ticks are read and the last seconds given
// again when they have not moved.
inline double GetTimeSinceStartup()
{
    const process_clock_detail::LastReading& last = process_clock_detail::t_Last;
    if (last.installation != process_clock_detail::g_Installation.load(std::memory_order_acquire))
        return process_clock_detail::FirstReading();
    const uint64_t now = last.clock->GetTicks();
    if (now == last.ticks)
        return last.seconds;
    return process_clock_detail::NewReading(now);
}
