// Instance calls on a missing or destroyed object raise NullReferenceException with an
// empty message. Enumerations arrive as their integer values and are stored unchecked.
#include "Modules/Video/VideoBindings.h"

#include "Modules/Video/VideoScriptingClasses.h"

#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/Public/WebCamTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Utilities/Word.h"

#include <string>

namespace
{
    // The managed player's dispatcher of each event, and its name for the missing-method message.
    struct Dispatcher
    {
        // Null for a value that is no real event; see the end of DispatcherOf.
        ScriptingMethodPtr method;
        // Only the pointer is kept, so it has to be a string literal or something else that
        // outlives the Dispatcher.
        const char* name;
    };
    // Maps an event to its managed method through the video class table, read again at each call.
    // A new Event needs a case here, and one in DispatchEvent's argument switch if it carries a
    // value.
    Dispatcher DispatcherOf(VideoPlayer::Event event)
    {
        const VideoScriptingClasses& video = GetVideoScriptingClasses();
        switch (event)
        {
        case VideoPlayer::Event::kStarted:
            return {video.videoPlayer_InvokeStartedCallback_Internal, "InvokeStartedCallback_Internal"};
        case VideoPlayer::Event::kPrepareCompleted:
            return {video.videoPlayer_InvokePrepareCompletedCallback_Internal,
                    "InvokePrepareCompletedCallback_Internal"};
        case VideoPlayer::Event::kErrorReceived:
            return {video.videoPlayer_InvokeErrorReceivedCallback_Internal, "InvokeErrorReceivedCallback_Internal"};
        case VideoPlayer::Event::kFrameReady:
            return {video.videoPlayer_InvokeFrameReadyCallback_Internal, "InvokeFrameReadyCallback_Internal"};
        case VideoPlayer::Event::kFrameDropped:
            return {video.videoPlayer_InvokeFrameDroppedCallback_Internal, "InvokeFrameDroppedCallback_Internal"};
        case VideoPlayer::Event::kLoopPointReached:
            return {video.videoPlayer_InvokeLoopPointReachedCallback_Internal,
                    "InvokeLoopPointReachedCallback_Internal"};
        case VideoPlayer::Event::kSeekCompleted:
            return {video.videoPlayer_InvokeSeekCompletedCallback_Internal, "InvokeSeekCompletedCallback_Internal"};
        case VideoPlayer::Event::kClockResyncOccurred:
            return {video.videoPlayer_InvokeClockResyncOccurredCallback_Internal,
                    "InvokeClockResyncOccurredCallback_Internal"};
        // kCount is the number of events, not an event, and is listed so that the switch names
        // each enumerator.
        case VideoPlayer::Event::kCount:
            break;
        }
        return {nullptr, "?"};
    }

    // An event reaches managed code only when the player has its managed object (a scene's
    // player always has one once scripts run) and the video image is loaded.
    void DispatchEvent(VideoPlayer& player, const VideoPlayer::QueuedEvent& e)
    {
        // Without a script manager there is nobody to call, and the event is dropped, not kept for
        // later.
        if (GetMonoManagerPtr() == nullptr)
            return;
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(&player);
        if (wrapper == nullptr)
            return;
        const Dispatcher dispatcher = DispatcherOf(e.event);
        // The full name is a local that lives until the function returns, so the pointer handed to
        // the call stays valid through Invoke.
        std::string name = std::string("KolviEngine.Video.VideoPlayer::") + dispatcher.name;
        ModuleMethodInvocation call(dispatcher.method, name.c_str());
        // The managed player goes in first, as the instance the method is called on; the event's
        // own value, if it has one, follows.
        call.Arguments().AddObject(wrapper);
        // Of QueuedEvent's fields, only the one that belongs to the event is passed on: text for
        // an error, frame for a ready frame, seconds for a clock resync.
        switch (e.event)
        {
        case VideoPlayer::Event::kErrorReceived:
            call.Arguments().AddString(e.text.c_str());
            break;
        case VideoPlayer::Event::kFrameReady:
            call.Arguments().AddInt64(e.frame);
            break;
        case VideoPlayer::Event::kClockResyncOccurred:
            call.Arguments().AddDouble(e.seconds);
            break;
        // The remaining events pass the player alone. A dropped-frame event, for instance,
        // forwards neither its frame nor its seconds, even if they were filled in.
        default:
            break;
        }
        call.Invoke();
    }

    // Gives null both for a null wrapper and for an object that is not a T, because the cast is
    // checked. Used where a missing object is a legal argument; Self is for the instance a call is
    // made on.
    template <class T> T* Optional(ScriptingObjectPtr wrapper)
    {
        return wrapper != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(wrapper))
                                  : nullptr;
    }

    // Resolves the instance of a call or raises. The dereference below relies on the raise leaving
    // this function, so callers can use the reference without a check of their own.
    template <class T> T& Self(ScriptingObjectPtr self)
    {
        T* object = Optional<T>(self);
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // The way back from native to managed: a player without a clip or texture shows up in script
    // as null instead of raising.
    ScriptingObjectPtr Wrap(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapperForObject(object) : nullptr;
    }

    // The pattern of the simple calls below: Self resolves the instance or raises, then one member
    // function does the work.
    double VideoClip_get_length(ScriptingObjectPtr self)
    {
        return Self<VideoClip>(self).GetLength();
    }

    void VideoPlayer_set_source(ScriptingObjectPtr self, int32_t source)
    {
        Self<VideoPlayer>(self).SetDataSource(VideoSource(source));
    }
    ScriptingObjectPtr VideoPlayer_get_clip(ScriptingObjectPtr self)
    {
        return Wrap(Self<VideoPlayer>(self).GetClip());
    }
    void VideoPlayer_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
    {
        // Optional and not Self, since a null clip is a valid value that clears the setting; only
        // a missing player raises.
        Self<VideoPlayer>(self).SetClip(Optional<VideoClip>(clip));
    }
    ScriptingObjectPtr VideoPlayer_get_texture(ScriptingObjectPtr self)
    {
        return Wrap(Self<VideoPlayer>(self).GetTexture());
    }
    void VideoPlayer_Prepare(ScriptingObjectPtr self)
    {
        Self<VideoPlayer>(self).Prepare();
    }
    // Booleans cross the script boundary as 32-bit integers here: results are exactly 1 or 0, and
    // arguments count as true for any value but 0.
    int32_t VideoPlayer_get_isPrepared(ScriptingObjectPtr self)
    {
        return Self<VideoPlayer>(self).IsPrepared() ? 1 : 0;
    }
    void VideoPlayer_set_playOnAwake(ScriptingObjectPtr self, int32_t value)
    {
        Self<VideoPlayer>(self).SetPlayOnAwake(value != 0);
    }
    void VideoPlayer_Play(ScriptingObjectPtr self)
    {
        // 2 is the scripts' own grant. Playback needs all three grants, so a script's Play during
        // an engine pause (grant 1) does not start the pictures until that pause ends.
        Self<VideoPlayer>(self).Play(2);
    }
    void VideoPlayer_Pause(ScriptingObjectPtr self)
    {
        // Withdraws the same grant that Play gives; the other two stay as they are.
        Self<VideoPlayer>(self).Pause(2);
    }
    void VideoPlayer_Stop(ScriptingObjectPtr self)
    {
        Self<VideoPlayer>(self).Stop();
    }
    int32_t VideoPlayer_get_isPlaying(ScriptingObjectPtr self)
    {
        return Self<VideoPlayer>(self).IsPlaying() ? 1 : 0;
    }
    // Seeks by seconds, whereas VideoPlayer_set_frame seeks by frame number.
    void VideoPlayer_set_time(ScriptingObjectPtr self, double seconds)
    {
        Self<VideoPlayer>(self).SetTime(seconds);
    }
    // Frame numbers are 64-bit on both sides of the boundary, so the value passes through without
    // narrowing.
    int64_t VideoPlayer_get_frame(ScriptingObjectPtr self)
    {
        return Self<VideoPlayer>(self).GetFrame();
    }
    void VideoPlayer_set_frame(ScriptingObjectPtr self, int64_t frame)
    {
        Self<VideoPlayer>(self).SetFrame(frame);
    }
    void VideoPlayer_StepForward(ScriptingObjectPtr self)
    {
        Self<VideoPlayer>(self).StepForward();
    }
    uint64_t VideoPlayer_get_frameCount(ScriptingObjectPtr self)
    {
        return Self<VideoPlayer>(self).GetFrameCount();
    }
    void VideoPlayer_set_audioOutputMode(ScriptingObjectPtr self, int32_t mode)
    {
        VideoPlayer& player = Self<VideoPlayer>(self);
        // The player's setter only stores the mode and does not itself touch a running playback.
        if (VideoAudioOutputMode(mode) != player.GetAudioOutputMode())
            player.SetAudioOutputMode(VideoAudioOutputMode(mode));
    }
    // --- WebCamTexture ---

    void WebCamTexture_Internal_CreateWebCamTexture(ScriptingObjectPtr managed, ScriptingStringPtr device,
                                                    int32_t width, int32_t height, int32_t fps)
    {
        // A managed object that already has its native texture keeps it, and only the request is
        // replaced; otherwise one is created.
        WebCamTexture* texture = Optional<WebCamTexture>(managed);
        if (texture == nullptr)
        {
            texture = CreateObjectFromCode<WebCamTexture>(kMemBaseObject);
            // Ties the new texture to the managed object, so that later calls on that object find
            // it through Self.
            Scripting::ConnectManagedWrapper(managed, texture);
        }
        // A null string becomes an empty name, which SetRequested turns into the first camera of
        // the list. The text is copied into a std::string while the converted temporary still
        // exists.
        texture->SetRequested(device != nullptr ? std::string(ScriptingStringToCoreString(device).c_str())
                                                : std::string(),
                              width, height, fps);
    }
    void WebCamTexture_Play(ScriptingObjectPtr self)
    {
        // StartCapture's result is discarded by Play, so a script gets no exception when the
        // camera cannot be opened; the reason goes to the log.
        Self<WebCamTexture>(self).Play();
    }
    void WebCamTexture_Pause(ScriptingObjectPtr self)
    {
        // The camera stays open, so the rotation and mirroring calls below still answer while
        // paused.
        Self<WebCamTexture>(self).Pause();
    }
    void WebCamTexture_Stop(ScriptingObjectPtr self)
    {
        // Closes the camera, after which the rotation and mirroring calls log an error until the
        // next successful Play.
        Self<WebCamTexture>(self).Stop();
    }
    int32_t WebCamTexture_get_isPlaying(ScriptingObjectPtr self)
    {
        return Self<WebCamTexture>(self).IsPlaying() ? 1 : 0;
    }
    ScriptingStringPtr WebCamTexture_get_deviceName(ScriptingObjectPtr self)
    {
        // The name SetRequested settled on, not the raw request: with an empty request this is the
        // first camera's unique name, or the placeholder text when there was none.
        return ScriptingStringNew(Self<WebCamTexture>(self).GetDeviceName().c_str());
    }
    int32_t WebCamTexture_get_didUpdateThisFrame(ScriptingObjectPtr self)
    {
        return Self<WebCamTexture>(self).DidUpdateThisFrame() ? 1 : 0;
    }
    // Into the caller's array when it holds exactly width x height colours (else null after
    // the error), or into a new one; a camera that is not running leaves the colours zero.
    ScriptingArrayPtr WebCamTexture_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
    {
        WebCamTexture& t = Self<WebCamTexture>(self);
        // Both sizes are widened to 64 bits before they are multiplied, so the product is not
        // computed in 32 bits.
        const int64_t width = t.GetDataWidth(), height = t.GetDataHeight();
        const int64_t count = width * height;
        // The match must be exact: for 1280 x 720 an array of 921600 colours is taken, and one of
        // 921601 is refused like one that is too short.
        if (colors != nullptr && int64_t(ScriptingArrayLength(colors)) != count)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d",
                               ScriptingArrayLength(colors), int(width), int(height))
                            .c_str());
            return nullptr;
        }
        // The caller's array is filled in place and returned itself; a new one is made only for a
        // null argument. The 4 is the size in bytes of one colour and must agree with the element
        // size used for the pointer below.
        ScriptingArrayPtr array =
            colors != nullptr ? colors : ScriptingArrayNew(GetCoreScriptingClasses().color32, 4, count);
        if (array == nullptr)
            return nullptr;
        // An empty array has no element 0 to point at, so the pointer is taken only for a positive
        // count. The other branch still makes the call, so a texture that is not running logs its
        // error there too.
        if (count > 0)
            t.GetPixels32(static_cast<ColorRGBA32*>(ScriptingArrayElementPtr(array, 0, 4)), size_t(count));
        else
            t.GetPixels32(nullptr, 0);
        // The result of the read is not looked at: after a failure the array is returned all the
        // same, and one passed in by the caller keeps its old contents.
        return array;
    }
    int32_t WebCamTexture_get_videoRotationAngle(ScriptingObjectPtr self)
    {
        WebCamTexture& t = Self<WebCamTexture>(self);
        // The angle depends on the camera's facing, which is known only once a capture has been
        // opened. The error names the texture's instance, and the script gets 0 instead of an
        // exception.
        if (!t.IsInited())
        {
            ErrorStringObject("Accesing WebCamTexture.videoRotationAngle before it is fully inited. Returning 0",
                              t.GetInstanceID());
            return 0;
        }
        return t.GetVideoRotationAngle();
    }
    int32_t WebCamTexture_get_videoVerticallyMirrored(ScriptingObjectPtr self)
    {
        WebCamTexture& t = Self<WebCamTexture>(self);
        // Same condition as for the rotation angle: no open capture means an error and false.
        if (!t.IsInited())
        {
            ErrorStringObject(
                "Accesing WebCamTexture.videoVerticallyMirrored before it is fully inited. Returning false",
                t.GetInstanceID());
            return 0;
        }
        return t.IsVideoVerticallyMirrored() ? 1 : 0;
    }
} // namespace

// Connects both directions: the dispatcher carries events from native players to script, the
// registered calls carry script calls to the functions above. Each string has to match the managed
// declaration's class and method name exactly; the C++ function names are free.
void RegisterVideoBindings()
{
    // DispatchEvent is the single hook for all players; the player it concerns arrives as an
    // argument.
    VideoPlayer::SetEventDispatcher(&DispatchEvent);
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Video.VideoClip::get_length", &VideoClip_get_length);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_source", &VideoPlayer_set_source);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_clip", &VideoPlayer_get_clip);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_clip", &VideoPlayer_set_clip);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_texture", &VideoPlayer_get_texture);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::Prepare", &VideoPlayer_Prepare);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_isPrepared", &VideoPlayer_get_isPrepared);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_playOnAwake", &VideoPlayer_set_playOnAwake);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::Play", &VideoPlayer_Play);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::Pause", &VideoPlayer_Pause);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::Stop", &VideoPlayer_Stop);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_isPlaying", &VideoPlayer_get_isPlaying);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_time", &VideoPlayer_set_time);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_frame", &VideoPlayer_get_frame);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::get_frameCount", &VideoPlayer_get_frameCount);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_frame", &VideoPlayer_set_frame);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::StepForward", &VideoPlayer_StepForward);
    RegisterInternalCall("KolviEngine.Video.VideoPlayer::set_audioOutputMode", &VideoPlayer_set_audioOutputMode);
    RegisterInternalCall("KolviEngine.WebCamTexture::Internal_CreateWebCamTexture",
                         &WebCamTexture_Internal_CreateWebCamTexture);
    // Play, Pause and Stop carry the INTERNAL_CALL_ prefix for this class, while the video
    // player's calls of the same names are registered without it.
    RegisterInternalCall("KolviEngine.WebCamTexture::INTERNAL_CALL_Play", &WebCamTexture_Play);
    RegisterInternalCall("KolviEngine.WebCamTexture::INTERNAL_CALL_Pause", &WebCamTexture_Pause);
    RegisterInternalCall("KolviEngine.WebCamTexture::INTERNAL_CALL_Stop", &WebCamTexture_Stop);
    RegisterInternalCall("KolviEngine.WebCamTexture::get_isPlaying", &WebCamTexture_get_isPlaying);
    RegisterInternalCall("KolviEngine.WebCamTexture::get_deviceName", &WebCamTexture_get_deviceName);
    RegisterInternalCall("KolviEngine.WebCamTexture::get_didUpdateThisFrame", &WebCamTexture_get_didUpdateThisFrame);
    RegisterInternalCall("KolviEngine.WebCamTexture::get_videoRotationAngle", &WebCamTexture_get_videoRotationAngle);
    RegisterInternalCall("KolviEngine.WebCamTexture::GetPixels32", &WebCamTexture_GetPixels32);
    RegisterInternalCall("KolviEngine.WebCamTexture::get_videoVerticallyMirrored",
                         &WebCamTexture_get_videoVerticallyMirrored);
}
