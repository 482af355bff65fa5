/*
 * Hands out reusable integer ids in two ways. VersionedIndexAllocator packs a slot index with a
 * version that changes on each free, so a stale id stops matching until the version comes round
 * again. HandleManager returns bare handles and delays their reuse instead. Both take freed
 * entries oldest first, moving a head index along a vector.
 */
#include "Runtime/Utilities/VersionedIndexAllocator.h"

#include "Runtime/Logging/LogAssert.h"

uint32_t VersionedIndexAllocator::Allocate()
{
    uint32_t index;
    if (m_freeHead < m_free.size())
    {
        index = m_free[m_freeHead++];
        m_alive[index] = 1;
        if (m_freeHead == m_free.size())
        {
            m_free.clear();
            m_freeHead = 0;
        }
    }
    else
    {
        if (m_versions.size() >= kMaxSlots)
        {
            ErrorString("VersionedIndexAllocator: out of indices");
            return 0;
        }
        index = static_cast<uint32_t>(m_versions.size());
        m_versions.push_back(1);
        m_alive.push_back(1);
    }
    return static_cast<uint32_t>(m_versions[index]) << kIndexBits | index;
}

bool VersionedIndexAllocator::IsValid(uint32_t id) const
{
    uint32_t index = GetIndex(id);
    return index < m_versions.size() && m_versions[index] == GetVersion(id) && m_alive[index] != 0;
}

void VersionedIndexAllocator::Free(uint32_t id)
{
    uint32_t index = GetIndex(id);
    if (!IsValid(id))
        return;
    m_alive[index] = 0;
    uint8_t next = static_cast<uint8_t>(m_versions[index] + 1);
    // Version 255 wraps to 0 and is stored as 1. Keeping 0 out of use sets real ids apart from the
    // 0 returned when indices run out.
    m_versions[index] = next == 0 ? 1 : next;
    m_free.push_back(index);
}

void VersionedIndexAllocator::Clear()
{
    m_versions.clear();
    m_alive.clear();
    m_free.clear();
    m_freeHead = 0;
}

uint32_t HandleManager::Allocate()
{
    // With a delay of 2, the oldest freed handle returns only once three are waiting.
    if (m_freed.size() - m_freedHead > m_reuseDelay)
    {
        uint32_t h = m_freed[m_freedHead++];
        // Compact the consumed front now and then.
        if (m_freedHead > 1024 && m_freedHead * 2 > m_freed.size())
        {
            m_freed.erase(m_freed.begin(), m_freed.begin() + m_freedHead);
            m_freedHead = 0;
        }
        m_live[h] = 1;
        return h;
    }
    // m_live is indexed by handle, so it must grow in step with m_next.
    m_live.push_back(1);
    return m_next++;
}

bool HandleManager::Free(uint32_t handle)
{
    // A second free would queue the handle twice and hand it to two owners later.
    if (!IsLive(handle))
    {
        ErrorStringFormat("HandleManager: handle %u is freed but is not in use", handle);
        return false;
    }
    m_live[handle] = 0;
    m_freed.push_back(handle);
    return true;
}
