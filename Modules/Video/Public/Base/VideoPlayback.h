#pragma once
// VideoPlayback: what a video player drives. A playback plays one source: it opens it,
// keeps a presentation clock, presents the picture for the clock's time into the player's
// output texture, loops or reports the end, seeks, and plays or hands out the sound of its
// audio tracks. Playbacks are made and destroyed by the playback manager
// (VideoPlaybackMgr); a player never deletes one.
//
// Status codes: 0 none, 1 out of memory, 2 cannot read file, 4 bad parameters, 5 no data,
// 6 bad permissions, 7 device not available, 8 resource not available, 9 network error.
//
// Thread: main thread; callbacks run inside Update or UpdateTexture.
#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include <cstdint>
#include <string>
#include <vector>

class RenderTexture;

namespace Video
{
    enum class PlaybackStatus : int32_t
    {
        kNone = 0,
        kOutOfMemory = 1,
        kCannotReadFile = 2,
        kBadParameters = 4,
        kNoData = 5,
        kBadPermissions = 6,
        kDeviceNotAvailable = 7,
        kResourceNotAvailable = 8,
        kNetworkError = 9,
    };

    typedef void (*PlaybackCallback)(void* userData);
    typedef void (*PlaybackErrorCallback)(void* userData, const char* message);
    typedef void (*PlaybackCountCallback)(void* userData, int64_t count);
    // After a drift correction: the playback's time once its seek completed.
    typedef void (*MasterClockCallback)(void* userData, double seconds);

    struct PlaybackCallbacks
    {
        PlaybackErrorCallback error = nullptr;
        PlaybackCallback ready = nullptr;
        PlaybackCallback reachedEnd = nullptr;
        void* userData = nullptr;
    };

    // How a track's decoded sound leaves the playback.
    enum class TrackOutput : int32_t
    {
        kNone = 0,
        kDirect = 1,       // the playback plays it on its own voice
        kProviderOnly = 2, // samples for scripts (the track's sample provider) only
        kAudioSource = 3,  // through an audio source of the scene (SetAudioTrackSource)
    };

    class VideoPlayback
    {
      public:
        virtual ~VideoPlayback() = default;

        virtual bool IsReady() const = 0;
        virtual PlaybackStatus GetStatus() const = 0;
        virtual uint32_t GetWidth() const = 0;
        virtual uint32_t GetHeight() const = 0;
        virtual uint32_t GetPixelAspectRatioNumerator() const { return 1; }
        virtual uint32_t GetPixelAspectRatioDenominator() const { return 1; }
        virtual float GetFrameRate() const = 0;
        virtual uint64_t GetFrameCount() const = 0;
        virtual float GetDuration() const = 0;
        // Presentation seconds, wrapped into the duration when looping.
        virtual double GetTime() const = 0;

        virtual void Play() = 0;
        virtual void Pause() = 0;
        virtual void Stop() = 0;
        virtual bool IsPlaying() const = 0;
        virtual bool IsPlayingOrPaused() const = 0;

        virtual void SetLoop(bool loop) = 0;
        virtual bool GetLoop() const = 0;
        virtual void SetPlaybackSpeed(float speed) = 0;
        virtual bool CanSetSkipOnDrop() const { return false; }
        virtual void SetSkipOnDrop(bool) {}
        virtual bool GetSkipOnDrop() const { return true; }
        virtual void SetAdjustToLinearSpace(bool adjust) { m_AdjustToLinearSpace = adjust; }
        bool GetAdjustToLinearSpace() const { return m_AdjustToLinearSpace; }

        // Seeks; `done` runs once the picture of the new time can be presented.
        virtual void SeekWithCallback(double seconds, PlaybackCallback done, void* userData) = 0;
        // One frame on: the next picture is due at once (the clock moves by one frame).
        virtual bool CanStep() const { return false; }
        virtual void StepForward() {}

        virtual uint16_t GetAudioTrackCount() const { return 0; }
        virtual uint32_t GetAudioChannelCount(uint16_t) const { return 0; }
        virtual uint32_t GetAudioSampleRate(uint16_t) const { return 0; }
        // Before Play: how each track's sound leaves (tracks beyond the media's are ignored).
        virtual void SetAudioTrackOutput(uint16_t track, TrackOutput output, float volume) = 0;
        // Before Play, for kAudioSource: the audio source (by instance ID) the track's sound
        // plays through, with its volume, mute and routing.
        virtual void SetAudioTrackSource(uint16_t, int32_t) {}
        // The id of the track's sample provider (0 when it has none).
        virtual uint32_t GetAudioTrackSampleProviderId(uint16_t) const { return 0; }

        // Presents the picture for the clock's time into `texture`: true when a new one was
        // drawn, with its index in `frameIndex`.
        virtual bool UpdateTexture(RenderTexture* texture, int64_t& frameIndex) = 0;
        // Once per frame: decoding ahead, end and loop handling, feeding the audio.
        virtual void Update() = 0;

        // The playback's own presentation clock; null when it has none to follow a master.
        virtual VideoPresentationClock* GetPresentationClock() { return nullptr; }
        virtual bool CanSyncToMasterClock() const { return false; }
        // Gives the clock a master timeline (null: none) and the callback run after each
        // drift correction.
        void SetMasterClock(const VideoMasterTime* master, MasterClockCallback callback, void* userData);
        // Once per frame: while playing, a drift beyond five frames from where the master
        // says playback should be is corrected by a seek (at most twenty frames' worth at a
        // time; a playback that keeps lagging overshoots more at each step).
        void SyncToMasterClock();
        double GetDriftStepFactor() const { return m_DriftStepFactor; }

        void SetFrameDroppedCallback(PlaybackCountCallback callback, void* userData)
        {
            m_FrameDropped = callback;
            m_FrameDroppedUserData = userData;
        }
        // The index of the last presented picture; -1 before the first.
        int64_t GetCurrentFrame() const { return m_LastPresented; }

      protected:
        static void DriftCorrected(void* userData);

        PlaybackCountCallback m_FrameDropped = nullptr;
        MasterClockCallback m_MasterClockCallback = nullptr;
        void* m_MasterClockUserData = nullptr;
        double m_DriftStepFactor = 0.5;
        void* m_FrameDroppedUserData = nullptr;
        int64_t m_LastPresented = -1;
        bool m_AdjustToLinearSpace = true;
    };
} // namespace Video
