#pragma once
// Process-wide memory manager: routes labelled allocations to the per-thread
// temporary stack, the frame-aged linear allocator or the main heap.
//
// Threading: ThreadInitialize/ThreadCleanup are called by each engine thread on
// itself (the engine's Thread does this); FrameMaintenance is called by the main
// thread once per frame.

#include <cstddef>

class MemoryManager
{
public:
    // Default size of a thread's temporary stack allocator ("ALLOC_TEMP_THREAD").
    static constexpr size_t kDefaultTempAllocatorSize = 64 * 1024;

    // Gives the calling thread its own temporary stack allocator of `tempSize`
    // bytes. Calling it twice on one thread keeps the first allocator.
    static void ThreadInitialize(size_t tempSize = kDefaultTempAllocatorSize);
    // Releases the calling thread's temporary allocator. Blocks still live in it
    // are reported as leaks.
    static void ThreadCleanup();
    // Advances the frame-aged allocator by one frame, releasing temp job blocks
    // that have outlived their frames. `cleanup` also trims cached memory.
    static void FrameMaintenance(bool cleanup);
};
