// The cardboard back end against a fake viewer runtime whose table a fake integration class
// fills: how it starts and fails to start, what it writes into the device's context, what its
// callbacks answer, and its render-thread half's swap chain and frames.
#include "Modules/VR/Daydream/VRDaydream.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/VR/VRInput.h"
#include "Modules/XR/VRPluginHooks.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // What the fake runtime was asked, and what it answers.
    struct GvrFakeRuntime
    {
        // Makes GvrCreate answer null, which the runtime's table documents as its failure value,
        // so the start fails after the integration class has loaded.
        bool createFails = false;
        int destroyed = 0;
        int framesFree = 1000; // frames the swap chain hands out before it runs dry
        int acquires = 0, submits = 0, swapChains = 0, destroyedChains = 0;
        int distortCalls = 0;
        bool distortionConverges = true;
        // One size for both eyes side by side. The swap chain test expects each eye's buffer to
        // take half the width, so 2048 by 1024 gives 1024 by 1024 per eye.
        int32_t renderWidth = 2048, renderHeight = 1024;
        // Width and height alternate, one pair per sized buffer, so two buffers leave four
        // numbers.
        std::vector<int32_t> specSizes;
        // Holds the last transition and stays empty until one is asked for, whereas enableStatus
        // keeps the whole sequence of calls in order.
        std::string transition;
        std::vector<bool> enableStatus;
    } g_GvrRuntime;
    // These variables exist for their addresses, which serve as the opaque handles the back end
    // passes around. Their values are not read.
    int g_GvrHandle = 0, g_GvrChain = 0, g_GvrFrame = 0, g_GvrList = 0, g_GvrViewports[4] = {}, g_GvrSpec = 0;
    int g_GvrNextViewport = 0;

    void* GvrCreate()
    {
        return g_GvrRuntime.createFails ? nullptr : &g_GvrHandle;
    }
    void GvrDestroy(void** handle)
    {
        ++g_GvrRuntime.destroyed;
        *handle = nullptr;
    }
    void GvrRecommended(void*, void*) {}
    void GvrMaximumSize(void*, int32_t* width, int32_t* height)
    {
        *width = g_GvrRuntime.renderWidth;
        *height = g_GvrRuntime.renderHeight;
    }
    // Hands out four addresses in turn, so a fifth viewport would get the first one's address
    // again. The fakes keep no state per viewport, so sharing an address does no harm.
    void* GvrCreateViewport(void*)
    {
        return &g_GvrViewports[g_GvrNextViewport++ % 4];
    }
    void GvrDestroyViewport(void** viewport)
    {
        *viewport = nullptr;
    }
    // Eye 0 looks 40 degrees left and 50 right, eye 1 the other way round; both 45 down, 55 up.
    int g_GvrListItemRead = 0;
    // The viewport argument is ignored and the index is kept in a global instead. GvrSourceFov
    // answers for the item read last, so the angles of an eye must be asked for before the next
    // item is read.
    void GvrGetItem(const void*, int32_t index, void*)
    {
        g_GvrListItemRead = index;
    }
    void GvrSourceFov(const void*, float fov[4])
    {
        // In the table's order left, right, bottom, top, as positive degrees. Unequal values on
        // each axis let a test notice swapped sides.
        const float eye0[4] = {40, 50, 45, 55}, eye1[4] = {50, 40, 45, 55};
        std::memcpy(fov, g_GvrListItemRead == 0 ? eye0 : eye1, sizeof(eye0));
    }
    void* GvrCreateList(void*)
    {
        return &g_GvrList;
    }
    void GvrDestroyList(void** list)
    {
        *list = nullptr;
    }
    void* GvrCreateSpec(void*)
    {
        return &g_GvrSpec;
    }
    void GvrDestroySpec(void** spec)
    {
        *spec = nullptr;
    }
    void GvrSpecSize(void*, int32_t width, int32_t height)
    {
        g_GvrRuntime.specSizes.push_back(width);
        g_GvrRuntime.specSizes.push_back(height);
    }
    void* GvrCreateChain(void*, void* const*, int32_t)
    {
        ++g_GvrRuntime.swapChains;
        return &g_GvrChain;
    }
    void GvrDestroyChain(void** chain)
    {
        ++g_GvrRuntime.destroyedChains;
        *chain = nullptr;
    }
    void* GvrAcquire(void*)
    {
        // Counted before the check for a free frame, so a try that gets null counts too. The dry
        // swap chain test relies on this to see the retries.
        ++g_GvrRuntime.acquires;
        if (g_GvrRuntime.framesFree <= 0)
            return nullptr;
        --g_GvrRuntime.framesFree;
        return &g_GvrFrame;
    }
    void GvrBind(void*, int32_t) {}
    // Gives each buffer its own id: 7 for buffer 0 and 8 for buffer 1.
    int32_t GvrBufferId(const void*, int32_t buffer)
    {
        return 7 + buffer;
    }
    void GvrSubmit(void** frame, const void*, const float*)
    {
        ++g_GvrRuntime.submits;
        *frame = nullptr;
    }
    int64_t GvrNow()
    {
        return 1000;
    }
    void GvrHeadRotation(void*, int64_t, float matrix[16])
    {
        const Matrix4x4f identity;
        std::memcpy(matrix, identity.m_Data, sizeof(identity.m_Data));
    }
    const char* GvrVendor(void*)
    {
        return "Cardboard Maker";
    }
    const char* GvrModel(void*)
    {
        return "Viewer 2";
    }
    // The eyes sit 0.032 m either side of the head.
    void GvrEyeFromHead(void*, int32_t eye, float matrix[16])
    {
        // This matrix takes head space to eye space, so its sign is opposite to the eye's place:
        // the left eye, 0.032 m to the left, sees the head at x = +0.032. The tracking node test
        // expects the inverse, -0.032.
        Matrix4x4f m;
        m.SetTranslate(Vector3f(eye == 0 ? 0.032f : -0.032f, 0, 0));
        std::memcpy(matrix, m.m_Data, sizeof(m.m_Data));
    }
    // Identity distortion, or one that never comes near its target (every point to a corner).
    void GvrDistort(void*, int32_t, const float in[2], float out[2])
    {
        ++g_GvrRuntime.distortCalls;
        // In the diverging case an x from 0 to 1 lands between 5 and 5.001 and y is 5 throughout,
        // far outside the unit square a search aims for. The tiny slope in x still gives finite
        // numbers to work with.
        out[0] = g_GvrRuntime.distortionConverges ? in[0] : 5.0f + in[0] * 1e-3f;
        out[1] = g_GvrRuntime.distortionConverges ? in[1] : 5.0f;
    }

    template <typename Fn> void GvrPut(GoogleVRTable& table, GoogleVREntry entry, Fn* function)
    {
        // Turns a byte offset into an index. With 8-byte pointers kDestroy at 0x58 is entry 11 and
        // kDistortPoint at 0x298 is entry 83, both within the table's 123.
        table.entries[size_t(entry) / sizeof(void*)] = reinterpret_cast<void*>(function);
    }
    // Fills a part of the table. Entries without a fake, such as kInitializeGraphics,
    // kApplyNeckModel and those that pause, resume or recenter tracking, keep what the caller's
    // table held. A test that depends on one of them needs a fake put here first.
    bool GvrLoadFake(void* functionTable, const char* name)
    {
        if (std::string(name) != "gvr")
            return false;
        GoogleVRTable& t = *static_cast<GoogleVRTable*>(functionTable);
        GvrPut(t, GoogleVREntry::kCreate, &GvrCreate);
        GvrPut(t, GoogleVREntry::kDestroy, &GvrDestroy);
        GvrPut(t, GoogleVREntry::kGetRecommendedViewports, &GvrRecommended);
        GvrPut(t, GoogleVREntry::kGetMaximumRenderSize, &GvrMaximumSize);
        GvrPut(t, GoogleVREntry::kCreateViewport, &GvrCreateViewport);
        GvrPut(t, GoogleVREntry::kDestroyViewport, &GvrDestroyViewport);
        GvrPut(t, GoogleVREntry::kGetViewportListItem, &GvrGetItem);
        GvrPut(t, GoogleVREntry::kGetViewportSourceFov, &GvrSourceFov);
        GvrPut(t, GoogleVREntry::kCreateViewportList, &GvrCreateList);
        GvrPut(t, GoogleVREntry::kDestroyViewportList, &GvrDestroyList);
        GvrPut(t, GoogleVREntry::kCreateBufferSpec, &GvrCreateSpec);
        GvrPut(t, GoogleVREntry::kDestroyBufferSpec, &GvrDestroySpec);
        GvrPut(t, GoogleVREntry::kSetBufferSpecSize, &GvrSpecSize);
        GvrPut(t, GoogleVREntry::kCreateSwapChain, &GvrCreateChain);
        GvrPut(t, GoogleVREntry::kDestroySwapChain, &GvrDestroyChain);
        GvrPut(t, GoogleVREntry::kAcquireFrame, &GvrAcquire);
        GvrPut(t, GoogleVREntry::kBindFrame, &GvrBind);
        GvrPut(t, GoogleVREntry::kGetFrameBufferId, &GvrBufferId);
        GvrPut(t, GoogleVREntry::kSubmitFrame, &GvrSubmit);
        GvrPut(t, GoogleVREntry::kGetTimeNanos, &GvrNow);
        GvrPut(t, GoogleVREntry::kGetHeadRotation, &GvrHeadRotation);
        GvrPut(t, GoogleVREntry::kGetViewerVendor, &GvrVendor);
        GvrPut(t, GoogleVREntry::kGetViewerModel, &GvrModel);
        GvrPut(t, GoogleVREntry::kGetEyeFromHead, &GvrEyeFromHead);
        GvrPut(t, GoogleVREntry::kDistortPoint, &GvrDistort);
        return true;
    }
    void GvrFakeTransition(bool enable)
    {
        g_GvrRuntime.transition = enable ? "on" : "off";
    }
    void GvrFakeStatus(bool enabled)
    {
        g_GvrRuntime.enableStatus.push_back(enabled);
    }
    // Positional, so the order must stay load, transition, status. It is registered by address and
    // therefore lives at namespace scope, longer than any one test.
    const VRIntegrationClass kGvrFakeIntegration = {&GvrLoadFake, &GvrFakeTransition, &GvrFakeStatus};

    std::vector<std::string>& GvrLogged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Keeps the message text and drops the log type, so a test that counts lines counts messages
    // of every kind that reach this callback.
    void GvrKeepLog(const LogEntry& entry, LogType, bool)
    {
        GvrLogged().push_back(entry.message);
    }

    class VRDaydreamTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The fake runtime is a global, so counters and switches from the previous test would
            // otherwise carry over into this one.
            g_GvrRuntime = GvrFakeRuntime();
            g_GvrNextViewport = 0;
            GvrLogged().clear();
            // A zeroed context makes OnEvent null until a start fills it. TearDown and the
            // failed-start test both depend on that.
            std::memset(&m_Context, 0, sizeof(m_Context));
            m_PreviousDevice = GetGfxDeviceUnchecked();
        }
        void TearDown() override
        {
            // The back end's state is global and would outlive the test. Both checks are needed:
            // after a failed start OnEvent is null, and a test that sent the shutdown itself has
            // no state left to close.
            if (m_Context.OnEvent != nullptr && HasVRDaydreamState())
                m_Context.OnEvent(int(VRDeviceEvent::kShutdown), 0);
            // Unregistering lets a later test begin without an integration class, which the first
            // test requires.
            RegisterVRIntegrationClass(kCardboardIntegrationClass, nullptr);
            // The recorder is a member of the fixture and dies with it, so the previous device
            // must be current again before that.
            SetGfxDevice(m_PreviousDevice);
        }
        bool Start()
        {
            // The class must be registered before the initialisation, which looks for it to load
            // the table.
            RegisterVRIntegrationClass(kCardboardIntegrationClass, &kGvrFakeIntegration);
            return VRDaydreamInitialize(&m_Context);
        }
        // The render thread's device is an OpenGL ES one (the swap chain exists only there).
        void UseGLESDevice()
        {
            m_Recorder.SetRendererForTests(kGfxRendererOpenGLES3x);
            SetGfxDevice(&m_Recorder);
        }
        void RenderEvent(VRDeviceRenderEvent code, intptr_t argument = 0)
        {
            // Goes through the pointer that a successful start puts in the context, so Start has
            // to come first.
            m_Context.OnRenderEvent(int(code), argument, nullptr);
        }

        ScopedLogCallback m_Log{&GvrKeepLog};
        VRDeviceContext m_Context;
        GfxDeviceRecorder m_Recorder;
        GfxDevice* m_PreviousDevice = nullptr;
    };

    TEST_F(VRDaydreamTest, WithoutTheIntegrationClassOrARuntimeNoStateStaysAndNothingIsLogged)
    {
        // Has to precede Start, which registers the class. This call covers the missing class, the
        // one below a runtime that gives no handle.
        EXPECT_FALSE(VRDaydreamInitialize(&m_Context));
        EXPECT_FALSE(HasVRDaydreamState());
        g_GvrRuntime.createFails = true;
        EXPECT_FALSE(Start());
        EXPECT_FALSE(HasVRDaydreamState());
        EXPECT_EQ(nullptr, m_Context.OnEvent);
        // The streamed front() is evaluated just when the expectation fails, that is when there is
        // a line, so an empty log is not read.
        EXPECT_TRUE(GvrLogged().empty()) << GvrLogged().front();
    }

    TEST_F(VRDaydreamTest, TheStartFillsTheContextAndTheShutdownClosesTheRuntime)
    {
        ASSERT_TRUE(Start());
        EXPECT_TRUE(HasVRDaydreamState());
        // The fake's text starts empty, so "off" proves that the start itself asked for the
        // transition with false.
        EXPECT_EQ("off", g_GvrRuntime.transition);
        EXPECT_EQ(kVRGpuSyncFrameFence, m_Context.gpuSyncMode);
        EXPECT_EQ(1, m_Context.tracksCameras);
        EXPECT_EQ(1, m_Context.usesDeviceFieldOfView);
        EXPECT_EQ(1, m_Context.useDeviceAspect);
        EXPECT_EQ(1, m_Context.usesDeviceEyeSeparation);
        EXPECT_EQ(1, m_Context.alwaysSubmitInput);
        EXPECT_FLOAT_EQ(-0.3f, m_Context.renderScaleOffset);
        EXPECT_EQ(1, m_Context.mirrorViewModeLocked);
        EXPECT_EQ(kVREyeLayoutSeparate, m_Context.supportedLayouts);
        EXPECT_EQ(kVREyeTexturesOneSet, m_Context.eyeTextureMode);
        EXPECT_EQ(2, m_Context.eyeTextureDepthFormat); // depth setting 0
        // The id is a hash of the model name alone, without the vendor. The 8 is the length of
        // "Viewer 2" without its terminator.
        EXPECT_EQ(ComputeXXHash32("Viewer 2", 8, 0x8F37154B), m_Context.hmdDeviceId);
        EXPECT_EQ(&g_GvrHandle, m_Context.nativeDevicePtr);
        EXPECT_EQ(0, m_Context.Callback440(nullptr, nullptr));
        EXPECT_TRUE(m_Context.PrepareEyeTexture(1, 1, 1));

        m_Context.UpdateDeviceInfo(&m_Context);
        EXPECT_STREQ("Cardboard Maker - Viewer 2", m_Context.model);
        // The angles are 45 down and 55 up, so the symmetric field that covers both is 2 * 55 =
        // 110.
        EXPECT_FLOAT_EQ(110.0f, m_Context.fieldOfView); // twice the larger of the down and up angles
        // The outer sides of the eyes (eye 0's left, eye 1's right: 40 degrees each) over the height.
        const double degree = 3.14159265358979 / 180.0;
        // About 0.8391 / 1.4281 = 0.588. The inner angles of 50 degrees play no part.
        const double expectedAspect = std::tan(40.0 * degree) / std::tan(55.0 * degree);
        EXPECT_NEAR(expectedAspect, m_Context.aspectRatio, 1e-5);

        m_Context.OnEvent(int(VRDeviceEvent::kRenderingStarted), 0);
        m_Context.OnEvent(int(VRDeviceEvent::kRenderingStopped), 0);
        EXPECT_EQ((std::vector<bool>{true, false}), g_GvrRuntime.enableStatus);
        // Sent here rather than left to TearDown so that its effects can be checked. TearDown then
        // finds no state and does not send it again.
        m_Context.OnEvent(int(VRDeviceEvent::kShutdown), 0);
        EXPECT_FALSE(HasVRDaydreamState());
        EXPECT_EQ(1, g_GvrRuntime.destroyed);
        m_Context.UpdateDeviceInfo(&m_Context); // nothing without the state
    }

    TEST_F(VRDaydreamTest, ProjectionsFollowTheEyesAnglesAndTheCentreEyeTakesTheWiderSides)
    {
        ASSERT_TRUE(Start());
        const float n = 0.5f, f = 100.0f;
        struct Case
        {
            int eye;
            // The third case is the centre eye: its left is the larger of 40 and 50, its right the
            // larger of 50 and 40, which makes it symmetric sideways.
            float left, right;
        } cases[] = {{0, 40, 50}, {1, 50, 40}, {2, 50, 50}};
        for (const Case& c : cases)
        {
            Matrix4x4f m;
            ASSERT_TRUE(m_Context.GetProjection(c.eye, &m, n, f)) << c.eye;
            const double rad = 3.14159265358979 / 180.0;
            const double l = std::tan(c.left * rad), r = std::tan(c.right * rad), b = std::tan(45 * rad),
                         t = std::tan(55 * rad);
            // For eye 0, l is 0.839 and r is 1.192, so the scale is 2 / 2.031 = 0.985 and the
            // sideways shift in element 8 is 0.353 / 2.031 = 0.174. Eye 1 has the same scale and
            // the opposite shift.
            EXPECT_NEAR(2.0 / (l + r), m.m_Data[0], 1e-5) << c.eye;
            EXPECT_NEAR(2.0 / (b + t), m.m_Data[5], 1e-5) << c.eye;
            EXPECT_NEAR((r - l) / (l + r), m.m_Data[8], 1e-5) << c.eye;
            EXPECT_NEAR((t - b) / (b + t), m.m_Data[9], 1e-5) << c.eye;
            EXPECT_FLOAT_EQ(-1.0f, m.m_Data[11]);
            // With near 0.5 and far 100 this is -100 / 99.5, about -1.005.
            EXPECT_NEAR(-2.0 * f * n / (f - n), m.m_Data[14], 1e-4);
        }
        Matrix4x4f unused;
        // Eyes 0 to 2 have a projection; index 3 is refused with false.
        EXPECT_FALSE(m_Context.GetProjection(3, &unused, n, f));
    }

    TEST_F(VRDaydreamTest, TheHeadStandsWhereTheCentreEyeDoesBetweenTheEyes)
    {
        ASSERT_TRUE(Start());
        m_Context.OnEvent(int(VRDeviceEvent::kInputFrameStart), 0);
        // Room for six nodes is offered, of which the first four are checked: left eye, right eye,
        // centre eye and head.
        TrackedNodeState nodes[6];
        m_Context.UpdateTrackingNodes(nodes, 6);
        EXPECT_STREQ("Left Eye", nodes[0].name);
        EXPECT_NEAR(-0.032f, nodes[0].position[0], 1e-6);
        EXPECT_NEAR(0.032f, nodes[1].position[0], 1e-6);
        EXPECT_STREQ("Center Eye", nodes[2].name);
        EXPECT_STREQ("Head", nodes[3].name);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(nodes[2].position[axis], nodes[3].position[axis]);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(nodes[2].rotation[i], nodes[3].rotation[i]);
            EXPECT_EQ(1, nodes[i].tracked);
            EXPECT_EQ(int32_t(m_Context.hmdDeviceId), nodes[i].uniqueId);
            EXPECT_EQ(kVRNodePosition | kVRNodeRotation, nodes[i].availableData);
        }
        // The middle of -0.032 and +0.032.
        EXPECT_NEAR(0.0f, nodes[2].position[0], 1e-6);
        // A quaternion and its negative are the same rotation, so the identity may show up with w
        // as 1 or -1.
        EXPECT_NEAR(1.0f, std::fabs(nodes[2].rotation[3]), 1e-6);
    }

    TEST_F(VRDaydreamTest, AGridOfTwoByTwoIsOneQuadAndASearchThatNeverConvergesStops)
    {
        ASSERT_TRUE(Start());
        // Four points of two floats each, and two triangles of three indices: the exact sizes for
        // a grid of 2 by 2.
        float positions[8] = {}, uvs[8] = {};
        uint32_t indices[6] = {};
        m_Context.GetDistortionMesh(0, 2, 2, positions, uvs, indices);
        const float expectedUvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_FLOAT_EQ(expectedUvs[i], uvs[i]) << i;
            // The uvs are compared almost exactly, but a position comes out of an iterative search
            // and gets a looser tolerance.
            EXPECT_NEAR(expectedUvs[i], positions[i], 1e-3) << i; // the identity distortion's source is the uv
        }
        // Points run along x first, so 0 is (0, 0) and 3 is (1, 1). The two triangles share the
        // diagonal from 0 to 3 and wind the same way.
        const uint32_t expectedIndices[6] = {3, 1, 0, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(expectedIndices[i], indices[i]) << i;

        // A runtime whose images never come near: each point's search ends after its bound, and
        // what it found last stands (finite).
        g_GvrRuntime.distortionConverges = false;
        // Drops the calls made for the first mesh, so the count below belongs to the second alone.
        g_GvrRuntime.distortCalls = 0;
        m_Context.GetDistortionMesh(1, 2, 2, positions, uvs, indices);
        // Each of the four points costs two calls besides the bounded 64 steps: 4 * 66 = 264.
        EXPECT_EQ(4 * (2 + kGoogleVRDistortionIterations), g_GvrRuntime.distortCalls);
        for (float p : positions)
            EXPECT_TRUE(std::isfinite(p));
    }

    TEST_F(VRDaydreamTest, PresentsSubmitOnceAndAcquireOnceEachAndADrySwapChainSkipsTheFrameWithOneWarning)
    {
        // Set before the start and before any render event, since the swap chain made at
        // kRenderingStarts needs an OpenGL ES device.
        UseGLESDevice();
        ASSERT_TRUE(Start());
        RenderEvent(VRDeviceRenderEvent::kRenderingStarts);
        EXPECT_EQ(1, g_GvrRuntime.swapChains);
        // Two buffers of half the runtime's width each.
        EXPECT_EQ((std::vector<int32_t>{1024, 1024, 1024, 1024}), g_GvrRuntime.specSizes);
        RenderEvent(VRDeviceRenderEvent::kPresent);
        EXPECT_EQ(0, g_GvrRuntime.submits) << "nothing was acquired before the first present";
        EXPECT_EQ(1, g_GvrRuntime.acquires);
        // A present submits the frame held since the previous one and then acquires the next, so
        // submits trail acquires by one while frames are free.
        RenderEvent(VRDeviceRenderEvent::kPresent);
        EXPECT_EQ(1, g_GvrRuntime.submits);
        EXPECT_EQ(2, g_GvrRuntime.acquires);

        // The compositor keeps every frame: the wait ends, the frame is skipped with one warning,
        // and the next present tries again.
        g_GvrRuntime.framesFree = 0;
        // Leaves out lines logged during the start, so the count below covers the skipped frame.
        GvrLogged().clear();
        RenderEvent(VRDeviceRenderEvent::kPresent);
        // The frame held from the second present still goes out; it is the acquire after it that
        // fails.
        EXPECT_EQ(2, g_GvrRuntime.submits);
        // Two acquires came before, so more than three means the dry present tried at least twice
        // before it gave up.
        EXPECT_GT(g_GvrRuntime.acquires, 3);
        // An assertion rather than an expectation, because the next line reads the first element.
        ASSERT_EQ(1u, GvrLogged().size());
        EXPECT_NE(std::string::npos, GvrLogged()[0].find("no frame within 100 ms")) << GvrLogged()[0];
        g_GvrRuntime.framesFree = 5;
        // With frames free again this present acquires one but has none to submit. That frame is
        // the one the stop submits, bringing the count to 3.
        RenderEvent(VRDeviceRenderEvent::kPresent);
        EXPECT_EQ(2, g_GvrRuntime.submits) << "no frame was held to submit";
        RenderEvent(VRDeviceRenderEvent::kRenderingStops);
        EXPECT_EQ(1, g_GvrRuntime.destroyedChains);
        EXPECT_EQ(3, g_GvrRuntime.submits) << "the frame held at the stop is submitted";
    }

    TEST_F(VRDaydreamTest, ASizeChangeAtAPresentAsksForNewEyeTexturesAtTheNextFrameStart)
    {
        UseGLESDevice();
        ASSERT_TRUE(Start());
        RenderEvent(VRDeviceRenderEvent::kRenderingStarts);
        // The context gets the new size through this main thread event, not through the render
        // event before it, so the event has to be sent before the sizes are read.
        m_Context.OnEvent(int(VRDeviceEvent::kGPUWaited), 0);
        EXPECT_EQ(1024u, m_Context.eyeTextureWidth);
        EXPECT_EQ(1024u, m_Context.eyeTextureHeight);
        g_GvrRuntime.renderWidth = 1600;
        g_GvrRuntime.renderHeight = 800;
        // The changed size is noticed at a present: 1600 by 800 for both eyes becomes 800 by 800
        // for each, the width halved and the height kept.
        RenderEvent(VRDeviceRenderEvent::kPresent);
        m_Context.OnEvent(int(VRDeviceEvent::kGPUWaited), 0);
        EXPECT_EQ(800u, m_Context.eyeTextureWidth);
        EXPECT_EQ(800u, m_Context.eyeTextureHeight);
    }

} // namespace
