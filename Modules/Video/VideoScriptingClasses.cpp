/*
 * Describes the video module's managed classes to the scripting layer in two separate tables. The
 * first lists classes and callback methods to look up, and feeds the class table behind
 * GetVideoScriptingClasses. The second lists one proxy per class and is handed to the proxy
 * registry. A static object hooks the proxy registration into runtime initialization, and a flag
 * makes direct calls and the hook add the proxies only once between them.
 */
#include "Modules/Video/VideoScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace VideoTables
{
    typedef ScriptingClassTableEntry E;
    constexpr const char* kVideoNs = "KolviEngine.Video";
    constexpr const char* kInternalNs = "KolviEngineInternal.Video";

    // Compile-time description that ModuleScriptingClassTable is instantiated with: the result
    // type, the assembly to search and the rows to resolve. It holds no state of its own.
    struct VideoSpec
    {
        using Table = VideoScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.VideoModule.dll";
        // A class row has a null method name; a method row repeats its class name and adds the
        // method, as the eight Invoke callbacks of VideoPlayer do. With 14 class rows that makes
        // 22 entries. The names are plain strings, so a rename on the managed side is not caught
        // when this compiles. The KolviEngineInternal.Video classes use the quiet kind, the others
        // the logged one.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, "KolviEngine.Experimental.Video", "VideoClipPlayable", nullptr},
            {E::kClassLogged, kVideoNs, "Video3DLayout", nullptr},
            {E::kClassLogged, kVideoNs, "VideoAspectRatio", nullptr},
            {E::kClassLogged, kVideoNs, "VideoAudioOutputMode", nullptr},
            {E::kClassLogged, kVideoNs, "VideoClip", nullptr},
            {E::kClassLogged, kVideoNs, "VideoPlayer", nullptr},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeClockResyncOccurredCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeErrorReceivedCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeFrameDroppedCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeFrameReadyCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeLoopPointReachedCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokePrepareCompletedCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeSeekCompletedCallback_Internal"},
            {E::kMethodLogged, kVideoNs, "VideoPlayer", "InvokeStartedCallback_Internal"},
            {E::kClassLogged, kVideoNs, "VideoRenderMode", nullptr},
            {E::kClassLogged, kVideoNs, "VideoSource", nullptr},
            {E::kClassLogged, kVideoNs, "VideoTimeReference", nullptr},
            {E::kClassLogged, kVideoNs, "VideoTimeSource", nullptr},
            {E::kClassQuiet, kInternalNs, "VideoError", nullptr},
            {E::kClassQuiet, kInternalNs, "VideoPixelFormat", nullptr},
            {E::kClassQuiet, kInternalNs, "VideoPlayback", nullptr},
            {E::kClassQuiet, kInternalNs, "VideoPlaybackMgr", nullptr},
        };
    };
    using VideoTable = ModuleScriptingClassTable<VideoSpec>;
} // namespace VideoTables

const VideoScriptingClasses& GetVideoScriptingClasses()
{
    return VideoTables::VideoTable::Get();
}

// Hands out the static rows themselves, so the caller must not free them. The count is written
// unconditionally, so the pointer has to be valid.
const ScriptingClassTableEntry* GetVideoScriptingClassEntries(size_t* count)
{
    *count = VideoTables::VideoTable::kCount;
    return VideoTables::VideoSpec::kEntries;
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace VideoProxies
    {
        constexpr const char kVideo[] = "KolviEngine.VideoModule.dll";
        // An array of a reference type holds pointers, so its element size is the pointer size,
        // for example 8 on a 64-bit target. In the table below VideoClip, VideoPlayer,
        // VideoPlayback and VideoPlaybackMgr use it; the other ten rows use kValue.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // clang-format off
        ModuleClassProxy g_VideoProxies[] = {
            {kVideo, {"::Scripting::KolviEngine::Experimental::Video::VideoClipPlayableProxy", "KolviEngine.Experimental.Video", "VideoClipPlayable", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::Video3DLayoutProxy", "KolviEngine.Video", "Video3DLayout", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoAspectRatioProxy", "KolviEngine.Video", "VideoAspectRatio", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoAudioOutputModeProxy", "KolviEngine.Video", "VideoAudioOutputMode", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoClipProxy", "KolviEngine.Video", "VideoClip", kRef, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoPlayerProxy", "KolviEngine.Video", "VideoPlayer", kRef, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoRenderModeProxy", "KolviEngine.Video", "VideoRenderMode", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoSourceProxy", "KolviEngine.Video", "VideoSource", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoTimeReferenceProxy", "KolviEngine.Video", "VideoTimeReference", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngine::Video::VideoTimeSourceProxy", "KolviEngine.Video", "VideoTimeSource", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngineInternal::Video::VideoErrorProxy", "KolviEngineInternal.Video", "VideoError", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngineInternal::Video::VideoPixelFormatProxy", "KolviEngineInternal.Video", "VideoPixelFormat", kValue, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngineInternal::Video::VideoPlaybackProxy", "KolviEngineInternal.Video", "VideoPlayback", kRef, nullptr, {}}},
            {kVideo, {"::Scripting::KolviEngineInternal::Video::VideoPlaybackMgrProxy", "KolviEngineInternal.Video", "VideoPlaybackMgr", kRef, nullptr, {}}},
        };
        // clang-format on

        bool g_VideoProxiesRegistered = false;
        // Adapts the registration function to the callback signature of the node; the argument is
        // not used.
        void RegisterVideoProxyNode(void*)
        {
            RegisterVideoManagedProxies();
        }
        // Has static storage because it is passed to the registration below and has to outlive the
        // registrar's constructor. It is also defined ahead of the registrar, since objects in one
        // translation unit are initialized in order of definition.
        RuntimeInitializeAndCleanupNode g_VideoProxyNode;
        // Exists for its constructor alone: creating the single static instance during static
        // initialization adds the node, with no explicit call from the module.
        struct VideoProxyNodeRegistrar
        {
            VideoProxyNodeRegistrar()
            {
                // Passes a null pointer after the initialize function, so no second callback is
                // supplied and the registered flag is not reset from here.
                RegisterRuntimeInitializeAndCleanup(g_VideoProxyNode, &RegisterVideoProxyNode, nullptr, 0);
            }
        } g_VideoProxyNodeRegistrar;
    } // namespace VideoProxies

    // Returns the live, writable array that registration also uses, not a copy, so changes made
    // through the pointer are seen by both. The count comes from the array's size, 14 for the rows
    // above, and follows when a row is added.
    ModuleClassProxy* GetVideoManagedProxies(size_t* count)
    {
        *count = sizeof(VideoProxies::g_VideoProxies) / sizeof(VideoProxies::g_VideoProxies[0]);
        return VideoProxies::g_VideoProxies;
    }

    // Can be reached from the runtime initialization node or by a direct call; whichever comes
    // first does the work and later calls return at once. The flag is a plain bool, so concurrent
    // first calls are not guarded against each other.
    void RegisterVideoManagedProxies()
    {
        if (VideoProxies::g_VideoProxiesRegistered)
            return;
        // Comes before the rows are registered, so that the registry exists to receive them.
        CreateManagedProxyRegistry();
        VideoProxies::g_VideoProxiesRegistered = true;
        // The array is a template argument, which ties this instantiation to the video rows at
        // compile time.
        RegisterModuleClassProxies<VideoProxies::g_VideoProxies>();
    }
} // namespace Scripting
