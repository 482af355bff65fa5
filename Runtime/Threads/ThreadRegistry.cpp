/*
 * Forwards callback registration to the start hooks of Thread, and hands out one shared registry
 * object that holds no list of its own.
 */
#include "Runtime/Threads/ThreadRegistry.h"

#include "Runtime/Threads/Thread.h"

bool ThreadRegistry::AddThreadCreatedCallback(ThreadCreatedCallback callback, void* userData)
{
    return Thread::AddThreadStartHook(callback, userData);
}

void ThreadRegistry::RemoveThreadCreatedCallback(ThreadCreatedCallback callback, void* userData)
{
    Thread::RemoveThreadStartHook(callback, userData);
}

ThreadRegistry* GetThreadRegistry()
{
    static ThreadRegistry registry;
    return &registry;
}
