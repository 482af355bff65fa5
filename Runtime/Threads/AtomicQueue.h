#pragma once
// Lock-free first-in-first-out queue of AtomicNode, with a dummy head.
//
// Any number of threads may Enqueue at once without locks. Dequeue may be
// called from any thread; concurrent Dequeue calls are serialised by a short
// spin on the consumer side, so producers are never blocked by consumers.
//
// Ownership: Enqueue hands the node to the queue. Dequeue returns a node the
// caller now owns, carrying the payload words of the element that left the
// queue; it is not necessarily the node that was enqueued with them (the queue
// keeps one node as its dummy head), so every node of a queue must be
// allocated under the label the queue was created with (KOLVI_NEW(AtomicNode,
// label) or MemAlloc). Destroy frees the dummy and any nodes still queued
// under that label.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicNode.h"

#include <atomic>

class AtomicQueue
{
  public:
    // Allocates the queue (64-byte aligned) and its first dummy node under `label`.
    static AtomicQueue* Create(MemLabelId label);
    static void Destroy(AtomicQueue* queue, MemLabelId label);

    void Enqueue(AtomicNode* node);
    // Null when the queue is empty.
    AtomicNode* Dequeue();
    bool IsEmpty() const;

  private:
    AtomicQueue() = default;

    alignas(64) std::atomic<AtomicNode*> m_Tail{nullptr};
    alignas(64) std::atomic<AtomicNode*> m_Head{nullptr};
    std::atomic<bool> m_ConsumerBusy{false};
};
