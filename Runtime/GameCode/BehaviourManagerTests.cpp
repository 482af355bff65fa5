/*
 * Runs the process-wide update managers and the bare intrusive list with probe behaviours, whose
 * overridden callbacks record each call or change the lists while a pass is under way. The tests
 * own the list nodes and add them to the managers directly, so the enabled and active states of
 * the probes play no part. Because the managers are shared, tests that check counts compare them
 * with the count at their start, and nodes are taken out again at the end.
 */
#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Core/ManagedTempMemScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    // Records, from inside each pass, whether a temporary-memory scope is open
    // and whether script-style temporary allocations succeed there.
    class TempMemProbe : public Behaviour
    {
      public:
        TempMemProbe() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
        int scopedCalls = 0;
        // Counts a call only when all three conditions hold; a missing scope or a failed small or
        // large allocation leaves the counter behind, which the test sees as a mismatch.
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
    // Declared after the probe, so it is destroyed first and unlinks itself while its owner still
    // exists.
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
        // The node is still pending here; the pass moves it to the registered list before walking,
        // so this same call reaches it.
        manager->Update();
        // The counter runs on across the managers (1, 2, 3), so a loop that skips the probe or
        // calls it twice fails here.
        EXPECT_EQ(probe.scopedCalls, ++expected);
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr) << "scope closed with the loop";
        manager->RemoveBehaviour(node);
    }
}

namespace
{
    class BehaviourCallProbe : public Behaviour
    {
      public:
        BehaviourCallProbe() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
        // Must be set before a pass reaches the probe, as Update uses it without a check.
        std::vector<BehaviourCallProbe*>* calls = nullptr;
        // Unlinked from inside this behaviour's own call.
        BehaviourListNode* removeInCall = nullptr;
        void Update() override
        {
            // Recorded before the removal, so a behaviour that unlinks itself still shows up in
            // the calls of that pass.
            calls->push_back(this);
            if (removeInCall != nullptr)
                removeInCall->RemoveFromList();
        }
    };

    // Follows the forward links only. A wrong backward link does not show here, which is why the
    // list tests also unlink nodes and compare again.
    std::vector<Behaviour*> ListOwners(const BehaviourList& list)
    {
        std::vector<Behaviour*> owners;
        list.ForEachOwner([&](Behaviour* b) { owners.push_back(b); });
        return owners;
    }
} // namespace

TEST(BehaviourList, AppendMovesEveryNodeInOrderAndLeavesBothListsWhole)
{
    struct Case
    {
        int into, from;
    };
    // Covers both lists empty, either one empty, single nodes and longer chains. The largest case
    // needs five nodes, the size of the probe array.
    for (const Case c : {Case{0, 0}, Case{0, 3}, Case{2, 0}, Case{1, 1}, Case{2, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.into << " + " << c.from);
        BehaviourCallProbe probes[5];
        std::vector<std::unique_ptr<BehaviourListNode>> nodes;
        // Declared after the nodes, so the lists are destroyed first and unlink what they still
        // hold while those nodes exist.
        BehaviourList into, from;
        std::vector<Behaviour*> expected;
        for (int i = 0; i < c.into + c.from; ++i)
        {
            // For 2 + 3, probes 0 and 1 go to `into` and 2 to 4 to `from`, so the expected result
            // of the append is plain index order.
            nodes.push_back(std::make_unique<BehaviourListNode>(&probes[i]));
            (i < c.into ? into : from).push_back(*nodes.back());
            expected.push_back(&probes[i]);
        }
        into.append(from);
        EXPECT_EQ(ListOwners(into), expected);
        EXPECT_TRUE(from.empty());
        EXPECT_EQ(into.size_slow(), size_t(c.into + c.from));
        // Appending a list to itself must neither lose nor repeat a node.
        into.append(into);
        EXPECT_EQ(ListOwners(into), expected);
        // The moved chain is linked to its new list at both ends: the first and the last
        // node leave it cleanly, and the emptied list takes nodes again.
        if (!nodes.empty())
        {
            nodes.front()->RemoveFromList();
            // For 2 + 3 this leaves probes 1, 2 and 3, for 1 + 1 none.
            nodes.back()->RemoveFromList();
            expected.erase(expected.begin());
            if (!expected.empty())
                expected.pop_back();
            EXPECT_EQ(ListOwners(into), expected);
            // The last node was unlinked just above, so it is free to join the list that the
            // append emptied; this fails if that list's root still pointed into the moved chain.
            from.push_back(*nodes.back());
            EXPECT_EQ(ListOwners(from), std::vector<Behaviour*>{nodes.back()->GetData()});
        }
    }
}

TEST(BehaviourList, MoveFrontToTakesTheFirstNodeToTheOtherListsEnd)
{
    struct Case
    {
        int from, to;
    };
    // An empty source must give null and leave the target alone, a single node must leave the
    // source empty, and three must leave the other two in order.
    for (const Case c : {Case{0, 0}, Case{0, 2}, Case{1, 0}, Case{1, 2}, Case{3, 0}, Case{3, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        BehaviourCallProbe probes[5];
        std::vector<std::unique_ptr<BehaviourListNode>> nodes;
        BehaviourList from, to;
        std::vector<Behaviour*> fromOwners, toOwners;
        for (int i = 0; i < c.from + c.to; ++i)
        {
            nodes.push_back(std::make_unique<BehaviourListNode>(&probes[i]));
            (i < c.from ? from : to).push_back(*nodes.back());
            (i < c.from ? fromOwners : toOwners).push_back(&probes[i]);
        }
        // The walk's look ahead: the first owner, none once the list is empty.
        EXPECT_EQ(from.FrontOwner(), fromOwners.empty() ? nullptr : fromOwners.front());
        // For 3 -> 2 the source goes from 0, 1, 2 to 1, 2 and the target from 3, 4 to 3, 4, 0.
        BehaviourListNode* moved = from.MoveFrontTo(to);
        if (fromOwners.empty())
        {
            EXPECT_EQ(moved, nullptr);
        }
        else
        {
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(moved->GetData(), fromOwners.front());
            toOwners.push_back(fromOwners.front());
            fromOwners.erase(fromOwners.begin());
        }
        EXPECT_EQ(ListOwners(from), fromOwners);
        EXPECT_EQ(ListOwners(to), toOwners);
        // Once the only node has moved, the sentinel is its own successor and has no owner, hence
        // null.
        EXPECT_EQ(from.FrontOwner(), fromOwners.empty() ? nullptr : fromOwners.front());
        // Linked at both ends of its new list: it leaves that list cleanly.
        if (moved != nullptr)
        {
            moved->RemoveFromList();
            toOwners.pop_back();
            EXPECT_EQ(ListOwners(to), toOwners);
            EXPECT_EQ(to.size_slow(), toOwners.size());
        }
    }
}

TEST(BehaviourManager, AnUpdateCallsEachBehaviourOnceAndSkipsOneRemovedDuringThePass)
{
    BehaviourCallProbe probes[4];
    std::vector<BehaviourCallProbe*> calls;
    std::vector<std::unique_ptr<BehaviourListNode>> nodes;
    BehaviourManager& manager = GetBehaviourManager();
    // The manager outlives the test, so the counts below are relative to what it already holds.
    const size_t before = manager.GetBehaviourCount();
    for (BehaviourCallProbe& probe : probes)
    {
        probe.calls = &calls;
        nodes.push_back(std::make_unique<BehaviourListNode>(&probe));
        manager.AddBehaviour(*nodes.back(), 0);
    }
    // The first removes the third before the walk reaches it; the second removes itself.
    probes[0].removeInCall = nodes[2].get();
    probes[1].removeInCall = nodes[1].get();
    manager.Update();
    // Probe 1 is present because its call had begun when it unlinked itself; probe 2 is absent
    // because it was unlinked before its turn.
    EXPECT_EQ(calls, (std::vector<BehaviourCallProbe*>{&probes[0], &probes[1], &probes[3]}));
    calls.clear();
    probes[0].removeInCall = probes[1].removeInCall = nullptr;
    // A second pass shows that both removals last and that the remaining two are still linked in
    // order.
    manager.Update();
    EXPECT_EQ(calls, (std::vector<BehaviourCallProbe*>{&probes[0], &probes[3]}));
    EXPECT_EQ(manager.GetBehaviourCount(), before + 2);
    // Two of these nodes are already out of the lists; removing an unlinked node does nothing.
    for (auto& node : nodes)
        manager.RemoveBehaviour(*node);
    EXPECT_EQ(manager.GetBehaviourCount(), before);
}

namespace
{
    // A behaviour whose first call runs a step that changes the lists mid-pass.
    class PassActionProbe : public Behaviour
    {
      public:
        PassActionProbe() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
        int index = 0;
        std::vector<int>* calls = nullptr;
        std::function<void()> onFirstCall;
        void Update() override
        {
            calls->push_back(index);
            // The exchange empties the member before the step runs, so the step happens once and
            // the second pass shows only its lasting effect.
            if (onFirstCall)
                std::exchange(onFirstCall, nullptr)();
        }
        // Run by a late pass that an update call starts.
        std::function<void()> onLateCall;
        void LateUpdate() override
        {
            // Cleared before it runs, like the first-call step, so a later late pass does not
            // repeat it.
            if (onLateCall)
                std::exchange(onLateCall, nullptr)();
        }
    };

    struct PassCase
    {
        const char* name;
        std::vector<int32_t> orders; // one behaviour per entry, added in this order
        // Sets the mid-pass step of some probes; a probe beyond `orders` starts out of the lists.
        std::function<void(std::vector<PassActionProbe>&, std::vector<std::unique_ptr<BehaviourListNode>>&,
                           BaseBehaviourManager&)>
            arrange;
        std::vector<int> firstPass;
        // Its length is also the number of behaviours that must still be in the manager after both
        // passes.
        std::vector<int> secondPass;
    };
} // namespace

TEST(BehaviourManager, APassKeepsOrderAndTheListsWholeWhateverACallDoesToThem)
{
    using Probes = std::vector<PassActionProbe>;
    using Nodes = std::vector<std::unique_ptr<BehaviourListNode>>;
    // The steps hold the probes and nodes of the loop below by reference and run inside its Update
    // calls, so both must live that long. In the first case the orders 5, -3, 0, -3 put probes 1
    // and 3 in the lowest bucket, then 2, then 0, which gives 1, 3, 2, 0.
    const PassCase cases[] = {
        {"ascending order, then the order of adding", {5, -3, 0, -3}, nullptr, {1, 3, 2, 0}, {1, 3, 2, 0}},
        {"removing a later one skips it from this pass on",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[0].onFirstCall = [&] { n[2]->RemoveFromList(); }; },
         {0, 1},
         {0, 1}},
        {"removing a later one of a later order skips it",
         {0, 10},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[0].onFirstCall = [&] { n[1]->RemoveFromList(); }; },
         {0},
         {0}},
        {"removing itself ends its calls and the pass goes on",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[1].onFirstCall = [&] { n[1]->RemoveFromList(); }; },
         {0, 1, 2},
         {0, 2}},
        {"removing one already called leaves the rest",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[1].onFirstCall = [&] { n[0]->RemoveFromList(); }; },
         {0, 1, 2},
         {1, 2}},
        {"one added during the pass waits for the next, even at an earlier order",
         {0, 0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager& m)
         {
             // The loop adds a node for every entry of `orders`, so the fourth is taken out before
             // the first pass to start outside the lists.
             m.RemoveBehaviour(*n[3]);
             // Adding creates a bucket in the map that is being walked. The node sits in its
             // pending list until the next pass, where -50 comes before 0 and probe 3 is called
             // first.
             p[0].onFirstCall = [&] { m.AddBehaviour(*n[3], -50); };
         },
         {0, 1, 2},
         {3, 0, 1, 2}},
        {"one added at its own order during the pass runs last there next time",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager& m)
         {
             m.RemoveBehaviour(*n[2]);
             // The node waits in the pending list of order 0 and is appended behind probes 0 and 1
             // when the next pass begins.
             p[1].onFirstCall = [&] { m.AddBehaviour(*n[2], 0); };
         },
         {0, 1},
         {0, 1, 2}},
        {"re-adding itself is not a second call this pass",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager& m) { p[0].onFirstCall = [&] { m.AddBehaviour(*n[0], 0); }; },
         {0, 1, 2},
         {1, 2, 0}},
        {"a later one taken out and put back waits for the next pass",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager& m)
         {
             p[0].onFirstCall = [&]
             {
                 // Probe 1 is the walk's next node at this moment, so unlinking it moves the walk
                 // on to probe 2. Adding it back puts it in the pending list, which gives 0, 2 now
                 // and 0, 2, 1 afterwards.
                 m.RemoveBehaviour(*n[1]);
                 m.AddBehaviour(*n[1], 0);
             };
         },
         {0, 2},
         {0, 2, 1}},
        {"destroying the next one skips it",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[0].onFirstCall = [&] { n[1].reset(); }; },
         {0, 2},
         {0, 2}},
        {"a pass run inside a call may take out the next one",
         {0, 0, 0},
         [](Probes& p, Nodes& n, BaseBehaviourManager&)
         {
             // Gives probe 2 a second node, since one node can be in only one list at a time. The
             // cleanup after the passes unlinks it from the late manager too, because removal
             // works on the node whatever list holds it.
             n.push_back(std::make_unique<BehaviourListNode>(&p[2]));
             GetLateBehaviourManager().AddBehaviour(*n.back(), 0);
             // Runs in the inner late pass while the outer pass has node 1 as its next. Unlinking
             // corrects every pass under way, not just the innermost, so the outer one goes on
             // with probe 2.
             p[2].onLateCall = [&] { n[1]->RemoveFromList(); };
             p[0].onFirstCall = [] { GetLateBehaviourManager().Update(); };
         },
         {0, 2},
         {0, 2}},
        {"the last one removing itself leaves the order's list empty and whole",
         {0, 7},
         [](Probes& p, Nodes& n, BaseBehaviourManager&) { p[1].onFirstCall = [&] { n[1]->RemoveFromList(); }; },
         {0, 1},
         {0}},
    };
    BehaviourManager& manager = GetBehaviourManager();
    const size_t before = manager.GetBehaviourCount();
    for (const PassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int> calls;
        // Created at full size and never grown, so the probe addresses kept by the nodes stay
        // valid.
        Probes probes(c.orders.size());
        Nodes nodes;
        for (size_t i = 0; i < probes.size(); ++i)
        {
            probes[i].index = int(i);
            probes[i].calls = &calls;
            nodes.push_back(std::make_unique<BehaviourListNode>(&probes[i]));
            manager.AddBehaviour(*nodes.back(), c.orders[i]);
        }
        if (c.arrange)
            c.arrange(probes, nodes, manager);
        manager.Update();
        EXPECT_EQ(calls, c.firstPass);
        calls.clear();
        manager.Update();
        EXPECT_EQ(calls, c.secondPass);
        // Counts pending nodes as well, so one left waiting or lost from its list shows up even if
        // the calls were right.
        EXPECT_EQ(manager.GetBehaviourCount(), before + c.secondPass.size());
        // The pointer is null in the case that destroys a node during the pass.
        for (auto& node : nodes)
            if (node)
                manager.RemoveBehaviour(*node);
        EXPECT_EQ(manager.GetBehaviourCount(), before);
    }
}
