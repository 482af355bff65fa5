/*
 * Builds managed exceptions from native messages, throws them into managed code, and prepares
 * engine threads for managed calls. The variadic functions for System classes go through
 * CreateSystem, which formats the text on the stack and creates the class from corlib. The Raise
 * functions first create their exception and then pass it to RaiseManagedException, which does not
 * come back. ScriptingThreadAttachScope stands apart: it pairs a temporary-memory scope with a
 * one-time thread attach.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Core/ManagedTempMemScope.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Threads/Thread.h"

#include <cstdio>
#include <new>

namespace Scripting
{
    namespace
    {
        ScriptingExceptionPtr CreateSystem(const char* className, const char* format, va_list args)
        {
            return CreateExceptionFormatted("System", className, format, args);
        }
    } // namespace

    ScriptingExceptionPtr CreateExceptionFormatted(const char* ns, const char* className, const char* format,
                                                   va_list args)
    {
        // The size bound makes vsnprintf cut long text and still end it with a zero. It also
        // consumes args, so a caller must not read from the list again without restarting it.
        char buffer[kExceptionMessageBufferSize];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        // The class is looked up in corlib whatever ns says, so classes of engine assemblies
        // cannot be created here; CreateKolviException picks its own image for that reason.
        return CreateExceptionByName(ScriptingGetCorlib(), ns, className, buffer);
    }

// Forms a whole function body and relies on the enclosing function naming its last fixed parameter
// `format`, which va_start needs. The result is kept in a local so that va_end runs before the
// return.
#define KOLVI_CREATE_SYSTEM(ClassName)                                                                                 \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    ScriptingExceptionPtr result = CreateSystem(ClassName, format, args);                                              \
    va_end(args);                                                                                                      \
    return result;

    // Four complete definitions run together here: each body is just the macro in braces, and the
    // next function's return type follows on the same line.
    ScriptingExceptionPtr CreateArgumentException(const char* format,
                                                  ...){KOLVI_CREATE_SYSTEM("ArgumentException")} ScriptingExceptionPtr
        CreateNullReferenceExceptionFormatted(const char* format,
                                              ...){KOLVI_CREATE_SYSTEM("NullReferenceException")} ScriptingExceptionPtr
        CreateInvalidOperationException(const char* format,
                                        ...){KOLVI_CREATE_SYSTEM("InvalidOperationException")} ScriptingExceptionPtr
        CreateIndexOutOfRangeException(const char* format, ...){KOLVI_CREATE_SYSTEM("IndexOutOfRangeException")}
#undef KOLVI_CREATE_SYSTEM

    ScriptingExceptionPtr CreateNullReferenceException()
    {
        return CreateExceptionByName(ScriptingGetCorlib(), "System", "NullReferenceException", "");
    }

    ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
    {
        // The parameter name is handed on as it is, without formatting or the message buffer.
        return CreateArgumentNullExceptionObject(parameterName);
    }

    ScriptingExceptionPtr CreateKolviException(const char* format, ...)
    {
        char buffer[kExceptionMessageBufferSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Without a manager there is no assembly list to search, so the result is null, not an
        // exception of another class.
        if (manager == nullptr)
            return nullptr;
        for (int i = 0; i < manager->GetAssemblyCount(); ++i)
        {
            if (manager->GetAssemblyName(i) == "KolviEngine.CoreModule.dll")
            {
                ScriptingImagePtr image = manager->GetAssemblyImage(i);
                // The first assembly with this name decides. If it has no image the result is null
                // and the search does not go on.
                return image ? CreateExceptionByName(image, "KolviEngine", "KolviException", buffer) : nullptr;
            }
        }
        return nullptr;
    }

    void RaiseExceptionFormattedV(const char* ns, const char* className, const char* format, va_list args)
    {
        RaiseManagedException(CreateExceptionFormatted(ns, className, format, args));
    }

    void RaiseSystemException(const char* className, const char* format, va_list args)
    {
        RaiseExceptionFormattedV("System", className, format, args);
    }

// Differs from the create macro in its ending: va_end has to come before the raise, since nothing
// after RaiseManagedException runs.
#define KOLVI_RAISE_SYSTEM(ClassName)                                                                                  \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    ScriptingExceptionPtr exception = CreateSystem(ClassName, format, args);                                           \
    va_end(args);                                                                                                      \
    RaiseManagedException(exception);

    void RaiseNullReferenceException(const char* format, ...)
    {
        KOLVI_RAISE_SYSTEM("NullReferenceException")
    }
    void RaiseArgumentException(const char* format, ...)
    {
        KOLVI_RAISE_SYSTEM("ArgumentException")
    }
    void RaiseInvalidOperationException(const char* format, ...)
    {
        KOLVI_RAISE_SYSTEM("InvalidOperationException")
    }
#undef KOLVI_RAISE_SYSTEM

    void RaiseArgumentNullException(const char* parameterName)
    {
        RaiseManagedException(CreateArgumentNullException(parameterName));
    }

    void RaiseNullReferenceExceptionEmpty()
    {
        RaiseManagedException(CreateNullReferenceException());
    }

    void* CheckNotNull(void* pointer)
    {
        // The text serves as the format string; it has no conversions, so no arguments are needed.
        // Code after a call can rely on a non-null pointer.
        if (pointer == nullptr)
            RaiseNullReferenceException("(null)");
        return pointer;
    }
} // namespace Scripting

// The scope object is built inside the 48-byte m_TempMemScope array of the class. Should
// ManagedTempMemScope outgrow it, this stops the build instead of letting the constructor write
// past the array.
static_assert(sizeof(ManagedTempMemScope) <= 48, "scope storage");

ScriptingThreadAttachScope::ScriptingThreadAttachScope(ScriptingDomainPtr domain)
{
    new (m_TempMemScope) ManagedTempMemScope(false);
    // The main thread is never attached here, and a thread attached earlier is left alone, so
    // nested or repeated scopes on one worker attach it once.
    if (!Thread::CurrentThreadIsMainThread() && !ScriptingThreadIsAttached())
        ScriptingThreadAttach(domain);
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    // An object made with placement new is not destroyed automatically, so its destructor is
    // called by hand. There is no matching detach, which is why a later scope on this thread finds
    // it attached.
    reinterpret_cast<ManagedTempMemScope*>(m_TempMemScope)->~ManagedTempMemScope();
}
