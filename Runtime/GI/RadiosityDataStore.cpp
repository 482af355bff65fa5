/*
 * Takes loaded records through two stages. Loads append to per-scene vectors under the mutex;
 * ActivateSceneData then moves a scene's vectors into maps keyed by data hash, where the Find
 * methods look them up until a Release method takes them out. Beside each map runs a sorted vector
 * of the same hashes, so that an active set can be compared with a wanted one. Map and vector must
 * change together, which Activate and ReleaseOne see to.
 */
#include "Runtime/GI/RadiosityDataStore.h"

#include <algorithm>

namespace
{
    // Moves one scene's pending records into the active map, first come first kept. With pending
    // A, B, A and an empty map, the first A and B go in and the second A is released, leaving
    // hashes {A, B}.
    template <class Record, class Release>
    void Activate(std::vector<Record>& pending, std::map<Hash128, Record>& active, std::vector<Hash128>& hashes,
                  Release release)
    {
        for (Record& record : pending)
        {
            auto inserted = active.emplace(record.dataHash, record);
            // Inserted at its lower bound rather than appended, because ReleaseOne's binary search
            // and NotWanted's set difference both need sorted order.
            if (inserted.second)
                hashes.insert(std::lower_bound(hashes.begin(), hashes.end(), record.dataHash), record.dataHash);
            else
                release(record);
        }
        pending.clear();
    }

    // An unknown hash changes nothing. The hash must not be a reference to the map's own key, as
    // it is read again after the map entry is erased.
    template <class Record, class Release>
    void ReleaseOne(std::map<Hash128, Record>& active, std::vector<Hash128>& hashes, const Hash128& hash,
                    Release release)
    {
        auto it = active.find(hash);
        if (it != active.end())
        {
            release(it->second);
            active.erase(it);
        }
        auto h = std::lower_bound(hashes.begin(), hashes.end(), hash);
        if (h != hashes.end() && *h == hash)
            hashes.erase(h);
    }

    // Active {A, B, C} against wanted {B, D} gives {A, C}; D, wanted but not active, isn't
    // reported. The result is a separate vector, so callers can release while looping over it.
    std::vector<Hash128> NotWanted(const std::vector<Hash128>& active, const std::vector<Hash128>& wanted)
    {
        std::vector<Hash128> out;
        if (CombinedHash(active) == CombinedHash(wanted))
            return out;
        std::set_difference(active.begin(), active.end(), wanted.begin(), wanted.end(), std::back_inserter(out));
        return out;
    }
} // namespace

// The bytes are hashed in order, so equal sets give equal hashes only because their keys are
// sorted alike.
Hash128 CombinedHash(const std::vector<Hash128>& sortedKeys)
{
    return sortedKeys.empty() ? Hash128() : ComputeHash128(sortedKeys.data(), sortedKeys.size() * sizeof(Hash128));
}

RadiosityDataStore::~RadiosityDataStore()
{
    for (auto& entry : m_ActiveSystems)
        ReleaseRadiosityData(entry.second);
    for (auto& entry : m_ActiveProbeSets)
        ReleaseProbeSetData(entry.second);
    Mutex::AutoLock lock(m_Mutex);
    for (auto& entry : m_PendingSystems)
        for (RadiosityData& data : entry.second)
            ReleaseRadiosityData(data);
    for (auto& entry : m_PendingProbeSets)
        for (ProbeSetData& data : entry.second)
            ReleaseProbeSetData(data);
}

void RadiosityDataStore::AddPendingSystemData(int32_t sceneHandle, const RadiosityData& data)
{
    Mutex::AutoLock lock(m_Mutex);
    m_PendingSystems[sceneHandle].push_back(data);
}

void RadiosityDataStore::AddPendingProbeSetData(int32_t sceneHandle, const ProbeSetData& data)
{
    Mutex::AutoLock lock(m_Mutex);
    m_PendingProbeSets[sceneHandle].push_back(data);
}

// The lock is held throughout, so no load can append to a vector while it is being emptied. A
// scene with nothing pending is passed over.
void RadiosityDataStore::ActivateSceneData(int32_t sceneHandle)
{
    Mutex::AutoLock lock(m_Mutex);
    auto systems = m_PendingSystems.find(sceneHandle);
    if (systems != m_PendingSystems.end())
    {
        Activate(systems->second, m_ActiveSystems, m_ActiveSystemHashes,
                 [](RadiosityData& d) { ReleaseRadiosityData(d); });
        m_PendingSystems.erase(systems);
    }
    auto probes = m_PendingProbeSets.find(sceneHandle);
    if (probes != m_PendingProbeSets.end())
    {
        Activate(probes->second, m_ActiveProbeSets, m_ActiveProbeSetHashes,
                 [](ProbeSetData& d) { ReleaseProbeSetData(d); });
        m_PendingProbeSets.erase(probes);
    }
}

void RadiosityDataStore::ReleasePendingSceneData(int32_t sceneHandle)
{
    Mutex::AutoLock lock(m_Mutex);
    auto systems = m_PendingSystems.find(sceneHandle);
    if (systems != m_PendingSystems.end())
    {
        for (RadiosityData& data : systems->second)
            ReleaseRadiosityData(data);
        m_PendingSystems.erase(systems);
    }
    auto probes = m_PendingProbeSets.find(sceneHandle);
    if (probes != m_PendingProbeSets.end())
    {
        for (ProbeSetData& data : probes->second)
            ReleaseProbeSetData(data);
        m_PendingProbeSets.erase(probes);
    }
}

size_t RadiosityDataStore::GetPendingSystemCount(int32_t sceneHandle)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_PendingSystems.find(sceneHandle);
    return it != m_PendingSystems.end() ? it->second.size() : 0;
}

// The pointer goes into the map: it survives other records being added or released, but not the
// release of its own.
RadiosityData* RadiosityDataStore::FindSystemData(const Hash128& hash)
{
    auto it = m_ActiveSystems.find(hash);
    return it != m_ActiveSystems.end() ? &it->second : nullptr;
}

ProbeSetData* RadiosityDataStore::FindProbeSetData(const Hash128& hash)
{
    auto it = m_ActiveProbeSets.find(hash);
    return it != m_ActiveProbeSets.end() ? &it->second : nullptr;
}

void RadiosityDataStore::ReleaseActiveSystem(const Hash128& hash)
{
    ReleaseOne(m_ActiveSystems, m_ActiveSystemHashes, hash, [](RadiosityData& d) { ReleaseRadiosityData(d); });
}

void RadiosityDataStore::ReleaseActiveProbeSet(const Hash128& hash)
{
    ReleaseOne(m_ActiveProbeSets, m_ActiveProbeSetHashes, hash, [](ProbeSetData& d) { ReleaseProbeSetData(d); });
}

int RadiosityDataStore::ReleaseSystemsNotWanted(const std::vector<Hash128>& wanted)
{
    const std::vector<Hash128> release = NotWanted(m_ActiveSystemHashes, wanted);
    for (const Hash128& hash : release)
        ReleaseActiveSystem(hash);
    return int(release.size());
}

int RadiosityDataStore::ReleaseProbeSetsNotWanted(const std::vector<Hash128>& wanted)
{
    const std::vector<Hash128> release = NotWanted(m_ActiveProbeSetHashes, wanted);
    for (const Hash128& hash : release)
        ReleaseActiveProbeSet(hash);
    return int(release.size());
}

void RadiosityDataStore::ReleaseSystemsNotInKit(const std::function<bool(const Hash128&)>& inKit)
{
    // Hashes are gathered first because releasing inside the loop would erase the map entry the
    // iterator stands on.
    std::vector<Hash128> release;
    for (auto& entry : m_ActiveSystems)
        if (!inKit(entry.first))
            release.push_back(entry.first);
    for (const Hash128& hash : release)
        ReleaseActiveSystem(hash);
}

void RadiosityDataStore::ReleaseProbeSetsNotInKit(const std::function<bool(const Hash128&)>& inKit)
{
    std::vector<Hash128> release;
    for (auto& entry : m_ActiveProbeSets)
        if (!inKit(entry.first))
            release.push_back(entry.first);
    for (const Hash128& hash : release)
        ReleaseActiveProbeSet(hash);
}

// Taking the lock and dropping it at once waits for a thread that is inside the mutex now; it
// doesn't hold off a later one.
void RadiosityDataStore::WaitForWriters()
{
    Mutex::AutoLock lock(m_Mutex);
}
