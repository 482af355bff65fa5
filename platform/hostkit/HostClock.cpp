/*
 * Supplies the time and paces the frames, either by moving a stored number or by sleeping on the
 * monotonic clock. Both advance calls record the tick they return in m_LastTick, from which the
 * next plain tick, or a new frame grid, is counted. The free functions at the end reach whichever
 * clock is installed and fall back to a built-in virtual one.
 */
#include "platform/hostkit/HostClock.h"

#include <cerrno>
#include <ctime>

namespace hk
{
    namespace
    {
        HostClock& BuiltinClock()
        {
            // Built on first use, so it is ready even for a caller that runs during static
            // initialization.
            static HostClock clock(ClockMode::Virtual);
            return clock;
        }
        std::atomic<HostClock*> g_MainClock{nullptr};
    } // namespace

    HostClock::HostClock(ClockMode mode) : m_Mode(mode)
    {
        if (m_Mode == ClockMode::Real)
            m_Start = monotonicNs();
    }

    int64_t HostClock::monotonicNs() const
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    int64_t HostClock::nowNanoseconds() const
    {
        if (m_Mode == ClockMode::Virtual)
            return m_Virtual.load(std::memory_order_relaxed);
        return monotonicNs() - m_Start;
    }

    int64_t HostClock::advanceToNextTick(int64_t intervalNs)
    {
        if (intervalNs < 0)
            intervalNs = 0;
        if (m_Mode == ClockMode::Virtual)
        {
            int64_t t = m_LastTick + intervalNs;
            // advanceBy may have passed the planned tick; time must not go back, so the tick then
            // falls on the current time. With a last tick of 100, an interval of 10 and a time of
            // 150, the result is 150.
            if (t < m_Virtual.load(std::memory_order_relaxed))
                t = m_Virtual.load(std::memory_order_relaxed);
            m_Virtual.store(t, std::memory_order_relaxed);
            m_LastTick = t;
            return t;
        }
        int64_t due = m_LastTick + intervalNs;
        int64_t now = nowNanoseconds();
        if (due > now)
        {
            int64_t abs = m_Start + due;
            timespec ts{time_t(abs / 1000000000), long(abs % 1000000000)};
            // The deadline is absolute, so a sleep broken by a signal can be restarted with the
            // same value without growing longer.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
            {
            }
            // Stores the due time, not the wake-up time, so oversleeping doesn't push later ticks
            // back.
            m_LastTick = due;
        }
        else
        {
            m_LastTick = now;
        }
        return m_LastTick;
    }

    int64_t HostClock::advanceToNextFrame(int fps)
    {
        if (fps <= 0)
            fps = 60;
        if (fps != m_GridFps)
        {
            m_GridFps = fps;
            m_GridBase = m_LastTick;
            m_GridIndex = 0;
        }
        ++m_GridIndex;
        // Multiplying before dividing rounds each tick on its own: at 30 per second tick 3 is
        // 100000000 ns, whereas adding 33333333 three times gives 99999999.
        int64_t due = m_GridBase + m_GridIndex * 1000000000ll / fps;
        if (m_Mode == ClockMode::Virtual)
        {
            int64_t now = m_Virtual.load(std::memory_order_relaxed);
            if (due < now)
            {
                // Time was moved past the grid (advanceBy): continue from there.
                m_GridBase = now;
                // The tick returned here is already number 1 of the new grid, so the next call
                // goes on with 2.
                m_GridIndex = 1;
                due = now + 1000000000ll / fps;
            }
            m_Virtual.store(due, std::memory_order_relaxed);
            m_LastTick = due;
            return due;
        }
        int64_t now = nowNanoseconds();
        // A delay of up to one frame keeps the grid: the call returns the due time without
        // sleeping, and later frames can catch up.
        if (now > due + 1000000000ll / fps)
        {
            m_GridBase = now;
            m_GridIndex = 0;
            m_LastTick = now;
            return now;
        }
        if (due > now)
        {
            int64_t abs = m_Start + due;
            timespec ts{time_t(abs / 1000000000), long(abs % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
            {
            }
        }
        m_LastTick = due;
        return due;
    }

    void HostClock::advanceBy(int64_t ns)
    {
        // m_LastTick stays as it was; the next advance call notices that the time has moved ahead.
        if (m_Mode == ClockMode::Virtual && ns > 0)
            m_Virtual.fetch_add(ns, std::memory_order_relaxed);
    }

    HostClock& MainClock()
    {
        HostClock* c = g_MainClock.load(std::memory_order_acquire);
        return c ? *c : BuiltinClock();
    }

    void SetMainClock(HostClock* clock)
    {
        // The clock is only pointed to, so whoever installed it must replace or clear it before
        // destroying it. Release here pairs with the acquire in MainClock, so a reader that sees
        // the pointer also sees the constructed clock.
        g_MainClock.store(clock, std::memory_order_release);
    }

    double HostTimeSeconds()
    {
        return MainClock().now();
    }
} // namespace hk
