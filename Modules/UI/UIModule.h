#pragma once
// The UI canvas module's entry points, called by the statically linked module table:
// Register at start-up registers the module's classes and its internal calls; Initialize
// and Cleanup bracket the module's run-time state.
//
// Threading: main thread.

namespace UIModule
{
    void Register();
    // The classes alone (idempotent); tests call it.
    void RegisterClasses();
} // namespace UIModule
