/*
 * Checks the VR module and the device it loads by registering fake back ends and watching which
 * callbacks, events, log lines and graphics calls come out. Each fixture test enables a device
 * name, registers a definition from FakeVRDevice and loads it; the fake initialise callback then
 * copies the answers held in g_VRBackEnd into the device's context. Answers copied that way must
 * therefore be set before the load, while callbacks placed directly in the context are set after
 * it. The fixture resets the shared back-end record and the captured log before each test and puts
 * the engine's global state back afterwards. Tests that look at graphics calls also hold a
 * VRFrameGraphics, and must unload the device before it goes.
 */
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/VRModule.h"
#include "Modules/VR/VRSplashScreen.h"

#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XRModule.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // What the fake back ends saw, and what they answer.
    struct VRBackEndLog
    {
        // Filled in call order with "init" and "shutdown" by the two fake callbacks, so a test can
        // check that one device was shut down before the next was initialised.
        std::vector<std::string> calls;
        // Codes arrive here only once FakeVRInitialize has put RecordVREvent into the context, so
        // a device that was merely created adds none.
        std::vector<int> events;
        bool initializeResult = true;
        // Read afresh at each query through AnswerVRPresence, so a test can change it while the
        // device is loaded. The same holds for shouldPause.
        int presence = -1;
        // Copied into the context when the device initialises; a change made after the load
        // reaches the device only at the next initialisation. The same goes for the refresh rate,
        // the pause block, the eye texture mode and size, the scale offset and the layer count.
        bool cannotUnload = false;
        float refreshRate = 0.0f;
        bool shouldPause = false;
        bool blocksPause = false;
        int32_t eyeTextureMode = kVREyeTexturesNone;
        // Used for both width and height, so the fake eye textures are square and have an aspect
        // of 1 over the whole viewport.
        uint32_t eyeSize = 0;
        float renderScaleOffset = 0.0f;
        int layerCount = 0;
    };
    // Global because the back-end callbacks are plain functions without a user pointer. SetUp
    // replaces it whole, but it carries over between several loads inside one test.
    VRBackEndLog g_VRBackEnd;

    std::vector<std::string>& VRLogged()
    {
        // Lives as long as the process, so lines would pile up from test to test; SetUp clears it.
        static std::vector<std::string> lines;
        return lines;
    }
    // Keeps the message whatever its log type, so warnings, errors and plain lines are searched
    // alike.
    void KeepVRModuleLog(const LogEntry& entry, LogType, bool)
    {
        VRLogged().push_back(entry.message);
    }
    // Looks for the text as part of any line kept since the last clear. A test that wants to prove
    // a line absent, or newly written, has to clear VRLogged() first, or an older line would
    // answer.
    bool VRLogContains(const std::string& needle)
    {
        for (const std::string& line : VRLogged())
            if (line.find(needle) != std::string::npos)
                return true;
        return false;
    }

    // The event's second argument is dropped, so the tests compare the codes and their order but
    // not what came with them.
    void RecordVREvent(int code, intptr_t)
    {
        g_VRBackEnd.events.push_back(code);
    }
    int AnswerVRPresence()
    {
        return g_VRBackEnd.presence;
    }
    bool AnswerVRShouldPause()
    {
        return g_VRBackEnd.shouldPause;
    }
    // Notes the call first, then fills the context, and returns the configured result last. A run
    // that answers false has therefore still been logged and has still filled the context.
    bool FakeVRInitialize(VRDeviceContext* context)
    {
        g_VRBackEnd.calls.push_back("init");
        context->OnEvent = &RecordVREvent;
        context->GetUserPresence = &AnswerVRPresence;
        context->cannotUnload = g_VRBackEnd.cannotUnload ? 1 : 0;
        context->refreshRate = g_VRBackEnd.refreshRate;
        context->ShouldPause = &AnswerVRShouldPause;
        context->blocksPauseWhileActive = g_VRBackEnd.blocksPause ? 1 : 0;
        context->eyeTextureMode = g_VRBackEnd.eyeTextureMode;
        context->eyeTextureWidth = g_VRBackEnd.eyeSize;
        context->eyeTextureHeight = g_VRBackEnd.eyeSize;
        context->renderScaleOffset = g_VRBackEnd.renderScaleOffset;
        context->layerCount = g_VRBackEnd.layerCount;
        std::strcpy(context->model, "Fake HMD");
        return g_VRBackEnd.initializeResult;
    }
    int FakeVRShutdown()
    {
        g_VRBackEnd.calls.push_back("shutdown");
        return 0;
    }
    // What counts for the absent-device test is whether the definition has this callback at all:
    // with a null GetUserPresent the device loads but does not start rendering.
    bool VRUserPresent(VRDevice*)
    {
        return true;
    }

    // The one name serves as device name and product name. Passing false for present leaves
    // GetUserPresent null, which gives a device that can be loaded and initialised but never
    // becomes active.
    VRDeviceDefinition FakeVRDevice(const char* name, bool present = true)
    {
        VRDeviceDefinition definition = MakeVRDeviceDefinition(name, name);
        definition.Initialize = &FakeVRInitialize;
        definition.Shutdown = &FakeVRShutdown;
        definition.GetUserPresent = present ? &VRUserPresent : nullptr;
        return definition;
    }

    // A VR module of its own, with build settings enabling the given devices; the engine's
    // device slot, frame rate and command line come back as they were.
    class VRModuleFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            // Read before GetBuildSettings is called, since a null here is what tells TearDown
            // that the settings object exists only for this test and has to be destroyed.
            m_SavedBuildSettings = GetBuildSettingsOrNull();
            m_BuildSettings = &GetBuildSettings();
            m_SavedEnabled = m_BuildSettings->enabledVRDevices;
            m_SavedFrameRate = GetTargetFrameRate();
            m_PreviousDevice = GetRegisteredVRDevice();
            // The slot is emptied so that a device left by the surrounding process is not taken
            // for one the test loaded; TearDown puts it back.
            SetRegisteredVRDevice(nullptr);
            g_VRBackEnd = VRBackEndLog();
            VRLogged().clear();
            VRModule::ClearRegisteredDevices();
            SetCommandLine({});
            // A module that already runs is used as it is and left running. Only a module made
            // here is cleaned up in TearDown.
            m_OwnsModule = VRModule::Get() == nullptr;
            if (m_OwnsModule)
                VRModule::Initialize();
        }
        // The order matters. The device is unloaded while the module still exists, because
        // Module() dereferences VRModule::Get(), which is null after Cleanup. The frame rate is
        // put back after the unload, which may itself write the rate saved at load time. The old
        // build settings return to the context before the temporary ones are destroyed, so the
        // context does not point at a freed object.
        void TearDown() override
        {
            Module().UnloadDevice();
            if (m_OwnsModule)
                VRModule::Cleanup();
            VRModule::ClearRegisteredDevices();
            SetRegisteredVRDevice(m_PreviousDevice);
            SetTargetFrameRate(m_SavedFrameRate);
            m_BuildSettings->enabledVRDevices = m_SavedEnabled;
            SetManagerInContext(kBuildSettings, m_SavedBuildSettings);
            if (m_SavedBuildSettings == nullptr)
                Object::DestroyAndFree(m_BuildSettings);
            SetCommandLine({});
        }
        // Has to come before RegisterDevice: a definition whose device the build settings do not
        // enable is dropped at registration, and enabling the name later does not bring it back.
        void Enable(std::vector<core::string> names) { m_BuildSettings->enabledVRDevices = std::move(names); }
        void SetCommandLine(std::vector<const char*> options)
        {
            // The first entry takes the place of the program name, so the count is one more than
            // the options: {"-vrmode", "cardboard"} gives 3 and an empty list gives 1. The array
            // is a member and so outlives this call.
            m_Arguments = {"kolvi-player"};
            m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
            CommandLine::Initialize(int(m_Arguments.size()), m_Arguments.data());
        }
        // Needs a running module; between a Cleanup and the next Initialize it would dereference
        // null.
        VRModule& Module() { return *VRModule::Get(); }
        // Null both when the slot is empty and when it holds a device of another class, since
        // dynamic_cast yields null in either case. The tests therefore use it as their check that
        // a load succeeded.
        VRDevice* Loaded() { return dynamic_cast<VRDevice*>(GetUnshimmedVRDevice()); }
        // The fake back end enabled, registered and loaded as the player's first device.
        VRDevice* LoadFakeDevice()
        {
            // Enable, register, load is the required order: registration filters by the enabled
            // names, and loading skips names that have no definition. Back-end answers a test
            // needs must already be in g_VRBackEnd.
            Enable({"Fake"});
            VRModule::RegisterDevice(FakeVRDevice("Fake"));
            Module().LoadFirstDevice({"Fake"}, true);
            return Loaded();
        }

        BuildSettings* m_BuildSettings = nullptr;
        bool m_OwnsModule = false;

      private:
        BuildSettings* m_SavedBuildSettings = nullptr;
        std::vector<core::string> m_SavedEnabled;
        int32_t m_SavedFrameRate = -1;
        IVRDevice* m_PreviousDevice = nullptr;
        std::vector<const char*> m_Arguments;
        // Being a member, the callback is in place before SetUp runs and stays until after
        // TearDown, so lines logged while loading and unloading there are captured too.
        ScopedLogCallback m_Log{&KeepVRModuleLog};
    };

    // Turns the names into standard strings, which the test framework can compare with the
    // expected list and print on a mismatch.
    std::vector<std::string> VRDeviceNames(const std::vector<core::string>& names)
    {
        std::vector<std::string> out;
        for (const core::string& name : names)
            out.push_back(name.c_str());
        return out;
    }

    TEST_F(VRModuleFixture, RequestedListComesFromTheBuildSettingsAndTheCommandLine)
    {
        struct Case
        {
            std::vector<core::string> enabled;
            std::vector<const char*> options;
            std::vector<std::string> expected;
        };
        // The option's names go in front of the enabled ones and duplicates stay. In the third
        // case "Vuforia,cardboard" gives two names and the enabled "cardboard" follows, so the
        // list has three entries. In the fourth, "a,,b" splits into three parts with an empty one
        // in the middle, and "None" comes last because it is an enabled device like any other.
        const Case cases[] = {
            // Nothing enabled: "None" alone, the option ignored.
            {{}, {"-vrmode", "cardboard"}, {"None"}},
            {{"cardboard"}, {}, {"cardboard"}},
            {{"cardboard"}, {"-vrmode", "Vuforia,cardboard"}, {"Vuforia", "cardboard", "cardboard"}},
            // Option names ignore case; an empty part gives an empty name.
            {{"None"}, {"-VRMODE", "a,,b"}, {"a", "", "b", "None"}},
        };
        for (const Case& c : cases)
        {
            Enable(c.enabled);
            SetCommandLine(c.options);
            EXPECT_EQ(c.expected, VRDeviceNames(Module().GetRequestedDeviceList()));
        }
    }

    TEST_F(VRModuleFixture, RegistrationKeepsOnlyEnabledDevicesAndALaterNameReplacesTheEarlier)
    {
        Enable({"cardboard", "Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Vuforia")); // not enabled: ignored
        VRDeviceDefinition first = FakeVRDevice("cardboard");
        // Serves here only as a marker, to tell which of the two definitions named alike is the
        // one that survived.
        first.flag787 = 1;
        VRModule::RegisterDevice(first);
        // Accepted although the build settings say "Fake", as case is ignored; the definition
        // keeps its own spelling, which the check below reads back.
        VRModule::RegisterDevice(FakeVRDevice("fake"));
        VRDeviceDefinition second = FakeVRDevice("Cardboard");
        second.flag787 = 2;
        VRModule::RegisterDevice(second);
        // The list goes from [cardboard] to [cardboard, fake]. Registering "Cardboard" then
        // removes the first entry and appends the new one, which leaves [fake, Cardboard] with the
        // marker 2.
        const std::vector<VRDeviceDefinition>& devices = VRModule::GetRegisteredDevices();
        ASSERT_EQ(2u, devices.size());
        EXPECT_STREQ("fake", devices[0].deviceName);
        EXPECT_STREQ("Cardboard", devices[1].deviceName);
        EXPECT_EQ(2, devices[1].flag787);
    }

    TEST_F(VRModuleFixture, TheRegistryIsPublishedUnderItsIdentifierAndRegistersThroughIt)
    {
        // The player makes the registry at start-up, before the modules; here the test does.
        PluginInterfaceRegistry* interfaces = GetPluginInterfaceRegistry();
        // The graphics events interface stands for the whole registry: if it cannot be found, the
        // registry has not been set up, and this test sets it up and takes it down again.
        const bool madeHere = interfaces->GetInterface(kGraphicsEventsInterfaceGUID) == nullptr;
        if (madeHere)
            InitializePluginInterfaceRegistry();
        // The fixture started its module before the registry was set up here, so the module is
        // restarted to publish the device registry into it. A module that was already running
        // before the test is left alone.
        if (m_OwnsModule)
        {
            VRModule::Cleanup();
            VRModule::Initialize();
        }
        Enable({"Fake"});
        const IVRDeviceRegistry* registry = reinterpret_cast<const IVRDeviceRegistry*>(
            GetPluginInterfaceRegistry()->GetInterfaceSplit(kVRDeviceRegistryGUIDHigh, kVRDeviceRegistryGUIDLow));
        ASSERT_NE(nullptr, registry);
        EXPECT_EQ(&VRModule::GetDeviceRegistry(), registry);
        registry->RegisterDevice(FakeVRDevice("Fake"));
        ASSERT_EQ(1u, VRModule::GetRegisteredDevices().size());
        EXPECT_FALSE(registry->HasSubsystemKinds(1)); // no device loaded
        if (madeHere)
            CleanupPluginInterfaceRegistry();
    }

    TEST_F(VRModuleFixture, NamesAreCutToTheirSlotsAndAlwaysTerminated)
    {
        // 100 characters are cut to 63, and the terminator makes 64 bytes, so strlen sees exactly
        // 63 for both names.
        const std::string longName(100, 'x');
        VRDeviceDefinition definition = MakeVRDeviceDefinition(longName.c_str(), longName.c_str());
        EXPECT_EQ(63u, std::strlen(definition.deviceName));
        EXPECT_EQ(63u, std::strlen(definition.productName));
    }

    TEST_F(VRModuleFixture, LoadingStopsAtNoneOrAtTheFirstDeviceThatInitialises)
    {
        Enable({"Broken", "Fake", "None"});
        VRDeviceDefinition broken = FakeVRDevice("Broken");
        // This callback fails without logging, so "Broken" leaves only its "shutdown" in the call
        // list. That is why the expected list starts with a shutdown that has no "init" before it.
        broken.Initialize = [](VRDeviceContext*) { return false; };
        VRModule::RegisterDevice(broken);
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        VRModule::RegisterDevice(MakeVRDeviceDefinition("None", "None"));

        // An unregistered name is skipped, a failing device is shut down before the next.
        Module().LoadFirstDevice({"Missing", "Broken", "Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        EXPECT_EQ("Fake", std::string(Module().GetLoadedDeviceName().c_str()));
        EXPECT_TRUE(Module().IsDeviceInitialised());
        EXPECT_EQ((std::vector<std::string>{"shutdown", "init"}), g_VRBackEnd.calls);

        // "None" first: no device, even with a later registered one.
        Module().LoadFirstDevice({"None", "Fake"}, true);
        EXPECT_EQ(nullptr, GetRegisteredVRDevice());
        EXPECT_EQ("None", std::string(Module().GetLoadedDeviceName().c_str()));
        // The third entry is the running "Fake" device being shut down: a new load unloads the
        // current device even when the new list begins with "None".
        EXPECT_EQ((std::vector<std::string>{"shutdown", "init", "shutdown"}), g_VRBackEnd.calls);

        // Created only: no back-end call until it is initialised before the first scene.
        Module().LoadFirstDevice({"Fake"}, false);
        ASSERT_NE(nullptr, Loaded());
        EXPECT_FALSE(Module().IsDeviceInitialised());
        // Still the three calls from before, as creating the device without initialising it
        // reaches no back-end callback.
        EXPECT_EQ(3u, g_VRBackEnd.calls.size());
        // With only "Fake" enabled the requested list is that single name, which is the device
        // already created. EnsureDevice then initialises it, and "init" becomes the newest call.
        Enable({"Fake"});
        Module().EnsureDevice();
        EXPECT_TRUE(Module().IsDeviceInitialised());
        EXPECT_EQ("init", g_VRBackEnd.calls.back());
    }

    // Cameras, render loops, analytics and screen capture see the loaded device only through
    // the XR service: the VR module's, and the XR module's that it puts back when it stops.
    TEST_F(VRModuleFixture, TheEngineReachesTheLoadedDeviceThroughTheXRService)
    {
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        // Checked before the load as well, so that the device seen through the service afterwards
        // is known to come from this load.
        EXPECT_EQ(nullptr, XRService::Get().Device());
        EXPECT_FALSE(XRService::Get().DevicePresent());

        Module().LoadFirstDevice({"Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        EXPECT_EQ(GetRegisteredVRDevice(), XRService::Get().Device());
        EXPECT_TRUE(XRService::Get().DevicePresent());
        EXPECT_EQ(GetRegisteredVRDevice(), XRModule::GetService().Device());

        Module().UnloadDevice();
        EXPECT_EQ(nullptr, XRService::Get().Device());
        EXPECT_EQ(nullptr, XRModule::GetService().Device());
    }

    TEST_F(VRModuleFixture, RenderScalesAreKeptAcrossAnUnloadAndReload)
    {
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        // Set on the live device, not through the module: the unload has to read it from the
        // device and store it under the device's name, and the next load of that name has to apply
        // it.
        Loaded()->SetRenderScale(1.5f);
        Module().UnloadDevice();
        // Both start at 0, so reading 1.5 shows that the lookup wrote the stored value.
        float scale = 0, viewport = 0;
        ASSERT_TRUE(Module().GetSavedDeviceSettings("Fake", scale, viewport));
        EXPECT_FLOAT_EQ(1.5f, scale);
        Module().LoadFirstDevice({"Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        EXPECT_FLOAT_EQ(1.5f, Loaded()->GetRenderScale());
    }

    TEST_F(VRModuleFixture, AnUnloadPutsBackOnlyAFrameRateTheLoadReplaced)
    {
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        SetTargetFrameRate(45);
        // Only created: unloading leaves the rate (it used to become 0).
        Module().LoadFirstDevice({"Fake"}, false);
        Module().UnloadDevice();
        EXPECT_EQ(45, GetTargetFrameRate());

        // Set before the load because the fake initialise callback copies it. A rate of 72
        // replaces the player's 45, and the unload brings back the 45 that was saved when the
        // device was initialised.
        g_VRBackEnd.refreshRate = 72.0f;
        Module().LoadFirstDevice({"Fake"}, true);
        EXPECT_EQ(72, GetTargetFrameRate());
        Module().UnloadDevice();
        EXPECT_EQ(45, GetTargetFrameRate());
    }

    TEST_F(VRModuleFixture, ALoadRequestWhileAnUnloadableDeviceRunsIsRefused)
    {
        Enable({"Fake", "Other"});
        // The flag reaches the context during initialisation, so it must be set before "Fake" is
        // loaded.
        g_VRBackEnd.cannotUnload = true;
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRModule::RequestDeviceLoad({"Other"}, true, false);
        // The refusal happens when the request is made, not at the next frame update, so no load
        // is left pending and "Fake" keeps running.
        EXPECT_FALSE(Module().IsLoadRequested());
        EXPECT_TRUE(VRLogContains(
            "VRDevice Fake cannot be unloaded on this platform. Requested VRDevice Other will not be loaded."));
    }

    TEST_F(VRModuleFixture, ReloadingTheLoadedDeviceWarnsWhenAsked)
    {
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        // The request only marks a load as pending and remembers that a warning is wanted. The
        // test then calls LoadFirstDevice itself to carry it out. "fake" matches the loaded "Fake"
        // because case is ignored, and the warning quotes the name as it was requested.
        VRModule::RequestDeviceLoad({"fake"}, true, true);
        EXPECT_TRUE(Module().IsLoadRequested());
        Module().LoadFirstDevice({"fake"}, true);
        EXPECT_TRUE(VRLogContains("Invalid request to load VR Device fake that is already loaded."));
        EXPECT_NE(nullptr, Loaded());
    }

    TEST_F(VRModuleFixture, ADeviceWithoutPresenceNeverStartsRendering)
    {
        Enable({"Absent"});
        VRModule::RegisterDevice(FakeVRDevice("Absent", false));
        Module().LoadFirstDevice({"Absent"}, true);
        ASSERT_NE(nullptr, Loaded());
        // Stereo counts as enabled because the device is loaded, yet it is not active: the two
        // states are separate, and presence decides only whether rendering may start.
        EXPECT_TRUE(Loaded()->GetStereoEnabledState());
        EXPECT_FALSE(Loaded()->GetActive());
        EXPECT_FALSE(Loaded()->StartRendering());
    }

    TEST_F(VRModuleFixture, StartingRenderingChoosesAndLogsTheLayoutOnceAndSendsTheStartEvents)
    {
        // Loading with initialisation already starts rendering, so the layout line and the three
        // events checked below stem from this call alone.
        VRDevice* device = LoadFakeDevice();
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->GetActive());
        EXPECT_TRUE(VRLogContains(
            "Created eye textures with a \"separate\" layout.  The \"multi-pass\" stereo mode will be used."));
        // Starting (10) before started (11); the GPU waited (2) in between. A device that asks
        // for no eye textures waits for nothing more.
        const std::vector<int> expected = {int(VRDeviceEvent::kRenderingStarting), int(VRDeviceEvent::kGPUWaited),
                                           int(VRDeviceEvent::kRenderingStarted)};
        EXPECT_EQ(expected, g_VRBackEnd.events);
        VRLogged().clear();
        // Stopping and starting again keeps the same device object, which remembers the layout and
        // stereo mode it logged last. The log was cleared just before, so the absence of the line
        // really belongs to the second start.
        device->StopRendering();
        EXPECT_FALSE(device->GetActive());
        device->StartRendering();
        EXPECT_FALSE(VRLogContains("Created eye textures")); // the same pair again: not logged
    }

    TEST_F(VRModuleFixture, CompositorLayersAreSizedAtTheStartAndRegisterOnlyBetweenInputAndFrameStart)
    {
        Enable({"Fake"});
        g_VRBackEnd.layerCount = 2;
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        int32_t limits[2] = {};
        // The first limit is the back end's layer count, 2 here. The second stays at 8 and does
        // not follow that count.
        device->GetLayerLimits(limits);
        EXPECT_EQ(limits[0], 2);
        EXPECT_EQ(limits[1], 8);
        // An empty set of layers is used on purpose: the same call succeeds after UpdateInput, so
        // the refusal here can only be due to the timing. This refused call is also the one that
        // writes the log line checked at the end.
        EXPECT_FALSE(device->RegisterLayers(nullptr, 0, 0));
        device->UpdateInput();
        EXPECT_TRUE(device->GetLayerRegistrationOpen());
        EXPECT_TRUE(device->RegisterLayers(nullptr, 0, 0));
        // Starting the frame closes the window that UpdateInput opened, so layers have to be
        // registered between these two calls in each frame.
        device->BeginFrame();
        EXPECT_FALSE(device->GetLayerRegistrationOpen());
        EXPECT_TRUE(VRLogContains("XRCompositorLayerManager: Not valid time for layer registration."));
    }

    // Answers 7, a value unlike the device's own answer of 2, so the test can tell that the
    // callback was asked.
    int VRSpare440(void*, void*)
    {
        return 7;
    }
    // Gives an offset and unequal scales, width 0.5 against height 0.25, so that a mix-up of the
    // axes or a lost offset would show in the results.
    bool VRHalfViewportOverride(int, float* rect, float*)
    {
        rect[0] = 0.25f;
        rect[1] = 0.125f;
        rect[2] = 0.5f;
        rect[3] = 0.25f;
        return true;
    }

    TEST_F(VRModuleFixture, DeviceAnswersFromItsDefinitionAndContext)
    {
        Enable({"Fake"});
        g_VRBackEnd.eyeSize = 200;
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        VRDeviceContext& context = device->GetContext();
        // The first number marks the value as present and the second is the value. Slot 0 is left
        // unset, so asking for it fails and also overwrites the caller's -1 with 0.
        context.deviceValues[1] = {1, 42};
        int32_t value = -1;
        EXPECT_FALSE(device->TryGetDeviceValue0(value));
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(device->TryGetDeviceValue1(value));
        EXPECT_EQ(value, 42);
        // The spare callbacks' answers without the back end's, then with one.
        EXPECT_EQ(device->ForwardCallback440(nullptr, nullptr), 2);
        EXPECT_EQ(device->ForwardCallback448(nullptr, nullptr), 0);
        context.Callback440 = &VRSpare440;
        EXPECT_EQ(device->ForwardCallback440(nullptr, nullptr), 7);
        EXPECT_TRUE(device->HasInput());

        // Single-pass (mode 1) puts a rect into its eye's half; other modes have no answer.
        Rectf half;
        // For eye 1 the rect is halved and moved into the right half: x is 0.5 + 0.2 * 0.5 = 0.6
        // and the width is 0.4 * 0.5 = 0.2.
        EXPECT_TRUE(device->GetEyeViewportInTexture(1, 1, Rectf(0.2f, 0, 0.4f, 1), half));
        EXPECT_FLOAT_EQ(half.x, 0.6f);
        EXPECT_FLOAT_EQ(half.width, 0.2f);
        EXPECT_FALSE(device->GetEyeViewportInTexture(1, 2, Rectf(0, 0, 1, 1), half));

        // Square eye textures and the whole viewport: aspect 1; the device's own when it asks.
        EXPECT_TRUE(device->IsDefaultEyeViewport());
        EXPECT_FLOAT_EQ(device->GetEyeAspect(Rectf(0, 0, 1, 1), 0, true), 1.0f);
        // The rect covers the full width but half the height of a 200 by 200 texture, so 200 / 100
        // gives an aspect of 2.
        EXPECT_FLOAT_EQ(device->GetEyeAspect(Rectf(0, 0, 1, 0.5f), 0, true), 2.0f);
        context.useDeviceAspect = 1;
        context.aspectRatio = 1.25f;
        // The same rect would give 2 by calculation; once the context asks for the device's own
        // aspect, the rect no longer matters.
        EXPECT_FLOAT_EQ(device->GetEyeAspect(Rectf(0, 0, 1, 0.5f), 0, true), 1.25f);

        // An override scaling the eye's height apart from its width is no default viewport; its
        // offset is dropped on request.
        context.GetEyeViewportOverride = &VRHalfViewportOverride;
        EXPECT_FALSE(device->IsDefaultEyeViewport());
        // The first argument decides about the offset: false keeps the override's 0.25 and true
        // returns 0 in its place.
        EXPECT_FLOAT_EQ(device->GetEyeViewportTransform(false, 0).x, 0.25f);
        EXPECT_FLOAT_EQ(device->GetEyeViewportTransform(true, 0).x, 0.0f);
        EXPECT_FLOAT_EQ(device->GetDefaultEyeViewport(), 0.5f);
        context.GetEyeViewportOverride = nullptr;

        // Ending an eye outside rendering still tells the back end which eye ended.
        device->BeginEyeRendering(nullptr, 1);
        EXPECT_TRUE(device->IsRenderingEye());
        device->EndEye(1);
        EXPECT_FALSE(device->IsRenderingEye());
        device->StopRendering();
        EXPECT_FALSE(device->TryGetDeviceValue1(value)) << "an inactive device has no values";
    }

    TEST_F(VRModuleFixture, AnEyeDrawsTheCamerasRectInsideItsViewportAndItsHalfOfAScreen)
    {
        // The classes must be registered before game objects with Transform and Camera components
        // are made by name below.
        RegisterTransformModule();
        RegisterCameraClass();
        struct Case
        {
            const char* what;
            int32_t eyeTextureMode;
            float viewportScale;
            // Chooses between no override and VRHalfViewportOverride, which is installed in the
            // context after the load because the fake initialise callback does not set one.
            bool halfOverride;
            Rectf camera;
            int eye;
            Rectf expected;
        };
        // The camera's rect is scaled by the eye's viewport and then moved by its offset. With the
        // back end's viewport, x is 0.25 + 0.5 * 0.5 = 0.5, y is 0.125 + 0.5 * 0.25 = 0.25, the
        // width is 0.5 * 0.5 and the height 0.5 * 0.25. Without eye textures each eye takes half
        // the screen's width: for the right eye and a camera at 0.5, x is 0.5 + 0.5 * 0.5 = 0.75,
        // and y and height stay as they are.
        const Case cases[] = {
            {"eye textures, whole viewport", kVREyeTexturesOneSet, 1.0f, false, Rectf(0, 0, 1, 1), 1,
             Rectf(0, 0, 1, 1)},
            {"eye textures, half scale", kVREyeTexturesOneSet, 0.5f, false, Rectf(0, 0, 1, 1), 0,
             Rectf(0, 0, 0.5f, 0.5f)},
            {"eye textures, half scale, camera on the right", kVREyeTexturesOneSet, 0.5f, false,
             Rectf(0.5f, 0, 0.5f, 1), 1, Rectf(0.25f, 0, 0.25f, 0.5f)},
            {"eye textures, the back end's viewport", kVREyeTexturesOneSet, 1.0f, true, Rectf(0.5f, 0.5f, 0.5f, 0.5f),
             0, Rectf(0.5f, 0.25f, 0.25f, 0.125f)},
            {"screen, left eye", kVREyeTexturesNone, 1.0f, false, Rectf(0, 0, 1, 1), 0, Rectf(0, 0, 0.5f, 1)},
            {"screen, right eye", kVREyeTexturesNone, 1.0f, false, Rectf(0, 0, 1, 1), 1, Rectf(0.5f, 0, 0.5f, 1)},
            {"screen, right eye, camera in a corner", kVREyeTexturesNone, 1.0f, false, Rectf(0.5f, 0.5f, 0.5f, 0.5f), 1,
             Rectf(0.75f, 0.5f, 0.25f, 0.5f)},
        };
        for (const Case& c : cases)
        {
            // Every case needs a newly initialised device, as the eye texture mode and size are
            // copied into the context only then.
            Module().UnloadDevice();
            VRModule::ClearRegisteredDevices();
            Enable({"Fake"});
            VRModule::RegisterDevice(FakeVRDevice("Fake"));
            g_VRBackEnd.eyeTextureMode = c.eyeTextureMode;
            g_VRBackEnd.eyeSize = 64;
            Module().LoadFirstDevice({"Fake"}, true);
            VRDevice* device = Loaded();
            ASSERT_NE(nullptr, device) << c.what;
            ASSERT_TRUE(device->GetActive()) << c.what;
            device->SubmitFrame(); // the viewport scale may change before the first eye
            // Set in every case, also at 1, because the viewport scale belongs to the settings the
            // module keeps for a device name, and the device here has the same name each time.
            device->SetRenderViewportScale(c.viewportScale);
            device->GetContext().GetEyeViewportOverride = c.halfOverride ? &VRHalfViewportOverride : nullptr;
            GameObject* object = GameObjectUtility::CreateGameObject("Eye camera", "Transform", "Camera", nullptr);
            Camera* camera = object->QueryComponent<Camera>();
            ASSERT_NE(nullptr, camera) << c.what;
            camera->SetNormalizedViewportRect(c.camera);
            device->BeginEyeRendering(camera, c.eye);
            // Beginning an eye changes the normalized rect of the camera itself, so it has to be
            // read before EndEyeRendering.
            const Rectf got = camera->GetNormalizedViewportRect();
            EXPECT_FLOAT_EQ(c.expected.x, got.x) << c.what;
            EXPECT_FLOAT_EQ(c.expected.y, got.y) << c.what;
            EXPECT_FLOAT_EQ(c.expected.width, got.width) << c.what;
            EXPECT_FLOAT_EQ(c.expected.height, got.height) << c.what;
            device->EndEyeRendering();
            device->GetContext().GetEyeViewportOverride = nullptr;
            GameObjectUtility::DestroyObjectHighLevel(object);
        }
    }

    int g_VRSplashesMade = 0;
    // A factory for the device to call; it counts its calls so a test can see how often a splash
    // was made. The splash gets no callback that starts a load, so it has no first scene to wait
    // for.
    VRSplashScreen* MakeVRTestSplash(VRDevice& device)
    {
        ++g_VRSplashesMade;
        VRSplashSettings settings = DefaultVRSplashSettings(true);
        settings.waitForLoad = 0;
        return new VRSplashScreen(settings, &device, nullptr, [] {});
    }

    TEST_F(VRModuleFixture, ABackEndsSplashReplacesTheDefaultAndHoldsOffPausing)
    {
        RegisterTransformModule();
        RegisterCameraClass();
        Enable({"Fake"});
        // AnswerVRShouldPause keeps answering true for the whole test, so the later change in
        // ShouldPause can only come from the splash.
        g_VRBackEnd.shouldPause = true;
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->ShouldPause());
        EXPECT_FALSE(device->GetShowsOwnSplashScreen());
        g_VRSplashesMade = 0;
        device->SetSplashFactory(&MakeVRTestSplash);
        device->CreateSplashScreen();
        // Asking again while a splash exists makes no second one, which the factory's count of 1
        // shows.
        device->CreateSplashScreen();
        EXPECT_EQ(g_VRSplashesMade, 1);
        ASSERT_TRUE(device->HasSplashScreen());
        EXPECT_FALSE(device->ShouldPause()) << "no pause while the splash shows";
        EXPECT_TRUE(device->GetShowsOwnSplashScreen()) << "the screen's splash gives way to the headset's";
        device->UpdateSplashScreen();
        EXPECT_TRUE(device->HasSplashScreen());
        // No scene change here takes the splash's objects.
        for (GameObject* object :
             {device->GetSplashScreen()->GetCameraObject(), device->GetSplashScreen()->GetRootObject()})
            GameObjectUtility::DestroyObjectHighLevel(object);
    }

    // What the back end's splash callback was handed, and what it answers.
    struct VRSplashTextureCall
    {
        int calls = 0;
        void* texture = nullptr;
        float position[3] = {};
        float scale[3] = {};
        // Returned to the engine: 0 leaves the drawing to the engine, and non-zero says the back
        // end shows the image itself.
        int answer = 0;
    };
    VRSplashTextureCall g_VRSplashTexture;
    // Copies the three floats of each array, so the checks do not depend on the caller's arrays
    // after the callback has returned.
    int KeepVRSplashTexture(void* texture, const float* position, const float* scale)
    {
        ++g_VRSplashTexture.calls;
        g_VRSplashTexture.texture = texture;
        std::copy(position, position + 3, g_VRSplashTexture.position);
        std::copy(scale, scale + 3, g_VRSplashTexture.scale);
        return g_VRSplashTexture.answer;
    }

    // The back end is offered the splash image with its whole scale, wide or tall, 3 m ahead. A
    // back end that shows it itself leaves the splash camera rendering no eye, and the quad
    // half as wide.
    TEST_F(VRModuleFixture, TheSplashImageGoesToTheBackEndWhichMayShowItItself)
    {
        RegisterTransformModule();
        RegisterCameraClass();
        RegisterTextureClasses();
        VRDevice* device = LoadFakeDevice();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        device->GetContext().ShowSplashTexture = &KeepVRSplashTexture;
        struct Case
        {
            const char* name;
            int width, height;
            float scale;
            int answer;
            Vector3f deviceScale;
            Vector3f quadScale;
        };
        // The longer side gets the requested scale and the other follows the image's shape. A 200
        // by 100 image at scale 1 gives 1 by 0.5, and a 100 by 200 image at scale 2 gives 2 * 100
        // / 200 = 1 by 2. The back end is handed these sizes in every case. When it shows the
        // image itself only the quad's width is halved, so the tall image at scale 1 goes from 0.5
        // to 0.25.
        const Case cases[] = {
            {"wide, drawn by the engine", 200, 100, 1.0f, 0, {1.0f, 0.5f, 1}, {1.0f, 0.5f, 1}},
            {"tall, drawn by the engine", 100, 200, 2.0f, 0, {1.0f, 2.0f, 1}, {1.0f, 2.0f, 1}},
            {"wide, shown by the device", 200, 100, 1.0f, 1, {1.0f, 0.5f, 1}, {0.5f, 0.5f, 1}},
            {"tall, shown by the device", 100, 200, 1.0f, 1, {0.5f, 1.0f, 1}, {0.25f, 1.0f, 1}},
        };
        for (const Case& c : cases)
        {
            g_VRSplashTexture = VRSplashTextureCall();
            g_VRSplashTexture.answer = c.answer;
            Texture2D* image = Object::Produce<Texture2D>();
            ASSERT_TRUE(image->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, 1)) << c.name;
            VRSplashSettings settings = DefaultVRSplashSettings(true);
            // Differs from the 3 m the back end is told, so the test can tell the two apart: the
            // quad is placed at z 2, while the position passed to the callback keeps its z of -3.
            settings.distance = 2.0f;
            {
                // The splash lives in a block of its own and is gone before the image it shows is
                // destroyed below.
                VRSplashScreen splash(settings, device, nullptr, [] {});
                Camera* view = splash.GetCameraObject()->QueryComponent<Camera>();
                // Read before ShowImage, which sets the camera's target eye to 0 when the back end
                // takes over the image; otherwise the earlier value must still be there.
                const int eyesBefore = view->GetTargetEye();
                EXPECT_NE(eyesBefore, 0) << c.name;
                splash.ShowImage(image, c.scale);
                EXPECT_EQ(g_VRSplashTexture.calls, 1) << c.name;
                EXPECT_EQ(g_VRSplashTexture.texture, static_cast<void*>(image)) << c.name;
                EXPECT_FLOAT_EQ(g_VRSplashTexture.position[2], -3.0f) << c.name;
                EXPECT_FLOAT_EQ(g_VRSplashTexture.scale[0], c.deviceScale.x) << c.name;
                EXPECT_FLOAT_EQ(g_VRSplashTexture.scale[1], c.deviceScale.y) << c.name;
                EXPECT_FLOAT_EQ(g_VRSplashTexture.scale[2], 1.0f) << c.name;
                ASSERT_NE(splash.GetQuad(), nullptr) << c.name;
                Transform* quad = splash.GetQuad()->QueryComponent<Transform>();
                EXPECT_FLOAT_EQ(quad->GetLocalScale().x, c.quadScale.x) << c.name;
                EXPECT_FLOAT_EQ(quad->GetLocalScale().y, c.quadScale.y) << c.name;
                EXPECT_FLOAT_EQ(quad->GetLocalPosition().z, 2.0f) << c.name;
                EXPECT_EQ(quad->GetParent(), splash.GetRootObject()->QueryComponent<Transform>()) << c.name;
                EXPECT_EQ(view->GetTargetEye(), c.answer != 0 ? 0 : eyesBefore) << c.name;
                // The test destroys the objects itself, and does so inside the block because it
                // reaches them through the splash.
                for (GameObject* object : {splash.GetQuad(), splash.GetCameraObject(), splash.GetRootObject()})
                    GameObjectUtility::DestroyObjectHighLevel(object);
            }
            Object::DestroyAndFree(image);
        }
        device->GetContext().ShowSplashTexture = nullptr;
    }

    // A first-scene load held by the splash; it notes when it is freed.
    bool g_VRSplashLoadFreed = false;
    // Takes over the freed flag at the moment the back end is told that the splash has finished.
    // The test starts it at true, so a callback that is never made fails the test too.
    bool g_VRSplashLoadFreedAtFinish = false;
    // Does no loading work of its own; the test moves it along with SetStatus. Its destructor sets
    // the freed flag, which shows when the splash has let go of it.
    class HeldVRSplashLoad : public PreloadManagerOperation
    {
      public:
        HeldVRSplashLoad() : PreloadManagerOperation(kMemDefault) {}
        ~HeldVRSplashLoad() override { g_VRSplashLoadFreed = true; }
        void Perform() override {}
        void IntegrateOnMainThread() override {}
        bool GetAllowSceneActivation() override { return allow; }
        void SetAllowSceneActivation(bool value) override { allow = value; }
        bool allow = true;
    };
    // A borrowed pointer for setting the status. The splash holds the load and frees it in its
    // last update, after which this must not be used.
    HeldVRSplashLoad* g_HeldVRSplashLoad = nullptr;

    // The splash tells the back end it has handed over to the first scene while it still holds
    // the scene's load, and lets go of it afterwards.
    TEST_F(VRModuleFixture, TheBackEndHearsOfTheHandOverBeforeTheSplashLetsGoOfTheLoad)
    {
        RegisterTransformModule();
        RegisterCameraClass();
        VRDevice* device = LoadFakeDevice();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        g_VRSplashLoadFreed = false;
        g_VRSplashLoadFreedAtFinish = true;
        device->GetContext().OnSplashScreenFinished = [] { g_VRSplashLoadFreedAtFinish = g_VRSplashLoadFreed; };
        VRSplashSettings settings = DefaultVRSplashSettings(true);
        VRSplashScreen splash(
            settings, device,
            []
            {
                g_HeldVRSplashLoad = KOLVI_NEW(HeldVRSplashLoad, kMemDefault)();
                return static_cast<PreloadManagerOperation*>(g_HeldVRSplashLoad);
            },
            nullptr);
        // Kept so that the objects can be destroyed at the end, independent of how far the splash
        // has got by then.
        GameObject* camera = splash.GetCameraObject();
        GameObject* root = splash.GetRootObject();
        // The first update calls the load callback, so g_HeldVRSplashLoad is set only from here
        // on.
        ASSERT_TRUE(splash.Update(nullptr, 0.0));
        ASSERT_NE(g_HeldVRSplashLoad, nullptr);
        // Loaded but not yet done: the content is hidden at the next update, yet the splash goes
        // on and still holds the load. Only kDone makes Update return false, and that same call
        // first tells the back end and then releases the load.
        g_HeldVRSplashLoad->SetStatus(PreloadManagerOperation::kLoaded);
        EXPECT_TRUE(splash.Update(nullptr, 5.0));
        EXPECT_FALSE(splash.IsContentVisible());
        g_HeldVRSplashLoad->SetStatus(PreloadManagerOperation::kDone);
        EXPECT_FALSE(splash.Update(nullptr, 5.1));
        EXPECT_FALSE(g_VRSplashLoadFreedAtFinish) << "the load was let go before the back end heard";
        EXPECT_TRUE(g_VRSplashLoadFreed);
        device->GetContext().OnSplashScreenFinished = nullptr;
        GameObjectUtility::DestroyObjectHighLevel(camera);
        GameObjectUtility::DestroyObjectHighLevel(root);
    }

    // A recording graphics device, current while it lives, and player settings in the given
    // colour space.
    struct VRFrameGraphics
    {
        // The initialiser list reads the old device, threading mode and settings before the body
        // replaces them. One recorder is installed as both the current and the real device, so
        // calls made through either are recorded.
        explicit VRFrameGraphics(int32_t colorSpace)
            : previousDevice(GetGfxDeviceUnchecked()), previousReal(GetRealGfxDeviceAlt()),
              previousMode(GetGfxThreadingMode()), previousSettings(GetManagerFromContext(kPlayerSettings)),
              settings(Object::Produce<PlayerSettings>())
        {
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            settings->m_ActiveColorSpace = colorSpace;
            SetManagerInContext(kPlayerSettings, settings);
        }
        // The earlier settings and devices are put back before the temporary ones are freed, so no
        // global points at a freed object. The recorder is deleted under the label it was
        // allocated with. A VR device loaded in the meantime has to be unloaded before this runs.
        ~VRFrameGraphics()
        {
            SetManagerInContext(kPlayerSettings, previousSettings);
            Object::DestroyAndFree(settings);
            SetGfxDevice(previousDevice);
            SetRealGfxDevice(previousReal);
            KolviDeleteImpl(device, kMemGfxDevice);
            SetGfxThreadingMode(previousMode);
        }
        // A copy would restore the globals and free the recorder and the settings a second time.
        VRFrameGraphics(const VRFrameGraphics&) = delete;
        VRFrameGraphics& operator=(const VRFrameGraphics&) = delete;
        // Returns the recorded operations that start with the prefix, in the order they were made;
        // a line shorter than the prefix does not match.
        std::vector<std::string> Recorded(const std::string& prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& line : device->GetOperations())
                if (line.compare(0, prefix.size(), prefix) == 0)
                    out.push_back(line);
            return out;
        }

        GfxDevice* previousDevice;
        GfxDevice* previousReal;
        GfxThreadingMode previousMode;
        Object* previousSettings;
        PlayerSettings* settings;
        GfxDeviceRecorder* device = nullptr;
    };
    int g_VREndOfFrameTasksRun = 0;
    void CountVREndOfFrameTask(GfxDevice&, bool)
    {
        ++g_VREndOfFrameTasksRun;
    }

    // A graphics device set to wait for the last present at the frame start does so when the
    // headset's frame starts; in linear colour space the frame's submit writes sRGB (and leaves
    // it as it found it).
    TEST_F(VRModuleFixture, TheFrameStartWaitsForThePresentAndTheSubmitWritesSRGBInLinearSpace)
    {
        struct Case
        {
            const char* name;
            int32_t colorSpace;
            bool sRGBBefore;
            // Decides whether BeginFrame waits for the last present, and with it whether the
            // registered end-of-frame task runs at that point.
            int syncPoint;
            std::vector<std::string> sRGBWrites;
            int tasksRun;
        };
        // In linear space with sRGB writing off, the submit turns it on and off again, which gives
        // two calls. If it is on already, or the space is gamma, no call is made at all. One
        // registered task counts 2 runs in a BeginFrame that waits for the present, and 0 when the
        // device synchronises at the end of the frame.
        const Case cases[] = {
            {"linear",
             1,
             false,
             kGfxSyncWaitForPresent,
             {"SetSRGBWrite(enable=true)", "SetSRGBWrite(enable=false)"},
             2},
            {"linear, sRGB already on", 1, true, kGfxSyncWaitForPresent, {}, 2},
            {"gamma", 0, false, kGfxSyncWaitForPresent, {}, 2},
            {"synchronised at the frame's end",
             1,
             false,
             kGfxSyncEndOfFrame,
             {"SetSRGBWrite(enable=true)", "SetSRGBWrite(enable=false)"},
             0},
        };
        for (const Case& c : cases)
        {
            // Made before the VR device is loaded and destroyed at the end of each pass, after the
            // unload below, so the device starts and stops on the recorder.
            VRFrameGraphics graphics(c.colorSpace);
            Enable({"Fake"});
            VRModule::ClearRegisteredDevices();
            VRModule::RegisterDevice(FakeVRDevice("Fake"));
            Module().LoadFirstDevice({"Fake"}, true);
            VRDevice* vr = Loaded();
            ASSERT_NE(nullptr, vr) << c.name;
            ASSERT_TRUE(vr->GetActive()) << c.name;
            graphics.device->SetFrameSyncPoint(c.syncPoint);
            graphics.device->RegisterEndOfFrameTask(&CountVREndOfFrameTask);
            graphics.device->SetSRGBWrite(c.sRGBBefore);
            g_VREndOfFrameTasksRun = 0;
            vr->BeginFrame();
            EXPECT_EQ(g_VREndOfFrameTasksRun, c.tasksRun) << c.name;
            // Drops what the set-up and BeginFrame recorded, including the test's own
            // SetSRGBWrite, so that just the submit's calls are compared.
            graphics.device->ClearLog();
            vr->SubmitFrame();
            EXPECT_EQ(graphics.Recorded("SetSRGBWrite"), c.sRGBWrites) << c.name;
            EXPECT_EQ(graphics.device->GetSRGBWrite(), c.sRGBBefore) << c.name;
            Module().UnloadDevice();
        }
    }

    // An eye's end leaves the graphics device on no eye: what renders next is not drawn as
    // that eye.
    TEST_F(VRModuleFixture, AnEyesEndLeavesTheGraphicsDeviceOnNoEye)
    {
        VRFrameGraphics graphics(0);
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* vr = Loaded();
        ASSERT_NE(nullptr, vr);
        ASSERT_TRUE(vr->GetActive());
        for (int eye : {0, 1})
        {
            vr->BeginEyeRendering(nullptr, eye);
            EXPECT_EQ(graphics.device->GetActiveStereoEyeIndex(), eye);
            // Leaves only what ending the eye records. The framebuffer is bound once per eye, with
            // the flag true after eye 1 and false after eye 0.
            graphics.device->ClearLog();
            vr->EndEyeRendering();
            EXPECT_FALSE(vr->IsRenderingEye());
            EXPECT_EQ(graphics.device->GetActiveStereoEyeIndex(), 0) << eye;
            EXPECT_EQ(graphics.Recorded("BindDefaultFramebuffer"),
                      std::vector<std::string>{eye == 1 ? "BindDefaultFramebuffer(flag=true)"
                                                        : "BindDefaultFramebuffer(flag=false)"});
        }
        // Unloaded here and not left to TearDown, because the recorder is destroyed when the test
        // body ends, which is before TearDown runs.
        Module().UnloadDevice();
    }

    // A device going lets the pool's idle temporaries go (they may have the eyes' size); one a
    // holder still has stays.
    TEST_F(VRModuleFixture, ShuttingDownReleasesTheIdlePooledTemporaries)
    {
        VRFrameGraphics graphics(0);
        RegisterTextureClasses();
        RegisterRenderTextureClass();
        // An existing pool is shared and stays; one made here is cleaned up at the end.
        const bool ownsPool = GetRenderBufferManager() == nullptr;
        if (ownsPool)
            RenderBufferManager::Initialize();
        RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        // The pool may already hold textures from elsewhere, so the counts are taken after the
        // load and compared by difference.
        const int freeBefore = pool.GetFreeCount(), takenBefore = pool.GetTakenCount();
        RenderTexture* idle = pool.GetTempBuffer(16, 16, 0, kFormatRGBA8_UNorm, 0, 1, 0);
        RenderTexture* held = pool.GetTempBuffer(8, 8, 0, kFormatRGBA8_UNorm, 0, 1, 0);
        ASSERT_NE(idle, nullptr);
        ASSERT_NE(held, nullptr);
        pool.ReleaseTempBuffer(idle);
        EXPECT_EQ(pool.GetFreeCount(), freeBefore + 1);
        Module().UnloadDevice();
        // The free count has to be 0 and not freeBefore: the unload lets all idle textures go, not
        // just the one this test released. The held one still counts as taken and is handed back
        // before the pool is cleaned up.
        EXPECT_EQ(pool.GetFreeCount(), 0);
        EXPECT_EQ(pool.GetTakenCount(), takenBefore + 1);
        pool.ReleaseTempBuffer(held);
        if (ownsPool)
            RenderBufferManager::Cleanup();
    }

    // The eye nodes a back end reports, through the input tracker.
    std::vector<TrackedNodeState> g_VREyeNodes;
    // Writes no more than the caller's count and no more than there are nodes; slots beyond the
    // last node stay as the caller had them.
    void FillVREyeNodes(void* nodes, int count)
    {
        auto* out = static_cast<TrackedNodeState*>(nodes);
        for (size_t i = 0; i < g_VREyeNodes.size() && int(i) < count; ++i)
            out[i] = g_VREyeNodes[i];
    }
    // Only the position is marked as available, and only its x is set. Kinds 0 and 1 are the two
    // eyes, and adding 10 gives them different identifiers, 10 and 11.
    TrackedNodeState VREyeNode(int kind, float x)
    {
        TrackedNodeState node = MakeUnusedTrackedNode();
        node.nodeType = kind;
        node.uniqueId = 10 + kind;
        node.availableData = kVRNodePosition;
        node.position[0] = x;
        node.tracked = 1;
        return node;
    }

    // The user's eye distance is the distance between the eye nodes; without them, or with
    // both in one place, it is 0.
    TEST_F(VRModuleFixture, TheUsersEyeDistanceIsTheDistanceBetweenTheEyeNodes)
    {
        struct Case
        {
            const char* name;
            std::vector<TrackedNodeState> nodes;
            float distance;
        };
        // The eyes lie at -0.031 and 0.032 on x, so the distance is 0.063. The comparison allows
        // 1e-5 for rounding.
        const Case cases[] = {
            {"both eyes", {VREyeNode(0, -0.031f), VREyeNode(1, 0.032f)}, 0.063f},
            {"one place", {VREyeNode(0, 0.01f), VREyeNode(1, 0.01f)}, 0.0f},
            {"no eye nodes", {}, 0.0f},
        };
        for (const Case& c : cases)
        {
            g_VREyeNodes = c.nodes;
            Enable({"Fake"});
            VRModule::ClearRegisteredDevices();
            VRModule::RegisterDevice(FakeVRDevice("Fake"));
            Module().LoadFirstDevice({"Fake"}, true);
            VRDevice* device = Loaded();
            ASSERT_NE(nullptr, device) << c.name;
            // Installed after the load, as the fake initialise callback does not set it; the
            // following UpdateInput fetches the nodes through it.
            device->GetContext().UpdateTrackingNodes = &FillVREyeNodes;
            device->UpdateInput();
            EXPECT_NEAR(device->GetUserDeviceIPD(), c.distance, 1e-5f) << c.name;
            Module().UnloadDevice();
        }
        // The list is global and would otherwise outlive this test.
        g_VREyeNodes.clear();
    }

    bool g_VRBackEndQuits = false;
    // A back end asking to quit while it renders ends the player with exit code 0 at the
    // module's next frame update; one that does not leaves the player running.
    TEST_F(VRModuleFixture, ABackEndAskingToQuitEndsThePlayer)
    {
        RegisterClass_InputManager();
        for (bool quits : {false, true})
        {
            // Each pass gets its own input manager, so a quit asked for in one cannot show up in
            // the other.
            InputManager* input = Object::Produce<InputManager>();
            input->Reset();
            Object* previous = GetManagerFromContext(kInputManager);
            SetManagerInContext(kInputManager, input);
            Enable({"Fake"});
            VRModule::ClearRegisteredDevices();
            VRModule::RegisterDevice(FakeVRDevice("Fake"));
            Module().LoadFirstDevice({"Fake"}, true);
            VRDevice* device = Loaded();
            ASSERT_NE(nullptr, device);
            ASSERT_TRUE(device->GetActive());
            g_VRBackEndQuits = quits;
            device->GetContext().ShouldQuit = [] { return g_VRBackEndQuits; };
            // This is where the back end is asked; the module passes a positive answer on to the
            // input manager found in the context.
            Module().FrameUpdate();
            EXPECT_EQ(input->ShouldQuit(), quits) << quits;
            EXPECT_EQ(input->ShouldExit(), quits) << quits;
            EXPECT_EQ(input->GetExitCode(), 0) << quits;
            Module().UnloadDevice();
            // The earlier manager returns to the context before the temporary one is destroyed, so
            // the context does not keep a freed pointer.
            SetManagerInContext(kInputManager, previous);
            Object::DestroyAndFree(input);
        }
    }

    TEST_F(VRModuleFixture, PauseRules)
    {
        Enable({"Fake"});
        // Copied into blocksPauseWhileActive at initialisation. It blocks a change from 0 to 1
        // just while the device is active, so the same change is allowed again after
        // StopRendering.
        g_VRBackEnd.blocksPause = true;
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        EXPECT_TRUE(device->CanChangePause(1, 2)); // always, even while blocking
        EXPECT_FALSE(device->CanChangePause(0, 1));
        EXPECT_EQ(0, device->AllowPauseStateChange(0, 1));
        device->StopRendering();
        EXPECT_TRUE(device->CanChangePause(0, 1));
    }

    TEST_F(VRModuleFixture, MirrorModeAndScalesFollowTheirLimits)
    {
        VRDevice* device = LoadFakeDevice();
        ASSERT_NE(nullptr, device);
        // Loading has already sent the rendering start events, which would hide whether the mirror
        // mode sends anything.
        g_VRBackEnd.events.clear();
        device->SetMirrorMode(device->GetMirrorMode()); // unchanged: nothing sent
        EXPECT_TRUE(g_VRBackEnd.events.empty());
        device->SetMirrorMode(3);
        EXPECT_EQ((std::vector<int>{int(VRDeviceEvent::kMirrorMode)}), g_VRBackEnd.events);

        // The viewport scale may change only between a submit and the first eye.
        VRLogged().clear();
        device->SetRenderViewportScale(0.5f);
        EXPECT_TRUE(VRLogContains("Cannot change renderViewportScale while cameras are rendering!"));
        device->SubmitFrame();
        struct Case
        {
            float requested, stored;
        };
        // Values are held between 0 and 1: 1.5 is stored as 1, -0.2 as 0, and 0.25 passes
        // unchanged. It comes last because the next check starts from it.
        for (Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.25f, 0.25f}})
        {
            device->SetRenderViewportScale(c.requested);
            EXPECT_FLOAT_EQ(c.stored, device->GetRenderViewportScale()) << c.requested;
        }
        g_VRBackEnd.events.clear();
        // Neighbouring floats at 0.25 are about 3e-8 apart, so this really is a different number
        // and it is the tolerance that suppresses the event.
        device->SetRenderViewportScale(0.25f + 1e-7f); // within 1e-6: no change, no event
        EXPECT_TRUE(g_VRBackEnd.events.empty());
        // Turning the viewport scale off also sets it back to 1 from 0.25; later changes are
        // refused with a log line of their own.
        device->SetRenderViewportScaleEnabled(false);
        EXPECT_FLOAT_EQ(1.0f, device->GetRenderViewportScale());
        VRLogged().clear();
        device->SetRenderViewportScale(0.5f);
        EXPECT_TRUE(VRLogContains("RenderViewportScale is not supported on this rendering path"));

        // Values under 1 read back as 1, for this scale and for the projection zoom alike.
        device->SetOcclusionMaskScale(0.5f);
        EXPECT_FLOAT_EQ(1.0f, device->GetOcclusionMaskScale());
        device->SetProjectionZoom(0.3f);
        EXPECT_FLOAT_EQ(1.0f, device->GetProjectionZoom());
        EXPECT_FALSE(device->SetMirrorViewMode(6));
        EXPECT_TRUE(device->SetMirrorViewMode(2));
        // With the lock set even an acceptable mode is refused and the last accepted one, 2,
        // stays. The 6 above was refused for its value, as the lock was not yet set.
        device->GetContext().mirrorViewModeLocked = 1;
        EXPECT_FALSE(device->SetMirrorViewMode(3));
        EXPECT_EQ(2, device->GetMirrorViewMode());
    }

    TEST_F(VRModuleFixture, EyeTexturesTooLargeHalveTheRenderScaleUntilTheyFitOrFail)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const int savedMaximum = caps.maxTextureSize;
        caps.maxTextureSize = 256;
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        g_VRBackEnd.eyeTextureMode = kVREyeTexturesOneSet;
        g_VRBackEnd.eyeSize = 100;
        // The offset is added to a scale of 1, giving 4. Eyes of 100 then need 800 by 400, the
        // width counting both eyes, against a maximum of 256. Scale 2 needs 400 by 200, which is
        // still too wide, and scale 1 needs 200 by 100, which fits.
        g_VRBackEnd.renderScaleOffset = 3.0f; // starts at render scale 4
        Module().LoadFirstDevice({"Fake"}, true);
        ASSERT_NE(nullptr, Loaded());
        EXPECT_TRUE(Loaded()->GetActive());
        EXPECT_FLOAT_EQ(1.0f, Loaded()->GetRenderScale());
        EXPECT_TRUE(
            VRLogContains("Requested VR texture of dimensions (800,400) at render scale 4.00 exceeds max texture size "
                          "256 on one or both dimensions. Reducing render scale to 2.00 and retrying..."));
        EXPECT_TRUE(VRLogContains("Reducing render scale to 1.00 and retrying..."));

        // At scale 1 a texture that still does not fit fails, and rendering stops.
        Module().UnloadDevice();
        VRModule::ClearRegisteredDevices();
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        // Two eyes of 200 need 400 by 200 at scale 1, still over 256, and the scale is not halved
        // below 1. The device stays loaded but does not become active.
        g_VRBackEnd.eyeSize = 200;
        g_VRBackEnd.renderScaleOffset = 0.0f;
        VRLogged().clear();
        Module().LoadFirstDevice({"Fake"}, true);
        // Restored straight after the load and ahead of the last assertions, since a failed ASSERT
        // leaves the test at once.
        caps.maxTextureSize = savedMaximum;
        ASSERT_NE(nullptr, Loaded());
        EXPECT_FALSE(Loaded()->GetActive());
        EXPECT_TRUE(VRLogContains("Failure creating VR textures of size (400, 200) for requested render scale 1.00."));
    }

    // Flattens each field of an event into one "event name=value" string, so both the number of
    // reports and their order can be compared in one list.
    struct DeviceStatusSink : XRAnalyticsSink
    {
        std::vector<std::string> sent;
        void Send(const char* eventName, const std::vector<std::pair<core::string, core::string>>& fields) override
        {
            for (const auto& field : fields)
                sent.push_back(std::string(eventName) + " " + field.first.c_str() + "=" + field.second.c_str());
        }
    };

    TEST_F(VRModuleFixture, APresenceChangeAndAMirrorModeChangeAreReportedOnce)
    {
        DeviceStatusSink sink;
        SetXRAnalyticsSink(&sink);
        Enable({"Fake"});
        VRModule::RegisterDevice(FakeVRDevice("Fake"));
        g_VRBackEnd.presence = 0;
        Module().LoadFirstDevice({"Fake"}, true); // the first answer (-1 before) is not reported
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        g_VRBackEnd.presence = 1;
        // Called twice with the same presence, as SetMirrorMode is with the same mode: only the
        // first call of each pair sees a change and sends a report.
        device->UpdateDeviceState();
        device->UpdateDeviceState();
        device->SetMirrorMode(2);
        device->SetMirrorMode(2);
        // Removed before the sink goes out of scope, and before TearDown unloads the device.
        SetXRAnalyticsSink(nullptr);
        EXPECT_EQ((std::vector<std::string>{"deviceStatus vr_user_presence=1", "deviceStatus vr_device_mirror_mode=2"}),
                  sink.sent);
    }

    // The audio module as the VR device reaches it: only the driver selections are recorded,
    // the output selection succeeding unless refused.
    class DriverSelectionAudio final : public NullAudio
    {
      public:
        std::vector<std::string> selections;
        bool refuseOutput = false;
        bool disabled = false;

        bool SetOutputDevice(const ak::Guid* guid) override
        {
            selections.push_back("output " + Name(guid));
            // The default driver, asked for with null, can always be selected, so a refusal
            // applies to named drivers only. The attempt is recorded even when it is refused.
            return guid == nullptr || !refuseOutput;
        }
        // Recorded as "input" because this is the call through which the back end's input
        // identifier arrives, as the expected lists below show.
        void SetPreferredOutputDevice(const ak::Guid* guid) override { selections.push_back("input " + Name(guid)); }
        bool IsAudioAvailable() override { return !disabled; }
        int32_t GetOutputDriverCount() override { return 1; }
        bool IsAudioDisabled() override { return disabled; }

      private:
        // The first byte names a test driver; null is the default driver.
        static std::string Name(const ak::Guid* guid)
        {
            // An identifier whose first byte is 7 is recorded as "7", which keeps the expected
            // lists readable.
            return guid == nullptr ? "default" : std::to_string(int(reinterpret_cast<const uint8_t*>(guid)[0]));
        }
    };

    uint8_t g_WantedOutput[16];
    uint8_t g_WantedInput[16];
    bool g_NoOutputWanted = false;
    const uint8_t* WantedAudioOutput()
    {
        return g_NoOutputWanted ? nullptr : g_WantedOutput;
    }
    const uint8_t* WantedAudioInput()
    {
        return g_WantedInput;
    }

    using ScopedAudio = ScopedService<IAudio>;

    TEST_F(VRModuleFixture, AudioDriversFollowTheBackEndsIdentifiers)
    {
        DriverSelectionAudio audio;
        // Declared after the audio object and so removed before it is destroyed. The test also
        // unloads the device itself at the end, while this audio is still installed.
        ScopedAudio installed(&audio);
        std::memset(g_WantedOutput, 0, sizeof(g_WantedOutput));
        std::memset(g_WantedInput, 0, sizeof(g_WantedInput));
        g_WantedOutput[0] = 7;
        g_WantedInput[0] = 3;
        g_NoOutputWanted = false;
        Enable({"Fake"});
        VRDeviceDefinition definition = FakeVRDevice("Fake");
        // These callbacks belong to the definition and not to the context, so they must be set
        // before it is registered.
        definition.GetAudioOutputId = &WantedAudioOutput;
        definition.GetAudioInputId = &WantedAudioInput;
        VRModule::RegisterDevice(definition);
        Module().LoadFirstDevice({"Fake"}, true);
        VRDevice* device = Loaded();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(device->GetActive());
        EXPECT_EQ((std::vector<std::string>{"output 7", "input 3"}), audio.selections);
        EXPECT_EQ(7, device->GetSelectedAudioOutputId()[0]);
        EXPECT_EQ(3, device->GetSelectedAudioInputId()[0]);

        // Unchanged identifiers are not selected again; a changed one is, at the next input update.
        audio.selections.clear();
        device->UpdateInput();
        EXPECT_TRUE(audio.selections.empty());
        // Changing one identifier selects both drivers again, output first, which is why the
        // unchanged output 7 appears in the list as well.
        g_WantedInput[0] = 4;
        device->UpdateInput();
        EXPECT_EQ((std::vector<std::string>{"output 7", "input 4"}), audio.selections);

        // A null output identifier leaves the driver as it is.
        audio.selections.clear();
        g_NoOutputWanted = true;
        device->UpdateInput();
        EXPECT_TRUE(audio.selections.empty());

        // A refused driver warns once and is not asked for at every frame; a changed audio
        // configuration asks again.
        g_NoOutputWanted = false;
        g_WantedOutput[0] = 9;
        audio.refuseOutput = true;
        VRLogged().clear();
        device->UpdateInput();
        device->UpdateInput();
        // Two input updates, one attempt: the refused identifier is remembered and not tried again
        // every frame. The selected output remains 7, since a refused driver does not become the
        // selected one.
        EXPECT_EQ((std::vector<std::string>{"output 9", "input 4"}), audio.selections);
        EXPECT_EQ(7, device->GetSelectedAudioOutputId()[0]);
        EXPECT_TRUE(VRLogContains("XR: Error setting active audio output driver.  Falling back to default."));
        audio.refuseOutput = false;
        // Makes the device select again without any identifier having changed. The list was not
        // cleared, so the second pair of entries follows the first.
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke();
        EXPECT_EQ((std::vector<std::string>{"output 9", "input 4", "output 9", "input 4"}), audio.selections);
        EXPECT_EQ(9, device->GetSelectedAudioOutputId()[0]);

        // With audio off nothing is selected; unloading the device gives the output back to the
        // default driver.
        audio.selections.clear();
        audio.disabled = true;
        device->SelectAudioDrivers();
        EXPECT_TRUE(audio.selections.empty());
        // The default output is selected although audio is off, and the input side gets no entry
        // of its own.
        Module().UnloadDevice();
        EXPECT_EQ((std::vector<std::string>{"output default"}), audio.selections);
    }

    TEST(VRStereoMode, RequestedPathsResolveToAModeAndALayout)
    {
        struct Case
        {
            int requested;
            bool instancing;
            int singlePass;
            uint32_t renderFlags;
            const char* mode;
            const char* layout;
        };
        // The requested path picks the mode and the mode picks the layout. Path 1 becomes
        // "single-pass" or "multiview" depending on singlePass being 1 or 3, and render flag 2
        // moves multiview from separate textures to a texture array. Path 2 needs instancing
        // support, and an unknown path such as 7 ends as multi-pass even when instancing is there.
        const Case cases[] = {
            {0, true, 1, 0, "multi-pass", "separate"},
            {1, false, 1, 0, "single-pass", "double wide"},
            {2, true, 1, 0, "single-pass instancing", "texture array"},
            // Instancing asked for without support: multi-pass into separate textures.
            {2, false, 1, 0, "multi-pass", "separate"},
            {1, false, 3, 0, "multiview", "separate"},
            {1, false, 3, 2, "multiview", "texture array"},
            {7, true, 1, 0, "multi-pass", "separate"},
        };
        for (const Case& c : cases)
        {
            const int mode = ResolveVRStereoMode(c.requested, c.instancing, c.singlePass);
            EXPECT_STREQ(c.mode, VRStereoModeName(mode)) << c.requested;
            EXPECT_STREQ(c.layout, VREyeTextureLayoutName(VREyeLayoutForMode(mode, c.renderFlags))) << c.requested;
        }
        // Values outside the known range get a name and not a null, so they can go straight into a
        // log line. An unknown mode still resolves to a layout, the frame buffer.
        EXPECT_STREQ("unknown", VRStereoModeName(9));
        EXPECT_STREQ("unknown", VREyeTextureLayoutName(3));
        EXPECT_STREQ("frame buffer", VREyeTextureLayoutName(VREyeLayoutForMode(9, 0)));
    }

} // namespace
