/*
 * Connects the engine's frame to the managed reflection system. A tick goes from
 * TickRuntimeReflectionSystem through a cached handle to the managed wrapper; when the built-in
 * system is current, it comes back through an internal call into UpdateRealtimeReflectionProbes.
 * The handle and its dirty flag are the only shared state: marking sets the flag, and the next use
 * clears it and fetches. Engine callbacks install the built-in system, refresh the handle after a
 * domain load and release it before the managed runtime stops.
 */
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    struct ReflectionSystemState
    {
        ScriptingGCHandle systemInstance;
        // Set at the start and after each release, so an empty handle is not mistaken for a
        // fetched one.
        bool instanceDirty = true;
    };
    RuntimeStatic<ReflectionSystemState> s_State(kMemManager);

    bool HasScriptingRuntime()
    {
        return GetScriptingManagerPtr() != nullptr;
    }

    void LogIfRaised(ScriptingExceptionPtr exception)
    {
        if (exception != nullptr)
            Scripting::LogException(exception, 0, nullptr, true);
    }

    // Fits the callback's signature; the argument is not used.
    void RefreshAfterDomainLoad(int32_t)
    {
        RefreshReflectionSystemInstance();
    }

    // The handle goes while the managed runtime still runs; the next use fetches again.
    void ReleaseReflectionSystemInstance()
    {
        // Asks only for existing state, so a shutdown without any earlier use does not create the
        // static just to clear it.
        if (ReflectionSystemState* state = s_State.GetIfExists())
        {
            state->systemInstance.ReleaseAndClear();
            state->instanceDirty = true;
        }
    }

    // Called from managed code, hence an integer of 1 or 0 instead of a bool.
    int32_t BuiltinRuntimeReflectionSystem_BuiltinUpdate()
    {
        return UpdateRealtimeReflectionProbes() ? 1 : 0;
    }

    void ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance()
    {
        MarkReflectionSystemInstanceDirty();
    }
} // namespace

void RegisterReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Each callback is checked on its own, so a second call adds only what is absent and no event
    // fires a handler twice.
    if (!callbacks.beforeFirstSceneLoad.IsRegistered(&InstallBuiltinReflectionSystem))
        callbacks.beforeFirstSceneLoad.Register(&InstallBuiltinReflectionSystem);
    if (!callbacks.domainReloaded.IsRegistered(&InstallBuiltinReflectionSystem))
        callbacks.domainReloaded.Register(&InstallBuiltinReflectionSystem);
    if (!callbacks.domainLoaded.IsRegistered(&RefreshAfterDomainLoad))
        callbacks.domainLoaded.Register(&RefreshAfterDomainLoad);
    if (!callbacks.playerWillShutdown.IsRegistered(&ReleaseReflectionSystemInstance))
        callbacks.playerWillShutdown.Register(&ReleaseReflectionSystemInstance);
}

void UnregisterReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeFirstSceneLoad.Unregister(&InstallBuiltinReflectionSystem);
    callbacks.domainReloaded.Unregister(&InstallBuiltinReflectionSystem);
    callbacks.domainLoaded.Unregister(&RefreshAfterDomainLoad);
    callbacks.playerWillShutdown.Unregister(&ReleaseReflectionSystemInstance);
    // The next start fetches the wrapper again; no handle outlives the services.
    ReleaseReflectionSystemInstance();
}

void InstallBuiltinReflectionSystem()
{
    if (!HasScriptingRuntime())
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr system = InvokeBuiltinRuntimeReflectionSystemNew(&exception);
    LogIfRaised(exception);
    // Cleared because the variable is reused; an exception from the constructor would otherwise be
    // logged a second time after the setter.
    exception = nullptr;
    InvokeScriptableRuntimeReflectionSystemSettingsSetSystem(system, &exception);
    LogIfRaised(exception);
}

namespace
{
    // Returns whatever the getter gave, even after an exception, which is logged and goes no
    // further.
    ScriptingObjectPtr FetchReflectionSystemInstance()
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr instance = InvokeScriptableRuntimeReflectionSystemSettingsGetInstance(&exception);
        LogIfRaised(exception);
        return instance;
    }
} // namespace

void RefreshReflectionSystemInstance()
{
    if (!HasScriptingRuntime())
        return;
    ReflectionSystemState& state = *s_State;
    ScriptingObjectPtr instance = FetchReflectionSystemInstance();
    // Managed code run by the fetch may have marked the instance dirty again: once more,
    // never in a loop that such code could keep going.
    if (state.instanceDirty)
    {
        // Cleared before the second fetch, not after it: a mark made during that fetch stays set,
        // and the next GetReflectionSystemInstance fetches again.
        state.instanceDirty = false;
        instance = FetchReflectionSystemInstance();
    }
    state.systemInstance.AcquireStrong(instance);
}

ScriptingObjectPtr GetReflectionSystemInstance()
{
    ReflectionSystemState& state = *s_State;
    if (state.instanceDirty)
    {
        // Cleared before the refresh, which reads the flag after its own fetch to detect a new
        // mark. Left set, it would cause a second fetch every time.
        state.instanceDirty = false;
        RefreshReflectionSystemInstance();
    }
    return state.systemInstance.Resolve();
}

bool TickRealtimeProbes(ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        return false;
    ScriptingExceptionPtr exception = nullptr;
    const bool result = InvokeScriptableRuntimeReflectionSystemWrapperTickRealtimeProbes(instance, &exception);
    if (exception != nullptr)
    {
        // A raised tick counts as no update, whatever value the call returned.
        LogIfRaised(exception);
        return false;
    }
    return result;
}

bool TickRuntimeReflectionSystem()
{
    if (!HasScriptingRuntime())
        return false;
    // The runtime check above comes first because fetching the wrapper and ticking it both run
    // managed code.
    return TickRealtimeProbes(GetReflectionSystemInstance());
}

void MarkReflectionSystemInstanceDirty()
{
    s_State->instanceDirty = true;
}

bool UpdateRealtimeReflectionProbes()
{
    ReflectionProbes* probes = GetReflectionProbes();
    // Without a probe manager there is nothing to update and the answer is false.
    return probes != nullptr && probes->Update();
}

void RegisterReflectionSystemInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // The strings are the managed names, namespace and class, then the method after "::". They
    // must match the managed declarations exactly for the calls to bind.
    RegisterInternalCall("KolviEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate",
                         &BuiltinRuntimeReflectionSystem_BuiltinUpdate);
    RegisterInternalCall("KolviEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::"
                         "ScriptingDirtyReflectionSystemInstance",
                         &ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance);
}
