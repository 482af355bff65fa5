#include "Runtime/Camera/RenderFrameTimes.h"

#include <ctime>

namespace
{
    RenderFrameTimes g_Times;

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

ScopedRenderFrameTimer::ScopedRenderFrameTimer(double& seconds) : m_Seconds(seconds), m_Start(ThreadCpuSeconds()) {}

ScopedRenderFrameTimer::~ScopedRenderFrameTimer()
{
    m_Seconds += ThreadCpuSeconds() - m_Start;
}
