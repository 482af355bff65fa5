/*
 * These tests drive geometry jobs through a test device that logs its operations. A test fills in
 * a request (a fence number, the job's data, the buffer region to write) and schedules it, and the
 * job then finds its write pointers in that data. Waiting on the fence number finishes the write,
 * and the test then checks the bytes and the logged calls. The slot table, the fence counter and
 * the recording globals are shared by the tests, so the fixture or the test resets what it depends
 * on.
 */
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{

    // A job that waits at a gate before it writes three float positions.
    struct GatedJob
    {
        // Must stay the first member: the tests pass &job.header as the job data, and RunGatedJob
        // casts that pointer back to a GatedJob.
        GeometryJobData header;
        Semaphore gate;
        std::atomic<bool> started{false};
        std::atomic<bool> written{false};
        std::atomic<uint64_t> thread{0};
    };

    // Sets started before it blocks and written as its last step, so a test can tell "running but
    // held at the gate" from "finished".
    void RunGatedJob(void* data)
    {
        GatedJob* job = static_cast<GatedJob*>(data);
        job->thread = Thread::GetCurrentThreadID();
        job->started = true;
        job->gate.WaitForSignal();
        // Nine floats are 36 bytes, so a request that runs this job has to reserve at least 36
        // vertex bytes.
        if (float* positions = static_cast<float*>(job->header.vertexWrite))
            for (int i = 0; i < 9; ++i)
                positions[i] = static_cast<float>(i + 1);
        // Three 16-bit indices take 6 bytes, the indexSize of the draw test. The null test lets
        // the same job serve requests that have no index buffer.
        if (uint16_t* indices = static_cast<uint16_t*>(job->header.indexWrite))
            for (uint16_t i = 0; i < 3; ++i)
                indices[i] = i;
        job->written = true;
    }

    // Fills each item's region with its own byte, 0x10 for item 0 and 0x11 for item 1, so a write
    // that lands in the wrong region shows up.
    void WriteItem(void* data, unsigned index)
    {
        DynamicVBOGeometryJobItem& item = static_cast<DynamicVBOGeometryJobData*>(data)->items[index];
        if (item.vertexWrite != nullptr)
            std::memset(item.vertexWrite, 0x10 + static_cast<int>(index), item.vertexCount * item.vertexStride);
    }
} // namespace

// Geometry job tests run with two job workers.
class GeometryJobTest : public GfxDeviceTest
{
  protected:
    // The job system is shut down before it is created again with two workers. Clearing the table
    // gives each test zero slots to start from, which SlotsGrowInStepsAndWaitsFinishOnce checks
    // first.
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        ShutdownJobSystem();
        CreateJobSystem(2);
        GeometryJobTable::Cleanup();
    }
    // Goes in the opposite direction to SetUp: the job system stops first, then the table is
    // cleared, and the device that both worked for goes last.
    void TearDown() override
    {
        ShutdownJobSystem();
        GeometryJobTable::Cleanup();
        GfxDeviceTest::TearDown();
    }
    // The caller owns the result and returns it with device->DeleteBuffer. Stride and mode keep
    // the defaults of GfxBufferDesc.
    GfxBuffer* Buffer(uint32_t size, uint32_t target)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        return device->CreateBuffer(desc);
    }
};

// The draw of job-written geometry waits for its job: the job is held at a gate until a
// second thread opens it while the main thread is already inside the draw.
TEST_F(GeometryJobTest, DrawWaitsForTheJobThatFillsItsBuffers)
{
    GfxBuffer* vertices = Buffer(256, kGfxBufferTargetVertex);
    GfxBuffer* indices = Buffer(64, kGfxBufferTargetIndex);
    GatedJob job;
    GeometryJobRequest request;
    request.fence = GeometryJobFence::Next();
    request.jobData = &job.header;
    request.vertexBuffer = vertices;
    // With the 12-byte stride used in the draw below, 36 bytes skip three vertices, so the region
    // begins at vertex 3.
    request.vertexOffset = 36;
    request.vertexSize = 36;
    request.indexBuffer = indices;
    request.indexSize = 6;
    VertexChannelsInfo channels;
    channels.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(channels);
    // Clears the calls made during setup, so that the expected sequence below can begin with the
    // scheduling call.
    device->ClearLog();
    device->ScheduleGeometryJobs(&RunGatedJob, &request, 1);
    // The write pointer is already set when scheduling returns, although the job may not have
    // begun. Without it the job would skip its writes, so the test stops here.
    ASSERT_NE(job.header.vertexWrite, nullptr);
    EXPECT_EQ(job.header.vertexBytes, 36u);
    // Once started is set, the job can only be at the gate or on its way to it, so the two checks
    // below cannot race with its completion.
    while (!job.started)
        std::this_thread::yield();
    EXPECT_TRUE(GeometryJobTable::IsPending(*device, request.fence));
    EXPECT_FALSE(job.written);

    // The gate needs a second thread because the main thread will be blocked inside the draw. The
    // delay gives the main thread time to get there; the assertions hold even if the gate opens
    // earlier.
    std::thread opener(
        [&job]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            job.gate.Signal();
        });
    GeometryBufferRef vertexRef{vertices, 1, 36, nullptr};
    GeometryBufferRef indexRef{indices, 2, 0, nullptr};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    device->DrawGeometryJobBuffers(vertexRef, 12, indexRef, 2, request.fence, &range, 1, declaration);
    // Checked before the join on purpose. The opener only opens the gate and does not wait for the
    // job, so a true value here comes from the wait inside the draw.
    EXPECT_TRUE(job.written);
    opener.join();
    EXPECT_NE(job.thread.load(), Thread::GetCurrentThreadID());
    EXPECT_FALSE(GeometryJobTable::IsPending(*device, request.fence));

    // The job's bytes are in the buffer, finished before the draw read them, and the draw
    // starts at the reserved offset (36 bytes = 3 vertices).
    const float* written = static_cast<float*>(device->BeginBufferWrite(vertices, 36, 36));
    EXPECT_EQ(written[0], 1.0f);
    EXPECT_EQ(written[8], 9.0f);
    std::vector<std::string> ops;
    // Keeps only the operation name, so "WaitOnAllGeometryJobs(count=2)" would become
    // "WaitOnAllGeometryJobs". A line without a parenthesis is kept whole.
    for (const std::string& line : device->GetOperations())
        ops.push_back(line.substr(0, line.find('(')));
    // Both buffers are mapped while scheduling. Both are unmapped after the wait and before
    // DrawBuffers, so the draw reads finished data.
    const std::vector<std::string> expected = {"ScheduleGeometryJobs",   "BeginBufferWrite",  "BeginBufferWrite",
                                               "DrawGeometryJobBuffers", "WaitOnGeometryJob", "EndBufferWrite",
                                               "EndBufferWrite",         "DrawBuffers",       "BeforeDrawCall"};
    // Only the beginning of the log is compared, because the BeginBufferWrite used above to read
    // the bytes back has added an entry after the draw.
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + expected.size()), expected);
    EXPECT_NE(Recorded("DrawBuffers")[0].find("base=3"), std::string::npos);
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
}

TEST_F(GeometryJobTest, SlotsGrowInStepsAndWaitsFinishOnce)
{
    EXPECT_EQ(GeometryJobTable::GetSlotCount(*device), 0u);
    GfxBuffer* vertices = Buffer(64, kGfxBufferTargetVertex);
    GatedJob job;
    // The signal is given in advance, so the job passes the gate without a second thread.
    job.gate.Signal();
    GeometryJobRequest request;
    // Chosen by hand rather than taken from Next. Slot 130 needs a table of at least 131 entries,
    // and the test expects the table to have grown to 256.
    request.fence = 130;
    request.jobData = &job.header;
    request.vertexBuffer = vertices;
    request.vertexSize = 36;
    device->ScheduleGeometryJobs(&RunGatedJob, &request, 1);
    EXPECT_EQ(GeometryJobTable::GetSlotCount(*device), 256u);
    device->ClearLog();
    GeometryJobTable::WaitOnJob(*device, 130);
    // The second wait finds the job already finished and must not unmap the buffer again, hence
    // the single EndBufferWrite.
    GeometryJobTable::WaitOnJob(*device, 130);
    EXPECT_EQ(Recorded("EndBufferWrite").size(), 1u);
    // Numbers never scheduled, or beyond the table, return at once.
    GeometryJobTable::WaitOnJob(*device, 5);
    GeometryJobTable::WaitOnJob(*device, 100000);
    GeometryJobFenceNumber none = kInvalidGeometryJobFence;
    device->WaitOnGeometryJob(none);
    EXPECT_EQ(none, kInvalidGeometryJobFence);
    // The device resets the caller's number even when the table has no job under it.
    GeometryJobFenceNumber five = 5;
    device->WaitOnGeometryJob(five);
    EXPECT_EQ(five, kInvalidGeometryJobFence);
    device->DeleteBuffer(vertices);
}

// Item 0 takes 3 * 12 = 36 bytes from offset 0. Item 1 has a stride of 16, so its start is rounded
// up from 36 to 48, and its 2 * 16 bytes end at 80. Item 2 has no vertices and gets no region.
TEST_F(GeometryJobTest, DynamicVBOItemsGetAlignedRegions)
{
    GfxBuffer* vertices = Buffer(512, kGfxBufferTargetVertex);
    DynamicVBOGeometryJobItem items[3] = {};
    items[0].vertexCount = 3;
    items[0].vertexStride = 12;
    items[1].vertexCount = 2;
    items[1].vertexStride = 16;
    items[2].vertexCount = 0;
    items[2].vertexStride = 8;
    DynamicVBOGeometryJobData data{items};
    GeometryBufferRef vertexRef{vertices, 1, 0, nullptr};
    GeometryJobFenceNumber fence = GeometryJobFence::Next();
    device->ClearLog();
    device->ScheduleDynamicVBOGeometryJobs(fence, &WriteItem, nullptr, &data, 3, &vertexRef, nullptr);
    uint8_t* base = static_cast<uint8_t*>(device->BeginBufferWrite(vertices, 0, 0));
    EXPECT_EQ(items[0].vertexWrite, base);
    EXPECT_EQ(items[1].vertexWrite, base + 48);
    EXPECT_EQ(items[2].vertexWrite, nullptr);
    device->WaitOnGeometryJob(fence);
    EXPECT_NE(Recorded("EndBufferWrite").back().find("bytesWritten=80"), std::string::npos);
    EXPECT_EQ(base[35], 0x10);
    EXPECT_EQ(base[36], 0x00); // padding up to the second item's stride
    EXPECT_EQ(base[48], 0x11);

    // Items with nothing to write map nothing useful and get no pointers.
    DynamicVBOGeometryJobItem empty[2] = {};
    // One item has a stride but no vertices and the other has neither, so a stride of zero is
    // covered as well.
    empty[0].vertexStride = 12;
    DynamicVBOGeometryJobData emptyData{empty};
    GeometryJobFenceNumber second = GeometryJobFence::Next();
    device->ScheduleDynamicVBOGeometryJobs(second, &WriteItem, nullptr, &emptyData, 2, &vertexRef, nullptr);
    EXPECT_EQ(empty[0].vertexWrite, nullptr);
    EXPECT_EQ(empty[1].vertexWrite, nullptr);
    device->WaitOnGeometryJob(second);
    device->DeleteBuffer(vertices);
}

TEST_F(GeometryJobTest, FrameEndRestartsNumbersAfterWaitingForThem)
{
    // The fence counter outlives a single test, so a frame is ended first to make the numbering
    // begin at 0.
    GeometryJobTable::EndFrame(*device);
    const GeometryJobFenceNumber first = GeometryJobFence::Next();
    GeometryJobFence::Next();
    EXPECT_EQ(first, 0u);
    device->ClearLog();
    // Two numbers were taken since the last frame end, so this one has to wait for a count of 2
    // before the numbering restarts.
    GeometryJobTable::EndFrame(*device);
    EXPECT_EQ(Recorded("WaitOnAllGeometryJobs"), (std::vector<std::string>{"WaitOnAllGeometryJobs(count=2)"}));
    EXPECT_EQ(GeometryJobFence::Next(), 0u);
    GeometryJobTable::SetFrameFence(*device);
    EXPECT_EQ(Recorded("InsertCPUFence").size(), 1u);
}

namespace
{
    uint32_t s_UploadedBytes = 0;
    uint8_t s_UploadedFirst = 0;
    // Stands in for the real upload and keeps the size and the first byte in globals, where the
    // test can read them after the wait.
    struct RecordingUpload : ComputeBufferUploadService
    {
        void SetData(ComputeBuffer*, GfxDevice&, const void* data, uint32_t size, uint32_t) override
        {
            s_UploadedBytes = size;
            s_UploadedFirst = static_cast<const uint8_t*>(data)[0];
        }
    };
    // The job data is the address of a pointer that scheduling fills with the block to write. The
    // 16 bytes match the request's size.
    void FillBlock(void* data)
    {
        void** block = static_cast<void**>(data);
        if (*block != nullptr)
            std::memset(*block, 0x5A, 16);
    }
    int s_Released = 0;
    void CountRelease(const JobFence&, void*)
    {
        ++s_Released;
    }
} // namespace

TEST_F(GeometryJobTest, ComputeBufferJobsUploadTheirBlockOnce)
{
    RecordingUpload upload;
    ScopedService<ComputeBufferUploadService> installed(&upload);
    s_UploadedBytes = 0;
    s_Released = 0;
    void* jobData = nullptr;
    ComputeBufferJobRequest request;
    request.fence = GeometryJobFence::Next();
    request.jobData = &jobData;
    // An arbitrary non-null value that serves only as a token: RecordingUpload ignores its buffer
    // argument.
    request.buffer = reinterpret_cast<ComputeBuffer*>(uintptr_t(0x40));
    request.size = 16;
    ScheduleGeometryJobsWithRelease(*device, &FillBlock, &CountRelease, nullptr, &request, 1);
    // The release callback has already run when scheduling returns, before anything waits on the
    // fence.
    EXPECT_EQ(s_Released, 1);
    ASSERT_NE(jobData, nullptr);
    // A copy, because the device's wait overwrites the number it is given. request.fence keeps the
    // original for the second wait, which must not upload again.
    GeometryJobFenceNumber fence = request.fence;
    device->WaitOnGeometryJob(fence);
    EXPECT_EQ(s_UploadedBytes, 16u);
    EXPECT_EQ(s_UploadedFirst, 0x5A);
    s_UploadedBytes = 0;
    GeometryJobTable::WaitOnJob(*device, request.fence);
    EXPECT_EQ(s_UploadedBytes, 0u);
}

namespace
{
    // Atomic because jobs may run on worker threads.
    std::atomic<int> s_UnnumberedRuns{0};
    void CountUnnumberedRun(void* data)
    {
        // Nothing was mapped for a job without a number: its write pointer is null.
        if (static_cast<GeometryJobData*>(data)->vertexWrite == nullptr)
            ++s_UnnumberedRuns;
    }
    void CountUnnumberedBlock(void* data)
    {
        if (*static_cast<void**>(data) == nullptr)
            ++s_UnnumberedRuns;
    }
    void CountUnnumberedItem(void* data, unsigned index)
    {
        if (static_cast<DynamicVBOGeometryJobData*>(data)->items[index].vertexWrite == nullptr)
            ++s_UnnumberedRuns;
    }
} // namespace

// A request left with the default fence number (the producer never called Next) takes no
// slot: the table does not grow to four billion entries, the job still runs (so what it owns
// is released) with nothing mapped, it has finished when the call returns, and the error says
// which entry was misused. Numbered requests of the same call are scheduled as usual.
TEST_F(GeometryJobTest, AJobWithoutAFenceNumberTakesNoSlot)
{
    GfxBuffer* vertices = Buffer(64, kGfxBufferTargetVertex);
    // One scheduling entry point: the name its error message must begin with, the call itself, and
    // how many jobs must run without a mapped pointer.
    struct Case
    {
        const char* entry;
        std::function<void()> schedule;
        int runs;
    };
    GeometryJobData headers[2] = {};
    GeometryJobRequest requests[2];
    requests[0].jobData = &headers[0];
    requests[0].vertexBuffer = vertices;
    requests[0].vertexSize = 12;
    // Copied and then given its own header, so the numbered and the unnumbered job do not share
    // write pointers. Only requests[0] keeps the default fence.
    requests[1] = requests[0];
    requests[1].jobData = &headers[1];
    requests[1].fence = 3;
    // Starts non-null, so CountUnnumberedBlock counts the run only if scheduling has really
    // cleared the pointer.
    void* blockData = reinterpret_cast<void*>(uintptr_t(1));
    ComputeBufferJobRequest blockRequest;
    blockRequest.jobData = &blockData;
    blockRequest.buffer = reinterpret_cast<ComputeBuffer*>(uintptr_t(0x40));
    blockRequest.size = 16;
    DynamicVBOGeometryJobItem items[2] = {};
    items[0].vertexCount = items[1].vertexCount = 1;
    items[0].vertexStride = items[1].vertexStride = 12;
    DynamicVBOGeometryJobData itemData{items};
    GeometryBufferRef vertexRef{vertices, 1, 0, nullptr};
    const Case cases[] = {
        {"ScheduleGeometryJobs", [&] { device->ScheduleGeometryJobs(&CountUnnumberedRun, requests, 2); }, 1},
        {"ScheduleGeometryJobsWithRelease",
         [&] { ScheduleGeometryJobsWithRelease(*device, &CountUnnumberedBlock, nullptr, nullptr, &blockRequest, 1); },
         1},
        {"ScheduleDynamicVBOGeometryJobs",
         [&]
         {
             device->ScheduleDynamicVBOGeometryJobs(kInvalidGeometryJobFence, &CountUnnumberedItem, nullptr, &itemData,
                                                    2, &vertexRef, nullptr);
         },
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        s_UnnumberedRuns = 0;
        log.Clear();
        c.schedule();
        EXPECT_EQ(s_UnnumberedRuns.load(), c.runs);
        EXPECT_LE(GeometryJobTable::GetSlotCount(*device), 128u);
        // One message is expected per call, even when the call carries two items.
        EXPECT_EQ(log.Count(std::string(c.entry) + ": a geometry job without a fence number"), 1);
    }
    // The numbered request of the first case stays pending through the later calls until it is
    // waited for. Its mapped pointer is why that case counts one run and not two.
    EXPECT_TRUE(GeometryJobTable::IsPending(*device, 3));
    GeometryJobTable::WaitOnJob(*device, 3);
    EXPECT_NE(headers[1].vertexWrite, nullptr);
    device->DeleteBuffer(vertices);
}
