#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>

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

PreloadManagerOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& levelPath,
                                                              const core::string& sharedAssetsPath,
                                                              const core::string& name, int buildIndex, int loadMode,
                                                              bool mustCompleteNextFrame)
{
    KolviScene* scene = CreateScene(levelPath, name, buildIndex);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    LoadSceneOperation* operation = KOLVI_NEW(LoadSceneOperation, kMemSceneLoad)(kMemSceneLoad, *scene, levelPath,
                                                                                  loadMode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

PreloadManagerOperation* RuntimeSceneManager::UnloadSceneAsync(KolviScene& scene, int options)
{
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
