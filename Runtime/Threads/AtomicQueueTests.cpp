/*
 * Checks the queue, the stack and the free list, on one thread and, for the first two, under
 * contention. Queue elements are recognised by their payload words, stack and free-list nodes by
 * their address. Dequeued nodes belong to the test and are freed by it, while the stack tests use
 * nodes in their own storage and empty the stack before destroying it.
 */
#include "Runtime/Threads/AtomicQueue.h"

#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/ConcurrentFreeList.h"
#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace
{
    // The label must be the queue's own, because Destroy frees leftover nodes under it. The two
    // numbers are stored as pointer values and never dereferenced.
    AtomicNode* NewNode(MemLabelId label, uintptr_t a, uintptr_t b = 0)
    {
        AtomicNode* node = KOLVI_NEW(AtomicNode, label)();
        node->next = nullptr;
        node->data[0] = reinterpret_cast<void*>(a);
        node->data[1] = reinterpret_cast<void*>(b);
        node->data[2] = nullptr;
        return node;
    }

    uintptr_t Word(const AtomicNode* node, int i)
    {
        return reinterpret_cast<uintptr_t>(node->data[i]);
    }
} // namespace

// Compares payloads rather than addresses, since the queue hands back a different node. The first
// Dequeue returns the initial dummy carrying 1 and 10, and the node enqueued with them becomes the
// new dummy.
TEST(AtomicQueueTests, KeepsOrderAndPayloadOnOneThread)
{
    AtomicQueue* queue = AtomicQueue::Create(kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    for (uintptr_t i = 1; i <= 3; ++i)
        queue->Enqueue(NewNode(kMemThread, i, i * 10));
    EXPECT_FALSE(queue->IsEmpty());
    for (uintptr_t i = 1; i <= 3; ++i)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(i, Word(node, 0));
        EXPECT_EQ(i * 10, Word(node, 1));
        KOLVI_FREE(kMemThread, node);
    }
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    // Nodes still queued are freed with the queue.
    queue->Enqueue(NewNode(kMemThread, 7));
    // At this point the queue holds its dummy and the node carrying 7, and both go with it.
    AtomicQueue::Destroy(queue, kMemThread);
}

TEST(AtomicQueueTests, ManyProducersOneConsumerLoseNothing)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    AtomicQueue* queue = AtomicQueue::Create(kMemThread);
    // Starting at -1 makes sequence 0 the expected first element of each producer. This vector,
    // received and inOrder need no atomics, as only the consumer touches them while the threads
    // run.
    std::vector<int> lastSeen(kProducers, -1);
    std::atomic<int> producersDone{0};
    int received = 0;
    bool inOrder = true;

    threadtest::RunOnThreads(
        kProducers + 1,
        [&](int index)
        {
            // Indices 0 to 3 produce; the one extra thread, index 4, falls through to the consumer
            // loop.
            if (index < kProducers)
            {
                for (int i = 0; i < kPerProducer; ++i)
                    queue->Enqueue(NewNode(kMemThread, static_cast<uintptr_t>(index), static_cast<uintptr_t>(i)));
                producersDone++;
                return;
            }
            for (;;)
            {
                AtomicNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    // A null result alone does not end the loop, as a producer may be between
                    // elements or still linking one. The done count is read first: once it reaches
                    // 4 nothing more can arrive, so an empty queue is final. Read the other way
                    // round, elements added between the two checks could be left behind.
                    if (producersDone.load() == kProducers && queue->IsEmpty())
                        break;
                    Thread::YieldProcessor();
                    continue;
                }
                int producer = static_cast<int>(Word(node, 0));
                int sequence = static_cast<int>(Word(node, 1));
                // Elements of one producer leave in the order it put them in.
                if (sequence != lastSeen[producer] + 1)
                    inOrder = false;
                lastSeen[producer] = sequence;
                ++received;
                KOLVI_FREE(kMemThread, node);
            }
        });

    // Expects 4 * 20000 = 80000 elements. The total alone would miss a loss balanced by a
    // duplicate, which the sequence check catches.
    EXPECT_EQ(kProducers * kPerProducer, received);
    EXPECT_TRUE(inOrder);
    AtomicQueue::Destroy(queue, kMemThread);
}

TEST(AtomicStackTests, PushPopAndChains)
{
    AtomicStack* stack = AtomicStack::Create(kMemThread);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());

    AtomicNode nodes[4] = {};
    stack->Push(&nodes[0]);
    // A chain 1 -> 2 goes on top in one step.
    nodes[1].next = &nodes[2];
    // Takes the first and last node of the chain; node 2 then leads on to node 0, which was
    // already on the stack.
    stack->PushAll(&nodes[1], &nodes[2]);
    EXPECT_EQ(&nodes[1], stack->Pop());
    EXPECT_EQ(&nodes[2], stack->Pop());
    stack->Push(&nodes[3]);
    // Nodes 1 and 2 are gone by now, so the whole stack comes off as 3 -> 0 -> null.
    AtomicNode* chain = stack->PopAll();
    ASSERT_EQ(&nodes[3], chain);
    EXPECT_EQ(&nodes[0], chain->next);
    EXPECT_EQ(nullptr, chain->next->next);
    EXPECT_TRUE(stack->IsEmpty());
    AtomicStack::Destroy(stack, kMemThread);
}

TEST(AtomicStackTests, ConcurrentPushAndPopKeepEveryNode)
{
    constexpr int kThreads = 4;
    constexpr int kNodesPerThread = 64;
    constexpr int kRounds = 2000;
    AtomicStack* stack = AtomicStack::Create(kMemThread);
    // The vector must not be resized while the stack is in use: the stack links these very
    // elements, and each node's index is worked out from its address.
    std::vector<AtomicNode> nodes(kThreads * kNodesPerThread);
    for (AtomicNode& node : nodes)
        stack->Push(&node);

    // Every thread pops and pushes back repeatedly; popped nodes must never be
    // handed to two threads at once.
    std::vector<std::atomic<int>> owners(nodes.size());
    std::atomic<int> doubleOwned{0};
    threadtest::RunOnThreads(kThreads,
                             [&](int)
                             {
                                 for (int round = 0; round < kRounds; ++round)
                                 {
                                     AtomicNode* node = stack->Pop();
                                     if (node == nullptr)
                                         continue;
                                     size_t index = static_cast<size_t>(node - nodes.data());
                                     // fetch_add returns the earlier value, so anything but 0
                                     // means another thread holds this node right now.
                                     if (owners[index].fetch_add(1) != 0)
                                         doubleOwned++;
                                     // Give up the mark before pushing. After the push another
                                     // thread may pop the node at once and would count a false
                                     // double ownership.
                                     owners[index].fetch_sub(1);
                                     stack->Push(node);
                                 }
                             });
    EXPECT_EQ(0, doubleOwned.load());

    size_t count = 0;
    // All threads have pushed their nodes back, so draining must yield 4 * 64 = 256; a smaller
    // count means a node was lost.
    while (stack->Pop() != nullptr)
        ++count;
    EXPECT_EQ(nodes.size(), count);
    AtomicStack::Destroy(stack, kMemThread);
}

TEST(ConcurrentFreeListTests, RecyclesNodesAndAllocatesInBlocks)
{
    ConcurrentFreeList list(kMemThread, 48, 4);
    EXPECT_EQ(nullptr, list.Pop());
    // The list is empty, so this call allocates a block of four, returns one node and leaves the
    // other three to be popped.
    AtomicNode* first = list.Allocate();
    ASSERT_NE(nullptr, first);
    // The block allocation left three spare nodes.
    AtomicNode* spares[3];
    for (AtomicNode*& spare : spares)
    {
        spare = list.Pop();
        ASSERT_NE(nullptr, spare);
    }
    EXPECT_EQ(nullptr, list.Pop());
    list.Push(first);
    // The test still holds the spares, so the list contains only this node and must hand it out
    // again instead of allocating a new block.
    EXPECT_EQ(first, list.Allocate());
    for (AtomicNode* spare : spares)
        list.Push(spare);
    // The spares came from the same block allocation as this node, so they are not freed one by
    // one.
    KOLVI_FREE(kMemThread, first);
}
