/*
 * Recycles GPU fence nodes through one free list per kind and tracks the nodes in flight on two
 * pending stacks. Acquire takes a node from a free list and pushes it on the current stack; Poll
 * drains that stack, releases the nodes that have passed, moves the rest to the other stack and
 * then swaps the two. A node returns to its free list only when both the caller and the pending
 * stack have dropped their references. Create must run first: until then Acquire returns null and
 * Release and Poll do nothing.
 */
#include "Runtime/Graphics/GPUFence.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/ConcurrentFreeList.h"

#include <new>

namespace
{
    struct GPUFencePoolState
    {
        ConcurrentFreeList* freeLists[2] = {};
        AtomicStack* pending[2] = {};
        std::atomic<int> current{0};
    };
    GPUFencePoolState* s_FencePool = nullptr;

    const int kPreallocatedFenceNodes = 32;

    GPUFenceNode* FenceNodeFromLink(AtomicNode* link)
    {
        return reinterpret_cast<GPUFenceNode*>(link);
    }

    // The memory arrives raw from the free list's allocator, so the atomics are constructed in
    // place. The reference count starts at 0, the state of a node resting in a free list, which
    // Acquire relies on when it adds 2.
    GPUFenceNode* InitFenceNode(AtomicNode* memory, int kind)
    {
        GPUFenceNode* node = reinterpret_cast<GPUFenceNode*>(memory);
        node->link.next = nullptr;
        node->kind = kind;
        node->fence.value = 0;
        new (&node->refCount) std::atomic<int32_t>(0);
        new (&node->passedCount) std::atomic<int32_t>(1);
        return node;
    }
} // namespace

static_assert(offsetof(GPUFenceNode, link) == 0, "the free lists and stacks link nodes through their first word");

void GPUFencePool::Create()
{
    if (s_FencePool != nullptr)
        return;
    s_FencePool = KOLVI_NEW(GPUFencePoolState, kMemGfxDevice)();
    for (int kind = 0; kind < 2; ++kind)
    {
        s_FencePool->freeLists[kind] =
            KOLVI_NEW(ConcurrentFreeList, kMemGfxDevice)(kMemGfxDevice, sizeof(GPUFenceNode), 1);
        s_FencePool->pending[kind] = AtomicStack::Create(kMemGfxDevice);
        for (int i = 0; i < kPreallocatedFenceNodes; ++i)
            s_FencePool->freeLists[kind]->Push(&InitFenceNode(s_FencePool->freeLists[kind]->Allocate(), kind)->link);
    }
}

void GPUFencePool::Destroy()
{
    if (s_FencePool == nullptr)
        return;
    // Nodes still pending go back to their free lists so that the lists free them.
    for (AtomicStack* stack : s_FencePool->pending)
    {
        AtomicNode* link = stack->PopAll();
        while (link != nullptr)
        {
            // Push relinks the node, so its successor is read first.
            AtomicNode* next = link->next;
            GPUFenceNode* node = FenceNodeFromLink(link);
            s_FencePool->freeLists[node->kind == 1 ? 1 : 0]->Push(link);
            link = next;
        }
        AtomicStack::Destroy(stack, kMemGfxDevice);
    }
    for (ConcurrentFreeList*& list : s_FencePool->freeLists)
        KOLVI_DELETE(list, kMemGfxDevice);
    KOLVI_DELETE(s_FencePool, kMemGfxDevice);
}

bool GPUFencePool::IsCreated()
{
    return s_FencePool != nullptr;
}

GPUFenceNode* GPUFencePool::Acquire(int kind)
{
    if (s_FencePool == nullptr || kind < 0 || kind > 1)
        return nullptr;
    AtomicNode* link = s_FencePool->freeLists[kind]->Pop();
    GPUFenceNode* node = link != nullptr
                             ? FenceNodeFromLink(link)
                             : InitFenceNode(s_FencePool->freeLists[kind]->Allocate(), GPUFenceNode::kKindUnassigned);
    // Only a freshly allocated node is unassigned; a recycled one keeps the kind of the list it
    // came from.
    if (node->kind == GPUFenceNode::kKindUnassigned)
        node->kind = kind;
    // One reference for the caller and one held by the pending stack until the GPU has
    // passed the fence: a caller that lets go early cannot recycle a node still pending.
    node->refCount.fetch_add(2, std::memory_order_relaxed);
    // The push comes last because another thread may poll the node at once, and its Release needs
    // both references already counted.
    s_FencePool->pending[s_FencePool->current.load(std::memory_order_acquire)]->Push(&node->link);
    return node;
}

void GPUFencePool::Release(GPUFenceNode* node)
{
    if (node == nullptr || s_FencePool == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 marks the last reference.
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (node->fence.value != 0)
        GetRealGfxDevice().ReleaseFence(node->fence.value);
    // Acquire does not reset the fence, so a recycled node must go back with none.
    node->fence.value = 0;
    s_FencePool->freeLists[node->kind == 1 ? 1 : 0]->Push(&node->link);
}

void GPUFencePool::Poll(GfxDevice& device)
{
    if (s_FencePool == nullptr)
        return;
    const int current = s_FencePool->current.load(std::memory_order_acquire);
    const int other = 1 - current;
    // Waiting nodes go to the other stack; pushed back on this one, they would be popped again and
    // the loop would spin until the GPU caught up.
    while (AtomicNode* link = s_FencePool->pending[current]->Pop())
    {
        GPUFenceNode* node = FenceNodeFromLink(link);
        if (device.IsFencePassed(node->fence.value))
        {
            // Counted before the release, which may recycle the node. Recycling does not reset
            // this counter.
            node->passedCount.fetch_add(1, std::memory_order_acq_rel);
            Release(node);
        }
        else
        {
            s_FencePool->pending[other]->Push(link);
        }
    }
    // An Acquire that read the old index may still push on the drained stack; its node is then
    // picked up one poll later.
    s_FencePool->current.store(other, std::memory_order_release);
}
