#include "Runtime/Misc/EndOfFrameCallback.h"

#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Threads/AtomicQueue.h"

#include <atomic>

namespace
{
    void InvokeCallbackObject(void* object)
    {
        static_cast<EndOfFrameCallback*>(object)->Invoke();
    }

    void InvokeDelayedDeletor(void* object)
    {
        static_cast<DelayedDeletor*>(object)->Invoke();
    }

    struct EndOfFrameQueue
    {
        std::atomic<int> currentIndex{0};
        AtomicQueue* queues[2];
        std::atomic<int> counts[2];

        EndOfFrameQueue()
        {
            queues[0] = AtomicQueue::Create(kMemThread);
            queues[1] = AtomicQueue::Create(kMemThread);
            counts[0] = 0;
            counts[1] = 0;
        }
        ~EndOfFrameQueue()
        {
            // Shutdown drained the queues while the queue was still reachable; anything
            // enqueued since is dropped with its node.
            DelayedDeletorQueueService::Set(nullptr);
            AtomicQueue::Destroy(queues[0], kMemThread);
            AtomicQueue::Destroy(queues[1], kMemThread);
        }

        void Push(EndOfFrameCallback::RawInvokeFunction function, void* object, bool nextFrame)
        {
            AtomicNode* node = new (MemAlloc(sizeof(AtomicNode), alignof(AtomicNode), kMemThread, kAllocateOptionNone,
                                             __FILE__, __LINE__)) AtomicNode();
            node->next = nullptr;
            node->data[0] = object;
            node->data[1] = reinterpret_cast<void*>(function);
            node->data[2] = nullptr;
            const int index = currentIndex.load(std::memory_order_acquire) ^ (nextFrame ? 1 : 0);
            counts[index].fetch_add(1, std::memory_order_relaxed);
            queues[index]->Enqueue(node);
        }

        void Drain(int index)
        {
            while (AtomicNode* node = queues[index]->Dequeue())
            {
                void* object = node->data[0];
                EndOfFrameCallback::RawInvokeFunction function =
                    reinterpret_cast<EndOfFrameCallback::RawInvokeFunction>(node->data[1]);
                MemFree(node, kMemThread);
                counts[index].fetch_sub(1, std::memory_order_relaxed);
                function(object);
            }
        }
    };

    RuntimeStatic<EndOfFrameQueue> g_EndOfFrameQueue(kMemThread);

    class EndOfFrameDeletorQueue : public DelayedDeletorQueueService
    {
      public:
        void Enqueue(DelayedDeletor* deletor, bool nextFrame) override
        {
            EndOfFrameCallback::EnqueueRaw(&InvokeDelayedDeletor, deletor, nextFrame);
        }
    };
    EndOfFrameDeletorQueue s_EndOfFrameDeletorQueue;

    EndOfFrameQueue* GetEndOfFrameQueue()
    {
        EndOfFrameQueue* queue = g_EndOfFrameQueue.GetIfExists();
        if (queue == nullptr)
        {
            queue = g_EndOfFrameQueue.Get();
            DelayedDeletorQueueService::Set(&s_EndOfFrameDeletorQueue);
            // Deletors scheduled before the queue existed wait no longer than a frame.
            DelayedDeletor::FlushPending();
        }
        return queue;
    }

    void CreateEndOfFrameQueueAtStartup(void*)
    {
        GetEndOfFrameQueue();
    }
    void DestroyEndOfFrameQueueAtCleanup(void*)
    {
        EndOfFrameCallback::Shutdown();
    }
    // Runs before the DelayedDeletor's own flush of its pending list at cleanup, so
    // deletors scheduled after the queue is gone are still freed there.
    RuntimeInitializeAndCleanupRegistration g_EndOfFrameRegistration(&CreateEndOfFrameQueueAtStartup,
                                                                     &DestroyEndOfFrameQueueAtCleanup, (1 << 30) + 1);
} // namespace

void EndOfFrameCallback::Enqueue(EndOfFrameCallback* callback, bool nextFrame)
{
    if (callback != nullptr)
        GetEndOfFrameQueue()->Push(&InvokeCallbackObject, callback, nextFrame);
}

void EndOfFrameCallback::EnqueueRaw(RawInvokeFunction function, void* object, bool nextFrame)
{
    if (function != nullptr)
        GetEndOfFrameQueue()->Push(function, object, nextFrame);
}

void EndOfFrameCallback::InvokeAll()
{
    EndOfFrameQueue* queue = GetEndOfFrameQueue();
    const int index = queue->currentIndex.load(std::memory_order_acquire);
    queue->Drain(index);
    queue->currentIndex.store(index ^ 1, std::memory_order_release);
}

void EndOfFrameCallback::Initialize()
{
    GetEndOfFrameQueue();
}

void EndOfFrameCallback::Shutdown()
{
    EndOfFrameQueue* queue = g_EndOfFrameQueue.GetIfExists();
    if (queue == nullptr)
        return;
    // Callbacks may enqueue others for the next frame: drain both queues twice.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int q = 0; q < 2; ++q)
            queue->Drain(q);
    }
    g_EndOfFrameQueue.Destroy();
}

int EndOfFrameCallback::GetQueuedCount(bool nextFrame)
{
    EndOfFrameQueue* queue = g_EndOfFrameQueue.GetIfExists();
    if (queue == nullptr)
        return 0;
    const int index = queue->currentIndex.load(std::memory_order_acquire) ^ (nextFrame ? 1 : 0);
    return queue->counts[index].load(std::memory_order_relaxed);
}
