#pragma once
// GPUFencePool: the process-wide pool of GPU fence nodes that command-buffer execution
// acquires and the device retires once the GPU has passed them.
//
// Storage: one pool per device lifetime (Create when the graphics device exists, Destroy
// at its shutdown), under label GfxDevice. Each fence kind (0 and 1) has a lock-free free
// list that starts with 32 nodes; nodes are recycled, never freed while the pool lives.
// Acquired nodes wait on one of two lock-free pending stacks until the device reports
// their fence passed.
//
// Threading: Acquire, Release and Poll may run on the main thread and the render thread
// at once. Reference counts and passed counters are atomic; the last reference issues a
// full fence before the node is recycled.

#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/Threads/AtomicNode.h"

#include <atomic>
#include <cstdint>

class GfxDevice;

struct alignas(16) GPUFenceNode
{
    enum
    {
        kKindUnassigned = 2
    };

    AtomicNode link; // owned by the free list or pending stack holding the node
    int32_t kind;
    // The device's fence, value 0 for none. The device may fill it from its render thread
    // after the call that inserted it returned: the node outlives that, as it stays pending.
    GfxGPUFence fence;
    std::atomic<int32_t> refCount;
    // Starts at 1; rises by one each time the device reports the fence passed.
    std::atomic<int32_t> passedCount;
};

namespace GPUFencePool
{
    void Create();
    void Destroy();
    bool IsCreated();
    // A node of `kind` (0 or 1), already pending, with one more reference for the caller
    // (the pending stack holds a reference of its own until the fence has passed).
    GPUFenceNode* Acquire(int kind);
    // Drops one reference; the last one releases the device fence and recycles the node.
    void Release(GPUFenceNode* node);
    // Retires the nodes whose fence the device reports passed; the others stay pending for
    // the next poll.
    void Poll(GfxDevice& device);
} // namespace GPUFencePool
