#include "Runtime/Threads/ConcurrentFreeList.h"

#include "Runtime/Threads/AtomicStack.h"

#include <cstring>

ConcurrentFreeList::ConcurrentFreeList(MemLabelId label, size_t nodeSize, int nodesPerAllocation)
    : m_Label(label), m_NodeSize(nodeSize < sizeof(AtomicNode) ? sizeof(AtomicNode) : nodeSize),
      m_NodesPerAllocation(nodesPerAllocation < 1 ? 1 : nodesPerAllocation), m_Stack(AtomicStack::Create(label))
{
}

ConcurrentFreeList::~ConcurrentFreeList()
{
    AtomicNode* node = m_Stack->PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->next;
        KOLVI_FREE(m_Label, node);
        node = next;
    }
    AtomicStack::Destroy(m_Stack, m_Label);
}

AtomicNode* ConcurrentFreeList::Pop()
{
    return m_Stack->Pop();
}

AtomicNode* ConcurrentFreeList::Allocate()
{
    if (AtomicNode* node = m_Stack->Pop())
        return node;

    // Nodes are allocated one by one so that each can be freed on its own.
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    for (int i = 1; i < m_NodesPerAllocation; ++i)
    {
        AtomicNode* node = static_cast<AtomicNode*>(KOLVI_MALLOC(m_Label, m_NodeSize));
        std::memset(node, 0, m_NodeSize);
        node->next = first;
        first = node;
        if (last == nullptr)
            last = node;
    }
    if (first != nullptr)
        m_Stack->PushAll(first, last);

    AtomicNode* node = static_cast<AtomicNode*>(KOLVI_MALLOC(m_Label, m_NodeSize));
    std::memset(node, 0, m_NodeSize);
    return node;
}

void ConcurrentFreeList::Push(AtomicNode* node)
{
    if (node != nullptr)
        m_Stack->Push(node);
}
