#pragma once
// Creation, component management and destruction of game objects under the
// engine's rules.
//
// Destruction rules (DestroyObjectIfAllowed): an object carrying the hide flag
// kDontAllowDestruction is not destroyed; while immediate destruction is
// restricted (physics and animation callbacks) nothing is destroyed
// immediately; a game object already being destroyed, a component of a game
// object being (de)activated, a game object whose parent is being
// (de)activated and the Transform of a game object are refused; so is an object
// waking up (ObjectWakeScope), or the game object (or an ancestor of the game
// object) of one, whose wake-up code still runs on it. Each refusal logs its
// message and leaves the object alive.
//
// Threading: main thread.

#include "Runtime/BaseClasses/ObjectFwd.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

namespace GameObjectUtility
{
    // New active game object with a new instance ID, named, with the
    // components named by the null-terminated list (for example "Transform").
    GameObject* CreateGameObject(const char* name, const char* componentName, ...);
    GameObject* CreateGameObjectWithHideFlags(const char* name, uint32_t hideFlags, const char* componentName, ...);
    // Same as CreateGameObjectWithHideFlags (the name callers use for
    // engine-made helper objects, e.g. with "Camera").
    GameObject* CreateHiddenGameObject(const char* name, uint32_t hideFlags, const char* componentName, ...);
    // The component list as an array (null entries ignored).
    GameObject* CreateGameObjectFromList(const char* name, uint32_t hideFlags, const char* const* componentNames,
                                         int componentCount);

    // Adds a new component of `type`; null with an error text when the type
    // is unknown, abstract, not a component, already present when it must be
    // unique, or when the game object is being destroyed. `managedClass` is
    // the script class of a script component (not used without scripting).
    Kolvi::Component* AddComponent(GameObject& gameObject, const Kolvi::Type* type, void* managedClass = nullptr,
                                   core::string* error = nullptr);
    Kolvi::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error = nullptr);

    // False with "Destroying object \"%s\" is not allowed at this time." while
    // the object carries kDontAllowDestruction.
    bool CheckDestroyAllowed(Object* object);
    // Destroys a game object (its children, components and itself) or any
    // other object when the rules allow it. Null does nothing.
    void DestroyObjectIfAllowed(Object* object, int flags = 0);
    // Destroys without checking the rules.
    void DestroyObjectHighLevel(Object* object);

    // Sends the message to every game object active in the hierarchy.
    void SendMessageToAllActive(const MessageIdentifier& message);
    void SendMessageToAllActive(const MessageIdentifier& message, bool argument);
    void SendMessageToAllActive(const MessageIdentifier& message, int argument);

    // The first component of the type on the game object or an ancestor,
    // whatever its enabled state.
    Kolvi::Component* FindComponentInParents(GameObject& gameObject, const Kolvi::Type* type);
    // For the script-backed type the first script component whose class
    // matches `script` (when the scripting layer set a matcher); otherwise
    // QueryComponentByType.
    Kolvi::Component* FindComponentOfTypeOrScriptClass(GameObject& gameObject, const Kolvi::Type* type, void* script);
    typedef bool (*ScriptClassMatcher)(Kolvi::Component* component, void* script);
    void SetScriptClassMatcher(ScriptClassMatcher matcher);
    // Components of the type on the game object and its descendants, depth
    // first; inactive game objects only with includeInactive.
    void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const Kolvi::Type* type,
                                     std::vector<Kolvi::Component*>& out);
    // The class treated as the Transform (unique, never destroyed alone);
    // null returns to the registered "Transform".
    void SetTransformTypeForTests(const Kolvi::Type* type);
    // "Root/Child/Leaf" for messages; empty for a null object.
    core::string GetHierarchyPathText(Object* object);
    // A delayed destruction (DestroyObjectDelayed) of the object is queued.
    bool IsDestroyPending(const Object& object);
} // namespace GameObjectUtility

// Destroys the object through a delayed call after `delay` seconds (a
// negative delay acts at the next processing of delayed calls).
void DestroyObjectDelayed(Object* object, float delay = 0.0f);
