#pragma once
// MoviePlayback: the playback of a movie source of platform/media: the QuickTime/MPEG family
// (MP4, MOV, M4V...) through the movie reader over libavformat/libavcodec, WebM through the
// engine's own reader with VP8 and Vorbis. It reads its bytes through a data provider (a byte
// range of a file of the bundle, or a whole file), decodes a few pictures ahead of its clock, uploads the planes of the
// picture due into three one-channel textures and converts them into the player's texture
// with the first pass of "Hidden/VideoDecode" (pictures with an alpha plane through the
// alpha pass, the alpha beside the luma); the first audio track's sound goes to a
// sample provider and, for direct output, onto a voice of its own.
//
// Thread: main thread. The media are opened when the playback is made, so it is ready (or
// failed with status 2) by the first update.
#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    class ByteSource;
    class MovieSource;
    struct Picture;
} // namespace media
class AudioSampleProviderChannel;
class Texture2D;

namespace Video
{
    class MoviePlayback final : public VideoPlayback
    {
      public:
        // A null movie fails with status 2 and `openError` in the error callback.
        MoviePlayback(std::unique_ptr<media::MovieSource> movie, const std::string& openError,
                      const std::string& displayPath, const PlaybackCallbacks& callbacks);
        ~MoviePlayback() override;

        bool IsReady() const override;
        PlaybackStatus GetStatus() const override { return m_Status; }
        uint32_t GetWidth() const override;
        uint32_t GetHeight() const override;
        uint32_t GetPixelAspectRatioNumerator() const override;
        uint32_t GetPixelAspectRatioDenominator() const override;
        float GetFrameRate() const override;
        uint64_t GetFrameCount() const override;
        float GetDuration() const override;
        double GetTime() const override;

        void Play() override;
        void Pause() override;
        void Stop() override;
        bool IsPlaying() const override { return m_Clock.IsPlaying(); }
        bool IsPlayingOrPaused() const override { return m_Clock.IsPlayingOrPaused(); }

        void SetLoop(bool loop) override { m_Loop = loop; }
        bool GetLoop() const override { return m_Loop; }
        void SetPlaybackSpeed(float speed) override;
        bool CanSetSkipOnDrop() const override { return true; }
        void SetSkipOnDrop(bool skip) override { m_SkipOnDrop = skip; }
        bool GetSkipOnDrop() const override { return m_SkipOnDrop; }

        void SeekWithCallback(double seconds, PlaybackCallback done, void* userData) override;

        uint16_t GetAudioTrackCount() const override;
        uint32_t GetAudioChannelCount(uint16_t track) const override;
        uint32_t GetAudioSampleRate(uint16_t track) const override;
        void SetAudioTrackOutput(uint16_t track, TrackOutput output, float volume) override;
        void SetAudioTrackSource(uint16_t track, int32_t audioSourceID) override;
        uint32_t GetAudioTrackSampleProviderId(uint16_t track) const override;

        VideoPresentationClock* GetPresentationClock() override { return &m_Clock; }
        bool CanSyncToMasterClock() const override { return true; }

        bool UpdateTexture(RenderTexture* texture, int64_t& frameIndex) override;
        void Update() override;

        // The clock's source (tests step their own).
        void SetClockSource(const VideoSourceClock* source);

      private:
        void Fail(PlaybackStatus status, const std::string& message);
        void DecodeAhead();
        void FeedAudio();
        void StartAudio();
        void StopAudio(bool release);
        void Rewind(double toTime);
        bool Upload(const media::Picture& picture, RenderTexture* texture);
        double EffectiveDuration() const;

        std::unique_ptr<media::MovieSource> m_Reader;
        PlaybackCallbacks m_Callbacks;
        std::string m_Path;
        PlaybackStatus m_Status = PlaybackStatus::kNone;
        VideoClipPresentationClock m_Clock;
        std::deque<media::Picture> m_Ahead;
        std::unique_ptr<media::Picture> m_Current;
        bool m_CurrentPresented = false;
        bool m_ReaderEnded = false;
        bool m_EndReported = false;
        double m_LastPictureTime = 0.0;
        bool m_Loop = false;
        bool m_SkipOnDrop = true;
        float m_Speed = 1.0f;
        // Seek in flight: dropping pictures before the target, then telling the caller.
        double m_SeekTarget = -1.0;
        PlaybackCallback m_SeekDone = nullptr;
        void* m_SeekUserData = nullptr;

        std::vector<uint8_t> m_LumaAlpha;
        // Plane textures by instance ID (the object model may destroy them at a full unload).
        int32_t m_Planes[3] = {0, 0, 0};

        TrackOutput m_TrackOutput = TrackOutput::kNone;
        float m_TrackVolume = 1.0f;
        uint32_t m_ProviderId = 0;
        AudioSampleProviderChannel* m_Channel = nullptr;
        // The audio source the track plays through (kAudioSource), by instance ID: the scene
        // may destroy it while the movie plays.
        int32_t m_TrackSource = 0;
        bool m_AttachedToSource = false;
        std::vector<float> m_PendingAudio;
        size_t m_PendingAudioRead = 0;
    };
} // namespace Video
