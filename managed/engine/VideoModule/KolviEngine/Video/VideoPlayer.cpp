/*
 * Binds the video clip and player classes to the runtime; the tables first list their enums,
 * delegates, fields, methods and internal calls, and the bodies follow. Downward, accessors and
 * playback commands pass the object and their arguments to the internal call of the same name,
 * with bools and enums as int32_t. Upward, static dispatchers receive the player, check it, and
 * invoke the delegate stored in that player's event field. The add_ and remove_ pairs edit those
 * same fields, so subscriptions belong to one player. A renamed method or a changed parameter must
 * be changed in its table entry as well.
 */
#include "KolviEngine/Video/VideoPlayer.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::Video::VideoPlayer;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Video::VideoSource, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoSource", xk::TA_Public)
    XK_ENUM_VALUE(ClipAsset) XK_ENUM_VALUE(Url)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::VideoAudioOutputMode, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoAudioOutputMode", xk::TA_Public)
    XK_ENUM_VALUE(Silent) XK_ENUM_VALUE(ThroughAudioSource) XK_ENUM_VALUE(DirectOutput) XK_ENUM_VALUE(SamplesOnly)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::VideoRenderMode, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoRenderMode", xk::TA_Public)
    XK_ENUM_VALUE(FarPlane) XK_ENUM_VALUE(NearPlane) XK_ENUM_VALUE(TargetTexture) XK_ENUM_VALUE(MaterialTexture) XK_ENUM_VALUE(TextureOnly)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::VideoAspectRatio, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoAspectRatio", xk::TA_Public)
    XK_ENUM_VALUE(NativeSize) XK_ENUM_VALUE(FitHeight) XK_ENUM_VALUE(FitWidth) XK_ENUM_VALUE(FitWithin) XK_ENUM_VALUE(FillTarget) XK_ENUM_VALUE(StretchToTarget)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::Video3DLayout, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "Video3DLayout", xk::TA_Public)
    XK_ENUM_VALUE(Mono) XK_ENUM_VALUE(LeftRight) XK_ENUM_VALUE(TopBottom)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::VideoTimeReference, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoTimeReference", xk::TA_Public)
    XK_ENUM_VALUE(OwnPace) XK_ENUM_VALUE(EngineClock) XK_ENUM_VALUE(ExternalClock)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Video::VideoTimeSource, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoTimeSource", xk::TA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(VideoPlayer::PlayerEventHandler, "KolviEngine.VideoModule.dll", "", "PlayerEventHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(VideoPlayer)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(VideoPlayer::ErrorHandler, "KolviEngine.VideoModule.dll", "", "ErrorHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(VideoPlayer)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(VideoPlayer::FrameHandler, "KolviEngine.VideoModule.dll", "", "FrameHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(VideoPlayer)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(VideoPlayer::ClockHandler, "KolviEngine.VideoModule.dll", "", "ClockHandler", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(VideoPlayer)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Video::VideoClip, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoClip", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_length, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_length, "KolviEngine.Video.VideoClip::get_length()", double(Ref<Self>))
XK_END_CLASS()
XK_BEGIN_CLASS(VideoPlayer, "KolviEngine.VideoModule.dll", "KolviEngine.Video", "VideoPlayer", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(prepareCompleted, xk::FA_Private)
    XK_FIELD(loopPointReached, xk::FA_Private)
    XK_FIELD(started, xk::FA_Private)
    XK_FIELD(frameDropped, xk::FA_Private)
    XK_FIELD(errorReceived, xk::FA_Private)
    XK_FIELD(seekCompleted, xk::FA_Private)
    XK_FIELD(clockResyncOccurred, xk::FA_Private)
    XK_FIELD(frameReady, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(set_source, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_clip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_clip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_texture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isPrepared, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_playOnAwake, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isPlaying, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_frame, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_frame, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(StepForward, xk::MA_Public)
    XK_METHOD(get_frameCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_audioOutputMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Prepare, xk::MA_Public)
    XK_METHOD(Play, xk::MA_Public)
    XK_METHOD(Pause, xk::MA_Public)
    XK_METHOD(Stop, xk::MA_Public)
    XK_METHOD(add_prepareCompleted, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_prepareCompleted, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_loopPointReached, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_loopPointReached, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_started, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_started, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_frameDropped, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_frameDropped, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_errorReceived, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_errorReceived, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_seekCompleted, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_seekCompleted, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_clockResyncOccurred, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_clockResyncOccurred, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_frameReady, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_frameReady, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(InvokePrepareCompletedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeLoopPointReachedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeStartedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeFrameDroppedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeErrorReceivedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>, Ref<System::String>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeSeekCompletedCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeClockResyncOccurredCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>, double), xk::MA_Private)
    XK_STATIC_METHOD_SIG(InvokeFrameReadyCallback_Internal, void(Ref<KolviEngine::Video::VideoPlayer>, int64_t), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_source, "KolviEngine.Video.VideoPlayer::set_source(KolviEngine.Video.VideoSource)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_clip, "KolviEngine.Video.VideoPlayer::get_clip()", Ref<KolviEngine::Video::VideoClip>(Ref<Self>))
    XK_INTERNAL_CALL(set_clip, "KolviEngine.Video.VideoPlayer::set_clip(KolviEngine.Video.VideoClip)", void(Ref<Self>, Ref<KolviEngine::Video::VideoClip>))
    XK_INTERNAL_CALL(get_texture, "KolviEngine.Video.VideoPlayer::get_texture()", Ref<KolviEngine::Texture>(Ref<Self>))
    XK_INTERNAL_CALL(Prepare, "KolviEngine.Video.VideoPlayer::Prepare()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_isPrepared, "KolviEngine.Video.VideoPlayer::get_isPrepared()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_playOnAwake, "KolviEngine.Video.VideoPlayer::set_playOnAwake(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(Play, "KolviEngine.Video.VideoPlayer::Play()", void(Ref<Self>))
    XK_INTERNAL_CALL(Pause, "KolviEngine.Video.VideoPlayer::Pause()", void(Ref<Self>))
    XK_INTERNAL_CALL(Stop, "KolviEngine.Video.VideoPlayer::Stop()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_isPlaying, "KolviEngine.Video.VideoPlayer::get_isPlaying()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_time, "KolviEngine.Video.VideoPlayer::set_time(System.Double)", void(Ref<Self>, double))
    XK_INTERNAL_CALL(get_frame, "KolviEngine.Video.VideoPlayer::get_frame()", int64_t(Ref<Self>))
    XK_INTERNAL_CALL(set_frame, "KolviEngine.Video.VideoPlayer::set_frame(System.Int64)", void(Ref<Self>, int64_t))
    XK_INTERNAL_CALL(StepForward, "KolviEngine.Video.VideoPlayer::StepForward()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_frameCount, "KolviEngine.Video.VideoPlayer::get_frameCount()", uint64_t(Ref<Self>))
    XK_INTERNAL_CALL(set_audioOutputMode, "KolviEngine.Video.VideoPlayer::set_audioOutputMode(KolviEngine.Video.VideoAudioOutputMode)", void(Ref<Self>, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Video
{
    double VideoClip::get_length()
    {
        // Nothing is cached on the managed side, so each read goes to the engine.
        return XK_CALL(get_length)(this);
    }

    void VideoPlayer::set_source(VideoSource value)
    {
        // The engine receives the enum's underlying number, ClipAsset as 0 and Url as 1, so
        // reordering the enum would silently change what is sent.
        XK_CALL(set_source)(this, int32_t(value));
    }
    // The managed object has no field for the clip, so there is no second copy that could fall out
    // of step with set_clip.
    Ref<VideoClip> VideoPlayer::get_clip()
    {
        return XK_CALL(get_clip)(this);
    }
    void VideoPlayer::set_clip(Ref<VideoClip> value)
    {
        // The reference is handed on as it is, null included; this side makes no test of it.
        XK_CALL(set_clip)(this, value);
    }
    // Gives the texture the engine reports at the moment of the call. Code that needs the current
    // one should ask again rather than rely on a reference it kept.
    Ref<Texture> VideoPlayer::get_texture()
    {
        return XK_CALL(get_texture)(this);
    }
    // Returns no result. Completion is learned either by polling get_isPrepared or by subscribing
    // to prepareCompleted.
    void VideoPlayer::Prepare()
    {
        XK_CALL(Prepare)(this);
    }
    bool VideoPlayer::get_isPrepared()
    {
        // The answer arrives as an int32_t. Comparing with zero makes every nonzero value true, so
        // 2 would read as true just as 1 does.
        return XK_CALL(get_isPrepared)(this) != 0;
    }
    void VideoPlayer::set_playOnAwake(bool value)
    {
        // The flag is written out as 1 or 0 because the internal call declares its System.Boolean
        // parameter as an int32_t.
        XK_CALL(set_playOnAwake)(this, value ? 1 : 0);
    }
    // Does not look at get_isPrepared first; a player that is not yet prepared is left for the
    // engine to deal with.
    void VideoPlayer::Play()
    {
        XK_CALL(Play)(this);
    }
    void VideoPlayer::Pause()
    {
        XK_CALL(Pause)(this);
    }
    // Touches none of the event fields, so handlers added before Stop are still subscribed when
    // the player is started again.
    void VideoPlayer::Stop()
    {
        XK_CALL(Stop)(this);
    }
    // Play, Pause and Stop keep no managed flag. The state is read from the engine, so changes it
    // makes by itself show up here too.
    bool VideoPlayer::get_isPlaying()
    {
        return XK_CALL(get_isPlaying)(this) != 0;
    }
    // The value goes down without rounding or clamping. The class has no matching getter; the
    // position that can be read back is the frame number from get_frame.
    void VideoPlayer::set_time(double value)
    {
        XK_CALL(set_time)(this, value);
    }
    int64_t VideoPlayer::get_frame()
    {
        return XK_CALL(get_frame)(this);
    }
    void VideoPlayer::set_frame(int64_t value)
    {
        // The index is not compared with get_frameCount here, so a negative or too large one
        // reaches the engine unchanged.
        XK_CALL(set_frame)(this, value);
    }
    // Takes no count, so moving on by three frames means three calls.
    void VideoPlayer::StepForward()
    {
        XK_CALL(StepForward)(this);
    }
    // Unsigned, while get_frame is signed. In a direct C++ comparison the signed side is
    // converted, so a frame of -1 would become 18446744073709551615 and test greater than a count
    // of 300. Rule out negative frames before comparing the two.
    uint64_t VideoPlayer::get_frameCount()
    {
        return XK_CALL(get_frameCount)(this);
    }
    void VideoPlayer::set_audioOutputMode(VideoAudioOutputMode value)
    {
        // Silent to SamplesOnly travel as 0 to 3, so the enum's numbering is part of the agreement
        // with the engine.
        XK_CALL(set_audioOutputMode)(this, int32_t(value));
    }

    // The field itself is passed and no result is taken back, so EventAdd has to make its change
    // in the delegate stored in this player.
    void VideoPlayer::add_prepareCompleted(Ref<PlayerEventHandler> handler)
    {
        xk::EventAdd(prepareCompleted, handler);
    }
    // Must name the same field as add_prepareCompleted; otherwise the handler would stay
    // subscribed.
    void VideoPlayer::remove_prepareCompleted(Ref<PlayerEventHandler> handler)
    {
        xk::EventRemove(prepareCompleted, handler);
    }
    // Five of the events share the PlayerEventHandler type, so the compiler would accept a body
    // that names the wrong one of these fields. Check the field name whenever a pair is copied.
    void VideoPlayer::add_loopPointReached(Ref<PlayerEventHandler> handler)
    {
        xk::EventAdd(loopPointReached, handler);
    }
    void VideoPlayer::remove_loopPointReached(Ref<PlayerEventHandler> handler)
    {
        xk::EventRemove(loopPointReached, handler);
    }
    void VideoPlayer::add_started(Ref<PlayerEventHandler> handler)
    {
        xk::EventAdd(started, handler);
    }
    void VideoPlayer::remove_started(Ref<PlayerEventHandler> handler)
    {
        xk::EventRemove(started, handler);
    }
    void VideoPlayer::add_frameDropped(Ref<PlayerEventHandler> handler)
    {
        xk::EventAdd(frameDropped, handler);
    }
    void VideoPlayer::remove_frameDropped(Ref<PlayerEventHandler> handler)
    {
        xk::EventRemove(frameDropped, handler);
    }
    // ErrorHandler is a type of its own because its handlers also receive the error text; a
    // PlayerEventHandler does not fit this event.
    void VideoPlayer::add_errorReceived(Ref<ErrorHandler> handler)
    {
        xk::EventAdd(errorReceived, handler);
    }
    void VideoPlayer::remove_errorReceived(Ref<ErrorHandler> handler)
    {
        xk::EventRemove(errorReceived, handler);
    }
    void VideoPlayer::add_seekCompleted(Ref<PlayerEventHandler> handler)
    {
        xk::EventAdd(seekCompleted, handler);
    }
    void VideoPlayer::remove_seekCompleted(Ref<PlayerEventHandler> handler)
    {
        xk::EventRemove(seekCompleted, handler);
    }
    // ClockHandler adds a double to the player, matching the seconds argument of the clock
    // dispatcher.
    void VideoPlayer::add_clockResyncOccurred(Ref<ClockHandler> handler)
    {
        xk::EventAdd(clockResyncOccurred, handler);
    }
    void VideoPlayer::remove_clockResyncOccurred(Ref<ClockHandler> handler)
    {
        xk::EventRemove(clockResyncOccurred, handler);
    }
    // FrameHandler adds an int64_t, the same type that get_frame returns, so a handler can compare
    // the two directly.
    void VideoPlayer::add_frameReady(Ref<FrameHandler> handler)
    {
        xk::EventAdd(frameReady, handler);
    }
    void VideoPlayer::remove_frameReady(Ref<FrameHandler> handler)
    {
        xk::EventRemove(frameReady, handler);
    }

    namespace
    {
        // Shared guard of the eight dispatchers. It has to run before the first access through
        // source, so that a null player ends in a managed exception instead of a field read
        // through a null reference.
        void RequirePlayer(const Ref<VideoPlayer>& source)
        {
            if (!source)
                xk::Throw(xk::New<System::NullReferenceException>());
        }
    } // namespace

    // Sets the pattern for the dispatchers that follow: check the player, copy its delegate into a
    // local, and invoke it if there is one.
    void VideoPlayer::InvokePrepareCompletedCallback_Internal(Ref<VideoPlayer> source)
    {
        RequirePlayer(source);
        // A handler may unsubscribe while it runs, which changes the field. The local makes sure
        // that the delegate tested is also the delegate invoked.
        Ref<PlayerEventHandler> handler = source->prepareCompleted;
        // Without a subscriber the event is lost, not kept for later. Code that subscribes after
        // preparation has finished must read get_isPrepared instead of waiting.
        if (handler)
            handler->Invoke(source);
    }
    // Only reports the loop point; it does not pause, stop or seek the player. Passing source
    // along lets one handler serve several players.
    void VideoPlayer::InvokeLoopPointReachedCallback_Internal(Ref<VideoPlayer> source)
    {
        RequirePlayer(source);
        Ref<PlayerEventHandler> handler = source->loopPointReached;
        // Nothing is caught here, so an exception that leaves Invoke travels on to the
        // dispatcher's caller.
        if (handler)
            handler->Invoke(source);
    }
    // Play does not raise this event itself; handlers run when this dispatcher is called, not
    // inside the managed Play method.
    void VideoPlayer::InvokeStartedCallback_Internal(Ref<VideoPlayer> source)
    {
        RequirePlayer(source);
        Ref<PlayerEventHandler> handler = source->started;
        if (handler)
            handler->Invoke(source);
    }
    // Carries neither a frame number nor a count of dropped frames; a handler that wants the
    // position has to ask source for it.
    void VideoPlayer::InvokeFrameDroppedCallback_Internal(Ref<VideoPlayer> source)
    {
        RequirePlayer(source);
        Ref<PlayerEventHandler> handler = source->frameDropped;
        if (handler)
            handler->Invoke(source);
    }
    // Only the player is checked. A null errorStr reaches the handlers as it is, and with no
    // handler the text is not reported anywhere by this method.
    void VideoPlayer::InvokeErrorReceivedCallback_Internal(Ref<VideoPlayer> source, Ref<System::String> errorStr)
    {
        RequirePlayer(source);
        Ref<ErrorHandler> handler = source->errorReceived;
        if (handler)
            handler->Invoke(source, errorStr);
    }
    // Handlers get no target position, so after several seeks in a row the arguments alone do not
    // tell which one has finished.
    void VideoPlayer::InvokeSeekCompletedCallback_Internal(Ref<VideoPlayer> source)
    {
        RequirePlayer(source);
        Ref<PlayerEventHandler> handler = source->seekCompleted;
        if (handler)
            handler->Invoke(source);
    }
    // The seconds value is handed on with its sign and size unchanged.
    void VideoPlayer::InvokeClockResyncOccurredCallback_Internal(Ref<VideoPlayer> source, double seconds)
    {
        RequirePlayer(source);
        Ref<ClockHandler> handler = source->clockResyncOccurred;
        if (handler)
            handler->Invoke(source, seconds);
    }
    // The index is passed on without an offset, so 41 arrives as 41. Handlers should use this
    // argument rather than get_frame, which asks the engine anew and may already give a later
    // frame.
    void VideoPlayer::InvokeFrameReadyCallback_Internal(Ref<VideoPlayer> source, int64_t frameIdx)
    {
        RequirePlayer(source);
        Ref<FrameHandler> handler = source->frameReady;
        if (handler)
            handler->Invoke(source, frameIdx);
    }
} // namespace KolviEngine::Video
