#pragma once
// Messages and object queries from scripts: SendMessage and BroadcastMessage by method name,
// Object.Destroy and DestroyImmediate, FindObjectsOfType and the creation of ScriptableObject
// instances. They reach the script behaviours that carry the scripts, so they live with them;
// the internal calls that unpack managed arguments into these are registered beside the
// behaviour's message dispatch.
//
// Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

class GameObject;
class Object;

namespace Scripting
{
    // Calls the method `name` (zero or one parameter; one receives `argument`) on
    // every script of an active game object, disabled ones included, in component
    // order; stops when a receiver destroys the game object. True when a receiver
    // was found; an inactive game object answers false and calls nothing.
    bool SendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
    // SendMessage on the game object, then depth first on its children in
    // transform order; the results are OR-ed.
    bool BroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
    // Internal calls "KolviEngine.GameObject::SendMessage",
    // "KolviEngine.Component::SendMessage" and "KolviEngine.Component::BroadcastMessage":
    // `self` is the managed game object or component; `options` is not used.
    bool SendMessageFromManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr argument,
                                int32_t options);
    bool BroadcastMessageFromManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr argument,
                                     int32_t options);

    // Object.Destroy: with delay <= 0 a behaviour is disabled at once (a game
    // object's scripts and those of its direct children too); the object itself is
    // destroyed by a delayed call once `delay` seconds of game time have passed.
    void DestroyObjectFromScript(int32_t instanceID, float delay);
    // Object.DestroyImmediate; `exceptionOut` is cleared and never set.
    void DestroyObjectFromScriptImmediate(Object* object, bool allowDestroyingAssets,
                                          ScriptingExceptionPtr* exceptionOut);
    // Disables every behaviour of the game object, native ones too.
    void DisableBehavioursOfGameObject(GameObject& gameObject);

    enum FindObjectsMode
    {
        kFindActiveSceneObjects = 1, // Object.FindObjectsOfType
        kFindAnything = 2,           // Resources.FindObjectsOfTypeAll
    };
    // New managed array of the requested class with the wrappers of the live
    // objects of the type, sorted by instance ID; null (with an error) for a type
    // that is missing or not derived from KolviEngine.Object.
    ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode);

    // ScriptableObject.CreateInstance: a new script host bound to the class (its
    // constructor runs); with `resetAndAwake` also Reset and AwakeFromLoad. Null
    // for a missing type or when no instance could be made.
    ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr systemType, bool resetAndAwake);
    // From the managed ScriptableObject constructor: an instance made with `new`
    // gets its native host here (with a warning); one made by
    // CreateScriptableObjectInstanceFromType already has one.
    void CreateScriptableObject(ScriptingObjectPtr instance);

    // The game object of the instance ID, loading it through the persistent
    // manager when it is not in memory; null otherwise.
    GameObject* ResolveGameObjectByInstanceID(int32_t instanceID);
} // namespace Scripting
