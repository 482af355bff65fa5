/*
 * Ties a callback to a run loop and works out how often it is due. The loop is given a raw pointer
 * to the link, so every way of ending a link goes through removeFromRunLoop.
 */
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/RunLoop.h"

#include <algorithm>

namespace hk
{
    DisplayLink::DisplayLink(Callback callback) : m_Callback(std::move(callback)) {}

    DisplayLink::~DisplayLink()
    {
        removeFromRunLoop();
    }

    void DisplayLink::addToRunLoop(RunLoop& loop, bool)
    {
        if (!m_Valid || m_Loop == &loop)
            return;
        // A link sits in one loop at a time, so it leaves the old one before joining the new.
        removeFromRunLoop();
        m_Loop = &loop;
        loop.add(this);
    }

    void DisplayLink::removeFromRunLoop()
    {
        if (m_Loop)
        {
            m_Loop->remove(this);
            m_Loop = nullptr;
        }
    }

    void DisplayLink::invalidate()
    {
        removeFromRunLoop();
        m_Valid = false;
    }

    int DisplayLink::frameInterval() const
    {
        // Whole division: 24 per second gives 2, and 90 would give 0 but is raised to 1.
        return m_PreferredFps <= 0 ? 1 : std::max(1, 60 / m_PreferredFps);
    }

    void DisplayLink::setFrameInterval(int interval)
    {
        m_PreferredFps = 60 / std::max(1, interval);
    }

    int DisplayLink::effectiveFramesPerSecond(int maximumFps) const
    {
        if (maximumFps <= 0)
            maximumFps = 60;
        return m_PreferredFps <= 0 ? maximumFps : std::min(m_PreferredFps, maximumFps);
    }

    int64_t DisplayLink::intervalNanoseconds(int maximumFps) const
    {
        return 1000000000ll / effectiveFramesPerSecond(maximumFps);
    }

    void DisplayLink::fire(int64_t nowNs, int64_t intervalNs, int maximumFps)
    {
        m_LastFireNs = nowNs;
        m_Timestamp = double(nowNs) * 1e-9;
        m_TargetTimestamp = double(nowNs + intervalNs) * 1e-9;
        // One frame of the screen, not of the link: 1/60 on a 60 Hz screen even at 30 calls per
        // second.
        m_Duration = 1.0 / double(maximumFps > 0 ? maximumFps : 60);
        // Counted before the callback, which therefore sees 1 on its first call.
        ++m_Frames;
        if (m_Callback)
            m_Callback(*this);
    }
} // namespace hk
