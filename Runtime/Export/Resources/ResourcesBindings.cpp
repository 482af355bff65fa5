// Internal calls of KolviEngine.Resources that load from the resource container, and the
// permission queries of the other platform (every permission granted, requests ignored).

#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>

namespace
{
    // Resource paths are stored with '/'; callers may write either separator.
    core::string ResourcePath(Marshalling::StringMarshaller& path)
    {
        // Works on a copy, so the marshaller's own text keeps the caller's spelling. The
        // characters Tools\Brush become Tools/Brush; letter case is left for the lookup to deal
        // with.
        core::string text = path.Get();
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }

    // An error is stored in the slot first and raised only after the inner block has closed. By
    // then the path and type wrappers have been destroyed, so the raise does not have to unwind
    // through them.
    ScriptingObjectPtr Resources_Load(ScriptingStringPtr path_, ScriptingObjectPtr systemTypeInstance_)
    {
        Marshalling::ExceptionSlot exception;
        ScriptingObjectPtr result = nullptr;
        {
            ScriptingReferenceWrapper type(systemTypeInstance_);
            Marshalling::StringMarshaller path(path_);
            // Only a null type is an argument error. A type without a scripting class, or a path
            // that matches nothing, comes back from LoadResource as a null result with no
            // exception.
            if (type.Load() == nullptr)
                exception.slot = Scripting::CreateArgumentNullException("systemTypeInstance");
            else
                result = LoadResource(ResourcePath(path), type.Load(), &exception.slot);
        }
        exception.RaiseIfSet();
        return result;
    }

    // The requested type is left unnamed because the operation is created from the path alone.
    ScriptingObjectPtr Resources_LoadAsyncInternal(ScriptingStringPtr path_, ScriptingObjectPtr)
    {
        LoadResourceOperation* operation = nullptr;
        {
            Marshalling::StringMarshaller path(path_);
            // The converted path is a temporary that lives until the end of this statement, so the
            // pointer is valid only during the call.
            operation = CreateLoadResourceOperation(ResourcePath(path).c_str());
        }
        ScriptingClassPtr requestClass = GetCoreScriptingClasses().resourceRequest;
        // Without the ResourceRequest class there is no managed object to hold the operation, so
        // the reference obtained above is given back here before answering null.
        if (requestClass == nullptr)
        {
            operation->Release();
            return nullptr;
        }
        return Scripting::WrapAsyncOperation(operation, requestClass);
    }

    ScriptingObjectPtr Resources_UnloadUnusedAssets()
    {
        return Scripting::WrapAsyncOperation(CreateUnloadUnusedAssetsOperation(true, false));
    }

    // The other platform's permission names, kept beside its permission calls; the calls
    // answer without consulting them here (every permission counts as granted).
    [[maybe_unused]] constexpr const char* kAndroidPermissionNames[] = {
        "android.permission.CAMERA",
        "android.permission.RECORD_AUDIO",
        "android.permission.ACCESS_FINE_LOCATION",
        "android.permission.ACCESS_COARSE_LOCATION",
        "android.permission.READ_EXTERNAL_STORAGE",
        "android.permission.WRITE_EXTERNAL_STORAGE",
    };

    // The answer is 1 whatever the name is, including a null, empty or unknown one.
    int32_t Permission_HasUserAuthorizedPermission(ScriptingStringPtr permission)
    {
        Marshalling::StringMarshaller name(permission);
        return 1;
    }

    void Permission_RequestUserPermission(ScriptingStringPtr permission)
    {
        Marshalling::StringMarshaller name(permission);
    }
} // namespace

// Shared lookup behind Resources.Load. It walks the entries stored under the path in container
// order and returns the first one that fits: the object itself if its managed class matches,
// otherwise a matching component if the object is a GameObject. With a game object stored at
// "tools/brush", asking for GameObject returns its wrapper, while asking for Transform fails the
// class test and goes on to the component query.
ScriptingObjectPtr LoadResource(const core::string& path, ScriptingObjectPtr systemType,
                                ScriptingExceptionPtr* exception)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    ResourceManager* resources = GetResourceManagerPtr();
    // A missing class or resource manager counts as "not found": the result is null and the
    // exception slot stays untouched.
    if (klass == nullptr || resources == nullptr)
        return nullptr;
    const ResourceManager::Range range = resources->FindResourcesByPath(path.c_str());
    for (auto it = range.first; it != range.second; ++it)
    {
        const int32_t instanceID = it->second.GetInstanceID();
        // Instance ID 0 names no object, so the entry is skipped before any preloading is
        // requested for it.
        if (instanceID == 0)
            continue;
        // Comes before the PPtr is turned into an object, so that the dependencies have been
        // requested by the time the object itself is resolved.
        resources->PreloadDependencies(instanceID);
        Object* object = it->second;
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(object);
        // Derived classes match too: a request for KolviEngine.Object is satisfied by a stored
        // GameObject. An object without a wrapper falls through to the component search.
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            return wrapper;
        if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object))
        {
            Scripting::ComponentQuery query;
            query.gameObject = gameObject;
            query.type = systemType;
            query.single = true;
            // The stored object may itself be inactive, and its components should still be found.
            query.includeInactive = true;
            ScriptingObjectPtr component = Scripting::GetComponentsOfType(query, exception);
            // The caller may pass no slot, so the pointer is tested first. An exception from the
            // query ends the whole search; going on to the next entry could return a result
            // alongside a pending exception.
            if (exception != nullptr && *exception != nullptr)
                return nullptr;
            if (component != nullptr)
                return component;
        }
    }
    return nullptr;
}

// Must run before managed code uses Resources or the Android permission class, since both are
// served from here.
void RegisterResourcesBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Resources::Load", &Resources_Load);
    Scripting::RegisterInternalCall("KolviEngine.Resources::LoadAsyncInternal", &Resources_LoadAsyncInternal);
    Scripting::RegisterInternalCall("KolviEngine.Resources::UnloadUnusedAssets", &Resources_UnloadUnusedAssets);
    Scripting::RegisterInternalCall("KolviEngine.Android.Permission::HasUserAuthorizedPermission",
                                    &Permission_HasUserAuthorizedPermission);
    Scripting::RegisterInternalCall("KolviEngine.Android.Permission::RequestUserPermission",
                                    &Permission_RequestUserPermission);
}
