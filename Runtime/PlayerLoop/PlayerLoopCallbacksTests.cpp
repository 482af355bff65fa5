/*
 * Runs the player loop one pass at a time and checks which steps and services ran, in what order
 * and how often. Two kinds of record are used: StepOrder() holds cell indexes when the recorders
 * fill the loop, while Trace() holds the names noted by tracing services, the device and the
 * screen manager. PlayerLoopFixture rebuilds the engine's own cells before each of its tests; a
 * test then installs recorders or sets flags, calls PlayerLoop::RunPass and compares the record.
 * Cells, services, flags and managers are global, so whatever the base fixture does not snapshot
 * must be put back by the test that changes it.
 */
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PlayerLoop/PlayerLoopTestSupport.h"

#include <cstring>
#include <utility>
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PlayerLoop/LegacyInputModule.h"

using namespace PlayerLoopTesting;

namespace
{
    // Kept apart from Trace(), which the fixture's SetUp clears; this list survives from test to
    // test, so a user has to clear it before a pass.
    std::vector<int>& StepOrder()
    {
        static std::vector<int> order;
        return order;
    }
    // A step function receives no arguments, so the index is baked in as the template argument:
    // RecordStep<36> can only ever push 36.
    template <int N> void RecordStep()
    {
        StepOrder().push_back(N);
    }
    // The comma fold expands to one SetStepFunction call per index, each with its own
    // instantiation. With kStepCount as the length of the sequence, no cell keeps its engine
    // function, so the pass touches no real subsystem.
    template <int... N> void FillRecorders(std::integer_sequence<int, N...>)
    {
        (PlayerLoop::SetStepFunction(N, &RecordStep<N>), ...);
    }

    class TracingTextureStreaming : public NullTextureStreamingService
    {
      public:
        void UpdateTextureStreaming() override { Note("textureStreaming"); }
    };

    class TracingCustomRenderTextures : public CustomRenderTextureService
    {
      public:
        void UpdateCustomRenderTextures() override { Note("customRenderTextures"); }
    };

    // The digits in the emit names do not give the call order: off-screen is canvasEmit1 and
    // on-screen is canvasEmit2, and since on-screen geometry goes first, a trace reads
    // canvasEmit2, canvasEmit1. The int arguments are not recorded.
    class TracingCanvasLoopService : public CanvasLoopService
    {
      public:
        void PlaceCameraCanvases() override { Note("canvasUpdate1"); }
        void UpdateCanvases() override { Note("canvasUpdate2"); }
        void EmitOffScreen(int) override { Note("canvasEmit1"); }
        void EmitOnScreen(int) override { Note("canvasEmit2"); }
        void RenderOverlays(int) override { Note("perDisplay"); }
    };

    class TracingCachedText : public CachedTextDataService
    {
      public:
        void CleanupUnused() override { Note("cachedDataCleanup"); }
    };

    // Every service of another subsystem records its name; the empty
    // "FixedUpdate/ClearLines" step records each fixed step.
    void InstallRecordingServices()
    {
        // The services are function statics because Set receives their addresses: they must
        // outlive this call and the pass that follows. Repeated calls reuse the same objects, so a
        // test may install them once per case.
        static TracingXRService xr;
        static TracingInputPackageService inputPackage;
        static TracingParticlesService particles;
        XRService::Set(&xr);
        InputPackageService::Set(&inputPackage);
        ParticlesService::Set(&particles);
        static TracingTextureStreaming streaming;
        static TracingCustomRenderTextures customRenderTextures;
        TextureStreamingService::Set(&streaming);
        CustomRenderTextureService::Set(&customRenderTextures);
        static TracingCanvasLoopService canvases;
        CanvasLoopService::Set(&canvases);
        static TracingCachedText cachedText;
        CachedTextDataService::Set(&cachedText);
        PlayerLoop::SetStepFunction("FixedUpdate/ClearLines", [] { Note("fixedStep"); });
    }

    class PlayerLoopFixture : public PlayerStateFixture
    {
      protected:
        // The order matters. The base SetUp saves the cells first, so that TearDown can restore
        // what was there before; clearing first would save empty cells. Clearing also removes
        // cells filled by modules, so registration leaves just the engine's own steps. It puts the
        // null services back too, which is why recording services are installed after SetUp and
        // not before.
        void SetUp() override
        {
            PlayerStateFixture::SetUp();
            RegisterObjectModelClasses();
            PlayerLoop::ClearStepCallbacks();
            PlayerLoop::RegisterStepCallbacks();
        }
        // The recording services on the tracing device and screen manager.
        void InstallRecording(bool presentsAfterDrawing)
        {
            // Screen() comes last because creating it empties the trace, dropping anything noted
            // while the device and the screen manager were set up. Later calls in the same test
            // find the screen manager already there and clear nothing.
            InstallRecordingServices();
            Device().SetPresentsAfterDrawing(presentsAfterDrawing);
            Screen();
        }

        // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
        // exists for the whole of each test.
        TestTimeManager m_Time;
    };

    TEST(PlayerLoopSteps, PhasesHoldTheirStepsInDefaultOrder)
    {
        // The counts fix where each phase starts: FixedUpdate begins at 5 + 31 = 36 and PreUpdate
        // at 36 + 12 = 48. They add up to 110, the step count asserted below, so adding a step
        // means changing both and shifting the later indexes in the case table.
        const int expectedCounts[kPlayerLoopPhaseCount] = {5, 31, 12, 9, 4, 9, 40};
        int counts[kPlayerLoopPhaseCount] = {};
        PlayerLoopPhase previous = kPlayerLoopInitialization;
        ASSERT_EQ(110, PlayerLoop::GetStepCount());
        for (int i = 0; i < PlayerLoop::GetStepCount(); ++i)
        {
            const PlayerLoopPhase phase = PlayerLoop::GetStepPhase(i);
            // Phases may not go backwards, so the steps of one phase form a single unbroken run of
            // indexes.
            ASSERT_GE(phase, previous) << PlayerLoop::GetStepName(i);
            previous = phase;
            ++counts[phase];
            const char* phaseName = PlayerLoop::GetPhaseName(phase);
            EXPECT_EQ(0, std::strncmp(PlayerLoop::GetStepName(i), phaseName, std::strlen(phaseName)));
        }
        for (int p = 0; p < kPlayerLoopPhaseCount; ++p)
            EXPECT_EQ(expectedCounts[p], counts[p]) << PlayerLoop::GetPhaseName(PlayerLoopPhase(p));

        struct Case
        {
            const char* name;
            int index;
        };
        // Some step names occur in two phases, such as ClearLines at 13 and 36, or
        // ScriptRunDelayedDynamicFrameRate at 58 and 72, so the lookup has to match the whole
        // path. An unknown name gives -1.
        const Case cases[] = {
            {"Initialization/PlayerUpdateTime", 0},
            {"EarlyUpdate/PollPlayerConnection", 5},
            {"EarlyUpdate/ClearLines", 13},
            {"FixedUpdate/ClearLines", 36},
            {"PreUpdate/SendMouseEvents", 53},
            {"Update/ScriptRunBehaviourUpdate", 57},
            {"Update/ScriptRunDelayedDynamicFrameRate", 58},
            {"PostLateUpdate/PlayerSendFrameStarted", 70},
            {"PostLateUpdate/ScriptRunDelayedDynamicFrameRate", 72},
            {"PostLateUpdate/TriggerEndOfFrameCallbacks", 101},
            {"PostLateUpdate/ProfilerEndFrame", 109},
            {"Update/NoSuchStep", -1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.index, PlayerLoop::FindStep(c.name)) << c.name;
        // One past the last index, 109, gives null instead of reading beyond the table.
        EXPECT_EQ(nullptr, PlayerLoop::GetStepName(110));
    }

    TEST_F(PlayerLoopFixture, PassRunsCellsInOrderAndRepeatsFixedUpdateWhileAStepIsDue)
    {
        PlayerLoop::ClearStepCallbacks();
        FillRecorders(std::make_integer_sequence<int, PlayerLoop::kStepCount>());
        StepOrder().clear();
        // The recorders replace the frame's time update: the test makes it.
        m_Time.DueFixedSteps(2);
        TimeManagerUpdate();
        PlayerLoop::RunPass();

        // With two fixed steps due, indexes 36 to 47 appear twice in a row as a whole block, not
        // each step twice: 36 + 2 * 12 + 62 = 122 entries.
        std::vector<int> expected;
        for (int i = 0; i < 36; ++i)
            expected.push_back(i);
        for (int repeat = 0; repeat < 2; ++repeat)
            for (int i = 36; i < 48; ++i)
                expected.push_back(i);
        for (int i = 48; i < 110; ++i)
            expected.push_back(i);
        EXPECT_EQ(expected, StepOrder());

        // Without a time manager no fixed step is ever due.
        Object* timeManager = GetManagerFromContext(kTimeManager);
        // The manager is put back before the check. The pass then skips the 12 FixedUpdate cells,
        // leaving 110 - 12 = 98 entries.
        SetManagerInContext(kTimeManager, nullptr);
        StepOrder().clear();
        PlayerLoop::RunPass();
        SetManagerInContext(kTimeManager, timeManager);
        EXPECT_EQ(98u, StepOrder().size());
    }

    TEST_F(PlayerLoopFixture, NativeStepsCallTheirServicesInLoopOrder)
    {
        InstallRecording(true);
        m_Time.DueFixedSteps(1);
        // Read before the pass, since the loop's own time update raises the count; one fixed step
        // also runs, yet the count must grow by one only.
        const int32_t frames = m_Time.Get().GetFrameCount();
        PlayerLoop::RunPass();
        // The whole trace is compared, so an extra, missing or moved call fails the test. A change
        // to the order of the steps, or to the device calls made within a frame, has to be
        // reflected here.
        const std::vector<std::string> expected = {
            "gfx.asyncUploads", "textureStreaming", "cachedDataCleanup", "fixedStep", "frameStarted",
            "inputFrameStarted", "canvasUpdate1", "canvasUpdate2", "customRenderTextures", "particleRenderers",
            "canvasEmit2", "canvasEmit1",
            // FinishFrameRendering: PlayerRenderFrame without presenting (the back buffer made the
            // active target before and after the frame: the projection is not inverted).
            "gfx.srgbOff", "gfx.invertOff", "gfx.beginFrame", "gfx.display0", "perDisplay", "gfx.srgbOff",
            "gfx.srgbOff", "gfx.endOfFrameSync", "gfx.invertOff", "screen.finishFrame",
            // PlayerSendFrameComplete, then PresentAfterDraw on a device that presents after drawing: the
            // frame the render opened ends before the present.
            "gfx.beginEndOfFrame", "frameComplete", "gfx.endProfile", "gfx.endFrame", "gfx.invertOff",
            "gfx.presentFrame", "postPresent", "screen.updateResolution",
            // ProfilerEndFrame.
            "gfx.resetFrameStats"};
        EXPECT_EQ(expected, Trace());
        EXPECT_FALSE(GetFrameRenderedNotPresented());
        EXPECT_EQ(frames + 1, m_Time.Get().GetFrameCount()) << "the frame's time update";
    }

    TEST_F(PlayerLoopFixture, DeviceThatPresentsLaterPresentsBeforeTheNextUpdate)
    {
        // Only the renderer kind reported by the tracing device changes; with a deferred present,
        // the first pass draws its frame and leaves it flagged as waiting.
        InstallRecording(false);
        PlayerLoop::RunPass();
        EXPECT_EQ(0, Count("gfx.presentFrame"));
        EXPECT_TRUE(GetFrameRenderedNotPresented());
        EXPECT_EQ(1, Count("gfx.resetFrameStats"));

        // Cleared so that the counts below cover the second pass alone.
        Trace().clear();
        SetPresentRequested(true);
        PlayerLoop::RunPass();
        // Once in "EarlyUpdate/PresentBeforeUpdate" for the waiting frame, once in
        // "PostLateUpdate/PresentAfterDraw" because a present was requested.
        EXPECT_EQ(2, Count("gfx.presentFrame"));
        EXPECT_FALSE(GetPresentRequested());
    }

    TEST_F(PlayerLoopFixture, FrameFlagsAndBatchModeDecideWhichStepsWork)
    {
        struct Case
        {
            const char* name;
            bool render;
            bool batch;
            std::vector<const char*> ran;
            std::vector<const char*> skipped;
        };
        // Names under ran must occur exactly once, not merely at least once. Clearing the render
        // flag drops the end-of-frame sync and frameComplete along with the drawing, whereas batch
        // mode keeps both and drops drawing, presenting and the screen's finish.
        const Case cases[] = {
            {"rendering",
             true,
             false,
             {"gfx.beginFrame", "frameComplete", "gfx.presentFrame", "postPresent", "customRenderTextures"},
             {}},
            {"render flag cleared",
             false,
             false,
             {"gfx.asyncUploads", "textureStreaming", "frameStarted", "screen.updateResolution"},
             {"gfx.beginFrame", "frameComplete", "gfx.presentFrame", "postPresent", "customRenderTextures",
              "gfx.endOfFrameSync", "screen.finishFrame"}},
            {"batch mode",
             true,
             true,
             {"gfx.endOfFrameSync", "frameComplete", "gfx.asyncUploads"},
             {"gfx.beginFrame", "gfx.presentFrame", "screen.finishFrame"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            InstallRecording(true);
            Trace().clear();
            // Both flags are set in every case, so none inherits them from the case before;
            // TearDown restores the originals.
            SetRenderThisFrame(c.render);
            CommandLine::SetBatchMode(c.batch);
            PlayerLoop::RunPass();
            for (const char* name : c.ran)
                EXPECT_EQ(1, Count(name)) << name;
            for (const char* name : c.skipped)
                EXPECT_EQ(0, Count(name)) << name;
        }
    }

    TEST_F(PlayerLoopFixture, WithoutModuleHooksNothingIsHeardOf)
    {
        // The fixture's null services are in place and neither Device() nor Screen() was called,
        // so nothing can write to the trace. The pass and both canvas hooks must simply run
        // through.
        PlayerLoop::RunPass();
        InvokeCanvasHooks();
        InvokeCanvasEmitHooks(1);
        EXPECT_TRUE(Trace().empty());
    }

    TEST_F(PlayerLoopFixture, MouseInWindowIsAskedOutsideBatchModeOnly)
    {
        RegisterInputAndTimeManagers();
        InputManager* input = Object::Produce<InputManager>();
        Object* previous = GetManagerFromContext(kInputManager);
        // The context holds a plain pointer to this manager, so the previous one is put back at
        // the end before the object is destroyed.
        SetManagerInContext(kInputManager, input);
        Screen();
        const bool batchModes[] = {false, true};
        for (bool batch : batchModes)
        {
            SCOPED_TRACE(batch ? "batch mode" : "interactive");
            Trace().clear();
            CommandLine::SetBatchMode(batch);
            PlayerLoop::RunPass();
            // The screen is empty: the mouse at the origin is outside it.
            EXPECT_EQ(batch ? 0 : 1, Count("screen.cursorOutside"));
        }
        SetManagerInContext(kInputManager, previous);
        Object::DestroyAndFree(input);
    }

    TEST_F(PlayerLoopFixture, FixedRateCallsWaitWhileTheWorldIsNotPlaying)
    {
        GameObject* target = GameObjectUtility::CreateGameObject("FixedRateTarget", nullptr);
        ASSERT_NE(nullptr, target);
        // Static so that the lambda can count without a capture. It is zeroed by hand because a
        // static is initialised once per process, not once per run of the test.
        static int fixedCalls;
        fixedCalls = 0;
        GetDelayedCallManager().CallDelayed([](Object*, void*) { ++fixedCalls; }, target, nullptr, nullptr,
                                            DelayedCallManager::kRunFixedFrameRate, 0.0);

        // RunPass captures the playing flag as it starts, so the flag must be set before the call.
        // The fixed step still falls due here, but the delayed call stays queued.
        SetIsPlaying(false);
        m_Time.DueFixedSteps(1);
        PlayerLoop::RunPass();
        EXPECT_EQ(0, fixedCalls);

        SetIsPlaying(true);
        // A pass repeats FixedUpdate until no step is due, so the first pass has used up its step
        // and another must be made due. The same queued call now runs, once.
        m_Time.DueFixedSteps(1);
        PlayerLoop::RunPass();
        EXPECT_EQ(1, fixedCalls);
        GameObjectUtility::DestroyObjectHighLevel(target);
    }

    TEST_F(PlayerLoopFixture, CellsCanBeFilledByNameAndUnknownNamesAreRefused)
    {
        // Emptying every cell leaves the mouse step as the only one that can write to the trace.
        PlayerLoop::ClearStepCallbacks();
        EXPECT_TRUE(PlayerLoop::SetStepFunction("PreUpdate/SendMouseEvents", [] { Note("mouse"); }));
        // A refused name returns false and logs one error, which the fixture's log callback
        // collects; had the function landed in some cell, "never" would show in the trace.
        EXPECT_FALSE(PlayerLoop::SetStepFunction("PreUpdate/NoSuchStep", [] { Note("never"); }));
        ASSERT_EQ(1u, Errors().size());
        PlayerLoop::RunPass();
        EXPECT_EQ(std::vector<std::string>{"mouse"}, Trace());
    }

    TEST_F(PlayerLoopFixture, LegacyInputSendsMouseEventsWhenTheBuildUsesThem)
    {
        BuildSettings& settings = GetBuildSettings();
        // The base fixture does not save the build settings, so this test restores the value
        // itself.
        const bool previous = settings.usesOnMouseEvents;
        const int cell = PlayerLoop::FindStep("PreUpdate/SendMouseEvents");
        // RegisterStepCallbacks leaves this cell empty; it is filled by the module's
        // initialisation and emptied again by its cleanup.
        EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(cell));
        LegacyInputModuleInitialize();
        ASSERT_NE(nullptr, PlayerLoop::GetStepFunction(cell));

        struct Case
        {
            const char* name;
            bool playing;
            bool usesMouseEvents;
            bool sends;
        };
        const Case cases[] = {
            {"playing with mouse events", true, true, true},
            {"build without mouse events", true, false, false},
            {"not playing", false, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SetIsPlaying(c.playing);
            settings.usesOnMouseEvents = c.usesMouseEvents;
            // The query is made outside a pass, so the playing flag just set has to be captured by
            // hand; otherwise the answer would rest on an earlier capture. RunPass makes its own
            // capture afterwards.
            CapturePlayingThisFrame();
            EXPECT_EQ(c.sends, LegacyInputSendsMouseEventsThisFrame());
            // Without the managed module the step asks and sends nothing.
            PlayerLoop::RunPass();
        }
        settings.usesOnMouseEvents = previous;
        LegacyInputModuleCleanup();
        EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(cell));
    }

} // namespace
