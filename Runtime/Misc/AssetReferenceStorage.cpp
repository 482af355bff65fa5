#include "Runtime/Misc/AssetReferenceStorage.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/GameCode/UnloadObjects.h"

namespace
{
    const uint32_t kAssetRefEmptyHash = 0xFFFFFFFFu;
    const uint32_t kAssetRefDeletedHash = 0xFFFFFFFEu;

    uint32_t HashAssetReferenceID(int32_t instanceID)
    {
        uint32_t h = static_cast<uint32_t>(instanceID);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        // The two top values mark empty and deleted slots.
        return h >= kAssetRefDeletedHash ? h - 2 : h;
    }

    void MarkAssetReferenceRoots(const void* storage)
    {
        static_cast<const AssetReferenceStorage*>(storage)->MarkRoots();
    }

    RuntimeStatic<AssetReferenceStorage> g_AssetReferenceStorage(kMemResource);
} // namespace

AssetReferenceStorage::AssetReferenceStorage() : m_Entries(16, Entry{kAssetRefEmptyHash, 0, 0}), m_Size(0), m_Used(0)
{
    GlobalCallbacks::Get().collectUnusedAssetRoots.Register(&MarkAssetReferenceRoots, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    GlobalCallbacks::Get().collectUnusedAssetRoots.Unregister(&MarkAssetReferenceRoots, this);
}

int AssetReferenceStorage::FindSlot(int32_t instanceID, uint32_t hash) const
{
    const uint32_t mask = static_cast<uint32_t>(m_Entries.size()) - 1;
    for (uint32_t probe = 0, i = hash & mask; probe <= mask; ++probe, i = (i + 1) & mask)
    {
        const Entry& entry = m_Entries[i];
        if (entry.hash == kAssetRefEmptyHash)
            return -1;
        if (entry.hash == hash && entry.instanceID == instanceID)
            return static_cast<int>(i);
    }
    return -1;
}

void AssetReferenceStorage::Grow()
{
    std::vector<Entry> old;
    old.swap(m_Entries);
    // Rehashing drops deleted slots; double only when live entries need it.
    const size_t capacity = (m_Size + 1) * 2 > old.size() ? old.size() * 2 : old.size();
    m_Entries.assign(capacity, Entry{kAssetRefEmptyHash, 0, 0});
    m_Used = 0;
    const uint32_t mask = static_cast<uint32_t>(capacity) - 1;
    for (const Entry& entry : old)
    {
        if (entry.hash >= kAssetRefDeletedHash)
            continue;
        uint32_t i = entry.hash & mask;
        while (m_Entries[i].hash != kAssetRefEmptyHash)
            i = (i + 1) & mask;
        m_Entries[i] = entry;
        ++m_Used;
    }
}

void AssetReferenceStorage::AddReference(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    const uint32_t hash = HashAssetReferenceID(instanceID);
    const int slot = FindSlot(instanceID, hash);
    if (slot >= 0)
    {
        ++m_Entries[slot].count;
        return;
    }
    // Keep at least a quarter of the slots empty so probes end.
    if ((m_Used + 1) * 4 > m_Entries.size() * 3)
        Grow();
    const uint32_t mask = static_cast<uint32_t>(m_Entries.size()) - 1;
    uint32_t i = hash & mask;
    while (m_Entries[i].hash < kAssetRefDeletedHash)
        i = (i + 1) & mask;
    if (m_Entries[i].hash == kAssetRefEmptyHash)
        ++m_Used;
    m_Entries[i] = Entry{hash, instanceID, 1};
    ++m_Size;
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    const int slot = FindSlot(instanceID, HashAssetReferenceID(instanceID));
    if (slot < 0)
        return;
    Entry& entry = m_Entries[slot];
    if (--entry.count <= 0)
    {
        entry.hash = kAssetRefDeletedHash;
        entry.count = 0;
        --m_Size;
    }
}

int32_t AssetReferenceStorage::GetReferenceCount(int32_t instanceID) const
{
    if (instanceID == 0)
        return 0;
    const int slot = FindSlot(instanceID, HashAssetReferenceID(instanceID));
    return slot >= 0 ? m_Entries[slot].count : 0;
}

void AssetReferenceStorage::MarkRoots() const
{
    UnusedAssetCollector* collector = UnusedAssetCollector::GetCurrent();
    if (collector == nullptr)
        return;
    for (const Entry& entry : m_Entries)
    {
        if (entry.hash < kAssetRefDeletedHash)
            UnusedAssetCollector::MarkInstanceID(entry.instanceID, *collector);
    }
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    AssetReferenceStorage* storage = g_AssetReferenceStorage.GetIfExists();
    if (storage == nullptr)
    {
        storage = g_AssetReferenceStorage.Get();
        g_AssetReferenceStorage.SetNames("Managers", "AssetReferenceStorage");
    }
    return *storage;
}

AssetReferenceHandle::AssetReferenceHandle(int32_t instanceID) : m_InstanceID(instanceID)
{
    GetAssetReferenceStorage().AddReference(instanceID);
}

AssetReferenceHandle::~AssetReferenceHandle()
{
    GetAssetReferenceStorage().Release(m_InstanceID);
}
