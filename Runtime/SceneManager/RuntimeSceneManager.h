#pragma once
// The list of scenes, the active scene and the scene-load entry points.
// Threads: main thread only.

#include "Runtime/Core/Containers/String.h"

#include <vector>

class AwakeFromLoadQueue;
class BuildSettings;
class KolviScene;
class PreloadManagerOperation;

class RuntimeSceneManager
{
public:
    enum LoadMode
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2
    };

    ~RuntimeSceneManager();

    // Creates a scene record (state Loading) owned by the scene list.
    KolviScene* CreateScene(const core::string& path, const core::string& name, int buildIndex);
    KolviScene* GetSceneByHandle(int handle) const;
    KolviScene* GetActiveScene() const { return m_Active; }
    bool SetActiveScene(KolviScene* scene);
    int GetSceneCount() const { return int(m_Scenes.size()); }
    KolviScene* GetSceneAt(int index) const { return m_Scenes[index]; }

    void BeginSceneIntegration(KolviScene& scene);
    // The root transforms among the awakened objects become the scene's roots.
    void CollectRoots(KolviScene& scene, const AwakeFromLoadQueue& queue);
    void EndSceneIntegration(KolviScene& scene, int loadMode);
    KolviScene* GetIntegratingScene() const { return m_Integrating; }

    // Destroys the scene's root game objects and their hierarchies.
    void UnloadSceneInternal(KolviScene& scene, int options);
    void RemoveScene(KolviScene& scene);

    // Scene, level file and shared-assets file of a request by name (buildIndex -1) or by
    // build index; false when the build settings do not list it.
    static bool ResolveScenePaths(const BuildSettings& settings, const char* name, int& buildIndex,
                                  core::string& scenePath, core::string& levelPath, core::string& sharedAssetsPath);
    // Resolves through the build settings and queues the load; logs the reason and answers
    // null when the scene is not listed. Load modes other than additive load as single.
    PreloadManagerOperation* LoadSceneAsync(const char* name, int buildIndex, int loadMode, bool mustCompleteNextFrame);
    // Creates the scene record and queues its load operation; answers the operation with
    // the caller's reference.
    PreloadManagerOperation* CreateSceneAndLoadOperation(const core::string& scenePath, const core::string& levelPath,
                                                         const core::string& sharedAssetsPath, int buildIndex,
                                                         int loadMode, bool mustCompleteNextFrame);
    KolviScene* FindSceneByPath(const core::string& path) const;
    KolviScene* FindSceneByBuildIndex(int buildIndex) const;
    // False for scenes not listed, loading or unloading, and (with a warning) for the last
    // loaded scene.
    bool CanUnloadScene(KolviScene& scene);
    // Null when CanUnloadScene refuses.
    PreloadManagerOperation* UnloadSceneAsync(KolviScene& scene, int options);

private:
    std::vector<KolviScene*> m_Scenes;
    KolviScene* m_Active = nullptr;
    KolviScene* m_Integrating = nullptr;
};

RuntimeSceneManager& GetSceneManager();
void DestroySceneManager();
