#pragma once
// RadiosityDataStore: the GI runtime's loaded records, first pending per scene (filled by the
// loader, under the mutex) and then active by data hash (main thread). The store owns every
// record it holds and releases each once: a duplicate at activation, one no longer wanted, and
// at destruction every active and every pending record (records of scenes never activated go
// with their scene's unload, ReleasePendingSceneData, or with the store).
// Threading: the pending side under the mutex; the active side on the main thread only.

#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Hash128.h"

#include <functional>
#include <map>
#include <vector>

class RadiosityDataStore
{
  public:
    RadiosityDataStore() = default;
    ~RadiosityDataStore();
    RadiosityDataStore(const RadiosityDataStore&) = delete;
    RadiosityDataStore& operator=(const RadiosityDataStore&) = delete;

    void AddPendingSystemData(int32_t sceneHandle, const RadiosityData& data);
    void AddPendingProbeSetData(int32_t sceneHandle, const ProbeSetData& data);
    void ActivateSceneData(int32_t sceneHandle);
    void ReleasePendingSceneData(int32_t sceneHandle);

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);
    void ReleaseActiveSystem(const Hash128& hash);
    void ReleaseActiveProbeSet(const Hash128& hash);
    // wanted: sorted, unique. The number released.
    int ReleaseSystemsNotWanted(const std::vector<Hash128>& wanted);
    int ReleaseProbeSetsNotWanted(const std::vector<Hash128>& wanted);
    void ReleaseSystemsNotInKit(const std::function<bool(const Hash128&)>& inKit);
    void ReleaseProbeSetsNotInKit(const std::function<bool(const Hash128&)>& inKit);
    void WaitForWriters();

    const std::vector<Hash128>& GetActiveSystemHashes() const { return m_ActiveSystemHashes; }
    const std::vector<Hash128>& GetActiveProbeSetHashes() const { return m_ActiveProbeSetHashes; }
    size_t GetPendingSystemCount(int32_t sceneHandle);

  private:
    Mutex m_Mutex;
    std::map<int32_t, std::vector<RadiosityData>> m_PendingSystems;
    std::map<int32_t, std::vector<ProbeSetData>> m_PendingProbeSets;
    std::vector<Hash128> m_ActiveSystemHashes;
    std::map<Hash128, RadiosityData> m_ActiveSystems;
    std::vector<Hash128> m_ActiveProbeSetHashes;
    std::map<Hash128, ProbeSetData> m_ActiveProbeSets;
};

// The combined hash of sorted keys (SpookyHash over the keys; zero for none).
Hash128 CombinedHash(const std::vector<Hash128>& sortedKeys);
