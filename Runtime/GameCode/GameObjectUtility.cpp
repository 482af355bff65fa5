/*
 * Creates game objects, adds and finds components, sends messages to active objects and destroys
 * objects. Creation by name goes through one helper, which wakes the object and then adds its
 * components one at a time. Destruction has two levels: DestroyObjectIfAllowed checks, logs and
 * may refuse, while DestroyObjectHighLevel tears down without asking. A delayed destruction is a
 * call in the delayed call manager that ends in the checked level, so the checks see the state at
 * the time of destruction. Loops that run foreign code hold instance IDs and look each object up
 * again, because that code may destroy objects.
 */
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/ObjectWakeScope.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdarg>
#include <vector>

namespace
{
    // While this is null, FindComponentOfTypeOrScriptClass ignores the script and searches by
    // type.
    GameObjectUtility::ScriptClassMatcher g_ScriptClassMatcher = nullptr;
    const Kolvi::Type* g_TransformTypeOverride = nullptr;

    // The Transform is registered by the transform module; until then no
    // component counts as one.
    const Kolvi::Type* GetTransformTypeOrNull()
    {
        return g_TransformTypeOverride != nullptr ? g_TransformTypeOverride : FindTypeByName("Transform");
    }

    // False for every type while no Transform is registered, so the one-per-object rule and the
    // ban on destroying it start with its registration.
    bool IsUniqueComponentType(const Kolvi::Type* type)
    {
        const Kolvi::Type* transform = GetTransformTypeOrNull();
        return transform != nullptr && type->IsDerivedFrom(transform);
    }

    // Null means that the game object itself could not be made. A component that can't be added is
    // logged and skipped, and the object is returned with the others.
    GameObject* CreateGameObjectWithNames(const char* name, uint32_t hideFlags, const std::vector<const char*>& names)
    {
        // Must come before Produce and the lookups of component names, which need the types
        // registered.
        RegisterObjectModelClasses();
        GameObject* gameObject = Object::Produce<GameObject>();
        if (gameObject == nullptr)
            return nullptr;
        gameObject->Reset();
        gameObject->SetName(name);
        if (hideFlags != 0)
            gameObject->SetHideFlags(hideFlags);
        // The object wakes before it has components. AddComponent then wakes each one according to
        // the active state the object has by that time.
        gameObject->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        for (const char* componentName : names)
        {
            core::string error;
            if (GameObjectUtility::AddComponentByName(*gameObject, componentName, &error) == nullptr)
                ErrorStringFormat("%s", error.c_str());
        }
        return gameObject;
    }

    // Tears down a whole subtree: mark, deactivate, children, hierarchy service, own components,
    // then the object. The reference is dead on return.
    void DestroyGameObjectRecursive(GameObject& gameObject)
    {
        // Set before any other code runs. Handlers called from here on that try to destroy this
        // object again through DestroyObjectIfAllowed, or to add a component, are refused because
        // of this mark.
        gameObject.SetDestroying(true);
        if (gameObject.IsActive())
            gameObject.Deactivate(kWillDestroyGameObjectDeactivate);

        std::vector<GameObject*> children;
        gameObject.GetChildren(children);
        // Destroying one child can run code that destroys a sibling. A pointer to that sibling
        // would dangle, while its ID finds nothing and the loop moves on.
        std::vector<int32_t> childIDs;
        for (GameObject* child : children)
            childIDs.push_back(child->GetInstanceID());
        for (int32_t id : childIDs)
        {
            if (GameObject* child = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(id)))
            {
                // A child already marked is being torn down by a call further up the stack, which
                // will finish and free it.
                if (!child->IsDestroying())
                    DestroyGameObjectRecursive(*child);
            }
        }

        GameObjectHierarchyService::Get().WillDestroyGameObject(gameObject);

        // Components go last-added first, so the Transform (first) goes last.
        while (gameObject.GetComponentCount() > 0)
        {
            // Taken anew on each round, since the code called below may change the list.
            int index = gameObject.GetComponentCount() - 1;
            Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(index);
            if (component == nullptr)
            {
                // An entry whose component is gone: drop it.
                gameObject.CheckConsistency();
                // The count is tested again, so the loop relies on CheckConsistency having taken
                // the dead entry out.
                continue;
            }
            // The component is told while it is still attached, then unlinked, then freed, so the
            // list doesn't hold a freed pointer.
            component->WillDestroyComponent();
            gameObject.RemoveComponentInternal(component);
            Object::DestroyAndFree(component);
        }
        Object::DestroyAndFree(&gameObject);
    }

    // The address of this function also serves as the key by which IsDestroyPending recognises a
    // queued destruction, so both places must use the same callback.
    void DestroyDelayedCallback(Object* object, void*)
    {
        GameObjectUtility::DestroyObjectIfAllowed(object, 0);
    }
} // namespace

GameObject* GameObjectUtility::CreateGameObjectFromList(const char* name, uint32_t hideFlags,
                                                        const char* const* componentNames, int componentCount)
{
    std::vector<const char*> names;
    for (int i = 0; i < componentCount; ++i)
    {
        // Null entries are skipped rather than ending the list, unlike in the variadic versions.
        // With a count of 0 the array isn't read at all.
        if (componentNames[i] != nullptr)
            names.push_back(componentNames[i]);
    }
    return CreateGameObjectWithNames(name, hideFlags, names);
}

// The names end with a null pointer, which the caller must pass; without it va_arg would read past
// the arguments. When componentName itself is null, the loop body doesn't run and the object gets
// no components from here.
GameObject* GameObjectUtility::CreateGameObject(const char* name, const char* componentName, ...)
{
    std::vector<const char*> names;
    va_list args;
    va_start(args, componentName);
    for (const char* it = componentName; it != nullptr; it = va_arg(args, const char*))
        names.push_back(it);
    va_end(args);
    return CreateGameObjectWithNames(name, 0, names);
}

// Same null-terminated list as CreateGameObject. The flags are set before the object wakes.
GameObject* GameObjectUtility::CreateGameObjectWithHideFlags(const char* name, uint32_t hideFlags,
                                                             const char* componentName, ...)
{
    std::vector<const char*> names;
    va_list args;
    va_start(args, componentName);
    for (const char* it = componentName; it != nullptr; it = va_arg(args, const char*))
        names.push_back(it);
    va_end(args);
    return CreateGameObjectWithNames(name, hideFlags, names);
}

// The flags are applied exactly as given; none is added here, so the caller decides what is
// hidden.
GameObject* GameObjectUtility::CreateHiddenGameObject(const char* name, uint32_t hideFlags, const char* componentName,
                                                      ...)
{
    std::vector<const char*> names;
    va_list args;
    va_start(args, componentName);
    for (const char* it = componentName; it != nullptr; it = va_arg(args, const char*))
        names.push_back(it);
    va_end(args);
    return CreateGameObjectWithNames(name, hideFlags, names);
}

// Adds one component, or returns null with the reason in `error` when that isn't null. Nothing is
// logged here; that is left to the caller. The unnamed pointer parameter is ignored.
Kolvi::Component* GameObjectUtility::AddComponent(GameObject& gameObject, const Kolvi::Type* type, void*,
                                                  core::string* error)
{
    // An empty message means that no check has failed so far. The null test has to come first
    // because the later ones read from the type.
    core::string message;
    if (type == nullptr || !type->IsRegistered())
        message = "Can't add component because class doesn't exist!";
    else if (!type->IsDerivedFrom<Kolvi::Component>())
        message = core::string("Can't add component because '") + type->GetName() + "' is not derived from Component.";
    else if (type->IsAbstract())
        message = core::string("Can't add component '") + type->GetName() + "' because it is an abstract class.";
    else if (gameObject.IsDestroying())
        message = core::string("Can't add component '") + type->GetName() + "' to " + gameObject.GetName() +
                  " because the game object is being destroyed.";
    // A plain transform gives way to one of a derived kind (a rect transform) while it places
    // nothing yet: no parent, no children; an object made from code with a rect transform.
    Kolvi::Component* replaced = nullptr;
    if (message.empty() && IsUniqueComponentType(type))
    {
        // Asks for the base transform type, so a transform of a derived kind is found too and
        // blocks a second one.
        Kolvi::Component* current = gameObject.QueryComponentByType(GetTransformTypeOrNull());
        std::vector<GameObject*> children;
        if (current != nullptr)
            gameObject.GetChildren(children);
        // Suppose the object has a plain Transform. Adding a derived kind replaces it if there is
        // no parent and no child; adding a plain one again is refused, as the types are equal. If
        // the current one is already of a derived kind, any further transform is refused.
        if (current != nullptr && current->GetType() == GetTransformTypeOrNull() && type != current->GetType() &&
            gameObject.GetParent() == nullptr && children.empty())
            replaced = current;
        else if (current != nullptr)
            message = core::string("Can't add component '") + type->GetName() + "' to " + gameObject.GetName() +
                      " because such a component is already added to the game object!";
    }
    if (!message.empty())
    {
        if (error != nullptr)
            *error = message;
        return nullptr;
    }
    // Made before the old transform goes, so that a failure here leaves the game object as it was.
    Kolvi::Component* component = static_cast<Kolvi::Component*>(Object::Produce(type));
    if (component == nullptr)
    {
        if (error != nullptr)
            *error = core::string("Can't add component '") + type->GetName() + "': it could not be created.";
        return nullptr;
    }
    // The index has to be read now: once the old transform is destroyed it is no longer in the
    // list.
    const int replacedIndex = replaced != nullptr ? gameObject.GetComponentIndex(replaced) : -1;
    // Uses the unchecked level, because DestroyObjectIfAllowed refuses to destroy a transform that
    // has an owner.
    if (replaced != nullptr)
        DestroyObjectHighLevel(replaced);
    // The new component is expected at the end and is moved forward by neighbour swaps, which keep
    // the order of the others. Replacing T in [T, A, B] gives [A, B], then [A, B, R], then [A, R,
    // B] and [R, A, B]. Teardown goes from the back, so a transform left at the end would be
    // destroyed first.
    gameObject.AddComponentInternal(component);
    // The new transform takes the old one's place in the list.
    if (replacedIndex >= 0)
        for (int i = gameObject.GetComponentCount() - 1; i > replacedIndex; --i)
            gameObject.SwapComponents(i, i - 1);
    component->Reset();
    component->ResetFromContext();
    {
        // While this scope lives the component counts as waking, and IsHeldByWakeUp refuses the
        // destruction of it, its game object and that object's ancestors. The braces end the scope
        // before the message is sent.
        const ObjectWakeScope waking(*component);
        component->AwakeFromLoad(gameObject.IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    }
    gameObject.SendMessage(kDidAddComponent, component, TypeOf<Kolvi::Component>());
    return component;
}

Kolvi::Component* GameObjectUtility::AddComponentByName(GameObject& gameObject, const char* className,
                                                        core::string* error)
{
    // Checked here although AddComponent also rejects null, because the class name for the message
    // is known only at this point.
    const Kolvi::Type* type = FindTypeByName(className);
    if (type == nullptr)
    {
        if (error != nullptr)
            *error = core::string("Can't add component '") + (className != nullptr ? className : "") +
                     "' because the class doesn't exist!";
        return nullptr;
    }
    return AddComponent(gameObject, type, nullptr, error);
}

namespace
{
    // The object is waking up, or is the game object (or an ancestor of the game object) of
    // something waking up: its wake-up code is still running on it.
    bool IsHeldByWakeUp(Object& object, GameObject* gameObject)
    {
        for (int32_t id : GetWakingObjectIDs())
        {
            Object* waking = FindObjectByInstanceID(id);
            if (waking == nullptr)
                continue;
            // Applies to objects of any kind, game object or not.
            if (waking == &object)
                return true;
            // Without a game object to compare, identity is the whole test. So another component
            // of the same game object can be destroyed while this one wakes.
            if (gameObject == nullptr)
                continue;
            GameObject* owner = dynamic_kolvi_object_cast<GameObject>(waking);
            if (owner == nullptr)
                if (Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(waking))
                    owner = component->GetGameObjectPtr();
            // Starts at the owner itself. If a component on C wakes, in the hierarchy A/B/C, then
            // A, B and C are all held, while a sibling of C is not.
            for (; owner != nullptr; owner = owner->GetParent())
                if (owner == gameObject)
                    return true;
        }
        return false;
    }
} // namespace

// Null counts as allowed, so callers must test for it themselves. A refusal is logged here.
bool GameObjectUtility::CheckDestroyAllowed(Object* object)
{
    if (object != nullptr && object->TestHideFlag(kDontAllowDestruction))
    {
        ErrorStringFormat("Destroying object \"%s\" is not allowed at this time.", object->GetName());
        return false;
    }
    return true;
}

// The checked way to destroy: each refusal logs an error and leaves the object untouched. The int
// parameter is ignored.
void GameObjectUtility::DestroyObjectIfAllowed(Object* object, int)
{
    if (object == nullptr)
        return;
    if (!CheckDestroyAllowed(object))
        return;

    // Both are null for an object that is neither. Such an object skips the ownership checks and
    // faces just the hide flag and the wake-up test.
    GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object);
    Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(object);

    if ((GetObjectOperationRestrictions() & kDisallowImmediateDestruction) != 0)
    {
        if (component != nullptr)
            ErrorString("Destroying components immediately is not permitted during physics trigger/contact, animation "
                        "event callbacks or OnValidate. You must use Destroy instead.");
        else if (gameObject != nullptr)
            ErrorString("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                        "event callbacks or OnValidate. You must use Destroy instead.");
        if (component != nullptr || gameObject != nullptr)
            return;
    }

    if (gameObject != nullptr)
    {
        if (gameObject->IsDestroying())
        {
            ErrorString("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable "
                        "or OnDestroy.");
            return;
        }
        // Looks at the direct parent: its activation is walking through its children, and removing
        // one now would disturb that walk.
        GameObject* parent = gameObject->GetParent();
        if (parent != nullptr && parent->IsActivating())
        {
            ErrorString("Cannot destroy GameObject while it's parent is being activated or deactivated.");
            return;
        }
    }
    else if (component != nullptr)
    {
        // A detached component has no owner to be in conflict with, so the three checks below
        // don't apply to it.
        GameObject* owner = component->GetGameObjectPtr();
        if (owner != nullptr)
        {
            if (owner->IsDestroying())
            {
                ErrorString("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                            "OnDisable or OnDestroy.");
                return;
            }
            if (owner->IsActivating())
            {
                ErrorString("Cannot destroy Component while GameObject is being activated or deactivated.");
                return;
            }
            // A transform goes with its game object. The recursive teardown removes it without
            // passing through here, so this doesn't block destroying the object as a whole.
            if (IsUniqueComponentType(component->GetType()))
            {
                const char* typeName = component->GetType()->GetName();
                ErrorStringFormat("Can't destroy %s component of '%s'. If you want to destroy the game object, please "
                                  "call 'Destroy' on the game object instead. Destroying the %s component is not "
                                  "allowed.",
                                  typeName, owner->GetName(), typeName);
                return;
            }
        }
    }
    if (IsHeldByWakeUp(*object, gameObject))
    {
        ErrorStringFormat("Destroying object \"%s\" is not allowed at this time.", object->GetName());
        return;
    }
    DestroyObjectHighLevel(object);
}

// Destroys without any permission check; callers answer for that. Null is ignored.
void GameObjectUtility::DestroyObjectHighLevel(Object* object)
{
    if (object == nullptr)
        return;
    if (GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object))
    {
        // The recursion frees the game object too, so falling through to the free at the end would
        // free it twice.
        DestroyGameObjectRecursive(*gameObject);
        return;
    }
    if (Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(object))
    {
        if (GameObject* owner = component->GetGameObjectPtr())
        {
            // A component of an inactive game object gets no deactivation call.
            if (owner->IsActive())
                component->Deactivate(kWillDestroySingleComponentDeactivate);
            component->WillDestroyComponent();
            owner->RemoveComponentInternal(component);
            // Sent after the removal but before the free: receivers see a list without the
            // component, yet can still read the pointer they are given.
            owner->SendMessage(kDidRemoveComponent, component, TypeOf<Kolvi::Component>());
        }
        else
            component->WillDestroyComponent();
    }
    Object::DestroyAndFree(object);
}

// Works on a snapshot. Objects created by a receiver aren't reached, and those destroyed or
// deactivated by an earlier receiver are skipped by the second test.
void GameObjectUtility::SendMessageToAllActive(const MessageIdentifier& message)
{
    std::vector<GameObject*> active;
    GameObject::GetActiveGameObjects(active);
    std::vector<int32_t> ids;
    for (GameObject* gameObject : active)
        ids.push_back(gameObject->GetInstanceID());
    for (int32_t id : ids)
    {
        GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(id));
        if (gameObject != nullptr && gameObject->IsActive())
        {
            // Fresh for each object, so what one receiver leaves in it doesn't reach the next.
            MessageData data;
            gameObject->SendMessageAny(message, data);
        }
    }
}

namespace
{
    // The argument's type travels with it: script receivers take their parameter from it.
    template <class T>
    void SendTypedMessageToAllActive(const MessageIdentifier& message, T argument, const Kolvi::Type* argumentType)
    {
        // Same snapshot by ID as in the version without an argument.
        std::vector<GameObject*> active;
        GameObject::GetActiveGameObjects(active);
        std::vector<int32_t> ids;
        for (GameObject* gameObject : active)
            ids.push_back(gameObject->GetInstanceID());
        for (int32_t id : ids)
        {
            GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(id));
            if (gameObject != nullptr && gameObject->IsActive())
                gameObject->SendMessage(message, argument, argumentType);
        }
    }
} // namespace

void GameObjectUtility::SendMessageToAllActive(const MessageIdentifier& message, bool argument)
{
    // The type passed must describe the C++ type of the argument; the compiler doesn't check that
    // the two agree.
    SendTypedMessageToAllActive(message, argument, Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Bool));
}

void GameObjectUtility::SendMessageToAllActive(const MessageIdentifier& message, int argument)
{
    SendTypedMessageToAllActive(message, argument, Kolvi::Type::FindTypeByPersistentTypeID(kPersistentTypeID_Int));
}

// Begins with the object itself, so its own component wins over one further up. Inactive objects
// are searched as well.
Kolvi::Component* GameObjectUtility::FindComponentInParents(GameObject& gameObject, const Kolvi::Type* type)
{
    for (GameObject* it = &gameObject; it != nullptr; it = it->GetParent())
    {
        if (Kolvi::Component* component = it->QueryComponentByType(type))
            return component;
    }
    return nullptr;
}

// Null ends the override and brings back the lookup by name.
void GameObjectUtility::SetTransformTypeForTests(const Kolvi::Type* type)
{
    g_TransformTypeOverride = type;
}

void GameObjectUtility::SetScriptClassMatcher(ScriptClassMatcher matcher)
{
    g_ScriptClassMatcher = matcher;
}

Kolvi::Component* GameObjectUtility::FindComponentOfTypeOrScriptClass(GameObject& gameObject, const Kolvi::Type* type,
                                                                      void* script)
{
    // All four conditions are needed for the script search. If one fails, the script is ignored
    // and the type decides alone.
    if (type != nullptr && script != nullptr && g_ScriptClassMatcher != nullptr &&
        type->GetPersistentTypeID() == kPersistentTypeID_MonoBehaviour)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Kolvi::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(type) && g_ScriptClassMatcher(component, script))
                return component;
        }
        // No fallback to the type here: some other script component would be the wrong answer.
        return nullptr;
    }
    return gameObject.QueryComponentByType(type);
}

// Depth first, an object's own components before those of its children. The one list is handed
// down the recursion, so results add up in it.
void GameObjectUtility::CollectComponentsInChildren(GameObject& gameObject, bool includeInactive,
                                                    const Kolvi::Type* type, std::vector<Kolvi::Component*>& out)
{
    // Leaves out the whole subtree, since the children are not visited either.
    if (!includeInactive && !gameObject.IsActive())
        return;
    gameObject.GetComponentsOfType(type, out);
    std::vector<GameObject*> children;
    gameObject.GetChildren(children);
    for (GameObject* child : children)
        CollectComponentsInChildren(*child, includeInactive, type, out);
}

// For an object Hand under Arm under Root, or a component on Hand, the text is "Root/Arm/Hand".
// Null, a component without a game object and other kinds of object give an empty string.
core::string GameObjectUtility::GetHierarchyPathText(Object* object)
{
    GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(object);
    if (gameObject == nullptr)
    {
        if (Kolvi::Component* component = dynamic_kolvi_object_cast<Kolvi::Component>(object))
            gameObject = component->GetGameObjectPtr();
    }
    if (gameObject == nullptr)
        return core::string();
    core::string path = gameObject->GetName();
    // Climbs towards the root, so each name goes in front of what is there.
    for (GameObject* it = gameObject->GetParent(); it != nullptr; it = it->GetParent())
        path = core::string(it->GetName()) + "/" + path;
    return path;
}

// Finds calls queued by DestroyObjectDelayed: same callback, the object's ID and null user data,
// which the null matcher compares by equality. Changing the user data there would make this return
// false.
bool GameObjectUtility::IsDestroyPending(const Object& object)
{
    // Without a manager nothing can be queued (and none is made for asking).
    const DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        GetManagerFromContextOfType(kDelayedCallManager, TypeOf<DelayedCallManager>()));
    return manager != nullptr &&
           manager->HasDelayedCall(object.GetInstanceID(), DestroyDelayedCallback, nullptr, nullptr);
}

// With both frame-rate bits the base is the lower of fixed and game time, and a pass of either
// kind can run the call. At fixed time 4.5 and game time 5.0, a delay of 1 is due at 5.5. A zero
// or negative delay is due at once but still waits for a pass. If the object is gone by then, the
// call is dropped.
void DestroyObjectDelayed(Object* object, float delay)
{
    if (object == nullptr)
        return;
    GetDelayedCallManager().CallDelayed(DestroyDelayedCallback, object, nullptr, nullptr,
                                        DelayedCallManager::kRunFixedFrameRate |
                                            DelayedCallManager::kRunDynamicFrameRate |
                                            DelayedCallManager::kDestroyObjectCall,
                                        delay);
}
