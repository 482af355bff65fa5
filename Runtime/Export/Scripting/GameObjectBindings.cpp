// Internal calls of KolviEngine.GameObject (all but the component searches, which the
// scripting bridge's component queries answer) and of KolviEngine.NoAllocHelpers: game
// objects are created, activated, tagged, found and given components through the object
// model and the tag manager.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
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

    // Turns the managed receiver into its native GameObject for the instance calls below. If there
    // is none, or it is another kind of object, a managed NullReferenceException is raised. The
    // raise must not return, as the reference is formed from the pointer right after it.
    GameObject& SelfGameObject(ScriptingObjectPtr self)
    {
        GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(Scripting::GetEngineObjectFromWrapper(self));
        if (gameObject == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *gameObject;
    }

    // The tag of the two find calls: a null or empty name raises ArgumentException, an
    // undefined one KolviException.
    int32_t TagOrRaise(ScriptingStringPtr tag)
    {
        ExceptionSlot exception;
        int32_t id = -1;
        {
            Marshalling::StringMarshaller name(tag);
            // Null and "" are treated alike: both reach the tag lookup as a null pointer, and its
            // error text is then raised as an ArgumentException.
            const bool empty = name.IsNull() || name.Get().empty();
            core::string error;
            id = TagNameToIDOrError(empty ? nullptr : name.Get().c_str(), &error);
            // A negative ID is the failure signal. The message goes through "%s" because it may
            // contain a percent sign, which must not be read as a format directive.
            if (id < 0)
                exception.slot = empty ? Scripting::CreateArgumentException("%s", error.c_str())
                                       : Scripting::CreateKolviException("%s", error.c_str());
        }
        // Raised once the marshalled name and the error text are out of scope. Past this line the
        // ID is not negative, so callers may cast it to uint32_t.
        exception.RaiseIfSet();
        return id;
    }

    // Adds a script behaviour for a managed class. On failure it returns null and leaves the
    // reason in error, which MonoAddComponentWithType then logs.
    Kolvi::Component* AddScriptComponentForClass(GameObject& gameObject, ScriptingClassPtr klass, core::string& error)
    {
        // Tested first, so that no script object is created for a game object that is on its way
        // out.
        if (gameObject.IsDestroying())
        {
            error = core::string("Can't add component '") + ScriptingClassGetName(klass) + "' to " +
                    gameObject.GetName() + " because the game object is being destroyed.";
            return nullptr;
        }
        // A script already known to the MonoManager is preferred, and a new one is created only if
        // none is found. A lookup through the manager is skipped when there is no manager yet.
        MonoScript* script = nullptr;
        if (MonoManager* manager = GetMonoManagerPtr())
            script = FindMonoScriptForClass(manager->GetScriptIDs(), klass);
        if (script == nullptr)
            script = CreateMonoScriptForClass(klass);
        // A class for which no script could be found or created still gets its behaviour, with the
        // default execution order 0.
        const int32_t executionOrder = script != nullptr ? script->GetExecutionOrder() : 0;
        MonoBehaviour* behaviour = AddScriptComponent(gameObject, klass, executionOrder);
        if (behaviour == nullptr)
            error =
                core::string("Can't add component '") + ScriptingClassGetName(klass) + "': it could not be created.";
        return behaviour;
    }
    // AddComponent: a script behaviour for a class derived from MonoBehaviour, otherwise the
    // native component of the class's name; refusals are logged and answer null.
    ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingObjectPtr systemType)
    {
        // Given to each log entry below, so that the message is tied to the game object concerned.
        const int32_t id = gameObject.GetInstanceID();
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        if (klass == nullptr)
        {
            PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, LogTypeToMode(kLogTypeWarning), id,
                                  "AddComponent asking for invalid type");
            return nullptr;
        }
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        // Catches exactly the base class, before the subclass test below could send it down the
        // script path. If the MonoBehaviour class is not available, core.monoBehaviour is null and
        // cannot equal klass, which is non-null here.
        if (klass == core.monoBehaviour)
        {
            PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, id,
                                  "AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                                  "MonoBehaviour and add it instead.");
            return nullptr;
        }
        core::string error;
        Kolvi::Component* component = nullptr;
        // Without a known MonoBehaviour class no type can be recognised as a script, so every
        // request is then tried as a native component.
        if (core.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
            component = AddScriptComponentForClass(gameObject, klass, error);
        else
        {
            // The native type is found by the managed class's name alone: a class called Transform
            // looks for a native type called Transform. The two names therefore have to stay
            // equal.
            const Kolvi::Type* type = Kolvi::Type::FindTypeByName(ScriptingClassGetName(klass));
            if (type == nullptr)
            {
                PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, LogTypeToMode(kLogTypeWarning), id,
                                      "AddComponent asking for \"%s\" which is not a Kolvi engine type.",
                                      ScriptingClassGetName(klass));
                return nullptr;
            }
            component = GameObjectUtility::AddComponent(gameObject, type, nullptr, &error);
        }
        if (component == nullptr)
        {
            // A refusal without a reason text leaves no log entry; the null result is then the
            // only sign of it.
            if (!error.empty())
                PostFormattedLogEntry(KOLVI_LOG_FILE, __LINE__, kLogMessageFlagLog, id, "%s", error.c_str());
            return nullptr;
        }
        return Scripting::GetManagedWrapperForObject(component);
    }

    // ---- GameObject ----

    ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        // The receiver is resolved on the way into the call, so an invalid one raises before
        // anything is added or logged.
        return MonoAddComponentWithType(SelfGameObject(self), type);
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
        // Managed booleans arrive as int32_t, and any value other than 0 activates the object.
        SelfGameObject(self).SetActiveState(value != 0);
    }

    int32_t GameObject_get_activeSelf(ScriptingObjectPtr self)
    {
        return SelfGameObject(self).IsSelfActive() ? 1 : 0;
    }

    // Takes the parents into account, unlike activeSelf: a child that is switched on below an
    // inactive parent answers 1 there and 0 here.
    int32_t GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
    {
        return SelfGameObject(self).IsActive() ? 1 : 0;
    }

    // Refusals are logged, never raised.
    int32_t GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
    {
        // Resolved before the marshaller exists, so an invalid receiver raises with no converted
        // string still alive.
        GameObject& gameObject = SelfGameObject(self);
        Marshalling::StringMarshaller name(tag);
        core::string error;
        // Only a null tag becomes a null pointer here; an empty one is passed on as "", unlike in
        // TagOrRaise.
        const int32_t id = TagNameToIDOrError(name.IsNull() ? nullptr : name.Get().c_str(), &error);
        // An undefined tag gives the same 0 as a tag that differs, so only the logged error tells
        // the two apart.
        if (id < 0)
        {
            ErrorString(error.c_str());
            return 0;
        }
        return gameObject.CompareTag(uint32_t(id)) ? 1 : 0;
    }

    ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tag)
    {
        // TagOrRaise runs first as the argument, so the search starts only with a defined tag.
        return Scripting::GetManagedWrapperForObject(GameObject::FindGameObjectWithTag(uint32_t(TagOrRaise(tag))));
    }

    ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tag)
    {
        // The tag is resolved before the vector is created, so a raise does not leave the function
        // with a live container.
        const int32_t id = TagOrRaise(tag);
        std::vector<GameObject*> found;
        GameObject::FindGameObjectsWithTag(uint32_t(id), found);
        // The array helper takes base-class pointers, and a vector of GameObject* does not convert
        // to one of Object*, hence the element-wise copy.
        return Marshalling::ObjectsToManagedArray(GetCoreScriptingClasses().gameObject,
                                                  std::vector<Object*>(found.begin(), found.end()));
    }

    // The managed object is new: it is bound to a new game object with a Transform.
    void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        GameObject* gameObject = nullptr;
        {
            Marshalling::StringMarshaller text(name);
            // Only a null name gets the default text; an empty name is kept as it is. The
            // marshaller has to outlive this call because the name is passed as a pointer into it.
            gameObject = GameObjectUtility::CreateGameObject(text.IsNull() ? "New Game Object" : text.Get().c_str(),
                                                             "Transform", nullptr);
        }
        // If no native object was created, the managed one stays unbound, and later instance calls
        // on it end in the exception raised by SelfGameObject.
        if (gameObject != nullptr)
            Scripting::ConnectManagedWrapper(self, gameObject);
    }

    ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
    {
        Marshalling::StringMarshaller path(name);
        // A null name answers null without a search, while an empty one is still passed to the
        // path search.
        if (path.IsNull())
            return nullptr;
        // The search yields a Transform, so the result has to be mapped back to the game object
        // that owns it.
        Transform* found = GameObject::FindByPath(path.Get().c_str());
        return Scripting::GetManagedWrapperForObject(found != nullptr ? found->GetGameObjectPtr() : nullptr);
    }

    // ---- NoAllocHelpers ----

    // The list's backing array itself (not a copy).
    ScriptingArrayPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
    {
        if (list == nullptr)
            return nullptr;
        // The field is looked up on the list's actual class, since the list is generic and its
        // element type is not known here. A class without such a field answers null.
        ScriptingFieldPtr items = ScriptingClassGetListItemsField(ScriptingObjectGetClass(list));
        if (items == nullptr)
            return nullptr;
        // Reads the array reference stored inside the list object, at the field's offset from the
        // object's start. The array's length is the list's capacity and not its count: a list of
        // three items with room for four gives an array of length four. Once the list grows it
        // switches to another array, and one fetched earlier no longer belongs to it.
        return *reinterpret_cast<ScriptingArrayPtr*>(static_cast<char*>(list) + ScriptingFieldGetOffset(items));
    }
} // namespace

// Needed before managed code creates a GameObject, because its constructor relies on
// Internal_CreateGameObject to obtain the native object.
void RegisterGameObjectBindings()
{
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
    Scripting::RegisterInternalCall("KolviEngine.NoAllocHelpers::ExtractArrayFromList",
                                    &NoAllocHelpers_ExtractArrayFromList);
}
