#pragma once
// Node of the lock-free containers (AtomicQueue, AtomicStack): a link and three
// payload words, 32 bytes. The containers own the link; the data words belong
// to the user.

struct AtomicNode
{
    AtomicNode* next;
    void* data[3];

    AtomicNode* Next() const { return next; }
};

static_assert(sizeof(AtomicNode) == 4 * sizeof(void*), "AtomicNode is a link and three words");
