/*
 * Keeps the process's list of scenes and moves each one from loading through integration to
 * unloading. Load requests create a scene record and queue an operation on the preload manager;
 * the scene enters an integration stack, and ending that integration marks it loaded, may make it
 * active and raises the managed event. The scene list and the loading list each own a reference,
 * while the active pointer and the integration stack are bare pointers that must be cleared before
 * a record goes. Unloading destroys roots, then level managers, then drops the list's reference.
 * Transforms, unused-asset collection and the single-load unload reach this code through hooks
 * installed by the constructor.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Core/Services/SceneManagerServices.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <algorithm>
#include <cstdio>

RuntimeSceneManager::SceneLoadTimingCallbacks RuntimeSceneManager::sceneLoadTimingCallbacks;

namespace
{
    // Set by the constructor and cleared by the destructor, so the hooks below test it for null
    // instead of creating a manager as a side effect.
    RuntimeSceneManager* s_SceneManager = nullptr;

    // --- Managed scene events ---

    // The managed Scene value is the handle alone.
    struct ManagedScene
    {
        int32_t handle;
    };

    // The Core table's slots, rebuilt with every loaded domain (null without a core module).
    ScriptingMethodPtr FindManagedSceneMethod(ScriptingMethodPtr CoreScriptingClasses::*slot)
    {
        // The slot is read again on every call; a cached method pointer would outlive the domain
        // it came from.
        return GetCoreScriptingClasses().*slot;
    }

    void InvokeManaged(ScriptingInvocation& invocation)
    {
        // Callers must have added their arguments before this point. When Check fails the event is
        // dropped without a message.
        ScriptingExceptionPtr exception = nullptr;
        if (invocation.Check())
            invocation.Invoke(&exception);
    }

    // Called directly by EndSceneIntegration rather than through a global callback, which is why
    // it has no user-data parameter as the two handlers below do.
    void ManagedSceneLoaded(int32_t handle, int32_t loadMode)
    {
        ScriptingMethodPtr method = FindManagedSceneMethod(&CoreScriptingClasses::sceneManager_Internal_SceneLoaded);
        if (method == nullptr)
            return;
        ManagedScene scene{handle};
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddStruct(&scene);
        invocation.Arguments().AddEnum(loadMode);
        InvokeManaged(invocation);
    }

    void ManagedSceneUnloaded(const void*, int32_t handle)
    {
        ScriptingMethodPtr method = FindManagedSceneMethod(&CoreScriptingClasses::sceneManager_Internal_SceneUnloaded);
        if (method == nullptr)
            return;
        ManagedScene scene{handle};
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddStruct(&scene);
        InvokeManaged(invocation);
    }

    // The first parameter is the registered user data and is not needed. A previous handle of 0
    // means that no scene was active before.
    void ManagedActiveSceneChanged(const void*, int32_t previous, int32_t current)
    {
        ScriptingMethodPtr method =
            FindManagedSceneMethod(&CoreScriptingClasses::sceneManager_Internal_ActiveSceneChanged);
        if (method == nullptr)
            return;
        ManagedScene before{previous};
        ManagedScene after{current};
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddStruct(&before);
        invocation.Arguments().AddStruct(&after);
        InvokeManaged(invocation);
    }

    // Level managers are assets the unused-asset collection must not take.
    void MarkLevelManagers(const void* userData)
    {
        const RuntimeSceneManager* manager = static_cast<const RuntimeSceneManager*>(userData);
        UnusedAssetCollector* collector = UnusedAssetCollector::GetCurrent();
        if (collector == nullptr)
            return;
        for (int i = 0; i < manager->GetSceneCount(); ++i)
            for (int slot = 0; slot < KolviScene::kLevelManagerCount; ++slot)
                UnusedAssetCollector::MarkInstanceID(manager->GetSceneAt(i)->GetLevelManagerID(slot), *collector);
    }

    // --- The transforms' scenes ---

    class SceneManagerTransformScenes : public TransformSceneService
    {
      public:
        // An integrating scene wins over the active one, so a root created while a scene is being
        // integrated lands in that scene even though another is still active.
        KolviScene* SceneForNewRoot() override
        {
            if (s_SceneManager == nullptr)
                return nullptr;
            if (KolviScene* integrating = s_SceneManager->GetIntegratingScene())
                return integrating;
            return s_SceneManager->GetActiveScene();
        }

        // Unlike RuntimeSceneManager::AddRoot, this does not skip a root that is already linked.
        // The list link and m_Scene change together, because unloading and DontDestroyOnLoad read
        // both.
        void AddRoot(KolviScene& scene, Transform& root) override
        {
            scene.GetRoots().PushBack(root);
            root.m_Scene = &scene;
        }

        // The scene may be another root list's owner (tests link roots into their own
        // lists), so it is not touched.
        void RemoveRoot(KolviScene&, Transform& root) override
        {
            TransformRootList::Remove(root);
            root.m_Scene = nullptr;
        }

        // The service passes from and then to, while the manager takes the new scene first, so the
        // two arguments are swapped here on purpose.
        void GameObjectSceneChanged(GameObject& gameObject, KolviScene* from, KolviScene* to) override
        {
            if (s_SceneManager != nullptr)
                s_SceneManager->OnGameObjectSceneChanged(gameObject, to, from);
        }

        // The handle is widened with its sign: 5 stays 5, and -1 becomes 0xFFFFFFFFFFFFFFFF.
        uint64_t SceneHandle(const KolviScene& scene) override { return uint64_t(int64_t(scene.GetHandle())); }
        uint64_t SceneCullingMask(const KolviScene& scene) override { return scene.GetSceneCullingMask(); }
    };
    SceneManagerTransformScenes s_TransformScenes;

    void InstallTransformHooks()
    {
        TransformSceneService::Set(&s_TransformScenes);
    }

    void WithdrawTransformHooks()
    {
        // Compares addresses first, so a service that someone else has installed since then is
        // left in place.
        if (&TransformSceneService::Get() == &s_TransformScenes)
            TransformSceneService::Set(nullptr);
    }

    // --- Unloading every scene before a single load ---

    void UnloadAllScenesKeepingMarkedObjects()
    {
        RuntimeSceneManager& manager = GetSceneManager();
        uint64_t start = GetTicks();
        // Instance IDs are kept instead of pointers because destroying one root can take others
        // with it; a later lookup then gives null instead of a dangling pointer.
        std::vector<int32_t> roots;
        for (int i = 0; i < manager.GetSceneCount(); ++i)
        {
            KolviScene& scene = *manager.GetSceneAt(i);
            // Scenes still in kLoading are passed over, so a scene whose load is under way keeps
            // its objects.
            if (scene.GetLoadingState() != KolviScene::kLoaded && scene.GetLoadingState() != KolviScene::kUnloading)
                continue;
            scene.SetLoadingState(KolviScene::kUnloading);
            std::vector<Transform*> transforms;
            scene.GetRootTransforms(transforms);
            for (Transform* root : transforms)
                if (GameObject* gameObject = root->GetGameObjectPtr())
                    roots.push_back(gameObject->GetInstanceID());
        }
        // Destruction starts after the roots of every scene have been gathered, so no scene's root
        // list is being walked while objects die. Objects carrying the keep bit survive this loop.
        for (int32_t id : roots)
        {
            Object* object = FindObjectByInstanceID(id);
            if (object != nullptr && (object->GetFlagsWord() & Object::kKeepBit) == 0)
                GameObjectUtility::DestroyObjectIfAllowed(object);
        }
        // Must follow the destroy loop: it detaches the roots that survived, which would otherwise
        // point at released scene records.
        manager.DropAllLoadedScenes();
        LogPrintf("UnloadTime: %f ms\n", TicksToMilliseconds(GetTicks() - start));
        // Runs after the time was logged, so the work of these listeners is not part of
        // UnloadTime.
        GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Invoke();
    }

    class ManagerSceneUnload : public SceneUnloadService
    {
      public:
        void UnloadScenesAndUnusedObjects() override { UnloadAllScenesKeepingMarkedObjects(); }
    };
    ManagerSceneUnload s_ManagerSceneUnload;

    RuntimeInitializeAndCleanupNode s_RuntimeNode;
    bool s_RuntimeNodeRegistered = false;

    void InitializeSceneManagerUnit(void*)
    {
        // The timing callbacks are static and outlive any one manager, so registrations from an
        // earlier run are removed here.
        RuntimeSceneManager::sceneLoadTimingCallbacks.Clear();
        // Called for its side effect, which is to create the manager if there is none.
        GetSceneManager();
    }

    void CleanupSceneManagerUnit(void*)
    {
        DestroySceneManager();
    }
} // namespace

RuntimeSceneManager::RuntimeSceneManager()
    : m_DontDestroyOnLoad(KolviScene::Create(kMemSceneManager, core::string("DontDestroyOnLoad"), -1))
{
    // This scene was made without CreateScene and so is not in m_Scenes: dropping the scenes
    // leaves it alone, path and name lookups do not find it, and it does not count as another
    // loaded scene when an unload is checked.
    m_DontDestroyOnLoad->SetLoadingState(KolviScene::kLoaded);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.collectUnusedAssetRoots.Register(&MarkLevelManagers, this);
    callbacks.sceneUnloaded.Register(&ManagedSceneUnloaded, this);
    callbacks.activeSceneChanged.Register(&ManagedActiveSceneChanged, this);
    // The first manager built becomes the process-wide one. A further instance registers its
    // callbacks above but leaves the transform and unload hooks with the first.
    if (s_SceneManager == nullptr)
        s_SceneManager = this;
    if (s_SceneManager == this)
    {
        InstallTransformHooks();
        SceneUnloadService::Set(&s_ManagerSceneUnload);
    }
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Callbacks are unregistered before any scene is released, so none of them can run against a
    // half-destroyed manager.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.collectUnusedAssetRoots.Unregister(&MarkLevelManagers, this);
    callbacks.sceneUnloaded.Unregister(&ManagedSceneUnloaded, this);
    callbacks.activeSceneChanged.Unregister(&ManagedActiveSceneChanged, this);
    if (s_SceneManager == this)
    {
        WithdrawTransformHooks();
        SceneUnloadService::Set(nullptr);
        s_SceneManager = nullptr;
    }
    // The active pointer and the integration stack own no references, so clearing them is enough;
    // the loading list and the scene list release one reference per entry.
    m_Active = nullptr;
    m_Integration.clear();
    for (KolviScene* scene : m_Loading)
        scene->Release();
    m_Loading.clear();
    // Swapping empties the member list first, so code that runs during a release finds no scenes
    // listed.
    std::vector<KolviScene*> scenes;
    scenes.swap(m_Scenes);
    for (KolviScene* scene : scenes)
        scene->Release();
    m_DontDestroyOnLoad->Release();
}

// --- Scene list ---

KolviScene* RuntimeSceneManager::CreateScene(const core::string& path, int buildIndex, MemLabelId label)
{
    // The reference from Create becomes the scene list's own. RemoveScene, DropAllLoadedScenes or
    // the destructor gives it back.
    KolviScene* scene = KolviScene::Create(label, path, buildIndex);
    m_Scenes.push_back(scene);
    return scene;
}

bool RuntimeSceneManager::IsListed(const KolviScene& scene) const
{
    // Compares addresses and reads nothing from the record itself.
    return std::find(m_Scenes.begin(), m_Scenes.end(), &scene) != m_Scenes.end();
}

KolviScene* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (KolviScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    // The DontDestroyOnLoad scene is not in the list but does have a handle, so it needs its own
    // check.
    if (m_DontDestroyOnLoad->GetHandle() == handle)
        return m_DontDestroyOnLoad;
    return nullptr;
}

KolviScene* RuntimeSceneManager::FindSceneByPath(const core::string& path) const
{
    // The path must match exactly. If the same scene is loaded twice, the entry added first is
    // returned.
    for (KolviScene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

KolviScene* RuntimeSceneManager::FindSceneByName(const core::string& name) const
{
    // Names, unlike paths, are compared without regard to case.
    for (KolviScene* scene : m_Scenes)
        if (StrICmp(scene->GetName().c_str(), name.c_str()) == 0)
            return scene;
    return nullptr;
}

KolviScene* RuntimeSceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    // Scenes made by CreateEmptyScene have index -1, so asking for -1 returns the first such
    // scene, not null.
    for (KolviScene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

void RuntimeSceneManager::GetLiveScenes(std::vector<KolviScene*>& out) const
{
    // Appends to the caller's vector without clearing it. Scenes that are loading or unloading
    // count as live.
    for (KolviScene* scene : m_Scenes)
        if (scene->GetLoadingState() != KolviScene::kUnloaded)
            out.push_back(scene);
}

// --- Active scene ---

KolviScene* RuntimeSceneManager::GetActiveScene() const
{
    // Before a first scene is active, the one being integrated stands in for it, so code running
    // during that load still gets a scene.
    if (m_Active != nullptr)
        return m_Active;
    return GetIntegratingScene();
}

bool RuntimeSceneManager::SetActiveScene(KolviScene* scene)
{
    // Returns false when nothing changes, which includes a scene that is already active. A scene
    // must be marked kLoaded before it is passed here.
    if (scene == nullptr || scene->GetLoadingState() != KolviScene::kLoaded || scene == m_Active)
        return false;
    KolviScene* previous = m_Active;
    // The pointer and the level managers are switched before the callback, so listeners already
    // see the new scene's state.
    m_Active = scene;
    InstallLevelManagers(*scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous != nullptr ? previous->GetHandle() : 0,
                                                     scene->GetHandle());
    return true;
}

// --- Empty scenes ---

void RuntimeSceneManager::CreateLocalPhysicsScenes(KolviScene& scene, int localPhysicsMode)
{
    // Without its own physics scenes a scene uses the default ones (0).
    PhysicsService& physics = PhysicsService::Get();
    int physics3D = 0;
    int physics2D = 0;
    // The two bits are independent: with both set the scene gets two worlds of its own, and with
    // neither set both handles stay 0.
    if ((localPhysicsMode & kLocalPhysics2D) != 0)
        physics2D = Physics2DService::Get().CreateScene2D();
    if ((localPhysicsMode & kLocalPhysics3D) != 0)
        physics3D = physics.CreateScene3D();
    scene.SetPhysicsScenes(physics3D, physics2D);
}

KolviScene* RuntimeSceneManager::CreateEmptyScene(int localPhysicsMode)
{
    // The scene becomes kLoaded last, once its physics scenes and level managers are in place.
    // Passing null for the loaded objects makes BindLevelManagers produce default managers. The
    // scene is listed but not active.
    KolviScene* scene = CreateScene(core::string(), -1, kMemSceneManager);
    CreateLocalPhysicsScenes(*scene, localPhysicsMode);
    BindLevelManagers(*scene, nullptr);
    scene->SetLoadingState(KolviScene::kLoaded);
    return scene;
}

KolviScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    KolviScene* scene = CreateEmptyScene(0);
    SetActiveScene(scene);
    return scene;
}

// --- Loading ---

bool RuntimeSceneManager::ResolveScenePaths(const BuildSettings& settings, const char* name, int& buildIndex,
                                            core::string& scenePath, core::string& levelPath,
                                            core::string& sharedAssetsPath)
{
    // An index of -1 asks for a lookup by name, and the result is written back through the
    // reference. Other negative values skip the lookup and fail the range check below.
    if (buildIndex == -1)
        buildIndex = settings.GetSceneIndex(name != nullptr ? name : "");
    if (buildIndex < 0 || buildIndex >= settings.GetSceneCount())
        return false;
    scenePath = settings.GetScenePathAt(buildIndex);
    levelPath = settings.GetLevelFileName(buildIndex);
    // One of the two paths may be empty; resolving fails only when both are.
    if (scenePath.empty() && levelPath.empty())
        return false;
    // Index 3 gives "sharedassets3.assets". The longest int needs well under 64 characters, so the
    // name is never cut short.
    char shared[64];
    snprintf(shared, sizeof(shared), "sharedassets%d.assets", buildIndex);
    sharedAssetsPath = shared;
    return true;
}

PreloadManagerOperation* RuntimeSceneManager::LoadSceneAsync(const char* name, int buildIndex,
                                                             LoadSceneParameters parameters, bool mustCompleteNextFrame)
{
    // Saved because ResolveScenePaths overwrites buildIndex, and the messages below must show what
    // the caller asked for.
    int requested = buildIndex;
    core::string scenePath, levelPath, sharedPath;
    if (!ResolveScenePaths(GetBuildSettings(), name, buildIndex, scenePath, levelPath, sharedPath))
    {
        // An index of 0 or more is blamed on the index, a negative index with a name on the name,
        // and a negative index without a name on both. For example, index 7 in a build of five
        // scenes gets the first message. Nothing has been created or queued at this point.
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
    // Any value other than additive is treated as a single load, so the later comparisons see one
    // of two modes.
    parameters.loadMode = parameters.loadMode == kLoadAdditive ? kLoadAdditive : kLoadSingle;
    // The load itself ends in an empty scene when the level file is absent; say why.
    VirtualFileSystem* fs = GetFileSystem();
    if (fs != nullptr && !levelPath.empty() && !IsFileCreated(fs->ToAbsolutePath(levelPath.c_str()).c_str()))
        ErrorStringFormat("The scene '%s' cannot be loaded: %s is missing from the data folder.", scenePath.c_str(),
                          levelPath.c_str());
    return CreateSceneAndLoadOperation(scenePath, levelPath, sharedPath, buildIndex, parameters, mustCompleteNextFrame);
}

PreloadManagerOperation* RuntimeSceneManager::CreateSceneAndLoadOperation(
    const core::string& scenePath, const core::string& levelPath, const core::string& sharedAssetsPath, int buildIndex,
    LoadSceneParameters parameters, bool mustCompleteNextFrame, KolviScene** outScene)
{
    KolviScene* scene = CreateScene(scenePath, buildIndex, kMemSceneLoad);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    CreateLocalPhysicsScenes(*scene, parameters.localPhysicsMode);
    LoadSceneOperation* operation =
        CreateLoadSceneOperation(*scene, levelPath, parameters.loadMode, mustCompleteNextFrame);
    // Set before the operation is queued: from here CanUnloadScene refuses the scene and
    // DropAllLoadedScenes keeps it.
    scene->SetLoadingState(KolviScene::kLoading);
    // This reference belongs to m_Loading and is separate from the scene list's.
    // EndSceneIntegration or AbandonLoadingScenes releases it.
    scene->Retain();
    m_Loading.push_back(scene);
    GetPreloadManager().AddToQueue(operation);
    // A single load is followed in the queue by an unused-asset unload. Nobody waits on that
    // operation here, so the reference it is returned with is released at once.
    if (parameters.loadMode == kLoadSingle)
        CreateUnloadUnusedAssetsOperation(true, false)->Release();
    if (outScene != nullptr)
        *outScene = scene;
    // The operation's first reference passes to the caller, who must release it as LoadSceneSync
    // does.
    return operation;
}

KolviScene* RuntimeSceneManager::LoadSceneSync(const core::string& scenePath, const core::string& levelPath,
                                               const core::string& sharedAssetsPath, int buildIndex,
                                               LoadSceneParameters parameters)
{
    KolviScene* scene = nullptr;
    PreloadManagerOperation* operation =
        CreateSceneAndLoadOperation(scenePath, levelPath, sharedAssetsPath, buildIndex, parameters, true, &scene);
    // Works through the whole queue, so operations queued earlier by others finish here as well.
    GetPreloadManager().DrainAllOperations();
    operation->Release();
    // Another operation run by the drain, such as a later single load, may have dropped the scene.
    // The pointer is returned only if the scene is still listed.
    return scene != nullptr && IsListed(*scene) ? scene : nullptr;
}

// --- Integration ---

void RuntimeSceneManager::BeginSceneIntegration(KolviScene& scene)
{
    // Integrations can nest, so this is a stack whose last entry is the current one. It takes no
    // reference.
    m_Integration.push_back(&scene);
}

KolviScene* RuntimeSceneManager::GetIntegratingScene() const
{
    return m_Integration.empty() ? nullptr : m_Integration.back();
}

void RuntimeSceneManager::EndSceneIntegration(KolviScene& scene, LoadMode loadMode)
{
    // Dropping the loading list's reference may leave the load operation's as the last.
    scene.Retain();
    // Must come before SetActiveScene below, which refuses a scene that is not kLoaded.
    scene.SetLoadingState(KolviScene::kLoaded);
    // The entry can be missing, and then there is no loading reference to release.
    auto loading = std::find(m_Loading.begin(), m_Loading.end(), &scene);
    if (loading != m_Loading.end())
    {
        m_Loading.erase(loading);
        scene.Release();
    }
    auto integrating = std::find(m_Integration.rbegin(), m_Integration.rend(), &scene);
    // The search runs from the back, so the innermost entry is removed. base() of a reverse
    // iterator points one past its element, hence the std::next: in a stack of two with the match
    // on top, it yields index 1.
    if (integrating != m_Integration.rend())
        m_Integration.erase(std::next(integrating).base());
    // A scene takes the active role only when it is vacant, as for the first load or after
    // DropAllLoadedScenes. An additive load beside an active scene leaves that one active.
    if (m_Active == nullptr && IsListed(scene))
        SetActiveScene(&scene);
    // Raised after the activation, so a managed handler already sees the new active scene, and
    // activeSceneChanged comes before sceneLoaded.
    ManagedSceneLoaded(scene.GetHandle(), int32_t(loadMode));
    scene.Release();
}

void RuntimeSceneManager::CollectRoots(KolviScene& scene, const AwakeFromLoadQueue& queue)
{
    for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
        for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(i))
        {
            Transform* transform = dynamic_kolvi_object_cast<Transform>(item.object);
            // Children, persistent transforms and those already linked are left out, so a
            // transform queued twice still becomes one root.
            if (transform == nullptr || transform->GetParent() != nullptr || transform->IsPersistent() ||
                transform->m_SceneRootLink.IsLinked())
                continue;
            AddRoot(scene, *transform);
            // A null old scene marks a newly loaded object: listeners receive handle 0, and the
            // object is not re-activated for physics.
            if (GameObject* gameObject = transform->GetGameObjectPtr())
                OnGameObjectSceneChanged(*gameObject, &scene, nullptr);
        }
}

// --- Unloading ---

bool RuntimeSceneManager::CanUnloadScene(KolviScene& scene)
{
    // Also turns away the DontDestroyOnLoad scene, which is never in the list.
    if (!IsListed(scene))
        return false;
    switch (scene.GetLoadingState())
    {
    case KolviScene::kUnloaded:
        return true;
    // A scene already on its way in or out is refused, so a second unload request for the same
    // scene returns false.
    case KolviScene::kLoading:
    case KolviScene::kUnloading:
        return false;
    default:
        break;
    }
    // Another scene must be fully loaded. With one loaded scene and one still loading, the loaded
    // one may not go.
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
    UnloadSceneOperation* operation =
        KOLVI_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene.GetHandle(), options);
    // Changing the state at once blocks a second request and stops this scene from counting as
    // loaded, so two loaded scenes cannot both be queued for unloading.
    scene.SetLoadingState(KolviScene::kUnloading);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

bool RuntimeSceneManager::UnloadSceneImmediately(KolviScene& scene, int options)
{
    if (!CanUnloadScene(scene))
        return false;
    // The state is set before any object is destroyed, so an unload requested from a destruction
    // callback is refused. RemoveScene may free the record, so callers must not use the scene
    // after true is returned.
    scene.SetLoadingState(KolviScene::kUnloading);
    UnloadSceneInternal(scene, options);
    RemoveScene(scene);
    return true;
}

void RuntimeSceneManager::UnloadSceneInternal(KolviScene& scene, int options)
{
    // The active role passes to the first other loaded scene before anything is destroyed, so that
    // scene's level managers are installed before this scene's are removed. If there is none,
    // RemoveScene clears the pointer.
    if (&scene == m_Active)
    {
        for (KolviScene* other : m_Scenes)
            if (other != &scene && other->GetLoadingState() == KolviScene::kLoaded)
            {
                SetActiveScene(other);
                break;
            }
    }

    std::vector<Transform*> roots;
    // The root list is read afresh on every pass, because destroying one root may remove or add
    // others.
    for (;;)
    {
        roots.clear();
        scene.GetRootTransforms(roots);
        if (roots.empty())
            break;
        // Taken before the destruction, after which the transform may no longer exist.
        int32_t id = roots.front()->GetInstanceID();
        GameObjectUtility::DestroyObjectIfAllowed(roots.front()->GetGameObjectPtr());
        // A root whose destruction was refused leaves the list, so the loop ends.
        Transform* survivor = dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(id));
        // A root that has moved to another scene in the meantime is left linked there.
        if (survivor != nullptr && survivor->m_SceneRootLink.IsLinked() && survivor->m_Scene == &scene)
            RemoveRoot(*survivor);
    }

    if ((options & kUnloadEmbeddedObjects) != 0)
    {
        // Works on a copy, so changes to the scene's own list during destruction do not disturb
        // the loop.
        std::vector<int32_t> embedded = scene.GetEmbeddedObjects();
        for (int32_t id : embedded)
            GameObjectUtility::DestroyObjectIfAllowed(FindObjectByInstanceID(id));
    }
    // Listeners run when the roots are gone but the level managers and the handle still exist.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene.GetHandle());
    DestroyLevelManagers(scene);
    scene.SetLoadingState(KolviScene::kUnloaded);
}

bool RuntimeSceneManager::RemoveScene(KolviScene& scene)
{
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), &scene);
    if (it == m_Scenes.end())
        return false;
    // Erased before the release, so the list never holds a pointer to a freed record.
    m_Scenes.erase(it);
    // The list's reference may be the last one; nothing may keep pointing at the record.
    if (m_Active == &scene)
        m_Active = nullptr;
    scene.Release();
    return true;
}

void RuntimeSceneManager::DropAllLoadedScenes()
{
    // Listeners called in the first loop may change m_Scenes, so both loops walk a copy.
    std::vector<KolviScene*> scenes = m_Scenes;
    for (KolviScene* scene : scenes)
    {
        int state = scene->GetLoadingState();
        if (state != KolviScene::kLoaded && state != KolviScene::kUnloading)
            continue;
        scene->SetLoadingState(KolviScene::kUnloading);
        GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    }
    m_Scenes.clear();
    m_Active = nullptr;
    for (KolviScene* scene : scenes)
    {
        // Loading scenes go back in their old order with the list's reference untouched. A list of
        // loaded, loading and unloaded scenes ends up holding the loading one alone.
        if (scene->GetLoadingState() == KolviScene::kLoading)
        {
            m_Scenes.push_back(scene);
            continue;
        }
        // The first loop turned every loaded scene into kUnloading, so this one test covers both
        // states. Surviving roots must be detached before the release or their m_Scene would
        // dangle.
        if (scene->GetLoadingState() == KolviScene::kUnloading)
        {
            DestroyLevelManagers(*scene);
            DetachAllRoots(*scene);
        }
        scene->Release();
    }
}

void RuntimeSceneManager::AbandonLoadingScenes()
{
    std::vector<KolviScene*> loading;
    // The member list is emptied first, so the scenes no longer count as loading while they are
    // torn down.
    loading.swap(m_Loading);
    for (KolviScene* scene : loading)
    {
        UnloadSceneInternal(*scene, 0);
        RemoveScene(*scene);
        m_Integration.erase(std::remove(m_Integration.begin(), m_Integration.end(), scene), m_Integration.end());
        // The loading list's reference keeps the record alive through RemoveScene and the stack
        // clean-up, so it has to be released last.
        scene->Release();
    }
}

void RuntimeSceneManager::MergeScenes(KolviScene& source, KolviScene& destination)
{
    // Merging a scene into itself would end by unloading it together with its objects.
    if (source.GetHandle() == destination.GetHandle())
        return;
    std::vector<Transform*> roots;
    source.GetRootTransforms(roots);
    for (Transform* root : roots)
    {
        // Updated before the notification, so listeners asking the transform for its scene get the
        // destination.
        root->m_Scene = &destination;
        if (GameObject* gameObject = root->GetGameObjectPtr())
            OnGameObjectSceneChanged(*gameObject, &destination, &source);
    }
    // Appending in the gathered order keeps the roots' relative order. They must have left the
    // source's list before the unload below, which destroys whatever is still linked there.
    for (Transform* root : roots)
        destination.GetRoots().PushBack(*root);
    GlobalCallbacks::Get().scenesMerged.Invoke(source.GetHandle(), destination.GetHandle());
    UnloadSceneImmediately(source, 0);
}

// --- DontDestroyOnLoad ---

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(&object);
    if (gameObject == nullptr)
    {
        Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(&object);
        if (component == nullptr)
            return false;
        gameObject = component->GetGameObjectPtr();
        // A component without a game object returns false with no warning, unlike a non-root
        // object.
        if (gameObject == nullptr)
            return false;
    }
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform != nullptr && transform->GetParent() == nullptr)
    {
        // Read first, because RemoveRoot resets the transform's scene to null.
        KolviScene* oldScene = transform->GetScene();
        // A repeated call succeeds without moving the root or raising a scene-change event.
        if (oldScene == m_DontDestroyOnLoad && transform->m_SceneRootLink.IsLinked())
            return true;
        // Has to come before AddRoot, which ignores a transform that is still linked.
        RemoveRoot(*transform);
        AddRoot(*m_DontDestroyOnLoad, *transform);
        OnGameObjectSceneChanged(*gameObject, m_DontDestroyOnLoad, oldScene);
        return true;
    }
    WarningString("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return false;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int32_t>& out) const
{
    // Results replace the set's earlier content, whereas GetLiveScenes appends.
    out.clear();
    std::vector<Transform*> roots;
    m_DontDestroyOnLoad->GetRootTransforms(roots);
    for (Transform* root : roots)
        if (GameObject* gameObject = root->GetGameObjectPtr())
            CollectObjectReferences(*gameObject, out);
}

// --- Root lists ---

void RuntimeSceneManager::AddRoot(KolviScene& scene, Transform& transform)
{
    // A linked transform stays in its present list; to move it, call RemoveRoot first.
    if (transform.m_SceneRootLink.IsLinked())
        return;
    scene.GetRoots().PushBack(transform);
    transform.m_Scene = &scene;
}

void RuntimeSceneManager::RemoveRoot(Transform& transform)
{
    TransformRootList::Remove(transform);
    transform.m_Scene = nullptr;
}

void RuntimeSceneManager::DetachAllRoots(KolviScene& scene)
{
    // RemoveRoot unlinks entries, so the loop walks a snapshot and not the list itself.
    std::vector<Transform*> roots;
    scene.GetRootTransforms(roots);
    for (Transform* root : roots)
        RemoveRoot(*root);
}

int RuntimeSceneManager::GetRootCount(const KolviScene& scene) const
{
    return scene.GetRootCount();
}

void RuntimeSceneManager::OnGameObjectSceneChanged(GameObject& gameObject, KolviScene* newScene, KolviScene* oldScene)
{
    // Reported for inactive objects too; the activity check below concerns physics alone.
    if (newScene != oldScene)
        GlobalCallbacks::Get().gameObjectSceneChanged.Invoke(&gameObject,
                                                             oldScene != nullptr ? oldScene->GetHandle() : 0);
    if (!gameObject.IsActive())
        return;
    // Leaving for no scene always counts as a move. Coming from no scene does not, and between two
    // scenes one of the physics handles must differ: two scenes that both use the defaults, 0 and
    // 0, need no re-activation.
    bool physicsMoves = newScene == nullptr ||
                        (oldScene != nullptr && (newScene->GetPhysicsScene3D() != oldScene->GetPhysicsScene3D() ||
                                                 newScene->GetPhysicsScene2D() != oldScene->GetPhysicsScene2D()));
    if (!physicsMoves)
        return;
    // Re-activation moves the physics objects into the new scene's physics worlds.
    gameObject.Deactivate();
    gameObject.Activate();
}

// --- Level managers ---

void RuntimeSceneManager::BindLevelManagers(KolviScene& scene, const AwakeFromLoadQueue* loadedObjects)
{
    ManagerContext& context = GetManagerContext();
    // Old IDs are cleared first because 0 means "not bound yet" in both passes below.
    for (int i = 0; i < KolviScene::kLevelManagerCount; ++i)
        scene.SetLevelManagerID(i, 0);
    for (int i = 0; i < KolviScene::kLevelManagerCount; ++i)
    {
        const Kolvi::Type* type = context.m_ManagerTypes[KolviScene::kFirstLevelManagerSlot + i];
        if (type == nullptr || loadedObjects == nullptr)
            continue;
        for (int queue = 0; queue < AwakeFromLoadQueue::kMaxQueues; ++queue)
            for (const AwakeFromLoadQueue::Item& item : loadedObjects->GetQueue(queue))
            {
                // Types must be identical, so an object of a derived type does not fill the slot.
                if (item.object == nullptr || item.object->GetType() != type)
                    continue;
                // The first manager found keeps the slot; later ones of the same type are only
                // reported.
                if (scene.GetLevelManagerID(i) != 0)
                    ErrorStringFormat("Multiple managers are loaded of type: %s", type->GetName());
                else
                    scene.SetLevelManagerID(i, item.object->GetInstanceID());
            }
    }
    for (int i = 0; i < KolviScene::kLevelManagerCount; ++i)
    {
        const Kolvi::Type* type = context.m_ManagerTypes[KolviScene::kFirstLevelManagerSlot + i];
        // Produces a default manager for each typed slot that the loaded objects left empty.
        // Managers from the load are not awakened here, since they wake together with the other
        // scene objects.
        if (type == nullptr || scene.GetLevelManagerID(i) != 0)
            continue;
        Object* manager = Object::Produce(type, 0, kMemBaseObject);
        if (manager == nullptr)
            continue;
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->GetName());
        scene.SetLevelManagerID(i, manager->GetInstanceID());
    }
}

void RuntimeSceneManager::InstallLevelManagers(KolviScene& scene)
{
    // A slot whose manager is missing is skipped, so the context keeps what it already had there.
    for (int i = 0; i < KolviScene::kLevelManagerCount; ++i)
        if (Object* manager = GetLevelManager(scene, KolviScene::kFirstLevelManagerSlot + i))
            SetManagerInContext(KolviScene::kFirstLevelManagerSlot + i, manager);
}

void RuntimeSceneManager::DestroyLevelManagers(KolviScene& scene)
{
    for (int i = 0; i < KolviScene::kLevelManagerCount; ++i)
    {
        if (Object* manager = GetLevelManager(scene, KolviScene::kFirstLevelManagerSlot + i))
        {
            // The manager context must not keep a destroyed scene's manager.
            RemoveManagerFromContext(manager);
            GameObjectUtility::DestroyObjectIfAllowed(manager);
        }
        // Reset even when no manager was found, so the scene is left without stale IDs.
        scene.SetLevelManagerID(i, 0);
    }
}

Object* RuntimeSceneManager::GetLevelManager(const KolviScene& scene, int slot) const
{
    // Takes the context's slot number, not a zero-based index: kFirstLevelManagerSlot maps to 0,
    // and slots outside the level-manager range give null.
    int index = slot - KolviScene::kFirstLevelManagerSlot;
    if (index < 0 || index >= KolviScene::kLevelManagerCount)
        return nullptr;
    int32_t id = scene.GetLevelManagerID(index);
    return id != 0 ? FindObjectByInstanceID(id) : nullptr;
}

// --- The process-wide manager ---

RuntimeSceneManager& GetSceneManager()
{
    // The constructor stores the new object in s_SceneManager itself, so the result of the
    // allocation is not used. Code the constructor runs before that assignment must not call this
    // function, or it would start a second construction.
    if (s_SceneManager == nullptr)
        KOLVI_NEW(RuntimeSceneManager, kMemSceneManager)();
    return *s_SceneManager;
}

uint64_t GetSceneCullingMask(const GameObject& object)
{
    const Transform* transform = object.QueryComponent<Transform>();
    // A root's scene is whichever the transforms' scene service linked it into; that
    // service reads its mask.
    if (const KolviScene* scene = transform != nullptr ? transform->GetScene() : nullptr)
        return TransformSceneService::Get().SceneCullingMask(*scene);
    // Uses the pointer form so that asking for a mask does not create a manager.
    const RuntimeSceneManager* manager = GetSceneManagerPtr();
    const KolviScene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
    // With no scene to ask, all 64 bits are set and the object matches every mask that is not
    // zero.
    return active != nullptr ? active->GetSceneCullingMask() : ~uint64_t(0);
}

RuntimeSceneManager* GetSceneManagerPtr()
{
    // Null before the first GetSceneManager call and after DestroySceneManager.
    return s_SceneManager;
}

void DestroySceneManager()
{
    // The destructor clears s_SceneManager, so a second call does nothing and a later
    // GetSceneManager builds a fresh manager.
    RuntimeSceneManager* manager = s_SceneManager;
    if (manager != nullptr)
        KOLVI_DELETE(manager, kMemSceneManager);
}

void RegisterSceneManagerRuntimeSteps()
{
    // There is a single static node, so repeated calls must not register it again.
    if (s_RuntimeNodeRegistered)
        return;
    s_RuntimeNodeRegistered = true;
    RegisterRuntimeInitializeAndCleanup(s_RuntimeNode, &InitializeSceneManagerUnit, &CleanupSceneManagerUnit);
}
