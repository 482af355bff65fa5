#pragma once
// One call of a managed method held in a module's scripting-class table: the common form
// of the engine's invoke wrappers (the core module's and every other module's).
//
// The caller's optional exception slot decides who reports a managed exception: given a
// slot, the exception (or null) is stored there and not logged; given none, the invocation
// logs it. Arguments are passed without conversion, in the order they are added.
//
// A slot that the table left null (the module's assembly lacks the method) skips the call:
// the wrapper posts one error per method name for the whole process and returns the failure
// value (null, false, 0), leaving the caller's exception slot null.
//
// Built on the stack; the thread of the caller, which the managed runtime must know.

#include "Runtime/Scripting/ScriptingInvocation.h"

#include <cstdint>

class ModuleMethodInvocation
{
  public:
    // `methodName` ("Namespace.Class::Method") names the method in the missing-method error.
    ModuleMethodInvocation(ScriptingMethodPtr method, const char* methodName);
    // An instance method called on `target`.
    ModuleMethodInvocation(ScriptingObjectPtr target, ScriptingMethodPtr method, const char* methodName);

    ScriptingArguments& Arguments() { return m_Invocation.Arguments(); }

    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exceptionSlot = nullptr);
    // False when the call raised (or was skipped).
    bool InvokeReturningBool(ScriptingExceptionPtr* exceptionSlot = nullptr);
    // 0 when the call raised (or was skipped).
    int32_t InvokeReturningInt(ScriptingExceptionPtr* exceptionSlot = nullptr);

  private:
    // False (after the one error) when there is no method to call.
    bool Prepare(ScriptingExceptionPtr* exceptionSlot, ScriptingExceptionPtr*& out);

    ScriptingInvocation m_Invocation;
    const char* m_MethodName;
    ScriptingExceptionPtr m_OwnSlot = nullptr;
};
