#pragma once
// VideoPlayer: plays one movie file or stream and tells its delegate when it is ready, when
// it reached its end and when it failed. The media player underneath is the video module's
// playback (Video::VideoPlayback): it loads the movie (a file, a "file://" URL or an http(s)
// URL fetched through the web client), keeps its clock, and plays the movie's sound on a
// voice of its own at the player's volume. The picture reaches the screen through a
// VideoPlayerView (the player layer of the full-screen movie) or, for local files only, a
// texture (`playToTexture`, then `curFrameTexture` whenever the texture user needs the
// current frame).
//
// Readiness: `loadVideo` makes the playback at once (the player then has its item:
// `_itemReady`); the movie opens in the background, and once its first pictures are decoded
// (`_assetReady`) the player is ready (`_playerReady`) and the delegate hears
// `onPlayerReady`. Every failure is printed to standard output as "[CATEGORY]Error: TEXT"
// (the categories "prepareAsset" and "prepareReader") and forwarded to `onPlayerError`; the
// player stays in its state and the caller decides.
//
// Media times are whole ticks of a time scale, so that `seekTo:` can lose the fractions of
// a second as the platform's players do: its seconds become ticks of a 1-second scale.
//
// Thread: main thread. The delegate must outlive the player's notifications (the full-screen
// movie owns both).
#include <cstdint>
#include <functional>
#include <string>

namespace Video
{
    class VideoPlayback;
    struct PlaybackCallbacks;
    enum class PlaybackStatus : int32_t;
} // namespace Video
class RenderTexture;

namespace iphone
{
    struct MediaTime
    {
        int64_t value = 0;
        int32_t timescale = 1; // ticks per second; 0 marks an invalid time
        double Seconds() const { return timescale > 0 ? double(value) / double(timescale) : 0.0; }
        bool IsValid() const { return timescale > 0; }
    };
    bool operator==(const MediaTime& a, const MediaTime& b);
    bool operator<(const MediaTime& a, const MediaTime& b);

    struct VideoSize
    {
        double width = 0.0, height = 0.0;
    };

    class VideoPlayerDelegate
    {
      public:
        virtual void onPlayerReady() = 0;
        virtual void onPlayerDidFinishPlayingVideo() = 0;
        // `error`: the failure's text.
        virtual void onPlayerError(const char* error) = 0;

      protected:
        ~VideoPlayerDelegate() = default;
    };

    class VideoPlayer;

    // The player layer: shows the player's picture for its clock's time, fitted into the
    // rectangle the owner gives. Releasing the view first sets its player to nothing.
    class VideoPlayerView
    {
      public:
        VideoPlayerView() = default;
        ~VideoPlayerView();
        VideoPlayerView(const VideoPlayerView&) = delete;
        VideoPlayerView& operator=(const VideoPlayerView&) = delete;

        VideoPlayer* player() const { return m_Player; }
        void setPlayer(VideoPlayer* player);
        // Presents the picture due into the view's texture (made at the movie's size once it
        // is known); true once a picture has been shown.
        bool UpdatePicture();
        // The texture the picture is shown from (null before the first picture).
        RenderTexture* GetPictureTexture() const;

      private:
        void ReleaseTexture();

        VideoPlayer* m_Player = nullptr;
        int32_t m_TextureID = 0;
        bool m_Presented = false;
    };

    class VideoPlayer
    {
      public:
        // Makes and releases the playback of a URL (the video module's by default; tests
        // give their own). The factory wires the callbacks it is given.
        struct PlaybackFactory
        {
            std::function<Video::VideoPlayback*(const std::string& url, const Video::PlaybackCallbacks& callbacks,
                                                Video::PlaybackStatus& status)>
                create;
            std::function<void(Video::VideoPlayback*)> release;
        };

        static bool CanPlayToTexture(const std::string& url);
        // True exactly when the video fills the screen at its aspect without visible
        // borders, to within single-precision rounding up of the scaled sides.
        static bool CheckScalingModeAspectFill(VideoSize videoSize, VideoSize screenSize);
        // Set once any player heard that the audio route changed; never cleared.
        static bool AudioRouteChanged();

        VideoPlayer();
        explicit VideoPlayer(PlaybackFactory factory);
        ~VideoPlayer();
        VideoPlayer(const VideoPlayer&) = delete;
        VideoPlayer& operator=(const VideoPlayer&) = delete;

        // False when no playback can be made for the URL at all (an empty URL); a movie that
        // cannot be read or played fails later through `onPlayerError`.
        bool loadVideo(const std::string& url);
        // The view shows the player until the player unloads (it must not go before then).
        bool playToView(VideoPlayerView* view);
        bool playToTexture();
        bool playVideoPlayer();

        bool isPlaying() const;
        void pause();
        void resume();
        void rewind();
        void seekTo(float seconds);
        void seekToTimestamp(MediaTime time);
        // The texture (instance ID) of the newest frame later than the player's time; 0
        // without a reader or once the movie ran out of frames.
        intptr_t curFrameTexture();
        bool setAudioVolume(float volume);

        bool readyToPlay() const { return _playerReady; }
        VideoSize videoSize() const { return _videoSize; }
        MediaTime duration() const { return _duration; }
        float durationSeconds() const;
        Video::VideoPlayback* player() const { return _player; }
        VideoPlayerDelegate* delegate() const { return m_Delegate; }
        void setDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }

        void unloadPlayer();
        void cleanupCVTextureCache();
        void cleanupAssetReader();
        void cleanupPlayer();

        void reportError(const char* error, const char* reason, const char* category);
        void reportErrorWithString(const char* error, const char* category);

        // The platform's notifications: the movie played to its end; the audio route changed.
        void playerItemDidReachEnd();
        void audioRouteChanged();
        // Once a frame: the playback's own work (opening, readiness, end), as the platform's
        // run loop would deliver it.
        void Update();

        // The player's current time (zero without a player), in the playback's frame ticks.
        MediaTime CurrentTime() const;

      private:
        static void OnPlaybackError(void* self, const char* message);
        static void OnPlaybackReady(void* self);
        static void OnPlaybackEnd(void* self);
        void prepareAsset();
        bool prepareReader();
        template <class Prepare> bool _playWithPrepareBlock(Prepare prepare);
        void BecomeReadyIfBoth();

        VideoPlayerDelegate* m_Delegate = nullptr;
        PlaybackFactory m_Factory;
        std::string m_Url;
        Video::VideoPlayback* _player = nullptr;
        VideoPlayerView* m_View = nullptr;
        // The texture path: the reader is the playback presenting into its own texture.
        bool _reader = false;
        int32_t _videoSampling = 0; // the texture (instance ID) frames are converted into
        MediaTime _duration;
        MediaTime _curTime;
        MediaTime _curFrameTimestamp;
        MediaTime _lastFrameTimestamp;
        VideoSize _videoSize;
        float m_Volume = 1.0f;
        bool _playerReady = false;
        bool _assetReady = false;
        bool _itemReady = false;
        bool m_ReaderExhausted = false;
        bool m_ReachedEnd = false; // the playback told of its end since it last played or sought
    };
} // namespace iphone
