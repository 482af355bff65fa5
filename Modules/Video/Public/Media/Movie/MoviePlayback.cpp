/*
 * Plays one movie: opens it on a background job, decodes pictures and sound ahead on a chain of
 * jobs, and shows the picture that fits the clock on the main thread. ScheduleFrameJobs links
 * drop, seek and decode jobs through one fence, so they run one after another and share the reader
 * without a lock. Pictures travel through the frame pool to UpdateTexture, sound through FeedAudio
 * to each track's provider. A seek is recorded first, scheduled by the next pass and reported by
 * CompleteSeeks. Raising the generation counter makes seek and decode jobs queued for an older
 * position do nothing.
 */
#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"

#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/BatchedJobs.h"

#include <chrono>

namespace Video
{
    namespace
    {
        // The planes are kept by instance ID, so a texture destroyed elsewhere comes back as null
        // and Upload makes a new one.
        Texture2D* PlaneTexture(int32_t id)
        {
            return dynamic_kolvi_object_cast<Texture2D>(Object::IDToPointer(id));
        }

        // A steady clock keeps measured durations right when the system time is changed.
        double NowSeconds()
        {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        bool IsNetworkPath(const std::string& path)
        {
            const size_t colon = path.find(':');
            if (colon == std::string::npos)
                return false;
            std::string scheme = path.substr(0, colon);
            std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return scheme == "http" || scheme == "https";
        }

        void AddToAverage(std::atomic<double>& average, double sample)
        {
            // When another thread changed the average in between, the failed exchange reloads
            // `old` and the sample is averaged into the new value, so no update is lost. Relaxed
            // order is enough because the number guards no other data.
            double old = average.load(std::memory_order_relaxed);
            while (!average.compare_exchange_weak(old, VideoMovingAverage(old, sample), std::memory_order_relaxed))
            {
            }
        }
    } // namespace

    // Reasons are matched by their text, so a reason worded differently falls through to the
    // general message at the end.
    std::string MovieOpenFailureReport(const std::string& path, const std::string& reason)
    {
        if (reason == "no video track")
            return "No video tracks found in " + path;
        // The container opened but what it holds cannot be decoded here.
        static const char* const kDecodeReasons[] = {
            "no decoder",
            "cannot open the decoder",
            "cannot start the VP8 decoder",
            "unsupported video codec",
            "picture size",
            "the WebM reader could not be loaded",
            "a split-alpha picture",
        };
        // rfind at position 0 tests the start only, so a reason may carry detail behind the known
        // words, as in "picture size 0x0".
        for (const char* prefix : kDecodeReasons)
            if (reason.rfind(prefix, 0) == 0)
                return "Error decoding " + path + "\n" + reason;
        return "Player failed to load \"" + path + "\"";
    }

    // One audio track's sound: what the player asked of it, its provider and voice, and the
    // decoded sound the provider has not taken yet (the chain's own).
    struct MoviePlayback::AudioTrack
    {
        TrackOutput output = TrackOutput::kNone;
        float volume = 1.0f;
        // Atomic because the main thread sets the ID while FeedAudio reads it on a job thread; 0
        // means no provider.
        std::atomic<uint32_t> providerId{0};
        AudioSampleProviderChannel* channel = nullptr;
        // The audio source the track plays through (kAudioSource), by instance ID: the scene
        // may destroy it while the movie plays.
        int32_t source = 0;
        // Remembers that the voice was handed to an audio source, so StopAudio knows it has to
        // detach it.
        bool attachedToSource = false;
        // Interleaved samples. Those before pendingRead are already queued; FeedAudio erases them
        // only when new sound arrives, which saves moving the rest on each call.
        std::vector<float> pending;
        size_t pendingRead = 0;
    };

    // Owned and freed by RunOpenJob. The playback is only borrowed: its destructor waits for the
    // open fence, so it outlives the job.
    struct MoviePlayback::OpenJob
    {
        MoviePlayback* playback;
        Opener opener;
    };

    // One object shared by the decode jobs of a scheduling pass; the job that brings copiesLeft to
    // 0 deletes it. The generation and looping flag are taken at scheduling time, so later changes
    // on the main thread do not reach jobs already queued.
    struct MoviePlayback::DecodeJob
    {
        MoviePlayback* playback;
        int generation;
        bool looping;
        std::atomic<int> copiesLeft;
    };

    // One per scheduled seek, freed by RunSeekJob even when the seek was superseded.
    struct MoviePlayback::SeekJob
    {
        MoviePlayback* playback;
        int generation;
        double target;
    };

    MoviePlayback::MoviePlayback(Opener opener, const std::string& displayPath, const PlaybackCallbacks& callbacks,
                                 uint32_t framePoolSize)
        : m_Callbacks(callbacks), m_Path(displayPath), m_RequestedPoolSize(std::max<uint32_t>(1, framePoolSize))
    {
        // Last, because the job may start writing its results into this object at once.
        StartOpen(std::move(opener));
    }

    // For a movie the caller has already opened or failed to open. No job is needed and FinishOpen
    // runs right here, so the error callback can fire from inside the constructor.
    MoviePlayback::MoviePlayback(std::unique_ptr<media::MovieSource> movie, const std::string& openError,
                                 const std::string& displayPath, const PlaybackCallbacks& callbacks,
                                 uint32_t framePoolSize)
        : m_Reader(std::move(movie)), m_Callbacks(callbacks), m_Path(displayPath),
          m_RequestedPoolSize(std::max<uint32_t>(1, framePoolSize))
    {
        m_OpenError = openError;
        m_OpenDone.store(true, std::memory_order_release);
        FinishOpen();
    }

    MoviePlayback::~MoviePlayback()
    {
        // Raised before the wait, so jobs still queued find themselves outdated and return early.
        // The providers are destroyed only after the wait, because FeedAudio uses them on job
        // threads.
        m_Generation.fetch_add(1, std::memory_order_acq_rel);
        CompleteJobs();
        StopAudio(true);
        for (int32_t& id : m_Planes)
        {
            if (Texture2D* t = PlaneTexture(id))
                Object::DestroyAndFree(t);
            id = 0;
        }
    }

    // ---- opening ----

    void MoviePlayback::StartOpen(Opener opener)
    {
        OpenJob* job = new OpenJob{this, std::move(opener)};
        m_OpenFence = GetBackgroundJobQueue().ScheduleDependsOn(&RunOpenJob, job);
    }

    void MoviePlayback::RunOpenJob(void* data)
    {
        std::unique_ptr<OpenJob> job(static_cast<OpenJob*>(data));
        MoviePlayback& self = *job->playback;
        std::string error;
        PlaybackStatus status = PlaybackStatus::kCannotReadFile;
        std::unique_ptr<media::MovieSource> movie = job->opener ? job->opener(error, status) : nullptr;
        self.m_Reader = std::move(movie);
        self.m_OpenError = error;
        // An opener may fail without naming a status. Passing kNone on to Fail would leave
        // m_Status at kNone, and the movie would not count as failed.
        self.m_OpenStatus = status != PlaybackStatus::kNone ? status : PlaybackStatus::kCannotReadFile;
        // Has to be the last write: the release store here and the acquire load in FinishOpen make
        // the reader, the error and the status visible to the main thread.
        self.m_OpenDone.store(true, std::memory_order_release);
    }

    void MoviePlayback::FinishOpen()
    {
        // Update calls this each time. After a success m_Prepared stops it, after a failure
        // m_Status does, so the work below is done once.
        if (m_Prepared || m_Status != PlaybackStatus::kNone || !m_OpenDone.load(std::memory_order_acquire))
            return;
        // m_OpenDone is set inside the job, which may still be returning; this waits for its real
        // end.
        m_OpenFence.Complete();
        if (m_Reader == nullptr)
        {
            Fail(m_OpenStatus, MovieOpenFailureReport(m_Path, m_OpenError));
            return;
        }
        const uint64_t frames = m_Reader->Info().frameCount;
        // A movie shorter than the pool needs no more frames than it has: 8 requested for a
        // 3-frame movie gives 3. A frame count of 0 leaves the request as it is.
        const uint32_t poolSize =
            frames > 0 ? uint32_t(std::min<uint64_t>(m_RequestedPoolSize, frames)) : m_RequestedPoolSize;
        m_Pool = std::make_unique<VideoFramePool>(poolSize);
        m_Prepared = true;
        if (m_Releasing)
            return;
        // What the player asked of the sound before the movie was open: tracks the movie does
        // not have are forgotten, and the list keeps its size while the chain runs.
        const size_t tracks = m_Reader->Info().audioTracks.size();
        while (m_AudioTracks.size() > tracks)
            m_AudioTracks.pop_back();
        while (m_AudioTracks.size() < tracks)
            m_AudioTracks.push_back(std::make_unique<AudioTrack>());
        // Repeats the stored requests now that m_Prepared is set, which lets the call go on and
        // create the providers.
        for (size_t t = 0; t < tracks; ++t)
            if (m_AudioTracks[t]->output != TrackOutput::kNone)
                SetAudioTrackOutput(uint16_t(t), m_AudioTracks[t]->output, m_AudioTracks[t]->volume);
        // Comes after the tracks, so that Play finds their providers and can start the sound.
        if (m_PlayOnPrepare)
            Play();
    }

    // Lets an owner wait for a moment when the destructor will not block. The seek fences need no
    // test of their own, being earlier links of the chain that m_Fence ends.
    bool MoviePlayback::CanDeleteNow() const
    {
        return m_OpenFence.IsDone() && m_Fence.IsDone() && m_OpenDone.load(std::memory_order_acquire);
    }

    // Begins the end without waiting: a running open is asked to abort, queued jobs become
    // outdated and the voices stop. The providers stay, since a running job may still be feeding
    // them; the destructor destroys them.
    void MoviePlayback::BeginRelease()
    {
        m_Releasing = true;
        if (m_OpenAbort && !m_OpenDone.load(std::memory_order_acquire))
            m_OpenAbort();
        m_Generation.fetch_add(1, std::memory_order_acq_rel);
        m_Clock.Stop();
        StopAudio(false);
    }

    void MoviePlayback::CompleteJobs()
    {
        m_OpenFence.Complete();
        m_Fence.Complete();
        for (SeekRequest& request : m_SeekRequests)
            request.fence.Complete();
    }

    // The first failure keeps its status, though later messages are still passed on. Any status
    // but kNone stops scheduling, Update and UpdateTexture.
    void MoviePlayback::Fail(PlaybackStatus status, const std::string& message)
    {
        if (m_Status == PlaybackStatus::kNone)
            m_Status = status;
        if (m_Callbacks.error != nullptr)
            m_Callbacks.error(m_Callbacks.userData, message.c_str());
    }

    // ---- queries ----

    bool MoviePlayback::IsReady() const
    {
        // The pool exists only once m_Prepared is set, so this test has to come before it is used.
        // A negative m_PendingSeek means that no seek waits; 0.0 is a real target.
        if (!m_Prepared || m_Status != PlaybackStatus::kNone || m_PendingSeek >= 0.0 || !m_SeekRequests.empty())
            return false;
        // A movie that ended before half the pool filled (a short one, a seek near its end)
        // is as buffered as it gets.
        return m_Pool->IsBuffered() || m_ReaderEnded.load(std::memory_order_acquire);
    }

    // The getters test m_Prepared rather than m_Reader, because the open job writes m_Reader on
    // another thread.
    uint32_t MoviePlayback::GetWidth() const
    {
        return m_Prepared ? uint32_t(m_Reader->Info().width) : 0;
    }
    uint32_t MoviePlayback::GetHeight() const
    {
        return m_Prepared ? uint32_t(m_Reader->Info().height) : 0;
    }
    // The pixel aspect ratio reads 1:1 until the movie is open, so a caller can divide by it at
    // any time.
    uint32_t MoviePlayback::GetPixelAspectRatioNumerator() const
    {
        return m_Prepared ? uint32_t(m_Reader->Info().pixelAspectNum) : 1;
    }
    uint32_t MoviePlayback::GetPixelAspectRatioDenominator() const
    {
        return m_Prepared ? uint32_t(m_Reader->Info().pixelAspectDen) : 1;
    }
    float MoviePlayback::GetFrameRate() const
    {
        return m_Prepared ? float(m_Reader->Info().frameRate) : 0.0f;
    }
    uint64_t MoviePlayback::GetFrameCount() const
    {
        return m_Prepared ? m_Reader->Info().frameCount : 0;
    }
    float MoviePlayback::GetDuration() const
    {
        return float(EffectiveDuration());
    }

    // Gives 0 when the frame rate is unknown, which callers have to allow for; 25 frames a second
    // gives 0.04.
    double MoviePlayback::FrameDuration() const
    {
        const double rate = m_Reader != nullptr ? m_Reader->Info().frameRate : 0.0;
        return rate > 0.0 ? 1.0 / rate : 0.0;
    }

    double MoviePlayback::EffectiveDuration() const
    {
        // The open job writes m_Reader, so it may be read only after its finish has been seen
        // through the acquire load.
        if (!m_Prepared && !m_OpenDone.load(std::memory_order_acquire))
            return 0.0;
        if (m_Reader == nullptr)
            return 0.0;
        const media::MovieInfo& info = m_Reader->Info();
        // Without a stored length the value grows as pictures are decoded: at 25 frames a second,
        // a last picture at 9.96 gives 10.0.
        if (info.duration > 0.0)
            return info.duration;
        // Without a stored duration: one frame past the last picture seen.
        return m_LastPictureTime.load(std::memory_order_acquire) + FrameDuration();
    }

    double MoviePlayback::GetTime() const
    {
        const double t = m_Clock.GetTime();
        const double duration = EffectiveDuration();
        // Written as a negated comparison so that a NaN duration also gives 0.
        if (!(duration > 0.0))
            return 0.0;
        // The clock runs on across loops until Update wraps it: 12.5 in a movie of 10 seconds
        // reads as 2.5.
        if (m_Loop)
            return std::fmod(t, duration);
        return std::min(t, duration - 2.220446049250313e-16);
    }

    double MoviePlayback::GetBufferedSeconds() const
    {
        // While a seek is outstanding the ready frames belong to the old position, so they do not
        // count as buffered.
        if (!m_Prepared || m_PendingSeek >= 0.0 || !m_SeekRequests.empty())
            return 0.0;
        const double rate = GetFrameRate();
        // Six ready frames at 24 a second make 0.25 seconds.
        return rate > 0.0 ? double(m_Pool->GetReadyFrameCount()) / rate : 0.0;
    }

    bool MoviePlayback::NeedsDecodeWork() const
    {
        if (!m_Prepared || m_Releasing || m_Status != PlaybackStatus::kNone)
            return false;
        if (m_PendingSeek >= 0.0)
            return true;
        if (m_Pool->GetFreeFrameCount() > 0 && !m_ReaderEnded.load(std::memory_order_acquire))
            return true;
        // The pool is full or the movie has ended, but decoded sound still waits for room in a
        // provider. One more decode job will feed it; asking for nothing in flight keeps such jobs
        // from piling up.
        return m_AudioWaiting.load(std::memory_order_acquire) && m_Pool->GetInFlight() == 0;
    }

    // ---- transport ----

    void MoviePlayback::Play()
    {
        if (!m_Prepared)
        {
            // Kept for FinishOpen, which then calls Play again. After a failed open there is
            // nothing to wait for, so the wish is dropped.
            m_PlayOnPrepare = m_Status == PlaybackStatus::kNone;
            return;
        }
        // Waiting for pictures starts now, not when the last one was shown before a pause.
        m_LastPictureShownAt = m_Source->GetTime();
        m_Clock.Start();
        StartAudio();
    }

    void MoviePlayback::Pause()
    {
        // Also cancels a Play that was waiting for the movie to open.
        m_PlayOnPrepare = false;
        m_Clock.Pause();
        // The queued sound waits in the provider; the voice comes back with Play.
        StopAudio(false);
    }

    void MoviePlayback::Stop()
    {
        m_PlayOnPrepare = false;
        m_Clock.Stop();
        StopAudio(false);
        // Only recorded here: the next scheduling pass empties the pool and decodes from the start
        // again.
        if (m_Prepared)
            RequestSeek(0.0, nullptr, nullptr, false);
        // Nothing counts as shown any more, so the next picture is drawn whatever its index and
        // reports no dropped frames.
        m_LastPresented = -1;
        m_NoFramePresented = true;
        m_Shown = nullptr;
        m_EndReported = false;
    }

    void MoviePlayback::SetPlaybackSpeed(float speed)
    {
        // NaN and infinity become normal speed, negative speeds become 0.
        m_Speed = std::isfinite(speed) ? std::max(0.0f, speed) : 1.0f;
        m_Clock.SetRate(m_Speed);
        for (const std::unique_ptr<AudioTrack>& track : m_AudioTracks)
        {
            // The provider may be gone although its ID is still known. Acquire holds it for the
            // time of use, and each successful Acquire needs its Release.
            if (AudioSampleProvider* provider = nullptr;
                track->providerId != 0 && AudioSampleProvider::Acquire(track->providerId, &provider))
            {
                provider->SetSpeed(m_Speed);
                provider->Release();
            }
        }
    }

    void MoviePlayback::SeekWithCallback(double seconds, PlaybackCallback done, void* userData)
    {
        // The frames a seek jumps over were not dropped: the next picture reports none.
        m_NoFramePresented = true;
        if (!m_Prepared)
        {
            // Before the open is done the request waits in m_PendingSeek. After a failed open it
            // is dropped and the callback is not called.
            if (m_Status == PlaybackStatus::kNone)
                RequestSeek(seconds, done, userData, false);
            return;
        }
        const double rate = GetFrameRate();
        const double t = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        // Times are compared as nearest frame numbers. At 25 frames a second, 1.00 and 1.01 are
        // both frame 25, so only the clock moves, while 1.04 is frame 26 and becomes a step.
        const int64_t current = int64_t(std::trunc(GetTime() * rate + 0.5));
        const int64_t target = int64_t(std::trunc(t * rate + 0.5));
        if (current != target)
        {
            // The very next frame needs no reader seek. With another seek outstanding the step is
            // not taken, because that seek would move the clock again when it lands.
            if (target != current + 1 || m_PendingSeek >= 0.0 || !m_SeekRequests.empty())
            {
                // Anywhere else: the seek jobs of the next scheduling pass, up to the last frame.
                ClearQueuedSound();
                const uint64_t frames = GetFrameCount();
                // The target is held to the start of the last frame: 250 frames at 25 a second
                // give 249 / 25 = 9.96, so that a picture is left to show.
                const double last = frames > 0 && rate > 0.0 ? double(frames - 1) / rate : EffectiveDuration();
                RequestSeek(std::min(t, std::max(0.0, last)), done, userData, false);
                return;
            }
            StepForward();
        }
        else
        {
            // The frame on screen already: only the clock moves, within the loop it is in.
            const double duration = EffectiveDuration();
            // Pictures decoded past a loop point carry whole durations in their times, so the
            // clock must keep its loops too. With 10 seconds a loop and the clock at 23.00, a seek
            // to 3.01 sets 23.01, not 3.01.
            const double loops = duration > 0.0 ? std::floor(m_Clock.GetTime() / duration) : 0.0;
            m_Clock.SetTime(loops * duration + t);
        }
        // Neither a step nor a clock move involves a job, so the callback runs before this method
        // returns.
        if (done != nullptr)
            done(userData);
    }

    // Only records the seek; ScheduleFrameJobs turns it into jobs. An internal seek moves the
    // reader but leaves the clock's time alone when it lands.
    void MoviePlayback::RequestSeek(double seconds, PlaybackCallback done, void* userData, bool internal)
    {
        const double duration = EffectiveDuration();
        double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        if (duration > 0.0)
            target = std::min(target, duration);
        // A later seek supersedes every earlier one still outstanding, scheduled or not: their
        // callers hear nothing, only this one's does once it lands.
        for (SeekRequest& request : m_SeekRequests)
            request.done = nullptr;
        // Decode jobs already queued for the old position become outdated and stop filling the
        // pool.
        m_Generation.fetch_add(1, std::memory_order_acq_rel);
        m_PendingSeek = target;
        m_InternalSeek = internal;
        m_PendingSeekDone = done;
        m_PendingSeekUserData = userData;
        // The drop job will empty the pool, so this frame must no longer be recognised as the one
        // on screen.
        m_Shown = nullptr;
        m_EndReported = false;
        if (internal)
            m_Clock.SetSeekInFlight(true);
    }

    void MoviePlayback::StepForward()
    {
        if (!m_Prepared)
            return;
        const double rate = GetFrameRate();
        const uint64_t next = uint64_t(std::trunc(GetTime() * rate + 0.5)) + 1;
        // Stops at the last frame. A frame count of 0 sets no such bound.
        if (next >= GetFrameCount() && GetFrameCount() != 0)
            return;
        const double t = m_Clock.GetTime();
        const double step = rate > 0.0 ? 1.0 / rate : 0.0;
        // The pictures before the new time leave the pool unshown.
        if (m_Pool != nullptr)
        {
            VideoFramePool::Selection found = m_Pool->FindFrame(t, FrameDuration());
            if (found.frame != nullptr)
                m_Pool->RecycleUpTo(found.frame, false);
        }
        m_Shown = nullptr;
        m_Clock.SetTime(t + step);
        // The sound queued from the old time on loses the frame's share; the rest still plays
        // with the pictures after it (it was decoded once and is not decoded again).
        for (const std::unique_ptr<AudioTrack>& track : m_AudioTracks)
        {
            if (AudioSampleProvider* provider = nullptr;
                track->providerId != 0 && AudioSampleProvider::Acquire(track->providerId, &provider))
            {
                // At 25 frames a second and 48000 Hz, one frame's share is 0.04 * 48000 = 1920
                // sample frames.
                provider->SkipSampleFrames(uint32_t(step * double(provider->GetSampleRate())));
                provider->Release();
            }
        }
    }

    void MoviePlayback::CompleteSeeks()
    {
        size_t done = 0;
        // The requests lie in chain order, so counting ends at the first fence that is not done.
        while (done < m_SeekRequests.size() && m_SeekRequests[done].fence.IsDone())
            ++done;
        if (done == 0)
            return;
        // When several seeks landed together, only the last one's time matters. The value -1 marks
        // an internal seek, which leaves the clock as it is.
        const double clockTime = m_SeekRequests[done - 1].clockTime;
        if (clockTime != -1.0)
        {
            // Lets UpdateTexture show the first picture of the new position on a paused clock,
            // even if it lies a little after the requested time.
            m_Resync = true;
            m_Clock.SetTime(clockTime);
        }
        m_Clock.SetSeekInFlight(false);
        // The clock has a new time: a drift correction whose own seek was superseded is over
        // too, or it would hold the master-clock sync off for good.
        m_Clock.SetCorrectionInProgress(false);
        m_LastPictureShownAt = m_Source->GetTime();
        for (size_t i = 0; i < done; ++i)
        {
            // Copied and removed before the callback runs, so a callback that seeks again finds
            // the queue without this entry.
            SeekRequest request = m_SeekRequests.front();
            m_SeekRequests.pop_front();
            if (request.done != nullptr)
                request.done(request.userData);
        }
    }

    // ---- audio ----

    uint16_t MoviePlayback::GetAudioTrackCount() const
    {
        return m_Prepared ? uint16_t(m_Reader->Info().audioTracks.size()) : 0;
    }
    uint32_t MoviePlayback::GetAudioChannelCount(uint16_t track) const
    {
        return track < GetAudioTrackCount() ? uint32_t(m_Reader->Info().audioTracks[track].channels) : 0;
    }
    uint32_t MoviePlayback::GetAudioSampleRate(uint16_t track) const
    {
        return track < GetAudioTrackCount() ? uint32_t(m_Reader->Info().audioTracks[track].sampleRate) : 0;
    }

    MoviePlayback::AudioTrack* MoviePlayback::RequestedTrack(uint16_t track)
    {
        // Before the movie is open its track count is unknown: requests up to the most a
        // reader decodes wait for it; once open, the list is the movie's and stays so.
        if (!m_Prepared && track < media::kMaxAudioTracks)
            while (m_AudioTracks.size() <= track)
                m_AudioTracks.push_back(std::make_unique<AudioTrack>());
        // The tracks are allocated one by one, so this pointer stays good when the list grows
        // later.
        return track < m_AudioTracks.size() ? m_AudioTracks[track].get() : nullptr;
    }

    void MoviePlayback::SetAudioTrackOutput(uint16_t track, TrackOutput output, float volume)
    {
        AudioTrack* t = RequestedTrack(track);
        if (t == nullptr)
            return;
        t->output = output;
        t->volume = std::clamp(volume, 0.0f, 1.0f);
        // A voice already playing takes the new volume at once.
        if (t->channel != nullptr && output == TrackOutput::kDirect && !t->attachedToSource)
            t->channel->SetVolume(t->volume);
        // Before the movie is open the choice waits for it (FinishOpen).
        if (!m_Prepared)
            return;
        // A provider is made once per track and then kept until the destructor, even through
        // pauses and seeks, so its ID stays the same for whoever asked for it.
        if (output != TrackOutput::kNone && t->providerId == 0)
        {
            const uint32_t rate = GetAudioSampleRate(track);
            t->providerId = AudioSampleProvider::Create(uint16_t(GetAudioChannelCount(track)), rate, rate);
        }
        // A track given an output while the movie plays is heard from then on.
        if (m_Clock.IsPlaying())
            StartAudio();
    }

    void MoviePlayback::SetAudioTrackSource(uint16_t track, int32_t audioSourceID)
    {
        if (AudioTrack* t = RequestedTrack(track))
            t->source = audioSourceID;
    }

    uint32_t MoviePlayback::GetAudioTrackSampleProviderId(uint16_t track) const
    {
        return track < m_AudioTracks.size() ? m_AudioTracks[track]->providerId.load() : 0;
    }

    // Gives a voice to tracks that have a provider but no voice yet, so a repeated call leaves
    // tracks already playing alone.
    void MoviePlayback::StartAudio()
    {
        for (const std::unique_ptr<AudioTrack>& track : m_AudioTracks)
        {
            AudioTrack& t = *track;
            if (t.providerId == 0 || t.channel != nullptr)
                continue;
            if (t.output == TrackOutput::kDirect)
            {
                t.channel = AudioSampleProviderChannel::Create(t.providerId);
                if (t.channel != nullptr)
                    t.channel->SetVolume(t.volume);
            }
            else if (t.output == TrackOutput::kAudioSource)
            {
                AudioSource* source = PPtr<AudioSource>(t.source).FindLoaded();
                if (source == nullptr)
                    continue;
                // A prefab's source is no voice of the scene: nothing would ever hear it.
                if (source->IsPersistent())
                {
                    WarningString(
                        "Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
                    continue;
                }
                t.channel = AudioSampleProviderChannel::Create(t.providerId);
                if (t.channel != nullptr && t.channel->HasSoundChannel())
                {
                    source->AttachExternalChannel(t.channel->GetSoundChannel());
                    t.attachedToSource = true;
                }
            }
        }
    }

    // With `release` the providers go as well. Only the destructor asks for that, once no job can
    // be feeding them; a pause keeps them and the sound they hold.
    void MoviePlayback::StopAudio(bool release)
    {
        for (const std::unique_ptr<AudioTrack>& track : m_AudioTracks)
        {
            AudioTrack& t = *track;
            // Detaching comes before Destroy, or the audio source would be left holding the sound
            // channel of a destroyed voice.
            if (t.channel != nullptr && t.attachedToSource)
            {
                if (AudioSource* source = PPtr<AudioSource>(t.source).FindLoaded())
                    source->DetachExternalChannel(t.channel->GetSoundChannel());
            }
            t.attachedToSource = false;
            if (t.channel != nullptr)
                AudioSampleProviderChannel::Destroy(t.channel);
            if (release && t.providerId != 0)
            {
                AudioSampleProvider::Destroy(t.providerId);
                t.providerId = 0;
            }
        }
    }

    // A seek clears twice: SeekWithCallback does it at once to silence the old position, and the
    // seek job again for sound that decode jobs queued in between.
    void MoviePlayback::ClearQueuedSound()
    {
        for (const std::unique_ptr<AudioTrack>& track : m_AudioTracks)
        {
            if (AudioSampleProvider* provider = nullptr;
                track->providerId != 0 && AudioSampleProvider::Acquire(track->providerId, &provider))
            {
                provider->ClearSampleFrames();
                provider->Release();
            }
        }
    }

    void MoviePlayback::SetClockSource(const VideoSourceClock* source)
    {
        // A null source selects the shared realtime clock. The playback clock and the waiting
        // times measured here must use the same source, so both are set together.
        m_Source = source != nullptr ? source : &VideoRealtimeSourceClock::Shared();
        m_Clock.SetSourceClock(m_Source);
    }

    void MoviePlayback::ReportStreamingDifficulty()
    {
        if (m_StreamingDifficultyReported || !m_Clock.IsPlaying() || m_PendingSeek >= 0.0 || !m_SeekRequests.empty() ||
            !IsNetworkPath(m_Path))
            return;
        const double now = m_Source->GetTime();
        // A negative value means no starting point is known yet, so the waiting time counts from
        // now.
        if (m_LastPictureShownAt < 0.0)
        {
            m_LastPictureShownAt = now;
            return;
        }
        // Two frames' time at the speed played, but never less than five seconds. A movie held
        // at speed 0 (or of no known frame rate) waits for no next frame, so it never is late.
        const double pace = double(GetFrameRate()) * double(m_Speed);
        if (pace == 0.0)
            return;
        // At 24 frames a second two frames take 0.08 seconds, so the five seconds apply; at 0.25
        // frames a second the wait is 8 seconds.
        const double patience = std::max(2.0 / pace, 5.0);
        if (now - m_LastPictureShownAt <= patience)
            return;
        // One message per stall: UpdateTexture clears the flag when a picture is shown. The status
        // is left alone, so the movie can go on once data arrives.
        m_StreamingDifficultyReported = true;
        if (m_Callbacks.error != nullptr)
            m_Callbacks.error(m_Callbacks.userData,
                              ("Player having difficulty streaming video \"" + m_Path + "\"").c_str());
    }

    // ---- the chain (job threads) ----

    void MoviePlayback::ScheduleFrameJobs(BatchedJobs& batch)
    {
        if (!m_Prepared || m_Releasing || m_Status != PlaybackStatus::kNone)
            return;
        bool seekScheduled = false;
        if (m_PendingSeek >= 0.0)
        {
            // Each job waits on m_Fence and leaves its own fence there, which forms the chain. The
            // drop goes first, so no picture of the old position is still in the pool when
            // decoding starts at the new one.
            batch.ScheduleJob(m_Fence, &RunDropJob, this, m_Fence);
            // fetch_add returns the old value, so the sum is the number this seek carries. The
            // decode jobs scheduled below read the same number and count as current.
            const int generation = m_Generation.fetch_add(1, std::memory_order_acq_rel) + 1;
            SeekJob* seek = new SeekJob{this, generation, m_PendingSeek};
            batch.ScheduleJob(m_Fence, &RunSeekJob, seek, m_Fence);
            // m_Fence is the seek job's own fence at this point; the decode jobs added below do
            // not delay the report that the seek is done.
            m_SeekRequests.push_back(
                {m_Fence, m_PendingSeekDone, m_PendingSeekUserData, m_InternalSeek ? -1.0 : m_PendingSeek});
            m_PendingSeek = -1.0;
            m_InternalSeek = false;
            m_PendingSeekDone = nullptr;
            m_PendingSeekUserData = nullptr;
            seekScheduled = true;
        }
        const int free = m_Pool->GetFreeFrameCount();
        // A full pool leaves nothing to decode, unless sound is waiting. Then a single job is
        // scheduled, which finds no free frame and only feeds the sound.
        if (!seekScheduled && free == 0 && !m_AudioWaiting.load(std::memory_order_acquire))
            return;
        // After a seek the whole pool is free again once the drop job ran.
        const int copies = seekScheduled ? int(m_Pool->GetSize()) : std::max(free, 1);
        // At speed 0 the loop is not followed, so decoding stops at the end instead of wrapping.
        DecodeJob* decode =
            new DecodeJob{this, m_Generation.load(std::memory_order_acquire), m_Loop && m_Speed != 0.0f, {copies}};
        // Counted up front, because each job takes one off when it ends, outdated or not.
        m_Pool->AddInFlight(copies);
        for (int i = 0; i < copies; ++i)
            batch.ScheduleJob(m_Fence, &RunDecodeJob, decode, m_Fence);
    }

    void MoviePlayback::RunDropJob(void* data)
    {
        MoviePlayback& self = *static_cast<MoviePlayback*>(data);
        // Runs without a generation test: whichever seek comes last, the pool has to be emptied
        // for it.
        self.m_Pool->DropAll();
    }

    void MoviePlayback::RunSeekJob(void* data)
    {
        std::unique_ptr<SeekJob> job(static_cast<SeekJob*>(data));
        MoviePlayback& self = *job->playback;
        // Either a newer seek was asked for, whose own job will move the reader, or the playback
        // is being released.
        if (job->generation != self.m_Generation.load(std::memory_order_acquire))
            return;
        const double start = NowSeconds();
        self.m_Reader->Seek(job->target);
        // Tells the decode jobs which pictures to pass over, since the reader may land well before
        // the target.
        self.m_SkipUntil = job->target;
        self.m_ReaderEnded.store(false, std::memory_order_release);
        std::vector<float> dropped;
        for (size_t t = 0; t < self.m_AudioTracks.size(); ++t)
        {
            // Sound already decoded for the old position is taken out only to be thrown away,
            // together with what was still waiting for a provider.
            self.m_Reader->TakeAudio(uint16_t(t), dropped);
            self.m_AudioTracks[t]->pending.clear();
            self.m_AudioTracks[t]->pendingRead = 0;
        }
        self.m_AudioWaiting.store(false, std::memory_order_release);
        self.ClearQueuedSound();
        // UpdateTexture adds this average to its target when it has to jump ahead of a stall.
        AddToAverage(self.m_SeekSeconds, NowSeconds() - start);
    }

    void MoviePlayback::RunDecodeJob(void* data)
    {
        DecodeJob* job = static_cast<DecodeJob*>(data);
        MoviePlayback& self = *job->playback;
        // An outdated job skips the reading but still does the bookkeeping at the end.
        if (job->generation == self.m_Generation.load(std::memory_order_acquire))
        {
            // Null when the pool is full; the job then goes straight on to the sound.
            VideoClipImage* frame = self.m_Pool->TakeFreeFrame();
            if (frame != nullptr)
            {
                const double start = NowSeconds();
                bool kept = false;
                bool haveScratch = false;
                // Allows one rewind between pictures. Without it, a movie that can seek to its
                // start but delivers no picture there would loop forever.
                bool rewound = false;
                const double step = self.FrameDuration();
                for (;;)
                {
                    const media::ReadResult r = self.m_Reader->ReadPicture(frame->picture);
                    if (r == media::ReadResult::kPicture)
                    {
                        rewound = false;
                        const double t = frame->picture.time;
                        // A load followed by a store is enough here, because only decode jobs
                        // write this value and they run one at a time.
                        double last = self.m_LastPictureTime.load(std::memory_order_relaxed);
                        if (t > last)
                            self.m_LastPictureTime.store(t, std::memory_order_release);
                        // A seek lands on the key picture before its target: pictures whose
                        // successor is due by then are not kept (the last of them stays, in
                        // case nothing follows).
                        const bool superseded =
                            self.m_SkipUntil >= 0.0 &&
                            (step > 0.0 ? t + step <= self.m_SkipUntil + 1e-6 : t + 1e-6 < self.m_SkipUntil);
                        // With 25 frames a second and a target of 1.00, the pictures at 0.92 and
                        // 0.96 are passed over and the one at 1.00 is kept.
                        if (superseded)
                        {
                            // Swapping keeps both buffers in use without copying; m_Scratch ends
                            // up holding the latest picture passed over.
                            std::swap(frame->picture, self.m_Scratch);
                            haveScratch = true;
                            continue;
                        }
                        kept = true;
                        break;
                    }
                    if (r == media::ReadResult::kEnd)
                    {
                        // The movie ended before the target, so the last picture passed over is
                        // shown instead of none.
                        if (haveScratch)
                        {
                            std::swap(frame->picture, self.m_Scratch);
                            kept = true;
                            break;
                        }
                        const double duration = self.EffectiveDuration();
                        // A looping movie wraps here: the pictures after the wrap carry one
                        // more duration, so the pool never runs dry at the loop point.
                        if (job->looping && duration > 0.0 && !rewound && self.m_Reader->Seek(0.0))
                        {
                            rewound = true;
                            // The seek target belonged to the pass just ended; keeping it would
                            // skip pictures from the start of the next one.
                            self.m_SkipUntil = -1.0;
                            // With a duration of 10 seconds, the first picture after the wrap is
                            // presented at 10.0 rather than 0.0.
                            self.m_Pool->AddLoopOffset(duration);
                            continue;
                        }
                        self.m_ReaderEnded.store(true, std::memory_order_release);
                        break;
                    }
                    // Anything else is a read error. The job only sets a flag; Update turns it
                    // into a failure, so the error callback runs on the main thread. Marking the
                    // end as well stops further reading.
                    self.m_DecodeError.store(1, std::memory_order_release);
                    self.m_ReaderEnded.store(true, std::memory_order_release);
                    break;
                }
                // The time is averaged for kept pictures only, and includes those passed over on
                // the way.
                if (kept)
                {
                    self.m_SkipUntil = -1.0;
                    self.m_Pool->MarkReady(frame, frame->picture.time,
                                           uint64_t(std::max<int64_t>(0, frame->picture.index)));
                    AddToAverage(self.m_DecodeSeconds, NowSeconds() - start);
                }
                else
                    self.m_Pool->ReleaseFrame(frame);
            }
            // Runs even when no picture was kept, because reading may have produced sound and
            // earlier sound may still wait for room.
            self.FeedAudio();
        }
        self.m_Pool->AddInFlight(-1);
        // fetch_sub returns the count before the subtraction, so 1 marks the last job, which frees
        // the shared object.
        if (job->copiesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete job;
    }

    void MoviePlayback::FeedAudio()
    {
        bool waiting = false;
        std::vector<float> decoded;
        for (size_t index = 0; index < m_AudioTracks.size(); ++index)
        {
            AudioTrack& t = *m_AudioTracks[index];
            // Every track's queue is emptied, heard or not, so none grows without end.
            m_Reader->TakeAudio(uint16_t(index), decoded);
            // Without a provider the sound just taken is dropped, so a track given an output later
            // starts from the current position.
            const uint32_t id = t.providerId.load();
            if (id == 0)
                continue;
            if (!decoded.empty())
            {
                if (t.pendingRead > 0)
                {
                    t.pending.erase(t.pending.begin(), t.pending.begin() + ptrdiff_t(t.pendingRead));
                    t.pendingRead = 0;
                }
                t.pending.insert(t.pending.end(), decoded.begin(), decoded.end());
            }
            AudioSampleProvider* provider = nullptr;
            if (!AudioSampleProvider::Acquire(id, &provider))
                continue;
            const size_t channels = std::max<size_t>(1, provider->GetChannelCount());
            // Worked in whole sample frames: 960 waiting floats in 2 channels are 480 frames. With
            // room for 300, 600 floats are offered and 360 stay behind.
            const size_t frames = (t.pending.size() - t.pendingRead) / channels;
            const size_t room = std::min<size_t>(frames, provider->GetFreeSampleFrameCount());
            if (room > 0)
            {
                const uint32_t queued = provider->QueueSampleFrames(t.pending.data() + t.pendingRead, room * channels);
                // Moves on by what was accepted, not by what was offered, so nothing is skipped
                // when the provider takes less.
                t.pendingRead += size_t(queued) * channels;
            }
            provider->Release();
            // Less than one whole sample frame does not count as waiting. It could not be queued,
            // and NeedsDecodeWork would keep asking for jobs on its account.
            waiting = waiting || t.pending.size() - t.pendingRead >= channels;
        }
        m_AudioWaiting.store(waiting, std::memory_order_release);
    }

    // ---- presentation (main thread) ----

    bool MoviePlayback::Upload(const media::Picture& picture, RenderTexture* texture)
    {
        // Alpha is used only when it has exactly the luma picture's size, since it is copied below
        // with the same row length.
        const bool alpha = picture.alpha.size() == picture.y.size() && !picture.alpha.empty();
        // Chroma sizes round up, so a luma width of 5 has 3 chroma samples.
        const int w = picture.width, h = picture.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        // With alpha, the alpha picture lies right of the luma picture in one texture.
        if (alpha)
        {
            // Each packed row is twice the width: for a width of 4, bytes 0 to 3 are luma and 4 to
            // 7 alpha.
            m_LumaAlpha.resize(size_t(w) * 2 * size_t(h));
            for (int r = 0; r < h; ++r)
            {
                std::copy_n(picture.y.data() + size_t(r) * size_t(w), size_t(w),
                            m_LumaAlpha.data() + size_t(r) * size_t(w) * 2);
                std::copy_n(picture.alpha.data() + size_t(r) * size_t(w), size_t(w),
                            m_LumaAlpha.data() + size_t(r) * size_t(w) * 2 + size_t(w));
            }
        }
        const int sizes[3][2] = {{alpha ? w * 2 : w, h}, {cw, ch}, {cw, ch}};
        const std::vector<uint8_t>* bytes[3] = {alpha ? &m_LumaAlpha : &picture.y, &picture.cb, &picture.cr};
        Texture2D* planes[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            Texture2D* t = PlaneTexture(m_Planes[i]);
            // Textures are reused from picture to picture. A new picture size, or alpha appearing
            // or going away, changes the wanted size and has them remade.
            if (t == nullptr || t->GetDataWidth() != sizes[i][0] || t->GetDataHeight() != sizes[i][1])
            {
                if (t != nullptr)
                    Object::DestroyAndFree(t);
                static const char* const kPlaneNames[3] = {"VideoMediaMemoryOutput_YTex", "VideoMediaMemoryOutput_UTex",
                                                           "VideoMediaMemoryOutput_VTex"};
                t = Object::Produce<Texture2D>();
                t->SetHideFlags(kHideAndDontSave);
                t->SetName(kPlaneNames[i]);
                if (!t->InitTexture(sizes[i][0], sizes[i][1], kTexFormatR8, 0, 1, 1))
                {
                    Object::DestroyAndFree(t);
                    // The destroyed texture's ID must not stay behind; the next call starts this
                    // plane afresh.
                    m_Planes[i] = 0;
                    return false;
                }
                // Point sampling: the luma picture and the alpha picture beside it never blend
                // into each other at their shared edge.
                GLTextureSettings& s = t->GetSettings();
                s.m_FilterMode = kTexFilterNearest;
                s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
                t->ApplySettings();
                m_Planes[i] = t->GetInstanceID();
            }
            if (!t->LoadRawTextureData(bytes[i]->data(), bytes[i]->size()))
                return false;
            t->Apply(false, false);
            planes[i] = t;
        }
        const VideoDecodePass pass = alpha ? VideoDecodePass::kYCbCrAToRGBA : VideoDecodePass::kYCbCrToRGB1;
        // Unlike a failed texture upload, which can be tried again with the next call, a missing
        // decode pass ends the playback through Fail.
        if (!ConvertPlanesToTextureWithCr(int(pass), planes[0], planes[1], planes[2], texture, m_AdjustToLinearSpace))
        {
            Fail(PlaybackStatus::kResourceNotAvailable, "The video decode material is not available.");
            return false;
        }
        return true;
    }

    bool MoviePlayback::UpdateTexture(RenderTexture* texture, int64_t& frameIndex)
    {
        // Stays -1 on every path that draws nothing.
        frameIndex = -1;
        if (!m_Prepared || m_Status != PlaybackStatus::kNone || texture == nullptr)
            return false;
        // First, because a landed seek gives the clock its new time, and its callback may ask for
        // another seek, which the next test then catches.
        CompleteSeeks();
        if (m_PendingSeek >= 0.0 || !m_SeekRequests.empty())
            return false;
        const double frameDuration = FrameDuration();
        double t = m_Clock.GetTime();
        // Without skipping, the pictures come one by one however far the clock ran.
        double earliest = 0.0;
        // If decoding is late, the clock may be past several pictures; holding the time to the
        // earliest one shows them in turn.
        if (!m_SkipOnDrop && m_Clock.IsPlaying() && m_Pool->GetEarliestFrameTime(earliest))
            t = std::min(t, earliest);
        // After a seek while paused, the clock may lie just before the first decoded picture. With
        // the clock at 2.00 and that picture at 2.02, nothing would be due and the screen would
        // keep the old image.
        if (m_Resync && m_Clock.IsPaused() && m_Pool->GetEarliestFrameTime(earliest))
            t = std::max(t, earliest);
        VideoFramePool::Selection found = m_Pool->FindFrame(t, frameDuration);
        if (!found.anyReady)
            return false;
        // Decoding fell too far behind the clock: seek ahead of it rather than show every
        // late picture (clips of 20 frames or fewer never do).
        if (found.frame != nullptr && m_SkipOnDrop && GetFrameCount() > 20 && m_Speed != 0.0f && m_Clock.IsPlaying())
        {
            const double rate = GetFrameRate();
            const double lead = VideoLeadSeconds(
                VideoLeadFrames(m_LeadScale, m_Pool->GetSize(), m_DecodeSeconds.load(), rate), rate, m_Speed);
            // The picture may lag by the time that five frames take before a jump is made.
            const double limit = VideoLeadSeconds(5.0, rate, m_Speed);
            if (t - found.frame->PresentationTime() > limit)
            {
                const double duration = EffectiveDuration();
                auto wrap = [&](double x)
                {
                    if (!(duration > 0.0))
                        return 0.0;
                    return m_Loop ? std::fmod(x, duration) : std::min(x, duration - 2.220446049250313e-16);
                };
                // Aims past the present position by the decoding lead plus the usual cost of a
                // seek, so that the new pictures are not late again when they arrive.
                const double target = wrap(wrap(t) + lead + m_SeekSeconds.load());
                WarningStringFormat("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain "
                                    "real-time playback of clip.",
                                    wrap(t));
                // A stall that follows before any picture could be shown aims further ahead: the
                // scale goes 1, 1.25, 1.5625 and returns to 1 below.
                m_LeadScale *= 1.25;
                RequestSeek(target, nullptr, nullptr, false);
                return false;
            }
        }
        if (found.frame == nullptr)
            return false;
        m_LeadScale = 1.0;
        VideoClipImage* frame = found.frame;
        // The pool reuses its frames, so the pointer alone does not identify a picture; the index
        // has to match too.
        if (frame == m_Shown && frame->frameIndex == m_ShownIndex)
        {
            // Shown while paused: playing on lets it go without drawing it again.
            if (m_Clock.IsPlaying())
            {
                m_Pool->RecycleUpTo(frame, false);
                m_Shown = nullptr;
            }
            return false;
        }
        // On failure the frame stays in the pool and nothing is recorded as presented.
        if (!Upload(frame->picture, texture))
            return false;
        m_Resync = false;
        m_LastPictureShownAt = m_Source->GetTime();
        m_StreamingDifficultyReported = false;
        const int64_t presented = int64_t(frame->frameIndex);
        // Dropped frames count by index, not by the pool: the pictures a skip-ahead never
        // decoded were dropped too. A frame index going back is a loop wrap.
        if (!m_NoFramePresented && m_Clock.IsPlaying())
        {
            // From 10 to 13, frames 11 and 12 were dropped: 13 - 1 - 10 = 2. From 249 to 1 in a
            // 250-frame loop, 1 + 250 - 1 - 249 = 1, which is frame 0.
            const int64_t wrap = presented > m_LastPresented ? 0 : int64_t(GetFrameCount());
            const int64_t dropped = presented + wrap - 1 - m_LastPresented;
            if (dropped > 0 && m_FrameDropped != nullptr)
                m_FrameDropped(m_FrameDroppedUserData, dropped);
        }
        m_LastPresented = presented;
        m_NoFramePresented = false;
        frameIndex = m_LastPresented;
        if (m_Clock.IsPlaying())
        {
            m_Pool->RecycleUpTo(frame, true);
            // The upload copied the planes into the textures' own data: the frame is free
            // for the decoder as soon as it is drawn.
            m_Pool->ReleaseHeld(frame);
            m_Shown = nullptr;
        }
        else
        {
            // While paused the frame stays in the pool, and the pointer and index let the next
            // call see that it is on screen already.
            m_Shown = frame;
            m_ShownIndex = frame->frameIndex;
        }
        return true;
    }

    void MoviePlayback::Update()
    {
        // Comes first, so a movie that has just finished opening is handled in this same call.
        FinishOpen();
        if (!m_Prepared || m_Status != PlaybackStatus::kNone || m_Releasing)
            return;
        // Reads and clears the flag in one step, so one decode error is reported once.
        if (m_DecodeError.exchange(0) != 0)
        {
            // The movie opened and played: it failed on its way to the end, not at its start.
            Fail(PlaybackStatus::kCannotReadFile,
                 "Player failed to play to end \"" + m_Path + "\"\nthe stream is damaged");
            return;
        }
        ReportStreamingDifficulty();
        CompleteSeeks();
        // Reported once for the life of the object; later seeks do not repeat it.
        if (!m_ReadyCalled && m_Callbacks.ready != nullptr && IsReady())
        {
            m_ReadyCalled = true;
            m_Callbacks.ready(m_Callbacks.userData);
        }
        // Tested only now, because the callbacks above may have paused the movie or asked for a
        // seek.
        if (!m_Clock.IsPlaying() || m_PendingSeek >= 0.0 || !m_SeekRequests.empty())
            return;
        const double duration = EffectiveDuration();
        const double t = m_Clock.GetTime();
        if (!(duration > 0.0) || t + 1e-6 < duration)
            return;
        if (m_Loop)
        {
            // The clock wraps with the movie; the pictures decoded past the wrap carry the
            // durations already played, which now come off again.
            const double loops = std::floor((t + 1e-6) / duration);
            // With a duration of 10 seconds and the clock at 10.02, one loop comes off and the
            // clock reads 0.02. The pictures' offsets must drop by the same 10 seconds, or they
            // would lie a whole loop in the future.
            m_Clock.SetTime(std::max(0.0, t - loops * duration));
            m_Pool->ShiftTimeOffsets(-loops * duration);
            if (m_Callbacks.reachedEnd != nullptr)
                m_Callbacks.reachedEnd(m_Callbacks.userData);
            return;
        }
        // The clock alone does not end the movie: the reader must be done and the ready pictures
        // used up, so the last ones are still shown.
        if (!m_ReaderEnded.load(std::memory_order_acquire) || m_Pool->GetReadyFrameCount() != 0)
            return;
        if (!m_EndReported)
        {
            // The flag and the pause come before the callback, so a callback that seeks or plays
            // again is not undone here. RequestSeek clears the flag, which lets the end be
            // reported again.
            m_EndReported = true;
            m_Clock.Pause();
            if (m_Callbacks.reachedEnd != nullptr)
                m_Callbacks.reachedEnd(m_Callbacks.userData);
        }
    }
} // namespace Video
