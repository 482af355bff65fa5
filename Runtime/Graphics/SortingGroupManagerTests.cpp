/*
 * Tests the sorting-group registry, first on managers local to a test and then through the global
 * one that renderers and the player loop reach. FakeGroup stands for a component and counts its
 * updates, which shows whether and how often the manager ran it. The tests follow a change from
 * marking, through the order of the dirty list, to the sort data that is copied out. The groups
 * are locals destroyed before their manager, so tests that register them also unregister them at
 * the end.
 */
#include "Runtime/Graphics/SortingGroupManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A group as a component would be: on a game object, with a position, and an update
    // that re-sorts (here: counts) and leaves the dirty list.
    class FakeGroup : public SortingGroup
    {
      public:
        // With the default null game object a group can't be found by the parent search, which
        // compares against non-null objects; it is then reachable by index only.
        explicit FakeGroup(GameObject* gameObject = nullptr, Vector3f position = Vector3f(0, 0, 0))
            : m_GameObject(gameObject), m_Position(position)
        {
        }
        void UpdateSortingGroup() override
        {
            ++updates;
            dirty = 0;
            // The manager's Update does not unlink a group itself, so without this call the group
            // would stay listed and run again at the next Update.
            RemoveFromDirtyList();
        }
        bool IsGroupEnabledAndActive() const override { return enabled; }
        GameObject* GetGroupGameObject() const override { return m_GameObject; }
        Vector3f GetGroupPosition() const override { return m_Position; }

        int updates = 0;
        bool enabled = true;

      private:
        GameObject* m_GameObject;
        Vector3f m_Position;
    };

    // The manager for the test's life, unless the engine made one already.
    struct ScopedManager
    {
        // The member initializer runs before the body, so "made" records whether a manager existed
        // before the create call.
        ScopedManager() : made(GetSortingGroupManager() == nullptr) { CreateSortingGroupManager(); }
        ~ScopedManager()
        {
            // A manager that was there before the test is left in place for its owner.
            if (made)
                DestroySortingGroupManager();
        }
        SortingGroupManager& Get() const { return *GetSortingGroupManager(); }
        bool made;
    };
} // namespace

TEST(SortingGroupManagerTest, WithoutGroupsTheUpdateDoesNothingAndTheCopyIsEmpty)
{
    SortingGroupManager manager;
    manager.Update();
    dynamic_array<SortingGroupData> copy(kMemDynamicArray);
    // The destination starts with one entry to show that the copy replaces the contents and does
    // not append.
    copy.push_back(SortingGroupData{Vector3f(1, 2, 3), Vector3f(1, 1, 1), 7});
    manager.CopySortingData(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(manager.GetDirtyGroups().empty());
}

TEST(SortingGroupManagerTest, SortKeysOrderByLayerThenOrderAsSignedValues)
{
    struct Case
    {
        int16_t layer;
        int16_t order;
        // Each half is the value plus 32768. Layer -1 gives 0x7FFF and order 0 gives 0x8000, so
        // the key is 0x7FFF8000, just below the keys of layer 0.
        uint32_t key;
    } const cases[] = {
        {0, 0, 0x80008000u},      {-1, 0, 0x7FFF8000u},         {0, -1, 0x80007FFFu},
        {1, -32768, 0x80010000u}, {-32768, 32767, 0x0000FFFFu}, {32767, 32767, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, MakeSortingGroupKey(c.layer, c.order)) << c.layer << "/" << c.order;
    // Unsigned comparison of the keys is the signed comparison of (layer, order).
    for (const Case& a : cases)
        for (const Case& b : cases)
        {
            // The pairs include each case with itself, where neither side may be less.
            const bool less = a.layer < b.layer || (a.layer == b.layer && a.order < b.order);
            EXPECT_EQ(less, a.key < b.key) << a.key << " " << b.key;
        }
}

TEST(SortingGroupManagerTest, DirtyGroupsAreListedOnceMostRecentFirstAndOutOfRangeIndicesAreIgnored)
{
    SortingGroupManager manager;
    // Declared after the manager and so destroyed before it. The manager's destructor writes to
    // the groups still registered, which is why both leave at the end.
    FakeGroup a, b, unregistered;
    manager.Register(a);
    manager.Register(b);
    ASSERT_EQ(0u, a.index);
    ASSERT_EQ(1u, b.index);

    using Groups = std::vector<SortingGroup*>;
    const auto dirty = [&manager]
    {
        const dynamic_array<SortingGroup*> list = manager.GetDirtyGroups();
        return Groups(list.begin(), list.end());
    };
    // The steps share one manager: each expected list builds on the one the previous step left, so
    // their order matters.
    struct Step
    {
        const char* what;
        uint32_t index;
        Groups expected;
    } const steps[] = {
        {"none", kSortingGroupNone, {}},
        {"the group count", 2, {}},
        {"far beyond", 0xFFFFEu, {}},
        {"a", 0, {&a}},
        {"a again stays once, first", 0, {&a}},
        {"b goes first", 1, {&b, &a}},
        {"a moves back to the front", 0, {&a, &b}},
        {"a at the front stays", 0, {&a, &b}},
    };
    for (const Step& step : steps)
    {
        manager.SetGroupDirty(step.index);
        EXPECT_EQ(step.expected, dirty()) << step.what;
    }
    // No update has run, so the bytes set by the marking are still there.
    EXPECT_EQ(1, a.dirty);
    EXPECT_EQ(1, b.dirty);

    // An unregistered group takes the dirty byte but not a place in the list.
    manager.MarkDirty(unregistered);
    EXPECT_EQ(1, unregistered.dirty);
    EXPECT_EQ((Groups{&a, &b}), dirty());

    // Leaving the registry leaves the list.
    manager.Unregister(a);
    EXPECT_EQ(kSortingGroupNone, a.index);
    EXPECT_EQ((Groups{&b}), dirty());
    // Removing a emptied slot 0 but left b at index 1, so the count was still 2. With b gone both
    // slots are empty and the table shrinks to 0.
    manager.Unregister(b);
    EXPECT_EQ(0u, manager.GetGroupCount());
}

TEST(SortingGroupManagerTest, TheUpdateRunsEveryDirtyGroupAndWritesTheRootGroupsSortData)
{
    SortingGroupManager manager;
    FakeGroup root(nullptr, Vector3f(1, 2, 3)), nested(nullptr, Vector3f(9, 9, 9)), clean(nullptr, Vector3f(4, 5, 6));
    root.sortingLayerValue = -1;
    root.sortingOrder = 5;
    // Root is registered first below and so gets index 0, which this refers to.
    nested.enclosingGroupIndex = 0;
    manager.Register(root);
    manager.Register(nested);
    manager.Register(clean);
    manager.SetGroupDirty(0);
    // Marked last, nested stands first in the list, so the walk runs it before root.
    manager.SetGroupDirty(1);

    manager.Update();
    // Each dirty group ran once though each took itself off the list during the walk.
    EXPECT_EQ(1, root.updates);
    EXPECT_EQ(1, nested.updates);
    // The clean group is not updated, yet its sort data is still expected below: entries are
    // written for root groups, not just dirty ones.
    EXPECT_EQ(0, clean.updates);
    EXPECT_TRUE(manager.GetDirtyGroups().empty());

    dynamic_array<SortingGroupData> data(kMemDynamicArray);
    manager.CopySortingData(data);
    ASSERT_EQ(3u, data.size());
    EXPECT_EQ(Vector3f(1, 2, 3), data[0].position);
    EXPECT_EQ(Vector3f(1, 1, 1), data[0].extents);
    // Layer -1 and order 5 give 0x7FFF8005.
    EXPECT_EQ(MakeSortingGroupKey(-1, 5), data[0].sortKey);
    // A nested group's entry is not a root's: it keeps what it held (nothing yet).
    EXPECT_EQ(0u, data[1].sortKey);
    EXPECT_EQ(Vector3f(0, 0, 0), data[1].position);
    EXPECT_EQ(Vector3f(4, 5, 6), data[2].position);
    EXPECT_EQ(0x80008000u, data[2].sortKey);
    // Groups leave the registry before they go.
    manager.Unregister(clean);
    manager.Unregister(nested);
    manager.Unregister(root);
    EXPECT_EQ(0u, manager.GetGroupCount());
    // Unregister trims the sort data along with the table, so no further Update is needed for it
    // to become empty.
    EXPECT_TRUE(manager.GetSortData().empty());
}

// The player loop's sorting-group step is what runs the dirty groups in a running program:
// without it a group's renderers would never be re-sorted.
TEST(SortingGroupManagerTest, ThePlayerLoopsStepRunsTheDirtyGroups)
{
    ScopedManager scoped;
    FakeGroup group;
    scoped.Get().Register(group);
    scoped.Get().SetGroupDirty(0);
    // Registering the callbacks changes a table shared by the whole program, so its entries are
    // saved first.
    std::vector<PlayerLoopStepFunction> cells;
    for (int i = 0; i < PlayerLoop::kStepCount; ++i)
        cells.push_back(PlayerLoop::GetStepFunction(i));
    PlayerLoop::RegisterStepCallbacks();
    const PlayerLoopStepFunction step =
        PlayerLoop::GetStepFunction(PlayerLoop::FindStep("PostLateUpdate/SortingGroupsUpdate"));
    // The step is already fetched, so the table can be restored here. Doing it before the
    // assertion matters, because a failed ASSERT leaves the test at once.
    for (int i = 0; i < PlayerLoop::kStepCount; ++i)
        PlayerLoop::SetStepFunction(i, cells[size_t(i)]);
    ASSERT_NE(step, nullptr);
    step();
    EXPECT_EQ(1, group.updates);
    scoped.Get().Unregister(group);
}

class SortingGroupRendererTest : public RendererTest
{
};

TEST_F(SortingGroupRendererTest, ARendererFindsTheNearestEnabledRegisteredGroupAboveIt)
{
    ScopedManager scoped;
    SortingGroupManager& manager = scoped.Get();
    Transform* top = Make("top");
    Transform* middle = Make("middle", top);
    TestRenderer* renderer = MakeRenderer("leaf", middle);
    TestRenderer* alone = MakeRenderer("alone");

    // The renderer's own object carries no group, so each match needs a climb: one level to
    // middle, two to top.
    FakeGroup topGroup(&top->GetGameObject()), middleGroup(&middle->GetGameObject());
    struct Case
    {
        const char* what;
        bool registerTop, registerMiddle, middleEnabled;
        SortingGroup* expected;
    } const cases[] = {
        {"no group registered", false, false, true, nullptr},
        {"the nearer one", true, true, true, &middleGroup},
        {"a disabled one is passed over", true, true, false, &topGroup},
        {"an unregistered one is passed over", true, false, true, &topGroup},
        {"only the nearer, disabled", false, true, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.registerTop)
            manager.Register(topGroup);
        if (c.registerMiddle)
            manager.Register(middleGroup);
        // The search reads this flag when it is called, so it can change after registration.
        middleGroup.enabled = c.middleEnabled;
        EXPECT_EQ(c.expected, FindSortingGroupInParents(*renderer));
        EXPECT_EQ(nullptr, FindSortingGroupInParents(*alone));
        // Unregistering a group that a case did not register does nothing, so both calls fit every
        // case and leave the table empty for the next.
        manager.Unregister(middleGroup);
        manager.Unregister(topGroup);
    }
}

TEST_F(SortingGroupRendererTest, ASortingChangeMarksTheEnclosingOrTheOwnGroupDirtyAndClearsTheEntryOtherwise)
{
    ScopedManager scoped;
    SortingGroupManager& manager = scoped.Get();
    Transform* top = Make("top");
    TestRenderer* renderer = MakeRenderer("leaf", top);
    FakeGroup group(&top->GetGameObject()), other;

    // Without a group the entry is "none" after the renderer asks for its group.
    renderer->UpdateSortingKey(1);
    EXPECT_EQ(kSortingGroupNone, renderer->GetSortingGroupID());

    // An enclosing group is marked dirty when the renderer asks.
    manager.Register(group);
    renderer->UpdateSortingKey(0);
    EXPECT_TRUE(manager.GetDirtyGroups().empty()) << "without the flag a renderer outside groups does not look";
    renderer->UpdateSortingKey(1);
    ASSERT_EQ(1u, manager.GetDirtyGroups().size());
    EXPECT_EQ(&group, manager.GetDirtyGroups()[0]);
    // This also empties the dirty list, so the next check can only see what is marked afterwards.
    manager.Update();
    EXPECT_EQ(1, group.updates);

    // A renderer already in a group marks that group, whatever the flag.
    manager.Register(other);
    // The other group has no game object, so a search could not reach it. Finding it alone in the
    // list shows that the renderer's ID is used and the enclosing group is not looked up.
    renderer->SetSortingGroupID(other.index);
    renderer->SetSortingOrder(4);
    ASSERT_EQ(1u, manager.GetDirtyGroups().size());
    EXPECT_EQ(&other, manager.GetDirtyGroups()[0]);

    ClearRendererSortingGroups(*renderer);
    EXPECT_EQ(kSortingGroupNone, renderer->GetSortingGroupID());
    // The ID takes the upper 20 bits of the word, so shifting out the low 12 leaves it to compare
    // with "none".
    EXPECT_EQ(renderer->GetRendererData().sortingGroupWord >> 12, kSortingGroupNone);
    manager.Unregister(other);
    manager.Unregister(group);
}
