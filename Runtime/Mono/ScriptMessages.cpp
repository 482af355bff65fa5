/*
 * Carries out what scripts ask of native objects: send messages by method name, destroy, search by
 * type and create ScriptableObjects. The managed entry points turn a wrapper into a game object,
 * SendMessage finds the method on each script component through LazyScriptCache, and
 * BroadcastMessage repeats this down the hierarchy. Script code can run in the middle of this work
 * and destroy the object in hand, so SendMessage and DestroyObjectFromScript look it up again by
 * instance ID. Both creation functions put a MonoBehaviour host behind the managed instance and
 * share one order of reset and awake.
 */
#include "Runtime/Mono/ScriptMessages.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <vector>

namespace Scripting
{
    namespace
    {
        MonoBehaviour* AsScriptBehaviour(Kolvi::Component* component)
        {
            // The type test is what makes the static_cast valid; an empty component slot and a
            // native component both give null.
            return component != nullptr && component->IsDerivedFrom<MonoBehaviour>()
                       ? static_cast<MonoBehaviour*>(component)
                       : nullptr;
        }

        GameObject* GameObjectOfWrapper(ScriptingObjectPtr self)
        {
            // No native object behind the wrapper gives null here, which the managed entry points
            // turn into an exception.
            Object* object = GetEngineObjectFromWrapper(self);
            if (object == nullptr)
                return nullptr;
            if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object))
                return gameObject;
            if (object->IsDerivedFrom<Kolvi::Component>())
                return static_cast<Kolvi::Component*>(object)->GetGameObjectPtr();
            return nullptr;
        }
    } // namespace

    GameObject* ResolveGameObjectByInstanceID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            if (PersistentManager* manager = GetPersistentManagerPtr())
                object = manager->LoadObject(instanceID);
        // The ID of some other kind of object, such as a component, also ends as null here.
        return dynamic_kolvi_object_cast<GameObject>(object);
    }

    bool SendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
    {
        if (!gameObject.IsActive())
            return false;
        // The restriction only produces a warning; the message is still delivered below.
        if ((GetObjectOperationRestrictions() & kDisallowSendMessage) != 0)
            WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
        // Taken before any receiver runs, because afterwards the pointer may refer to a destroyed
        // object.
        const int32_t gameObjectID = gameObject.GetInstanceID();
        GameObject* current = &gameObject;
        bool found = false;
        // Receivers may add or remove components: walk by index and re-check the bounds.
        for (int i = 0; current != nullptr && i < current->GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = AsScriptBehaviour(current->GetComponentPtrAtIndex(i));
            // A script component without a managed instance has nothing to call the method on.
            if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
                continue;
            ScriptingMethodPtr method = LazyScriptCache::FindMethod(behaviour->GetScriptClass(), name);
            if (method == nullptr)
                continue;
            // Set before the call, so a receiver counts as found even when the call is refused or
            // destroys the game object.
            found = true;
            behaviour->CallMethodInferringParameters(method, argument);
            // The lookup gives null once the receiver has destroyed the game object, and the loop
            // condition then ends the walk. With receivers at indices 1 and 2, a kill at 1 leaves
            // 2 uncalled and the result true.
            current = dynamic_kolvi_object_cast<GameObject>(Object::IDToPointer(gameObjectID));
        }
        return found;
    }

    bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
    {
        bool found = SendMessage(gameObject, name, argument);
        GameObject* self = dynamic_kolvi_object_cast<GameObject>(Object::IDToPointer(gameObject.GetInstanceID()));
        if (self == nullptr)
            return found;
        std::vector<GameObject*> children;
        self->GetChildren(children);
        // The children are fixed as IDs before the first of them gets the message, since a
        // receiver in one child may destroy a sibling and leave its pointer dangling. A child
        // attached to this object during the broadcast is not visited.
        std::vector<int32_t> ids;
        ids.reserve(children.size());
        for (GameObject* child : children)
            ids.push_back(child->GetInstanceID());
        // The call stands on the right of |=, which does not short-circuit, so a receiver found
        // earlier never keeps the later children from being visited.
        for (int32_t id : ids)
            if (GameObject* child = ResolveGameObjectByInstanceID(id))
                found |= BroadcastMessage(*child, name, argument);
        return found;
    }

    bool SendMessageFromManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr argument, int32_t)
    {
        GameObject* gameObject = GameObjectOfWrapper(self);
        // The raise has to leave this function, as the code below dereferences the pointer.
        if (gameObject == nullptr)
            RaiseNullReferenceExceptionEmpty();
        // The string owns the characters behind c_str(), so it must live until the send has
        // returned.
        core::string text = ScriptingStringToCoreString(name);
        return SendMessage(*gameObject, text.c_str(), argument);
    }

    bool BroadcastMessageFromManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr argument,
                                     int32_t)
    {
        GameObject* gameObject = GameObjectOfWrapper(self);
        if (gameObject == nullptr)
            RaiseNullReferenceExceptionEmpty();
        core::string text = ScriptingStringToCoreString(name);
        return BroadcastMessage(*gameObject, text.c_str(), argument);
    }

    // Native behaviours too (a camera, a light, an audio source): none of them acts again
    // in the frame its game object was destroyed in.
    void DisableBehavioursOfGameObject(GameObject& gameObject)
    {
        // The count is read again on each pass, because disabling a script runs its OnDisable,
        // which may change the component list.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom<Behaviour>())
                static_cast<Behaviour*>(component)->SetEnabled(false);
        }
    }

    void DestroyObjectFromScript(int32_t instanceID, float delay)
    {
        if (!IsPlaying())
        {
            ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nDestroying an "
                        "object in edit mode destroys it permanently.");
            return;
        }
        Object* object = Object::IDToPointer(instanceID);
        // An ID that no longer resolves is ignored without a log, so destroying the same object
        // twice does no harm.
        if (object == nullptr)
            return;
        // With a positive delay nothing is disabled here, and the object keeps running until its
        // time has passed.
        if (delay <= 0.0f)
        {
            if (object->IsDerivedFrom<Behaviour>())
                static_cast<Behaviour*>(object)->SetEnabled(false);
            else if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object))
            {
                DisableBehavioursOfGameObject(*gameObject);
                // The children are not descended into: a grandchild's behaviours stay enabled
                // until the hierarchy is destroyed.
                std::vector<GameObject*> children;
                gameObject->GetChildren(children);
                for (GameObject* child : children)
                    DisableBehavioursOfGameObject(*child);
            }
            // Disabling runs OnDisable, which may destroy the object already.
            object = Object::IDToPointer(instanceID);
            if (object == nullptr)
                return;
        }
        if (GameObjectUtility::CheckDestroyAllowed(object))
            DestroyObjectDelayed(object, delay);
    }

    void DestroyObjectFromScriptImmediate(Object* object, bool, ScriptingExceptionPtr* exceptionOut)
    {
        if (exceptionOut != nullptr)
            *exceptionOut = nullptr;
        if (object != nullptr && GameObjectUtility::CheckDestroyAllowed(object))
            GameObjectUtility::DestroyObjectIfAllowed(object, 0);
    }

    ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode)
    {
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        if (klass == nullptr)
        {
            ErrorString("FindAllObjectsOfType: Invalid Type");
            return nullptr;
        }
        // The native search cannot tell one script class from another, as they share the
        // MonoBehaviour host type. The managed class test further down does that.
        const Kolvi::Type* nativeType = FindNativeTypeForManagedClass(klass);
        if (nativeType == nullptr)
        {
            core::string message("FindAllObjectsOfType: The type has to be derived from KolviEngine.Object. Type is ",
                                 kMemString);
            message.append(ScriptingClassGetName(klass));
            message.append(".");
            ErrorString(message.c_str());
            return nullptr;
        }
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(nativeType, objects, true);
        // Wrappers go straight into a managed array (native blocks are not scanned
        // by the collector); the array is trimmed when the filter dropped some.
        ScriptingArrayPtr result = ScriptingArrayNew(klass, sizeof(void*), int64_t(objects.size()));
        if (result == nullptr)
            return nullptr;
        int32_t count = 0;
        for (Object* object : objects)
        {
            // kFindAnything skips all the filters in this block, but the class test on the wrapper
            // below still applies to it.
            if (mode != kFindAnything)
            {
                if ((object->GetHideFlags() & 4u) != 0)
                    continue;
                // Persistence and activity matter only in this mode.
                if (mode == kFindActiveSceneObjects)
                {
                    if (object->IsPersistent())
                        continue;
                    if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object))
                    {
                        if (!gameObject->IsActive())
                            continue;
                    }
                    else if (object->IsDerivedFrom<Kolvi::Component>())
                    {
                        MonoBehaviour* behaviour = AsScriptBehaviour(static_cast<Kolvi::Component*>(object));
                        // A ScriptableObject is hosted by a MonoBehaviour that sits on no game
                        // object, so the activity test of ordinary components must not drop it. A
                        // behaviour without a cache record is treated as an ordinary component.
                        const bool hostedScriptableObject = behaviour != nullptr &&
                                                            behaviour->GetScriptCache() != nullptr &&
                                                            behaviour->GetScriptCache()->GetScriptKind() == 1;
                        if (!hostedScriptableObject && !static_cast<Kolvi::Component*>(object)->IsActive())
                            continue;
                    }
                }
            }
            // An object without a wrapper is dropped. The count moves only when an element is
            // stored, so the results stay packed at the front of the array.
            ScriptingObjectPtr wrapper = GetManagedWrapperForObject(object);
            if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
                ScriptingArraySetRef(result, count++, wrapper);
        }
        // Nothing was dropped, so no copy is needed. An empty search also returns here, with an
        // array of length 0 rather than null. If one of four candidates passed, the code below
        // copies it into an array of length 1.
        if (count == int32_t(objects.size()))
            return result;
        ScriptingArrayPtr trimmed = ScriptingArrayNew(klass, sizeof(void*), count);
        for (int32_t i = 0; trimmed != nullptr && i < count; ++i)
            ScriptingArraySetRef(trimmed, i, *ScriptingArrayElementPtrRef(result, i));
        return trimmed;
    }

    ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr systemType, bool resetAndAwake)
    {
        ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
        if (klass == nullptr)
            return nullptr;
        MonoBehaviour* host = Object::Produce<MonoBehaviour>(0, kMemBaseObject);
        if (host == nullptr)
            return nullptr;
        host->SetScriptClass(klass);
        if (resetAndAwake)
        {
            // AwakeFromLoad comes last because it runs the script's Awake and OnEnable, which
            // should find the object already reset.
            host->Reset();
            host->ResetFromContext();
            host->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        return host->GetInstance();
    }

    void CreateScriptableObject(ScriptingObjectPtr instance)
    {
        // A wrapper that already has a native object is left alone, so repeated calls neither warn
        // nor make a second host.
        if (instance == nullptr || GetEngineObjectFromWrapper(instance) != nullptr)
            return;
        ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
        const char* ns = ScriptingClassGetNamespace(klass);
        const char* name = ScriptingClassGetName(klass);
        core::string message(kMemString);
        message.append(ns);
        // The dot is added only for a class in a namespace: "KolviTests" and "TestScriptable" give
        // "KolviTests.TestScriptable", while a class outside any namespace is shown by its bare
        // name.
        if (ns[0] != '\0')
            message.append(".");
        message.append(name);
        message.append(" must be instantiated using the ScriptableObject.CreateInstance method instead of new ");
        message.append(name);
        message.append(".");
        WarningString(message.c_str());
        MonoBehaviour* host = Object::Produce<MonoBehaviour>(0, kMemBaseObject);
        if (host == nullptr)
            return;
        // Binds the instance that is being constructed; SetScriptClass, as used for
        // CreateInstance, would make another one.
        host->SetScriptClassWithInstance(klass, instance);
        host->Reset();
        host->ResetFromContext();
        host->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
} // namespace Scripting
