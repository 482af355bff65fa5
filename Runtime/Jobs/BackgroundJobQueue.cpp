/*
 * Runs long jobs on a JobQueue of its own and hands callbacks from any thread to the main thread.
 * The two paths are separate: jobs go straight to the inner queue, while a callback travels in a
 * node from the free list through the atomic queue and back to the free list when its pass runs
 * it.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/ConcurrentFreeList.h"

namespace
{
    constexpr MemLabelId kCallbackLabel = kMemJobScheduler;
    constexpr int kCallbackNodesPerAllocation = 32;
} // namespace

BackgroundJobQueue::BackgroundJobQueue()
    : m_Queue(new JobQueue(0, 0, -1, 0, "Background Job", "Worker")), m_Callbacks(AtomicQueue::Create(kCallbackLabel)),
      m_FreeNodes(new ConcurrentFreeList(kCallbackLabel, sizeof(AtomicNode), kCallbackNodesPerAllocation))
{
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    // Immortal, like the main job queue: fences may name its queue until exit.
    static BackgroundJobQueue* queue = new BackgroundJobQueue();
    return *queue;
}

void BackgroundJobQueue::StartWorkers()
{
    m_Queue->StartWorkers(1, 0, -1);
}

void BackgroundJobQueue::Shutdown()
{
    // Jobs already queued still run. Queued callbacks are not touched and wait for
    // RunQueuedCallbacks.
    m_Queue->Shutdown(JobQueue::kShutdownRunQueuedJobs);
}

JobFence BackgroundJobQueue::ScheduleDependsOn(JobFunc func, void* data, const JobFence& depends, int flags)
{
    return m_Queue->ScheduleJob(func, data, depends, flags);
}

bool BackgroundJobQueue::IsJobFenceDone(const JobFence& fence) const
{
    // Without the leading colons the name would find this method and call itself.
    return ::IsJobFenceDone(fence);
}

void BackgroundJobQueue::QueueCallback(CallbackFunc func, void* userData)
{
    if (func == nullptr)
    {
        ErrorString("BackgroundJobQueue::QueueCallback: no callback");
        return;
    }
    AtomicNode* node = m_FreeNodes->Allocate();
    node->data[0] = reinterpret_cast<void*>(func);
    node->data[1] = userData;
    node->data[2] = nullptr;
    m_Callbacks->Enqueue(node);
}

int BackgroundJobQueue::RunQueuedCallbacks()
{
    // Take what is queued now, then run it: a callback that queues another one
    // does not keep this pass going.
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    // Callbacks that other threads add while this loop drains the queue still join this pass.
    while (AtomicNode* node = m_Callbacks->Dequeue())
    {
        node->next = nullptr;
        if (last != nullptr)
            last->next = node;
        else
            first = node;
        last = node;
    }

    int ran = 0;
    for (AtomicNode* node = first; node != nullptr;)
    {
        AtomicNode* next = node->next;
        CallbackFunc func = reinterpret_cast<CallbackFunc>(node->data[0]);
        void* userData = node->data[1];
        // The node's link and data are read before this, because once pushed it can be reused at
        // once, even by a QueueCallback inside func.
        m_FreeNodes->Push(node);
        func(userData);
        ++ran;
        node = next;
    }
    return ran;
}

bool BackgroundJobQueue::HasQueuedCallbacks() const
{
    // Callbacks that a running pass has already taken out do not count, even if they have not run
    // yet.
    return !m_Callbacks->IsEmpty();
}
