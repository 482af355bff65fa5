#pragma once
// ThreadsafeLinearAllocator: the frame-aged linear allocator behind TempJobAlloc.
// Allocations bump through blocks of a fixed size; a block is recycled once every
// allocation in it has been freed. Allocations are meant to live a few frames
// (handed to jobs and freed by them); FrameMaintenance reports blocks that still
// hold allocations older than kMaxFrameAge frames. Requests too large for a block
// go to the heap. Every allocation carries a 16-byte header, so Free needs no
// look-up.
//
// Threading: Allocate and Free may be called from any thread; FrameMaintenance
// from the main thread.

#include "Runtime/Allocator/MemoryMacros.h"

class ThreadsafeLinearAllocator
{
  public:
    static constexpr uint32_t kMaxFrameAge = 4;

    ThreadsafeLinearAllocator(const char* name, size_t blockSize, MemLabelId label);
    ~ThreadsafeLinearAllocator();
    ThreadsafeLinearAllocator(const ThreadsafeLinearAllocator&) = delete;
    ThreadsafeLinearAllocator& operator=(const ThreadsafeLinearAllocator&) = delete;

    // Null only when the system is out of memory.
    void* Allocate(size_t size, size_t align);
    void Free(void* ptr);
    // Null when the system is out of memory; the old block stays valid then.
    void* Reallocate(void* ptr, size_t size, size_t align);
    size_t GetAllocationSize(const void* ptr) const;

    // Advances the frame; reports blocks with allocations older than kMaxFrameAge
    // frames (once per block and age); `cleanup` frees the idle cached blocks.
    void FrameMaintenance(bool cleanup);

    // Frees the memory of every idle block.
    void TrimIdleBlocks();

    uint32_t GetFrame() const;
    size_t GetLiveAllocationCount() const;
    size_t GetBlockCount() const;
    // Allocations older than kMaxFrameAge frames seen by the last FrameMaintenance.
    size_t GetOverdueAllocationCount() const;
    const char* GetName() const { return m_name; }

  private:
    struct Impl;
    void TrimIdleBlocksLocked(size_t keep);
    const char* m_name;
    Impl* m_impl;
};
