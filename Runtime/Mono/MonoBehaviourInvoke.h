#pragma once
// Delayed invocation of behaviour methods by name (the managed Invoke, InvokeRepeating,
// CancelInvoke and IsInvoking): requests queued in the delayed-call manager under the
// behaviour's instance ID with one shared callback and a heap copy of the method name as
// user data (freed by the call's cleanup), time mode 3 (fixed and game time).
//
// Main thread.

class MonoBehaviour;

namespace MonoBehaviourInvoke
{
    // A null name stays null (the call then finds no method).
    void InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate);
    // Removes the behaviour's queued calls whose name equals `methodName` (bytes compared;
    // null matches null).
    void CancelInvoke(MonoBehaviour& behaviour, const char* methodName);
    void CancelInvokeAll(MonoBehaviour& behaviour);
    bool IsInvoking(MonoBehaviour& behaviour, const char* methodName);
    bool IsInvokingAll(MonoBehaviour& behaviour);
} // namespace MonoBehaviourInvoke

// Calls the parameterless method `name` of the behaviour's script (base classes
// included) with the behaviour as exception context; false when there is no instance or
// no such method, or when it threw.
bool CallMessageMethodByName(MonoBehaviour& behaviour, const char* name);

// The internal calls of delayed invocation.
void RegisterMonoBehaviourInvokeInternalCalls();
