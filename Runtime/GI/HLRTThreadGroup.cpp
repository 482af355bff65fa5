/*
 * Keeps a set of long-lived threads that each run one task per pass while the calling thread
 * waits. StartThreads makes one Context per thread, ExecuteTasks puts a task into each and signals
 * work, and WorkerLoop runs it and signals done. The two semaphores order access to the shared
 * task pointer, so ExecuteTasks and StopThreads must not overlap.
 */
#include "Runtime/GI/HLRTThreadGroup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <atomic>

struct HLRTThreadGroup::Context
{
    std::unique_ptr<Thread> thread;
    Enlighten::TaskRecord* task = nullptr;
    Semaphore work, done;
};

namespace
{
    void* WorkerLoop(void* data)
    {
        HLRTThreadGroup::Context& context = *static_cast<HLRTThreadGroup::Context*>(data);
        context.thread->SetPriority(kBelowNormalPriority);
        LogPrintf("  Thread -> id: %llx -> priority: %d \n",
                  static_cast<unsigned long long>(Thread::GetCurrentThreadID()), int(kBelowNormalPriority));
        for (;;)
        {
            context.work.WaitForSignal();
            if (context.thread->IsQuitSignaled())
                break;
            if (context.task == nullptr)
                continue;
            Enlighten::TaskRecord& task = *context.task;
            // The function runs at least once and repeats while it returns true; the limiter is
            // looked at between calls, so it does not interrupt a running one.
            while (task.function(task.threadIndex) && (task.limiter == nullptr || !task.limiter->load()))
            {
            }
            // Cleared before done is signalled: after that the caller may store the next task,
            // which a late clear would erase.
            context.task = nullptr;
            context.done.Signal();
        }
        return nullptr;
    }
} // namespace

HLRTThreadGroup::HLRTThreadGroup(int32_t count) : m_Count(std::max(1, count)) {}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopThreads();
}

void HLRTThreadGroup::Release()
{
    delete this;
}

void HLRTThreadGroup::StartThreads()
{
    StopThreads();
    LogPrintf("Setting up %d worker threads for Enlighten.\n", m_Count);
    for (int32_t i = 0; i < m_Count; ++i)
        m_Contexts.emplace_back(new Context());
    for (int32_t i = 0; i < m_Count; ++i)
    {
        Context& context = *m_Contexts[size_t(i)];
        context.thread.reset(new Thread());
        context.thread->SetName("EnlightenWorker");
        context.thread->Run(&WorkerLoop, &context);
    }
}

void HLRTThreadGroup::StopThreads()
{
    for (std::unique_ptr<Context>& context : m_Contexts)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Quit is set before the wake-up so that the woken loop sees it and leaves.
        context->thread->SignalQuit();
        context->work.Signal();
        context->thread->WaitForExit();
    }
    m_Contexts.clear();
}

void HLRTThreadGroup::ExecuteTasks(Enlighten::TaskRecord* tasks)
{
    // tasks must hold one record per started thread.
    for (size_t i = 0; i < m_Contexts.size(); ++i)
    {
        m_Contexts[i]->task = &tasks[i];
        // Reset comes before work is signalled, or it could wipe the done signal of a fast thread.
        m_Contexts[i]->done.Reset();
        m_Contexts[i]->work.Signal();
    }
    for (std::unique_ptr<Context>& context : m_Contexts)
        context->done.WaitForSignal();
}
