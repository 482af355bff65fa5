#pragma once
// The list of scenes that are loaded or being loaded, the active scene, and the
// "DontDestroyOnLoad" scene that keeps objects across scene loads. Turns load requests
// into scene records and load operations, records which root transforms belong to which
// scene, keeps each scene's level managers, and tears scenes down again. Managed code
// hears of scene events through SceneManager.Internal_SceneLoaded, Internal_SceneUnloaded
// and Internal_ActiveSceneChanged (KolviEngine.SceneManagement, "KolviEngine.CoreModule.dll")
// when that class exists.
//
// Threads: main thread only (scene records themselves may be released on the loading
// thread by their load operations).
// Ownership: the scene list and the loading list each hold one reference per scene; the
// active scene and the integration stack hold none. The DontDestroyOnLoad scene belongs to
// the manager and is never in the scene list.
// While a manager exists it provides the transform module's scene hooks and the
// UnloadScenesAndUnusedObjects implementation; destroying it withdraws them.

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <set>
#include <vector>

class AwakeFromLoadQueue;
class BuildSettings;
class GameObject;
class KolviScene;
class Object;
class PreloadManagerOperation;
class Transform;

// How a scene load treats the scenes already loaded: a single load replaces them, an
// additive one joins them, the first scene is start-up's single load (it also runs the
// after-scene-load initialize methods). Stored as 4 bytes, as managed code passes it.
enum class SceneLoadMode : int32_t
{
    kSingle = 0,
    kAdditive = 1,
    kFirstScene = 2,
};

struct LoadSceneParameters
{
    SceneLoadMode loadMode = SceneLoadMode::kSingle;
    // RuntimeSceneManager::LocalPhysicsMode bits.
    int localPhysicsMode = 0;
};

class RuntimeSceneManager
{
  public:
    typedef SceneLoadMode LoadMode;
    static constexpr LoadMode kLoadSingle = LoadMode::kSingle;
    static constexpr LoadMode kLoadAdditive = LoadMode::kAdditive;
    static constexpr LoadMode kLoadFirstScene = LoadMode::kFirstScene;
    enum LocalPhysicsMode
    {
        kLocalPhysics2D = 1,
        kLocalPhysics3D = 2
    };
    enum UnloadOptions
    {
        kUnloadEmbeddedObjects = 1
    };

    // (build index, loading ms, integration ms, time-sliced ms, total ms, scene name);
    // invoked by scene load operations when they report their timings. Emptied when the
    // scene manager unit is initialised.
    typedef CallbackArrayT<int32_t, float, float, float, float, const char*> SceneLoadTimingCallbacks;
    static SceneLoadTimingCallbacks sceneLoadTimingCallbacks;

    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The first listed scene with the handle, else the DontDestroyOnLoad scene when it is
    // its handle, else null.
    virtual KolviScene* GetSceneByHandle(int handle) const;
    // Moves every root of source to the end of destination's roots, then unloads source
    // immediately. Nothing when both are the same scene.
    virtual void MergeScenes(KolviScene& source, KolviScene& destination);

    // --- Scene list ---
    // Never counts the DontDestroyOnLoad scene.
    int GetSceneCount() const { return int(m_Scenes.size()); }
    KolviScene* GetSceneAt(int index) const { return m_Scenes[size_t(index)]; }
    KolviScene& GetDontDestroyOnLoadScene() const { return *m_DontDestroyOnLoad; }
    // A new record (state kUnloaded) appended to the list, which keeps its reference.
    KolviScene* CreateScene(const core::string& path, int buildIndex, MemLabelId label);
    KolviScene* FindSceneByPath(const core::string& path) const;
    // Ignores ASCII case.
    KolviScene* FindSceneByName(const core::string& name) const;
    KolviScene* FindSceneByBuildIndex(int buildIndex) const;
    // Appends every listed scene that is not kUnloaded.
    void GetLiveScenes(std::vector<KolviScene*>& out) const;

    // --- Active scene ---
    // The active scene; when none is set, the scene being integrated; else null.
    KolviScene* GetActiveScene() const;
    // Only a loaded scene that is not already active is taken: its level managers are
    // installed and activeSceneChanged runs. True when the active scene changed.
    bool SetActiveScene(KolviScene* scene);

    // --- Empty scenes ---
    // Loaded, no path, build index -1, with new level managers.
    KolviScene* CreateEmptyScene(int localPhysicsMode);
    KolviScene* CreateAndActivateEmptyScene();

    // --- Loading ---
    // Scene, level file and shared-assets file of a request by name (buildIndex -1) or by
    // build index; false when the build settings do not list it.
    static bool ResolveScenePaths(const BuildSettings& settings, const char* name, int& buildIndex,
                                  core::string& scenePath, core::string& levelPath, core::string& sharedAssetsPath);
    // Resolves through the build settings and queues the load; logs the reason and answers
    // null when the scene is not listed. Load modes other than additive load as single.
    // The operation comes with the caller's reference.
    PreloadManagerOperation* LoadSceneAsync(const char* name, int buildIndex, LoadSceneParameters parameters,
                                            bool mustCompleteNextFrame);
    // Creates the scene record (listed, kLoading, also in the loading list) and queues its
    // load operation; a single load also queues an unused-asset unload. Answers the
    // operation with the caller's reference.
    PreloadManagerOperation* CreateSceneAndLoadOperation(const core::string& scenePath, const core::string& levelPath,
                                                         const core::string& sharedAssetsPath, int buildIndex,
                                                         LoadSceneParameters parameters, bool mustCompleteNextFrame,
                                                         KolviScene** outScene = nullptr);
    PreloadManagerOperation* CreateSceneAndLoadOperation(const core::string& scenePath, const core::string& levelPath,
                                                         const core::string& sharedAssetsPath, int buildIndex,
                                                         LoadMode loadMode, bool mustCompleteNextFrame)
    {
        return CreateSceneAndLoadOperation(scenePath, levelPath, sharedAssetsPath, buildIndex,
                                           LoadSceneParameters{loadMode, 0}, mustCompleteNextFrame);
    }
    // As CreateSceneAndLoadOperation, then waits until the preload manager has completed
    // every queued operation. The scene, or null when it left the list meanwhile.
    KolviScene* LoadSceneSync(const core::string& scenePath, const core::string& levelPath,
                              const core::string& sharedAssetsPath, int buildIndex, LoadSceneParameters parameters);

    // --- Integration (load operations, main thread) ---
    // While a scene is integrated, waking root transforms join it.
    void BeginSceneIntegration(KolviScene& scene);
    // The scene becomes loaded, leaves the loading list and the integration stack, becomes
    // active when none is, and managed code hears of it.
    void EndSceneIntegration(KolviScene& scene, LoadMode loadMode);
    // The top of the integration stack, or null.
    KolviScene* GetIntegratingScene() const;
    // Adds the parentless transforms among the awakened objects that are in no root list
    // yet (waking transforms normally join by themselves).
    void CollectRoots(KolviScene& scene, const AwakeFromLoadQueue& queue);

    // --- Unloading ---
    // False for scenes not listed, loading or unloading, and (with a warning) for the last
    // loaded scene.
    bool CanUnloadScene(KolviScene& scene);
    // Null when CanUnloadScene refuses; the operation comes with the caller's reference.
    PreloadManagerOperation* UnloadSceneAsync(KolviScene& scene, int options);
    bool UnloadSceneImmediately(KolviScene& scene, int options);
    // Hands the active role on, destroys the scene's root game objects (and, with
    // kUnloadEmbeddedObjects, its embedded objects), runs sceneUnloaded, destroys its level
    // managers; state kUnloaded. The scene stays listed.
    void UnloadSceneInternal(KolviScene& scene, int options);
    // Drops the list's reference; false when the scene is not listed. Removing the active
    // scene leaves no active scene.
    bool RemoveScene(KolviScene& scene);
    // Loaded and unloading scenes become unloading (sceneUnloaded runs for each), lose their
    // level managers and root links and leave the list; loading scenes stay. No scene is
    // active afterwards.
    void DropAllLoadedScenes();
    // After the loading thread stopped: every scene still loading is unloaded and removed.
    void AbandonLoadingScenes();

    // --- DontDestroyOnLoad ---
    // A root game object (or a component of one) moves to the DontDestroyOnLoad scene;
    // other objects answer false (child objects with a warning).
    bool DontDestroyOnLoad(Object& object);
    // The instance IDs reachable through strong references from the DontDestroyOnLoad roots.
    void CollectDontDestroyOnLoadObjects(std::set<int32_t>& out) const;

    // --- Root lists ---
    // Nothing when the transform is already in a root list.
    void AddRoot(KolviScene& scene, Transform& transform);
    // Unlinks the transform when linked and clears its scene.
    void RemoveRoot(Transform& transform);
    void DetachAllRoots(KolviScene& scene);
    int GetRootCount(const KolviScene& scene) const;
    // Either scene may be null.
    void OnGameObjectSceneChanged(GameObject& gameObject, KolviScene* newScene, KolviScene* oldScene);

    // --- Level managers (manager slots 20..23) ---
    // Takes the level managers among the loaded objects (null: none), creating the missing
    // ones of every registered level-manager class.
    void BindLevelManagers(KolviScene& scene, const AwakeFromLoadQueue* loadedObjects);
    void InstallLevelManagers(KolviScene& scene);
    void DestroyLevelManagers(KolviScene& scene);
    // Null for a slot outside 20..23 or without a manager.
    Object* GetLevelManager(const KolviScene& scene, int slot) const;

  private:
    void CreateLocalPhysicsScenes(KolviScene& scene, int localPhysicsMode);
    bool IsListed(const KolviScene& scene) const;

    std::vector<KolviScene*> m_Scenes;
    std::vector<KolviScene*> m_Loading;
    KolviScene* m_Active = nullptr;
    std::vector<KolviScene*> m_Integration;
    KolviScene* m_DontDestroyOnLoad;
};

// The process-wide manager; created on first use or by the runtime start-up step.
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();

// The culling mask of the scene the object's root belongs to, else of the active scene;
// every bit when there is neither.
uint64_t GetSceneCullingMask(const GameObject& object);
void DestroySceneManager();
// Links the runtime start-up node that creates the manager (and destroys it at runtime
// shutdown). Once per process.
void RegisterSceneManagerRuntimeSteps();
