#pragma once
// What loading and waking script-backed objects (classes with the managed-reference holder
// attribute, and scripts) needs from the scripting bridge, which installs it at start-up
// (InstallScriptLoadingHooks). The null implementation answers as a player without
// scripting: nothing is a script, no class is known, nothing is connected or prepared, every
// execution order is 0 and no script context is saved.
//
// Threads: the persistent manager's entries run on the loading thread under the loading
// lock; the awakening's on the main thread. Installed on the main thread at start-up.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>

class Object;

class ScriptLoadingService
{
  public:
    KOLVI_SERVICE_ACCESS(ScriptLoadingService)
    virtual ~ScriptLoadingService() = default;

    // --- Loading (PersistentManager) ---
    // Scripting::ConnectManagedWrapper: connects `managed` to `object` unless the object has
    // a live wrapper already.
    virtual void ConnectManagedWrapper(ScriptingObjectPtr managed, Object& object) = 0;
    // Whether the object's class derives from the script class (the asset naming a managed
    // class).
    virtual bool IsScript(Object& object) = 0;
    // The managed class a script names (null when it names none or it cannot be found).
    virtual ScriptingClassPtr ScriptClass(Object& script) = 0;
    // The class of a managed object.
    virtual ScriptingClassPtr ManagedObjectClass(ScriptingObjectPtr managed) = 0;
    // Stores the script's instance ID in the object's managed-reference holder.
    virtual void SetScriptInstanceID(Object& object, int32_t scriptInstanceID) = 0;
    // PrepareManagedReferenceHolder: sets the holder up with the script class, the managed
    // instance (null: the holder creates one when it can) and the script (null when none).
    virtual void PrepareManagedReferenceHolder(Object& object, ScriptingClassPtr scriptClass,
                                               ScriptingObjectPtr managed, Object* script) = 0;
    // The class name of the script a script-backed object was given ("" when it has none):
    // what a layout mismatch names to point at the script to look at.
    virtual core::string ScriptClassNameOf(Object& object) = 0;

    // --- Waking (AwakeFromLoadQueue) ---
    // The script queue's sort key of an object.
    virtual int32_t ScriptExecutionOrder(Object& script) = 0;
    // Bracket every AwakeFromLoad call so that an object woken during a load does not see
    // the context of the code that started it.
    virtual void* SaveAndClearScriptContext() = 0;
    virtual void RestoreScriptContext(void* saved) = 0;
    // Before loaded objects wake (their IDs registered): fills the references to script
    // components that earlier objects of the load read before those had instances.
    virtual void ResolveDeferredReferences() = 0;
};

class NullScriptLoadingService : public ScriptLoadingService
{
  public:
    void ConnectManagedWrapper(ScriptingObjectPtr, Object&) override {}
    bool IsScript(Object&) override { return false; }
    ScriptingClassPtr ScriptClass(Object&) override { return nullptr; }
    ScriptingClassPtr ManagedObjectClass(ScriptingObjectPtr) override { return nullptr; }
    void SetScriptInstanceID(Object&, int32_t) override {}
    void PrepareManagedReferenceHolder(Object&, ScriptingClassPtr, ScriptingObjectPtr, Object*) override {}
    core::string ScriptClassNameOf(Object&) override { return core::string(); }
    int32_t ScriptExecutionOrder(Object&) override { return 0; }
    void* SaveAndClearScriptContext() override { return nullptr; }
    void RestoreScriptContext(void*) override {}
    void ResolveDeferredReferences() override {}
};
