#pragma once
// The current script context of a thread: two values the scripting bridge keeps per
// thread for the code that runs scripts on it. Loading wakes objects with the context
// saved, cleared and restored (AwakeFromLoadQueue's scripting hooks), so an object
// woken during a load does not see the context of the code that started the load.
//
// Any thread; each thread sees only its own context.

struct ThreadScriptContext
{
    void* first = nullptr;
    void* second = nullptr;
};

ThreadScriptContext GetThreadScriptContext();
void SetThreadScriptContext(const ThreadScriptContext& context);

// Null when the context was empty (nothing to restore); otherwise a saved copy that
// RestoreThreadScriptContext puts back and frees. Calls nest.
void* SaveAndClearThreadScriptContext();
void RestoreThreadScriptContext(void* saved);
