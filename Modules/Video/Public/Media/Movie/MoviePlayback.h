#pragma once
// MoviePlayback: the playback of a movie source: the clip media the manager opens for it
// (VideoClipMedia, over the movie reader of platform/media for the QuickTime/MPEG family and
// the engine's own WebM reader with VP8 and Vorbis), which hands out pictures already split
// when the clip's alpha is split. The media reads its bytes through a data provider (a byte
// range of a file of the bundle, a whole file, or a download). The movie opens on the background job
// queue; once open, decode jobs of the job system fill a pool of frames ahead of the clock
// (the playback manager hands out the decode work each frame, ScheduleVideoDecoding), and
// the main thread uploads the planes of the frame due into three one-channel textures and
// converts them into the player's texture with the first pass of "Hidden/VideoDecode"
// (pictures with an alpha plane through the alpha pass, the alpha beside the luma). Each
// audio track the player gives an output has its sound go from the decode jobs to a sample
// provider of its own and, for direct output, onto a voice of its own (the other tracks'
// sound is dropped as it is decoded).
//
// Jobs of one playback form a chain (each depends on the previous one's fence) and carry the
// generation they were scheduled with: a seek or the release bumps it, so stale jobs do
// nothing. Seeks are jobs too: the frames are dropped, the movie seeks, the clock takes the
// target once the seek job finished.
//
// Thread: main thread, except the jobs. The reader is touched only by the open job and then
// by the chain; what the main thread reads of it (its info) is fixed once the open finished.
#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Modules/Video/Public/Base/VideoMediaOutput.h"
#include "Modules/Video/Public/Base/VideoPresentationClock.h"

#include "Runtime/Jobs/JobFence.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media
{
    class ByteSource;
    class MovieSource;
    struct Picture;
} // namespace media
class BatchedJobs;
class AudioSampleProviderChannel;
class Texture2D;

namespace Video
{
    // What a failed open reports, from the opener's reason: "No video tracks found in PATH"
    // for a movie without pictures, "Error decoding PATH" and the reason on its own line for
    // one that opened but cannot be decoded here, else "Player failed to load "PATH"" (an
    // unreadable source, no movie, a failed download).
    std::string MovieOpenFailureReport(const std::string& path, const std::string& reason);

    class MoviePlayback final : public VideoPlayback
    {
      public:
        // Opens a movie on the background job queue; a null movie fails with the opener's
        // status (2 unless it says otherwise: 9 when a download failed) and its error in the
        // error callback.
        typedef std::function<std::unique_ptr<media::MovieSource>(std::string& error, PlaybackStatus& status)> Opener;
        MoviePlayback(Opener opener, const std::string& displayPath, const PlaybackCallbacks& callbacks,
                      uint32_t framePoolSize = 16);
        // An already opened movie (tests; null fails as above).
        MoviePlayback(std::unique_ptr<media::MovieSource> movie, const std::string& openError,
                      const std::string& displayPath, const PlaybackCallbacks& callbacks, uint32_t framePoolSize = 16);
        // Waits for its jobs first: the manager deletes a playback only once they are done.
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

        bool CanStep() const override { return true; }
        void StepForward() override;

        // The clock's source (tests step their own).
        void SetClockSource(const VideoSourceClock* source);

        // --- The playback manager's scheduling ---
        // Once the open job finished: the frame pool is made and the player's sound and play
        // requests apply (Update does it too).
        void FinishOpen();
        // Opened and its frame pool made.
        bool IsPrepared() const { return m_Prepared; }
        // A release was asked while the movie still opened (or its jobs still run).
        bool CanDeleteNow() const;
        // The release: stale jobs do nothing from now on, the sound stops, and an open still
        // waiting for its bytes is told to give up (the abort given here).
        void BeginRelease();
        void SetOpenAbort(std::function<void()> abort) { m_OpenAbort = std::move(abort); }
        // A pending seek, a rewind, free frames in the pool or sound still to hand over.
        bool NeedsDecodeWork() const;
        // Seconds of pictures ready (0 while a seek is pending or in flight).
        double GetBufferedSeconds() const;
        int m_PickCount = 0;
        // Turns pending seeks and free frames into jobs in `batch`, chained after this
        // playback's earlier ones.
        void ScheduleFrameJobs(BatchedJobs& batch);
        // Waits for every job scheduled so far (headless captures; shutdown).
        void CompleteJobs();
        const VideoFramePool* GetFramePool() const { return m_Pool.get(); }

      private:
        struct DecodeJob;
        struct SeekJob;
        struct OpenJob;
        static void RunOpenJob(void* data);
        static void RunDecodeJob(void* data);
        static void RunSeekJob(void* data);
        static void RunDropJob(void* data);

        void StartOpen(Opener opener);
        void CompleteSeeks();
        void Fail(PlaybackStatus status, const std::string& message);
        struct AudioTrack;
        // The track's record, made for a request before the movie is open (up to the most a
        // reader decodes); null for a track the open movie does not have.
        AudioTrack* RequestedTrack(uint16_t track);
        void StartAudio();
        // Empties every track's provider (a seek: the sound queued is of another time).
        void ClearQueuedSound();
        // A stream (an http(s) movie) that plays but brought no new picture for two frames'
        // time and at least five seconds is reported once, until a picture comes again.
        void ReportStreamingDifficulty();
        void StopAudio(bool release);
        void RequestSeek(double seconds, PlaybackCallback done, void* userData, bool internal);
        bool Upload(const media::Picture& picture, RenderTexture* texture);
        double EffectiveDuration() const;
        double FrameDuration() const;
        // The queued decode work of the chain (jobs only).
        void DecodeOne();
        void FeedAudio();

        std::unique_ptr<media::MovieSource> m_Reader;
        PlaybackCallbacks m_Callbacks;
        std::string m_Path;
        uint32_t m_RequestedPoolSize = 16;
        PlaybackStatus m_Status = PlaybackStatus::kNone;
        VideoClipPresentationClock m_Clock;
        const VideoSourceClock* m_Source = &VideoRealtimeSourceClock::Shared();

        // Opening: the open job publishes the reader and its error, then sets m_OpenDone.
        JobFence m_OpenFence;
        std::atomic<bool> m_OpenDone{false};
        std::string m_OpenError;
        PlaybackStatus m_OpenStatus = PlaybackStatus::kCannotReadFile;
        std::function<void()> m_OpenAbort;
        bool m_Prepared = false;
        bool m_Releasing = false;
        bool m_ReadyCalled = false;
        bool m_PlayOnPrepare = false;

        // The chain.
        JobFence m_Fence;
        std::atomic<int> m_Generation{0};
        std::unique_ptr<VideoFramePool> m_Pool;
        // Written by the chain, read by the main thread.
        std::atomic<bool> m_ReaderEnded{false};
        std::atomic<double> m_LastPictureTime{0.0};
        std::atomic<int> m_DecodeError{0};
        std::atomic<bool> m_AudioWaiting{false};
        std::atomic<double> m_DecodeSeconds{0.0}; // average per picture
        std::atomic<double> m_SeekSeconds{0.0};   // average per seek
        // The chain's own (jobs only): pictures before a seek's target are not kept.
        double m_SkipUntil = -1.0;
        media::Picture m_Scratch;

        // Presentation.
        const VideoClipImage* m_Shown = nullptr;
        uint64_t m_ShownIndex = 0;
        bool m_EndReported = false;
        // Until the first picture, and after a seek or a stop: no frames count as dropped.
        bool m_NoFramePresented = true;
        double m_LastPictureShownAt = -1.0; // by m_Source; -1 before playing
        bool m_StreamingDifficultyReported = false;
        double m_LastObservedTime = -1.0;
        bool m_Resync = false;
        bool m_Loop = false;
        bool m_SkipOnDrop = true;
        float m_Speed = 1.0f;
        double m_LeadScale = 1.0;

        // Seeks: a pending one (turned into jobs by the next scheduling pass), then the
        // requests in flight, completed in order once their job finished.
        double m_PendingSeek = -1.0;
        bool m_InternalSeek = false;
        PlaybackCallback m_PendingSeekDone = nullptr;
        void* m_PendingSeekUserData = nullptr;
        struct SeekRequest
        {
            JobFence fence;
            PlaybackCallback done = nullptr;
            void* userData = nullptr;
            double clockTime = -1.0; // -1: leave the clock alone
        };
        std::deque<SeekRequest> m_SeekRequests;

        std::vector<uint8_t> m_LumaAlpha;
        // Plane textures by instance ID (the object model may destroy them at a full unload).
        int32_t m_Planes[3] = {0, 0, 0};

        // One per audio track of the open movie (its size is fixed once the movie is open, so
        // the chain reads it while the main thread changes only what each track holds).
        std::vector<std::unique_ptr<AudioTrack>> m_AudioTracks;
    };
} // namespace Video
