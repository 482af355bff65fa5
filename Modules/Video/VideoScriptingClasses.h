#pragma once
// The video module's table of managed classes and methods ("KolviEngine.VideoModule.dll"):
// the player's eight static event dispatchers, which the native player calls to raise its
// events, and the module's classes, looked up beside them though nothing native reads them.
// Built on first use, then kept by the class-table passes; all null while the module's image
// is not loaded (the four internal classes stay null without a word when missing). The
// module's fourteen class proxies join the proxy registry at start-up. Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct VideoScriptingClasses
{
    ScriptingClassPtr videoClipPlayable;
    ScriptingClassPtr video3DLayout;
    ScriptingClassPtr videoAspectRatio;
    ScriptingClassPtr videoAudioOutputMode;
    ScriptingClassPtr videoClip;
    ScriptingClassPtr videoPlayer;
    ScriptingMethodPtr videoPlayer_InvokeClockResyncOccurredCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeErrorReceivedCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeFrameDroppedCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeFrameReadyCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeLoopPointReachedCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokePrepareCompletedCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeSeekCompletedCallback_Internal;
    ScriptingMethodPtr videoPlayer_InvokeStartedCallback_Internal;
    ScriptingClassPtr videoRenderMode;
    ScriptingClassPtr videoSource;
    ScriptingClassPtr videoTimeReference;
    ScriptingClassPtr videoTimeSource;
    ScriptingClassPtr videoError;
    ScriptingClassPtr videoPixelFormat;
    ScriptingClassPtr videoPlayback;
    ScriptingClassPtr videoPlaybackMgr;
};

const VideoScriptingClasses& GetVideoScriptingClasses();
const ScriptingClassTableEntry* GetVideoScriptingClassEntries(size_t* count);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetVideoManagedProxies(size_t* count);
    void RegisterVideoManagedProxies();
} // namespace Scripting
