/*
 * Keeps a playback near a master timeline by seeking when it drifts too far. SyncToMasterClock
 * measures the drift, picks a target and starts a seek; DriftCorrected runs when that seek
 * completes, clears the clock's correction flag and reports the new time. m_DriftStepFactor
 * carries over between calls, so one correction influences the next.
 */
#include "Modules/Video/Public/Base/VideoPlayback.h"

#include <algorithm>
#include <cmath>

namespace Video
{
    void VideoPlayback::SetMasterClock(const VideoMasterTime* master, MasterClockCallback callback, void* userData)
    {
        m_MasterClockCallback = callback;
        m_MasterClockUserData = userData;
        if (VideoPresentationClock* clock = GetPresentationClock())
            clock->SetMaster(master);
    }

    void VideoPlayback::DriftCorrected(void* userData)
    {
        VideoPlayback& playback = *static_cast<VideoPlayback*>(userData);
        if (VideoPresentationClock* clock = playback.GetPresentationClock())
            clock->SetCorrectionInProgress(false);
        if (playback.m_MasterClockCallback != nullptr)
            playback.m_MasterClockCallback(playback.m_MasterClockUserData, playback.GetTime());
    }

    void VideoPlayback::SyncToMasterClock()
    {
        VideoPresentationClock* clock = GetPresentationClock();
        if (clock == nullptr || !CanSyncToMasterClock() || !IsPlaying() || clock->GetRate() == 0.0)
            return;
        const double duration = GetDuration();
        const bool looping = GetLoop();
        double drift = 0.0;
        if (!clock->ComputeDrift(looping, drift, duration))
            return;
        const double frameRate = GetFrameRate() > 0.0f ? double(GetFrameRate()) : 30.0;
        const double largest = 20.0 / frameRate;
        drift = std::clamp(drift, -largest, largest);
        // At 30 fps, drift up to about 0.167 s is tolerated, and larger drift counts as at most
        // 0.667 s.
        if (std::fabs(drift) <= 5.0 / frameRate)
        {
            m_DriftStepFactor = 0.5;
            return;
        }
        if (drift < 0.0)
            m_DriftStepFactor = 0.5;
        // With a lag of 0.4 s the first seek aims 0.2 s past the expected time; if the lag is the
        // same next time, the factor is 0.75 and it aims 0.3 s past.
        double target = clock->ExpectedTime() + std::fabs(drift) * m_DriftStepFactor;
        if (looping && duration > 0.0)
        {
            if (target >= duration)
                target = std::fmod(target, duration);
            else if (target < 0.0)
                target = duration + target;
        }
        // The inner max keeps the upper bound from dropping below the lower one, which clamp does
        // not allow.
        target = std::clamp(target, 0.0, std::max(0.0, duration));
        // A playback that is still behind after a correction jumps further each time, to
        // outrun what the seek itself costs.
        if (drift > 0.0)
            m_DriftStepFactor *= 1.5;
        // Set before the seek, because a seek that completed inside the call would clear the flag
        // first and leave it set afterwards.
        clock->SetCorrectionInProgress(true);
        SeekWithCallback(target, &DriftCorrected, this);
    }
} // namespace Video
