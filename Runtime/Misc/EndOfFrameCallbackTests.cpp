/*
 * Exercises the end-of-frame queue through callbacks that write their names to a shared log and
 * through cache tables whose deleter counts each free. The fixture rebuilds the queue before each
 * test, the tests enqueue or schedule work, and InvokeAll or Shutdown drains it. Order and pass
 * are then read from the log, and the deletor route from the counter. Both are process-wide, so a
 * test depends on their being reset first.
 */
#include "Runtime/Misc/EndOfFrameCallback.h"

#include "Runtime/Core/Callbacks/DelayedDeletor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    std::vector<std::string>& FrameLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    // Logs its name when invoked; may enqueue a follower while running.
    class NamedFrameCallback : public EndOfFrameCallback
    {
      public:
        // The follower stays un-enqueued until this callback runs, so it reaches the queue in the
        // middle of a drain.
        NamedFrameCallback(const char* name, NamedFrameCallback* follower = nullptr, bool followerNextFrame = false)
            : m_Name(name), m_Follower(follower), m_FollowerNextFrame(followerNextFrame)
        {
        }
        void Invoke() override
        {
            FrameLog().push_back(m_Name);
            if (m_Follower != nullptr)
                Enqueue(m_Follower, m_FollowerNextFrame);
            // Comes last because the lines above still read the members.
            delete this;
        }

      private:
        // Being private, it lets Invoke be the one place that deletes, so instances have to come
        // from new.
        ~NamedFrameCallback() override {}
        const char* m_Name;
        NamedFrameCallback* m_Follower;
        bool m_FollowerNextFrame;
    };

    class EndOfFrameFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Start from empty queues with the current index at a known place.
            EndOfFrameCallback::Shutdown();
            EndOfFrameCallback::Initialize();
            // Cleared after Shutdown, since draining leftovers of an earlier test may itself add
            // names to the log.
            FrameLog().clear();
        }
    };

    int g_FreedTables = 0;
    void CountFreedTable(void* table, MemLabelId label)
    {
        // Counts the call and frees the table under the label it was scheduled with, so the count
        // stands for real frees.
        ++g_FreedTables;
        MemFree(table, label);
    }

    TEST_F(EndOfFrameFixture, FollowersRunThisFrameOrTheNext)
    {
        struct Case
        {
            const char* name;
            bool followerNextFrame;
            std::vector<std::string> firstPass;
            std::vector<std::string> secondPass;
        };
        const Case cases[] = {
            {"enqueued for this frame while draining", false, {"first", "follower"}, {}},
            {"enqueued for the next frame while draining", true, {"first"}, {"follower"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            FrameLog().clear();
            EndOfFrameCallback::Enqueue(
                new NamedFrameCallback("first", new NamedFrameCallback("follower"), c.followerNextFrame));
            EndOfFrameCallback::InvokeAll();
            EXPECT_EQ(c.firstPass, FrameLog());
            FrameLog().clear();
            // The second pass drains the other queue. In the first case it finds nothing, as the
            // follower already ran; in the second it runs the follower. Two passes also flip the
            // index back to where the case began.
            EndOfFrameCallback::InvokeAll();
            EXPECT_EQ(c.secondPass, FrameLog());
            EXPECT_EQ(0, EndOfFrameCallback::GetQueuedCount(false));
            EXPECT_EQ(0, EndOfFrameCallback::GetQueuedCount(true));
        }
    }

    TEST_F(EndOfFrameFixture, CallbacksRunInEnqueueOrderFromAnyThread)
    {
        EndOfFrameCallback::Enqueue(new NamedFrameCallback("a"));
        std::thread worker([] { EndOfFrameCallback::Enqueue(new NamedFrameCallback("b")); });
        // Joining here fixes the order: "b" is queued behind "a" before the counts are read.
        worker.join();
        EndOfFrameCallback::Enqueue(new NamedFrameCallback("later"), true);
        EXPECT_EQ(2, EndOfFrameCallback::GetQueuedCount(false));
        EXPECT_EQ(1, EndOfFrameCallback::GetQueuedCount(true));
        EndOfFrameCallback::InvokeAll();
        // The log is not cleared between the passes, so the second expectation repeats "a" and "b"
        // before "later".
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), FrameLog());
        EndOfFrameCallback::InvokeAll();
        EXPECT_EQ((std::vector<std::string>{"a", "b", "later"}), FrameLog());
    }

    TEST_F(EndOfFrameFixture, OldCacheTablesAreFreedAtTheEndOfTheFrame)
    {
        g_FreedTables = 0;
        // The first table goes to the current queue and the second, with the trailing true, to the
        // next-frame one, hence counts of 1 and then 2.
        DelayedDeletor::Schedule(MemAlloc(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__),
                                 kMemTempAlloc, &CountFreedTable);
        DelayedDeletor::Schedule(MemAlloc(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__),
                                 kMemTempAlloc, &CountFreedTable, true);
        EXPECT_EQ(0, g_FreedTables);
        EndOfFrameCallback::InvokeAll();
        EXPECT_EQ(1, g_FreedTables);
        EndOfFrameCallback::InvokeAll();
        EXPECT_EQ(2, g_FreedTables);
    }

    TEST_F(EndOfFrameFixture, ShutdownRunsEverythingStillQueued)
    {
        g_FreedTables = 0;
        EndOfFrameCallback::Enqueue(new NamedFrameCallback("now", new NamedFrameCallback("chained"), true));
        EndOfFrameCallback::Enqueue(new NamedFrameCallback("next"), true);
        DelayedDeletor::Schedule(MemAlloc(8, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__), kMemTempAlloc,
                                 &CountFreedTable, true);
        EndOfFrameCallback::Shutdown();
        // The first drain runs "now", which puts "chained" behind "next" on the other queue; the
        // second drain runs "next", frees the table and runs "chained". That makes three names and
        // one freed table.
        EXPECT_EQ(3u, FrameLog().size());
        EXPECT_EQ(1, g_FreedTables);

        // With the queue gone, tables wait in the deletor's own list until flushed.
        DelayedDeletor::Schedule(MemAlloc(8, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__), kMemTempAlloc,
                                 &CountFreedTable);
        DelayedDeletor::FlushPending();
        EXPECT_EQ(2, g_FreedTables);
        EndOfFrameCallback::Initialize();
    }

} // namespace
