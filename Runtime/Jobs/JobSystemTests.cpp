#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    class JobSystemTests : public ::testing::TestWithParam<int>
    {
      protected:
        void SetUp() override
        {
            ShutdownJobSystem();
            CreateJobSystem(GetParam());
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    void Increment(void* data)
    {
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
    }

    struct Chain
    {
        volatile int produced = 0;
        int seenByConsumer = -1;
        int value = 0;
    };

    void Produce(void* data)
    {
        Chain* chain = static_cast<Chain*>(data);
        // Some work so that a consumer running too early would see 0.
        for (int i = 0; i < 2000; ++i)
            Thread::YieldProcessor();
        chain->produced = chain->value;
    }

    void Consume(void* data)
    {
        Chain* chain = static_cast<Chain*>(data);
        chain->seenByConsumer = chain->produced;
    }

    struct ForEachData
    {
        std::vector<std::atomic<int>> hits;
        std::atomic<int> completions{0};
        std::atomic<int> allHitBeforeCompletion{0};
        explicit ForEachData(size_t n) : hits(n) {}
    };

    void HitIndex(void* data, unsigned index)
    {
        static_cast<ForEachData*>(data)->hits[index].fetch_add(1);
    }

    void ForEachDone(void* data)
    {
        ForEachData* d = static_cast<ForEachData*>(data);
        bool all = true;
        for (auto& hit : d->hits)
            all = all && hit.load() == 1;
        if (all)
            d->allHitBeforeCompletion++;
        d->completions++;
    }

    TEST_P(JobSystemTests, WorkerCountIsWhatWasAskedFor)
    {
        EXPECT_EQ(GetParam(), JobQueue::GetWorkerThreadCount());
        EXPECT_TRUE(IsJobSystemCreated());
    }

    TEST_P(JobSystemTests, JobBehindItsFenceHasRunWhenCompleted)
    {
        std::atomic<int> counter{0};
        JobFence fence;
        EXPECT_TRUE(fence.IsNull());
        EXPECT_TRUE(IsJobFenceDone(fence));
        ScheduleJob(fence, &Increment, &counter);
        EXPECT_FALSE(fence.IsNull());
        fence.Complete();
        EXPECT_TRUE(fence.IsNull());
        EXPECT_EQ(1, counter.load());
        // Completing a null fence returns at once.
        fence.Complete();
    }

    TEST_P(JobSystemTests, WaitKeepsTheFenceAndClearFenceWhenDoneNeverWaits)
    {
        std::atomic<int> counter{0};
        BatchedJobs batch(0, -1);
        JobFence fence;
        batch.ScheduleJob(fence, &Increment, &counter);
        // Still held by the batch: not done, so not cleared.
        ClearFenceWhenDone(fence);
        EXPECT_FALSE(fence.IsNull());
        batch.KickJobs();
        fence.Wait();
        EXPECT_FALSE(fence.IsNull());
        EXPECT_TRUE(fence.IsDone());
        EXPECT_EQ(1, counter.load());
        ClearFenceWhenDone(fence);
        EXPECT_TRUE(fence.IsNull());
    }

    TEST_P(JobSystemTests, DependentJobSeesTheResultOfItsDependency)
    {
        std::vector<Chain> chains(64);
        std::vector<JobFence> fences(chains.size());
        for (size_t i = 0; i < chains.size(); ++i)
        {
            chains[i].value = static_cast<int>(i) + 1;
            JobFence produced;
            ScheduleJob(produced, &Produce, &chains[i]);
            ScheduleJobDepends(fences[i], &Consume, &chains[i], produced);
        }
        CompleteFences(fences.data(), static_cast<int>(fences.size()));
        for (size_t i = 0; i < chains.size(); ++i)
            EXPECT_EQ(static_cast<int>(i) + 1, chains[i].seenByConsumer) << "chain " << i;
    }

    TEST_P(JobSystemTests, SchedulingIntoTheDependencyFenceChainsJobs)
    {
        Chain chain;
        chain.value = 9;
        JobFence fence;
        ScheduleJob(fence, &Produce, &chain);
        // The output fence doubles as the dependency: no wait, just a chain.
        ScheduleJobDepends(fence, &Consume, &chain, fence);
        fence.Complete();
        EXPECT_EQ(9, chain.seenByConsumer);
    }

    TEST_P(JobSystemTests, CompleteFencesWaitsForManyAndClearsThem)
    {
        constexpr int kFences = 200;
        std::atomic<int> counter{0};
        std::vector<JobFence> fences(kFences);
        for (JobFence& fence : fences)
            ScheduleJob(fence, &Increment, &counter);
        CompleteFences(fences.data(), kFences);
        EXPECT_EQ(kFences, counter.load());
        for (const JobFence& fence : fences)
            EXPECT_TRUE(fence.IsNull());
        CompleteFences(fences.data(), 0);
    }

    TEST_P(JobSystemTests, ForEachCallsEveryIndexOnceThenTheCompletion)
    {
        for (unsigned count : {0u, 1u, 7u, 1000u})
        {
            ForEachData data(count);
            JobFence fence;
            ScheduleJobForEach(fence, &HitIndex, &data, count, &ForEachDone);
            fence.Complete();
            EXPECT_EQ(1, data.completions.load()) << count;
            EXPECT_EQ(1, data.allHitBeforeCompletion.load()) << count;
        }
    }

    TEST_P(JobSystemTests, ForEachAfterADependency)
    {
        Chain chain;
        chain.value = 5;
        JobFence produced;
        ScheduleJob(produced, &Produce, &chain);
        struct Check
        {
            Chain* chain;
            std::atomic<int> wrong{0};
        } check{&chain};
        JobFence fence;
        ScheduleJobForEachDepends(
            fence,
            [](void* data, unsigned)
            {
                Check* c = static_cast<Check*>(data);
                if (c->chain->produced != 5)
                    c->wrong++;
            },
            &check, 32, produced);
        fence.Complete();
        EXPECT_EQ(0, check.wrong.load());
    }

    TEST_P(JobSystemTests, BatchListRunsEveryEntry)
    {
        std::atomic<int> a{0}, b{0};
        JobBatchEntry entries[] = {{&Increment, &a}, {&Increment, &b}, {&Increment, &a}};
        JobFence fence;
        ScheduleBatchJobs(fence, entries, 3);
        fence.Complete();
        EXPECT_EQ(2, a.load());
        EXPECT_EQ(1, b.load());
    }

    TEST_P(JobSystemTests, BatchedJobsDoNotRunBeforeKick)
    {
        std::atomic<int> counter{0};
        BatchedJobs batch(0, -1);
        JobFence fences[3];
        for (JobFence& fence : fences)
            batch.ScheduleJob(fence, &Increment, &counter);
        EXPECT_EQ(3, batch.GetPendingJobCount());

        // Let the workers run everything they have: the batch is not among it.
        JobFence other;
        std::atomic<int> otherCounter{0};
        ScheduleJob(other, &Increment, &otherCounter);
        other.Complete();
        EXPECT_EQ(1, otherCounter.load());
        EXPECT_EQ(0, counter.load());
        for (const JobFence& fence : fences)
            EXPECT_FALSE(fence.IsDone());

        batch.KickJobs();
        EXPECT_EQ(0, batch.GetPendingJobCount());
        CompleteFences(fences, 3);
        EXPECT_EQ(3, counter.load());
    }

    TEST_P(JobSystemTests, BatchCompletesBehindItsCombinedFence)
    {
        std::vector<Chain> chains(8);
        JobFence produced[8];
        JobFence consumed[8];
        JobFence all;
        {
            BatchedJobs batch(0, -1);
            for (int i = 0; i < 8; ++i)
            {
                chains[i].value = 100 + i;
                batch.ScheduleJob(produced[i], &Produce, &chains[i]);
            }
            JobFence producedAll = batch.CombineDependencies(produced, 8);
            for (int i = 0; i < 8; ++i)
                batch.ScheduleJob(consumed[i], &Consume, &chains[i], producedAll);
            all = batch.CombineDependencies(consumed, 8);
            EXPECT_FALSE(all.IsDone());
            // Leaving the scope kicks the batch.
        }
        all.Complete();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(100 + i, chains[i].seenByConsumer);
    }

    // A kick queues the jobs it makes ready together, in pieces for a long batch. A job of the
    // first half waits for its mirror in the second half, which may be released and not yet
    // queued, or still held, when the wait begins: every job still runs exactly once.
    TEST_P(JobSystemTests, AKickOfManyJobsRunsEachOnceWhileEarlyOnesWaitForLateOnes)
    {
        constexpr int kJobs = 150;
        struct Item
        {
            std::atomic<int> runs{0};
            const JobFence* later = nullptr;
            const Item* laterItem = nullptr;
            std::atomic<int>* wrong = nullptr;
        };
        std::atomic<int> wrong{0};
        std::vector<Item> items(kJobs);
        std::vector<JobFence> fences(kJobs);
        {
            BatchedJobs batch(0, -1);
            for (int i = 0; i < kJobs; ++i)
            {
                items[i].wrong = &wrong;
                batch.ScheduleJob(
                    fences[i],
                    [](void* data)
                    {
                        Item* item = static_cast<Item*>(data);
                        if (item->later != nullptr)
                        {
                            item->later->Wait();
                            if (item->laterItem->runs.load() != 1)
                                item->wrong->fetch_add(1);
                        }
                        item->runs.fetch_add(1);
                    },
                    &items[i]);
            }
            for (int i = 0; i < kJobs / 2; ++i)
            {
                items[i].later = &fences[kJobs - 1 - i];
                items[i].laterItem = &items[kJobs - 1 - i];
            }
            batch.KickJobs();
            EXPECT_EQ(0, batch.GetPendingJobCount());
        }
        CompleteFences(fences.data(), kJobs);
        for (const Item& item : items)
            EXPECT_EQ(1, item.runs.load());
        EXPECT_EQ(0, wrong.load());
    }

    TEST_P(JobSystemTests, CombineDependenciesCopiesAnOnlyFenceAndSkipsFinishedOnes)
    {
        BatchedJobs batch(0, -1);
        JobFence empty[2];
        EXPECT_TRUE(batch.CombineDependencies(empty, 2).IsNull());
        std::atomic<int> counter{0};
        JobFence one;
        batch.ScheduleJob(one, &Increment, &counter);
        JobFence same[3] = {one, one, JobFence()};
        EXPECT_EQ(one, batch.CombineDependencies(same, 3));
        batch.KickJobs();
        one.Complete();
        EXPECT_EQ(1, counter.load());
    }

    TEST_P(JobSystemTests, KickThresholdSubmitsAutomatically)
    {
        std::atomic<int> counter{0};
        BatchedJobs batch(0, 2);
        JobFence a, b;
        batch.ScheduleJob(a, &Increment, &counter);
        EXPECT_EQ(1, batch.GetPendingJobCount());
        batch.ScheduleJob(b, &Increment, &counter);
        EXPECT_EQ(0, batch.GetPendingJobCount());
        a.Complete();
        b.Complete();
        EXPECT_EQ(2, counter.load());
    }

    TEST_P(JobSystemTests, CompletingAnUnkickedBatchedJobStartsIt)
    {
        std::atomic<int> counter{0};
        BatchedJobs batch(0, -1);
        JobFence fence;
        batch.ScheduleJob(fence, &Increment, &counter);
        fence.Complete();
        EXPECT_EQ(1, counter.load());
        // Kicking afterwards does not run it again.
        batch.KickJobs();
        JobFence flush;
        ScheduleJob(flush, &Increment, &counter);
        flush.Complete();
        EXPECT_EQ(2, counter.load());
    }

    TEST_P(JobSystemTests, JobWaitingForAnotherJobDoesNotDeadlock)
    {
        struct Nested
        {
            std::atomic<int> inner{0};
            std::atomic<int> outer{0};
        } nested;
        std::vector<JobFence> fences(8);
        for (JobFence& fence : fences)
        {
            ScheduleJob(
                fence,
                [](void* data)
                {
                    Nested* n = static_cast<Nested*>(data);
                    JobFence inner;
                    ScheduleJob(inner, &Increment, &n->inner);
                    inner.Complete();
                    n->outer++;
                },
                &nested);
        }
        CompleteFences(fences.data(), static_cast<int>(fences.size()));
        EXPECT_EQ(8, nested.inner.load());
        EXPECT_EQ(8, nested.outer.load());
    }

    // Which threads ran a group's slots, and whether the job that nests a group and
    // waits for it got through.
    struct ThreadRecord
    {
        std::vector<std::thread::id> ranOn;
        std::atomic<int> nestedDone{0};
        explicit ThreadRecord(size_t n) : ranOn(n) {}
    };

    void RecordThread(void* data, unsigned index)
    {
        static_cast<ThreadRecord*>(data)->ranOn[index] = std::this_thread::get_id();
    }

    void RecordThreadOnce(void* data)
    {
        RecordThread(data, 0);
    }

    void NestAndWait(void* data)
    {
        ThreadRecord* record = static_cast<ThreadRecord*>(data);
        JobFence inner;
        ScheduleJobForEach(inner, &RecordThread, record, unsigned(record->ranOn.size()));
        inner.Complete();
        record->nestedDone++;
    }

    // In an inline scope a group made ready by the scope's thread has run there, whole, when
    // its Schedule call returns, with any number of workers; a job that nests a group and
    // waits for it is not left waiting; a disabled scope changes nothing.
    TEST_P(JobSystemTests, InlineScopeRunsReadyGroupsOnTheCallingThread)
    {
        const std::thread::id self = std::this_thread::get_id();
        {
            const JobQueue::ScopedInline scope(GetJobQueue(), true);
            ThreadRecord single(1), wide(16), after(1), nested(8);
            JobFence one, forEach, chained, outer;
            ScheduleJob(one, &RecordThreadOnce, &single);
            EXPECT_TRUE(one.IsDone());
            ScheduleJobForEach(forEach, &RecordThread, &wide, 16);
            EXPECT_TRUE(forEach.IsDone());
            ScheduleJobDepends(chained, &RecordThreadOnce, &after, forEach);
            EXPECT_TRUE(chained.IsDone());
            for (const ThreadRecord* record : {&single, &wide, &after})
                for (std::thread::id id : record->ranOn)
                    EXPECT_EQ(self, id);
            ScheduleJob(outer, &NestAndWait, &nested);
            outer.Complete();
            EXPECT_EQ(1, nested.nestedDone.load());
            for (std::thread::id id : nested.ranOn)
                EXPECT_NE(std::thread::id(), id);
            {
                // The innermost scope decides: jobs go to the workers again.
                const JobQueue::ScopedInline off(GetJobQueue(), false);
                std::atomic<int> counter{0};
                JobFence fence;
                ScheduleJob(fence, &Increment, &counter);
                fence.Complete();
                EXPECT_EQ(1, counter.load());
            }
            ThreadRecord again(1);
            JobFence last;
            ScheduleJob(last, &RecordThreadOnce, &again);
            EXPECT_TRUE(last.IsDone());
            EXPECT_EQ(self, again.ranOn[0]);
        }
        // Out of the scope a job made ready with workers present is theirs to take.
        if (GetParam() > 0)
        {
            ThreadRecord record(1);
            JobFence fence = GetJobQueue().ScheduleJob(&RecordThreadOnce, &record);
            while (!fence.IsDone())
                Thread::YieldThread();
            EXPECT_NE(self, record.ranOn[0]);
        }
    }

    // Jobs make progress without anyone waiting for them: the workers alone run a
    // single job, a for-each wider than the worker count and a dependent chain while
    // the scheduling thread only watches the fences.
    TEST_P(JobSystemTests, JobsRunWithoutTheSchedulingThreadHelping)
    {
        if (GetParam() == 0)
            GTEST_SKIP() << "without workers jobs run inline";
        for (int round = 0; round < 20; ++round)
        {
            std::atomic<int> single{0};
            ForEachData wide(64);
            Chain chain;
            chain.value = round + 1;
            JobFence one = GetJobQueue().ScheduleJob(&Increment, &single);
            JobFence forEach = GetJobQueue().ScheduleJobForEach(&HitIndex, &wide, 64, &ForEachDone);
            JobFence produced = GetJobQueue().ScheduleJob(&Produce, &chain);
            JobFence consumed = GetJobQueue().ScheduleJob(&Consume, &chain, produced);
            while (!one.IsDone() || !forEach.IsDone() || !consumed.IsDone())
                Thread::YieldThread();
            EXPECT_EQ(1, single.load());
            EXPECT_EQ(1, wide.completions.load());
            EXPECT_EQ(1, wide.allHitBeforeCompletion.load());
            EXPECT_EQ(round + 1, chain.seenByConsumer);
        }
    }

    // Many threads schedule for-each groups of every size, some behind a dependency,
    // some from inside jobs, and wait for them: every index runs once, every
    // completion once and after its indices, and no wait hangs.
    TEST_P(JobSystemTests, ConcurrentSchedulersOfForEachGroupsSeeEveryIndexOnce)
    {
        struct Scheduler
        {
            std::atomic<int> wrong{0};
            std::atomic<int> completions{0};
        } shared;
        static constexpr unsigned kCounts[] = {0, 1, 2, 3, 15, 16, 17, 100};
        auto scheduleRound = [](Scheduler& s, unsigned seed)
        {
            struct Round
            {
                ForEachData data;
                Scheduler* scheduler;
                Round(unsigned n, Scheduler* sc) : data(n), scheduler(sc) {}
            };
            std::vector<std::unique_ptr<Round>> rounds;
            std::vector<JobFence> fences;
            JobFence previous;
            for (unsigned i = 0; i < 8; ++i)
            {
                const unsigned count = kCounts[(seed + i) % (sizeof(kCounts) / sizeof(kCounts[0]))];
                rounds.push_back(std::make_unique<Round>(count, &s));
                // Every other group waits for the one before it.
                JobFence depends = (i % 2) == 1 ? previous : JobFence();
                previous =
                    GetJobQueue().ScheduleJobForEach(&HitIndex, &rounds.back()->data, count, &ForEachDone, depends);
                fences.push_back(previous);
            }
            CompleteFences(fences.data(), static_cast<int>(fences.size()));
            for (const auto& r : rounds)
            {
                if (r->data.completions.load() != 1 || r->data.allHitBeforeCompletion.load() != 1)
                    s.wrong++;
                s.completions++;
            }
        };

        struct NestedRound
        {
            Scheduler* scheduler;
            unsigned seed;
            decltype(scheduleRound)* body;
        };
        std::vector<NestedRound> nested;
        for (unsigned i = 0; i < 6; ++i)
            nested.push_back({&shared, i, &scheduleRound});
        std::vector<JobFence> fromJobs(nested.size());
        for (size_t i = 0; i < nested.size(); ++i)
            ScheduleJob(
                fromJobs[i],
                [](void* data)
                {
                    NestedRound* n = static_cast<NestedRound*>(data);
                    (*n->body)(*n->scheduler, n->seed);
                },
                &nested[i]);

        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 3; ++t)
            threads.emplace_back(
                [&, t]()
                {
                    for (unsigned r = 0; r < 10; ++r)
                        scheduleRound(shared, t * 31 + r);
                });
        for (unsigned r = 0; r < 10; ++r)
            scheduleRound(shared, 1000 + r);
        for (std::thread& thread : threads)
            thread.join();
        CompleteFences(fromJobs.data(), static_cast<int>(fromJobs.size()));
        EXPECT_EQ(0, shared.wrong.load());
        EXPECT_EQ(8 * (6 + 3 * 10 + 10), shared.completions.load());
    }

    // A job that waits without helping for a job it scheduled is served by another
    // worker, also when every other worker had gone idle.
    TEST_P(JobSystemTests, IdleWaitInsideAJobIsServedByAnotherWorker)
    {
        if (GetParam() < 2)
            GTEST_SKIP() << "needs a second worker";
        for (int round = 0; round < 20; ++round)
        {
            std::atomic<int> inner{0};
            JobFence outer;
            ScheduleJob(
                outer,
                [](void* data)
                {
                    JobFence fence;
                    ScheduleJob(fence, &Increment, data);
                    fence.Complete(kJobFenceWaitIdle);
                },
                &inner);
            outer.Complete(kJobFenceWaitIdle);
            EXPECT_EQ(1, inner.load());
            // Let the workers fall asleep now and then.
            if (round % 5 == 4)
                Thread::Sleep(0.002);
        }
    }

    TEST_P(JobSystemTests, BackgroundCallbacksRunOnlyInRunQueuedCallbacksOnTheCallingThread)
    {
        BackgroundJobQueue& queue = GetBackgroundJobQueue();
        queue.RunQueuedCallbacks();

        struct Record
        {
            std::vector<int> order;
            int offMainThread = 0;
            std::atomic<bool> jobRanOffMain{false};
        } record;

        JobFence fence = queue.ScheduleDependsOn(
            [](void* data)
            {
                Record* r = static_cast<Record*>(data);
                r->jobRanOffMain = !Thread::CurrentThreadIsMainThread();
                for (int i = 0; i < 3; ++i)
                {
                    GetBackgroundJobQueue().QueueCallback(
                        [](void* d)
                        {
                            Record* rec = static_cast<Record*>(d);
                            if (!Thread::CurrentThreadIsMainThread())
                                rec->offMainThread++;
                            rec->order.push_back(static_cast<int>(rec->order.size()));
                            if (rec->order.size() == 3)
                            {
                                // Queued during the pass: waits for the next one.
                                GetBackgroundJobQueue().QueueCallback(
                                    [](void* d2) { static_cast<Record*>(d2)->order.push_back(99); }, rec);
                            }
                        },
                        r);
                }
            },
            &record);
        while (!queue.IsJobFenceDone(fence))
            Thread::YieldThread();

        EXPECT_TRUE(record.jobRanOffMain.load()) << "the background queue has its own worker";
        EXPECT_TRUE(record.order.empty());
        EXPECT_TRUE(queue.HasQueuedCallbacks());
        EXPECT_EQ(3, queue.RunQueuedCallbacks());
        EXPECT_EQ((std::vector<int>{0, 1, 2}), record.order);
        EXPECT_EQ(0, record.offMainThread);
        EXPECT_EQ(1, queue.RunQueuedCallbacks());
        EXPECT_EQ(99, record.order.back());
        EXPECT_EQ(0, queue.RunQueuedCallbacks());
    }

    TEST_P(JobSystemTests, BlockRangesWithMinimumPerJob)
    {
        const int workers = GetParam();
        struct Case
        {
            int count;
            int minimum;
        };
        const Case cases[] = {{0, 1},    {1, 1},       {10, 1},      {10, 3}, {100, 8},
                              {1000, 1}, {4096, 4096}, {4097, 4096}, {5, 0}};
        for (const Case& c : cases)
        {
            BlockRange ranges[kMaxBlockRangeJobs];
            int jobs = ConfigureBlockRangesWithMinIndicesPerJob(ranges, c.count, c.minimum);
            int minimum = c.minimum < 1 ? 1 : c.minimum;
            int expectedJobs = 1;
            if (workers > 0)
            {
                expectedJobs = std::min(2 * workers + 2, (c.count + minimum - 1) / minimum);
                expectedJobs = std::min(expectedJobs, 16);
            }
            if (c.count == 0)
            {
                EXPECT_EQ(0, jobs);
                continue;
            }
            // The split may use fewer ranges than jobs when items do not divide.
            int perJob = (c.count + expectedJobs - 1) / expectedJobs;
            EXPECT_EQ((c.count + perJob - 1) / perJob, jobs) << c.count << "/" << c.minimum;
            int next = 0;
            for (int i = 0; i < jobs; ++i)
            {
                EXPECT_EQ(static_cast<unsigned>(next), ranges[i].startIndex);
                EXPECT_EQ(static_cast<unsigned>(jobs), ranges[i].rangesTotal);
                EXPECT_GT(ranges[i].rangeSize, 0u);
                next += static_cast<int>(ranges[i].rangeSize);
            }
            EXPECT_EQ(c.count, next) << c.count << "/" << c.minimum;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Workers, JobSystemTests, ::testing::Values(0, 1, 3));

    TEST(BlockRangeTests, ConfigureBlockRangesTable)
    {
        struct Case
        {
            int count;
            int jobs;
            std::vector<std::pair<unsigned, unsigned>> expected;
        };
        const Case cases[] = {
            {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
            {10, 6, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
            {10, 1, {{0, 10}}},
            {3, 8, {{0, 1}, {1, 1}, {2, 1}}},
            {16, 16, std::vector<std::pair<unsigned, unsigned>>(16, {0, 1})},
            {100, 40, {}},
            {0, 4, {}},
        };
        for (const Case& c : cases)
        {
            BlockRange ranges[kMaxBlockRangeJobs];
            int jobs = ConfigureBlockRanges(ranges, c.count, c.jobs);
            if (c.count == 100)
            {
                // Job counts above the table size are clamped to it.
                EXPECT_EQ(15, jobs);
                EXPECT_EQ(7u, ranges[0].rangeSize);
                EXPECT_EQ(2u, ranges[14].rangeSize);
                continue;
            }
            ASSERT_EQ(static_cast<int>(c.expected.size()), jobs) << c.count << "/" << c.jobs;
            for (int i = 0; i < jobs; ++i)
            {
                unsigned start = c.count == 16 ? static_cast<unsigned>(i) : c.expected[i].first;
                EXPECT_EQ(start, ranges[i].startIndex);
                EXPECT_EQ(c.expected[i].second, ranges[i].rangeSize);
                EXPECT_EQ(static_cast<unsigned>(jobs), ranges[i].rangesTotal);
            }
        }
    }

    TEST(JobQueueTests, OneWorkerQueueRunsJobsInOrderOnANamedWorker)
    {
        static Mutex nameMutex;
        static std::string workerName;
        auto hook = [](Thread* thread, void*)
        {
            Mutex::AutoLock lock(nameMutex);
            if (std::strncmp(thread->GetName(), "CloudJob", 8) == 0)
                workerName = thread->GetName();
        };
        Thread::AddThreadStartHook(hook, nullptr);
        {
            JobQueue queue(1, 32768, -1, 2, "CloudJob", "Worker");
            EXPECT_EQ(1, queue.GetThreadCount());
            struct Order
            {
                std::vector<int> seen;
                int next = 0;
            } order;
            std::vector<JobFence> fences;
            for (int i = 0; i < 50; ++i)
            {
                fences.push_back(queue.ScheduleJob(
                    [](void* data)
                    {
                        Order* o = static_cast<Order*>(data);
                        o->seen.push_back(o->next++);
                    },
                    &order));
            }
            CompleteFences(fences.data(), static_cast<int>(fences.size()));
            ASSERT_EQ(50u, order.seen.size());
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(i, order.seen[i]);
            queue.Shutdown(JobQueue::kShutdownRunQueuedJobs);
            EXPECT_EQ(0, queue.GetThreadCount());
            queue.Shutdown(JobQueue::kShutdownRunQueuedJobs);
        }
        Thread::RemoveThreadStartHook(hook, nullptr);
        EXPECT_EQ("CloudJob.Worker 0", workerName);
    }

    // Stopping after the current job: the worker leaves once a job ends, and the
    // jobs it left queued (single, for-each and dependent ones) run on the thread
    // that shuts down: every job runs once, in its order, before Shutdown returns.
    TEST(JobQueueTests, StopAfterCurrentJobRunsWhatIsLeftOnTheStoppingThread)
    {
        struct Blocker
        {
            std::atomic<bool> started{false};
            std::atomic<bool> release{false};
        } blocker;
        struct Order
        {
            std::vector<int> seen;
        } order;
        {
            JobQueue queue(1, 0, -1, 0, "StopTest", "Worker");
            JobFence first = queue.ScheduleJob(
                [](void* data)
                {
                    Blocker* b = static_cast<Blocker*>(data);
                    b->started = true;
                    while (!b->release.load())
                        Thread::YieldThread();
                },
                &blocker);
            while (!blocker.started.load())
                Thread::YieldThread();
            auto record = [](void* data)
            {
                Order* o = static_cast<Order*>(data);
                o->seen.push_back(static_cast<int>(o->seen.size()));
            };
            std::vector<JobFence> fences;
            for (int i = 0; i < 5; ++i)
                fences.push_back(queue.ScheduleJob(record, &order));
            fences.push_back(queue.ScheduleJobForEach(
                [](void* data, unsigned) { static_cast<Order*>(data)->seen.push_back(-1); }, &order, 3, nullptr));
            fences.push_back(queue.ScheduleJob(record, &order, fences.back()));
            // The worker is still in the first job: nothing else has run.
            EXPECT_TRUE(order.seen.empty());
            std::thread releaser(
                [&blocker]()
                {
                    Thread::YieldThread();
                    blocker.release = true;
                });
            queue.Shutdown(JobQueue::kShutdownStopAfterCurrentJob);
            releaser.join();
            EXPECT_EQ(0, queue.GetThreadCount());
            EXPECT_TRUE(first.IsDone());
            for (const JobFence& fence : fences)
                EXPECT_TRUE(fence.IsDone());
        }
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, -1, -1, -1, 8}), order.seen);
    }

    TEST(JobQueueTests, ShutdownRunsWhatIsQueuedAndLeavesNoWorkers)
    {
        std::atomic<int> started{0};
        auto hook = [](Thread* thread, void* data)
        {
            if (std::strncmp(thread->GetName(), "Job.Worker", 10) == 0 ||
                std::strncmp(thread->GetName(), "Background Job.Worker", 21) == 0)
                static_cast<std::atomic<int>*>(data)->fetch_add(1);
        };
        Thread::AddThreadStartHook(hook, &started);
        CreateJobSystem(2);

        std::atomic<int> counter{0};
        std::vector<JobFence> fences(100);
        for (JobFence& fence : fences)
            ScheduleJob(fence, &Increment, &counter);
        JobFence background = GetBackgroundJobQueue().ScheduleDependsOn(&Increment, &counter);
        ShutdownJobSystem();
        Thread::RemoveThreadStartHook(hook, &started);
        // Workers start when work first wants them: the background worker and at
        // least the first main worker (each queue got work), at most both main ones.
        EXPECT_GE(started.load(), 2);
        EXPECT_LE(started.load(), 3);
        EXPECT_EQ(101, counter.load());
        EXPECT_TRUE(background.IsDone());
        for (const JobFence& fence : fences)
            EXPECT_TRUE(fence.IsDone());
        EXPECT_EQ(0, JobQueue::GetWorkerThreadCount());
        EXPECT_FALSE(IsJobSystemCreated());

        // Without workers jobs run on the scheduling thread.
        JobFence inlineFence;
        ScheduleJob(inlineFence, &Increment, &counter);
        EXPECT_TRUE(inlineFence.IsDone());
        EXPECT_EQ(102, counter.load());
    }

    // A queue's workers start when work first wants them, never before: a queue that
    // never gets work makes no thread, and work that needs every worker at once (each
    // slot waits for all the others to have begun) gets every one of them, under the
    // names and at the priority the queue always gave its workers. The queue reports
    // the worker count it was given throughout.
    TEST(JobQueueTests, WorkersStartWhenWorkFirstWantsThem)
    {
        struct Seen
        {
            Mutex mutex;
            std::vector<std::string> names;
            std::vector<int> priorities;
            std::atomic<int> arrived{0};
            std::atomic<bool> timedOut{false};
            unsigned slots = 0;
        };
        static Seen* seen = nullptr;
        auto hook = [](Thread* thread, void*)
        {
            if (seen == nullptr || std::strncmp(thread->GetName(), "StartTest.", 10) != 0)
                return;
            Mutex::AutoLock lock(seen->mutex);
            seen->names.push_back(thread->GetName());
        };
        struct Case
        {
            int workers;
            unsigned slots; // 0: no work at all
            bool lowered;   // SetThreadsPriority(kBelowNormalPriority) before any work
        };
        const Case cases[] = {
            {3, 0, false},
            {1, 1, false},
            {3, 3, false},
            {8, 8, true},
        };
        Thread::AddThreadStartHook(hook, nullptr);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "workers " << c.workers << ", slots " << c.slots);
            Seen record;
            record.slots = c.slots;
            seen = &record;
            {
                JobQueue queue(c.workers, 0, -1, 0, "StartTest", "Worker");
                if (c.lowered)
                    queue.SetThreadsPriority(kBelowNormalPriority);
                EXPECT_EQ(c.workers, queue.GetThreadCount());
                {
                    Mutex::AutoLock lock(record.mutex);
                    EXPECT_TRUE(record.names.empty());
                }
                if (c.slots > 0)
                {
                    JobFence fence = queue.ScheduleJobForEach(
                        [](void* data, unsigned)
                        {
                            Seen* s = static_cast<Seen*>(data);
                            {
                                Mutex::AutoLock lock(s->mutex);
                                s->priorities.push_back(Thread::GetCurrentThread()->GetPriority());
                            }
                            s->arrived.fetch_add(1);
                            // Bounded, so a worker that never comes fails the case, not the run.
                            for (int i = 0; i < 20000 && s->arrived.load() < static_cast<int>(s->slots); ++i)
                                Thread::Sleep(0.0005);
                            if (s->arrived.load() < static_cast<int>(s->slots))
                                s->timedOut = true;
                        },
                        &record, c.slots, nullptr);
                    fence.Complete();
                    EXPECT_FALSE(record.timedOut.load());
                }
                EXPECT_EQ(c.workers, queue.GetThreadCount());
                queue.Shutdown(JobQueue::kShutdownRunQueuedJobs);
                EXPECT_EQ(0, queue.GetThreadCount());
            }
            seen = nullptr;
            std::vector<std::string> expected;
            for (unsigned i = 0; i < c.slots; ++i)
                expected.push_back("StartTest.Worker " + std::to_string(i));
            std::sort(record.names.begin(), record.names.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, record.names);
            const int wantedPriority = c.lowered ? kBelowNormalPriority : kNormalPriority;
            EXPECT_EQ(std::vector<int>(c.slots, wantedPriority), record.priorities);
        }
        Thread::RemoveThreadStartHook(hook, nullptr);
    }

    // A job pushed while a worker is on its way from polling to sleep still wakes one. The
    // queue has workers of its own and a waiter helps only the main queue, so the test thread
    // never runs the jobs itself: a lost wake leaves a job queued for good. Each push comes a
    // different while after the last job ended (0-90 us), before, during and after the
    // worker's poll and its step into sleep; a group of more slots than workers also has
    // woken workers wake the others.
    TEST(JobQueueTests, APushRacingAWorkerGoingToSleepStillWakesOne)
    {
        constexpr int kPushes = 3000;
        for (int workers : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << workers << " worker(s)");
            JobQueue queue(workers, 0, -1, 0, "WakeRace", "Worker");
            std::atomic<int> ran{0};
            int expected = 0;
            for (int i = 0; i < kPushes; ++i)
            {
                const auto pushAt = std::chrono::steady_clock::now() + std::chrono::nanoseconds((i * 997) % 90001);
                while (std::chrono::steady_clock::now() < pushAt)
                {
                }
                const unsigned slots = i % 3 == 2 ? static_cast<unsigned>(workers) + 1 : 1;
                JobFence fence = queue.ScheduleJobForEach([](void* data, unsigned)
                                                          { static_cast<std::atomic<int>*>(data)->fetch_add(1); },
                                                          &ran, slots, nullptr);
                expected += static_cast<int>(slots);
                // Bounded, so a lost wake fails the test instead of hanging it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!fence.IsDone() && std::chrono::steady_clock::now() < deadline)
                    Thread::YieldThread();
                ASSERT_TRUE(fence.IsDone()) << "push " << i << " of " << kPushes << " was never run";
            }
            EXPECT_EQ(expected, ran.load());
        }
    }

    // The narrowest moment of that race, held open: the worker has listed itself asleep and
    // not yet begun to wait when the job is pushed. The push takes it off the list and wakes
    // it; the wake must still be there when it waits.
    TEST(JobQueueTests, AWakeThatComesBeforeTheWorkerWaitsIsKept)
    {
        struct Gate
        {
            std::atomic<int> listed{0};
            std::atomic<int> pushed{0};
            std::atomic<bool> done{false};
        } gate;
        const auto within = [](const auto& condition)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!condition() && std::chrono::steady_clock::now() < deadline)
                Thread::YieldThread();
            return condition();
        };
        JobQueue queue(1, 0, -1, 0, "WakeGate", "Worker");
        queue.SetSleepHookForTesting(
            [](void* data)
            {
                Gate& g = *static_cast<Gate*>(data);
                const int listed = g.listed.fetch_add(1) + 1;
                for (int i = 0; i < 300000 && !g.done.load() && g.pushed.load() < listed; ++i)
                    Thread::YieldThread();
            },
            &gate);
        std::atomic<int> ran{0};
        constexpr int kRounds = 20;
        for (int round = 0; round < kRounds; ++round)
        {
            // Round 0 starts the worker; from then on it is held between listing and waiting.
            if (round > 0)
            {
                ASSERT_TRUE(within([&]() { return gate.listed.load() >= round; })) << "round " << round;
            }
            JobFence fence = queue.ScheduleJob(&Increment, &ran);
            gate.pushed.store(round);
            ASSERT_TRUE(within([&]() { return fence.IsDone(); })) << "the wake of round " << round << " was lost";
        }
        EXPECT_EQ(kRounds, ran.load());
        gate.done = true;
        queue.Shutdown(JobQueue::kShutdownRunQueuedJobs);
        queue.SetSleepHookForTesting(nullptr, nullptr);
    }

    // A group that prefers a worker: that worker claims it before older groups, while any other
    // thread takes it in its turn, so it never waits for a busy or missing worker. Both workers
    // are held in a gate job; one is let go, and the two groups queued meanwhile (the older one
    // preferring nobody) show whom it served first.
    TEST(JobQueueTests, AGroupPreferringAWorkerIsClaimedByItFirstAndByAnyoneInTurn)
    {
        struct Gates
        {
            std::atomic<int> worker[2] = {{-2}, {-2}};
            std::atomic<bool> release[2] = {{false}, {false}};
        };
        struct Log
        {
            Mutex mutex;
            std::vector<std::pair<char, int>> ran; // group, worker index
        };
        struct Tagged
        {
            Log* log;
            char tag;
        };
        struct Case
        {
            const char* name;
            int letGo;     // the worker let out of its gate first
            int preferred; // the later group's worker
            std::vector<std::pair<char, int>> expected;
        };
        const Case cases[] = {
            {"the free worker is the one preferred", 1, 1, {{'B', 1}, {'A', 1}}},
            {"the preferred worker is busy", 0, 1, {{'A', 0}, {'B', 0}}},
            {"the preferred worker does not exist", 1, 7, {{'A', 1}, {'B', 1}}},
        };
        ShutdownJobSystem();
        CreateJobSystem(2);
        EXPECT_EQ(-1, GetJobQueue().GetCurrentWorkerIndex());
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Gates gates;
            JobFence gate;
            ScheduleJobForEach(
                gate,
                [](void* data, unsigned slot)
                {
                    Gates* g = static_cast<Gates*>(data);
                    g->worker[slot] = GetJobQueue().GetCurrentWorkerIndex();
                    while (!g->release[slot].load())
                        Thread::YieldThread();
                },
                &gates, 2);
            // The second slot is only claimed by the other worker: the first one's is held.
            while (gates.worker[0].load() == -2 || gates.worker[1].load() == -2)
                Thread::YieldThread();
            ASSERT_NE(gates.worker[0].load(), gates.worker[1].load());
            for (int slot = 0; slot < 2; ++slot)
            {
                EXPECT_GE(gates.worker[slot].load(), 0);
                EXPECT_LT(gates.worker[slot].load(), 2);
            }
            const int letGoSlot = gates.worker[0].load() == c.letGo ? 0 : 1;

            Log log;
            Tagged a{&log, 'A'};
            Tagged b{&log, 'B'};
            const auto record = [](void* data, unsigned)
            {
                Tagged* t = static_cast<Tagged*>(data);
                Mutex::AutoLock lock(t->log->mutex);
                t->log->ran.emplace_back(t->tag, GetJobQueue().GetCurrentWorkerIndex());
            };
            JobFence fenceA, fenceB;
            {
                BatchedJobs batch;
                batch.ScheduleJobForEach(fenceA, record, &a, 1);
                batch.ScheduleJobForEach(fenceB, record, &b, 1, nullptr, JobFence(), c.preferred);
                batch.KickJobs();
            }
            gates.release[letGoSlot] = true;
            // Waiting idle: this thread must not take either group itself.
            fenceA.Complete(kJobFenceWaitIdle);
            fenceB.Complete(kJobFenceWaitIdle);
            gates.release[1 - letGoSlot] = true;
            gate.Complete();
            EXPECT_EQ(c.expected, log.ran);
        }
        ShutdownJobSystem();
    }

} // namespace
