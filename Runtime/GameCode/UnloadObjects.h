#pragma once
// Scene and asset unloading. The scene manager installs the scenes' unloading
// (SceneUnloadService, Runtime/Core/Services/SceneManagerServices.h); without it the call
// does nothing.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

class UnusedAssetCollector;

// Unused-asset collection: marks what is reachable (per type, plus the extra
// roots of GlobalCallbacks::collectUnusedAssetRoots, which call
// UnusedAssetCollector::MarkInstanceID on the current collector) and unloads
// what stays unmarked. Returns the number of objects unloaded.
// Without an installed function the default collection runs: roots are game
// objects, components, managers, objects with the hide flag
// kDontUnloadUnusedAsset or ShouldIgnoreInUnusedAssetScan, what the root
// callbacks mark, and (unless unloadRuntimeAssets) every object not loaded
// from a file; everything reachable from a root through its references is
// kept; the rest is destroyed.
typedef int (*GarbageCollectSharedAssetsFunction)(bool includeManagedRoots, bool unloadRuntimeAssets);
void SetGarbageCollectSharedAssetsFunction(GarbageCollectSharedAssetsFunction function);
int GarbageCollectSharedAssets(bool includeManagedRoots, bool unloadRuntimeAssets);
int DefaultGarbageCollectSharedAssets(bool includeManagedRoots, bool unloadRuntimeAssets);

// The installed service's unloading.
void UnloadScenesAndUnusedObjects();

// The set of instance IDs found reachable during one collection.
class UnusedAssetCollector
{
  public:
    UnusedAssetCollector();
    ~UnusedAssetCollector();
    UnusedAssetCollector(const UnusedAssetCollector&) = delete;
    UnusedAssetCollector& operator=(const UnusedAssetCollector&) = delete;

    // Marks an object reachable (0 is ignored).
    static void MarkInstanceID(int32_t instanceID, UnusedAssetCollector& collector);
    bool IsMarked(int32_t instanceID) const;
    size_t GetMarkedCount() const;

    // The collector of the collection in progress (for root callbacks), or null.
    static UnusedAssetCollector* GetCurrent();
    static void SetCurrent(UnusedAssetCollector* collector);

  private:
    struct Marks;
    Marks* m_Marks;
};
