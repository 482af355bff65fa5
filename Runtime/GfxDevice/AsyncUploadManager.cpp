/*
 * Carries a request from a file read to an upload on the graphics device thread. QueueUpload puts
 * it into newRequests; the scheduler takes requests from there one at a time, reserves a read slot
 * and a ring block, and starts the read. OnSlotRead frees the slot and passes the request on: a
 * failed one completes at once, a good one enters the ready queue when its owner's fence is done.
 * TimeSlice runs the upload callbacks from that queue and then runs the scheduler again, because
 * finished uploads have made room in the ring. Completion moves the request's version on, which is
 * all that a handle looks at. Requests and queue entries are recycled through free lists, so a
 * record outlives the request it last served.
 */
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Allocator/QueueAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/ConcurrentFreeList.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <atomic>
#include <cstring>
#include <new>

// One request's state, reused for later requests. The link is for the free list alone; in the
// queues a separate QueueItem stands for the request.
struct AsyncUploadRequest
{
    AtomicNode link;
    // 0 only before first use; moves on by one when the request completes, never reset.
    std::atomic<uint32_t> version;
    // Owned copy, freed once the read slot has taken it.
    char* path;
    uint32_t offset;
    uint32_t readSize;
    uint8_t* buffer;
    uint8_t* extraBuffer;
    uint32_t extraSize;
    // Read bytes plus scratch bytes, the size of the single ring block that holds both.
    uint32_t totalSize;
    AsyncUploadCallbacks callbacks;

    // Builds the callbacks' view afresh for each call, so it shows the buffers as they are at that
    // moment: null for a request that never got a ring block.
    AsyncUploadParams Params() const
    {
        AsyncUploadParams p;
        p.userData = callbacks.userData;
        p.buffer = buffer;
        p.readSize = readSize;
        p.extraBuffer = extraBuffer;
        p.extraSize = extraSize;
        return p;
    }
};

namespace
{
    enum QueueKind
    {
        kReadyQueue,
        kDeferredQueue,
    };

    // A queue entry is a bare AtomicNode: the queues move an entry's three payload words to
    // another node as it leaves, so the request, the queue it goes into and the manager live
    // in those words.
    struct QueueItem
    {
        AtomicNode link;

        AsyncUploadRequest* Request() const { return static_cast<AsyncUploadRequest*>(link.data[0]); }
        QueueKind Queue() const { return QueueKind(reinterpret_cast<intptr_t>(link.data[1])); }
        void SetQueue(QueueKind queue) { link.data[1] = reinterpret_cast<void*>(intptr_t(queue)); }
        // Lets a job that receives nothing but the item find its manager.
        AsyncUploadManager::Impl* Manager() const { return static_cast<AsyncUploadManager::Impl*>(link.data[2]); }
    };
    static_assert(sizeof(QueueItem) == sizeof(AtomicNode), "queue entries are the queues' own nodes");

    constexpr int32_t kSlotFree = 3;
    constexpr uint32_t kRingHeaderBytes = 8;
} // namespace

struct AsyncUploadManager::Impl
{
    // Raised once per request in QueueUpload and lowered once: in TryStart when no read is needed
    // or the request is too large, otherwise in OnSlotRead.
    std::atomic<int32_t> pending{0};
    AtomicQueue* newRequests = AtomicQueue::Create(kMemGfxDevice);
    AtomicQueue* ready = AtomicQueue::Create(kMemGfxDevice);
    AtomicQueue* deferred = AtomicQueue::Create(kMemGfxDevice);
    // Touched only by the caller that runs the scheduler.
    AsyncUploadRequest* head = nullptr;
    // Guards the reservation and release of slots and the filling of their commands.
    Mutex slotMutex;
    struct Slot
    {
        AsyncReadCommand command;
        Impl* owner = nullptr;
    } slots[kReadSlotCount];
    // Reserved in by the scheduler, freed by the device and file-read threads.
    Mutex ringMutex;
    QueueAllocator* ring = nullptr;
    // Wakes WaitForUpload when an item has become ready, a read has failed or SignalWork is
    // called.
    CappedSemaphore work{1};
    ConcurrentFreeList requests{kMemGfxDevice, sizeof(AsyncUploadRequest), kReadSlotCount};
    ConcurrentFreeList items{kMemGfxDevice, sizeof(QueueItem), kReadSlotCount};
    // Number of callers that have asked for a scheduler pass and not yet been served; see
    // RunScheduler.
    std::atomic<int32_t> schedulerEntries{0};
    // Stays at -1 until the first time slice stores a size, and no request is started before that.
    std::atomic<int32_t> bufferSizeMB{-1};
    std::atomic<bool> persistent{true};

    Impl()
    {
        for (Slot& slot : slots)
        {
            slot.command.status.store(kSlotFree);
            slot.owner = this;
        }
    }

    // Takes the requests that still sit in a queue or at the head back into the free lists. Their
    // callbacks are not called and their versions do not move. The lists are members, so they
    // still exist while this body runs.
    ~Impl()
    {
        while (AtomicNode* node = newRequests->Dequeue())
            FreeItem(reinterpret_cast<QueueItem*>(node), true);
        while (AtomicNode* node = ready->Dequeue())
            FreeItem(reinterpret_cast<QueueItem*>(node), true);
        while (AtomicNode* node = deferred->Dequeue())
            FreeItem(reinterpret_cast<QueueItem*>(node), true);
        if (head != nullptr)
            FreeRequest(head);
        AtomicQueue::Destroy(newRequests, kMemGfxDevice);
        AtomicQueue::Destroy(ready, kMemGfxDevice);
        AtomicQueue::Destroy(deferred, kMemGfxDevice);
        KOLVI_DELETE(ring, kMemGfxDevice);
    }

    // Wraps a request for its way through a queue. The tag chooses between ready and deferred in
    // EnqueueReady; for newRequests it has no effect.
    QueueItem* NewItem(AsyncUploadRequest* request, QueueKind queue)
    {
        QueueItem* item = reinterpret_cast<QueueItem*>(items.Allocate());
        item->link.data[0] = request;
        item->SetQueue(queue);
        item->link.data[2] = this;
        return item;
    }

    // Gives the entry back, and the request too if withRequest is set. A caller that passes false
    // must have read the request out of the item first, since the item may be reused at once.
    void FreeItem(QueueItem* item, bool withRequest)
    {
        if (withRequest)
            FreeRequest(item->Request());
        items.Push(&item->link);
    }

    void FreeRequest(AsyncUploadRequest* request)
    {
        KOLVI_FREE(kMemGfxDevice, request->path);
        request->path = nullptr;
        requests.Push(&request->link);
    }

    // Returns the block to the ring. The scratch bytes lie in the same block, so one Free covers
    // both. A request without a block, such as an empty read, is left alone.
    void FreeRingBlock(AsyncUploadRequest& request)
    {
        if (request.buffer == nullptr)
            return;
        Mutex::AutoLock lock(ringMutex);
        if (ring != nullptr)
            ring->Free(request.buffer);
        request.buffer = nullptr;
        request.extraBuffer = nullptr;
    }

    // The request is done: its handle reports completion from now on.
    void Complete(AsyncUploadRequest& request)
    {
        // The order matters: the ring block goes back while the request is still owned, then the
        // version tells waiters, and the record enters the free list last, because another thread
        // may take it for a new request from then on.
        FreeRingBlock(request);
        request.version.fetch_add(1, std::memory_order_release);
        FreeRequest(&request);
    }

    // Signals after the enqueue, so a thread woken by the signal finds the item in its queue.
    void EnqueueReady(QueueItem* item)
    {
        (item->Queue() == kDeferredQueue ? deferred : ready)->Enqueue(&item->link);
        work.Signal(1);
    }

    static void EnqueueReadyJob(void* data)
    {
        QueueItem* item = static_cast<QueueItem*>(data);
        item->Manager()->EnqueueReady(item);
    }

    // The read succeeded (or there was nothing to read): the owner prepares, the upload
    // callback follows once the owner's fence is done.
    void ReadSucceeded(AsyncUploadRequest& request)
    {
        // An owner without a readComplete callback gets a default fence, which has nothing to wait
        // for.
        JobFence fence = request.callbacks.readComplete != nullptr
                             ? request.callbacks.readComplete(true, request.Params())
                             : JobFence();
        QueueItem* item = NewItem(&request, kReadyQueue);
        if (fence.IsDone())
            EnqueueReady(item);
        else
            ScheduleJobDepends(fence, &EnqueueReadyJob, item, fence);
    }

    void ReadFailed(AsyncUploadRequest& request)
    {
        if (request.callbacks.readComplete != nullptr)
            request.callbacks.readComplete(false, request.Params());
        Complete(request);
        // No item reaches the ready queue on this path, so the signal is what lets a waiting
        // device thread notice the completion.
        work.Signal(1);
    }

    // Called when a read ends, and directly by TryStart with a failure when there is no reader.
    // The slot is found from the address of its command member. The request is taken from userData
    // before the slot is cleared, and the status comes as an argument because the command's own is
    // overwritten with kSlotFree.
    static void OnSlotRead(AsyncReadCommand& command, int32_t status)
    {
        Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<uint8_t*>(&command) - offsetof(Slot, command));
        Impl& self = *slot->owner;
        AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(command.userData);
        // The slot is free before anyone is woken: a device thread that wakes for this read
        // must find it free for the request waiting at the head, or it could wait for a
        // signal that never comes.
        {
            Mutex::AutoLock lock(self.slotMutex);
            command.buffer = nullptr;
            command.size = 0;
            command.offset = 0;
            command.userData = nullptr;
            command.callback = nullptr;
            command.status.store(kSlotFree);
        }
        self.pending.fetch_sub(1, std::memory_order_acq_rel);
        if (status == kAsyncReadDone)
            self.ReadSucceeded(request);
        else
            self.ReadFailed(request);
    }

    static void DestroyRingJob(void* data)
    {
        QueueAllocator* ring = static_cast<QueueAllocator*>(data);
        KOLVI_DELETE(ring, kMemGfxDevice);
    }

    // False leaves the request at the head: no free slot or no room in the ring yet.
    bool TryStart(AsyncUploadRequest& request)
    {
        // Nothing to read: no slot and no ring block are taken, and the owner still gets its
        // callbacks, with a null buffer.
        if (request.readSize == 0)
        {
            pending.fetch_sub(1, std::memory_order_acq_rel);
            ReadSucceeded(request);
            return true;
        }
        // Checked in 64 bits before the ring is touched. A total held at 0xFFFFFFFF plus 8 is
        // 4294967303, far above the limit of 536870912, so the request fails and the ring keeps
        // its size.
        if (uint64_t(request.totalSize) + kRingHeaderBytes > kMaxRingBytes)
        {
            pending.fetch_sub(1, std::memory_order_acq_rel);
            ReadFailed(request);
            return true;
        }
        Slot* slot = nullptr;
        {
            Mutex::AutoLock lock(slotMutex);
            for (Slot& s : slots)
                if (s.command.status.load() == kSlotFree)
                {
                    slot = &s;
                    break;
                }
            if (slot == nullptr)
                return false;
            // Held while the ring is asked for room, so no other pass takes the slot.
            slot->command.status.store(kAsyncReadInProgress);
        }
        {
            Mutex::AutoLock lock(ringMutex);
            // The new ring takes the larger of the two sizes. A request of 4096 bytes wants 4104:
            // with 1 MB configured the ring gets 1048576 bytes, with 0 MB it gets 4104.
            const uint64_t wanted = uint64_t(request.totalSize) + kRingHeaderBytes;
            const uint64_t configured = uint64_t(bufferSizeMB.load()) * 1048576ull;
            // A ring is replaced only while it is empty, since requests hold raw pointers into it.
            // A larger request has to wait until the blocks in use have been freed.
            if (ring == nullptr || (ring->IsEmpty() && ring->GetCapacity() < wanted))
            {
                KOLVI_DELETE(ring, kMemGfxDevice);
                ring = KOLVI_NEW(QueueAllocator, kMemGfxDevice)(size_t(wanted > configured ? wanted : configured),
                                                                kMemGfxDevice);
            }
            request.buffer = static_cast<uint8_t*>(ring->Allocate(request.totalSize));
        }
        // No room yet: the slot is given back and the request stays at the head for a later pass.
        if (request.buffer == nullptr)
        {
            Mutex::AutoLock lock(slotMutex);
            slot->command.status.store(kSlotFree);
            return false;
        }
        // Scratch follows the read bytes directly: with 37 bytes to read and 12 extra, the block
        // has 49 bytes and the scratch starts at buffer + 37.
        request.extraBuffer = request.extraSize != 0 ? request.buffer + request.readSize : nullptr;
        {
            Mutex::AutoLock lock(slotMutex);
            AsyncReadCommand& command = slot->command;
            command.path = request.path;
            command.offset = request.offset;
            command.size = request.readSize;
            command.buffer = request.buffer;
            command.userData = &request;
            command.callback = &OnSlotRead;
        }
        KOLVI_FREE(kMemGfxDevice, request.path);
        request.path = nullptr;
        AsyncReadManagerThreaded* reader = AsyncReadManagerThreaded::Get();
        if (reader != nullptr)
            reader->Request(slot->command);
        else
            OnSlotRead(slot->command, kAsyncReadFailed);
        return true;
    }

    // Starts requests until one cannot start or none is left, then looks at the ring. Must run
    // through RunScheduler, because head has no lock of its own.
    void SchedulerPass()
    {
        if (bufferSizeMB.load() >= 0)
        {
            for (;;)
            {
                // A request that could not start earlier goes first, and nothing behind it is
                // tried until it has started. That keeps the queueing order even when a smaller
                // request would fit.
                AsyncUploadRequest* request = head;
                QueueItem* item = nullptr;
                if (request == nullptr)
                {
                    AtomicNode* node = newRequests->Dequeue();
                    if (node == nullptr)
                        break;
                    item = reinterpret_cast<QueueItem*>(node);
                    request = item->Request();
                    // The request now lives on in head, so its queue entry can be recycled right
                    // away.
                    FreeItem(item, false);
                }
                head = request;
                if (!TryStart(*request))
                    break;
                head = nullptr;
            }
        }
        QueueAllocator* idle = nullptr;
        {
            Mutex::AutoLock lock(ringMutex);
            if (ring != nullptr && ring->IsEmpty())
            {
                const uint64_t configured = uint64_t(bufferSizeMB.load() < 0 ? 0 : bufferSizeMB.load()) * 1048576ull;
                // An idle ring survives only if it is persistent and has exactly the configured
                // size. A ring of 4104 bytes made for one large request under a 0 MB setting is
                // therefore dropped here.
                if (!(persistent.load() && ring->GetCapacity() == configured))
                {
                    idle = ring;
                    ring = nullptr;
                }
            }
        }
        // The ring was detached under the lock, so no one else can reach it, and its memory is
        // released on a job worker instead of the calling thread.
        if (idle != nullptr)
            ScheduleJob(&DestroyRingJob, idle);
    }

    // Lets one thread at a time run passes without blocking the others. A caller that finds the
    // count above zero leaves its increment behind, and the running thread makes one pass for
    // each. If two callers arrive during the first pass the count is 3, and it falls to 2, 1 and 0
    // over three passes, so no caller's request for a pass is lost.
    void RunScheduler()
    {
        if (schedulerEntries.fetch_add(1, std::memory_order_acq_rel) != 0)
            return;
        do
            SchedulerPass();
        while (schedulerEntries.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0);
    }

    // One slice on the device thread: store the settings, run upload steps while time remains,
    // bring deferred items back, then let the scheduler use the freed ring space. With 0 ms the
    // upload steps are skipped and the rest still happens.
    void TimeSlice(GfxDevice& device, int timeSliceMs, const AsyncUploadSettings& settings)
    {
        bufferSizeMB.store(settings.bufferSizeMB < 0 ? 0 : settings.bufferSizeMB);
        persistent.store(settings.persistentBuffer);
        const double budget = double(timeSliceMs) / 1000.0;
        const uint64_t start = GetTicks();
        if (budget > 0.0)
        {
            for (;;)
            {
                AtomicNode* node = ready->Dequeue();
                if (node == nullptr)
                    break;
                QueueItem* item = reinterpret_cast<QueueItem*>(node);
                AsyncUploadRequest& request = *item->Request();
                const AsyncUploadStep step = request.callbacks.upload != nullptr
                                                 ? request.callbacks.upload(device, request.Params())
                                                 : kAsyncUploadFinished;
                // Goes to the back of the ready queue, so other ready requests get their turn
                // before this one is called again.
                if (step == kAsyncUploadContinue)
                {
                    item->SetQueue(kReadyQueue);
                    EnqueueReady(item);
                }
                else if (step == kAsyncUploadLater)
                {
                    item->SetQueue(kDeferredQueue);
                    EnqueueReady(item);
                }
                else
                {
                    // The request reference was taken from the item above, so the item can go
                    // first; after Complete neither may be used.
                    FreeItem(item, false);
                    Complete(request);
                }
                // Looked at after each step, so a slice with a positive budget makes at least one
                // step when something is ready, and one long step can overrun the budget.
                if (TicksToSeconds(GetTicks() - start) >= budget)
                    break;
            }
        }
        // Moved only after the upload loop has ended, which is what keeps a kAsyncUploadLater
        // answer from being called again in the same slice.
        while (AtomicNode* node = deferred->Dequeue())
            ready->Enqueue(node);
        RunScheduler();
    }
};

AsyncUploadManager::AsyncUploadManager() : m_Impl(KOLVI_NEW(Impl, kMemManager)()) {}

AsyncUploadManager::~AsyncUploadManager()
{
    KOLVI_DELETE(m_Impl, kMemManager);
}

AsyncUploadHandle AsyncUploadManager::QueueUpload(const char* path, uint32_t offset, uint32_t readSize,
                                                  uint32_t extraSize, const AsyncUploadCallbacks& callbacks)
{
    Impl& impl = *m_Impl;
    AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(impl.requests.Allocate());
    const size_t pathLength = path != nullptr ? strlen(path) : 0;
    request->path = static_cast<char*>(KOLVI_MALLOC(kMemGfxDevice, pathLength + 1));
    if (pathLength != 0)
        memcpy(request->path, path, pathLength);
    request->path[pathLength] = 0;
    request->offset = offset;
    request->readSize = readSize;
    request->buffer = nullptr;
    request->extraBuffer = nullptr;
    request->extraSize = extraSize;
    // The total wraps for sizes no file holds; such a request fails at its start.
    const uint64_t total = uint64_t(readSize) + uint64_t(extraSize);
    request->totalSize = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
    request->callbacks = callbacks;
    // A reused record keeps its version. The first handle of a record holds 1 and completion makes
    // it 2, so the next handle holds 2 while the old one still differs and stays done.
    if (request->version.load(std::memory_order_relaxed) == 0)
        request->version.store(1, std::memory_order_relaxed);
    AsyncUploadHandle handle;
    handle.request = request;
    // Read before the item is enqueued: from then on another thread may complete the request and
    // move the version on.
    handle.version = request->version.load(std::memory_order_relaxed);
    QueueItem* item = impl.NewItem(request, kReadyQueue);
    impl.newRequests->Enqueue(&item->link);
    impl.pending.fetch_add(1, std::memory_order_acq_rel);
    impl.RunScheduler();
    return handle;
}

bool AsyncUploadManager::IsUploadDone(const AsyncUploadHandle& handle) const
{
    // Acquire pairs with the release in Complete, so a thread that sees the upload done also sees
    // what was written before it.
    return handle.request == nullptr || handle.request->version.load(std::memory_order_acquire) != handle.version;
}

void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMs, const AsyncUploadSettings& settings)
{
    m_Impl->TimeSlice(device, timeSliceMs, settings);
}

void AsyncUploadManager::WaitForUpload(GfxDevice& device, AsyncUploadRequest* request, uint32_t version,
                                       const AsyncUploadSettings& settings)
{
    AsyncUploadHandle handle{request, version};
    while (!IsUploadDone(handle))
    {
        m_Impl->TimeSlice(device, 2, settings);
        if (IsUploadDone(handle))
            return;
        // Sleeps only when no upload is ready. Deferred items are back in the ready queue by the
        // end of the slice, so a request that answered kAsyncUploadLater is called again without
        // waiting for a signal.
        if (m_Impl->ready->IsEmpty())
            m_Impl->work.WaitForSignal();
    }
}

void AsyncUploadManager::SignalWork()
{
    m_Impl->work.Signal(1);
}

int AsyncUploadManager::GetPendingCount() const
{
    return m_Impl->pending.load();
}

uint64_t AsyncUploadManager::GetRingCapacity() const
{
    Mutex::AutoLock lock(m_Impl->ringMutex);
    return m_Impl->ring != nullptr ? m_Impl->ring->GetCapacity() : 0;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager s_Manager;
    return s_Manager;
}

const std::atomic<uint32_t>* GetUploadVersionRecord(const AsyncUploadHandle& handle)
{
    return handle.request != nullptr ? &handle.request->version : nullptr;
}

// The fields are stored one by one, so a concurrent Load may see the new value of one and the
// previous value of the other.
void SharedAsyncUploadSettings::Store(const AsyncUploadSettings& settings)
{
    bufferSizeMB.store(settings.bufferSizeMB, std::memory_order_relaxed);
    persistentBuffer.store(settings.persistentBuffer, std::memory_order_relaxed);
}

AsyncUploadSettings SharedAsyncUploadSettings::Load() const
{
    AsyncUploadSettings settings;
    settings.bufferSizeMB = bufferSizeMB.load(std::memory_order_relaxed);
    settings.persistentBuffer = persistentBuffer.load(std::memory_order_relaxed);
    return settings;
}

// The pointer must come from a SharedAsyncUploadSettings; the cast cannot check it.
AsyncUploadSettings LoadAsyncUploadSettings(const void* shared)
{
    return shared != nullptr ? static_cast<const SharedAsyncUploadSettings*>(shared)->Load() : AsyncUploadSettings();
}

SharedAsyncUploadSettings* UpdateCurrentAsyncUploadSettings(int* timeSliceMs)
{
    // Static, so the returned pointer stays valid after the call for a render thread that reads it
    // later.
    static SharedAsyncUploadSettings s_Settings;
    AsyncUploadSettings settings;
    int slice = 2;
    // The locals already hold the defaults, 16 MB, persistent and 2 ms, which remain when the
    // service changes nothing.
    AsyncUploadSettingsService::Get().CurrentSettings(settings, slice);
    s_Settings.Store(settings);
    if (timeSliceMs != nullptr)
        *timeSliceMs = slice;
    return &s_Settings;
}

void UpdateAsyncUploads(int minimumSliceMs)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    int slice = 0;
    SharedAsyncUploadSettings* settings = UpdateCurrentAsyncUploadSettings(&slice);
    // The longer of the two slices wins: 2 ms from the settings with a minimum of 10 gives 10.
    device->ProcessAsyncUploads(slice > minimumSliceMs ? slice : minimumSliceMs, settings);
}
