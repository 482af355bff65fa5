/*
 * Loads a scene in stages, and also holds the operations that unload a scene or unused assets.
 * Perform reads the shared assets and the level file and sorts the results: assets go to the
 * time-slice queue, scene objects to m_AwakeQueue. IntegrateInSlices works through the assets
 * within a time budget, then IntegrateOnMainThread wakes the scene objects, after removing the
 * other scenes unless the load is additive. The stages share both queues and the retained scene
 * record, so they depend on running in that order.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Transform/Transform.h"

#include <set>

KOLVI_SERVICE(SceneLoadHousekeepingService, NullSceneLoadHousekeepingService, Subsystem::kObjectModel)

namespace
{
    // True when the type derives from at least one of the named types. A name with no registered
    // type is passed over, so it never matches and is no error.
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
} // namespace

// Only builds the operation. Unlike CreateUnloadUnusedAssetsOperation it does not queue it, so
// that is left to the caller.
LoadSceneOperation* CreateLoadSceneOperation(KolviScene& scene, const core::string& levelPath, SceneLoadMode loadMode,
                                             bool mustCompleteNextFrame)
{
    return KOLVI_NEW(LoadSceneOperation, kMemFile)(kMemFile, scene, levelPath, loadMode, mustCompleteNextFrame);
}

LoadSceneOperation::LoadSceneOperation(MemLabelId label, KolviScene& scene, const core::string& levelPath,
                                       SceneLoadMode loadMode, bool mustCompleteNextFrame)
    : LoadOperation(label), m_Scene(&scene), m_LevelPath(levelPath), m_AwakeQueue(kMemSceneLoad), m_LoadMode(loadMode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // This reference is held until the destructor, so m_Scene stays valid in every stage even if
    // the scene manager drops its own reference first.
    m_Scene->Retain();
    m_DebugName = levelPath;
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::Perform()
{
    PersistentManager& pm = GetPersistentManager();
    const core::string& shared = m_Scene->GetSharedAssetsPath();
    IEnlighten& realtimeGI = IEnlighten::Get();
    realtimeGI.PrepareSceneLoad(m_Scene->GetHandle());

    // The shared-assets file names, in its PreloadData, the assets to read ahead of it.
    std::vector<int32_t> preload;
    Mutex& loadingLock = pm.GetLoadingMutex();
    if (!shared.empty())
    {
        // The main thread integrates what this load produced (registering an object writes
        // the runtime type index its type is read from) under the loading lock: hold it
        // until the object's type has been read.
        Mutex::AutoLock readingTheObject(loadingLock);
        // The PreloadData is looked for under local ID 1 of the shared-assets file. If nothing is
        // there, or an object of another type, preload stays empty and the load goes on without
        // it.
        const int32_t preloadID = pm.PathAndLocalIDToInstanceID(shared.c_str(), 1);
        // An object already in memory is reused; only a missing one is read from the file.
        Object* object = preloadID != 0 ? FindObjectByInstanceID(preloadID) : nullptr;
        if (object == nullptr && preloadID != 0)
            object = pm.LoadObject(preloadID);
        if (PreloadData* data = dynamic_kolvi_object_cast<PreloadData>(object))
            data->GetAssetInstanceIDs(preload);
    }

    // Scene objects wake together at activation; assets stored in the scene file go through
    // the time-slice queue ahead of them. Global managers in a level file are not loaded.
    std::vector<int64_t> storedIDs;
    std::vector<const Kolvi::Type*> storedTypes;
    // Held for the listing alone, so the main thread is not kept waiting while the objects are
    // sorted below.
    loadingLock.Lock();
    pm.GetLoadableObjects(m_LevelPath.c_str(), storedIDs, storedTypes);
    loadingLock.Unlock();
    std::vector<int64_t> objects;
    std::vector<size_t> embeddedIndices;
    std::vector<size_t> sceneAwakeIndices;
    for (size_t i = 0; i < storedIDs.size() && i < storedTypes.size(); ++i)
    {
        const Kolvi::Type* type = storedTypes[i];
        if (type != nullptr && type->IsDerivedFrom<GlobalGameManager>())
            continue;
        // The index counts positions in objects, not in storedIDs, because skipped global managers
        // shift them. For stored types GlobalGameManager, GameObject, Mesh, the GameObject gets
        // index 0 and the Mesh 1; sceneAwakeIndices then holds 0 and embeddedIndices holds 1. The
        // ids array filled later has the same order, so these indices are valid in it too.
        const size_t index = objects.size();
        objects.push_back(storedIDs[i]);
        // An object of unknown type is still loaded, but goes on neither index list.
        if (type == nullptr)
            continue;
        // This test and the next are independent. A Mesh is embedded but does not wake with the
        // scene, a GameObject is the reverse, and an asset whose type is not named below is on
        // both lists.
        if (!type->IsDerivedFrom<GameObject>() && !type->IsDerivedFrom<Kolvi::Component>() &&
            !type->IsDerivedFrom<LevelGameManager>())
            embeddedIndices.push_back(index);
        if (!DerivesFromAnyNamed(type, {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"}))
            sceneAwakeIndices.push_back(index);
    }

    LoadProgress progress;
    // The total covers the level's objects and the preload list: 200 objects and 50 preloaded
    // assets give 250.
    InitProgress(progress, float(objects.size() + preload.size()));
    pm.LoadObjectsInBackground(preload.data(), int(preload.size()), &progress, false);
    // Objects of the level file count as the scene's memory.
    if (SerializedFile* levelFile = pm.GetSerializedFileByPath(m_LevelPath.c_str()))
        levelFile->SetObjectMemoryLabel(m_Scene->GetMemoryLabel());
    if (!shared.empty())
        pm.LoadFileThreaded(shared.c_str(), nullptr, nullptr, -1, 0, &progress);
    // Hands over what has finished so far, before the level file is read, so the shared assets are
    // queued ahead of the assets stored in the scene.
    CopyFinishedToTimeSliceQueue();

    // From here to the closing of the files nothing else may read or close them.
    Mutex::AutoLock lock(loadingLock);
    // Loading the shared assets may have closed and reopened the level file.
    if (SerializedFile* levelFile = pm.GetSerializedFileByPath(m_LevelPath.c_str(), kLoadingLock))
        levelFile->SetObjectMemoryLabel(m_Scene->GetMemoryLabel());
    // Zero stands for an object that did not load. The loops below skip such entries, so a failed
    // object becomes neither embedded nor part of the scene's wake-up.
    std::vector<int32_t> ids(objects.size(), 0);
    if (!objects.empty())
        pm.LoadFileThreaded(m_LevelPath.c_str(), objects.data(), ids.data(), int(objects.size()), 1, &progress,
                            kLoadingLock);

    std::vector<int32_t>& embedded = m_Scene->GetEmbeddedObjects();
    for (size_t index : embeddedIndices)
        if (ids[index] != 0)
            embedded.push_back(ids[index]);
    std::vector<int32_t> sceneAwake;
    sceneAwake.reserve(sceneAwakeIndices.size());
    for (size_t index : sceneAwakeIndices)
        if (ids[index] != 0)
            sceneAwake.push_back(ids[index]);
    // Takes the scene objects out first, so that the copy on the next line finds only the rest,
    // which are the assets. In the other order, scene objects would enter the time-slice queue and
    // be integrated before activation.
    pm.MoveIntegratedToAwakeQueue(sceneAwake.data(), int(sceneAwake.size()), m_AwakeQueue, kLoadingLock);
    CopyFinishedToTimeSliceQueue();
    // Script-backed assets stored in the scene (scriptable objects) belong to it as well.
    for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetQueue(AwakeFromLoadQueue::kMaxQueues - 1))
    {
        const MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(item.object);
        // Anything that is not a MonoBehaviour gets kind -1, which matches neither script kind
        // below.
        const int32_t kind = behaviour != nullptr ? behaviour->GetManagedReference().GetScriptKind() : -1;
        if (kind == kScriptKindScriptableObject || kind == kScriptKindScriptableObjectOther)
            embedded.push_back(item.instanceID);
    }

    if (const Kolvi::Type* lightmapSettingsType = FindTypeByName("LightmapSettings"))
        for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetQueue(0))
            if (item.object != nullptr && item.type != nullptr && item.type->IsDerivedFrom(lightmapSettingsType))
            {
                // Only the first lightmap settings object in the queue is used; the break ends the
                // search there.
                realtimeGI.SetSceneLighting(m_Scene->GetHandle(), item.object);
                break;
            }
    // Comes after the lighting was set above, so the update runs with this scene's settings in
    // place.
    if (realtimeGI.IsEnabledForSceneLoad())
    {
        realtimeGI.UpdateDuringSceneLoad();
        realtimeGI.UpdateSystemsDuringSceneLoad();
    }

    // What was read stays in memory; the files reopen on the next request.
    if (!pm.IsPathInPathSet(m_LevelPath.c_str()))
        pm.UnloadStream(m_LevelPath.c_str());
    // A file whose path is in the path set keeps its stream, here as for the level file.
    if (!shared.empty() && !pm.IsPathInPathSet(shared.c_str()))
        pm.UnloadStream(shared.c_str());
    // The rest is left for activation: IntegrateOnMainThread sets 1.0 when it is done.
    SetProgress(0.9f);
}

// Returns true when the operation may be activated. Once the assets are integrated and the status
// is kLoaded, it still returns false one more time and notes that in m_ActivationDelayed. If the
// assets are finished in the third call, that call returns false and the fourth returns true. With
// any other status there is no extra round.
bool LoadSceneOperation::IntegrateInSlices(int budgetMs)
{
    if (!m_TimeSlice.IntegrateTimeSliced(budgetMs))
        return false;
    if (GetStatus() == kLoaded && !m_ActivationDelayed)
    {
        m_ActivationDelayed = true;
        return false;
    }
    return true;
}

namespace
{
    // The keep bit is one of the hide flags; only the objects that did not carry it already
    // lose it again.
    const uint32_t kKeepHideFlag = Object::kKeepBit >> Object::kHideFlagsShift;

    // The methods run after the first scene may move what it brought: its transforms have
    // their storage by then.
    void EnsureLoadedTransformHierarchies(void* queue)
    {
        // The pointer is the operation's m_AwakeQueue, passed as user data by
        // IntegrateOnMainThread, so the queue must stay filled until the callback has run.
        EnsureTransformHierarchies(*static_cast<const AwakeFromLoadQueue*>(queue));
    }

    // Sets the keep bit on each listed object that is alive and does not have it yet, and records
    // just those in outMarked. IDs without an object are skipped.
    void MarkKept(const std::set<int32_t>& ids, std::vector<Object*>& outMarked)
    {
        for (int32_t id : ids)
        {
            Object* object = FindObjectByInstanceID(id);
            if (object == nullptr || (object->GetFlagsWord() & Object::kKeepBit) != 0)
                continue;
            // Hide flags are a shifted part of the flags word, so the bit is set here as
            // kKeepHideFlag while the test above reads it as kKeepBit.
            object->SetHideFlags(object->GetHideFlags() | kKeepHideFlag);
            outMarked.push_back(object);
        }
    }

    void ClearKept(const std::vector<Object*>& marked, const std::set<int32_t>& ids)
    {
        // Unloading may have destroyed some after all: only those still alive are touched.
        for (Object* object : marked)
            if (ids.count(object->GetInstanceID()) != 0 && FindObjectByInstanceID(object->GetInstanceID()) == object)
                object->SetHideFlags(object->GetHideFlags() & ~kKeepHideFlag);
    }

    void SendLevelWasLoaded(int buildIndex)
    {
        // The receivers are fixed before the first message. An object that a receiver activates
        // during the loop does not hear it, and one that was deactivated meanwhile is skipped by
        // the IsActive test below.
        std::vector<GameObject*> active;
        GameObject::GetActiveGameObjects(active);
        std::vector<int32_t> ids;
        ids.reserve(active.size());
        for (GameObject* gameObject : active)
            ids.push_back(gameObject->GetInstanceID());
        const Kolvi::Type* intType = Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Int);
        // A receiver may destroy others: each is looked up again before it hears the message.
        for (int32_t id : ids)
            if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(id)))
                if (gameObject->IsActive())
                    gameObject->SendMessage(kLevelWasLoaded, buildIndex, intType);
    }
} // namespace

// Wakes everything in m_AwakeQueue and then links the scene's roots. The level managers are bound
// to the scene in either case, but installed only for loads that replace the other scenes; an
// additive scene leaves the installed ones alone.
void LoadSceneOperation::AwakenSceneObjects(bool installLevelManagers)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    scenes.BindLevelManagers(*m_Scene, &m_AwakeQueue);
    if (installLevelManagers)
        scenes.InstallLevelManagers(*m_Scene);
    const int32_t handle = m_Scene->GetHandle();
    // Listeners get the queue twice: here before any of its objects has woken, and again right
    // after all have.
    callbacks.sceneObjectsLoaded.Invoke(handle, &m_AwakeQueue, int32_t(m_LoadMode));
    m_AwakeQueue.AwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
    callbacks.sceneObjectsAwakened.Invoke(handle, &m_AwakeQueue, int32_t(m_LoadMode));
    // Reads the same queue again, so it must not be cleared between waking and this call.
    scenes.CollectRoots(*m_Scene, m_AwakeQueue);
}

void LoadSceneOperation::IntegrateOnMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    scenes.BeginSceneIntegration(*m_Scene);
    m_TimeSlice.Clear();
    callbacks.preloadingUpdated.Invoke(true);

    if (m_LoadMode == RuntimeSceneManager::kLoadAdditive)
    {
        // Touches of the scene before start again in the loaded one.
        LegacyInputService::Get().Reset();
        GetPersistentManager().RegisterAwakeQueue(m_AwakeQueue);
        AwakenSceneObjects(false);
        callbacks.preloadingUpdated.Invoke(true);
    }
    else
    {
        OnScreenKeyboardService::Get().Hide();
        LegacyInputService::Get().Reset();
        // Every other scene goes before the new one wakes; what DontDestroyOnLoad objects
        // reach survives.
        std::set<int32_t> kept;
        scenes.CollectDontDestroyOnLoadObjects(kept);
        std::vector<Object*> marked;
        // The marks have to be in place before the unload, and come off straight after it. Without
        // them, objects reached only through DontDestroyOnLoad could go with the old scenes; left
        // on, they would keep a hide flag they did not have before.
        MarkKept(kept, marked);
        callbacks.preloadingUpdated.Invoke(true);
        IAudio::Get().LevelWillChange();
        UnloadScenesAndUnusedObjects();
        ClearKept(marked, kept);
        GameControllersService::Get().Refresh();
        // Registered only once the old scenes are gone, so the unload is over before the new
        // objects are handed to the persistent manager.
        GetPersistentManager().RegisterAwakeQueue(m_AwakeQueue);
        AwakenSceneObjects(true);
        SceneLoadHousekeepingService::Get().AfterLevelLoad();
        callbacks.preloadingUpdated.Invoke(true);
        // The first scene does not send this message; only a kLoadSingle load does.
        if (m_LoadMode == RuntimeSceneManager::kLoadSingle)
            SendLevelWasLoaded(m_Scene->GetBuildIndex());
        callbacks.didLoadScene.Invoke();
        if (TimeManager* time = GetTimeManagerPtr())
            time->OnSceneLoaded();
        if (m_LoadMode == RuntimeSceneManager::kLoadFirstScene)
        {
            callbacks.preloadingUpdated.Invoke(true);
            // Wakes the physics manager with the default awake mode.
            PhysicsService::Get().AwakePhysicsManager();
            Physics2DService::Get().AwakePhysicsManager();
        }
    }

    callbacks.preloadingUpdated.Invoke(true);
    // Must come before the callbacks below, which tell listeners that the scene is in place.
    scenes.EndSceneIntegration(*m_Scene, m_LoadMode);
    // The scene is in place: listeners (the analytics session starts with the first scene)
    // hear it once per load.
    callbacks.sceneLoaded.Invoke(m_Scene->GetHandle(), nullptr, int32_t(m_LoadMode));
    callbacks.sceneLoadedWithPath.Invoke(m_Scene->GetHandle(), m_Scene->GetPath().c_str(), int32_t(m_LoadMode));
    if (m_LoadMode == RuntimeSceneManager::kLoadFirstScene)
        AfterFirstSceneLoadService::Get().RunAfterSceneLoadInitializeMethods(&EnsureLoadedTransformHierarchies,
                                                                             &m_AwakeQueue);
    // Cleared only now, because root collection and the first-scene callback above still read the
    // queue.
    m_AwakeQueue.Clear();
    m_TimeSlice.Clear();
    SetProgress(1.0f);
}

void LoadSceneOperation::ReportTimings(float loadingMs, float integrationMs, float timeSlicedMs, float totalMs)
{
    // The build index and name are read from the record, which the operation's own reference keeps
    // alive.
    RuntimeSceneManager::sceneLoadTimingCallbacks.Invoke(m_Scene->GetBuildIndex(), loadingMs, integrationMs,
                                                         timeSlicedMs, totalMs, m_Scene->GetName().c_str());
}

// The scene is held by handle and looked up here. If it is already gone, there is nothing to
// unload and the operation still completes.
void UnloadSceneOperation::IntegrateOnMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    if (KolviScene* scene = scenes.GetSceneByHandle(m_Handle))
    {
        scenes.UnloadSceneInternal(*scene, m_Options);
        // Comes last because it may drop the final reference and free the record; scene must not
        // be used after it.
        scenes.RemoveScene(*scene);
    }
    SetProgress(1.0f);
}

void UnloadUnusedAssetsOperation::Perform()
{
    // Closes unused file streams first; collecting the objects themselves waits for
    // IntegrateOnMainThread.
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateOnMainThread()
{
    GarbageCollectSharedAssets(m_IncludeManagedRoots, m_UnloadRuntimeAssets);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedRoots, bool unloadRuntimeAssets)
{
    UnloadUnusedAssetsOperation* operation =
        KOLVI_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, includeManagedRoots, unloadRuntimeAssets);
    // The operation is already queued when it is returned, so the caller must not queue it again.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
