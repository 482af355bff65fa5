#pragma once
// One loaded or loading scene (a record, not an engine object).
//
// Reference-counted: created with one reference; the scene manager's list, its loading
// list and each load operation hold one. The record is freed under the memory label it was
// created with when the last reference goes, on whichever thread releases it.
// Handles come from the run-time instance-ID sequence (negative even numbers), so they
// never collide with object instance IDs.
//
// Threads: created and changed on the main thread; a load operation fills the
// embedded-object list on the loading thread while the scene is Loading.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Transform;
class TransformRootList;

// The culling mask a scene starts with; cameras cull with the same mask by default.
const uint64_t kDefaultSceneCullingMask = 1ull << 63;

class KolviScene
{
  public:
    enum SceneLoadState
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };
    enum
    {
        kLevelManagerCount = 4,
        kFirstLevelManagerSlot = 20
    };

    // The name is the path's last component without its extension. State: kUnloaded.
    static KolviScene* Create(MemLabelId label, const core::string& path, int buildIndex);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference detaches the roots, releases the local physics scenes and frees
    // the record.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    int GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    int GetBuildIndex() const { return m_BuildIndex; }
    // Cameras and light culling see the scene's objects when their masks share a bit.
    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }
    void SetSceneCullingMask(uint64_t mask) { m_SceneCullingMask = mask; }
    int GetLoadingState() const { return m_State; }
    void SetLoadingState(int state) { m_State = state; }
    bool IsLoaded() const { return m_State == kLoaded; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }

    // Instance IDs (0: none) of the level managers, index 0..3 for manager slots 20..23.
    int32_t GetLevelManagerID(int index) const { return m_LevelManagers[index]; }
    void SetLevelManagerID(int index, int32_t instanceID) { m_LevelManagers[index] = instanceID; }

    // Local physics scenes (0: the default one; -1 once released).
    int GetPhysicsScene3D() const { return m_PhysicsScene3D; }
    int GetPhysicsScene2D() const { return m_PhysicsScene2D; }
    void SetPhysicsScenes(int physics3D, int physics2D)
    {
        m_PhysicsScene3D = physics3D;
        m_PhysicsScene2D = physics2D;
    }

    // Objects loaded with the scene that are neither game objects, components nor managers.
    std::vector<int32_t>& GetEmbeddedObjects() { return m_Embedded; }

    // Root transforms in the order they joined. The scene manager links and unlinks them
    // (the link and the scene pointer live in the Transform).
    TransformRootList& GetRoots() { return *m_Roots; }
    const TransformRootList& GetRoots() const { return *m_Roots; }
    int GetRootCount() const;
    // The roots in order.
    void GetRootTransforms(std::vector<Transform*>& out) const;
    // Instance IDs of the roots in order.
    std::vector<int32_t> GetRootTransforms() const;

  private:
    KolviScene(MemLabelId label, const core::string& path, int buildIndex);
    ~KolviScene();
    KolviScene(const KolviScene&) = delete;
    KolviScene& operator=(const KolviScene&) = delete;

    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    int m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    int m_BuildIndex;
    uint64_t m_SceneCullingMask = kDefaultSceneCullingMask;
    int m_State = kUnloaded;
    int32_t m_LevelManagers[kLevelManagerCount] = {};
    TransformRootList* m_Roots;
    int m_PhysicsScene3D = 0;
    int m_PhysicsScene2D = 0;
    std::vector<int32_t> m_Embedded;
};
