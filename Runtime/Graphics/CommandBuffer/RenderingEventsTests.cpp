/*
 * Tests event tables by attaching buffers that write their name to a shared log when run, then
 * comparing that log, the reference counts and the calls seen by a recording device with expected
 * lists. The fixture puts the recorder in place as the current device for each test and restores
 * the earlier one afterwards. The marker test runs in a child process, because markers made by
 * other tests would spoil its starting condition. The last tests cover copying, first on bare
 * tables and then through a light's shared data.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/LightPassHelpers.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferModule.h"
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/GPUFence.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // A buffer that notes each run in a shared log.
    class LoggingBuffer : public RenderingCommandBuffer
    {
      public:
        // The log is held by reference, so it must outlive the buffer and all its copies; the name
        // is copied.
        LoggingBuffer(std::vector<std::string>& log, const char* name)
            : RenderingCommandBuffer(kMemRenderer), m_Log(log), m_Name(name)
        {
        }
        RenderingCommandBuffer* CopyConstruct() const override
        {
            // The copy writes to the same log under a marked name, so a test can tell from the log
            // alone whether an original or a copy ran.
            return KOLVI_NEW(LoggingBuffer, kMemRenderer)(m_Log, (m_Name + " copy").c_str());
        }
        void Execute(ShaderPassContext&, RenderNodeQueue*) override { m_Log.push_back(m_Name); }

      private:
        std::vector<std::string>& m_Log;
        std::string m_Name;
    };

    class RenderingEventsTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Read without requiring a device, since there may be none yet; TearDown puts back
            // whatever was found, null included.
            m_Previous = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
        }
        void TearDown() override { SetGfxDevice(m_Previous); }
        // The new buffer carries one reference that belongs to the test, which has to release it
        // even after attaching the buffer to a table.
        LoggingBuffer* Make(const char* name) { return KOLVI_NEW(LoggingBuffer, kMemRenderer)(m_Log, name); }
        size_t ProfileEvents() const
        {
            size_t count = 0;
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test and EndProfileEvent lines are not counted.
            for (const std::string& line : m_Device.GetOperations())
                count += line.rfind("BeginProfileEvent", 0) == 0 ? 1 : 0;
            return count;
        }

        GfxDeviceRecorder m_Device;
        GfxDevice* m_Previous = nullptr;
        ShaderPassContext m_PassContext;
        std::vector<std::string> m_Log;
    };

    // The module's start makes every event's marker, so that a recorder can ask for one by
    // name before its event first runs. In a child process, whose markers are its own.
    int EventMarkersAfterTheModuleStarts()
    {
        ProfilerManager& profiler = *ProfilerManager::Get();
        // Each outcome has its own exit code: 2 means the marker was there before the module
        // started, so the test would prove nothing; 3 means one is missing afterwards.
        if (profiler.GetMarker("CommandBuffer.AfterEverything") != nullptr)
            return 2;
        RegisterCommandBufferModule();
        RunRuntimeInitializers();
        // The sample takes the first and last event of both tables, plus one from the camera
        // table's later part, so a table built short at either end is noticed.
        for (const char* name : {"CommandBuffer.BeforeDepthTexture", "CommandBuffer.AfterEverything",
                                 "CommandBuffer.AfterHaloAndLensFlares", "CommandBuffer.BeforeShadowMap",
                                 "CommandBuffer.AfterShadowMapPass"})
            if (profiler.GetMarker(name) == nullptr)
                return 3;
        return 0;
    }

    TEST(RenderingEventMarkers, ExistFromTheModulesStart)
    {
        // This style starts the test program afresh for the child instead of only forking, so the
        // child does not inherit markers that earlier tests made. _Exit then ends it without
        // running static destructors.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(EventMarkersAfterTheModuleStarts()), ::testing::ExitedWithCode(0), "");
    }

    TEST_F(RenderingEventsTest, BuffersRunInOrderWhenTheirMaskMeetsTheEvents)
    {
        RenderingEvents events(kMemRenderer, kCameraEventCount);
        EXPECT_EQ(0u, events.GetCommandBufferCount());
        LoggingBuffer* a = Make("a");
        LoggingBuffer* b = Make("b");
        events.AddCommandBuffer(kCameraEventBeforeForwardOpaque, a, 0x1);
        events.AddCommandBuffer(kCameraEventBeforeForwardOpaque, b, 0x2);
        // Attached twice: it runs once per entry.
        events.AddCommandBuffer(kCameraEventBeforeForwardOpaque, a, 0x3);
        // From here the table's references alone keep both buffers alive, and the raw pointers
        // stay usable only while the entries exist.
        a->Release();
        b->Release();
        EXPECT_EQ(3u, events.GetCommandBufferCount());
        // One reference from creation plus two for the two entries, less the one just released.
        EXPECT_EQ(2, a->GetRefCount());

        struct Case
        {
            int event;
            uint32_t mask;
            std::vector<std::string> runs;
            size_t profileEvents;
        };
        // With 0x2 the first entry for a (0x1) is passed over, while b (0x2) and the second entry
        // for a (0x3) run, which shows that the mask belongs to the entry and not to the buffer.
        const Case cases[] = {
            {kCameraEventBeforeForwardOpaque, 0xFFFFFFFFu, {"a", "b", "a"}, 1},
            {kCameraEventBeforeForwardOpaque, 0x2, {"b", "a"}, 1},
            // Every mask misses: the profiler event still opens, nothing runs.
            {kCameraEventBeforeForwardOpaque, 0x40, {}, 1},
            // An empty event does nothing at all.
            {kCameraEventAfterForwardOpaque, 0xFFFFFFFFu, {}, 0},
        };
        for (const Case& c : cases)
        {
            // Both logs are cleared for each case, since the expected runs and profile event
            // counts are for a single call.
            m_Log.clear();
            m_Device.ClearLog();
            events.ExecuteCommandBuffers(c.event, c.mask, m_PassContext, nullptr, GetCameraEventMarkers());
            EXPECT_EQ(c.runs, m_Log) << GetCameraEventName(c.event) << " mask " << c.mask;
            EXPECT_EQ(c.profileEvents, ProfileEvents()) << GetCameraEventName(c.event) << " mask " << c.mask;
        }
        // This drops the last references to a and b, so neither pointer may be used below.
        events.RemoveCommandBuffers(kCameraEventBeforeForwardOpaque);
        EXPECT_EQ(0u, events.GetCommandBufferCount());
    }

    // A buffer on an asynchronous queue waits for the work submitted before it, when the fence
    // pool exists; a graphics-queue buffer goes straight in.
    TEST_F(RenderingEventsTest, AnAsyncQueueBufferWaitsOnAFenceInsertedBeforeIt)
    {
        struct Case
        {
            int queueType;
            bool pool;
            std::vector<std::string> calls;
        };
        // The second and third cases differ only in the pool, so the fence calls can be put down
        // to it; the buffer itself runs in all three.
        const Case cases[] = {
            {kCommandBufferGraphicsQueue, true, {"a"}},
            {1, false, {"a"}},
            {1,
             true,
             {"InsertGraphicsFence(fence=F, stage=0, flags=2)", "SetCommandQueueType(queueType=1)",
              "WaitOnGraphicsFence(fence=F, stage=1)", "a"}},
        };
        for (const Case& c : cases)
        {
            if (c.pool)
                GPUFencePool::Create();
            RenderingEvents events(kMemRenderer, kCameraEventCount);
            LoggingBuffer* a = Make("a");
            a->queueType = c.queueType;
            events.AddCommandBuffer(kCameraEventAfterSkybox, a, ~0u);
            a->Release();
            // A fresh recorder per case keeps the calls of one case out of the next. It is local
            // to the loop body, so the fixture's device has to be put back before the body ends,
            // or the current device would point at a destroyed object.
            GfxDeviceRecorder device;
            SetGfxDevice(&device);
            m_Log.clear();
            events.ExecuteCommandBuffers(kCameraEventAfterSkybox, ~0u, m_PassContext, nullptr, GetCameraEventMarkers());
            // One fence, whatever name the recorder gave it, is inserted and then waited on.
            std::vector<std::string> calls;
            for (std::string line : device.GetOperations())
            {
                // Keeps just the three calls that concern queue order; profile event lines, among
                // others, are dropped.
                if (line.rfind("InsertGraphicsFence", 0) != 0 && line.rfind("WaitOnGraphicsFence", 0) != 0 &&
                    line.rfind("SetCommandQueueType", 0) != 0)
                    continue;
                const size_t at = line.find("fence=");
                // Swaps the text between "fence=" (6 characters) and the next comma for F. In
                // "InsertGraphicsFence(fence=12, stage=0, flags=2)" the match is at 20 and the
                // comma at 28, so 28 - 20 - 6 = 2 characters are replaced from position 26.
                // SetCommandQueueType lines have no fence and stay as they are.
                if (at != std::string::npos)
                    line.replace(at + 6, line.find(',', at) - at - 6, "F");
                calls.push_back(line);
            }
            // Buffer runs are kept in a separate log and appended after the device calls, which is
            // why "a" ends every expected list.
            calls.insert(calls.end(), m_Log.begin(), m_Log.end());
            EXPECT_EQ(c.calls, calls) << "queue " << c.queueType << (c.pool ? " with" : " without") << " pool";
            SetGfxDevice(&m_Device);
            GPUFencePool::Destroy();
        }
    }

    TEST_F(RenderingEventsTest, ACopiedTableKeepsTheCallersBuffersAndLeavesCopiesBehind)
    {
        RenderingEvents old(kMemRenderer, kLightEventCount);
        LoggingBuffer* held = Make("held");
        old.AddCommandBuffer(kLightEventBeforeShadowMap, held, 0x40);
        RenderingEvents copied(kMemRenderer, kLightEventCount);
        RenderingEvents::CopyConstruct(copied, old);

        ASSERT_EQ(1u, copied.GetCommandBuffers(kLightEventBeforeShadowMap).size());
        // Compares addresses: the new table must hold the very buffer the caller has, so that
        // changes made through the caller's pointer still reach it.
        EXPECT_EQ(held, copied.GetCommandBuffers(kLightEventBeforeShadowMap)[0]);
        ASSERT_EQ(1u, old.GetCommandBuffers(kLightEventBeforeShadowMap).size());
        EXPECT_NE(held, old.GetCommandBuffers(kLightEventBeforeShadowMap)[0]);
        // The old table runs first, hence "held copy" before "held". Both calls use 0x40, the mask
        // given at attachment, so this also shows that the masks are present on both sides.
        old.ExecuteCommandBuffers(kLightEventBeforeShadowMap, 0x40, m_PassContext, nullptr, GetLightEventMarkers());
        copied.ExecuteCommandBuffers(kLightEventBeforeShadowMap, 0x40, m_PassContext, nullptr, GetLightEventMarkers());
        EXPECT_EQ((std::vector<std::string>{"held copy", "held"}), m_Log);
        // The caller's reference plus the new table's.
        EXPECT_EQ(2, held->GetRefCount());
        // The old table now owns only its copy, so emptying it must leave the count of the
        // original at 2.
        old.RemoveAllCommandBuffers();
        EXPECT_EQ(2, held->GetRefCount());
        held->Release();
    }

    // A light keeps its events in its shared data: a copy made before a change takes the buffers
    // over while the block a cull result still holds keeps copies, and a light event runs the
    // buffers whose pass mask meets the pass (nothing for a light that never had a buffer).
    TEST_F(RenderingEventsTest, ALightsBuffersTravelWithItsSharedDataCopy)
    {
        SharedLightData* held = SharedLightData::Create(kMemRenderer);
        // A new block has no event table, and asking this way does not create one;
        // GetRenderEvents, used below, does.
        EXPECT_EQ(held->GetRenderEventsIfAny(), nullptr);
        ExecuteLightEvent(*held, kLightEventBeforeShadowMap, 0xFFFFFFFFu, m_PassContext);
        EXPECT_TRUE(m_Log.empty());

        LoggingBuffer* cascade1 = Make("cascade 1");
        LoggingBuffer* every = Make("every pass");
        held->GetRenderEvents().AddCommandBuffer(kLightEventBeforeShadowMapPass, cascade1, 0x80);
        held->GetRenderEvents().AddCommandBuffer(kLightEventBeforeShadowMapPass, every, 0x7FF);
        // The table holds its own references.
        cascade1->Release();
        every->Release();
        // 0x80 is one bit and 0x7FF covers bits 0 to 10. Pass 0x40 meets only the second mask,
        // 0x80 meets both and runs them in attachment order, and 0x400 (bit 10) again meets only
        // the second, giving four log entries.
        for (uint32_t pass : {0x40u, 0x80u, 0x400u})
            ExecuteLightEvent(*held, kLightEventBeforeShadowMapPass, pass, m_PassContext);
        EXPECT_EQ(m_Log, (std::vector<std::string>{"every pass", "cascade 1", "every pass", "every pass"}));

        // The argument is changed by this call: its table is left with copies while the new block
        // receives the original buffers.
        SharedLightData* copy = SharedLightData::CreateCopy(*held, kMemRenderer);
        ASSERT_NE(copy->GetRenderEventsIfAny(), nullptr);
        // Equal vectors of pointers mean the same objects in the same order, not merely buffers
        // with equal names.
        EXPECT_EQ(copy->GetRenderEvents().GetCommandBuffers(kLightEventBeforeShadowMapPass),
                  (std::vector<RenderingCommandBuffer*>{cascade1, every}));
        m_Log.clear();
        // Pass 0x80 meets both masks, so each block runs two buffers, and the names show that
        // copies stayed with the old block.
        ExecuteLightEvent(*held, kLightEventBeforeShadowMapPass, 0x80u, m_PassContext);
        ExecuteLightEvent(*copy, kLightEventBeforeShadowMapPass, 0x80u, m_PassContext);
        EXPECT_EQ(m_Log, (std::vector<std::string>{"cascade 1 copy", "every pass copy", "cascade 1", "every pass"}));
        EXPECT_EQ(held->GetRenderEvents().GetCommandBufferCount(), 2u);
        // The two blocks are released separately, as each creation call gave the test a reference
        // of its own.
        held->Release();
        copy->Release();
    }

} // namespace
