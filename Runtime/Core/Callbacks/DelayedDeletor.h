#pragma once
// Frees an old table of a double-buffered cache once readers can no longer see it.
//
// A cache that swaps in a new table hands the old one to DelayedDeletor::Schedule.
// The deletor is an end-of-frame callback: Invoke frees the table and then the
// deletor itself. The frame-level player services own the end-of-frame queue;
// they install an enqueue function (SetEnqueueFunction) that queues the deletor
// and calls Invoke at the end of the frame. Until one is installed (tools,
// tests, early start-up) deletors wait in a pending list that FlushPending
// runs; the runtime cleanup pass flushes it as well, so nothing leaks.
//
// Thread safety: Schedule may be called from any thread. Invoke, FlushPending
// and SetEnqueueFunction belong to the main thread.

#include "Runtime/Allocator/MemoryMacros.h"

class DelayedDeletor
{
  public:
    // Frees `table`; called with the table and the label it was scheduled with.
    typedef void (*FreeFunction)(void* table, MemLabelId label);
    typedef void (*EnqueueFunction)(DelayedDeletor* deletor, bool nextFrame);

    // Queues `table` for freeing at the end of the frame (or the next one).
    // A null free function frees the table with MemFree under `label`.
    static void Schedule(void* table, MemLabelId label, FreeFunction freeFunction = nullptr, bool nextFrame = false);

    // Frees the table, then this deletor.
    void Invoke();

    static void SetEnqueueFunction(EnqueueFunction enqueue);
    static EnqueueFunction GetEnqueueFunction();
    // Runs every deletor still waiting in the pending list.
    static void FlushPending();

  private:
    DelayedDeletor(void* table, MemLabelId label, FreeFunction freeFunction)
        : m_Table(table), m_Label(label), m_Free(freeFunction), m_Next(nullptr)
    {
    }

    void* m_Table;
    MemLabelId m_Label;
    FreeFunction m_Free;
    DelayedDeletor* m_Next;
};
