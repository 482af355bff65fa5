#include "Runtime/Threads/AtomicQueue.h"

#include "Runtime/Threads/Thread.h"

#include <new>

// Links are read and written through atomic_ref so a consumer sees a producer's
// link together with the payload stored before it.
static inline AtomicNode* QueueLoadNext(AtomicNode* node)
{
    return std::atomic_ref<AtomicNode*>(node->next).load(std::memory_order_acquire);
}

static inline void QueueStoreNext(AtomicNode* node, AtomicNode* next, std::memory_order order)
{
    std::atomic_ref<AtomicNode*>(node->next).store(next, order);
}

AtomicQueue* AtomicQueue::Create(MemLabelId label)
{
    void* memory = KOLVI_MALLOC_ALIGNED(label, sizeof(AtomicQueue), 64);
    AtomicQueue* queue = new (memory) AtomicQueue();
    AtomicNode* dummy = KOLVI_NEW(AtomicNode, label)();
    dummy->next = nullptr;
    dummy->data[0] = dummy->data[1] = dummy->data[2] = nullptr;
    queue->m_Head.store(dummy, std::memory_order_relaxed);
    queue->m_Tail.store(dummy, std::memory_order_release);
    return queue;
}

void AtomicQueue::Destroy(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    AtomicNode* node = queue->m_Head.load(std::memory_order_acquire);
    while (node != nullptr)
    {
        AtomicNode* next = node->next;
        KOLVI_FREE(label, node);
        node = next;
    }
    queue->~AtomicQueue();
    KOLVI_FREE(label, queue);
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    QueueStoreNext(node, nullptr, std::memory_order_relaxed);
    AtomicNode* previous = m_Tail.exchange(node, std::memory_order_acq_rel);
    // Between the exchange and this store the chain is briefly cut; Dequeue
    // then reports empty, which is correct for an element not yet linked.
    QueueStoreNext(previous, node, std::memory_order_release);
}

AtomicNode* AtomicQueue::Dequeue()
{
    // Most queues are polled every frame and are empty: the head read first and the tail
    // found equal to it afterwards show that it was empty at the first read, without taking
    // the consumer flag (a write to a line the producers share). Only the pointers are
    // compared: the head node may already belong to another consumer's caller (and, with
    // several consumers, come back as the tail between the reads: then an element another
    // consumer is handling at that very moment is reported missing, as a poll a moment
    // earlier would have).
    AtomicNode* const seenHead = m_Head.load(std::memory_order_acquire);
    if (m_Tail.load(std::memory_order_acquire) == seenHead)
        return nullptr;
    while (m_ConsumerBusy.exchange(true, std::memory_order_acquire))
        Thread::YieldProcessor();

    AtomicNode* head = m_Head.load(std::memory_order_relaxed);
    AtomicNode* next = QueueLoadNext(head);
    if (next == nullptr)
    {
        m_ConsumerBusy.store(false, std::memory_order_release);
        return nullptr;
    }
    head->data[0] = next->data[0];
    head->data[1] = next->data[1];
    head->data[2] = next->data[2];
    m_Head.store(next, std::memory_order_release);
    m_ConsumerBusy.store(false, std::memory_order_release);
    head->next = nullptr;
    return head;
}

bool AtomicQueue::IsEmpty() const
{
    // Producers never touch m_Head; comparing with the tail needs no consumer lock.
    return m_Tail.load(std::memory_order_acquire) == m_Head.load(std::memory_order_acquire);
}
