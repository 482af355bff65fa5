/*
 * Checks that EnsureTransformHierarchies gives storage to the whole tree of each queued transform
 * and leaves the others alone. Both tests fill an AwakeFromLoadQueue by hand, with transforms made
 * by the fixture.
 */
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

#include "Runtime/Transform/TransformTestFixture.h"

namespace
{
    class AwakeQueueTransformTest : public TransformTest::Fixture
    {
    };

    TEST_F(AwakeQueueTransformTest, EnsureTransformHierarchiesBuildsStorageOfEachQueuedTransformsRoot)
    {
        Transform* root = Make("Root");
        Transform* child = Make("Child", root);
        Transform* grandChild = Make("GrandChild", child);
        Transform* other = Make("Other");
        Transform* untouched = Make("Untouched");
        // Releasing at the root takes the storage from the whole tree, as the assertion on the
        // grandchild confirms.
        root->ReleaseTransformHierarchy();
        other->ReleaseTransformHierarchy();
        untouched->ReleaseTransformHierarchy();
        ASSERT_FALSE(grandChild->HasStorage());

        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*grandChild); // a deep transform stands for its whole tree
        queue.Add(*other);
        ASSERT_EQ(queue.GetQueue(2).size(), 2u);
        EnsureTransformHierarchies(queue);

        for (Transform* t : {root, child, grandChild, other})
            EXPECT_TRUE(t->HasStorage()) << t->GetGameObject().GetName();
        // It was never queued, so it must still lack storage; it is rebuilt by hand at the end.
        EXPECT_FALSE(untouched->HasStorage());
        EXPECT_TRUE(TransformTest::HierarchyIsValid(*root));
        EXPECT_TRUE(TransformTest::HierarchyIsValid(*other));
        untouched->RebuildTransformHierarchy();
    }

    TEST_F(AwakeQueueTransformTest, EnsureTransformHierarchiesSkipsDestroyedAndBuiltTransforms)
    {
        Transform* built = Make("Built");
        Transform* gone = Make("Gone");
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*built);
        queue.Add(*gone);
        // The pointer is kept to prove that existing storage is reused, not rebuilt, while the
        // queue also holds an entry whose transform is destroyed.
        TransformHierarchy* before = built->GetTransformAccessUnsynced().hierarchy;
        Destroy(gone);
        EnsureTransformHierarchies(queue);
        EXPECT_EQ(built->GetTransformAccessUnsynced().hierarchy, before);
    }

} // namespace
