/*
 * Covers the sorted-vector map and set, the labelled tree containers and the dynamic bitset. The
 * map and set tests look at ordering, duplicates and range lookups. The container test compares
 * allocation counts under one memory label, and the bitset test follows its bits through several
 * resizes.
 */
#include "Runtime/Utilities/vector_map.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/Map.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_bitset.h"

#include <gtest/gtest.h>

#include <vector>

TEST(VectorMap, KeepsKeysSortedAndUnique)
{
    vector_map<int, core::string> map;
    const int keys[] = {5, 1, 9, 3, 7, 1};
    // The value encodes the key, so 5 stores "f" and 7 stores "h".
    for (int k : keys)
        map.insert(k, core::string(1, static_cast<char>('a' + k)));
    EXPECT_EQ(map.size(), 5u);
    std::vector<int> order;
    for (auto& kv : map)
        order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(map.find(7)->second, "h");
    EXPECT_TRUE(map.find(4) == map.end());
    // Inserting an existing key reports false and keeps the old value, whereas operator[] below
    // adds the missing key 4.
    EXPECT_FALSE(map.insert(5, "zzz").second);
    EXPECT_EQ(map[5], "f");
    map[4] = "new";
    EXPECT_EQ(map.lower_bound(4)->first, 4);
    EXPECT_EQ(map.upper_bound(4)->first, 5);
    // 6 is absent, so both ends of the range stop at the next key, 7.
    auto range = map.equal_range(6);
    EXPECT_TRUE(range.first == range.second);
    EXPECT_EQ(range.first->first, 7);
    EXPECT_EQ(map.erase(3), 1u);
    EXPECT_EQ(map.erase(3), 0u);
    EXPECT_EQ(map.size(), 5u);

    vector_map<int, int> bulk;
    for (int k : {4, 2, 4, 1, 3, 2})
        bulk.push_back_unsorted({k, k * 10 + static_cast<int>(bulk.size())});
    bulk.sort_and_unique();
    ASSERT_EQ(bulk.size(), 4u);
    EXPECT_EQ(bulk.find(4)->second, 40); // the first of the equal keys wins
    EXPECT_EQ(bulk.find(2)->second, 21);
}

TEST(VectorSet, FindInsertEraseAndRanges)
{
    vector_set<core::string> set;
    for (const char* s : {"pear", "apple", "fig", "apple"})
        set.insert(s);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(*set.begin(), "apple");
    EXPECT_TRUE(set.contains("fig"));
    EXPECT_EQ(set.erase("fig"), 1u);
    EXPECT_FALSE(set.contains("fig"));
    auto r = set.equal_range("pear");
    EXPECT_EQ(r.second - r.first, 1);
}

TEST(OrderedContainers, NodesLiveUnderTheLabel)
{
    // Counts are compared with this starting value, as other allocations may already sit under the
    // label.
    const int64_t before = MemoryManager::GetAllocationCount(kMemDirector);
    {
        core::multimap<int, int, std::less<int>, kMemLabel_Director> multi;
        multi.insert({1, 10});
        multi.insert({1, 11});
        multi.insert({2, 20});
        auto range = multi.equal_range(1);
        EXPECT_EQ(std::distance(range.first, range.second), 2);
        // Expects one allocation per element and none for the container itself.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kMemDirector), before + 3);
        core::set<int, std::less<int>, kMemLabel_Director> s{3, 1, 2};
        EXPECT_EQ(*s.begin(), 1);
    }
    // Leaving the scope destroyed both containers, so their nodes must be gone.
    EXPECT_EQ(MemoryManager::GetAllocationCount(kMemDirector), before);
}

TEST(DynamicBitset, ResizeFillsNewBitsAndClearsTheTail)
{
    dynamic_bitset bits;
    bits.resize(10, true);
    EXPECT_EQ(bits.count(), 10u);
    EXPECT_EQ(bits.blocks()[0], 0x3FFu); // bits above the count stay clear
    bits.reset(3);
    bits.resize(40, true);
    // Nine bits remain set after the reset, and growing by 30 set bits gives 39.
    EXPECT_EQ(bits.count(), 39u);
    EXPECT_FALSE(bits.test(3));
    EXPECT_TRUE(bits.test(39));
    // Shrinking drops set bits 35 to 39. Growing again with false would show them at 36 if they
    // had not been cleared.
    bits.resize(35, false);
    bits.resize(64, false);
    EXPECT_FALSE(bits.test(36));
    EXPECT_EQ(bits.count(), 34u);
    dynamic_bitset copy(bits);
    EXPECT_EQ(copy.count(), 34u);
    bits.resize(0);
    EXPECT_EQ(bits.blocks(), nullptr);
    EXPECT_FALSE(bits.any());
}
