/*
 * Plays one movie through a playback made by a factory, and hands its pictures out through a
 * VideoPlayerView or as a texture ID. loadVideo creates the playback and registers static
 * callbacks that carry `this`; the ready callback fills in size, duration and tracks, after which
 * the play calls are accepted. Those calls share one gate that checks readiness, runs a
 * preparation step and starts the clock. Starting and seeking reset the frame timestamps by which
 * curFrameTexture tells new pictures from old. Textures are held by instance ID and looked up at
 * each use.
 */
#include "PlatformDependent/iPhonePlayer/VideoPlayer.h"

#include "Modules/Video/Public/Base/VideoDataProvider.h"
#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace iphone
{
    namespace
    {
        // Ticks per second of the player's own times (a common multiple of the usual rates).
        constexpr int32_t kTimescale = 600;

        bool s_AudioRouteChanged = false;

        RenderTexture* TextureByID(int32_t id)
        {
            return dynamic_kolvi_object_cast<RenderTexture>(Object::IDToPointer(id));
        }

        // A texture of the playback's picture size, or 0 when the size is not known yet or
        // the device makes none.
        int32_t MakePictureTexture(const Video::VideoPlayback& playback)
        {
            if (playback.GetWidth() == 0 || playback.GetHeight() == 0)
                return 0;
            // The caller owns the texture through the returned ID and has to pass it to
            // DestroyTexture; if Create fails, the object is freed here.
            RenderTexture* texture = Object::Produce<RenderTexture>();
            texture->SetHideFlags(kHideAndDontSave);
            texture->SetWidth(int(playback.GetWidth()));
            texture->SetHeight(int(playback.GetHeight()));
            if (!texture->Create())
            {
                Object::DestroyAndFree(texture);
                return 0;
            }
            return texture->GetInstanceID();
        }

        void DestroyTexture(int32_t& id)
        {
            if (RenderTexture* texture = TextureByID(id))
                Object::DestroyAndFree(texture);
            id = 0;
        }

        // Rounds to the nearest 1/600 second: 1.5 s becomes 900 ticks, and one frame at 30 per
        // second becomes 20.
        MediaTime FromSeconds(double seconds)
        {
            return MediaTime{int64_t(std::llround(seconds * kTimescale)), kTimescale};
        }

        Video::VideoPlayback* CreateModulePlayback(const std::string& url, const Video::PlaybackCallbacks& callbacks,
                                                   Video::PlaybackStatus& status)
        {
            return Video::CreateVideoPlayback(url, callbacks, &status);
        }
    } // namespace

    // Scales do differ in practice: seekTo stores times with scale 1 while frame times use 600.
    // 300/600 equals 1/2 because 300 x 2 = 1 x 600.
    bool operator==(const MediaTime& a, const MediaTime& b)
    {
        // Compared as exact fractions: a / as == b / bs.
        return a.value * int64_t(b.timescale) == b.value * int64_t(a.timescale);
    }

    bool operator<(const MediaTime& a, const MediaTime& b)
    {
        return a.value * int64_t(b.timescale) < b.value * int64_t(a.timescale);
    }

    // ---- VideoPlayerView ----

    VideoPlayerView::~VideoPlayerView()
    {
        setPlayer(nullptr);
    }

    // Setting the same player again keeps the picture. A different one drops the texture, which
    // was made at the old movie's size. Textures are made only while a player is set, so the
    // destructor needs no more than this call.
    void VideoPlayerView::setPlayer(VideoPlayer* player)
    {
        if (player == m_Player)
            return;
        m_Player = player;
        ReleaseTexture();
    }

    void VideoPlayerView::ReleaseTexture()
    {
        DestroyTexture(m_TextureID);
        m_Presented = false;
    }

    // Stays true after the first presented picture, even on calls that bring no new one. While the
    // movie's size is unknown no texture is made, and the next call tries again.
    bool VideoPlayerView::UpdatePicture()
    {
        Video::VideoPlayback* playback = m_Player != nullptr ? m_Player->player() : nullptr;
        if (playback == nullptr)
            return false;
        if (TextureByID(m_TextureID) == nullptr)
            m_TextureID = MakePictureTexture(*playback);
        int64_t frame = -1;
        if (RenderTexture* texture = TextureByID(m_TextureID);
            texture != nullptr && playback->UpdateTexture(texture, frame))
            m_Presented = true;
        return m_Presented;
    }

    RenderTexture* VideoPlayerView::GetPictureTexture() const
    {
        return m_Presented ? TextureByID(m_TextureID) : nullptr;
    }

    // ---- VideoPlayer ----

    bool VideoPlayer::CanPlayToTexture(const std::string& url)
    {
        return !Video::IsURL(url) || strncasecmp(url.c_str(), "file://", 7) == 0;
    }

    bool VideoPlayer::CheckScalingModeAspectFill(VideoSize videoSize, VideoSize screenSize)
    {
        // Both sides are scaled by the ratio of the aspects, rounded up, and must come back
        // unchanged. A 1920x1080 video on a 1334x750 screen has ratio 0.9995: 1919.04 and 1079.46
        // round up to 1920 and 1080, so it fills. On 1024x768 the ratio is 1.333 and 1920 becomes
        // 2560, so it does not.
        const float screenAspect = float(screenSize.width) / float(screenSize.height);
        const float videoAspect = float(videoSize.width) / float(videoSize.height);
        const float w = std::ceil(float(videoSize.width) * videoAspect / screenAspect);
        const float h = std::ceil(float(videoSize.height) * videoAspect / screenAspect);
        return w == float(videoSize.width) && h == float(videoSize.height);
    }

    bool VideoPlayer::AudioRouteChanged()
    {
        return s_AudioRouteChanged;
    }

    VideoPlayer::VideoPlayer() : VideoPlayer(PlaybackFactory{&CreateModulePlayback, &Video::ReleaseVideoPlayback}) {}

    VideoPlayer::VideoPlayer(PlaybackFactory factory) : m_Factory(std::move(factory)) {}

    VideoPlayer::~VideoPlayer()
    {
        unloadPlayer();
    }

    // True does not mean that the movie plays: a playback that cannot be created is reported to
    // the delegate and still gives true. An empty URL returns false and leaves the current movie
    // loaded.
    bool VideoPlayer::loadVideo(const std::string& url)
    {
        if (url.empty())
            return false;
        // A later item replaces the earlier one in the same player.
        cleanupAssetReader();
        cleanupPlayer();
        _assetReady = _itemReady = _playerReady = false;
        m_Url = url;
        Video::PlaybackCallbacks callbacks;
        callbacks.error = &OnPlaybackError;
        callbacks.ready = &OnPlaybackReady;
        callbacks.reachedEnd = &OnPlaybackEnd;
        callbacks.userData = this;
        Video::PlaybackStatus status = Video::PlaybackStatus::kNone;
        _player = m_Factory.create(url, callbacks, status);
        if (_player == nullptr)
        {
            // The bytes cannot be read, or no decoder takes them.
            if (status != Video::PlaybackStatus::kNone)
                reportErrorWithString(("Cannot read movie " + url).c_str(), "prepareAsset");
            else
                reportErrorWithString("Item cannot be played", "prepareAsset");
            return true;
        }
        // The player plays the movie's sound itself, as the platform's player does.
        _player->SetAudioTrackOutput(0, Video::TrackOutput::kDirect, m_Volume);
        _player->SetLoop(false);
        _itemReady = true;
        BecomeReadyIfBoth();
        return true;
    }

    // Does nothing while `_player` is unset, so readiness has to be signalled after the factory's
    // `create` has returned; a callback from inside it would not count.
    void VideoPlayer::prepareAsset()
    {
        if (_player == nullptr)
            return;
        _videoSize = VideoSize{double(_player->GetWidth()), double(_player->GetHeight())};
        _duration = FromSeconds(_player->GetDuration());
        // The movie's other audio tracks are known now: they play with the first, as the
        // platform's player plays every track of the item.
        for (uint16_t track = 1; track < _player->GetAudioTrackCount(); ++track)
            _player->SetAudioTrackOutput(track, Video::TrackOutput::kDirect, m_Volume);
        _assetReady = true;
        BecomeReadyIfBoth();
    }

    // Whichever half of the preparation comes second completes it. `_playerReady` is set before
    // the delegate is told, so the delegate can start playing from inside onPlayerReady, and
    // checking it keeps the notification to one per load.
    void VideoPlayer::BecomeReadyIfBoth()
    {
        if (_playerReady || !_assetReady || !_itemReady)
            return;
        _playerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerReady();
    }

    void VideoPlayer::OnPlaybackError(void* self, const char* message)
    {
        static_cast<VideoPlayer*>(self)->reportErrorWithString(message, "prepareAsset");
    }

    void VideoPlayer::OnPlaybackReady(void* self)
    {
        static_cast<VideoPlayer*>(self)->prepareAsset();
    }

    void VideoPlayer::OnPlaybackEnd(void* self)
    {
        static_cast<VideoPlayer*>(self)->playerItemDidReachEnd();
    }

    void VideoPlayer::Update()
    {
        if (_player != nullptr)
            _player->Update();
    }

    // `prepare` runs only on a ready player, and when it refuses, the timestamps and the clock are
    // left alone. Zeroed timestamps let the first frame of the new run count as new.
    template <class Prepare> bool VideoPlayer::_playWithPrepareBlock(Prepare prepare)
    {
        if (!_playerReady || !prepare())
            return false;
        _curFrameTimestamp = MediaTime{};
        _lastFrameTimestamp = MediaTime{};
        m_ReachedEnd = false;
        _player->Play();
        return true;
    }

    bool VideoPlayer::playToView(VideoPlayerView* view)
    {
        return _playWithPrepareBlock(
            [&]
            {
                if (view == nullptr)
                    return false;
                m_View = view;
                view->setPlayer(this);
                return true;
            });
    }

    bool VideoPlayer::playToTexture()
    {
        return _playWithPrepareBlock([&] { return prepareReader(); });
    }

    bool VideoPlayer::playVideoPlayer()
    {
        return _playWithPrepareBlock([] { return true; });
    }

    bool VideoPlayer::prepareReader()
    {
        if (!_playerReady)
            return false;
        cleanupAssetReader();
        if (!CanPlayToTexture(m_Url))
        {
            reportErrorWithString("non-file url. no video to texture.", "prepareReader");
            return false;
        }
        // The old texture is freed before `_videoSampling` is overwritten, because that field is
        // the player's record of it.
        cleanupCVTextureCache();
        _videoSampling = MakePictureTexture(*_player);
        if (_videoSampling == 0)
        {
            reportErrorWithString("canAddOutput returned false", "prepareReader");
            return false;
        }
        _reader = true;
        m_ReaderExhausted = false;
        return true;
    }

    // Asks for a picture only when the clock has moved since the last call, and otherwise returns
    // the ID already shown, or 0 before a first frame. The ID stays the same from frame to frame;
    // the contents change.
    intptr_t VideoPlayer::curFrameTexture()
    {
        if (!_reader || _player == nullptr)
            return 0;
        RenderTexture* texture = TextureByID(_videoSampling);
        const intptr_t shown = texture != nullptr && _lastFrameTimestamp.value != 0 ? intptr_t(_videoSampling) : 0;
        const MediaTime now = CurrentTime();
        if (s_AudioRouteChanged && !_player->IsPlaying())
            _player->Play();
        if (now == _curTime || m_ReaderExhausted || texture == nullptr)
            return shown;
        _curTime = now;
        int64_t frame = -1;
        if (!_player->UpdateTexture(texture, frame))
        {
            // The movie's end: no more samples, the textures go.
            if (m_ReachedEnd)
            {
                // A seek does not undo this; playToTexture does, through prepareReader.
                m_ReaderExhausted = true;
                cleanupCVTextureCache();
                return 0;
            }
            return shown;
        }
        // Frame 45 at 30 frames per second is stamped 1.5 s, or 900 ticks. Without a known rate
        // the clock's time is used.
        const float rate = _player->GetFrameRate();
        // Stamped one tick past zero at least, so that the first frame counts as shown.
        _curFrameTimestamp = rate > 0.0f ? FromSeconds(double(frame) / rate) : now;
        if (_curFrameTimestamp.value == 0)
            _curFrameTimestamp.value = 1;
        // After seekTo(2.7f) the last stamp is 2 s, so at 30 frames per second frame 60 (1200
        // ticks) is not later, and frame 61 (1220) is.
        if (!(_lastFrameTimestamp < _curFrameTimestamp))
            return shown;
        _lastFrameTimestamp = _curFrameTimestamp;
        _videoSize = VideoSize{double(texture->GetDataWidth()), double(texture->GetDataHeight())};
        return intptr_t(_videoSampling);
    }

    bool VideoPlayer::isPlaying() const
    {
        return _playerReady && _player != nullptr && _player->IsPlaying();
    }

    void VideoPlayer::pause()
    {
        if (isPlaying())
            _player->Pause();
    }

    void VideoPlayer::resume()
    {
        if (!_playerReady || _player == nullptr || _player->IsPlaying())
            return;
        // Seeking to the present position moves the timestamps there and clears the end mark
        // before the clock runs again.
        seekToTimestamp(CurrentTime());
        _player->Play();
    }

    void VideoPlayer::rewind()
    {
        seekToTimestamp(MediaTime{});
    }

    void VideoPlayer::seekTo(float seconds)
    {
        // Whole seconds: the fractions are lost.
        seekToTimestamp(MediaTime{int64_t(seconds), 1});
    }

    // Moving the timestamps along is what allows going backwards: with the last frame at 10 s and
    // a seek to 2 s, the frames from 2 s on would otherwise count as old.
    void VideoPlayer::seekToTimestamp(MediaTime time)
    {
        if (_player != nullptr)
            _player->SeekWithCallback(time.Seconds(), nullptr, nullptr);
        _lastFrameTimestamp = time;
        _curFrameTimestamp = time;
        m_ReachedEnd = false;
    }

    MediaTime VideoPlayer::CurrentTime() const
    {
        return _player != nullptr ? FromSeconds(_player->GetTime()) : MediaTime{};
    }

    // Before readiness the volume is refused and not remembered. Later it is kept for the next
    // movie as well. Track 0 is set even if the playback reports no tracks.
    bool VideoPlayer::setAudioVolume(float volume)
    {
        if (!_playerReady)
            return false;
        m_Volume = volume;
        for (uint16_t track = 0; track < std::max<uint16_t>(1, _player->GetAudioTrackCount()); ++track)
            _player->SetAudioTrackOutput(track, Video::TrackOutput::kDirect, volume);
        return true;
    }

    float VideoPlayer::durationSeconds() const
    {
        return _playerReady && _duration.IsValid() ? float(_duration.Seconds()) : 0.0f;
    }

    void VideoPlayer::playerItemDidReachEnd()
    {
        // Set before the delegate is told: a delegate that replays the movie from its callback
        // clears the mark, and setting it afterwards would undo that.
        m_ReachedEnd = true;
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerDidFinishPlayingVideo();
    }

    void VideoPlayer::audioRouteChanged()
    {
        s_AudioRouteChanged = true;
    }

    // The delegate receives `error` alone; `reason` and `category` go to standard output, flushed
    // before the delegate acts.
    void VideoPlayer::reportError(const char* error, const char* reason, const char* category)
    {
        std::printf("[%s]Error: %s\n", category, error);
        if (reason != nullptr && reason[0] != '\0')
            std::printf("%s\n", reason);
        std::fflush(stdout);
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerError(error);
    }

    void VideoPlayer::reportErrorWithString(const char* error, const char* category)
    {
        reportError(error, nullptr, category);
    }

    void VideoPlayer::cleanupCVTextureCache()
    {
        DestroyTexture(_videoSampling);
    }

    void VideoPlayer::cleanupAssetReader()
    {
        _reader = false;
        m_ReaderExhausted = false;
    }

    // The view is detached first, so it drops its texture and no longer reaches the playback about
    // to be released; a view since given to another player is left alone. The ready flags are
    // cleared by the callers loadVideo and unloadPlayer, not here.
    void VideoPlayer::cleanupPlayer()
    {
        if (m_View != nullptr && m_View->player() == this)
            m_View->setPlayer(nullptr);
        m_View = nullptr;
        if (_player == nullptr)
            return;
        if (_player->IsPlaying())
            _player->Pause();
        m_Factory.release(_player);
        _player = nullptr;
    }

    // Sends the delegate no notification of its own. Delegate, factory and volume survive, so a
    // following loadVideo starts with the same volume.
    void VideoPlayer::unloadPlayer()
    {
        cleanupCVTextureCache();
        cleanupAssetReader();
        cleanupPlayer();
        _videoSize = VideoSize{};
        _duration = _curTime = _curFrameTimestamp = _lastFrameTimestamp = MediaTime{};
        _assetReady = _itemReady = _playerReady = false;
        m_ReachedEnd = false;
    }
} // namespace iphone
