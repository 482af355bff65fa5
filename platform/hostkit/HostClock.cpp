#include "platform/hostkit/HostClock.h"

#include <cerrno>
#include <ctime>

namespace hk
{
    namespace
    {
        HostClock& BuiltinClock()
        {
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
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
            {
            }
            m_LastTick = due;
        }
        else
        {
            m_LastTick = now;
        }
        return m_LastTick;
    }

    void HostClock::advanceBy(int64_t ns)
    {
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
        g_MainClock.store(clock, std::memory_order_release);
    }

    double HostTimeSeconds()
    {
        return MainClock().now();
    }
} // namespace hk
