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
} // namespace studio
