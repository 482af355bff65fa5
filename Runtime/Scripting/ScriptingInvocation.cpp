/*
 * Carries a managed call from set-up to an unpacked result. Each constructor ends in Init, which
 * sets the fields, so a failed name lookup shows up later as a null method and not as an error at
 * construction. The caller then fills the argument list and picks an invoke variant. The variants
 * all end in Invoke, the one place that enters the runtime and applies the logging policy.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

void ScriptingInvocation::Init(ScriptingObjectPtr receiver, ScriptingMethodPtr m)
{
    arguments.Clear();
    method = m;
    object = nullptr;
    // The slot was nulled just above, so the store helper starts from a defined value.
    ScriptingStoreRef(&object, receiver);
    valueTarget = nullptr;
    objectInstanceIDContextForException = 0;
    contextClass = nullptr;
    contextMethod = nullptr;
    transferContextFlag = true;
    logException = true;
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr m)
{
    Init(nullptr, m);
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr receiver, ScriptingMethodPtr m)
{
    Init(receiver, m);
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr receiver, const char* methodName)
{
    // A null receiver has no class to search, so the lookup is skipped and the method stays null.
    Init(receiver,
         receiver ? ScriptingClassFindMethodByName(ScriptingObjectGetClass(receiver), methodName, -1) : nullptr);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyFileName, const char* ns, const char* className,
                                         const char* methodName)
{
    Init(nullptr, FindScriptingMethod(assemblyFileName, ns, className, methodName));
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
{
    Init(nullptr, klass ? ScriptingClassFindMethodByName(klass, methodName, -1) : nullptr);
}

bool ScriptingInvocation::Check()
{
    if (method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    return arguments.CountMatchesMethod(method);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exceptionOut, bool convertArguments)
{
    *exceptionOut = nullptr;
    // A table slot whose lookup failed (reported when the table was built) calls nothing.
    if (method == nullptr)
        return nullptr;
    // The object wins; valueTarget counts only without one. With neither set, the receiver is
    // null.
    ScriptingObjectPtr receiver = object != nullptr ? object : valueTarget;
    ScriptingObjectPtr result =
        ScriptingMethodInvoke(method, receiver, arguments.arguments, arguments.count, exceptionOut, convertArguments);
    if (*exceptionOut == nullptr)
        return result;
    if (logException)
        Scripting::LogException(*exceptionOut, objectInstanceIDContextForException, nullptr, true);
    // Null can therefore mean an exception, a missing method or a genuine null result; only
    // *exceptionOut tells a throw apart.
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocation::CheckedInvoke(ScriptingExceptionPtr* exceptionOut)
{
    if (!Check())
        return nullptr;
    // Invoke writes through its pointer unconditionally, so a caller that passed null gets this
    // local slot. The other variants forward the pointer as it is and need a real one.
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exceptionOut ? exceptionOut : &local, false);
}

bool ScriptingInvocation::InvokeReturningBool(ScriptingExceptionPtr* exceptionOut, bool convertArguments)
{
    ScriptingObjectPtr result = Invoke(exceptionOut, convertArguments);
    if (*exceptionOut != nullptr || result == nullptr)
        return false;
    // Reads the boxed value as one byte. The guard above must come first, because a null result
    // has nothing to unbox.
    return *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeReturningInt(ScriptingExceptionPtr* exceptionOut, bool convertArguments)
{
    ScriptingObjectPtr result = Invoke(exceptionOut, convertArguments);
    if (*exceptionOut != nullptr || result == nullptr)
        return 0;
    // The box is read as 32 bits without a type check, so the method must return a value of that
    // size.
    return *static_cast<const int32_t*>(ScriptingObjectUnbox(result));
}

ScriptingArrayPtr ScriptingInvocation::InvokeReturningArray(ScriptingExceptionPtr* exceptionOut, bool convertArguments)
{
    return Invoke(exceptionOut, convertArguments);
}

ScriptingObjectPtr ScriptingInvocation::InvokeForward(ScriptingExceptionPtr* exceptionOut, bool convertArguments)
{
    return Invoke(exceptionOut, convertArguments);
}

int32_t ScriptingInvocation::AdjustArgumentsToMethod()
{
    return arguments.LimitCountToMethod(method);
}
