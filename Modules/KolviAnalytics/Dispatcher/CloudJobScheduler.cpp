/*
 * Owns the worker's job queue and passes jobs to it. Schedule holds m_QueueLock shared while it
 * uses the queue; Create and Destroy hold it alone, just long enough to set or take the pointer.
 */
#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"

#include <mutex>
#include <utility>

namespace KolviEngine::Analytics
{
    namespace
    {
        constexpr int kCloudJobWorkers = 1;
        constexpr int kNoProcessorAffinity = -1;
        constexpr int kCloudJobQueueFlags = 2;
    } // namespace

    bool CloudJobScheduler::Create()
    {
        if (m_Created)
            return false;
        JobQueue* queue = new JobQueue(kCloudJobWorkers, kCloudJobStackBytes, kNoProcessorAffinity, kCloudJobQueueFlags,
                                       "CloudJob", "Worker");
        queue->SetThreadsPriority(kBelowNormalPriority);
        {
            std::unique_lock<std::shared_mutex> hold(m_QueueLock);
            m_Queue = queue;
        }
        m_Created = true;
        return true;
    }

    bool CloudJobScheduler::Schedule(JobFunc function, void* data)
    {
        // Held through ScheduleJob, so Destroy cannot take and delete the queue in the middle of
        // the call.
        std::shared_lock<std::shared_mutex> hold(m_QueueLock);
        if (m_Queue != nullptr)
            m_Queue->ScheduleJob(function, data);
        return true;
    }

    bool CloudJobScheduler::Destroy()
    {
        if (!m_Created)
            return false;
        m_Created = false;
        JobQueue* queue = nullptr;
        {
            std::unique_lock<std::shared_mutex> hold(m_QueueLock);
            std::swap(queue, m_Queue);
        }
        // Runs after the lock is given up: a queued job may call Schedule, which would block on
        // the lock while this thread waited for that job.
        queue->Shutdown(JobQueue::kShutdownRunQueuedJobs);
        delete queue;
        return true;
    }

    void CloudJobScheduler::PostToMainThread(void (*function)(void*), void* data)
    {
        GetBackgroundJobQueue().QueueCallback(function, data);
    }
} // namespace KolviEngine::Analytics
