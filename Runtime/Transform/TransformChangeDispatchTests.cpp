/*
 * Tests the change and hierarchy-change dispatchers by moving, reparenting and walking real
 * transforms and checking which of them get reported. The usual path is to register a system, mark
 * transform slots as interesting to it, change a transform and then read the result, which
 * consumes it. Position-style changes wait in a queue until they are read, while hierarchy events
 * arrive at once through a callback that records them in a global list. Both dispatchers are
 * process-wide, so the fixture notes the system indices a test registers and gives them back after
 * it. Other tests look straight into the hierarchy record for queue state, depth-order links and
 * the job fence.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <vector>

using namespace TransformTest;

namespace
{
    class WatchedThing : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(WatchedThing, Kolvi::Component)
      public:
        WatchedThing(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    // The id 95101 has to differ from 95100, which the fixture's own message probe registers.
    IMPLEMENT_REGISTER_CLASS(WatchedThing, "TransformTestWatchedThing", 95101)

    const uint32_t kPositionKind = TransformChangeKindBit(kChangePosition);

    struct HierarchyCall
    {
        std::vector<Transform*> transforms;
    };
    std::vector<HierarchyCall> g_HierarchyCalls;

    // Turns each access into its Transform pointer while the callback is running, so the tests
    // never look at the dispatcher's array or at slot numbers after the call has returned. One
    // entry is added per call, which lets tests count calls as well as contents.
    void RecordHierarchyCall(const TransformAccess* accesses, size_t count)
    {
        HierarchyCall call;
        for (size_t i = 0; i < count; ++i)
            call.transforms.push_back(accesses[i].hierarchy->transforms[accesses[i].index]);
        g_HierarchyCalls.push_back(call);
    }

    class TransformChangeDispatchTest : public Fixture
    {
      protected:
        void SetUp() override
        {
            Fixture::SetUp();
            // SetUp runs before every test but a class is registered once per process, hence the
            // static flag.
            static bool s_Registered = false;
            if (!s_Registered)
            {
                s_Registered = true;
                RegisterClass_WatchedThing();
            }
            dispatch = TransformChangeDispatch::Get();
            hierarchyDispatch = TransformHierarchyChangeDispatch::Get();
            // The list is global and would otherwise still hold the calls of the test before.
            g_HierarchyCalls.clear();
        }
        void TearDown() override
        {
            // Iterates by reference because UnregisterSystem writes -1 into the index it is given.
            // A test that already unregistered an entry leaves -1 here, so that value is passed in
            // as well.
            for (int32_t& system : systems)
                dispatch->UnregisterSystem(system);
            for (int32_t& system : hierarchySystems)
                hierarchyDispatch->UnregisterSystem(system);
            // Drain what the test left queued for other systems.
            dynamic_array<TransformAccess> ignored;
            dynamic_array<uint64_t> masks;
            // A mask of all ones selects all 64 possible systems. This runs before
            // Fixture::TearDown destroys the objects whose slots may still be queued.
            dispatch->GetChangedTransformsWithIndices(~uint64_t(0), ignored, masks);
            Fixture::TearDown();
        }
        // Stores the index in the list that TearDown walks, so a test need not unregister it. A
        // null type gives a system whose interest is set by hand with Watch; with a type, interest
        // comes from the components on the object.
        int32_t Register(const char* name, uint32_t kinds, const Kolvi::Type* type = nullptr)
        {
            int32_t index = type != nullptr ? dispatch->RegisterSystemWithTypeInterest(name, type, kinds)
                                            : dispatch->RegisterSystem(name, kinds);
            systems.push_back(index);
            return index;
        }
        // Interest is a bit per slot: watching a parent does not watch its children, so a test has
        // to call this for every transform it expects to see reported.
        void Watch(Transform* t, int32_t system)
        {
            TransformAccess a = t->GetTransformAccess();
            dispatch->SetSystemInterested(*a.hierarchy, a.index, system, true);
        }
        // Reading consumes the changes of this system, so a second call without a new change
        // returns an empty list. The order is the one the dispatcher delivered, and several tests
        // compare it exactly.
        std::vector<Transform*> Changed(int32_t system)
        {
            dynamic_array<TransformAccess> out;
            dispatch->GetChangedTransforms(system, out);
            std::vector<Transform*> result;
            for (const TransformAccess& a : out)
                result.push_back(a.hierarchy->transforms[a.index]);
            return result;
        }

        TransformChangeDispatch* dispatch = nullptr;
        TransformHierarchyChangeDispatch* hierarchyDispatch = nullptr;
        std::vector<int32_t> systems;
        std::vector<int32_t> hierarchySystems;
    };

    // A, B and C form one chain in a single hierarchy and O is a tree of its own, so the checks
    // cover both descendants and unrelated transforms.
    TEST_F(TransformChangeDispatchTest, SystemIsToldExactlyWhichTransformsChanged)
    {
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        Transform* c = Make("C", b);
        Transform* other = Make("O");
        int32_t system = Register("test.position", kPositionKind);
        ASSERT_GE(system, 0);
        for (Transform* t : {a, b, c, other})
            Watch(t, system);
        // Neither creating a transform nor watching it counts as a position change.
        EXPECT_TRUE(Changed(system).empty());

        // Moving B also moves C in the world, so both are reported, parent first. A is above the
        // change and O is in another tree.
        b->SetLocalPosition(Vector3f(1, 0, 0));
        std::vector<Transform*> changed = Changed(system);
        EXPECT_EQ(changed, (std::vector<Transform*>{b, c}));
        EXPECT_TRUE(Changed(system).empty());

        // O has no descendants, so its rotation gives a position system nothing to report. Scaling
        // A leaves A's own position alone but moves B and C.
        other->SetLocalRotation(Quaternionf(0, 1, 0, 0));
        a->SetLocalScale(Vector3f(2, 2, 2));
        // A rotation or scale moves only the descendants' positions.
        changed = Changed(system);
        // The set makes this step a check of membership alone; order and repeats are not compared
        // here.
        std::set<Transform*> got(changed.begin(), changed.end());
        EXPECT_EQ(got, (std::set<Transform*>{b, c}));
        // A itself moves now, so it leads the list, and the whole chain follows in depth order.
        a->SetPosition(Vector3f(0, 0, 1));
        EXPECT_EQ(Changed(system), (std::vector<Transform*>{a, b, c}));
    }

    // Pending changes are kept as one bit per system, so reading them for the first system must
    // leave the second system's bit in place.
    TEST_F(TransformChangeDispatchTest, TwoSystemsEachReceiveTheChange)
    {
        Transform* t = Make("T");
        int32_t first = Register("test.first", kPositionKind);
        int32_t second = Register("test.second", kPositionKind | TransformChangeKindBit(kChangeRotation));
        Watch(t, first);
        Watch(t, second);
        t->SetLocalPosition(Vector3f(0, 0, 4));
        EXPECT_EQ(Changed(first).size(), 1u);
        EXPECT_EQ(Changed(second).size(), 1u);

        t->SetLocalPosition(Vector3f(0, 0, 5));
        dynamic_array<TransformAccess> accesses;
        dynamic_array<uint64_t> masks;
        // System indices double as bit positions. With first = 3 and second = 4 the mask is 8 | 16
        // = 24, and one query serves both systems.
        uint64_t both = (uint64_t(1) << first) | (uint64_t(1) << second);
        // The transform comes back once with both bits in its mask, not once per system. This is
        // an ASSERT because masks[0] is read next.
        ASSERT_EQ(dispatch->GetChangedTransformsWithIndices(both, accesses, masks), 1u);
        EXPECT_EQ(masks[0], both);
        EXPECT_FALSE(dispatch->AnyTransformChanged(both));
    }

    // Callers skip their queries on MayHaveChanges: it must hold for every system with an unread
    // change, and may turn false only once that change is read.
    TEST_F(TransformChangeDispatchTest, MayHaveChangesHoldsUntilTheChangeIsRead)
    {
        Transform* t = Make("T");
        // Both systems ask for the same kind of change and differ only in whether T is watched, so
        // a wrong answer for the second one can't be blamed on the kind.
        const int32_t watching = Register("test.watching", kPositionKind);
        const int32_t elsewhere = Register("test.elsewhere", kPositionKind);
        Watch(t, watching);
        const uint64_t watchingBit = uint64_t(1) << watching;
        const uint64_t elsewhereBit = uint64_t(1) << elsewhere;
        EXPECT_FALSE(dispatch->MayHaveChanges(watchingBit | elsewhereBit));

        t->SetLocalPosition(Vector3f(0, 0, 3));
        EXPECT_TRUE(dispatch->MayHaveChanges(watchingBit));
        // One pending bit is enough for a combined mask to answer true.
        EXPECT_TRUE(dispatch->MayHaveChanges(watchingBit | elsewhereBit));
        EXPECT_FALSE(dispatch->MayHaveChanges(elsewhereBit)) << "not watched there";
        EXPECT_EQ(Changed(watching), (std::vector<Transform*>{t}));
        EXPECT_FALSE(dispatch->MayHaveChanges(watchingBit));
    }

    TEST_F(TransformChangeDispatchTest, UnchangedValueFlagsNothingAndHasChangedAloneDoesNotQueue)
    {
        Transform* t = Make("T");
        int32_t system = Register("test.position", kPositionKind);
        Watch(t, system);
        t->SetLocalPosition(Vector3f(1, 1, 1));
        Changed(system);
        TransformHierarchy* record = t->GetTransformAccess().hierarchy;
        // A queue index of -1 means the record is not queued. Reading the only pending change took
        // it out.
        EXPECT_EQ(record->dispatchQueueIndex, -1);
        // Writing the value that is already stored must neither flag the slot nor queue the record
        // again.
        t->SetLocalPosition(Vector3f(1, 1, 1));
        EXPECT_EQ(record->dispatchQueueIndex, -1);
        EXPECT_TRUE(Changed(system).empty());

        // Slot 0 is T itself, because T is the root and sole member of its hierarchy. With this
        // interest gone, the next move has just the hasChanged flag to set.
        dispatch->SetSystemInterested(*record, 0, system, false);
        t->SetHasChanged(false);
        t->SetLocalPosition(Vector3f(2, 2, 2));
        // The flag is raised without queuing the record, because a script-style flag has no reader
        // that would drain the queue.
        EXPECT_EQ(record->dispatchQueueIndex, -1);
        EXPECT_TRUE(t->GetHasChanged());
    }

    // The flag travels down the tree and not up: moving B leaves A untouched, and moving A marks
    // B.
    TEST_F(TransformChangeDispatchTest, MovingAParentSetsHasChangedOnDescendants)
    {
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        a->SetHasChanged(false);
        b->SetHasChanged(false);
        b->SetLocalPosition(Vector3f(0, 1, 0));
        EXPECT_FALSE(a->GetHasChanged());
        // B's own move has set its flag, so without this reset the last check would pass even if
        // A's move did nothing.
        b->SetHasChanged(false);
        a->SetLocalPosition(Vector3f(0, 1, 0));
        EXPECT_TRUE(b->GetHasChanged());
    }

    TEST_F(TransformChangeDispatchTest, UnregisteredBitsStayForTheNextOwner)
    {
        Transform* t = Make("T");
        int32_t system = Register("test.old", kPositionKind);
        Watch(t, system);
        t->SetLocalPosition(Vector3f(3, 0, 0));
        // UnregisterSystem overwrites its argument with -1, so the index is copied first for the
        // comparisons below.
        int32_t index = system;
        // Passing the list entry itself lets TearDown see -1 and not an index that a new system
        // may own by then.
        dispatch->UnregisterSystem(systems.back());
        EXPECT_EQ(systems.back(), -1);
        EXPECT_STREQ(dispatch->GetSystemName(index), "(old test.old)");
        int32_t again = Register("test.new", kPositionKind);
        EXPECT_EQ(again, index);
        // Interest bits stay in the records when a system goes. The next system to get the index
        // inherits them, which is why T is never watched again here.
        EXPECT_TRUE(dispatch->IsSystemInterested(*t->GetTransformAccess().hierarchy, 0, again));
        t->SetLocalPosition(Vector3f(4, 0, 0));
        // The move to x = 3 was never read, yet T appears once: a transform has one entry however
        // many moves came before the read.
        EXPECT_EQ(Changed(again).size(), 1u);
    }

    // Interest of a typed system is kept up to date by adding and destroying components, with no
    // call to Watch.
    TEST_F(TransformChangeDispatchTest, TypeInterestFollowsComponents)
    {
        Transform* t = Make("T");
        int32_t system = Register("test.typed", kPositionKind, TypeOf<WatchedThing>());
        // The same access is used throughout, since changing the components of a GameObject does
        // not change the slot of its Transform.
        TransformAccess access = t->GetTransformAccess();
        EXPECT_FALSE(dispatch->IsSystemInterested(*access.hierarchy, access.index, system));
        Kolvi::Component* thing = GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<WatchedThing>());
        ASSERT_NE(thing, nullptr);
        EXPECT_TRUE(dispatch->IsSystemInterested(*access.hierarchy, access.index, system));
        t->SetLocalPosition(Vector3f(9, 9, 9));
        EXPECT_EQ(Changed(system).size(), 1u);
        GameObjectUtility::DestroyObjectIfAllowed(thing);
        EXPECT_FALSE(dispatch->IsSystemInterested(*access.hierarchy, access.index, system));
        // A value that differs from the last one, so an empty result is due to the lost interest
        // and not to an unchanged position.
        t->SetLocalPosition(Vector3f(1, 9, 9));
        EXPECT_TRUE(Changed(system).empty());
    }

    TEST_F(TransformChangeDispatchTest, RegistrationLimits)
    {
        std::vector<int32_t> taken;
        int32_t last = 0;
        // Seventy attempts are more than the 64 indices, and the loop ends at the first -1. How
        // many succeed depends on the systems registered before, so the count is not checked.
        for (int i = 0; i < 70 && last >= 0; ++i)
        {
            last = dispatch->RegisterSystem("test.fill", kPositionKind);
            // The failing -1 is stored too, so the cleanup loop also passes it to
            // UnregisterSystem.
            taken.push_back(last);
        }
        EXPECT_EQ(last, -1);
        // Guards the back() call on the next line, which needs a non-empty list.
        ASSERT_FALSE(LoggedErrors().empty());
        EXPECT_EQ(LoggedErrors().back(), "Only up to 64 systems are supported in TransformChangeDispatch");
        for (int32_t& index : taken)
            dispatch->UnregisterSystem(index);

        std::vector<int32_t> hierarchyTaken;
        last = 0;
        // Same pattern with a limit of 31 systems, for which 40 attempts are enough.
        for (int i = 0; i < 40 && last >= 0; ++i)
        {
            last = hierarchyDispatch->RegisterSystem("test.fill", kHierarchyDestroyed, &RecordHierarchyCall);
            hierarchyTaken.push_back(last);
        }
        EXPECT_EQ(last, -1);
        EXPECT_EQ(LoggedErrors().back(), "TransformHierarchyChangeDispatch only supports up to 31 systems");
        for (int32_t& index : hierarchyTaken)
            hierarchyDispatch->UnregisterSystem(index);
    }

    // Builds 60 separate hierarchies of 41 transforms, with the roots alone watched, by one
    // position and one rotation system. It checks that reading for one system keeps a record
    // queued while the other still has changes in it.
    TEST_F(TransformChangeDispatchTest, ManyRecordsWalkedInParallelAndRequeued)
    {
        int32_t position = Register("test.many", kPositionKind);
        int32_t rotation = Register("test.other", TransformChangeKindBit(kChangeRotation));
        std::vector<Transform*> roots;
        for (int i = 0; i < 60; ++i)
        {
            Transform* root = Make(("R" + std::to_string(i)).c_str());
            for (int k = 0; k < 40; ++k)
                Make(("R" + std::to_string(i) + "_" + std::to_string(k)).c_str(), root);
            Watch(root, position);
            Watch(root, rotation);
            roots.push_back(root);
        }
        for (Transform* root : roots)
            root->SetLocalRotation(Quaternionf(0, 0, 1, 0));
        // Every second root moves, so the position system gets 30 of the 60. Rotating a root
        // changes the positions of its children, but nobody watches those.
        for (size_t i = 0; i < roots.size(); i += 2)
            roots[i]->SetLocalPosition(Vector3f(1, 2, 3));
        EXPECT_EQ(Changed(position).size(), 30u);
        // The rotation system's changes keep every record queued.
        EXPECT_EQ(dispatch->GetQueuedHierarchyCount(), 60u);
        // Records may be requeued during the walk, so each one's stored index is checked to still
        // mark it as queued.
        for (Transform* root : roots)
            EXPECT_GE(root->GetTransformAccess().hierarchy->dispatchQueueIndex, 0);
        EXPECT_EQ(Changed(rotation).size(), 60u);
        EXPECT_EQ(dispatch->GetQueuedHierarchyCount(), 0u);
    }

    // Moves B, with its child C, from A to D and checks who hears of it and in what order.
    TEST_F(TransformChangeDispatchTest, HierarchyEventsOfReparenting)
    {
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        Transform* c = Make("C", b);
        Transform* d = Make("D");
        int32_t parentSystem =
            hierarchyDispatch->RegisterSystem("test.parent", kHierarchyParentChanged, &RecordHierarchyCall);
        int32_t childrenSystem =
            hierarchyDispatch->RegisterSystem("test.children", kHierarchyChildrenChanged, &RecordHierarchyCall);
        // Stored before any check can end the test early, so TearDown gets both indices either
        // way.
        hierarchySystems = {parentSystem, childrenSystem};
        // Every transform is interested in both systems, so the recipients are decided by the kind
        // of event alone.
        for (Transform* t : {a, b, c, d})
        {
            TransformAccess access = t->GetTransformAccess();
            hierarchyDispatch->SetSystemInterested(*access.hierarchy, access.index, parentSystem, true);
            hierarchyDispatch->SetSystemInterested(*access.hierarchy, access.index, childrenSystem, true);
        }
        ASSERT_TRUE(b->SetParent(d));
        // One call reports the new parent to the moved subtree, then one goes to the old parent
        // and one to the new parent. The list is indexed below, hence the ASSERT.
        ASSERT_EQ(g_HierarchyCalls.size(), 3u);
        EXPECT_EQ(g_HierarchyCalls[0].transforms, (std::vector<Transform*>{b, c}));
        EXPECT_EQ(g_HierarchyCalls[1].transforms, (std::vector<Transform*>{a}));
        EXPECT_EQ(g_HierarchyCalls[2].transforms, (std::vector<Transform*>{d}));
    }

    TEST_F(TransformChangeDispatchTest, LargeSubtreeDeliveredInOneCallInDepthOrder)
    {
        Transform* root = Make("Root");
        std::vector<Transform*> expected{root};
        Transform* parent = root;
        for (int i = 0; i < 199; ++i)
        {
            // Gives runs of three below the root: n0 hangs off the root, n1 off n0, n2 off n1, and
            // n3 starts again at the root. Depth order thus has to climb back up many times.
            Transform* t = Make(("n" + std::to_string(i)).c_str(), (i % 3 == 0) ? root : parent);
            parent = t;
        }
        int32_t system = hierarchyDispatch->RegisterSystem("test.destroyed", kHierarchyDestroyed, &RecordHierarchyCall);
        hierarchySystems = {system};
        TransformHierarchy* record = root->GetTransformAccess().hierarchy;
        std::vector<Transform*> chain;
        int32_t s = 0;
        // subtreeSizes counts the slot itself, so slot 0 gives all 200. The count ends the loop,
        // and the -1 that s takes after the last slot is never used as an index.
        for (uint32_t i = 0; i < record->subtreeSizes[0]; ++i, s = record->nextInDepthOrder[s])
        {
            hierarchyDispatch->SetSystemInterested(*record, uint32_t(s), system, true);
            chain.push_back(record->transforms[s]);
        }
        ASSERT_EQ(chain.size(), 200u);
        // Dispatched directly and without destroying anything, so the transforms in the recorded
        // call can still be compared.
        hierarchyDispatch->DispatchSubtree(*record, 0, kHierarchyDestroyed);
        ASSERT_EQ(g_HierarchyCalls.size(), 1u);
        EXPECT_EQ(g_HierarchyCalls[0].transforms, chain);
    }

    // The hasChanged bit is never reported: once its system is gone, a system that takes the
    // same index is reported like any other.
    TEST_F(TransformChangeDispatchTest, IndexOfAnUnregisteredHasChangedSystemIsReportedForItsNextOwner)
    {
        // The real mask is saved because the test puts a system of its own in the hasChanged role
        // for a while.
        const uint64_t realHasChanged = dispatch->GetHasChangedSystemMask();
        int32_t old = dispatch->RegisterSystem("test.hasChanged", kPositionKind);
        ASSERT_GE(old, 0);
        // Copied before unregistering, which sets old to -1.
        const int32_t index = old;
        dispatch->SetHasChangedSystemMask(uint64_t(1) << old);
        dispatch->UnregisterSystem(old);
        int32_t next = Register("test.next", kPositionKind);
        ASSERT_EQ(next, index);
        Transform* t = Make("T");
        Watch(t, next);
        t->SetLocalPosition(Vector3f(3, 0, 0));
        // Read before the real mask goes back, so the result depends on UnregisterSystem having
        // dropped the index from the hasChanged role.
        std::vector<Transform*> changed = Changed(next);
        dispatch->SetHasChangedSystemMask(realHasChanged);
        EXPECT_EQ(changed, (std::vector<Transform*>{t}));
    }

    // Temporary blocks live while the dispatchers hand out results: counted from inside the callbacks.
    int64_t g_TempBlocksBefore = 0;
    // Atomic because the walk may run its callbacks on several threads at a time.
    std::atomic<int64_t> g_TempBlocksDuring{0};

    // Keeps the highest count seen. When the exchange fails, seen is reloaded: with during = 5 and
    // seen = 2, another thread storing 7 makes the exchange fail, 5 > 7 is false, and the loop
    // ends with 7 kept.
    void NoteTempBlocks()
    {
        int64_t during = MemoryManager::GetAllocationCount(kMemTempAlloc) - g_TempBlocksBefore;
        int64_t seen = g_TempBlocksDuring.load();
        while (during > seen && !g_TempBlocksDuring.compare_exchange_weak(seen, during))
        {
        }
    }

    TEST_F(TransformChangeDispatchTest, ScratchStaysOnTheStackForSmallCountsOnly)
    {
        struct Case
        {
            // Used as the size of one subtree and also as the number of separate roots, so the
            // same limit is tried on both dispatch paths. 124 * 16 = 1984 bytes stay below 1999,
            // and 125 * 16 = 2000 do not.
            int transforms;
            bool heap;
        };
        // 124 entries of 16 bytes fit the 1999-byte stack scratch; one more does not.
        for (Case c : {Case{3, false}, Case{124, false}, Case{125, true}, Case{200, true}})
        {
            SCOPED_TRACE(c.transforms);
            int32_t hierarchySystem = hierarchyDispatch->RegisterSystem(
                "test.scratch", kHierarchyDestroyed, [](const TransformAccess*, size_t) { NoteTempBlocks(); });
            hierarchySystems.push_back(hierarchySystem);
            int32_t system = Register("test.scratch.walk", kPositionKind);
            Transform* root = Make("Root");
            std::vector<Transform*> roots;
            // Starts at 1 because the root counts as one of the transforms.
            for (int i = 1; i < c.transforms; ++i)
                Make(("n" + std::to_string(i)).c_str(), root);
            for (int i = 0; i < c.transforms; ++i)
                roots.push_back(Make(("r" + std::to_string(i)).c_str()));
            // Fetched after the last child has joined, since a record has a fixed capacity and a
            // growing tree may have to move to another one.
            TransformHierarchy* record = root->GetTransformAccess().hierarchy;
            int32_t s = 0;
            for (uint32_t i = 0; i < record->subtreeSizes[0]; ++i, s = record->nextInDepthOrder[s])
                hierarchyDispatch->SetSystemInterested(*record, uint32_t(s), hierarchySystem, true);

            g_TempBlocksDuring = 0;
            // The baseline is taken just before the dispatch, so blocks that were allocated
            // earlier do not count.
            g_TempBlocksBefore = MemoryManager::GetAllocationCount(kMemTempAlloc);
            hierarchyDispatch->DispatchSubtree(*record, 0, kHierarchyDestroyed);
            EXPECT_EQ(g_TempBlocksDuring.load() > 0, c.heap) << "subtree dispatch";

            // The walk's record fences: one record per root.
            for (Transform* r : roots)
            {
                Watch(r, system);
                r->SetLocalPosition(Vector3f(1, 0, 0));
            }
            // Reset, or the heap use of the subtree dispatch would be taken for that of the walk.
            g_TempBlocksDuring = 0;
            g_TempBlocksBefore = MemoryManager::GetAllocationCount(kMemTempAlloc);
            dispatch->ForEachChangedTransform(
                uint64_t(1) << system,
                [](void*, unsigned, const TransformAccess*, const uint64_t*, unsigned) { NoteTempBlocks(); }, nullptr);
            EXPECT_EQ(g_TempBlocksDuring.load() > 0, c.heap) << "walk";
            EXPECT_FALSE(dispatch->AnyTransformChanged(uint64_t(1) << system));

            // Unregistered per case so that the next one starts without these systems. The lists
            // are cleared so TearDown doesn't handle the entries again.
            for (int32_t& h : hierarchySystems)
                hierarchyDispatch->UnregisterSystem(h);
            hierarchySystems.clear();
            for (int32_t& k : systems)
                dispatch->UnregisterSystem(k);
            systems.clear();
        }
    }

    TEST_F(TransformChangeDispatchTest, AccessCompletesTheJobLeftInTheRecord)
    {
        Transform* t = Make("T");
        // The unsynced access does not wait for jobs, so it can be used to put one into the
        // record's fence.
        TransformAccess access = t->GetTransformAccessUnsynced();
        struct Write
        {
            TransformAccess access;
            static void Run(void* data)
            {
                Write& w = *static_cast<Write*>(data);
                // Writes the raw slot, bypassing the setters, so the new position is visible only
                // to a reader that waits for the job.
                w.access.hierarchy->localTRS[w.access.index].t = Vector3f(7, 8, 9);
            }
        } write{access};
        // The job is given a pointer to a local, which must outlive it. The getter below waits for
        // the job before the test returns.
        ScheduleJob(access.hierarchy->fence, &Write::Run, &write);
        // The getter has to complete the fence before it reads, or it could still see the old
        // position.
        EXPECT_EQ(t->GetLocalPosition(), Vector3f(7, 8, 9));
        EXPECT_TRUE(access.hierarchy->fence.IsNull());
    }

} // namespace
