/*
 * Wraps a table in a small heap node and passes it to the queue service; Invoke later frees both.
 * With the null service the nodes wait in a tail-appended list under g_PendingMutex, and
 * FlushPending runs them in the order they were added.
 */
#include "Runtime/Core/Callbacks/DelayedDeletor.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"

#include <atomic>
#include <mutex>

namespace
{
    std::mutex g_PendingMutex;
    DelayedDeletor* g_Pending = nullptr;
    DelayedDeletor* g_PendingTail = nullptr;

    void FlushAtCleanup(void*)
    {
        DelayedDeletor::FlushPending();
    }

    // Order far after everything else so that caches are gone before the flush.
    RuntimeInitializeAndCleanupRegistration g_CleanupRegistration(nullptr, FlushAtCleanup, 1 << 30);
} // namespace

void DelayedDeletor::Schedule(void* table, MemLabelId label, FreeFunction freeFunction, bool nextFrame)
{
    if (table == nullptr)
        return;
    DelayedDeletor* deletor =
        new (MemAlloc(sizeof(DelayedDeletor), alignof(DelayedDeletor), label, kAllocateOptionNone, __FILE__, __LINE__))
            DelayedDeletor(table, label, freeFunction);
    DelayedDeletorQueueService::Get().Enqueue(deletor, nextFrame);
}

void DelayedDeletor::KeepPending(DelayedDeletor* deletor)
{
    std::lock_guard<std::mutex> lock(g_PendingMutex);
    if (g_PendingTail != nullptr)
        g_PendingTail->m_Next = deletor;
    else
        g_Pending = deletor;
    g_PendingTail = deletor;
}

void DelayedDeletor::Invoke()
{
    if (m_Free != nullptr)
        m_Free(m_Table, m_Label);
    else
        MemFree(m_Table, m_Label);
    // Copied out because the member cannot be read after the destructor, and the node was
    // allocated under this same label.
    const MemLabelId label = m_Label;
    this->~DelayedDeletor();
    MemFree(this, label);
}

void DelayedDeletor::FlushPending()
{
    DelayedDeletor* list;
    {
        std::lock_guard<std::mutex> lock(g_PendingMutex);
        list = g_Pending;
        // Detaching the list lets it run without the lock, so a free function may schedule again
        // without deadlocking.
        g_Pending = g_PendingTail = nullptr;
    }
    while (list != nullptr)
    {
        // Read first, since Invoke frees the node.
        DelayedDeletor* next = list->m_Next;
        list->Invoke();
        list = next;
    }
}

KOLVI_SERVICE(DelayedDeletorQueueService, NullDelayedDeletorQueueService, Subsystem::kCoreRuntime)
