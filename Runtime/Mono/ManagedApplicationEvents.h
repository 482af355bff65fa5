#pragma once
// The engine's calls into managed code that the player's own layers make: the managed
// Application's events and log forwarder, the synchronization context's tasks and the
// legacy mouse events. They sit with the managed runtime, below the internal calls of
// Runtime/Export, so that the player loop, start-up and frame services reach them without
// the bindings.

#include <cstdint>

struct LogEntry;
enum LogType : int32_t;

// Application.SetLogCallbackDefined: true registers the forwarder once at the end of the
// log callbacks, false removes it.
void SetManagedLogCallbackDefined(bool defined);
// The forwarder: hands a log entry to the managed Application.CallLogCallback on threads
// the managed runtime knows; an exception from it is logged (and not forwarded again).
void ForwardLogMessage(const LogEntry& entry, LogType type, bool isMainThread);

// The player's calls into managed code (main thread): the Application events (the deep link
// among them), the
// synchronization context's ExecuteTasks and SendMouseEvents.DoSendMouseEvents. Each does
// nothing (wants-to-quit answers true) unless the managed runtime runs and holds the class;
// a managed exception is logged and the caller goes on.
bool ManagedApplicationWantsToQuit();
void ManagedApplicationQuit();
void ManagedApplicationFocusChanged(bool focused);
void ManagedApplicationLowMemory();
void ManagedApplicationBeforeRender();
void ManagedExecuteSynchronizationContextTasks();
void ManagedSendMouseEvents(int argument);
// Application.InvokeDeepLinkActivated(url), for the player settings' new deep link.
void ManagedApplicationDeepLinkActivated(const char* url);
