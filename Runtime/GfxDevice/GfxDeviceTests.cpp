/*
 * Tests the behaviour the device layer shares, run through a recording device that logs each
 * operation as a text line. Most tests make calls on the fixture's device, then compare the
 * recorded operations, the captured log messages or the state read back through getters. Callbacks
 * given to the device are plain functions, so they report through static vectors that each test
 * clears first. The two tests outside the fixture check the type name table and destruction when
 * no device is set.
 */
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Threads/ThreadSharedObject.h"

#include <vector>

namespace
{
    VertexDeclaration* PositionDeclaration(GfxDevice& device)
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        return device.GetVertexDeclaration(channels);
    }

    // Static because the task signature carries no user data. A test must clear it before
    // registering tasks.
    std::vector<int> s_TaskCalls;
    void TaskA(GfxDevice&, bool second)
    {
        // The tens digit tells the task and the units digit the pass, so one list shows both
        // orders.
        s_TaskCalls.push_back(second ? 11 : 10);
    }
    void TaskB(GfxDevice&, bool second)
    {
        s_TaskCalls.push_back(second ? 21 : 20);
    }

    // Shared by both callback kinds, so the order between them is visible too.
    std::vector<int> s_PluginEvents;
    void PluginEvent(int eventId)
    {
        s_PluginEvents.push_back(eventId);
    }
    void PluginEventAndData(int eventId, void*)
    {
        s_PluginEvents.push_back(eventId);
    }

    // Adds one to the caller's counter on destruction, which lets a test see the moment the last
    // reference goes. The counter must outlive the object.
    class CountedObject : public ThreadSharedObject
    {
      public:
        explicit CountedObject(int* destroyed) : ThreadSharedObject(kMemDefault), m_Destroyed(destroyed) {}
        ~CountedObject() override { ++*m_Destroyed; }

      private:
        int* m_Destroyed;
    };
} // namespace

TEST(GfxDeviceTypeName, TableAndOutOfRange)
{
    struct Case
    {
        // The rows past 23 and the negative one check both ends of the table: a number outside it
        // must give the fallback text, not a read out of bounds.
        int renderer;
        const char* name;
    } cases[] = {{3, ""},
                 {4, "Null"},
                 {8, "OpenGL ES 2"},
                 {11, "OpenGL ES 3"},
                 {16, "Metal"},
                 {17, "OpenGL Core"},
                 {22, "Nintendo Switch (NVN)"},
                 {23, "Xbox One D3D12"},
                 {24, "Unknown device type"},
                 {1000, "Unknown device type"},
                 {-1, "Unknown device type"}};
    // The renderer number is streamed into the failure text, since the loop would otherwise not
    // tell which row failed.
    for (const Case& c : cases)
        EXPECT_STREQ(GetGfxDeviceTypeName(c.renderer), c.name) << c.renderer;
}

// One frame through the device: the recorder sees every operation, in order.
TEST_F(GfxDeviceTest, AFrameReachesTheDeviceInItsOrder)
{
    VertexDeclaration* declaration = PositionDeclaration(*device);
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertices = device->CreateBuffer(desc);
    // Drops what the set-up recorded, so that the expected list can start at BeginFrame.
    device->ClearLog();

    device->BeginFrame();
    device->SetViewMatrix(GfxTestTranslation(0, 0, -5));
    device->SetProjectionMatrix(Matrix4x4f::identity);
    device->SetWorldMatrixAndType(GfxTestTranslation(1, 2, 3), 0);
    RenderTargetSetup targets;
    targets.colorCount = 1;
    targets.color[0] = device->GetBackBufferColorSurface();
    targets.depth = device->GetBackBufferDepthSurface();
    ApplyRenderTargetSetup(*device, targets);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // A draw without an index buffer takes its length from vertexCount: three vertices of 12 bytes
    // each.
    DrawBuffersRange range;
    range.vertexCount = 3;
    uint32_t stride = 12;
    device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, declaration);
    device->EndFrame();
    device->PresentFrame();

    std::vector<std::string> names;
    // Keeps the text before the first parenthesis, so the check covers names and order but not
    // arguments.
    for (const std::string& line : device->GetOperations())
        names.push_back(line.substr(0, line.find('(')));
    // An outer operation is recorded before the ones it calls. That is why SetWorldMatrixAndType
    // is followed by SetWorldMatrix and SetFrontFaceFlip, and DrawBuffers by BeforeDrawCall,
    // though the test calls neither of those directly.
    const std::vector<std::string> expected = {"BeginFrame",
                                               "SetViewMatrix",
                                               "SetProjectionMatrix",
                                               "SetWorldMatrixAndType",
                                               "SetWorldMatrix",
                                               "SetFrontFaceFlip",
                                               "SetRenderTargets",
                                               "Clear",
                                               "DrawBuffers",
                                               "BeforeDrawCall",
                                               "EndFrame",
                                               "PresentFrame"};
    EXPECT_EQ(names, expected);
    device->DeleteBuffer(vertices);
}

TEST_F(GfxDeviceTest, MatricesAndBuiltinValuesFollowTheTransformCalls)
{
    const Matrix4x4f view = GfxTestTranslation(0, 0, -5);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    // The combined matrix is brought up to date here, after both of its inputs are set. The check
    // of kShaderMatViewProj below relies on this call.
    device->UpdateViewProjectionMatrix();
    device->SetWorldMatrix(GfxTestTranslation(1, 2, 3));

    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    EXPECT_TRUE(CompareApproximately4x4(values.GetMatrixParam(kShaderMatView), view));
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(view, inverse);
    EXPECT_TRUE(CompareApproximately4x4(values.GetMatrixParam(kShaderMatInvView), inverse));
    // GetProjectionMatrix gives back the matrix as it was set. The combined matrix below is built
    // from the device projection instead, which has its own getter and may differ.
    EXPECT_TRUE(CompareApproximately4x4(device->GetProjectionMatrix(), projection));
    EXPECT_TRUE(
        CompareApproximately4x4(values.GetMatrixParam(kShaderMatViewProj), device->GetDeviceProjectionMatrix() * view));
    // The view is on the left, so a point goes through the world matrix first.
    EXPECT_TRUE(CompareApproximately4x4(device->GetWorldViewMatrix(), view * GfxTestTranslation(1, 2, 3)));
    EXPECT_EQ(device->GetTransformDirtyBits(), 3u);
    EXPECT_TRUE(values.IsDirty());
}

// Each draw counts as the device layer counts it: one draw call, primitives and vertices
// times the instances, one batch for the first range only.
TEST_F(GfxDeviceTest, FrameStatisticsCountEveryDraw)
{
    struct Case
    {
        const char* name;
        int topology;
        bool indexed;
        uint32_t indexCount;
        uint32_t vertexCount;
        // An instance count of 0 counts as one, as the first row shows: 6 / 3 = 2 triangles and 4
        // vertices, not zero.
        uint32_t instances;
        int ranges;
        // Draw calls grow with the ranges, batches do not: the row with two ranges expects 2 draw
        // calls and 1 batch.
        uint32_t drawCalls, batches;
        // Despite the name, triangles holds primitives of any topology. Three instances of 6
        // indices give 6 / 3 * 3 = 6 and 4 * 3 = 12 vertices. Two line ranges give 8 / 2 * 2 = 8
        // and 8 * 2 = 16 vertices.
        uint64_t triangles, vertices;
    } cases[] = {
        {"triangles", kPrimitiveTriangles, true, 6, 4, 0, 1, 1, 1, 2, 4},
        {"instanced triangles", kPrimitiveTriangles, true, 6, 4, 3, 1, 1, 1, 6, 12},
        {"strip", kPrimitiveTriangleStrip, false, 0, 5, 1, 1, 1, 1, 3, 5},
        {"quads (counted as n / 4 * 2)", kPrimitiveQuads, true, 12, 8, 1, 1, 1, 1, 6, 8},
        {"lines in two ranges", kPrimitiveLines, true, 8, 8, 1, 2, 2, 1, 8, 16},
        {"line strip", kPrimitiveLineStrip, false, 0, 4, 1, 1, 1, 1, 3, 4},
        {"points", kPrimitivePoints, false, 0, 7, 2, 1, 1, 1, 14, 14},
    };
    VertexDeclaration* declaration = PositionDeclaration(*device);
    GfxBufferDesc desc;
    desc.size = 256;
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = device->CreateBuffer(desc);
    for (const Case& c : cases)
    {
        // The counters add up across draws, so each row needs a fresh start.
        device->ResetFrameStats();
        std::vector<DrawBuffersRange> ranges(c.ranges);
        for (DrawBuffersRange& range : ranges)
        {
            range.topology = c.topology;
            range.indexCount = c.indexCount;
            range.vertexCount = c.vertexCount;
            range.instanceCount = c.instances;
        }
        // Rows that are not indexed pass a null index buffer, which makes vertexCount the number
        // that is counted. No vertex streams are bound, as the statistics do not need them.
        device->DrawBuffers(c.indexed ? indices : nullptr, 2, nullptr, nullptr, 0, ranges.data(), c.ranges,
                            declaration);
        // Set pass calls are counted by this call alone. The expected value stays 1 even for the
        // row with two draw calls.
        device->AddSetPassCallStat();
        const DeviceFrameStats::Counters& stats = device->GetFrameStats().counters;
        EXPECT_EQ(stats.drawCalls, c.drawCalls) << c.name;
        EXPECT_EQ(stats.batches, c.batches) << c.name;
        EXPECT_EQ(stats.triangles, c.triangles) << c.name;
        EXPECT_EQ(stats.vertices, c.vertices) << c.name;
        EXPECT_EQ(stats.setPassCalls, 1u) << c.name;
    }
    device->DeleteBuffer(indices);
}

TEST_F(GfxDeviceTest, StatisticsSaveRestoreAndTiming)
{
    device->AddSetPassCallStat();
    device->SaveStats();
    // Saving twice in a row must neither lose nor double the count.
    device->SaveStats();
    device->RestoreStats();
    EXPECT_EQ(device->GetFrameStats().counters.setPassCalls, 1u);
    device->AddSetPassCallStat();
    // Restores a second time without a new save. The count goes from 1 to 2 and back to 1, so the
    // saved record must survive the first restore.
    device->RestoreStats();
    EXPECT_EQ(device->GetFrameStats().counters.setPassCalls, 1u);

    device->BeginFrameStats();
    EXPECT_TRUE(device->GetFrameStats().running);
    device->EndFrameStats();
    EXPECT_FALSE(device->GetFrameStats().running);
    // Zero is allowed, because the two clock readings may be equal on a fast run.
    EXPECT_GE(device->GetFrameStats().accumulatedFrameTime, 0.0f);
    // Reset keeps the clock and the fixed block.
    const float accumulated = device->GetFrameStats().accumulatedFrameTime;
    // Clears the counters only, so the accumulated time must compare exactly equal afterwards.
    device->ResetFrameStats();
    EXPECT_EQ(device->GetFrameStats().counters.setPassCalls, 0u);
    EXPECT_EQ(device->GetFrameStats().accumulatedFrameTime, accumulated);
    EXPECT_EQ(device->GetFrameStats().constantBlock[6], 49152u);
}

TEST_F(GfxDeviceTest, EndOfFrameTasksRunEachTwiceInRegistrationOrder)
{
    s_TaskCalls.clear();
    device->RegisterEndOfFrameTask(&TaskA);
    device->RegisterEndOfFrameTask(&TaskB);
    device->RegisterEndOfFrameTask(&TaskA); // a task is kept once
    device->ProcessEndOfFrameTasks();
    // A task gets both of its passes before the next one starts. Running the passes over the whole
    // list would give 10, 20, 11, 21. The repeated TaskA adds nothing.
    EXPECT_EQ(s_TaskCalls, (std::vector<int>{10, 11, 20, 21}));
}

TEST_F(GfxDeviceTest, PluginEventsInvalidateStateAroundTheCallback)
{
    s_PluginEvents.clear();
    device->IssuePluginEvent(&PluginEvent, 42);
    // The blit call takes no event id; the 6 seen by the callback is supplied by the device.
    device->IssuePluginCustomBlit(&PluginEventAndData, nullptr);
    EXPECT_EQ(s_PluginEvents, (std::vector<int>{42, 6}));
    std::vector<std::string> names;
    for (const std::string& line : device->GetOperations())
        names.push_back(line.substr(0, line.find('(')));
    // State is invalidated both before and after the plain plugin event, since the callback may
    // change it behind the device's back. The custom blit is forwarded to IssuePluginEventAndData
    // and records no invalidation here.
    const std::vector<std::string> expected = {"IssuePluginEvent",       "BeforePluginRender", "InvalidateState",
                                               "AfterPluginRender",      "InvalidateState",    "IssuePluginCustomBlit",
                                               "IssuePluginEventAndData"};
    EXPECT_EQ(names, expected);
}

TEST_F(GfxDeviceTest, BaseBehavioursOfBuffersAndIds)
{
    // A made-up non-null address, there only to show that the call sets the caller's pointer to
    // null. It points at no real memory and must not be read.
    DynamicVBOScratchMemory* scratch = reinterpret_cast<DynamicVBOScratchMemory*>(uintptr_t(0x10));
    GfxBuffer* buffer = device->CreateBufferSimple(scratch, 32, kGfxBufferTargetVertex, kGfxBufferModeDynamic);
    EXPECT_EQ(scratch, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetDesc().simple, 1u);
    EXPECT_EQ(buffer->GetStride(), 0u);

    // No ranges still maps and unmaps the span.
    device->ClearLog();
    device->UpdateBufferRanges(buffer, nullptr, 0, 4, 20);
    ASSERT_EQ(Recorded("BeginBufferWrite").size(), 1u);
    // The last two arguments are the start and end of the span, not start and size: 20 - 4 gives
    // 16.
    EXPECT_NE(Recorded("BeginBufferWrite")[0].find("offset=4, size=16)"), std::string::npos);
    EXPECT_EQ(Recorded("EndBufferWrite").size(), 1u);

    const uint8_t payload[4] = {1, 2, 3, 4};
    // Four bytes to be written at offset 8, inside the mapped span of 0 to 32.
    GfxBufferUpdateRange range = {8, 4, payload};
    device->UpdateBufferRanges(buffer, &range, 1, 0, 32);
    // Mapping the buffer again reads back what the update stored. The pointer is used before the
    // buffer is deleted.
    const uint8_t* contents = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 32));
    EXPECT_EQ(std::memcmp(contents + 8, payload, 4), 0);
    device->DeleteBuffer(buffer);

    const uint32_t first = device->AllocateUniqueId();
    EXPECT_EQ(device->AllocateUniqueId(), first + 1);
    // Ids start at 1 or above, so 0 is not handed out as the first one.
    EXPECT_GE(first, 1u);
}

TEST_F(GfxDeviceTest, UnsupportedOperationsLogTheirMessages)
{
    ShaderSubProgram* programs[kShaderTypeCount] = {};
    device->SetShadersMainThread(programs, nullptr, nullptr);
    device->CopyBuffer(nullptr, nullptr);
    EXPECT_EQ(device->GetPreparedThreadedDeviceClient(), nullptr);
    device->IssuePluginCustomTextureUpdate(&PluginEventAndData, nullptr);
    // Matched as literal text, so a changed message in the device must be changed here as well. A
    // count of exactly 1 also catches a message logged twice.
    EXPECT_EQ(log.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"), 1);
    EXPECT_EQ(log.Count("CopyBuffer is not supported by this GfxDevice"), 1);
    EXPECT_EQ(log.Count("GetPreparedThreadedDeviceClient is not supported by this GfxDevice"), 1);
    EXPECT_EQ(log.Count("IssuePluginCustomTextureUpdate is not supported by this GfxDevice"), 1);
}

TEST_F(GfxDeviceTest, BaseAsyncReadbackReportsNoSupport)
{
    GfxAsyncReadbackData* data = device->CreateAsyncReadbackData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
    // Marked pending by hand so that the return to kStatusNone below is a visible change and not
    // the initial value.
    data->status = GfxAsyncReadbackData::kStatusPending;
    const AsyncReadbackRequest* request = nullptr;
    // Null data must be ignored without a message. The text searched for next is part of the
    // message expected later, so an early log entry would be found.
    device->QueueAsyncReadback(nullptr, request);
    EXPECT_EQ(log.Count("asynchronous readback"), 0);
    device->QueueAsyncReadback(data, request);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
    EXPECT_EQ(log.Count("This GfxDevice does not support asynchronous readback"), 1);
    device->DestroyAsyncReadbackData(data);
}

TEST_F(GfxDeviceTest, ReleasingSharedDataDropsOneReference)
{
    int destroyed = 0;
    CountedObject* object = KOLVI_NEW(CountedObject, kMemDefault)(&destroyed);
    // A second reference on top of the creator's, so the two releases below are both balanced. The
    // object is gone after the second and must not be touched again.
    object->Retain();
    device->ReleaseSharedMeshData(object);
    EXPECT_EQ(destroyed, 0);
    device->ReleaseThreadSharedObject(object);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(GfxDeviceTest, StateSnapshotRestoresTheDeviceState)
{
    device->SetViewMatrix(GfxTestTranslation(1, 0, 0));
    device->SetGlobalDepthBias(1.5f, 2.5f);
    GfxDeviceStateSnapshot snapshot;
    device->SaveDeviceState(snapshot);
    // Both values are changed after the save, so the checks fail if the restore skips either of
    // them.
    device->SetViewMatrix(GfxTestTranslation(9, 9, 9));
    device->SetGlobalDepthBias(0.0f, 0.0f);
    device->RestoreDeviceState(snapshot);
    EXPECT_TRUE(CompareApproximately4x4(device->GetViewMatrix(), GfxTestTranslation(1, 0, 0)));
    float bias = 0, slope = 0;
    device->GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, 2.5f);
}

TEST(GfxDeviceDestroy, WithoutADeviceDoesNothing)
{
    // This test runs without the fixture, so it has to keep the current device itself and put it
    // back at the end for the tests that follow.
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(nullptr);
    // With the current device set to null there is nothing to delete, and the call must return
    // with the device still unset.
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    SetGfxDevice(previous);
}
