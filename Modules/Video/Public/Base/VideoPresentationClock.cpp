#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include "Runtime/Input/TimeManager.h"

#include <algorithm>

namespace Video
{
    double VideoRealtimeSourceClock::GetTime() const
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    }

    VideoRealtimeSourceClock& VideoRealtimeSourceClock::Shared()
    {
        static VideoRealtimeSourceClock s_Clock;
        return s_Clock;
    }

    VideoClipPresentationClock::VideoClipPresentationClock(const VideoSourceClock* source)
        : m_Source(source != nullptr ? source : &VideoRealtimeSourceClock::Shared())
    {
    }

    double VideoClipPresentationClock::SourceNow() const
    {
        return m_Source->GetTime();
    }

    void VideoClipPresentationClock::Start()
    {
        if (m_State == ClockState::kPlaying)
            return;
        m_BaseSource = SourceNow();
        m_State = ClockState::kPlaying;
    }

    void VideoClipPresentationClock::Pause()
    {
        if (m_State != ClockState::kPlaying)
            return;
        m_BaseTime = GetTime();
        m_BaseSource = SourceNow();
        m_State = ClockState::kPaused;
    }

    void VideoClipPresentationClock::Stop()
    {
        m_State = ClockState::kStopped;
        m_BaseTime = 0.0;
        m_BaseSource = SourceNow();
    }

    double VideoClipPresentationClock::GetTime() const
    {
        if (m_State != ClockState::kPlaying)
            return m_BaseTime;
        return m_BaseTime + std::max(0.0, SourceNow() - m_BaseSource) * m_Rate;
    }

    void VideoClipPresentationClock::SetTime(double seconds)
    {
        m_BaseTime = std::max(0.0, seconds);
        m_BaseSource = SourceNow();
    }

    void VideoClipPresentationClock::SetRate(double rate)
    {
        m_BaseTime = GetTime();
        m_BaseSource = SourceNow();
        m_Rate = std::max(0.0, rate);
    }
} // namespace Video
