#include "Runtime/GameCode/DelayedCallManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    double g_FixedTime = 0.0;
    double g_GameTime = 0.0;
    double g_RealTime = 0.0;
    int32_t g_Frame = 0;
    std::vector<std::string> g_Calls;
    std::vector<std::string> g_Cleanups;

    void Record(Object*, void* userData)
    {
        g_Calls.push_back(static_cast<const char*>(userData));
    }

    void RecordCleanup(void* userData)
    {
        g_Cleanups.push_back(static_cast<const char*>(userData));
    }

    class DelayedCalls : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            g_FixedTime = g_GameTime = g_RealTime = 0.0;
            g_Frame = 0;
            g_Calls.clear();
            g_Cleanups.clear();
            DelayedCallTimeSource source;
            source.fixedTime = [] { return g_FixedTime; };
            source.gameTime = [] { return g_GameTime; };
            source.realTime = [] { return g_RealTime; };
            source.frameCount = [] { return g_Frame; };
            DelayedCallManager::SetTimeSource(source);
            GetDelayedCallManager().ClearAll();
            g_Cleanups.clear();
            m_Owner = GameObjectUtility::CreateGameObject("Owner", nullptr);
            m_OwnerIDValue = m_Owner->GetInstanceID();
                }
        void TearDown() override
        {
            GetDelayedCallManager().ClearAll();
            GameObjectUtility::DestroyObjectHighLevel(FindObjectByInstanceID(m_OwnerIDValue));
            DelayedCallManager::SetTimeSource(DelayedCallTimeSource());
        }
        void SetAll(double t)
        {
            g_FixedTime = g_GameTime = g_RealTime = t;
        }
        GameObject* m_Owner = nullptr;
        int32_t m_OwnerIDValue = 0;
    };

    const int32_t kDynamic = DelayedCallManager::kRunDynamicFrameRate;
    const int32_t kFixed = DelayedCallManager::kRunFixedFrameRate;
} // namespace

TEST_F(DelayedCalls, CallsFireAtTheirTimeInDueOrder)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    manager.CallDelayed(Record, m_Owner, (void*)"late", RecordCleanup, kDynamic, 2.0);
    manager.CallDelayed(Record, m_Owner, (void*)"early", RecordCleanup, kDynamic, 1.0);
    manager.CallDelayed(Record, m_Owner, (void*)"fixed", RecordCleanup, kFixed, 1.0);

    struct Step
    {
        double time;
        int32_t mask;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {0.5, kDynamic | kFixed, {}},
        {1.0, kFixed, {"fixed"}},
        {1.5, kDynamic, {"fixed", "early"}},
        {1.9, kDynamic, {"fixed", "early"}},
        {2.0, kDynamic, {"fixed", "early", "late"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        SetAll(step.time);
        manager.Update(step.mask);
        EXPECT_EQ(g_Calls, step.calls);
    }
    EXPECT_EQ(g_Cleanups, g_Calls) << "each one-shot call is cleaned up after it ran";
    EXPECT_EQ(manager.GetQueuedCallCount(), 0u);
}

TEST_F(DelayedCalls, TimeBaseFollowsTheMode)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    g_FixedTime = 10.0;
    g_GameTime = 20.0;
    g_RealTime = 30.0;
    manager.CallDelayed(Record, m_Owner, (void*)"fixed", nullptr, kFixed, 1.0);             // due 11
    manager.CallDelayed(Record, m_Owner, (void*)"game", nullptr, kDynamic, 1.0);            // due 21
    manager.CallDelayed(Record, m_Owner, (void*)"both", nullptr, kFixed | kDynamic, 1.0);   // due 11
    manager.CallDelayed(Record, m_Owner, (void*)"real", nullptr, DelayedCallManager::kEndOfFrame, 1.0); // due 31
    g_FixedTime = 11.0;
    g_GameTime = 20.5;
    g_RealTime = 30.5;
    manager.Update(kFixed | kDynamic | DelayedCallManager::kEndOfFrame);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"fixed", "both"}));
    g_GameTime = 21.0;
    g_RealTime = 31.0;
    manager.Update(kFixed | kDynamic | DelayedCallManager::kEndOfFrame);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"fixed", "both", "game", "real"}));
}

TEST_F(DelayedCalls, CancelRemovesMatchingCallsAndRunsCleanup)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    manager.CallDelayed(Record, m_Owner, (void*)"a", RecordCleanup, kDynamic, 1.0);
    manager.CallDelayed(Record, m_Owner, (void*)"b", RecordCleanup, kDynamic, 1.0);
    EXPECT_TRUE(manager.HasDelayedCall(m_OwnerIDValue, Record, nullptr, (void*)"a"));
    manager.CancelCallDelayed(m_OwnerIDValue, Record, nullptr, (void*)"a");
    EXPECT_FALSE(manager.HasDelayedCall(m_OwnerIDValue, Record, nullptr, (void*)"a"));
    EXPECT_EQ(g_Cleanups, (std::vector<std::string>{"a"}));
    SetAll(5.0);
    manager.Update(kDynamic);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"b"}));
}

TEST_F(DelayedCalls, CallOfADestroyedObjectIsDroppedWithCleanup)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    int32_t id = m_Owner->GetInstanceID();
    manager.CallDelayed(Record, m_Owner, (void*)"orphan", RecordCleanup, kDynamic, 0.0);
    GameObjectUtility::DestroyObjectHighLevel(m_Owner);
    m_Owner = nullptr;
    manager.Update(kDynamic);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(g_Cleanups, (std::vector<std::string>{"orphan"}));
    EXPECT_FALSE(manager.HasDelayedCall(id, Record, nullptr, (void*)"orphan"));
}

TEST_F(DelayedCalls, CallQueuedDuringAPassWaitsForTheNextPass)
{
    static GameObject* s_Owner;
    s_Owner = m_Owner;
    DelayedCallManager& manager = GetDelayedCallManager();
    manager.CallDelayed(
        [](Object*, void*) {
            g_Calls.push_back("outer");
            GetDelayedCallManager().CallDelayed(Record, s_Owner, (void*)"inner", nullptr, kDynamic, 0.0);
        },
        m_Owner, nullptr, nullptr, kDynamic, 0.0);
    manager.Update(kDynamic);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"outer"}));
    manager.Update(kDynamic);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(DelayedCalls, WaitForNextFrameHoldsTheCallWithinItsFrame)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    manager.CallDelayed(Record, m_Owner, (void*)"next", nullptr, kDynamic | DelayedCallManager::kWaitForNextFrame,
                        0.0);
    manager.Update(kDynamic);
    EXPECT_TRUE(g_Calls.empty());
    ++g_Frame;
    manager.Update(kDynamic);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"next"}));
}

TEST_F(DelayedCalls, RepeatingCallRunsEveryPeriodUntilCancelled)
{
    DelayedCallManager& manager = GetDelayedCallManager();
    manager.CallDelayed(Record, m_Owner, (void*)"tick", RecordCleanup, kDynamic, 1.0, 0.5);
    for (double t : {1.0, 1.2, 1.5, 2.0})
    {
        SetAll(t);
        manager.Update(kDynamic);
    }
    EXPECT_EQ(g_Calls.size(), 3u);
    EXPECT_TRUE(g_Cleanups.empty());
    manager.CancelAllCallDelayed(m_OwnerIDValue, Record);
    EXPECT_EQ(g_Cleanups, (std::vector<std::string>{"tick"}));
}

TEST_F(DelayedCalls, DestroyObjectDelayedDestroysAtItsTime)
{
    GameObject* victim = GameObjectUtility::CreateGameObject("Victim", nullptr);
    int32_t id = victim->GetInstanceID();
    DestroyObjectDelayed(victim, 1.0f);
    SetAll(0.9);
    GetDelayedCallManager().Update(kDynamic);
    EXPECT_NE(FindObjectByInstanceID(id), nullptr);
    SetAll(1.0);
    GetDelayedCallManager().Update(kDynamic);
    EXPECT_EQ(FindObjectByInstanceID(id), nullptr);

    GameObject* immediate = GameObjectUtility::CreateGameObject("Immediate", nullptr);
    id = immediate->GetInstanceID();
    DestroyObjectDelayed(immediate, -100.0f);
    EXPECT_NE(FindObjectByInstanceID(id), nullptr) << "destruction waits for the next processing";
    GetDelayedCallManager().Update(kFixed);
    EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
}
