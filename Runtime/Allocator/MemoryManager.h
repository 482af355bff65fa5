#pragma once
// Process-wide memory manager: routes labelled allocations (MemoryMacros.h) to
// the calling thread's temporary stack allocator (TempAlloc), the frame-aged
// linear allocator (TempJobAlloc) or the main heap, and keeps per-label counts.
//
// Threading: ThreadInitialize/ThreadCleanup are called by each engine thread on
// itself (the engine's Thread does this; the main thread calls them at start-up
// and shutdown); FrameMaintenance is called by the main thread once per frame.
// The statistics may be read from any thread.

#include "Runtime/Allocator/MemoryMacros.h"

class StackAllocator;
class ThreadsafeLinearAllocator;

class MemoryManager
{
  public:
    // Default size of a thread's temporary stack allocator ("ALLOC_TEMP_THREAD").
    static constexpr size_t kDefaultTempAllocatorSize = 64 * 1024;
    // Block size of the frame-aged linear allocator behind TempJobAlloc.
    static constexpr size_t kTempJobBlockSize = 256 * 1024;

    // Gives the calling thread its temporary stack allocator of `tempSize` bytes;
    // the first call in the process also sets up the shared allocators. A second
    // call on one thread keeps the first allocator.
    static void ThreadInitialize(size_t tempSize = kDefaultTempAllocatorSize);
    // Releases the calling thread's temporary allocator; on the main thread also the
    // idle memory of the shared allocators. Temporary blocks still live are reported
    // as leaks and their memory is kept, so a late free stays harmless.
    static void ThreadCleanup();
    // Runs every allocator's frame maintenance: advances the frame-aged allocator
    // and reports its overdue blocks. `cleanup` also returns cached idle memory.
    static void FrameMaintenance(bool cleanup);
    // Iteration boundary of the calling thread's temporary allocator, for threads that
    // run their own loop (the loading thread calls it once per step). Temporary blocks
    // must not outlive the step that made them: any still live are reported, once per
    // thread, and their count is returned.
    static size_t ThreadTempFrameMaintenance();

    // Bytes and blocks currently allocated under a label (heap bytes as the heap
    // reports them, temporary bytes as requested).
    static int64_t GetAllocatedBytes(MemLabelId label);
    static int64_t GetAllocationCount(MemLabelId label);

    // The calling thread's temporary allocator, null before ThreadInitialize.
    static StackAllocator* GetThreadTempAllocator();
    static ThreadsafeLinearAllocator& GetTempJobAllocator();
    // The engine's main thread: the thread that initialised the process until
    // SetMainThread records another (Thread::SetCurrentThreadAsMainThread calls it).
    static bool IsMainThread();
    static void SetMainThread();
};
