/*
 * Checks ArrayHelpers against SharedArray, a handle that may be missing altogether and that may
 * share its storage with other handles. Most tests build a small array, call one helper, then
 * compare the elements, the returned index and, through IsSameAs, whether the storage was kept or
 * replaced. Two kinds of array run through the cases: whole arrays, where the length is the number
 * of elements, and counted ones, where a separate count says how many leading slots are live.
 * Cases for missing arrays and bad indices fix which exception is raised and what is left
 * unchanged.
 */
#include "input/Utilities/ArrayHelpers.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace input_array_helpers_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Utilities;

    // Copies the elements into a vector, which gtest can compare and print as a whole. The result
    // no longer depends on the array, so later changes to the array do not show in it.
    std::vector<int32_t> Elements(const SharedArray<int32_t>& array)
    {
        return {array.begin(), array.end()};
    }

    // Used through pointers, so two items are equal only when they are the same object, and an
    // empty slot is nullptr. The name gives the merge test a second, looser kind of equality.
    struct Item
    {
        std::string name;
    };

    TEST(ArrayHelpers, AWholeArrayGrowsByOneOnEveryAppendAndAMissingOneIsEmpty)
    {
        SharedArray<int32_t> array;
        EXPECT_EQ(ArrayHelpers::LengthOrZero(array), 0);
        EXPECT_FALSE(ArrayHelpers::Contains(array, 1));
        EXPECT_EQ(ArrayHelpers::IndexOf(array, 1), -1);
        // The return value is the index where the new element landed: 0 for a missing array, and 3
        // below for an array of three.
        EXPECT_EQ(ArrayHelpers::Append(array, 7), 0);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{7}));
        array = SharedArray<int32_t>::Of({1, 2, 3});
        // A second handle on the same storage. It keeps the old array alive, so the checks below
        // can show that the append went to a new one.
        const SharedArray<int32_t> before = array;
        EXPECT_EQ(ArrayHelpers::Append(array, 4), 3);
        EXPECT_EQ(array.Length(), 4);
        EXPECT_FALSE(array.IsSameAs(before)) << "every append reallocates";
        EXPECT_EQ(Elements(before), (std::vector<int32_t>{1, 2, 3})) << "the old array is not touched";

        SharedArray<int32_t> values = SharedArray<int32_t>::Of({5, 6});
        SharedArray<int32_t> missing;
        // After this, both handles refer to one array, so a caller that writes through one of them
        // changes what the other sees.
        EXPECT_EQ(ArrayHelpers::AppendArray(missing, values), 0);
        EXPECT_TRUE(missing.IsSameAs(values)) << "a missing array takes the values themselves";
        // Appending a missing array adds nothing and returns the current length. The next call
        // also starts at 4, which shows that the array did not grow here.
        EXPECT_EQ(ArrayHelpers::AppendArray(array, SharedArray<int32_t>()), 4);
        EXPECT_EQ(ArrayHelpers::AppendArray(array, values), 4);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        // Six elements are present, so 8 and 9 go to indices 6 and 7 and the first of these is
        // returned.
        EXPECT_EQ(ArrayHelpers::AppendAll(array, std::vector<int32_t>{8, 9}), 6);
        EXPECT_EQ(array.Length(), 8);
        // Extend returns the old length, which is the index of the first new slot, and the new
        // slots hold the default value 0.
        EXPECT_EQ(ArrayHelpers::Extend(array, 2), 8);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8, 9, 0, 0}));
        // Growing by nothing still gives a new array of the same elements.
        const SharedArray<int32_t> held = array;
        // Callers cannot use the identity of the array to tell whether anything was added: both
        // empty growths replace the storage and return the old length, 10.
        EXPECT_EQ(ArrayHelpers::Extend(array, 0), 10);
        EXPECT_FALSE(array.IsSameAs(held));
        EXPECT_EQ(ArrayHelpers::AppendAll(array, std::vector<int32_t>{}), 10);
        EXPECT_FALSE(array.IsSameAs(held));
        EXPECT_EQ(Elements(array), Elements(held));
        SharedArray<int32_t> same = held;
        // Unlike Extend by 0, a resize to the current length leaves the handle on the same
        // storage.
        ArrayHelpers::Resize(same, held.Length());
        EXPECT_TRUE(same.IsSameAs(held)) << "the class library's resize keeps the array at its own length";
    }

    // In a counted array the length is capacity and the count is the number of live elements.
    // Growth happens in steps of the increment, so most appends reuse the storage.
    TEST(ArrayHelpers, CountedAppendsGrowByTheIncrementOnlyWhenFull)
    {
        struct Case
        {
            int32_t length; // -1: missing
            int32_t count;
            int32_t appended;
            // Expected capacity, not the number of live elements: with ten live of ten, one append
            // gives a length of 20 but a count of 11.
            int32_t lengthAfter;
        } cases[] = {
            {-1, 0, 1, 10},  // a missing array gets the increment
            {10, 10, 1, 20}, // the eleventh append grows a full array
            {10, 7, 1, 10},  // room left: no reallocation
        };
        for (const Case& c : cases)
        {
            SharedArray<int32_t> array = c.length < 0 ? SharedArray<int32_t>() : SharedArray<int32_t>::New(c.length);
            int32_t count = c.count;
            // The old count is both the index returned and the slot written. The count is passed
            // by reference and moves on by one.
            EXPECT_EQ(ArrayHelpers::AppendCounted(array, count, 42, 10), c.count);
            EXPECT_EQ(count, c.count + c.appended);
            EXPECT_EQ(array.Length(), c.lengthAfter) << c.length << "/" << c.count;
            EXPECT_EQ(array[c.count], 42);
        }

        // Two live elements and two spare slots. Adding three needs 2 + 3 = 5 slots, one more than
        // there are, so the array has to grow.
        SharedArray<int32_t> array = SharedArray<int32_t>::Of({1, 2, 0, 0});
        int32_t count = 2;
        EXPECT_EQ(ArrayHelpers::AppendRangeCounted(array, count, SharedArray<int32_t>::Of({3, 4, 5}), 10), 2);
        EXPECT_EQ(array.Length(), 14) << "4 + max(5, 10)";
        EXPECT_EQ(count, 5);
        // The new values follow the live ones and overwrite the spare zeros: 3, 4 and 5 land at
        // indices 2, 3 and 4.
        EXPECT_EQ(array[4], 5);

        SharedArray<int32_t> reserved;
        count = 0;
        // Reserving hands out a block without supplying values: it returns the first index of the
        // block, 0, and moves the count past it to 3. The increment of 10 is larger than the 3
        // slots asked for, so it decides the length.
        EXPECT_EQ(ArrayHelpers::ReserveCounted(reserved, count, 3, 10), 0);
        EXPECT_EQ(reserved.Length(), 10);
        EXPECT_EQ(count, 3);
    }

    // The free room is compared with count + 1, not with 1, so an array that is only half full can
    // already reallocate. With 5 live of 10, 5 slots are free and 6 are asked for, which gives a
    // new length of 5 + 10 = 15. With 4 live, 6 are free and 5 are asked for, so the storage
    // stays.
    TEST(ArrayHelpers, ACountedInsertAsksForRoomForTheWholeCountPlusOne)
    {
        struct Case
        {
            int32_t count;
            int32_t lengthAfter;
        } cases[] = {{5, 15}, {4, 10}};
        for (const Case& c : cases)
        {
            SharedArray<int32_t> array = SharedArray<int32_t>::New(10);
            for (int32_t i = 0; i < c.count; ++i)
                array[i] = i + 1;
            // Shares the storage with array, so IsSameAs below tells a shift in place from a
            // reallocation.
            const SharedArray<int32_t> before = array;
            int32_t count = c.count;
            ArrayHelpers::InsertCounted(array, count, 1, 99, 10);
            EXPECT_EQ(array.Length(), c.lengthAfter) << c.count;
            EXPECT_EQ(array.IsSameAs(before), c.lengthAfter == 10);
            EXPECT_EQ(count, c.count + 1);
            // The element before the insertion point stays, 99 takes index 1, and the former
            // element 1 moves up to index 2. This must hold whether or not the storage was
            // replaced.
            EXPECT_EQ(array[0], 1);
            EXPECT_EQ(array[1], 99);
            EXPECT_EQ(array[2], 2);
        }
        SharedArray<int32_t> array = SharedArray<int32_t>::Of({1, 3});
        ArrayHelpers::Insert(array, 1, 2);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 2, 3}));
        SharedArray<int32_t> missing;
        // A missing array accepts index 0 only. The exception type differs from the one for an
        // existing array, where index 5 on three elements raises IndexOutOfRangeException below.
        EXPECT_THROW(ArrayHelpers::Insert(missing, 1, 5), ArgumentOutOfRangeException);
        EXPECT_FALSE(missing) << "nothing changes";
        ArrayHelpers::Insert(missing, 0, 5);
        EXPECT_EQ(Elements(missing), (std::vector<int32_t>{5}));
        EXPECT_THROW(ArrayHelpers::Insert(array, 5, 4), IndexOutOfRangeException);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 2, 3}));
    }

    // Vacated slots are reset to the default, so a counted array does not keep pointers to removed
    // items beyond its count.
    TEST(ArrayHelpers, RemovalsClearTheSlotsTheyVacate)
    {
        SharedArray<int32_t> single = SharedArray<int32_t>::Of({4});
        ArrayHelpers::RemoveAt(single, 0);
        EXPECT_FALSE(single) << "the last element leaves a missing array, not an empty one";
        SharedArray<int32_t> array = SharedArray<int32_t>::Of({1, 2, 3, 2});
        // Only the first match goes: the 2 at index 1 is removed and the one at the end stays.
        EXPECT_TRUE(ArrayHelpers::Remove(array, 2));
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{1, 3, 2}));
        EXPECT_FALSE(ArrayHelpers::Remove(array, 7));

        Item a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"};
        struct Case
        {
            const char* what;
            std::vector<Item*> before;
            int32_t index;
            std::vector<Item*> after;
        };
        // Filling from the end does not keep the order: the last live element moves into the gap,
        // then its old slot is cleared. Removing index 0 of a, b, c gives c, b, nullptr. When the
        // last element itself is removed there is nothing to move.
        const Case fillFromEnd[] = {
            {"the last only cleared", {&a, &b, &c}, 2, {&a, &b, nullptr}},
            {"the first takes the last", {&a, &b, &c}, 0, {&c, &b, nullptr}},
        };
        for (const Case& row : fillFromEnd)
        {
            SharedArray<Item*> items = SharedArray<Item*>::New(3);
            std::copy(row.before.begin(), row.before.end(), items.begin());
            int32_t count = 3;
            ArrayHelpers::RemoveAtFillFromEnd(items, count, row.index);
            EXPECT_EQ(count, 2) << row.what;
            EXPECT_EQ(std::vector<Item*>(items.begin(), items.end()), row.after) << row.what;
        }

        SharedArray<Item*> items = SharedArray<Item*>::Of({&a, &b, &c, &d, &e});
        int32_t count = 5;
        // Removes b and c. Here the order is kept: d and e slide down to indices 1 and 2, and
        // slots 3 and 4 are cleared. The length remains 5 and only the count drops.
        ArrayHelpers::RemoveRangeCounted(items, count, 1, 2);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(std::vector<Item*>(items.begin(), items.end()), (std::vector<Item*>{&a, &d, &e, nullptr, nullptr}));
        ArrayHelpers::RemoveAtCounted(items, count, 0);
        EXPECT_EQ(std::vector<Item*>(items.begin(), items.end()),
                  (std::vector<Item*>{&d, &e, nullptr, nullptr, nullptr}));
        // Two elements are still live at this point, and clearing resets the slots as well as the
        // count.
        ArrayHelpers::ClearCounted(items, count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(items[0], nullptr);
        SharedArray<Item*> missing;
        count = 3;
        ArrayHelpers::ClearCounted(missing, count);
        EXPECT_EQ(count, 3) << "a missing array leaves the count alone";
        // Clearing a missing array is accepted, but removing from one raises, in both the counted
        // and the whole form.
        EXPECT_THROW(ArrayHelpers::RemoveAtFillFromEnd(missing, count, 0), NullReferenceException);
        EXPECT_THROW(ArrayHelpers::RemoveAt(missing, 0), NullReferenceException);
    }

    // A count of -1 means search to the end of the array. An explicit count is not shortened to
    // fit, so a window that is too long raises once the search steps past the last element.
    TEST(ArrayHelpers, AnIndexPastTheArrayRaisesInsteadOfBeingClamped)
    {
        const SharedArray<int32_t> array = SharedArray<int32_t>::Of({0, 1, 2, 3, 4});
        struct Case
        {
            int32_t start;
            int32_t count;
            int32_t value;
            // INT32_MIN marks a raise because -1 is already taken as the ordinary result for not
            // found.
            int32_t found; // INT32_MIN: raises
        } cases[] = {
            {2, -1, 1, -1},       // searches 2..4 only
            {2, -1, 4, 4},        //
            {5, -1, 0, -1},       // an empty window touches nothing
            {0, 0, 0, -1},        //
            {3, 3, 9, INT32_MIN}, // reaches past the end
        };
        for (const Case& c : cases)
        {
            if (c.found == INT32_MIN)
                EXPECT_THROW(ArrayHelpers::IndexOf(array, c.value, c.start, c.count), IndexOutOfRangeException);
            else
                EXPECT_EQ(ArrayHelpers::IndexOf(array, c.value, c.start, c.count), c.found)
                    << c.start << "," << c.count;
        }
        // The window 3..5 is as much too long as in the last row above, but the match at index 3
        // is found before index 5 is touched. The bounds are thus tested element by element, not
        // up front.
        EXPECT_EQ(ArrayHelpers::IndexOf(array, 3, 3, 3), 3) << "a match before the end ends the search";
        EXPECT_THROW(array[5], IndexOutOfRangeException);
        EXPECT_THROW(array[-1], IndexOutOfRangeException);
        EXPECT_THROW(ArrayHelpers::SwapAt(array, 0, 5), IndexOutOfRangeException);
        EXPECT_EQ(array[0], 0) << "both indices are tested before the swap";
        SharedArray<int32_t> shorter = SharedArray<int32_t>::Of({1});
        EXPECT_THROW(ArrayHelpers::RemoveAt(shorter, 1), IndexOutOfRangeException);
        EXPECT_EQ(Elements(shorter), (std::vector<int32_t>{1}));
        // The second range would cover indices 4 and 5, and the last valid index is 4.
        EXPECT_THROW(ArrayHelpers::SwapRanges(array, 3, 4, 2), IndexOutOfRangeException);
        EXPECT_EQ(ArrayHelpers::FindIndex<int32_t>(array, [](const int32_t& v) { return v > 2; }), 3);
        EXPECT_EQ(ArrayHelpers::FindIndex<int32_t>(SharedArray<int32_t>(), [](const int32_t&) { return true; }), -1);
    }

    // The count is an upper limit and may exceed both lengths, as with the two empty arrays.
    // Within that limit the lengths still matter: {1, 2} and {1, 2, 4} agree for a count of 2 but
    // differ for 3. A missing array equals another missing one but not an empty one.
    TEST(ArrayHelpers, ElementsEqualComparesTheCommonPrefix)
    {
        const SharedArray<int32_t> missing;
        struct Case
        {
            SharedArray<int32_t> first, second;
            int32_t count;
            bool equal;
        } cases[] = {
            {missing, missing, 3, true},
            {missing, SharedArray<int32_t>::New(0), 3, false},
            {SharedArray<int32_t>::Of({1, 2, 3}), SharedArray<int32_t>::Of({1, 2, 4}), 2, true},
            {SharedArray<int32_t>::Of({1, 2, 3}), SharedArray<int32_t>::Of({1, 2, 4}), 3, false},
            {SharedArray<int32_t>::Of({1, 2}), SharedArray<int32_t>::Of({1, 2, 4}), 3, false},
            {SharedArray<int32_t>::New(0), SharedArray<int32_t>::New(0), 5, true},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ArrayHelpers::ElementsEqual(c.first, c.second, c.count), c.equal) << c.count;
    }

    TEST(ArrayHelpers, PrependMergeAndConvertBuildNewArrays)
    {
        Item x{"x"}, a{"a"}, b{"b"}, c{"c"}, otherA{"a"};
        EXPECT_FALSE(ArrayHelpers::Prepend<Item*>(nullptr, SharedArray<Item*>())) << "nothing at all is missing";
        const SharedArray<Item*> one = ArrayHelpers::Prepend<Item*>(&x, SharedArray<Item*>());
        EXPECT_EQ(std::vector<Item*>(one.begin(), one.end()), (std::vector<Item*>{&x}));
        const SharedArray<Item*> skipped = ArrayHelpers::Prepend<Item*>(nullptr, SharedArray<Item*>::Of({&a}));
        EXPECT_EQ(std::vector<Item*>(skipped.begin(), skipped.end()), (std::vector<Item*>{&a}));
        // For pointers, nullptr means there is nothing to prepend. The 0 of a value type is a real
        // element and must not be dropped.
        EXPECT_EQ(Elements(ArrayHelpers::Prepend<int32_t>(0, SharedArray<int32_t>())), (std::vector<int32_t>{0}))
            << "a value type keeps its default";

        const SharedArray<Item*> first = SharedArray<Item*>::Of({&a, &b});
        // Duplicates are dropped both against the first array and within the second: b is already
        // present, and c is taken once.
        const SharedArray<Item*> merged = ArrayHelpers::MergeDistinct(first, SharedArray<Item*>::Of({&b, &c, &c}));
        EXPECT_EQ(std::vector<Item*>(merged.begin(), merged.end()), (std::vector<Item*>{&a, &b, &c}));
        // When one side is missing, the other handle comes back as it is. The result then shares
        // storage with the input, so it is not a private copy.
        EXPECT_TRUE(ArrayHelpers::MergeDistinct(first, SharedArray<Item*>()).IsSameAs(first));
        EXPECT_TRUE(ArrayHelpers::MergeDistinct(SharedArray<Item*>(), first).IsSameAs(first));
        // otherA is a different object from a but has the same name, so the comparison passed in
        // treats it as present and the length stays 2.
        const SharedArray<Item*> byName = ArrayHelpers::MergeDistinctWith(
            first, SharedArray<Item*>::Of({&otherA}), [](Item* l, Item* r) { return l->name == r->name; });
        EXPECT_EQ(byName.Length(), 2);

        // The copy has its own storage, but its slots hold the same pointers; the items themselves
        // are not duplicated.
        const SharedArray<Item*> copy = ArrayHelpers::Copy(first);
        EXPECT_FALSE(copy.IsSameAs(first));
        EXPECT_EQ(copy[1], &b);
        EXPECT_FALSE(ArrayHelpers::Copy(SharedArray<Item*>()));
        const auto names = ArrayHelpers::Convert(first, [](Item* item) { return item->name; });
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"a", "b"}));
        EXPECT_FALSE(ArrayHelpers::Convert(SharedArray<Item*>(), [](Item* item) { return item->name; }));
    }

    TEST(ArrayHelpers, RangesMoveAndSwapInTheirStatedOrder)
    {
        SharedArray<int32_t> array = SharedArray<int32_t>::Of({0, 1, 2, 3, 4, 5, 6, 7});
        // The target is where the block starts after the move. Elements 1 and 2 end up at indices
        // 4 and 5, while 3, 4 and 5 slide down to fill the gap. Swapping the two indices, as in
        // the next move, undoes it.
        ArrayHelpers::MoveRange(array, 1, 4, 2);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{0, 3, 4, 5, 1, 2, 6, 7}));
        ArrayHelpers::MoveRange(array, 4, 1, 2);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        // Moving a block onto itself and moving zero elements both leave the array as it was.
        ArrayHelpers::MoveRange(array, 2, 2, 3);
        ArrayHelpers::MoveRange(array, 2, 5, 0);
        EXPECT_EQ(Elements(array), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_THROW(ArrayHelpers::MoveRange(array, 6, 7, 2), IndexOutOfRangeException);

        SharedArray<int32_t> abc = SharedArray<int32_t>::Of({'a', 'b', 'c'});
        // The ranges 0..1 and 1..2 overlap, so the order of the swaps decides the result: a b c
        // becomes a c b, then c a b.
        ArrayHelpers::SwapRanges(abc, 0, 1, 2);
        EXPECT_EQ(Elements(abc), (std::vector<int32_t>{'c', 'a', 'b'})) << "(1, 2) first, then (0, 1)";
        // With the higher range first, the pairs run upwards: (1, 0) turns c a b into a c b, then
        // (2, 1) gives a b c. Running downwards here would end in b c a and not undo the call
        // above.
        ArrayHelpers::SwapRanges(abc, 1, 0, 2);
        EXPECT_EQ(Elements(abc), (std::vector<int32_t>{'a', 'b', 'c'}));
    }

    TEST(ArrayHelpers, ASlotIsFilledOnlyWhileItHoldsTheDefault)
    {
        Item made{"made"}, kept{"kept"};
        SharedArray<Item*> array;
        int32_t calls = 0;
        // The missing array is grown to reach index 2, so its length becomes 3, and the factory is
        // asked for that slot alone. Slots 0 and 1 stay nullptr.
        ArrayHelpers::EnsureSlotFilled<Item*>(array, 2,
                                              [&]
                                              {
                                                  ++calls;
                                                  return &made;
                                              });
        EXPECT_EQ(std::vector<Item*>(array.begin(), array.end()), (std::vector<Item*>{nullptr, nullptr, &made}));
        array[1] = &kept;
        ArrayHelpers::EnsureSlotFilled<Item*>(array, 1, nullptr);
        EXPECT_EQ(array[1], &kept) << "a filled slot needs no factory";
        // Slot 0 is still empty, so the factory is needed and its absence raises. The null factory
        // above passed only because slot 1 was already filled.
        EXPECT_THROW(ArrayHelpers::EnsureSlotFilled<Item*>(array, 0, nullptr), NullReferenceException);
        EXPECT_EQ(calls, 1);
    }

    TEST(ArrayHelpers, IdentitySearchesFindTheSameObjectOnly)
    {
        // twin has the same name as a but another address, so a search that compared contents
        // would wrongly find it.
        Item a{"a"}, b{"b"}, twin{"a"};
        const SharedArray<Item*> array = SharedArray<Item*>::Of({&a, &b, nullptr});
        EXPECT_EQ(ArrayHelpers::IndexOfSame(array, &b), 1);
        EXPECT_EQ(ArrayHelpers::IndexOfSame(array, &twin), -1);
        EXPECT_TRUE(ArrayHelpers::ContainsSame(array, &a));
        // The prefix length is the second argument here but the last one in IndexOfSameInPrefix
        // below. With a length of 1, b at index 1 lies outside the prefix.
        EXPECT_FALSE(ArrayHelpers::ContainsSameInPrefix(array, 1, &b)) << "only the first element is live";
        EXPECT_FALSE(ArrayHelpers::ContainsSame(SharedArray<Item*>(), &a));
        EXPECT_EQ(ArrayHelpers::IndexOfSameInPrefix(array, &b, 2), 1);
    }
} // namespace input_array_helpers_tests
