#include "app/project/JobsParallel.h"

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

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

    JobTask::JobTask(std::function<void()> work) : m_Work(std::move(work))
    {
        ScheduleJob(m_Fence, &JobTask::Run, this);
    }

    JobTask::~JobTask()
    {
        m_Fence.Complete();
    }

    bool JobTask::Done() const
    {
        return IsJobFenceDone(m_Fence);
    }

    void JobTask::Run(void* self)
    {
        JobTask& task = *static_cast<JobTask*>(self);
        if (task.m_Work)
            task.m_Work();
    }
} // namespace studio
