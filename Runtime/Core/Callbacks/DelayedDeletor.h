#pragma once
// Frees an old table of a double-buffered cache once readers can no longer see it.
//
// A cache that swaps in a new table hands the old one to DelayedDeletor::Schedule.
// The deletor is an end-of-frame callback: Invoke frees the table and then the
// deletor itself. The frame-level player services own the end-of-frame queue;
// they install a DelayedDeletorQueueService that queues the deletor and calls
// Invoke at the end of the frame. Until one is installed (tools, tests, early
// start-up) the null service keeps deletors in a pending list that FlushPending
// runs; the runtime cleanup pass flushes it as well, so nothing leaks.
//
// Thread safety: Schedule may be called from any thread. Invoke, FlushPending
// and installing the queue service belong to the main thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/Service.h"

class DelayedDeletor
{
  public:
    // Frees `table`; called with the table and the label it was scheduled with.
    typedef void (*FreeFunction)(void* table, MemLabelId label);

    // Queues `table` for freeing at the end of the frame (or the next one).
    // A null free function frees the table with MemFree under `label`.
    static void Schedule(void* table, MemLabelId label, FreeFunction freeFunction = nullptr, bool nextFrame = false);

    // Frees the table, then this deletor.
    void Invoke();

    // Runs every deletor still waiting in the pending list.
    static void FlushPending();

  private:
    friend class NullDelayedDeletorQueueService;
    // Appends to the pending list (any thread).
    static void KeepPending(DelayedDeletor* deletor);

    DelayedDeletor(void* table, MemLabelId label, FreeFunction freeFunction)
        : m_Table(table), m_Label(label), m_Free(freeFunction), m_Next(nullptr)
    {
    }

    void* m_Table;
    MemLabelId m_Label;
    FreeFunction m_Free;
    DelayedDeletor* m_Next;
};

// Where a scheduled deletor goes: it owns the deletor and calls Invoke once, at the end
// of the frame (or of the next one). Called from any thread.
class DelayedDeletorQueueService
{
  public:
    KOLVI_SERVICE_ACCESS(DelayedDeletorQueueService)
    virtual ~DelayedDeletorQueueService() = default;
    virtual void Enqueue(DelayedDeletor* deletor, bool nextFrame) = 0;
};

// Without a frame queue: the pending list that FlushPending runs.
class NullDelayedDeletorQueueService : public DelayedDeletorQueueService
{
  public:
    void Enqueue(DelayedDeletor* deletor, bool) override { DelayedDeletor::KeepPending(deletor); }
};
