#include "Runtime/Jobs/JobFence.h"

#include "Runtime/Jobs/JobGroup.h"

bool JobFence::IsDone() const
{
    return jobs::IsFenceDone(*this);
}

void JobFence::Complete(JobFenceWaitMode mode)
{
    if (group == nullptr)
        return;
    jobs::WaitForFence(*this, mode);
    Clear();
}

void JobFence::Wait(JobFenceWaitMode mode) const
{
    jobs::WaitForFence(*this, mode);
}

void CompleteFence(JobFence& fence)
{
    fence.Complete();
}

void CompleteFences(JobFence* fences, int count)
{
    if (fences == nullptr)
        return;
    // Waiting for each in turn ends when the last of them is done, which is
    // what waiting for their combination would do.
    for (int i = 0; i < count; ++i)
        fences[i].Complete();
}

bool IsJobFenceDone(const JobFence& fence)
{
    return jobs::IsFenceDone(fence);
}

void ClearFenceWhenDone(JobFence& fence)
{
    if (jobs::IsFenceDone(fence))
        fence.Clear();
}

JobFence jobs::PrepareOutputFence(JobFence& fence, const JobFence& depends)
{
    JobFence dependency = depends;
    if (!fence.IsNull() && fence != dependency)
        fence.Complete();
    return dependency;
}
