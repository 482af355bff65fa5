#pragma once
// Base of objects shared between threads and kept alive by a reference count.
//
// Ownership: the object must have been allocated under `label` through the
// memory manager (KOLVI_NEW(T, label)(label, ...)). The count starts at 1 for
// the creator. Retain adds a reference; Release drops one, and the release
// that brings the count to 0 runs the virtual destructor and frees the memory
// under the label, on the releasing thread. Retain and Release may be called
// from any thread; touching the object after one's own last Release is an error.

#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>

class ThreadSharedObject
{
  public:
    explicit ThreadSharedObject(MemLabelId label) : m_MemLabel(label) {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }

  protected:
    virtual ~ThreadSharedObject() = default;

  private:
    MemLabelId m_MemLabel;
    std::atomic<int> m_RefCount{1};
};
