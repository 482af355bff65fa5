/*
 * Checks the pause, focus, render, present and frame-complete routines, and the plug-in registry,
 * largely by the order of the calls they make. Test doubles installed as services add a word to a
 * shared trace through Note, and a test compares Trace() with the list it expects. The fixture
 * provides build settings, a director with one playing graph and a known pause state, and takes
 * them down again after the test. Many of the expected lists are exact, so a new traced call or a
 * changed order in a routine shows up here as a failure.
 */
#include "Runtime/PlayerLoop/PlayerFrameServices.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GfxDevice/Plugins.h"
#include "Runtime/PlayerLoop/PlayerLoopTestSupport.h"

using namespace PlayerLoopTesting;

namespace
{
    // Writes a different word for pause and resume, so the trace shows both the direction and the
    // place of the audio step among the others.
    class TracingAudio : public NullAudio
    {
      public:
        void SetPlayerPause(bool paused) override { Note(paused ? "audioPause" : "audioResume"); }
    };
    // Kept outside the fixture because the callback below is a plain function without access to
    // the test object. SetUp empties the list before each test.
    std::vector<bool>& PauseNotices()
    {
        static std::vector<bool> notices;
        return notices;
    }
    void RecordPauseNotice(bool paused)
    {
        PauseNotices().push_back(paused);
    }

    // A playable of a playing graph: the director tells it of every pause change.
    class PauseNotingPlayable : public Playable
    {
      public:
        explicit PauseNotingPlayable(int32_t kind) : Playable(kind) {}
        // The pause value is not recorded: the trace shows that the director passed the change on
        // and when, not in which direction.
        void OnPlayerPause(bool) override { Note("director"); }
    };

    // Prepares what SetPlayerPause reaches, so that its steps leave a trace. The callback array
    // and the manager slots are global and outlive a test, so TearDown has to undo what SetUp put
    // into them.
    class FrameServicesFixture : public PlayerStateFixture
    {
      protected:
        void SetUp() override
        {
            PlayerStateFixture::SetUp();
            RegisterObjectModelClasses();
            // Read before GetBuildSettings is called, so that TearDown can tell whether the object
            // was there already or belongs to this fixture.
            m_SavedBuildSettings = GetBuildSettingsOrNull();
            m_BuildSettings = &GetBuildSettings();
            PauseNotices().clear();
            GlobalCallbacks::Get().playerPauseChanged.Register(&RecordPauseNotice);
            // Static, because the pointer handed to IAudio must stay valid after SetUp returns.
            static TracingAudio audio;
            IAudio::Set(&audio);
            DirectorManager& director = CreateDirectorManager();
            m_Graph = director.CreateGraph("PauseGraph");
            CreatePlayable<PauseNotingPlayable>(*m_Graph, kAnyOutputKind, 0);
            director.SetUpdateMode(*m_Graph, kDirectorUpdateScaledFrameTime);
            director.Play(*m_Graph);
            // The graph has no output: its first pass warns; that is not what is tested here.
            director.FlushCommands();
            // Drops what that first pass logged, so that tests which count errors start from none.
            Errors().clear();
            Screen();
            // Written directly because the state is a global that an earlier test may have
            // changed; going through SetPlayerPause would run its steps and could be refused or
            // ignored.
            SetPlayerPauseState(kPlayerRunning);
        }
        void TearDown() override
        {
            DestroyDirectorManager();
            GlobalCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseNotice);
            // The slot gets its old value before the object is freed, so the manager context is
            // not left pointing at freed memory. The object is freed only when the slot was empty
            // at the start, which means this fixture brought it into being.
            SetManagerInContext(kBuildSettings, m_SavedBuildSettings);
            if (m_SavedBuildSettings == nullptr)
                Object::DestroyAndFree(m_BuildSettings);
            PlayerStateFixture::TearDown();
        }
        // Hides the build settings from the manager context (the engine before they load).
        void DropBuildSettings() { SetManagerInContext(kBuildSettings, nullptr); }
        void RestoreBuildSettings() { SetManagerInContext(kBuildSettings, m_BuildSettings); }
        BuildSettings* m_SavedBuildSettings = nullptr;
        // Held apart from the manager slot, so the object survives DropBuildSettings and
        // RestoreBuildSettings can put the same one back.
        BuildSettings* m_BuildSettings = nullptr;
        PlayableGraph* m_Graph = nullptr;
    };

    // Calls SetPlayerPause once for each row and compares the final state, the callback notices
    // and the exact order of the steps. The rows with an empty trace show that a refused or
    // ignored request returns before audio, director or cursor are touched.
    TEST_F(FrameServicesFixture, PauseTransitions)
    {
        struct Case
        {
            const char* name;
            int from;
            int to;
            bool vrRefuses;
            bool buildSettings;
            int expectedState;
            // One entry for each playerPauseChanged call, holding the value it passed; empty means
            // that the callbacks did not run.
            std::vector<bool> notices;
            std::vector<std::string> trace;
        };
        // The screen's cursor stays locked while running; every pause suppresses the lock.
        const Case cases[] = {
            {"pause",
             0,
             2,
             false,
             true,
             2,
             {true},
             {"audioPause", "director", "screen.hideCursor", "screen.cursorOutside", "screen.lock0"}},
            {"resume", 2, 0, false, true, 0, {false}, {"audioResume", "director", "screen.lock1"}},
            {"VR pause notifies nobody", 0, 1, false, true, 1, {}, {"audioPause", "director", "screen.lock0"}},
            {"VR pause while paused is ignored", 2, 1, false, true, 2, {}, {}},
            {"same state changes nothing", 0, 0, false, true, 0, {}, {}},
            {"VR device refuses", 0, 2, true, true, 0, {}, {}},
            {"no build settings yet", 0, 2, false, false, 0, {}, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            if (c.buildSettings)
                RestoreBuildSettings();
            else
                DropBuildSettings();
            struct RefusingXR : NullXRService
            {
                bool AllowPauseChange(int, int) override { return false; }
            } refusing;
            ScopedService<XRService> xr(c.vrRefuses ? &refusing : nullptr);
            SetPlayerPauseState(c.from);
            // Brings the cursor lock in line with the starting state. The resume row starts from 2
            // with the lock suppressed, so lifting the suppression can show up as screen.lock1.
            Screen().SetAllowLockCursor(c.from == kPlayerRunning, ScreenManager::kCursorLockSuppressedPaused);
            // Cleared after the preparation, whose own cursor changes would otherwise stand in
            // front of the expected steps.
            Trace().clear();
            PauseNotices().clear();
            SetPlayerPause(c.to, true);
            EXPECT_EQ(c.expectedState, GetPlayerPause());
            EXPECT_EQ(c.notices, PauseNotices());
            EXPECT_EQ(c.trace, Trace());
        }
    }

    // The device is asked before the first step and told after the last one, which is why the test
    // looks at the two ends of the trace.
    TEST_F(FrameServicesFixture, VRDeviceHearsAboutPauseAfterTheCallbacks)
    {
        struct NotingXR : NullXRService
        {
            bool AllowPauseChange(int current, int next) override
            {
                // Only the change from 0 to 2 is written as vrAsked. Swapped or wrong arguments
                // give vrAsked? and fail the check on the first entry.
                Note(current == 0 && next == 2 ? "vrAsked" : "vrAsked?");
                return true;
            }
            void PauseChanged(bool paused) override { Note(paused ? "vrPaused" : "vrResumed"); }
        } noting;
        ScopedService<XRService> xr(&noting);
        SetPlayerPause(kPlayerPaused, true);
        ASSERT_FALSE(Trace().empty());
        EXPECT_EQ("vrAsked", Trace().front());
        EXPECT_EQ("vrPaused", Trace().back());
        EXPECT_EQ(std::vector<bool>{true}, PauseNotices());

        // Without the callback flag neither the array nor the device hears about it.
        Trace().clear();
        PauseNotices().clear();
        SetPlayerPause(kPlayerRunning, false);
        EXPECT_EQ(kPlayerRunning, GetPlayerPause());
        EXPECT_TRUE(PauseNotices().empty());
        EXPECT_EQ(0, Count("vrResumed"));
    }

    TEST_F(FrameServicesFixture, FocusIsTakenOnceUnlessForced)
    {
        struct NotingControllers : NullGameControllersService
        {
            void Refresh() override { Note("controllers"); }
        } controllers;
        ScopedService<GameControllersService> scoped(&controllers);
        struct NotingInput : NullLegacyInputService
        {
            void Reset() override { Note("input"); }
        } input;
        ScopedService<LegacyInputService> scopedInput(&input);
        // Forced, to bring the global focus flag and the cursor lock to a known state whatever ran
        // before; the trace of this call is thrown away.
        SetApplicationFocus(true, true);
        Trace().clear();

        // The cursor lock follows the focus every time; the rest only a change of it.
        SetApplicationFocus(true);
        EXPECT_TRUE(Trace().empty());
        SetApplicationFocus(false);
        SetApplicationFocus(false);
        // Two losses in a row leave one set of entries: the second call changes neither the lock
        // nor the focus. The forced repeat below runs the controllers and the input again, still
        // without a lock entry.
        EXPECT_EQ((std::vector<std::string>{"screen.lock0", "controllers", "input"}), Trace());
        EXPECT_FALSE(GetApplicationFocus());
        Trace().clear();
        SetApplicationFocus(false, true);
        EXPECT_EQ((std::vector<std::string>{"controllers", "input"}), Trace());

        // Before the build settings exist only the cursor lock follows the focus.
        DropBuildSettings();
        Trace().clear();
        SetApplicationFocus(true);
        EXPECT_EQ(std::vector<std::string>{"screen.lock1"}, Trace());
        // Still false from the calls above: without build settings SetApplicationFocus returns
        // before it stores the value, although the lock has already followed.
        EXPECT_FALSE(GetApplicationFocus());
    }

    TEST_F(FrameServicesFixture, LowMemoryRunsTheCallbacks)
    {
        static auto recordLowMemory = [] { Note("lowMemory"); };
        // The lambda captures nothing, so it converts to a plain function pointer. Holding that
        // pointer in a variable lets Unregister name the same entry that Register added.
        void (*callback)() = recordLowMemory;
        GlobalCallbacks::Get().lowMemory.Register(callback);
        PlayerLowMemory();
        GlobalCallbacks::Get().lowMemory.Unregister(callback);
        EXPECT_EQ((std::vector<std::string>{"lowMemory"}), Trace());
    }

    // Reports itself as showing at all times, so a rendered frame has to draw it.
    class TracingSplash : public SplashScreenService
    {
      public:
        bool IsShowing() override { return true; }
        void Draw() override { Note("splash"); }
    };

    // Its entry doubles as the sign that a display was drawn at all; the lost-device test counts
    // it for that purpose.
    class TracingOverlays : public NullCanvasLoopService
    {
      public:
        void RenderOverlays(int) override { Note("perDisplay"); }
    };

    // Marks where the GUI falls in the frame: after sRGB writes are switched off and before the
    // splash screen.
    class TracingGUIDisplay : public ImmediateGUIDisplayService
    {
      public:
        void DisplayGUI(int) override { Note("displayGUI"); }
    };

    void InstallRenderServices()
    {
        // The doubles in this function are static because the services go on pointing at them
        // after it returns.
        static TracingSplash splash;
        SplashScreenService::Set(&splash);
        static TracingOverlays overlays;
        CanvasLoopService::Set(&overlays);
        static TracingGUIDisplay display;
        ImmediateGUIDisplayService::Set(&display);
    }

    // The services are installed and a present is asked for, so an empty trace can only come from
    // the missing device ending the routine early.
    TEST_F(FrameServicesFixture, WithoutADeviceNothingRenders)
    {
        InstallRenderServices();
        PlayerRenderFrame(true);
        EXPECT_TRUE(Trace().empty());
        EXPECT_FALSE(GetFrameRenderedNotPresented());
    }

    TEST_F(FrameServicesFixture, RenderFrameOrderAndPresent)
    {
        InstallRenderServices();
        // Called for its effect, to bring the test device into being; the test above relies on
        // there being none without this call.
        Device();
        PlayerRenderFrame(true);
        // Gamma colour space (no player settings): sRGB writes stay off.
        // The back buffer becomes the active target before the frame and after its end-of-frame
        // work: the device stops inverting the projection.
        const std::vector<std::string> expected = {
            "gfx.srgbOff",   "gfx.invertOff", "gfx.beginFrame", "gfx.display0",     "perDisplay",
            "gfx.srgbOff",   "displayGUI",    "splash",         "gfx.srgbOff",      "gfx.endOfFrameSync",
            "gfx.invertOff", "gfx.endFrame",  "gfx.invertOff",  "gfx.presentFrame", "screen.finishFrame"};
        // gfx.srgbOff appears three times: for the colour space, before the GUI, and when the
        // earlier setting is put back. gfx.invertOff does too: once for each time the back buffer
        // is made active and once in PlayerPresentFrame.
        EXPECT_EQ(expected, Trace());
        EXPECT_FALSE(GetFrameRenderedNotPresented());

        // A frame rendered without presenting continues the device's open frame.
        Trace().clear();
        // The present above closed the frame, so this call opens a new one. The next call finds it
        // open, and the count of gfx.beginFrame stays at 1.
        PlayerRenderFrame(false);
        EXPECT_EQ(1, Count("gfx.beginFrame"));
        PlayerRenderFrame(false);
        EXPECT_EQ(1, Count("gfx.beginFrame"));
        EXPECT_EQ(0, Count("gfx.presentFrame"));
        EXPECT_TRUE(GetFrameRenderedNotPresented());

        // A VR device that presents itself takes the present over.
        struct PresentingXR : NullXRService
        {
            bool PresentFrame() override { return true; }
        } presenting;
        ScopedService<XRService> xr(&presenting);
        Trace().clear();
        PlayerPresentFrame();
        EXPECT_TRUE(Trace().empty());
        // Still up from the last render: when the VR device takes the present, PlayerPresentFrame
        // returns before the line that clears the flag.
        EXPECT_TRUE(GetFrameRenderedNotPresented());
    }

    // Both rows start from a lost device and expect one recovery attempt; they differ in whether
    // drawing follows or the error is logged.
    TEST_F(FrameServicesFixture, LostDeviceSkipsTheFrame)
    {
        InstallRenderServices();
        struct Case
        {
            const char* name;
            bool recovers;
            bool rendered;
        };
        const Case cases[] = {{"device stays lost", false, false}, {"device comes back", true, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Device().Lose(c.recovers);
            Trace().clear();
            Errors().clear();
            // The flag is global, so a value left by an earlier test could pass for the result of
            // this row.
            SetFrameRenderedNotPresented(false);
            // Rendered without a present, which would clear the flag that shows whether the frame
            // was drawn.
            PlayerRenderFrame(false);
            EXPECT_EQ(1, Count("gfx.handleInvalidState"));
            EXPECT_EQ(c.rendered ? 1 : 0, Count("perDisplay"));
            EXPECT_EQ(c.rendered, GetFrameRenderedNotPresented());
            if (c.rendered)
                EXPECT_TRUE(Errors().empty());
            else
                EXPECT_EQ(
                    std::vector<std::string>{
                        "Skipped rendering frame because GfxDevice is in invalid state (device lost)"},
                    Errors());
        }
    }

    // No device is created here, so the trace holds the hook alone, without the profile event that
    // the next test expects around it.
    TEST_F(FrameServicesFixture, FrameCompleteRunsTheHookOnlyWhenAsked)
    {
        TracingXRService tracing;
        ScopedService<XRService> xr(&tracing);
        PlayerSendFrameComplete(false);
        EXPECT_TRUE(Trace().empty());
        PlayerSendFrameComplete(true);
        EXPECT_EQ(std::vector<std::string>{"frameComplete"}, Trace());
    }

    TEST_F(FrameServicesFixture, FrameCompleteIsAProfileEventOfTheDevice)
    {
        Device();
        TracingXRService tracing;
        ScopedService<XRService> xr(&tracing);
        PlayerSendFrameComplete(true);
        EXPECT_EQ((std::vector<std::string>{"gfx.beginEndOfFrame", "frameComplete", "gfx.endProfile"}), Trace());
    }

    // The result depends on the argument alone, so no fixture is needed. 2047 and 2048 sit on
    // either side of the bound and pin down the strict comparison.
    TEST(PlayerFrameServices, BatchDeleteBufferFollowsPhysicalMemory)
    {
        EXPECT_EQ(0x40000, GetBatchDeleteCommandBufferSize(1024));
        EXPECT_EQ(0x40000, GetBatchDeleteCommandBufferSize(2047));
        EXPECT_EQ(0x100000, GetBatchDeleteCommandBufferSize(2048));
    }

    // Separate from the shared trace, so the order of the device events can be compared on its own
    // at the end of the test.
    std::vector<std::string>& PluginCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    void RecordDeviceEventCallback(int32_t eventType)
    {
        PluginCalls().push_back("callback" + std::to_string(eventType));
    }

    TEST_F(FrameServicesFixture, PluginEventsReachCallbacksAndPlugins)
    {
        Plugins::ClearPlugins();
        PluginCalls().clear();
        NativePluginRecord plugin;
        plugin.deviceEventHook = [](void*, int renderer, int event)
        { PluginCalls().push_back("device" + std::to_string(renderer) + "/" + std::to_string(event)); };
        plugin.renderEventHook = [](int event) { Note(event == 7 ? "render7" : "render?"); };
        // Returns the argument plus one: 41 coming back as 42 shows that both the pointer and the
        // result pass through.
        plugin.audioEffectHook = [](void* argument) { return *static_cast<int*>(argument) + 1; };
        Plugins::AddPlugin(plugin);
        // A record with no hooks set: the event calls must skip it, and its audio effect answers
        // 0.
        Plugins::AddPlugin(NativePluginRecord());
        GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEventCallback);

        Plugins::InvokeGraphicsDeviceEvent(nullptr, 16, 0);
        Plugins::InvokeGraphicsDeviceEvent(nullptr, 11, 1);
        // The event with type 0 set the value to 16; the one with type 1 came with 11 and did not
        // replace it.
        EXPECT_EQ(16, Plugins::GetLastRendererType());

        // Render events need a device; they are bracketed by the device's plug-in calls.
        Plugins::InvokeRenderEvent(5);
        // Created only now: the render event 5 above ran without a device and must leave nothing
        // in the trace, not even render?.
        Device();
        Plugins::InvokeRenderEvent(7);
        EXPECT_EQ((std::vector<std::string>{"gfx.beforePluginRender", "render7", "gfx.afterPluginRender"}), Trace());

        int argument = 41;
        EXPECT_EQ(2, Plugins::GetCount());
        // Index 0 is the plug-in with hooks, 1 the empty record and 2 lies past the count; the
        // last two both answer 0.
        EXPECT_EQ(42, Plugins::InvokeAudioEffectHook(0, &argument));
        EXPECT_EQ(0, Plugins::InvokeAudioEffectHook(1, &argument));
        EXPECT_EQ(0, Plugins::InvokeAudioEffectHook(2, &argument));

        GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEventCallback);
        Plugins::ClearPlugins();
        // For each event the registered callback comes before the plug-in's hook.
        EXPECT_EQ((std::vector<std::string>{"callback0", "device16/0", "callback1", "device11/1"}), PluginCalls());
    }

    TEST_F(FrameServicesFixture, DynamicLibrariesOpenOrReportWhyNot)
    {
        // The second argument decides whether a failure is logged: with true the error count
        // becomes 1, with false the result is null again and the count stays at 1.
        void* missing = Plugins::LoadDynamicLibrary("/nonexistent/libnothing.so", true);
        EXPECT_EQ(nullptr, missing);
        ASSERT_EQ(1u, Errors().size());
        // Position 0 means that the message starts with this text; the reason that follows it is
        // not compared.
        EXPECT_EQ(0u, Errors()[0].find("Plugins: Couldn't open /nonexistent/libnothing.so, error: "));
        EXPECT_EQ(nullptr, Plugins::LoadDynamicLibrary("/nonexistent/libnothing.so", false));
        EXPECT_EQ(1u, Errors().size());

        // The file name of the maths library on Linux with glibc, so this part of the test needs
        // such a system.
        void* libm = Plugins::LoadDynamicLibrary("libm.so.6", true);
        ASSERT_NE(nullptr, libm);
        EXPECT_NE(nullptr, Plugins::FindSymbol(libm, "cos"));
        EXPECT_EQ(nullptr, Plugins::FindSymbol(libm, "no_such_symbol_here"));
        EXPECT_EQ(nullptr, Plugins::FindSymbol(nullptr, "cos"));
        Plugins::UnloadDynamicLibrary(libm);
    }

} // namespace
