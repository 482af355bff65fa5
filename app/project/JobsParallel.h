#pragma once
// The project file's parallel-for on the engine's job system: the bodies run as one job each
// and the call returns once all ran. The job system must exist (the player makes it at start).
// Thread: the main thread (the caller waits on the fence).
//
// ProjectParallel: the same on a queue of the project's own, for a long read or encode on a
// thread of its own while the screen draws: the main thread never runs its bodies (a wait on
// the main queue's fences runs that queue's jobs, a whole picture's decode among them), and its
// workers yield to the frame's. Thread: any but the project queue's workers.
//
// JobTask: one piece of work handed to the job system without waiting for it (a gallery tile's
// pictures, read while the screen keeps drawing). Done() tells when it has run; the task's
// owner reads what the work wrote only then. Dropping an unfinished task waits for it, so the
// work may write into storage that dies with the task's owner. Thread: the owner's thread.
#include "app/project/ProjectFile.h"

#include "Runtime/Jobs/JobFence.h"

#include <functional>

namespace studio
{
    const ParallelFor& JobsParallel();
    const ParallelFor& ProjectParallel();

    class JobTask
    {
      public:
        explicit JobTask(std::function<void()> work);
        ~JobTask();
        JobTask(const JobTask&) = delete;
        JobTask& operator=(const JobTask&) = delete;

        bool Done() const;

      private:
        static void Run(void* self);

        std::function<void()> m_Work;
        JobFence m_Fence;
    };
} // namespace studio
