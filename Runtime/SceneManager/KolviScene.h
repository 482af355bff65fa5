#pragma once
// One loaded or loading scene. Reference-counted: the scene manager's list holds one
// reference, each load operation another. Handles come from the run-time instance-ID
// sequence so they never collide with object instance IDs.
// Threads: created and changed on the main thread; the loading thread fills the
// embedded-object list while its load operation runs.

#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Transform;

class KolviScene
{
public:
    enum LoadingState
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };

    KolviScene(const core::string& path, const core::string& name, int buildIndex);

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    int GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    int GetBuildIndex() const { return m_BuildIndex; }
    int GetLoadingState() const { return m_State; }
    void SetLoadingState(int state) { m_State = state; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }

    // Objects of the scene that are neither game objects nor components.
    std::vector<int32_t>& GetEmbeddedObjects() { return m_Embedded; }
    // Root transforms by instance ID, in load order.
    const std::vector<int32_t>& GetRootTransforms() const { return m_Roots; }
    void AddRootTransform(int32_t instanceID);
    void RemoveRootTransform(int32_t instanceID);
    int GetRootCount() const { return int(m_Roots.size()); }

private:
    ~KolviScene() = default;

    std::atomic<int> m_RefCount{1};
    int m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    int m_BuildIndex;
    int m_State = kNotLoaded;
    std::vector<int32_t> m_Embedded;
    std::vector<int32_t> m_Roots;
};
