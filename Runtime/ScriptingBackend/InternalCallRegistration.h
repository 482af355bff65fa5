#pragma once
// Registration of internal calls: the native function behind a managed method
// named "Namespace.Class::Method". The managed side resolves by that name
// (optionally followed by its parameter signature) at the first call; a name
// nobody registered raises the runtime's missing-method exception there.
//
// Main thread, during start-up; registrations may precede the runtime's start.

namespace Scripting
{
    typedef void (*InternalCallObserver)(const char* name, const void* function);

    // Observers first (in the order they were added), then the runtime's table.
    void RegisterInternalCall(const char* name, const void* function);
    // Only registrations made afterwards reach the observer.
    void AddInternalCallObserver(InternalCallObserver observer);
    void ClearInternalCallObservers();
} // namespace Scripting

// The binding code of each module adds its registration function here once
// (before InitializeScriptingRuntime); RegisterAllInternalCalls calls them in
// the order added. Adding the same function twice keeps one entry.
typedef void (*InternalCallRegistrar)();
void AddInternalCallRegistrar(InternalCallRegistrar registrar);
void RegisterAllInternalCalls();
