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
#include <cmath>

namespace Video
{
    namespace
    {
        // Pictures decoded ahead of the clock: enough for a frame or two of decode jitter and
        // a quarter second of sound in front of the mixer, few enough to stay small at 1080p.
        constexpr size_t kPicturesAhead = 8;

        Texture2D* PlaneTexture(int32_t id)
        {
            return dynamic_kolvi_object_cast<Texture2D>(Object::IDToPointer(id));
        }
    } // namespace

    MoviePlayback::MoviePlayback(std::unique_ptr<media::MovieSource> movie, const std::string& openError,
                                 const std::string& displayPath, const PlaybackCallbacks& callbacks)
        : m_Reader(std::move(movie)), m_Callbacks(callbacks), m_Path(displayPath)
    {
        if (m_Reader == nullptr)
            Fail(PlaybackStatus::kCannotReadFile, "Cannot read movie " + m_Path + ": " + openError);
    }

    MoviePlayback::~MoviePlayback()
    {
        StopAudio(true);
        for (int32_t& id : m_Planes)
        {
            if (Texture2D* t = PlaneTexture(id))
                Object::DestroyAndFree(t);
            id = 0;
        }
    }

    void MoviePlayback::Fail(PlaybackStatus status, const std::string& message)
    {
        if (m_Status == PlaybackStatus::kNone)
            m_Status = status;
        if (m_Callbacks.error != nullptr)
            m_Callbacks.error(m_Callbacks.userData, message.c_str());
    }

    bool MoviePlayback::IsReady() const
    {
        return m_Reader != nullptr && m_Status == PlaybackStatus::kNone && m_SeekTarget < 0.0;
    }

    uint32_t MoviePlayback::GetWidth() const
    {
        return m_Reader != nullptr ? uint32_t(m_Reader->Info().width) : 0;
    }
    uint32_t MoviePlayback::GetHeight() const
    {
        return m_Reader != nullptr ? uint32_t(m_Reader->Info().height) : 0;
    }
    uint32_t MoviePlayback::GetPixelAspectRatioNumerator() const
    {
        return m_Reader != nullptr ? uint32_t(m_Reader->Info().pixelAspectNum) : 1;
    }
    uint32_t MoviePlayback::GetPixelAspectRatioDenominator() const
    {
        return m_Reader != nullptr ? uint32_t(m_Reader->Info().pixelAspectDen) : 1;
    }
    float MoviePlayback::GetFrameRate() const
    {
        return m_Reader != nullptr ? float(m_Reader->Info().frameRate) : 30.0f;
    }
    uint64_t MoviePlayback::GetFrameCount() const
    {
        return m_Reader != nullptr ? m_Reader->Info().frameCount : 0;
    }
    float MoviePlayback::GetDuration() const
    {
        return float(EffectiveDuration());
    }

    double MoviePlayback::EffectiveDuration() const
    {
        if (m_Reader == nullptr)
            return 0.0;
        const media::MovieInfo& info = m_Reader->Info();
        if (info.duration > 0.0)
            return info.duration;
        // Without a stored duration: one frame past the last picture seen.
        return m_LastPictureTime + (info.frameRate > 0.0 ? 1.0 / info.frameRate : 0.0);
    }

    double MoviePlayback::GetTime() const
    {
        const double t = m_Clock.GetTime();
        const double duration = EffectiveDuration();
        if (!(duration > 0.0))
            return 0.0;
        if (m_Loop)
            return std::fmod(t, duration);
        return std::min(t, duration - 2.220446049250313e-16);
    }

    void MoviePlayback::Play()
    {
        if (m_Reader == nullptr)
            return;
        m_Clock.Start();
        StartAudio();
    }

    void MoviePlayback::Pause()
    {
        m_Clock.Pause();
        // The queued sound waits in the provider; the voice comes back with Play.
        StopAudio(false);
    }

    void MoviePlayback::Stop()
    {
        m_Clock.Stop();
        StopAudio(false);
        if (m_Reader != nullptr)
            Rewind(0.0);
        m_LastPresented = -1;
    }

    void MoviePlayback::SetPlaybackSpeed(float speed)
    {
        m_Speed = std::isfinite(speed) ? std::max(0.0f, speed) : 1.0f;
        m_Clock.SetRate(m_Speed);
        if (AudioSampleProvider* provider = nullptr;
            m_ProviderId != 0 && AudioSampleProvider::Acquire(m_ProviderId, &provider))
        {
            provider->SetSpeed(m_Speed);
            provider->Release();
        }
    }

    void MoviePlayback::Rewind(double toTime)
    {
        m_Reader->Seek(toTime);
        m_Ahead.clear();
        m_ReaderEnded = false;
        m_EndReported = false;
        m_PendingAudio.clear();
        m_PendingAudioRead = 0;
        if (AudioSampleProvider* provider = nullptr;
            m_ProviderId != 0 && AudioSampleProvider::Acquire(m_ProviderId, &provider))
        {
            provider->ClearSampleFrames();
            provider->Release();
        }
    }

    void MoviePlayback::SeekWithCallback(double seconds, PlaybackCallback done, void* userData)
    {
        if (m_Reader == nullptr)
            return;
        const double duration = EffectiveDuration();
        double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        if (duration > 0.0)
            target = std::min(target, duration);
        Rewind(target);
        m_Current.reset();
        m_CurrentPresented = false;
        m_Clock.SetTime(target);
        m_SeekTarget = target;
        m_SeekDone = done;
        m_SeekUserData = userData;
    }

    uint16_t MoviePlayback::GetAudioTrackCount() const
    {
        return m_Reader != nullptr ? uint16_t(m_Reader->Info().audioTracks.size()) : 0;
    }
    uint32_t MoviePlayback::GetAudioChannelCount(uint16_t track) const
    {
        return track < GetAudioTrackCount() ? uint32_t(m_Reader->Info().audioTracks[track].channels) : 0;
    }
    uint32_t MoviePlayback::GetAudioSampleRate(uint16_t track) const
    {
        return track < GetAudioTrackCount() ? uint32_t(m_Reader->Info().audioTracks[track].sampleRate) : 0;
    }

    void MoviePlayback::SetAudioTrackOutput(uint16_t track, TrackOutput output, float volume)
    {
        // The reader decodes the first audio track only.
        if (track != 0 || GetAudioTrackCount() == 0)
            return;
        m_TrackOutput = output;
        m_TrackVolume = std::clamp(volume, 0.0f, 1.0f);
        if (output != TrackOutput::kNone && m_ProviderId == 0)
        {
            const uint32_t rate = GetAudioSampleRate(0);
            m_ProviderId = AudioSampleProvider::Create(uint16_t(GetAudioChannelCount(0)), rate, rate);
        }
    }

    void MoviePlayback::SetAudioTrackSource(uint16_t track, int32_t audioSourceID)
    {
        if (track == 0)
            m_TrackSource = audioSourceID;
    }

    uint32_t MoviePlayback::GetAudioTrackSampleProviderId(uint16_t track) const
    {
        return track == 0 ? m_ProviderId : 0;
    }

    void MoviePlayback::StartAudio()
    {
        if (m_ProviderId == 0)
            return;
        if (m_TrackOutput == TrackOutput::kDirect && m_Channel == nullptr)
        {
            m_Channel = AudioSampleProviderChannel::Create(m_ProviderId);
            if (m_Channel != nullptr)
                m_Channel->SetVolume(m_TrackVolume);
        }
        else if (m_TrackOutput == TrackOutput::kAudioSource && m_Channel == nullptr)
        {
            AudioSource* source = PPtr<AudioSource>(m_TrackSource).FindLoaded();
            if (source == nullptr)
                return;
            // A prefab's source is no voice of the scene: nothing would ever hear it.
            if (source->IsPersistent())
            {
                WarningString("Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
                return;
            }
            m_Channel = AudioSampleProviderChannel::Create(m_ProviderId);
            if (m_Channel != nullptr && m_Channel->HasSoundChannel())
            {
                source->AttachExternalChannel(m_Channel->GetSoundChannel());
                m_AttachedToSource = true;
            }
        }
    }

    void MoviePlayback::StopAudio(bool release)
    {
        if (m_Channel != nullptr && m_AttachedToSource)
        {
            if (AudioSource* source = PPtr<AudioSource>(m_TrackSource).FindLoaded())
                source->DetachExternalChannel(m_Channel->GetSoundChannel());
        }
        m_AttachedToSource = false;
        if (m_Channel != nullptr)
            AudioSampleProviderChannel::Destroy(m_Channel);
        if (release && m_ProviderId != 0)
        {
            AudioSampleProvider::Destroy(m_ProviderId);
            m_ProviderId = 0;
        }
    }

    void MoviePlayback::SetClockSource(const VideoSourceClock* source)
    {
        m_Clock.SetSourceClock(source != nullptr ? source : &VideoRealtimeSourceClock::Shared());
    }

    void MoviePlayback::DecodeAhead()
    {
        while (!m_ReaderEnded && m_Ahead.size() < kPicturesAhead)
        {
            media::Picture picture;
            const media::ReadResult r = m_Reader->ReadPicture(picture);
            if (r == media::ReadResult::kPicture)
            {
                m_LastPictureTime = std::max(m_LastPictureTime, picture.time);
                // A seek lands on the key picture before its target: the ones before it are
                // not shown (the last of them stays, in case nothing follows).
                if (m_SeekTarget >= 0.0 && !m_Ahead.empty() && picture.time <= m_SeekTarget + 1e-6)
                    m_Ahead.clear();
                m_Ahead.push_back(std::move(picture));
                continue;
            }
            m_ReaderEnded = true;
            if (r == media::ReadResult::kError)
                Fail(PlaybackStatus::kCannotReadFile, "Cannot read movie " + m_Path + ": the stream is damaged");
        }
        FeedAudio();
    }

    void MoviePlayback::FeedAudio()
    {
        std::vector<float> decoded;
        m_Reader->TakeAudio(decoded);
        if (m_ProviderId == 0)
            return;
        if (!decoded.empty())
        {
            if (m_PendingAudioRead > 0)
            {
                m_PendingAudio.erase(m_PendingAudio.begin(), m_PendingAudio.begin() + ptrdiff_t(m_PendingAudioRead));
                m_PendingAudioRead = 0;
            }
            m_PendingAudio.insert(m_PendingAudio.end(), decoded.begin(), decoded.end());
        }
        AudioSampleProvider* provider = nullptr;
        if (!AudioSampleProvider::Acquire(m_ProviderId, &provider))
            return;
        const size_t channels = std::max<size_t>(1, provider->GetChannelCount());
        const size_t waiting = (m_PendingAudio.size() - m_PendingAudioRead) / channels;
        const size_t room = std::min<size_t>(waiting, provider->GetFreeSampleFrameCount());
        if (room > 0)
        {
            const uint32_t queued =
                provider->QueueSampleFrames(m_PendingAudio.data() + m_PendingAudioRead, room * channels);
            m_PendingAudioRead += size_t(queued) * channels;
        }
        provider->Release();
    }

    bool MoviePlayback::Upload(const media::Picture& picture, RenderTexture* texture)
    {
        const bool alpha = picture.alpha.size() == picture.y.size() && !picture.alpha.empty();
        const int w = picture.width, h = picture.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        // With alpha, the alpha picture lies right of the luma picture in one texture.
        if (alpha)
        {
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
            if (t == nullptr || t->GetDataWidth() != sizes[i][0] || t->GetDataHeight() != sizes[i][1])
            {
                if (t != nullptr)
                    Object::DestroyAndFree(t);
                t = Object::Produce<Texture2D>();
                t->SetHideFlags(kHideAndDontSave);
                if (!t->InitTexture(sizes[i][0], sizes[i][1], kTexFormatR8, 0, 1, 1))
                {
                    Object::DestroyAndFree(t);
                    m_Planes[i] = 0;
                    return false;
                }
                GLTextureSettings& s = t->GetSettings();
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
        if (!ConvertPlanesToTextureWithCr(int(pass), planes[0], planes[1], planes[2], texture, m_AdjustToLinearSpace))
        {
            Fail(PlaybackStatus::kResourceNotAvailable, "The video decode material is not available.");
            return false;
        }
        return true;
    }

    bool MoviePlayback::UpdateTexture(RenderTexture* texture, int64_t& frameIndex)
    {
        frameIndex = -1;
        if (m_Reader == nullptr || m_Status != PlaybackStatus::kNone || texture == nullptr)
            return false;
        DecodeAhead();
        const double t = GetTime();
        int64_t skipped = 0;
        // The latest picture whose time has come; the first one always shows.
        while (!m_Ahead.empty() && (m_Current == nullptr || m_Ahead.front().time <= t + 1e-6))
        {
            if (m_Current != nullptr && !m_CurrentPresented)
                ++skipped;
            m_Current = std::make_unique<media::Picture>(std::move(m_Ahead.front()));
            m_CurrentPresented = false;
            m_Ahead.pop_front();
            if (!m_SkipOnDrop)
                break;
            DecodeAhead();
        }
        if (skipped > 0 && m_FrameDropped != nullptr && m_LastPresented >= 0)
            m_FrameDropped(m_FrameDroppedUserData, skipped);
        if (m_Current == nullptr || m_CurrentPresented)
            return false;
        if (!Upload(*m_Current, texture))
            return false;
        m_CurrentPresented = true;
        m_LastPresented = m_Current->index;
        frameIndex = m_LastPresented;
        return true;
    }

    void MoviePlayback::Update()
    {
        if (m_Reader == nullptr || m_Status != PlaybackStatus::kNone)
            return;
        DecodeAhead();
        if (m_SeekTarget >= 0.0 && (m_CurrentPresented || m_ReaderEnded || !m_Ahead.empty()))
        {
            m_SeekTarget = -1.0;
            PlaybackCallback done = m_SeekDone;
            m_SeekDone = nullptr;
            if (done != nullptr)
                done(m_SeekUserData);
        }
        if (!m_Clock.IsPlaying() || !m_ReaderEnded || !m_Ahead.empty())
            return;
        const double duration = EffectiveDuration();
        const double t = m_Clock.GetTime();
        if (t + 1e-6 < duration)
            return;
        if (m_Loop)
        {
            Rewind(0.0);
            m_Clock.SetTime(duration > 0.0 ? std::fmod(t, duration) : 0.0);
            if (m_Callbacks.reachedEnd != nullptr)
                m_Callbacks.reachedEnd(m_Callbacks.userData);
            return;
        }
        if (!m_EndReported)
        {
            m_EndReported = true;
            m_Clock.Pause();
            if (m_Callbacks.reachedEnd != nullptr)
                m_Callbacks.reachedEnd(m_Callbacks.userData);
        }
    }
} // namespace Video
