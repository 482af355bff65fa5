#include "Runtime/Threads/AtomicStack.h"

#include <new>

namespace
{
    struct HeadValue
    {
        AtomicNode* node;
        uint64_t version;
    };

    inline AtomicNode* StackLoadNext(AtomicNode* node)
    {
        return std::atomic_ref<AtomicNode*>(node->next).load(std::memory_order_relaxed);
    }

    inline void StackStoreNext(AtomicNode* node, AtomicNode* next)
    {
        std::atomic_ref<AtomicNode*>(node->next).store(next, std::memory_order_relaxed);
    }

#if defined(__x86_64__)
    // The two halves are read separately; a torn pair only makes the following
    // exchange fail and retry.
    inline HeadValue LoadHead(void* head)
    {
        HeadValue value;
        value.version = std::atomic_ref<uint64_t>(static_cast<uint64_t*>(head)[1]).load(std::memory_order_acquire);
        value.node = reinterpret_cast<AtomicNode*>(
            std::atomic_ref<uint64_t>(static_cast<uint64_t*>(head)[0]).load(std::memory_order_acquire));
        return value;
    }

    // Swaps the whole head when it still holds `expected`; on failure
    // `expected` receives the current head.
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see inside inline assembly; its own 16-byte
    // exchange (which the compiler calls for this builtin) is the same operation.
    inline bool ExchangeHead(void* head, HeadValue& expected, HeadValue desired)
    {
        unsigned __int128 want =
            (static_cast<unsigned __int128>(expected.version) << 64) | reinterpret_cast<uint64_t>(expected.node);
        const unsigned __int128 next =
            (static_cast<unsigned __int128>(desired.version) << 64) | reinterpret_cast<uint64_t>(desired.node);
        const bool swapped = __atomic_compare_exchange_n(static_cast<unsigned __int128*>(head), &want, next, false,
                                                         __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        expected.node = reinterpret_cast<AtomicNode*>(static_cast<uint64_t>(want));
        expected.version = static_cast<uint64_t>(want >> 64);
        return swapped;
    }
#else
    inline bool ExchangeHead(void* head, HeadValue& expected, HeadValue desired)
    {
        uint64_t low = reinterpret_cast<uint64_t>(expected.node);
        uint64_t high = expected.version;
        bool swapped;
        __asm__ __volatile__("lock cmpxchg16b %1"
                             : "=@ccz"(swapped), "+m"(*static_cast<unsigned __int128*>(head)), "+a"(low), "+d"(high)
                             : "b"(reinterpret_cast<uint64_t>(desired.node)), "c"(desired.version)
                             : "memory");
        expected.node = reinterpret_cast<AtomicNode*>(low);
        expected.version = high;
        return swapped;
    }
#endif
#else
    // Without a double-word exchange the head is guarded by a small spin lock
    // (one per process; stacks are short-lived critical sections).
    std::atomic<bool> s_HeadLock{false};

    inline HeadValue LoadHead(void* head)
    {
        while (s_HeadLock.exchange(true, std::memory_order_acquire))
        {
        }
        HeadValue value = *static_cast<HeadValue*>(head);
        s_HeadLock.store(false, std::memory_order_release);
        return value;
    }

    inline bool ExchangeHead(void* head, HeadValue& expected, HeadValue desired)
    {
        while (s_HeadLock.exchange(true, std::memory_order_acquire))
        {
        }
        HeadValue* current = static_cast<HeadValue*>(head);
        bool swapped = current->node == expected.node && current->version == expected.version;
        if (swapped)
            *current = desired;
        else
            expected = *current;
        s_HeadLock.store(false, std::memory_order_release);
        return swapped;
    }
#endif
} // namespace

AtomicStack* AtomicStack::Create(MemLabelId label)
{
    void* memory = KOLVI_MALLOC_ALIGNED(label, sizeof(AtomicStack), 64);
    return new (memory) AtomicStack();
}

void AtomicStack::Destroy(AtomicStack* stack, MemLabelId label)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    KOLVI_FREE(label, stack);
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    if (first == nullptr || last == nullptr)
        return;
    HeadValue head = LoadHead(&m_Head);
    for (;;)
    {
        StackStoreNext(last, head.node);
        if (ExchangeHead(&m_Head, head, HeadValue{first, head.version + 1}))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    HeadValue head = LoadHead(&m_Head);
    for (;;)
    {
        if (head.node == nullptr)
            return nullptr;
        // The node may be popped by another thread meanwhile; the version then
        // no longer matches and the link read here is discarded.
        AtomicNode* next = StackLoadNext(head.node);
        AtomicNode* node = head.node;
        if (ExchangeHead(&m_Head, head, HeadValue{next, head.version + 1}))
        {
            StackStoreNext(node, nullptr);
            return node;
        }
    }
}

AtomicNode* AtomicStack::PopAll()
{
    HeadValue head = LoadHead(&m_Head);
    for (;;)
    {
        if (head.node == nullptr)
            return nullptr;
        AtomicNode* node = head.node;
        if (ExchangeHead(&m_Head, head, HeadValue{nullptr, head.version + 1}))
            return node;
    }
}

bool AtomicStack::IsEmpty() const
{
    return LoadHead(const_cast<Head*>(&m_Head)).node == nullptr;
}
