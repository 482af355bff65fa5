#pragma once
// Temporary native memory of managed code, alive until the end of the current
// batch of managed calls. Each open scope bumps allocations off a pooled 16 KB
// block; larger requests overflow to the heap and are listed so that closing
// the scope frees them too. Scopes nest per thread and close in reverse order.
//
// Threads: a scope belongs to the thread that opened it; the pool of blocks is
// shared through a lock-free stack. The main thread has a fallback scope for allocations made
// outside any scope, released by the next outermost scope opened with
// releaseFallback set.

#include <cstddef>

class ManagedTempMemScope
{
  public:
    explicit ManagedTempMemScope(bool releaseFallback);
    ~ManagedTempMemScope();
    ManagedTempMemScope(const ManagedTempMemScope&) = delete;
    ManagedTempMemScope& operator=(const ManagedTempMemScope&) = delete;

    // Allocator 2 of UnsafeUtility.Malloc: from the thread's current scope; on
    // the main thread without a scope from the fallback scope; null on other
    // threads without a scope.
    static void* Allocate(size_t size, size_t alignment);
    static ManagedTempMemScope* GetCurrent();
    // Frees the pooled blocks and the fallback scope (engine shutdown).
    static void ShutdownPool();

    struct Node;

  private:
    ManagedTempMemScope() = default;
    void Open(bool releaseFallback);
    void Close();
    void* AllocateInScope(size_t size, size_t alignment);

    void** m_HeapAllocations = nullptr;
    size_t m_HeapCount = 0;
    size_t m_HeapCapacity = 0;
    Node* m_Node = nullptr;
    ManagedTempMemScope* m_Previous = nullptr;
};
