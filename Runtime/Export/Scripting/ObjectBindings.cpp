// Internal calls of KolviEngine.Object, Component, Behaviour and AsyncOperation that
// the object model, the scene manager and the preload manager answer.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The self check and unnamed required arguments: a null reference or a destroyed
    // object raises NullReferenceException with an empty message.
    Object& Required(ScriptingObjectPtr wrapper)
    {
        // The lookup gives null both for a null wrapper and for one whose native object is gone,
        // so one test covers both cases.
        Object* object = Scripting::GetEngineObjectFromWrapper(wrapper);
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        // Reached with null if the raise above ever returned; the helpers here count on it leaving
        // the function.
        return *object;
    }

    // Adds a type check to Required: the wrapper must lead to a live native object, and that
    // object must be a T. A wrong type raises the same NullReferenceException as a dead object, so
    // RequiredAs<Transform> on the wrapper of a GameObject looks to the script like a null
    // argument.
    template <class T> T& RequiredAs(ScriptingObjectPtr wrapper)
    {
        // Required raises first for a null or dead wrapper, so a null here means a type mismatch
        // alone.
        T* object = dynamic_kolvi_object_cast<T>(&Required(wrapper));
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // Pointer-holding objects keep their native pointer in the first field.
    AsyncOperation& RequiredOperation(ScriptingObjectPtr self)
    {
        // Unlike RequiredAs, nothing checks the type: the cached pointer is taken as an
        // AsyncOperation as it stands, so these calls may be registered just for managed types
        // that store one there.
        AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingObjectGetCachedPtr(self));
        // No native pointer raises ArgumentNullException naming the self parameter, not the
        // NullReferenceException of the object helpers.
        if (operation == nullptr)
            Scripting::RaiseArgumentNullException("_kolvi_self");
        return *operation;
    }

    // Needs no object: the member sits at the same offset in each native Object. Moving the member
    // changes the result without any edit here.
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
    {
        return int32_t(Object::GetOffsetOfInstanceIdMember());
    }

    ScriptingStringPtr Object_GetName(ScriptingObjectPtr object)
    {
        return ScriptingStringNew(Required(object).GetName());
    }

    void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name)
    {
        Object& native = Required(object);
        // The converted string is a temporary that lives until the end of this statement, so the
        // character pointer is good for the SetName call and no longer.
        native.SetName(ScriptingStringToCoreString(name).c_str());
    }

    int32_t Object_get_hideFlags(ScriptingObjectPtr self)
    {
        return int32_t(Required(self).GetHideFlags());
    }

    void Object_set_hideFlags(ScriptingObjectPtr self, int32_t hideFlags)
    {
        // The flags cross as a signed integer and are stored unsigned. The bit pattern is kept: -1
        // from managed code becomes 0xFFFFFFFF, and the getter turns it back into -1.
        Required(self).SetHideFlags(uint32_t(hideFlags));
    }

    // "<name> (<type>)": the script's full class name for a script-backed object,
    // "KolviEngine.<native type>" for any other; "null" for a null or dead object.
    ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
    {
        // The plain lookup instead of Required, because a dead object has to yield text here
        // rather than an exception.
        Object* native = Scripting::GetEngineObjectFromWrapper(object);
        if (native == nullptr)
            return ScriptingStringNew("null");
        core::string type;
        // Two steps decide the type name: the object must be a MonoBehaviour and must have its
        // script class. A MonoBehaviour without a class takes the native branch below. An object
        // named "Boss" with script Enemy in namespace Game gives "Boss (Game.Enemy)".
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(native);
        if (behaviour != nullptr && behaviour->GetScriptClass() != nullptr)
        {
            ScriptingClassPtr klass = behaviour->GetScriptClass();
            // A null and an empty namespace both mean none; the test keeps a lone dot from being
            // put before the class name.
            const char* ns = ScriptingClassGetNamespace(klass);
            if (ns != nullptr && *ns != '\0')
                type = core::string(ns) + ".";
            type += ScriptingClassGetName(klass);
        }
        else
            type = core::string("KolviEngine.") + native->GetType()->GetName();
        return ScriptingStringNew((core::string(native->GetName()) + " (" + type + ")").c_str());
    }

    void Object_DontDestroyOnLoad(ScriptingObjectPtr object)
    {
        GetSceneManager().DontDestroyOnLoad(Required(object));
    }

    // The live object only: nothing is loaded for an ID that is not in memory.
    ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID)
    {
        // The result of the ID lookup goes straight to the wrapper call, which therefore has to
        // accept null.
        return Scripting::GetManagedWrapperForObject(Object::IDToPointer(instanceID));
    }

    // Instantiate: the copy of `data` (with its whole game object), or null when it did
    // not survive its wake-up.
    ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
    {
        return Scripting::GetManagedWrapperForObject(CloneObject(Required(data)));
    }

    ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent,
                                                             int32_t worldPositionStays)
    {
        // Both arguments are resolved before cloning starts, the original first. A null, destroyed
        // or wrongly typed parent thus raises while no copy exists that would be left behind.
        Object& original = Required(data);
        // Scripts pass the parent as a Transform, while CloneObject takes the game object that
        // owns it.
        Transform& parentTransform = RequiredAs<Transform>(parent);
        return Scripting::GetManagedWrapperForObject(
            CloneObject(original, parentTransform.GetGameObjectPtr(), worldPositionStays != 0));
    }

    // Position and rotation arrive as pointers to the caller's structs and are dereferenced
    // unchecked, so both must be valid for the length of the call. The nullptr passed on means
    // that no parent is given.
    ScriptingObjectPtr Object_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f* position,
                                                         const Quaternionf* rotation)
    {
        return Scripting::GetManagedWrapperForObject(InstantiateObject(Required(data), nullptr, *position, *rotation));
    }

    ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
    {
        // A live component without a game object passes null on to the wrapper call; get_transform
        // raises an exception in the same situation.
        return Scripting::GetManagedWrapperForObject(RequiredAs<Kolvi::Component>(self).GetGameObjectPtr());
    }

    ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
    {
        // Two failures stay distinct: a null or dead component raises NullReferenceException here,
        // a live but unattached one gets the worded exception below.
        GameObject* gameObject = RequiredAs<Kolvi::Component>(self).GetGameObjectPtr();
        if (gameObject == nullptr)
            Scripting::RaiseManagedException(
                Scripting::CreateKolviException("The component is not attached to any game object!"));
        return Scripting::GetManagedWrapperForObject(gameObject->QueryComponent<Transform>());
    }

    int32_t Behaviour_get_enabled(ScriptingObjectPtr self)
    {
        // Casts to Component although the managed property belongs to Behaviour, so a component
        // that is not a native Behaviour is accepted too. Booleans cross this boundary as int32_t,
        // 1 or 0.
        return RequiredAs<Kolvi::Component>(self).GetEnabled() ? 1 : 0;
    }

    void Behaviour_set_enabled(ScriptingObjectPtr self, int32_t enabled)
    {
        RequiredAs<Kolvi::Component>(self).SetEnabled(enabled != 0);
    }

    int32_t Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
    {
        // Answers from the behaviour's registration with its manager, not by combining the enabled
        // flag with the state of the game object. The cast asks for Behaviour, so other components
        // raise here while get_enabled accepts them.
        return RequiredAs<Behaviour>(self).IsAddedToManager() ? 1 : 0;
    }

    int32_t AsyncOperation_get_isDone(ScriptingObjectPtr self)
    {
        return RequiredOperation(self).IsDone() ? 1 : 0;
    }

    float AsyncOperation_get_progress(ScriptingObjectPtr self)
    {
        return RequiredOperation(self).GetProgress();
    }

    // The managed finaliser's call (finaliser thread): the reference the managed object held.
    void AsyncOperation_InternalDestroy(void* operation)
    {
        // Takes the raw native pointer, not the wrapper, and skips null quietly: there is no
        // script caller to raise to on the finaliser thread.
        if (operation != nullptr)
            static_cast<AsyncOperation*>(operation)->ReleaseFromManaged();
    }
} // namespace

// Ties each managed method to its function by the key "Namespace.Class::Method". The key must
// match the managed declaration letter for letter and the parameter types must agree with it. Has
// to run before scripts call any of these methods.
void RegisterObjectBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                                    &Object_GetOffsetOfInstanceIDInCPlusPlusObject);
    Scripting::RegisterInternalCall("KolviEngine.Object::GetName", &Object_GetName);
    Scripting::RegisterInternalCall("KolviEngine.Object::SetName", &Object_SetName);
    Scripting::RegisterInternalCall("KolviEngine.Object::get_hideFlags", &Object_get_hideFlags);
    Scripting::RegisterInternalCall("KolviEngine.Object::set_hideFlags", &Object_set_hideFlags);
    Scripting::RegisterInternalCall("KolviEngine.Object::ToString", &Object_ToString);
    Scripting::RegisterInternalCall("KolviEngine.Object::DontDestroyOnLoad", &Object_DontDestroyOnLoad);
    Scripting::RegisterInternalCall("KolviEngine.Object::FindObjectFromInstanceID", &Object_FindObjectFromInstanceID);
    Scripting::RegisterInternalCall("KolviEngine.Object::Internal_CloneSingle", &Object_Internal_CloneSingle);
    Scripting::RegisterInternalCall("KolviEngine.Object::Internal_CloneSingleWithParent",
                                    &Object_Internal_CloneSingleWithParent);
    // The managed name carries the suffix "_Injected" that the native function lacks; this is the
    // entry whose struct arguments come as pointers.
    Scripting::RegisterInternalCall("KolviEngine.Object::Internal_InstantiateSingle_Injected",
                                    &Object_Internal_InstantiateSingle);
    Scripting::RegisterInternalCall("KolviEngine.Component::get_gameObject", &Component_get_gameObject);
    Scripting::RegisterInternalCall("KolviEngine.Component::get_transform", &Component_get_transform);
    Scripting::RegisterInternalCall("KolviEngine.Behaviour::get_enabled", &Behaviour_get_enabled);
    Scripting::RegisterInternalCall("KolviEngine.Behaviour::set_enabled", &Behaviour_set_enabled);
    Scripting::RegisterInternalCall("KolviEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled);
    Scripting::RegisterInternalCall("KolviEngine.AsyncOperation::get_isDone", &AsyncOperation_get_isDone);
    Scripting::RegisterInternalCall("KolviEngine.AsyncOperation::get_progress", &AsyncOperation_get_progress);
    Scripting::RegisterInternalCall("KolviEngine.AsyncOperation::InternalDestroy", &AsyncOperation_InternalDestroy);
}
