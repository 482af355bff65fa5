#pragma once
// Geometry jobs: renderers that generate geometry every frame write their vertices and
// indices from job threads straight into mapped device buffers. The device maps the
// buffers before a job is scheduled and hands the job the write pointers; the job is
// identified by a fence number (GeometryJobFence::Next) that the draw carries, and the
// device waits on it right before drawing (GfxDevice::DrawGeometryJobBuffers), which
// also unmaps the buffers.
//
// Every device keeps its own table of these jobs (GeometryJobSlots, label GfxDevice),
// indexed by fence number; it grows in steps of 128 slots and never shrinks. Fence numbers
// restart at 0 every frame (EndFrame); the frame CPU fence keeps the main thread from
// reusing the numbers of a frame that the device thread has not finished.
//
// Threading: fence numbers are taken on any thread (atomic counter). A device's jobs are
// scheduled and finished on the thread that drives that device. Behind the threaded client
// two tables are in use at once, with the same numbers: the client's, for ranges staged on
// the main thread, and the real device's, for the jobs the render thread schedules; each
// thread finishes only its own, so neither reads slots the other writes or ends a write
// the other opened. Job functions run on workers and touch only their job data and the
// write pointers. A slot is finished once even when two threads wait on it.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>
#include <memory>

class GfxBuffer;
class GfxDevice;
class ComputeBuffer;

// The geometry-job slots of one device; the device owns them from its construction.
class GeometryJobSlots;
struct GeometryJobSlotsDeleter
{
    void operator()(GeometryJobSlots* slots) const;
};
typedef std::unique_ptr<GeometryJobSlots, GeometryJobSlotsDeleter> GeometryJobSlotsOwner;
GeometryJobSlotsOwner CreateGeometryJobSlots();

typedef uint32_t GeometryJobFenceNumber;
const GeometryJobFenceNumber kInvalidGeometryJobFence = 0xFFFFFFFFu;

// A range reserved in a geometry buffer (ReserveGeometryJobBuffer of the mesh layer, or
// GfxDevice::AllocateDynamicGeometrySpace): the buffer, its kind (1 vertices, 2 indices),
// the byte offset where the range starts and, when already mapped, its address.
struct GeometryBufferRef
{
    GfxBuffer* buffer = nullptr;
    uint32_t kind = 0;
    uint32_t offset = 0;
    void* mapped = nullptr;
};

// The header every geometry job's data starts with; the table fills it before the job
// runs (a pointer is null when its buffer is absent or cannot be mapped).
struct GeometryJobData
{
    void* vertexWrite;
    void* indexWrite;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

// One job of GeometryJobTable::ScheduleGeometryJobs.
struct GeometryJobRequest
{
    GeometryJobFenceNumber fence = kInvalidGeometryJobFence;
    GeometryJobData* jobData = nullptr; // passed to the job function
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};

// One job of GeometryJobTable::ScheduleComputeBufferJobs: the job data's first field
// receives the address of a temporary block uploaded into the buffer after the job.
struct ComputeBufferJobRequest
{
    GeometryJobFenceNumber fence = kInvalidGeometryJobFence;
    void** jobData = nullptr;
    ComputeBuffer* buffer = nullptr;
    uint32_t size = 0;
};

// One item of GeometryJobTable::ScheduleDynamicVBOGeometryJobs (the job data's first
// field points at an array of these).
struct DynamicVBOGeometryJobItem
{
    void* vertexWrite;
    void* indexWrite;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexStride;
};

// The job data of a dynamic-VBO job group starts with this.
struct DynamicVBOGeometryJobData
{
    DynamicVBOGeometryJobItem* items;
};

typedef void (*GeometryJobPostSchedule)(const JobFence& fence, void* userData);

namespace GeometryJobFence
{
    // The next fence number. On the main thread it first waits for the previous frame's
    // CPU fence when one is pending.
    GeometryJobFenceNumber Next();
} // namespace GeometryJobFence

// The particle renderer's entry: jobs whose output is uploaded into compute buffers, the
// release callback told of each scheduled job's fence.
void ScheduleGeometryJobsWithRelease(GfxDevice& device, JobFunc jobFunction, GeometryJobPostSchedule release,
                                     void* releaseData, const ComputeBufferJobRequest* requests, int count);

namespace GeometryJobTable
{
    void ScheduleGeometryJobs(GfxDevice& device, JobFunc jobFunction, const GeometryJobRequest* requests, int count);
    void ScheduleComputeBufferJobs(GfxDevice& device, JobFunc jobFunction, GeometryJobPostSchedule postSchedule,
                                   void* postScheduleData, const ComputeBufferJobRequest* requests, int count);
    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                        JobFunc completionFunction, GeometryJobPostSchedule postSchedule,
                                        void* postScheduleData, DynamicVBOGeometryJobData* jobData, uint32_t itemCount,
                                        const GeometryBufferRef* vertexRef, const GeometryBufferRef* indexRef);
    // Completes the job and finishes its buffers (EndBufferWrite with the committed sizes,
    // or the compute-buffer upload). A number that was never scheduled returns at once.
    void WaitOnJob(GfxDevice& device, GeometryJobFenceNumber fence);
    // WaitOnJob for 0 .. count - 1.
    void WaitOnAllJobs(GfxDevice& device, uint32_t count);
    // Ends the frame's numbers: resets the counter and waits on every job of the frame.
    void EndFrame(GfxDevice& device);
    // Stores the device's InsertCPUFence as the frame fence.
    void SetFrameFence(GfxDevice& device);

    // Diagnostics and tests: the device's own slots.
    uint32_t GetSlotCount(GfxDevice& device);
    bool IsPending(GfxDevice& device, GeometryJobFenceNumber fence);
    // Restarts the fence numbers and forgets the frame fence (process shutdown, tests); the
    // slots go with their device.
    void Cleanup();

} // namespace GeometryJobTable
