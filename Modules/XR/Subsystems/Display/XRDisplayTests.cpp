/*
 * Exercises the display subsystem, its texture manager, the VR device shim and the older plug-in
 * tables against fake providers that record their calls in globals. The fixture resets those
 * globals, registers the fakes and initialises a display; a test then changes what the fakes
 * answer and steps the engine with Frame. Work crosses a fence before it can be seen: a populated
 * frame is read one Frame later, and a requested texture exists after the next WaitForGpuFence.
 * Many tests therefore run two frames, or wait once, between a change and its check.
 */
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // What the test display does and what it saw.
    struct TestDisplay
    {
        // Each provider function that logs appends its name here, so a comparison of the whole
        // list checks the order of the calls as well as their number.
        std::vector<std::string> calls;
        // Both lists gain one entry per populate, so index i of each belongs to the same call.
        std::vector<uint64_t> populateFlags;
        std::vector<uint8_t> populateSinglePass;
        int32_t populateStatus = 0;
        // The defaults describe an acceptable frame: two passes with one param each, status 0.
        int32_t passCount = 2;
        int32_t paramsCount = 1;
        // Zeroed caps mean an elapsed interval of 0, no wrapping of the render calls and single
        // pass not disabled.
        XRDisplayCaps caps{};
        uint8_t focusLost = 0;
        int32_t focusStatus = 0;
        // Fills the rest of each populated frame when set.
        void (*fill)(XRFrameDescription& frame) = nullptr;
    };
    TestDisplay g_Display;
    std::vector<bool> g_FocusEvents;

    int32_t TestStartGraphics(KolviSubsystemHandle, void*, XRDisplayCaps* caps)
    {
        g_Display.calls.push_back("start");
        *caps = g_Display.caps;
        return 0;
    }
    int32_t TestSubmit(KolviSubsystemHandle, void*)
    {
        g_Display.calls.push_back("submit");
        return 0;
    }
    // The hints are recorded as the provider receives them, after the render-thread event has
    // applied the caps to singlePass.
    int32_t TestPopulate(KolviSubsystemHandle, void*, const XRDisplayHintsWithChanges* hints, XRFrameDescription* frame)
    {
        g_Display.calls.push_back("populate");
        g_Display.populateFlags.push_back(hints->changeFlags);
        g_Display.populateSinglePass.push_back(hints->hints.singlePass);
        frame->renderPassCount = g_Display.passCount;
        // The loop runs over the passes the record has, not over passCount, because tests set
        // passCount to values such as 5 or -1 that must not be used as an index.
        for (XRRenderPass& pass : frame->renderPasses)
            pass.renderParamsCount = g_Display.paramsCount;
        // Called last, so a fill function can overwrite what was set above.
        if (g_Display.fill != nullptr)
            g_Display.fill(*frame);
        return g_Display.populateStatus;
    }
    int32_t TestStopGraphics(KolviSubsystemHandle, void*)
    {
        g_Display.calls.push_back("stop");
        return 0;
    }
    // The focus value is written even when the answer is a failure, which lets a test check that a
    // failing report raises no event.
    int32_t TestDisplayState(KolviSubsystemHandle, void*, XRDisplayState* state)
    {
        state->focusLost = g_Display.focusLost;
        return g_Display.focusStatus;
    }
    int32_t TestFrameElapsed(KolviSubsystemHandle, void*, const XRFrameDescription*)
    {
        g_Display.calls.push_back("elapsed");
        return 0;
    }
    void RecordFocus(const void*, bool lost)
    {
        g_FocusEvents.push_back(lost);
    }
    KolviSubsystemErrorCode DisplaySucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    // Owns a display that is initialised but not started. The descriptor is a member and outlives
    // the display that points to it, since TearDown deletes the display first.
    class XRDisplayTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterRenderTextureClass();
            g_Display = TestDisplay();
            g_FocusEvents.clear();
            // Stands in for a plug-in's lifecycle registration, with four functions that answer 0.
            descriptor.lifecycle = {&descriptor,
                                    {nullptr, &DisplaySucceed, &DisplaySucceed, &DisplaySucceed, &DisplaySucceed}};
            display = new XRDisplaySubsystem();
            // The descriptor and both providers are in place before Initialize, so nothing runs
            // against the default functions.
            display->descriptor = &descriptor;
            const XRDisplayGraphicsThreadProvider graphics = {nullptr, &TestStartGraphics, &TestSubmit, &TestPopulate,
                                                              &TestStopGraphics};
            const XRDisplayMainThreadProvider main = {nullptr, &TestDisplayState, &TestFrameElapsed};
            ASSERT_EQ(display->RegisterGraphicsThreadProvider(&graphics), 0);
            ASSERT_EQ(display->RegisterMainThreadProvider(&main), 0);
            XREngineCallbacks::Get().displayFocusChanged.Register(&RecordFocus, nullptr);
            ASSERT_EQ(display->Initialize(), 0);
        }
        void TearDown() override
        {
            // Some tests have shut the display down already; the second call is harmless to the
            // callback lists because m_Initialized is false by then. The lists are destroyed after
            // the display, and the RecordFocus registration goes with them.
            display->Shutdown();
            delete display;
            XREngineCallbacks::Destroy();
            TextureTest::TearDown();
        }
        // One player frame as the engine runs the XR points.
        static void Frame()
        {
            // In this order the points run the status check and hints, then the focus query, then
            // the submit, then the populate with its fence. What a frame populates is therefore
            // checked by the following call of Frame.
            XREngineCallbacks& callbacks = XREngineCallbacks::Get();
            callbacks.OnFrameStarted();
            callbacks.earlyUpdate.Invoke();
            callbacks.OnFrameComplete();
            callbacks.OnPostPresent();
        }
        XRDisplaySubsystemDescriptor descriptor;
        XRDisplaySubsystem* display = nullptr;
    };

    // A plain colour and depth texture. Zero-initialising the rest leaves no native handles, no
    // array slices and no flags, so a test sets just the field it is about.
    XRTextureDescriptor ColorTexture(uint32_t w, uint32_t h)
    {
        XRTextureDescriptor d = {};
        d.colorFormat = kXRColorRGBA8;
        d.depthFormat = kXRDepth24;
        d.width = w;
        d.height = h;
        return d;
    }

    // Start alone gives start and populate, because the first frame description must exist before
    // the first frame runs. Each later frame then reports the elapsed notice for the previous
    // description, submits and populates the next one.
    TEST_F(XRDisplayTest, StartPopulatesOnceAndEachFrameSubmitsThenPopulates)
    {
        ASSERT_EQ(display->Start(), 0);
        EXPECT_EQ(g_Display.calls, (std::vector<std::string>{"start", "populate"}));
        g_Display.calls.clear();
        Frame();
        Frame();
        // With the default interval of 0 the elapsed notice runs at every frame start.
        EXPECT_EQ(g_Display.calls,
                  (std::vector<std::string>{"elapsed", "submit", "populate", "elapsed", "submit", "populate"}));
        EXPECT_EQ(display->GetReadFrame().description.renderPassCount, 2);
        // Stopping when not running calls nothing.
        display->Stop();
        // Cleared after the first Stop so that its own stop call does not count. The second Stop
        // returns early, and the frame calls nothing because the steps have been unregistered.
        g_Display.calls.clear();
        display->Stop();
        Frame();
        EXPECT_TRUE(g_Display.calls.empty());
    }

    // The first case passes the provider's own status 3 through. The others answer 0 but carry
    // counts outside the record, five passes, minus one pass and three params, and each is turned
    // into status 2.
    TEST_F(XRDisplayTest, AFailingOrOversizedFrameStopsTheDisplayAtTheNextFrameStart)
    {
        struct Case
        {
            int32_t status;
            int32_t passes;
            int32_t params;
            int32_t expected;
        };
        for (const Case& c : {Case{3, 2, 1, 3}, Case{0, 5, 1, 2}, Case{0, -1, 1, 2}, Case{0, 2, 3, 2}})
        {
            // Start populates a frame itself, so the values of the previous case have to be put
            // right before it; otherwise the display would stop one frame too early. Starting
            // again also shows that the old error status does not stick.
            g_Display.populateStatus = 0;
            g_Display.passCount = 2;
            g_Display.paramsCount = 1;
            ASSERT_EQ(display->Start(), 0);
            g_Display.populateStatus = c.status;
            g_Display.passCount = c.passes;
            g_Display.paramsCount = c.params;
            // Cleared after Start, so the count below covers the two frames alone.
            log.Clear();
            Frame(); // the frame that populates the bad description
            Frame(); // its status is read and the display stops
            EXPECT_FALSE(display->IsRunning()) << c.passes;
            EXPECT_EQ(log.CountPrints("Error on graphics thread: " + std::to_string(c.expected)), 1) << c.passes;
        }
    }

    TEST_F(XRDisplayTest, AHintChangeReachesExactlyOnePopulate)
    {
        g_Display.caps.disableSinglePass = 1;
        ASSERT_EQ(display->Start(), 0);
        // The first hints differ from the zeroed record and raise flags of their own. This frame
        // takes that change in before the scale is touched.
        Frame();
        const float before = GetXRRenderScale();
        SetXRRenderScale(0.5f);
        // Three frames follow. The changed hints have to cross a swap before a populate can see
        // them, and a further populate is needed to show that the flag is not sent again.
        g_Display.populateFlags.clear();
        Frame();
        Frame();
        Frame();
        // The scale is a process-wide global, so it is restored before the first assertion that
        // could leave the test.
        SetXRRenderScale(before);
        ASSERT_EQ(g_Display.populateFlags.size(), 3u);
        int withScale = 0;
        for (uint64_t flags : g_Display.populateFlags)
            withScale += (flags & kXRHintRenderScaleChanged) != 0 ? 1 : 0;
        EXPECT_EQ(withScale, 1);
        // Caps that disable single pass clear it in every hints record, the first one included.
        for (uint8_t singlePass : g_Display.populateSinglePass)
            EXPECT_EQ(singlePass, 0);
    }

    // The first frame reports focusLost 0, which equals the initial state, so there is no event.
    // Two frames with 1 give a single event, since the second report matches the stored value.
    TEST_F(XRDisplayTest, FocusChangesAreReportedOnce)
    {
        ASSERT_EQ(display->Start(), 0);
        Frame();
        EXPECT_TRUE(g_FocusEvents.empty());
        g_Display.focusLost = 1;
        Frame();
        Frame();
        EXPECT_EQ(g_FocusEvents, (std::vector<bool>{true}));
        EXPECT_TRUE(display->GetFocusLost());
        // A failing report raises nothing.
        g_Display.focusLost = 0;
        // The report now differs from the stored state but answers 1, so the event count must stay
        // at one.
        g_Display.focusStatus = 1;
        Frame();
        EXPECT_EQ(g_FocusEvents.size(), 1u);
    }

    // The player's pause stops a running display; its resume starts the display, also one that
    // was stopped before the pause.
    TEST_F(XRDisplayTest, ThePlayersPauseStopsTheDisplayAndItsResumeStartsIt)
    {
        // onPause lists the provider calls expected from the pause alone. It is empty for a
        // stopped display, because Stop returns before it queues anything.
        struct Case
        {
            bool runningBefore;
            std::vector<std::string> onPause;
        };
        for (const Case& c : {Case{true, {"stop"}}, Case{false, {}}})
        {
            if (c.runningBefore)
            {
                ASSERT_EQ(display->Start(), 0);
            }
            g_Display.calls.clear();
            XREngineCallbacks::Get().pauseChanged.Invoke(true);
            EXPECT_FALSE(display->IsRunning()) << c.runningBefore;
            EXPECT_EQ(g_Display.calls, c.onPause) << c.runningBefore;
            g_Display.calls.clear();
            XREngineCallbacks::Get().pauseChanged.Invoke(false);
            EXPECT_TRUE(display->IsRunning()) << c.runningBefore;
            EXPECT_EQ(g_Display.calls, (std::vector<std::string>{"start", "populate"})) << c.runningBefore;
            // Leaves the display stopped, which is the state the second case starts from.
            display->Stop();
        }
    }

    // The null OnFrameElapsed must not replace TestFrameElapsed. The user data is a made-up value
    // that the test functions never dereference, and the elapsed call comes first because the
    // status check runs at frame start.
    TEST_F(XRDisplayTest, AMainProviderWithoutAFunctionKeepsTheOneStored)
    {
        ASSERT_EQ(display->Start(), 0);
        const XRDisplayMainThreadProvider partial = {reinterpret_cast<void*>(7), &TestDisplayState, nullptr};
        ASSERT_EQ(display->RegisterMainThreadProvider(&partial), 0);
        g_Display.calls.clear();
        Frame();
        EXPECT_EQ(g_Display.calls.front(), "elapsed");
    }

    // The id is handed out with the request, before any texture exists, which is why the second id
    // can be compared with the first before the fence wait.
    TEST_F(XRDisplayTest, TexturesAreMadeAtTheFencePointAndDestroyedOnRequest)
    {
        XRTextureManager& textures = display->GetTextureManager();
        uint32_t first = 0, second = 0;
        ASSERT_EQ(textures.RequestCreateTexture(ColorTexture(64, 32), &first), XRTextureRequestResult::kOk);
        XRTextureDescriptor noDepth = ColorTexture(16, 16);
        noDepth.depthFormat = kXRDepthNone;
        ASSERT_EQ(textures.RequestCreateTexture(noDepth, &second), XRTextureRequestResult::kOk);
        EXPECT_EQ(second, first + 1);
        XRTextureDescriptor out{};
        EXPECT_FALSE(textures.GetTextureDesc(first, &out)); // not before the next pass
        XREngineCallbacks::Get().WaitForGpuFence();
        ASSERT_TRUE(textures.GetTextureDesc(first, &out));
        RenderTexture* texture = textures.GetRenderTexture(first);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetName(), std::string("XR Texture [") + std::to_string(first) + "]");
        EXPECT_TRUE(textures.HasDepth(first));
        EXPECT_FALSE(textures.HasDepth(second));
        ASSERT_TRUE(textures.GetTextureDesc(second, &out));
        EXPECT_EQ(out.nativeDepthTexture, 0u);

        // Formats without a defined result are refused before they queue.
        XRTextureDescriptor bad = ColorTexture(8, 8);
        bad.colorFormat = 5;
        // out.width merely serves as somewhere to put an id; the refused requests are judged by
        // their result.
        EXPECT_EQ(textures.RequestCreateTexture(bad, &out.width), XRTextureRequestResult::kInvalidFormat);
        bad.colorFormat = kXRColorNone;
        bad.depthFormat = kXRDepthShare;
        EXPECT_EQ(textures.RequestCreateTexture(bad, &out.width), XRTextureRequestResult::kInvalidFormat);

        // The instance id is taken while the texture still exists, because the pointer must not be
        // used after the destroy. A null lookup then shows that the object itself is gone and not
        // just the manager's entry.
        const int32_t id = texture->GetInstanceID();
        ASSERT_EQ(textures.RequestDestroyTexture(first), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
        EXPECT_EQ(textures.GetRenderTexture(first), nullptr);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    }

    // The texture entries and the wrapped handles waiting for the device are counted with the XR
    // layer, and an entry is given back when its texture goes.
    TEST_F(XRDisplayTest, TheTextureEntriesAndWaitingHandlesAreCountedUnderTheVRLabel)
    {
        // The growth must cover at least one entry and one queued pointer. The lower bound leaves
        // room for containers that reserve more than they use.
        XRTextureManager& textures = display->GetTextureManager();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        uint32_t id = 0;
        XRTextureDescriptor wrapped = ColorTexture(8, 8);
        // Any non-zero value marks the texture as wrapped. It is passed around as a number, and
        // the test device makes no surface from it.
        wrapped.nativeColorTexture = 0x1234;
        ASSERT_EQ(textures.RequestCreateTexture(wrapped, &id), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
        ASSERT_NE(textures.GetRenderTexture(id), nullptr);
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before,
                  static_cast<int64_t>(sizeof(XRTextureEntry) + sizeof(void*)));
        ASSERT_EQ(textures.RequestDestroyTexture(id), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
        void* handle = nullptr;
        // Destroying the texture does not remove its handle from the waiting list, so the list is
        // drained by hand before the memory is compared.
        while (PendingEyeTextureCount() > 0)
            CreateEyeTextureResources(&handle);
        // What stays is at most the waiting list's spare room.
        EXPECT_LT(MemoryManager::GetAllocatedBytes(kMemVR) - before, static_cast<int64_t>(sizeof(XRTextureEntry)));
    }

    // The graphics device asks the engine's VR device for a wrapped texture's native handle:
    // from the fence step that creates it the texture manager answers through the shim, with
    // the handle the request queued; a later step without requests takes its answers back.
    TEST_F(XRDisplayTest, TheDeviceIsGivenTheWrappedHandleThroughTheVRDevice)
    {
        // Follows one handle through its life: no answer before the request, one after the fence
        // step, none once it has been handed out. Destroy requests are still answered at that
        // point and stop being answered after the next fence step, which had no requests to serve.
        XRTextureManager& textures = display->GetTextureManager();
        IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(device, nullptr);
        void* handle = nullptr;
        EXPECT_FALSE(device->CreateEyeTextureResources(0, nullptr, 0, &handle)) << "nobody answers before";
        uint32_t id = 0;
        XRTextureDescriptor wrapped = ColorTexture(8, 8);
        wrapped.nativeColorTexture = 0x1234;
        ASSERT_EQ(textures.RequestCreateTexture(wrapped, &id), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
        // The test's device makes no surfaces of its own: the handle is still waiting.
        ASSERT_EQ(PendingEyeTextureCount(), 1u);
        EXPECT_TRUE(device->CreateEyeTextureResources(0, nullptr, 0, &handle));
        EXPECT_EQ(handle, reinterpret_cast<void*>(uintptr_t(0x1234)));
        EXPECT_TRUE(device->DestroyEyeTextureResources(0, nullptr)) << "the plug-in keeps its texture";
        EXPECT_FALSE(device->CreateEyeTextureResources(0, nullptr, 0, &handle)) << "none waits any more";
        XREngineCallbacks::Get().WaitForGpuFence();
        EXPECT_FALSE(device->DestroyEyeTextureResources(0, nullptr)) << "the answers are taken back";
        ASSERT_EQ(textures.RequestDestroyTexture(id), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
    }

    // Seventeen create messages take 1020 of 1024 bytes and an eighteenth would need 1080; sixteen
    // destroy messages fill 128 exactly. The create case runs first because the ids it collects in
    // made are what the destroy case uses up.
    TEST_F(XRDisplayTest, AFullQueueRefusesTheRequestWithOneWarning)
    {
        XRTextureManager& textures = display->GetTextureManager();
        std::vector<uint32_t> made;
        struct Case
        {
            const char* queue;
            int capacity;
        };
        // 60 bytes a create message in 1024, 8 a destroy message in 128 (the ring fills to its
        // last byte).
        for (const Case& c : {Case{"create", 17}, Case{"destroy", 16}})
        {
            const bool create = std::string(c.queue) == "create";
            size_t next = 0;
            // Makes one request of the current kind. A destroy moves next on even when it is
            // refused, while a create adds its id only when it is accepted.
            auto request = [&]
            {
                uint32_t id = 0;
                if (!create)
                    return textures.RequestDestroyTexture(made[next++]);
                const XRTextureRequestResult result = textures.RequestCreateTexture(ColorTexture(4, 4), &id);
                if (result == XRTextureRequestResult::kOk)
                    made.push_back(id);
                return result;
            };
            // A queue filling again after the fence step has drained it is reported again.
            for (int round = 0; round < 2; ++round)
            {
                log.Clear();
                const size_t before = textures.GetTextureCount();
                int accepted = 0;
                // The bound of 100 ends the loop if a queue never reports itself full, so the
                // capacity check fails and the test does not hang.
                while (accepted < 100 && request() == XRTextureRequestResult::kOk)
                    ++accepted;
                EXPECT_EQ(accepted, c.capacity) << c.queue << " round " << round;
                // This is the second refusal of the round, after the one that ended the loop, yet
                // the log may hold just one warning.
                EXPECT_EQ(request(), XRTextureRequestResult::kQueueFull) << c.queue;
                EXPECT_EQ(log.Count(std::string("the ") + c.queue + " queue is full"), 1)
                    << c.queue << " round " << round;
                // Nothing accepted is lost: each is carried out at the fence point.
                XREngineCallbacks::Get().WaitForGpuFence();
                EXPECT_EQ(textures.GetTextureCount(), create ? before + size_t(accepted) : before - size_t(accepted))
                    << c.queue << " round " << round;
                // Each destroy round uses up two extra ids on refused requests: next is 18 after
                // round 0 and is set back to 16. Round 1 then destroys entries 16 to 31 and is
                // refused on 32 and 33, the last of the 34 ids that the two create rounds made.
                if (!create)
                    next = size_t(accepted) * size_t(round + 1);
            }
        }
    }

    // A request asking for anti-aliasing takes the quality level's samples where the device
    // renders multisampled into that kind of texture, and never on the deferred paths, which draw
    // into buffers of their own.
    TEST_F(XRDisplayTest, AnAntiAliasedRequestTakesTheQualityLevelsSamplesOutsideTheDeferredPaths)
    {
        // The result depends on the quality manager, the graphics settings and the device caps,
        // all global. The test swaps in its own and puts the previous ones back at the end.
        XRTextureManager& textures = display->GetTextureManager();
        Object* previousQuality = GetManagerFromContext(kQualitySettings);
        QualitySettings* quality = Object::Produce<QualitySettings>();
        quality->Reset();
        // Every level gets 4 samples, so the expected count does not depend on which level is
        // active.
        for (QualitySetting& level : quality->GetLevels())
            level.antiAliasing = 4;
        SetManagerInContext(kQualitySettings, quality);
        Object* previousGraphics = GetManagerFromContext(kGraphicsSettings);
        RegisterGraphicsSettingsClass();
        GraphicsSettings* graphics = Object::Produce<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(kGraphicsSettings, graphics);
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps savedCaps = caps;
        // The active tier has to match the tier whose renderingPath the loop below sets.
        caps.activeTier = 1;
        caps.hasMSAA = true;
        struct Case
        {
            const char* what;
            int32_t renderingPath;
            uint32_t slices;
            bool multisampledTextures, multisampledArrays;
            int samples;
        };
        // In the forward rows exactly one of the two caps is set, so reading the texture cap for
        // an array, or the array cap for a plain texture, would give the wrong count. The deferred
        // rows set both, which leaves the rendering path as the sole reason for 1 sample.
        const Case cases[] = {
            {"forward", 1, 0, true, false, 4},
            {"forward, no multisampled textures", 1, 0, false, true, 1},
            {"forward, array", 1, 2, false, true, 4},
            {"forward, array without multisampled arrays", 1, 2, true, false, 1},
            {"deferred shading", 3, 0, true, true, 1},
            {"legacy deferred lighting", 2, 0, true, true, 1},
        };
        for (const Case& c : cases)
        {
            graphics->GetTierSettings(1).renderingPath = c.renderingPath;
            caps.hasMultisampledRenderToTexture = c.multisampledTextures;
            caps.hasMultisampledTextureArrays = c.multisampledArrays;
            XRTextureDescriptor d = ColorTexture(8, 8);
            d.textureArrayLength = c.slices;
            d.flags = kXRTextureAntiAlias;
            uint32_t id = 0;
            ASSERT_EQ(textures.RequestCreateTexture(d, &id), XRTextureRequestResult::kOk) << c.what;
            XREngineCallbacks::Get().WaitForGpuFence();
            RenderTexture* texture = textures.GetRenderTexture(id);
            ASSERT_NE(texture, nullptr) << c.what;
            EXPECT_EQ(texture->GetRenderTextureDesc().antiAliasing, c.samples) << c.what;
            ASSERT_EQ(textures.RequestDestroyTexture(id), XRTextureRequestResult::kOk);
            XREngineCallbacks::Get().WaitForGpuFence();
        }
        caps = savedCaps;
        // The previous manager goes back into the context before the test's object is freed, so
        // the context never points at a freed object.
        SetManagerInContext(kGraphicsSettings, previousGraphics);
        Object::DestroyAndFree(graphics);
        SetManagerInContext(kQualitySettings, previousQuality);
        Object::DestroyAndFree(quality);
    }

    // Needs no fixture: a display that was never initialised has a zeroed read frame with no
    // passes, so the layout has no bits set. It has registered no callbacks either, so its
    // destructor has none to remove.
    TEST(XRDisplayLayoutTest, TheFrameLayoutReadsOnlyThePassesItHas)
    {
        XRDisplaySubsystem display;
        EXPECT_EQ(display.GetFrameLayout(), 0u);
    }

    // With the share format, nativeColorTexture holds a texture id of the manager and not a native
    // handle. The sharer asks for 8 by 8 but takes the width 64 of its source, while the orphan
    // finds no texture under its id and keeps 8.
    TEST_F(XRDisplayTest, ATextureSharesTheColourOfAnotherByItsId)
    {
        XRTextureManager& textures = display->GetTextureManager();
        uint32_t source = 0, sharer = 0, orphan = 0;
        ASSERT_EQ(textures.RequestCreateTexture(ColorTexture(64, 32), &source), XRTextureRequestResult::kOk);
        // The source is made in an earlier fence step, so it exists when the share is resolved.
        XREngineCallbacks::Get().WaitForGpuFence();
        XRTextureDescriptor share = ColorTexture(8, 8);
        share.colorFormat = kXRColorShare;
        share.nativeColorTexture = source;
        ASSERT_EQ(textures.RequestCreateTexture(share, &sharer), XRTextureRequestResult::kOk);
        // A share of an id without a texture shares nothing.
        share.nativeColorTexture = 9999;
        ASSERT_EQ(textures.RequestCreateTexture(share, &orphan), XRTextureRequestResult::kOk);
        XREngineCallbacks::Get().WaitForGpuFence();
        ASSERT_NE(textures.GetRenderTexture(sharer), nullptr);
        EXPECT_EQ(textures.GetRenderTexture(sharer)->GetRenderTextureDesc().width, 64);
        ASSERT_NE(textures.GetRenderTexture(orphan), nullptr);
        EXPECT_EQ(textures.GetRenderTexture(orphan)->GetRenderTextureDesc().width, 8);
    }

    // One pass with both eyes side by side; eye 1 at slice `g_Slice`, rotated by -q of eye 0.
    int32_t g_Slice = 0;
    // Eye 0 gets the viewport 0, 0, 0.5, 1 and eye 1 gets 0.5, 0, 0, 1. The rotation (0, 0.6, 0,
    // 0.8) has unit length, since 0.36 + 0.64 = 1, so normalising it leaves the numbers as they
    // are.
    void FillSideBySide(XRFrameDescription& frame)
    {
        XRRenderPass& pass = frame.renderPasses[0];
        for (int eye = 0; eye < 2; ++eye)
        {
            XRRenderParams& p = pass.renderParams[eye];
            p.viewport[0] = 0.5f * float(eye);
            p.viewport[2] = eye == 0 ? 0.5f : 0.0f; // eye 1's viewport has no width
            p.viewport[3] = 1.0f;
            p.rotation[1] = eye == 0 ? 0.6f : -0.6f;
            p.rotation[3] = eye == 0 ? 0.8f : -0.8f;
            p.textureArraySlice = eye == 1 ? g_Slice : 0;
        }
    }

    // Two passes give multi-pass, one pass with two params gives single pass, and the same with
    // eye 1 in slice 1 gives instancing. The checks after the loop use the last of these frames.
    TEST_F(XRDisplayTest, WhileInitialisedTheDisplayAnswersTheEnginesVRDevice)
    {
        IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->IsDisplaySubsystem());
        EXPECT_FALSE(device->GetActive());
        // No frame filled yet: no texture, so no aspect and no eye rendering.
        EXPECT_FALSE(device->RendersToEyeTextures());
        EXPECT_EQ(0.0f, device->GetEyeTextureAspect());
        EXPECT_EQ(256, device->GetEyeTextureDesc().width);

        struct Case
        {
            int32_t passes, params, slice;
            int path;
        } cases[] = {{2, 1, 0, kStereoRenderingMultiPass},
                     {1, 2, 0, kStereoRenderingSinglePass},
                     {1, 2, 1, kStereoRenderingInstancing}};
        ASSERT_EQ(display->Start(), 0);
        for (const Case& c : cases)
        {
            g_Display.passCount = c.passes;
            g_Display.paramsCount = c.params;
            g_Display.fill = &FillSideBySide;
            g_Slice = c.slice;
            // The first frame populates the new description; the second swaps it in, which is when
            // the device can answer from it.
            Frame();
            Frame();
            EXPECT_EQ(c.path, device->GetStereoRenderingPath(nullptr)) << c.passes << " " << c.params << " " << c.slice;
        }
        EXPECT_TRUE(device->GetActive());
        // Eye 1 of one pass with two params: its viewport has no width, so it counts as whole.
        Rectf rect;
        // Eye 1 was given x 0.5 and width 0. Both are replaced, so the rectangle starts at 0 and
        // not at 0.5.
        ASSERT_TRUE(device->GetEyeViewportRect(1, rect));
        EXPECT_EQ(0.0f, rect.x);
        EXPECT_EQ(1.0f, rect.width);
        ASSERT_TRUE(device->GetEyeViewportRect(0, rect));
        EXPECT_EQ(0.5f, rect.width);
        // Eye rotations q and -q are one rotation: the centre eye's is q, not a zero quaternion.
        const Quaternionf centre = device->GetNodeRotation(2);
        EXPECT_NEAR(0.6f, centre.y, 1e-6f);
        EXPECT_NEAR(0.8f, centre.w, 1e-6f);
        EXPECT_FALSE(device->IsRenderingEye());
        device->BeginEyeRendering(nullptr, 0);
        EXPECT_TRUE(device->IsRenderingEye());
        // Eye 0 is being rendered, and its viewport is just half as wide as the texture.
        EXPECT_FALSE(device->IsEyeViewportFull());
        device->EndEyeRendering();
        EXPECT_FALSE(device->IsRenderingEye());

        // Shutdown takes the display's answers back, after which no VR device is registered.
        // TearDown calls it once more.
        display->Shutdown();
        EXPECT_EQ(nullptr, GetRegisteredVRDevice());
    }

    // Eye rotations far shorter than unit length still name a rotation: only one of no length
    // at all falls back to the identity, for the eyes and for the centre eye between them.
    TEST_F(XRDisplayTest, NodeRotationsOfTinyQuaternionsAreNormalisedNotReplaced)
    {
        IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(nullptr, device);
        ASSERT_EQ(display->Start(), 0);
        g_Display.passCount = 1;
        g_Display.paramsCount = 2;
        g_Display.fill = [](XRFrameDescription& frame)
        {
            for (XRRenderParams& p : frame.renderPasses[0].renderParams)
            {
                p.rotation[0] = 1e-8f;
                p.rotation[1] = p.rotation[2] = p.rotation[3] = 0.0f;
            }
        };
        Frame();
        Frame();
        // Nodes 0 and 1 are the eyes and node 2 the centre between them, which is computed from
        // both and so could fall back on its own.
        for (int node = 0; node < 3; ++node)
        {
            const Quaternionf rotation = device->GetNodeRotation(node);
            EXPECT_NEAR(1.0f, rotation.x, 1e-5f) << node;
            EXPECT_NEAR(0.0f, rotation.w, 1e-5f) << node;
        }
        display->Shutdown();
    }

    // Copying the camera's targets into the eyes is a resolve between surfaces: the viewport the
    // camera set for its eye stays for what the frame draws next.
    int32_t g_EyeTextureId = 0;
    // The viewport 3, 4, 20, 10 matches neither the 64 by 32 textures nor a default, so a copy
    // that set its own viewport without restoring it would be noticed.
    TEST_F(XRDisplayTest, CopyingTheCameraTargetsIntoTheEyesKeepsTheViewport)
    {
        IVRDevice* device = GetRegisteredVRDevice();
        ASSERT_NE(nullptr, device);
        XRTextureManager& textures = display->GetTextureManager();
        uint32_t eye = 0, target = 0;
        ASSERT_EQ(textures.RequestCreateTexture(ColorTexture(64, 32), &eye), XRTextureRequestResult::kOk);
        ASSERT_EQ(textures.RequestCreateTexture(ColorTexture(64, 32), &target), XRTextureRequestResult::kOk);
        // The eye texture must exist before the frame that names it is read, or the device would
        // have no eye texture to render to.
        XREngineCallbacks::Get().WaitForGpuFence();
        ASSERT_EQ(display->Start(), 0);
        // The fill member is a plain function pointer and its lambda cannot capture anything, so
        // the id is passed through a global.
        g_EyeTextureId = int32_t(eye);
        g_Display.passCount = 1;
        g_Display.paramsCount = 2;
        g_Display.fill = [](XRFrameDescription& frame) { frame.renderPasses[0].textureId = g_EyeTextureId; };
        Frame();
        Frame();
        ASSERT_TRUE(device->RendersToEyeTextures());
        const RectInt viewport(3, 4, 20, 10);
        GetGfxDevice().SetViewport(viewport);
        device->CopyCameraTargetsToEyeTextures(textures.GetRenderTexture(target), nullptr, true);
        const RectInt after = GetGfxDevice().GetViewport();
        EXPECT_EQ(viewport.x, after.x);
        EXPECT_EQ(viewport.y, after.y);
        EXPECT_EQ(viewport.width, after.width);
        EXPECT_EQ(viewport.height, after.height);
        display->Shutdown();
    }

    // What an older plug-in saw through its adapters.
    struct LegacyPlugin
    {
        // The start entry also records the user data, which shows whether the adapters pass on the
        // plug-in's own pointer or one of theirs.
        std::vector<std::string> calls;
        XRDisplayHintsV2 hints{};
        bool hintsSeen = false;
        int32_t stateResult = 0;
    };
    LegacyPlugin g_Legacy;

    // The cast works only if the user data arrives unchanged, as the text registered with the
    // version 1 record.
    int32_t LegacyStart(KolviSubsystemHandle, void* userData, XRDisplayCaps*)
    {
        g_Legacy.calls.push_back(std::string("start ") + static_cast<const char*>(userData));
        return 0;
    }
    int32_t LegacyPopulate(KolviSubsystemHandle, void*, const XRDisplayHintsV2* hints, XRFrameDescription* frame)
    {
        g_Legacy.calls.push_back("populate");
        // Noted before the hints are copied, so a null pointer is recorded as hints not seen and
        // is not dereferenced.
        g_Legacy.hintsSeen = hints != nullptr;
        if (hints != nullptr)
            g_Legacy.hints = *hints;
        frame->renderPassCount = 1;
        return 0;
    }
    int32_t LegacyStop(KolviSubsystemHandle, void*)
    {
        g_Legacy.calls.push_back("stop");
        return 0;
    }
    // Writes the focus even when it goes on to answer a failure, so a test can tell whether the
    // adapter discards the value.
    int32_t LegacyState(KolviSubsystemHandle, void*, XRDisplayState* state)
    {
        state->focusLost = 1;
        return g_Legacy.stateResult;
    }

    // The caller has to name the table type that belongs to the GUID, since the cast checks
    // nothing. The result is null when no such table is published.
    template <class Table> const Table* LegacyTable(const KolviInterfaceGUID& guid)
    {
        return reinterpret_cast<const Table*>(GetPluginInterfaceRegistry()->GetInterface(guid));
    }

    // The display's tables published, in a registry of the test's own when none runs.
    struct PublishedDisplayTables
    {
        // Publishing is tried first, because a registry may already be running. If the version 1
        // table cannot be found afterwards, a registry is created and the tables are published
        // again.
        explicit PublishedDisplayTables(XRDisplaySubsystemDescriptor& descriptor)
        {
            descriptor.RegisterProviderInterface();
            if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRDisplayInterfaceV1GUID) != nullptr)
                return;
            InitializePluginInterfaceRegistry();
            owns = true;
            descriptor.RegisterProviderInterface();
        }
        // A registry that was already running is left alone; cleaning it up would take it from
        // whoever started it.
        ~PublishedDisplayTables()
        {
            if (owns)
                CleanupPluginInterfaceRegistry();
        }
        bool owns = false;
    };

    TEST_F(XRDisplayTest, AVersionOneGraphicsProviderRunsThroughThreeAdapters)
    {
        g_Legacy = LegacyPlugin();
        const PublishedDisplayTables tables(descriptor);
        const auto* v1 = LegacyTable<XRDisplayProviderInterfaceV1>(kKolviXRDisplayInterfaceV1GUID);
        ASSERT_NE(nullptr, v1);
        // The user data member is a non-const pointer, so a writable array is used. Being static,
        // it also outlives the display that keeps the pointer.
        static char name[] = "v1";
        const XRDisplayGraphicsThreadProviderV1 provider = {name, &LegacyStart, &LegacyPopulate, &LegacyStop};
        // A null handle and a null record are both refused with 2. The block count is taken after
        // these calls, so the check below covers successful registrations.
        EXPECT_EQ(2, v1->RegisterGraphicsThreadProvider(nullptr, &provider));
        EXPECT_EQ(2, v1->RegisterGraphicsThreadProvider(display, nullptr));
        const size_t blocksBefore = display->ownedBlocks.size();
        const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
        ASSERT_EQ(0, v1->RegisterGraphicsThreadProvider(display, &provider));
        // One copy per hop: the plug-in's record, then the version 2 and version 3 forwarders,
        // each 16-byte aligned VR memory.
        EXPECT_EQ(blocksBefore + 3, display->ownedBlocks.size());
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore,
                  static_cast<int64_t>(3 * sizeof(XRDisplayGraphicsThreadProviderV1)));
        for (size_t i = blocksBefore; i < display->ownedBlocks.size(); ++i)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(display->ownedBlocks[i]) % 16, 0u);
        // Registering again adds three more blocks and does not reuse the first ones, which stay
        // owned by the display until it goes.
        ASSERT_EQ(0, v1->RegisterGraphicsThreadProvider(display, &provider));
        EXPECT_EQ(blocksBefore + 6, display->ownedBlocks.size());
        ASSERT_EQ(display->Start(), 0);
        Frame();
        display->Stop();
        // Start reached the plug-in with its own user data; the submit of every frame answered 0
        // without it; each populate got version 2 hints.
        ASSERT_GE(g_Legacy.calls.size(), 3u);
        EXPECT_EQ("start v1", g_Legacy.calls.front());
        EXPECT_EQ("stop", g_Legacy.calls.back());
        EXPECT_TRUE(g_Legacy.hintsSeen);
        EXPECT_EQ(0u, g_Legacy.hints.firstCount);
        EXPECT_EQ(0, g_Legacy.hints.changed);
        EXPECT_TRUE(display->legacyPoseSpace);
        // The pass count set by the version 1 populate has come back through the adapters into the
        // display's read frame.
        EXPECT_EQ(1, display->GetReadFrame().description.renderPassCount);
        EXPECT_EQ(0, display->GetReadFrame().status);
    }

    // LegacyState writes focusLost 1 in both calls. UpdateFocus passes the display's stored state
    // to its provider, so the first check holds only if the adapter keeps a failed report's value
    // away from that state.
    TEST_F(XRDisplayTest, AVersionThreeMainProviderThatFailsLeavesTheFocusAsItWas)
    {
        g_Legacy = LegacyPlugin();
        const PublishedDisplayTables tables(descriptor);
        const auto* v3 = LegacyTable<XRDisplayProviderInterfaceV3>(kKolviXRDisplayInterfaceV3GUID);
        ASSERT_NE(nullptr, v3);
        const XRDisplayMainThreadProviderV3 provider = {nullptr, &LegacyState, nullptr};
        ASSERT_EQ(0, v3->RegisterMainThreadProvider(display, &provider));
        g_Legacy.stateResult = 1;
        // Called directly, because the focus query needs no running display and no render-thread
        // work.
        display->UpdateFocus();
        EXPECT_FALSE(display->GetFocusLost());
        g_Legacy.stateResult = 0;
        display->UpdateFocus();
        EXPECT_TRUE(display->GetFocusLost());
        // The older tables share the current texture entries.
        const auto* v2 = LegacyTable<XRDisplayProviderInterfaceV2>(kKolviXRDisplayInterfaceV2GUID);
        ASSERT_NE(nullptr, v2);
        const auto* current = LegacyTable<XRDisplayProviderInterface>(kKolviXRDisplayInterfaceGUID);
        // Equal function pointers show that the older table forwards to nothing of its own for
        // textures.
        EXPECT_EQ(current->CreateTexture, v2->CreateTexture);
        EXPECT_EQ(0, v2->LegacyLog(display, nullptr));
    }

} // namespace
