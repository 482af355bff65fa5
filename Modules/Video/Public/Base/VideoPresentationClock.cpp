/*
 * Keeps two timelines for one playback: the base class tracks where a master says playback should
 * be, and the clip clock tracks the time really presented. Both store a start stamp and compute
 * time as (now - start) * rate, so a pause, seek or rate change is done by moving that stamp. The
 * public base methods set the state and the master's stamp first, then call an On... hook with the
 * old state or values so that the clip clock moves its own. ComputeDrift compares the two results.
 */
#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include "Runtime/Input/TimeManager.h"

#include <cmath>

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

    // ---- the master timeline ----

    void VideoPresentationClock::Start()
    {
        // Saved before m_State changes, since both this method and the hook act on the state that
        // was left.
        const ClockState previous = m_State;
        m_State = ClockState::kPlaying;
        m_CorrectionInProgress = false;
        m_SeekInFlight = false;
        if (m_Master != nullptr)
        {
            // From stopped, expected time begins at 0. From paused, the start moves on by the
            // length of the pause: start 10, paused at 14, resumed at 20 gives start 16, and 20 -
            // 16 is again the 4 seconds reached at the pause. If already playing, the start stays.
            if (previous == ClockState::kStopped)
                m_MasterStart = MasterSeconds();
            else if (previous == ClockState::kPaused)
                m_MasterStart += MasterSeconds() - m_MasterPauseTime;
        }
        OnStart(previous);
    }

    void VideoPresentationClock::Pause()
    {
        const ClockState previous = m_State;
        // A repeated pause must keep the first stamp, or the expected time would creep forward
        // while paused.
        if (previous != ClockState::kPaused)
            m_MasterPauseTime = m_Master != nullptr ? MasterSeconds() : 0.0;
        m_State = ClockState::kPaused;
        OnPause(previous);
    }

    void VideoPresentationClock::Stop()
    {
        const ClockState previous = m_State;
        m_State = ClockState::kStopped;
        OnStop(previous);
    }

    void VideoPresentationClock::SetTime(double seconds)
    {
        // Cleared before the rate is looked at, so even a call at a negative rate, which changes
        // nothing else, ends the seek.
        m_SeekInFlight = false;
        const double rate = GetRate();
        if (rate < 0.0)
            return;
        // While a correction runs, the master's start is left alone: the correction moves the
        // presented time towards the expected one, and shifting both would lose the target.
        if (rate == 0.0)
            m_HeldTime = seconds;
        else if (!m_CorrectionInProgress)
        {
            // A paused clock is anchored at its pause stamp, because ExpectedTime reads that stamp
            // too. Paused at 14, a seek to 3 at rate 2 gives start 12.5, and (14 - 12.5) * 2 is 3.
            const double anchor =
                m_Master == nullptr ? -0.0 : (m_State == ClockState::kPaused ? m_MasterPauseTime : MasterSeconds());
            m_MasterStart = anchor - seconds / rate;
        }
        OnSetTime(seconds);
    }

    void VideoPresentationClock::OnPlaybackRateChanged(double oldRate, double newRate)
    {
        if (oldRate != 0.0 && newRate == 0.0)
        {
            double elapsed = 0.0;
            if (m_Master != nullptr)
                elapsed = (m_State == ClockState::kPaused ? m_MasterPauseTime : MasterSeconds()) - m_MasterStart;
            // Master seconds times the old rate give media seconds. A value of 0 or more here also
            // tells ComputeDrift that the time is held.
            m_HeldTime = elapsed * oldRate;
        }
        else if (oldRate == 0.0 && newRate != 0.0)
        {
            if (m_Master != nullptr)
            {
                // Places the start so that the held time is read right now: held 6, new rate 2,
                // master at 20 gives start 17, and (20 - 17) * 2 is 6. A paused clock also gets
                // its pause stamp moved to now, to read the same 6.
                m_MasterStart = MasterSeconds() - m_HeldTime / newRate;
                if (m_State == ClockState::kPaused)
                    m_MasterPauseTime = m_MasterStart + m_HeldTime / newRate;
            }
            // Negative means not held, which lets ComputeDrift work again.
            m_HeldTime = -1.0;
        }
        else if (oldRate != 0.0 && newRate != 0.0 && m_Master != nullptr)
        {
            // Where the master says playback should be stays where it was and runs on at the
            // new rate; anchored for the old rate, it would jump by new / old, and the drift
            // correction would then seek the picture there.
            const double anchor = m_State == ClockState::kPaused ? m_MasterPauseTime : MasterSeconds();
            // Example: anchor 20, start 10, rate 1 to 2 gives start 15, and (20 - 15) * 2 is the
            // same 10 seconds as before.
            m_MasterStart = anchor - (anchor - m_MasterStart) * oldRate / newRate;
        }
        OnRateChange(oldRate, newRate);
    }

    void VideoPresentationClock::SetMaster(const VideoMasterTime* master)
    {
        // Only the pointer is kept, so the record must stay valid until another master or null is
        // set.
        m_Master = master;
        // Re-notify the state so the new master is anchored where the clock stands.
        if (m_State == ClockState::kPaused)
            OnPause(ClockState::kPaused);
        else if (m_State == ClockState::kPlaying)
            Start();
    }

    double VideoPresentationClock::ExpectedTime() const
    {
        const double rate = GetRate();
        if (rate == 0.0)
            return m_HeldTime;
        // Reads just the two stored stamps, so the result stands still while the master runs on.
        if (m_State == ClockState::kPaused)
            return (m_MasterPauseTime - m_MasterStart) * rate;
        if (m_Master != nullptr)
            return (MasterSeconds() - m_MasterStart) * rate;
        return 0.0;
    }

    bool VideoPresentationClock::ComputeDrift(bool looping, double& drift, double duration) const
    {
        // `drift` is left untouched when this returns false, so callers must check the result
        // before using it.
        if (m_CorrectionInProgress || m_SeekInFlight || m_Master == nullptr || m_HeldTime >= 0.0)
            return false;
        double expected = ExpectedTime();
        // The expected time runs on without end, so it is wrapped when looping and capped at the
        // duration otherwise. A duration of 0 is handled apart, as fmod by 0 gives NaN.
        if (looping)
            expected = duration > 0.0 ? std::fmod(expected, duration) : 0.0;
        else if (expected > duration)
            expected = duration;
        const double actual = GetTime();
        drift = expected - actual;
        if (looping)
        {
            // Corrects across the loop point when the direct way is the long one. Duration 10,
            // expected 9.5, actual 0.5: the plain drift is 9, but the picture is really 1 second
            // ahead, so it becomes 9.5 - 10.5 = -1. The branch below mirrors this: expected 0.5,
            // actual 9.5 gives 1.
            if (expected > actual && expected + drift > duration && actual - drift < 0.0)
                drift = expected - (actual + duration);
            else if (actual > expected && actual - drift > duration && expected + drift < 0.0)
                drift = expected + duration - actual;
        }
        return true;
    }

    // ---- the clip clock ----

    VideoClipPresentationClock::VideoClipPresentationClock(const VideoSourceClock* source)
        : m_Source(source != nullptr ? source : &VideoRealtimeSourceClock::Shared())
    {
    }

    void VideoClipPresentationClock::SetSourceClock(const VideoSourceClock* source)
    {
        // Unlike in the constructor, null is stored as it is; the clock then reads 0 and its hooks
        // do nothing.
        m_Source = source;
    }

    // Takes the rate as an argument because OnRateChange must read the time at the old rate after
    // m_Rate already holds the new one.
    double VideoClipPresentationClock::TimeAtRate(double rate) const
    {
        if (m_Source == nullptr)
            return 0.0;
        if (rate == 0.0)
            return m_HeldTime;
        switch (GetState())
        {
        case ClockState::kPaused:
            return (m_PauseTime - m_Start) * rate;
        case ClockState::kPlaying:
            return (m_Source->GetTime() - m_Start) * rate;
        case ClockState::kStopped:
            break;
        }
        return 0.0;
    }

    void VideoClipPresentationClock::SetRate(double rate)
    {
        const double old = m_Rate;
        // Still at the old rate: unless a correction runs or the rate is 0 or less, this also
        // lines the master's start up with the presented time, so earlier drift is dropped.
        SetTime(GetTime());
        // Must be stored before the next call, whose hook ends in OnSetTime and divides by m_Rate.
        m_Rate = rate;
        OnPlaybackRateChanged(old, rate);
    }

    void VideoClipPresentationClock::OnStart(ClockState previous)
    {
        if (m_Source == nullptr)
            return;
        if (previous == ClockState::kStopped)
            m_Start = m_Source->GetTime();
        else if (previous == ClockState::kPaused)
            m_Start += m_Source->GetTime() - m_PauseTime;
    }

    void VideoClipPresentationClock::OnPause(ClockState previous)
    {
        if (m_Source == nullptr)
            return;
        const double now = m_Source->GetTime();
        // The first pause stamp stays, so a repeated notice, such as the one from SetMaster, does
        // not move the presented time.
        if (previous == ClockState::kPaused)
            return;
        m_PauseTime = now;
        // Pausing a stopped clock sets start and pause to the same stamp, so it reads 0.
        if (previous == ClockState::kStopped)
            m_Start = now;
    }

    void VideoClipPresentationClock::OnSetTime(double seconds)
    {
        if (m_Source == nullptr)
            return;
        // At rate 0 there is no start that could yield the time, and the division would fail, so
        // the time is held directly. Otherwise, source at 100, time 30 and rate 2 give start 85,
        // and (100 - 85) * 2 is 30.
        if (m_Rate == 0.0)
            m_HeldTime = seconds;
        else
            m_Start = (GetState() == ClockState::kPaused ? m_PauseTime : m_Source->GetTime()) - seconds / m_Rate;
    }

    void VideoClipPresentationClock::OnRateChange(double oldRate, double newRate)
    {
        const double t = TimeAtRate(oldRate);
        if (oldRate != 0.0 && newRate == 0.0)
            m_HeldTime = t;
        else if (oldRate == 0.0 && newRate != 0.0)
        {
            if (m_Source == nullptr)
                return;
            // Same arithmetic as for the master's start, so both timelines leave a freeze at the
            // time each one held.
            m_Start = m_Source->GetTime() - m_HeldTime / newRate;
            if (GetState() == ClockState::kPaused)
                m_PauseTime = m_Start + m_HeldTime / newRate;
        }
        else
            OnSetTime(t);
    }
} // namespace Video
