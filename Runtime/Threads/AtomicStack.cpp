#include "Runtime/Threads/AtomicStack.h"

#include "Runtime/Logging/LogAssert.h"

#include <new>

// The head word packs a 48-bit node address with a 16-bit version that changes
// on every update.
namespace
{
    constexpr int kPointerBits = 48;
    constexpr uint64_t kPointerMask = (uint64_t(1) << kPointerBits) - 1;

    inline AtomicNode* PointerOf(uint64_t word)
    {
        return reinterpret_cast<AtomicNode*>(word & kPointerMask);
    }

    inline uint64_t Pack(AtomicNode* node, uint64_t previousWord)
    {
        uint64_t address = reinterpret_cast<uint64_t>(node);
        if ((address & ~kPointerMask) != 0)
            AbortProcess("AtomicStack: node address does not fit the stack's head word");
        uint64_t version = (previousWord >> kPointerBits) + 1;
        return address | (version << kPointerBits);
    }

    inline AtomicNode* LoadNext(AtomicNode* node)
    {
        return std::atomic_ref<AtomicNode*>(node->next).load(std::memory_order_relaxed);
    }

    inline void StoreNext(AtomicNode* node, AtomicNode* next)
    {
        std::atomic_ref<AtomicNode*>(node->next).store(next, std::memory_order_relaxed);
    }
}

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
    uint64_t oldHead = m_Head.load(std::memory_order_relaxed);
    uint64_t newHead;
    do
    {
        StoreNext(last, PointerOf(oldHead));
        newHead = Pack(first, oldHead);
    } while (!m_Head.compare_exchange_weak(oldHead, newHead, std::memory_order_release, std::memory_order_relaxed));
}

AtomicNode* AtomicStack::Pop()
{
    uint64_t oldHead = m_Head.load(std::memory_order_acquire);
    for (;;)
    {
        AtomicNode* node = PointerOf(oldHead);
        if (node == nullptr)
            return nullptr;
        // The node may be popped by another thread meanwhile; the version check
        // of the exchange then rejects the link read here.
        uint64_t newHead = Pack(LoadNext(node), oldHead);
        if (m_Head.compare_exchange_weak(oldHead, newHead, std::memory_order_acquire, std::memory_order_acquire))
        {
            StoreNext(node, nullptr);
            return node;
        }
    }
}

AtomicNode* AtomicStack::PopAll()
{
    uint64_t oldHead = m_Head.load(std::memory_order_relaxed);
    uint64_t newHead;
    do
    {
        if (PointerOf(oldHead) == nullptr)
            return nullptr;
        newHead = Pack(nullptr, oldHead);
    } while (!m_Head.compare_exchange_weak(oldHead, newHead, std::memory_order_acquire, std::memory_order_relaxed));
    return PointerOf(oldHead);
}

bool AtomicStack::IsEmpty() const
{
    return PointerOf(m_Head.load(std::memory_order_acquire)) == nullptr;
}
