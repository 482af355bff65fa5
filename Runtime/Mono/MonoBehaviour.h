#pragma once
// MonoBehaviour: the component that carries a script, a managed object of a
// class derived from KolviEngine.MonoBehaviour. It joins the update, fixed and
// late managers for the messages its class has, calls Awake, OnEnable, Start,
// the per-frame messages, OnDisable and OnDestroy in the engine's order
// through ScriptingInvocation, and owns the behaviour's coroutines. A managed
// exception is logged with the behaviour as context; a throwing Awake disables
// the behaviour.
//
// Main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class MonoScriptCache;
struct Coroutine;

class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

  public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool IsScriptBacked() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasPerInstanceSerializationLayout() const override { return true; }
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;

    void Update() override { CallUpdateMethod(0); }
    void LateUpdate() override { CallUpdateMethod(1); }
    void FixedUpdate() override { CallUpdateMethod(2); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Binds the script class and creates the managed instance (constructor
    // run, exceptions logged). The execution order applies when the class's
    // shared cache record is made, i.e. by its first behaviour. The behaviour
    // must not yet be awake.
    void SetScriptClass(ScriptingClassPtr klass, int32_t executionOrder = 0);
    ScriptingClassPtr GetScriptClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    bool IsInstanceAlive() const;
    int32_t GetExecutionOrder() const;

    void CallUpdateMethod(int message);
    void CallAwake();
    int CallStart();
    // Invokes a method with no or one argument; a returned enumerator starts a
    // coroutine (the record is returned when it keeps running).
    Coroutine* CallMethodInferringParameters(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    // Invokes a message method with the behaviour as exception context; true when it completed.
    bool CallMessage(int message);

    // Coroutines.
    bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
    ScriptingObjectPtr StartCoroutineManaged(const char* methodName, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr enumerator);
    void StopCoroutine(const char* methodName);
    void StopCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutines();
    void StopCoroutineRecord(Coroutine* coroutine);
    static ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
    int GetActiveCoroutineCount() const;
    bool IsGameObjectBeingDeactivated() const { return m_Deactivating; }

    Coroutine& GetCoroutineListHead() { return *m_CoroutineHead; }

    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }

  protected:
    ~MonoBehaviour() override;

  private:
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    void ReleaseScript();
    bool HasGameObjectAndActive() const;

    core::string m_Name;
    Coroutine* m_CoroutineHead;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    MonoScriptCache* m_ScriptCache = nullptr;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_IsDestroying = 0;
    bool m_Deactivating = false;
};

// Produces a MonoBehaviour with the script class on the game object and wakes
// it (Awake/OnEnable when the game object is active). Null when the class is
// not a behaviour script.
MonoBehaviour* AddScriptComponent(GameObject& gameObject, ScriptingClassPtr klass, int32_t executionOrder = 0);

// Registers MonoBehaviour with the type registry, the script-class matcher and
// the behaviour internal calls. Idempotent.
void RegisterMonoBehaviourClass();
bool IsObjectMonoBehaviour(Object* object);
