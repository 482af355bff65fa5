/*
 * Gives the loading layers their view of scripts: one BridgeScriptLoading object is handed to
 * ScriptLoadingService, and its overrides pass each request to a helper here or to a scripting
 * function. The helpers take plain Object references and cast where they need a behaviour or a
 * script, so an object of another type gets null, zero, an empty string or no action.
 * PrepareHolder does the most, binding a script's cache record and a managed instance to a
 * behaviour in one step.
 */
#include "Runtime/Mono/ScriptLoadingHooks.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/DeferredBehaviourReferences.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ThreadScriptContext.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/ScriptLoadingService.h"

namespace
{
    // Gives null for an object that is not a MonoBehaviour, so each caller tests the result before
    // using it.
    MonoBehaviour* AsLoadedBehaviour(Object& object)
    {
        return dynamic_kolvi_object_cast<MonoBehaviour>(&object);
    }

    void ConnectWrapper(ScriptingObjectPtr managed, Object& object)
    {
        Scripting::ConnectManagedWrapper(managed, &object);
    }

    bool IsScript(Object& object)
    {
        return object.IsDerivedFrom<MonoScript>();
    }

    ScriptingClassPtr ClassOfScript(Object& script)
    {
        MonoScript* asScript = dynamic_kolvi_object_cast<MonoScript>(&script);
        return asScript != nullptr ? asScript->GetClass() : nullptr;
    }

    ScriptingClassPtr ClassOfManaged(ScriptingObjectPtr managed)
    {
        return managed != nullptr ? ScriptingObjectGetClass(managed) : nullptr;
    }

    void SetScriptInstanceID(Object& object, int32_t scriptID)
    {
        if (MonoBehaviour* behaviour = AsLoadedBehaviour(object))
            behaviour->GetManagedReference().SetScriptInstanceID(scriptID);
    }

    // A script whose class is not known yet (not read, or no assemblies) is
    // bound after the behaviour's "m_Script" is read.
    void PrepareHolder(Object& object, ScriptingClassPtr scriptClass, ScriptingObjectPtr managed, Object* script)
    {
        MonoBehaviour* behaviour = AsLoadedBehaviour(object);
        MonoScript* asScript = script != nullptr ? dynamic_kolvi_object_cast<MonoScript>(script) : nullptr;
        // All conditions are checked before anything changes, so an early return leaves the
        // behaviour as it was. The class argument is only a gate; what gets bound is the script's
        // cache record.
        if (behaviour == nullptr || scriptClass == nullptr || asScript == nullptr ||
            asScript->GetScriptCache() == nullptr)
            return;
        MonoScriptCache* record = asScript->GetScriptCache();
        // The reference is taken before the hand-over and not released here, so it passes to the
        // behaviour's managed reference.
        record->Retain();
        behaviour->GetManagedReference().SetClassWithRecord(*behaviour, record, asScript->GetInstanceID(), managed);
    }

    core::string ScriptClassNameOf(Object& object)
    {
        // An object that is no behaviour and a behaviour without a script both end in the empty
        // string.
        MonoBehaviour* behaviour = AsLoadedBehaviour(object);
        MonoScript* script = behaviour != nullptr ? behaviour->GetScript() : nullptr;
        return script != nullptr ? script->GetScriptClassName() : core::string();
    }

    int32_t ScriptExecutionOrder(Object& object)
    {
        MonoBehaviour* behaviour = AsLoadedBehaviour(object);
        return behaviour != nullptr ? behaviour->GetExecutionOrder() : 0;
    }

    class BridgeScriptLoading : public ScriptLoadingService
    {
      public:
        void ConnectManagedWrapper(ScriptingObjectPtr managed, Object& object) override
        {
            ConnectWrapper(managed, object);
        }
        // The leading :: picks the free function; the plain name would find this member and
        // recurse.
        bool IsScript(Object& object) override { return ::IsScript(object); }
        ScriptingClassPtr ScriptClass(Object& script) override { return ClassOfScript(script); }
        ScriptingClassPtr ManagedObjectClass(ScriptingObjectPtr managed) override { return ClassOfManaged(managed); }
        void SetScriptInstanceID(Object& object, int32_t scriptID) override { ::SetScriptInstanceID(object, scriptID); }
        void PrepareManagedReferenceHolder(Object& object, ScriptingClassPtr scriptClass, ScriptingObjectPtr managed,
                                           Object* script) override
        {
            PrepareHolder(object, scriptClass, managed, script);
        }
        core::string ScriptClassNameOf(Object& object) override { return ::ScriptClassNameOf(object); }
        int32_t ScriptExecutionOrder(Object& object) override { return ::ScriptExecutionOrder(object); }
        // The returned pointer is opaque to the caller and has to come back through
        // RestoreScriptContext.
        void* SaveAndClearScriptContext() override { return SaveAndClearThreadScriptContext(); }
        void RestoreScriptContext(void* saved) override { RestoreThreadScriptContext(saved); }
        void ResolveDeferredReferences() override { ManagedTransfer::ResolveDeferredBehaviourReferences(); }
    };
    // Static lifetime matters because the service is given this object's address.
    BridgeScriptLoading s_BridgeScriptLoading;
} // namespace

void InstallScriptLoadingHooks()
{
    ScriptLoadingService::Set(&s_BridgeScriptLoading);
}
