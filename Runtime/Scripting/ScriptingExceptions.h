#pragma once
// Managed exceptions created and raised by native code. Messages are formatted
// with vsnprintf into 5120 bytes (longer ones are cut to 5119 characters).
// "Create" returns the exception without throwing; "Raise" throws it into the
// managed caller and does not return, so only bindings (native code called
// from managed code) may raise, after releasing their temporaries.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdarg>

namespace Scripting
{
    enum
    {
        kExceptionMessageBufferSize = 5120
    };

    ScriptingExceptionPtr CreateExceptionFormatted(const char* ns, const char* className, const char* format,
                                                   va_list args);
    ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    ScriptingExceptionPtr CreateNullReferenceExceptionFormatted(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    ScriptingExceptionPtr CreateNullReferenceException();
    ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
    // KolviEngine.KolviException in the image of "KolviEngine.CoreModule.dll"; null
    // when no loaded assembly has that name.
    ScriptingExceptionPtr CreateKolviException(const char* format, ...) __attribute__((format(printf, 1, 2)));

    [[noreturn]] void RaiseExceptionFormattedV(const char* ns, const char* className, const char* format, va_list args);
    [[noreturn]] void RaiseSystemException(const char* className, const char* format, va_list args);
    [[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    [[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    [[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
    [[noreturn]] void RaiseArgumentNullException(const char* parameterName);
    [[noreturn]] void RaiseNullReferenceExceptionEmpty();

    // Returns the pointer; null raises NullReferenceException "(null)".
    void* CheckNotNull(void* pointer);
    template <class T> T* CheckNotNull(T* pointer)
    {
        return static_cast<T*>(CheckNotNull(static_cast<void*>(pointer)));
    }
} // namespace Scripting

// Prepares an engine thread for managed calls: opens a temporary-memory scope
// and attaches a non-main thread to the runtime once. The thread stays attached
// after the scope.
class ScriptingThreadAttachScope
{
  public:
    explicit ScriptingThreadAttachScope(ScriptingDomainPtr domain);
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

  private:
    alignas(8) unsigned char m_TempMemScope[48];
};
