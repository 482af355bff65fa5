// List sorting and removal by delegates, Stack<T>, HashSet<T> and LinkedList<T>.
#include "xk/actions.h"
#include "xk/embed/xenkap.h"
#include "xk/hashset.h"
#include "xk/linkedlist.h"
#include "xk/stack.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace xk_generic_collection_tests
{
    using namespace xk;
    using namespace xk::literals;

    // Exercises the generic collections from native code: managed objects are built with New,
    // driven through their methods, and compared with plain std containers or strings. The list
    // tests go through two helpers, one filling a managed list from a vector and one copying it
    // back, so each check compares whole sequences. The stack, set and linked-list tests instead
    // run one object through a sequence of calls, so a later expectation depends on the calls
    // above it. The fixture calls EnsureRuntime before each test, ahead of the first managed
    // allocation.
    class XenkapGenericCollections : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
    };

    Ref<List<int32_t>> ListOf(const std::vector<int32_t>& values)
    {
        Ref<List<int32_t>> list = New<List<int32_t>>();
        for (int32_t v : values)
            list->Add(v);
        return list;
    }
    // Copies the elements out by index, so that a mismatch is reported against an ordinary vector
    // and the managed list stays unchanged.
    std::vector<int32_t> Values(const Ref<List<int32_t>>& list)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list->get_Count(); ++i)
            out.push_back(list->get_Item(i));
        return out;
    }

    TEST_F(XenkapGenericCollections, SortOrdersAnyLengthAndKeepsEqualElementsInPlace)
    {
        // The fixed seed gives the same values on each run, so a failing length can be reproduced.
        std::mt19937 random(7);
        // The lengths include the empty list and a single element, where there is nothing to
        // compare. Values are drawn modulo 50, so the lists of 64 and 257 must contain duplicates.
        for (int32_t n : {0, 1, 2, 3, 7, 8, 9, 64, 257})
        {
            std::vector<int32_t> values(static_cast<size_t>(n));
            for (int32_t& v : values)
                v = int32_t(random() % 50);
            Ref<List<int32_t>> list = ListOf(values);
            list->Sort([](int32_t a, int32_t b) { return a < b; });
            // The list received copies of the numbers, so values still has the unsorted input
            // here. Equal integers cannot be told apart, which is why order among equals needs the
            // separate pairs below.
            std::vector<int32_t> expected = values;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Values(list), expected) << n;
        }

        // Pairs sorted by their first half only: the second halves of equals keep order.
        Ref<List<int32_t>> pairs = ListOf({31, 10, 22, 11, 30, 21, 12});
        pairs->Sort([](int32_t a, int32_t b) { return a / 10 < b / 10; });
        // With the tens digit as the key, 22 came before 21 and 31 before 30 in the input, and
        // they must stay so. A sort on the whole number would give 21, 22 and 30, 31 instead.
        EXPECT_EQ(Values(pairs), (std::vector<int32_t>{10, 11, 12, 22, 21, 31, 30}));
    }

    TEST_F(XenkapGenericCollections, SortByComparisonDelegate)
    {
        Ref<List<Ref<String>>> names = New<List<Ref<String>>>();
        for (const char* s : {"pear", "fig", "apple", "kiwi"})
            names->Add(NewStringUtf8(s));
        // Longest first.
        names->Sort(MakeDelegate<System::Comparison<Ref<String>>>([](Ref<String> a, Ref<String> b)
                                                                  { return b->get_Length() - a->get_Length(); }));
        std::string joined;
        for (Ref<String>& s : *names)
            joined += char(s->get_Chars(0));
        // The lengths are 4, 3, 5 and 4, so apple comes first and fig last. Pear and kiwi tie with
        // a result of 0 and keep the order in which they were added, giving a, p, k, f.
        EXPECT_EQ(joined, "apkf");
        // The class name carries the number of type parameters after a backquote and leaves out
        // the type argument, here int32_t.
        EXPECT_STREQ(xk_class_get_name(ClassOf<System::Comparison<int32_t>>()), "Comparison`1");
        // A null delegate is refused with an exception; the typed empty Ref selects the delegate
        // overload.
        EXPECT_THROW(names->Sort(Ref<System::Comparison<Ref<String>>>()), Thrown<System::ArgumentNullException>);
    }

    // A comparison that is no consistent order (random answers, or "always less") must
    // still leave a permutation of the elements: nothing read or written outside the list.
    TEST_F(XenkapGenericCollections, InconsistentComparisonStillPermutes)
    {
        std::mt19937 random(3);
        std::vector<int32_t> values;
        for (int32_t i = 0; i < 100; ++i)
            values.push_back(i);
        for (int round = 0; round < 3; ++round)
        {
            Ref<List<int32_t>> list = ListOf(values);
            // The last round's rule puts 50 before everything, itself included, and also answers
            // true both for (1, 2) and for (2, 1), so it contradicts itself in a repeatable way,
            // unlike the random round.
            if (round == 0)
                list->Sort([&random](int32_t, int32_t) { return (random() & 1) != 0; });
            else if (round == 1)
                list->Sort([](int32_t, int32_t) { return true; });
            else
                list->Sort([](int32_t a, int32_t b) { return a == 50 || b != 50; });
            std::vector<int32_t> sorted = Values(list);
            // The input was 0 to 99 in ascending order, so sorting the result again must give
            // exactly that. A lost, doubled or foreign element would show up as a difference,
            // whatever order Sort left behind.
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, values) << round;
        }
    }

    TEST_F(XenkapGenericCollections, RemoveAllKeepsTheOthersInOrder)
    {
        struct Case
        {
            std::vector<int32_t> in;
            std::vector<int32_t> kept;
        };
        // The cases are an empty list, nothing to remove, everything removed, and a mix with
        // adjacent matches. In the last, 2, 4 and 6 go, 1, 3 and 7 close up in order, and the
        // returned count is 6 - 3 = 3.
        for (const Case& c :
             std::vector<Case>{{{}, {}}, {{1, 3, 5}, {1, 3, 5}}, {{2, 4}, {}}, {{1, 2, 3, 4, 6, 7}, {1, 3, 7}}})
        {
            Ref<List<int32_t>> list = ListOf(c.in);
            int32_t removed =
                list->RemoveAll(MakeDelegate<System::Predicate<int32_t>>([](int32_t v) { return v % 2 == 0; }));
            EXPECT_EQ(Values(list), c.kept);
            EXPECT_EQ(removed, int32_t(c.in.size() - c.kept.size()));
        }
    }

    TEST_F(XenkapGenericCollections, StackIsLastInFirstOut)
    {
        Ref<Stack<Ref<String>>> stack = New<Stack<Ref<String>>>();
        EXPECT_THROW(stack->Pop(), Thrown<System::InvalidOperationException>);
        EXPECT_THROW(stack->Peek(), Thrown<System::InvalidOperationException>);
        for (int i = 0; i < 9; ++i) // past the first two growths
            stack->Push(NewStringUtf8(std::to_string(i).c_str()));
        // The pushed strings are held only through the stack, so this collection checks that its
        // storage keeps them alive across the growths. The reads below would otherwise touch freed
        // objects.
        test::CollectFully();
        EXPECT_EQ(stack->get_Count(), 9);
        // Contains compares strings by value: the literal matches the "4" built from UTF-8 in the
        // loop. The loop stopped at "8", so "9" is absent.
        EXPECT_TRUE(stack->Contains(u"4"_s));
        EXPECT_FALSE(stack->Contains(u"9"_s));
        std::string popped;
        for (int i = 0; i < 4; ++i)
            popped += char(stack->Pop()->get_Chars(0));
        EXPECT_EQ(popped, "8765");
        // Four pops took 8, 7, 6 and 5. Peek shows the next element without removing it.
        EXPECT_EQ(stack->Peek()->get_Chars(0), u'4');
        // Null is a legal element. TryPop then returns true with a null result, so callers must
        // use the return value, not the reference, to detect an empty stack.
        stack->Push(nullptr);
        Ref<String> top;
        EXPECT_TRUE(stack->TryPop(top));
        EXPECT_EQ(top.raw(), nullptr);
        stack->Clear();
        EXPECT_EQ(stack->get_Count(), 0);
        EXPECT_FALSE(stack->TryPop(top));
        EXPECT_STREQ(xk_class_get_name(ClassOf<Stack<int32_t>>()), "Stack`1");
    }

    TEST_F(XenkapGenericCollections, HashSetAddsOnceAndRemoves)
    {
        Ref<HashSet<Ref<String>>> set = New<HashSet<Ref<String>>>();
        // Lookup and removal on a set that has never held an element must answer false rather than
        // fail.
        EXPECT_FALSE(set->Contains(u"a"_s));
        EXPECT_FALSE(set->Remove(u"a"_s));
        EXPECT_TRUE(set->Add(u"a"_s));
        EXPECT_FALSE(set->Add(NewStringUtf8("a"))); // equal by value
        EXPECT_TRUE(set->Add(u"b"_s));
        EXPECT_EQ(set->get_Count(), 2);
        EXPECT_TRUE(set->Remove(u"a"_s));
        EXPECT_FALSE(set->Contains(u"a"_s));
        EXPECT_TRUE(set->Contains(u"b"_s));
        EXPECT_THROW(set->Add(nullptr), Thrown<System::ArgumentNullException>);
        // A fresh set shows that the null check comes before any shortcut for an empty set.
        EXPECT_THROW(New<HashSet<Ref<String>>>()->Contains(nullptr), Thrown<System::ArgumentNullException>);
        // Only "b" is left, so the slot vacated by "a" must not be visited.
        int visited = 0;
        set->ForEach([&](Ref<String>&) { ++visited; });
        EXPECT_EQ(visited, 1);
        // Changing the set from inside its own iteration raises an exception. The set must hold an
        // element here, or the callback would never run.
        EXPECT_THROW(set->ForEach([&](Ref<String>&) { set->Add(u"c"_s); }), Thrown<System::InvalidOperationException>);
        set->Clear();
        EXPECT_EQ(set->get_Count(), 0);
    }

    TEST_F(XenkapGenericCollections, LinkedListLinksAndUnlinksNodes)
    {
        using Node = LinkedListNode<int32_t>;
        Ref<LinkedList<int32_t>> list = New<LinkedList<int32_t>>();
        // Walks the chain in both directions and compares the two, so a node whose next link is
        // right but whose previous link is stale is caught. The count is checked against the same
        // walk.
        auto values = [&]
        {
            std::vector<int32_t> out;
            for (Ref<Node> n = list->get_First(); n.raw(); n = n->get_Next())
                out.push_back(n->get_Value());
            std::vector<int32_t> backwards;
            for (Ref<Node> n = list->get_Last(); n.raw(); n = n->get_Previous())
                backwards.insert(backwards.begin(), n->get_Value());
            EXPECT_EQ(out, backwards);
            EXPECT_EQ(int32_t(out.size()), list->get_Count());
            return out;
        };
        EXPECT_THROW(list->RemoveFirst(), Thrown<System::InvalidOperationException>);
        // Keeps the node itself, not just its value, as the anchor for AddAfter and for the
        // removal below. The list grows as 2; 1 2; 1 2 4; 1 2 3 4; 0 1 2 3 4.
        Ref<Node> two = list->AddLast(2);
        list->AddFirst(1);
        list->AddLast(4);
        list->AddAfter(two, 3);
        list->AddBefore(list->get_First(), 0);
        EXPECT_EQ(values(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
        // Compares node identity: the neighbour of 3 must be the very node returned by AddLast.
        EXPECT_EQ(list->Find(3)->get_Previous().raw(), two.raw());
        EXPECT_EQ(list->Find(9).raw(), nullptr);

        // This overload takes the node and detaches it, while the next removals search by value
        // and report whether one was found. From 0 1 3 4, dropping 0 and then the last element
        // leaves 1 3.
        list->Remove(two);
        EXPECT_EQ(two->get_List().raw(), nullptr);
        EXPECT_TRUE(list->Remove(0));
        EXPECT_FALSE(list->Remove(0));
        list->RemoveLast();
        EXPECT_EQ(values(), (std::vector<int32_t>{1, 3}));

        // A node belongs to one list at a time.
        Ref<LinkedList<int32_t>> other = New<LinkedList<int32_t>>();
        // The node still belongs to the first list, so the second may neither adopt it nor unlink
        // it.
        EXPECT_THROW(other->AddLast(list->get_First()), Thrown<System::InvalidOperationException>);
        EXPECT_THROW(other->Remove(list->get_First()), Thrown<System::InvalidOperationException>);
        other->AddLast(two); // free again after its removal
        EXPECT_EQ(other->get_Count(), 1);

        list->Clear();
        EXPECT_EQ(values(), std::vector<int32_t>{});
        EXPECT_EQ(list->get_Last().raw(), nullptr);
    }
} // namespace xk_generic_collection_tests
