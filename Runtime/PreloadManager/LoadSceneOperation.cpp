/*
 * Loads a scene in three stages and carries out the matching unload work. Perform reads the
 * shared-assets file and then the level file on the loading thread, and sorts the results into a
 * time-slice queue and an awake queue. IntegrateInSlices drains the first queue within the frame
 * budget, and IntegrateOnMainThread then removes the other scenes if the mode asks for it and
 * wakes the second queue in one go. The unload operations do their scene or garbage work in the
 * main-thread stage.
 */
#include "Runtime/PreloadManager/LoadSceneOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    // A name with no registered type is skipped, so a build without, say, AudioClip still gets a
    // correct answer for the other names.
    bool DerivesFromAnyNamed(const Kolvi::Type* type, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            const Kolvi::Type* base = FindTypeByName(name);
            if (base != nullptr && type->IsDerivedFrom(base))
                return true;
        }
        return false;
    }
}

LoadSceneOperation::LoadSceneOperation(MemLabelId label, KolviScene& scene, const core::string& levelPath,
                                       int loadMode, bool mustCompleteNextFrame)
    : LoadOperation(label), m_Scene(&scene), m_LevelPath(levelPath), m_AwakeQueue(kMemSceneLoad),
      m_LoadMode(loadMode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // Paired with the Release in the destructor: the scene outlives this operation even if the
    // scene manager drops it first.
    m_Scene->Retain();
    m_DebugName = levelPath;
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::Perform()
{
    // Shared assets are queued before the level file is read, so they come ahead of the assets
    // embedded in the level.
    PersistentManager& pm = GetPersistentManager();
    const core::string& shared = m_Scene->GetSharedAssetsPath();
    if (!shared.empty())
    {
        std::vector<int64_t> locals;
        pm.GetLoadableLocalIdentifiers(shared.c_str(), locals);
        std::vector<int32_t> ids(locals.size(), 0);
        if (!locals.empty())
            pm.LoadFileThreaded(shared.c_str(), locals.data(), ids.data(), int(locals.size()), 0);
        CopyFinishedToTimeSliceQueue(ids);
    }

    std::vector<int64_t> locals;
    pm.GetLoadableLocalIdentifiers(m_LevelPath.c_str(), locals);
    // Slots start at 0, and the loop below treats 0 as "no object", so an entry the loader leaves
    // unfilled is skipped.
    std::vector<int32_t> ids(locals.size(), 0);
    if (!locals.empty())
        pm.LoadFileThreaded(m_LevelPath.c_str(), locals.data(), ids.data(), int(locals.size()), 1);
    SetProgress(0.5f);

    // Scene objects wake together at activation; assets embedded in the scene file go
    // through the time-slice queue ahead of them.
    std::vector<int32_t> awake;
    std::vector<int32_t> sliced;
    std::vector<int32_t>& embedded = m_Scene->GetEmbeddedObjects();
    for (int32_t id : ids)
    {
        // The objects are still in the integration queue here; a null result means there is
        // nothing to wake for that ID.
        Object* object = id != 0 ? pm.FindInIntegrationQueue(id) : nullptr;
        if (object == nullptr)
            continue;
        const Kolvi::Type* type = object->GetType();
        if (type->IsDerivedFrom<GlobalGameManager>())
            continue;
        // Being embedded and being sliced are separate choices. A Material is recorded as embedded
        // and also time-sliced; an asset of a type not named below is recorded as embedded but
        // wakes with the scene objects.
        if (!type->IsDerivedFrom<GameObject>() && !type->IsDerivedFrom<Kolvi::Component>() &&
            !type->IsDerivedFrom<LevelGameManager>())
            embedded.push_back(id);
        if (DerivesFromAnyNamed(type, {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"}))
            sliced.push_back(id);
        else
            awake.push_back(id);
    }
    pm.MoveIntegratedToAwakeQueue(awake.data(), int(awake.size()), m_AwakeQueue);
    CopyFinishedToTimeSliceQueue(sliced);
    // Progress rests at 0.9 while activation is held back; IntegrateOnMainThread sets the final
    // 1.0.
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateInSlices(int budgetMs)
{
    if (!m_TimeSlice.IntegrateTimeSliced(budgetMs))
        return false;
    // The first time the slices are finished on a loaded operation, this still answers false once.
    // Activation therefore falls in a later step than the last slice, and the flag keeps the delay
    // from repeating.
    if (GetStatus() == kLoaded && !m_ActivationDelayed)
    {
        m_ActivationDelayed = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateOnMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    scenes.BeginSceneIntegration(*m_Scene);
    m_TimeSlice.Clear();
    callbacks.preloadingUpdated.Invoke(true);

    if (m_LoadMode == RuntimeSceneManager::kLoadSingle || m_LoadMode == RuntimeSceneManager::kLoadFirstScene)
    {
        // Every other scene goes before the new one wakes.
        for (int i = scenes.GetSceneCount() - 1; i >= 0; --i)
        {
            KolviScene* other = scenes.GetSceneAt(i);
            // The loop runs from the last index down, so removing scene i leaves the indices still
            // to be visited unchanged.
            if (other == m_Scene)
                continue;
            scenes.UnloadSceneInternal(*other, 0);
            scenes.RemoveScene(*other);
        }
        callbacks.preloadingUpdated.Invoke(true);
    }
    // The order matters: IDs are registered before listeners or waking objects run, and the queue
    // must stay filled until CollectRoots has read it, which is why Clear comes near the end.
    m_AwakeQueue.RegisterObjectInstanceIDs();
    callbacks.sceneObjectsLoaded.Invoke();
    m_AwakeQueue.AwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
    callbacks.sceneObjectsAwakened.Invoke();
    scenes.CollectRoots(*m_Scene, m_AwakeQueue);
    callbacks.preloadingUpdated.Invoke(true);
    if (m_LoadMode != RuntimeSceneManager::kLoadAdditive)
        callbacks.didLoadScene.Invoke();

    callbacks.preloadingUpdated.Invoke(true);
    scenes.EndSceneIntegration(*m_Scene, m_LoadMode);
    m_AwakeQueue.Clear();
    m_TimeSlice.Clear();
    SetProgress(1.0f);
}

void LoadSceneOperation::ReportTimings(float, float, float, float)
{
}

void UnloadSceneOperation::IntegrateOnMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    // A handle that no longer names a scene is no error: the operation still completes at full
    // progress.
    if (KolviScene* scene = scenes.GetSceneByHandle(m_Handle))
    {
        scenes.UnloadSceneInternal(*scene, m_Options);
        scenes.RemoveScene(*scene);
    }
    SetProgress(1.0f);
}

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateOnMainThread()
{
    GarbageCollectSharedAssets(m_IncludeManagedRoots, m_UnloadRuntimeAssets);
    SetProgress(1.0f);
}

// The queue takes its own reference, so the caller must release the returned operation when
// finished with it.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedRoots, bool unloadRuntimeAssets)
{
    UnloadUnusedAssetsOperation* operation = KOLVI_NEW(UnloadUnusedAssetsOperation, kMemDefault)(
        kMemDefault, includeManagedRoots, unloadRuntimeAssets);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
