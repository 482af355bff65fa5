#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
    RuntimeSceneManager* s_SceneManager = nullptr;
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    for (KolviScene* scene : m_Scenes)
        scene->Release();
}

KolviScene* RuntimeSceneManager::CreateScene(const core::string& path, const core::string& name, int buildIndex)
{
    KolviScene* scene = new KolviScene(path, name, buildIndex);
    scene->SetLoadingState(KolviScene::kLoading);
    m_Scenes.push_back(scene);
    return scene;
}

KolviScene* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (KolviScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

bool RuntimeSceneManager::SetActiveScene(KolviScene* scene)
{
    if (scene == nullptr || scene->GetLoadingState() != KolviScene::kLoaded)
        return false;
    m_Active = scene;
    return true;
}

void RuntimeSceneManager::BeginSceneIntegration(KolviScene& scene)
{
    m_Integrating = &scene;
}

void RuntimeSceneManager::CollectRoots(KolviScene& scene, const AwakeFromLoadQueue& queue)
{
    for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
        for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(i))
        {
            Transform* transform = dynamic_kolvi_object_cast<Transform>(item.object);
            if (transform != nullptr && transform->GetParent() == nullptr)
                scene.AddRootTransform(item.instanceID);
        }
}

void RuntimeSceneManager::EndSceneIntegration(KolviScene& scene, int)
{
    m_Integrating = nullptr;
    scene.SetLoadingState(KolviScene::kLoaded);
    if (m_Active == nullptr)
        m_Active = &scene;
}

void RuntimeSceneManager::UnloadSceneInternal(KolviScene& scene, int)
{
    scene.SetLoadingState(KolviScene::kUnloading);
    std::vector<int32_t> roots = scene.GetRootTransforms();
    for (int32_t id : roots)
    {
        Transform* transform = dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(id));
        if (transform != nullptr && transform->GetGameObjectPtr() != nullptr)
            GameObjectUtility::DestroyObjectHighLevel(transform->GetGameObjectPtr());
        scene.RemoveRootTransform(id);
    }
}

void RuntimeSceneManager::RemoveScene(KolviScene& scene)
{
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), &scene);
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    if (m_Active == &scene)
        m_Active = m_Scenes.empty() ? nullptr : m_Scenes.front();
    scene.SetLoadingState(KolviScene::kNotLoaded);
    scene.Release();
}

bool RuntimeSceneManager::ResolveScenePaths(const BuildSettings& settings, const char* name, int& buildIndex,
                                            core::string& scenePath, core::string& levelPath,
                                            core::string& sharedAssetsPath)
{
    if (buildIndex == -1)
        buildIndex = settings.GetSceneIndex(name != nullptr ? name : "");
    if (buildIndex < 0 || buildIndex >= settings.GetSceneCount())
        return false;
    scenePath = settings.GetScenePathAt(buildIndex);
    levelPath = settings.GetLevelFileName(buildIndex);
    if (scenePath.empty() && levelPath.empty())
        return false;
    char shared[64];
    snprintf(shared, sizeof(shared), "sharedassets%d.assets", buildIndex);
    sharedAssetsPath = shared;
    return true;
}

PreloadManagerOperation* RuntimeSceneManager::LoadSceneAsync(const char* name, int buildIndex, int loadMode,
                                                              bool mustCompleteNextFrame)
{
    int requested = buildIndex;
    core::string scenePath, levelPath, sharedPath;
    if (!ResolveScenePaths(GetBuildSettings(), name, buildIndex, scenePath, levelPath, sharedPath))
    {
        if (requested >= 0)
            ErrorStringFormat("Scene with build index: %d couldn't be loaded because it has not been added to the "
                              "build settings.\nTo add a scene to the build settings use the menu File->Build "
                              "Settings...",
                              requested);
        else if (name != nullptr && name[0] != 0)
            ErrorStringFormat("Scene '%s' couldn't be loaded because it has not been added to the build settings or "
                              "the AssetBundle has not been loaded.\nTo add a scene to the build settings use the "
                              "menu File->Build Settings...",
                              name);
        else
            ErrorStringFormat("Cannot load scene: Invalid scene name (empty string) and invalid build index %d",
                              requested);
        return nullptr;
    }
    return CreateSceneAndLoadOperation(scenePath, levelPath, sharedPath, buildIndex,
                                       loadMode == kLoadAdditive ? kLoadAdditive : kLoadSingle, mustCompleteNextFrame);
}

PreloadManagerOperation* RuntimeSceneManager::CreateSceneAndLoadOperation(const core::string& scenePath,
                                                                           const core::string& levelPath,
                                                                           const core::string& sharedAssetsPath,
                                                                           int buildIndex, int loadMode,
                                                                           bool mustCompleteNextFrame)
{
    // The name is the path's last component without its extension.
    std::string path(scenePath.c_str());
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    KolviScene* scene = CreateScene(scenePath, name.c_str(), buildIndex);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    LoadSceneOperation* operation =
        KOLVI_NEW(LoadSceneOperation, kMemFile)(kMemFile, *scene, levelPath, loadMode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    if (loadMode == kLoadSingle)
        CreateUnloadUnusedAssetsOperation(true, false)->Release();
    return operation;
}

KolviScene* RuntimeSceneManager::FindSceneByPath(const core::string& path) const
{
    for (KolviScene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

KolviScene* RuntimeSceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    for (KolviScene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

bool RuntimeSceneManager::CanUnloadScene(KolviScene& scene)
{
    if (std::find(m_Scenes.begin(), m_Scenes.end(), &scene) == m_Scenes.end())
        return false;
    switch (scene.GetLoadingState())
    {
        case KolviScene::kNotLoaded: return true;
        case KolviScene::kLoading:
        case KolviScene::kUnloading: return false;
        default: break;
    }
    for (KolviScene* other : m_Scenes)
        if (other != &scene && other->GetLoadingState() == KolviScene::kLoaded)
            return true;
    WarningStringFormat("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                        "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                        scene.GetPath().c_str(), scene.GetBuildIndex());
    return false;
}

PreloadManagerOperation* RuntimeSceneManager::UnloadSceneAsync(KolviScene& scene, int options)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    scene.SetLoadingState(KolviScene::kUnloading);
    UnloadSceneOperation* operation =
        KOLVI_NEW(UnloadSceneOperation, kMemSceneManager)(kMemSceneManager, scene.GetHandle(), options);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

RuntimeSceneManager& GetSceneManager()
{
    if (s_SceneManager == nullptr)
        s_SceneManager = new RuntimeSceneManager();
    return *s_SceneManager;
}

void DestroySceneManager()
{
    delete s_SceneManager;
    s_SceneManager = nullptr;
}
