/*
 * Exercises the tree edits of Transform and the storage records its trees share, using gtest and a
 * fixture that makes and finds transforms by name. Many tests build the forest A(B(C, D), E),
 * F(G), H, perform an edit, then check links, message counts, logged errors and record layout,
 * with HierarchyIsValid as the general check. Two tables drive the broad cases: kSequences replays
 * runs of edits and checks the trees after each step, while kDamagedHierarchies corrupts raw
 * links, loads the result and expects a single error. Messages and errors build up in the fixture,
 * so several tests clear them right before the call they measure.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TransformTest;

namespace
{
    enum class Op
    {
        Parent,      // a under b (b empty: root), local values kept
        ParentWorld, // a under b, world values kept
        Sibling,     // a to index n
        Destroy,     // a destroyed
    };

    // One edit of a sequence. Transforms are given by name and looked up when the step runs,
    // because an earlier step may have destroyed them.
    struct Step
    {
        Op op;
        const char* a;
        // Its first character is read without a null check, so a step that needs no second
        // transform must pass "" and not nullptr.
        const char* b;
        int index;
        // Compared with the result of SetParent for the two parent operations; Sibling and Destroy
        // steps ignore it.
        bool expected;
    };

    // Steps build on each other, starting from a fresh forest. In "attach roots to trees", F goes
    // under D and H under G, which gives the chain A, B, D, F, G, H; moving A under H would then
    // close a loop, so that last step expects false.
    struct EditSequence
    {
        const char* name;
        std::vector<Step> steps;
    };

    // Forest: A(B(C, D), E), F(G), H.
    const EditSequence kSequences[] = {
        {"move inside one record",
         {{Op::Parent, "D", "E", 0, true},
          {Op::Parent, "C", "A", 0, true},
          {Op::Sibling, "C", "", 0, true},
          {Op::Parent, "B", "E", 0, true},
          {Op::Parent, "E", "C", 0, true}}},
        {"attach roots to trees",
         {{Op::Parent, "F", "D", 0, true}, {Op::Parent, "H", "G", 0, true}, {Op::Parent, "A", "H", 0, false}}},
        {"split and reattach",
         {{Op::Parent, "B", "", 0, true},
          {Op::Parent, "B", "F", 0, true},
          {Op::Parent, "A", "H", 0, true},
          {Op::Parent, "E", "", 0, true},
          {Op::Parent, "G", "E", 0, true}}},
        {"sibling moves",
         {{Op::Sibling, "E", "", 0, true},
          {Op::Sibling, "B", "", -1, true},
          {Op::Sibling, "C", "", 5, true},
          {Op::Sibling, "D", "", 0, true},
          {Op::Sibling, "B", "", 0, true},
          {Op::Sibling, "H", "", 0, true}}},
        {"destroy subtrees",
         {{Op::Destroy, "D", "", 0, true},
          {Op::Parent, "F", "C", 0, true},
          {Op::Destroy, "B", "", 0, true},
          {Op::Parent, "H", "A", 0, true},
          {Op::Destroy, "A", "", 0, true}}},
        {"cross-record moves",
         {{Op::Parent, "G", "C", 0, true},
          {Op::Parent, "C", "H", 0, true},
          {Op::Parent, "E", "G", 0, true},
          {Op::Parent, "B", "F", 0, true},
          {Op::ParentWorld, "D", "H", 0, true}}},
        {"cycles refused",
         {{Op::Parent, "A", "C", 0, false},
          {Op::Parent, "B", "B", 0, false},
          {Op::Parent, "A", "A", 0, false},
          {Op::Parent, "C", "B", 0, true}}},
        {"deep chain then flatten",
         {{Op::Parent, "H", "G", 0, true},
          {Op::Parent, "F", "E", 0, true},
          {Op::Parent, "D", "H", 0, true},
          {Op::Parent, "G", "", 0, true},
          {Op::Parent, "H", "", 0, true},
          {Op::Parent, "A", "D", 0, true},
          {Op::Parent, "D", "", 0, true}}},
    };

    class TransformHierarchyTest : public Fixture
    {
      protected:
        // Makes three trees of 5, 2 and 1 transforms. Parents are made before their children, and
        // siblings keep the order in which they are made, so B comes before E and C before D;
        // tests rely on both orders.
        void BuildForest()
        {
            Transform* a = Make("A");
            Transform* b = Make("B", a);
            Make("C", b);
            Make("D", b);
            Make("E", a);
            Transform* f = Make("F");
            Make("G", f);
            Make("H");
        }

        ::testing::AssertionResult AllTreesValid()
        {
            // Checks by way of every name and not just the roots, since edits change which
            // transforms are roots. A tree is therefore checked once per member, and a tree split
            // off by an edit is covered without the test having to know its root.
            for (auto& entry : m_ByName)
            {
                // Gives null for a name whose transform a Destroy step removed, also when it went
                // as part of a destroyed subtree.
                Transform* t = Find(entry.first.c_str());
                if (t == nullptr)
                    continue;
                ::testing::AssertionResult r = HierarchyIsValid(*t);
                if (!r)
                    return r << " (tree of " << entry.first << ")";
            }
            return ::testing::AssertionSuccess();
        }
    };

    TEST_F(TransformHierarchyTest, EditSequencesKeepTheInvariants)
    {
        for (const EditSequence& sequence : kSequences)
        {
            SCOPED_TRACE(sequence.name);
            // gtest has already run SetUp once before this body, so each round first tears that
            // state down and then sets up anew. The SetUp of the last round is matched by the
            // TearDown gtest runs after the test.
            TearDown();
            SetUp();
            BuildForest();
            // Stops the test if the starting forest is already invalid, so that the failure is not
            // blamed on the first step.
            ASSERT_TRUE(AllTreesValid());
            for (size_t i = 0; i < sequence.steps.size(); ++i)
            {
                const Step& step = sequence.steps[i];
                SCOPED_TRACE(std::string("step ") + std::to_string(i) + " on " + step.a);
                // Looked up again at each step, as pointers from earlier steps may be dead. In
                // "destroy subtrees", destroying B also takes C, D's former sibling, and F with
                // its child G, which was attached under C one step before.
                Transform* a = Find(step.a);
                ASSERT_NE(a, nullptr);
                // An empty name becomes a null parent, which makes the transform a root.
                Transform* b = step.b[0] != '\0' ? Find(step.b) : nullptr;
                switch (step.op)
                {
                case Op::Parent:
                    EXPECT_EQ(a->SetParent(b, Transform::kLocalPositionStays), step.expected);
                    break;
                case Op::ParentWorld:
                    EXPECT_EQ(a->SetParent(b, Transform::kWorldPositionStays), step.expected);
                    break;
                case Op::Sibling:
                    // Only the validity check below judges this step. The table includes the
                    // out-of-range indices -1 and 5, which must leave valid trees too.
                    a->SetSiblingIndex(step.index);
                    break;
                case Op::Destroy:
                    Destroy(a);
                    // The pointer a is dangling after Destroy, so the lookup by name is what shows
                    // that the transform is gone.
                    EXPECT_EQ(Find(step.a), nullptr);
                    break;
                }
                // Runs after refused moves as well, so a SetParent that returns false must leave
                // the trees intact and not half edited.
                ASSERT_TRUE(AllTreesValid());
            }
        }
    }

    TEST_F(TransformHierarchyTest, FreshTreeNumbersSlotsInChainOrder)
    {
        BuildForest();
        Transform* a = Find("A");
        TransformAccess access = a->GetTransformAccess();
        ASSERT_NE(access.hierarchy, nullptr);
        EXPECT_EQ(a->GetHierarchyTransformCount(), 5u);
        EXPECT_EQ(Find("E")->GetTransformAccess().hierarchy, access.hierarchy);
        // The depth-first order of the tree is A, B, C, D, E, so the slot of A's last descendant
        // has to be the slot of E.
        EXPECT_EQ(a->GetLastDescendantIndex(), int32_t(Find("E")->GetTransformAccess().index));
        EXPECT_TRUE(Find("C")->IsChildOf(*a));
        EXPECT_FALSE(a->IsChildOf(*Find("C")));
        // Counts B and A; the transform itself is not included.
        EXPECT_EQ(Find("C")->GetAncestorCount(), 2);
        EXPECT_EQ(Find("C")->GetRoot(), a);
    }

    TEST_F(TransformHierarchyTest, SetParentToCurrentParentDoesNothing)
    {
        BuildForest();
        ReceivedMessages().clear();
        // Returns true although nothing moves: false is kept for a refused move, and the transform
        // already has the parent asked for.
        EXPECT_TRUE(Find("C")->SetParent(Find("B")));
        EXPECT_TRUE(ReceivedMessages().empty());
    }

    TEST_F(TransformHierarchyTest, CycleIsRefusedSilently)
    {
        BuildForest();
        ReceivedMessages().clear();
        // D lies below A through B, so the move would make A its own ancestor. Unlike a move that
        // involves a GameObject being destroyed, this refusal logs no error and is visible only in
        // the return value.
        EXPECT_FALSE(Find("A")->SetParent(Find("D")));
        EXPECT_TRUE(ReceivedMessages().empty());
        EXPECT_TRUE(LoggedErrors().empty());
        EXPECT_EQ(Find("D")->GetParent(), Find("B"));
    }

    TEST_F(TransformHierarchyTest, DetachedChildGetsExactRecordAndJoinsSceneRoots)
    {
        BuildForest();
        // The scene lists only roots: A, F and H. Detaching B raises the count to 4, and attaching
        // it under H brings it back to 3.
        EXPECT_EQ(m_Scene.roots.Size(), 3u);
        Transform* b = Find("B");
        ReceivedMessages().clear();
        ASSERT_TRUE(b->SetParent(nullptr));
        TransformAccess access = b->GetTransformAccess();
        EXPECT_EQ(access.index, 0u);
        // The new record holds B, C and D and nothing more, so its capacity is 3 and its free list
        // is empty, shown by a head of -1.
        EXPECT_EQ(access.hierarchy->capacity, 3u);
        EXPECT_EQ(access.hierarchy->freeHead, -1);
        EXPECT_TRUE(b->m_SceneRootLink.IsLinked());
        EXPECT_EQ(m_Scene.roots.Size(), 4u);
        EXPECT_EQ(b->GetScene(), AsScene(m_Scene));
        EXPECT_EQ(ReceivedMessages()["A"]["children"], 1);
        EXPECT_EQ(ReceivedMessages()["B"]["parent"], 1);
        // C still has B as its parent, yet it hears the parent message too: a change of parent is
        // reported to the descendants of the moved transform, once each.
        EXPECT_EQ(ReceivedMessages()["C"]["parent"], 1);
        EXPECT_EQ(ReceivedMessages()["C"]["before"], 1);

        ASSERT_TRUE(b->SetParent(Find("H")));
        EXPECT_FALSE(b->m_SceneRootLink.IsLinked());
        EXPECT_EQ(m_Scene.roots.Size(), 3u);
    }

    TEST_F(TransformHierarchyTest, AttachingToAFullRecordGrowsToTwiceTheNeed)
    {
        Transform* root = Make("R");
        for (int i = 0; i < 9; ++i)
            Make(("n" + std::to_string(i)).c_str(), root);
        // The record grew while children were attached; rebuild it exactly.
        root->ReleaseTransformHierarchy();
        // Release followed by rebuild drops the spare room, leaving R and its nine children in a
        // full record of 10 slots. Without this step the attach below might fit and never cause
        // growth.
        root->RebuildTransformHierarchy();
        ASSERT_EQ(root->GetTransformAccess().hierarchy->capacity, 10u);

        Transform* sub = Make("S");
        Make("S1", sub);
        Make("S2", sub);
        sub->ReleaseTransformHierarchy();
        sub->RebuildTransformHierarchy();
        ASSERT_TRUE(sub->SetParent(root));
        // The full record of 10 has to take the 3 slots of S, S1 and S2, so 13 are needed and
        // twice that, 26, are allocated.
        EXPECT_EQ(root->GetTransformAccess().hierarchy->capacity, 26u);
        EXPECT_TRUE(HierarchyIsValid(*root));

        // With room left, the record and the other slots stay.
        TransformHierarchy* record = root->GetTransformAccess().hierarchy;
        // Noted after the growth, with 13 of 26 slots in use. The three transforms of X then bring
        // the total to 16, which still fits, so neither the record nor the slot of n3 may change.
        uint32_t slotOfN3 = Find("n3")->GetTransformAccess().index;
        Transform* extra = Make("X");
        Make("X1", extra);
        Make("X2", extra);
        ASSERT_TRUE(extra->SetParent(root));
        EXPECT_EQ(root->GetTransformAccess().hierarchy, record);
        EXPECT_EQ(Find("n3")->GetTransformAccess().index, slotOfN3);
        EXPECT_TRUE(HierarchyIsValid(*root));
    }

    TEST_F(TransformHierarchyTest, SiblingIndexOutOfRangeMovesToLastPlace)
    {
        BuildForest();
        Transform* b = Find("B");
        Transform* e = Find("E");
        b->SetSiblingIndex(-1);
        EXPECT_EQ(Find("A")->GetChildren().back(), b);
        b->SetSiblingIndex(0);
        // A has two children, so 2 is one past the last valid index and counts as out of range,
        // just as -1 does. The order becomes E, B.
        b->SetSiblingIndex(2);
        EXPECT_EQ(Find("A")->GetChildren().back(), b);
        EXPECT_EQ(e->GetSiblingIndex(), 0);
        EXPECT_TRUE(HierarchyIsValid(*b));

        ReceivedMessages().clear();
        // B is already at index 1, so nothing moves and no message is sent.
        b->SetSiblingIndex(1);
        EXPECT_TRUE(ReceivedMessages().empty());
        // This does move E and gives the order B, E, but passing false for the second argument
        // keeps the parent from being told. The next call moves B with true, and A then hears the
        // message once.
        e->SetSiblingIndex(1, false);
        EXPECT_TRUE(ReceivedMessages().empty());
        EXPECT_EQ(e->GetSiblingIndex(), 1);
        b->SetSiblingIndex(1, true);
        EXPECT_EQ(ReceivedMessages()["A"]["children"], 1);
    }

    TEST_F(TransformHierarchyTest, DestroyedParentRefusesAndLogs)
    {
        BuildForest();
        GameObject* f = Find("F")->GetGameObjectPtr();
        // Only sets the flag, so F remains usable while both directions are tried: F as the new
        // parent, then F as the transform to move. Each refusal logs its own text, in that order.
        f->SetDestroying(true);
        EXPECT_FALSE(Find("H")->SetParent(Find("F")));
        EXPECT_FALSE(Find("F")->SetParent(Find("H")));
        f->SetDestroying(false);
        ASSERT_EQ(LoggedErrors().size(), 2u);
        EXPECT_EQ(LoggedErrors()[0],
                  "Cannot set the parent of the GameObject 'H' while its new parent 'F' is being destroyed");
        EXPECT_EQ(LoggedErrors()[1], "Cannot set the parent of the GameObject 'F' while it is being destroyed.");
    }

    TEST_F(TransformHierarchyTest, ReleaseCopiesValuesBackAndRebuildRestoresThem)
    {
        BuildForest();
        Transform* c = Find("C");
        c->SetLocalPosition(Vector3f(1, 2, 3));
        // Releasing from the root takes the storage of the whole tree, so C, two levels down, and
        // E both lose theirs. The position of C must then be found in its serialized value.
        Find("A")->ReleaseTransformHierarchy();
        EXPECT_FALSE(c->HasStorage());
        EXPECT_FALSE(Find("E")->HasStorage());
        EXPECT_EQ(c->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
        // Called on the leaf C and not on the root, so this also covers a rebuild that starts
        // inside the tree.
        c->RebuildTransformHierarchy();
        EXPECT_TRUE(HierarchyIsValid(*c));
        EXPECT_EQ(c->GetLocalPosition(), Vector3f(1, 2, 3));
    }

    TEST_F(TransformHierarchyTest, NewTransformReportsHasChanged)
    {
        Transform* t = Make("T");
        EXPECT_TRUE(t->GetHasChanged());
        // The flag starts out true for a new transform and has to be cleared explicitly.
        t->SetHasChanged(false);
        EXPECT_FALSE(t->GetHasChanged());
    }

    TEST_F(TransformHierarchyTest, GameObjectHooksFollowTheTree)
    {
        BuildForest();
        GameObject* c = Find("C")->GetGameObjectPtr();
        EXPECT_EQ(c->GetParent(), Find("B")->GetGameObjectPtr());
        std::vector<GameObject*> children;
        Find("B")->GetGameObjectPtr()->GetChildren(children);
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children[1], Find("D")->GetGameObjectPtr());
        EXPECT_EQ(c->GetSceneHandle(), 7u);
    }

    // A handler may destroy the transforms the broadcast has yet to reach: they are skipped,
    // and every transform still in the tree hears the message once.
    TEST_F(TransformHierarchyTest, BroadcastSkipsWhatAHandlerDestroyed)
    {
        Transform* a = Make("A");
        Make("B", a);
        Transform* d = Make("D", a);
        Make("E", d);
        Make("F", a);
        bool destroyed = false;
        // Acts from inside the broadcast when B hears the message. The tree is A(B, D(E), F), so D
        // and E are still waiting at that point. The destroyed flag limits the action to one time,
        // and what is wrapped in std::string so that texts are compared and not pointers.
        MessageHook() = [this, &destroyed](const std::string& receiver, const char* what)
        {
            if (!destroyed && receiver == "B" && std::string(what) == "dimensions")
            {
                destroyed = true;
                Destroy(Find("D"));
            }
        };
        MessageData none;
        a->BroadcastMessageAny(kRectTransformDimensionsChange, none);
        // The hook refers to the local variable destroyed, so it must be removed before that
        // variable goes out of scope.
        MessageHook() = nullptr;
        EXPECT_EQ(Find("D"), nullptr);
        for (const char* name : {"A", "B", "F"})
            EXPECT_EQ(ReceivedMessages()[name]["dimensions"], 1) << name;
        // Indexing creates a zero entry for a receiver that heard nothing, so D and E read as 0
        // without a separate lookup.
        for (const char* name : {"D", "E"})
            EXPECT_EQ(ReceivedMessages()[name]["dimensions"], 0) << name;
        EXPECT_TRUE(HierarchyIsValid(*a));
    }

    // A transform can be moved before it ever had storage (a copy not yet awoken, one whose
    // storage was released): the move builds it, for the mover and for the new parent.
    TEST_F(TransformHierarchyTest, SetParentBuildsStorageForTransformsThatHaveNone)
    {
        BuildForest();
        Transform* x = Make("X");
        Make("Y", x);
        x->SetLocalPosition(Vector3f(1, 2, 3));
        x->ReleaseTransformHierarchy();
        // The new parent loses its storage as well, so the move has to build a record with neither
        // side having one to extend.
        Find("H")->ReleaseTransformHierarchy();
        ASSERT_EQ(x->GetTransformAccessUnsynced().hierarchy, nullptr);
        ASSERT_TRUE(x->SetParent(Find("H"), Transform::kLocalPositionStays));
        EXPECT_EQ(x->GetParent(), Find("H"));
        // H, X and Y now share one record, so Y came along although only X was moved.
        EXPECT_EQ(Find("H")->GetHierarchyTransformCount(), 3u);
        EXPECT_EQ(x->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_TRUE(HierarchyIsValid(*Find("H")));
    }

    // A tree whose transforms sit in several records (links set raw, as a reader leaves them)
    // is rebuilt into one record; the others go with it, not only the root's.
    TEST_F(TransformHierarchyTest, RebuildFreesEveryRecordItEmpties)
    {
        Transform* x = Make("X");
        Transform* y = Make("Y", x);
        Transform* z = Make("Z");
        Transform* w = Make("W", z);
        ASSERT_NE(x->GetTransformAccess().hierarchy, z->GetTransformAccess().hierarchy);
        // The raw setters below change links only. Z is about to become a child, so it has to be
        // taken out of the scene's root list by hand.
        TransformRootList::Remove(*z);
        // Both sides of the link are set by hand, Z's parent here and Y's child list next. The
        // tree is now X(Y(Z(W))), while X and Y still sit in one record and Z and W in another.
        z->SetParentInternal(y);
        y->GetChildrenInternal().push_back(z);

        const MemLabelId label = x->GetMemoryLabel();
        const int64_t before = MemoryManager::GetAllocationCount(label);
        x->RebuildTransformHierarchy();
        // Two records are freed and one is allocated, a net change of -1. If only the root's
        // record were freed, the count would come out equal to before.
        EXPECT_EQ(MemoryManager::GetAllocationCount(label), before - 1) << "two records emptied, one built";
        EXPECT_EQ(w->GetTransformAccess().hierarchy, x->GetTransformAccess().hierarchy);
        EXPECT_EQ(x->GetHierarchyTransformCount(), 4u);
        EXPECT_TRUE(HierarchyIsValid(*x));
    }

    TEST_F(TransformHierarchyTest, ClonedTreeGetsItsOwnStorage)
    {
        BuildForest();
        Find("C")->SetLocalPosition(Vector3f(1, 2, 3));
        Find("A")->SetLocalScale(Vector3f(2, 2, 2));
        GameObject* copy = static_cast<GameObject*>(CloneObject(*Find("B")->GetGameObjectPtr()));
        ASSERT_NE(copy, nullptr);
        // Clones are not made through Make, so their instance ids are added to the fixture's list
        // by hand.
        m_Made.push_back(copy->GetInstanceID());
        Transform* root = copy->QueryComponent<Transform>();
        ASSERT_NE(root, nullptr);
        // B has A as its parent, but a clone made without a target parent becomes a root and does
        // not join the tree of the original.
        EXPECT_EQ(root->GetParent(), nullptr);
        ASSERT_EQ(root->GetChildrenCount(), 2);
        EXPECT_NE(&root->GetChild(0), Find("C"));
        EXPECT_TRUE(HierarchyIsValid(*root));
        EXPECT_NE(root->GetTransformAccess().hierarchy, Find("A")->GetTransformAccess().hierarchy);
        EXPECT_EQ(root->GetChild(0).GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_TRUE(HierarchyIsValid(*Find("A")));
        EXPECT_EQ(Find("B")->GetChildrenCount(), 2);

        // Instantiated under a parent with world values kept.
        GameObject* placed =
            static_cast<GameObject*>(CloneObject(*Find("C")->GetGameObjectPtr(), Find("H")->GetGameObjectPtr(), true));
        ASSERT_NE(placed, nullptr);
        Transform* placedTransform = placed->QueryComponent<Transform>();
        EXPECT_EQ(placedTransform->GetParent(), Find("H"));
        EXPECT_TRUE(HierarchyIsValid(*Find("H")));
        // World values kept: the copy stands where C stands in the world (A doubles its
        // children), under the moved parent; local values kept: C's local values under H.
        Find("H")->SetLocalPosition(Vector3f(10, 0, 0));
        // Expected values for a copy of C placed under H at (10, 0, 0). A's scale of 2 puts C at
        // (2, 4, 6) in the world, so keeping world values gives a local x of 2 - 10 = -8 and a
        // local scale of 2. Keeping C's local (1, 2, 3) gives a world x of 10 + 1 = 11 and a scale
        // of 1.
        struct Case
        {
            bool worldPositionStays;
            Vector3f position, localPosition, localScale;
        };
        const Case cases[] = {
            {true, Vector3f(2, 4, 6), Vector3f(-8, 4, 6), Vector3f(2, 2, 2)},
            {false, Vector3f(11, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 1, 1)},
        };
        for (const Case& c : cases)
        {
            GameObject* moved = static_cast<GameObject*>(
                CloneObject(*Find("C")->GetGameObjectPtr(), Find("H")->GetGameObjectPtr(), c.worldPositionStays));
            ASSERT_NE(moved, nullptr);
            m_Made.push_back(moved->GetInstanceID());
            Transform* movedTransform = moved->QueryComponent<Transform>();
            EXPECT_EQ(movedTransform->GetParent(), Find("H"));
            // Compared approximately, because keeping world values derives the local ones through
            // floating-point arithmetic.
            EXPECT_TRUE(CompareApproximately(movedTransform->GetPosition(), c.position)) << c.worldPositionStays;
            EXPECT_TRUE(CompareApproximately(movedTransform->GetLocalPosition(), c.localPosition))
                << c.worldPositionStays;
            EXPECT_TRUE(CompareApproximately(movedTransform->GetLocalScale(), c.localScale)) << c.worldPositionStays;
        }
        EXPECT_TRUE(HierarchyIsValid(*Find("H")));
    }

    TEST_F(TransformHierarchyTest, RestoreChildListsRebuildsTheCopiesRelations)
    {
        BuildForest();
        Find("C")->SetLocalPosition(Vector3f(1, 2, 3));
        // The copies: the same shape as B(C, D), without storage and with their
        // relations scrambled, as the cloning code has them before the restore.
        Transform* x = Make("X");
        Transform* y = Make("Y", x);
        Transform* z = Make("Z", x);
        x->ReleaseTransformHierarchy();
        x->GetChildrenInternal().clear();
        y->SetParentInternal(nullptr);
        z->SetParentInternal(nullptr);

        const TransformAccess source = Find("B")->GetTransformAccess();
        TransformHierarchy* record = TransformHierarchy::Create(3, kMemDefault);
        // The source slot of B lies inside the record of A's tree. The copy starts at slot 0 of
        // the new record, which is where the loop below begins; the three slots suffice for B, C
        // and D.
        record->CopySubtreeToFront(*source.hierarchy, int32_t(source.index), false, 0, 0, 0);
        std::map<const Transform*, Transform*> copies = {{Find("B"), x}, {Find("C"), y}, {Find("D"), z}};
        std::vector<const dynamic_array<Transform*>*> originalChildren;
        // Follows the depth-first chain until a negative index ends it, so originalChildren gets
        // one entry per transform in chain order: B, C, D.
        for (int32_t s = 0; s >= 0; s = record->nextInDepthOrder[s])
        {
            // Must come before the next line, which replaces the original in this slot with its
            // copy; after that the original's child list could no longer be reached from the
            // record.
            originalChildren.push_back(&record->transforms[s]->GetChildrenInternal());
            // The map's index operator would add a null entry for an unknown key, so copies must
            // name each transform of the subtree.
            record->transforms[s] = copies[record->transforms[s]];
        }
        ASSERT_EQ(originalChildren.size(), 3u);

        // Captures nothing, so that it can be passed as a plain callback; the map travels through
        // the user pointer instead. An original without a copy yields null.
        auto mapChild = [](const Transform* original, void* user) -> Transform*
        {
            auto& map = *static_cast<std::map<const Transform*, Transform*>*>(user);
            auto it = map.find(original);
            return it != map.end() ? it->second : nullptr;
        };
        record->RestoreChildLists(originalChildren.data(), mapChild, &copies, 0);

        // The original B has a parent, but the top of the restored subtree must be a root.
        EXPECT_EQ(x->GetParent(), nullptr);
        EXPECT_EQ(y->GetParent(), x);
        EXPECT_EQ(z->GetParent(), x);
        ASSERT_EQ(x->GetChildrenCount(), 2);
        EXPECT_EQ(&x->GetChild(0), y);
        EXPECT_EQ(&x->GetChild(1), z);
        // The copies now use the record filled above. No position was ever set on Y, so the value
        // checked next can only come from the slot copied from C.
        EXPECT_EQ(y->GetTransformAccess().hierarchy, record);
        EXPECT_EQ(y->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_TRUE(HierarchyIsValid(*x));
        // The originals are untouched.
        EXPECT_EQ(Find("B")->GetChildrenCount(), 2);
        EXPECT_EQ(&Find("B")->GetChild(0), Find("C"));
        EXPECT_TRUE(HierarchyIsValid(*Find("A")));
    }

    // Raw links a damaged file can hold: a father, or a whole child list ("" for a reference
    // that did not resolve to a transform). They are set on transforms without storage, as a
    // reader leaves them, before the load path repairs and wakes them.
    struct LinkEdit
    {
        // Name of the transform to edit, which must exist in the forest because the lookup result
        // is used unchecked.
        const char* transform;
        const char* father;                // nullptr: leave the father alone
        std::vector<const char*> children; // used when father is nullptr
    };

    // One kind of damage and the error it must cause. An edit touches one side of a link only:
    // naming F as the father of E leaves E in A's child list and missing from F's, which is the
    // disagreement the load has to settle.
    struct DamagedHierarchy
    {
        const char* name;
        std::vector<LinkEdit> edits;
        // Matched as a part of the logged text. Entries that leave out the name accept the error
        // for whichever transform it reports.
        const char* error; // the one error the repair logs
    };

    // Forest: A(B(C, D), E), F(G), H.
    const DamagedHierarchy kDamagedHierarchies[] = {
        {"a child is its own father", {{"B", "B", {}}}, "'B' is its own ancestor"},
        {"a root is its own father", {{"H", "H", {}}}, "'H' is its own ancestor"},
        {"a father loop of three", {{"A", "C", {}}}, "is its own ancestor"},
        {"a loop above a transform that is not on it",
         {{"F", "G", {}}, {"H", "G", {}}, {"G", nullptr, {"H"}}},
         "is its own ancestor"},
        {"a root lists itself as its child", {{"H", nullptr, {"H"}}}, "'H' lists itself as its child"},
        {"a child lists itself as its child", {{"C", nullptr, {"C"}}}, "Transform child has another parent"},
        {"two roots list each other", {{"F", nullptr, {"G", "H"}}, {"H", nullptr, {"F"}}}, "as its child"},
        {"a child that is null or of another class", {{"A", nullptr, {"B", "", "E"}}}, "child can't be loaded"},
        {"a child listed twice", {{"A", nullptr, {"B", "E", "B"}}}, "linked multiple times"},
        {"a child naming another father", {{"E", "F", {}}}, "Transform child has another parent"},
    };

    // Adds the three phases of the load test: Damage strips storage and sets the raw links, Load
    // runs the awake path, and Sound checks the outcome. Damage expects the forest to have been
    // made already.
    class DamagedHierarchyTest : public TransformTest::Fixture
    {
      protected:
        // The forest as a reader leaves a damaged file: no storage, no scene roots, raw links.
        void Damage(const DamagedHierarchy& damage)
        {
            // Comes before the edits, while the links are still whole, so that releasing the three
            // roots reaches all eight transforms.
            for (const char* root : {"A", "F", "H"})
            {
                Find(root)->ReleaseTransformHierarchy();
                TransformRootList::Remove(*Find(root));
            }
            for (const LinkEdit& edit : damage.edits)
            {
                Transform* t = Find(edit.transform);
                // Changes the father alone; the child lists of the old and the new father stay as
                // they were.
                if (edit.father != nullptr)
                    t->SetParentInternal(Find(edit.father));
                else
                {
                    dynamic_array<Transform*>& children = t->GetChildrenInternal();
                    children.clear();
                    // An empty name adds a null entry, so {"B", "", "E"} becomes a list of three
                    // with a hole in the middle.
                    for (const char* child : edit.children)
                        children.push_back(*child != '\0' ? Find(child) : nullptr);
                }
            }
        }

        // Repairs and wakes everything as the persistent manager does after reading.
        void Load()
        {
            // One queue takes the GameObjects and transforms of the whole forest, so damage that
            // spans trees, such as F listing H, is loaded together.
            AwakeFromLoadQueue queue(kMemTempAlloc);
            for (const auto& entry : m_ByName)
            {
                Transform* t = Find(entry.first.c_str());
                queue.Add(t->GetGameObject());
                queue.Add(*t);
            }
            queue.RegisterObjectInstanceIDs();
            queue.PersistentManagerAwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
        }

        // Links agree both ways, no transform is its own ancestor, every tree's storage is
        // exact and every root is in the scene.
        ::testing::AssertionResult Sound()
        {
            size_t roots = 0;
            for (const auto& entry : m_ByName)
            {
                Transform* t = Find(entry.first.c_str());
                // Limits the walk up, because a loop above t that does not contain t would never
                // come back to it. If F and G were each other's father and H hung below G, the
                // walk from H would alternate between G and F until the ninth step exceeds the
                // eight names.
                size_t depth = 0;
                for (Transform* up = t->GetParent(); up != nullptr; up = up->GetParent())
                    if (up == t || ++depth > m_ByName.size())
                        return ::testing::AssertionFailure() << entry.first << " is its own ancestor";
                for (Transform* child : t->GetChildren())
                    if (child == nullptr || child->GetParent() != t)
                        return ::testing::AssertionFailure() << entry.first << " lists a child that is not its own";
                if (Transform* parent = t->GetParent())
                {
                    const auto& siblings = parent->GetChildren();
                    // Exactly one entry is required, so this catches a father that does not list
                    // the transform as well as one that lists it twice.
                    if (std::count(siblings.begin(), siblings.end(), t) != 1)
                        return ::testing::AssertionFailure() << entry.first << " is not listed once by its father";
                }
                else
                {
                    ++roots;
                    if (!t->m_SceneRootLink.IsLinked())
                        return ::testing::AssertionFailure() << entry.first << " is a root outside the scene";
                }
                t->GetGameObject().IsActive();
                ::testing::AssertionResult valid = TransformTest::HierarchyIsValid(*t);
                if (!valid)
                    return valid << " (tree of " << entry.first << ")";
            }
            // Each root was found linked above, so equal counts also show that the scene list
            // holds no transform that has since become a child.
            if (m_Scene.roots.Size() != roots)
                return ::testing::AssertionFailure()
                       << m_Scene.roots.Size() << " scene roots for " << roots << " roots";
            return ::testing::AssertionSuccess();
        }
    };

    TEST_F(DamagedHierarchyTest, LoadRepairsEveryDamagedHierarchyWithOneError)
    {
        for (const DamagedHierarchy& damage : kDamagedHierarchies)
        {
            SCOPED_TRACE(damage.name);
            TearDown();
            SetUp();
            Transform* a = Make("A");
            Transform* b = Make("B", a);
            Make("C", b);
            Make("D", b);
            Make("E", a);
            Make("G", Make("F"));
            Make("H");
            Damage(damage);
            // Cleared after the damage is done, so the count below covers the load alone.
            LoggedErrors().clear();
            Load();
            ASSERT_TRUE(Sound());
            // Exactly one error is wanted: none would mean the damage went unreported, and several
            // that one fault was reported again from another side. Stopping here also protects the
            // access to the first entry.
            ASSERT_EQ(LoggedErrors().size(), 1u);
            EXPECT_NE(LoggedErrors()[0].find(damage.error), std::string::npos) << LoggedErrors()[0];
        }
    }

} // namespace
