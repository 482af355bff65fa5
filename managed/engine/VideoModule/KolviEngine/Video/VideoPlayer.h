#pragma once
// KolviEngine.Video.VideoClip and KolviEngine.Video.VideoPlayer (image
// "KolviEngine.VideoModule.dll"): the managed faces of the video clip asset and the video
// player component. Every member forwards to the native player; the native player raises
// its eight events at the end of its update through the static Invoke*_Internal methods,
// which it calls by name. Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Texture.h"
#include "xk/delegate.h"

namespace KolviEngine::Video
{
    using xk::Ref;

    enum class VideoSource : int32_t
    {
        ClipAsset = 0,
        Url = 1,
    };

    enum class VideoAudioOutputMode : int32_t
    {
        Silent = 0,
        ThroughAudioSource = 1,
        DirectOutput = 2,
        SamplesOnly = 3,
    };

    // The player's stored settings, numbered as the native player stores them.
    enum class VideoRenderMode : int32_t
    {
        FarPlane = 0,
        NearPlane = 1,
        TargetTexture = 2,
        MaterialTexture = 3,
        TextureOnly = 4,
    };

    enum class VideoAspectRatio : int32_t
    {
        NativeSize = 0,
        FitHeight = 1,
        FitWidth = 2,
        FitWithin = 3,
        FillTarget = 4,
        StretchToTarget = 5,
    };

    enum class Video3DLayout : int32_t
    {
        Mono = 0,
        LeftRight = 1,
        TopBottom = 2,
    };

    enum class VideoTimeReference : int32_t
    {
        OwnPace = 0,
        EngineClock = 1,
        ExternalClock = 2,
    };

    // Named for the engine's class table; no setting of the player takes it yet, so it has
    // no values.
    enum class VideoTimeSource : int32_t
    {
    };

    class VideoClip : public KolviEngine::Object
    {
        XK_CLASS(VideoClip, KolviEngine::Object)
      public:
        double get_length();
    };

    class VideoPlayer : public KolviEngine::Behaviour
    {
        XK_CLASS(VideoPlayer, KolviEngine::Behaviour)
      public:
        class PlayerEventHandler : public xk::DelegateOf<void(Ref<VideoPlayer>)>
        {
            XK_CLASS(PlayerEventHandler, xk::DelegateOf<void(Ref<VideoPlayer>)>)
        };
        class ErrorHandler : public xk::DelegateOf<void(Ref<VideoPlayer>, Ref<System::String>)>
        {
            XK_CLASS(ErrorHandler, xk::DelegateOf<void(Ref<VideoPlayer>, Ref<System::String>)>)
        };
        class FrameHandler : public xk::DelegateOf<void(Ref<VideoPlayer>, int64_t)>
        {
            XK_CLASS(FrameHandler, xk::DelegateOf<void(Ref<VideoPlayer>, int64_t)>)
        };
        class ClockHandler : public xk::DelegateOf<void(Ref<VideoPlayer>, double)>
        {
            XK_CLASS(ClockHandler, xk::DelegateOf<void(Ref<VideoPlayer>, double)>)
        };

        Ref<PlayerEventHandler> prepareCompleted;
        Ref<PlayerEventHandler> loopPointReached;
        Ref<PlayerEventHandler> started;
        Ref<PlayerEventHandler> frameDropped;
        Ref<ErrorHandler> errorReceived;
        Ref<PlayerEventHandler> seekCompleted;
        Ref<ClockHandler> clockResyncOccurred;
        Ref<FrameHandler> frameReady;

        void set_source(VideoSource value);
        Ref<VideoClip> get_clip();
        void set_clip(Ref<VideoClip> value);
        Ref<Texture> get_texture();
        void Prepare();
        bool get_isPrepared();
        void set_playOnAwake(bool value);
        void Play();
        void Pause();
        void Stop();
        bool get_isPlaying();
        void set_time(double value);
        int64_t get_frame();
        // Seeks to the frame (remembered until the player is prepared).
        void set_frame(int64_t value);
        // Shows the next frame (the player paused, or between updates while it plays).
        void StepForward();
        uint64_t get_frameCount();
        void set_audioOutputMode(VideoAudioOutputMode value);

        void add_prepareCompleted(Ref<PlayerEventHandler> handler);
        void remove_prepareCompleted(Ref<PlayerEventHandler> handler);
        void add_loopPointReached(Ref<PlayerEventHandler> handler);
        void remove_loopPointReached(Ref<PlayerEventHandler> handler);
        void add_started(Ref<PlayerEventHandler> handler);
        void remove_started(Ref<PlayerEventHandler> handler);
        void add_frameDropped(Ref<PlayerEventHandler> handler);
        void remove_frameDropped(Ref<PlayerEventHandler> handler);
        void add_errorReceived(Ref<ErrorHandler> handler);
        void remove_errorReceived(Ref<ErrorHandler> handler);
        void add_seekCompleted(Ref<PlayerEventHandler> handler);
        void remove_seekCompleted(Ref<PlayerEventHandler> handler);
        void add_clockResyncOccurred(Ref<ClockHandler> handler);
        void remove_clockResyncOccurred(Ref<ClockHandler> handler);
        void add_frameReady(Ref<FrameHandler> handler);
        void remove_frameReady(Ref<FrameHandler> handler);

        // The native player's dispatchers: a null player raises NullReferenceException.
        static void InvokePrepareCompletedCallback_Internal(Ref<VideoPlayer> source);
        static void InvokeFrameReadyCallback_Internal(Ref<VideoPlayer> source, int64_t frameIdx);
        static void InvokeLoopPointReachedCallback_Internal(Ref<VideoPlayer> source);
        static void InvokeStartedCallback_Internal(Ref<VideoPlayer> source);
        static void InvokeFrameDroppedCallback_Internal(Ref<VideoPlayer> source);
        static void InvokeErrorReceivedCallback_Internal(Ref<VideoPlayer> source, Ref<System::String> errorStr);
        static void InvokeSeekCompletedCallback_Internal(Ref<VideoPlayer> source);
        static void InvokeClockResyncOccurredCallback_Internal(Ref<VideoPlayer> source, double seconds);
    };
} // namespace KolviEngine::Video

XK_ENUM_DECL(KolviEngine::Video::VideoSource)
XK_ENUM_DECL(KolviEngine::Video::VideoAudioOutputMode)
XK_ENUM_DECL(KolviEngine::Video::VideoRenderMode)
XK_ENUM_DECL(KolviEngine::Video::VideoAspectRatio)
XK_ENUM_DECL(KolviEngine::Video::Video3DLayout)
XK_ENUM_DECL(KolviEngine::Video::VideoTimeReference)
XK_ENUM_DECL(KolviEngine::Video::VideoTimeSource)
