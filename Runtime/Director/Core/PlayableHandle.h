#pragma once
// Handles of playables, graphs and outputs: {handle node, version}. Outside code never
// keeps raw pointers to these objects; a handle is valid while its node's version equals
// the handle's version with bit 0 cleared. Destroying the object adds 2 to the node's
// version (every handle to it turns invalid at once) and returns the node to its free
// stack, so nodes are reused without handles ever reviving. The null handle is {null, 0}.
//
// Handle nodes live on the director's lock-free free stacks (one per kind): taking and
// releasing nodes is safe from any thread; validating a handle is one compare.

#include "Runtime/Threads/AtomicNode.h"

#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;

// One node per object that was ever asked for a handle: version in the first data word,
// target in the second.
struct DirectorHandleNode : AtomicNode
{
    uint32_t GetVersion() const { return uint32_t(reinterpret_cast<uintptr_t>(data[0])); }
    void SetVersion(uint32_t version) { data[0] = reinterpret_cast<void*>(uintptr_t(version)); }
    void* GetTarget() const { return data[1]; }
    void SetTarget(void* target) { data[1] = target; }
};
static_assert(sizeof(DirectorHandleNode) == sizeof(AtomicNode), "a handle node is an atomic-stack node");

template <class T> struct DirectorHandle
{
    DirectorHandleNode* m_Node = nullptr;
    uint32_t m_Version = 0;

    bool IsValid() const { return m_Node != nullptr && m_Node->GetVersion() == (m_Version & ~1u); }
    bool IsNull() const { return m_Node == nullptr && m_Version == 0; }
    // The object while the handle is valid, else null.
    T* Resolve() const { return IsValid() ? static_cast<T*>(m_Node->GetTarget()) : nullptr; }

    bool operator==(const DirectorHandle& other) const
    {
        return m_Node == other.m_Node && m_Version == other.m_Version;
    }
    bool operator!=(const DirectorHandle& other) const { return !(*this == other); }
    static DirectorHandle Null() { return DirectorHandle(); }
};

typedef DirectorHandle<Playable> HPlayable;
typedef DirectorHandle<PlayableGraph> HPlayableGraph;
typedef DirectorHandle<PlayableOutput> HPlayableOutput;

static_assert(sizeof(HPlayable) == 16, "a playable handle is {node, version}, 16 bytes");
