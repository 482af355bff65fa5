#pragma once
// Registry through which outside components (plug-ins, tools) learn of every
// engine thread that starts. A thread-created callback runs on the new thread,
// before its entry function, with the thread and the user data it was added
// with; it shares one list with Thread::AddThreadStartHook.
//
// Thread safety: any thread may add or remove callbacks.

class Thread;

class ThreadRegistry
{
  public:
    typedef void (*ThreadCreatedCallback)(Thread* thread, void* userData);

    // False when the hook list is full.
    bool AddThreadCreatedCallback(ThreadCreatedCallback callback, void* userData);
    void RemoveThreadCreatedCallback(ThreadCreatedCallback callback, void* userData);
};

// The process-wide registry (never null in this build).
ThreadRegistry* GetThreadRegistry();
