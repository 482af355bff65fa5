// The Vuforia back end against a fake wrapper registered under the integration class's name:
// what it registers, how it starts and fails to start, and what its callbacks answer.
#include "Modules/VR/Vuforia/VRVuforia.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/VRModule.h"
#include "Modules/XR/VRPluginHooks.h"
#include "Modules/XR/VuforiaDeviceCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The log callback is a plain function with no argument for a test object, so its lines go
    // into a function-local static. The static outlives each test, which is why SetUp clears it.
    std::vector<std::string>& VuforiaLogged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void KeepVuforiaLog(const LogEntry& entry, LogType, bool)
    {
        VuforiaLogged().push_back(entry.message);
    }

    // What the fake wrapper answers and what it has counted. The wrapper's table holds plain
    // functions without a context argument, so this state has to be global. SetUp assigns a fresh
    // FakeWrapper over it, so a test may change any member without putting it back.
    struct FakeWrapper
    {
        bool present = true;
        int updates = 0, refreshes = 0, setting = 0;
        bool projectionAnswer = true;
        // Variable so that a test can take the height to 0. With the fixed width of 1280, the
        // default 640 gives an aspect of exactly 2.
        int32_t targetHeight = 640;
    } g_Wrapper;

    bool FakePresent()
    {
        return g_Wrapper.present;
    }
    void FakeUpdate()
    {
        ++g_Wrapper.updates;
    }
    void FakeRefresh()
    {
        ++g_Wrapper.refreshes;
    }
    // Each angle is a quarter of pi in radians, that is 45 degrees. The device info test works its
    // expected field of view out from the sum of the two.
    void FakeFieldOfView(float* first, float* second)
    {
        // Together 90 degrees.
        *first = 0.7853982f;
        *second = 0.7853982f;
    }
    void FakeTargetSize(int32_t* width, int32_t* height)
    {
        *width = 1280;
        *height = g_Wrapper.targetHeight;
    }
    void FakeGridSize(uint32_t* columns, uint32_t* rows)
    {
        *columns = 8;
        *rows = 6;
    }
    void FakeEyePoses(float leftPosition[3], float leftRotation[4], float rightPosition[3], float rightRotation[4])
    {
        // The eyes stand 0.03 to either side of the origin, so a swap of left and right shows in
        // the sign of x. The rotation is a turn about y and has unit length, as 0.36 + 0.64 = 1.
        const float lp[3] = {-0.03f, 0, 0}, rp[3] = {0.03f, 0, 0}, q[4] = {0, 0.6f, 0, 0.8f};
        std::memcpy(leftPosition, lp, sizeof(lp));
        std::memcpy(rightPosition, rp, sizeof(rp));
        std::memcpy(leftRotation, q, sizeof(q));
        std::memcpy(rightRotation, q, sizeof(q));
    }
    bool FakeProjection(int32_t eye, float projection[16])
    {
        // Each entry tells both its eye and its place: entry 15 of eye 1 is 1 * 100 + 15 = 115.
        // The matrix is filled even when the answer is false, so a caller has to go by the answer
        // and not by the contents.
        for (int i = 0; i < 16; ++i)
            projection[i] = float(eye * 100 + i);
        return g_Wrapper.projectionAnswer;
    }
    void FakeSetting(int32_t value)
    {
        g_Wrapper.setting = value;
    }
    // Stands in for the culling service. The projection counts 0 to 15 so that a test can
    // recognise an entry, and the correction is the identity: of the 16 entries, 0, 5, 10 and 15
    // are the diagonal.
    int32_t FakeCulling(float projection[16], float correction[16])
    {
        for (int i = 0; i < 16; ++i)
        {
            projection[i] = float(i);
            correction[i] = i % 5 == 0 ? 1.0f : 0.0f;
        }
        return 1;
    }
    // The integration class fills the table it is handed: the back end's wrapper, or the
    // culling and distortion services of the same wrapper.
    bool LoadFake(void* table, const char* name)
    {
        if (std::string(name) != "VuforiaWrapper")
            return false;
        // The loader gets both tables as void* under the same library name, so the address is what
        // tells them apart. This test has to come before the cast below, because the plug-in table
        // must not be written through the VuforiaWrapperTable layout.
        if (table == &GetVuforiaPluginTable())
        {
            GetVuforiaPluginTable().getCullingMatrices = &FakeCulling;
            return true;
        }
        // Fills the entries the header names and leaves the reserved ones as the back end handed
        // them over.
        auto* wrapper = static_cast<VuforiaWrapperTable*>(table);
        wrapper->isUserPresent = &FakePresent;
        wrapper->update = &FakeUpdate;
        wrapper->refresh = &FakeRefresh;
        wrapper->getFieldOfView = &FakeFieldOfView;
        wrapper->getRenderTargetSize = &FakeTargetSize;
        wrapper->getDistortionGridSize = &FakeGridSize;
        wrapper->getEyePoses = &FakeEyePoses;
        wrapper->getProjection = &FakeProjection;
        wrapper->setSetting = &FakeSetting;
        return true;
    }
    const VRIntegrationClass kFakeIntegration = {&LoadFake, nullptr, nullptr};

    // The device registry as a plug-in reaches it: the definitions handed to it.
    std::vector<VRDeviceDefinition> g_Registered;
    void KeepDefinition(VRDeviceDefinition definition)
    {
        g_Registered.push_back(definition);
    }
    const IVRDeviceRegistry kFakeDevices = {&KeepDefinition, nullptr, nullptr};
    // Answers for the device registry's identifier and gives null for others, the Vuforia
    // interface's included, so these tests run without that interface. The const_cast is there for
    // the return type; kFakeDevices is a const object and must not be written through the result.
    IKolviInterface* FakeGetInterfaceSplit(uint64_t high, uint64_t low)
    {
        if (high == kVRDeviceRegistryGUIDHigh && low == kVRDeviceRegistryGUIDLow)
            return reinterpret_cast<IKolviInterface*>(const_cast<IVRDeviceRegistry*>(&kFakeDevices));
        return nullptr;
    }
    PluginInterfaceRegistry g_FakeRegistry = {nullptr, nullptr, &FakeGetInterfaceSplit, nullptr};

    class VRVuforiaTest : public ::testing::Test
    {
      protected:
        // Registers the device afresh for each test, which is why g_Registered is emptied first:
        // tests use entry 0 and expect it to be the one just made. The context is zeroed so that a
        // null OnEvent means the device has not started, which TearDown relies on.
        void SetUp() override
        {
            g_Wrapper = FakeWrapper();
            g_Registered.clear();
            VuforiaLogged().clear();
            ASSERT_STREQ("Vuforia", RegisterVRVuforia(&g_FakeRegistry));
            ASSERT_EQ(1u, g_Registered.size());
            std::memset(&m_Context, 0, sizeof(m_Context));
        }
        // The state and the integration class are global to the program, so both are taken down
        // here to keep one test's start from showing in the next.
        void TearDown() override
        {
            // The device's shutdown event frees the state, whatever a test left.
            if (m_Context.OnEvent != nullptr)
                m_Context.OnEvent(int(VRDeviceEvent::kShutdown), 0);
            RegisterVRIntegrationClass(kVuforiaIntegrationClass, nullptr);
        }
        // Kept out of SetUp so that a test can look at the device before it starts, or call
        // Initialize itself without an integration class.
        bool Start()
        {
            RegisterVRIntegrationClass(kVuforiaIntegrationClass, &kFakeIntegration);
            return g_Registered[0].Initialize(&m_Context);
        }
        // Compares whole messages, not parts of them, so the expected text has to match to the
        // last character.
        bool Logged(const std::string& text) const
        {
            for (const std::string& line : VuforiaLogged())
                if (line == text)
                    return true;
            return false;
        }

        VRDeviceContext m_Context;
        ScopedLogCallback m_Log{&KeepVuforiaLog};
    };

    // The fake says present from the beginning, so the first false can come only from the table
    // not being loaded. After the start the answer follows the fake both ways.
    TEST_F(VRVuforiaTest, TheDefinitionNamesTheDeviceAndAsksTheWrapperForPresence)
    {
        const VRDeviceDefinition& definition = g_Registered[0];
        EXPECT_STREQ("Vuforia", definition.deviceName);
        EXPECT_STREQ("Vuforia", definition.productName);
        EXPECT_EQ(1, definition.flag784);
        EXPECT_EQ(1, definition.flag785);
        EXPECT_EQ(0, definition.rendersPerEyeToBackBuffer);
        // Not loaded: nobody is present.
        EXPECT_FALSE(definition.GetUserPresent(nullptr));
        ASSERT_TRUE(Start());
        EXPECT_TRUE(definition.GetUserPresent(nullptr));
        g_Wrapper.present = false;
        EXPECT_FALSE(definition.GetUserPresent(nullptr));
    }

    // Calls Initialize directly instead of Start, so no integration class is registered. The
    // failure must leave OnEvent null in the context; otherwise TearDown would send a shutdown
    // event to a device that did not start.
    TEST_F(VRVuforiaTest, WithoutTheIntegrationClassTheStartFailsWithBothErrors)
    {
        EXPECT_FALSE(g_Registered[0].Initialize(&m_Context));
        EXPECT_TRUE(Logged("VRVuforia: Loading Vuforia Plugin failed."));
        EXPECT_TRUE(Logged("VRVuforia: Initialization failed, can't initialize VRVuforia."));
        EXPECT_FALSE(HasVRVuforiaState());
        EXPECT_EQ(nullptr, m_Context.OnEvent);
    }

    TEST_F(VRVuforiaTest, TheStartFillsTheContextAndTheDeviceInfoFollowsTheWrapper)
    {
        ASSERT_TRUE(Start());
        EXPECT_TRUE(HasVRVuforiaState());
        EXPECT_EQ(1u, m_Context.supportedLayouts);
        // The sizes checked here are the start's own defaults. UpdateDeviceInfo below replaces
        // them with the wrapper's, for example 1024 by 1280 for the width and 20 by 8 for the
        // distortion columns, so the two sets of values must differ for the test to mean anything.
        EXPECT_EQ(1024u, m_Context.eyeTextureWidth);
        EXPECT_EQ(kVREyeTexturesOneSet, m_Context.eyeTextureMode);
        EXPECT_EQ(20u, m_Context.distortionColumns);
        EXPECT_EQ(int(kVRMirrorViewDistortion), m_Context.mirrorViewMode);
        EXPECT_EQ(kVRGpuSyncFrameFence, m_Context.gpuSyncMode);
        const uint8_t flags[8] = {m_Context.monoSkybox,      m_Context.invertEyeOffset,
                                  m_Context.tracksCameras,   m_Context.usesDeviceFieldOfView,
                                  m_Context.useDeviceAspect, m_Context.usesDeviceEyeSeparation,
                                  m_Context.hasEyeViewports, m_Context.noBackgroundRendering};
        // In the order of the array above: invertEyeOffset, hasEyeViewports and
        // noBackgroundRendering are off, the other five on.
        const uint8_t expected[8] = {1, 0, 1, 1, 1, 1, 0, 0};
        EXPECT_EQ(0, std::memcmp(flags, expected, sizeof(flags)));

        m_Context.UpdateDeviceInfo(&m_Context);
        EXPECT_STREQ("Vuforia", m_Context.model);
        EXPECT_EQ(1, g_Wrapper.updates);
        EXPECT_EQ(1, g_Wrapper.refreshes);
        EXPECT_EQ(1, g_Wrapper.setting);
        // 1280 / 640. The field of view below is the 90 degree sum narrowed by this aspect: tan(45
        // degrees) / 2 = 0.5, whose arctangent is about 26.565 degrees, doubled.
        EXPECT_FLOAT_EQ(2.0f, m_Context.aspectRatio);
        // 2 atan(tan(45 degrees) / 2).
        EXPECT_NEAR(53.1301f, m_Context.fieldOfView, 1e-3f);
        EXPECT_EQ(8u, m_Context.distortionColumns);
        EXPECT_EQ(6u, m_Context.distortionRows);
        EXPECT_EQ(1280u, m_Context.eyeTextureWidth);
        EXPECT_EQ(640u, m_Context.eyeTextureHeight);

        // A target of no height has no aspect: the last aspect and field of view stay finite.
        g_Wrapper.targetHeight = 0;
        m_Context.UpdateDeviceInfo(&m_Context);
        EXPECT_FLOAT_EQ(2.0f, m_Context.aspectRatio);
        EXPECT_NEAR(53.1301f, m_Context.fieldOfView, 1e-3f);
        // The texture height does follow the wrapper down to 0; just the values that need a
        // division by it are held back.
        EXPECT_EQ(0u, m_Context.eyeTextureHeight);
    }

    TEST_F(VRVuforiaTest, NodesProjectionsAndTheViewComeFromTheWrapper)
    {
        ASSERT_TRUE(Start());
        // The nodes are filled in the order left eye, right eye, centre eye, and each index
        // doubles as the node's uniqueId.
        TrackedNodeState nodes[3];
        m_Context.UpdateTrackingNodes(nodes, 3);
        EXPECT_STREQ("Left Eye", nodes[0].name);
        EXPECT_STREQ("Center Eye", nodes[2].name);
        EXPECT_FLOAT_EQ(-0.03f, nodes[0].position[0]);
        EXPECT_FLOAT_EQ(0.03f, nodes[1].position[0]);
        EXPECT_FLOAT_EQ(0.6f, nodes[1].rotation[1]);
        // The centre eye stands at the origin, unturned.
        EXPECT_FLOAT_EQ(0.0f, nodes[2].position[0]);
        EXPECT_FLOAT_EQ(1.0f, nodes[2].rotation[3]);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(i, nodes[i].uniqueId);
            EXPECT_EQ(1, nodes[i].tracked);
            EXPECT_EQ(uint32_t(kVRNodePosition | kVRNodeRotation), nodes[i].availableData);
        }

        Matrix4x4f projection;
        ASSERT_TRUE(m_Context.GetProjection(1, &projection, 0.1f, 100.0f));
        EXPECT_FLOAT_EQ(115.0f, projection.GetPtr()[15]);
        // The centre eye's projection is the engine's own.
        EXPECT_FALSE(m_Context.GetProjection(2, &projection, 0.1f, 100.0f));
        // The fake still fills the matrix, so the false result shows that the wrapper's own answer
        // is passed on.
        g_Wrapper.projectionAnswer = false;
        EXPECT_FALSE(m_Context.GetProjection(0, &projection, 0.1f, 100.0f));

        Matrix4x4f view = Matrix4x4f::identity, cullingProjection;
        EXPECT_TRUE(m_Context.GetViewMatrix(&view, &cullingProjection));
        EXPECT_FLOAT_EQ(15.0f, cullingProjection.GetPtr()[15]);

        // After the shutdown event nothing answers any more.
        m_Context.OnEvent(int(VRDeviceEvent::kShutdown), 0);
        EXPECT_FALSE(HasVRVuforiaState());
        // Emptied so that the two messages looked for below can come only from the calls made
        // after the shutdown.
        VuforiaLogged().clear();
        m_Context.UpdateTrackingNodes(nodes, 3);
        EXPECT_TRUE(Logged("VRVuforia: Update tracking failed, can't update tracking from VRVuforia."));
        EXPECT_EQ(0, nodes[0].tracked);
        m_Context.UpdateDeviceInfo(&m_Context);
        EXPECT_TRUE(Logged("VRVuforia: Update device info failed, can't update device info from VRVuforia."));
        EXPECT_FALSE(m_Context.GetViewMatrix(&view, &cullingProjection));
        // The shutdown event has already been sent. With OnEvent null, TearDown does not send it a
        // second time.
        m_Context.OnEvent = nullptr;
    }

    TEST_F(VRVuforiaTest, TheRenderShutdownRunsTheHooksAroundIt)
    {
        ASSERT_TRUE(Start());
        // The hooks are plain function pointers, so the lambdas cannot capture; a static can be
        // named inside them without a capture. It keeps its contents if the test runs again in the
        // same process, hence the clear.
        static std::vector<std::string> order;
        order.clear();
        const VRRenderHooks hooks = {[] { order.push_back("before"); }, [] { order.push_back("after"); }};
        // A frame start is handed the same hooks but must not run them; they belong to the render
        // shutdown alone.
        m_Context.OnRenderEvent(int(VRDeviceRenderEvent::kFrameStart), 0, &hooks);
        EXPECT_TRUE(order.empty());
        m_Context.OnRenderEvent(int(VRDeviceRenderEvent::kShutdown), 0, &hooks);
        EXPECT_EQ((std::vector<std::string>{"before", "after"}), order);
    }

} // namespace
