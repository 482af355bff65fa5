#pragma once
// The list of scenes, the active scene and the scene-load entry points.
// Threads: main thread only.

#include "Runtime/Core/Containers/String.h"

#include <vector>

class AwakeFromLoadQueue;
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

    // Queues a scene load of "level<N>" (and "sharedassets<N>.assets" when given) and
    // returns the operation with the caller's reference.
    PreloadManagerOperation* LoadSceneAsync(const core::string& levelPath, const core::string& sharedAssetsPath,
                                            const core::string& name, int buildIndex, int loadMode,
                                            bool mustCompleteNextFrame);
    PreloadManagerOperation* UnloadSceneAsync(KolviScene& scene, int options);

private:
    std::vector<KolviScene*> m_Scenes;
    KolviScene* m_Active = nullptr;
    KolviScene* m_Integrating = nullptr;
};

RuntimeSceneManager& GetSceneManager();
void DestroySceneManager();
