#pragma once
// Lock-free intrusive last-in-first-out stack of AtomicNode (the node's first
// word links to the next). Push, PushAll, Pop and PopAll may run on any number
// of threads at once; the head is a {node, version} pair swapped as one
// 16-byte unit, so a node that was popped and pushed again cannot corrupt the
// stack.
//
// Ownership: a pushed node belongs to the stack until popped. Nodes must stay
// allocated while any thread may still pop (pools recycle them; they do not
// free them while the stack is in use). Destroy frees the stack head only.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicNode.h"

#include <atomic>
#include <cstdint>

class AtomicStack
{
  public:
    // Allocates the stack head (64-byte aligned) under `label`.
    static AtomicStack* Create(MemLabelId label);
    static void Destroy(AtomicStack* stack, MemLabelId label);

    void Push(AtomicNode* node);
    // Pushes the chain first..last (linked through `next`) in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // Null when empty.
    AtomicNode* Pop();
    // Takes the whole chain (null when empty), most recently pushed first.
    AtomicNode* PopAll();
    bool IsEmpty() const;

  private:
    AtomicStack() = default;

    struct alignas(16) Head
    {
        AtomicNode* node;
        uint64_t version;
    };
    alignas(64) Head m_Head{nullptr, 0};
};
