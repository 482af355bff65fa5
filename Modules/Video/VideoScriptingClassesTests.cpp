// The video module's class table and proxies, in their order: the player's eight event
// dispatchers and the module's classes are found in its image (the four internal classes the
// image lacks stay null), and a proxy names each class.
#include "Modules/Video/VideoScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingClassTableChecks.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

namespace video_scripting_classes_tests
{
    // Both the table check and the proxy check take this name as the image the classes are
    // expected in.
    constexpr const char* kImage = "KolviEngine.VideoModule.dll";

    // The two halves run in order: first the class table is compared with a hand-written copy,
    // then the proxies are rebuilt and compared with a second list.
    TEST_F(ScriptingTest, TheVideoClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        // This has to come before the lists below, because the rows of cases read their slots out
        // of t.
        const VideoScriptingClasses& t = GetVideoScriptingClasses();
        const char* video = "KolviEngine.Video";
        const char* internal = "KolviEngineInternal.Video";
        // The rows stand in table order, since the loop further down pairs entries[i] with
        // cases[i] by index alone. Indexes 0 to 5 are classes, 6 to 13 the eight dispatchers of
        // VideoPlayer, 14 to 17 classes again and 18 to 21 the quiet internal ones: 22 rows. A new
        // table entry needs its row at the same place here, or later rows are compared with the
        // wrong entry. A null method name marks a class row.
        const std::vector<ExpectedClassTableEntry> cases = {
            {E::kClassLogged, "KolviEngine.Experimental.Video", "VideoClipPlayable", nullptr, t.videoClipPlayable},
            {E::kClassLogged, video, "Video3DLayout", nullptr, t.video3DLayout},
            {E::kClassLogged, video, "VideoAspectRatio", nullptr, t.videoAspectRatio},
            {E::kClassLogged, video, "VideoAudioOutputMode", nullptr, t.videoAudioOutputMode},
            {E::kClassLogged, video, "VideoClip", nullptr, t.videoClip},
            {E::kClassLogged, video, "VideoPlayer", nullptr, t.videoPlayer},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeClockResyncOccurredCallback_Internal",
             t.videoPlayer_InvokeClockResyncOccurredCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeErrorReceivedCallback_Internal",
             t.videoPlayer_InvokeErrorReceivedCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeFrameDroppedCallback_Internal",
             t.videoPlayer_InvokeFrameDroppedCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeFrameReadyCallback_Internal",
             t.videoPlayer_InvokeFrameReadyCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeLoopPointReachedCallback_Internal",
             t.videoPlayer_InvokeLoopPointReachedCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokePrepareCompletedCallback_Internal",
             t.videoPlayer_InvokePrepareCompletedCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeSeekCompletedCallback_Internal",
             t.videoPlayer_InvokeSeekCompletedCallback_Internal},
            {E::kMethodLogged, video, "VideoPlayer", "InvokeStartedCallback_Internal",
             t.videoPlayer_InvokeStartedCallback_Internal},
            {E::kClassLogged, video, "VideoRenderMode", nullptr, t.videoRenderMode},
            {E::kClassLogged, video, "VideoSource", nullptr, t.videoSource},
            {E::kClassLogged, video, "VideoTimeReference", nullptr, t.videoTimeReference},
            {E::kClassLogged, video, "VideoTimeSource", nullptr, t.videoTimeSource},
            {E::kClassQuiet, internal, "VideoError", nullptr, t.videoError},
            {E::kClassQuiet, internal, "VideoPixelFormat", nullptr, t.videoPixelFormat},
            {E::kClassQuiet, internal, "VideoPlayback", nullptr, t.videoPlayback},
            {E::kClassQuiet, internal, "VideoPlaybackMgr", nullptr, t.videoPlaybackMgr},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetVideoScriptingClassEntries(&count);
        // The loop after this runs to the table's own count but also indexes cases, so both lists
        // must have the same length.
        ExpectClassTableEntries(entries, count, kImage, cases);
        // Every logged entry is in the image: none is told missing at start-up.
        for (size_t i = 0; i < count; ++i)
        {
            // Quiet entries are passed over because their slots may be null, which leaves 18 of
            // the 22 rows to test for a found class or method.
            const bool logged = entries[i].kind == E::kClassLogged || entries[i].kind == E::kMethodLogged;
            if (logged)
            {
                // A class entry can have a null methodName, and streaming a null char pointer is
                // undefined behaviour, so an empty string takes its place in the message.
                EXPECT_NE(cases[i].slot, nullptr)
                    << entries[i].className << " " << (entries[i].methodName ? entries[i].methodName : "");
            }
        }

        // Four of the proxies below are expected with the pointer size and the other ten with 1.
        // Taking it from sizeof keeps the list right on 32-bit (4) and 64-bit (8) targets.
        const int pointer = int(sizeof(void*));
        // These are the class rows of the table in the same order, with the eight method rows left
        // out: 22 - 8 = 14. The internal classes are listed too, although their table slots may be
        // null.
        const std::vector<ExpectedManagedProxy> proxyCases = {
            {nullptr, "KolviEngine.Experimental.Video", "VideoClipPlayable", 1},
            {nullptr, video, "Video3DLayout", 1},
            {nullptr, video, "VideoAspectRatio", 1},
            {nullptr, video, "VideoAudioOutputMode", 1},
            {nullptr, video, "VideoClip", pointer},
            {nullptr, video, "VideoPlayer", pointer},
            {nullptr, video, "VideoRenderMode", 1},
            {nullptr, video, "VideoSource", 1},
            {nullptr, video, "VideoTimeReference", 1},
            {nullptr, video, "VideoTimeSource", 1},
            {nullptr, internal, "VideoError", 1},
            {nullptr, internal, "VideoPixelFormat", 1},
            {nullptr, internal, "VideoPlayback", pointer},
            {nullptr, internal, "VideoPlaybackMgr", pointer},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        RebuildScriptingClassesWithProxies(&Scripting::RegisterVideoManagedProxies);
        // This overwrites count, which held the table's length until now, with the number of
        // proxies.
        const Scripting::ModuleClassProxy* proxies = Scripting::GetVideoManagedProxies(&count);
        ExpectManagedProxies(proxies, count, kImage, proxyCases);
    }
} // namespace video_scripting_classes_tests
