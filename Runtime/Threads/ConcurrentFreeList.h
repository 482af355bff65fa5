#pragma once
// Free list of fixed-size nodes over an AtomicStack, for pools shared between
// threads. Each node starts with an AtomicNode link; the rest of the node is
// the user's.
//
// Allocate pops a recycled node or, when none is left, allocates a block of
// `nodesPerAllocation` nodes at once (one is returned, the others kept).
// Pop only recycles (null when empty). Push gives a node back. All three may be
// called from any thread. The destructor frees every node the list still holds;
// nodes that are out with users at that time are theirs to free (MemFree under
// the list's label).

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>

class AtomicStack;
struct AtomicNode;

class ConcurrentFreeList
{
  public:
    ConcurrentFreeList(MemLabelId label, size_t nodeSize, int nodesPerAllocation);
    ~ConcurrentFreeList();
    ConcurrentFreeList(const ConcurrentFreeList&) = delete;
    ConcurrentFreeList& operator=(const ConcurrentFreeList&) = delete;

    AtomicNode* Allocate();
    AtomicNode* Pop();
    void Push(AtomicNode* node);

    size_t GetNodeSize() const { return m_NodeSize; }

  private:
    MemLabelId m_Label;
    size_t m_NodeSize;
    int m_NodesPerAllocation;
    AtomicStack* m_Stack;
};
