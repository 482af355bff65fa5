/*
 * Runs ProjectParallel beside a live job system: a reader thread starts a slow batch while the
 * test thread keeps waiting on small jobs of the main queue, and the recorded thread ids show
 * where the bodies ran. A second test covers a count of zero.
 */
#include "app/project/JobsParallel.h"

#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    class ProjectParallelTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // An existing job system is shut down first, so each test runs on the one created
            // here.
            ShutdownJobSystem();
            CreateJobSystem(2);
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    void Pause(void*)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // An open's decodes run beside the frame: while they run, the main thread's waits on the main
    // queue's fences (which run that queue's queued jobs) never take one of them.
    TEST_F(ProjectParallelTest, EveryBodyRunsOnceAndNoneOnAThreadWaitingForTheMainQueue)
    {
        constexpr size_t kBodies = 64;
        std::vector<std::atomic<int>> runs(kBodies);
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        std::atomic<bool> ended{false};
        std::thread reader(
            [&]
            {
                studio::ProjectParallel()(kBodies,
                                          [&](size_t i)
                                          {
                                              runs[i].fetch_add(1);
                                              // The sleep stretches the batch, 64 bodies of 2 ms
                                              // each, across the test thread's waits. The lock
                                              // comes after it, so that bodies on different
                                              // workers can sleep at the same time.
                                              std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                              std::lock_guard<std::mutex> lock(mutex);
                                              threads.push_back(std::this_thread::get_id());
                                          });
                ended.store(true);
            });
        while (!ended.load())
        {
            JobFence frame;
            ScheduleJob(frame, &Pause, nullptr);
            CompleteFence(frame);
        }
        reader.join();
        for (size_t i = 0; i < kBodies; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "body " << i;
        // The join above ended all writes to threads, so it is read without the mutex.
        for (std::thread::id id : threads)
            EXPECT_NE(id, std::this_thread::get_id()) << "a body ran while the main thread waited for its own job";
    }

    TEST_F(ProjectParallelTest, NothingToRunReturnsAtOnce)
    {
        bool ran = false;
        studio::ProjectParallel()(0, [&](size_t) { ran = true; });
        EXPECT_FALSE(ran);
    }

} // namespace
