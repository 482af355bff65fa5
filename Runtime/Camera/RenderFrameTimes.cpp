/*
 * Keeps one process-wide pair of running sums, which scoped timers add to and a reader takes and
 * zeroes.
 */
#include "Runtime/Camera/RenderFrameTimes.h"

#include <ctime>

namespace
{
    RenderFrameTimes g_Times;
    bool g_TimesEnabled = false;

    double ThreadCpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
} // namespace

RenderFrameTimes& GetRenderFrameTimes()
{
    return g_Times;
}

RenderFrameTimes TakeRenderFrameTimes()
{
    const RenderFrameTimes times = g_Times;
    g_Times = RenderFrameTimes();
    return times;
}

void SetRenderFrameTimesEnabled(bool enabled)
{
    g_TimesEnabled = enabled;
}

// Whether to measure is decided once, here: a null m_Seconds makes the destructor do nothing, so
// enabling the times mid-scope cannot add a difference from a start never read.
ScopedRenderFrameTimer::ScopedRenderFrameTimer(double& seconds)
    : m_Seconds(g_TimesEnabled ? &seconds : nullptr), m_Start(g_TimesEnabled ? ThreadCpuSeconds() : 0.0)
{
}

ScopedRenderFrameTimer::~ScopedRenderFrameTimer()
{
    if (m_Seconds != nullptr)
        *m_Seconds += ThreadCpuSeconds() - m_Start;
}
