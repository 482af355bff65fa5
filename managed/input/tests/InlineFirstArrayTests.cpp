/*
 * Exercises a list that keeps its first element in inlineValue and the rest in a shared array,
 * extraValues, so an index i above zero lives in array slot i - 1. The tests build a list, change
 * it, and then check the counted elements, the raw array or both, since spare or stale slots show
 * only in the array. Plain appends and removals leave spare slots in place, while the Exact
 * methods resize the array to fit. Plain copies of a list share that array, so a write through one
 * handle can show up in another.
 */
#include "input/Utilities/InlineFirstArray.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace input_inline_first_array_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Utilities;

    // Walks the list by its own iteration, so the result holds the counted elements and leaves out
    // spare array slots.
    template <class T> std::vector<T> Elements(const InlineFirstArray<T>& list)
    {
        std::vector<T> elements;
        for (const T& element : list)
            elements.push_back(element);
        return elements;
    }
    // Takes the full length of the array, which lets a test see slots that lie past the list's
    // count.
    template <class T> std::vector<T> Slots(const SharedArray<T>& array)
    {
        return {array.begin(), array.end()};
    }

    // With the default increment the second element brings in ten array slots, so Appended({1, 2,
    // 3}) uses two of them and leaves eight spare.
    InlineFirstArray<int32_t> Appended(std::vector<int32_t> values, int32_t increment = 10)
    {
        InlineFirstArray<int32_t> list;
        for (int32_t value : values)
            list.Append(value, increment);
        return list;
    }

    TEST(InlineFirstArray, AZeroedListIsEmptyAndRefusesEveryIndex)
    {
        InlineFirstArray<int32_t> list;
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 1);
        EXPECT_EQ(list.IndexOf(0), -1) << "the default inline slot is not an element";
        // A null comparer passes here because there is no element to compare; on a list with an
        // element it raises, as the AppendMissing test checks.
        EXPECT_FALSE(list.Contains(0, nullptr)) << "an empty list asks no comparer";
        EXPECT_THROW(list[0], ArgumentOutOfRangeException);
        EXPECT_THROW(list.Set(0, 1), ArgumentOutOfRangeException);
        // The three removals share one signature, so a member pointer runs the same refusal check
        // on each.
        for (void (InlineFirstArray<int32_t>::*remove)(int32_t) :
             {&InlineFirstArray<int32_t>::RemoveAt, &InlineFirstArray<int32_t>::RemoveAtExact,
              &InlineFirstArray<int32_t>::RemoveAtMovingLast})
            EXPECT_THROW((list.*remove)(0), ArgumentOutOfRangeException);

        InlineFirstArray<int32_t> three = Appended({1, 2, 3});
        // The bound is the count, not the storage: index 3 has an allocated spare slot behind it
        // (array slot 2) and is still refused. Index 11 equals the capacity, one inline plus ten.
        for (int32_t index : {-1, 3, 11})
        {
            EXPECT_THROW(three[index], ArgumentOutOfRangeException) << index;
            EXPECT_THROW(three.RemoveAt(index), ArgumentOutOfRangeException) << index;
        }
        EXPECT_EQ(Elements(three), (std::vector<int32_t>{1, 2, 3})) << "a refused index changes nothing";
        EXPECT_THROW(three.SetCount(-1), ArgumentOutOfRangeException);
        EXPECT_EQ(three.Count(), 3);
    }

    TEST(InlineFirstArray, AppendStoresInlineThenGrowsByItsIncrement)
    {
        InlineFirstArray<int32_t> list;
        EXPECT_EQ(list.Append(1, 10), 0);
        EXPECT_FALSE(list.extraValues) << "one element allocates nothing";
        EXPECT_EQ(list.Append(2, 10), 1);
        EXPECT_EQ(list.extraValues.Length(), 10);
        EXPECT_EQ(list.Capacity(), 11);
        // The inline slot and ten array slots hold eleven elements, so 3 to 11 fit and only 12
        // needs another ten slots.
        for (int32_t value = 3; value <= 12; ++value)
            list.Append(value, 10);
        EXPECT_EQ(list.Count(), 12);
        EXPECT_EQ(list.extraValues.Length(), 20) << "the twelfth element grows the array";

        // An increment of zero makes an array with no slots, so storing the second element fails.
        // The count must not have been raised by then, or the list would claim an element it has
        // no slot for.
        InlineFirstArray<int32_t> stuck = Appended({1});
        EXPECT_THROW(stuck.Append(2, 0), IndexOutOfRangeException);
        EXPECT_EQ(stuck.Count(), 1);
        ASSERT_TRUE(stuck.extraValues) << "the empty array stays attached";
        EXPECT_EQ(stuck.extraValues.Length(), 0);
    }

    TEST(InlineFirstArray, ExactChangesKeepTheArrayExactlyAsLongAsTheElementsAfterTheFirst)
    {
        InlineFirstArray<int32_t> list;
        for (int32_t value : {10, 11, 12})
            list.AppendExact(value);
        EXPECT_EQ(list.extraValues.Length(), 2);
        // Removing the front pulls 11 out of the array into the inline slot, which leaves {12} as
        // the array.
        list.RemoveAtExact(0);
        EXPECT_EQ(Elements(list), (std::vector<int32_t>{11, 12}));
        EXPECT_EQ(list.extraValues.Length(), 1);
        // Once only the inline element is left the array is dropped altogether, not kept with
        // length zero.
        list.RemoveAtExact(1);
        EXPECT_FALSE(list.extraValues);
        EXPECT_EQ(Elements(list), (std::vector<int32_t>{11}));

        InlineFirstArray<int32_t> middle;
        for (int32_t value : {1, 2, 3, 4})
            middle.AppendExact(value);
        // Index 2 is array slot 1, so {2, 3, 4} becomes {2, 4} around the gap.
        middle.RemoveAtExact(2);
        EXPECT_EQ(Elements(middle), (std::vector<int32_t>{1, 2, 4}));
        EXPECT_EQ(middle.extraValues.Length(), 2);
        middle.Remove(9);
        EXPECT_EQ(middle.Count(), 3) << "an absent value removes nothing";
        middle.Remove(2);
        EXPECT_EQ(Elements(middle), (std::vector<int32_t>{1, 4}));

        // Starts with ten slots of which one is used; the exact append cuts that to the two slots
        // that 2 and 3 need.
        InlineFirstArray<int32_t> spare = Appended({1, 2});
        spare.AppendExact(3);
        EXPECT_EQ(spare.extraValues.Length(), 2) << "an exact append drops the spare slots";
    }

    TEST(InlineFirstArray, RemovalsThatKeepStorageClearWhatTheyVacate)
    {
        // Each case removes one element from {1, 2, 3}. Moving the last into index 1 gives the
        // same {1, 3} as an ordered removal, because the hole is next to the end; only index 0
        // tells the two apart, {3, 2} against {2, 3}.
        struct Case
        {
            const char* what;
            bool movingLast;
            int32_t index;
            std::vector<int32_t> after;
        } cases[] = {
            {"in order from the front", false, 0, {2, 3}},    {"in order from the middle", false, 1, {1, 3}},
            {"the last moves to the front", true, 0, {3, 2}}, {"the last moves into the middle", true, 1, {1, 3}},
            {"the last only cleared", true, 2, {1, 2}},
        };
        for (const Case& c : cases)
        {
            InlineFirstArray<int32_t> list = Appended({1, 2, 3});
            // A second handle to the same array, taken before the removal, so a reallocation would
            // show as a difference and the cleared slot can be read directly.
            const SharedArray<int32_t> storage = list.extraValues;
            if (c.movingLast)
                list.RemoveAtMovingLast(c.index);
            else
                list.RemoveAt(c.index);
            EXPECT_EQ(Elements(list), c.after) << c.what;
            EXPECT_TRUE(list.extraValues.IsSameAs(storage)) << c.what;
            EXPECT_EQ(storage.Length(), 10) << c.what;
            // Going from three elements to two vacates index 2, which is array slot 1, whichever
            // element was removed.
            EXPECT_EQ(storage[1], 0) << c.what << ": the freed slot holds the default";
        }
        InlineFirstArray<int32_t> two = Appended({1, 2});
        // The 2 moves inline, so its old place in array slot 0 has to be reset.
        two.RemoveAt(0);
        EXPECT_EQ(Elements(two), (std::vector<int32_t>{2}));
        EXPECT_EQ(two.extraValues[0], 0);
        // With a single element there is no last one to move, so the inline slot itself is reset.
        InlineFirstArray<int32_t> one = Appended({5});
        one.RemoveAtMovingLast(0);
        EXPECT_EQ(one.Count(), 0);
        EXPECT_EQ(one.inlineValue, 0);

        InlineFirstArray<int32_t> list = Appended({4, 5, 6});
        EXPECT_FALSE(list.RemoveMovingLast(9));
        EXPECT_EQ(Elements(list), (std::vector<int32_t>{4, 5, 6}));
        // Finds 4 at index 0 and puts the last element, 6, in its place, so 5 stays where it was.
        EXPECT_TRUE(list.RemoveMovingLast(4));
        EXPECT_EQ(Elements(list), (std::vector<int32_t>{6, 5}));
        // Count drops to zero while the ten slots stay, emptied; Clear below lets go of the array
        // as well.
        list.ClearKeepingStorage();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.extraValues.Length(), 10);
        EXPECT_EQ(list.extraValues[0], 0);
        list.Clear();
        EXPECT_FALSE(list.extraValues);
    }

    TEST(InlineFirstArray, ToArrayJoinsTheInlineValueWithEveryArraySlot)
    {
        EXPECT_EQ(Slots(InlineFirstArray<int32_t>().ToArray()), (std::vector<int32_t>{0}))
            << "a value type's inline slot is always there";
        EXPECT_FALSE(InlineFirstArray<std::string*>().ToArray()) << "a null inline reference and nothing else";
        InlineFirstArray<int32_t> list = Appended({1, 2});
        // Without a converter the result is sized by storage, one inline plus ten array slots, not
        // by the count of two.
        EXPECT_EQ(list.ToArray().Length(), 11) << "spare slots appear as trailing defaults";
        EXPECT_FALSE(InlineFirstArray<int32_t>().ToArray([](int32_t v) { return std::to_string(v); }));
        const auto texts = list.ToArray([](int32_t v) { return std::to_string(v); });
        EXPECT_EQ(Slots(texts), (std::vector<std::string>{"1", "2"})) << "exactly count converted";
        // An empty std::function is refused on a list that has elements to convert.
        const std::function<std::string(const int32_t&)> none;
        EXPECT_THROW(list.ToArray(none), NullReferenceException);
    }

    TEST(InlineFirstArray, SetCountClearsWhatItDropsAndNeverShortensTheArray)
    {
        InlineFirstArray<int32_t> list;
        // The inline slot covers one of the five, so four array slots are allocated, all holding
        // the default.
        list.SetCount(5);
        EXPECT_EQ(Elements(list), (std::vector<int32_t>(5, 0)));
        EXPECT_EQ(list.extraValues.Length(), 4);
        for (int32_t i = 0; i < 5; ++i)
            list.Set(i, i + 1);
        // Drops 2 to 5 from the count. The raw slots are checked next because iteration alone
        // would hide values left behind.
        list.SetCount(1);
        EXPECT_EQ(Elements(list), (std::vector<int32_t>{1}));
        EXPECT_EQ(Slots(list.extraValues), (std::vector<int32_t>(4, 0)));
    }

    TEST(InlineFirstArray, CopiesShareTheArrayAndClonesDoNot)
    {
        InlineFirstArray<int32_t> source = Appended({1, 2, 3});
        InlineFirstArray<int32_t> copy = source;
        // Index 1 is in the shared array and index 0 in each list's own inline slot, so only the
        // first of these two writes reaches source.
        copy.Set(1, 20);
        copy.Set(0, 10);
        EXPECT_EQ(source[1], 20) << "a plain copy shares the additional array";
        EXPECT_EQ(source[0], 1) << "but not the inline element";
        InlineFirstArray<int32_t> clone = source.Clone();
        clone.Set(1, 99);
        EXPECT_EQ(source[1], 20);
        EXPECT_EQ(clone.extraValues.Length(), 10) << "spare slots are cloned too";

        SharedArray<int32_t> outside = SharedArray<int32_t>::Of({7, 8});
        // Adopts the array without copying it, so the count is one plus its length, and the later
        // write to outside shows at index 1.
        InlineFirstArray<int32_t> adopted(6, outside);
        outside[0] = 70;
        EXPECT_EQ(Elements(adopted), (std::vector<int32_t>{6, 70, 8}));
        EXPECT_THROW(InlineFirstArray<int32_t>(1, SharedArray<int32_t>()), NullReferenceException);
        // Three values leave two for the array, with no spare slots.
        const InlineFirstArray<int32_t> built = InlineFirstArray<int32_t>::FromSequence(std::vector<int32_t>{4, 5, 6});
        EXPECT_EQ(Elements(built), (std::vector<int32_t>{4, 5, 6}));
        EXPECT_EQ(built.extraValues.Length(), 2);
    }

    TEST(InlineFirstArray, AnEnumeratorSeesTheCountOfItsStartAndStaysAtTheEnd)
    {
        InlineFirstArray<int32_t> list = Appended({1, 2});
        auto enumerator = list.GetEnumerator();
        // A fresh enumerator stands before the first element, so Current is refused until MoveNext
        // has succeeded.
        EXPECT_THROW(enumerator.Current(), ArgumentOutOfRangeException);
        // This replaces the ten-slot array and raises the count to three, yet the running
        // enumerator still ends after two.
        list.AppendExact(3);
        std::vector<int32_t> seen;
        while (enumerator.MoveNext())
            seen.push_back(enumerator.Current());
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2}));
        EXPECT_FALSE(enumerator.MoveNext());
        EXPECT_THROW(enumerator.Current(), ArgumentOutOfRangeException);
        enumerator.Reset();
        ASSERT_TRUE(enumerator.MoveNext());
        EXPECT_EQ(enumerator.Current(), 1);
    }

    TEST(InlineFirstArray, AppendMissingAddsEachNewValueOnce)
    {
        InlineFirstArray<std::string> names;
        names.AppendExact("a");
        InlineFirstArray<std::string> other;
        // Against {"a"}, the first b is added, a is skipped, the second b is skipped because the
        // first has just been added, and c is added.
        for (const char* name : {"b", "a", "b", "c"})
            other.AppendExact(name);
        names.AppendMissing(other);
        EXPECT_EQ(Elements(names), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(names.extraValues.Length(), 2);
        EXPECT_TRUE(names.Contains("c", [](const std::string& l, const std::string& r) { return l == r; }));
        EXPECT_THROW(names.Contains("c", nullptr), NullReferenceException);
        EXPECT_EQ(names.IndexOf("c"), 2);
    }
    TEST(InlineFirstArray, ContainsUsesTheElementsEqualityContainsSameTheObjectAndToArrayMapsEachOnce)
    {
        // Interned names are equal whatever their letter case; the same object is another matter.
        InlineFirstArray<InternedString> usages;
        EXPECT_FALSE(usages.Contains(InternedString("Primary")));
        usages.AppendExact(InternedString("Primary"));
        usages.AppendExact(InternedString("Secondary"));
        EXPECT_TRUE(usages.Contains(InternedString("secondary")));
        EXPECT_FALSE(usages.Contains(InternedString("Tertiary")));

        std::string first = "first", second = "second", equalToSecond = "second";
        // The elements are pointers, so ContainsSame compares addresses and not the text behind
        // them.
        InlineFirstArray<const std::string*> objects;
        EXPECT_FALSE(objects.ContainsSame(&first));
        objects.AppendExact(&first);
        objects.AppendExact(&second);
        EXPECT_TRUE(objects.ContainsSame(&second));
        EXPECT_FALSE(objects.ContainsSame(&equalToSecond)) << "an equal text is not the same object";

        std::vector<int32_t> seen;
        // Records every value it is given, so the check on seen below catches a converter that
        // runs twice or out of order.
        const auto square = [&](const int32_t& value)
        {
            seen.push_back(value);
            return std::to_string(value * value);
        };
        EXPECT_FALSE(Appended({}).ToArray(square)) << "an empty list maps to no array";
        EXPECT_EQ(Slots(Appended({3}).ToArray(square)), (std::vector<std::string>{"9"}));
        EXPECT_EQ(Slots(Appended({1, 2, 4}).ToArray(square)), (std::vector<std::string>{"1", "4", "16"}));
        EXPECT_EQ(seen, (std::vector<int32_t>{3, 1, 2, 4})) << "once per element, in index order";
    }
} // namespace input_inline_first_array_tests
