#include "Runtime/Scripting/ManagedTempMemScope.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <cstdint>
#include <vector>

struct ManagedTempMemScope::Node
{
    enum
    {
        kBlockSize = 16384
    };
    size_t used = 0;
    alignas(16) unsigned char block[kBlockSize];
};

namespace
{
    thread_local ManagedTempMemScope* t_CurrentScope = nullptr;

    Mutex& PoolMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }
    std::vector<ManagedTempMemScope::Node*>& Pool()
    {
        static std::vector<ManagedTempMemScope::Node*> s_Pool;
        return s_Pool;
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
        g_Fallback->Close();
        KOLVI_FREE(kMemTempJobAlloc, g_Fallback);
        g_Fallback = nullptr;
    }
    {
        Mutex::AutoLock lock(PoolMutex());
        if (!Pool().empty())
        {
            m_Node = Pool().back();
            Pool().pop_back();
        }
    }
    if (m_Node == nullptr)
        m_Node = new (KOLVI_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(Node), 64)) Node();
    m_Node->used = 0;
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
    if (t_CurrentScope == this)
        t_CurrentScope = m_Previous;
    if (m_Node != nullptr)
    {
        m_Node->used = 0;
        Mutex::AutoLock lock(PoolMutex());
        Pool().push_back(m_Node);
        m_Node = nullptr;
    }
}

void* ManagedTempMemScope::AllocateInScope(size_t size, size_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Node->block);
    const uintptr_t start = (base + m_Node->used + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (alignment <= 64 && start + size <= base + Node::kBlockSize)
    {
        m_Node->used = start + size - base;
        return reinterpret_cast<void*>(start);
    }
    void* heap = KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, size, alignment < 16 ? 16 : alignment);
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

void ManagedTempMemScope::ShutdownPool()
{
    if (g_Fallback != nullptr)
    {
        g_Fallback->Close();
        KOLVI_FREE(kMemTempJobAlloc, g_Fallback);
        g_Fallback = nullptr;
    }
    Mutex::AutoLock lock(PoolMutex());
    for (Node* node : Pool())
        KOLVI_FREE(kMemPoolAlloc, node);
    Pool().clear();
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
