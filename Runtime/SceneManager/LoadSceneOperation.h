#pragma once
// Loads a scene file (and its shared-assets file) on the preload thread; the scene objects
// are awakened together and the scene activated on the main thread, at least one step
// after the last asset was integrated.
// Ownership: holds a reference to its scene from construction to destruction.

#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

class KolviScene;
enum class SceneLoadMode : int32_t;

class LoadSceneOperation : public LoadOperation
{
  public:
    LoadSceneOperation(MemLabelId label, KolviScene& scene, const core::string& levelPath, SceneLoadMode loadMode,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    void Perform() override;
    bool IntegrateInSlices(int budgetMs) override;
    void IntegrateOnMainThread() override;
    void ReportTimings(float loadingMs, float integrationMs, float timeSlicedMs, float totalMs) override;
    bool CompletesWithinNextFrame() override { return m_MustCompleteNextFrame; }
    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }

    KolviScene& GetScene() { return *m_Scene; }

  private:
    // Binds (and for single and first-scene loads installs) the scene's level managers, then
    // wakes the scene objects together.
    void AwakenSceneObjects(bool installLevelManagers);

    KolviScene* m_Scene;
    core::string m_LevelPath;
    AwakeFromLoadQueue m_AwakeQueue;
    SceneLoadMode m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_ActivationDelayed = false;
    bool m_MustCompleteNextFrame;
};

// A new load of the scene's level file, allocated under the File label; the caller holds its
// first reference.
LoadSceneOperation* CreateLoadSceneOperation(KolviScene& scene, const core::string& levelPath, SceneLoadMode loadMode,
                                             bool mustCompleteNextFrame);

// Removes a scene on the main thread; the loading half does nothing.
class UnloadSceneOperation : public PreloadManagerOperation
{
  public:
    UnloadSceneOperation(MemLabelId label, int sceneHandle, int options)
        : PreloadManagerOperation(label), m_Handle(sceneHandle), m_Options(options)
    {
    }
    void Perform() override {}
    void IntegrateOnMainThread() override;

  private:
    int m_Handle;
    int m_Options;
};

// Closes unused serialized files on the loading thread, then collects unused assets on the
// main thread while the loading thread waits.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
  public:
    UnloadUnusedAssetsOperation(MemLabelId label, bool includeManagedRoots, bool unloadRuntimeAssets)
        : PreloadManagerOperation(label), m_IncludeManagedRoots(includeManagedRoots),
          m_UnloadRuntimeAssets(unloadRuntimeAssets)
    {
    }
    void Perform() override;
    void IntegrateOnMainThread() override;
    bool CanPerformWhileIntegrating() override { return false; }

  private:
    bool m_IncludeManagedRoots;
    bool m_UnloadRuntimeAssets;
};

// Queues an unused-asset unload; answers it with the caller's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedRoots, bool unloadRuntimeAssets);
