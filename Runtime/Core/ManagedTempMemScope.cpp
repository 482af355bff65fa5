/*
 * Hands out bump-allocated memory that a scope frees in one go. Opening a scope takes a node from
 * the shared pool, or creates one, and puts the scope in front of the thread's current one.
 * Allocate serves from that current scope, or from g_Fallback on the main thread. Requests that
 * the block cannot hold go to the heap and are recorded; Close frees them, restores the previous
 * scope and returns the node to the pool.
 */
#include "Runtime/Core/ManagedTempMemScope.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Thread.h"

#include <cstdint>

// The stack link comes first so that the pool can hand nodes back and forth
// as AtomicNode.
struct ManagedTempMemScope::Node
{
    enum
    {
        kBlockSize = 16384
    };
    Node() : allocator("ManagedTempMem", kBlockSize, kMemPoolAlloc) {}
    AtomicNode link = {};
    StackAllocator allocator;
};

namespace
{
    thread_local ManagedTempMemScope* t_CurrentScope = nullptr;

    // Idle nodes, shared by every thread without a lock. Nodes stay allocated
    // until shutdown so that a concurrent Pop never touches freed memory.
    AtomicStack& Pool()
    {
        static AtomicStack* s_Pool = AtomicStack::Create(kMemUtility);
        return *s_Pool;
    }
    ManagedTempMemScope* g_Fallback = nullptr;
} // namespace

ManagedTempMemScope::ManagedTempMemScope(bool releaseFallback)
{
    Open(releaseFallback);
}

ManagedTempMemScope::~ManagedTempMemScope()
{
    Close();
}

void ManagedTempMemScope::Open(bool releaseFallback)
{
    if (releaseFallback && t_CurrentScope == nullptr && g_Fallback != nullptr && Thread::CurrentThreadIsMainThread())
    {
        // Closed by hand because the fallback was built with placement new and its memory is freed
        // directly, so its destructor does not run.
        g_Fallback->Close();
        KOLVI_FREE(kMemTempJobAlloc, g_Fallback);
        g_Fallback = nullptr;
    }
    m_Node = reinterpret_cast<Node*>(Pool().Pop());
    if (m_Node == nullptr)
        m_Node = new (KOLVI_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(Node), 64)) Node();
    m_Previous = t_CurrentScope;
    t_CurrentScope = this;
}

void ManagedTempMemScope::Close()
{
    for (size_t i = 0; i < m_HeapCount; ++i)
        KOLVI_FREE(kMemTempJobAlloc, m_HeapAllocations[i]);
    if (m_HeapAllocations != nullptr)
        KOLVI_FREE(kMemDynamicArray, m_HeapAllocations);
    m_HeapAllocations = nullptr;
    m_HeapCount = m_HeapCapacity = 0;
    // The fallback is not the thread's current scope, so closing it leaves t_CurrentScope alone.
    if (t_CurrentScope == this)
        t_CurrentScope = m_Previous;
    if (m_Node != nullptr)
    {
        // Reset before Push: once the node is in the pool, another thread may pop it and allocate
        // from it.
        m_Node->allocator.ReleaseAll();
        Pool().Push(&m_Node->link);
        m_Node = nullptr;
    }
}

void* ManagedTempMemScope::AllocateInScope(size_t size, size_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    // Fits the block: a bump, released with the scope, nothing recorded.
    if (void* onStack = m_Node->allocator.Allocate(size, alignment))
        return onStack;
    void* heap = KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, size, alignment < 16 ? 16 : alignment);
    if (heap == nullptr)
        return nullptr;
    // The capacity goes 0, 8, 16, 32; the ninth heap allocation copies eight pointers into a new
    // array of 16.
    if (m_HeapCount == m_HeapCapacity)
    {
        const size_t capacity = m_HeapCapacity ? m_HeapCapacity * 2 : 8;
        void** grown = static_cast<void**>(KOLVI_MALLOC(kMemDynamicArray, capacity * sizeof(void*)));
        for (size_t i = 0; i < m_HeapCount; ++i)
            grown[i] = m_HeapAllocations[i];
        if (m_HeapAllocations != nullptr)
            KOLVI_FREE(kMemDynamicArray, m_HeapAllocations);
        m_HeapAllocations = grown;
        m_HeapCapacity = capacity;
    }
    m_HeapAllocations[m_HeapCount++] = heap;
    return heap;
}

void* ManagedTempMemScope::Allocate(size_t size, size_t alignment)
{
    ManagedTempMemScope* scope = t_CurrentScope;
    if (scope == nullptr)
    {
        if (!Thread::CurrentThreadIsMainThread())
            return nullptr;
        if (g_Fallback == nullptr)
        {
            g_Fallback = new (KOLVI_MALLOC(kMemTempJobAlloc, sizeof(ManagedTempMemScope))) ManagedTempMemScope();
            // The argument must be false: g_Fallback is already set, so with true Open would close
            // and free the very object it is opening.
            g_Fallback->Open(false);
            // Unlinked: the thread still has no current scope.
            t_CurrentScope = g_Fallback->m_Previous;
        }
        scope = g_Fallback;
    }
    return scope->AllocateInScope(size, alignment);
}

ManagedTempMemScope* ManagedTempMemScope::GetCurrent()
{
    return t_CurrentScope;
}

// The fallback is closed first so that its node is back in the pool when PopAll takes the idle
// list. Nodes of scopes that are still open are not in the pool and are not freed here.
void ManagedTempMemScope::ShutdownPool()
{
    if (g_Fallback != nullptr)
    {
        g_Fallback->Close();
        KOLVI_FREE(kMemTempJobAlloc, g_Fallback);
        g_Fallback = nullptr;
    }
    AtomicNode* idle = Pool().PopAll();
    while (idle != nullptr)
    {
        Node* node = reinterpret_cast<Node*>(idle);
        // The link lies inside the node, so the next pointer has to be read before the node is
        // destroyed and freed.
        idle = idle->next;
        node->~Node();
        KOLVI_FREE(kMemPoolAlloc, node);
    }
}

namespace
{
    // The pooled blocks and the fallback scope go with the engine's static cleanup at shutdown.
    void ShutdownPoolAtCleanup(void*)
    {
        ManagedTempMemScope::ShutdownPool();
    }
    const RuntimeInitializeAndCleanupRegistration g_PoolCleanup(nullptr, &ShutdownPoolAtCleanup, 0);
} // namespace
