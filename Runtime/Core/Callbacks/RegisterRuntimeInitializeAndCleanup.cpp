/*
 * Runs start-up and shutdown hooks that other code links in as nodes it owns. The nodes form one
 * doubly linked list in g_List, guarded by a spin lock. A pass copies the node pointers into a
 * sorted array and then calls the hooks with the lock released, so a hook may itself register or
 * unregister nodes. The done flag ties the two passes together: the initializer pass sets it, and
 * cleanups run only where it is set.
 */
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sched.h>

namespace
{
    // Constant-initialised, so nodes linked by static initialisers in any order find it ready.
    RuntimeInitializeAndCleanupList g_List;

    // A spin lock rather than a mutex: usable during static initialisation and never held for long.
    struct ScopedSpin
    {
        int* lock;
        explicit ScopedSpin(int* l) : lock(l)
        {
            // Acquire here pairs with the release in the destructor, so a new holder sees the list
            // as the last one left it. The lock is not recursive: taking it twice on one thread
            // would spin forever.
            while (__atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE) != 0)
                sched_yield();
        }
        ~ScopedSpin() { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }
    };

    bool NodeBefore(const RuntimeInitializeAndCleanupNode* a, const RuntimeInitializeAndCleanupNode* b)
    {
        if (a->order != b->order)
            return a->order < b->order;
        // Equal orders fall back to the address, which gives std::sort a definite order; std::less
        // is used because plain < on unrelated pointers is unspecified.
        return std::less<const RuntimeInitializeAndCleanupNode*>()(a, b);
    }
} // namespace

void RuntimeInitializeAndCleanupList::Register(RuntimeInitializeAndCleanupNode& node,
                                               RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup,
                                               int32_t order, void* userData)
{
    ScopedSpin lock(&m_Lock);
    node.order = order;
    node.initialize = initialize;
    node.cleanup = cleanup;
    node.userData = userData;
    // A node already in the list gets the new values but keeps its links and its done flag, so an
    // initializer that has run does not run again.
    if (node.linked)
        return;
    node.done = false;
    node.previous = nullptr;
    node.next = m_Head;
    if (m_Head != nullptr)
        m_Head->previous = &node;
    m_Head = &node;
    node.linked = true;
}

void RuntimeInitializeAndCleanupList::Unregister(RuntimeInitializeAndCleanupNode& node)
{
    ScopedSpin lock(&m_Lock);
    if (!node.linked)
        return;
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else
        m_Head = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.next = node.previous = nullptr;
    node.linked = false;
}

// The caller must free the array. Hooks linked after this snapshot wait for the next pass.
int RuntimeInitializeAndCleanupList::CollectSorted(RuntimeInitializeAndCleanupNode**& nodes)
{
    ScopedSpin lock(&m_Lock);
    int count = 0;
    for (RuntimeInitializeAndCleanupNode* n = m_Head; n != nullptr; n = n->next)
        ++count;
    // Plain malloc: this runs before the memory manager may be up.
    nodes = static_cast<RuntimeInitializeAndCleanupNode**>(std::malloc(sizeof(void*) * (count > 0 ? count : 1)));
    if (nodes == nullptr)
        return 0;
    int i = 0;
    for (RuntimeInitializeAndCleanupNode* n = m_Head; n != nullptr; n = n->next)
        nodes[i++] = n;
    std::sort(nodes, nodes + count, NodeBefore);
    return count;
}

bool RuntimeInitializeAndCleanupList::IsLinked(const RuntimeInitializeAndCleanupNode* node)
{
    ScopedSpin lock(&m_Lock);
    return node->linked;
}

void RuntimeInitializeAndCleanupList::RunInitializers()
{
    RuntimeInitializeAndCleanupNode** nodes = nullptr;
    const int count = CollectSorted(nodes);
    // A hook may unlink a later node, which then must not run: check right before each call.
    for (int i = 0; i < count; ++i)
    {
        RuntimeInitializeAndCleanupNode* node = nodes[i];
        if (node->done || !IsLinked(node))
            continue;
        // Set even when there is no initializer, so that a node with only a cleanup still gets it.
        node->done = true;
        if (node->initialize != nullptr)
            node->initialize(node->userData);
    }
    std::free(nodes);
}

void RuntimeInitializeAndCleanupList::RunCleanups()
{
    RuntimeInitializeAndCleanupNode** nodes = nullptr;
    const int count = CollectSorted(nodes);
    // Backwards, so orders 0, 5 and 10 are cleaned up as 10, 5, 0.
    for (int i = count - 1; i >= 0; --i)
    {
        RuntimeInitializeAndCleanupNode* node = nodes[i];
        if (!node->done || !IsLinked(node))
            continue;
        // Lets a later RunInitializers call run the node again.
        node->done = false;
        if (node->cleanup != nullptr)
            node->cleanup(node->userData);
    }
    std::free(nodes);
}

void RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupNode& node, RuntimeInitializeFunction initialize,
                                         RuntimeCleanupFunction cleanup, int32_t order, void* userData)
{
    g_List.Register(node, initialize, cleanup, order, userData);
}

void UnregisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupNode& node)
{
    g_List.Unregister(node);
}

void RunRuntimeInitializers()
{
    g_List.RunInitializers();
}

void RunRuntimeCleanups()
{
    g_List.RunCleanups();
}
