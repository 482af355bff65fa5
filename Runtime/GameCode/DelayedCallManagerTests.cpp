/*
 * Drives the delayed call manager by hand, with no player loop. The fixture installs a clock that
 * reads plain globals; a test moves those globals, calls Update with a mask and compares two
 * string logs. The recording callbacks fill the logs: one gets the user data of calls that ran,
 * the other the user data of calls that were cleaned up. Manager, clock service and logs outlive a
 * single test, so SetUp and TearDown both empty the queue, and the clock has to be in place before
 * anything is queued.
 */
#include "Runtime/GameCode/DelayedCallManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Player/PostLevelLoadHousekeeping.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Globals rather than fixture members, because the callbacks are plain function pointers and
    // can't carry a fixture pointer.
    double g_DCTestFixedTime = 0.0;
    double g_DCTestGameTime = 0.0;
    double g_DCTestRealTime = 0.0;
    int32_t g_DCTestFrame = 0;
    std::vector<std::string> g_DCTestCalls;
    std::vector<std::string> g_DCTestCleanups;

    // The user data has to be a non-null C string: a std::string is built from it. A call queued
    // with null user data needs another callback.
    void DCTestRecord(Object*, void* userData)
    {
        g_DCTestCalls.push_back(static_cast<const char*>(userData));
    }

    void DCTestRecordCleanup(void* userData)
    {
        g_DCTestCleanups.push_back(static_cast<const char*>(userData));
    }

    // Each test starts at time 0 in frame 0 with an empty queue, empty logs and one live game
    // object that serves as the owner of its calls.
    class DelayedCalls : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            g_DCTestFixedTime = g_DCTestGameTime = g_DCTestRealTime = 0.0;
            g_DCTestFrame = 0;
            g_DCTestCalls.clear();
            g_DCTestCleanups.clear();
            DelayedCallClockService::Set(&m_Clock);
            // Calls left in the queue are dropped here, and their cleanups may write to the log
            // that was just emptied. That is why the cleanup log is cleared a second time.
            GetDelayedCallManager().ClearAll();
            g_DCTestCleanups.clear();
            m_Owner = GameObjectUtility::CreateGameObject("Owner", nullptr);
            // Kept as a number so that TearDown can look the owner up again. A test may have
            // destroyed it, and then a stored pointer would dangle.
            m_OwnerIDValue = m_Owner->GetInstanceID();
        }
        void TearDown() override
        {
            // The queue is emptied while the owner still exists. If a test destroyed the owner,
            // the lookup below finds nothing and the destruction returns on null.
            GetDelayedCallManager().ClearAll();
            GameObjectUtility::DestroyObjectHighLevel(FindObjectByInstanceID(m_OwnerIDValue));
            // The clock is a member of the fixture and dies with it, so it must not stay
            // installed.
            DelayedCallClockService::Set(nullptr);
        }
        // Moves the three clocks together, for tests in which the choice of time base should not
        // matter.
        void SetAll(double t) { g_DCTestFixedTime = g_DCTestGameTime = g_DCTestRealTime = t; }
        struct TestClock : DelayedCallClockService
        {
            double FixedTime() override { return g_DCTestFixedTime; }
            double GameTime() override { return g_DCTestGameTime; }
            double RealTime() override { return g_DCTestRealTime; }
            int32_t FrameCount() override { return g_DCTestFrame; }
        } m_Clock;
        GameObject* m_Owner = nullptr;
        int32_t m_OwnerIDValue = 0;
    };

    const int32_t kDCTestDynamic = DelayedCallManager::kRunDynamicFrameRate;
    const int32_t kDCTestFixed = DelayedCallManager::kRunFixedFrameRate;

    TEST_F(DelayedCalls, CallsFireAtTheirTimeInDueOrder)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        // Queued out of order on purpose: due at 2, 1 and 1, so a manager that ran calls in queue
        // order would fail.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"late", DCTestRecordCleanup, kDCTestDynamic, 2.0);
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"early", DCTestRecordCleanup, kDCTestDynamic, 1.0);
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"fixed", DCTestRecordCleanup, kDCTestFixed, 1.0);

        struct Step
        {
            double time;
            int32_t mask;
            std::vector<std::string> calls;
        };
        // The expected lists are cumulative, since the log isn't cleared between steps. At 1.0
        // "early" is due as well, but that pass has just the fixed bit, so it stays queued until
        // the dynamic pass at 1.5. The step at 1.9 shows that a call which ran doesn't run again.
        const Step steps[] = {
            {0.5, kDCTestDynamic | kDCTestFixed, {}},          {1.0, kDCTestFixed, {"fixed"}},
            {1.5, kDCTestDynamic, {"fixed", "early"}},         {1.9, kDCTestDynamic, {"fixed", "early"}},
            {2.0, kDCTestDynamic, {"fixed", "early", "late"}},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.time);
            SetAll(step.time);
            manager.Update(step.mask);
            EXPECT_EQ(g_DCTestCalls, step.calls);
        }
        EXPECT_EQ(g_DCTestCleanups, g_DCTestCalls) << "each one-shot call is cleaned up after it ran";
        EXPECT_EQ(manager.GetQueuedCallCount(), 0u);
    }

    TEST_F(DelayedCalls, TimeBaseFollowsTheMode)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        // Three different clocks make the base visible in the due time: the same delay of 1 gives
        // 11, 21 or 31.
        g_DCTestFixedTime = 10.0;
        g_DCTestGameTime = 20.0;
        g_DCTestRealTime = 30.0;
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"fixed", nullptr, kDCTestFixed, 1.0);  // due 11
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"game", nullptr, kDCTestDynamic, 1.0); // due 21
        // The lower of 10 and 20 is the base, so this one ties with "fixed" at 11 and follows it
        // by queue order.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"both", nullptr, kDCTestFixed | kDCTestDynamic,
                            1.0); // due 11
        // Neither frame-rate bit is set, so the base is real time: 30 + 1.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"real", nullptr, DelayedCallManager::kEndOfFrame,
                            1.0); // due 31
        g_DCTestFixedTime = 11.0;
        // Half a second short of the due times 21 and 31, so the first pass must leave "game" and
        // "real" queued although its mask covers them.
        g_DCTestGameTime = 20.5;
        g_DCTestRealTime = 30.5;
        manager.Update(kDCTestFixed | kDCTestDynamic | DelayedCallManager::kEndOfFrame);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"fixed", "both"}));
        g_DCTestGameTime = 21.0;
        g_DCTestRealTime = 31.0;
        manager.Update(kDCTestFixed | kDCTestDynamic | DelayedCallManager::kEndOfFrame);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"fixed", "both", "game", "real"}));
    }

    TEST_F(DelayedCalls, CancelRemovesMatchingCallsAndRunsCleanup)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        // Both calls share object, callback and due time; the user data alone tells them apart.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"a", DCTestRecordCleanup, kDCTestDynamic, 1.0);
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"b", DCTestRecordCleanup, kDCTestDynamic, 1.0);
        EXPECT_TRUE(manager.HasDelayedCall(m_OwnerIDValue, DCTestRecord, nullptr, (void*)"a"));
        manager.CancelCallDelayed(m_OwnerIDValue, DCTestRecord, nullptr, (void*)"a");
        EXPECT_FALSE(manager.HasDelayedCall(m_OwnerIDValue, DCTestRecord, nullptr, (void*)"a"));
        EXPECT_EQ(g_DCTestCleanups, (std::vector<std::string>{"a"}));
        // Well past the due time of 1, so a cancelled call that was still queued would show up in
        // the log.
        SetAll(5.0);
        manager.Update(kDCTestDynamic);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"b"}));
    }

    TEST_F(DelayedCalls, CallOfADestroyedObjectIsDroppedWithCleanup)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        // Read before the destruction; afterwards the pointer can't be used, but the ID still can.
        int32_t id = m_Owner->GetInstanceID();
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"orphan", DCTestRecordCleanup, kDCTestDynamic, 0.0);
        GameObjectUtility::DestroyObjectHighLevel(m_Owner);
        m_Owner = nullptr;
        // The call is already due (0 + 0), so the missing object is the one reason it doesn't run.
        // The pass drops it and runs its cleanup.
        manager.Update(kDCTestDynamic);
        EXPECT_TRUE(g_DCTestCalls.empty());
        EXPECT_EQ(g_DCTestCleanups, (std::vector<std::string>{"orphan"}));
        EXPECT_FALSE(manager.HasDelayedCall(id, DCTestRecord, nullptr, (void*)"orphan"));
    }

    TEST_F(DelayedCalls, CallQueuedDuringAPassWaitsForTheNextPass)
    {
        // Static so that the lambda can use it without a capture; a lambda with captures doesn't
        // convert to the function pointer that CallDelayed takes.
        static GameObject* s_Owner;
        s_Owner = m_Owner;
        DelayedCallManager& manager = GetDelayedCallManager();
        manager.CallDelayed(
            [](Object*, void*)
            {
                g_DCTestCalls.push_back("outer");
                // Due at once, since the time is still 0. Were it run in the same pass, a callback
                // that queues itself with no delay would keep that pass going forever.
                GetDelayedCallManager().CallDelayed(DCTestRecord, s_Owner, (void*)"inner", nullptr, kDCTestDynamic,
                                                    0.0);
            },
            m_Owner, nullptr, nullptr, kDCTestDynamic, 0.0);
        manager.Update(kDCTestDynamic);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"outer"}));
        manager.Update(kDCTestDynamic);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"outer", "inner"}));
    }

    TEST_F(DelayedCalls, WaitForNextFrameHoldsTheCallWithinItsFrame)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"next", nullptr,
                            kDCTestDynamic | DelayedCallManager::kWaitForNextFrame, 0.0);
        // Due by time, but the frame count is still the one it was queued in. Raising the count by
        // one, with the time unchanged, releases it.
        manager.Update(kDCTestDynamic);
        EXPECT_TRUE(g_DCTestCalls.empty());
        ++g_DCTestFrame;
        manager.Update(kDCTestDynamic);
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"next"}));
    }

    TEST_F(DelayedCalls, RepeatingCallRunsEveryPeriodUntilCancelled)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        // Due at 1.0, then 1.5, then 2.0. The pass at 1.2 finds nothing due, so four passes give
        // three runs.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"tick", DCTestRecordCleanup, kDCTestDynamic, 1.0, 0.5);
        for (double t : {1.0, 1.2, 1.5, 2.0})
        {
            SetAll(t);
            manager.Update(kDCTestDynamic);
        }
        EXPECT_EQ(g_DCTestCalls.size(), 3u);
        // A repetition keeps its user data, so the cleanup must wait until the call leaves the
        // queue. Here that is the cancellation, and it runs once, not once for each of the three
        // runs.
        EXPECT_TRUE(g_DCTestCleanups.empty());
        manager.CancelAllCallDelayed(m_OwnerIDValue, DCTestRecord);
        EXPECT_EQ(g_DCTestCleanups, (std::vector<std::string>{"tick"}));
    }

    TEST_F(DelayedCalls, DestroyObjectDelayedDestroysAtItsTime)
    {
        GameObject* victim = GameObjectUtility::CreateGameObject("Victim", nullptr);
        int32_t id = victim->GetInstanceID();
        DestroyObjectDelayed(victim, 1.0f);
        // Due at 0 + 1, so 0.9 is too early and 1.0 is just enough: a call whose due time equals
        // the clock runs.
        SetAll(0.9);
        GetDelayedCallManager().Update(kDCTestDynamic);
        EXPECT_NE(FindObjectByInstanceID(id), nullptr);
        SetAll(1.0);
        GetDelayedCallManager().Update(kDCTestDynamic);
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);

        GameObject* immediate = GameObjectUtility::CreateGameObject("Immediate", nullptr);
        id = immediate->GetInstanceID();
        // Due at 1 - 100 = -99, long past, yet the object lives on until a pass runs.
        DestroyObjectDelayed(immediate, -100.0f);
        EXPECT_NE(FindObjectByInstanceID(id), nullptr) << "destruction waits for the next processing";
        // A fixed pass is enough here, while the first half used dynamic passes: the destruction
        // call carries both bits.
        GetDelayedCallManager().Update(kDCTestFixed);
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    }

    // After a level loads, the subsystems refresh first, then the calls waiting for loading
    // to complete run (and only those).
    TEST_F(DelayedCalls, LevelLoadHousekeepingRunsTheCallsWaitingForLoadingAfterTheSubsystemRefreshes)
    {
        DelayedCallManager& manager = GetDelayedCallManager();
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"after-load", nullptr,
                            DelayedCallManager::kAfterLoadingCompleted, 0.0);
        // Due as well, but without the loading bit. It must be missing from the log below and is
        // still queued when the test ends.
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"frame", nullptr, kDCTestDynamic, 0.0);
        {
            struct Particles : NullParticlesService
            {
                void RefreshAfterLevelLoad() override { g_DCTestCalls.push_back("particles"); }
            } particles;
            struct Physics : NullPhysicsService
            {
                void AwakePhysicsManager() override { g_DCTestCalls.push_back("physics"); }
            } physics;
            // Declared after the fakes, so the scopes end first and the services are given back
            // before the fakes go.
            ScopedService<ParticlesService> scopedParticles(&particles);
            ScopedService<PhysicsService> scopedPhysics(&physics);
            PostLevelLoadHousekeeping();
        }
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"particles", "physics", "after-load"}));
        // Without the subsystems the calls still run.
        g_DCTestCalls.clear();
        manager.CallDelayed(DCTestRecord, m_Owner, (void*)"again", nullptr, DelayedCallManager::kAfterLoadingCompleted,
                            0.0);
        PostLevelLoadHousekeeping();
        EXPECT_EQ(g_DCTestCalls, (std::vector<std::string>{"again"}));
    }

} // namespace
