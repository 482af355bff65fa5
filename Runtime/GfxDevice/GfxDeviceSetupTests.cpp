/*
 * Tests how the graphics device is chosen, created, synchronised and destroyed, using recording
 * back ends in place of real ones. The fixture sets aside the process-wide devices, mode, boot
 * options and back ends, then restores them after each test. Most tests set options or a mode,
 * create a device through the factory or the full start-up, and compare the calls the recorder
 * logged. A differential group runs the same steps directly and through an unthreaded client and
 * expects equal logs. The later tests cover display set-up, capability checks and plug-in events.
 */
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Player/GfxDeviceSettings.h"
#include "Runtime/Player/GfxDeviceStartup.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/PluginInterface/PluginInterface.h"

#include <functional>

namespace
{
    // The processor count that the fixture's shell reports. A test changes it to steer the choice
    // of threading mode, and SetUp puts it back to 8.
    int s_Processors = 8;
    int TestProcessorCount()
    {
        return s_Processors;
    }

    // Borrowed pointer to the newest recorder, which the device shutdown deletes. It is not
    // cleared at that moment, so use it only while the device it names exists.
    GfxDeviceRecorder* s_LastBackEnd = nullptr;
    // Makes the next creation return null, as a back end that cannot start would.
    bool s_BackEndFails = false;
    GfxDevice* CreateRecordingBackEnd(int renderer, const GfxDeviceOptions&)
    {
        if (s_BackEndFails)
            return nullptr;
        s_LastBackEnd = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        // The recorder is told which renderer was asked for, so that GetRenderer on the device, or
        // on a client in front of it, reports the requested one.
        s_LastBackEnd->SetRendererForTests(static_cast<GfxDeviceRenderer>(renderer));
        return s_LastBackEnd;
    }

    // A recording back end that counts the buffers made and deleted through its virtual
    // operations once it is whole (its own defaults, made and deleted inside its constructor
    // and destructor, are not counted).
    int s_LiveBuffers = 0;
    class BufferCountingRecorder : public GfxDeviceRecorder
    {
      public:
        BufferCountingRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            // Counted on the real device, so buffers requested through a client show up here as
            // well.
            ++s_LiveBuffers;
            return GfxDeviceRecorder::CreateBuffer(desc);
        }
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            // Deleting null is allowed and must not lower the count, or a later leak of one buffer
            // would go unseen.
            if (buffer != nullptr)
                --s_LiveBuffers;
            GfxDeviceRecorder::DeleteBuffer(buffer);
        }
    };
    GfxDevice* CreateCountingBackEnd(int renderer, const GfxDeviceOptions&)
    {
        // A separate factory from the recording one: it leaves s_LastBackEnd alone, so tests using
        // it check the live-buffer count instead.
        BufferCountingRecorder* device = KOLVI_NEW(BufferCountingRecorder, kMemGfxDevice)();
        device->SetRendererForTests(static_cast<GfxDeviceRenderer>(renderer));
        return device;
    }

} // namespace

// Boot options, the batch-mode flag, back ends and start-up hooks as a test sets them,
// put back afterwards; no device exists while a test runs.
// An OpenGL ES back end whose devices come from a test function.
class TestGLESBackEnd : public NullGLESBackEndService
{
  public:
    // Holds a bare function pointer and no other state, so one static instance can serve many
    // tests; what varies between them lives in the variables that SetUp resets.
    explicit TestGLESBackEnd(GfxDevice* (*create)(int, const GfxDeviceOptions&)) : m_Create(create) {}
    GfxDevice* CreateDevice(int renderer, const GfxDeviceOptions& options) override
    {
        return m_Create(renderer, options);
    }

  private:
    GfxDevice* (*m_Create)(int, const GfxDeviceOptions&);
};

// SetUp saves each piece of shared state before changing it, and TearDown destroys the test's
// device before putting the saved state back. A test that changes further process-wide state has
// to restore that itself.
class GfxSetupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The configuration is copied by value, because the shared object is cleared a few lines
        // below and filled anew by the tests.
        m_BootConfig = GetBootConfig();
        m_BatchMode = IsBatchmode();
        m_Mode = GetGfxThreadingMode();
        // A fresh snapshot of the installed back ends. It has to be taken before the two Set calls
        // below replace them.
        m_BackEnds = InstalledGfxBackEnds();
        m_PreviousDevice = GetGfxDeviceUnchecked();
        m_PreviousReal = GetRealGfxDeviceAlt();
        // The pointers are set aside without destroying the devices behind them, so a
        // DestroyGfxDevice in a test cannot hit a device that belongs to someone else.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetBootConfig().Clear();
        CommandLine::SetBatchMode(false);
        // Static because the service keeps a pointer to it: the object must still exist when
        // TearDown destroys the device and reinstalls the earlier back ends.
        static TestGLESBackEnd s_Recording(&CreateRecordingBackEnd);
        GLESBackEndService::Set(&s_Recording);
        // With nothing installed for Metal, asking for that renderer gives no device, which the
        // failure test relies on.
        MetalBackEndService::Set(nullptr);
        s_Processors = 8;
        s_BackEndFails = false;
        s_LastBackEnd = nullptr;
        ResetGraphicsCaps();
    }
    void TearDown() override
    {
        // Comes first, while the test's back ends are still installed and the current pointer
        // still names the test's device. After the restore below, it would destroy the earlier
        // device instead.
        DestroyGfxDevice();
        // A successful start-up may leave functions in these two steps. They are emptied because
        // the failed start-up test expects to find both without one.
        PlayerLoop::SetStepFunction("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", nullptr);
        PlayerLoop::SetStepFunction("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate", nullptr);
        GetBootConfig() = m_BootConfig;
        CommandLine::SetBatchMode(m_BatchMode);
        SetGfxThreadingMode(m_Mode);
        // Puts back the snapshot from SetUp, replacing both the recording and the empty back end.
        m_BackEnds.Reinstall();
        SetGfxDevice(m_PreviousDevice);
        SetRealGfxDevice(m_PreviousReal);
        ResetGraphicsCaps();
    }
    // An option without a value is stored with length 0; the check also keeps strlen away from a
    // null pointer.
    static void Boot(const char* key, const char* value = nullptr)
    {
        GetBootConfig().Append(core::string_ref(key), value, value != nullptr ? std::strlen(value) : 0);
    }

    // Collects printed and logged lines for the whole test. Counts add up across loop passes
    // unless Clear is called in between.
    GfxLogCapture log;

    // The shell: the test's processor count, and whether graphics were reported up.
    struct Shell : NullShellServices
    {
        // Stays false unless the start-up reports graphics as ready, which lets the failure test
        // prove that the report was not sent.
        bool inited = false;
        int32_t ProcessorCount() override { return TestProcessorCount(); }
        void GraphicsInitialized() override { inited = true; }
    } m_Shell;
    // Declared after m_Shell on purpose: members are destroyed in reverse order, so the service is
    // uninstalled before the shell object it points to goes away.
    ScopedService<ShellServices> m_ScopedShell{&m_Shell};

  private:
    BootConfigData m_BootConfig;
    bool m_BatchMode = false;
    GfxThreadingMode m_Mode = kGfxThreadingModeDirectDevice;
    InstalledGfxBackEnds m_BackEnds;
    // A member rather than a local, so it spans SetUp, the test body and TearDown, including the
    // device's destruction.
    ScopedGfxDeviceServices m_Services;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousReal = nullptr;
};

// Each row gives boot options, the batch flag and a processor count, and the mode they must lead
// to. The rows also fix the precedence: force-gfx-direct wins over force-gfx-st and batch mode,
// and batch mode wins over gfx-disable-mt-rendering.
TEST_F(GfxSetupTest, ThreadingModeFromTheBootOptions)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        bool batchMode;
        int processors;
        // Example: force-gfx-mt with the value TRUE is run in batch mode on one processor. Either
        // condition alone would give a mode without a render thread, yet the forced threaded
        // client is expected, which also shows that the value's case does not matter.
        GfxThreadingMode expected;
    } cases[] = {
        {"nothing, many processors", {}, false, 8, kGfxThreadingModeThreadedClient},
        {"nothing, one processor", {}, false, 1, kGfxThreadingModeDirectDevice},
        {"nothing, two processors", {}, false, 2, kGfxThreadingModeThreadedClient},
        {"two processors, mt rendering disabled",
         {{"gfx-disable-mt-rendering", nullptr}},
         false,
         2,
         kGfxThreadingModeDirectDevice},
        {"batch mode", {}, true, 8, kGfxThreadingModeUnthreadedClient},
        {"force direct beats the rest",
         {{"force-gfx-direct", nullptr}, {"force-gfx-st", nullptr}},
         true,
         8,
         kGfxThreadingModeDirectDevice},
        {"force single-threaded", {{"force-gfx-st", "1"}}, false, 8, kGfxThreadingModeUnthreadedClient},
        {"force multi-threaded", {{"force-gfx-mt", "TRUE"}}, true, 1, kGfxThreadingModeThreadedClient},
        {"forcing off is no force", {{"force-gfx-direct", "0"}}, false, 8, kGfxThreadingModeThreadedClient},
        {"mt rendering disabled", {{"gfx-disable-mt-rendering", nullptr}}, false, 8, kGfxThreadingModeDirectDevice},
        {"mt rendering disabled in batch mode",
         {{"gfx-disable-mt-rendering", nullptr}},
         true,
         8,
         kGfxThreadingModeUnthreadedClient},
    };
    for (const Case& c : cases)
    {
        // Without this, options would pile up from row to row, and a force option from an early
        // row would decide the later ones.
        GetBootConfig().Clear();
        for (const auto& option : c.options)
            Boot(option.first, option.second);
        CommandLine::SetBatchMode(c.batchMode);
        s_Processors = c.processors;
        EXPECT_EQ(GetGfxThreadingModeFromOptions(), c.expected) << c.name;
    }
}

// Calls the adjustment on its own, with no device involved. The rows cover each fallback: on
// Metal, native jobs become legacy jobs (4 to 3); on OpenGL ES 3, direct with native jobs becomes
// the threaded client (5 to 2); the unlisted values 12 and 30 end in direct mode.
TEST_F(GfxSetupTest, ModeAdjustedForTheRenderer)
{
    struct Case
    {
        GfxThreadingMode mode;
        GfxDeviceRenderer renderer;
        // The null renderer is on the known list, so it keeps the unthreaded client rather than
        // falling to direct mode.
        GfxThreadingMode expected;
    } cases[] = {
        {kGfxThreadingModeThreadedClient, kGfxRendererMetal, kGfxThreadingModeThreadedClient},
        {kGfxThreadingModeUnthreadedClient, kGfxRendererMetal, kGfxThreadingModeUnthreadedClient},
        {kGfxThreadingModeThreadedNativeJobs, kGfxRendererMetal, kGfxThreadingModeThreadedLegacyJobs},
        {kGfxThreadingModeDirectWithNativeJobs, kGfxRendererOpenGLES3x, kGfxThreadingModeThreadedClient},
        {kGfxThreadingModeThreadedLegacyJobs, kGfxRendererSwitch, kGfxThreadingModeThreadedNativeJobs},
        {kGfxThreadingModeThreadedNativeJobs, kGfxRendererPS4, kGfxThreadingModeThreadedNativeJobs},
        {kGfxThreadingModeThreadedNativeJobs, kGfxRendererXboxOne, kGfxThreadingModeThreadedLegacyJobs},
        {kGfxThreadingModeThreadedClient, GfxDeviceRenderer(12), kGfxThreadingModeDirectDevice},
        {kGfxThreadingModeUnthreadedClient, GfxDeviceRenderer(30), kGfxThreadingModeDirectDevice},
        {kGfxThreadingModeUnthreadedClient, kGfxRendererNull, kGfxThreadingModeUnthreadedClient},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustGfxThreadingMode(c.mode, c.renderer), c.expected) << c.mode << " " << c.renderer;
    // Exactly one row pairs legacy jobs with the Switch renderer, so one notice over the whole
    // table proves that the other fallbacks print nothing.
    EXPECT_EQ(log.CountPrints("Your project uses PlayerSettings.graphicsJobMode=GraphicsJobsMode.Legacy(1)."), 1);
    EXPECT_EQ(log.CountPrints("Legacy Graphics Jobs are not supported on Nintendo Switch (NVN). Reverting to Native "
                              "Graphics Jobs instead."),
              1);
}

TEST_F(GfxSetupTest, RendererFromTheShellsApi)
{
    EXPECT_EQ(RendererFromRenderingAPI(2), kGfxRendererOpenGLES20);
    EXPECT_EQ(RendererFromRenderingAPI(3), kGfxRendererOpenGLES3x);
    EXPECT_EQ(RendererFromRenderingAPI(4), kGfxRendererMetal);
    // Values on both sides of the known range 2 to 4, plus a zero and a negative one, must fall to
    // the null renderer, for which no back end is made.
    for (int api : {0, 1, 5, -1})
        EXPECT_EQ(RendererFromRenderingAPI(api), kGfxRendererNull) << api;
}

// Checks, for two direct and three client modes, which kind of device comes out, whether a render
// thread runs and which thread owns the real device.
TEST_F(GfxSetupTest, FactoryByThreadingMode)
{
    struct Case
    {
        GfxThreadingMode mode;
        bool client;
        // Kept apart from the client flag because the unthreaded client has a worker object but no
        // thread behind it.
        bool renderThread;
    } cases[] = {
        {kGfxThreadingModeDirectDevice, false, false},     {kGfxThreadingModeDirectWithNativeJobs, false, false},
        {kGfxThreadingModeUnthreadedClient, true, false},  {kGfxThreadingModeThreadedClient, true, true},
        {kGfxThreadingModeThreadedNativeJobs, true, true},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        // The mode is set by hand and CreateGfxDeviceForMode does not adjust it. That is why
        // native jobs can be tested here with OpenGL ES 3; CreateGfxDeviceWithMode would first
        // turn mode 4 into 2.
        SetGfxThreadingMode(c.mode);
        GfxDevice* device = CreateGfxDeviceForMode(kGfxRendererOpenGLES3x, 0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->IsDeviceClient(), c.client) << c.mode;
        // In direct modes this is also the returned device; in client modes it is the recorder
        // behind the client.
        EXPECT_EQ(GetRealGfxDeviceAlt(), s_LastBackEnd);
        EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLES3x);
        // The expected value is a bool that compares as 0 or 1, so the line must appear once for
        // the unthreaded client and not at all otherwise.
        EXPECT_EQ(log.CountPrints("GfxDevice: creating device client; threaded=0\n"), c.client && !c.renderThread)
            << c.mode;
        EXPECT_EQ(log.CountPrints("GfxDevice: creating device client; threaded=1\n"), c.renderThread ? 1 : 0) << c.mode;
        EXPECT_EQ(GetGfxThreadingMode(), c.mode);
        if (c.client)
        {
            // The cast holds because the device was just expected to be a client in this branch.
            GfxDeviceWorker* worker = static_cast<GfxDeviceClient*>(device)->GetWorker();
            EXPECT_EQ(worker->HasThread(), c.renderThread) << c.mode;
            // The render thread owns the real device while it runs.
            EXPECT_EQ(IsRealGfxDeviceThread(), !c.renderThread) << c.mode;
        }
        else
            EXPECT_TRUE(IsRealGfxDeviceThread());
        // The factory records the real device but not the current one, so the test makes the
        // device current before DestroyGfxDevice can take it down.
        SetGfxDevice(device);
        DestroyGfxDevice();
        EXPECT_EQ(GetRealGfxDeviceAlt(), nullptr);
        EXPECT_TRUE(IsRealGfxDeviceThread()) << "the calling thread owns the device again after shutdown";
    }
}

// The dynamic geometry buffer deletes its transient buffers through the device: that must
// happen while the device (client and back end) is still whole, not from the base class's
// destructor.
TEST_F(GfxSetupTest, ADeviceWhoseDynamicBufferHoldsTransientBuffersIsDestroyedWhole)
{
    // Declared first, so it is destroyed last and the services changed by this test are put back
    // after both devices are gone.
    const ScopedGfxDeviceServices savedServices;
    // The null geometry service creates no buffer, so the real one has to be installed before the
    // device is made for GetDynamicVBO to return something.
    InstallDynamicVBOService();
    for (GfxThreadingMode mode : {kGfxThreadingModeDirectDevice, kGfxThreadingModeUnthreadedClient})
    {
        SetGfxThreadingMode(mode);
        GfxDevice* device = CreateGfxDeviceForMode(kGfxRendererOpenGLES3x, 0);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        DynamicVBO* vbo = device->GetDynamicVBO();
        ASSERT_NE(vbo, nullptr);
        void* vertices = nullptr;
        void* indices = nullptr;
        // Reserves one quad: four vertices of 12 bytes each (48 bytes) and six 16-bit indices (12
        // bytes) for its two triangles. This makes the dynamic buffer acquire the transient
        // buffers the test is about.
        ASSERT_TRUE(vbo->GetChunkIndex16(12, 4, 6, kPrimitiveTriangles, &vertices, &indices)) << mode;
        // Hands back the full reservation, with the same counts, so no chunk is left open when the
        // device is destroyed.
        vbo->ReleaseChunk(4, 6);
        // The step under test: the transient buffers must be deleted through a device whose
        // virtual functions still work. It has to pass both with and without a client in front.
        DestroyGfxDevice();
        EXPECT_EQ(GetGfxDeviceUnchecked(), nullptr);
    }
}

// Default vertex streams and quad indices a client hands out are the real device's buffers:
// the device shutdown deletes them (they leaked with every client, threaded or not).
TEST_F(GfxSetupTest, TheSharedBuffersOfAClientGoWithTheDevice)
{
    // Replaces the fixture's recording back end with the counting one. It is static for the same
    // reason: the service still points to it after this function returns, until TearDown
    // reinstalls the earlier back ends.
    static TestGLESBackEnd s_Counting(&CreateCountingBackEnd);
    GLESBackEndService::Set(&s_Counting);
    MetalBackEndService::Set(nullptr);
    for (GfxThreadingMode mode : {kGfxThreadingModeUnthreadedClient, kGfxThreadingModeThreadedClient})
    {
        // Reset for each mode, so a leak in the first pass cannot be balanced or repeated in the
        // second one's result.
        s_LiveBuffers = 0;
        SetGfxThreadingMode(mode);
        GfxDevice* device = CreateGfxDeviceForMode(kGfxRendererOpenGLES3x, 0);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->IsDeviceClient()) << mode;
        SetGfxDevice(device);
        // Set after the device is created and before the first request, so the default streams
        // below are asked for on a device marked as lacking built-in default attributes.
        GetGraphicsCaps().hasDefaultVertexAttributes = false;
        // Two different default streams and an index buffer are requested, so the shutdown has
        // several shared buffers to delete and not just one.
        EXPECT_NE(device->GetDefaultVertexBuffer(0, 40), nullptr) << mode;
        EXPECT_NE(device->GetDefaultVertexBuffer(1, 40), nullptr) << mode;
        EXPECT_NE(device->GetQuadIndexBuffer(8), nullptr) << mode;
        DestroyGfxDevice();
        // Read after the shutdown, when the render thread of the threaded mode no longer uses the
        // device. Zero means each counted creation had its matching deletion.
        EXPECT_EQ(s_LiveBuffers, 0) << mode;
    }
}

// Covers two ways to end up without a back end: one that is installed but fails, and one that is
// not installed. Both must return null and leave no real device recorded.
TEST_F(GfxSetupTest, NoBackEndRestoresTheModeAndLeavesNoClient)
{
    s_BackEndFails = true;
    SetGfxThreadingMode(kGfxThreadingModeUnthreadedClient);
    // In this mode the client is built before the back end is asked for, so the failure also
    // passes through the branch that deletes the client.
    EXPECT_EQ(CreateGfxDeviceWithMode(kGfxRendererOpenGLES3x, 0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeUnthreadedClient);
    EXPECT_EQ(CreateGfxDeviceWithMode(kGfxRendererMetal, 0), nullptr); // no Metal back end registered
    EXPECT_EQ(GetRealGfxDeviceAlt(), nullptr);
}

// A back end that cannot be made, or no rendering API at all (the Null renderer, which has
// no back end), ends the start-up without a device.
TEST_F(GfxSetupTest, StartupWithoutABackEndGivesNoDeviceAndInstallsNothing)
{
    Boot("force-gfx-st");
    const struct Case
    {
        // API 3 reaches the OpenGL ES back end, which is told to fail. APIs 0 and 1 map to the
        // null renderer, so they end without a device even though the back end would work.
        int api;
        bool backEndFails;
    } cases[] = {{3, true}, {0, false}, {1, false}};
    for (const Case& c : cases)
    {
        // Names the failing API in the output, since the checks below are the same for each row.
        SCOPED_TRACE(c.api);
        s_BackEndFails = c.backEndFails;
        EXPECT_EQ(InitializeGfxDevice(c.api, GfxDeviceOptionsFromSettings()), nullptr);
        EXPECT_EQ(GetGfxDeviceUnchecked(), nullptr);
        EXPECT_EQ(GetRealGfxDeviceAlt(), nullptr);
        // The boot option chose the unthreaded client, and the failed creation must leave that
        // choice in place instead of falling back to another mode.
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeUnthreadedClient);
        // Matches the line that a successful start-up prints. The client's own line starts with
        // different words, so it does not disturb this count.
        EXPECT_EQ(log.CountPrints("GfxDevice: renderer"), 0);
        EXPECT_FALSE(m_Shell.inited);
        // Both job steps of the player loop must stay empty: a function left there would run each
        // frame without a device to work on.
        EXPECT_EQ(PlayerLoop::GetStepFunction(PlayerLoop::FindStep("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate")),
                  nullptr);
        EXPECT_EQ(
            PlayerLoop::GetStepFunction(PlayerLoop::FindStep("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate")),
            nullptr);
    }
    // Asks the lowest-level factory directly, to show that the null renderer is refused there and
    // not just by the start-up around it.
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererNull), nullptr);
}

TEST_F(GfxSetupTest, StartupWithAWorkingBackEnd)
{
    Boot("force-gfx-direct");
    // API 3 selects OpenGL ES 3 and the boot option selects direct mode, so the device returned is
    // the recorder itself, with no client in between.
    GfxDevice* device = InitializeGfxDevice(3, GfxDeviceOptionsFromSettings());
    ASSERT_EQ(device, s_LastBackEnd);
    EXPECT_EQ(GetRealGfxDeviceAlt(), device);
    // The printed numbers are the enum values: renderer 11 and threading mode 0.
    EXPECT_EQ(log.CountPrints("GfxDevice: renderer OpenGL ES 3 (11), threading mode 0"), 1);
}

namespace
{
    // A file-level counter, because the listener is registered as a plain function and has no
    // object to count in.
    int s_CapsInitializedCalls = 0;
    void CountCapsInitialized()
    {
        ++s_CapsInitializedCalls;
    }
    // The capability set-up's last step as the shaders give it: the deferred flags, which
    // tell the listeners.
    struct DeferredFlagsSetup : NullDeviceShadersService
    {
        // The null version does nothing, so the listeners would stay silent; this override does
        // the one step that tells them.
        void FinishGraphicsCaps() override { GetGraphicsCaps().UpdateDeferredSupport(0); }
    };
} // namespace

// The listeners of the finished capabilities hear of them once per device, and the device's
// names go with it.
TEST_F(GfxSetupTest, CapabilityListenersHearOnceAndTheNamesGoWithTheDevice)
{
    // Declared before the scoped installation, so it outlives the time during which the service
    // points to it.
    DeferredFlagsSetup setup;
    ScopedService<DeviceShadersService> installed(&setup);
    CallbackArray& listeners = GlobalCallbacks::Get().graphicsCapsInitialized;
    listeners.Register(&CountCapsInitialized);
    // Set to zero just before the start-up, so the count covers this one device.
    s_CapsInitializedCalls = 0;
    Boot("force-gfx-direct");
    ASSERT_NE(InitializeGfxDevice(3, GfxDeviceOptionsFromSettings()), nullptr);
    // The list is shared by the process, so the test takes its listener out again before the
    // checks.
    listeners.Unregister(&CountCapsInitialized);
    EXPECT_EQ(s_CapsInitializedCalls, 1);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The five names are filled by hand, so that finding them empty after the shutdown shows they
    // were cleared and had not been empty from the start.
    caps.rendererString = "renderer";
    caps.vendorString = "vendor";
    caps.driverVersionString = "version";
    caps.fixedVersionString = "OpenGL version";
    caps.driverBuildString = "build";
    DestroyGfxDevice();
    // Goes over the strings by address and prints what is left of a name that was not cleared.
    for (const core::string* name : {&caps.rendererString, &caps.vendorString, &caps.driverVersionString,
                                     &caps.fixedVersionString, &caps.driverBuildString})
        EXPECT_TRUE(name->empty()) << name->c_str();
}

namespace
{
    // Registered before start-up, as the engine's units register theirs.
    StaticVertexFormat s_PositionsOnlyFormat(kShaderChannelVertexMask);
} // namespace

// A static format hands out a format only while a device exists to declare it for.
TEST_F(GfxSetupTest, StaticVertexFormatsLiveWithTheDevice)
{
    // Remembers whether the static formats were already resolved when the test began, since they
    // are shared with other tests in the process.
    const bool resolvedBefore = s_PositionsOnlyFormat.Get() != nullptr;
    // Starts from the unresolved state, so the format found after the start-up must have been made
    // by it.
    ClearStaticVertexFormats();
    Boot("force-gfx-direct");
    ASSERT_NE(InitializeGfxDevice(3, GfxDeviceOptionsFromSettings()), nullptr);
    EXPECT_NE(s_PositionsOnlyFormat.Get(), nullptr);
    DestroyGfxDevice();
    // The object itself is static and survives; what has to go with the device is the format it
    // handed out.
    EXPECT_EQ(s_PositionsOnlyFormat.Get(), nullptr);
    // Puts back the state found at the start, and skips that when nothing had been resolved.
    if (resolvedBefore)
        ResolveStaticVertexFormats();
}

// Maps the gfx-jobs-sync option to a sync point number. Letter case is ignored, and both a missing
// option and the value "present" give 1.
TEST_F(GfxSetupTest, FrameSyncPointFromTheBootOption)
{
    struct Case
    {
        const char* value;
        int expected;
    } cases[] = {
        {nullptr, 1}, {"END-OF-FRAME", 0}, {"after-script-late-update", 2}, {"Wait-For-Present", 3}, {"present", 1}};
    // One device serves the whole table. Neighbouring rows expect different values (1, 0, 2, 3,
    // 1), so a row that failed to set the point would show the previous result.
    GfxDeviceRecorder device;
    for (const Case& c : cases)
    {
        GetBootConfig().Clear();
        // The null row tests the absence of the option, which differs from an option stored
        // without a value.
        if (c.value != nullptr)
            Boot("gfx-jobs-sync", c.value);
        InitFrameSyncPoint(device);
        EXPECT_EQ(device.GetFrameSyncPoint(), c.expected) << (c.value ? c.value : "none");
    }
}

TEST_F(GfxSetupTest, SyncPointRunsTheEndOfFrameWorkOnlyWhenConfiguredOrForced)
{
    // Allocated on the heap because the fixture's TearDown destroys the current device; an object
    // on the stack could not be handed over like that.
    GfxDeviceRecorder* device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
    // One object is registered as both the current and the real device, which is how a direct
    // device looks to the rest of the engine.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    device->SetFrameSyncPoint(kGfxSyncAfterScriptUpdate);
    // Drops what the set-up itself logged, so the next check sees just the effect of the sync
    // point.
    device->ClearLog();
    // A point other than the configured one must return before the first device call, hence an
    // empty log.
    OnFrameSyncPoint(kGfxSyncAfterScriptLateUpdate);
    EXPECT_TRUE(device->GetOperations().empty());
    OnFrameSyncPoint(kGfxSyncAfterScriptUpdate);
    std::vector<std::string> names;
    // Cuts each line at its opening bracket, so the comparison is about which calls were made and
    // in what order, not about their arguments.
    for (const std::string& line : device->GetOperations())
        names.push_back(line.substr(0, line.find('(')));
    // The job finish comes first, from OnFrameSyncPoint; the other three come from the
    // end-of-frame work, with the fence last so that it follows the device's own tasks.
    EXPECT_EQ(names, (std::vector<std::string>{"FinishPendingGeometryJobs", "WaitOnAllGeometryJobs",
                                               "ProcessEndOfFrameTasks", "InsertCPUFence"}));
    device->ClearLog();
    // Force is not the configured point, yet the same four calls must be made again.
    OnFrameSyncPoint(kGfxSyncForce);
    EXPECT_EQ(device->GetOperations().size(), 4u);
}

TEST_F(GfxSetupTest, ReloadFlags)
{
    // These two bits make 5, which leaves out the shader bit 2, so no error may be logged.
    ReloadGfxResources(kGfxReloadRenderTextures | kGfxReloadTextures);
    EXPECT_EQ(log.Count("Cannot reload shaders on this platform"), 0);
    // The value 7 adds the shader bit. The log was not cleared, so a count of 1 proves that the
    // error came from this call alone.
    ReloadGfxResources(7);
    EXPECT_EQ(log.Count("Cannot reload shaders on this platform"), 1);
}

// ---------------------------------------------------------------------------------------
// The unthreaded client against the device it stands in front of.

namespace
{
    // One named sequence of device calls. It takes the base class by reference, so the same code
    // can drive a bare recorder or a client.
    struct DifferentialCase
    {
        const char* name;
        std::function<void(GfxDevice&)> run;
    };

    // Makes a square colour surface with fixed remaining arguments, so both runs of a case log the
    // same creation. The caller destroys it.
    RenderSurfaceHandle MakeColor(GfxDevice& device, int size)
    {
        return device.CreateRenderColorSurface(TextureID(700), size, size, 1, 1, -1, kTexDim2D, 0, GraphicsFormat(8));
    }

    std::vector<std::string> RunDirect(const DifferentialCase& c)
    {
        GfxDeviceRecorder device;
        // The recorder is made current as well, because code called by a case may look up the
        // global device instead of using the one passed in.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        device.ClearLog();
        c.run(device);
        // The log is copied before the recorder goes out of scope, and the global pointers are
        // cleared so that they do not outlive it.
        std::vector<std::string> operations = device.GetOperations();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        return operations;
    }

    std::vector<std::string> RunThroughClient(const DifferentialCase& c)
    {
        // Both objects are on the heap because DestroyGfxDevice takes them down together at the
        // end.
        GfxDeviceRecorder* real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        GfxDeviceClient* client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0);
        // No worker thread is started here, so calls on the client reach the real device on this
        // thread and the log can be read without waiting.
        client->AdoptRealDevice(real);
        SetGfxDevice(client);
        SetRealGfxDevice(real);
        // Cleared after the adoption, so calls made while joining client and device do not count
        // as part of the case.
        real->ClearLog();
        c.run(*client);
        // Copied first: the recorder that owns the log is gone after the next line.
        std::vector<std::string> operations = real->GetOperations();
        DestroyGfxDevice();
        return operations;
    }
} // namespace

TEST_F(GfxSetupTest, UnthreadedClientGivesTheSameDeviceCallsAsDirectCalls)
{
    // A pass reaches the device as a pass only where the device takes passes itself.
    GetGraphicsCaps().hasNativeRenderPass = true;
    // Each case touches a different area of the interface, so a mismatch names the area by its
    // case. Objects a case creates explicitly, such as buffers, surfaces and textures, are
    // destroyed by it as well.
    const DifferentialCase cases[] = {
        {"frame",
         [](GfxDevice& d)
         {
             d.BeginFrame();
             d.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
             d.EndFrame();
             d.PresentFrame();
         }},
        {"transforms",
         [](GfxDevice& d)
         {
             d.SetViewMatrix(GfxTestTranslation(0, 1, 2));
             Matrix4x4f projection;
             projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
             d.SetProjectionMatrix(projection);
             d.UpdateViewProjectionMatrix();
             // The three translations used in this case differ, so a client that mixed up its
             // matrices would produce another log.
             d.SetWorldMatrixAndType(GfxTestTranslation(4, 5, 6), 4);
             d.SetInvertProjectionMatrix(true);
         }},
        {"state objects",
         [](GfxDevice& d)
         {
             GfxBlendState blend;
             blend.renderTarget[0].srcBlend = kBlendSrcAlpha;
             DeviceBlendState* state = d.CreateBlendState(blend);
             d.SetBlendState(state);
             // The same state is set twice on purpose: however a repeat is treated, the client and
             // the bare device have to treat it alike.
             d.SetBlendState(state);
             d.SetDepthState(d.CreateDepthState(GfxDepthState()));
             d.SetStencilState(d.CreateStencilState(GfxStencilState()), 3);
             d.SetRasterState(d.CreateRasterState(GfxRasterState()));
             d.SetWireframe(true);
             d.SetSRGBWrite(true);
             d.SetUserBackfaceMode(true);
             d.SetForceCullMode(kCullFront);
         }},
        {"viewport and scissor",
         [](GfxDevice& d)
         {
             d.SetViewport(RectInt(0, 0, 320, 200));
             d.SetScissorRect(RectInt(10, 10, 50, 50));
             // Follows a set rectangle, so the case covers both turning the scissor on and turning
             // it off.
             d.DisableScissor();
         }},
        {"buffers and draws",
         [](GfxDevice& d)
         {
             GfxBufferDesc desc;
             // 48 bytes hold the 12 floats uploaded below. With the stride of 12 bytes that makes
             // four vertices, of which the draw uses three.
             desc.size = 48;
             desc.target = kGfxBufferTargetVertex;
             GfxBuffer* buffer = d.CreateBuffer(desc);
             float data[12] = {};
             d.UpdateBuffer(buffer, data, 0);
             VertexChannelsInfo channels;
             channels.channels[0] = ChannelInfo{0, 0, 0, 3};
             VertexDeclaration* declaration = d.GetVertexDeclaration(channels);
             DrawBuffersRange range;
             range.vertexCount = 3;
             uint32_t stride = 12;
             d.DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, declaration);
             d.AddSetPassCallStat();
             // Deleted after the draw that reads it, so the client must forward the deletion
             // behind the draw and not ahead of it.
             d.DeleteBuffer(buffer);
         }},
        {"render targets and surfaces",
         [](GfxDevice& d)
         {
             RenderSurfaceHandle color = MakeColor(d, 64);
             RenderSurfaceHandle depth =
                 d.CreateRenderDepthSurface(TextureID(701), 64, 64, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
             // Describes one colour target with a depth surface at mip level 1, a level other than
             // the default choice, so that a dropped field would show in the log.
             RenderTargetSetup setup;
             setup.colorCount = 1;
             setup.color[0] = color;
             setup.depth = depth;
             setup.mipLevel = 1;
             ApplyRenderTargetSetup(d, setup);
             // Must come before the two destructions, because it still names the colour surface.
             d.DiscardColorSurfaceContents(color, true);
             d.DestroyRenderSurface(color);
             d.DestroyRenderSurface(depth);
         }},
        {"render pass",
         [](GfxDevice& d)
         {
             RenderSurfaceHandle color = MakeColor(d, 32);
             RenderPassSetup pass;
             RenderPassSetup::Attachment attachment;
             attachment.surface = color.object;
             attachment.loadAction = kLoadActionClear;
             pass.attachments.push_back(attachment);
             RenderPassSetup::SubPass first;
             // The number is an index into the attachment list, so both sub-passes draw to the one
             // attachment added above.
             first.colors.push_back(0);
             pass.subPasses.push_back(first);
             pass.subPasses.push_back(first);
             StartRenderPass(d, pass);
             // The pass has two sub-passes, so one advance moves to the last of them, and the pass
             // must be finished before its surface is destroyed.
             AdvanceSubPass(d);
             FinishRenderPass(d);
             d.DestroyRenderSurface(color);
         }},
        {"textures",
         [](GfxDevice& d)
         {
             const TextureID id(900);
             // 16 bytes for a 2 by 2 image, which is four bytes for each pixel.
             const uint8_t pixels[16] = {};
             d.UploadTexture2D(id, kTexDim2D, pixels, 16, 2, 2, GraphicsFormat(8), 1, 1);
             d.SetTextureParams(id, GfxSamplerDesc());
             // Through a client, this call also brings a job finish that the direct run lacks; the
             // comparison loop takes that line out before it compares.
             d.DeleteTexture(id);
         }},
        {"statistics and end of frame",
         [](GfxDevice& d)
         {
             // Starts, resets and ends the statistics in their usual order, then adds the calls a
             // frame makes at its end.
             d.BeginFrameStats();
             d.ResetFrameStats();
             d.EndFrameStats();
             d.FinishPendingGeometryJobs();
             d.ProcessEndOfFrameTasks();
             d.SetGlobalDepthBias(1, 2);
             d.SetBackBufferSize(640, 360);
         }},
    };
    // The scaler tells the device of its frame timing once, when it is first made.
    GetDynamicResolutionScaler();
    for (const DifferentialCase& c : cases)
    {
        // Each run builds and removes its own device, so the two logs do not influence each other.
        std::vector<std::string> direct = RunDirect(c);
        std::vector<std::string> throughClient = RunThroughClient(c);
        // The client finishes the device's geometry jobs before a texture goes, on every path.
        for (size_t i = 0; i + 1 < throughClient.size(); ++i)
            if (throughClient[i] == "FinishPendingGeometryJobs()" &&
                throughClient[i + 1].rfind("DeleteTexture(", 0) == 0)
                throughClient.erase(throughClient.begin() + std::ptrdiff_t(i));
        // Two empty logs would also be equal, so this makes sure the case recorded something
        // before the comparison counts.
        EXPECT_FALSE(direct.empty()) << c.name;
        EXPECT_EQ(throughClient, direct) << c.name;
    }
}

// Checks that the client keeps its own copy of the state set through it and answers from there,
// without asking the real device. It then checks the objects a client hands out in place of the
// real ones.
TEST_F(GfxSetupTest, ClientAnswersGettersFromItsMirrors)
{
    GfxDeviceRecorder* real = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
    GfxDeviceClient* client = KOLVI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0);
    client->AdoptRealDevice(real);
    SetGfxDevice(client);
    SetRealGfxDevice(real);
    EXPECT_FALSE(client->IsScissorEnabled()); // not set yet
    // Started at -1, so the zeros below prove that the call wrote both values.
    int width = -1, height = -1;
    client->GetBackBufferSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    client->SetBackBufferSize(1280, 720);
    client->SetViewport(RectInt(1, 2, 3, 4));
    client->SetScissorRect(RectInt(5, 6, 7, 8));
    // Turning the scissor off after setting a rectangle must change the flag but keep the
    // rectangle, as the getters below confirm.
    client->DisableScissor();
    client->SetWireframe(true);
    // The setters above may reach the real device; clearing here means that a later entry could
    // come only from a getter.
    real->ClearLog();
    EXPECT_EQ(client->GetViewport(), RectInt(1, 2, 3, 4));
    EXPECT_FALSE(client->IsScissorEnabled());
    EXPECT_EQ(client->GetScissorRect(), RectInt(5, 6, 7, 8));
    EXPECT_TRUE(client->GetWireframe());
    client->GetBackBufferSize(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // Still empty after all the getters, so none of them was passed on.
    EXPECT_TRUE(real->GetLog().empty());
    // One description, one client object, created once on the real device.
    GfxDepthState depth;
    DeviceDepthState* first = client->CreateDepthState(depth);
    EXPECT_EQ(client->CreateDepthState(depth), first);
    // Two requests with equal descriptions, yet one creation in the log: the second was answered
    // with the object made for the first.
    EXPECT_EQ(real->GetOperations().size(), 1u);
    // Surfaces the client hands out stand for the real device's.
    RenderSurfaceHandle color = MakeColor(*client, 16);
    EXPECT_TRUE(color.object->isClientProxy);
    // The cast is valid because the surface was just found to be the client's own kind. It leads
    // to the surface that exists on the real device.
    RenderSurfaceBase* realSurface = static_cast<ClientRenderSurface*>(color.object)->realSurface;
    EXPECT_FALSE(realSurface->isClientProxy);
    EXPECT_EQ(realSurface->width, 16);
    // The caller passes the client's handle, not the real surface, and the client deals with the
    // one behind it.
    client->DestroyRenderSurface(color);
    EXPECT_EQ(client->GetRenderer(), real->GetRenderer());
    EXPECT_TRUE(client->GetBackBufferColorSurface().object->backBuffer);
    client->AddSetPassCallStat();
    // The call count is gathered on one side and read on the other, so the statistics are
    // synchronised before they are checked.
    client->SyncStats();
    EXPECT_EQ(client->GetFrameStats().counters.setPassCalls, 1u);
}

TEST_F(GfxSetupTest, PresentsAfterDrawingByRenderer)
{
    const struct
    {
        // An int, like the function's parameter, so the table can hold numbers such as -1 that are
        // no renderer at all. Those must give false.
        int renderer;
        bool presentsAfterDrawing;
    } cases[] = {{kGfxRendererNull, true},       {kGfxRendererOpenGLES20, true},
                 {kGfxRendererOpenGLES3x, true}, {kGfxRendererMetal, true},
                 {kGfxRendererOpenGLCore, true}, {2 /* Direct3D 11 */, false},
                 {21 /* Vulkan */, false},       {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PresentsAfterDrawing(c.renderer), c.presentsAfterDrawing) << c.renderer;
}

// The graphics steps of the player's start-up on a direct device.
class GfxPlayerStartupTest : public GfxSetupTest
{
  protected:
    // Runs the full start-up in direct mode and returns the recorder, which is then also the
    // current device. It uses EXPECT because the ASSERT macros need a function that returns void.
    GfxDeviceRecorder& StartDirectDevice()
    {
        Boot("force-gfx-direct");
        InitializeGfxDevice(3, GfxDeviceOptionsFromSettings());
        EXPECT_NE(s_LastBackEnd, nullptr);
        return *s_LastBackEnd;
    }
};

TEST_F(GfxPlayerStartupTest, DisplayTargetIsTheWholeBackBuffer)
{
    GfxDeviceRecorder& device = StartDirectDevice();
    RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface().object;
    // The back buffer's size is written by hand, giving the display code a known size to read: 320
    // by 200.
    backBuffer->width = 320;
    backBuffer->height = 200;
    // Removes the start-up's calls, so the exact list below belongs to SetDisplayTarget alone.
    device.ClearLog();
    SetDisplayTarget(device, 0);
    // The order is part of the check: the display is chosen first, then the back buffer's size is
    // set, and the viewport is made to cover it from corner to corner.
    EXPECT_EQ(device.GetOperations(), (std::vector<std::string>{"SetRenderingDisplay(displayIndex=0)",
                                                                "SetBackBufferSize(width=320, height=200)",
                                                                "SetViewport(rect=(0,0,320,200))"}));
    // Reads the size back through the device, to show that it was stored as well as logged.
    int width = 0, height = 0;
    device.GetBackBufferSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
}

TEST_F(GfxPlayerStartupTest, StartupNeedsADeviceThatMeetsTheRequirements)
{
    // Called before any device is made in this test, so it has to report failure and print its
    // reason once.
    EXPECT_FALSE(InitializeEngineGraphics());
    EXPECT_EQ(log.CountPrints("InitializeEngineGraphics: no graphics device"), 1);
    // No device: nothing to check against.
    EXPECT_STREQ(CheckGraphicsCapabilities(), "");

    // With a device it names the process-wide built-in resources, which other tests keep
    // entries in: kolvi-player's start-up covers that path.
    StartDirectDevice();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "TestGPU";
    caps.glesLevel = 2;
    // Version 3.0 is the lowest that passes, which an empty message shows. Lowering the major
    // number to 2 must produce the message.
    caps.glMajorVersion = 3;
    caps.glMinorVersion = 0;
    EXPECT_STREQ(CheckGraphicsCapabilities(), "");
    caps.glMajorVersion = 2;
    // The text is built from the capabilities set above: the renderer's name in brackets and the
    // version put together from major 2 and minor 0.
    EXPECT_STREQ(CheckGraphicsCapabilities(),
                 "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0");
}

// Follows a plug-in event from the plug-in interface to the real device, first without a device,
// then directly and through a client. It ends with the answers of the three services that the
// device asks for plug-in and settings values.
TEST_F(GfxSetupTest, PluginsReachTheDeviceThroughTheServiceHooks)
{
    const ScopedGfxDeviceServices savedServices;
    // Installs the real hooks, which the checks below reach both through the plug-in interface and
    // through the services' Get().
    InstallGfxDeviceServiceHooks();

    // Static, so the callbacks below can use these variables without capturing them; a lambda that
    // captures nothing can serve as a plain function pointer.
    static std::vector<int> s_Events;
    static int s_AnswerFor = 0;
    LoadedPluginRecord plugin;
    plugin.eventCallback = [](int32_t eventId, void*) { s_Events.push_back(eventId); };
    // The plug-in claims exactly one query number, so a test can switch the answer by changing the
    // variable.
    plugin.queryCallback = [](int32_t queryId, int32_t) { return queryId == s_AnswerFor; };
    // The list is taken down and made again, so the record added below is the only plug-in that
    // can answer.
    DestroyLoadedPluginList();
    CreateLoadedPluginList();
    AddLoadedPluginRecord(plugin);

    // No device, no render thread: the event is not run.
    s_Events.clear();
    // With no device there is nothing to carry the event to the callback, so the list of events
    // must stay empty.
    PluginInterface::InvokeExtensionEventOnRenderThread(9, nullptr);
    EXPECT_TRUE(s_Events.empty());

    const struct
    {
        const char* option;
        bool throughClient;
    } modes[] = {{"force-gfx-direct", false}, {"force-gfx-st", true}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.option);
        GetBootConfig().Clear();
        Boot(mode.option);
        GfxDevice* device = InitializeGfxDevice(3, GfxDeviceOptionsFromSettings());
        ASSERT_NE(device, nullptr);
        // In direct mode the returned device is the recorder; through a client the two must
        // differ.
        EXPECT_EQ(device != s_LastBackEnd, mode.throughClient);
        // Drops the start-up's calls, so the event is the sole entry expected below.
        s_LastBackEnd->ClearLog();
        s_Events.clear();
        int payload = 0;
        PluginInterface::InvokeExtensionEventOnRenderThread(9, &payload);
        EXPECT_EQ(s_Events, std::vector<int>{9});
        // An ASSERT, because the next two lines read the first entry and need it to exist.
        ASSERT_EQ(s_LastBackEnd->GetOperations().size(), 1u);
        // rfind with position 0 can match at the start alone, so this tests the beginning of the
        // line and leaves its arguments open.
        EXPECT_EQ(s_LastBackEnd->GetOperations()[0].rfind("IssuePluginEventAndData(", 0), 0u);
        EXPECT_NE(s_LastBackEnd->GetOperations()[0].find("eventId=9"), std::string::npos);
        // Destroyed inside the loop, so the next mode starts without a device and its start-up has
        // to make a new one.
        DestroyGfxDevice();
    }

    // The stereo draw path asks whether any loaded plug-in answers the query.
    s_AnswerFor = 8;
    EXPECT_TRUE(PluginExtensionService::Get().AnyPluginAnswers(8));
    s_AnswerFor = 0;
    EXPECT_FALSE(PluginExtensionService::Get().AnyPluginAnswers(8));
    // No quality settings in this test: the default level's vertical sync count.
    EXPECT_EQ(FrameTimingSettingsService::Get().VSyncCount(), 0);
    // ... and the asynchronous uploads keep their defaults.
    AsyncUploadSettings uploads;
    // Given a value beforehand. The service returns false, so both this and the upload settings
    // must come back as they went in: 2 and 16.
    int timeSliceMs = 2;
    EXPECT_FALSE(AsyncUploadSettingsService::Get().CurrentSettings(uploads, timeSliceMs));
    EXPECT_EQ(uploads.bufferSizeMB, 16);
    EXPECT_EQ(timeSliceMs, 2);

    // The list is emptied and made again, so the test's callbacks are not left in it for later
    // tests.
    DestroyLoadedPluginList();
    CreateLoadedPluginList();
}
