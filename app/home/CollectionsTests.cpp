/*
 * Checks the slice, keyed-table and call helpers on small local collections, with the clamping of
 * slice bounds and the handling of absent or empty handlers as the main edge cases.
 */
#include "app/home/Collections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace collections_tests
{
    TEST(CollectionsTest, SliceCountsANegativeEndFromTheLength)
    {
        const std::vector<int> a = {1, 2, 3, 4, 5};
        struct Case
        {
            int64_t first, end;
            std::vector<int> want;
        };
        // With five elements, {2, -2} becomes the range 2 to 3 and gives {3}, while an end of -9
        // becomes -4 and gives nothing. A negative first is clamped to 0 and never counted from
        // the length, so {-3, 2} gives {1, 2}.
        const Case cases[] = {
            {0, 5, {1, 2, 3, 4, 5}},
            {1, 3, {2, 3}},
            {0, -1, {1, 2, 3, 4}},
            {2, -2, {3}},
            {3, 3, {}},
            {4, 2, {}},
            {0, -9, {}},
            {-3, 2, {1, 2}},
            {0, 99, {1, 2, 3, 4, 5}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(home::Slice(a, c.first, c.end), c.want) << c.first << ".." << c.end;
        EXPECT_TRUE(home::Slice(std::vector<int>{}, 0, -1).empty());
    }

    TEST(CollectionsTest, TableOperationsAddOnceAndCallOnlyWhatIsThere)
    {
        std::map<std::string, std::vector<int>> lists;
        home::GetOrAdd(lists, std::string("a")).push_back(1);
        home::GetOrAdd(lists, std::string("a")).push_back(2);
        EXPECT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists["a"], (std::vector<int>{1, 2}));

        std::map<std::string, std::function<void(int)>> handlers;
        int got = 0;
        handlers["set"] = [&](int v) { got = v; };
        // The key exists but holds no function; calling an empty std::function throws, so the
        // helper has to test the value as well as the key.
        handlers["empty"] = nullptr;
        home::InvokeIfPresent(handlers, std::string("set"), 7);
        home::InvokeIfPresent(handlers, std::string("missing"), 9);
        home::InvokeIfPresent(handlers, std::string("empty"), 9);
        EXPECT_EQ(got, 7);
        EXPECT_EQ(home::CallOn([] { return 42; }), 42);
    }
} // namespace collections_tests
