#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/Threads/AtomicQueue.h"

#include <atomic>
#include <thread>

// A producer on another thread hands its program bytes over and waits; the consumer
// creates the program on the real device and the producer receives it.
TEST_F(GfxDeviceTest, ProgramCreationHandedToTheDeviceThread)
{
    device->SetRendererForTests(kGfxRendererMetal);
    AtomicQueue* queue = GfxCreateGpuProgramQueue::Create();
    GpuProgramCreationOutput output;
    output.vertexInputChannelMask = 5;
    GpuProgram* received = nullptr;
    std::atomic<bool> answered{false};
    std::thread producer(
        [&]
        {
            GpuProgram* slot = nullptr;
            GpuProgramCreateJob* job =
                GfxCreateGpuProgramQueue::Enqueue(queue, kShaderGpuProgramMetalVS, nullptr, 0, &output, &slot);
            received = GfxCreateGpuProgramQueue::WaitAndRelease(job);
            answered.store(true, std::memory_order_release);
        });
    // The device thread processes the queue again and again, as its loop does: a job
    // whose link is not yet published when one pass looks is taken by a later pass.
    while (!answered.load(std::memory_order_acquire))
    {
        GfxCreateGpuProgramQueue::Process(queue, *device);
        std::this_thread::yield();
    }
    producer.join();
    ASSERT_NE(received, nullptr); // the empty Metal vertex program's placeholder
    EXPECT_EQ(received->GetVertexInputChannelMask(), 5);
    EXPECT_EQ(Recorded("CreateGpuProgram").size(), 1u);
    device->DestroyGpuProgram(received);
    GfxCreateGpuProgramQueue::Destroy(queue);
}

TEST(GfxCommands, HandledIds)
{
    struct Case
    {
        uint32_t id;
        bool handled;
    } cases[] = {{10000, false}, {10001, true}, {10050, false}, {10130, false}, {10138, false},
                 {10144, false}, {10145, true}, {10152, false}, {10159, false}, {10160, true},
                 {10191, false}, {10213, true}, {10216, true},  {10234, true},  {10235, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsHandledGfxCommand(c.id), c.handled) << c.id;
    EXPECT_EQ(kGfxCmd_CreateGpuProgram, 10203u);
    EXPECT_EQ(kGfxCmd_QuitWorker, 10123u);
}

// Operations the classic command table knows under other names keep that table's ids, so a
// stream reads the same whichever name the writer used.
TEST(GfxCommands, OperationsOfTheClassicTableUnderOtherNamesKeepItsIds)
{
    struct Case
    {
        uint32_t command;
        uint32_t id;
        const char* classicName;
    } cases[] = {
        {kGfxCmd_SetMaxBufferedFrames, 10002, "SetMaxQueuedFrames"},
        {kGfxCmd_SetInlineSamplers, 10033, "SetTexturesFromList"},
        {kGfxCmd_DrawGeometryJobBuffers, 10047, "DrawBuffersInstanced"},
        {kGfxCmd_UpdateColorSurfaceUsage, 10067, "RenderSurfaceValuesHook"},
        {kGfxCmd_UpdateDepthSurfaceUsage, 10068, "RenderSurfaceFlagValuesHook"},
        {kGfxCmd_IssuePluginCustomBlit, 10162, "InsertCustomMarker"},
        {kGfxCmd_IssuePluginEventAndData, 10163, "InsertCustomMarkerCallback"},
        {kGfxCmd_IssuePluginEvent, 10164, "IssuePluginEventAndData"},
        {kGfxCmd_UpdateAsyncReadbackData, 10173, "UpdateAsyncReadback"},
        {kGfxCmd_SetRenderingDisplay, 10208, "SetActiveDisplay"},
        {kGfxCmd_WaitForAsyncUpload, 10210, "QueueAsyncTextureUpload"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.command, c.id) << c.classicName;
        EXPECT_TRUE(IsHandledGfxCommand(c.id)) << c.classicName;
    }
}
