/*
 * Tests the per-camera lists through the manager's public methods: when memory is taken, what each
 * clear or remove leaves behind, and whether lists stay separate as cameras are added. Each test
 * builds its own manager on the stack, so the global instance is not involved and cleanup happens
 * at scope end.
 */
#include "Runtime/Graphics/IntermediateRendererManager.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Allocates under kMemRenderer because the list frees its renderers under that label. A failed
    // ASSERT leaves only this helper, not the calling test.
    void AddRenderers(IntermediateRenderers& list, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(list.Add(KOLVI_NEW(IntermediateRenderer, kMemRenderer)()));
    }

    // The table is allocated under the renderer label, and only once a camera asks for a list:
    // a manager no camera used costs nothing.
    TEST(IntermediateRendererManager, TheTableIsMadeUnderTheRendererLabelOnTheFirstRequest)
    {
        // Other code may already hold memory under this label, so the checks compare against a
        // starting value rather than zero.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemRenderer);
        IntermediateRendererManager manager;
        // Both clears run before any list exists and must not insert an entry for camera 7.
        manager.ClearIntermediateRenderers(7);
        manager.ClearAllIntermediateRenderers();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemRenderer), before);
        manager.GetIntermediateRenderers(7);
        EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemRenderer), before);
    }

    // Each operation on a camera with a list of three and one without: what is left, and
    // whether the lists are still there.
    TEST(IntermediateRendererManager, ClearingAndRemovingKeepWhatTheirCameraAndIndexSay)
    {
        enum class Operation
        {
            kClearFromOne,
            kClearFromZero,
            kClearPastTheEnd,
            kClearOtherCamera,
            kClearAll,
            kRemove,
            kRemoveOtherCamera,
        };
        struct Case
        {
            Operation operation;
            size_t leftInList;
            bool listKept;
        } const cases[] = {
            {Operation::kClearFromOne, 1, true},      {Operation::kClearFromZero, 0, true},
            {Operation::kClearPastTheEnd, 3, true},   {Operation::kClearOtherCamera, 3, true},
            {Operation::kClearAll, 0, true},          {Operation::kRemove, 0, false},
            {Operation::kRemoveOtherCamera, 3, true},
        };
        const int32_t camera = 11, other = 12;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.operation));
            // A fresh manager for each case keeps one operation's result from leaking into the
            // next.
            IntermediateRendererManager manager;
            IntermediateRenderers& list = manager.GetIntermediateRenderers(camera);
            AddRenderers(list, 3);
            switch (c.operation)
            {
            case Operation::kClearFromOne:
                // Destroys indices 1 and 2 of the three and leaves index 0.
                manager.ClearIntermediateRenderers(camera, 1);
                break;
            case Operation::kClearFromZero:
                manager.ClearIntermediateRenderers(camera);
                break;
            case Operation::kClearPastTheEnd:
                // Index 5 lies beyond the three entries, so the resize returns early and all three
                // stay.
                manager.ClearIntermediateRenderers(camera, 5);
                break;
            case Operation::kClearOtherCamera:
                manager.ClearIntermediateRenderers(other);
                break;
            case Operation::kClearAll:
                manager.ClearAllIntermediateRenderers();
                break;
            case Operation::kRemove:
                manager.RemoveIntermediateRenderers(camera);
                break;
            case Operation::kRemoveOtherCamera:
                manager.RemoveIntermediateRenderers(other);
                break;
            }
            // HasList only looks up. These checks must come before the calls to
            // GetIntermediateRenderers below, which would create a missing list and hide the
            // result.
            EXPECT_FALSE(manager.HasList(other)) << "no operation makes a list for a camera that drew nothing";
            ASSERT_EQ(manager.HasList(camera), c.listKept);
            if (c.listKept)
            {
                // The reference taken earlier is still valid only when the list was kept; after a
                // removal it must not be used, so the other branch asks the manager again.
                EXPECT_EQ(&manager.GetIntermediateRenderers(camera), &list) << "the same list";
                EXPECT_EQ(list.GetCount(), c.leftInList);
            }
            else
                EXPECT_EQ(manager.GetIntermediateRenderers(camera).GetCount(), 0u) << "asked again: a new, empty list";
        }
    }

    // Many cameras: the table grows past its first size and every camera keeps its own list;
    // the manager's destruction frees every list with its renderers.
    TEST(IntermediateRendererManager, ManyCamerasKeepTheirOwnLists)
    {
        IntermediateRendererManager manager;
        std::vector<IntermediateRenderers*> lists;
        for (int32_t id = 1; id <= 200; ++id)
        {
            // IDs run from 64 to 12800 in steps of 64, and the renderer counts cycle through 1, 2,
            // 0, so neighbouring lists differ in size and a mix-up would show.
            lists.push_back(&manager.GetIntermediateRenderers(id * 64));
            AddRenderers(*lists.back(), id % 3);
        }
        // Removes the 100 even entries, whose pointers in the vector now dangle; the loop below
        // visits odd ones only.
        for (int32_t id = 2; id <= 200; id += 2)
            manager.RemoveIntermediateRenderers(id * 64);
        EXPECT_EQ(manager.GetListCount(), 100u);
        for (int32_t id = 1; id <= 200; id += 2)
        {
            // The saved addresses still match after the table has grown because the map stores
            // pointers to the lists, not the lists themselves. Entry id sits at index id - 1, as
            // the IDs start at 1.
            ASSERT_EQ(&manager.GetIntermediateRenderers(id * 64), lists[size_t(id - 1)]);
            EXPECT_EQ(lists[size_t(id - 1)]->GetCount(), size_t(id % 3));
        }
    }
} // namespace
