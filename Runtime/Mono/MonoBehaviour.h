#pragma once
// MonoBehaviour: the component that carries a script, a managed object of a
// class derived from KolviEngine.MonoBehaviour. It joins the update, fixed and
// late managers for the messages its class has, calls Awake, OnEnable, Start,
// the per-frame messages, OnDisable and OnDestroy in the engine's order
// through ScriptingInvocation, and owns the behaviour's coroutines. A managed
// exception is logged with the behaviour as context; a throwing Awake disables
// the behaviour.
//
// Stored form: the Behaviour part, "m_Script" ("PPtr<MonoScript>"), "m_Name"
// (the own name, used without a game object), then the script's serialized
// fields when the behaviour has a managed instance. Reading binds the stored
// script's class and creates the managed instance before the fields.
//
// Main thread (loaders read the stored form on their thread).

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/IManagedObjectHost.h"
#include "Runtime/Mono/ManagedMonoBehaviourRef.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <vector>

class MonoScript;
class MonoScriptCache;
class MessageData;
struct Coroutine;
struct MonoBehaviourGUIState;

class MonoBehaviour : public Behaviour, public IManagedObjectHost
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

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

    // Each pass's call, with CallUpdateMethod's work made in place for its message.
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Binds the script class and creates the managed instance (constructor
    // run, exceptions logged). The execution order applies when the class's
    // shared cache record is made, i.e. by its first behaviour. The behaviour
    // must not yet be awake.
    void SetScriptClass(ScriptingClassPtr klass, int32_t executionOrder = 0);
    // Binds the class with an existing managed instance (made by managed
    // code); no constructor runs. Null instance: as SetScriptClass.
    void BindScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    ScriptingClassPtr GetScriptClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // Binds the behaviour to a script asset (null unbinds) as the reference
    // allows; a registered behaviour leaves and rejoins its managers. False
    // when the script is refused.
    bool SetScript(MonoScript* script);
    // The stored script asset, loaded when needed; null when missing.
    MonoScript* GetScript() const { return m_ManagedRef.GetScript(); }
    ManagedMonoBehaviourRef& GetManagedReference() override { return m_ManagedRef; }
    const ManagedMonoBehaviourRef& GetManagedReference() const { return m_ManagedRef; }
    // Lets the managed instance go and releases the script record.
    void ReleaseManagedObject() { m_ManagedRef.ReleaseInstance(*this); }
    void ReleaseManagedObjectForOwner() override { ReleaseManagedObject(); }
    // Component adding: the component classes named by the RequireComponent
    // attributes of `klass` and its bases (cached per class). `list` is
    // emptied first unless the answer is cached, in which case it is appended.
    static void GetRequiredComponentsOfClass(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& list);
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    bool IsInstanceAlive() const;
    int32_t GetExecutionOrder() const;

    void CallUpdateMethod(int message);
    void CallAwake();
    int CallStart();
    // Invokes a method with no or one argument; a returned enumerator starts a
    // coroutine (the record is returned when it keeps running).
    Coroutine* CallMethodInferringParameters(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    // Invokes a method with no or one argument, exceptions not logged. The
    // argument is passed by the parameter's kind (int, float and double convert
    // into one another; other kinds must match); a kind that cannot be passed
    // here goes through the managed SetupCoroutine.InvokeMember. A missing or
    // surplus parameter is logged as an error and nothing is called (null).
    ScriptingObjectPtr InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                      ScriptingExceptionPtr* exceptionOut);
    // Invokes a message method with the behaviour as exception context; true when it completed.
    bool CallMessage(int message);

    // Coroutines.
    bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
    ScriptingObjectPtr StartCoroutineManaged(const char* methodName, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr enumerator);
    void StopCoroutine(const char* methodName);
    void StopCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutinesOnDeactivate();
    void StopCoroutineRecord(Coroutine* coroutine);
    static ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
    int GetActiveCoroutineCount() const;
    bool IsGameObjectBeingDeactivated() const { return m_Deactivating; }

    Coroutine& GetCoroutineListHead() { return *m_CoroutineHead; }

    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }

    // A behaviour whose late update has nothing to do says so, and leaves the late pass (at
    // once, the pass under way included) until it says it has work again: then it rejoins at
    // the end of its order's list from the next late pass on, as a behaviour enabled again
    // does. Joining the update lists anew (enabled, activated) clears the word; while the
    // behaviour is off the lists it only records it. Thousands of behaviours with nothing to
    // do would each cost the pass a miss and a call into their script every frame.
    void SetLateUpdateIdle(bool idle);
    bool IsLateUpdateIdle() const { return m_LateUpdateIdle != 0; }
    // The same for the update pass: a behaviour whose objects are stepped by one of them, from
    // one loop, leaves the pass while another calls its step, and rejoins it when it is told to.
    void SetUpdateIdle(bool idle);
    bool IsUpdateIdle() const { return m_UpdateIdle != 0; }

    // Engine messages (MonoBehaviourMessages.cpp): the message handler's
    // dispatch functions for script classes, and the supported-messages mask.
    static void DispatchMessage(void* receiver, int32_t messageID, MessageData& data);
    static bool CanHandleMessage(void* receiver, int32_t messageID);
    uint32_t GetSupportedMessages() override;
    // A result of a method declared to return System.Collections.IEnumerator starts a coroutine
    // named after the method: its record while it keeps running, else null.
    Coroutine* StartCoroutineIfEnumerator(ScriptingObjectPtr result, ScriptingMethodPtr method);
    // Binds an existing managed instance (made by managed `new`) as this
    // behaviour's script object; no constructor runs.
    void SetScriptClassWithInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);

    // Hooks other modules drive (MonoBehaviourRenderHooks.cpp; the modules
    // reach them through MonoBehaviourHooks.h).
    void CallOnRenderObject();
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);
    void AddImageEffect();
    void RemoveImageEffect();
    int32_t DoGUI(int32_t a, int32_t b, int32_t c);
    MonoBehaviourGUIState* GetOrCreateGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value ? 1 : 0; }
    int32_t GetGUILayoutFlag() const { return m_GUILayoutFlag; }
    void* GetOrCreateAudioCustomFilter();
    void* GetAudioCustomFilterDSP();
    // The filter the audio module made for the behaviour, or null (nothing is created).
    void* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    void SetAudioCustomFilterBypass(bool bypass);
    BehaviourListNode& GetOnRenderObjectNode() { return m_OnRenderObjectNode; }
    BehaviourListNode& GetOnGUINode() { return m_OnGUINode; }

  protected:
    ~MonoBehaviour() override;

  private:
    // CallUpdateMethod for one message, made in place by the pass's call.
    template <int message> void CallUpdateMethodFor();
    // Leaves or rejoins one pass, whose list holds `node` while the flag is clear.
    void SetPassIdle(uint8_t& flag, BehaviourListNode& node, BaseBehaviourManager& manager, int message, bool idle);
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    void ReleaseScript();
    bool HasGameObjectAndActive() const;
    void AddRenderAndGUIHooks();
    void RemoveRenderAndGUIHooks();
    void ReleaseModuleHooks();

    friend class ManagedMonoBehaviourRef;

    // What the update and late-update passes read of each behaviour come first, next to
    // the object's first line: a pass walks thousands of behaviours, and each line more is
    // one more miss each.
    // The managed reference's current record (owned by the reference, kept
    // here so that per-frame calls reach the method table in one step).
    MonoScriptCache* m_ScriptCache = nullptr;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_IsDestroying = 0;
    bool m_Deactivating = false;
    uint8_t m_LateUpdateIdle = 0;
    uint8_t m_UpdateIdle = 0;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    core::string m_Name;
    Coroutine* m_CoroutineHead;
    ManagedMonoBehaviourRef m_ManagedRef;
    BehaviourListNode m_OnRenderObjectNode{this};
    BehaviourListNode m_OnGUINode{this};
    MonoBehaviourGUIState* m_GUIState = nullptr;
    int32_t m_GUILayoutFlag = 1;
    void* m_AudioCustomFilter = nullptr;
};

// Produces a MonoBehaviour with the script class on the game object and wakes
// it (Awake/OnEnable when the game object is active). Null when the class is
// not a behaviour script.
MonoBehaviour* AddScriptComponent(GameObject& gameObject, ScriptingClassPtr klass, int32_t executionOrder = 0);

// Registers MonoBehaviour with the type registry, the script-class matcher and
// the behaviour internal calls. Idempotent.
void RegisterMonoBehaviourClass();
// The message handler's dispatch functions for MonoBehaviour and the internal
// calls of messages and object queries (MonoBehaviourMessages.cpp). Idempotent.
void RegisterMonoBehaviourMessageHandling();
bool IsObjectMonoBehaviour(Object* object);
