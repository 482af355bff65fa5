/*
 * Tests the worker's promises: what the lifecycle calls answer, that jobs run in order and one at
 * a time, that Destroy runs what is queued, and that posted calls wait for the main thread's pass.
 * Most jobs are RecordCloudJob, which writes its index and thread name into a log shared by the
 * test and the worker. The tests read the log's entries once Destroy has returned, when no job can
 * add to them.
 */
#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        struct CloudJobLog
        {
            std::mutex lock;
            std::vector<int> order;
            std::vector<std::string> threads;
            std::atomic<int> running{0};
            std::atomic<bool> overlapped{false};
        };

        struct CloudJobItem
        {
            CloudJobLog* log;
            int index;
        };

        // Needs a valid item. The lifecycle test may pass null only because its schedulers have no
        // worker at that moment and drop the job.
        void RecordCloudJob(void* data)
        {
            auto* item = static_cast<CloudJobItem*>(data);
            // fetch_add gives the count before this job. Anything but 0 means that another job was
            // still between its add and its sub.
            if (item->log->running.fetch_add(1) != 0)
                item->log->overlapped = true;
            {
                std::lock_guard<std::mutex> hold(item->log->lock);
                item->log->order.push_back(item->index);
                Thread* thread = Thread::GetCurrentThread();
                item->log->threads.push_back(thread != nullptr && thread->GetName() != nullptr ? thread->GetName()
                                                                                               : "");
            }
            item->log->running.fetch_sub(1);
        }
    } // namespace

    TEST(AnalyticsCloudJobScheduler, LifecycleAnswers)
    {
        CloudJobScheduler never;
        EXPECT_FALSE(never.Destroy());
        EXPECT_TRUE(never.Schedule(&RecordCloudJob, nullptr)); // no worker: dropped, still true

        CloudJobScheduler s;
        EXPECT_TRUE(s.Create());
        EXPECT_FALSE(s.Create());
        EXPECT_TRUE(s.Destroy());
        EXPECT_FALSE(s.Destroy());
        EXPECT_TRUE(s.Schedule(&RecordCloudJob, nullptr));
        EXPECT_TRUE(s.Create()); // made again after a destroy
    }

    TEST(AnalyticsCloudJobScheduler, JobsRunInOrderOneAtATimeOnTheWorkerAndAllRunBeforeDestroyReturns)
    {
        CloudJobLog log;
        std::vector<CloudJobItem> items;
        // All items are added before any address is handed out, as a growing vector would move
        // them and leave the queued pointers dangling.
        for (int i = 0; i < 200; ++i)
            items.push_back({&log, i});
        CloudJobScheduler s;
        ASSERT_TRUE(s.Create());
        for (CloudJobItem& item : items)
            s.Schedule(&RecordCloudJob, &item);
        ASSERT_TRUE(s.Destroy()); // the queued jobs still run, then the thread ends
        // Stops the test on a mismatch, so the index loop and front() below never touch missing
        // entries.
        ASSERT_EQ(log.order.size(), items.size());
        for (size_t i = 0; i < log.order.size(); ++i)
            EXPECT_EQ(log.order[i], int(i));
        EXPECT_FALSE(log.overlapped.load());
        EXPECT_EQ(log.threads.front(), "CloudJob.Worker 0");
    }

    TEST(AnalyticsCloudJobScheduler, SchedulingFromManyThreadsWhileDestroying)
    {
        CloudJobLog log;
        CloudJobItem item{&log, 1};
        CloudJobScheduler s;
        ASSERT_TRUE(s.Create());
        // Holds the four senders back until all are made, so that their calls really compete with
        // Destroy.
        std::atomic<bool> go{false};
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back(
                [&]
                {
                    while (!go.load())
                    {
                    }
                    for (int i = 0; i < 500; ++i)
                        s.Schedule(&RecordCloudJob, &item);
                });
        go = true;
        s.Destroy();
        size_t ranBeforeDestroyReturned = 0;
        {
            std::lock_guard<std::mutex> hold(log.lock);
            // Taken while senders may still be calling Schedule; a job that ran after Destroy
            // returned would make the later size differ from this one.
            ranBeforeDestroyReturned = log.order.size();
        }
        for (std::thread& t : senders)
            t.join();
        // Whatever landed before the queue was taken ran before Destroy returned; the
        // rest was dropped.
        EXPECT_EQ(log.order.size(), ranBeforeDestroyReturned);
        // Four senders with 500 jobs each give at most 2000. How many land before the queue is
        // taken varies from run to run, even down to none.
        EXPECT_LE(ranBeforeDestroyReturned, 2000u);
        EXPECT_FALSE(log.overlapped.load());
    }

    TEST(AnalyticsCloudJobScheduler, PostedCallsRunOnTheMainThreadPass)
    {
        // Static because lambdas passed as plain function pointers cannot capture. They outlive
        // the test, hence the reset for a repeated run.
        static std::atomic<int> calls{0};
        static std::string where;
        calls = 0;
        where.clear();
        CloudJobScheduler s;
        ASSERT_TRUE(s.Create());
        s.Schedule(
            [](void*)
            {
                CloudJobScheduler::PostToMainThread(
                    [](void*)
                    {
                        ++calls;
                        Thread* t = Thread::GetCurrentThread();
                        where = t != nullptr && t->GetName() != nullptr ? t->GetName() : "main";
                    },
                    nullptr);
            },
            nullptr);
        // Runs the queued job before it returns, so the inner call is certainly posted by now but
        // has not run.
        s.Destroy();
        EXPECT_EQ(calls.load(), 0); // not on the worker
        GetBackgroundJobQueue().RunQueuedCallbacks();
        EXPECT_EQ(calls.load(), 1);
        EXPECT_NE(where, "CloudJob.Worker 0");
    }
} // namespace KolviEngine::Analytics
