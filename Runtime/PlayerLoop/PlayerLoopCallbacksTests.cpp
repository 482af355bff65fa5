#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PlayerLoop/PlayerLoopTestSupport.h"

#include <cstring>
#include <utility>

using namespace PlayerLoopTesting;

namespace
{
    std::vector<int>& StepOrder()
    {
        static std::vector<int> order;
        return order;
    }
    template <int N> void RecordStep()
    {
        StepOrder().push_back(N);
    }
    template <int... N> void FillRecorders(std::integer_sequence<int, N...>)
    {
        (PlayerLoop::SetStepFunction(N, &RecordStep<N>), ...);
    }

    int g_FixedStepsLeft = 0;
    bool FixedStepDue()
    {
        Note("timeFixedStepDue");
        return g_FixedStepsLeft-- > 0;
    }

    // Every seam and hook records its name.
    void InstallRecordingSeams()
    {
        PlayerServiceSeams& s = GetPlayerServiceSeams();
        s.timeUpdate = [] { Note("timeUpdate"); };
        s.camerasUpdatePreviousMatrices = [] { Note("camerasUpdatePreviousMatrices"); };
        s.asyncUploadTimeSlicedUpdate = [] { Note("asyncUpload"); };
        s.screenUpdatePointerInWindow = [] { Note("pointerInWindow"); };
        s.textureStreamingUpdate = [] { Note("textureStreaming"); };
        s.updatePreloading = [] { Note("updatePreloading"); };
        s.rendererNotifyInvisible = [] { Note("notifyInvisible"); };
        s.releaseTemporaryRenderBuffers = [](int frames)
        { Note(frames == 15 ? "releaseBuffers15" : "releaseBuffers?"); };
        s.inputNewFrame = [] { Note("inputNewFrame"); };
        s.deliverIosPlatformEvents = [] { Note("iosEvents"); };
        s.managedExecuteTasks = [] { Note("executeTasks"); };
        s.managedInvokeOnBeforeRender = [] { Note("beforeRender"); };
        s.updateCustomRenderTextures = [] { Note("customRenderTextures"); };
        s.updateAllRenderers = [] { Note("updateAllRenderers"); };
        s.renderCameras = [](int display) { Note(display == 0 ? "renderCameras0" : "renderCameras?"); };
        s.clearIntermediateRenderers = [] { Note("clearIntermediateRenderers"); };
        s.clearImmediateRenderers = [] { Note("clearImmediateRenderers"); };
        s.screenApplyPendingResolution = [] { Note("applyResolution"); };
        s.inputEndFrame = [] { Note("inputEndFrame"); };
        s.inputEventQueueClear = [] { Note("eventQueueClear"); };
        s.shaderHandleErrors = [] { Note("shaderErrors"); };
        s.timeFixedStepDue = &FixedStepDue;
        PlayerLoopHooks& h = GetPlayerLoopHooks();
        h.canvasUpdate1 = [] { Note("canvasUpdate1"); };
        h.canvasUpdate2 = [] { Note("canvasUpdate2"); };
        h.canvasEmit1 = [](int) { Note("canvasEmit1"); };
        h.canvasEmit2 = [](int) { Note("canvasEmit2"); };
        h.frameStarted = [] { Note("frameStarted"); };
        h.inputFrameStarted = [] { Note("inputFrameStarted"); };
        h.frameComplete = [] { Note("frameComplete"); };
        h.postPresent = [] { Note("postPresent"); };
        h.cachedDataCleanup = [] { Note("cachedDataCleanup"); };
        h.particleRenderers = [] { Note("particleRenderers"); };
        h.perDisplay = [](int) { Note("perDisplay"); };
    }

    class PlayerLoopFixture : public PlayerStateFixture
    {
      protected:
        void SetUp() override
        {
            PlayerStateFixture::SetUp();
            RegisterObjectModelClasses();
            PlayerLoop::ClearStepCallbacks();
            PlayerLoop::RegisterStepCallbacks();
            g_FixedStepsLeft = 0;
        }
        // The recording seams and hooks on the tracing device.
        void InstallRecording(bool presentsAfterDrawing)
        {
            InstallRecordingSeams();
            Device().SetPresentsAfterDrawing(presentsAfterDrawing);
        }
    };
} // namespace

TEST(PlayerLoopSteps, PhasesHoldTheirStepsInDefaultOrder)
{
    const int expectedCounts[kPlayerLoopPhaseCount] = {5, 31, 12, 9, 4, 9, 40};
    int counts[kPlayerLoopPhaseCount] = {};
    PlayerLoopPhase previous = kPlayerLoopInitialization;
    ASSERT_EQ(110, PlayerLoop::GetStepCount());
    for (int i = 0; i < PlayerLoop::GetStepCount(); ++i)
    {
        const PlayerLoopPhase phase = PlayerLoop::GetStepPhase(i);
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
    EXPECT_EQ(nullptr, PlayerLoop::GetStepName(110));
}

TEST_F(PlayerLoopFixture, PassRunsCellsInOrderAndRepeatsFixedUpdateWhileAStepIsDue)
{
    PlayerLoop::ClearStepCallbacks();
    FillRecorders(std::make_integer_sequence<int, PlayerLoop::kStepCount>());
    GetPlayerServiceSeams().timeFixedStepDue = &FixedStepDue;
    StepOrder().clear();
    g_FixedStepsLeft = 2;
    PlayerLoop::RunPass();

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
    GetPlayerServiceSeams().timeFixedStepDue = nullptr;
    StepOrder().clear();
    PlayerLoop::RunPass();
    EXPECT_EQ(98u, StepOrder().size());
}

TEST_F(PlayerLoopFixture, NativeStepsCallTheirServicesInLoopOrder)
{
    InstallRecording(true);
    g_FixedStepsLeft = 1;
    PlayerLoop::RunPass();
    const std::vector<std::string> expected = {
        "camerasUpdatePreviousMatrices", "timeUpdate", "asyncUpload", "pointerInWindow", "textureStreaming",
        "updatePreloading", "notifyInvisible", "releaseBuffers15", "cachedDataCleanup", "inputNewFrame", "iosEvents",
        "timeFixedStepDue", "timeFixedStepDue", "executeTasks", "frameStarted", "inputFrameStarted", "beforeRender",
        "canvasUpdate1", "canvasUpdate2", "customRenderTextures", "particleRenderers", "updateAllRenderers",
        "canvasEmit2", "canvasEmit1",
        // FinishFrameRendering: PlayerRenderFrame without presenting.
        "gfx.srgbOff", "gfx.beginFrame", "gfx.display0", "renderCameras0", "perDisplay", "gfx.srgbOff", "gfx.srgbOff",
        "gfx.endOfFrameSync",
        // PlayerSendFrameComplete, then PresentAfterDraw on a device that presents after drawing: the
        // frame the render opened ends before the present.
        "gfx.beginEndOfFrame", "frameComplete", "gfx.endProfile", "gfx.endFrame", "gfx.invertOff", "gfx.presentFrame",
        "clearImmediateRenderers", "postPresent", "applyResolution", "inputEndFrame", "eventQueueClear", "shaderErrors",
        // ProfilerEndFrame.
        "gfx.resetFrameStats"};
    EXPECT_EQ(expected, Trace());
    EXPECT_FALSE(GetFrameRenderedNotPresented());
}

TEST_F(PlayerLoopFixture, DeviceThatPresentsLaterPresentsBeforeTheNextUpdate)
{
    InstallRecording(false);
    PlayerLoop::RunPass();
    EXPECT_EQ(0, Count("gfx.presentFrame"));
    EXPECT_TRUE(GetFrameRenderedNotPresented());
    EXPECT_EQ(1, Count("gfx.resetFrameStats"));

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
    const Case cases[] = {
        {"rendering",
         true,
         false,
         {"renderCameras0", "frameComplete", "gfx.presentFrame", "postPresent", "notifyInvisible",
          "customRenderTextures"},
         {"clearIntermediateRenderers"}},
        {"render flag cleared",
         false,
         false,
         {"timeUpdate", "inputNewFrame", "updatePreloading", "executeTasks", "beforeRender"},
         {"renderCameras0", "frameComplete", "gfx.presentFrame", "postPresent", "notifyInvisible",
          "customRenderTextures", "gfx.endOfFrameSync", "clearIntermediateRenderers"}},
        {"batch mode",
         true,
         true,
         {"clearIntermediateRenderers", "gfx.endOfFrameSync", "frameComplete", "timeUpdate"},
         {"renderCameras0", "gfx.presentFrame", "pointerInWindow"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstallRecording(true);
        Trace().clear();
        SetRenderThisFrame(c.render);
        CommandLine::SetBatchMode(c.batch);
        PlayerLoop::RunPass();
        for (const char* name : c.ran)
            EXPECT_EQ(1, Count(name)) << name;
        for (const char* name : c.skipped)
            EXPECT_EQ(0, Count(name)) << name;
    }
}

TEST_F(PlayerLoopFixture, WithoutModuleHooksOnlyTheBeforeRenderEventRuns)
{
    GetPlayerServiceSeams().managedInvokeOnBeforeRender = [] { Note("beforeRender"); };
    PlayerLoop::RunPass();
    EXPECT_EQ(std::vector<std::string>{"beforeRender"}, Trace());
    InvokeCanvasHooks();
    InvokeCanvasEmitHooks(1);
    EXPECT_EQ(1u, Trace().size());
}

TEST_F(PlayerLoopFixture, FixedRateCallsWaitWhileTheWorldIsNotPlaying)
{
    GameObject* target = GameObjectUtility::CreateGameObject("FixedRateTarget", nullptr);
    ASSERT_NE(nullptr, target);
    static int fixedCalls;
    fixedCalls = 0;
    GetDelayedCallManager().CallDelayed([](Object*, void*) { ++fixedCalls; }, target, nullptr, nullptr,
                                        DelayedCallManager::kRunFixedFrameRate, 0.0);
    GetPlayerServiceSeams().timeFixedStepDue = &FixedStepDue;

    SetIsPlaying(false);
    g_FixedStepsLeft = 1;
    PlayerLoop::RunPass();
    EXPECT_EQ(0, fixedCalls);

    SetIsPlaying(true);
    g_FixedStepsLeft = 1;
    PlayerLoop::RunPass();
    EXPECT_EQ(1, fixedCalls);
    GameObjectUtility::DestroyObjectHighLevel(target);
}

TEST_F(PlayerLoopFixture, CellsCanBeFilledByNameAndUnknownNamesAreRefused)
{
    PlayerLoop::ClearStepCallbacks();
    EXPECT_TRUE(PlayerLoop::SetStepFunction("PreUpdate/SendMouseEvents", [] { Note("mouse"); }));
    EXPECT_FALSE(PlayerLoop::SetStepFunction("PreUpdate/NoSuchStep", [] { Note("never"); }));
    ASSERT_EQ(1u, Errors().size());
    PlayerLoop::RunPass();
    EXPECT_EQ(std::vector<std::string>{"mouse"}, Trace());
}

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PlayerLoop/LegacyInputModule.h"

TEST_F(PlayerLoopFixture, LegacyInputSendsMouseEventsWhenTheBuildUsesThem)
{
    GetPlayerServiceSeams().managedSendMouseEvents = [](int argument) { Note(argument == 1 ? "mouse1" : "mouse?"); };
    BuildSettings& settings = GetBuildSettings();
    const bool previous = settings.usesOnMouseEvents;
    const int cell = PlayerLoop::FindStep("PreUpdate/SendMouseEvents");
    EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(cell));
    LegacyInputModuleInitialize();
    ASSERT_NE(nullptr, PlayerLoop::GetStepFunction(cell));

    struct Case
    {
        const char* name;
        bool playing;
        bool usesMouseEvents;
        int calls;
    };
    const Case cases[] = {
        {"playing with mouse events", true, true, 1},
        {"build without mouse events", true, false, 0},
        {"not playing", false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Trace().clear();
        SetIsPlaying(c.playing);
        settings.usesOnMouseEvents = c.usesMouseEvents;
        PlayerLoop::RunPass();
        EXPECT_EQ(c.calls, Count("mouse1"));
    }
    settings.usesOnMouseEvents = previous;
    LegacyInputModuleCleanup();
    EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(cell));
}
