// Internal calls of the logging classes (DebugLogHandler, Debug, KolviLogWriter,
// UnhandledExceptionHandler), of the profiler and of the player connection. The profiler
// and the player connection are inert in the player: samples are dropped, nothing is ever
// connected, sent or received.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/ShellServices.h"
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
        // Zero stands for "no context object" here. The null test comes first, so a log call
        // without a context never asks for the thread.
        if (context == nullptr || !Thread::CurrentThreadIsMainThread())
            return 0;
        // A wrapper may have no engine object behind it; the result is then 0, as for no context,
        // and nothing is dereferenced.
        Object* object = Scripting::GetEngineObjectFromWrapper(context);
        return object != nullptr ? object->GetInstanceID() : 0;
    }

    // Turns one managed log call into one LogEntry and posts it. A thread other than the main one
    // still gets its message logged; only the context is lost.
    void DebugLogHandler_Internal_Log(int32_t level, int32_t options, ScriptingStringPtr msg, ScriptingObjectPtr obj)
    {
        // This copy has to stay a named local: entry.message only points into it, so a temporary
        // would be gone before PostLogEntry reads the text. A null msg is logged as empty text.
        const core::string message = ScriptingStringToCoreString(msg);
        LogEntry entry;
        entry.message = message.c_str();
        entry.file = "./Runtime/Export/Debug/Debug.bindings";
        entry.line = 35;
        entry.column = -1;
        // Level and options both end up in the mode bits, and the line number flag is added
        // whatever they are. The tests expect 0x400 | 0x4000 for level 3 with options 0, and 0x200
        // | 0x40000 | 0x4000 for level 2 with options 1.
        entry.mode = LogTypeToMode(level, options) | kLogMessageFlagMayIgnoreLineNumber;
        entry.instanceID = DebugBindingsContextInstanceID(obj);
        entry.forwardToLogCallbacks = true;
        PostLogEntry(entry);
    }

    // Follows the same context rule as Internal_Log, but hands the exception itself to the
    // scripting layer instead of building an entry here.
    void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr obj)
    {
        Scripting::LogExceptionNative(exception, DebugBindingsContextInstanceID(obj), nullptr, true);
    }
    // Console output of scripts: the text as it stands, no line end, no log entry.
    void KolviLogWriter_WriteStringToKolviLogImpl(ScriptingStringPtr text)
    {
        const core::string utf8 = ScriptingStringToCoreString(text);
        // The text is passed as an argument and not as the format, so a percent sign in it prints
        // as it is. Used as the format, "100% {0}" would make the print read arguments that nobody
        // passed.
        LogPrintf("%s", utf8.c_str());
    }

    // Draws nothing and reads none of its pointers; it is bound so that the managed name resolves.
    void Debug_DrawLine_Injected(const void*, const void*, const void*, float, int32_t) {}

    void UnhandledExceptionHandler_MirandelUnhandledExceptionHandler(ScriptingStringPtr type,
                                                                     ScriptingStringPtr message,
                                                                     ScriptingStringPtr stack)
    {
        // Conversion turns a null string into an empty one, so the platform gets three valid
        // pointers even for a report of three nulls. The locals own the characters and must
        // outlive the call that receives their c_str().
        const core::string typeText = ScriptingStringToCoreString(type);
        const core::string messageText = ScriptingStringToCoreString(message);
        const core::string stackText = ScriptingStringToCoreString(stack);
        // Other threads go on: the runtime ends only their work.
        if (!Thread::CurrentThreadIsMainThread())
            return;
        // The platform keeps the three texts for its crash report and ends the process.
        ShellServices::Get().RecordExceptionAndCrash(typeText.c_str(), messageText.c_str(), stackText.c_str());
    }

    // Keeps no record of the sample, so nested or unbalanced begin and end calls have no effect.
    // The object argument is not looked at.
    void Profiler_BeginSampleImpl(ScriptingStringPtr name, ScriptingObjectPtr)
    {
        (void)ScriptingStringToCoreString(name);
    }

    void Profiler_EndSample() {}

    // The result is an integer used as a truth value; 0 is the constant answer, also after
    // Initialize.
    int32_t PlayerConnectionInternal_IsConnected()
    {
        return 0;
    }

    void PlayerConnectionInternal_Initialize() {}

    // Bound to both RegisterInternal and UnregisterInternal, which take the same single argument.
    // No ID is stored, so the two need not be paired.
    void PlayerConnectionInternal_MessageIdCall(ScriptingStringPtr messageId)
    {
        (void)ScriptingStringToCoreString(messageId);
    }

    // The data array and the last argument are ignored, so a null array does no harm.
    void PlayerConnectionInternal_SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t)
    {
        (void)ScriptingStringToCoreString(messageId);
    }

    int32_t PlayerConnectionInternal_TrySendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t)
    {
        (void)ScriptingStringToCoreString(messageId);
        // Unlike SendMessage, this call has a result: 0 tells the caller that the message did not
        // go out.
        return 0;
    }

    // Shared by PollInternal and DisconnectAll, which take no arguments and have nothing to do
    // without a connection.
    void PlayerConnectionInternal_Nothing() {}
} // namespace

// Binds each function to its managed name, written as namespace, class, "::" and method. The table
// hands back an untyped pointer, so a function's parameters and result must be kept in step with
// the managed declaration by hand.
void RegisterDebugBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_Internal_Log);
    Scripting::RegisterInternalCall("KolviEngine.DebugLogHandler::Internal_LogException",
                                    &DebugLogHandler_Internal_LogException);
    Scripting::RegisterInternalCall("KolviEngine.KolviLogWriter::WriteStringToKolviLogImpl",
                                    &KolviLogWriter_WriteStringToKolviLogImpl);
    Scripting::RegisterInternalCall("KolviEngine.Debug::DrawLine_Injected", &Debug_DrawLine_Injected);
    Scripting::RegisterInternalCall("KolviEngine.UnhandledExceptionHandler::MirandelUnhandledExceptionHandler",
                                    &UnhandledExceptionHandler_MirandelUnhandledExceptionHandler);
    Scripting::RegisterInternalCall("KolviEngine.Profiling.Profiler::BeginSampleImpl", &Profiler_BeginSampleImpl);
    Scripting::RegisterInternalCall("KolviEngine.Profiling.Profiler::EndSample", &Profiler_EndSample);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::IsConnected",
                                    &PlayerConnectionInternal_IsConnected);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::Initialize",
                                    &PlayerConnectionInternal_Initialize);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::RegisterInternal",
                                    &PlayerConnectionInternal_MessageIdCall);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::UnregisterInternal",
                                    &PlayerConnectionInternal_MessageIdCall);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::SendMessage",
                                    &PlayerConnectionInternal_SendMessage);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::TrySendMessage",
                                    &PlayerConnectionInternal_TrySendMessage);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::PollInternal",
                                    &PlayerConnectionInternal_Nothing);
    Scripting::RegisterInternalCall("KolviEngine.PlayerConnectionInternal::DisconnectAll",
                                    &PlayerConnectionInternal_Nothing);
}
