// Internal calls of KolviEngine.SceneManagement.Scene and SceneManager: scenes are
// named by their handle (0 names none) and looked up in the runtime scene manager;
// loads and unloads go through it and come back as managed asynchronous operations.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <vector>

namespace
{
    using Marshalling::ExceptionSlot;

    // Common entry for the Scene calls. Null stands for handle 0, for a missing scene manager and
    // for a handle the manager does not know, so callers need a single test and then give their
    // neutral answer: 0, -1 or a null string.
    KolviScene* FindScene(int32_t handle)
    {
        if (handle == 0)
            return nullptr;
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        return manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
    }

    // ---- Scene ----

    int32_t Scene_IsValidInternal(int32_t handle)
    {
        return FindScene(handle) != nullptr ? 1 : 0;
    }

    // A null string means "no such scene", which keeps that case apart from a scene whose name is
    // empty.
    ScriptingStringPtr Scene_GetNameInternal(int32_t handle)
    {
        KolviScene* scene = FindScene(handle);
        if (scene == nullptr)
            return nullptr;
        return ScriptingStringNewLength(scene->GetName().c_str(), scene->GetName().size());
    }

    // A scene can be valid and still answer 0 here, for example while it is loading; only the
    // kLoaded state counts.
    int32_t Scene_GetIsLoadedInternal(int32_t handle)
    {
        KolviScene* scene = FindScene(handle);
        return scene != nullptr && scene->GetLoadingState() == KolviScene::kLoaded ? 1 : 0;
    }

    // -1 stands for "no scene", because 0 is a usable build index.
    int32_t Scene_GetBuildIndexInternal(int32_t handle)
    {
        KolviScene* scene = FindScene(handle);
        return scene != nullptr ? scene->GetBuildIndex() : -1;
    }

    int32_t Scene_GetRootCountInternal(int32_t handle)
    {
        KolviScene* scene = FindScene(handle);
        return scene != nullptr ? scene->GetRootCount() : 0;
    }

    // The roots' game objects in root order, into the caller's list.
    void Scene_GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr resultRootList)
    {
        // For an unknown scene the caller's list is left exactly as it was, not emptied.
        KolviScene* scene = FindScene(handle);
        if (scene == nullptr)
            return;
        std::vector<Transform*> roots;
        scene->GetRootTransforms(roots);
        std::vector<ScriptingObjectPtr> wrappers;
        wrappers.reserve(roots.size());
        // Roots that are null or have no game object are left out, so the result can be shorter
        // than the root list: three roots of which one has no game object give two wrappers. This
        // is why the fill below takes its count from wrappers and not from roots.
        for (Transform* root : roots)
            if (GameObject* gameObject = root != nullptr ? root->GetGameObjectPtr() : nullptr)
                wrappers.push_back(Scripting::GetManagedWrapperForObject(gameObject));
        Scripting::ScriptingListFill(resultRootList, GetCoreScriptingClasses().gameObject, wrappers.data(),
                                     int32_t(wrappers.size()));
    }

    // ---- SceneManager ----

    int32_t SceneManager_get_sceneCount()
    {
        // This and the next call answer 0 when their manager or settings object does not exist, so
        // managed loops over the scenes simply do not run.
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        return manager != nullptr ? manager->GetSceneCount() : 0;
    }

    int32_t SceneManager_get_sceneCountInBuildSettings()
    {
        BuildSettings* settings = GetBuildSettingsOrNull();
        return settings != nullptr ? settings->GetSceneCount() : 0;
    }

    // The managed Scene travels as its handle, written through ret. Without a manager or an active
    // scene the handle is 0, which IsValidInternal reports as invalid.
    void SceneManager_GetActiveScene(int32_t* ret)
    {
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        KolviScene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
        *ret = active != nullptr ? active->GetHandle() : 0;
    }

    // Valid indices run from 0 to the scene count minus 1: with two scenes, 0 and 1 are accepted
    // while -1 and 2 raise the exception.
    void SceneManager_GetSceneAt(int32_t index, int32_t* ret)
    {
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        // The manager is tested first so that GetSceneCount is not called on null; a missing
        // manager is therefore reported as an index error as well. The line after the raise uses
        // the manager unchecked, so the raise must not return.
        if (manager == nullptr || index < 0 || index >= manager->GetSceneCount())
            Scripting::RaiseManagedException(
                Scripting::CreateIndexOutOfRangeException("Scene index \"%d\" is out of range.", index));
        *ret = manager->GetSceneAt(index)->GetHandle();
    }

    // The parameters pointer is dereferenced without a test, so the managed side has to pass a
    // real struct. Name and build index are both handed on, and the scene manager decides between
    // them.
    ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName,
                                                                    int32_t sceneBuildIndex,
                                                                    const LoadSceneParameters* parameters,
                                                                    int32_t mustCompleteNextFrame)
    {
        PreloadManagerOperation* operation = nullptr;
        {
            // Lives in its own block so that the converted name is released before the operation
            // is wrapped. The pointer given to LoadSceneAsync is valid only for that call.
            Marshalling::StringMarshaller name(sceneName);
            operation = GetSceneManager().LoadSceneAsync(name.Get().c_str(), sceneBuildIndex, *parameters,
                                                         mustCompleteNextFrame != 0);
        }
        return Scripting::WrapAsyncOperation(operation);
    }

    // Picks the lookup from the arguments. Any build index other than -1 wins and the name is
    // ignored; otherwise a slash decides between name and path. Index 2 with "Level" searches by
    // index, -1 with "Level" by name, and -1 with "Maps/Level" by path.
    KolviScene* FindSceneToUnload(RuntimeSceneManager& manager, const core::string& name, int32_t buildIndex)
    {
        if (buildIndex != -1)
            return manager.FindSceneByBuildIndex(buildIndex);
        if (std::strchr(name.c_str(), '/') == nullptr)
            return manager.FindSceneByName(name);
        // The text may be a shortened path, so it is expanded before the path search.
        return manager.FindSceneByPath(BuildSettings::MakeFullScenePath(name.c_str()));
    }

    // Serves both the immediate and the asynchronous unload. The outcome goes through outSuccess,
    // which is written only once a scene has been found; the two error cases end in an exception
    // instead. The return value carries an operation only for the asynchronous form.
    ScriptingObjectPtr SceneManager_UnloadSceneNameIndexInternal(ScriptingStringPtr sceneName, int32_t sceneBuildIndex,
                                                                 int32_t immediately, int32_t options,
                                                                 int32_t* outSuccess)
    {
        ExceptionSlot exception;
        PreloadManagerOperation* operation = nullptr;
        {
            Marshalling::StringMarshaller name(sceneName);
            RuntimeSceneManager& manager = GetSceneManager();
            KolviScene* scene = nullptr;
            // Tested before the scene is looked up, so an immediate unload at a forbidden moment
            // gives this error even if the scene is unknown. The asynchronous form is not
            // restricted. The next condition also assigns scene, and the branches after it rely on
            // that value being non-null.
            if (immediately != 0 && (GetObjectOperationRestrictions() & kDisallowImmediateDestruction) != 0)
                exception.slot = Scripting::CreateInvalidOperationException(
                    "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
            else if ((scene = FindSceneToUnload(manager, name.Get(), sceneBuildIndex)) == nullptr)
                exception.slot = Scripting::CreateArgumentException("Scene to unload is invalid");
            else if (immediately != 0)
                *outSuccess = manager.UnloadSceneImmediately(*scene, options) ? 1 : 0;
            else
            {
                *outSuccess = 0;
                // A null operation means that the unload was refused, and outSuccess stays 0. A 1
                // says only that the unload was started, not that it has finished.
                operation = manager.UnloadSceneAsync(*scene, options);
                if (operation != nullptr)
                    *outSuccess = 1;
            }
        }
        // Raised after the block, when the converted name is already destroyed. On the immediate
        // path operation is still null when it reaches the wrapping call.
        exception.RaiseIfSet();
        return Scripting::WrapAsyncOperation(operation);
    }
} // namespace

// Ties the managed names to the functions above and has to run before managed code touches Scene
// or SceneManager.
void RegisterSceneManagerBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::IsValidInternal", &Scene_IsValidInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::GetNameInternal", &Scene_GetNameInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::GetIsLoadedInternal",
                                    &Scene_GetIsLoadedInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::GetBuildIndexInternal",
                                    &Scene_GetBuildIndexInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::GetRootCountInternal",
                                    &Scene_GetRootCountInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.Scene::GetRootGameObjectsInternal",
                                    &Scene_GetRootGameObjectsInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.SceneManager::get_sceneCount",
                                    &SceneManager_get_sceneCount);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                                    &SceneManager_get_sceneCountInBuildSettings);
    // The suffix _Injected marks the calls that pass a managed struct by pointer: Scene as the
    // result here and in GetSceneAt, LoadSceneParameters as an argument in the load call. It
    // belongs to the registered name although the C++ functions do not carry it.
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.SceneManager::GetActiveScene_Injected",
                                    &SceneManager_GetActiveScene);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.SceneManager::GetSceneAt_Injected",
                                    &SceneManager_GetSceneAt);
    Scripting::RegisterInternalCall(
        "KolviEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected",
        &SceneManager_LoadSceneAsyncNameIndexInternal);
    Scripting::RegisterInternalCall("KolviEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal",
                                    &SceneManager_UnloadSceneNameIndexInternal);
}
