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

// Seconds since the first read of the current clock.
double GetTimeSinceStartup();
