// Internal calls of KolviEngine.GameObject, the component searches of
// KolviEngine.Component and KolviEngine.NoAllocHelpers: game objects are created,
// activated, tagged, searched and given components through the object model, the tag
// manager and the scripting bridge's component search.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

namespace
{
    using Marshalling::ExceptionSlot;

    GameObject& SelfGameObject(ScriptingObjectPtr self)
    {
        GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(Scripting::GetEngineObjectFromWrapper(self));
        if (gameObject == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *gameObject;
    }

    Kolvi::Component& SelfComponent(ScriptingObjectPtr self)
    {
        Kolvi::Component* component =
            dynamic_kolvi_object_cast<Kolvi::Component>(Scripting::GetEngineObjectFromWrapper(self));
        if (component == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *component;
    }

    ScriptingObjectPtr Search(Scripting::ComponentSearch& search)
    {
        ExceptionSlot exception;
        ScriptingObjectPtr result = Scripting::GetComponentsOfType(search, &exception);
        exception.RaiseIfSet();
        return result;
    }

    Scripting::ComponentSearch SingleSearch(GameObject& gameObject, ScriptingObjectPtr type)
    {
        Scripting::ComponentSearch search;
        search.gameObject = &gameObject;
        search.systemType = type;
        search.singleResult = true;
        search.useSearchTypeAsArrayReturnType = true;
        return search;
    }

    // The tag of the two find calls: a null or empty name raises ArgumentException, an
    // undefined one KolviException.
    int32_t TagOrRaise(ScriptingStringPtr tag)
    {
        ExceptionSlot exception;
        int32_t id = -1;
        {
            Marshalling::StringMarshaller name(tag);
            const bool empty = name.IsNull() || name.Get().empty();
            core::string error;
            id = TagNameToIDOrError(empty ? nullptr : name.Get().c_str(), &error);
            if (id < 0)
                exception.slot = empty ? Scripting::CreateArgumentException("%s", error.c_str())
                                       : Scripting::CreateKolviException("%s", error.c_str());
        }
        exception.RaiseIfSet();
        return id;
    }

    // ---- GameObject ----

    ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        Scripting::ComponentSearch search = SingleSearch(SelfGameObject(self), type);
        return Search(search);
    }

    // Writes the component into the word just before `oneFurthestOut` (the typed result
    // of the caller's cast record).
    void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurthestOut)
    {
        GameObject& gameObject = SelfGameObject(self);
        ExceptionSlot exception;
        ScriptingObjectPtr found = Scripting::GetComponentFastPath(gameObject, type, &exception);
        ScriptingStoreRef(static_cast<void**>(oneFurthestOut) - 1, found);
        exception.RaiseIfSet();
    }

    ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                         int32_t includeInactive)
    {
        Scripting::ComponentSearch search = SingleSearch(SelfGameObject(self), type);
        search.recursive = true;
        search.includeInactive = includeInactive != 0;
        return Search(search);
    }

    ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        Scripting::ComponentSearch search = SingleSearch(SelfGameObject(self), type);
        search.recursive = true;
        search.searchParents = true;
        search.includeInactive = false;
        return Search(search);
    }

    ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                        int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                                        int32_t includeInactive, int32_t reverse,
                                                        ScriptingObjectPtr resultList)
    {
        Scripting::ComponentSearch search;
        search.gameObject = &SelfGameObject(self);
        search.systemType = type;
        search.resultList = resultList;
        search.useSearchTypeAsArrayReturnType = useSearchTypeAsArrayReturnType != 0;
        search.recursive = recursive != 0;
        search.includeInactive = includeInactive != 0;
        search.searchParents = reverse != 0;
        return Search(search);
    }

    ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        return Scripting::AddComponentWithType(SelfGameObject(self), type);
    }

    ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapperForObject(SelfGameObject(self).QueryComponent<Transform>());
    }

    int32_t GameObject_get_layer(ScriptingObjectPtr self)
    {
        return int32_t(SelfGameObject(self).GetLayer());
    }

    void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
    {
        SelfGameObject(self).SetLayer(layer);
    }

    void GameObject_SetActive(ScriptingObjectPtr self, int32_t value)
    {
        SelfGameObject(self).SetActiveState(value != 0);
    }

    int32_t GameObject_get_activeSelf(ScriptingObjectPtr self)
    {
        return SelfGameObject(self).IsSelfActive() ? 1 : 0;
    }

    int32_t GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
    {
        return SelfGameObject(self).IsActive() ? 1 : 0;
    }

    // Refusals are logged, never raised.
    int32_t GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
    {
        GameObject& gameObject = SelfGameObject(self);
        Marshalling::StringMarshaller name(tag);
        core::string error;
        const int32_t id = TagNameToIDOrError(name.IsNull() ? nullptr : name.Get().c_str(), &error);
        if (id < 0)
        {
            ErrorString(error.c_str());
            return 0;
        }
        return gameObject.CompareTag(uint32_t(id)) ? 1 : 0;
    }

    ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tag)
    {
        return Scripting::GetManagedWrapperForObject(GameObject::FindGameObjectWithTag(uint32_t(TagOrRaise(tag))));
    }

    ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tag)
    {
        const int32_t id = TagOrRaise(tag);
        std::vector<GameObject*> found;
        GameObject::FindGameObjectsWithTag(uint32_t(id), found);
        return Marshalling::ObjectsToManagedArray(GetCoreScriptingClasses().gameObject,
                                                  std::vector<Object*>(found.begin(), found.end()));
    }

    // The managed object is new: it is bound to a new game object with a Transform.
    void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        GameObject* gameObject = nullptr;
        {
            Marshalling::StringMarshaller text(name);
            gameObject = GameObjectUtility::CreateGameObject(text.IsNull() ? "New Game Object" : text.Get().c_str(),
                                                             "Transform", nullptr);
        }
        if (gameObject != nullptr)
            Scripting::ConnectManagedWrapper(self, gameObject);
    }

    ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
    {
        Marshalling::StringMarshaller path(name);
        if (path.IsNull())
            return nullptr;
        Transform* found = FindTransformByPath(path.Get().c_str());
        return Scripting::GetManagedWrapperForObject(found != nullptr ? found->GetGameObjectPtr() : nullptr);
    }

    // ---- Component ----

    void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurthestOut)
    {
        GameObject* gameObject = SelfComponent(self).GetGameObjectPtr();
        if (gameObject == nullptr)
        {
            ScriptingStoreRef(static_cast<void**>(oneFurthestOut) - 1, nullptr);
            Scripting::RaiseNullReferenceExceptionEmpty();
        }
        ExceptionSlot exception;
        ScriptingObjectPtr found = Scripting::GetComponentFastPath(*gameObject, type, &exception);
        ScriptingStoreRef(static_cast<void**>(oneFurthestOut) - 1, found);
        exception.RaiseIfSet();
    }

    void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                ScriptingObjectPtr resultList)
    {
        GameObject* gameObject = SelfComponent(self).GetGameObjectPtr();
        if (gameObject == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        Scripting::ComponentSearch search;
        search.gameObject = gameObject;
        search.systemType = type;
        search.resultList = resultList;
        Search(search);
    }

    // ---- NoAllocHelpers ----

    // The list's backing array itself (not a copy).
    ScriptingArrayPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
    {
        if (list == nullptr)
            return nullptr;
        ScriptingFieldPtr items = ScriptingClassGetListItemsField(ScriptingObjectGetClass(list));
        if (items == nullptr)
            return nullptr;
        return *reinterpret_cast<ScriptingArrayPtr*>(static_cast<char*>(list) + ScriptingFieldGetOffset(items));
    }
} // namespace

void RegisterGameObjectBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponent", &GameObject_GetComponent);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentInChildren",
                                    &GameObject_GetComponentInChildren);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentInParent", &GameObject_GetComponentInParent);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::Internal_AddComponentWithType",
                                    &GameObject_Internal_AddComponentWithType);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::get_transform", &GameObject_get_transform);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::get_layer", &GameObject_get_layer);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::set_layer", &GameObject_set_layer);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::SetActive", &GameObject_SetActive);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::get_activeSelf", &GameObject_get_activeSelf);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::get_activeInHierarchy", &GameObject_get_activeInHierarchy);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::CompareTag", &GameObject_CompareTag);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::FindGameObjectWithTag", &GameObject_FindGameObjectWithTag);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::FindGameObjectsWithTag",
                                    &GameObject_FindGameObjectsWithTag);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::Internal_CreateGameObject",
                                    &GameObject_Internal_CreateGameObject);
    Scripting::RegisterInternalCall("KolviEngine.GameObject::Find", &GameObject_Find);
    Scripting::RegisterInternalCall("KolviEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
    Scripting::RegisterInternalCall("KolviEngine.Component::GetComponentsForListInternal",
                                    &Component_GetComponentsForListInternal);
    Scripting::RegisterInternalCall("KolviEngine.NoAllocHelpers::ExtractArrayFromList",
                                    &NoAllocHelpers_ExtractArrayFromList);
}
