/*
 * Wraps the engine's job calls so that project code can pass a plain std::function. Both
 * parallel-for runners give the jobs a pointer to the caller's body and complete the fence before
 * returning, which keeps that pointer valid for as long as a job uses it. JobTask schedules its
 * stored work on construction and leaves the wait to its destructor.
 */
#include "app/project/JobsParallel.h"

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>

namespace studio
{
    const ParallelFor& JobsParallel()
    {
        static const ParallelFor runner = [](size_t count, const std::function<void(size_t)>& body)
        {
            if (count == 0)
                return;
            JobFence fence;
            ScheduleJobForEach(
                fence, [](void* data, unsigned i) { (*static_cast<const std::function<void(size_t)>*>(data))(i); },
                const_cast<std::function<void(size_t)>*>(&body), unsigned(count));
            CompleteFence(fence);
        };
        return runner;
    }

    namespace
    {
        void RunProjectBody(void* data, unsigned i)
        {
            (*static_cast<const std::function<void(size_t)>*>(data))(i);
        }
    } // namespace

    const ParallelFor& ProjectParallel()
    {
        static const ParallelFor runner = [](size_t count, const std::function<void(size_t)>& body)
        {
            if (count == 0)
                return;
            // As many workers as the main queue has: an open or save takes the machine it took
            // before, below the frame's workers. Immortal, as the main queue is (fences name it).
            static JobQueue* queue = []
            {
                // The worker count is read once, at the first call with something to run, and is
                // at least one even if the main queue reports none.
                auto* q =
                    new JobQueue(std::max(1, JobQueue::GetWorkerThreadCount()), 0, -1, 0, "Project Job", "Worker");
                q->SetThreadsPriority(kBelowNormalPriority);
                return q;
            }();
            JobFence fence = queue->ScheduleJobForEach(&RunProjectBody, const_cast<std::function<void(size_t)>*>(&body),
                                                       unsigned(count), nullptr);
            CompleteFence(fence);
        };
        return runner;
    }

    JobTask::JobTask(std::function<void()> work) : m_Work(std::move(work))
    {
        // Scheduled from the constructor's body, when both members exist, since the job may start
        // before the constructor returns.
        ScheduleJob(m_Fence, &JobTask::Run, this);
    }

    JobTask::~JobTask()
    {
        // The job holds a pointer to this object, so it must finish before m_Work is destroyed.
        m_Fence.Complete();
    }

    bool JobTask::Done() const
    {
        return IsJobFenceDone(m_Fence);
    }

    void JobTask::Run(void* self)
    {
        JobTask& task = *static_cast<JobTask*>(self);
        // An empty std::function throws when called, so a task without work just completes.
        if (task.m_Work)
            task.m_Work();
    }
} // namespace studio
