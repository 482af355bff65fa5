#pragma once
// VersionedIndexAllocator: hands out 32-bit ids made of a 24-bit slot index and the
// slot's 8-bit version in the high byte. Freeing an id bumps its slot's version, so
// a reused slot yields a new id and stale ids are recognisable. Versions run 1..255
// (never 0), so 0 is never a valid id.
//
// Threading: one thread at a time. Failure: past 2^24 live slots Allocate logs an
// error and returns 0; freeing a stale or unknown id is ignored (IsValid is false).

#include "Runtime/Utilities/dynamic_array.h"

class VersionedIndexAllocator
{
  public:
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kMaxSlots = 1u << kIndexBits;

    explicit VersionedIndexAllocator(MemLabelId label = kMemDefault) : m_versions(label), m_alive(label), m_free(label)
    {
    }

    uint32_t Allocate();
    void Free(uint32_t id);
    bool IsValid(uint32_t id) const;
    // Forgets every slot (ids handed out before become unknown).
    void Clear();

    static uint32_t GetIndex(uint32_t id) { return id & kIndexMask; }
    static uint32_t GetVersion(uint32_t id) { return id >> kIndexBits; }
    size_t GetLiveCount() const { return m_versions.size() - (m_free.size() - m_freeHead); }

  private:
    dynamic_array<uint8_t> m_versions; // current version of every slot
    dynamic_array<uint8_t> m_alive;    // 1 while the slot's current id is handed out
    dynamic_array<uint32_t> m_free;    // free slot indices, reused oldest first
    size_t m_freeHead = 0;
};

// HandleManager: small integer handles (from 1) where a freed handle is reused only
// after `reuseDelay` later frees, so late users of a stale handle rarely hit a new owner.
// Failure: freeing a handle that is not handed out (never allocated, 0, or already freed)
// logs an error and changes nothing, so one handle is never given to two owners.
class HandleManager
{
  public:
    explicit HandleManager(size_t reuseDelay, MemLabelId label = kMemDefault)
        : m_reuseDelay(reuseDelay), m_freed(label), m_live(label)
    {
        m_live.push_back(0); // handle 0 is never handed out
    }
    uint32_t Allocate();
    // False (with the error) when the handle was not live.
    bool Free(uint32_t handle);
    bool IsLive(uint32_t handle) const { return handle < m_live.size() && m_live[handle] != 0; }
    uint32_t GetHighestHandle() const { return m_next - 1; }

  private:
    size_t m_reuseDelay;
    uint32_t m_next = 1;
    dynamic_array<uint32_t> m_freed; // FIFO of freed handles
    size_t m_freedHead = 0;
    dynamic_array<uint8_t> m_live; // 1 while the handle of that index is handed out
};
