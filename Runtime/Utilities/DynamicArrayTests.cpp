/*
 * Pins down how the array grows, who owns its storage, and which label that storage is counted
 * under. Ownership is checked from outside, by comparing data pointers and the allocation count of
 * one label before and after a scope. Tables of small operations run against a fresh array or view
 * for each case, so one case cannot affect the next. Element lifetimes are followed with a
 * counting type, and strings show whether elements were copied or moved.
 */
#include "Runtime/Utilities/dynamic_array.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A label no other code in the test binary allocates under, so counts are exact.
    constexpr MemLabelId kTestLabel = kMemWind;

    // Counts living objects. Each constructor adds one, the moving one included, because a
    // moved-from object still gets destroyed; assignment creates no object and leaves the count
    // alone. A value of -1 marks a default-constructed element.
    struct Tracked
    {
        static int live;
        int value;
        Tracked() : value(-1) { ++live; }
        Tracked(int v) : value(v) { ++live; }
        Tracked(const Tracked& o) : value(o.value) { ++live; }
        Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
        Tracked& operator=(const Tracked&) = default;
        Tracked& operator=(Tracked&&) = default;
        ~Tracked() { --live; }
    };
    int Tracked::live = 0;

    // Copies the elements into a std::vector, so that a whole array can be compared and printed in
    // one expectation.
    std::vector<int> Values(const dynamic_array<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }
} // namespace

TEST(DynamicArray, CapacityDoublesFromOne)
{
    dynamic_array<int> a(kTestLabel);
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        // Recorded after each push: capacity changes at the 1st, 2nd, 3rd, 5th and 9th element.
        capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // The word holds the capacity shifted left by one, with the low bit clear for owned storage:
    // 16 gives 32.
    EXPECT_EQ(a.capacity_word(), size_t(16) << 1);
}

TEST(DynamicArray, ResizeZeroFillsReusedStorageButUninitializedVariantKeepsIt)
{
    dynamic_array<int> a(kTestLabel);
    a.resize_initialized(8, 77);
    a.resize(2); // keeps storage
    EXPECT_EQ(a.capacity(), 8u);
    // Indices 2 to 5 still hold 77 from before; growing within the capacity has to overwrite them
    // with zero.
    a.resize(6);
    EXPECT_EQ(Values(a), (std::vector<int>{77, 77, 0, 0, 0, 0}));
    a.resize(2);
    a.resize_uninitialized(6); // storage left as it was
    // The zero comes from the earlier resize(6), since this variant writes nothing.
    EXPECT_EQ(a[5], 0);
    EXPECT_EQ(a.size(), 6u);
}

TEST(DynamicArray, ExternalViewIsNeverFreedNorGrownInPlace)
{
    int external[4] = {1, 2, 3, 4};
    // Baseline for the label; the differences below show when the array allocates and frees.
    const int64_t before = MemoryManager::GetAllocationCount(kTestLabel);
    {
        dynamic_array<int> view(kTestLabel);
        view.AssignExternal(external, 4);
        EXPECT_FALSE(view.owns_data());
        // 4 * 2 + 1 = 9: the low bit marks storage that the array does not own.
        EXPECT_EQ(view.capacity_word(), 4u * 2 + 1);
        EXPECT_EQ(view.data(), external);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before);

        view.push_back(5); // must copy out, not write past the foreign buffer
        EXPECT_NE(view.data(), external);
        EXPECT_TRUE(view.owns_data());
        EXPECT_EQ(Values(view), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before + 1);
        // Writing to the copy must not show in the original buffer.
        view[0] = 100;
        EXPECT_EQ(external[0], 1);
    }
    // The owned copy was freed on leaving the scope. The stack buffer had no allocation to give
    // back.
    EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before);
}

TEST(DynamicArray, ExternalViewOperationsThatWouldReallocateCopyOut)
{
    struct Case
    {
        const char* name;
        void (*op)(dynamic_array<int>&);
        std::vector<int> expected;
    };
    // Each operation starts from a view of {1, 2, 3}. Lambdas without captures convert to the
    // plain function pointers of the table. The reallocate case asks for the size the view already
    // has and must still copy out.
    const Case cases[] = {
        {"reserve", [](dynamic_array<int>& a) { a.reserve(10); }, {1, 2, 3}},
        {"resize up", [](dynamic_array<int>& a) { a.resize(4); }, {1, 2, 3, 0}},
        {"insert", [](dynamic_array<int>& a) { a.insert(a.begin(), 9); }, {9, 1, 2, 3}},
        {"reallocate", [](dynamic_array<int>& a) { a.reallocate(3); }, {1, 2, 3}},
        {"assign", [](dynamic_array<int>& a) { a.assign(2, 5); }, {5, 5}},
    };
    for (const Case& c : cases)
    {
        int external[3] = {1, 2, 3};
        dynamic_array<int> view(external, 3, kTestLabel);
        c.op(view);
        EXPECT_TRUE(view.owns_data()) << c.name;
        // The flag alone would not prove a copy, so the pointer has to differ as well.
        EXPECT_NE(view.data(), external) << c.name;
        EXPECT_EQ(Values(view), c.expected) << c.name;
        EXPECT_EQ(external[0], 1) << c.name;
        EXPECT_EQ(external[2], 3) << c.name;
    }

    int external[3] = {1, 2, 3};
    const int64_t before = MemoryManager::GetAllocationCount(kTestLabel);
    dynamic_array<int> view(external, 3, kTestLabel);
    view.resize(1); // shrinking needs no copy and stays a view
    EXPECT_FALSE(view.owns_data());
    // Drops the pointer without freeing it; the count below is unchanged because nothing was
    // allocated.
    view.clear_dealloc();
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before);
}

TEST(DynamicArray, InsertAndEraseKeepOrder)
{
    struct Case
    {
        const char* name;
        void (*op)(dynamic_array<int>&);
        std::vector<int> expected;
    };
    // Each case starts from {0, 1, 2, 3}. Where the argument refers to the array's own elements,
    // its value must be taken before the shift or regrowth disturbs it. The swap variant fills the
    // gap with the last element, giving {3, 1, 2} instead of keeping the order.
    const Case cases[] = {
        {"insert front", [](dynamic_array<int>& a) { a.insert(a.begin(), 9); }, {9, 0, 1, 2, 3}},
        {"insert middle", [](dynamic_array<int>& a) { a.insert(a.begin() + 2, 9); }, {0, 1, 9, 2, 3}},
        {"insert end", [](dynamic_array<int>& a) { a.insert(a.end(), 9); }, {0, 1, 2, 3, 9}},
        {"insert count", [](dynamic_array<int>& a) { a.insert(a.begin() + 1, 3, 7); }, {0, 7, 7, 7, 1, 2, 3}},
        {"insert own range",
         [](dynamic_array<int>& a) { a.insert(a.begin(), a.begin() + 2, a.end()); },
         {2, 3, 0, 1, 2, 3}},
        {"insert own element", [](dynamic_array<int>& a) { a.insert(a.begin(), a[3]); }, {3, 0, 1, 2, 3}},
        {"erase front", [](dynamic_array<int>& a) { a.erase(a.begin()); }, {1, 2, 3}},
        {"erase middle", [](dynamic_array<int>& a) { a.erase(a.begin() + 1); }, {0, 2, 3}},
        {"erase last", [](dynamic_array<int>& a) { a.erase(a.end() - 1); }, {0, 1, 2}},
        {"erase range", [](dynamic_array<int>& a) { a.erase(a.begin() + 1, a.begin() + 3); }, {0, 3}},
        {"erase swap back", [](dynamic_array<int>& a) { a.erase_swap_back(a.begin()); }, {3, 1, 2}},
        {"push own element when full", [](dynamic_array<int>& a) { a.push_back(a[0]); }, {0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int> a(kTestLabel);
        // Room for exactly the four elements pushed below, so the cases that add elements have to
        // grow and replace the buffer they may be reading from.
        a.reallocate(4);
        for (int i = 0; i < 4; ++i)
            a.push_back(i);
        c.op(a);
        EXPECT_EQ(Values(a), c.expected) << c.name;
    }
}

TEST(DynamicArray, ClassElementsAreConstructedAndDestroyedInBalance)
{
    // The counter is static, so it starts from zero here whatever ran earlier.
    Tracked::live = 0;
    {
        dynamic_array<Tracked> a(kTestLabel);
        for (int i = 0; i < 20; ++i)
            a.emplace_back(i);
        // The temporary is gone by the end of the statement and does not disturb the count.
        a.insert(a.begin() + 3, Tracked(100));
        a.erase(a.begin(), a.begin() + 5);
        a.resize(30);
        EXPECT_EQ(a[29].value, -1);
        a.resize(10);
        a.push_back(a[0]);
        // 20 added, 1 inserted, 5 erased makes 16; resized to 30, cut to 10, and one more pushed
        // makes 11.
        EXPECT_EQ(Tracked::live, 11);
        dynamic_array<Tracked> b(a);
        EXPECT_EQ(Tracked::live, 22);
        b = std::move(a);
        // The 11 elements b held are destroyed and it takes over the 11 of a, which is left with
        // none.
        EXPECT_EQ(Tracked::live, 11);
    }
    EXPECT_EQ(Tracked::live, 0);

    dynamic_array<core::string> strings(kTestLabel);
    for (int i = 0; i < 10; ++i)
        strings.push_back(core::string("a fairly long string that lives on the heap"));
    // The argument lives in the array being shifted, so it must survive the elements moving under
    // it.
    strings.insert(strings.begin(), strings[5]);
    EXPECT_EQ(strings.size(), 11u);
    EXPECT_EQ(strings[0], strings[10]);

    // Growth by an append of the array's own element, and out of a view: the view's strings
    // are copied (they are not the array's to move), and stay as they were.
    const core::string longText("a string long enough to live on the heap, not inside");
    dynamic_array<core::string> full(kTestLabel);
    full.push_back(longText);
    // Confirms that the next push has to grow, while its argument still sits in the old buffer.
    ASSERT_EQ(full.size(), full.capacity());
    full.push_back(full[0]);
    EXPECT_EQ(full[1], longText);
    core::string external[2] = {longText, core::string("b")};
    {
        dynamic_array<core::string> view(external, 2, kTestLabel);
        // The view is full at two elements, so this append moves the array to storage of its own.
        view.emplace_back("c");
        EXPECT_TRUE(view.owns_data());
        EXPECT_EQ(view[0], longText);
        view[0] = core::string("changed");
    }
    // Had the growth moved the strings out of the view, this one would have lost its text.
    EXPECT_EQ(external[0], longText);
    EXPECT_EQ(external[1], core::string("b"));
}

TEST(DynamicArray, StorageLivesUnderItsLabel)
{
    const int64_t before = MemoryManager::GetAllocationCount(kTestLabel);
    {
        dynamic_array<int> a(kTestLabel);
        a.resize(100);
        EXPECT_EQ(a.get_memory_label(), kTestLabel);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before + 1);

        dynamic_array<int> copy(a); // a copy takes the source's label
        EXPECT_EQ(copy.get_memory_label(), kTestLabel);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before + 2);

        // Starts under a different label, so that the check after the move can tell whether the
        // label came along.
        dynamic_array<int> moved(kMemDefault);
        moved = std::move(copy); // the buffer travels with its label
        EXPECT_EQ(moved.get_memory_label(), kTestLabel);

        dynamic_array<int> assigned(kMemDefault);
        assigned = a; // assignment keeps the target's label
        EXPECT_EQ(assigned.get_memory_label(), kMemDefault);
        // Still two: the move handed over a buffer without allocating, and the assignment
        // allocated under the default label.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before + 2);

        moved.clear_dealloc();
        // Freed under the label that travelled with the buffer, leaving just the storage of a.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before + 1);
    }
    EXPECT_EQ(MemoryManager::GetAllocationCount(kTestLabel), before);
}

TEST(DynamicArray, ReserveIsExactAndNeverLowers)
{
    dynamic_array<int> a(kTestLabel);
    a.reserve(5);
    EXPECT_EQ(a.capacity(), 5u);
    a.reserve(3);
    EXPECT_EQ(a.capacity(), 5u);
    // Needs more than 5, so the capacity doubles to 10 instead of becoming 6.
    a.resize_buffer(6);
    EXPECT_EQ(a.capacity(), 10u);
    // With the second argument true the request is met exactly: 11, where doubling would give 20.
    a.resize_buffer(11, true);
    EXPECT_EQ(a.capacity(), 11u);
    a.resize(4);
    a.shrink_to_fit();
    EXPECT_EQ(a.capacity(), 4u);
}

// Static containers are constant-initialised: usable from other static initialisers.
constinit dynamic_array<int> g_StaticIntArray(kMemDynamicArray);
// constinit makes compilation fail if the initialiser would have to run at program start.
constinit core::string g_StaticString;

TEST(DynamicArray, StaticInstancesAreConstantInitialised)
{
    const size_t before = g_StaticIntArray.size(); // earlier runs in this process added theirs
    g_StaticIntArray.push_back(1);
    // Constant initialisation does not make the objects const; they can be changed at run time
    // like others.
    g_StaticString = "static";
    EXPECT_EQ(g_StaticIntArray.size(), before + 1);
    EXPECT_EQ(g_StaticString, "static");
}
