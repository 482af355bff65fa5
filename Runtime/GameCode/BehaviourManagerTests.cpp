#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Core/ManagedTempMemScope.h"

#include <gtest/gtest.h>

namespace
{
    // Records, from inside each pass, whether a temporary-memory scope is open
    // and whether script-style temporary allocations succeed there.
    class TempMemProbe : public Behaviour
    {
      public:
        TempMemProbe() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
        int scopedCalls = 0;
        void Probe()
        {
            if (ManagedTempMemScope::GetCurrent() != nullptr && ManagedTempMemScope::Allocate(256, 16) != nullptr &&
                ManagedTempMemScope::Allocate(20000, 16) != nullptr)
                ++scopedCalls;
        }
        void Update() override { Probe(); }
        void FixedUpdate() override { Probe(); }
        void LateUpdate() override { Probe(); }
    };
} // namespace

TEST(BehaviourManager, EveryUpdateLoopRunsInsideATemporaryMemoryScope)
{
    TempMemProbe probe;
    BehaviourListNode node(&probe);
    BaseBehaviourManager* managers[] = {&GetBehaviourManager(), &GetFixedBehaviourManager(),
                                        &GetLateBehaviourManager()};
    // Main-thread allocation outside any scope goes to the fallback scope,
    // which the next loop releases.
    ASSERT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    EXPECT_NE(ManagedTempMemScope::Allocate(64, 8), nullptr);
    int expected = 0;
    for (BaseBehaviourManager* manager : managers)
    {
        manager->AddBehaviour(node, 0);
        manager->Update();
        EXPECT_EQ(probe.scopedCalls, ++expected);
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr) << "scope closed with the loop";
        manager->RemoveBehaviour(node);
    }
}
