/*
 * Schedules jobs that write geometry into mapped buffers or temporary blocks, and finishes their
 * output when the fence number is waited on. The number indexes a slot in the device's table: the
 * schedule functions obtain the targets, put the pointers into the job data, record in the slot
 * what has to be finished and start the job. WaitOnJob completes the job, then ends the buffer
 * writes or uploads and frees the block. The number counter and the frame fence are shared by all
 * devices, while slots and their lock belong to one device.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <vector>

namespace GeometryJobDetail
{
    // What WaitOnJob needs to finish one job. The targets are untyped because the kind decides
    // what they point to; a null target means there is nothing to end or upload for it.
    struct GeometryJobSlot
    {
        int32_t kind;
        JobFence fence;
        // True from StartSlot until WaitOnJob has finished the targets, so it stays true after the
        // job function itself has returned.
        bool pending;
        void* firstTarget;  // vertex buffer, or the compute buffer
        void* secondTarget; // index buffer, or the temporary block
        uint32_t firstSize;
        uint32_t secondSize;
    };
} // namespace GeometryJobDetail

namespace
{
    const uint32_t kGeometryJobSlotGrowth = 128;
    const int kGeometryJobKickThreshold = 64;

    enum GeometryJobSlotKind : int32_t
    {
        kSlotMappedBuffers = 0,
        kSlotComputeBuffer = 1,
    };

    using GeometryJobDetail::GeometryJobSlot;

    // What every device shares: the frame's fence numbers and the compute-buffer upload.
    struct GeometryJobFrameState
    {
        std::atomic<uint32_t> fenceCounter{0};
        // 0 stands for no pending fence.
        std::atomic<uint32_t> frameCPUFence{0};
    };

    GeometryJobFrameState& GetGeometryJobFrameState()
    {
        // Built on the first call, so a fence number can be taken even during static
        // initialisation.
        static GeometryJobFrameState state;
        return state;
    }
} // namespace

// The slots of one device. Only the thread that drives the device schedules and finishes
// them, but a job's fence may be waited on from a second thread (a job function completing
// a dependency), so every slot access holds the lock; the wait itself runs outside it.
class GeometryJobSlots
{
  public:
    dynamic_array<GeometryJobSlot> slots{kMemGfxDevice};
    Mutex lock;

    ~GeometryJobSlots()
    {
        // The device is going: no job may still write into its buffers.
        for (GeometryJobSlot& slot : slots)
            if (slot.pending)
            {
                // The job must end before its temporary block is freed, because it may still be
                // writing there. Nothing is uploaded and no buffer write is ended on this path.
                slot.fence.Complete();
                if (slot.kind == kSlotComputeBuffer)
                    MemFree(slot.secondTarget, kMemTempJobAlloc);
            }
    }
};

// Defined here because the header only declares GeometryJobSlots, and deleting needs the complete
// type. The memory label has to match the one in CreateGeometryJobSlots.
void GeometryJobSlotsDeleter::operator()(GeometryJobSlots* slots) const
{
    KOLVI_DELETE(slots, kMemGfxDevice);
}

GeometryJobSlotsOwner CreateGeometryJobSlots()
{
    return GeometryJobSlotsOwner(KOLVI_NEW(GeometryJobSlots, kMemGfxDevice)());
}

namespace
{
    GeometryJobSlots& SlotsOf(GfxDevice& device)
    {
        return device.GetGeometryJobSlots();
    }

    // Grows the slot array (in steps of 128) to hold `highestFence`; the lock is held.
    void ReserveGeometryJobSlots(GeometryJobSlots& table, GeometryJobFenceNumber highestFence)
    {
        // Rounds up to whole steps with room for the index itself: fence 127 needs (127 + 128) /
        // 128 * 128 = 128 slots, fence 128 needs 256. The cast to size_t comes before the addition
        // so that a large number does not wrap in 32 bits where size_t is wider.
        const size_t needed = (static_cast<size_t>(highestFence) + kGeometryJobSlotGrowth) / kGeometryJobSlotGrowth *
                              kGeometryJobSlotGrowth;
        if (table.slots.size() >= needed)
            return;
        size_t old = table.slots.size();
        table.slots.resize_uninitialized(needed);
        // The resize leaves the new slots without contents, and IsPending and WaitOnJob may read a
        // slot that no job has used, so each one starts as not pending.
        for (size_t i = old; i < needed; ++i)
            table.slots[i] = GeometryJobSlot{kSlotMappedBuffers, JobFence(), false, nullptr, nullptr, 0, 0};
    }

    // Grows the table for the highest fence number of a request list (requests without a
    // number take no slot).
    template <class Request> void ReserveSlotsForRequests(GeometryJobSlots& table, const Request* requests, int count)
    {
        // With no numbered request this stays 0, which still reserves the first 128 slots.
        GeometryJobFenceNumber highest = 0;
        for (int i = 0; i < count; ++i)
            if (requests[i].fence != kInvalidGeometryJobFence)
                highest = requests[i].fence > highest ? requests[i].fence : highest;
        ReserveGeometryJobSlots(table, highest);
    }

    // A job without a fence number (the producer never took one) has no slot a draw could
    // wait on, and slot 0xFFFFFFFF would grow the table to four billion entries: it runs with
    // nothing mapped and is completed before the call returns (outside the slot lock, which
    // the job may want), so its data is not freed under it.
    class UnnumberedJobs
    {
      public:
        // The entry name appears only in the error message.
        explicit UnnumberedJobs(const char* entry) : m_Entry(entry) {}
        ~UnnumberedJobs()
        {
            for (JobFence& fence : m_Fences)
                fence.Complete();
        }
        void Run(JobFunc jobFunction, void* data)
        {
            // The list is empty only before the first such job, so one schedule call logs the
            // error once however many requests lack a number.
            if (m_Fences.empty())
                ErrorStringFormat("%s: a geometry job without a fence number (GeometryJobFence::Next) writes nothing",
                                  m_Entry);
            m_Fences.emplace_back();
            ScheduleJob(m_Fences.back(), jobFunction, data);
        }

      private:
        const char* m_Entry;
        std::vector<JobFence> m_Fences;
    };

    // A slot that is about to get a job: pending, of the kind, without targets yet.
    GeometryJobSlot& StartSlot(GeometryJobSlots& table, GeometryJobFenceNumber fence, int32_t kind)
    {
        // The table must already be large enough. Growing it can move the slots, so callers
        // reserve for the highest number first and only then hold references to slots.
        GeometryJobSlot& slot = table.slots[fence];
        slot.kind = kind;
        slot.pending = true;
        // Cleared so that a target that cannot be mapped or allocated stays null and WaitOnJob
        // skips it.
        slot.firstTarget = slot.secondTarget = nullptr;
        slot.firstSize = slot.secondSize = 0;
        return slot;
    }

    // Maps a job's buffer; a mapped one is recorded in the slot to be finished after the job.
    void* MapJobTarget(GfxDevice& device, GfxBuffer* buffer, uint32_t offset, uint32_t size, void*& slotTarget,
                       uint32_t& slotSize)
    {
        if (buffer == nullptr)
            return nullptr;
        void* mapped = device.BeginBufferWrite(buffer, offset, size);
        // A failed mapping leaves the slot's target null, so no write is ended that was never
        // begun. The job still runs and sees a null pointer.
        if (mapped != nullptr)
        {
            slotTarget = buffer;
            slotSize = size;
        }
        return mapped;
    }

    // Rounds the offset up to a multiple of the stride, which need not be a power of two: offset
    // 36 with stride 24 gives (36 + 23) / 24 * 24 = 48. A stride of 0 returns the offset unchanged
    // and avoids dividing by zero.
    uint32_t AlignGeometryOffset(uint32_t offset, uint32_t stride)
    {
        return stride == 0 ? offset : (offset + stride - 1) / stride * stride;
    }
} // namespace

namespace GeometryJobFence
{
    GeometryJobFenceNumber Next()
    {
        GeometryJobFrameState& state = GetGeometryJobFrameState();
        if (Thread::CurrentThreadIsMainThread())
        {
            // The exchange takes the fence out, so only the first main-thread call after
            // SetFrameFence waits; later calls see 0. Other threads do not wait here at all.
            uint32_t pending = state.frameCPUFence.exchange(0, std::memory_order_acq_rel);
            if (pending != 0)
                if (GfxDevice* device = GetGfxDeviceUnchecked())
                    device->WaitOnCPUFence(pending);
        }
        // Returns the value before the increment, so the first number of a frame is 0. Relaxed
        // order is enough because the number only has to be unique; it publishes no other data.
        return state.fenceCounter.fetch_add(1, std::memory_order_relaxed);
    }
} // namespace GeometryJobFence

void ScheduleGeometryJobsWithRelease(GfxDevice& device, JobFunc jobFunction, GeometryJobPostSchedule release,
                                     void* releaseData, const ComputeBufferJobRequest* requests, int count)
{
    GeometryJobTable::ScheduleComputeBufferJobs(device, jobFunction, release, releaseData, requests, count);
}

namespace GeometryJobTable
{
    void ScheduleGeometryJobs(GfxDevice& device, JobFunc jobFunction, const GeometryJobRequest* requests, int count)
    {
        if (count <= 0)
            return;
        // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock
        // is released before this destructor waits for its jobs. The other way round, a job that
        // wants the lock would deadlock with the wait.
        UnnumberedJobs unnumbered("ScheduleGeometryJobs");
        GeometryJobSlots& table = SlotsOf(device);
        Mutex::AutoLock lock(table.lock);
        // Done once for the whole list, so the slot references taken in the loop stay valid.
        ReserveSlotsForRequests(table, requests, count);
        BatchedJobs batch(0, kGeometryJobKickThreshold);
        for (int i = 0; i < count; ++i)
        {
            const GeometryJobRequest& request = requests[i];
            GeometryJobData* header = request.jobData;
            // The sizes are set even when a pointer ends up null, so a job function has to test
            // the pointers and not the byte counts.
            header->vertexBytes = request.vertexSize;
            header->indexBytes = request.indexSize;
            if (request.fence == kInvalidGeometryJobFence)
            {
                header->vertexWrite = header->indexWrite = nullptr;
                unnumbered.Run(jobFunction, header);
                continue;
            }
            GeometryJobSlot& slot = StartSlot(table, request.fence, kSlotMappedBuffers);
            header->vertexWrite = MapJobTarget(device, request.vertexBuffer, request.vertexOffset, request.vertexSize,
                                               slot.firstTarget, slot.firstSize);
            header->indexWrite = MapJobTarget(device, request.indexBuffer, request.indexOffset, request.indexSize,
                                              slot.secondTarget, slot.secondSize);
            // The header must be complete by now, since a worker may start reading it as soon as
            // the job is scheduled.
            batch.ScheduleJob(slot.fence, jobFunction, header);
        }
        batch.KickJobs();
    }

    void ScheduleComputeBufferJobs(GfxDevice& device, JobFunc jobFunction, GeometryJobPostSchedule postSchedule,
                                   void* postScheduleData, const ComputeBufferJobRequest* requests, int count)
    {
        if (count <= 0)
            return;
        // Before the lock for the same reason as in ScheduleGeometryJobs: its destructor waits and
        // must run unlocked.
        UnnumberedJobs unnumbered("ScheduleGeometryJobsWithRelease");
        GeometryJobSlots& table = SlotsOf(device);
        Mutex::AutoLock lock(table.lock);
        ReserveSlotsForRequests(table, requests, count);
        BatchedJobs batch(0, kGeometryJobKickThreshold);
        for (int i = 0; i < count; ++i)
        {
            const ComputeBufferJobRequest& request = requests[i];
            if (request.fence == kInvalidGeometryJobFence)
            {
                *request.jobData = nullptr;
                unnumbered.Run(jobFunction, request.jobData);
                continue;
            }
            GeometryJobSlot& slot = StartSlot(table, request.fence, kSlotComputeBuffer);
            void* block = nullptr;
            if (request.buffer != nullptr)
            {
                // The job writes into this block instead of the buffer. When memory runs out the
                // result is null, the slot keeps no target, and the job runs with a null pointer
                // and no later upload.
                block = MemAlloc(request.size, 16, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                 __LINE__);
                if (block != nullptr)
                {
                    slot.firstTarget = request.buffer;
                    slot.secondTarget = block;
                    slot.firstSize = request.size;
                }
            }
            *request.jobData = block;
            // jobData is both the address of the first field and the start of the job's data, so
            // the block address has to be stored before this call.
            batch.ScheduleJob(slot.fence, jobFunction, request.jobData);
            // Called with the lock still held, once for each numbered request; requests without a
            // number never reach it.
            if (postSchedule != nullptr)
                postSchedule(slot.fence, postScheduleData);
        }
        batch.KickJobs();
    }

    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                        JobFunc completionFunction, GeometryJobPostSchedule postSchedule,
                                        void* postScheduleData, DynamicVBOGeometryJobData* jobData, uint32_t itemCount,
                                        const GeometryBufferRef* vertexRef, const GeometryBufferRef* indexRef)
    {
        DynamicVBOGeometryJobItem* items = jobData->items;
        // Without a number no buffer is mapped and postSchedule is not called. The group still
        // runs, with null write pointers, and is completed here because no draw could wait on it.
        if (fence == kInvalidGeometryJobFence)
        {
            ErrorString("ScheduleDynamicVBOGeometryJobs: a geometry job without a fence number "
                        "(GeometryJobFence::Next) writes nothing");
            for (uint32_t i = 0; i < itemCount; ++i)
                items[i].vertexWrite = items[i].indexWrite = nullptr;
            JobFence group;
            ScheduleJobForEachDepends(group, itemFunction, jobData, itemCount, JobFence(), completionFunction);
            group.Complete();
            return;
        }
        // First pass: the size of the whole range, so that one mapping serves all items. Items
        // with 3 vertices of stride 12 and 4 of stride 32 take bytes 0 to 36 and 64 to 192, a
        // total of 192.
        uint32_t vertexTotal = 0, indexTotal = 0;
        for (uint32_t i = 0; i < itemCount; ++i)
        {
            vertexTotal =
                AlignGeometryOffset(vertexTotal, items[i].vertexStride) + items[i].vertexCount * items[i].vertexStride;
            indexTotal =
                AlignGeometryOffset(indexTotal, items[i].indexStride) + items[i].indexCount * items[i].indexStride;
        }
        uint8_t* vertexRegion = nullptr;
        uint8_t* indexRegion = nullptr;
        // A range that is already mapped is used at its address; otherwise it is mapped now. With
        // neither an address nor a buffer the region stays null and so do the items' pointers.
        if (vertexRef != nullptr)
            vertexRegion =
                static_cast<uint8_t*>(vertexRef->mapped != nullptr ? vertexRef->mapped
                                      : vertexRef->buffer != nullptr
                                          ? device.BeginBufferWrite(vertexRef->buffer, vertexRef->offset, vertexTotal)
                                          : nullptr);
        if (indexRef != nullptr)
            indexRegion = static_cast<uint8_t*>(
                indexRef->mapped != nullptr   ? indexRef->mapped
                : indexRef->buffer != nullptr ? device.BeginBufferWrite(indexRef->buffer, indexRef->offset, indexTotal)
                                              : nullptr);
        // Second pass: hands out the addresses with the same alignment as the first. Items without
        // vertices or indices are skipped here but still align the totals above, so the mapped
        // size can be larger than the size written, not smaller.
        uint32_t vertexOffset = 0, indexOffset = 0;
        for (uint32_t i = 0; i < itemCount; ++i)
        {
            DynamicVBOGeometryJobItem& item = items[i];
            item.vertexWrite = nullptr;
            item.indexWrite = nullptr;
            if (item.vertexCount != 0 && vertexRegion != nullptr)
            {
                vertexOffset = AlignGeometryOffset(vertexOffset, item.vertexStride);
                item.vertexWrite = vertexRegion + vertexOffset;
                vertexOffset += item.vertexCount * item.vertexStride;
            }
            if (item.indexCount != 0 && indexRegion != nullptr)
            {
                indexOffset = AlignGeometryOffset(indexOffset, item.indexStride);
                item.indexWrite = indexRegion + indexOffset;
                indexOffset += item.indexCount * item.indexStride;
            }
        }
        GeometryJobSlots& table = SlotsOf(device);
        // Taken only now: the layout above touches just the job data and the device, not the
        // table.
        Mutex::AutoLock lock(table.lock);
        ReserveGeometryJobSlots(table, fence);
        GeometryJobSlot& slot = StartSlot(table, fence, kSlotMappedBuffers);
        // The buffer is recorded even if the caller had mapped it, so WaitOnJob ends that write
        // too.
        slot.firstTarget = vertexRef != nullptr && vertexRegion != nullptr ? vertexRef->buffer : nullptr;
        slot.secondTarget = indexRef != nullptr && indexRegion != nullptr ? indexRef->buffer : nullptr;
        // The end of the last item that received an address, which WaitOnJob passes to
        // EndBufferWrite.
        slot.firstSize = vertexOffset;
        slot.secondSize = indexOffset;
        ScheduleJobForEachDepends(slot.fence, itemFunction, jobData, itemCount, JobFence(), completionFunction);
        if (postSchedule != nullptr)
            postSchedule(slot.fence, postScheduleData);
    }

    void WaitOnJob(GfxDevice& device, GeometryJobFenceNumber fence)
    {
        GeometryJobSlots& table = SlotsOf(device);
        JobFence job;
        {
            Mutex::AutoLock lock(table.lock);
            if (fence >= table.slots.size() || !table.slots[fence].pending)
                return;
            // Copied under the lock, because the table may grow and move its slots while this
            // thread waits.
            job = table.slots[fence].fence;
        }
        // Waits without the lock: the job may itself wait on another fence of this table and would
        // need the lock to get on.
        job.Complete();
        Mutex::AutoLock lock(table.lock);
        // Looked up again rather than kept from before the wait, since the slots may have moved in
        // between.
        GeometryJobSlot& slot = table.slots[fence];
        if (!slot.pending)
            return; // a second waiter finished it
        // The job was already completed through the copy, so the slot only has to let go of it.
        slot.fence.Clear();
        if (slot.kind == kSlotComputeBuffer)
        {
            // The upload reads from the block, so it has to come before the free below.
            if (slot.firstTarget != nullptr)
                ComputeBufferUploadService::Get().SetData(static_cast<ComputeBuffer*>(slot.firstTarget), device,
                                                          slot.secondTarget, slot.firstSize, 0);
            MemFree(slot.secondTarget, kMemTempJobAlloc);
        }
        else
        {
            if (slot.firstTarget != nullptr)
                device.EndBufferWrite(static_cast<GfxBuffer*>(slot.firstTarget), slot.firstSize);
            if (slot.secondTarget != nullptr)
                device.EndBufferWrite(static_cast<GfxBuffer*>(slot.secondTarget), slot.secondSize);
        }
        slot.firstTarget = slot.secondTarget = nullptr;
        // Cleared last and under the lock, so a second waiter finds either a pending slot or one
        // that is completely finished.
        slot.pending = false;
    }

    void WaitOnAllJobs(GfxDevice& device, uint32_t count)
    {
        // Finishes in number order, taking the lock anew for each number.
        for (uint32_t fence = 0; fence < count; ++fence)
            WaitOnJob(device, fence);
    }

    void EndFrame(GfxDevice& device)
    {
        // Resets the counter and reads it in one step. If numbers 0 to 4 were taken, this returns
        // 5, the jobs 0 to 4 are waited on, and the next number handed out is 0 again.
        uint32_t used = GetGeometryJobFrameState().fenceCounter.exchange(0, std::memory_order_acq_rel);
        device.WaitOnAllGeometryJobs(used);
    }

    void SetFrameFence(GfxDevice& device)
    {
        // The release store pairs with the exchange in Next, which waits on this fence before the
        // main thread takes a number of the next frame.
        GetGeometryJobFrameState().frameCPUFence.store(device.InsertCPUFence(), std::memory_order_release);
    }

    // Counts all slots, pending or not: 0 before the first reservation, afterwards a multiple of
    // 128.
    uint32_t GetSlotCount(GfxDevice& device)
    {
        GeometryJobSlots& table = SlotsOf(device);
        Mutex::AutoLock lock(table.lock);
        return static_cast<uint32_t>(table.slots.size());
    }

    bool IsPending(GfxDevice& device, GeometryJobFenceNumber fence)
    {
        GeometryJobSlots& table = SlotsOf(device);
        Mutex::AutoLock lock(table.lock);
        // The range check comes first, because a number may lie beyond what the table has grown
        // to.
        return fence < table.slots.size() && table.slots[fence].pending;
    }

    // Touches only the shared state. A job still pending in a device's table stays there until it
    // is waited on or the device's slots are destroyed.
    void Cleanup()
    {
        GeometryJobFrameState& state = GetGeometryJobFrameState();
        state.fenceCounter.store(0, std::memory_order_relaxed);
        state.frameCPUFence.store(0, std::memory_order_relaxed);
    }
} // namespace GeometryJobTable

KOLVI_SERVICE(ComputeBufferUploadService, NullComputeBufferUploadService, Subsystem::kCompute)
