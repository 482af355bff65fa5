/*
 * Tests core::hash_map and core::hash_set through their public calls: lookup, insertion, erasure,
 * growth, copying, string hashing and allocation counts. One test compares a long random run with
 * std::map, while the others drive single cases such as a shared probe chain, tombstone build-up
 * or the growth threshold. Exact bucket counts are expected, so a change to the first table size
 * or to the load limit shows up here.
 */
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Containers/hash_set.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <map>
#include <random>

namespace
{
    constexpr MemLabelId kHashMapTestLabel = kMemWind;

    // Every key lands in the same home bucket, so all of them share one probe chain.
    struct CollidingHasher
    {
        uint32_t operator()(int) const { return 0x1234u; }
    };

    typedef core::hash_map<int, int, CollidingHasher> CollidingMap;
} // namespace

TEST(HashMap, MatchesReferenceMapUnderRandomOperations)
{
    core::hash_map<int, int> map;
    std::map<int, int> reference;
    // The fixed seed repeats the same sequence on each run. With 500 keys over 20000 steps, keys
    // are overwritten, erased and inserted again many times.
    std::mt19937 rng(1234);
    for (int step = 0; step < 20000; ++step)
    {
        int key = static_cast<int>(rng() % 500);
        switch (rng() % 4)
        {
        case 0:
        case 1:
            map[key] = step;
            reference[key] = step;
            break;
        case 2:
            // Both return the number of entries removed, 0 or 1.
            EXPECT_EQ(map.erase(key), reference.erase(key));
            break;
        case 3:
        {
            auto it = map.find(key);
            auto ref = reference.find(key);
            ASSERT_EQ(it == map.end(), ref == reference.end()) << key;
            if (ref != reference.end())
            {
                EXPECT_EQ(it->second, ref->second);
            }
            break;
        }
        }
    }
    ASSERT_EQ(map.size(), reference.size());
    size_t visited = 0;
    // at() throws for a key the reference lacks, and the visit count exposes entries that are
    // skipped or seen twice.
    for (auto& kv : map)
    {
        EXPECT_EQ(reference.at(kv.first), kv.second);
        ++visited;
    }
    EXPECT_EQ(visited, reference.size());
}

TEST(HashMap, EraseInsideACollisionChainKeepsLaterKeysReachable)
{
    // 40 entries stay within the 42 that GrowsWhenTwoThirdsFull expects 64 buckets to hold, so the
    // chain is built without growth.
    CollidingMap map;
    for (int k = 0; k < 40; ++k)
        map[k] = k * 10;
    // Erase every other key: tombstones now sit between live keys of the one chain.
    for (int k = 0; k < 40; k += 2)
        EXPECT_EQ(map.erase(k), 1u);
    EXPECT_EQ(map.size(), 20u);
    for (int k = 0; k < 40; ++k)
    {
        // A search that stopped at a tombstone would lose the odd keys behind it.
        auto it = map.find(k);
        if (k % 2 == 0)
            EXPECT_TRUE(it == map.end()) << k;
        else
        {
            ASSERT_TRUE(it != map.end()) << k;
            EXPECT_EQ(it->second, k * 10);
        }
    }
    // Re-inserting a live key past the tombstones must find it, not add a duplicate.
    EXPECT_FALSE(map.insert(39, 0).second);
    // The old 390, not 0, shows that insert leaves an existing value alone.
    EXPECT_EQ(map[39], 390);
    // Erased keys come back (reusing tombstones) without disturbing the others.
    for (int k = 0; k < 40; k += 2)
        EXPECT_TRUE(map.insert(k, -k).second);
    EXPECT_EQ(map.size(), 40u);
    size_t visited = 0;
    for (auto& kv : map)
    {
        EXPECT_EQ(kv.second, kv.first % 2 ? kv.first * 10 : -kv.first);
        ++visited;
    }
    EXPECT_EQ(visited, 40u);
}

TEST(HashMap, TombstoneChurnRehashesAtTheSameSize)
{
    core::hash_map<int, int> map;
    // This key stays live through the loop, so the last check shows that rehashing carries entries
    // over.
    map[-1] = 1;
    for (int k = 0; k < 10000; ++k)
    {
        map[k] = k;
        map.erase(k);
    }
    EXPECT_EQ(map.size(), 1u);
    // 10000 erased keys far exceed 64 buckets, so tombstones have to be cleared on the way. With
    // at most two live entries, doubling the table would be wasted memory.
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map[-1], 1);
}

TEST(HashMap, GrowsWhenTwoThirdsFull)
{
    core::hash_map<int, int> map;
    // Two thirds of 64 is 42.67: 42 entries fit, and the 43rd doubles the table.
    for (int k = 0; k < 42; ++k)
        map[k] = k;
    EXPECT_EQ(map.bucket_count(), 64u);
    map[42] = 42;
    EXPECT_EQ(map.bucket_count(), 128u);
    for (int k = 0; k <= 42; ++k)
        EXPECT_EQ(map[k], k);
}

TEST(HashMap, IndexingAMissingKeyInsertsAnEmptyValue)
{
    core::hash_map<core::string, core::string> map;
    EXPECT_TRUE(map["missing"].empty());
    EXPECT_EQ(map.size(), 1u);
    map["key"] = "value";
    EXPECT_EQ(map.find("key")->second, "value");
    EXPECT_EQ(map.erase("key"), 1u);
    EXPECT_TRUE(map.find("key") == map.end());
    EXPECT_FALSE(map.contains("key"));
}

TEST(HashMap, StringKeysHashWithXXHash32AndTheEngineSeed)
{
    const char* texts[] = {"", "a", "GameObject", "a much longer key that spans several xxhash stripes"};
    for (const char* t : texts)
    {
        // strlen leaves the terminator out of the hash. Both key types must give the same value
        // for the same text.
        const uint32_t expected = XXH32(t, std::strlen(t), 0x8F37154Bu);
        EXPECT_EQ(core::hash<core::string>()(core::string(t)), expected) << t;
        EXPECT_EQ(core::hash<const char*>()(t), expected) << t;
    }
}

TEST(HashMap, BucketsLiveUnderTheLabelAndCopiesAreIndependent)
{
    const int64_t before = MemoryManager::GetAllocationCount(kHashMapTestLabel);
    {
        core::hash_map<int, core::string> map(kHashMapTestLabel);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kHashMapTestLabel), before); // nothing until the first insert
        map[1] = "one";
        EXPECT_EQ(MemoryManager::GetAllocationCount(kHashMapTestLabel), before + 1);
        core::hash_map<int, core::string> copy(map);
        copy[1] = "uno";
        copy[2] = "dos";
        EXPECT_EQ(map[1], "one");
        EXPECT_EQ(map.size(), 1u);
        map.clear();
        EXPECT_TRUE(map.empty());
        // Two blocks remain, one for map and one for copy: clear drops the entries but keeps the
        // buckets.
        EXPECT_EQ(MemoryManager::GetAllocationCount(kHashMapTestLabel), before + 2);
    }
    // Leaving the scope destroyed both maps, so the count is back where it started.
    EXPECT_EQ(MemoryManager::GetAllocationCount(kHashMapTestLabel), before);
}

TEST(HashSet, InsertReportsNewKeysAndEraseByIterator)
{
    core::hash_set<core::string> set;
    EXPECT_TRUE(set.insert("a").second);
    EXPECT_FALSE(set.insert("a").second);
    EXPECT_TRUE(set.insert("b").second);
    EXPECT_TRUE(set.contains("b"));
    auto it = set.find("a");
    ASSERT_TRUE(it != set.end());
    set.erase(it);
    EXPECT_FALSE(set.contains("a"));
    EXPECT_EQ(set.size(), 1u);

    core::hash_set<const void*> pointers;
    int storage[100];
    for (int& i : storage)
        pointers.insert(&i);
    EXPECT_EQ(pointers.size(), 100u);
    for (int& i : storage)
        EXPECT_TRUE(pointers.contains(&i));
}
