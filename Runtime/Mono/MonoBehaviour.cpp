/*
 * Connects a managed script instance to the engine's object life cycle and per-frame updates.
 * Loading or activation leads to AddToManager, which queues Start, joins the update lists the
 * script has methods for and runs Awake and OnEnable; RemoveFromManager undoes this. The cached
 * script record supplies methods, kind and order, and m_DidAwake and m_DidStart keep Awake and
 * Start to one run each. Script code can destroy or disable its own behaviour in any call, so the
 * instance is checked again after each one. The end of the code registers the class and its
 * internal calls.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectWakeScope.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/UnsafeUtilityBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingMessageInvoke_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <cstdio>

namespace
{
    // Loaders bind a behaviour's script reference as they create it.
    const TypeAttribute kMonoBehaviourAttributes[] = {{kTypeAttributeManagedReferenceHolder, 1}};
} // namespace
DEFINE_OBJECT_FACTORY(MonoBehaviour)
IMPLEMENT_REGISTER_CLASS_FULL(MonoBehaviour, "MonoBehaviour", "", "Core", kPersistentTypeID_MonoBehaviour,
                              KOLVI_OBJECT_FACTORY_NAME(MonoBehaviour), nullptr, nullptr, nullptr,
                              kMonoBehaviourAttributes, 1)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
    int CallStartCallback(Object* object, void*)
    {
        return static_cast<MonoBehaviour*>(object)->CallStart();
    }
    // The function the delayed-call queue runs for Start. RemoveFromManager cancels by the same
    // function and instance ID, so both places have to name this one.
    void DelayedStart(Object* object, void* userData)
    {
        CallStartCallback(object, userData);
    }
} // namespace

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_UpdateNode(this), m_LateUpdateNode(this), m_FixedUpdateNode(this), m_Name(kMemString)
{
    // A sentinel for a circular list: an empty list is the head linked to itself, and a walk ends
    // when it comes back to the head.
    m_CoroutineHead = new Coroutine();
    m_CoroutineHead->listPrev = m_CoroutineHead;
    m_CoroutineHead->listNext = m_CoroutineHead;
}

// Deletes only the list's sentinel; running coroutines are stopped earlier, by MainThreadCleanup
// or Deactivate. The hooks and the script are also released in MainThreadCleanup, so both releases
// have to bear being repeated.
MonoBehaviour::~MonoBehaviour()
{
    ReleaseModuleHooks();
    ReleaseScript();
    delete m_CoroutineHead;
}

void MonoBehaviour::ReleaseScript()
{
    // The alias only mirrors the reference's record, so releasing it there clears both.
    m_ManagedRef.SetCacheRecord(*this, nullptr);
}

// Attaches an existing managed instance, or none, together with its class. The script ID stays 0
// when there is no script manager, no class or no MonoScript for the class.
void MonoBehaviour::BindScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    MonoScriptCache* record = MonoScriptCache::GetOrCreate(klass, this, 0);
    // Takes a reference for the record handed to SetClassWithRecord; nothing in this method gives
    // it back.
    record->Retain();
    int32_t script = 0;
    if (MonoManager* manager = GetMonoManagerPtr())
        if (MonoScript* found = klass ? FindMonoScriptForClass(manager->GetScriptIDs(), klass) : nullptr)
            script = found->GetInstanceID();
    m_ManagedRef.SetClassWithRecord(*this, record, script, instance);
}

// The script reference goes first, then the name, then the script's own fields, and reading relies
// on the same order as writing. The class named by the first part decides which fields the last
// part has.
template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_ManagedRef.Transfer(transfer, *this, SerializableManagedRef::kTransferScriptReference);
    transfer.Transfer(m_Name, "m_Name");
    // The instance must exist before its fields can be read into it.
    if (transfer.IsReading())
        m_ManagedRef.RebindAfterRead(*this);
    m_ManagedRef.Transfer(transfer, *this, SerializableManagedRef::kTransferScriptFields);
}

// Returns false with nothing changed when the reference refuses the script. Otherwise a registered
// behaviour leaves its managers under the old script and joins them under the new one.
bool MonoBehaviour::SetScript(MonoScript* script)
{
    if (!m_ManagedRef.AcceptScript(*this, script))
        return false;
    const bool registered = IsAddedToManager();
    if (registered)
        RemoveFromManager();
    m_ManagedRef.SetScript(*this, script);
    // Rejoins only if the behaviour was registered before and still is: the OnDisable sent by
    // RemoveFromManager may have changed that.
    if (registered && IsAddedToManager())
        AddToManager();
    return true;
}

// Takes the object apart from the outside in. It leaves the update lists first, so that no frame
// pass reaches it, and stops its coroutines while the instance is still attached; the script
// record goes after the instance.
void MonoBehaviour::MainThreadCleanup()
{
    RemoveFromUpdateLists();
    StopAllCoroutinesOnDeactivate();
    ReleaseModuleHooks();
    SetCachedScriptingObject(nullptr);
    ReleaseScript();
    Super::MainThreadCleanup();
}

// A component answers with its game object's name, and m_Name counts only without one. The pointer
// is borrowed from whichever holds the name, so it should not be kept across a rename.
const char* MonoBehaviour::GetName() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // Renames the whole game object, and with it the name its other behaviours report; m_Name
    // stays as it was.
    if (GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name.assign(name);
}

// Like BindScriptInstance, but the caller gives the execution order for the record and no existing
// instance is passed on.
void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, int32_t executionOrder)
{
    MonoScriptCache* record = MonoScriptCache::GetOrCreate(klass, this, executionOrder);
    record->Retain();
    int32_t script = 0;
    if (MonoManager* manager = GetMonoManagerPtr())
        if (MonoScript* found = klass ? FindMonoScriptForClass(manager->GetScriptIDs(), klass) : nullptr)
            script = found->GetInstanceID();
    m_ManagedRef.SetClassWithRecord(*this, record, script, nullptr);
}

ScriptingClassPtr MonoBehaviour::GetScriptClass() const
{
    return m_ScriptCache ? m_ScriptCache->GetClass() : nullptr;
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    return m_ScriptCache ? m_ScriptCache->GetExecutionOrder() : 0;
}

IManagedObjectHost* CastToManagedObjectHost(Object* object)
{
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return nullptr;
    // The cast has to be made here, where the full type is known: the host is a second base, so
    // the returned address can differ from the object's.
    return static_cast<MonoBehaviour*>(object);
}

void MonoBehaviour::GetRequiredComponentsOfClass(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& list)
{
    ManagedAttributeManager::GetRequiredComponents(klass, list);
}

// Two conditions: a wrapper is attached, and the wrapper still points to a native object. A
// wrapper can outlive the engine object, and then its stored pointer is null.
bool MonoBehaviour::IsInstanceAlive() const
{
    ScriptingObjectPtr instance = GetCachedScriptingObject();
    return instance != nullptr && ScriptingObjectGetCachedPtr(instance) != nullptr;
}

bool MonoBehaviour::HasGameObjectAndActive() const
{
    return IsActive();
}

namespace
{
    // The cache keeps only parameterless instance methods for the messages; called through the
    // runtime's message call, without an argument block or a result, as this runs once per
    // behaviour per frame. The caller has checked that the method exists and the instance is
    // alive.
    bool InvokeMessageMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method)
    {
        ScriptingExceptionPtr exception;
        ScriptingMethodInvokeMessage(method, behaviour.GetInstance(), &exception);
        if (exception == nullptr)
            return true;
        Scripting::LogException(exception, behaviour.GetInstanceID(), nullptr, true);
        return false;
    }
} // namespace

// False can mean no such method, no living instance or an exception, which has been logged by
// then. A caller that needs to tell them apart has to check the method and the instance itself, as
// CallAwake does.
bool MonoBehaviour::CallMessage(int message)
{
    ScriptingMethodPtr method = m_ScriptCache ? m_ScriptCache->GetMethod(message) : nullptr;
    if (method == nullptr || !IsInstanceAlive())
        return false;
    return InvokeMessageMethod(*this, method);
}

void MonoBehaviour::AddToUpdateLists()
{
    if (m_ScriptCache == nullptr)
        return;
    // Joining starts with both passes awake. A flag left at 1 while the node is on its list would
    // make a later SetUpdateIdle(false) add the node a second time.
    m_LateUpdateIdle = 0;
    m_UpdateIdle = 0;
    const int32_t order = GetExecutionOrder();
    // A node joins only the passes its script has a method for, so a script with Update alone
    // costs nothing in the fixed and late passes.
    if (m_ScriptCache->GetMethod(kMessageUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (m_ScriptCache->GetMethod(kMessageFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (m_ScriptCache->GetMethod(kMessageLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    AddRenderAndGUIHooks();
}

// Takes one node off its pass, or puts it back, without touching enabled state or messages.
// SetUpdateIdle(true) sets the flag and unlinks the node; a first SetUpdateIdle(false) clears the
// flag and links it again, and a second finds the flag at 0 and returns, so the node is not added
// twice.
void MonoBehaviour::SetPassIdle(uint8_t& flag, BehaviourListNode& node, BaseBehaviourManager& manager, int message,
                                bool idle)
{
    if (idle)
    {
        flag = 1;
        node.RemoveFromList();
        return;
    }
    if (flag == 0)
        return;
    flag = 0;
    // A behaviour that left its managers while idle only has its flag cleared; AddToUpdateLists
    // links the node when it joins again.
    if (IsAddedToManager() && m_ScriptCache != nullptr && m_ScriptCache->GetMethod(message))
        manager.AddBehaviour(node, GetExecutionOrder());
}

void MonoBehaviour::SetLateUpdateIdle(bool idle)
{
    SetPassIdle(m_LateUpdateIdle, m_LateUpdateNode, GetLateBehaviourManager(), kMessageLateUpdate, idle);
}

void MonoBehaviour::SetUpdateIdle(bool idle)
{
    SetPassIdle(m_UpdateIdle, m_UpdateNode, GetBehaviourManager(), kMessageUpdate, idle);
}

// Unlinks all three nodes without asking which were linked. Most scripts join only some passes, so
// RemoveFromList has to accept a node that is on no list.
void MonoBehaviour::RemoveFromUpdateLists()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    RemoveRenderAndGUIHooks();
}

// Brings an enabled behaviour to life: queue Start, join the lists, Awake once, then the internal
// and the script's OnEnable. State-machine behaviours never join; AwakeFromLoad wakes them
// instead.
void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr || m_ScriptCache->IsStateMachineBehaviour())
        return;
    // Queued on every join, even when Start has already run; CallStart then returns at once. If an
    // update comes before the queued call, CallUpdateMethod runs Start itself and the queued call
    // finds it done.
    if (m_ScriptCache->GetMethod(kMessageStart) || m_ScriptCache->GetMethod(kMessageMain))
        GetDelayedCallManager().CallDelayed(&DelayedStart, GetInstanceID(), nullptr, nullptr, 7, -10.0);
    AddToUpdateLists();
    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may have destroyed or disabled the behaviour, and CallAwake disables it after an
        // exception. In these cases OnEnable must not follow.
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    if (m_ScriptCache->GetMethod(kMessageOnEnableInternal) && HasGameObjectAndActive())
        CallMessage(kMessageOnEnableInternal);
    if (m_ScriptCache->GetMethod(kMessageOnEnable))
    {
        if (HasGameObjectAndActive())
            CallMessage(kMessageOnEnable);
        if (!IsInstanceAlive() || !GetEnabled())
            return;
    }
    // Only a behaviour that survived its Awake and OnEnable still enabled
    // takes part in rendering and audio filtering.
    AddImageEffect();
    // Lifts the bypass that RemoveFromManager sets, so the filter runs only between a completed
    // join and the next removal.
    SetAudioCustomFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    // Off the lists before any script code runs, so OnDisable cannot leave the behaviour on a pass
    // if it destroys the instance.
    RemoveFromUpdateLists();
    RemoveImageEffect();
    if (m_ScriptCache == nullptr || m_ScriptCache->IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    // OnDisable goes only to a behaviour whose Awake has run. The instance is checked again before
    // each later step, because each message may destroy it.
    if (IsInstanceAlive() && m_DidAwake)
        CallMessage(kMessageOnDisable);
    if (IsInstanceAlive() && m_DidAwake)
        CallMessage(kMessageOnDisableInternal);
    // Withdraws a Start that has not run yet, so that a behaviour disabled before its first frame
    // does not start while off. The next AddToManager queues it again.
    if (IsInstanceAlive() && (m_ScriptCache->GetMethod(kMessageStart) || m_ScriptCache->GetMethod(kMessageMain)))
        GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &DelayedStart, nullptr, nullptr);
    // The filter keeps running through OnDisable; it is bypassed once the behaviour is off.
    if (IsInstanceAlive())
        SetAudioCustomFilterBypass(true);
}

void MonoBehaviour::CallAwake()
{
    // Set before any script code: if Awake causes the behaviour to join its managers again,
    // AddToManager finds the flag set and does not run Awake twice.
    m_DidAwake = 1;
    if (m_ScriptCache == nullptr)
        return;
    if (m_ScriptCache->GetMethod(kMessageInternalAwake))
        CallMessage(kMessageInternalAwake);
    if (m_ScriptCache->GetMethod(kMessageAwake))
    {
        const bool completed = CallMessage(kMessageAwake);
        // The method exists and the instance is alive, so a failed call here can only mean that
        // Awake threw. Such a behaviour is switched off, which keeps AddToManager from sending
        // OnEnable.
        if (!completed && IsInstanceAlive())
            SetEnabled(false);
    }
}

// Runs Main and then Start, once in the behaviour's life. Both go through
// CallMethodInferringParameters, so one that returns an enumerator carries on as a coroutine. The
// result is 1 on every path.
int MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return 1;
    // Set first, so that an update or a queued call arriving while Main or Start runs does not
    // start the behaviour again.
    m_DidStart = 1;
    if (m_ScriptCache == nullptr)
        return 1;
    if (ScriptingMethodPtr main = m_ScriptCache->GetMethod(kMessageMain))
        CallMethodInferringParameters(main, nullptr);
    if (ScriptingMethodPtr start = m_ScriptCache->GetMethod(kMessageStart))
        if (IsInstanceAlive())
            CallMethodInferringParameters(start, nullptr);
    return 1;
}

void MonoBehaviour::CallUpdateMethod(int message)
{
    if (m_ScriptCache == nullptr || m_ScriptCache->IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    // Start comes before the checks below because it can destroy the instance, deactivate the game
    // object or change the script, and the update must see the outcome.
    if (m_DidStart == 0)
        CallStart();
    // Looked up once: nothing between these checks and the call can change the method or the
    // instance, and every behaviour on the update lists comes here each frame.
    ScriptingMethodPtr method = m_ScriptCache->GetMethod(message);
    if (method == nullptr || !IsInstanceAlive() || !HasGameObjectAndActive())
        return;
    InvokeMessageMethod(*this, method);
}

template <int message> inline __attribute__((always_inline)) void MonoBehaviour::CallUpdateMethodFor()
{
    // Before the first update Start runs, which may change anything checked here: that call
    // takes the whole way, once.
    if (__builtin_expect(m_DidStart == 0, 0))
    {
        CallUpdateMethod(message);
        return;
    }
    // CallUpdateMethod's checks, with the message known and the game object's activity read
    // from its cache when its pointer is already resolved (it is for a behaviour that joined
    // a manager, as joining asked for it).
    MonoScriptCache* cache = m_ScriptCache;
    if (cache == nullptr || cache->IsStateMachineBehaviour())
        return;
    ScriptingMethodPtr method = cache->GetMethod(message);
    if (method == nullptr || ScriptingObjectGetCachedPtr(GetInstance()) == nullptr)
        return;
    GameObject* gameObject = GetResolvedGameObjectPtr();
    // With the pointer resolved, the game object's own flag answers; otherwise IsActive() does the
    // full check, so an unresolved pointer does not pass for inactive.
    if (gameObject != nullptr ? !gameObject->IsActive() : !IsActive())
        return;
    InvokeMessageMethod(*this, method);
}

void MonoBehaviour::Update()
{
    CallUpdateMethodFor<kMessageUpdate>();
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethodFor<kMessageLateUpdate>();
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethodFor<kMessageFixedUpdate>();
}

// Calls a script method with at most one argument and passes what it returns to
// StartCoroutineIfEnumerator. Null comes back after an exception, which is logged here, for a null
// result, and when the method destroyed its own behaviour, as a coroutine needs a living owner.
Coroutine* MonoBehaviour::CallMethodInferringParameters(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodOrCoroutineChecked(method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, GetInstanceID(), nullptr, true);
        return nullptr;
    }
    if (result == nullptr || !IsInstanceAlive())
        return nullptr;
    return StartCoroutineIfEnumerator(result, method);
}

namespace
{
    // Runtime type codes of the primitive, string and reference kinds.
    enum
    {
        // Compared directly with ScriptingTypeGetTypeEnum, so the values have to keep the
        // runtime's numbering. The numbers left out between 2 and 13 matter too:
        // AddInferredArgument treats that whole range as primitive.
        kTypeBoolean = 2,
        kTypeInt32 = 8,
        kTypeSingle = 12,
        kTypeDouble = 13,
        kTypeString = 14,
        kTypeValueType = 17,
        kTypeClass = 18,
        kTypeObject = 28,
    };

    int ArgumentTypeCode(ScriptingObjectPtr argument)
    {
        return ScriptingTypeGetTypeEnum(ScriptingClassGetType(ScriptingObjectGetClass(argument)));
    }

    // Adds `argument` for a parameter of `parameterType` when its kind allows
    // it; a primitive of another kind is converted between int, float and double.
    void AddInferredArgument(ScriptingArguments& arguments, ScriptingTypePtr parameterType, ScriptingObjectPtr argument)
    {
        const int code = ScriptingTypeGetTypeEnum(parameterType);
        ScriptingClassPtr parameterClass = ScriptingTypeToClass(parameterType);
        ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
        if (code >= kTypeBoolean && code <= kTypeDouble)
        {
            // A float 2.7 for an int parameter is passed as 2, since the cast drops the fraction.
            // Pairs not listed, such as a boolean for an int, add nothing; the caller sees the
            // count still at 0 and turns to managed code.
            const int given = ArgumentTypeCode(argument);
            const void* data = ScriptingObjectUnbox(argument);
            if (given == code)
                arguments.AddStruct(const_cast<void*>(data));
            else if (code == kTypeInt32 && given == kTypeSingle)
                arguments.AddInt(int32_t(*static_cast<const float*>(data)));
            else if (code == kTypeInt32 && given == kTypeDouble)
                arguments.AddInt(int32_t(*static_cast<const double*>(data)));
            else if (code == kTypeDouble && given == kTypeSingle)
                arguments.AddDouble(double(*static_cast<const float*>(data)));
            else if (code == kTypeDouble && given == kTypeInt32)
                arguments.AddDouble(double(*static_cast<const int32_t*>(data)));
            else if (code == kTypeSingle && given == kTypeDouble)
                arguments.AddFloat(float(*static_cast<const double*>(data)));
            else if (code == kTypeSingle && given == kTypeInt32)
                arguments.AddFloat(float(*static_cast<const int32_t*>(data)));
            return;
        }
        // A kind that does not fit adds nothing here either. A value type must be exactly the
        // parameter's class, because its unboxed bytes are passed as they are, while a class
        // parameter also takes instances of derived classes.
        switch (code)
        {
        case kTypeString:
            if (ArgumentTypeCode(argument) == kTypeString)
                arguments.AddStringObject(argument);
            break;
        case kTypeObject:
            arguments.AddObject(argument);
            break;
        case kTypeValueType:
            if (argumentClass == parameterClass)
                arguments.AddStruct(ScriptingObjectUnbox(argument));
            break;
        case kTypeClass:
            if (parameterClass != nullptr && ScriptingClassIsSubclassOf(argumentClass, parameterClass))
                arguments.AddObject(argument);
            break;
        default:
            break;
        }
    }
} // namespace

// Invokes a method after fitting the argument to its parameter. The invocations do not log; an
// exception goes to the caller through exceptionOut. A wrong number of arguments is logged here as
// an error and returns null with no exception set.
ScriptingObjectPtr MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                                 ScriptingExceptionPtr* exceptionOut)
{
    *exceptionOut = nullptr;
    const int parameterCount = ScriptingMethodGetParamCount(method);
    ScriptingInvocation invocation(GetInstance(), method);
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.logException = false;
    // An argument given to a method without parameters is dropped, not refused.
    if (parameterCount == 0)
        return invocation.Invoke(exceptionOut);
    // One value at most can be passed. With an argument and a method of two parameters the log
    // says "with 1 parameter but the function requires 2"; with no argument and one parameter it
    // says "with no parameters but the function requires 1".
    if (argument == nullptr || parameterCount > 1)
    {
        ScriptingClassPtr klass = GetScriptClass();
        const char* methodName = ScriptingMethodGetName(method);
        char text[1024];
        const int length = std::snprintf(text, sizeof(text), "Failed to call function %s of class %s\n", methodName,
                                         klass ? ScriptingClassGetName(klass) : "");
        // The second part is added only if the first fitted whole. snprintf returns the length it
        // wanted, so after a cut the offset would lie past the buffer and the remaining size would
        // wrap.
        if (length > 0 && size_t(length) < sizeof(text))
            std::snprintf(text + length, sizeof(text) - size_t(length),
                          argument == nullptr ? "Calling function %s with no parameters but the function requires %d."
                                              : "Calling function %s with 1 parameter but the function requires %d.",
                          methodName, parameterCount);
        ErrorStringObject(text, GetInstanceID());
        return nullptr;
    }
    AddInferredArgument(invocation.Arguments(), ScriptingMethodGetParamType(method, 0), argument);
    // A count other than 1 means that AddInferredArgument found no fit, and invoking now would
    // call the method an argument short.
    if (invocation.Arguments().GetCount() != 1)
    {
        // Kinds the native side cannot pass are resolved by managed code.
        ScriptingMethodPtr invokeMember = GetCoreScriptingClasses().setupCoroutine_InvokeMember;
        if (invokeMember == nullptr)
            return nullptr;
        ScriptingInvocation fallback(invokeMember);
        fallback.objectInstanceIDContextForException = GetInstanceID();
        fallback.logException = false;
        // The managed helper gets the behaviour, the method's name and the raw argument, in that
        // order. It looks the method up by name, so the method pointer is not used on this path.
        fallback.Arguments().AddObject(GetInstance());
        fallback.Arguments().AddString(ScriptingMethodGetName(method));
        fallback.Arguments().AddObject(argument);
        return fallback.Invoke(exceptionOut);
    }
    return invocation.Invoke(exceptionOut);
}

// Sends the last messages before destruction. A behaviour that never ran Awake gets none of them,
// and OnDestroy is skipped if an earlier message has already ended the instance.
void MonoBehaviour::WillDestroyComponent()
{
    // Script code called from below can ask to destroy this same object again. The flag is set
    // before any message and not cleared here, so the nested call ends with an error instead of
    // sending the messages twice.
    if (m_IsDestroying)
    {
        ErrorString("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = 1;
    Super::WillDestroyComponent();
    if (m_ScriptCache == nullptr || !m_DidAwake || !IsInstanceAlive())
        return;
    // A ScriptableObject is never disabled by a game object, so it hears OnDisable here.
    const int kind = m_ScriptCache->GetScriptKind();
    if (kind == kScriptKindScriptableObject || kind == kScriptKindScriptableObjectOther)
    {
        CallMessage(kMessageOnDisable);
        if (IsInstanceAlive())
            CallMessage(kMessageOnDisableInternal);
    }
    if (IsInstanceAlive())
        CallMessage(kMessageOnDestroy);
}

void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    // True for the whole time that coroutines are stopped and the base class deactivates, and
    // false again once both are done. The coroutines stop first, so none is left when the base
    // class runs.
    m_Deactivating = true;
    StopAllCoroutinesOnDeactivate();
    Super::Deactivate(operation);
    m_Deactivating = false;
}

// Decides who wakes the script after loading or activation. An enabled behaviour on an active game
// object is left to the base class, and Awake then comes through AddToManager. What no manager
// will wake is woken here: a disabled behaviour on an active object gets Awake alone, and
// ScriptableObjects and an animator's state-machine behaviours get Awake and OnEnable. A behaviour
// on an inactive object gets nothing yet.
void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The game object's mask follows the script's messages: a script added to a live game
    // object answers from now on (a physics trigger pair starts its stays when one with
    // OnTriggerStay comes), one whose class went missing answers nothing.
    if (GameObject* go = GetGameObjectPtr())
        go->SetSupportedMessagesDirty();
    // Without a managed instance there is nobody to send messages to, but the engine side still
    // has to finish loading.
    if (GetInstance() == nullptr)
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    const bool stateMachine = m_ScriptCache && m_ScriptCache->IsStateMachineBehaviour();
    if ((mode & kAnimationAwakeFromLoad) && HasGameObjectAndActive() && !stateMachine && m_ScriptCache &&
        m_ScriptCache->GetMethod(kMessageOnDidApplyAnimationProperties))
        CallMessage(kMessageOnDidApplyAnimationProperties);
    if (!stateMachine && GetEnabled() && HasGameObjectAndActive())
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    if (!m_DidAwake && m_ScriptCache != nullptr)
    {
        const int kind = m_ScriptCache->GetScriptKind();
        // Enabled behaviours on active objects have returned above, so here an active game object
        // means that the behaviour itself is disabled.
        const bool awakeOnly = !stateMachine && HasGameObjectAndActive();
        const bool scriptable =
            !stateMachine && (kind == kScriptKindScriptableObject || kind == kScriptKindScriptableObjectOther);
        // An animator's own copy of a state-machine behaviour (or the one copy animators
        // share) wakes and enables at its load: no manager will do it for it.
        const bool stateMachineEnabled =
            stateMachine && (m_ScriptCache->IsSharedBetweenAnimators() || !IsPersistent()) && GetEnabled();
        if (awakeOnly || scriptable || stateMachineEnabled)
        {
            CallAwake();
            // Awake destroyed the object, so the base class must not go on to load it. The same
            // holds after OnEnable below.
            if (!IsInstanceAlive())
                return;
            if (scriptable || stateMachineEnabled)
            {
                // Internal OnEnable first, then the script's own, the same order as in
                // AddToManager.
                if (IsInstanceAlive())
                    CallMessage(kMessageOnEnableInternal);
                CallMessage(kMessageOnEnable);
                if (!IsInstanceAlive())
                    return;
            }
        }
    }
    Super::AwakeFromLoad(mode);
}

int MonoBehaviour::GetActiveCoroutineCount() const
{
    int count = 0;
    for (Coroutine* c = m_CoroutineHead->listNext; c != m_CoroutineHead; c = c->listNext)
        ++count;
    return count;
}

// Creates a behaviour for a script class on a game object and wakes it. On an active object Awake
// and OnEnable can run before this returns, so the script may already have disabled itself when
// the caller gets the pointer.
MonoBehaviour* AddScriptComponent(GameObject& gameObject, ScriptingClassPtr klass, int32_t executionOrder)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    if (behaviour == nullptr)
        return nullptr;
    // Attached before the class is set and before waking, so that the game object is there for the
    // script's instance and for the activity checks in AwakeFromLoad.
    gameObject.AddComponentInternal(behaviour);
    behaviour->Reset();
    behaviour->SetScriptClass(klass, executionOrder);
    {
        const ObjectWakeScope waking(*behaviour);
        behaviour->AwakeFromLoad(gameObject.IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    }
    return behaviour;
}

// False for null and for an object whose instance ID is 0; types derived from MonoBehaviour count
// as well.
bool IsObjectMonoBehaviour(Object* object)
{
    return object != nullptr && object->GetInstanceID() != 0 && object->IsDerivedFrom<MonoBehaviour>();
}

namespace
{
    // Registered as GameObjectUtility's script class matcher. The cast is unchecked, so the
    // component has to be a MonoBehaviour; one whose script class is missing matches nothing.
    bool MatchScriptClass(Kolvi::Component* component, void* script)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        return klass != nullptr && ScriptingClassIsSubclassOf(klass, static_cast<ScriptingClassPtr>(script));
    }

    // A null or destroyed object is a required argument's failure, not a "no".
    int32_t MonoBehaviour_IsObjectMonoBehaviour(ScriptingObjectPtr object)
    {
        Object* native = Scripting::GetEngineObjectFromWrapper(object);
        if (native == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return IsObjectMonoBehaviour(native) ? 1 : 0;
    }

    int32_t MonoBehaviour_get_useGUILayout(ScriptingObjectPtr self)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Scripting::GetEngineObjectFromWrapper(self));
        if (behaviour == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return behaviour->GetUseGUILayout() ? 1 : 0;
    }

    void MonoBehaviour_SetLateUpdateIdle(ScriptingObjectPtr self, int32_t idle)
    {
        MonoBehaviour* behaviour =
            dynamic_kolvi_object_cast<MonoBehaviour>(Scripting::GetEngineObjectFromWrapper(self));
        // The checked cast gives null for a destroyed object and for a wrapper of another type, so
        // both raise the exception. The raise must not return, as the next line uses the pointer.
        if (behaviour == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        behaviour->SetLateUpdateIdle(idle != 0);
    }

    void MonoBehaviour_SetUpdateIdle(ScriptingObjectPtr self, int32_t idle)
    {
        MonoBehaviour* behaviour =
            dynamic_kolvi_object_cast<MonoBehaviour>(Scripting::GetEngineObjectFromWrapper(self));
        if (behaviour == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        behaviour->SetUpdateIdle(idle != 0);
    }

    ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
    {
        MonoBehaviour* behaviour =
            dynamic_kolvi_object_cast<MonoBehaviour>(Scripting::GetEngineObjectFromWrapper(self));
        if (behaviour == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        const core::string name = behaviour->GetManagedReference().GetScriptClassName();
        return ScriptingStringNewLength(name.c_str(), name.size());
    }

    void RegisterBehaviourInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::GetScriptClassName",
                                        &MonoBehaviour_GetScriptClassName);
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::IsObjectMonoBehaviour",
                                        &MonoBehaviour_IsObjectMonoBehaviour);
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::get_useGUILayout", &MonoBehaviour_get_useGUILayout);
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::SetLateUpdateIdle",
                                        &MonoBehaviour_SetLateUpdateIdle);
        Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::SetUpdateIdle", &MonoBehaviour_SetUpdateIdle);
        RegisterCoroutineInternalCalls();
        RegisterMonoBehaviourInvokeInternalCalls();
        RegisterComponentQueryInternalCalls();
    }
} // namespace

// Makes the class and its hooks known to the engine; later calls return at once. The flag is a
// plain static without a lock, so the calls must not race.
void RegisterMonoBehaviourClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_MonoBehaviour();
    GameObjectUtility::SetScriptClassMatcher(&MatchScriptClass);
    // Hands the function over instead of calling it, so the internal calls are registered when the
    // registrars are run, not here.
    AddInternalCallRegistrar(&RegisterBehaviourInternalCalls);
    RegisterUnsafeUtilityBindings();
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    RegisterMonoBehaviourMessageHandling();
}
