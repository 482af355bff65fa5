#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The context object's instance ID only on the main thread: other threads
    // must not read engine objects that the main thread may be destroying.
    int32_t DebugBindingsContextInstanceID(ScriptingObjectPtr context)
    {
        if (context == nullptr || !Thread::CurrentThreadIsMainThread())
            return 0;
        Object* object = Scripting::GetEngineObjectFromWrapper(context);
        return object != nullptr ? object->GetInstanceID() : 0;
    }

    void DebugLogHandler_Internal_Log(int32_t level, int32_t options, ScriptingStringPtr msg, ScriptingObjectPtr obj)
    {
        const core::string message = ScriptingStringToCoreString(msg);
        LogEntry entry;
        entry.message = message.c_str();
        entry.file = "./Runtime/Export/Debug/Debug.bindings";
        entry.line = 35;
        entry.column = -1;
        entry.mode = LogTypeToMode(level, options) | kLogMessageFlagMayIgnoreLineNumber;
        entry.instanceID = DebugBindingsContextInstanceID(obj);
        entry.forwardToLogCallbacks = true;
        PostLogEntry(entry);
    }

    void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr obj)
    {
        Scripting::LogExceptionNative(exception, DebugBindingsContextInstanceID(obj), nullptr, true);
    }
} // namespace

void RegisterDebugBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_Internal_Log);
    Scripting::RegisterInternalCall("KolviEngine.DebugLogHandler::Internal_LogException",
                                    &DebugLogHandler_Internal_LogException);
}
