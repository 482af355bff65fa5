/*
 * Puts one gate in front of the three typed invokes: Prepare clears the caller's slot, refuses a
 * missing method and picks the slot that receives the exception. Only after it returns true does
 * `out` point to a slot, and only then may the inner invocation run.
 */
#include "Runtime/Scripting/ModuleMethodInvocation.h"

#include "Runtime/Logging/LogAssert.h"

#include <string>

ModuleMethodInvocation::ModuleMethodInvocation(ScriptingMethodPtr method, const char* methodName)
    : m_Invocation(method), m_MethodName(methodName)
{
}

ModuleMethodInvocation::ModuleMethodInvocation(ScriptingObjectPtr target, ScriptingMethodPtr method,
                                               const char* methodName)
    : m_Invocation(target, method), m_MethodName(methodName)
{
}

bool ModuleMethodInvocation::Prepare(ScriptingExceptionPtr* exceptionSlot, ScriptingExceptionPtr*& out)
{
    // Done before the method check, so that a skipped call does not leave an exception from an
    // earlier call in the slot.
    if (exceptionSlot != nullptr)
        *exceptionSlot = nullptr;
    if (m_Invocation.method == nullptr)
    {
        const std::string message = std::string("The managed method ") + (m_MethodName ? m_MethodName : "?") +
                                    " is missing; the engine's calls of it are skipped.";
        LogStringOnce(message.c_str(), kLogMessageFlagError);
        return false;
    }
    m_Invocation.logException = exceptionSlot == nullptr;
    // Reset for each call, since the same object may be invoked more than once.
    m_OwnSlot = nullptr;
    out = exceptionSlot != nullptr ? exceptionSlot : &m_OwnSlot;
    return true;
}

ScriptingObjectPtr ModuleMethodInvocation::Invoke(ScriptingExceptionPtr* exceptionSlot)
{
    ScriptingExceptionPtr* out = nullptr;
    return Prepare(exceptionSlot, out) ? m_Invocation.Invoke(out) : nullptr;
}

bool ModuleMethodInvocation::InvokeReturningBool(ScriptingExceptionPtr* exceptionSlot)
{
    ScriptingExceptionPtr* out = nullptr;
    // The && keeps the call from running with `out` still null when Prepare refused.
    return Prepare(exceptionSlot, out) && m_Invocation.InvokeReturningBool(out);
}

int32_t ModuleMethodInvocation::InvokeReturningInt(ScriptingExceptionPtr* exceptionSlot)
{
    ScriptingExceptionPtr* out = nullptr;
    return Prepare(exceptionSlot, out) ? m_Invocation.InvokeReturningInt(out) : 0;
}
