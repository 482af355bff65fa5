/*
 * Supplies the process time from a replaceable clock, either the system's monotonic clock or one
 * installed through SetProcessClock. Seconds are measured from a shared start tick, taken by the
 * first thread that needs it and cleared when a clock is installed. FirstReading caches the clock
 * and installation count in t_Last, and NewReading then works from that cached clock. The plain
 * tick functions look up the current clock on each call and ignore the start.
 */
#include "Runtime/Utilities/ProcessClock.h"

#include <atomic>
#include <time.h>

namespace
{
    class SystemProcessClock : public ProcessClock
    {
      public:
        uint64_t GetTicks() override
        {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
            return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
        }
        double GetNanosecondsPerTick() override { return 1.0; }
    };

    SystemProcessClock g_SystemClock;
    // Null means the system clock, so readers during static initialisation are safe.
    std::atomic<ProcessClock*> g_Clock{nullptr};
    // All ones marks a start not yet taken, which leaves 0 usable as a real start.
    const uint64_t kNoStart = ~0ull;
    std::atomic<uint64_t> g_StartTicks{kNoStart};
    uint64_t StartTicks(ProcessClock* clock)
    {
        uint64_t start = g_StartTicks.load(std::memory_order_acquire);
        if (start != kNoStart)
            return start;
        // The first reader wins; the others take its value.
        uint64_t expected = kNoStart;
        const uint64_t now = clock->GetTicks();
        if (g_StartTicks.compare_exchange_strong(expected, now, std::memory_order_acq_rel))
            return now;
        // A failed exchange has written the stored value into expected, so the losing thread
        // returns the winner's start.
        return expected;
    }
} // namespace

uint64_t VirtualProcessClock::GetTicks()
{
    return __atomic_load_n(&m_Now, __ATOMIC_ACQUIRE);
}

void VirtualProcessClock::AdvanceNanoseconds(uint64_t nanoseconds)
{
    __atomic_fetch_add(&m_Now, nanoseconds, __ATOMIC_ACQ_REL);
}

void VirtualProcessClock::AdvanceSeconds(double seconds)
{
    // Zero, negative and NaN arguments leave the clock alone. Adding 0.5 makes the cast round to
    // nearest, so 1.6 ns advances by 2.
    if (seconds > 0.0)
        AdvanceNanoseconds((uint64_t)(seconds * 1e9 + 0.5));
}

void VirtualProcessClock::SetNanoseconds(uint64_t nanoseconds)
{
    // Monotonic: never moves back.
    if (nanoseconds > GetTicks())
        __atomic_store_n(&m_Now, nanoseconds, __ATOMIC_RELEASE);
}

// Only the pointer is kept, so the clock must outlive its use; null selects the system clock. The
// count is raised last, so a thread that sees the new count also sees the new clock and the
// cleared start.
void SetProcessClock(ProcessClock* clock)
{
    g_Clock.store(clock, std::memory_order_release);
    g_StartTicks.store(kNoStart, std::memory_order_release);
    process_clock_detail::g_Installation.fetch_add(1, std::memory_order_acq_rel);
}

ProcessClock* GetProcessClock()
{
    ProcessClock* clock = g_Clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock : &g_SystemClock;
}

namespace process_clock_detail
{
    std::atomic<uint32_t> g_Installation{0};

    double NewReading(uint64_t now)
    {
        ProcessClock* clock = t_Last.clock;
        const uint64_t start = g_StartTicks.load(std::memory_order_acquire);
        // The comparison keeps the unsigned subtraction from wrapping. It also gives 0 if the
        // start has just been cleared to kNoStart. With one nanosecond per tick, a start of
        // 1000000000 and now at 3500000000 give 2.5.
        const double seconds = now > start ? (double)(now - start) * clock->GetNanosecondsPerTick() / 1e9 : 0.0;
        t_Last.ticks = now;
        t_Last.seconds = seconds;
        return seconds;
    }

    // The start is taken first if no thread has taken it yet. The installation is read before
    // the clock: a clock installed between the two is read again at the next reading.
    double FirstReading()
    {
        t_Last.installation = g_Installation.load(std::memory_order_acquire);
        t_Last.clock = GetProcessClock();
        // Called for its effect: g_StartTicks must be set before NewReading loads it, or the
        // reading would be 0.
        StartTicks(t_Last.clock);
        return NewReading(t_Last.clock->GetTicks());
    }
} // namespace process_clock_detail

uint64_t GetTicks()
{
    return GetProcessClock()->GetTicks();
}

double GetNanosecondsPerTick()
{
    return GetProcessClock()->GetNanosecondsPerTick();
}

double TicksToSeconds(uint64_t ticks)
{
    // At one nanosecond per tick, 1500000000 ticks give 1.5.
    return (double)ticks * GetNanosecondsPerTick() / 1e9;
}

double TicksToMilliseconds(uint64_t ticks)
{
    // At the same rate, 2500000 ticks give 2.5.
    return (double)ticks * GetNanosecondsPerTick() / 1e6;
}
