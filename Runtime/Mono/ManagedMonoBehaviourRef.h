#pragma once
// ManagedMonoBehaviourRef: the script reference embedded in every
// MonoBehaviour (behaviours on game objects and ScriptableObject hosts). It
// answers the reference's questions for a behaviour: its instance is the
// owner's cached scripting object, a behaviour on a game object refuses
// ScriptableObject scripts, a registered behaviour leaves and rejoins its
// managers around a change of class. It keeps a copy of the record's method
// table so that per-frame calls reach it in one step.
//
// Every operation's owner must be a MonoBehaviour. Main thread.

#include "Runtime/Mono/SerializableManagedRef.h"

class ManagedMonoBehaviourRef : public SerializableManagedRef
{
  public:
    ManagedMonoBehaviourRef() = default;

    // A behaviour without a live instance uses no script method.
    bool SkipMethodLookup(const Object& owner, const char* name) const override;
    bool HasInstance(const Object& owner) const override;
    ScriptingObjectPtr GetInstance(const Object& owner) const override;
    void SetInstance(Object& owner, ScriptingObjectPtr instance) override;
    core::string GetOwnerName(const Object& owner) const override;
    bool WillDestroyHost(Object& owner) override;
    void SetClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing) override;
    ScriptingClassPtr GetClassOrWarning(Object& owner) const override;
    core::string GetScriptErrorMessage(const Object& owner) const override;
    bool AcceptScript(const Object& owner, MonoScript* script) const override;
    bool CanInstantiate(Object& owner, const MonoScript& script, ScriptingClassPtr klass) const override;
    bool IsAcceptedKind(int kind) const override;
    ManagedMonoBehaviourRef* AsSerializableManagedRef() override { return this; }
    void SetCacheRecord(Object& owner, MonoScriptCache* record) override;

    // The method of a message-table entry; null without a record or entry.
    ScriptingMethodPtr GetMethod(int message) const
    {
        return message >= 0 && message < m_MethodCount ? m_Methods[message] : nullptr;
    }

  private:
    ScriptingMethodPtr const* m_Methods = nullptr;
    int m_MethodCount = 0;
};
