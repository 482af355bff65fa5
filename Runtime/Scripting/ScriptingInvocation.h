#pragma once
// The one record through which native code calls a managed method: method,
// receiver, arguments and the exception policy. A thrown managed exception is
// handed back through the out-parameter and, unless logException is cleared,
// logged once with the engine object of objectInstanceIDContextForException as
// context; it never unwinds through native code.
//
// Built on the stack, owns nothing; one thread (main or attached).

#include "Runtime/Scripting/ScriptingArguments.h"

class ScriptingInvocation
{
  public:
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // Method found by name (any parameter count, base classes included).
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(const char* assemblyFileName, const char* ns, const char* className, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingArguments& Arguments() { return arguments; }

    // No method: logs "Failed to call function because it was null", false.
    // Otherwise whether the argument count equals the parameter count.
    bool Check();
    // Without a method: calls nothing, null result, no exception.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exceptionOut, bool convertArguments = false);
    // Check, then Invoke without conversion; null when Check fails.
    ScriptingObjectPtr CheckedInvoke(ScriptingExceptionPtr* exceptionOut = nullptr);
    bool InvokeReturningBool(ScriptingExceptionPtr* exceptionOut, bool convertArguments = false);
    int32_t InvokeReturningInt(ScriptingExceptionPtr* exceptionOut, bool convertArguments = false);
    ScriptingArrayPtr InvokeReturningArray(ScriptingExceptionPtr* exceptionOut, bool convertArguments = false);
    ScriptingObjectPtr InvokeForward(ScriptingExceptionPtr* exceptionOut, bool convertArguments);
    int32_t AdjustArgumentsToMethod();

    ScriptingArguments arguments;
    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    void* valueTarget;
    int32_t objectInstanceIDContextForException;
    ScriptingClassPtr contextClass;
    ScriptingMethodPtr contextMethod;
    bool transferContextFlag;
    bool logException;

  private:
    void Init(ScriptingObjectPtr receiver, ScriptingMethodPtr m);
};
