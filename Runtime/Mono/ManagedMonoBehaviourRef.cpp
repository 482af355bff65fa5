/*
 * Answers a script reference's questions for an owner that is a MonoBehaviour, using the owner's
 * cached scripting object as the instance. SetCacheRecord is where the record, the copied method
 * table and the owner's own record pointer change together, and GetMethod and the owner's message
 * calls depend on that. The script kind decides the rest: which scripts the owner accepts, which
 * can be instantiated, which error text applies and whether destruction sends the disable messages
 * from here.
 */
#include "Runtime/Mono/ManagedMonoBehaviourRef.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstdio>

namespace
{
    // An unchecked downcast: passing an owner of another type is undefined behaviour.
    MonoBehaviour& AsBehaviour(Object& owner)
    {
        return static_cast<MonoBehaviour&>(owner);
    }
    const MonoBehaviour& AsBehaviour(const Object& owner)
    {
        return static_cast<const MonoBehaviour&>(owner);
    }

    bool IsScriptableKind(int kind)
    {
        return kind == kScriptKindScriptableObject || kind == kScriptKindScriptableObjectOther;
    }
} // namespace

bool ManagedMonoBehaviourRef::SkipMethodLookup(const Object& owner, const char*) const
{
    return owner.GetCachedScriptingObject() == nullptr;
}

bool ManagedMonoBehaviourRef::HasInstance(const Object& owner) const
{
    return owner.GetCachedScriptingObject() != nullptr;
}

ScriptingObjectPtr ManagedMonoBehaviourRef::GetInstance(const Object& owner) const
{
    return owner.GetCachedScriptingObject();
}

void ManagedMonoBehaviourRef::SetInstance(Object& owner, ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        owner.SetCachedScriptingObject(nullptr);
    else
        Scripting::ConnectManagedWrapper(instance, &owner);
}

core::string ManagedMonoBehaviourRef::GetOwnerName(const Object& owner) const
{
    const char* name = owner.GetName();
    return core::string(name != nullptr ? name : "(null)");
}

// Sends the disable messages to hosts that no behaviour manager disables, and answers whether the
// instance outlived them. A plain behaviour returns true at once, because it hears OnDisable from
// MonoBehaviour::RemoveFromManager.
bool ManagedMonoBehaviourRef::WillDestroyHost(Object& owner)
{
    MonoBehaviour& behaviour = AsBehaviour(owner);
    if (!HasInstance(owner) || m_ScriptCache == nullptr)
        return true;
    const bool stateMachine = m_ScriptCache->IsStateMachineBehaviour();
    const bool scriptable = !stateMachine && IsScriptableKind(m_ScriptCache->GetScriptKind());
    // The same choice MonoBehaviour::AwakeFromLoad makes for waking: a persistent state-machine
    // behaviour that animators do not share is not enabled there, so it is not disabled here.
    const bool stateMachineOwned = stateMachine && (m_ScriptCache->IsSharedBetweenAnimators() || !owner.IsPersistent());
    if (!scriptable && !stateMachineOwned)
        return true;
    if (GetMethod(kMessageOnDisable) != nullptr)
        behaviour.CallMessage(kMessageOnDisable);
    // OnDisable is script code and may destroy the object, so the instance is checked again before
    // the second message and for the result.
    if (behaviour.IsInstanceAlive() && GetMethod(kMessageOnDisableInternal) != nullptr)
        behaviour.CallMessage(kMessageOnDisableInternal);
    return behaviour.IsInstanceAlive();
}

void ManagedMonoBehaviourRef::SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    MonoBehaviour& behaviour = AsBehaviour(owner);
    // Leaves the managers while the old class is still bound, so that OnDisable goes to the old
    // class's methods and the pending Start is cancelled by them.
    if (behaviour.IsAddedToManager())
        behaviour.RemoveFromManager();
    SerializableManagedRef::SetClass(owner, klass, existing);
    // Asked afresh, since OnDisable has run in between and may have changed the answer. Joining
    // now picks the update lists by the new class's methods.
    if (behaviour.IsAddedToManager())
        behaviour.AddToManager();
}

// Returns the class, or logs a warning tied to the owner and returns null. The warning is repeated
// on each call while the class is missing.
ScriptingClassPtr ManagedMonoBehaviourRef::GetClassOrWarning(Object& owner) const
{
    if (ScriptingClassPtr klass = GetClass())
        return klass;
    GameObject* go = AsBehaviour(owner).GetGameObjectPtr();
    char text[1024];
    snprintf(text, sizeof(text), "The referenced script on this Behaviour (Game Object '%s') is missing!",
             go != nullptr ? go->GetName() : "<null>");
    DebugStringToFile(text, "Runtime/Mono/ManagedMonoBehaviourRef", 0, kLogMessageFlagScriptingWarning,
                      owner.GetInstanceID());
    return nullptr;
}

// Gives the error text for a script kind that cannot run, or an empty string for the other kinds.
// The formats share one snprintf below, so each must hold exactly one %s. An abstract class
// Enemy.Base gives "The class named 'Enemy.Base' is abstract. The script class can't be
// abstract!".
core::string ManagedMonoBehaviourRef::GetScriptErrorMessage(const Object&) const
{
    const char* format = nullptr;
    switch (GetScriptKind())
    {
    case kScriptKindNoClass:
        format = "The referenced script (%s) on this Behaviour is missing!";
        break;
    case kScriptKindGeneric:
        format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!";
        break;
    case kScriptKindInterface:
        format = "The class named '%s' is an interface. The script can't be an interface!";
        break;
    case kScriptKindAbstract:
        format = "The class named '%s' is abstract. The script class can't be abstract!";
        break;
    case kScriptKindDoesNotExist:
        format = "The class named '%s' does not exist!";
        break;
    case kScriptKindNotDerived:
        format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!";
        break;
    case kScriptKindUninitialized:
        format = "The class named '%s' is not yet initialized!";
        break;
    default:
        return core::string();
    }
    core::string name = GetScriptFullClassName();
    char text[1024];
    snprintf(text, sizeof(text), format, name.empty() ? "Unknown" : name.c_str());
    return core::string(text);
}

// A null script is accepted on every owner. Without a game object the first script may be of any
// kind, but once the reference holds a ScriptableObject kind a behaviour script is refused. On a
// game object only the ScriptableObject kinds are refused; an abstract or missing class passes
// here and is turned down by CanInstantiate.
bool ManagedMonoBehaviourRef::AcceptScript(const Object& owner, MonoScript* script) const
{
    if (script == nullptr)
        return true;
    const int kind = script->GetCachedScriptKind();
    if (AsBehaviour(owner).GetGameObjectPtr() == nullptr)
    {
        if (m_Script == 0)
            return true;
        if (IsScriptableKind(GetScriptKind()))
            return kind != kScriptKindBehaviour;
        return true;
    }
    return !IsScriptableKind(kind);
}

bool ManagedMonoBehaviourRef::CanInstantiate(Object& owner, const MonoScript& script, ScriptingClassPtr klass) const
{
    const int kind = script.GetCachedScriptKind();
    if (kind == kScriptKindBehaviour || IsScriptableKind(kind))
        return true;
    char text[1024];
    if (kind == kScriptKindAbstract)
        snprintf(text, sizeof(text), "Can not create instance of abstract class '%s'.",
                 klass ? ScriptingClassGetName(klass) : "");
    else
        snprintf(text, sizeof(text),
                 "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                 klass ? ScriptingClassGetName(klass) : "");
    DebugStringToFile(text, "Runtime/Mono/ManagedMonoBehaviourRef", 0, kLogMessageFlagError, owner.GetInstanceID());
    return false;
}

bool ManagedMonoBehaviourRef::IsAcceptedKind(int kind) const
{
    return kind == kScriptKindBehaviour || IsScriptableKind(kind);
}

void ManagedMonoBehaviourRef::SetCacheRecord(Object& owner, MonoScriptCache* record)
{
    // The base call must come first, as it sets m_ScriptCache, which the next lines read. A null
    // record leaves a null table with count 0, so GetMethod answers null for every message.
    SerializableManagedRef::SetCacheRecord(owner, record);
    m_Methods = m_ScriptCache != nullptr ? m_ScriptCache->GetMethods() : nullptr;
    m_MethodCount = m_ScriptCache != nullptr ? m_ScriptCache->GetMethodCount() : 0;
    AsBehaviour(owner).m_ScriptCache = m_ScriptCache;
}
