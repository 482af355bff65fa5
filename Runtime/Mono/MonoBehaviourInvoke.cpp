/*
 * Implements delayed calls of script methods by name on top of the delayed-call manager. The
 * internal calls turn the managed object and string into native ones and pass them to the
 * MonoBehaviourInvoke functions, which queue, cancel or look up entries. An entry is identified by
 * instance ID, the shared callback and, where a name matters, the name in its user data. When a
 * call falls due, the callback resolves the name through CallMessageMethodByName, so a method is
 * looked up at call time and not when it is queued.
 */
#include "Runtime/Mono/MonoBehaviourInvoke.h"

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstdlib>
#include <cstring>

namespace
{
    enum
    {
        kInvokeTimeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate,
    };

    // Runs when a call is due: only while the behaviour keeps a live managed object.
    void MonoBehaviourInvokeCallback(Object* object, void* userData)
    {
        // Gives null for an object that is not a MonoBehaviour, so the call is dropped rather than
        // run on a wrong type.
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(object);
        if (behaviour == nullptr || !behaviour->IsInstanceAlive())
            return;
        // The result is ignored: a name that matches no method ends here without a message.
        CallMessageMethodByName(*behaviour, static_cast<const char*>(userData));
    }

    void FreeName(void* userData)
    {
        // Must stay std::free, because InvokeDelayed allocates the name with strdup.
        std::free(userData);
    }

    // Compares text and not addresses, because each queued call owns its own copy of the name.
    // Null is settled first since strcmp does not accept it: null against null matches, null
    // against "Ping" does not.
    bool SameName(void* queued, void* given)
    {
        if (queued == nullptr || given == nullptr)
            return queued == given;
        return std::strcmp(static_cast<const char*>(queued), static_cast<const char*>(given)) == 0;
    }

    // The bindings: a null or destroyed behaviour raises NullReferenceException.
    void MonoBehaviour_InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr name, float delay, float repeatRate)
    {
        MonoBehaviour* behaviour = Marshalling::GetNativeObjectNotNull<MonoBehaviour>(self);
        // The marshaller owns the characters that c_str points to, so it has to live until the
        // call below returns. InvokeDelayed makes its own copy, so nothing needs it after that.
        Marshalling::StringMarshaller methodName(name);
        MonoBehaviourInvoke::InvokeDelayed(*behaviour, methodName.IsNull() ? nullptr : methodName.Get().c_str(), delay,
                                           repeatRate);
    }

    void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        MonoBehaviour* behaviour = Marshalling::GetNativeObjectNotNull<MonoBehaviour>(self);
        Marshalling::StringMarshaller methodName(name);
        MonoBehaviourInvoke::CancelInvoke(*behaviour, methodName.IsNull() ? nullptr : methodName.Get().c_str());
    }

    void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self)
    {
        MonoBehaviourInvoke::CancelInvokeAll(*Marshalling::GetNativeObjectNotNull<MonoBehaviour>(self));
    }

    int32_t MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        MonoBehaviour* behaviour = Marshalling::GetNativeObjectNotNull<MonoBehaviour>(self);
        Marshalling::StringMarshaller methodName(name);
        return MonoBehaviourInvoke::IsInvoking(*behaviour, methodName.IsNull() ? nullptr : methodName.Get().c_str())
                   ? 1
                   : 0;
    }

    int32_t MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self)
    {
        return MonoBehaviourInvoke::IsInvokingAll(*Marshalling::GetNativeObjectNotNull<MonoBehaviour>(self)) ? 1 : 0;
    }
} // namespace

namespace MonoBehaviourInvoke
{
    void InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate)
    {
        // The caller's string may be gone by the time the call is due. The copy goes to the
        // manager together with FreeName, which releases it.
        char* copy = methodName ? strdup(methodName) : nullptr;
        GetDelayedCallManager().CallDelayed(&MonoBehaviourInvokeCallback, &behaviour, copy, &FreeName, kInvokeTimeMode,
                                            delay, repeatRate);
    }

    void CancelInvoke(MonoBehaviour& behaviour, const char* methodName)
    {
        // The callback is part of the key, so calls that other code queued for the same instance
        // ID stay. The const_cast is only there to fit the void* parameter; SameName just reads
        // the text.
        GetDelayedCallManager().CancelCallDelayed(behaviour.GetInstanceID(), &MonoBehaviourInvokeCallback, &SameName,
                                                  const_cast<char*>(methodName));
    }

    void CancelInvokeAll(MonoBehaviour& behaviour)
    {
        GetDelayedCallManager().CancelAllCallDelayed(behaviour.GetInstanceID(), &MonoBehaviourInvokeCallback);
    }

    bool IsInvoking(MonoBehaviour& behaviour, const char* methodName)
    {
        return GetDelayedCallManager().HasDelayedCall(behaviour.GetInstanceID(), &MonoBehaviourInvokeCallback,
                                                      &SameName, const_cast<char*>(methodName));
    }

    bool IsInvokingAll(MonoBehaviour& behaviour)
    {
        // The matcher accepts whatever name is queued, a null one included, so one pending call
        // through the shared callback is enough.
        return GetDelayedCallManager().HasDelayedCall(
            behaviour.GetInstanceID(), &MonoBehaviourInvokeCallback, [](void*, void*) { return true; }, nullptr);
    }
} // namespace MonoBehaviourInvoke

bool CallMessageMethodByName(MonoBehaviour& behaviour, const char* name)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || name == nullptr)
        return false;
    // The 0 asks for a method without parameters, so an overload that takes arguments is not
    // picked.
    ScriptingMethodPtr method =
        ScriptingClassFindMethod(ScriptingObjectGetClass(instance), name, 0, kScriptingMethodInstanceOnly, nullptr);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.CheckedInvoke(&exception);
    // The exception is not passed on; the caller learns of it only through the false result, which
    // looks the same as a missing method.
    return exception == nullptr;
}

// Each string is the key by which the managed declaration finds its native function, so a rename
// has to happen on both sides.
void RegisterMonoBehaviourInvokeInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::InvokeDelayed", &MonoBehaviour_InvokeDelayed);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::CancelInvoke", &MonoBehaviour_CancelInvoke);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::Internal_CancelInvokeAll",
                                    &MonoBehaviour_Internal_CancelInvokeAll);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::IsInvoking", &MonoBehaviour_IsInvoking);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::Internal_IsInvokingAll",
                                    &MonoBehaviour_Internal_IsInvokingAll);
}
