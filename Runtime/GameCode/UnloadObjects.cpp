#include "Runtime/GameCode/UnloadObjects.h"

#include <unordered_set>

namespace
{
    GarbageCollectSharedAssetsFunction g_GarbageCollectSharedAssets = nullptr;
    UnloadScenesAndUnusedObjectsFunction g_UnloadScenesAndUnusedObjects = nullptr;
    UnusedAssetCollector* g_CurrentUnusedAssetCollector = nullptr;
} // namespace

void SetGarbageCollectSharedAssetsFunction(GarbageCollectSharedAssetsFunction function)
{
    g_GarbageCollectSharedAssets = function;
}

int GarbageCollectSharedAssets(bool includeManagedRoots, bool unloadRuntimeAssets)
{
    return g_GarbageCollectSharedAssets != nullptr
               ? g_GarbageCollectSharedAssets(includeManagedRoots, unloadRuntimeAssets)
               : 0;
}

void SetUnloadScenesAndUnusedObjectsFunction(UnloadScenesAndUnusedObjectsFunction function)
{
    g_UnloadScenesAndUnusedObjects = function;
}

void UnloadScenesAndUnusedObjects()
{
    if (g_UnloadScenesAndUnusedObjects != nullptr)
        g_UnloadScenesAndUnusedObjects();
}

struct UnusedAssetCollector::Marks
{
    std::unordered_set<int32_t> ids;
};

UnusedAssetCollector::UnusedAssetCollector() : m_Marks(new Marks()) {}

UnusedAssetCollector::~UnusedAssetCollector()
{
    if (g_CurrentUnusedAssetCollector == this)
        g_CurrentUnusedAssetCollector = nullptr;
    delete m_Marks;
}

void UnusedAssetCollector::MarkInstanceID(int32_t instanceID, UnusedAssetCollector& collector)
{
    if (instanceID != 0)
        collector.m_Marks->ids.insert(instanceID);
}

bool UnusedAssetCollector::IsMarked(int32_t instanceID) const
{
    return m_Marks->ids.count(instanceID) != 0;
}

size_t UnusedAssetCollector::GetMarkedCount() const
{
    return m_Marks->ids.size();
}

UnusedAssetCollector* UnusedAssetCollector::GetCurrent()
{
    return g_CurrentUnusedAssetCollector;
}

void UnusedAssetCollector::SetCurrent(UnusedAssetCollector* collector)
{
    g_CurrentUnusedAssetCollector = collector;
}
