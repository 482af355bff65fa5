/*
 * Exercises both subsystems with stub providers whose replies the tests set in globals, and with a
 * recording sink that logs each event as text in g_Sensing. Camera tests invoke only the early
 * update, while depth tests also invoke the update, because scheduling and publishing are separate
 * steps there. The fixtures reset the globals and install their sink before a test body runs, and
 * put the production sink back on teardown because the sink is a fixture member. Several tests
 * compare allocator byte counts to check which memory label owns what.
 */
#include "Modules/XR/Subsystems/Sensing/XRCameraAndDepth.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Graphics/TextureTestFixture.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Holds "frame" for a camera event and "cloud N" for a depth event, N being the number of
    // confidences and so of points. Tests clear it between phases to see only new events.
    std::vector<std::string> g_Sensing;

    class RecordingSensing final : public XRSensingEventSink
    {
      public:
        void FrameReceived(XRCameraSubsystem&) override { g_Sensing.push_back("frame"); }
        void PointCloudUpdated(XRDepthSubsystem& depth) override
        {
            g_Sensing.push_back("cloud " + std::to_string(depth.GetConfidences().size()));
        }
    };

    // What the test camera reports in the next frame.
    XRCameraFrame g_Frame;
    // Returned as it is by ReportFrame; anything but 0 makes the subsystem ignore the frame.
    int32_t g_FrameStatus = 0;
    XRCameraParams g_LastParams;

    // Writes the whole frame even when the status is a failure, so a test can show that the filled
    // values are then ignored. The parameters are saved to check what the subsystem passed in.
    int32_t ReportFrame(KolviSubsystemHandle, void*, const XRCameraParams* params, XRCameraFrame* frame)
    {
        g_LastParams = *params;
        *frame = g_Frame;
        return g_FrameStatus;
    }
    // Registration demands a non-null pointer in this slot, so the stub has to exist.
    int32_t Reserved2(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    XRCameraTextureDescriptor TextureDescriptor(uint64_t native, uint64_t w, uint64_t h, const char* name)
    {
        XRCameraTextureDescriptor d = {};
        d.nativeTexture = native;
        d.width = w;
        d.height = h;
        d.format = kFormatRGBA8_UNorm;
        // The descriptor starts zeroed and the copy stops one byte short, so the name is always
        // terminated here. A test that wants an unterminated name must overwrite the buffer
        // itself.
        std::strncpy(d.propertyName, name, sizeof(d.propertyName) - 1);
        return d;
    }

    // One stub fills all four lifecycle slots, so no stage of the lifecycle fails.
    KolviSubsystemErrorCode SensingSucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    class XRCameraTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            // The globals outlive each test, so they are reset before the camera can run.
            g_Sensing.clear();
            std::memset(&g_Frame, 0, sizeof(g_Frame));
            g_FrameStatus = 0;
            SetXRSensingEventSink(&events);
            descriptor.lifecycle = {&descriptor,
                                    {nullptr, &SensingSucceed, &SensingSucceed, &SensingSucceed, &SensingSucceed}};
            camera.descriptor = &descriptor;
            // A local is enough because registration copies the struct. The null Reserved1 is
            // deliberate, as it is the one function a provider may omit.
            const XRCameraProvider provider = {nullptr, &ReportFrame, nullptr, &Reserved2};
            ASSERT_EQ(camera.RegisterCameraProvider(&provider), 0);
            ASSERT_EQ(camera.Start(), 0);
        }
        // Stop needs the callback list and Shutdown destroys engine textures, so both run before
        // the list is destroyed and before the base fixture is torn down.
        void TearDown() override
        {
            camera.Stop();
            camera.Shutdown();
            SetXRSensingEventSink(nullptr);
            XREngineCallbacks::Destroy();
            TextureTest::TearDown();
        }
        // The camera does all its work in the early update, so no second step is invoked.
        static void Frame() { XREngineCallbacks::Get().earlyUpdate.Invoke(); }
        std::vector<int32_t> TextureIds() const
        {
            std::vector<int32_t> ids;
            for (const XRCameraTextureEntry& e : camera.GetTextureEntries())
                ids.push_back(e.texture);
            return ids;
        }
        RecordingSensing events;
        XRCameraSubsystemDescriptor descriptor;
        XRCameraSubsystem camera;
    };

    TEST_F(XRCameraTest, KeepsTheValuesAFrameProvidesAndOnlyThose)
    {
        g_Frame.providedFields =
            kXRCameraProvidesAverageBrightness | kXRCameraProvidesTimestamp | kXRCameraProvidesProjectionMatrix;
        g_Frame.averageBrightness = 0.5f;
        // Filled in, but its bit is not set above. The expected 0 further down shows that the bits
        // decide, not the contents.
        g_Frame.averageColorTemperature = 6500.0f;
        g_Frame.timestamp = 123456789;
        for (int i = 0; i < 16; ++i)
            g_Frame.projectionMatrix[i] = float(i);
        Frame();
        EXPECT_EQ(g_Sensing, (std::vector<std::string>{"frame"}));
        EXPECT_EQ(camera.GetValidFields(),
                  uint32_t(kXRCameraValidAverageBrightness | kXRCameraValidTimestamp | kXRCameraValidProjectionMatrix));
        EXPECT_FLOAT_EQ(camera.GetAverageBrightness(), 0.5f);
        EXPECT_FLOAT_EQ(camera.GetAverageColorTemperature(), 0.0f);
        EXPECT_EQ(camera.GetTimestamp(), 123456789);
        // Element 7 holding 7 shows that the 16 floats are copied in memory order, without
        // transposing.
        EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().GetPtr()[7], 7.0f);
        // Without a camera the near and far planes are 0.
        EXPECT_EQ(g_LastParams.zNear, 0.0f);
        EXPECT_EQ(g_LastParams.zFar, 0.0f);

        // Nothing provided: the earlier values stay, but none counts as valid.
        g_Frame.providedFields = 0;
        // A value different from the stored 0.5, so an unwanted copy would be noticed.
        g_Frame.averageBrightness = 0.9f;
        Frame();
        EXPECT_EQ(camera.GetValidFields(), 0u);
        EXPECT_FLOAT_EQ(camera.GetAverageBrightness(), 0.5f);

        // A failing provider changes nothing and raises nothing.
        g_Sensing.clear();
        // The frame now offers 0.9 with its bit set, and only the status keeps it out.
        g_FrameStatus = 1;
        g_Frame.providedFields = kXRCameraProvidesAverageBrightness;
        Frame();
        EXPECT_TRUE(g_Sensing.empty());
        EXPECT_FLOAT_EQ(camera.GetAverageBrightness(), 0.5f);
        EXPECT_EQ(camera.GetValidFields(), 0u);
    }

    TEST_F(XRCameraTest, TexturesAreMadeOnceAndFollowTheirNativePointer)
    {
        g_Frame.textureCount = 12; // at most eight are read
        for (int i = 0; i < 8; ++i)
            g_Frame.textures[i] = TextureDescriptor(100 + i, 4, 2, ("_Tex" + std::to_string(i)).c_str());
        Frame();
        const std::vector<int32_t> first = TextureIds();
        ASSERT_EQ(first.size(), 8u);
        // The loop checks each of the eight textures for its size, the stored color space the
        // wrapper sets, and the flags.
        for (int32_t id : first)
        {
            auto* texture = dynamic_kolvi_object_cast<Texture2D>(Object::IDToPointer(id));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetDataWidth(), 4);
            EXPECT_EQ(texture->GetStoredColorSpace(), 1);
            EXPECT_EQ(texture->GetHideFlags(), uint32_t(kHideAndDontSave));
        }

        // Same size and format, a new native texture: the same engine textures, re-registered.
        device->ClearLog();
        // Changes one pointer out of eight; the log was cleared just before, so the single call
        // expected below belongs to this entry.
        g_Frame.textures[1].nativeTexture = 555;
        Frame();
        EXPECT_EQ(TextureIds(), first);
        EXPECT_EQ(Recorded("RegisterNativeTexture").size(), 1u);
        // The entry must remember the new pointer, or it would be registered again on every later
        // frame.
        EXPECT_EQ(camera.GetTextureEntries()[1].descriptor.nativeTexture, 555u);

        // A new size replaces that entry's texture only.
        g_Frame.textures[2].width = 8;
        Frame();
        // A replacement is a new object with a new id, and the old id must no longer resolve,
        // which shows the old texture was destroyed. Entry 3 keeps its id, so the change did not
        // spread.
        EXPECT_NE(TextureIds()[2], first[2]);
        EXPECT_EQ(Object::IDToPointer(first[2]), nullptr);
        EXPECT_EQ(TextureIds()[3], first[3]);

        // Shrinking to one destroys the textures of the entries beyond it.
        const std::vector<int32_t> before = TextureIds();
        // The ids were read again above because entry 2 has been replaced since `first` was taken.
        // Entry 0 must survive, and entries 1 to 7 must be gone.
        g_Frame.textureCount = 1;
        Frame();
        EXPECT_EQ(TextureIds(), (std::vector<int32_t>{first[0]}));
        for (size_t i = 1; i < before.size(); ++i)
            EXPECT_EQ(Object::IDToPointer(before[i]), nullptr) << i;
    }

    TEST_F(XRCameraTest, AnUnterminatedNameIsCutAndAnImpossibleSizeGivesNoTexture)
    {
        g_Frame.textureCount = 2;
        g_Frame.textures[0] = TextureDescriptor(1, 2, 2, "");
        // Fills the buffer to its last byte, leaving no terminator. The subsystem overwrites that
        // byte, so the 128-byte buffer yields a length of 127.
        std::memset(g_Frame.textures[0].propertyName, 'a', sizeof(g_Frame.textures[0].propertyName));
        // 2^40 is over the side limit and would become 0 if cut to a 32-bit int, so it shows that
        // the size is checked before narrowing.
        g_Frame.textures[1] = TextureDescriptor(2, uint64_t(1) << 40, 2, "_Huge");
        Frame();
        // The failed texture still has an entry, which keeps entry indices in line with the
        // descriptors.
        ASSERT_EQ(camera.GetTextureEntries().size(), 2u);
        EXPECT_EQ(std::strlen(camera.GetTextureEntries()[0].descriptor.propertyName), 127u);
        EXPECT_NE(camera.GetTextureEntries()[0].texture, 0);
        EXPECT_EQ(camera.GetTextureEntries()[1].texture, 0);
    }

    // The wrapped-texture entries stay from frame to frame, counted with the XR layer.
    TEST_F(XRCameraTest, TheTextureEntriesAreCountedUnderTheVRLabel)
    {
        // Taken after the fixture has started the camera, so only what the frame allocates is
        // measured.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
        g_Frame.textureCount = 3;
        for (int i = 0; i < 3; ++i)
            g_Frame.textures[i] = TextureDescriptor(100 + i, 4, 2, ("_Tex" + std::to_string(i)).c_str());
        Frame();
        ASSERT_EQ(camera.GetTextureEntries().size(), 3u);
        // A lower bound, since the array may reserve more than three entries.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before,
                  static_cast<int64_t>(3 * sizeof(XRCameraTextureEntry)));
    }

    // Uses no fixture and never starts the camera, so only registration is involved.
    TEST(XRCameraRegistrationTest, AProviderWithoutItsRequiredFunctionsIsRefused)
    {
        XRCameraSubsystem camera;
        // The two incomplete providers each lack one required function, and the good one lacks
        // only the optional Reserved1.
        const XRCameraProvider noFrame = {nullptr, nullptr, nullptr, &Reserved2};
        const XRCameraProvider noLast = {nullptr, &ReportFrame, nullptr, nullptr};
        const XRCameraProvider good = {nullptr, &ReportFrame, nullptr, &Reserved2};
        EXPECT_EQ(camera.RegisterCameraProvider(nullptr), 2);
        EXPECT_EQ(camera.RegisterCameraProvider(&noFrame), 2);
        EXPECT_EQ(camera.RegisterCameraProvider(&noLast), 2);
        EXPECT_EQ(camera.RegisterCameraProvider(&good), 0);
        // Not running: no step is registered, so a frame reaches no provider.
        g_FrameStatus = 0;
        g_Sensing.clear();
        // A provider has been accepted by now, so an event here could only come from a callback
        // registered without Start.
        XREngineCallbacks::Get().earlyUpdate.Invoke();
        EXPECT_TRUE(g_Sensing.empty());
        XREngineCallbacks::Destroy();
    }

    // ---------------------------------------------------------------------------------------
    // Depth.

    const IKolviXRDepth* g_DepthTable = nullptr;
    int32_t g_CloudStatus = 0;
    size_t g_CloudSize = 0;
    // Sampled inside the provider call, because the job's cloud is already freed when Frame
    // returns.
    int64_t g_JobBytesWhileQueried = 0;

    // Runs in the job, between the early update that schedules it and the update that publishes
    // it. The tests set these globals before scheduling and read the byte count only after the
    // update.
    int32_t ReportCloud(KolviSubsystemHandle, void*, KolviXRPointCloudHandle cloud)
    {
        // With size 0 the cloud is never sized and stays empty, which is a valid answer when the
        // status is 0.
        if (g_CloudSize > 0)
        {
            EXPECT_EQ(g_DepthTable->SetPointCloudSize(cloud, g_CloudSize), 0);
            g_JobBytesWhileQueried = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
            float* positions = g_DepthTable->GetPointCloudPositions(cloud);
            float* confidences = g_DepthTable->GetPointCloudConfidences(cloud);
            for (size_t i = 0; i < g_CloudSize; ++i)
            {
                positions[i * 3 + 0] = float(i);
                // The middle coordinate is never written and keeps the zero from sizing, so point
                // 2 is (2, 0, -2).
                positions[i * 3 + 2] = -float(i);
                confidences[i] = 0.5f;
            }
        }
        return g_CloudStatus;
    }

    class XRDepthTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            g_Sensing.clear();
            g_CloudStatus = 0;
            g_CloudSize = 0;
            SetXRSensingEventSink(&events);
            descriptor.lifecycle = {&descriptor,
                                    {nullptr, &SensingSucceed, &SensingSucceed, &SensingSucceed, &SensingSucceed}};
            descriptor.RegisterProviderInterface();
            // The registry may not have been set up when this test runs. If the table cannot be
            // found, the fixture creates the registry and registers once more, and the flag makes
            // TearDown remove only what was created here.
            if (GetPluginInterfaceRegistry()->GetInterface(kKolviXRDepthInterfaceGUID) == nullptr)
            {
                InitializePluginInterfaceRegistry();
                m_OwnsRegistry = true;
                descriptor.RegisterProviderInterface();
            }
            // Fetched through the registry, as a plug-in would do, so the tests go through the
            // published entries and not only the class's methods.
            g_DepthTable = static_cast<const IKolviXRDepth*>(
                GetPluginInterfaceRegistry()->GetInterface(kKolviXRDepthInterfaceGUID));
            depth.descriptor = &descriptor;
        }
        // The subsystem is not stopped here; the tests that start it stop it at their end.
        void TearDown() override
        {
            SetXRSensingEventSink(nullptr);
            XREngineCallbacks::Destroy();
            if (m_OwnsRegistry)
                CleanupPluginInterfaceRegistry();
        }
        // The early update schedules the job and the update publishes its result. Both are needed
        // for an event.
        static void Frame()
        {
            XREngineCallbacks::Get().earlyUpdate.Invoke();
            XREngineCallbacks::Get().update.Invoke();
        }
        RecordingSensing events;
        XRDepthSubsystemDescriptor descriptor;
        XRDepthSubsystem depth;
        bool m_OwnsRegistry = false;
    };

    TEST_F(XRDepthTest, EachFramePublishesTheCloudItsJobFilled)
    {
        ASSERT_NE(g_DepthTable, nullptr);
        const XRDepthProvider provider = {nullptr, &ReportCloud};
        ASSERT_EQ(g_DepthTable->RegisterDepthProvider(&depth, &provider), 0);
        ASSERT_EQ(depth.Start(), 0);

        g_CloudSize = 3;
        Frame();
        EXPECT_EQ(g_Sensing, (std::vector<std::string>{"cloud 3"}));
        // Three points make 9 floats. Indices 6 and 8 are the first and last coordinates of point
        // 2, hence 2 and -2.
        ASSERT_EQ(depth.GetPositions().size(), 9u);
        EXPECT_FLOAT_EQ(depth.GetPositions()[6], 2.0f);
        EXPECT_FLOAT_EQ(depth.GetPositions()[8], -2.0f);

        // A failing query keeps the published cloud and raises nothing.
        g_Sensing.clear();
        // The provider does size and fill a one-point cloud, but its status is 1. The 3
        // confidences expected below show that the partial result was thrown away.
        g_CloudSize = 1;
        g_CloudStatus = 1;
        Frame();
        EXPECT_TRUE(g_Sensing.empty());
        EXPECT_EQ(depth.GetConfidences().size(), 3u);

        // A provider that never sizes the cloud but succeeds publishes an empty one.
        g_CloudStatus = 0;
        // The status is 0 again, so the empty cloud replaces the three points of the first frame.
        g_CloudSize = 0;
        Frame();
        EXPECT_EQ(g_Sensing, (std::vector<std::string>{"cloud 0"}));
        EXPECT_TRUE(depth.GetPositions().empty());

        // Stopped between the two steps: the job is dropped unpublished.
        g_Sensing.clear();
        g_CloudSize = 2;
        // Only the first step is invoked, so a job is pending when Stop is called.
        XREngineCallbacks::Get().earlyUpdate.Invoke();
        depth.Stop();
        XREngineCallbacks::Get().update.Invoke();
        EXPECT_TRUE(g_Sensing.empty());
        depth.Shutdown();
        EXPECT_TRUE(depth.GetPositions().empty());
    }

    // The job and the cloud it fills are frame-aged job memory, given back once the frame's
    // update has published it; the published cloud is counted with the XR layer.
    TEST_F(XRDepthTest, TheJobsCloudIsJobMemoryAndThePublishedOneIsVRMemory)
    {
        const XRDepthProvider provider = {nullptr, &ReportCloud};
        ASSERT_EQ(g_DepthTable->RegisterDepthProvider(&depth, &provider), 0);
        ASSERT_EQ(depth.Start(), 0);
        g_CloudSize = 1000;
        const int64_t jobBefore = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
        const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
        Frame();
        // Each point takes three position floats and one confidence. With 4-byte floats, 1000
        // points need 1000 * 4 * 4 = 16000 bytes.
        const int64_t cloudBytes = static_cast<int64_t>(g_CloudSize * 4 * sizeof(float));
        // A lower bound, because the job record itself counts under the same label.
        EXPECT_GE(g_JobBytesWhileQueried - jobBefore, cloudBytes);
        // Exact, so both the record and its arrays must have been freed by the end of the frame.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemTempJobAlloc), jobBefore);
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore, cloudBytes);
        depth.Stop();
        depth.Shutdown();
        // Exact equality needs Shutdown to release the arrays' capacity; clearing them alone would
        // keep the bytes allocated.
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), vrBefore);
    }

    TEST_F(XRDepthTest, TheTableRefusesNullsAndPutsTheDefaultsBack)
    {
        ASSERT_NE(g_DepthTable, nullptr);
        // Not null itself, but without its function. The two null arguments below are refused by
        // the table entry, while this one gets as far as the subsystem, which puts its default
        // back.
        const XRDepthProvider none = {nullptr, nullptr};
        EXPECT_EQ(g_DepthTable->RegisterDepthProvider(nullptr, &none), 2);
        EXPECT_EQ(g_DepthTable->RegisterDepthProvider(&depth, nullptr), 2);
        EXPECT_EQ(g_DepthTable->RegisterDepthProvider(&depth, &none), 2);
        EXPECT_EQ(g_DepthTable->SetPointCloudSize(nullptr, 4), 2);
        EXPECT_EQ(g_DepthTable->GetPointCloudPositions(nullptr), nullptr);
        EXPECT_EQ(g_DepthTable->GetPointCloudConfidences(nullptr), nullptr);
        // The defaults answer failure: running publishes nothing.
        ASSERT_EQ(depth.Start(), 0);
        // A job does run here, but the default provider answers 1, so no event follows.
        Frame();
        EXPECT_TRUE(g_Sensing.empty());
        depth.Stop();
    }

    // Each kind's instance, made by its descriptor, is counted under the VR label and gives
    // its bytes back when deleted.
    TEST(XRSubsystemMemoryTest, InstancesAreCountedUnderTheVRLabel)
    {
        XRCameraSubsystemDescriptor camera;
        XRDepthSubsystemDescriptor depth;
        for (XRSubsystemDescriptor* descriptor :
             {static_cast<XRSubsystemDescriptor*>(&camera), static_cast<XRSubsystemDescriptor*>(&depth)})
        {
            // Measured anew for each kind, so one kind's bytes cannot hide a leak in the other.
            const int64_t before = MemoryManager::GetAllocatedBytes(kMemVR);
            XRSubsystem* instance = descriptor->CreateInstance();
            // The base class size is a bound that holds for both kinds, since each instance
            // contains an XRSubsystem.
            EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - before, static_cast<int64_t>(sizeof(XRSubsystem)))
                << descriptor->GetManifestArrayKey();
            // Deletes through the base pointer, so the virtual destructor must run for the exact
            // byte count to return.
            delete instance;
            EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), before) << descriptor->GetManifestArrayKey();
        }
    }

} // namespace
