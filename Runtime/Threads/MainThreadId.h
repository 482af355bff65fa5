#pragma once
// The main thread's id for checks that cannot afford a call each time (the input queue asks
// for every event it takes). Thread.cpp keeps it equal to Thread::GetMainThreadID(); it is 0
// until the process records its main thread during static initialisation, so a check made
// before then fails and the caller asks Thread::CurrentThreadIsMainThread() instead.

#include "Runtime/Threads/Thread.h"

#include <atomic>

extern std::atomic<ThreadId> g_MainThreadId;

// True when `id` names the main thread as recorded now.
inline bool IsRecordedMainThreadId(ThreadId id)
{
    return id == g_MainThreadId.load(std::memory_order_acquire);
}
